// The mouse in the menus: hovering, the wheel and the buttons, for the page
// stack and the open dialog.
#include <algorithm>

#include "frontend/application.h"

namespace lv {

namespace {

// Window coordinates in the drawing surface's pixels; on a high-DPI display the two sizes differ.
SDL_Point ui_point(const Frontend& fe, int x, int y) {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(fe.window, &ww, &wh);
    return {x * fe.gfx.width / std::max(ww, 1), y * fe.gfx.height / std::max(wh, 1)};
}

}  // namespace

void Frontend::route_mouse(const SDL_Event& e, std::vector<UiEvent>& events) {
    if (mode == FrontendMode::playing) return;
    switch (e.type) {
    case SDL_MOUSEMOTION:
        if (!dialog.open) {
            const SDL_Point p = ui_point(*this, e.motion.x, e.motion.y);
            pages.handle_pointer(p.x, p.y, false, 0);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (dialog.open) {
            events.push_back(
                UiEvent{e.button.button == SDL_BUTTON_LEFT ? UiEventKind::accept : UiEventKind::back, false, false});
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            events.push_back(UiEvent{UiEventKind::back, false, false});
        } else if (e.button.button == SDL_BUTTON_LEFT) {
            const SDL_Point p = ui_point(*this, e.button.x, e.button.y);
            pages.handle_pointer(p.x, p.y, true, 0);
        }
        break;
    case SDL_MOUSEWHEEL:
        if (!dialog.open) pages.handle_pointer(0, 0, false, e.wheel.y);
        break;
    default: break;
    }
}

}  // namespace lv
