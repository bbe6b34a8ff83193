// The gadgets page and the arrange mode's handling of UI events.
#include <cmath>

#include "frontend/pages/builders.h"

namespace lv {

std::unique_ptr<Page> Frontend::page_gadgets() {
    auto p = std::make_unique<Page>();
    p->title = "GADGETS";
    p->subtitle = "Information panels around the game picture";
    auto& rows = p->items;
    rows.push_back(MenuItem::toggle(
        "Show Gadgets", "", [this] { return gadgets.enabled; },
        saving(*this, [this](bool b) { gadgets.enabled = b; })));
    const std::string budget = format("%.1f", 1000.0 / game_info.frame_rate);
    for (const Gadget& g : gadgets.list) {
        std::string help;
        if (g.from_adapter)
            help = "Supplied by the game runtime.";
        else if (g.id == "input")
            help = "Shows what the game receives from player 1, after remapping and autofire.";
        else if (g.id == "frametime")
            help = "Time spent emulating each frame (lower is better; budget is " + budget + " ms).";
        const std::string id = g.id;
        MenuItem m = MenuItem::toggle(
            g.title, help,
            [this, id] {
                const Gadget* x = gadgets.find(id);
                return x && x->on;
            },
            [this, id](bool b) {
                if (Gadget* x = gadgets.find(id)) saving(*this, [x, b] { x->on = b; })();
            });
        m.enabled = [this] { return gadgets.enabled; };
        rows.push_back(std::move(m));
    }
    rows.push_back(MenuItem::button("Arrange Gadgets...", "Move and resize panels on top of the game.", [this] {
        // The panels are placed against the picture: without one yet (no game and
        // no attract preview ran), the machine's first frame shows where it is.
        if (loaded && video.native_width <= 0) run_frame(false, false);
        arrange_index = 0;
        arrange_from = mode;
        mode = FrontendMode::arrange_gadgets;
        pages.pop_all();
    }));
    // A note, not a panel: the game-data panels the runtime supplies have their rows above.
    const bool supplied = !game_features.values.empty();
    rows.push_back(MenuItem::info(
        "Score / lives / stage panels", [supplied] { return std::string(supplied ? "see above" : "not available"); },
        "Game-data panels appear only when the runtime exposes verified values. This release has no documented "
        "memory map for them, so none are guessed."));
    return p;
}

void Frontend::arrange_event(const UiEvent& e) {
    // The attract preview runs frames behind the main menu too, so the frame
    // count alone cannot tell that no game was started.
    const bool to_pause = arrange_from != FrontendMode::main_menu && arrange_from != FrontendMode::no_content &&
                          loaded && video.native_width > 0 && frame_count > 0;
    const std::size_t n = gadgets.list.size();
    if (n == 0) {
        if (to_pause) {
            mode = FrontendMode::paused;
            pages.push(page_quick());
        } else {
            show_main_menu();
        }
        return;
    }
    Gadget& g = gadgets.list[std::size_t(arrange_index < 0 ? 0 : arrange_index) % n];
    const double step = e.repeat ? 0.012 : 0.006;
    switch (e.kind) {
    case UiEventKind::up: g.y = clamp(g.y - step, 0, 0.95); break;
    case UiEventKind::down: g.y = clamp(g.y + step, 0, 0.95); break;
    case UiEventKind::left: g.x = clamp(g.x - step, 0, 0.95); break;
    case UiEventKind::right: g.x = clamp(g.x + step, 0, 0.95); break;
    case UiEventKind::accept: g.on = !g.on; break;
    case UiEventKind::page_prev: arrange_index = int((std::size_t(arrange_index) + n - 1) % n); break;
    case UiEventKind::page_next: arrange_index = int((std::size_t(arrange_index) + 1) % n); break;
    case UiEventKind::clear: {
        static const double scales[5] = {0.75, 1.0, 1.25, 1.5, 2.0};
        int k = 0;
        for (int i = 0; i < 5; ++i)
            if (std::fabs(scales[i] - g.scale) <= 0.01) k = i;
        g.scale = scales[(k + 1) % 5];
        break;
    }
    case UiEventKind::back:
    case UiEventKind::menu: {
        save_settings();
        if (to_pause) {
            mode = FrontendMode::paused;
            pages.pop_all();
            pages.push(page_quick());
        } else {
            show_main_menu();
        }
        // Back where the user left: on the row that started the mode, and one
        // step back on the menu's "Gadgets".
        auto select = [](Page& p, const std::string& label) {
            for (std::size_t i = 0; i < p.items.size(); ++i)
                if (p.items[i].label == label) p.selected = std::int32_t(i);
        };
        select(*pages.top(), "Gadgets");
        auto page = page_gadgets();
        select(*page, "Arrange Gadgets...");
        pages.push(std::move(page));
        break;
    }
    default: break;
    }
}

}  // namespace lv
