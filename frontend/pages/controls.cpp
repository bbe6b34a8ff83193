// The controller settings page, the per-player and hotkey binding pages and
// the controls reference.
#include <algorithm>
#include <cmath>

#include "frontend/pages/builders.h"

namespace lv {

namespace {

constexpr int turbo_cycle[] = {0, 2, 3, 4, 6};

int next_turbo(int period, int dir) {
    // A period that is not in the table counts as entry 0, off, so stepping from it still lands on
    // a listed value.
    int k = 0;
    for (int i = 0; i < 5; ++i)
        if (turbo_cycle[i] == period) k = i;
    // Adding 5 keeps the index from going negative. Left from off: (0 - 1 + 5) % 5 = 4, period 6.
    // Right from 6: (4 + 1 + 5) % 5 = 0, off.
    return turbo_cycle[(k + dir + 5) % 5];
}

// Keys first, then the pad's inputs, each in the order kept: a rebound key
// goes to the list's end, but reads where every other row has its key.
std::string joined_bindings(const std::vector<Binding>& list, const char* sep,
                            std::string (*name)(const Binding&) = binding_label) {
    std::string out;
    for (const bool keys : {true, false})
        for (const Binding& b : list) {
            // The first pass takes only keys, the second only the rest, and the order within each
            // group is kept.
            if ((b.kind == BindingKind::key) != keys) continue;
            if (!out.empty()) out += sep;
            out += name(b);
        }
    return out;
}

// An action as the pages name it: a game action with its player ("P2 Shot"),
// unless its label names one already; a frontend action by its label.
std::string action_name(const Frontend& fe, std::size_t i) {
    const InputAction& a = fe.actions[i];
    if (i >= std::size_t(fe.game_input_count)) return a.label;
    // Players count from 0, so player 1 gives "P2 ". The trailing space matters in the test below:
    // without it "P1" would also match a label starting with "P12".
    const std::string player = format("P%d ", a.player + 1);
    return a.label.rfind(player, 0) == 0 ? a.label : player + a.label;
}

// The first other action that shares one of this action's inputs, or none:
// another player's by choice, or any from a settings file or a preset.
std::string shared_with(const Frontend& fe, std::size_t i) {
    if (i >= fe.input.bindings.size()) return {};
    // Bindings are tried in stored order and the first holder found ends the search, so one name
    // comes back even when several actions share inputs.
    for (const Binding& b : fe.input.bindings[i])
        for (std::size_t other : fe.input.holders(i, b)) return action_name(fe, other);
    return {};
}

// What the program keeps a key for, whatever the bindings say, or null.
const char* reserved_for(const Binding& b) {
    // The code is read as a scancode only for keys, so other kinds leave before the cast.
    if (b.kind != BindingKind::key) return nullptr;
    switch (kept_key(SDL_Scancode(b.code))) {
    case KeptKey::fullscreen: return "fullscreen";
    case KeptKey::pause_menu: return "the pause menu";
    case KeptKey::none: break;
    }
    return nullptr;
}

}  // namespace

// All refusals come before the first change: a bad index, a kept key or a clash with a hotkey
// returns with the bindings as they were. Between game actions the input is accepted, and the
// messages then say whether it moved from the same player's action or is shared with another
// player's.
void Frontend::commit_binding(std::size_t action, const Binding& b) {
    if (action >= actions.size()) return;
    if (const char* use = reserved_for(b)) {
        toast(binding_label(b) + " is kept for " + use, true);
        return;
    }
    // A hotkey's input never goes to a game button or another hotkey, nor a game
    // button's to a hotkey: pressing it would do both.
    const std::size_t game_count = std::size_t(game_input_count);
    // Read before assign_binding changes who holds the input.
    const std::vector<std::size_t> holders = input.holders(action, b);
    // One hotkey on either side is enough to refuse. With 20 game actions, giving action 3 an
    // input held by 22 is refused, and so is giving 22 one held by 3; 3 and 7 pass.
    for (std::size_t h : holders)
        if (h >= game_count || action >= game_count) {
            toast(binding_label(b) + " is taken by " + action_name(*this, h) + "; clear it there first", true);
            return;
        }
    // actions.size() stands for "none", since no valid index reaches it. The value only serves the
    // message below; if several of the player's actions held the input, the last is named.
    std::size_t moved_from = actions.size();
    for (std::size_t h : holders)
        if (actions[h].player == actions[action].player) moved_from = h;
    input.assign_binding(action, b);
    save_settings();
    if (moved_from < actions.size()) toast(binding_label(b) + " moved from " + action_name(*this, moved_from));
    // Another player keeps it too (a shared key can be wanted), but not without a word.
    const std::vector<std::size_t> others = input.sharing(action, b);
    // The sharing list is taken after the assignment, so it shows who holds the input now. Only
    // the first holder is named.
    if (!others.empty()) toast(binding_label(b) + " is also bound to " + action_name(*this, others.front()));
}

namespace {

// The bindings of a frontend hotkey, or none when the actions lack it.
const std::vector<Binding>* hotkey_bindings(const Frontend& fe, HotkeyAction a) {
    for (std::size_t k = 0; k < frontend_hotkey_count; ++k) {
        // Hotkey k sits k places after the game's actions: with 20 of them, hotkey 2 is index 22.
        // The order of frontend_hotkeys must therefore match the tail of `actions`.
        const std::size_t i = std::size_t(fe.game_input_count) + k;
        if (frontend_hotkeys[k].action == a && i < fe.input.bindings.size()) return &fe.input.bindings[i];
    }
    return nullptr;
}

}  // namespace

// A hotkey that is not in the list and one with no bindings both give an empty string, which
// callers replace with their own words.
std::string Frontend::hotkey_inputs(HotkeyAction a) const {
    const std::vector<Binding>* list = hotkey_bindings(*this, a);
    return list ? joined_bindings(*list, " / ", binding_name) : std::string();
}

std::string Frontend::hotkey_hint(HotkeyAction a) const {
    const std::string inputs = hotkey_inputs(a);
    if (inputs.empty()) return "no hotkey set";
    // Not null here: a null list would have given empty inputs and returned above.
    const std::vector<Binding>* list = hotkey_bindings(*this, a);
    const bool keys_only =
        std::all_of(list->begin(), list->end(), [](const Binding& b) { return b.kind == BindingKind::key; });
    // "keyboard" is added only if every binding is a key; with a pad input in the list the names
    // stand alone.
    return keys_only ? "keyboard " + inputs : inputs;
}

std::unique_ptr<Page> Frontend::page_controls() {
    auto p = std::make_unique<Page>();
    p->title = "CONTROLLER SETTINGS";
    auto& rows = p->items;
    const std::size_t game_count = std::min<std::size_t>(std::size_t(game_input_count), actions.size());
    // The highest player index plus one, and at least 1 even if the game has no actions. Players 0
    // and 1 give 2.
    int players = 1;
    for (std::size_t i = 0; i < game_count; ++i) players = std::max(players, actions[i].player + 1);
    // Counts from 1 for the texts, while page_bindings takes the player from 0, hence i - 1.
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
        // The id is the label unless the profile has a string name for it. `names` is null when
        // the profile has none.
        std::string label = id;
        if (names && names->is_object()) {
            auto it = names->find(id);
            if (it != names->end() && it->is_string()) label = it->get<std::string>();
        }
        presets.emplace_back(id, label);
    }
    rows.push_back(MenuItem::choice(
        "Preset", "Applies a ready-made layout to all players (replaces your mapping).", std::move(presets),
        [this] { return settings.get_string("input.preset", default_input_preset); },
        [this](const std::string& id) { apply_input_preset(id); }));
    rows.push_back(MenuItem::slider(
        "Stick Dead Zone", "How far the analogue stick must move before it counts as a direction.", 0.1, 0.8, 0.05,
        [this] { return input.deadzone; }, saving(*this, [this](double v) { input.deadzone = v; }), format_percent));
    std::vector<std::pair<std::string, std::string>> combos;
    for (const MenuCombo& c : menu_combos) combos.emplace_back(c.id, c.label);
    rows.push_back(MenuItem::choice(
        "Menu Shortcut (controller)", "Opens the pause menu during play. Esc always works on a keyboard.",
        std::move(combos), [this] { return input.menu_combo; },
        saving(*this, [this](const std::string& c) { input.menu_combo = c; })));
    rows.push_back(MenuItem::button(
        "Controls Reference", "Everything mapped right now.", [this] { pages.push(page_controls_reference()); }, true));
    rows.push_back(MenuItem::section("CONNECTED"));
    for (int k = 1; k <= 4; ++k) {
        MenuItem m = MenuItem::info(format("Controller %d", k), [this, k] { return input.pad_name(k - 1); });
        // The first row always shows, even with no pad. Row k needs at least k pads: "Controller
        // 3" appears when pad_count() is 3, as 3 > 2.
        if (k > 1) m.visible = [this, k] { return input.pad_count() > k - 1; };
        rows.push_back(std::move(m));
    }
    rows.push_back(MenuItem::button("Reset All Controls", "", [this] {
        confirm(
            "Reset", "Restore the default controls for every player?",
            [this] {
                // saving() only returns a callable, so the trailing () runs it. The stored "input"
                // settings must be removed before apply_settings, or the old layout would be read
                // back in.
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
    // Maps a row to its action: row n stands for listed[n]. The event hook relies on this, so the
    // page must have exactly one row for each entry, in this order, with no section or info rows
    // between.
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (frontend_hotkeys ? i >= game_count : (i < game_count && actions[i].player == player)) listed.push_back(i);
    const double rate = game_info.frame_rate;
    for (std::size_t i : listed) {
        const bool turbo_able = i < game_count && actions[i].kind == 0;
        // The page names its player, so its rows read alike on every player's page.
        std::string label = actions[i].label;
        const std::string own = format("P%d ", player + 1);
        // "P2 Shot" becomes "Shot" on player 2's page. The size test leaves a label that is
        // nothing but the prefix, which would otherwise become empty.
        if (!frontend_hotkeys && label.size() > own.size() && label.rfind(own, 0) == 0) label.erase(0, own.size());
        MenuItem m = MenuItem::button(label, turbo_able ? "Left/Right sets autofire for this button." : "", [this, i] {
            // The target and its label are set before the capture starts, so they are in place
            // when an input arrives.
            capture_action = i;
            capture_label = actions[i].label;
            input.start_capture();
        });
        m.get_text = [this, i, game_count, rate] {
            std::string text = i < input.bindings.size() && !input.bindings[i].empty()
                                   ? joined_bindings(input.bindings[i], "  /  ")
                                   : std::string("(none)");
            // Another player's action on the same key: both keep it, but it shows.
            const std::string shared = shared_with(*this, i);
            if (!shared.empty()) text = "[SHARED: " + shared + "] " + text;
            // Hotkeys and actions beyond the turbo list read as 0, off.
            const int period = i < game_count && i < input.turbo.size() ? input.turbo[i] : 0;
            // The test for 0 also guards the division. At 60 frames a second, period 4 shows as 60
            // / 4 = 15Hz; other rates are rounded to a whole number.
            if (period != 0) text = format("[TURBO %dHz] ", int(std::round(rate / period))) + text;
            return text;
        };
        p->items.push_back(std::move(m));
    }
    // A raw pointer will do, because the hook is stored in the page it points to. Moving the
    // unique_ptr to the caller leaves the page at the same address.
    Page* self = p.get();
    p->event_hook = [this, self, listed, game_count](const UiEvent& e) {
        // With no row selected, the event is left for the page's usual handling.
        if (self->selected < 0 || std::size_t(self->selected) >= listed.size()) return false;
        const std::size_t i = listed[std::size_t(self->selected)];
        // Clears every binding of the action, keys and pad inputs alike, and saves at once without
        // asking.
        if (e.kind == UiEventKind::clear) {
            saving(*this, [this, i] {
                if (i < input.bindings.size()) input.bindings[i].clear();
            })();
            return true;
        }
        // Only a game action of kind 0 takes left and right as autofire steps; on other rows the
        // event is passed on.
        if ((e.kind == UiEventKind::left || e.kind == UiEventKind::right) && i < game_count && actions[i].kind == 0) {
            // Left is -1 and right is +1 through turbo_cycle: from period 3, left gives 2 and
            // right gives 4.
            saving(*this, [this, i, step = e.kind == UiEventKind::left ? -1 : 1] {
                if (i < input.turbo.size()) input.turbo[i] = next_turbo(input.turbo[i], step);
            })();
            return true;
        }
        return false;
    };
    return p;
}

// The text is put together once, so the page shows the bindings as they were when it was opened.
std::unique_ptr<Page> Frontend::page_controls_reference() {
    std::string text;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        text += action_name(*this, i) + ":  ";
        const bool bound = i < input.bindings.size() && !input.bindings[i].empty();
        text += bound ? joined_bindings(input.bindings[i], ", ") : std::string("-");
        text += "\n";
    }
    text += "\nAlways available: Esc = pause menu, F11 = fullscreen.\nController pause menu: " + input.menu_combo + ".";
    return page_text("CONTROLS REFERENCE", text);
}

}  // namespace lv
