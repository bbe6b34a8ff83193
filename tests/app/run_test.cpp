// End-to-end runs of the program: the real executable, driven by autotest
// scripts on a temporary HOME, checked on its state lines, its exit code
// and the files it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frontend/frontend.h"
#include "host/testing.h"
#include "tests/app/app_run.h"
#include "tests/common/png_read.h"
#include "tests/common/utf8_path.h"
#include "tests/common/frontend_env.h"
#include "tests/game/machine_set.h"

namespace fs = std::filesystem;

namespace {

const std::string data_folder = "/data/Lumivane/zephra_kalvex/";

std::string fresh_root() {
    const std::string root = frontend_env::scratch();
    fs::create_directories(root + "/home");
    fs::create_directories(root + "/data");
    return root;
}

app_run::Result zephra(const std::string& root, const std::string& script, std::vector<std::string> args = {},
                       std::map<std::string, std::string> env = {}) {
    return app_run::run(ZEPHRA_EXE, args, root, script, std::move(env));
}

// The PNG's size, or 0 x 0 when it does not decode.
std::pair<int, int> png_size(const std::string& path) {
    png_read::Picture p;
    if (!png_read::decode(app_run::slurp(path), p, 3)) return {0, 0};
    return {p.w, p.h};
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().string());
    return out;
}

bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

}  // namespace

TEST(ProgramRun, WithoutAnyRomSetShowsTheRomSetNeededStateAndQuitsWithZero) {
    const std::string root = fresh_root();
    const auto r = zephra(root, "3 state\n6 quit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto lines = app_run::state_lines(r.log);
    ASSERT_EQ(lines.size(), 1u) << r.log;
    EXPECT_TRUE(has(lines[0], "mode=0 edition=zephra_kalvex_original loaded=0")) << lines[0];
    EXPECT_TRUE(has(lines[0], "status=zephra_kalvex_original:3 zephra_kalvex_extra:0")) << lines[0];
    EXPECT_TRUE(fs::is_regular_file(root + data_folder + "settings.json"));
    EXPECT_TRUE(fs::is_directory(root + data_folder + "zephra_kalvex_original/saves"));
}

TEST(ProgramRun, PlaysAFoundSetSavesLoadsShootsAndContinuesFromTheAutosave) {
    const std::string root = fresh_root();
    machine_set::write_set(root + "/home/roms", 0);
    const std::string shot = root + "/window shot.png";
    const auto r = zephra(root,
                          "3 state\n"
                          "5 key Return 3\n"
                          "30 state\n"
                          // A pass without a due frame sleeps about 1 ms, so a
                          // hotkey is held for 40 passes to span several frames.
                          "40 key F5 40\n"
                          "90 key F8 40\n"
                          "140 key F12 40\n"
                          "190 shot " +
                              shot +
                              "\n"
                              "195 state\n"
                              "200 quit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto lines = app_run::state_lines(r.log);
    ASSERT_EQ(lines.size(), 3u) << r.log;
    EXPECT_TRUE(has(lines[0], "mode=1 edition=zephra_kalvex_original loaded=1 page=MAIN MENU")) << lines[0];
    EXPECT_TRUE(has(lines[0], "status=zephra_kalvex_original:1 ")) << lines[0];
    EXPECT_TRUE(has(lines[1], "mode=2 ")) << lines[1];
    EXPECT_TRUE(has(lines[2], "mode=2 ")) << lines[2];
    EXPECT_TRUE(has(r.log, "[autotest] shot " + shot + "\n"));

    const std::string ed = root + data_folder + "zephra_kalvex_original/";
    EXPECT_TRUE(fs::is_regular_file(ed + "saves/slot_quick.lvs")) << r.log << r.err;
    EXPECT_TRUE(fs::is_regular_file(ed + "saves/slot_auto.lvs")) << "quit during play writes the autosave";
    // The generated program never writes its EEPROM, and an EEPROM the game
    // did not change is not written over a file another instance may share.
    EXPECT_FALSE(fs::exists(ed + "zephrak.nv"));
    const auto shots = files_in(ed + "screenshots");
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(fs::path(shots[0]).filename().string().rfind("zephra_kalvex_original-", 0), 0u);
    EXPECT_EQ(png_size(shots[0]), std::make_pair(320, 232));
    const auto [ww, wh] = png_size(shot);
    EXPECT_GE(ww, 640);
    EXPECT_GE(wh, 400);
    const std::string settings = app_run::slurp(root + data_folder + "settings.json");
    // The set found, as the program joined its path (with "\" on Windows).
    const nlohmann::json saved = nlohmann::json::parse(settings, nullptr, false);
    const nlohmann::json* found = lv::json_find(saved, "editions.zephra_kalvex_original.content_path");
    ASSERT_TRUE(found && found->is_string()) << settings;
    EXPECT_EQ(lv::to_path(found->get<std::string>()), lv::to_path(root + "/home/roms/zephrak.zip")) << settings;

    // The next start offers Continue (third row, after "Select Edition") and plays from the autosave.
    const auto again = zephra(root, "3 state\n5 key Down 3\n10 key Down 3\n15 key Return 3\n30 state\n35 quit\n");
    EXPECT_EQ(again.exit_code, 0) << again.err;
    const auto next = app_run::state_lines(again.log);
    ASSERT_EQ(next.size(), 2u) << again.log;
    EXPECT_TRUE(has(next[0], "mode=1 ") && has(next[0], "loaded=1")) << next[0];
    EXPECT_TRUE(has(next[1], "mode=2 ")) << next[1];
}

// The user's folder, and the ROM set in it, under a name with blanks and
// letters beyond ASCII (HOME and XDG_DATA_HOME there on POSIX; USERPROFILE and
// APPDATA on Windows): the program reaches the main menu, plays, saves a
// state and a screenshot in its data folder, loads the state and quits with 0.
TEST(ProgramRun, AUserFolderNamedWithBlanksAndAccentsHoldsTheWholeRun) {
    const std::string root = frontend_env::scratch() + "/Zéphra Spieler ünd Kälvex";
    for (const char* sub : {"/home", "/data"}) fs::create_directories(utf8_path(root + sub));
    machine_set::write_set(root + "/home/roms", 0);
    const auto r = zephra(root,
                          "3 state\n5 key Return 3\n30 state\n40 key F5 40\n90 key F12 40\n140 key F8 40\n"
                          "190 state\n200 quit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto lines = app_run::state_lines(r.log);
    ASSERT_EQ(lines.size(), 3u) << r.log << r.err;
    EXPECT_TRUE(has(lines[0], "mode=1 edition=zephra_kalvex_original loaded=1 page=MAIN MENU")) << lines[0];
    EXPECT_TRUE(has(lines[1], "mode=2 ")) << lines[1];
    EXPECT_TRUE(has(lines[2], "mode=2 ")) << lines[2];
    const std::string ed = root + data_folder + "zephra_kalvex_original/";
    EXPECT_TRUE(fs::is_regular_file(utf8_path(ed + "saves/slot_quick.lvs"))) << r.err;
    std::vector<fs::path> shots;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(utf8_path(ed + "screenshots"), ec)) shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u) << r.err;
    const std::u8string shot = shots[0].u8string();
    EXPECT_EQ(png_size(std::string(shot.begin(), shot.end())), std::make_pair(320, 232));
    const std::string settings = app_run::slurp(root + data_folder + "settings.json");
    EXPECT_TRUE(has(settings, "Zéphra Spieler ünd Kälvex")) << "the set's place, remembered: " << settings;
}

// Two processes on one data folder: B idles on the main menu while A lowers
// the volume five steps and quits; B's quit then leaves A's settings be.
TEST(ProgramRun, TwoInstancesOnOneDataFolderKeepWhatEachSaved) {
    const std::string root = fresh_root();
    machine_set::write_set(root + "/home/roms", 0);
    const std::string settings = root + data_folder + "settings.json";
    auto volume = [&settings] {
        const nlohmann::json j = nlohmann::json::parse(app_run::slurp(settings), nullptr, false);
        const nlohmann::json* v = lv::json_find(j, "audio.volume");
        return v && v->is_number() ? v->get<int>() : -1;
    };
    // The first start finds the set and remembers it, as a user's first start does.
    ASSERT_EQ(zephra(root, "3 quit\n").exit_code, 0);
    EXPECT_EQ(volume(), 100) << "the first run stores every setting";

    const std::string b_root = root + "/b";
    fs::create_directories(b_root);
    const std::map<std::string, std::string> shared{{"HOME", root + "/home"}, {"XDG_DATA_HOME", root + "/data"}};
    // B runs until it is asked to quit, as a window closed by the user is.
    app_run::Started b = app_run::start(ZEPHRA_EXE, {}, b_root, "3 state\n", shared);
    for (int i = 0; i < 3000 && app_run::state_lines(app_run::slurp(b.log)).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(app_run::state_lines(app_run::slurp(b.log)).size(), 1u) << "B is up";

    // Main menu: Start Game, Select Edition, Load State, Display Settings, Audio Settings.
    const auto a = zephra(root,
                          "3 key Down 3\n8 key Down 3\n13 key Down 3\n18 key Down 3\n23 key Return 3\n"
                          "28 state\n"
                          "30 key Left 3\n35 key Left 3\n40 key Left 3\n45 key Left 3\n50 key Left 3\n"
                          "55 state\n60 quit\n");
    EXPECT_EQ(a.exit_code, 0) << a.err;
    const auto a_lines = app_run::state_lines(a.log);
    ASSERT_EQ(a_lines.size(), 2u) << a.log;
    EXPECT_TRUE(has(a_lines[0], "page=AUDIO SETTINGS sel=0")) << a_lines[0];
    EXPECT_TRUE(has(a.err, "Another Zephra Kalvex is running: settings and saves are shared")) << a.err;
    EXPECT_EQ(volume(), 75);

    // POSIX asks B to stop with SIGTERM, which SDL turns into a quit; Windows
    // has no such request for another process, and TerminateProcess ends it at once.
    b.child.interrupt();
    const app_run::Result b_run = app_run::finish(b);
    EXPECT_EQ(b_run.exit_code, zkhost::test::windows() ? 3 : 0) << b_run.err;
    EXPECT_FALSE(has(b_run.err, "Another Zephra Kalvex is running")) << "B started first";
    EXPECT_EQ(volume(), 75) << "B changed nothing and wrote nothing";
}

TEST(ProgramRun, ADamagedSetIsAProblemAndNothingCrashes) {
    const std::string root = fresh_root();
    const std::string path = machine_set::write_set(root + "/home/Downloads", 0);
    // Rewritten with one program file cut short.
    const machine_set::files& f = machine_set::generated();
    romgen::Bytes cut(f.program[0][1].begin(), f.program[0][1].begin() + 1000);
    std::vector<romgen::Member> members;
    for (int k = 0; k < 4; ++k) members.push_back({PROGRAM_ROMS[0][k].name, k == 1 ? &cut : &f.program[0][k]});
    for (int s = 0; s < 10; ++s) members.push_back({SHARED_ROMS[s].name, &f.shared[s]});
    ASSERT_TRUE(romgen::write_zip(path, members));
    const auto r = zephra(root, "3 state\n5 key Return 3\n10 state\n12 quit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto lines = app_run::state_lines(r.log);
    ASSERT_EQ(lines.size(), 2u) << r.log;
    for (const auto& l : lines) {
        EXPECT_TRUE(has(l, "mode=0 ") && has(l, "loaded=0")) << l;
        EXPECT_TRUE(has(l, "status=zephra_kalvex_original:2 ")) << l;
    }
}

TEST(ProgramRun, EditionNamesOnTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        const char* edition;
        bool unknown;
    };
    const Case cases[] = {
        {{"--edition", "EXTRA"}, "zephra_kalvex_extra", false},      // part of the extra id, in capitals
        {{"--edition=orig"}, "zephra_kalvex_original", false},       // start of the short name
        {{"--edition", "Extra Ed"}, "zephra_kalvex_extra", false},   // start of the short name
        {{"--edition", "kalvex"}, "zephra_kalvex_original", false},  // both ids hold it: the first wins
        {{"--edition", "zephra_kalvex_extra"}, "zephra_kalvex_extra", false},
        {{"--edition", "edition"}, "zephra_kalvex_original", true},      // matches nothing
        {{"--windowed", "--edition"}, "zephra_kalvex_original", false},  // trailing: ignored
    };
    for (const Case& c : cases) {
        const std::string root = fresh_root();
        const auto r = zephra(root, "2 state\n3 quit\n", c.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const auto lines = app_run::state_lines(r.log);
        ASSERT_EQ(lines.size(), 1u) << r.log;
        EXPECT_TRUE(has(lines[0], std::string("edition=") + c.edition + " ")) << c.args.back() << ": " << lines[0];
        EXPECT_EQ(has(r.err, "unknown edition '" + c.args.back() + "' - using zephra_kalvex_original"), c.unknown)
            << r.err;
    }
}

// --fullscreen and --windowed set the window mode, which the run's save stores.
TEST(ProgramRun, ACommandLineWindowModeIsStoredByTheNextSave) {
    const std::string root = fresh_root();
    const std::string file = root + data_folder + "settings.json";
    fs::create_directories(root + data_folder);
    std::ofstream(file) << R"({"display": {"fullscreen": false}})";
    auto r = zephra(root, "2 state\n3 quit\n", {"--fullscreen"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(app_run::slurp(file), "\"fullscreen\": true")) << app_run::slurp(file);
    r = zephra(root, "2 state\n3 quit\n", {"--windowed"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(app_run::slurp(file), "\"fullscreen\": false")) << app_run::slurp(file);
    // F11 after the flag: the last choice is the one stored.
    r = zephra(root, "2 key F11 3\n8 quit\n", {"--windowed"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(app_run::slurp(file), "\"fullscreen\": true")) << app_run::slurp(file);
}

TEST(ProgramRun, TheSingleAdapterEntryRunsAndQuits) {
    const std::string root = fresh_root();
    const auto r = app_run::run(FAKE_GAME_EXE, {}, root, "2 state\n4 quit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto lines = app_run::state_lines(r.log);
    ASSERT_EQ(lines.size(), 1u) << r.log;
    EXPECT_TRUE(has(lines[0], "edition=fake_original ")) << lines[0];
}

TEST(ProgramRun, RealWindowUnderXvfbPlaysAndTakesAScreenshot) {
    if (zkhost::test::windows()) GTEST_SKIP() << "Xvfb is an X server: Windows draws on its own desktop";
    if (!fs::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string root = fresh_root();
    machine_set::write_set(root + "/home/roms", 0);
    const std::string shot = root + "/x11.png";
    // About three seconds of play at the display's refresh.
    const auto r = app_run::run("/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1280x800x24", ZEPHRA_EXE}, root,
                                "3 state\n5 key Return 3\n30 state\n200 shot " + shot + "\n205 state\n210 quit\n",
                                // The X11 and D-Bus libraries keep allocations to the end;
                                // the dummy-driver runs check this program's own leaks.
                                {{"SDL_VIDEODRIVER", "x11"}, {"ASAN_OPTIONS", "detect_leaks=0"}}, 180);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto lines = app_run::state_lines(r.log);
    ASSERT_EQ(lines.size(), 3u) << r.log << r.err;
    EXPECT_TRUE(has(lines[0], "mode=1 ") && has(lines[0], "loaded=1")) << lines[0];
    EXPECT_TRUE(has(lines[2], "mode=2 ")) << lines[2];
    const auto [w, h] = png_size(shot);
    EXPECT_GE(w, 640);
    EXPECT_GE(h, 400);
}

// The least window size holds with each renderer SDL offers under Xvfb
// (Mesa's software GL gives the GL ones): SDL makes the window anew for a GL
// renderer, and the window manager reads the least size from the new one.
class WindowRenderers : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowRenderers, TheWindowIsNeverSmallerThanItsLeastSize) {
#ifndef WINDOW_LEAST_EXE
    GTEST_SKIP() << "built without the X11 client library (never in the Windows build)";
#else
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string driver = GetParam(), root = fresh_root();
    const auto r = app_run::run(
        "/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1280x800x24", WINDOW_LEAST_EXE}, root, "",
        {{"SDL_VIDEODRIVER", "x11"}, {"SDL_RENDER_DRIVER", driver}, {"ASAN_OPTIONS", "detect_leaks=0"}}, 120);
    const std::string out = app_run::slurp(root + "/stdout.txt");
    ASSERT_EQ(r.exit_code, 0) << out << r.err;
    const auto field = [&](const std::string& name) {
        const std::size_t at = out.find(name + "=");
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + name.size() + 1;
        return out.substr(from, out.find_first_of(" \n", from) - from);
    };
    const std::string offered = "," + field("offered") + ",", made = field("made");
    if (!has(offered, "," + driver + ",")) GTEST_SKIP() << "SDL offers no " << driver << " renderer here: " << out;
    if (made != driver) GTEST_SKIP() << "SDL could not make a " << driver << " renderer here: " << out << r.err;
    EXPECT_EQ(field("least"), "640x400") << out;
#endif
}

INSTANTIATE_TEST_SUITE_P(ProgramRun, WindowRenderers, ::testing::Values("software", "opengl", "opengles2"),
                         [](const auto& info) { return std::string(info.param); });

TEST(ProgramRun, AStartUpFailureIsReadableWithoutADesktopAndExitsWithOne) {
    const std::string root = fresh_root();
    const auto r = zephra(root, "2 quit\n", {}, {{"SDL_VIDEODRIVER", "no_such_driver"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "Zephra Kalvex: ")) << r.err;
    EXPECT_TRUE(has(r.err, "no_such_driver")) << r.err;  // SDL's own error text
    EXPECT_EQ(app_run::state_lines(r.log).size(), 0u);
}
