// The settings store (through frontend/frontend.h): the user layer
// (settings.json) over the active game profile, addressed by dotted keys,
// and the layering of game profiles.
#pragma once

#include <nlohmann/json.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace lv {

// Deepest nesting of arrays and objects taken from a user's JSON file; real
// files stay below 10, and code that walks a value (dump, merge patch)
// recurses once per level.
constexpr int json_depth_max = 64;

// JSON from a user's file, without exceptions or comments; discarded when
// the whole text does not parse (a NUL byte does not end it) or nests deeper
// than json_depth_max (the latter logged with `name`), so every caller
// treats such a file as one that is broken.
nlohmann::json parse_user_json(const std::uint8_t* data, std::size_t size, const std::string& name);

// The value at a dotted key ("display.filter"), or null when a name on the
// way is missing or not an object.
const nlohmann::json* json_find(const nlohmann::json& root, const std::string& key);
nlohmann::json* json_find(nlohmann::json& root, const std::string& key);

class Settings {
public:
    nlohmann::json profile;  // the active edition's game profile
    nlohmann::json user;     // settings.json as this instance sees it
    std::string path;
    // What this instance set or removed since the load or the last
    // successful save, in order. A refresh is a value in force that this
    // instance did not change: written only where the file still holds what
    // this instance last read or wrote there, so that another instance's
    // change saved since stays.
    struct Change {
        std::string key;
        std::optional<nlohmann::json> value;  // none: removed
        bool refresh = false;
    };
    std::vector<Change> changes;
    // The file as this instance read it at the load, with what it wrote since.
    nlohmann::json file_seen = nlohmann::json::object();
    // Why the file at load could not be used ("line 1, column 25",
    // "320 MB, over 16 MB"), empty
    // when it could or did not exist; such a file is then moved aside, to
    // `kept_as` (`path` + ".bad", or the next free name), or when it could
    // not be (`kept_why` says why) is never written over.
    std::string load_problem;
    std::string kept_as, kept_why;
    // The system's reason for the last failed save.
    std::string save_error;

    // The frontend's values by key ("input" and "gadgets" whole) as last
    // applied or saved. What this instance changed is told from these, not
    // from `user`, which after a save also holds what other instances wrote:
    // so only what this instance changed is written over theirs.
    nlohmann::json held = nlohmann::json::object();

    // Changes are pending.
    bool dirty() const { return !changes.empty(); }

    // What the frontend now holds is this instance's own (start-up choices,
    // values just applied): not a change.
    void hold(nlohmann::json values) { held = std::move(values); }
    // For a key whose value is written whole: the dotted key of its member
    // that keeps the value the user layer holds there, or empty for none.
    using KeptMember = std::string (*)(const nlohmann::json& user, const std::string& key);
    // Every value of `now` is written: one that differs from the held one,
    // or whose key has a change pending, as a change; any other that the
    // file does not hold as this instance saw it, as a refresh. Then `now`
    // is held.
    void record(nlohmann::json now, KeptMember kept);

    // Any unusable file gives an empty user layer (a damaged one is logged).
    void load(const std::string& settings_path);
    // Writes this instance's changes over the file as it stands now, other
    // members (also unknown ones) kept; nothing when none applies. False
    // when the write failed: the changes stay for the next try.
    bool save();
    // Moves the unusable file aside; false when it stays.
    bool keep_aside();

    // User layer, then profile, then the fallback; a value of another type
    // counts as absent.
    bool get_bool(const std::string& key, bool fallback) const;
    // Any number, truncated toward zero and held within 32 bits.
    int get_int(const std::string& key, int fallback) const;
    double get_double(const std::string& key, double fallback) const;
    std::string get_string(const std::string& key, const std::string& fallback) const;

    // Creates the sections on the way (replacing what is not an object); a
    // value equal to the one the user layer holds is no change.
    void set(const std::string& key, const nlohmann::json& value);
    // Removes the member at the key (when its sections are objects).
    void remove(const std::string& key);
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

class Frontend;
struct DisplaySettings;
struct FeatureFlags;

// The field that holds a setting while the program runs.
using SettingField = std::variant<std::string*, bool*, double*, std::int32_t*>;

// How a page row shows a slider's value.
enum class SettingFormat { plain, percent, two_decimals, whole };

struct SettingChoice {
    const char* value;
    const char* label;
};

// The settings-keys table: every key the frontend reads or writes, the
// field it binds and the page row that shows it.
enum class SettingType { boolean, number, integer, string, object };
struct SettingKey {
    const char* key;  // per-edition rows hold the name after "editions.<id>."
    SettingType type;
    const char* builtin;                 // JSON text of the built-in value, "" for none
    double lo = 0, hi = 0;               // the slider's range; integers are also held within it when read
    bool FeatureFlags::*gate = nullptr;  // feature that forces a flag off
    bool written = true;                 // stored when the settings are saved
    bool per_edition = false;
    bool written_when_set = false;  // a string stored only when not empty
    bool display_reset = false;     // restored by the display reset
    // The field: a display setting of the picture output, or else one the
    // frontend holds elsewhere; neither for the keys read or written whole.
    SettingField (*display_field)(DisplaySettings&) = nullptr;
    SettingField (*field)(Frontend&) = nullptr;
    // Brings the objects that use the field up to a new value set by a page.
    void (*apply)(Frontend&) = nullptr;
    // The rules of the key beyond its type and limits: the fallback it
    // takes from other keys (given the built-in or current value), a string
    // that must be one of the choices (else the first), a member of an
    // object written whole that keeps its value, and what the field becomes
    // where this run cannot show its value.
    nlohmann::json (*fallback)(const Settings&, nlohmann::json fallback) = nullptr;
    bool choices_only = false;
    const char* kept_member = nullptr;
    void (*fit)(Frontend&) = nullptr;
    // The page row: empty label for none. Integer choices are decimal text.
    const char* label = "";
    const char* help = "";
    std::span<const SettingChoice> choices = {};
    double step = 0;  // sliders
    SettingFormat format = SettingFormat::plain;
};
std::span<const SettingKey> setting_keys();
// The row of a key; "editions.<id>.<name>" finds the per-edition row.
const SettingKey* find_setting_key(const std::string& key);
nlohmann::json setting_builtin(const SettingKey& row);
// The key of a row for the given edition id (per-edition rows), else the key itself.
std::string setting_key_for(const SettingKey& row, const std::string& edition_id);
// The row's field in the frontend; only for rows that bind one.
SettingField setting_field(const SettingKey& row, Frontend& fe);
nlohmann::json setting_field_value(const SettingField& field);
// Whether a JSON value has the row's type, as the typed getters take it.
bool setting_has_type(const SettingKey& row, const nlohmann::json& value);
// The table's rule for Settings::record: the member that a key written whole
// keeps (the input's preset), when the user layer holds it with its type.
std::string kept_setting_member(const nlohmann::json& user, const std::string& key);
// Stores a JSON value into the field; a value of another type gives the
// type's empty value.
void set_setting_field(const SettingField& field, const nlohmann::json& value);

// A key's value as the frontend applies it: the typed getter over both
// layers with the fallback (null: the built-in value), integers held within
// their limits (other numbers as they come), an unknown filter as "nearest", the legacy "display.aspect"
// "4:3" choosing "original" as the aspect mode's fallback, and false for a
// gated flag while its feature is off. Object keys give the user layer's
// object, or null.
nlohmann::json read_setting(const Settings& settings, const std::string& key, const nlohmann::json& fallback = nullptr,
                            bool feature_on = true);

// Removes the display reset's keys from the user layer (when "display" is an
// object), so that the profile's values apply again; vsync, fullscreen,
// wallpaper and the legacy aspect stay. The save that follows writes each
// key as it then stands.
void remove_display_overrides(Settings& settings);

// The settings file's text: 2-space indent, sorted members, UTF-8 kept as
// such. A byte that is not UTF-8 (a Latin-1 folder name) is written as the
// private-use character U+10FF00 + byte, and so is each byte of a
// U+10FF80..U+10FFFF in the text, so that the file always parses and reads
// back to the same bytes.
std::string settings_text(const nlohmann::json& value);

// Largest settings file (and game profile) read or written; real ones are
// a few kilobytes.
constexpr std::size_t settings_file_max = 16u << 20;

}  // namespace lv
