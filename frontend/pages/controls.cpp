// The controller settings page, the per-player and hotkey binding pages and
// the controls reference.
#include <cmath>

#include "frontend/pages/builders.h"

namespace lv {

namespace {

constexpr int turbo_cycle[] = {0, 2, 3, 4, 6};

int next_turbo(int period, int dir) {
    int k = 0;
    for (int i = 0; i < 5; ++i)
        if (turbo_cycle[i] == period) k = i;
    return turbo_cycle[(k + dir + 5) % 5];
}

std::string joined_bindings(const std::vector<Binding>& list, const char* sep) {
    std::string out;
    for (const Binding& b : list) {
        if (!out.empty()) out += sep;
        out += binding_label(b);
    }
    return out;
}

}  // namespace

std::unique_ptr<Page> Frontend::page_controls() {
    auto p = std::make_unique<Page>();
    p->title = "CONTROLLER SETTINGS";
    auto& rows = p->items;
    const std::size_t game_count = std::min<std::size_t>(std::size_t(game_input_count), actions.size());
    int players = 1;
    for (std::size_t i = 0; i < game_count; ++i) players = std::max(players, actions[i].player + 1);
    for (int i = 1; i <= players; ++i)
        rows.push_back(MenuItem::button(
            format("Player %d Controls", i),
            format("Remap player %d. Player %d uses controller %d plus their keyboard keys.", i, i, i),
            [this, i] { pages.push(page_bindings(i - 1, false)); }, true));
    rows.push_back(MenuItem::button(
        "Frontend Hotkeys", "Quick save/load, screenshot, fast-forward and rewind buttons.",
        [this] { pages.push(page_bindings(0, true)); }, true));

    std::vector<std::pair<std::string, std::string>> presets;
    const nlohmann::json* names = json_find(settings.profile, "control_preset_names");
    for (const std::string& id : preset_names(settings.profile)) {
        std::string label = id;
        if (names && names->is_object()) {
            auto it = names->find(id);
            if (it != names->end() && it->is_string()) label = it->get<std::string>();
        }
        presets.emplace_back(id, label);
    }
    rows.push_back(MenuItem::choice(
        "Preset", "Applies a ready-made layout to all players (replaces your mapping).", std::move(presets),
        [this] { return settings.get_string("input.preset", "default"); },
        [this](const std::string& id) { apply_input_preset(id); }));
    rows.push_back(MenuItem::slider(
        "Stick Dead Zone", "How far the analogue stick must move before it counts as a direction.", 0.1, 0.8, 0.05,
        [this] { return input.deadzone; }, saving(*this, [this](double v) { input.deadzone = v; }), format_percent));
    rows.push_back(MenuItem::choice(
        "Menu Shortcut (controller)", "Opens the pause menu during play. Esc always works on a keyboard.",
        {{"back+start", "Select + Start"},
         {"l3+r3", "L3 + R3"},
         {"lb+rb+start", "LB + RB + Start"},
         {"guide", "Guide / Home"}},
        [this] { return input.menu_combo; }, saving(*this, [this](const std::string& c) { input.menu_combo = c; })));
    rows.push_back(MenuItem::button(
        "Controls Reference", "Everything mapped right now.", [this] { pages.push(page_controls_reference()); }, true));
    rows.push_back(MenuItem::section("CONNECTED"));
    for (int k = 1; k <= 4; ++k) {
        MenuItem m = MenuItem::info(format("Controller %d", k), [this, k] { return input.pad_name(k - 1); });
        if (k > 1) m.visible = [this, k] { return input.pad_count() > k - 1; };
        rows.push_back(std::move(m));
    }
    rows.push_back(MenuItem::button("Reset All Controls", "", [this] {
        confirm(
            "Reset", "Restore the default controls for every player?",
            [this] {
                saving(*this, [this] {
                    settings.remove("input");
                    apply_settings();
                })();
                toast("Controls reset");
            },
            "Yes");
    }));
    return p;
}

std::unique_ptr<Page> Frontend::page_bindings(int player, bool frontend_hotkeys) {
    auto p = std::make_unique<Page>();
    p->title = frontend_hotkeys ? std::string("FRONTEND HOTKEYS") : format("PLAYER %d CONTROLS", player + 1);
    p->subtitle = "A / Enter: map a button     X / Del: clear     Left/Right: autofire";
    p->wide = true;
    const std::size_t game_count = std::min<std::size_t>(std::size_t(game_input_count), actions.size());
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (frontend_hotkeys ? i >= game_count : (i < game_count && actions[i].player == player)) listed.push_back(i);
    }
    const double rate = game_info.frame_rate;
    for (std::size_t i : listed) {
        const bool turbo_able = i < game_count && actions[i].kind == 0;
        MenuItem m = MenuItem::button(actions[i].label, turbo_able ? "Left/Right sets autofire for this button." : "",
                                      [this, i] {
                                          capture_action = i;
                                          capture_label = actions[i].label;
                                          input.start_capture();
                                      });
        m.get_text = [this, i, game_count, rate] {
            std::string text = i < input.bindings.size() && !input.bindings[i].empty()
                                   ? joined_bindings(input.bindings[i], "  /  ")
                                   : std::string("(none)");
            const int period = i < game_count && i < input.turbo.size() ? input.turbo[i] : 0;
            if (period != 0) text = format("[TURBO %dHz] ", int(std::round(rate / period))) + text;
            return text;
        };
        p->items.push_back(std::move(m));
    }
    Page* self = p.get();
    p->event_hook = [this, self, listed, game_count](const UiEvent& e) {
        if (self->selected < 0 || std::size_t(self->selected) >= listed.size()) return false;
        const std::size_t i = listed[std::size_t(self->selected)];
        if (e.kind == UiEventKind::clear) {
            saving(*this, [this, i] {
                if (i < input.bindings.size()) input.bindings[i].clear();
            })();
            return true;
        }
        if ((e.kind == UiEventKind::left || e.kind == UiEventKind::right) && i < game_count && actions[i].kind == 0) {
            saving(*this, [this, i, step = e.kind == UiEventKind::left ? -1 : 1] {
                if (i < input.turbo.size()) input.turbo[i] = next_turbo(input.turbo[i], step);
            })();
            return true;
        }
        return false;
    };
    return p;
}

std::unique_ptr<Page> Frontend::page_controls_reference() {
    const std::size_t game_count = std::min<std::size_t>(std::size_t(game_input_count), actions.size());
    std::string text;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // The adapter's labels may already name their player ("P2 Up").
        const std::string player = i < game_count ? format("P%d ", actions[i].player + 1) : std::string();
        if (actions[i].label.rfind(player, 0) != 0) text += player;
        text += actions[i].label + ":  ";
        const bool bound = i < input.bindings.size() && !input.bindings[i].empty();
        text += bound ? joined_bindings(input.bindings[i], ", ") : std::string("-");
        text += "\n";
    }
    text += "\nAlways available: Esc = pause menu, F11 = fullscreen.\nController pause menu: " + input.menu_combo + ".";
    return page_text("CONTROLS REFERENCE", text);
}

}  // namespace lv
