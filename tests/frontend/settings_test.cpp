// The settings store: lookups, typed getters over two layers, the file's
// shape and its failures, and game-profile layering.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>

#include "frontend/frontend.h"
#include "host/files.h"
#include "host/process.h"
#include "host/testing.h"
#include "tests/common/frontend_env.h"
#include "tests/frontend/sdl_log_capture.h"

namespace {

using nlohmann::json;

std::string slurp(const std::string& p) {
    std::ifstream f(lv::to_path(p), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
void spit(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

TEST(JsonFind, WalksObjectsOnly) {
    json j = json::parse(R"({"display": {"filter": "linear", "none": null}, "audio": "loud", "top": 1})");
    ASSERT_TRUE(lv::json_find(j, "display.filter"));
    EXPECT_EQ(*lv::json_find(j, "display.filter"), "linear");
    ASSERT_TRUE(lv::json_find(j, "display.none")) << "a null member is found";
    EXPECT_TRUE(lv::json_find(j, "display.none")->is_null());
    EXPECT_EQ(*lv::json_find(j, "top"), 1);
    EXPECT_TRUE(lv::json_find(j, "display")->is_object());
    EXPECT_FALSE(lv::json_find(j, "audio.volume")) << "audio is a string";
    EXPECT_FALSE(lv::json_find(j, "display.filter.x"));
    EXPECT_FALSE(lv::json_find(j, "missing"));
    EXPECT_FALSE(lv::json_find(json(), "a"));
    EXPECT_FALSE(lv::json_find(json::array(), "0"));
}

TEST(Settings, TypedGettersFallBackPerKey) {
    lv::Settings s;
    s.user = json::parse(R"({
        "audio": {"volume": "loud", "mute": true, "latency": 1.9},
        "display": {"integer_scaling": 0, "filter": "sharp", "zoom": 2, "gamma": "x"},
        "gameplay": "broken",
        "ui": {"accent": 7}})");
    s.profile = json::parse(R"({
        "display": {"integer_scaling": true, "gamma": 1.2, "mask": "slot"},
        "gameplay": {"ff_speed": 5, "autosave": false},
        "ui": {"accent": "red"}})");
    struct Case {
        const char* key;
        char type;  // b bool, i int, d double, s string
        json fallback, expect;
    } cases[] = {
        {"audio.volume", 'i', 100, 100},  // string in the user layer, nothing in the profile
        {"audio.mute", 'b', false, true},
        {"audio.latency", 'i', 1, 1},                   // 1.9 truncates
        {"display.integer_scaling", 'b', false, true},  // a number is not a bool: the profile applies
        {"display.integer_scaling", 'i', 9, 0},         // but it is an integer
        {"display.filter", 's', "nearest", "sharp"},
        {"display.zoom", 'd', 1.0, 2.0},
        {"display.gamma", 'd', 1.0, 1.2},
        {"display.mask", 's', "none", "slot"},
        {"gameplay.ff_speed", 'i', 3, 5},  // the user's section is not an object
        {"gameplay.autosave", 'b', true, false},
        {"ui.accent", 's', "theme", "red"},
        {"ui.accent", 'i', -1, 7},
        {"display.missing", 's', "fb", "fb"},
    };
    for (const Case& c : cases) {
        switch (c.type) {
        case 'b': EXPECT_EQ(s.get_bool(c.key, c.fallback.get<bool>()), c.expect.get<bool>()) << c.key; break;
        case 'i': EXPECT_EQ(s.get_int(c.key, c.fallback.get<int>()), c.expect.get<int>()) << c.key; break;
        case 'd':
            EXPECT_DOUBLE_EQ(s.get_double(c.key, c.fallback.get<double>()), c.expect.get<double>()) << c.key;
            break;
        default: EXPECT_EQ(s.get_string(c.key, c.fallback.get<std::string>()), c.expect.get<std::string>()) << c.key;
        }
    }
    lv::Settings empty;  // both layers null before load
    EXPECT_EQ(empty.get_int("audio.volume", 42), 42);
    EXPECT_EQ(empty.get_string("theme", "arcade_gold"), "arcade_gold");
}

TEST(Settings, GetIntTruncatesAndStaysInRange) {
    struct Case {
        const char* value;
        int expect;
    } cases[] = {
        {"55.9", 55},
        {"-20.7", -20},
        {"250", 250},
        {"1e300", INT_MAX},
        {"-1e300", INT_MIN},
        {"18446744073709551615", INT_MAX},
        {"-9223372036854775808", INT_MIN},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
    };
    for (const Case& c : cases) {
        lv::Settings s;
        s.user = json::object();
        s.user["v"] = json::parse(c.value);
        EXPECT_EQ(s.get_int("v", 0), c.expect) << c.value;
    }
}

TEST(Settings, SetCreatesAndReplacesSections) {
    lv::Settings s;
    EXPECT_FALSE(s.dirty());
    s.set("a.b.c", 1);  // a null root becomes an object
    EXPECT_EQ(s.user, json::parse(R"({"a": {"b": {"c": 1}}})"));
    EXPECT_TRUE(s.dirty());
    s.user = json::parse(R"({"a": 5, "keep": true})");
    s.changes.clear();
    s.set("a.b.c", "x");
    EXPECT_EQ(s.user, json::parse(R"({"a": {"b": {"c": "x"}}, "keep": true})"));
    EXPECT_TRUE(s.dirty());
    s.changes.clear();
    s.set("a.b.c", "x");
    EXPECT_FALSE(s.dirty()) << "setting the value held is no change";
    s.set("top", json::array({1, 2}));
    EXPECT_EQ(s.user["top"], json::array({1, 2}));
}

TEST(SettingsFile, SavesSortedIndentedAndKeepsUnknownMembers) {
    std::string dir = frontend_env::scratch();
    std::string file = dir + "/settings.json";
    spit(file, R"({"zeta": {"y": 1, "x": [1, 2]}, "custom": "kept \u00e9", "audio": {"volume": 30}})");
    lv::Settings s;
    s.load(file);
    EXPECT_EQ(s.path, file);
    EXPECT_EQ(s.get_int("audio.volume", 100), 30);
    s.set("display.filter", "linear");
    s.set("editions.zephra_kalvex_original.theme", "abyss");
    s.save();
    EXPECT_FALSE(s.dirty());
    EXPECT_EQ(slurp(file),
              "{\n"
              "  \"audio\": {\n"
              "    \"volume\": 30\n"
              "  },\n"
              "  \"custom\": \"kept \xc3\xa9\",\n"
              "  \"display\": {\n"
              "    \"filter\": \"linear\"\n"
              "  },\n"
              "  \"editions\": {\n"
              "    \"zephra_kalvex_original\": {\n"
              "      \"theme\": \"abyss\"\n"
              "    }\n"
              "  },\n"
              "  \"zeta\": {\n"
              "    \"x\": [\n"
              "      1,\n"
              "      2\n"
              "    ],\n"
              "    \"y\": 1\n"
              "  }\n"
              "}");
    // Not dirty: nothing is written.
    spit(file, "sentinel");
    s.save();
    EXPECT_EQ(slurp(file), "sentinel");
}

// Two stores on one file, as two instances of the program have: each save
// puts that store's own changes, removals included, over the file as it
// stands then.
TEST(SettingsFile, ASaveWritesItsOwnChangesOverTheFileAsItStands) {
    const std::string file = frontend_env::scratch() + "/settings.json";
    spit(file, R"({"audio": {"volume": 100}, "display": {"filter": "linear", "zoom": 2}, "x": [1]})");
    lv::Settings a, b;
    a.load(file);
    b.load(file);
    a.set("audio.volume", 75);
    ASSERT_TRUE(a.save());
    b.set("audio.volume", 100);  // the value b holds: no change
    EXPECT_FALSE(b.dirty());
    EXPECT_TRUE(b.save());
    EXPECT_EQ(json::parse(slurp(file))["audio"]["volume"], 75) << "b changed nothing and wrote nothing";
    b.set("ui.accent", "red");
    b.remove("display.filter");
    b.set("display.zoom", 3);
    b.set("display.zoom", 2);  // the last change of a key is the one written
    ASSERT_TRUE(b.save());
    EXPECT_EQ(json::parse(slurp(file)), json::parse(R"({"audio": {"volume": 75}, "display": {"zoom": 2},
        "ui": {"accent": "red"}, "x": [1]})"));
    EXPECT_EQ(b.get_int("audio.volume", 0), 75) << "the store holds the file as saved";
    EXPECT_TRUE(b.changes.empty());
}

// A save writes every key as the frontend holds it, a value it could not use
// and a flag forced off included. What this instance changed is told from
// what it held before, not from the file; a key it did not change keeps what
// another instance saved there since this one read the file, at every later
// save too; an object written whole keeps the member that is not the
// frontend's.
TEST(SettingsFile, ARecordWritesWhatIsHeldButNotOverAnotherInstancesChange) {
    const std::string file = frontend_env::scratch() + "/settings.json";
    spit(file, R"({"audio": {"volume": "loud"}, "display": {"crt": true}, "input": {"preset": "arcade", "p1": {}}})");
    lv::Settings a, b;
    a.load(file);
    b.load(file);
    const json start = json::parse(R"({"audio.volume": 100, "display.crt": false, "display.filter": "nearest",
        "input": {"p1": {}}})");
    a.hold(start);
    b.hold(start);

    json now = start;
    now["audio.volume"] = 75;
    a.record(now, lv::kept_setting_member);
    ASSERT_TRUE(a.save());
    EXPECT_EQ(json::parse(slurp(file)), json::parse(R"({"audio": {"volume": 75},
        "display": {"crt": false, "filter": "nearest"}, "input": {"preset": "arcade", "p1": {}}})"));

    now = start;
    now["display.filter"] = "linear";
    for (int save = 0; save < 2; ++save) {
        b.record(now, lv::kept_setting_member);
        ASSERT_TRUE(b.save());
        EXPECT_EQ(json::parse(slurp(file)), json::parse(R"({"audio": {"volume": 75},
            "display": {"crt": false, "filter": "linear"}, "input": {"preset": "arcade", "p1": {}}})"))
            << "b's unchanged volume is not written over a's, save " << save;
    }

    // A's second save: its own first change is held now, b's stays.
    now = start;
    now["audio.volume"] = 75;
    now["input"] = json::parse(R"({"p1": {"fire": "z"}})");
    a.record(now, lv::kept_setting_member);
    ASSERT_TRUE(a.save());
    EXPECT_EQ(json::parse(slurp(file)), json::parse(R"({"audio": {"volume": 75},
        "display": {"crt": false, "filter": "linear"}, "input": {"preset": "arcade", "p1": {"fire": "z"}}})"));
    EXPECT_EQ(a.held, now);

    // A store whose file holds what it holds has nothing to write.
    lv::Settings c;
    c.load(file);
    now["display.filter"] = "linear";
    c.hold(now);
    c.record(now, lv::kept_setting_member);
    EXPECT_FALSE(c.dirty());
}

TEST(SettingsFile, UnusableFilesGiveAnEmptyLayer) {
    std::string dir = frontend_env::scratch();
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        bool logged;
    } cases[] = {
        {"array", "[1, 2]", true},
        {"broken", "{\"audio\": ", true},
        {"comment", "{\"a\": 1 /* no */}", true},
        {"not utf-8", "{\"a\": \"\xff\"}", true},
        {"empty", "", true},
        // The value must be the whole text: a NUL byte does not end it.
        {"text after the value", "{\"audio\": {\"volume\": 40}} {\"more\": 1}", true},
        {"NUL after the value", "{\"audio\": {\"volume\": 40}}\0\0{\"more\": 1}"s, true},
        {"NUL alone after the value", "{\"audio\": {\"volume\": 40}}\n\0"s, true},
    };
    for (const Case& c : cases) {
        std::string file = dir + "/" + c.name + ".json";
        spit(file, c.text);
        SdlLogCapture log;
        lv::Settings s;
        s.load(file);
        EXPECT_EQ(s.user, json::object()) << c.name;
        EXPECT_EQ(log.contains(file), c.logged) << c.name;
        // Kept aside whole at once, and nothing written until a change is saved.
        s.save();
        EXPECT_EQ(slurp(file + ".bad"), c.text) << c.name;
        EXPECT_EQ(s.kept_as, file + ".bad") << c.name;
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
        s.set("audio.volume", 100);
        s.save();
        EXPECT_EQ(json::parse(slurp(file)), json::parse(R"({"audio": {"volume": 100}})")) << c.name;
    }
    // Damaged so after the load, the file is kept aside at the save, not merged into.
    const std::string later = dir + "/later.json";
    spit(later, R"({"audio": {"volume": 40}})");
    lv::Settings s;
    s.load(later);
    const std::string damaged = "{\"audio\": {\"volume\": 40}}\0{\"more\": 1}"s;
    spit(later, damaged);
    s.set("audio.mute", true);
    ASSERT_TRUE(s.save()) << s.save_error;
    EXPECT_EQ(slurp(later + ".bad"), damaged);
    EXPECT_EQ(json::parse(slurp(later)), json::parse(R"({"audio": {"mute": true}})"));

    SdlLogCapture log;
    s.user = json::parse(R"({"x": 1})");
    s.load(dir + "/missing.json");
    EXPECT_EQ(s.user, json::object());
    EXPECT_TRUE(log.lines().empty()) << "a missing file is not worth a log line";
}

TEST(SettingsFile, NestingPastTheBoundIsAFileThatDoesNotParse) {
    auto nest = [](int levels, const std::string& inner) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += i % 2 ? "[" : "{\"k\":";
        s += inner;
        for (int i = levels - 1; i >= 0; --i) s += i % 2 ? "]" : "}";
        return s;
    };
    struct Case {
        const char* name;
        std::string text;
        bool used;
    } cases[] = {
        {"at the bound", nest(lv::json_depth_max, "1"), true},
        {"one past", nest(lv::json_depth_max + 1, "1"), false},
        {"far past", nest(200000, "1"), false},
        // Brackets inside strings, escaped quotes included, are text.
        {"brackets in strings", nest(lv::json_depth_max, R"("\"[[{{")"), true},
        {"escaped backslash", nest(lv::json_depth_max - 1, R"(["\\", "{"])"), true},
    };
    const std::string dir = frontend_env::scratch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "/settings.json";
        spit(file, c.text);
        SdlLogCapture log;
        lv::Settings s;
        s.load(file);
        EXPECT_EQ(s.user.is_object() && !s.user.empty(), c.used);
        EXPECT_EQ(log.contains("nests deeper than 64 levels - ignored"), !c.used);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.text.data());
        EXPECT_EQ(lv::parse_user_json(bytes, c.text.size(), "x").is_discarded(), !c.used);
    }
    // A profile patch past the bound is skipped like one that does not parse.
    const std::string folder = dir + "/edition";
    ASSERT_TRUE(lv::make_directories(folder));
    spit(folder + "/profile.json", nest(100000, "1"));
    SdlLogCapture log;
    json profile;
    lv::load_profile(profile, "nobody", R"({"theme": "arcade_gold"})", folder);
    EXPECT_EQ(profile, json::parse(R"({"theme": "arcade_gold"})"));
    EXPECT_TRUE(log.contains(lv::path_join(folder, "profile.json") + " nests deeper than 64 levels - ignored"));
}

TEST(SettingsFile, FailedSaveStaysDirtyAndRetries) {
    std::string dir = frontend_env::scratch();
    lv::Settings s;
    s.load(dir + "/later/settings.json");
    s.set("audio.mute", true);
    s.save();
    EXPECT_TRUE(s.dirty());
    ASSERT_TRUE(lv::make_directories(dir + "/later"));
    s.save();
    EXPECT_FALSE(s.dirty());
    EXPECT_EQ(slurp(dir + "/later/settings.json"), "{\n  \"audio\": {\n    \"mute\": true\n  }\n}");
    lv::Settings unset;  // no path yet
    unset.set("a", 1);
    unset.save();
    EXPECT_TRUE(unset.dirty());
}

// Paths are bytes: one that is not UTF-8 (a Latin-1 folder) reads back as
// the same bytes, the file stays JSON, and UTF-8 text is written as it is.
TEST(SettingsFile, TextThatIsNotUtf8ReadsBackTheSame) {
    // The data folder itself has a name that is not UTF-8 (on Windows, whose
    // names are UTF-16 and have no such name, one beyond ASCII), and a
    // dropped path with such bytes goes into a setting.
    std::string dir =
        frontend_env::scratch() + (zkhost::test::windows() ? "/d\xc3\xa9j\xc3\xa0-\xc3\xbf" : "/d\xe9j\xe0-\xff");
    ASSERT_TRUE(lv::make_directories(dir));
    std::string file = dir + "/settings.json";
    const std::string latin1 = "/home/u/Spi\xeble/zephrak.zip", euro = "\xe2\x82\xac";
    // Truncated and overlong sequences, a surrogate, and characters of the
    // range that carries the bytes.
    const std::string odd = "a\xe2\x82 \xc0\xaf \xed\xa0\x80 \xf4\x8f\xbe\x80\xf4\x8f\xbf\xbf \xf4\x8f\xbd\xbf";
    lv::Settings s;
    s.load(file);
    s.set("editions.original.content_path", latin1);
    s.set("audio.volume", 70);
    s.set("ui.accent", euro);
    s.set("input.p1", {{"caf\xe9", odd}});
    s.save();
    ASSERT_FALSE(s.dirty());
    const std::string text = slurp(file);
    EXPECT_FALSE(json::parse(text, nullptr, false).is_discarded());
    EXPECT_NE(text.find("\"" + euro + "\""), std::string::npos);
    EXPECT_NE(text.find("\"/home/u/Spi\xf4\x8f\xbf\xab" + std::string("le/zephrak.zip\"")), std::string::npos);
    lv::Settings back;
    back.load(file);
    EXPECT_EQ(back.get_int("audio.volume", 0), 70);
    EXPECT_EQ(back.get_string("editions.original.content_path", ""), latin1);
    EXPECT_EQ(back.get_string("ui.accent", ""), euro);
    EXPECT_EQ(back.get_string("input.p1.caf\xe9", ""), odd);
    back.set("audio.volume", 80);
    back.save();
    EXPECT_FALSE(back.dirty());
    lv::Settings again;
    again.load(file);
    EXPECT_EQ(again.get_string("editions.original.content_path", ""), latin1) << "kept through a merge";
}

// A settings file that is a link (into the user's own configuration
// folder) stays a link: the file it leads to takes the save.
TEST(SettingsFile, ALinkedFileIsWrittenThrough) {
    std::string why;
    if (!zkhost::test::file_links(why)) GTEST_SKIP() << "no file links here: " << why;
    const std::string dir = frontend_env::scratch(), conf = dir + "/dotfiles";
    ASSERT_TRUE(lv::make_directories(conf));
    spit(conf + "/zk.json", R"({"audio": {"volume": 40}})");
    const std::string file = dir + "/settings.json";
    ASSERT_TRUE(zkhost::test::make_file_link("dotfiles/zk.json", file, why)) << why;
    lv::Settings s;
    s.load(file);
    EXPECT_EQ(s.get_int("audio.volume", 0), 40);
    s.set("audio.volume", 65);
    ASSERT_TRUE(s.save()) << s.save_error;
    EXPECT_TRUE(zkhost::is_link(file));
    EXPECT_EQ(json::parse(slurp(conf + "/zk.json")), json::parse(R"({"audio": {"volume": 65}})"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(conf), std::filesystem::directory_iterator()), 1);
}

TEST(Profiles, FeatureFlagsComeFromTheProfileOnly) {
    json p = json::parse(R"({"features": {"rewind": false, "crt_shader": "yes"}})");
    EXPECT_FALSE(lv::profile_feature(p, "rewind", true));
    EXPECT_TRUE(lv::profile_feature(p, "crt_shader", true)) << "a string is not a flag";
    EXPECT_FALSE(lv::profile_feature(p, "crt_shader", false));
    EXPECT_TRUE(lv::profile_feature(p, "gadgets", true));
    EXPECT_FALSE(lv::profile_feature(json(), "gadgets", false));
}

// Layers the built-in text, the program folder's profiles/<id>.json and the
// edition's profile.json; each test uses its own game id so the shared
// program folder holds no other test's file.
class Layering : public ::testing::Test {
protected:
    void SetUp() override {
        game_id = "zk_layering_" + std::to_string(zkhost::process_id()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        edition = frontend_env::scratch();
        profiles = lv::path_join(lv::base_dir(), "profiles");
        lv::make_directories(profiles);
        program_patch = lv::path_join(profiles, game_id + ".json");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove(program_patch, ec);
    }
    json layered(const char* builtin) {
        json p;
        EXPECT_TRUE(lv::load_profile(p, game_id, builtin, edition));
        return p;
    }
    std::string game_id, edition, profiles, program_patch;
};

const char* builtin_text = R"({"theme": "abyss",
  "display": {"filter": "nearest", "integer_scaling": true},
  "features": {"rewind": true}})";

TEST_F(Layering, PatchFilesApplyInOrder) {
    using namespace std::string_literals;
    enum Logged { none, program_file, edition_file };
    struct Case {
        const char* name;
        std::optional<std::string> program, edition;  // none: no file
        const char* expect;
        Logged logged;
    } cases[] = {
        {"built-in alone",
         {},
         {},
         R"({"theme": "abyss", "display": {"filter": "nearest", "integer_scaling": true}, "features": {"rewind": true}})",
         none},
        {"null removes a member",
         {},
         R"({"display": {"filter": null}})",
         R"({"theme": "abyss", "display": {"integer_scaling": true}, "features": {"rewind": true}})",
         none},
        {"edition folder wins", R"({"theme": "ember", "display": {"zoom": 2}})", R"({"theme": "mono"})",
         R"({"theme": "mono", "display": {"filter": "nearest", "integer_scaling": true, "zoom": 2}, "features": {"rewind": true}})",
         none},
        {"array is logged and skipped", R"({"features": {"rewind": false}})", "[1, 2]",
         R"({"theme": "abyss", "display": {"filter": "nearest", "integer_scaling": true}, "features": {"rewind": false}})",
         edition_file},
        {"broken program patch is skipped", "{\"theme\": ", R"({"display": "flat"})",
         R"({"theme": "abyss", "display": "flat", "features": {"rewind": true}})", program_file},
        // The value must be the whole text: a NUL byte does not end it.
        {"NUL after the value is skipped",
         {},
         "{\"theme\": \"mono\"}\0\0{\"display\": 1}"s,
         R"({"theme": "abyss", "display": {"filter": "nearest", "integer_scaling": true}, "features": {"rewind": true}})",
         edition_file},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        std::filesystem::remove(lv::to_path(program_patch), ec);
        std::filesystem::remove(lv::to_path(edition + "/profile.json"), ec);
        if (c.program) spit(program_patch, *c.program);
        if (c.edition) spit(edition + "/profile.json", *c.edition);
        SdlLogCapture log;
        EXPECT_EQ(layered(builtin_text), json::parse(c.expect)) << c.name;
        EXPECT_EQ(!log.lines().empty(), c.logged != none) << c.name;
        if (c.logged != none) {
            ASSERT_EQ(log.lines().size(), 1u) << c.name;
            const std::string bad = c.logged == edition_file ? lv::path_join(edition, "profile.json") : program_patch;
            EXPECT_EQ(log.lines()[0], "profile " + bad + " is not valid JSON - ignored") << c.name;
        }
    }
}

TEST_F(Layering, BrokenBuiltInGivesAnEmptyProfile) {
    EXPECT_EQ(layered("{not json"), json::object());
    EXPECT_EQ(layered(nullptr), json::object());
    EXPECT_EQ(layered("[1]"), json::object());
    spit(edition + "/profile.json", R"({"theme": "ember"})");
    EXPECT_EQ(layered("{not json"), json::parse(R"({"theme": "ember"})"));
}

TEST_F(Layering, EmptyEditionFolderMeansTheDataFolder) {
    std::string data = lv::data_dir(game_id);
    spit(lv::path_join(data, "profile.json"), R"({"theme": "ember"})");
    json p;
    lv::load_profile(p, game_id, builtin_text, "");
    EXPECT_EQ(p["theme"], "ember");
}

}  // namespace
