// Windows's own file rules met through the frontend: a file another program
// holds open while a save replaces it, a data folder past the old 260-letter
// path limit, a user folder named beyond ASCII, and names that differ only
// in case. Built only for Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/testing.h"
#include "tests/common/env_guard.h"
#include "tests/common/utf8_path.h"
#include "tests/frontend/pages_fixture.h"
#include "tests/frontend/sdl_log_capture.h"

namespace {

namespace fs = std::filesystem;
using pages_test::App;

std::string read_text(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!zkhost::read_regular_file(path, bytes)) return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

bool toasted_starting(const App& app, const std::string& lead) {
    for (const lv::Toast& t : app.fe->toasts)
        if (t.text.rfind(lead, 0) == 0) return true;
    return false;
}

// A user folder for one test: USERPROFILE, HOME and APPDATA inside `home`.
void use_home(EnvGuard& env, const std::string& home) {
    fs::create_directories(utf8_path(home + "/AppData/Roaming"));
    env.set("USERPROFILE", home);
    env.set("HOME", home);
    env.set("APPDATA", home + "/AppData/Roaming");
}

// A save over a file another program holds open without sharing tries again
// for a while, then fails with the program's message; the old file is whole,
// and the next save once it is let go succeeds.
TEST(WindowsFiles, ASaveOverAFileHeldOpenFailsAndKeepsIt) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    lv::Frontend& fe = *app.fe;
    fe.audio.volume = 30;
    fe.save_settings();
    const std::string file = fe.settings.path;
    const std::string before = read_text(file);
    ASSERT_NE(before.find("\"volume\": 30"), std::string::npos) << before;
    std::string why;
    ASSERT_TRUE(zkhost::test::hold_unshared(file, why)) << why;
    // Every try, without the waits between them: the host layer's own cases time those, and under
    // a busy Wine server each wait can take seconds.
    const auto wait = zkhost::busy_retry;
    int tries = 0;
    zkhost::busy_retry = [&tries](int n) {
        tries = std::max(tries, n);
        return n < 20;
    };
    fe.toasts.clear();
    fe.audio.volume = 60;
    fe.save_settings();
    zkhost::busy_retry = wait;
    EXPECT_EQ(tries, 20) << "tried again as long as a held file is waited for";
    EXPECT_TRUE(toasted_starting(app, "Settings not saved: ")) << app.last_toast();
    zkhost::test::release_unshared(file);
    EXPECT_EQ(read_text(file), before) << "nothing lost";
    for (const auto& e : fs::directory_iterator(utf8_path(lv::path_parent(file))))
        EXPECT_NE(e.path().extension(), ".tmp") << "a new file left behind: " << e.path().string();
    fe.toasts.clear();
    fe.audio.volume = 65;
    fe.save_settings();
    EXPECT_NE(read_text(file).find("\"volume\": 65"), std::string::npos);
}

// Every try of a held file, without the waits between them (see above).
struct TriesWithoutWaits {
    std::function<bool(int)> saved = zkhost::busy_retry;
    TriesWithoutWaits() {
        zkhost::busy_retry = [](int n) { return n < 20; };
    }
    ~TriesWithoutWaits() { zkhost::busy_retry = saved; }
};

// A settings file another program holds while the program starts is no
// damage: it is never set aside, the run says so and uses the built-in
// settings, and a save merges into it only once it is let go.
TEST(WindowsFiles, ASettingsFileHeldAtTheStartIsUsedOnceLetGo) {
    std::string file, before;
    {
        App first;
        ASSERT_TRUE(first.start(1, true));
        first.fe->audio.volume = 30;
        first.fe->save_settings();
        file = first.fe->settings.path;
        before = read_text(file);
    }
    ASSERT_NE(before.find("\"volume\": 30"), std::string::npos) << before;
    std::string why;
    ASSERT_TRUE(zkhost::test::hold_unshared(file, why)) << why;
    const TriesWithoutWaits quick;
    App app;
    app.keep_files = true;
    ASSERT_TRUE(app.start(1, true));
    lv::Frontend& fe = *app.fe;
    EXPECT_TRUE(toasted_starting(app,
                                 "settings.json could not be read (in use by another program): not written "
                                 "over; built-in settings are used"))
        << app.last_toast();
    EXPECT_NE(fe.audio.volume, 30);
    fe.audio.volume = 60;
    fe.save_settings();
    // Said once, at the start's own write or at this one.
    EXPECT_TRUE(toasted_starting(app,
                                 "Settings not saved: settings.json is in use by another program and is not "
                                 "written over"))
        << app.last_toast();
    zkhost::test::release_unshared(file);
    EXPECT_EQ(read_text(file), before) << "nothing lost";
    EXPECT_FALSE(fs::exists(utf8_path(file + ".bad")));
    fe.audio.volume = 65;
    fe.save_settings();
    EXPECT_NE(read_text(file).find("\"volume\": 65"), std::string::npos) << read_text(file);
}

// A save slot another program holds keeps the old save whole, and the
// failure's reason, which the log gives, says the file is in use.
TEST(WindowsFiles, ASaveSlotHeldByAnotherProgramIsSaidInUse) {
    const std::string home = frontend_env::scratch("slot");
    EnvGuard env;
    use_home(env, home);
    ASSERT_TRUE(lv::make_directories(home + "/Downloads"));
    ASSERT_TRUE(lv::write_file_atomic(home + "/Downloads/fake.zip", "xxxxxxxxxx", 10));
    App app;
    ASSERT_TRUE(app.start(1, true));
    lv::Frontend& fe = *app.fe;
    fe.features.save_states = true;
    app.on("Start Game");
    app.play(2);
    fe.save_state("1");
    const std::string slot = fe.saves.slot_path("1");
    const std::string before = read_text(slot);
    ASSERT_NE(before, "<unreadable>") << app.last_toast();
    std::string why;
    ASSERT_TRUE(zkhost::test::hold_unshared(slot, why)) << why;
    const TriesWithoutWaits quick;
    app.play(2);
    fe.toasts.clear();
    {
        const SdlLogCapture log;
        fe.save_state("1");
        EXPECT_TRUE(log.contains("slot_1.lvs: in use by another program"));
    }
    zkhost::test::release_unshared(slot);
    EXPECT_EQ(app.last_toast(), "Save to slot 1 failed: Could not write " + slot);
    EXPECT_EQ(read_text(slot), before);
}

// A data folder named beyond ASCII whose path runs past 260 letters holds
// settings, saves, their list and screenshots all the same, and the note of
// a quit that could not write is said once.
TEST(WindowsFiles, ADataFolderBeyondAsciiPastTheOldPathLimitWorks) {
    std::string home = frontend_env::scratch("long") + "/Zoë Ångström 日本";
    while (home.size() < 300) home += "/a folder with a long name";
    EnvGuard env;
    use_home(env, home);
    // The set where the program looks for one: this home's Downloads.
    ASSERT_TRUE(lv::make_directories(home + "/Downloads"));
    ASSERT_TRUE(lv::write_file_atomic(home + "/Downloads/fake.zip", "xxxxxxxxxx", 10));
    std::string note;
    {
        App app;
        app.keep_files = true;
        ASSERT_TRUE(app.start(1, true));
        lv::Frontend& fe = *app.fe;
        fe.features.save_states = true;
        ASSERT_EQ(fe.data_dir.rfind(home, 0), 0u) << fe.data_dir;
        fe.audio.volume = 45;
        fe.save_settings();
        EXPECT_NE(read_text(fe.settings.path).find("\"volume\": 45"), std::string::npos) << fe.settings.path;
        app.on("Start Game");
        app.play(2);
        fe.toasts.clear();
        fe.save_state("1");
        EXPECT_NE(read_text(fe.saves.slot_path("1")), "<unreadable>") << app.last_toast();
        fe.saves.refresh(nullptr);
        const auto listed = std::find_if(fe.saves.slots.begin(), fe.saves.slots.end(),
                                         [](const lv::SlotInfo& i) { return i.name == "1"; });
        ASSERT_NE(listed, fe.saves.slots.end());
        EXPECT_TRUE(listed->exists);
        EXPECT_FALSE(listed->damaged);
        fe.toasts.clear();
        fe.take_screenshot();
        EXPECT_EQ(app.last_toast(), "Screenshot saved");
        // What a quit that could not write leaves for the next start.
        note = lv::path_join(fe.data_dir, "unsaved.txt");
        ASSERT_TRUE(lv::write_file_atomic(note, "Settings not saved.", 19));
    }
    App next;
    next.keep_files = true;
    ASSERT_TRUE(next.start(1, true));
    ASSERT_TRUE(next.fe->dialog.open);
    EXPECT_EQ(next.fe->dialog.title, "Not saved when last closed");
    EXPECT_EQ(zkhost::size_at(note), -1) << "said once";
    App again;
    again.keep_files = true;
    ASSERT_TRUE(again.start(1, true));
    EXPECT_FALSE(again.fe->dialog.open) << "said once";
}

// A user folder named beyond ASCII (as many are) is the one used, never its
// code-page spelling.
TEST(WindowsFiles, AUserFolderNamedBeyondAsciiIsUsed) {
    const std::string home = frontend_env::scratch("user") + "/Zoë Ångström 日本";
    EnvGuard env;
    use_home(env, home);
    App app;
    ASSERT_TRUE(app.start(1, true));
    lv::Frontend& fe = *app.fe;
    EXPECT_EQ(fe.data_dir.rfind(home, 0), 0u) << fe.data_dir;
    fe.audio.volume = 35;
    fe.save_settings();
    EXPECT_TRUE(fs::is_regular_file(utf8_path(fe.settings.path))) << fe.settings.path;
    EXPECT_NE(read_text(fe.settings.path).find("\"volume\": 35"), std::string::npos);
}

// Settings.JSON and settings.json are one file on Windows: a file the user
// wrote with other capitals is the settings file, and a save leaves one.
TEST(WindowsFiles, NamesThatDifferOnlyInCaseAreOneFile) {
    std::string data;
    {
        App first;
        ASSERT_TRUE(first.start(1, true));
        data = lv::path_parent(first.fe->settings.path);
    }
    fs::remove(utf8_path(data + "/settings.json"));
    std::ofstream(utf8_path(data + "/Settings.JSON")) << R"({"audio": {"volume": 20}})";
    App app;
    app.keep_files = true;
    ASSERT_TRUE(app.start(1, true));
    EXPECT_EQ(app.fe->audio.volume, 20);
    app.fe->audio.volume = 25;
    app.fe->save_settings();
    int settings_files = 0;
    for (const auto& e : fs::directory_iterator(utf8_path(data))) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        settings_files += name == "settings.json";
    }
    EXPECT_EQ(settings_files, 1);
    EXPECT_NE(read_text(data + "/SETTINGS.json").find("\"volume\": 25"), std::string::npos);
}

}  // namespace
