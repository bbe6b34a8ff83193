// The settings store (through frontend/frontend.h): the user layer
// (settings.json) over the active game profile, addressed by dotted keys,
// and the layering of game profiles.
#pragma once

#include <nlohmann/json.hpp>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lv {

// Deepest nesting of arrays and objects taken from a user's JSON file; real
// files stay below 10, and code that walks a value (dump, merge patch)
// recurses once per level.
constexpr int json_depth_max = 64;

// JSON from a user's file, without exceptions or comments; discarded when
// it does not parse or nests deeper than json_depth_max (the latter logged
// with `name`), so every caller treats such a file as one that is broken.
nlohmann::json parse_user_json(const std::uint8_t* data, std::size_t size, const std::string& name);

// The value at a dotted key ("display.filter"), or null when a name on the
// way is missing or not an object.
const nlohmann::json* json_find(const nlohmann::json& root, const std::string& key);
nlohmann::json* json_find(nlohmann::json& root, const std::string& key);

class Settings {
public:
    nlohmann::json profile;  // the active edition's game profile
    nlohmann::json user;     // settings.json
    std::string path;
    bool dirty = false;

    // Any unusable file gives an empty user layer (a damaged one is logged).
    void load(const std::string& settings_path);
    // Writes the user layer when dirty; a failed write keeps it dirty.
    void save();

    // User layer, then profile, then the fallback; a value of another type
    // counts as absent.
    bool get_bool(const std::string& key, bool fallback) const;
    // Any number, truncated toward zero and held within 32 bits.
    int get_int(const std::string& key, int fallback) const;
    double get_double(const std::string& key, double fallback) const;
    std::string get_string(const std::string& key, const std::string& fallback) const;

    // Creates the sections on the way (replacing what is not an object).
    void set(const std::string& key, const nlohmann::json& value);
};

// The JSON boolean at "features." + name of the profile, else the fallback.
bool profile_feature(const nlohmann::json& profile, const std::string& name, bool fallback);

// The built-in profile text, merge-patched with <program folder>/profiles/
// <game id>.json and then <edition folder>/profile.json (the data folder of
// the game id when the edition folder is empty). Always true.
bool load_profile(nlohmann::json& profile, const std::string& game_id, const char* builtin,
                  const std::string& edition_folder);

// "editions." + edition id + "." + name.
std::string edition_key(const std::string& edition_id, const std::string& name);

// The settings-keys table: every key the frontend reads or writes.
enum class SettingType { boolean, number, integer, string, object };
struct SettingKey {
    const char* key;  // per-edition rows hold the name after "editions.<id>."
    SettingType type;
    const char* builtin;         // JSON text of the built-in value, "" for none
    int lo = 0, hi = 0;          // limits of an integer key (none when equal)
    const char* gate = nullptr;  // feature that forces a flag off
    bool written = true;         // stored when the settings are saved
    bool per_edition = false;
};
std::span<const SettingKey> setting_keys();
// The row of a key; "editions.<id>.<name>" finds the per-edition row.
const SettingKey* find_setting_key(const std::string& key);
nlohmann::json setting_builtin(const SettingKey& row);

// A key's value as the frontend applies it: the typed getter over both
// layers with the fallback (null: the built-in value), integers held within
// their limits, an unknown filter as "nearest", the legacy "display.aspect"
// "4:3" choosing "original" as the aspect mode's fallback, and false for a
// gated flag while its feature is off. Object keys give the user layer's
// object, or null.
nlohmann::json read_setting(const Settings& settings, const std::string& key, const nlohmann::json& fallback = nullptr,
                            bool feature_on = true);

// The display names a reset of the display settings removes from the user
// layer; vsync, fullscreen, wallpaper and the legacy aspect stay.
extern const char* const display_reset_names[14];
// Removes them (when "display" is an object) and marks the store dirty.
void remove_display_overrides(Settings& settings);

// The settings file's text: 2-space indent, sorted members, UTF-8 kept as
// such; bytes that are not UTF-8 become U+FFFD so the file always parses.
std::string settings_text(const nlohmann::json& value);

}  // namespace lv
