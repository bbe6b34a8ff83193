// The settings-keys table and the rules applied when a key is read for use:
// limits, filter names, the legacy aspect key, flags forced off, the
// per-edition theme, and the display reset's removals.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>

#include "frontend/frontend.h"
#include "tests/common/frontend_env.h"

namespace {

using nlohmann::json;

// Checks the settings-key table against its own rules, then how a value is read and reset, and
// last that the frontend's fields agree with the table. Dotted keys lead through find_setting_key
// to a row, and the row decides how read_setting treats what the user layer, the profile layer or
// the caller's fallback offers. Most stores here get their layers straight from JSON text; only
// the write-back test goes through a file, because it is about what ends up on disk.
TEST(SettingKeys, TableIsConsistent) {
    std::set<std::string> per_edition;
    for (const lv::SettingKey& row : lv::setting_keys()) {
        json b = lv::setting_builtin(row);
        switch (row.type) {
        case lv::SettingType::boolean: EXPECT_TRUE(b.is_boolean()) << row.key; break;
        case lv::SettingType::integer:
            EXPECT_TRUE(b.is_number_integer()) << row.key;
            // Strictly less, so a row whose two limits are equal fails as well as one with them
            // swapped.
            EXPECT_LT(row.lo, row.hi);
            break;
        // The JSON library keeps integers and floats apart, so a built-in of 1 instead of 1.0
        // fails here.
        case lv::SettingType::number: EXPECT_TRUE(b.is_number_float()) << row.key; break;
        // Only a per-edition string may lack a built-in value.
        case lv::SettingType::string: EXPECT_TRUE(b.is_string() || (row.per_edition && b.is_null())) << row.key; break;
        case lv::SettingType::object: EXPECT_TRUE(b.is_null()) << row.key; break;
        }
        if (row.per_edition) {
            // Gathered over the whole loop and compared after it, so a new per-edition row fails
            // until the expected set names it too.
            per_edition.insert(row.key);
            // Addresses are compared: the lookup must return the table's own row, whatever edition
            // id stands in the key.
            EXPECT_EQ(lv::find_setting_key(lv::edition_key("x", row.key)), &row) << row.key;
            // Not compared with nullptr, because the bare name may belong to another row: "theme"
            // has one of its own, which is looked up further down.
            EXPECT_NE(lv::find_setting_key(row.key), &row) << row.key;
        } else {
            EXPECT_EQ(lv::find_setting_key(row.key), &row) << row.key;
        }
    }
    // Each edition keeps its own theme and ROM set path, and nothing else.
    EXPECT_EQ(per_edition, (std::set<std::string>{"theme", "content_path"}));
    EXPECT_EQ(lv::edition_key("zephra_kalvex_extra", "theme"), "editions.zephra_kalvex_extra.theme");
    const lv::SettingKey* t = lv::find_setting_key(lv::edition_key("zephra_kalvex_extra", "theme"));
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->per_edition);
    EXPECT_TRUE(lv::find_setting_key("editions.a.content_path")->per_edition);
    // A plain key below the same prefix must not be mistaken for an edition called "last", while
    // "editions.a", an id with no setting after it, finds nothing.
    EXPECT_FALSE(lv::find_setting_key("editions.last")->written);
    // This key and "display.aspect" are known but not written; the read cases below show them
    // supplying a value for an edition's theme and for "display.aspect_mode".
    EXPECT_FALSE(lv::find_setting_key("theme")->written);
    EXPECT_FALSE(lv::find_setting_key("display.aspect")->written);
    EXPECT_EQ(lv::find_setting_key("editions.a"), nullptr);
    EXPECT_EQ(lv::find_setting_key("display.nothing"), nullptr);
}

TEST(SettingKeys, ReadAppliesLimitsAndNames) {
    struct Case {
        const char* name;
        const char* user;
        const char* profile;
        const char* key;
        // Used when neither layer gives a usable value; null leaves the choice to the table. It is
        // checked like a stored value: the filter "weird" comes out as "nearest".
        json fallback;
        // When false, the flags "gameplay.rewind" and "display.crt" read as false even though the
        // user layer says true.
        bool feature_on;
        // JSON equality compares integers and floats by value, so this does not tell 2 from 2.0.
        // The null expected for "gadgets" shows that a user value of the wrong type there is not
        // replaced by the profile's object.
        json expect;
    } cases[] = {
        {"volume a string", R"({"audio": {"volume": "loud"}})", "{}", "audio.volume", nullptr, true, 100},
        {"volume 250", R"({"audio": {"volume": 250}})", "{}", "audio.volume", nullptr, true, 100},
        {"volume -20", R"({"audio": {"volume": -20}})", "{}", "audio.volume", nullptr, true, 0},
        {"volume 55.9", R"({"audio": {"volume": 55.9}})", "{}", "audio.volume", nullptr, true, 55},
        {"volume 1e300", R"({"audio": {"volume": 1e300}})", "{}", "audio.volume", nullptr, true, 100},
        {"latency 5", R"({"audio": {"latency": 5}})", "{}", "audio.latency", nullptr, true, 2},
        {"ff_speed 1", R"({"gameplay": {"ff_speed": 1}})", "{}", "gameplay.ff_speed", nullptr, true, 2},
        {"ff_speed 12", R"({"gameplay": {"ff_speed": 12}})", "{}", "gameplay.ff_speed", nullptr, true, 8},
        {"ff_speed from profile", "{}", R"({"gameplay": {"ff_speed": 4}})", "gameplay.ff_speed", nullptr, true, 4},
        {"filter bilinear", R"({"display": {"filter": "bilinear"}})", "{}", "display.filter", nullptr, true, "nearest"},
        {"filter sharp", R"({"display": {"filter": "sharp"}})", "{}", "display.filter", nullptr, true, "sharp"},
        {"filter unknown current", "{}", "{}", "display.filter", "weird", true, "nearest"},
        {"integer scaling a number", R"({"display": {"integer_scaling": 0}})",
         R"({"display": {"integer_scaling": true}})", "display.integer_scaling", false, true, true},
        {"current display value", "{}", "{}", "display.zoom", 0.75, true, 0.75},
        // The CRT and picture numbers are taken as they come; the picture output
        // makes each safe where it is used.
        {"zoom 1e12", R"({"display": {"zoom": 1e12}})", "{}", "display.zoom", 0.75, true, 1e12},
        {"gamma 0", R"({"display": {"gamma": 0}})", "{}", "display.gamma", nullptr, true, 0.0},
        {"gamma 4", R"({"display": {"gamma": 4.0}})", "{}", "display.gamma", nullptr, true, 4.0},
        {"scanlines 2", R"({"display": {"scanlines": 2.0}})", "{}", "display.scanlines", nullptr, true, 2.0},
        {"brightness -5", R"({"display": {"brightness": -5}})", "{}", "display.brightness", nullptr, true, -5.0},
        {"scanlines from profile 1e9", "{}", R"({"display": {"scanlines": 1e9}})", "display.scanlines", nullptr, true,
         1e9},
        {"glow in range", R"({"display": {"glow": 0.4}})", "{}", "display.glow", nullptr, true, 0.4},
        {"legacy 4:3 aspect", R"({"display": {"aspect": "4:3"}})", "{}", "display.aspect_mode", "stretch", true,
         "original"},
        {"legacy aspect, mode set", R"({"display": {"aspect": "4:3"}})", R"({"display": {"aspect_mode": "fill"}})",
         "display.aspect_mode", "stretch", true, "fill"},
        {"other legacy aspect", R"({"display": {"aspect": "16:9"}})", "{}", "display.aspect_mode", "stretch", true,
         "stretch"},
        {"rewind forced off", R"({"gameplay": {"rewind": true}})", "{}", "gameplay.rewind", nullptr, false, false},
        {"rewind on", R"({"gameplay": {"rewind": true}})", "{}", "gameplay.rewind", nullptr, true, true},
        {"crt forced off", R"({"display": {"crt": true}})", "{}", "display.crt", nullptr, false, false},
        {"edition theme", R"({"editions": {"x": {"theme": "ember"}}})", "{}", "editions.x.theme", nullptr, true,
         "ember"},
        {"edition theme from theme", "{}", R"({"theme": "abyss"})", "editions.x.theme", nullptr, true, "abyss"},
        {"edition theme built in", "{}", "{}", "editions.x.theme", nullptr, true, "arcade_gold"},
        {"content path", R"({"editions": {"x": {"content_path": "/r/z.zip"}}})", "{}", "editions.x.content_path",
         nullptr, true, "/r/z.zip"},
        {"gadgets object", R"({"gadgets": {"enabled": false}})", R"({"gadgets": {"enabled": true}})", "gadgets",
         nullptr, true, json::parse(R"({"enabled": false})")},
        {"gadgets not an object", R"({"gadgets": 3})", R"({"gadgets": {"enabled": true}})", "gadgets", nullptr, true,
         nullptr},
    };
    for (const Case& c : cases) {
        // A new store for each case, so no layer carries over from the one before.
        lv::Settings s;
        s.user = json::parse(c.user);
        s.profile = json::parse(c.profile);
        EXPECT_EQ(lv::read_setting(s, c.key, c.fallback, c.feature_on), c.expect) << c.name;
    }
}

TEST(SettingKeys, ForcedOffFlagIsWrittenBackAsFalse) {
    std::string file = frontend_env::scratch() + "/settings.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before load
    // reads it.
    std::ofstream(file) << R"({"gameplay": {"rewind": true}, "display": {"crt": true}})";
    lv::Settings s;
    s.load(file);
    // The store holds true and is given false, which counts as a change; without a change save
    // would write nothing.
    for (const char* key : {"gameplay.rewind", "display.crt"}) s.set(key, lv::read_setting(s, key, nullptr, false));
    s.save();
    // A second store reads the file again, so the check is on what was saved and not on what the
    // first store holds in memory.
    lv::Settings back;
    back.load(file);
    EXPECT_EQ(back.user, json::parse(R"({"gameplay": {"rewind": false}, "display": {"crt": false}})"));
}

TEST(SettingKeys, DisplayResetRemovesOnlyTheResetNames) {
    lv::Settings s;
    s.user = json::parse(R"({"display": {"filter": "linear", "zoom": 2, "border": "none", "vsync": false,
        "fullscreen": true, "wallpaper": "/w.png", "aspect": "4:3", "custom": 1}, "audio": {"volume": 5}})");
    // Takes out "filter", "zoom" and "border"; the window settings, the legacy aspect, an unknown
    // member and the other sections stay.
    lv::remove_display_overrides(s);
    EXPECT_TRUE(s.dirty());
    EXPECT_EQ(s.user, json::parse(R"({"display": {"vsync": false, "fullscreen": true, "wallpaper": "/w.png",
        "aspect": "4:3", "custom": 1}, "audio": {"volume": 5}})"));
    // Makes the store clean again, so the last check speaks for the second reset alone.
    s.changes.clear();
    // A section that is not an object has no members to remove: it stays as it is and no change is
    // recorded.
    s.user = json::parse(R"({"display": "flat"})");
    lv::remove_display_overrides(s);
    EXPECT_EQ(s.user, json::parse(R"({"display": "flat"})"));
    EXPECT_FALSE(s.dirty());
}

// The objects that hold the settings start from the table's built-in values,
// which the display reset restores.
TEST(SettingKeys, BuiltInValuesAreTheObjectsFirstValues) {
    // Nothing is loaded or initialised after construction, so the fields still hold their first
    // values.
    auto fe = std::make_unique<lv::Frontend>();
    for (const lv::SettingKey& row : lv::setting_keys()) {
        // Every key written, but the objects written whole, is written from a field.
        const bool bound = row.field || row.display_field;
        // Fails both ways: for a written key without a field, and for a field on a key that is not
        // written or is an object.
        EXPECT_EQ(bound, row.written && row.type != lv::SettingType::object) << row.key;
        if (!bound) continue;
        // A field without a built-in value of its own takes it from another key.
        if (!*row.builtin) {
            EXPECT_TRUE(row.fallback) << row.key;
            continue;
        }
        // The field's value is turned into JSON so that one comparison serves every type; changing
        // a default in only one of the two places fails here.
        EXPECT_EQ(lv::setting_field_value(lv::setting_field(row, *fe)), lv::setting_builtin(row)) << row.key;
    }
}

}  // namespace
