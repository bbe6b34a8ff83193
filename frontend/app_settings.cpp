// lv::Frontend's side of the settings, toasts, dialogs and save slots: every
// key read into the objects that use it and written back, the display
// reset, the control presets, and the members that wrap the foundations.
#include "frontend/frontend.h"

#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

using nlohmann::json;

namespace lv {

namespace {

// A plain setting once: its key and the field that holds it.
using FieldRef = std::variant<std::string*, bool*, double*, std::int32_t*>;
struct BoundSetting {
    const char* key;
    FieldRef field;
};

// The display settings; their current values are the fallbacks when read.
std::vector<BoundSetting> display_settings(DisplaySettings& v) {
    return {{"display.orientation", &v.orientation},
            {"display.aspect_mode", &v.aspect_mode},
            {"display.integer_scaling", &v.integer_scaling},
            {"display.filter", &v.filter},
            {"display.vsync", &v.vsync},
            {"display.fullscreen", &v.fullscreen},
            {"display.crt", &v.crt},
            {"display.scanlines", &v.scanlines},
            {"display.curvature", &v.curvature},
            {"display.mask", &v.mask},
            {"display.mask_strength", &v.mask_strength},
            {"display.glow", &v.glow},
            {"display.brightness", &v.brightness},
            {"display.gamma", &v.gamma},
            {"display.zoom", &v.zoom},
            {"display.border", &v.border},
            {"display.wallpaper", &v.wallpaper}};
}

// The other settings that are one field each; the key table gives their fallbacks.
std::vector<BoundSetting> other_settings(AudioOut& a, Frontend& f) {
    return {{"audio.volume", &a.volume},
            {"audio.mute", &a.mute},
            {"audio.latency", &a.latency},
            {"audio.device", &a.device},
            {"ui.accent", &f.accent},
            {"gameplay.autosave", &f.autosave},
            {"gameplay.pause_on_focus_loss", &f.pause_on_focus_loss},
            {"gameplay.menu_preview_audio", &f.menu_preview_audio},
            {"gameplay.ff_speed", &f.ff_speed},
            {"gameplay.rewind", &f.saves.rewind_enabled}};
}

json field_value(const FieldRef& field) {
    return std::visit([](auto* p) { return json(*p); }, field);
}

void set_field(const FieldRef& field, const json& v) {
    std::visit(
        [&](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, std::string>)
                *p = v.is_string() ? v.get<std::string>() : std::string();
            else if constexpr (std::is_same_v<T, bool>)
                *p = v.is_boolean() && v.get<bool>();
            else if constexpr (std::is_same_v<T, double>)
                *p = v.is_number() ? v.get<double>() : 0.0;
            else
                *p = v.is_number() ? v.get<T>() : T{};
        },
        field);
}

bool is_display_reset_key(const char* key) {
    for (const char* name : display_reset_names)
        if (std::string("display.") + name == key) return true;
    return false;
}

std::string str(const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

std::string Frontend::edition_key(const std::string& name) const {
    return lv::edition_key(editions[std::size_t(active_edition)].id, name);
}

std::string Frontend::edition_key(int edition, const std::string& name) const {
    return lv::edition_key(editions[std::size_t(edition)].id, name);
}

void Frontend::apply_settings() {
    const Settings& s = settings;
    for (const BoundSetting& b : display_settings(display)) {
        if (fullscreen_from_command_line && std::string_view(b.key) == "display.fullscreen") continue;
        const bool feature_on = std::string_view(b.key) != "display.crt" || features.crt_shader;
        set_field(b.field, read_setting(s, b.key, field_value(b.field), feature_on));
    }
    if (!render_targets && display.filter == "sharp") display.filter = "nearest";
    for (const BoundSetting& b : other_settings(audio, *this)) {
        const bool feature_on = std::string_view(b.key) != "gameplay.rewind" || features.rewind;
        set_field(b.field, read_setting(s, b.key, nullptr, feature_on));
    }
    theme_id = str(read_setting(s, edition_key("theme")));
    content_path = str(read_setting(s, edition_key("content_path")));

    input.apply_preset(settings.profile, s.get_string("input.preset", "default"));
    input.give_default_hotkeys();
    if (const json* in = json_find(settings.user, "input"); in && in->is_object()) input.from_json(*in);

    gadgets.reset(game_features, settings.profile);
    if (const json* g = json_find(settings.user, "gadgets")) gadgets.from_settings(*g);
}

void Frontend::save_settings() {
    Settings& s = settings;
    for (const BoundSetting& b : display_settings(display))
        if (!fullscreen_from_command_line || std::string_view(b.key) != "display.fullscreen")
            s.set(b.key, field_value(b.field));
    for (const BoundSetting& b : other_settings(audio, *this)) s.set(b.key, field_value(b.field));
    if (active_edition >= 0) {
        s.set(edition_key("theme"), theme_id);
        if (!content_path.empty()) s.set(edition_key("content_path"), content_path);
    }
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
    DisplaySettings defaults;
    const std::vector<BoundSetting> current = display_settings(display), initial = display_settings(defaults);
    for (std::size_t i = 0; i < current.size(); ++i)
        if (is_display_reset_key(current[i].key)) set_field(current[i].field, field_value(initial[i].field));
    apply_settings();
    save_settings();
    if (!pages.pages.empty()) pages.replace_top(page_display(), true);
}

void Frontend::apply_input_preset(const std::string& name) {
    settings.set("input.preset", name);
    input.apply_preset_keeping_hotkeys(settings.profile, name);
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
    if (mode != FrontendMode::playing) resume_game();
}

}  // namespace lv
