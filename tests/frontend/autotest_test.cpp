// The autotest harness: line parsing, script loading with rest-of-line
// arguments and split long lines, the per-pass step with scripted keys, and
// its output lines.
#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "frontend/frontend.h"
#include "host/testing.h"
#include "tests/common/frontend_env.h"
#include "tests/common/env_guard.h"

namespace {

// Drives the autotest harness through its public calls and checks what comes out: parsed fields,
// SDL events, hook calls and printed lines. The fixture tests write a script to the scratch
// folder, load it and run passes one at a time. Key and click commands arrive as events in the SDL
// queue, which the tests drain, while shot, quit and state reach hooks that append to one list.
// The harness keeps its script, pass counter and held keys between calls, so the fixture stops it
// before and after each test.
TEST(AutotestLine, ParsesFieldsLikeTheScriptFormat) {
    struct Case {
        const char* line;
        // Count of leading fields that parsed, in the manner of sscanf: 0 when the line does not
        // start with a number, -1 when it is empty.
        int fields;
        std::int32_t frame;
        const char* command;
        const char* argument;
        // 2 is what a line without a numeric fourth field gets, so "10 key Return" yields 2 while
        // "10 key Return 0" keeps its 0.
        std::int32_t value;
    } cases[] = {
        {"10 key Return\n", 3, 10, "key", "Return", 2},
        {"10 key Return 0\n", 4, 10, "key", "Return", 0},
        {"  7\tstate  x  9", 4, 7, "state", "x", 9},
        {"5 quit", 2, 5, "quit", "", 2},
        {"12", 1, 12, "", "", 2},
        {"key Return 3", 0, 0, "", "", 2},
        {"", -1, 0, "", "", 2},
        {"99999999999 key A 99999999999", 4, INT32_MAX, "key", "A", INT32_MAX},
        {"-99999999999 key A -99999999999", 4, INT32_MIN, "key", "A", INT32_MIN},
        {"3 key Left Shift", 3, 3, "key", "Left", 2},  // "Shift" is no number
    };
    for (const Case& c : cases) {
        // Stale values go in to show that fields the line lacks are reset: "12" must give empty
        // words and the value 2, not "old" and -7.
        std::int32_t frame = 0, value = -7;
        std::string command = "old", argument = "old";
        EXPECT_EQ(lv::parse_autotest_line(c.line, frame, command, argument, value), c.fields) << c.line;
        // Without a frame number the outputs are left unchecked; callers have to look at the count
        // first.
        if (c.fields < 1) continue;
        EXPECT_EQ(frame, c.frame) << c.line;
        EXPECT_EQ(command, c.command) << c.line;
        EXPECT_EQ(argument, c.argument) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
    std::int32_t f, v;
    std::string c, a;
    std::string long_word = "1 shot " + std::string(2000, 'p') + " 4";
    // The word is cut at 899 characters. What is left of it then stands where the value should be
    // and is no number, so the 4 is never reached and the count stays 3.
    EXPECT_EQ(lv::parse_autotest_line(long_word.c_str(), f, c, a, v), 3);
    EXPECT_EQ(a.size(), 899u);
}

std::string write_script(const std::string& text) {
    std::string path = frontend_env::scratch() + "/script.txt";
    // Binary mode keeps line ends as given on every platform, which the tests of "\r\n" and of
    // split lines need. The temporary stream closes at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Every test starts with an empty harness and an empty SDL event queue.
class Autotest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        lv::autotest_stop();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        hooks.shot = [this](const std::string& p) { calls.push_back("shot:" + p); };
        hooks.quit = [this] { calls.push_back("quit"); };
        // These fixed values reappear in the printed state line; no dialog is set, which prints as
        // "dialog=-".
        hooks.status = [this] {
            calls.push_back("state");
            lv::AutotestStatus s;
            s.mode = 1;
            s.edition = "fake_original";
            s.loaded = true;
            s.page = "Main Menu";
            s.selection = 2;
            s.editions = {{"fake_original", 1}, {"fake_extra", 3}};
            return s;
        };
    }
    void TearDown() override {
        lv::autotest_stop();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    // Runs one pass and returns its key events as "+Name" / "-Name".
    std::vector<std::string> pass() {
        lv::autotest_step(hooks);
        std::vector<std::string> keys;
        SDL_Event e;
        // SDL_PeepEvents does not pump, so it yields just what is already queued. Draining the key
        // events here keeps one pass's keys out of the next result.
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP) == 1) {
            EXPECT_EQ(e.key.repeat, 0);
            EXPECT_EQ(e.key.windowID, 0u);
            EXPECT_EQ(e.key.keysym.mod, KMOD_NONE);
            EXPECT_EQ(e.key.state, e.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED);
            keys.push_back((e.type == SDL_KEYDOWN ? "+" : "-") +
                           std::string(SDL_GetScancodeName(e.key.keysym.scancode)));
        }
        return keys;
    }
    lv::AutotestHooks hooks;
    std::vector<std::string> calls;
};

using Keys = std::vector<std::string>;

TEST_F(Autotest, KeysAreHeldForTheirPasses) {
    // Return has no value and is held for 2 passes, down in 10 and up in 12. Space goes up in 11,
    // and Left, down in 11 for 3 passes, goes up in 14.
    ASSERT_TRUE(lv::autotest_load_script(write_script("10 key Return\n10 key Space 0\n11 key Left 3\n")));
    for (int p = 1; p < 10; ++p) EXPECT_EQ(pass(), Keys{}) << p;
    EXPECT_EQ(pass(), (Keys{"+Return", "+Space"}));
    EXPECT_TRUE(lv::scripted_key(SDL_SCANCODE_RETURN));
    EXPECT_TRUE(lv::scripted_key(SDL_SCANCODE_SPACE));
    // Releases come before the presses of the same pass.
    EXPECT_EQ(pass(), (Keys{"-Space", "+Left"}));  // pass 11: a value below 1 counts as 1
    EXPECT_FALSE(lv::scripted_key(SDL_SCANCODE_SPACE));
    EXPECT_EQ(pass(), (Keys{"-Return"}));  // pass 12
    EXPECT_FALSE(lv::scripted_key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(pass(), Keys{});
    EXPECT_EQ(pass(), (Keys{"-Left"}));  // pass 14
    EXPECT_EQ(lv::autotest_pass(), 14);
    EXPECT_TRUE(lv::autotest_active()) << "the counter goes on after the last command";
    // Codes outside 0 to 511 answer false rather than index the table of keys.
    EXPECT_FALSE(lv::scripted_key(-1));
    EXPECT_FALSE(lv::scripted_key(512));
}

TEST_F(Autotest, InjectedKeysLookLikeRealOnes) {
    // Key symbols come from the keymap, which the video subsystem sets up.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    lv::inject_key(SDL_SCANCODE_RETURN, true);
    lv::inject_key(600, true);  // beyond the table: posted, not marked
    SDL_Event e;
    ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP), 1);
    EXPECT_EQ(e.type, Uint32(SDL_KEYDOWN));
    EXPECT_EQ(e.key.keysym.scancode, SDL_SCANCODE_RETURN);
    EXPECT_EQ(e.key.keysym.sym, SDLK_RETURN);
    EXPECT_TRUE(lv::scripted_key(SDL_SCANCODE_RETURN));
    ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP), 1);
    EXPECT_EQ(int(e.key.keysym.scancode), 600);
    EXPECT_FALSE(lv::scripted_key(600));
    // The mark is cleared by the call itself; no pass has to run and no event has to be read.
    lv::inject_key(SDL_SCANCODE_RETURN, false);
    EXPECT_FALSE(lv::scripted_key(SDL_SCANCODE_RETURN));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A scripted click is a left press and release at the window point, with
// the count SDL gives the second click of a double-click.
TEST_F(Autotest, ClicksArePushedWithTheirCount) {
    // The third argument is no "x,y" pair and pushes nothing, so three commands give two clicks,
    // or four events.
    ASSERT_TRUE(lv::autotest_load_script(write_script("1 click 135,515 1\n2 click 135,515 2\n3 click nowhere 1\n")));
    std::vector<std::string> seen;
    for (int p = 1; p <= 3; ++p) {
        // The step is called directly because pass() takes key events only and would leave the
        // mouse events queued.
        lv::autotest_step(hooks);
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP) == 1) {
            EXPECT_EQ(e.button.button, SDL_BUTTON_LEFT);
            EXPECT_EQ(e.button.state, e.type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED);
            seen.push_back(std::string(e.type == SDL_MOUSEBUTTONDOWN ? "+" : "-") + std::to_string(e.button.x) + "," +
                           std::to_string(e.button.y) + "x" + std::to_string(e.button.clicks));
        }
    }
    EXPECT_EQ(seen, (Keys{"+135,515x1", "-135,515x1", "+135,515x2", "-135,515x2"}));
}

TEST_F(Autotest, CommandsRunInFileOrderAndPastFramesAtOnce) {
    // Frames 0 and -4 are already due in pass 1, so both lines run there, in file order and not by
    // number.
    ASSERT_TRUE(lv::autotest_load_script(
        write_script("0 state\n-4 shot /out/first.png\n3 quit\n3 state\n2 dance wildly\n2 shot /out/two words.png\r\n\n"
                     "not a line\n3 shot\n")));
    testing::internal::CaptureStdout();
    pass();
    std::string out1 = testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls, (std::vector<std::string>{"state", "shot:/out/first.png"}));
    EXPECT_EQ(out1,
              "[autotest] n=1 mode=1 edition=fake_original loaded=1 page=Main Menu sel=2 "
              "status=fake_original:1 fake_extra:3 dialog=-\n"
              "[autotest] shot /out/first.png\n");
    calls.clear();
    testing::internal::CaptureStdout();
    pass();
    pass();
    std::string out2 = testing::internal::GetCapturedStdout();
    // Lines run in file order: those of pass 2 wait behind the quit of pass 3.
    // An unknown command does nothing; an empty shot path is skipped.
    EXPECT_EQ(calls, (std::vector<std::string>{"quit", "state", "shot:/out/two words.png"}));
    EXPECT_NE(out2.find("[autotest] shot /out/two words.png\n"), std::string::npos);
    EXPECT_EQ(out2.find("[autotest] shot \n"), std::string::npos);
}

TEST_F(Autotest, LongLinesSplitAndUnknownKeysReport) {
    // "1 type " has 7 characters, so the filler makes exactly 1023, the most that one read takes.
    // What follows on the same line is then parsed as a line of its own, "2 key NoSuchKey".
    std::string filler = "1 type " + std::string(1023 - 7, 'x');
    ASSERT_TRUE(lv::autotest_load_script(write_script(filler + "2 key NoSuchKey\n3 type hello  world \n40 quit\n")));
    const auto& s = lv::autotest_script();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].command, "type");
    EXPECT_EQ(s[0].argument, std::string(1023 - 7, 'x'));
    EXPECT_EQ(s[1].frame, 2);
    EXPECT_EQ(s[1].argument, "NoSuchKey");
    // The rest of the line is stored untouched, with its double space and its trailing space.
    EXPECT_EQ(s[2].argument, "hello  world ");
    EXPECT_EQ(s[3].frame, 40);
    EXPECT_EQ(s[3].command, "quit");
    testing::internal::CaptureStdout();
    pass();
    pass();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[autotest] unknown key NoSuchKey\n");
}

TEST_F(Autotest, TypeOnlyScriptStaysActiveAndQuiet) {
    ASSERT_TRUE(lv::autotest_load_script(write_script("1 type some text\n2 type more\n")));
    EXPECT_TRUE(lv::autotest_active());
    testing::internal::CaptureStdout();
    // A type command pushes no key, prints nothing and calls no hook, yet it counts as a command,
    // so the harness is active and the passes are counted.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pass(), Keys{});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(lv::autotest_pass(), 3);
}

TEST_F(Autotest, LongHoldsDoNotOverflow) {
    // B goes down in pass 1 for 2147483647 passes, and 1 + 2147483647 does not fit in 32 bits. A
    // sum wrapped to a negative number would look past due and release B in pass 2.
    ASSERT_TRUE(lv::autotest_load_script(write_script("1 key B 2147483647\n2147483647 key A\n")));
    EXPECT_EQ(pass(), (Keys{"+B"}));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pass(), Keys{});
    EXPECT_TRUE(lv::scripted_key(SDL_SCANCODE_B));
    lv::autotest_stop();  // releases what is still held
    EXPECT_FALSE(lv::scripted_key(SDL_SCANCODE_B));
    EXPECT_FALSE(lv::autotest_active());
    EXPECT_EQ(lv::autotest_pass(), 0);
}

TEST_F(Autotest, InactiveWithoutAReadableScript) {
    ASSERT_FALSE(lv::autotest_load_script(frontend_env::scratch() + "/missing.txt"));
    EXPECT_FALSE(lv::autotest_active());
    lv::autotest_step(hooks);
    // A step without a script does not advance the counter.
    EXPECT_EQ(lv::autotest_pass(), 0);
    EnvGuard env;
    env.set("LV_AUTOTEST", nullptr);
    // The script path comes from LV_AUTOTEST; both an unset variable and an unreadable file make
    // the start fail.
    EXPECT_FALSE(lv::autotest_begin());
    env.set("LV_AUTOTEST", (frontend_env::scratch() + "/missing.txt").c_str());
    env.set("LV_AUTOTEST_LOG", nullptr);
    EXPECT_FALSE(lv::autotest_begin());
    // Loading succeeds because the file can be read, but none of its lines yields a command.
    ASSERT_TRUE(lv::autotest_load_script(write_script("\n\nno numbers here\n")));
    EXPECT_FALSE(lv::autotest_active()) << "no command, no harness";
}

TEST_F(Autotest, LogFileReceivesStandardOutput) {
    std::string dir = frontend_env::scratch();
    EnvGuard env;
    env.set("LV_AUTOTEST", write_script("1 state\n").c_str());
    env.set("LV_AUTOTEST_LOG", (dir + "/log.txt").c_str());
    // With LV_AUTOTEST_LOG set, autotest_begin sends standard output to that file. It is saved
    // before and restored before the log is read, or the output of later tests would land there
    // too.
    const long saved = zkhost::test::save_stdout();
    ASSERT_TRUE(lv::autotest_begin());
    lv::autotest_step(hooks);
    zkhost::test::restore_stdout(saved);
    std::ifstream f(dir + "/log.txt");
    std::string line;
    std::getline(f, line);
    EXPECT_EQ(line.rfind("[autotest] n=1 mode=1 ", 0), 0u) << line;
}

}  // namespace
