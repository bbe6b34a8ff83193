// The adapter over a loaded test machine: input folding, the score value,
// commands, information rows and the save-state wrapper's checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <cstring>

#include "board/board.h"
#include "board/memory.h"
#include "game/game.h"
#include "host/files.h"
#include "host/testing.h"
#include "tests/game/machine_set.h"

namespace {

// Loads the original edition's generated set once for the whole suite.
class Adapter : public ::testing::Test {
protected:
    // Writes both editions' sets once. The extra one goes into a folder of its own and is needed
    // only where a state is offered across editions.
    static void SetUpTestSuite() {
        dir = machine_set::temp_dir("adapter");
        path = machine_set::write_set(dir, 0);
        extra_path = machine_set::write_set(dir + "/x", 1);
    }
    // The tests also make their own folders and files beneath dir, so this one removal clears them
    // all.
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
    // Gives each test a freshly loaded and reset adapter. The tests also look straight at the
    // board's globals, such as input_words and main_ram, which do not belong to the adapter
    // object, so a test must not count on values left by another.
    void SetUp() override {
        a = make_zephra_adapter(0);
        std::string error;
        ASSERT_TRUE(a->load_content(path, error)) << error;
        a->reset();
    }
    // Builds an input vector with a 1 at the position of each named action. An id that matches no
    // action is passed over silently, so a misspelt one acts as no press at all.
    std::vector<std::uint8_t> pressed(std::initializer_list<const char*> ids) {
        std::vector<std::uint8_t> p(a->inputs().size(), 0);
        for (const char* id : ids)
            for (std::size_t i = 0; i < a->inputs().size(); ++i)
                if (a->inputs()[i].id == id) p[i] = 1;
        return p;
    }
    static inline std::string dir, path, extra_path;
    std::unique_ptr<lv::GameAdapter> a;
};

TEST_F(Adapter, DescribesTheGame) {
    lv::GameInfo g = a->game_info();
    EXPECT_EQ(g.id, "zephra_kalvex_original");
    EXPECT_EQ(g.system, "Quelo K5 System");
    EXPECT_DOUBLE_EQ(g.frame_rate, 58.943843652813115);
    EXPECT_EQ(g.sample_rate, 44100);
    const auto& in = a->inputs();
    // Nine actions for each player and then service: player 2's start at index 9, so Button C is
    // at 6 for player 1 and at 6 + 9 = 15 for player 2.
    ASSERT_EQ(in.size(), 19u);
    EXPECT_EQ(in[4].label, "Button A (Shot)");
    EXPECT_EQ(in[6].label, "Button C (no observed function)");
    EXPECT_EQ(in[9].id, "p2.up");
    EXPECT_EQ(in[15].label, "P2 Button C (no observed function)");
    EXPECT_EQ(in[18].id, "service");
    EXPECT_EQ(in[18].kind, 7);
    EXPECT_EQ(make_zephra_adapter(1)->inputs()[6].label, "Button C (Pause)");
    EXPECT_EQ(make_zephra_adapter(1)->content_requirements().file_names,
              (std::vector<std::string>{"zephrakx.zip", "zephrak.zip"}));
    lv::VideoFrame f = a->video_frame();
    EXPECT_EQ(f.width, 320u);
    EXPECT_EQ(f.height, 232u);
    // The pitch is in bytes: 320 pixels of 4 bytes each make 1280.
    EXPECT_EQ(f.pitch, 1280u);
}

// Each row: frames in which the coin is held (1-based), and the frames in
// which the board sees the coin bit.
struct coin_case {
    const char* name;
    std::vector<int> held;
    std::vector<int> seen;
};

// A press gives a coin pulse of six frames however long the button is held. A new press during a
// pulse starts the six again: presses at frames 1 and 4 are seen through frame 9, where adding the
// two would last through frame 12.
TEST_F(Adapter, CoinPulsesAndServiceInput) {
    const coin_case cases[] = {
        {"held for 20 frames",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         {1, 2, 3, 4, 5, 6}},
        {"pressed twice", {1, 4}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"two separate presses", {1, 10}, {1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15}},
    };
    for (const coin_case& c : cases) {
        // Ends any pulse and forgets the held button of the row before, so that every row counts
        // from a clean frame 1.
        a->reset();
        std::vector<int> seen;
        // Runs past the last held frame, 20, so a pulse started wrongly by the release would show
        // as well.
        for (int frame = 1; frame <= 22; ++frame) {
            bool held = std::find(c.held.begin(), c.held.end(), frame) != c.held.end();
            a->run_frame(held ? pressed({"p1.coin"}) : pressed({}));
            // Bit 0x0100 of the first word is player 1's coin as the board sees it; player 2's
            // coin is the same bit of the second word.
            if (input_words[0] & 0x0100) seen.push_back(frame);
        }
        EXPECT_EQ(seen, c.seen) << c.name;
    }
    // Player 2's coin goes to the second word; service passes through while held.
    a->reset();
    a->run_frame(pressed({"p2.coin", "service", "p1.a", "p2.start"}));
    // Service gives 0x0200 and player 1's Button A 0x0010. The word below is player 2's coin,
    // 0x0100, with start, 0x0080.
    EXPECT_EQ(input_words[0], 0x0210);
    EXPECT_EQ(input_words[1], 0x0180);
    // Bytes beyond the 19 actions change nothing (player 2's coin pulse goes on).
    std::vector<std::uint8_t> longer = pressed({"p1.up"});
    // Adds five bytes beyond the 19 actions, all of them pressed, to show that a longer vector is
    // accepted and its tail ignored.
    longer.resize(24, 1);
    a->run_frame(longer);
    EXPECT_EQ(input_words[0], 0x0001);
    // Start is released and gone, while the coin bit stays, because this is only the second of its
    // six frames.
    EXPECT_EQ(input_words[1], 0x0100);
}

TEST_F(Adapter, ServiceCoinCommand) {
    std::string message;
    ASSERT_TRUE(a->run_command("service_coin", message));
    EXPECT_EQ(message, "Service credit added");
    // Uses up one frame of the first pulse, leaving five. If the second command added to it, the
    // loop below would count 5 + 6 = 11, which its twelve frames are enough to show.
    a->run_frame(pressed({}));
    ASSERT_TRUE(a->run_command("service_coin", message));
    int frames = 0;
    for (int i = 0; i < 12; ++i) {
        a->run_frame(pressed({}));
        if (input_words[0] & 0x0200) ++frames;
    }
    EXPECT_EQ(frames, 6);  // the second command restarts the count, it does not add
    EXPECT_FALSE(a->run_command("nonsense", message));
    // An unknown command returns false and leaves the message as it was, so the caller must go by
    // the result and not by the text.
    EXPECT_EQ(message, "Service credit added");
}

TEST_F(Adapter, CommandsListTheServiceCreditAndTheFactoryReset) {
    const std::vector<lv::AdapterCommand> c = a->commands();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].id, "service_coin");
    EXPECT_EQ(c[0].label, "Insert Service Credit");
    EXPECT_EQ(c[0].description, "Adds a credit through the service switch (not counted as a coin).");
    EXPECT_TRUE(c[0].in_pause_menu);
    EXPECT_FALSE(c[0].confirm);
    EXPECT_EQ(c[1].id, "factory");
    EXPECT_EQ(c[1].label, "Reset High Scores & Game Settings");
    EXPECT_EQ(c[1].description,
              "Erases this edition's EEPROM. The game writes factory defaults and restarts itself, as a new board "
              "does.");
    EXPECT_FALSE(c[1].in_pause_menu);
    // The command that erases data asks for confirmation first; the service credit does not.
    EXPECT_TRUE(c[1].confirm);
}

TEST_F(Adapter, ScoreValueFromMainRam) {
    lv::ValueReading r;
    // Main RAM begins at board address 0x400000, so the score's address becomes the offset 0x1B1D8
    // into main_ram.
    const std::uint32_t at = 0x41B1D8 - 0x400000;
    // The score is stored with its highest byte first: 0x00003039 is 12345.
    const std::uint8_t score[4] = {0x00, 0x00, 0x30, 0x39};
    std::memcpy(main_ram + at, score, 4);
    ASSERT_TRUE(a->read_value("score", r));
    EXPECT_TRUE(r.has_value);
    EXPECT_EQ(r.text, "12345");
    EXPECT_DOUBLE_EQ(r.number, 12345.0);
    // This is 0x05F5E100, or 100000000, a nine-digit number that is not accepted as a score.
    const std::uint8_t too_big[4] = {0x05, 0xF5, 0xE1, 0x00};
    std::memcpy(main_ram + at, too_big, 4);
    lv::ValueReading r2;
    // A known value with an unusable reading returns true with has_value unset, whereas an unknown
    // name such as "lives" returns false. Callers have to look at both.
    EXPECT_TRUE(a->read_value("score", r2));
    EXPECT_FALSE(r2.has_value);
    EXPECT_FALSE(a->read_value("lives", r2));
    // The test program keeps frames x 123 there.
    a->reset();
    for (int i = 0; i < 5; ++i) a->run_frame(pressed({}));
    ASSERT_TRUE(a->read_value("score", r));
    // Five frames after a reset the test program has stored 5 x 123 = 615, so here the value comes
    // from the running machine and not from bytes planted by the test.
    EXPECT_EQ(r.number, 123.0 * 5);
}

TEST_F(Adapter, SystemInformationRows) {
    lv::InfoRows rows;
    a->system_info(rows);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].first, "Edition");
    EXPECT_EQ(rows[0].second, "Original  (MAME 'zephrak', Ver 1.3A 2001/04/11)");
    char hash[16];
    // Eight uppercase hex digits, padded with zeros, in the form the row is expected to show.
    std::snprintf(hash, sizeof hash, "%08X", board_rom_hash());
    EXPECT_EQ(rows[1].second, hash);
    // Both counters are zero because this test runs no frame after the reset in SetUp.
    EXPECT_EQ(rows[3].second, "0 instructions native, 0 via interpreter");
    // The display's rate is the one the frontend paces the game by.
    EXPECT_EQ(rows[4].first, "Video");
    EXPECT_NE(rows[4].second.find("320x232 @ 58.94 Hz"), std::string::npos) << rows[4].second;
    // The exact rate is compared here, because the row above shows it rounded to two decimals and
    // would hide a small difference.
    EXPECT_EQ(a->game_info().frame_rate, BOARD_FRAME_RATE);
    EXPECT_EQ(rows[6].second, "EEPROM high scores (per edition); exact save states");
}

// The board is shared by the adapters, and here it belongs to the loaded original edition. An
// adapter with nothing loaded must therefore refuse every request without touching the machine.
TEST_F(Adapter, OtherEditionsAdapterIsInert) {
    auto extra = make_zephra_adapter(1);
    std::string message;
    EXPECT_FALSE(extra->run_command("service_coin", message));
    EXPECT_EQ(message, "Game not loaded");
    std::vector<std::uint8_t> state;
    EXPECT_FALSE(extra->save_state(state));
    // The refusal comes from having no game and not from the empty data, as the error text
    // confirms.
    EXPECT_FALSE(extra->load_state(nullptr, 0));
    EXPECT_EQ(extra->last_error(), "No game is running.");
    lv::ValueReading r;
    EXPECT_FALSE(extra->read_value("score", r));
    std::int16_t buf[64];
    EXPECT_EQ(extra->read_audio(buf, 32), 0u);
    std::uint32_t frames_before = 0;
    // The first four bytes of main RAM are only compared for equality before and after, so their
    // byte order does not matter here.
    std::memcpy(&frames_before, main_ram, 4);
    extra->reset();
    extra->run_frame(std::vector<std::uint8_t>(19, 0));
    std::uint32_t frames_after = 0;
    std::memcpy(&frames_after, main_ram, 4);
    EXPECT_EQ(frames_before, frames_after);
    // A default adapter accepts every check and offers nothing.
    struct bare : lv::GameAdapter {
        lv::GameInfo game_info() override { return {}; }
        lv::GameFeatures features() override { return {}; }
        lv::ContentRequirements content_requirements() override { return {}; }
        const std::vector<lv::InputAction>& inputs() override { return none; }
        bool load_content(const std::string&, std::string&) override { return false; }
        void reset() override {}
        void run_frame(const std::vector<std::uint8_t>&) override {}
        lv::VideoFrame video_frame() override { return {}; }
        std::size_t read_audio(std::int16_t*, std::size_t) override { return 0; }
        // inputs() returns a reference, so the empty list has to live as long as the object and
        // cannot be a temporary.
        std::vector<lv::InputAction> none;
    } b;
    std::string err;
    EXPECT_TRUE(b.check_content("anything", err));
    EXPECT_FALSE(b.save_state(state));
    EXPECT_TRUE(b.commands().empty());
    lv::InfoRows rows;
    b.system_info(rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(b.read_value("score", r));
    EXPECT_FALSE(r.has_value);
}

// The wrapper's checks, in order, with their messages.
TEST_F(Adapter, SaveStateChecks) {
    // Holding the coin for three frames uses half of its six-frame pulse, so the state is saved
    // with a press still in progress.
    for (int i = 0; i < 3; ++i) a->run_frame(pressed({"p1.coin"}));
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(a->save_state(good));
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(a->save_state(again));
    EXPECT_EQ(good, again);  // saving twice in one frame gives the same bytes
    // The wrapper's header is 48 bytes long and the board's snapshot follows it; the damage rows
    // below rely on that boundary.
    ASSERT_GT(good.size(), 48u);
    EXPECT_EQ(std::memcmp(good.data(), "1SKZ", 4), 0);
    EXPECT_EQ(good[24], 3);  // coin pulse left after three frames of a press
    EXPECT_EQ(good[26], 1);

    struct damage {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        const char* message;
    };
    // Writes a 32-bit header field with its lowest byte first.
    auto put32 = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
    };
    // Every row breaks one thing and leaves what is checked earlier intact, so its message shows
    // which check refused it. For that reason "header only" also sets the field at offset 20 to
    // zero: the length then agrees, and the later checksum and layout check has to catch it. XOR
    // with 1 makes the fingerprint differ from any real value.
    const damage rows[] = {
        {"47 bytes", [](auto& v) { v.resize(47); }, "The save is truncated."},
        {"magic", [&](auto& v) { put32(v, 0, 0x12345678); }, "Not a Zephra Kalvex save state."},
        {"version", [&](auto& v) { put32(v, 4, 2); }, "Save-state format version not supported by this build."},
        {"edition", [&](auto& v) { put32(v, 8, 1); },
         "This save belongs to Zephra Kalvex - Extra Edition, not the selected edition."},
        {"fingerprint", [&](auto& v) { put32(v, 12, board_rom_hash() ^ 1); },
         "The save was made with different ROM files."},
        {"layout", [&](auto& v) { put32(v, 16, 7); }, "The save was made by an incompatible build of the runtime."},
        {"last byte dropped", [](auto& v) { v.pop_back(); }, "The save is truncated or damaged."},
        {"header only",
         [&](auto& v) {
             v.resize(48);
             put32(v, 20, 0);
         },
         "The save is damaged (checksum or layout mismatch)."},
        {"byte in the snapshot", [](auto& v) { v[48 + 1000] ^= 0x40; },
         "The save is damaged (checksum or layout mismatch)."},
    };
    for (const damage& d : rows) {
        std::vector<std::uint8_t> bad = good;
        d.change(bad);
        std::uint8_t* before = nullptr;
        // The snapshot is taken straight from the board and not through the adapter, so an
        // unwanted change shows even if the adapter's own fields stay the same. The buffer belongs
        // to the caller and is freed below.
        std::size_t before_len = board_snapshot(&before);
        EXPECT_FALSE(a->load_state(bad.data(), bad.size())) << d.name;
        EXPECT_EQ(a->last_error(), d.message) << d.name;
        std::uint8_t* after = nullptr;
        std::size_t after_len = board_snapshot(&after);
        EXPECT_TRUE(before_len == after_len && std::memcmp(before, after, before_len) == 0)
            << d.name << ": the machine changed";
        std::free(before);
        std::free(after);
    }

    // A good state restores the machine and the pulse in progress.
    for (int i = 0; i < 4; ++i) a->run_frame(pressed({}));
    ASSERT_TRUE(a->load_state(good.data(), good.size())) << a->last_error();
    // A successful load also clears the error left by the refused ones.
    EXPECT_EQ(a->last_error(), "");
    int coin_frames = 0;
    for (int i = 0; i < 4; ++i) {
        // The coin is held on every frame. If the state did not bring back that the button was
        // already down, the first of these would count as a new press, and the bit would be seen
        // on all four frames.
        a->run_frame(pressed({"p1.coin"}));
        if (input_words[0] & 0x0100) ++coin_frames;
    }
    EXPECT_EQ(coin_frames, 3);  // the rest of the first press, no new pulse while held

    // A state of the original edition offered to the extra edition's adapter.
    auto extra = make_zephra_adapter(1);
    std::string error;
    // This adapter has a set of its own loaded, so the refusal is about the edition and not the
    // "No game is running." of an idle one.
    ASSERT_TRUE(extra->load_content(extra_path, error)) << error;
    EXPECT_FALSE(extra->load_state(good.data(), good.size()));
    EXPECT_EQ(extra->last_error(), "This save belongs to Zephra Kalvex - Original, not the selected edition.");
}

TEST_F(Adapter, FactoryCommandErasesEeprom) {
    // The file name is appended directly to the folder, so the closing slash has to be there.
    std::string folder = dir + "/";
    a->save_persistent(folder);
    std::string message;
    ASSERT_TRUE(a->run_command("factory", message));
    EXPECT_EQ(message, "High scores and settings reset");
    // The command changes only the chip's contents; this second save is what brings them to the
    // file.
    a->save_persistent(folder);
    romgen::Bytes nv = romgen::read_all(folder + "zephrak.nv");
    ASSERT_EQ(nv.size(), 128u);
    // An erased EEPROM reads as all ones, so each of its 128 bytes is 0xFF.
    for (std::uint8_t b : nv) EXPECT_EQ(b, 0xFF);
}

// Two instances may share the file: one whose game changed nothing leaves
// what the other wrote.
TEST_F(Adapter, TheEepromIsWrittenOnlyWhenTheGameChangedIt) {
    const std::string folder = dir + "/shared/";
    std::filesystem::create_directories(folder);
    const std::string nv = folder + "zephrak.nv";
    // Plays the other instance: fills the file with one byte value and returns the same bytes for
    // comparison. The stream is a temporary, so the file is closed before the function returns.
    auto put = [&nv](std::uint8_t fill) {
        std::ofstream(nv, std::ios::binary) << std::string(128, char(fill));
        return romgen::Bytes(128, fill);
    };
    put(0x11);
    a->load_persistent(folder);
    const romgen::Bytes theirs = put(0x22);
    std::string reason;
    // Having nothing to write counts as success, and the 0x22 bytes written since the load stay in
    // place.
    EXPECT_TRUE(a->save_persistent(folder, reason));
    EXPECT_EQ(romgen::read_all(nv), theirs);

    std::string message;
    ASSERT_TRUE(a->run_command("factory", message));
    // The erase differs from the 0x11 that was loaded, so this save does write, over the other
    // instance's bytes.
    EXPECT_TRUE(a->save_persistent(folder, reason));
    EXPECT_EQ(romgen::read_all(nv), romgen::Bytes(128, 0xFF));
    const romgen::Bytes later = put(0x33);
    EXPECT_TRUE(a->save_persistent(folder, reason));
    EXPECT_EQ(romgen::read_all(nv), later) << "written once per change";

    ASSERT_TRUE(a->run_command("factory", message));  // erased again: the same bytes as written
    // A regular file where a folder is expected makes any real write fail, so the success on the
    // next line proves that no write was tried.
    std::ofstream(dir + "/blocked", std::ios::binary) << "x";
    EXPECT_TRUE(a->save_persistent(dir + "/blocked/", reason)) << "nothing changed since the last write";
    // Loading 0x33 makes the erase after it a true change, so the save has to try the blocked path
    // and report why it failed.
    a->load_persistent(folder);  // 0x33
    ASSERT_TRUE(a->run_command("factory", message));
    EXPECT_FALSE(a->save_persistent(dir + "/blocked/", reason));
    EXPECT_EQ(reason, "Not a directory");
}

// An EEPROM file that cannot be used is told at loading and kept beside as
// ".bad" before the first write replaces it; its bytes never reach the chip.
// A file of any size but 128 bytes is moved aside when said, at loading,
// under a name of its own: an earlier backup (the real high scores,
// perhaps) is never replaced.
TEST_F(Adapter, AnUnusableEepromFileIsKeptAsBad) {
    // Returns a maker that writes n copies of c; both are captured by value, since the maker runs
    // long after this call has ended.
    const auto bytes = [](std::size_t n, char c) {
        return [n, c](const std::string& nv) { std::ofstream(nv, std::ios::binary) << std::string(n, c); };
    };
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string why;  // empty: the file is used or there is none
        // Zero where there is no backup file to measure: a folder, a good file or none at all.
        std::uint64_t size;
    };
    // The message gives large sizes in rounded KB: 1000128 / 1024 is about 976.7, shown as 977.
    const Case cases[] = {
        {"short", bytes(64, '\x11'), "64 bytes, 128 expected", 64},
        {"one more", bytes(129, '\x12'), "129 bytes, 128 expected", 129},
        {"huge", bytes(1000128, '\x13'), "977 KB, 128 expected", 1000128},
        {"folder", [](const std::string& nv) { std::filesystem::create_directories(nv + "/inside"); }, "not a file", 0},
        {"good", bytes(128, '\x22'), "", 0},
        {"none", [](const std::string&) {}, "", 0},
    };
    const std::string seed = dir + "/seed/";
    std::filesystem::create_directories(seed);
    std::ofstream(seed + "zephrak.nv", std::ios::binary) << std::string(128, '\x33');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir + "/bad_" + c.name + "/", nv = folder + "zephrak.nv";
        std::filesystem::create_directories(folder);
        // Two rounds over the same folder: the first backup takes the plain ".bad" name, and the
        // second finds it taken and must choose "-2".
        for (const char* kept : {"zephrak.nv.bad", "zephrak.nv-2.bad"}) {
            c.make(nv);
            a->load_persistent(seed);  // so that the factory command below is a change to write
            // A leftover text shows that loading clears the problem when there is none, and does
            // not merely leave it unset.
            std::string problem = "stale";
            a->load_persistent(folder, problem);
            // A good or missing file moves nothing aside, so a second round would have no second
            // name to test.
            if (c.why.empty()) {
                EXPECT_EQ(problem, "");
                break;
            }
            EXPECT_EQ(problem, "zephrak.nv could not be used (" + c.why + "): kept as " + kept +
                                   "; the game starts from factory settings");
            // symlink_status does not follow links, so the check covers the name itself and not
            // something it might point to.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nv))) << "moved when said";
            if (c.size) {
                std::error_code ec;
                EXPECT_EQ(std::filesystem::file_size(folder + kept, ec), c.size);
            }
            std::string message, reason;
            ASSERT_TRUE(a->run_command("factory", message));
            // The first call writes the erased contents; the second has nothing left to write and
            // must still succeed.
            for (int i = 0; i < 2; ++i) EXPECT_TRUE(a->save_persistent(folder, reason)) << reason;
            EXPECT_EQ(romgen::read_all(nv), romgen::Bytes(128, 0xFF));
            // Clears the path for the next round; the "folder" case could not make a directory
            // where a regular file stands.
            std::filesystem::remove(nv);
        }
        // Checked after both rounds: the first backup must still hold its own bytes, untouched by
        // the second.
        if (c.size) {
            EXPECT_EQ(romgen::read_all(folder + "zephrak.nv.bad"),
                      romgen::Bytes(c.size, std::uint8_t(c.size == 64    ? 0x11
                                                         : c.size == 129 ? 0x12
                                                                         : 0x13)));
        }
        if (std::string(c.name) == "folder") {
            // A folder in the file's place is moved whole, with what it contains.
            EXPECT_TRUE(std::filesystem::is_directory(folder + "zephrak.nv.bad/inside"));
        }
        EXPECT_EQ(std::filesystem::exists(folder + "zephrak.nv.bad"), !c.why.empty());
    }
}

// An EEPROM file another program holds at loading (Windows) is no damage:
// it is never set aside, and this run, which started from factory settings,
// never writes over the high scores in it.
TEST_F(Adapter, AnEepromFileHeldByAnotherProgramIsNeverSetAsideNorWrittenOver) {
    if (!zkhost::test::windows()) GTEST_SKIP() << "POSIX files have no share modes";
    const std::string seed = dir + "/held_seed/", folder = dir + "/held/", nv = folder + "zephrak.nv";
    std::filesystem::create_directories(seed);
    std::filesystem::create_directories(folder);
    std::ofstream(seed + "zephrak.nv", std::ios::binary) << std::string(128, '\x44');
    std::ofstream(nv, std::ios::binary) << std::string(128, '\x33');
    a->load_persistent(seed);  // so that the factory command below is a change to write
    std::string why;
    ASSERT_TRUE(zkhost::test::hold_unshared(nv, why)) << why;
    const auto wait = zkhost::busy_retry;
    // The retry hook is global. Twenty tries keep the wait for the held file short, and the old
    // hook is put back straight after the load, before any assertion could leave the test early.
    zkhost::busy_retry = [](int n) { return n < 20; };
    std::string problem;
    a->load_persistent(folder, problem);
    zkhost::busy_retry = wait;
    // The file is free again before the save below, so the refusal there comes from what the
    // adapter remembered at loading and not from the file still being held.
    zkhost::test::release_unshared(nv);
    EXPECT_EQ(problem,
              "zephrak.nv could not be used (in use by another program): not written over; the game "
              "starts from factory settings");
    EXPECT_FALSE(std::filesystem::exists(folder + "zephrak.nv.bad"));
    std::string message, reason;
    ASSERT_TRUE(a->run_command("factory", message));
    // The erase is a change to write, yet the save must fail with a reason, since success would
    // tell the caller that the settings had been stored.
    EXPECT_FALSE(a->save_persistent(folder, reason));
    EXPECT_EQ(reason, "zephrak.nv was in use by another program when the game started and is not written over");
    // The 0x33 bytes from before the load are still there: neither the factory contents nor the
    // seed's 0x44 reached the file.
    EXPECT_EQ(romgen::read_all(nv), romgen::Bytes(128, 0x33));
}

TEST_F(Adapter, AFailedEepromSaveIsReported) {
    // A "folder" that is a regular file cannot hold the EEPROM file, root or not.
    std::string blocker = dir + "/not_a_folder";
    {
        std::FILE* f = std::fopen(blocker.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // This form takes no reason argument, so the failure is read from last_error(). No EEPROM file
    // was loaded here, and the fresh chip's contents still count as something to write; otherwise
    // the save would succeed without trying the path.
    a->save_persistent(blocker + "/");
    EXPECT_EQ(a->last_error(), "Could not write " + blocker + "/zephrak.nv.");
}

}  // namespace
