// The frame composition's test scene, shared by the media benchmark and the
// frame digests: a software renderer on a surface, the built-in themes, a
// noisy 320 x 232 picture, a simple page and an engine-drawn main menu page.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend/media/media.h"
#include "frontend/pages/pages.h"

namespace bench_scene {

struct Scene {
    // ARGB8888 like a target texture, or XRGB8888 like an X11 window at depth 24.
    explicit Scene(int w = 1280, int h = 800, std::uint32_t format = SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* surface;
    SDL_Renderer* renderer;
    lv::Gfx gfx;
    lv::VideoOut video;
    lv::DisplaySettings display;
    lv::InputMapper input;
    std::vector<lv::Theme> themes;
    std::vector<lv::Toast> toasts;
    lv::Dialog dialog;
    std::vector<std::uint32_t> picture = std::vector<std::uint32_t>(320 * 232);
    lv::FramePage page;
    lv::FrameView view;

    void init() {
        const auto target = lv::cpu_target(renderer, surface);
        gfx.init(target);
        video.set_target(target);
        lv::load_themes(themes, "");
        for (int i = 0; i < 320 * 232; ++i) picture[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFF;
        page.draw = [](lv::Gfx& g, const lv::Theme& T, const SDL_FRect& r, double) {
            const char* rows[] = {"Continue", "Save State", "Load State", "Display", "Controls", "Quit"};
            for (int i = 0; i < 6; ++i) {
                const double y = r.y + i * 48 * g.scale;
                g.fill_round_rect(r.x, y, r.w, 42 * g.scale, 8 * g.scale, i == 0 ? T.accent : T.panel);
                g.draw_text(1, 24 * g.scale, r.x + 18 * g.scale, y + 8 * g.scale, rows[i], T.text);
            }
            return lv::PageLayout{};
        };
        view.theme = lv::effective_theme(themes, "arcade_gold", "theme");
        view.video = &video;
        view.display = &display;
        view.input = &input;
        view.toasts = &toasts;
        view.dialog = &dialog;
        view.program_title = "Zephra Kalvex";
        view.game_info.title = "Zephra Kalvex";
        view.multi_edition = true;
        view.edition_short_name = "Original";
        view.loaded = true;
        view.attract_preview_feature = true;
        upload();
    }
    ~Scene() {
        gfx.release();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    void upload() {
        lv::VideoFrame f{picture.data(), 320, 232, 320 * 4, 4.0 / 3.0, 0};
        video.upload_frame(f, 0, display);
    }
};

inline Scene::Scene(int w, int h, std::uint32_t format)
    : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)), renderer(SDL_CreateSoftwareRenderer(surface)) {
    init();
}

// Playing with the input display and the FPS panel shown: the pad and its
// buttons at rest, or held (stick up and right, the middle button).
inline void play_with_input_display(Scene& s, bool held) {
    static lv::Gadgets gadgets;
    static std::vector<lv::InputAction> actions;
    static std::vector<std::uint8_t> idle, pressed;
    gadgets.reset(lv::GameFeatures{}, nlohmann::json::object());
    for (lv::Gadget& g : gadgets.list) g.on = g.id == "input" || g.id == "fps";
    actions.clear();
    for (auto [kind, hint] : {std::pair{lv::InputKind::up, ""},
                              {lv::InputKind::down, ""},
                              {lv::InputKind::left, ""},
                              {lv::InputKind::right, ""},
                              {lv::InputKind::button, "A"},
                              {lv::InputKind::button, "B"},
                              {lv::InputKind::button, "C"},
                              {lv::InputKind::start, ""}}) {
        lv::InputAction a;
        a.kind = kind;
        a.key_hint = hint;
        actions.push_back(a);
    }
    idle.assign(actions.size(), 0);
    pressed = {1, 0, 0, 1, 0, 1, 0, 0};
    s.view.mode = lv::FrontendMode::playing;
    s.view.gadgets_feature = true;
    s.view.gadgets = &gadgets;
    s.view.gadget_context.fps = 59.9;
    s.view.gadget_context.actions = &actions;
    s.view.gadget_context.game_inputs = held ? &pressed : &idle;
}

// The main menu's rows as the page engine lays them out, with help text.
inline std::unique_ptr<lv::Page> menu_page() {
    auto p = std::make_unique<lv::Page>();
    p->title = "MAIN MENU";
    p->subtitle = "Edition: Zephra Kalvex - Original";
    const char* rows[] = {"Start Game", "Select Edition", "Continue", "Load State", "Display",
                          "Audio",      "Controls",       "Options",  "About",      "Quit"};
    for (const char* r : rows) {
        lv::MenuItem m = lv::MenuItem::button(
            r, "Boot the game from power-on, just like the arcade board.", [] {}, true);
        m.get_text = [] { return std::string("Original"); };
        p->items.push_back(std::move(m));
    }
    return p;
}

// The stack's top page shown in `mode`; the stack and `page` outlive the frames drawn.
inline void show_pages(Scene& s, lv::PageStack& stack, lv::FramePage& page, std::int32_t mode) {
    page = lv::frame_page(stack);
    s.view.mode = mode;
    s.view.page = &page;
    s.view.page_count = stack.pages.size();
}

// The main menu page shown in `mode` as it stands once slid in.
inline void show_menu(Scene& s, lv::PageStack& stack, lv::FramePage& page,
                      std::int32_t mode = lv::FrontendMode::main_menu) {
    stack.push(menu_page());
    stack.anim = 1;
    show_pages(s, stack, page, mode);
}

}  // namespace bench_scene
