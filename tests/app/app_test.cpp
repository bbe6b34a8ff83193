// The application's pure parts and its editions logic in-process: pacing,
// the command line, edition names, the window size, the built-in profiles,
// the ROM-set candidates, the single-adapter entry, a damaged set and a save
// of the other edition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "board/board.h"
#include "frontend/frontend.h"
#include "host/testing.h"
#include "tests/common/fake_adapter.h"
#include "tests/common/frontend_env.h"
#include "tests/common/real_program.h"
#include "tests/game/machine_set.h"

// Read below as zero-terminated JSON text, since no length comes with either array.
extern const unsigned char zephra_profile_original_bin[];
extern const unsigned char zephra_profile_extra_bin[];

namespace fs = std::filesystem;
using nlohmann::json;

// A step is owed at due and at every whole period after it up to now. Due at 5000 and now at 7000
// owes 5000, 6000 and 7000: three steps, next due at 8000. One pass takes at most three and leaves
// the rest owed, unless the lag is over six periods; then the debt is dropped, one step is taken
// and the next is due a period from now.
TEST(Pacing, StepsPerPassTable) {
    const double P = 1000.0;  // one period in counter ticks
    struct Case {
        const char* what;
        // Counter ticks: when the next step is due, the time of the pass, and the due time
        // expected back.
        double due, now;
        int steps;
        double due_after;
    } cases[] = {
        {"early", 5000, 4999, 0, 5000},
        {"on time", 5000, 5000, 1, 6000},
        {"half a period late", 5000, 5500, 1, 6000},
        {"behind by 2 periods", 5000, 7000, 3, 8000},
        {"behind by 4: three now", 5000, 9000, 3, 8000},
        {"behind by 4: the rest next pass", 8000, 9000, 2, 10000},
        {"behind by exactly 6: still caught up", 5000, 11000, 3, 8000},
        {"behind by 7: restart from now", 5000, 12000, 1, 13000},
        {"a 0.2 s stall: restart from now", 0, 12 * P, 1, 13 * P},
    };
    for (const Case& c : cases) {
        const lv::PacingResult r = lv::pace_steps(c.due, P, c.now);
        EXPECT_EQ(r.steps, c.steps) << c.what;
        EXPECT_DOUBLE_EQ(r.due, c.due_after) << c.what;
    }
}

// While held, the speed is kept within 2 to 8, so 1 gives 2 and 12 gives 8. When not held, the
// speed has no effect and a step is one frame.
TEST(Pacing, FastForwardFramesPerStep) {
    struct Case {
        bool held;
        int speed, frames;
    } cases[] = {{false, 3, 1}, {false, 8, 1}, {true, 2, 2}, {true, 3, 3}, {true, 8, 8}, {true, 1, 2}, {true, 12, 8}};
    for (const Case& c : cases) EXPECT_EQ(lv::frames_per_step(c.held, c.speed), c.frames) << c.held << " " << c.speed;
}

// The vsync flag alone is not enough: a software renderer that carries it must still count as not
// waiting, or the loop would skip its sleep and spin.
TEST(Pacing, OnlyARendererThatWaitsForTheDisplaySparesTheSleep) {
    struct Case {
        const char* what;
        Uint32 flags;
        bool waits;
    } cases[] = {
        {"accelerated with vsync", SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC, true},
        {"accelerated without", SDL_RENDERER_ACCELERATED, false},
        {"software claiming vsync", SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE,
         false},
        {"software", SDL_RENDERER_SOFTWARE, false},
    };
    for (const Case& c : cases) {
        // Only the flags are filled in, as the verdict is expected to rest on them.
        SDL_RendererInfo info{};
        info.flags = c.flags;
        EXPECT_EQ(lv::presents_in_step_with_display(info), c.waits) << c.what;
    }
    // What SDL makes for a window on the dummy driver: software, taking the vsync flag.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("pacing", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    // Index -1 takes the first driver that supports the flags asked for. The checks below first
    // pin down that this really is the software renderer with the vsync flag, so that the last one
    // tests the case it is meant for.
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_PRESENTVSYNC);
    ASSERT_NE(r, nullptr) << SDL_GetError();
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(r, &info), 0);
    EXPECT_STREQ(info.name, "software");
    EXPECT_TRUE(info.flags & SDL_RENDERER_PRESENTVSYNC);
    EXPECT_FALSE(lv::presents_in_step_with_display(info));
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(Pacing, TheBoardRateHoldsOverAMinuteOfPasses) {
    // Passes every 16.6 ms (a 60 Hz display) for 60 s: the steps follow the
    // board's rate, not the display's.
    const double freq = 1e9, period = freq / BOARD_FRAME_RATE;
    double due = 0;
    long steps = 0;
    // At 60.2 passes a second a minute holds about 3612 passes, but at about 58.9 frames a second
    // the board owes only some 3534 steps. One step per pass would therefore miss by far more than
    // the tolerance of 2.
    for (double now = 0; now < 60 * freq; now += freq / 60.2) {
        const lv::PacingResult r = lv::pace_steps(due, period, now);
        steps += r.steps;
        // The due time is carried from pass to pass; restarting it from now would let each pass's
        // lateness add up.
        due = r.due;
    }
    EXPECT_NEAR(double(steps), 60 * BOARD_FRAME_RATE, 2.0);
}

// The rest is the time left until due, in seconds, held between zero and one period. In the last
// case due lies 4 s ahead of now, yet the rest is one period of about 17 ms, so a clock that
// jumped back cannot freeze the loop.
TEST(Pacing, ALoopThatPresentsAtOnceRestsUntilTheNextStep) {
    const double freq = 1e9, period = freq / BOARD_FRAME_RATE;
    struct Case {
        const char* what;
        double due, now, seconds;
    } cases[] = {
        {"due now", 5e9, 5e9, 0},
        {"late", 5e9, 5e9 + 3e6, 0},
        {"a quarter period early", 5e9, 5e9 - period / 4, period / 4 / freq},
        {"further than a period (a clock that jumped)", 5e9, 1e9, period / freq},
    };
    for (const Case& c : cases) EXPECT_NEAR(lv::rest_seconds(c.due, c.now, period, freq), c.seconds, 1e-12) << c.what;

    // A renderer that claims vsync is trusted until its presents come back early.
    const double refresh = 1 / 60.0;
    // Without a claim the watch never says that presents wait. With one it believes the claim
    // until measured passes contradict it, and it can change its mind in both directions.
    lv::PresentWatch w;
    EXPECT_FALSE(w.waits());  // the software renderer's case: never claimed
    w.claimed = true;
    EXPECT_TRUE(w.waits());
    for (int i = 0; i < 100; ++i) w.pass(refresh, refresh);  // presents that wait a refresh each
    EXPECT_TRUE(w.waits());
    // 1 ms against a refresh of 16.7 ms is far too quick for a present that waited. Three such
    // passes leave the verdict alone and the fourth turns it.
    for (int i = 0; i < 3; ++i) w.pass(0.001, refresh);
    EXPECT_TRUE(w.waits()) << "a few quick passes are not yet a verdict";
    w.pass(0.001, refresh);
    EXPECT_FALSE(w.waits()) << "presenting returns at once although vsync is claimed";
    for (int i = 0; i < 100; ++i) w.pass(0.002, refresh);  // the loop's own rest is not counted
    EXPECT_FALSE(w.waits());
    // 12 ms is still shorter than a refresh but long enough to count as waiting; eight of these
    // win the claim back.
    for (int i = 0; i < 8; ++i) w.pass(0.012, refresh);
    EXPECT_TRUE(w.waits()) << "presenting waits for the display again";
}

TEST(Pacing, TheFrameRateIsTheBoardRateWithOneDecimal) {
    // Frames counted at their steps' schedule, read once a pass, for passes that
    // come when they like: the reading stays 58.9.
    const double freq = 1e9, period = freq / BOARD_FRAME_RATE;
    struct Case {
        const char* what;
        double pass, jitter;  // pass spacing and how late every other pass is, in counter ticks
    } cases[] = {{"rested to each step", period, 0.1e6},
                 {"a 60 Hz display", freq / 60.0, 0},
                 {"passes 4 ms apart, every other one 3 ms late", 4e6, 3e6}};
    for (const Case& c : cases) {
        lv::FrameStats s;
        // due starts at the time of the first pass, so that pass already steps. The -1 figures
        // would show up if a reading were reported without being filled in.
        double due = 1e9, fps = -1, emu = -1;
        std::vector<std::string> shown;
        int k = 0;
        // Five seconds of passes, each odd one late by the jitter.
        for (double t = 1e9; t < 6e9; t += c.pass, ++k) {
            const double now = t + (k % 2) * c.jitter;
            const lv::PacingResult r = lv::pace_steps(due, period, now);
            due = r.due;
            // A frame is stamped with the time its step was due, not with the time of the pass.
            // For three steps in one pass the stamps lie a period apart, so the jitter of the
            // passes never reaches the reading.
            for (int i = 0; i < r.steps; ++i) lv::count_frame(s, std::uint64_t(r.first + i * period), 1.5);
            // True only when the figures were renewed; on the other passes fps and emu keep their
            // values.
            if (lv::read_frame_rate(s, std::uint64_t(now), std::uint64_t(freq), fps, emu))
                shown.push_back(lv::format("%.1f", fps));
        }
        ASSERT_GE(shown.size(), 4u) << c.what;
        EXPECT_LE(shown.size(), 5u) << c.what << ": renewed at most once a second";
        for (const std::string& v : shown) EXPECT_EQ(v, "58.9") << c.what;
        EXPECT_DOUBLE_EQ(emu, 1.5) << c.what;
    }
    // No frames for seconds (paused, arranging the gadgets): the last figures
    // stay, and the frames after the gap count from their own first one.
    lv::FrameStats s;
    double fps = 58.9, emu = 2.0;
    // A lone frame before the gap. Neither 0.9 s nor 5 s later does it make a reading, and both
    // figures must come through unchanged.
    lv::count_frame(s, 1000, 2.0);
    EXPECT_FALSE(lv::read_frame_rate(s, 1000 + std::uint64_t(0.9e9), std::uint64_t(1e9), fps, emu));
    EXPECT_FALSE(lv::read_frame_rate(s, 1000 + std::uint64_t(5e9), std::uint64_t(1e9), fps, emu));
    EXPECT_EQ(fps, 58.9);
    EXPECT_EQ(emu, 2.0);
    const double start = 1000 + 6e9;
    // 31 frames span 30 intervals of 1/30 s, exactly one second, hence 30.0. Counted from the lone
    // frame six seconds earlier, they would give only about 4.4.
    for (int i = 0; i <= 30; ++i) lv::count_frame(s, std::uint64_t(start + i * (1e9 / 30)), 1.0);
    EXPECT_TRUE(lv::read_frame_rate(s, std::uint64_t(start + 1e9), std::uint64_t(1e9), fps, emu));
    EXPECT_NEAR(fps, 30.0, 0.01);
    EXPECT_EQ(emu, 1.0);
}

// Both window flags are reported as given, whatever their order. --edition takes the next argument
// even if it looks like a path, and is ignored when nothing follows. Of several paths the last one
// wins, and unknown options are passed over without taking a value.
TEST(CommandLine, Table) {
    struct Case {
        std::vector<const char*> args;
        bool fullscreen, windowed;
        const char* edition;
        const char* path;
    } cases[] = {
        {{}, false, false, "", ""},
        {{"--windowed", "--fullscreen"}, true, true, "", ""},
        {{"--fullscreen", "--windowed"}, true, true, "", ""},
        {{"--edition", "extra"}, false, false, "extra", ""},
        {{"--edition=Original"}, false, false, "Original", ""},
        {{"/a/set.zip", "--edition"}, false, false, "", "/a/set.zip"},
        {{"/a/one.zip", "/b/two"}, false, false, "", "/b/two"},
        {{"--edition", "/not/a/path"}, false, false, "/not/a/path", ""},
        {{"-x", "--other", "game"}, false, false, "", "game"},
    };
    for (const Case& c : cases) {
        // The parser takes argv as main gets it, program name first. The casts drop const from
        // string literals, so the parser must not write to them.
        std::vector<char*> argv{const_cast<char*>("zephra")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        const lv::CommandLine cl = lv::parse_command_line(int(argv.size()), argv.data());
        EXPECT_EQ(cl.fullscreen, c.fullscreen);
        EXPECT_EQ(cl.windowed, c.windowed);
        EXPECT_EQ(cl.edition, c.edition);
        EXPECT_EQ(cl.content_path, c.path);
    }
}

// Case is ignored. "kalvex" lies inside both ids, so the earlier edition wins and the order of the
// list matters. "edition" lies inside a short name but not at its start, and matches nothing: -1.
TEST(Editions, NameMatchingTriesEachEditionInOrder) {
    std::vector<lv::Edition> eds(2);
    eds[0].id = "zephra_kalvex_original";
    eds[0].short_name = "Original";
    eds[1].id = "zephra_kalvex_extra";
    eds[1].short_name = "Extra Edition";
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"zephra_kalvex_extra", 1},
                 {"ZEPHRA_KALVEX_ORIGINAL", 0},
                 {"extra ed", 1},
                 {"EXTRA", 1},
                 {"orig", 0},
                 {"kalvex", 0},
                 {"edition", -1},
                 {"zephrakx", -1}};
    for (const Case& c : cases) EXPECT_EQ(lv::match_edition(eds, c.name), c.index) << c.name;
}

// With false as the first argument the two sizes do not count: 0 by 0 still gives the default of
// 1280 by 800. The same default is kept on a 2560 by 1400 area, while 1000 by 700 gets the smaller
// window.
TEST(Window, InitialSize) {
    int w = 0, h = 0;
    lv::initial_window_size(true, 1000, 700, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(960, 640));
    lv::initial_window_size(true, 2560, 1400, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1280, 800));
    lv::initial_window_size(false, 0, 0, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1280, 800));
}

TEST(BuiltinProfiles, ParseMatchTheirEditionsAndBindEveryAction) {
    // With exceptions switched off, a syntax error gives a discarded value, so it fails the
    // is_object checks below instead of throwing.
    const json orig = json::parse(reinterpret_cast<const char*>(zephra_profile_original_bin), nullptr, false, false);
    const json extra = json::parse(reinterpret_cast<const char*>(zephra_profile_extra_bin), nullptr, false, false);
    ASSERT_TRUE(orig.is_object());
    ASSERT_TRUE(extra.is_object());
    EXPECT_EQ(orig["game_id"], "zephra_kalvex_original");
    EXPECT_EQ(extra["game_id"], "zephra_kalvex_extra");
    EXPECT_EQ(orig["theme"], "abyss");
    EXPECT_EQ(extra["theme"], "ember");
    // Compared on copies, since the originals are read again below. Apart from the three keys
    // erased here the profiles must be equal, so a change to one has to be made in the other too.
    json a = orig, b = extra;
    for (const char* k : {"game_id", "title", "theme"}) a.erase(k), b.erase(k);
    EXPECT_EQ(a, b);

    const auto adapter = make_zephra_adapter(0);
    // The note on the game's options points to what the user can reach: a command of the Extras page.
    const std::string note = orig["gameplay_note"];
    EXPECT_EQ(note.find("Known issues"), std::string::npos) << note;
    bool names_a_command = false;
    // One command label found anywhere in the note is enough. Renaming a command without its note
    // fails here.
    for (const lv::AdapterCommand& c : adapter->commands()) names_a_command |= note.find(c.label) != std::string::npos;
    EXPECT_TRUE(names_a_command) << note;
    std::set<std::string> ids;
    for (const auto& in : adapter->inputs()) ids.insert(in.id);
    // A set drops duplicates, so two inputs sharing an id would also bring the count below 19.
    ASSERT_EQ(ids.size(), 19u);
    // Each preset has to bind exactly the adapter's inputs: a missing action and one the adapter
    // does not know both fail. Only the original's presets are read, as the comparison above
    // covers the other profile.
    for (const char* preset : {"default", "triggers", "stick"}) {
        const json& p = orig["control_presets"][preset];
        std::set<std::string> bound;
        for (auto it = p.begin(); it != p.end(); ++it) bound.insert(it.key());
        EXPECT_EQ(bound, ids) << preset;
    }
    const json& items = orig["gadgets"]["items"];
    EXPECT_EQ(items.size(), 5u);
    EXPECT_EQ(items["score"]["x"], 0.82);
}

namespace {

// A frontend over fake editions, activated without a window.
struct FakeFrontend {
    lv::Frontend fe;
    std::string home = frontend_env::home();
    // Sets by hand the state that activation works on, then activates the first edition. configs
    // must not be empty.
    explicit FakeFrontend(std::vector<fake::Config> configs, const char* profile = "{}") {
        for (std::size_t i = 0; i < configs.size(); ++i) {
            lv::Edition e;
            e.id = configs[i].info.id;
            e.short_name = e.title = configs[i].info.title;
            e.profile = profile;
            // The factory outlives the constructor's argument, so it captures its own copy. Each
            // call builds a new adapter from it.
            fake::Config c = configs[i];
            e.factory = [c] { return std::make_unique<fake::Adapter>(c); };
            fe.editions.push_back(std::move(e));
        }
        fe.game_id = "fake_game";
        fe.multi_edition = fe.editions.size() > 1;
        // The trailing separator is needed because file names are simply appended.
        fe.data_dir = frontend_env::scratch("data") + "/";
        fe.settings.load(fe.data_dir + "settings.json");
        // One entry for each edition, since the statuses are indexed by edition number.
        fe.content_status.assign(fe.editions.size(), {});
        // Comes last: activation makes the edition's folder under data_dir and records the edition
        // in the settings.
        fe.activate_edition(0);
    }
};

// One byte of content, not an archive: enough for a search that goes by names. Missing parent
// folders are made first.
void touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

}  // namespace

TEST(RomSearch, CandidatesInTheirOrderAndFiltered) {
    FakeFrontend f({fake::edition(0)});
    const std::string home = f.home;
    const std::string dl = home + "/Downloads";
    // The candidates are compared as a whole list, so a leftover file or folder would add an entry
    // and fail the test.
    fs::remove_all(dl);
    fs::remove_all(home + "/roms");
    touch(dl + "/fake.zip");
    touch(dl + "/fake/fake.zip");
    // An empty folder, and still expected as a candidate: one named like the set counts without a
    // look inside.
    fs::create_directories(home + "/roms/fake");
    const std::string odd = frontend_env::scratch("odd") + "/set.bin";  // no accepted extension
    touch(odd);
    const std::string extra_place = frontend_env::scratch("place");
    touch(extra_place + "/fake.zip");

    lv::ContentRequirements req;
    req.file_names = {"fake.zip"};
    req.extensions = {".zip"};
    // 42 is not a path and has to be skipped without harm. ~/roms names a folder the search
    // already visits by itself, as its place ahead of extra_place in the expected list shows, and
    // must not add it twice.
    const json profile = {{"content", {{"search_paths", {42, extra_place, "~/roms"}}}}};
    // The remembered set comes third and the explicit one last. The explicit one heads the list,
    // and the remembered one, also found in Downloads, appears only once.
    const auto list = f.fe.content_search_dirs(req, profile, dl + "/fake.zip", odd);
    // As places: the program joins with the system's separator.
    const auto places = [](const std::vector<std::string>& paths) {
        std::vector<fs::path> out;
        for (const std::string& p : paths) out.push_back(lv::to_path(p).lexically_normal());
        return out;
    };
    const std::vector<std::string> want = {odd,  // explicit, though not a .zip
                                           dl + "/fake.zip",
                                           dl + "/fake/fake.zip",
                                           dl + "/fake",
                                           home + "/roms/fake",
                                           extra_place + "/fake.zip"};
    EXPECT_EQ(places(list), places(want));
    EXPECT_EQ(list[1], dl + "/fake.zip") << "the remembered set as it was given";

    // The remembered set spelt otherwise is still the one candidate it names
    // (on Windows, whose file systems ignore case, also in capitals and with
    // the other separator).
    std::string spelt = home + "/./Downloads//fake.zip";
    if (zkhost::test::windows()) {
        std::replace(spelt.begin(), spelt.end(), '/', '\\');
        for (char& c : spelt) c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    const auto again = f.fe.content_search_dirs(req, profile, spelt, odd);
    ASSERT_EQ(again.size(), want.size()) << testing::PrintToString(again);
    // The user's spelling is kept in the list; only the comparison for duplicates sees through it.
    EXPECT_EQ(again[1], spelt);

    // Found through a place, a file without an accepted extension is dropped.
    req.file_names = {"set.bin"};
    const auto none = f.fe.content_search_dirs(
        req, json{{"content", {{"search_paths", fs::path(odd).parent_path().string()}}}}, "", "");
    EXPECT_TRUE(none.empty());
    // The home is left without sets, so a test that expects its search to find nothing is not
    // upset.
    fs::remove_all(dl);
    fs::remove_all(home + "/roms");
}

// Only the first file name counts, with its extension or as a folder without it: zephrak.zip is in
// the list, yet as second name it does not match. The remembered and explicit paths match under
// any name, and without file names everything does.
TEST(RomSearch, NameMatchTable) {
    lv::ContentRequirements req;
    req.file_names = {"zephrakx.zip", "zephrak.zip"};
    struct Case {
        const char* candidate;
        bool match;
    } cases[] = {{"/r/zephrakx.zip", true}, {"/r/zephrakx", true}, {"/r/zephrak.zip", false},
                 {"/r/other.zip", false},   {"/remembered", true}, {"/explicit", true}};
    for (const Case& c : cases)
        EXPECT_EQ(lv::matches_content_name(c.candidate, req, "/remembered", "/explicit"), c.match) << c.candidate;
    EXPECT_TRUE(lv::matches_content_name("/r/any", lv::ContentRequirements{}, "", ""));
}

TEST(Activation, EditionFolderActionsAndFeatures) {
    fake::Config no_saves = fake::edition(1);
    no_saves.features.save_states = false;
    FakeFrontend f({fake::edition(0), no_saves});
    lv::Frontend& fe = f.fe;
    EXPECT_EQ(fe.edition_dir, lv::with_separator(lv::path_join(fe.data_dir, "fake_original")));
    EXPECT_TRUE(fs::is_directory(fe.edition_dir + "saves"));
    // The frontend's own five actions follow the game's inputs, so action k of them sits at
    // game_input_count + k, in the bindings too.
    ASSERT_EQ(fe.actions.size(), fe.game_input_count + 5);
    const char* ids[] = {"fe.quicksave", "fe.quickload", "fe.screenshot", "fe.ffwd", "fe.rewind"};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(fe.actions[fe.game_input_count + k].id, ids[k]);
    EXPECT_EQ(fe.input.bindings[fe.game_input_count][0], (lv::Binding{1, SDL_SCANCODE_F5}));
    EXPECT_EQ(fe.settings.get_string("editions.last", ""), "fake_original");
    EXPECT_TRUE(fe.features.save_states && fe.features.rewind);

    fe.switch_edition(1, false);
    EXPECT_EQ(fe.active_edition, 1);
    EXPECT_FALSE(fe.features.save_states);
    // The configuration cleared only save_states; rewind has to go with it, while the gadgets
    // stay.
    EXPECT_FALSE(fe.features.rewind);
    EXPECT_TRUE(fe.features.gadgets);
    EXPECT_EQ(fe.settings.get_string("editions.last", ""), "fake_extra");
    // The fake adapter loads anything; nothing is found, so the set is needed.
    EXPECT_EQ(fe.mode, lv::FrontendMode::no_content);
    ASSERT_EQ(fe.pages.pages.size(), 1u);
}

// The adapter exists only once, so the first factory call moves it out and later calls return
// null. Code that asks the factory for a second adapter, as a scan may, has to cope with that.
TEST(SingleAdapter, TheFactoryHandsOutOnceAndScansSurviveWithoutAnAdapter) {
    fake::Config c = fake::edition(0);
    c.content_error = "Missing file.";
    lv::FrontendOptions o = lv::single_adapter_options(std::make_unique<fake::Adapter>(c), lv::GameOptions{});
    ASSERT_EQ(o.editions.size(), 1u);
    EXPECT_EQ(o.game_id, "fake_original");
    EXPECT_EQ(o.editions[0].short_name, "Fake - Original");

    lv::Frontend fe;
    fe.editions = o.editions;
    fe.data_dir = frontend_env::scratch("data") + "/";
    fe.settings.load(fe.data_dir + "settings.json");
    fe.content_status.assign(1, {});
    fe.activate_edition(0);
    ASSERT_NE(fe.adapter, nullptr);
    EXPECT_EQ(o.editions[0].factory(), nullptr);  // the copies share the one adapter

    // A check that cannot run leaves the status not checked; nothing crashes.
    fe.scan_edition(0, false);
    fe.scan_edition(0, true);
    EXPECT_EQ(fe.content_status[0].code, lv::ContentStatus::not_checked);
    fe.use_content_for(0, "/nowhere.zip");
    EXPECT_EQ(fe.content_status[0].code, lv::ContentStatus::problem);
    // A null adapter gives no editions rather than one that cannot start, and run_frontend then
    // returns 1.
    EXPECT_TRUE(lv::single_adapter_options(nullptr, lv::GameOptions{}).editions.empty());
    char arg0[] = "x";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(lv::run_frontend(nullptr, lv::GameOptions{}, 1, argv), 1);
}

TEST(RealSet, ADamagedSetLeavesTheLoadersSentenceInTheProblemStatus) {
    const std::string dir = frontend_env::scratch("roms");
    const std::string path = machine_set::write_set(dir, 0);
    {
        // Opening for both reading and writing keeps the content; writing alone would empty the
        // file. Bytes 200 to 205 are overwritten and the length stays the same.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(200);
        f.write("damage", 6);  // inside the first compressed member
    }
    std::string sentence;
    // A separate adapter supplies the expected sentence, so the test does not repeat the loader's
    // wording.
    ASSERT_FALSE(make_zephra_adapter(0)->check_content(path, sentence));
    ASSERT_FALSE(sentence.empty());

    lv::Frontend fe;
    lv::Edition e;
    e.id = "zephra_kalvex_original";
    e.factory = [] { return make_zephra_adapter(0); };
    fe.editions = {e};
    fe.data_dir = frontend_env::scratch("data") + "/";
    fe.settings.load(fe.data_dir + "settings.json");
    fe.content_status.assign(1, {});
    fe.activate_edition(0);
    EXPECT_FALSE(fe.ensure_content(path));
    EXPECT_FALSE(fe.loaded);
    // The file's name is put before the loader's sentence, and the status keeps the same text. The
    // short label checked below leaves both out.
    EXPECT_EQ(fe.content_error, "zephrak.zip: " + sentence);
    EXPECT_EQ(fe.content_status[0].code, lv::ContentStatus::problem);
    EXPECT_EQ(fe.content_status[0].text, "zephrak.zip: " + sentence);
    EXPECT_EQ(lv::content_status_text(fe, 0), "ROM problem");

    fe.scan_edition(0, false);  // the remembered path is empty: a full search finds nothing better
    EXPECT_NE(fe.content_status[0].code, lv::ContentStatus::ready);
}

// The program knows both editions' titles, yet the message names the game id
// the file holds, as it stands there.
TEST(RealSet, ASaveOfTheOtherEditionIsNamedByItsId) {
    std::unique_ptr<lv::Frontend> fe = real_program::start();
    ASSERT_NE(fe, nullptr);
    // Shuts the program down on every way out, including a failed ASSERT, which returns from the
    // test. Declared after fe, it is destroyed first, while the frontend still exists.
    const struct Down {
        lv::Frontend& fe;
        ~Down() { fe.shutdown(); }
    } down{*fe};
    fe->start_game();
    // One frame has to run first: the save below takes the picture and its size from the video
    // state.
    fe->run_frame(false, false);
    ASSERT_GT(fe->video.native_width, 0);
    const std::string other =
        fe->saves.game_id == "zephra_kalvex_original" ? "zephra_kalvex_extra" : "zephra_kalvex_original";
    lv::SaveStates theirs;
    // The same folder but the other edition's id, so the file lands where the running edition
    // looks for slot 4 and only the id inside it is foreign.
    theirs.init(fe->edition_dir, other);
    std::string message;
    ASSERT_TRUE(theirs.save(*fe->adapter, "4", fe->video.pixels.data(), fe->video.native_width, fe->video.native_height,
                            0, message))
        << message;
    fe->load_state("4");
    ASSERT_FALSE(fe->toasts.empty());
    EXPECT_EQ(fe->toasts.back().text, "This save belongs to a different edition or game (" + other + ").");
    EXPECT_TRUE(fe->toasts.back().is_error);
    // A refused load leaves the running game as it was instead of stopping it.
    EXPECT_EQ(fe->mode, lv::FrontendMode::playing);
}
