// The files the frontend writes for the user: two instances on one data
// folder, a settings file that cannot be used, writes that fail,
// screenshots taken within one second, files too large to be real and what
// killed writes left.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "host/files.h"
#include "host/process.h"
#include "host/spawn.h"
#include "host/testing.h"
#include "tests/common/child_role.h"
#include "tests/common/permission_bits.h"
#include "tests/common/env_guard.h"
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
    // The first instance is told too, once per start after its own.
    b.fe->notice_other_instances();
    b.fe->notice_other_instances();
    EXPECT_EQ(toasts_starting(b, "Another Fake Program has started: settings and saves are shared"), 1);
    a.fe->notice_other_instances();
    EXPECT_EQ(toasts_starting(a, "Another Fake Program has started"), 0) << "the later one holds no lock";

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
    EXPECT_EQ(on_disk["display"]["filter"], "nearest") << "the display reset stores the built-in value";
    EXPECT_EQ(b.fe->settings.get_int("audio.volume", 0), 75) << "the store holds the file as saved";

    // A saves again after B; B's next save keeps that too.
    a.fe->audio.volume = 50;
    a.fe->save_settings();
    b.fe->display.crt = !b.fe->display.crt;
    b.fe->save_settings();
    on_disk = file_json(file);
    EXPECT_EQ(on_disk["audio"]["volume"], 50);
    EXPECT_EQ(on_disk["display"]["crt"], b.fe->display.crt);
}

// An instance that changes nothing writes only the values it could not use,
// as it uses them, and then nothing more.
TEST(UserFiles, AnInstanceThatChangesNothingWritesOnlyWhatItCouldNotUse) {
    std::string file;
    json on_disk;
    {
        App first;
        ASSERT_TRUE(first.start(2, true));
        first.play(3);
        quit(first);
        file = first.fe->settings.path;
        on_disk = file_json(file);
        ASSERT_TRUE(on_disk.is_object());
        ASSERT_EQ(on_disk["audio"]["volume"], 100) << "every setting is stored";
        on_disk["audio"]["volume"] = "loud";
        spit(file, lv::settings_text(on_disk));
    }
    App again;
    again.keep_files = true;
    ASSERT_TRUE(again.start(2, true));
    EXPECT_FALSE(toasted(again, "Another Fake Program is running: settings and saves are shared"))
        << "the first instance's lock went with it";
    again.fe->pages.push(again.fe->page_audio());
    again.play(3);
    quit(again);
    on_disk["audio"]["volume"] = 100;
    const std::string after = lv::settings_text(on_disk);
    EXPECT_EQ(slurp(file), after);
    EXPECT_FALSE(again.fe->settings.dirty());
    spit(file, after + "\n");  // a write would drop the line break
    quit(again);
    EXPECT_EQ(slurp(file), after + "\n");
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
        EXPECT_EQ(slurp(file + ".bad"), c.text) << "moved when said";
        EXPECT_FALSE(fs::exists(file));
        app.fe->audio.volume = 60;
        app.fe->save_settings();
        EXPECT_EQ(slurp(file + ".bad"), c.text);
        EXPECT_EQ(file_json(file)["audio"]["volume"], 60);
    }
}

// A second unusable file never replaces the first one kept: it takes the
// next free name, and the toast names it.
TEST(UserFiles, AnEarlierBackupIsNeverReplaced) {
    App first;
    first.settings_text = "{1";
    ASSERT_TRUE(first.start(1, false));
    const std::string file = first.fe->settings.path;
    spit(file + "-2.bad", "the user's own");
    for (const char* kept : {"settings.json-3.bad", "settings.json-4.bad"}) {
        SCOPED_TRACE(kept);
        spit(file, kept);
        App next;
        next.keep_files = true;
        ASSERT_TRUE(next.start(1, false));
        EXPECT_TRUE(toasted(next, "settings.json could not be read (line 1, column 1): kept as " + std::string(kept) +
                                      "; built-in settings are used"));
        next.fe->audio.volume = 60;
        next.fe->save_settings();
        EXPECT_EQ(slurp(lv::path_join(lv::path_parent(file), kept)), kept);
    }
    EXPECT_EQ(slurp(file + ".bad"), "{1");
    EXPECT_EQ(slurp(file + "-2.bad"), "the user's own");
    EXPECT_EQ(file_json(file)["audio"]["volume"], 60);
}

// A started frontend with save slots, two frames in.
void start_with_slots(App& app) {
    ASSERT_TRUE(app.start(1, true));
    app.fe->features.save_states = true;
    app.play(2);
}

TEST(UserFiles, FailedWritesSayWhyOncePerFileUnlessAskedFor) {
    App app;
    start_with_slots(app);
    lv::Frontend& fe = *app.fe;

    // Settings: one toast until a save of the file succeeds.
    const std::string good = fe.settings.path;
    fe.settings.path = unwritable("settings.json");
    fe.audio.volume = 90;
    fe.save_settings();
    EXPECT_TRUE(toasted(app, "Settings not saved: Not a directory"));
    // A repeat of a showing toast would only replace it: clear, so that a second one shows.
    fe.toasts.clear();
    fe.audio.volume = 80;
    fe.save_settings();
    EXPECT_EQ(toasts_starting(app, "Settings not saved"), 0) << "said once per file";
    EXPECT_TRUE(fe.settings.dirty()) << "tried again at the next change";
    fe.settings.path = good;
    fe.save_settings();
    EXPECT_EQ(file_json(good)["audio"]["volume"], 80);
    fe.toasts.clear();  // the first has gone; the same text again would only replace it
    fe.settings.path = unwritable("settings.json");
    fe.audio.volume = 70;
    fe.save_settings();
    EXPECT_EQ(toasts_starting(app, "Settings not saved"), 1) << "said again after a save that worked";

    // What the user asks for (a save, a screenshot) is answered every time.
    fe.toasts.clear();
    fe.saves.saves_dir = lv::path_parent(unwritable("x"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        fe.toasts.clear();
        fe.save_state("quick");
        EXPECT_EQ(toasts_starting(app, "Quick save failed: Could not write " + fe.saves.slot_path("quick")), 1)
            << "attempt " << attempt;
    }
    fe.save_state("3");
    EXPECT_TRUE(toasted(app, "Save to slot 3 failed: Could not write " + fe.saves.slot_path("3")));
    fe.toasts.clear();
    fe.edition_dir = lv::path_parent(unwritable("x")) + "/";
    // A screenshot's toast is the one fixed text; the log says why.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SdlLogCapture log;
        fe.toasts.clear();
        fe.take_screenshot();
        ASSERT_EQ(fe.toasts.size(), 1u) << "attempt " << attempt;
        EXPECT_EQ(fe.toasts.back().text, "Could not save screenshot");
        EXPECT_TRUE(fe.toasts.back().is_error);
        EXPECT_TRUE(log.contains("the folder could not be made (Not a directory)"));
    }
    // A link to nowhere (on Windows a junction) holds the folder's name.
    if (std::string why; zkhost::test::folder_links(why)) {
        fe.edition_dir = frontend_env::scratch("edition") + "/";
        ASSERT_TRUE(zkhost::test::make_folder_link(fe.edition_dir + "gone/away", fe.edition_dir + "screenshots", why))
            << why;
        SdlLogCapture log;
        fe.toasts.clear();
        fe.take_screenshot();
        EXPECT_TRUE(toasted(app, "Could not save screenshot"));
        EXPECT_TRUE(log.contains("the folder could not be made (File exists)"));
    }

    // The game's own files, flushed now and then, are said once.
    app.adapter().persistent_failure = "No space left on device";
    fe.save_persistent();
    EXPECT_TRUE(toasted(app, "EEPROM not saved: No space left on device"));
    fe.toasts.clear();
    fe.save_persistent();
    EXPECT_EQ(toasts_starting(app, "EEPROM not saved"), 0) << "said once per file";
}

TEST(UserFiles, ALockThatCannotBeTakenIsSaid) {
    struct Case {
        const char* name;
        void (*make)(const std::string& lock);
        const char* reason;
    } cases[] = {
        {"a folder", [](const std::string& lock) { fs::create_directories(lock + "/inside"); }, "Is a directory"},
        {"a link",
         [](const std::string& lock) {
             std::string why;
             ASSERT_TRUE(zkhost::test::make_file_link(lock + ".elsewhere", lock, why)) << why;
         },
         "it is a link"},
        {"a FIFO",
         [](const std::string& lock) {
             std::string why;
             zkhost::test::make_fifo(lock, why);
         },
         "not a regular file"},
    };
    std::string no_links;
    const bool links = zkhost::test::file_links(no_links);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (zkhost::test::windows() && std::string(c.name) == "a FIFO") continue;  // none there
        if (!links && std::string(c.name) == "a link") continue;                   // none here (Wine)
        const std::string lock = lv::path_join(lv::data_dir("fake_game"), "running.lock");
        std::string why;
        ASSERT_TRUE(zkhost::test::remove_tree(lock, why)) << why;
        c.make(lock);
        {
            App app;
            app.keep_files = true;
            ASSERT_TRUE(app.start(1, false));
            EXPECT_TRUE(toasted(app, std::string("running.lock could not be taken (") + c.reason +
                                         "): another instance on this folder would go unnoticed"));
            ASSERT_FALSE(app.fe->toasts.empty());
            EXPECT_TRUE(app.fe->toasts.front().is_error);
        }
        // A link that leads nowhere too, which the library leaves on Windows.
        EXPECT_TRUE(zkhost::test::remove_tree(lock, why)) << why;
    }
}

TEST(UserFiles, AFolderOfTheProgramsOwnChoiceIsSaid) {
    if (child_role::current() == "idle") return child_role::idle();
    if (zkhost::test::windows())
        GTEST_SKIP() << "without a usable %APPDATA% Windows names the user's Roaming folder itself: no folder of "
                        "the program's own choice short of the temporary one";
    EnvGuard env;
    const std::string blocked = unwritable("data");
    env.set("XDG_DATA_HOME", blocked.c_str());
    static std::string account;
    account = frontend_env::scratch("account");
    auto* const was = lv::account_home;
    lv::account_home = [] { return account; };
    App app;
    ASSERT_TRUE(app.start(1, false));
    const std::string folder = account + "/.local/share/Lumivane/fake_game/";
    EXPECT_EQ(app.fe->data_dir, folder);
    EXPECT_EQ(toasts_starting(app, "The usual data folder cannot be used"), 1);
    EXPECT_TRUE(toasted(app, "The usual data folder cannot be used: settings and saves go to " + folder));
    lv::account_home = was;
}

// The cases a quit can meet: each failed write named in the dialog.
struct QuitCase {
    const char* name;
    void (*fail)(App& app);
    std::string (*said)(const lv::Frontend& fe);
};
const QuitCase quit_cases[] = {
    {"autosave", [](App& app) { app.fe->saves.saves_dir = lv::path_parent(unwritable("x")); },
     [](const lv::Frontend& fe) { return "Autosave failed: Could not write " + fe.saves.slot_path("auto") + "."; }},
    {"EEPROM", [](App& app) { app.adapter().persistent_failure = "No space left on device"; },
     [](const lv::Frontend&) { return std::string("EEPROM not saved: No space left on device."); }},
    {"settings",
     [](App& app) {
         app.fe->settings.path = unwritable("settings.json");
         app.fe->audio.volume = 55;
     },
     [](const lv::Frontend&) { return std::string("Settings not saved: Not a directory."); }},
};

void start_playing(App& app) {
    ASSERT_TRUE(app.start(1, true));
    app.fe->features.save_states = true;
    app.on("Start Game");
    app.play(2);
}

TEST(UserFiles, AQuitThatCannotWriteAsksFirst) {
    for (const QuitCase& c : quit_cases) {
        SCOPED_TRACE(c.name);
        App app;
        start_playing(app);
        c.fail(app);
        lv::Frontend& fe = *app.fe;
        fe.request_quit();
        EXPECT_TRUE(fe.running);
        ASSERT_TRUE(fe.dialog.open);
        EXPECT_EQ(fe.dialog.title, "Not saved");
        EXPECT_EQ(fe.dialog.text, c.said(fe) + " Quitting now loses it.");
        EXPECT_EQ(fe.dialog.buttons, (std::vector<std::string>{"Quit anyway", "Back"}));
        EXPECT_EQ(fe.dialog.selection, 1) << "Back preselected";
        EXPECT_EQ(fe.mode, lv::FrontendMode::paused) << "the game waits for the answer";
        app.send(lv::UiEventKind::accept);
        EXPECT_TRUE(fe.running) << "Back stays";
        fe.request_quit();
        ASSERT_TRUE(fe.dialog.open);
        app.send(lv::UiEventKind::left);
        app.send(lv::UiEventKind::accept);
        EXPECT_FALSE(fe.running) << "Quit anyway";
    }
    // Closing the window is such a quit; with everything written it just ends.
    App fine;
    start_playing(fine);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(fine.fe->window);
    SDL_PushEvent(&close);
    fine.fe->run();
    EXPECT_FALSE(fine.fe->dialog.open);
    EXPECT_FALSE(fine.fe->running);
    EXPECT_TRUE(lv::is_regular_file(fine.fe->saves.slot_path("auto")));
}

// SDL_QUIT (a signal) cannot wait for an answer: the next start says what was lost.
TEST(UserFiles, WhatAQuitByASignalCouldNotWriteIsSaidAtTheNextStart) {
    for (const QuitCase& c : quit_cases) {
        SCOPED_TRACE(c.name);
        std::string note, said;
        {
            App app;
            start_playing(app);
            c.fail(app);
            note = lv::path_join(app.fe->data_dir, "unsaved.txt");
            said = c.said(*app.fe);
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            app.fe->run();
            EXPECT_FALSE(app.fe->running);
            EXPECT_FALSE(app.fe->dialog.open);
            EXPECT_EQ(slurp(note), said);
        }
        App next;
        next.keep_files = true;
        ASSERT_TRUE(next.start(1, true));
        ASSERT_TRUE(next.fe->dialog.open);
        EXPECT_EQ(next.fe->dialog.title, "Not saved when last closed");
        EXPECT_EQ(next.fe->dialog.text, said);
        EXPECT_FALSE(fs::exists(note)) << "said once";
    }
    App clean;
    start_playing(clean);
    clean.fe->quit_now();
    EXPECT_FALSE(fs::exists(lv::path_join(clean.fe->data_dir, "unsaved.txt")));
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

// The first within a second has the plain name, the next ones a number from
// 2; a name taken meanwhile (here before the second shot) is passed over,
// never replaced.
TEST(UserFiles, ScreenshotsWithinOneSecondEachGetAFile) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.play(2);
    auto* const clock = lv::wall_clock;
    lv::wall_clock = [] { return std::time_t(1781000000); };
    const std::string dir = lv::path_join(app.fe->edition_dir, "screenshots");
    const std::string stem = dir + "/" + app.fe->game_info.id + "-" + [] {
        std::time_t t = 1781000000;
        const std::tm tm = *std::localtime(&t);
        char b[32];
        std::strftime(b, sizeof b, "%Y%m%d-%H%M%S", &tm);
        return std::string(b);
    }();
    app.fe->take_screenshot();
    EXPECT_EQ(slurp(stem + ".png").substr(1, 3), "PNG");
    spit(stem + "-2.png", "mine");
    for (int i = 0; i < 2; ++i) app.fe->take_screenshot();
    lv::wall_clock = clock;
    for (const char* n : {".png", "-3.png", "-4.png"}) EXPECT_EQ(slurp(stem + n).substr(1, 3), "PNG") << n;
    EXPECT_EQ(slurp(stem + "-2.png"), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
}

// A file far over any real one of its kind is refused from its size alone,
// and says so: a settings file is kept beside as ".bad", a slot is not
// loaded, as damaged (its size is in the log), and is listed as damaged.
// Sparse files, so that nothing of that size is written.
TEST(UserFiles, AHugeFileIsRefusedUnread) {
    App app;
    start_with_slots(app);
    lv::Frontend& fe = *app.fe;
    const std::string settings = fe.settings.path, slot = fe.saves.slot_path("quick");
    spit(settings, "{}");
    fs::resize_file(settings, 320ull << 20);
    lv::Settings s;
    s.load(settings);
    EXPECT_EQ(s.load_problem, "320 MB, over 16 MB");
    s.set("audio.volume", 60);
    ASSERT_TRUE(s.save()) << s.save_error;
    EXPECT_EQ(fs::file_size(settings + ".bad"), 320ull << 20);
    EXPECT_EQ(file_json(settings), json::parse(R"({"audio": {"volume": 60}})"));

    spit(slot, "LVS1");
    fs::resize_file(slot, 3ull << 30);
    fe.toasts.clear();
    {
        SdlLogCapture log;
        fe.load_state("quick");
        EXPECT_TRUE(log.contains("slot_quick.lvs is 3.0 GB, over 9.1 MB: not read"));
    }
    EXPECT_EQ(app.last_toast(), "Save file is damaged.");
    fe.saves.numbered_slots = 3;
    const std::string numbered = fe.saves.slot_path("3");
    spit(numbered, "LVS1");
    fs::resize_file(numbered, 16ull << 20);
    fe.toasts.clear();
    fe.load_state("3");
    EXPECT_EQ(app.last_toast(), "Save file is damaged.");
    const lv::SlotInfo big = fe.saves.slot_info("quick");
    EXPECT_TRUE(big.exists && big.damaged) << "a file over the bound is there, not empty";
    fs::remove(slot);
    fs::remove(numbered);
}

// New files that a killed write left are removed at start in the program's
// own folders; another running instance's are not.
TEST(UserFiles, WhatKilledWritesLeftIsRemovedAtStart) {
    std::string data, saves, shots;
    {
        App first;
        ASSERT_TRUE(first.start(1, true));
        data = lv::path_parent(first.fe->settings.path);
        saves = first.fe->saves.saves_dir;
        shots = lv::path_join(first.fe->edition_dir, "screenshots");
    }
    const long gone = child_role::dead_process_id();
    ASSERT_GT(gone, 0);
    zkhost::Child running = child_role::start("idle");
    ASSERT_TRUE(running.valid());
    fs::create_directories(shots);
    const std::string dead = "." + std::to_string(gone) + ".0.tmp",
                      alive = "." + std::to_string(running.pid()) + ".0.tmp";
    const std::string stale[] = {data + "/settings.json" + dead, saves + "/slot_quick.lvs" + dead,
                                 shots + "/x-20261217-010203.png" + dead, shots + "/x-20261217-010203-2.png" + dead};
    const std::string kept = saves + "/slot_1.lvs" + alive;
    for (const std::string& p : stale) spit(p, "x");
    spit(kept, "x");
    App again;
    again.keep_files = true;
    ASSERT_TRUE(again.start(1, true));
    for (const std::string& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::exists(kept));
}

}  // namespace

namespace {

fs::file_type type_of(const std::string& p) {
    // The library sees no links on Windows; the host layer does.
    if (zkhost::is_link(p)) return fs::file_type::symlink;
    std::error_code ec;
    return fs::symlink_status(p, ec).type();
}

// A process id that no process has any more.
long ended_pid() { return child_role::dead_process_id(); }

void age(const std::string& p) {
    std::error_code ec;
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1), ec);
}

// A quit by a signal, SDL_QUIT, with whatever `fail` broke.
void quit_by_signal(App& app) {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    app.fe->run();
}

TEST(UserFiles, LinksAreFollowedOnlyToTheUsersOwnRegularFiles) {
    std::string why;
    if (!zkhost::test::file_links(why)) GTEST_SKIP() << "no file links here: " << why;
    // The program's own note replaces a link at its name, never the file it leads to.
    const std::string notes = frontend_env::scratch("notes") + "/notes.txt";
    {
        App app;
        start_playing(app);
        spit(notes, "my notes");
        const std::string note = lv::path_join(app.fe->data_dir, "unsaved.txt");
        ASSERT_TRUE(zkhost::test::make_file_link(notes, note, why)) << why;
        app.fe->settings.path = unwritable("settings.json");
        app.fe->audio.volume = 55;
        quit_by_signal(app);
        EXPECT_EQ(slurp(notes), "my notes");
        EXPECT_EQ(type_of(note), fs::file_type::regular);
        EXPECT_EQ(slurp(note), "Settings not saved: Not a directory.");
    }
    // A slot that leads to something other than a regular file is left as it
    // is, and the save says why.
    App app;
    start_playing(app);
    const std::string fifo = frontend_env::scratch("node") + "/node";
    if (!zkhost::test::make_fifo(fifo, why)) GTEST_SKIP() << "the rest needs a FIFO: " << why;
    const std::string slot = app.fe->saves.slot_path(lv::quick_slot);
    fs::create_symlink(fifo, slot);
    {
        SdlLogCapture log;
        app.fe->save_state(lv::quick_slot);
        EXPECT_TRUE(log.contains(slot + ": not a regular file, nor a link to one; left as it is"));
    }
    EXPECT_EQ(type_of(fifo), fs::file_type::fifo);
    EXPECT_EQ(type_of(slot), fs::file_type::symlink);
    EXPECT_TRUE(toasted(app, "Quick save failed: Could not write " + slot));

    // The same for settings.json: nothing moved, nothing written, and said.
    const std::string settings = app.fe->settings.path;
    fs::remove(settings);
    fs::create_symlink(fifo, settings);
    App next;
    next.keep_files = true;
    ASSERT_TRUE(next.start(1, true));
    EXPECT_TRUE(toasted(next,
                        "settings.json could not be read (not a file): not written over (it is a link, left as "
                        "it is); built-in settings are used"));
    next.fe->audio.volume = 55;
    next.fe->save_settings();
    EXPECT_TRUE(toasted(next,
                        "Settings not saved: settings.json cannot be used and is not written over: it is a "
                        "link, left as it is"));
    EXPECT_EQ(type_of(fifo), fs::file_type::fifo);
    EXPECT_EQ(type_of(settings), fs::file_type::symlink);
    EXPECT_FALSE(fs::exists(settings + ".bad"));
}

TEST(UserFiles, TheStartUpSweepTakesOnlyTheProgramsOwnTemporaries) {
    std::string data, saves;
    {
        App first;
        ASSERT_TRUE(first.start(1, true));
        data = lv::path_parent(first.fe->settings.path);
        saves = first.fe->saves.saves_dir;
    }
    const std::string dead = std::to_string(ended_pid());
    const std::string tail = "." + dead + ".0.tmp";
    std::vector<std::string> users = {
        data + "/report.2024." + dead + ".tmp",
        data + "/notes." + dead + ".1.tmp",
        data + "/keep.json.tmp",
    };
    std::vector<std::string> ours = {data + "/settings.json" + tail, data + "/settings.json.tmp"};
    std::vector<std::string> aged = {data + "/keep.json.tmp", data + "/settings.json.tmp"};
    std::string why;
    if (zkhost::test::folder_links(why) && zkhost::test::file_links(why)) {
        // A saves folder that is a link to the user's own folder is never swept.
        const std::string mine = frontend_env::scratch("MySaves");
        fs::remove_all(saves);
        ASSERT_TRUE(zkhost::test::make_folder_link(mine, saves, why)) << why;
        // settings.json a link to the user's file: what a killed write left
        // beside that file is the program's.
        const std::string conf = frontend_env::scratch("conf");
        spit(conf + "/zk.json", "{}");
        fs::remove(data + "/settings.json");
        ASSERT_TRUE(zkhost::test::make_file_link(conf + "/zk.json", data + "/settings.json", why)) << why;
        for (const std::string& p : {mine + "/report.2024." + dead + ".tmp", mine + "/notes." + dead + ".1.tmp",
                                     mine + "/keep.lvs.tmp", mine + "/slot_1.lvs" + tail, conf + "/other.json" + tail})
            users.push_back(p);
        ours.push_back(conf + "/zk.json" + tail);
        aged.push_back(mine + "/keep.lvs.tmp");
    } else {
        std::cout << "the data folder only, no links here: " << why << "\n";
    }
    for (const std::string& p : users) spit(p, "the user's");
    for (const std::string& p : ours) spit(p, "x");
    for (const std::string& p : aged) age(p);
    {
        App again;
        again.keep_files = true;
        ASSERT_TRUE(again.start(1, true));
        for (const std::string& p : users) EXPECT_EQ(slurp(p), "the user's") << p;
        for (const std::string& p : ours) EXPECT_FALSE(fs::exists(p)) << p;

        // While another instance holds the lock, its temporaries may be
        // anyone's (a container has ids of its own): none is swept.
        spit(data + "/settings.json" + tail, "x");
        App second;
        second.keep_files = true;
        ASSERT_TRUE(second.start(1, true));
        EXPECT_TRUE(fs::exists(data + "/settings.json" + tail));
    }
}

void make_private(const std::string& folder) {
    std::string why;
    fs::create_directory(folder);
    zkhost::test::set_mode(folder, 0700, why);
}

TEST(UserFiles, TheTemporaryDataFolderIsTheUsersOwnAndSaidToBeTemporary) {
    if (zkhost::test::user_id() < 0)
        GTEST_SKIP() << "the temporary data folder is named after a POSIX user id and guarded by mode bits";
    struct Case {
        const char* name;
        void (*make)(const std::string& folder, const std::string& elsewhere);
        bool used;
    } cases[] = {
        {"none yet", [](const std::string&, const std::string&) {}, true},
        {"ours", [](const std::string& f, const std::string&) { make_private(f); }, true},
        {"a link", [](const std::string& f, const std::string& e) { fs::create_directory_symlink(e, f); }, false},
        {"open to others",
         [](const std::string& f, const std::string&) {
             make_private(f);
             std::string why;
             zkhost::test::set_mode(f, 0755, why);
         },
         false},
        {"another's",
         [](const std::string& f, const std::string&) {
             make_private(f);
             std::string why;
             zkhost::test::give_away(f, why);
         },
         false},
    };
    EnvGuard env;
    env.set("XDG_DATA_HOME", unwritable("data").c_str());
    auto* const was = lv::account_home;
    lv::account_home = [] { return std::string(); };
    const fs::path cwd = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tmp = frontend_env::scratch(std::string("tmp ") + c.name);
        const std::string here = frontend_env::scratch(std::string("here ") + c.name);
        const std::string elsewhere = frontend_env::scratch(std::string("elsewhere ") + c.name);
        env.set("TMPDIR", tmp.c_str());
        fs::current_path(here);
        const std::string folder = tmp + "/Lumivane-" + std::to_string(zkhost::test::user_id());
        c.make(folder, elsewhere);
        {
            App app;
            app.keep_files = true;
            ASSERT_TRUE(app.start(1, false));
            const std::string used = c.used ? folder + "/fake_game/" : here + "/";
            EXPECT_EQ(app.fe->data_dir, used);
            EXPECT_TRUE(toasted(app, "The usual data folder cannot be used: settings and saves go to " + used +
                                         (c.used ? ", and will not survive a restart" : "")));
            EXPECT_TRUE(fs::is_empty(elsewhere));
            if (c.used) {
                EXPECT_EQ(fs::symlink_status(folder).permissions() & fs::perms::mask, fs::perms::owner_all);
            }
        }
        fs::current_path(cwd);
    }
    lv::account_home = was;
}

// A quit by a signal that cannot write even its note in the data folder
// keeps it in the temporary one, which every data folder of the user
// shares: the next start on that data folder says what was lost, and a
// start on another one leaves the note to it.
TEST(UserFiles, ANoteThatCannotGoInTheDataFolderIsSaidThereOnly) {
    struct Other {
        const char* name;
        const char* variable;
        bool windows;
    } others[] = {
        {"another XDG_DATA_HOME", "XDG_DATA_HOME", false},
        {"another HOME", "HOME", false},
        {"another APPDATA", "APPDATA", true},  // Windows's counterpart of both
    };
    EnvGuard env;
    // The system's temporary folder: TMPDIR, or TMP on Windows.
    env.set(zkhost::test::windows() ? "TMP" : "TMPDIR", frontend_env::scratch("tmp").c_str());
    std::string data;
    {
        App app;
        start_playing(app);
        data = app.fe->data_dir;
        // A folder at the note's name: the data folder cannot take it.
        fs::create_directory(lv::path_join(data, "unsaved.txt"));
        app.fe->settings.path = unwritable("settings.json");
        app.fe->audio.volume = 55;
        quit_by_signal(app);
    }
    for (const Other& o : others) {
        SCOPED_TRACE(o.name);
        if (o.windows != zkhost::test::windows()) continue;
        EnvGuard moved;
        moved.set(o.variable, frontend_env::scratch(o.name).c_str());
        if (std::string(o.variable) == "HOME") moved.set("XDG_DATA_HOME", nullptr);  // the data folder is HOME's
        App elsewhere;
        elsewhere.keep_files = true;
        ASSERT_TRUE(elsewhere.start(1, false));
        ASSERT_NE(elsewhere.fe->data_dir, data);
        EXPECT_FALSE(elsewhere.fe->dialog.open) << "another folder's note";
    }
    {
        // The same data folder, reached by another spelling of its parent's path.
        const char* variable = zkhost::test::windows() ? "APPDATA" : "XDG_DATA_HOME";
        const std::string share = zkhost::env_or(variable);
        ASSERT_FALSE(share.empty());
        EnvGuard respelled;
        respelled.set(variable, (share + "/./").c_str());
        App next;
        next.keep_files = true;
        ASSERT_TRUE(next.start(1, true));
        EXPECT_NE(next.fe->data_dir, data);
        EXPECT_EQ(zkhost::resolved_path(next.fe->data_dir), zkhost::resolved_path(data));
        ASSERT_TRUE(next.fe->dialog.open);
        EXPECT_EQ(next.fe->dialog.title, "Not saved when last closed");
        EXPECT_EQ(next.fe->dialog.text, "Settings not saved: Not a directory.");
    }
    App again;
    again.keep_files = true;
    ASSERT_TRUE(again.start(1, true));
    EXPECT_FALSE(again.fe->dialog.open) << "said once";
}

// A start as root leaves a lock file that the user's account cannot write:
// the lock is still taken (it needs no write), the start-up sweep runs, and
// the holder still learns of each later start.
TEST(UserFiles, ALockFileThatCannotBeWrittenStillLocks) {
    std::string lock, left;
    {
        App first;
        ASSERT_TRUE(first.start(1, false));
        lock = lv::path_join(first.fe->data_dir, "running.lock");
        left = lv::path_parent(first.fe->settings.path) + "/settings.json." + std::to_string(ended_pid()) + ".0.tmp";
    }
    std::string why;
    if (!zkhost::test::set_mode(lock, 0444, why)) GTEST_SKIP() << why;
    spit(left, "x");
    {
        const PermissionBitsHold bits;
        if (std::ofstream(lock, std::ios::app)) {
            zkhost::test::set_mode(lock, 0644, why);
            GTEST_SKIP() << "this process writes the file whatever its permission bits say";
        }
        App holder;
        holder.keep_files = true;
        ASSERT_TRUE(holder.start(1, false));
        EXPECT_EQ(toasts_starting(holder, "running.lock could not be taken"), 0);
        EXPECT_FALSE(toasted(holder, "Another Fake Program is running: settings and saves are shared"));
        EXPECT_FALSE(fs::exists(left)) << "the sweep ran";
        for (int later = 1; later <= 2; ++later) {
            SCOPED_TRACE(later);
            App next;
            next.keep_files = true;
            ASSERT_TRUE(next.start(1, false));
            EXPECT_TRUE(toasted(next, "Another Fake Program is running: settings and saves are shared"));
            holder.fe->toasts.clear();
            holder.fe->notice_other_instances();
            holder.fe->notice_other_instances();
            EXPECT_EQ(toasts_starting(holder, "Another Fake Program has started: settings and saves are shared"), 1);
        }
        EXPECT_FALSE(holder.fe->alone());
    }
    zkhost::test::set_mode(lock, 0644, why);
}

// A settings file that cannot be used nor kept aside is never written over:
// each change fails the same way, and that is said (and logged) once, until
// a save works or the reason changes.
TEST(UserFiles, ASettingsFileThatCannotBeKeptAsideIsSaidOnce) {
    std::string settings;
    {
        App first;
        ASSERT_TRUE(first.start(1, true));
        settings = first.fe->settings.path;
    }
    const std::string fifo = frontend_env::scratch("node") + "/node";
    std::string why;
    if (!zkhost::test::make_fifo(fifo, why)) GTEST_SKIP() << why;
    fs::remove(settings);
    fs::create_symlink(fifo, settings);
    SdlLogCapture log;
    // Toasts are logged as "error: <text>", also one that replaces a showing one.
    const auto said = [&log](const std::string& lead) {
        int n = 0;
        for (const std::string& l : log.lines()) n += l.rfind(lead, 0) == 0;
        return n;
    };
    App app;
    app.keep_files = true;
    ASSERT_TRUE(app.start(1, true));
    app.fe->pages.push(app.fe->page_audio());
    for (int step = 0; step < 5; ++step)
        app.on("Master Volume", step % 2 ? lv::UiEventKind::right : lv::UiEventKind::left);
    EXPECT_EQ(said("error: Settings not saved"), 1);
    EXPECT_EQ(said("Settings not saved"), 1);
    EXPECT_EQ(type_of(settings), fs::file_type::symlink);

    // Once a save works, a later failure is said again.
    fs::remove(settings);
    app.on("Master Volume", lv::UiEventKind::left);
    EXPECT_EQ(type_of(settings), fs::file_type::regular);
    fs::remove(settings);
    fs::create_symlink(fifo, settings);
    app.on("Master Volume", lv::UiEventKind::left);
    app.on("Master Volume", lv::UiEventKind::left);
    EXPECT_EQ(said("error: Settings not saved"), 2);
}

}  // namespace
