// The audio and gameplay settings pages; every setter writes the settings at once.
#include <cstdlib>

#include "frontend/pages/builders.h"

namespace lv {

namespace {

int leading_int(const std::string& s) { return std::atoi(s.c_str()); }

}  // namespace

std::unique_ptr<Page> Frontend::page_audio() {
    auto p = std::make_unique<Page>();
    p->title = "AUDIO SETTINGS";
    auto& rows = p->items;
    auto reopen = [this] {
        const int r = audio.rate;
        audio.close();
        audio.open(r);
    };
    rows.push_back(MenuItem::slider(
        "Master Volume", "", 0, 100, 5, [this] { return double(audio.volume); },
        [this](double v) {
            audio.volume = int(v);
            save_settings();
        },
        [](double v) { return format("%d", int(v)); }));
    rows.push_back(MenuItem::toggle(
        "Mute", "", [this] { return audio.mute; },
        [this](bool b) {
            audio.mute = b;
            save_settings();
        }));
    std::vector<std::pair<std::string, std::string>> devices{{"", "System default"}};
    for (const std::string& n : audio_device_names()) devices.emplace_back(n, n);
    rows.push_back(MenuItem::choice(
        "Output Device", "Takes effect immediately.", std::move(devices), [this] { return audio.device; },
        [this, reopen](const std::string& d) {
            audio.device = d;
            reopen();
            save_settings();
        }));
    rows.push_back(MenuItem::choice(
        "Latency",
        "Low reacts fastest but may crackle on slow systems. The queue is capped, so audio never drifts behind the "
        "picture.",
        {{"0", "Low (512 samples)"}, {"1", "Normal (1024)"}, {"2", "Safe (2048)"}},
        [this] { return format("%d", audio.latency); },
        [this, reopen](const std::string& v) {
            audio.latency = leading_int(v);
            reopen();
            save_settings();
        }));
    rows.push_back(MenuItem::info(
        "Audio driver", [this] { return audio_driver_name() + (audio.device_id == 0 ? " (no device)" : ""); }));
    return p;
}

std::unique_ptr<Page> Frontend::page_gameplay() {
    auto p = std::make_unique<Page>();
    p->title = "GAMEPLAY SETTINGS";
    auto& rows = p->items;
    rows.push_back(MenuItem::section("ASSISTS"));
    const std::size_t game_count = std::min<std::size_t>(std::size_t(game_input_count), actions.size());
    for (std::size_t i = 0; i < game_count; ++i) {
        const InputAction& a = actions[i];
        if (a.kind != 0 || a.player != 0) continue;
        rows.push_back(MenuItem::choice(
            "Autofire: " + a.label, "Repeatedly presses the button while you hold it.",
            {{"0", "Off"},
             {"2", "30 per second"},
             {"3", "20 per second"},
             {"4", "15 per second"},
             {"6", "10 per second"}},
            [this, i] { return format("%d", i < input.turbo.size() ? input.turbo[i] : 0); },
            [this, i, game_count](const std::string& v) {
                const int period = leading_int(v);
                if (i < input.turbo.size()) input.turbo[i] = period;
                // The other players' matching buttons follow.
                for (std::size_t k = 0; k < game_count && k < input.turbo.size(); ++k) {
                    const InputAction& o = actions[k];
                    if (o.player != 0 && o.kind == 0 && o.key_hint == actions[i].key_hint) input.turbo[k] = period;
                }
                save_settings();
            }));
    }
    MenuItem rewind = MenuItem::toggle(
        "Rewind", "Hold Backspace (or your Rewind hotkey) to go back in time. Uses some memory and CPU.",
        [this] { return saves.rewind_enabled; },
        [this](bool b) {
            saves.rewind_enabled = b;
            saves.rewind_clear();
            save_settings();
        });
    rewind.visible = [this] { return features.rewind; };
    rows.push_back(std::move(rewind));
    MenuItem ff = MenuItem::choice(
        "Fast-Forward Speed", "While holding the fast-forward hotkey (Tab).",
        {{"2", "2x"}, {"3", "3x"}, {"4", "4x"}, {"8", "8x"}}, [this] { return format("%d", ff_speed); },
        [this](const std::string& v) {
            ff_speed = leading_int(v);
            save_settings();
        });
    ff.visible = [this] { return features.fast_forward; };
    rows.push_back(std::move(ff));
    rows.push_back(MenuItem::section("SESSION"));
    MenuItem as = MenuItem::toggle(
        "Autosave on Exit", "Save automatically when you leave, so Continue picks up where you stopped.",
        [this] { return autosave; },
        [this](bool b) {
            autosave = b;
            save_settings();
        });
    as.visible = [this] { return features.save_states; };
    rows.push_back(std::move(as));
    rows.push_back(MenuItem::toggle(
        "Pause When Window Loses Focus", "", [this] { return pause_on_focus_loss; },
        [this](bool b) {
            pause_on_focus_loss = b;
            save_settings();
        }));
    MenuItem mp = MenuItem::toggle(
        "Menu Preview Sound", "Play the attract-mode sound behind the main menu.",
        [this] { return menu_preview_audio; },
        [this](bool b) {
            menu_preview_audio = b;
            save_settings();
        });
    mp.visible = [this] { return features.attract_preview; };
    rows.push_back(std::move(mp));
    if (settings.profile.is_object()) {
        auto it = settings.profile.find("gameplay_note");
        if (it != settings.profile.end() && it->is_string()) {
            rows.push_back(MenuItem::section("GAME OPTIONS"));
            rows.push_back(MenuItem::info(
                "Difficulty, lives, extends", [] { return std::string("in the service menu"); },
                it->get<std::string>()));
        }
    }
    return p;
}

}  // namespace lv
