// The settings-keys table and the rules by which a key's value is applied:
// limits, the filter names, the legacy aspect key and flags forced off by
// a feature.
#include <algorithm>

#include "frontend/application.h"
#include "frontend/files.h"

using nlohmann::json;

namespace lv {

namespace {
using T = SettingType;
const SettingKey table[] = {
    {"display.orientation", T::string, R"("auto")"},
    {"display.aspect_mode", T::string, R"("original")"},
    {"display.integer_scaling", T::boolean, "true"},
    {"display.filter", T::string, R"("nearest")"},
    {"display.vsync", T::boolean, "true"},
    {"display.fullscreen", T::boolean, "false"},
    {"display.crt", T::boolean, "false", 0, 0, "crt_shader"},
    {"display.scanlines", T::number, "0.45"},
    {"display.curvature", T::number, "0.0"},
    {"display.mask", T::string, R"("none")"},
    {"display.mask_strength", T::number, "0.35"},
    {"display.glow", T::number, "0.0"},
    {"display.brightness", T::number, "1.0"},
    {"display.gamma", T::number, "1.0"},
    {"display.zoom", T::number, "1.0"},
    {"display.border", T::string, R"("theme")"},
    {"display.wallpaper", T::string, R"("")"},
    {"display.aspect", T::string, R"("original")", 0, 0, nullptr, false},
    {"audio.volume", T::integer, "100", 0, 100},
    {"audio.mute", T::boolean, "false"},
    {"audio.latency", T::integer, "1", 0, 2},
    {"audio.device", T::string, R"("")"},
    {"theme", T::string, R"("arcade_gold")", 0, 0, nullptr, false},
    {"theme", T::string, "", 0, 0, nullptr, true, true},  // falls back to "theme"
    {"ui.accent", T::string, R"("theme")"},
    {"gameplay.autosave", T::boolean, "true"},
    {"gameplay.pause_on_focus_loss", T::boolean, "true"},
    {"gameplay.menu_preview_audio", T::boolean, "false"},
    {"gameplay.ff_speed", T::integer, "3", 2, 8},
    {"gameplay.rewind", T::boolean, "false", 0, 0, "rewind"},
    {"content_path", T::string, R"("")", 0, 0, nullptr, true, true},  // written only when not empty
    {"editions.last", T::string, R"("")", 0, 0, nullptr, false},      // written at edition activation
    {"input.preset", T::string, R"("default")", 0, 0, nullptr, false},
    {"input", T::object, ""},
    {"gadgets", T::object, ""},
};
}  // namespace

const char* const display_reset_names[14] = {
    "orientation",   "aspect_mode", "integer_scaling", "filter", "crt",  "scanlines", "curvature", "mask",
    "mask_strength", "glow",        "brightness",      "gamma",  "zoom", "border",
};

std::string edition_key(const std::string& edition_id, const std::string& name) {
    return "editions." + edition_id + "." + name;
}

std::span<const SettingKey> setting_keys() { return table; }

const SettingKey* find_setting_key(const std::string& key) {
    bool per_edition = false;
    std::string name = key;
    if (key.rfind("editions.", 0) == 0 && key != "editions.last") {
        std::size_t dot = key.find('.', 9);
        if (dot == std::string::npos) return nullptr;
        name = key.substr(dot + 1);
        per_edition = true;
    }
    for (const SettingKey& row : table)
        if (row.per_edition == per_edition && name == row.key) return &row;
    return nullptr;
}

json setting_builtin(const SettingKey& row) {
    if (!*row.builtin) return nullptr;
    return json::parse(row.builtin, nullptr, false, false);
}

json read_setting(const Settings& settings, const std::string& key, const json& fallback, bool feature_on) {
    const SettingKey* row = find_setting_key(key);
    if (!row) return fallback;
    if (row->gate && !feature_on) return false;
    json fb = fallback.is_null() ? setting_builtin(*row) : fallback;
    if (row->per_edition && std::string(row->key) == "theme" && fb.is_null())
        fb = settings.get_string("theme", "arcade_gold");
    if (key == "display.aspect_mode" && settings.get_string("display.aspect", "original") == "4:3") fb = "original";
    switch (row->type) {
    case SettingType::boolean: return settings.get_bool(key, fb.is_boolean() ? fb.get<bool>() : false);
    case SettingType::integer: {
        int v = settings.get_int(key, fb.is_number() ? clamp_to_int(fb.get<double>()) : 0);
        return row->lo < row->hi ? std::clamp(v, row->lo, row->hi) : v;
    }
    case SettingType::number: return settings.get_double(key, fb.is_number() ? fb.get<double>() : 0.0);
    case SettingType::string: {
        std::string v = settings.get_string(key, fb.is_string() ? fb.get<std::string>() : "");
        if (key == "display.filter" && v != "nearest" && v != "linear" && v != "sharp") v = "nearest";
        return v;
    }
    case SettingType::object: {
        const json* v = json_find(settings.user, key);
        return v && v->is_object() ? *v : json();
    }
    }
    return fallback;
}

void remove_display_overrides(Settings& settings) {
    if (!settings.user.is_object()) return;
    auto display = settings.user.find("display");
    if (display == settings.user.end() || !display->is_object()) return;
    for (const char* name : display_reset_names)
        if (display->erase(name)) settings.dirty = true;
}

}  // namespace lv
