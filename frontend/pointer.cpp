// The mouse in the menus: hovering, the wheel, clicks on rows and dialog
// buttons, and sliders that follow a held button.
#include <algorithm>
#include <cstdlib>

#include "frontend/application.h"

namespace lv {

namespace {

// Window coordinates in the drawing surface's pixels; on a high-DPI display the two sizes differ.
SDL_Point ui_point(const Frontend& fe, int x, int y) {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(fe.window, &ww, &wh);
    // Multiplies before dividing to keep precision in integers: with a window 800 wide and a
    // surface of 1600, x 100 becomes 200. The max keeps a window size of 0 from dividing by zero.
    return {x * fe.gfx.width / std::max(ww, 1), y * fe.gfx.height / std::max(wh, 1)};
}

// The time within which SDL counts two clicks as one double-click.
std::uint32_t double_click_ms() {
    const char* hint = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME);
    const int ms = hint ? std::atoi(hint) : 0;
    return ms > 0 ? std::uint32_t(ms) : 500;  // SDL's own default
}

// The open dialog's button drawn at p, or -1.
int dialog_button_at(const Frontend& fe, SDL_Point p) {
    const std::vector<SDL_FRect>& rects = fe.pages.layout.dialog_buttons;
    if (rects.size() != fe.dialog.buttons.size()) return -1;  // not drawn yet
    const SDL_FPoint q{float(p.x), float(p.y)};
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (SDL_PointInFRect(&q, &rects[i])) return int(i);
    return -1;
}

// Accepts the -1 that hover gives for no row, and an empty stack, as not a slider.
bool is_slider(const PageStack& pages, int row) {
    const Page* p = pages.top();
    return p && row >= 0 && std::size_t(row) < p->items.size() && p->items[std::size_t(row)].kind == ItemKind::slider;
}

// A press that would be the second click of a double-click on what the last click did.
bool second_click(Frontend& fe, const SDL_MouseButtonEvent& b) {
    // SDL's own count settles it when it has seen a double-click. The checks below use what the
    // last click did, which SDL knows nothing of.
    if (b.clicks >= 2) return true;
    const PointerState& ptr = fe.pointer;
    if (!ptr.acted || !(fe.pointer_surface() == ptr.acted_on) || b.timestamp - ptr.acted_at >= double_click_ms())
        return false;
    // The last click changed the surface, so a quick press anywhere on the new one still belongs
    // to it: a double-click that opens a page does not also press a row there.
    if (ptr.acted_row < 0) return true;
    const SDL_Point p = ui_point(fe, b.x, b.y);
    // On an unchanged surface a quick press is dropped on the same row only; one on another row is
    // a click of its own. hover also selects the row it finds.
    return !fe.dialog.open && fe.pages.hover(p.x, p.y) == ptr.acted_row;
}

// Notes what a click did, for second_click. before is the surface from ahead of the action: if the
// action changed it, the row means nothing any more and is stored as -1.
void acted(Frontend& fe, std::uint32_t at, const PointerSurface& before, int row) {
    PointerState& ptr = fe.pointer;
    ptr.acted = true;
    ptr.acted_at = at;
    ptr.acted_on = fe.pointer_surface();
    ptr.acted_row = ptr.acted_on == before ? row : -1;
}

// Remembers where a press landed. Rows and dialog buttons act in release, if the pointer is still
// on them; a slider takes its value here at once.
void press(Frontend& fe, const SDL_MouseButtonEvent& b) {
    PointerState& ptr = fe.pointer;
    if (fe.input.capturing) return;
    if (second_click(fe, b)) {
        // With down cleared, the release that follows does nothing either.
        ptr.down = false;
        return;
    }
    // Set for each button, not just the left, because release also acts on the others to go back.
    ptr.down = true;
    ptr.button = b.button;
    ptr.pressed_on = fe.pointer_surface();
    ptr.row = ptr.choice = -1;
    ptr.sliding = false;
    if (b.button != SDL_BUTTON_LEFT) return;
    const SDL_Point p = ui_point(fe, b.x, b.y);
    if (fe.dialog.open) {
        ptr.choice = dialog_button_at(fe, p);
        if (ptr.choice >= 0) fe.dialog.selection = ptr.choice;
        return;
    }
    ptr.row = fe.pages.hover(p.x, p.y);
    if (is_slider(fe.pages, ptr.row)) {
        ptr.sliding = true;
        // Taken before slide, whose setter may run code that changes the surface.
        const PointerSurface before = fe.pointer_surface();
        fe.pages.slide(ptr.row, p.x);
        acted(fe, b.timestamp, before, ptr.row);
    }
}

// True when the release acted.
bool release(Frontend& fe, const SDL_MouseButtonEvent& b) {
    PointerState& ptr = fe.pointer;
    // With the left button held, letting go of the right one does nothing.
    if (!ptr.down || b.button != ptr.button) return false;
    ptr.down = false;
    if (!(fe.pointer_surface() == ptr.pressed_on)) return false;  // something else came up meanwhile
    if (b.button == SDL_BUTTON_LEFT) {
        const SDL_Point p = ui_point(fe, b.x, b.y);
        if (fe.dialog.open) {
            const int c = dialog_button_at(fe, p);
            // The release must be on the button that was pressed, so dragging off it cancels the
            // click. Rows follow the same rule below.
            if (c < 0 || c != ptr.choice) return false;
            fe.dialog.selection = c;
            answer_dialog(fe.dialog, DialogInput::accept);
            return true;
        }
        if (ptr.sliding) return false;  // it took its value while held
        const int row = fe.pages.hover(p.x, p.y);
        if (row < 0 || row != ptr.row) return false;
        fe.pages.click_row(row);
        return true;
    }
    // Over a dialog each button other than the left one answers back; without a dialog just the
    // right one does.
    if (fe.dialog.open) {
        answer_dialog(fe.dialog, DialogInput::back);
        return true;
    }
    if (b.button != SDL_BUTTON_RIGHT) return false;
    fe.handle_ui_event(UiEvent{UiEventKind::back, false, false});
    return true;
}

}  // namespace

// A stamp of what the pointer is acting on. A change of mode, top page, dialog or key capture
// gives a different stamp, which makes a held press or a remembered click stale.
PointerSurface Frontend::pointer_surface() const {
    return PointerSurface{mode, pages.shown, dialog.open ? dialog.serial : 0, input.capturing};
}

void Frontend::route_mouse(const SDL_Event& e) {
    if (mode == FrontendMode::playing) {
        // Forgets a press held when play begins, so that its release cannot act in a menu opened
        // later.
        pointer.down = false;
        return;
    }
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        if (input.capturing) break;
        const SDL_Point p = ui_point(*this, e.motion.x, e.motion.y);
        if (dialog.open) {
            const int c = dialog_button_at(*this, p);
            // Off the buttons the selection stays, so keyboard and mouse can share it.
            if (c >= 0) dialog.selection = c;
        } else if (pointer.down && pointer.sliding && pointer_surface() == pointer.pressed_on) {
            // Uses the row pressed, not the one under the pointer, so the drag goes on when the
            // pointer strays above or below the slider.
            pages.slide(pointer.row, p.x);
        } else {
            pages.hover(p.x, p.y);
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN: press(*this, e.button); break;
    case SDL_MOUSEBUTTONUP: {
        // Read before release, which may open or close a page or dialog; acted compares the two.
        const PointerSurface before = pointer_surface();
        if (release(*this, e.button)) acted(*this, e.button.timestamp, before, pointer.row);
        break;
    }
    case SDL_MOUSEWHEEL:
        if (!dialog.open && !input.capturing) pages.handle_pointer(0, 0, false, e.wheel.y);
        break;
    default: break;
    }
}

}  // namespace lv
