// The audio and gameplay settings pages: their rows come from the
// settings-keys table, and every change is saved at once.
#include <algorithm>
#include <cstdlib>

#include "frontend/pages/builders.h"

namespace lv {

namespace {

// Builds the two pages as lists of menu rows whose callbacks read and write the live frontend
// state. Most rows come from setting_row; the autofire rows are made here, and their setter writes
// input.turbo before saving() stores the settings. Each page has a refresh hook for what can
// change while it is open, the device list or the fast-forward key, and runs it once before
// returning so that the page starts out filled. Both hooks find their row by index, so no row may
// be inserted above it once that index is taken.
int leading_int(const std::string& s) { return std::atoi(s.c_str()); }

}  // namespace

std::unique_ptr<Page> Frontend::page_audio() {
    auto p = std::make_unique<Page>();
    p->title = "AUDIO SETTINGS";
    auto& rows = p->items;
    rows.push_back(setting_row(*this, "audio.volume"));
    rows.push_back(setting_row(*this, "audio.mute"));
    rows.push_back(setting_row(*this, "audio.device"));
    // An index, not a reference: the push_back calls below can reallocate the rows.
    const std::size_t device_row = rows.size() - 1;
    // The choices as the table gives them, copied before a device is added. Each refresh starts
    // again from this copy, so device names don't pile up.
    const auto fixed_choices = rows.back().choices;
    rows.push_back(setting_row(*this, "audio.latency"));
    rows.push_back(MenuItem::info(
        "Audio driver", [this] { return audio_driver_name() + (audio.device_id == 0 ? " (no device)" : ""); }));
    // Devices come and go while the page is open; a chosen one that is gone says what plays instead.
    p->refresh = [this, device_row, fixed_choices](Page& self) {
        auto& choices = self.items[device_row].choices;
        choices = fixed_choices;
        for (const std::string& n : audio_device_names()) choices.emplace_back(n, n);
        if (!audio.fallen_back()) return;
        const std::string shown = "System default (" + audio.device + " disconnected)";
        auto it = std::find_if(choices.begin(), choices.end(), [&](const auto& c) { return c.first == audio.device; });
        // A listed entry with this id is relabelled, not added twice. Otherwise one is appended,
        // so the row still has a choice for the stored value.
        if (it != choices.end())
            it->second = shown;
        else
            choices.emplace_back(audio.device, shown);
    };
    p->refresh(*p);
    return p;
}

std::unique_ptr<Page> Frontend::page_gameplay() {
    auto p = std::make_unique<Page>();
    p->title = "GAMEPLAY SETTINGS";
    auto& rows = p->items;
    rows.push_back(MenuItem::section("ASSISTS"));
    // Game actions come first in `actions`, then the frontend hotkeys. The smaller of the two
    // counts keeps every index below inside the list.
    const std::size_t game_count = std::min<std::size_t>(std::size_t(game_input_count), actions.size());
    for (std::size_t i = 0; i < game_count; ++i) {
        const InputAction& a = actions[i];
        // Only the first player (player 0) gets rows, and only for actions of kind 0; the setter
        // carries the value to the other players.
        if (a.kind != 0 || a.player != 0) continue;
        rows.push_back(MenuItem::choice(
            "Autofire: " + a.label, "Repeatedly presses the button while you hold it.",
            {{"0", "Off"},
             {"2", "30 per second"},
             {"3", "20 per second"},
             {"4", "15 per second"},
             {"6", "10 per second"}},
            [this, i] { return format("%d", i < input.turbo.size() ? input.turbo[i] : 0); },
            saving(*this, [this, i, game_count](const std::string& v) {
                // The id is the autofire period as text, 0 for off. The labels fit 60 frames a
                // second: period 4 gives 60 / 4 = 15 per second.
                const int period = leading_int(v);
                // The turbo list can be shorter than the actions, so it has its own bound here and
                // in the loop.
                if (i < input.turbo.size()) input.turbo[i] = period;
                // The other players' matching buttons follow.
                for (std::size_t k = 0; k < game_count && k < input.turbo.size(); ++k) {
                    const InputAction& o = actions[k];
                    // Equal key_hint values pair the buttons across players.
                    if (o.player != 0 && o.kind == 0 && o.key_hint == actions[i].key_hint) input.turbo[k] = period;
                }
            })));
    }
    // Rows of a feature the edition lacks stay hidden.
    auto while_on = [this](bool FeatureFlags::*feature) { return [this, feature] { return features.*feature; }; };
    rows.push_back(setting_row(*this, "gameplay.rewind"));
    // while_on gives a predicate that reads the flag whenever it is called, so the row follows
    // later changes to `features`.
    rows.back().visible = while_on(&FeatureFlags::rewind);
    rows.push_back(setting_row(*this, "gameplay.ff_speed"));
    rows.back().visible = while_on(&FeatureFlags::fast_forward);
    const std::size_t ff_row = rows.size() - 1;
    // The fast-forward key as bound now, in place of the fixed default the settings table names.
    p->refresh = [this, ff_row](Page& self) {
        const std::string ff = hotkey_inputs(HotkeyAction::fast_forward);
        self.items[ff_row].help =
            "While holding the fast-forward hotkey (" + (ff.empty() ? std::string("none set") : ff) + ").";
    };
    rows.push_back(MenuItem::section("SESSION"));
    rows.push_back(setting_row(*this, "gameplay.autosave"));
    rows.back().visible = while_on(&FeatureFlags::save_states);
    rows.push_back(setting_row(*this, "gameplay.pause_on_focus_loss"));
    rows.push_back(setting_row(*this, "gameplay.menu_preview_audio"));
    rows.back().visible = while_on(&FeatureFlags::attract_preview);
    // The note is optional profile data. Both type checks are needed, since get<std::string>()
    // throws on any other JSON type.
    if (settings.profile.is_object()) {
        auto it = settings.profile.find("gameplay_note");
        if (it != settings.profile.end() && it->is_string()) {
            rows.push_back(MenuItem::section("GAME OPTIONS"));
            rows.push_back(MenuItem::info(
                "Difficulty, lives, extends", [] { return std::string("factory defaults"); }, it->get<std::string>()));
        }
    }
    p->refresh(*p);
    return p;
}

}  // namespace lv
