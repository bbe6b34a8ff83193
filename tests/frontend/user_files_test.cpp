// The files the frontend writes for the user: two instances on one data
// folder, a settings file that cannot be used, writes that fail, and
// screenshots taken within one second.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/frontend/pages_fixture.h"
#include "tests/frontend/sdl_log_capture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pages_test::App;

std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
void spit(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

json file_json(const std::string& p) { return json::parse(slurp(p), nullptr, false); }

bool toasted(const App& app, const std::string& text) {
    for (const lv::Toast& t : app.fe->toasts)
        if (t.text == text) return true;
    return false;
}

int toasts_starting(const App& app, const std::string& lead) {
    int n = 0;
    for (const lv::Toast& t : app.fe->toasts) n += t.text.rfind(lead, 0) == 0;
    return n;
}

// What the program does when it quits, short of closing SDL.
void quit(App& app) {
    app.fe->save_persistent();
    app.fe->save_settings();
}

// A path that no one, root included, can write: its folder is a regular file.
std::string unwritable(const std::string& name) {
    const std::string blocker = frontend_env::scratch("blocker") + "/file";
    spit(blocker, "x");
    return blocker + "/" + name;
}

TEST(UserFiles, ASecondInstanceKeepsWhatTheFirstSaved) {
    App b;
    ASSERT_TRUE(b.start(1, true));
    const std::string file = b.fe->settings.path;
    App a;
    a.keep_files = true;
    ASSERT_TRUE(a.start(1, true));
    EXPECT_FALSE(toasted(b, "Another Fake Program is running: settings and saves are shared"));
    EXPECT_TRUE(toasted(a, "Another Fake Program is running: settings and saves are shared"));

    // A lowers the volume and quits; the file then also holds a member that
    // neither instance knows.
    a.fe->audio.volume = 75;
    a.fe->save_settings();
    quit(a);
    json on_disk = file_json(file);
    ASSERT_EQ(on_disk["audio"]["volume"], 75);
    on_disk["elsewhere"] = {{"kept", true}};
    spit(file, lv::settings_text(on_disk));
    const std::string before = slurp(file);

    // B changed nothing: its quit leaves the file as it is.
    quit(b);
    EXPECT_EQ(slurp(file), before);

    // B's own change goes over the file as it stands, removals included.
    b.fe->display.filter = "linear";
    b.fe->save_settings();
    b.fe->reset_display_settings();
    on_disk = file_json(file);
    EXPECT_EQ(on_disk["audio"]["volume"], 75);
    EXPECT_EQ(on_disk["elsewhere"]["kept"], true);
    EXPECT_FALSE(lv::json_find(on_disk, "display.filter")) << "the display reset removes the key";
    EXPECT_EQ(b.fe->settings.get_int("audio.volume", 0), 75) << "the store holds the file as saved";
}

TEST(UserFiles, AnInstanceThatChangesNothingWritesNothing) {
    std::string file, before;
    {
        App first;
        ASSERT_TRUE(first.start(2, true));
        first.play(3);
        quit(first);
        file = first.fe->settings.path;
        // A value that the next instance reads as absent stays as it is.
        json on_disk = file_json(file);
        ASSERT_TRUE(on_disk.is_object());
        on_disk["audio"]["volume"] = "loud";
        before = lv::settings_text(on_disk);
        spit(file, before);
    }
    App again;
    again.keep_files = true;
    ASSERT_TRUE(again.start(2, true));
    EXPECT_FALSE(toasted(again, "Another Fake Program is running: settings and saves are shared"))
        << "the first instance's lock went with it";
    again.fe->pages.push(again.fe->page_audio());
    again.play(3);
    quit(again);
    EXPECT_EQ(slurp(file), before);
    EXPECT_FALSE(again.fe->settings.dirty);
}

TEST(UserFiles, AnUnusableSettingsFileIsKeptBesideAndSaid) {
    struct Case {
        const char* name;
        std::string text;
        std::string why;
        std::string logged;
    } cases[] = {
        {"trailing comma", R"({"audio": {"volume": 40,}, "display": {"crt": true}})", "line 1, column 25",
         "syntax error while parsing object key"},
        {"second line", "{\n  \"a\": tru\n}", "line 2, column 11", "syntax error while parsing value"},
        {"too deep", std::string(70, '[') + std::string(70, ']'), "nested deeper than 64 levels",
         "nests deeper than 64 levels"},
        {"array", "[1]", "not a JSON object", "not a valid JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SdlLogCapture log;
        App app;
        app.settings_text = c.text;
        ASSERT_TRUE(app.start(1, false));  // no set found, so start-up changes nothing
        const std::string file = app.fe->settings.path;
        EXPECT_TRUE(toasted(app, "settings.json could not be read (" + c.why +
                                     "): kept as settings.json.bad; built-in settings are used"));
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(app.fe->audio.volume, 100) << "built-in settings are used";
        EXPECT_EQ(slurp(file), c.text) << "not written over before a change";
        app.fe->audio.volume = 60;
        app.fe->save_settings();
        EXPECT_EQ(slurp(file + ".bad"), c.text);
        EXPECT_EQ(file_json(file), json::parse(R"({"audio": {"volume": 60}})"));
    }
}

TEST(UserFiles, FailedWritesSayWhyOncePerFile) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    lv::Frontend& fe = *app.fe;
    fe.features.save_states = true;
    app.play(2);

    // Settings: one toast until a save of the file succeeds.
    const std::string good = fe.settings.path;
    fe.settings.path = unwritable("settings.json");
    fe.audio.volume = 90;
    fe.save_settings();
    fe.audio.volume = 80;
    fe.save_settings();
    EXPECT_EQ(toasts_starting(app, "Settings not saved"), 1);
    EXPECT_TRUE(toasted(app, "Settings not saved: Not a directory"));
    EXPECT_TRUE(fe.settings.dirty) << "tried again at the next change";
    fe.settings.path = good;
    fe.save_settings();
    EXPECT_EQ(file_json(good)["audio"]["volume"], 80);
    fe.toasts.clear();  // the first has gone; the same text again would only replace it
    fe.settings.path = unwritable("settings.json");
    fe.audio.volume = 70;
    fe.save_settings();
    EXPECT_EQ(toasts_starting(app, "Settings not saved"), 1) << "said again after a save that worked";

    // Slots, screenshots and the game's own files.
    fe.toasts.clear();
    fe.saves.saves_dir = lv::path_parent(unwritable("x"));
    fe.save_state("quick");
    fe.save_state("quick");
    fe.save_state("3");
    EXPECT_EQ(toasts_starting(app, "Quick save failed"), 1);
    EXPECT_TRUE(toasted(app, "Quick save failed: Not a directory"));
    EXPECT_TRUE(toasted(app, "Save to slot 3 failed: Not a directory"));
    fe.edition_dir = lv::path_parent(unwritable("x")) + "/";
    fe.take_screenshot();
    EXPECT_TRUE(toasted(app, "Screenshot not saved: Not a directory"));
    app.adapter().persistent_failure = "No space left on device";
    fe.save_persistent();
    fe.save_persistent();
    EXPECT_EQ(toasts_starting(app, "EEPROM not saved"), 1);
    EXPECT_TRUE(toasted(app, "EEPROM not saved: No space left on device"));
}

TEST(UserFiles, AToastTooWideForTheWindowIsCutAndLoggedWhole) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    SdlLogCapture log;
    const std::string text = "Quick save failed: " + std::string(300, 'x');
    app.fe->toast(text, true);
    std::vector<lv::DrawnText> drawn;
    app.fe->gfx.text_log = &drawn;
    app.fe->ui_time += 0.5;  // fully slid in
    app.draw();
    app.fe->gfx.text_log = nullptr;
    int found = 0;
    for (const lv::DrawnText& d : drawn) {
        if (d.text.rfind("Quick save failed", 0) != 0) continue;
        ++found;
        EXPECT_GE(d.x, 0);
        EXPECT_LE(d.x + d.w, app.fe->gfx.width);
        EXPECT_LT(d.text.size(), text.size());
    }
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(log.contains(text));
}

TEST(UserFiles, ScreenshotsWithinOneSecondEachGetAFile) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.play(2);
    auto* const clock = lv::wall_clock;
    lv::wall_clock = [] { return std::time_t(1781000000); };
    for (int i = 0; i < 3; ++i) app.fe->take_screenshot();
    lv::wall_clock = clock;
    const std::string dir = lv::path_join(app.fe->edition_dir, "screenshots");
    const std::string stem = dir + "/" + app.fe->game_info.id + "-" + [] {
        std::time_t t = 1781000000;
        std::tm tm{};
        localtime_r(&t, &tm);
        char b[32];
        std::strftime(b, sizeof b, "%Y%m%d-%H%M%S", &tm);
        return std::string(b);
    }();
    EXPECT_TRUE(fs::is_regular_file(stem + ".png"));
    EXPECT_TRUE(fs::is_regular_file(stem + "-2.png"));
    EXPECT_TRUE(fs::is_regular_file(stem + "-3.png"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

}  // namespace
