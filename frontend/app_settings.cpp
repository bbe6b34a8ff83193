// lv::Frontend's side of the settings, toasts, dialogs and save slots: every
// key read into the objects that use it and written back, the display
// reset, the control presets, and the members that wrap the foundations.
#include "frontend/frontend.h"

using nlohmann::json;

namespace lv {

namespace {

constexpr int frontend_default_keys[5] = {SDL_SCANCODE_F5, SDL_SCANCODE_F8, SDL_SCANCODE_F12, SDL_SCANCODE_TAB,
                                          SDL_SCANCODE_BACKSPACE};

std::string str(const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
bool boolean(const json& v) { return v.is_boolean() && v.get<bool>(); }
double number(const json& v) { return v.is_number() ? v.get<double>() : 0.0; }
int integer(const json& v) { return v.is_number() ? v.get<int>() : 0; }

}  // namespace

std::string Frontend::edition_key(const std::string& name) const {
    return lv::edition_key(editions[std::size_t(active_edition)].id, name);
}

std::string Frontend::edition_key(int edition, const std::string& name) const {
    return lv::edition_key(editions[std::size_t(edition)].id, name);
}

void Frontend::apply_settings() {
    const Settings& s = settings;
    // The display fields' current values are the fallbacks.
    video.orientation = str(read_setting(s, "display.orientation", video.orientation));
    video.aspect_mode = str(read_setting(s, "display.aspect_mode", video.aspect_mode));
    video.integer_scaling = boolean(read_setting(s, "display.integer_scaling", video.integer_scaling));
    video.filter = str(read_setting(s, "display.filter", video.filter));
    video.vsync = boolean(read_setting(s, "display.vsync", video.vsync));
    video.fullscreen = boolean(read_setting(s, "display.fullscreen", video.fullscreen));
    video.crt = boolean(read_setting(s, "display.crt", video.crt, features.crt_shader));
    video.scanlines = number(read_setting(s, "display.scanlines", video.scanlines));
    video.curvature = number(read_setting(s, "display.curvature", video.curvature));
    video.mask = str(read_setting(s, "display.mask", video.mask));
    video.mask_strength = number(read_setting(s, "display.mask_strength", video.mask_strength));
    video.glow = number(read_setting(s, "display.glow", video.glow));
    video.brightness = number(read_setting(s, "display.brightness", video.brightness));
    video.gamma = number(read_setting(s, "display.gamma", video.gamma));
    video.zoom = number(read_setting(s, "display.zoom", video.zoom));
    video.border = str(read_setting(s, "display.border", video.border));
    video.wallpaper = str(read_setting(s, "display.wallpaper", video.wallpaper));
    if (!render_targets && video.filter == "sharp") video.filter = "nearest";

    audio.volume = integer(read_setting(s, "audio.volume"));
    audio.mute = boolean(read_setting(s, "audio.mute"));
    audio.latency = integer(read_setting(s, "audio.latency"));
    audio.device = str(read_setting(s, "audio.device"));

    theme_id = str(read_setting(s, edition_key("theme")));
    accent = str(read_setting(s, "ui.accent"));

    autosave = boolean(read_setting(s, "gameplay.autosave"));
    pause_on_focus_loss = boolean(read_setting(s, "gameplay.pause_on_focus_loss"));
    menu_preview_audio = boolean(read_setting(s, "gameplay.menu_preview_audio"));
    ff_speed = integer(read_setting(s, "gameplay.ff_speed"));
    saves.rewind_enabled = boolean(read_setting(s, "gameplay.rewind", nullptr, features.rewind));

    content_path = str(read_setting(s, edition_key("content_path")));

    input.apply_preset(settings.profile, s.get_string("input.preset", "default"));
    for (std::size_t k = 0; k < 5; ++k) {
        const std::size_t i = std::size_t(game_input_count) + k;
        if (i < input.bindings.size() && input.bindings[i].empty())
            input.bindings[i].push_back(Binding{1, frontend_default_keys[k]});
    }
    if (const json* in = json_find(settings.user, "input"); in && in->is_object()) input.from_json(*in);

    gadgets.reset(game_features, settings.profile);
    if (const json* g = json_find(settings.user, "gadgets")) gadgets.from_settings(*g);
}

void Frontend::save_settings() {
    Settings& s = settings;
    s.set("display.orientation", video.orientation);
    s.set("display.aspect_mode", video.aspect_mode);
    s.set("display.integer_scaling", video.integer_scaling);
    s.set("display.filter", video.filter);
    s.set("display.vsync", video.vsync);
    s.set("display.fullscreen", video.fullscreen);
    s.set("display.crt", video.crt);
    s.set("display.scanlines", video.scanlines);
    s.set("display.curvature", video.curvature);
    s.set("display.mask", video.mask);
    s.set("display.mask_strength", video.mask_strength);
    s.set("display.glow", video.glow);
    s.set("display.brightness", video.brightness);
    s.set("display.gamma", video.gamma);
    s.set("display.zoom", video.zoom);
    s.set("display.border", video.border);
    s.set("display.wallpaper", video.wallpaper);
    s.set("audio.volume", audio.volume);
    s.set("audio.mute", audio.mute);
    s.set("audio.latency", audio.latency);
    s.set("audio.device", audio.device);
    if (active_edition >= 0) {
        s.set(edition_key("theme"), theme_id);
        if (!content_path.empty()) s.set(edition_key("content_path"), content_path);
    }
    s.set("ui.accent", accent);
    s.set("gameplay.autosave", autosave);
    s.set("gameplay.pause_on_focus_loss", pause_on_focus_loss);
    s.set("gameplay.menu_preview_audio", menu_preview_audio);
    s.set("gameplay.ff_speed", ff_speed);
    s.set("gameplay.rewind", saves.rewind_enabled);
    // "input" is written whole from the mapper; the chosen preset lives inside
    // it and would otherwise be lost at every save.
    const json* preset = json_find(s.user, "input.preset");
    const json kept_preset = preset && preset->is_string() ? *preset : json();
    s.set("input", input.to_json());
    if (kept_preset.is_string()) s.set("input.preset", kept_preset);
    s.set("gadgets", gadgets.to_json());
    s.save();
}

void Frontend::reset_display_settings() {
    remove_display_overrides(settings);
    const VideoOut defaults;
    video.orientation = defaults.orientation;
    video.aspect_mode = defaults.aspect_mode;
    video.integer_scaling = defaults.integer_scaling;
    video.filter = defaults.filter;
    video.crt = defaults.crt;
    video.scanlines = defaults.scanlines;
    video.curvature = defaults.curvature;
    video.mask = defaults.mask;
    video.mask_strength = defaults.mask_strength;
    video.glow = defaults.glow;
    video.brightness = defaults.brightness;
    video.gamma = defaults.gamma;
    video.zoom = defaults.zoom;
    video.border = defaults.border;
    apply_settings();
    save_settings();
    if (!pages.pages.empty()) pages.replace_top(page_display(), true);
}

void Frontend::apply_input_preset(const std::string& name) {
    settings.set("input.preset", name);
    const json before = input.to_json();
    input.apply_preset(settings.profile, name);
    const json& kept = before["bindings"];
    for (std::size_t k = 0; k < 5; ++k) {
        const std::size_t i = std::size_t(game_input_count) + k;
        if (i >= input.bindings.size()) break;
        input.bindings[i].clear();
        auto it = kept.find(actions[i].id);
        if (it == kept.end() || !it->is_array()) continue;
        for (const json& b : *it)
            if (Binding x = binding_from_json(b); x.kind != 0) input.bindings[i].push_back(x);
    }
    save_settings();
    toast("Preset applied");
}

void Frontend::toast(const std::string& text, bool is_error) { add_toast(toasts, text, is_error, ui_time); }

void Frontend::show_dialog(std::string t, std::string text, std::vector<std::string> buttons, int selection,
                           std::function<void(int)> on_choice) {
    lv::show_dialog(dialog, std::move(t), std::move(text), std::move(buttons), selection, std::move(on_choice));
}

void Frontend::confirm(std::string t, std::string text, std::function<void()> on_yes, std::string confirm_label) {
    confirm_dialog(dialog, std::move(t), std::move(text), std::move(on_yes), std::move(confirm_label));
}

void Frontend::show_message(std::string t, std::string text) { message_dialog(dialog, std::move(t), std::move(text)); }

void Frontend::save_state(const std::string& name) {
    if (!features.save_states || !adapter || video.native_width <= 0 || video.pixels.empty()) return;
    std::string message;
    if (saves.save(*adapter, name, video.pixels.data(), video.native_width, video.native_height, play_time, message))
        toast(saved_toast_text(name));
    else
        toast(message, true);
}

void Frontend::load_state(const std::string& name) {
    if (!features.save_states || !adapter) return;
    std::string message;
    double saved_time = 0;
    if (!saves.load(*adapter, name, &saved_time, message)) {
        toast(message, true);
        return;
    }
    play_time = saved_time;
    saves.rewind_clear();
    audio.clear();
    run_frame(false, false);
    toast(loaded_toast_text(name));
    if (mode != FrontendMode::playing) {
        while (!pages.pages.empty()) pages.pop();
        input.wait_release = true;
        mode = FrontendMode::playing;
    }
}

}  // namespace lv
