// Whole frames with small main-processor programs: interrupts, STOP, the
// watchdog, the input ports and the EEPROM driven by the program; what the
// two resets clear and keep, counters at their limits, and the diagnostics.

#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include "board_fixture.h"
#include "host/process.h"
#include "host/spawn.h"

// Boots small programs on the emulated board, runs whole frames, and judges them by the counters
// and results they leave in main RAM from 0x400000 up. Processor, memories, EEPROM and frame
// counters are globals shared by the tests, so a program test calls boot_program first, then
// plants its inputs, and only then runs frames. The reset tests instead fill that global state
// with non-zero values and check which parts each of the two resets clears. The diagnostic tests
// drive the trace and coverage output through environment variables and temporary files, and the
// register line through a hand-filled cpu_context.
BOARD_PROGRAM(frame_counter);
BOARD_PROGRAM(watchdog);
BOARD_PROGRAM(input_ports);
BOARD_PROGRAM(eeprom_driver);

namespace {

TEST(BoardFrame, StoppedProgramGetsBothInterruptsEveryFrame) {
    boot_program(board_frame_counter_bin, board_frame_counter_bin_size);
    for (int f = 1; f <= 10; ++f) {
        board_run_frame(0);
        EXPECT_EQ(ram32(0x400000), std::uint32_t(f));
        EXPECT_EQ(ram32(0x400004), std::uint32_t(f));
        // The stopped processor idles up to the frame's end: no overshoot.
        EXPECT_EQ(main_cycles, 0);
    }
    // The program adds one here each time it starts, so 1 shows that no reset came in the ten
    // frames.
    EXPECT_EQ(ram32(0x400008), 1u);
    EXPECT_EQ(ram32(0x40000C), 19u);  // twice a frame, once in the first (level 2 came before STOP)
    EXPECT_EQ(frame_count, 10);
    EXPECT_EQ(ram32(0x400010), 0u);

    // The same in the interpreter-only loop.
    boot_program(board_frame_counter_bin, board_frame_counter_bin_size);
    for (int f = 0; f < 5; ++f) board_run_frame(1);
    EXPECT_EQ(ram32(0x400000), 5u);
    EXPECT_EQ(ram32(0x400004), 5u);
}

TEST(BoardFrame, AnEmptyVectorSendsTheInterruptToVector15) {
    boot_program(board_frame_counter_bin, board_frame_counter_bin_size);
    // Address 0x6C is vector 27 (27 * 4), the level 3 autovector. With it zero, the four level 3
    // interrupts are counted at 0x400010 instead of 0x400004, while level 2 still reaches its own
    // handler.
    set_rom32(0x6C, 0);
    for (int f = 0; f < 4; ++f) board_run_frame(0);
    EXPECT_EQ(ram32(0x400004), 0u);
    EXPECT_EQ(ram32(0x400010), 4u);
    EXPECT_EQ(ram32(0x400000), 4u);
}

TEST(BoardFrame, WatchdogResetsAtTheEndOfThe181stFrameWithoutAKick) {
    boot_program(board_watchdog_bin, board_watchdog_bin_size);
    for (int f = 0; f < 180; ++f) board_run_frame(0);
    // A count of 180 is still allowed to stand. Only a frame that ends with the count already at
    // 180 resets, which is frame 181.
    EXPECT_EQ(watchdog_frames, 180);
    EXPECT_EQ(ram32(0x400008), 1u);
    board_run_frame(0);
    EXPECT_EQ(watchdog_frames, 0);
    EXPECT_EQ(cpu_context.pc, 0x400u);  // both processors reset
    EXPECT_EQ(cpu_context.int_mask, 0x700u);
    EXPECT_EQ(main_cycles, 0);
    EXPECT_EQ(frame_count, 181);       // the count goes on
    EXPECT_EQ(ram32(0x400000), 181u);  // RAM is kept
    // The reset fell at the end of the frame, so the program starts again only in this one. Its
    // start count goes from 1 to 2 because the watchdog reset left RAM alone.
    board_run_frame(0);
    EXPECT_EQ(ram32(0x400008), 2u);
    EXPECT_EQ(frame_count, 182);
    // Unlike the watchdog reset, the machine reset also clears RAM and the frame count.
    board_reset();
    EXPECT_EQ(frame_count, 0);
    EXPECT_EQ(ram32(0x400008), 0u);
}

TEST(BoardFrame, AKickStartsTheWatchdogCountAgain) {
    boot_program(board_watchdog_bin, board_watchdog_bin_size);
    set_ram32(0x400014, 1);  // kick every frame
    for (int f = 0; f < 400; ++f) board_run_frame(0);
    EXPECT_EQ(ram32(0x400008), 1u);
    // The kick clears the count during the frame and the frame's end adds one, so a program that
    // kicks every frame is seen at 1, not 0.
    EXPECT_EQ(watchdog_frames, 1);

    boot_program(board_watchdog_bin, board_watchdog_bin_size);
    for (int f = 0; f < 100; ++f) board_run_frame(0);
    set_ram32(0x400014, 2);  // one kick, in frame 101
    board_run_frame(0);
    EXPECT_EQ(watchdog_frames, 1);
    while (frame_count < 280) board_run_frame(0);
    // The count was 1 after frame 101, and the 179 frames up to frame 280 bring it to 180. Frame
    // 281 then resets, and the new start shows in frame 282.
    EXPECT_EQ(watchdog_frames, 180);
    board_run_frame(0);
    EXPECT_EQ(watchdog_frames, 0);
    board_run_frame(0);
    EXPECT_EQ(ram32(0x400008), 2u);
}

TEST(BoardFrame, ProgramReadsTheInputPorts) {
    // Inputs are active low: a pressed one reads as 0. For p1 = 0x0090 two bits are set, and two
    // bits drop out of the first long: 0xFFFFFFFF becomes 0xFFFFEFFE. The coin bits appear in both
    // upper bytes, as in 0xEFEF and 0xDFDF.
    struct Case {
        std::uint16_t p1, p2;
        std::uint32_t long0, long4;
    } cases[] = {
        {0x0000, 0x0000, 0xFFFFFFFF, 0x0000FFFF},
        {0x0090, 0x0000, 0xFFFFEFFE, 0x0000FFFF},
        {0x0105, 0x0280, 0xEFEFDDFF, 0x0000FFFA},  // coin 1, P1 up+left; P2 start, service
        {0x0000, 0x0148, 0xDFDFFFBF, 0x0000FF7F},  // coin 2, P2 right, P2 button C
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.p1 << " " << c.p2);
        boot_program(board_input_ports_bin, board_input_ports_bin_size);
        input_words[0] = c.p1;
        input_words[1] = c.p2;
        board_run_frame(0);
        EXPECT_EQ(ram32(0x400100), c.long0);
        EXPECT_EQ(ram32(0x400104), c.long4);
        EXPECT_EQ(ram32(0x400108), 0xFFFF0000u);
        EXPECT_EQ(ram32(0x40010C), 0xFFFF0000u);
        EXPECT_EQ(ram32(0x400110), 0xFFFFFFFFu);
        EXPECT_EQ(ram32(0x400114), 0x0000FFFFu);
        EXPECT_EQ(ram32(0x400118), 0xFFFFFFFFu);
        EXPECT_EQ(ram32(0x40011C), 0xFFFFFFFFu);
        // Narrower results have to agree with the long ones: 0xEFEFDDFF gives the bytes 0xEF and
        // 0xEF and the word 0xDDFF. Both byte checks can use the top byte because the two upper
        // bytes are equal.
        EXPECT_EQ(main_ram[0x120], c.long0 >> 24);
        EXPECT_EQ(main_ram[0x121], c.long0 >> 24);
        EXPECT_EQ(ram16(0x400122), c.long0 & 0xFFFF);
        EXPECT_EQ(ram16(0x400124), c.long4 & 0xFFFF);
    }
}

TEST(BoardFrame, ProgramDrivesTheEeprom) {
    // The addresses cover both ends of the 64 words, for reading and for writing. Reading word 5
    // must give 0xA000 + 5 * 0x0111 = 0xA555.
    struct Case {
        std::uint16_t read_address, write_address, value;
    } cases[] = {{5, 9, 0xBEEF}, {63, 0, 0x0001}, {0, 63, 0x8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read_address);
        boot_program(board_eeprom_driver_bin, board_eeprom_driver_bin_size);
        for (int i = 0; i < 64; ++i) eeprom.eeprom_words[i] = std::uint16_t(0xA000 + i * 0x0111);
        set_ram16(0x400020, c.read_address);
        set_ram16(0x400024, c.write_address);
        set_ram16(0x400026, c.value);
        board_run_frame(0);
        board_run_frame(0);
        // The program has to be in STOP by now; otherwise the results below could be those of an
        // unfinished run.
        EXPECT_EQ(cpu_context.stop_state, 1u);
        EXPECT_EQ(ram16(0x400022), std::uint16_t(0xA000 + c.read_address * 0x0111));
        EXPECT_EQ(eeprom.eeprom_words[c.write_address], c.value);
        // The value as the program itself read it back over the serial lines, besides the direct
        // look at the word above.
        EXPECT_EQ(ram16(0x400028), c.value);
        // The word did change, so writes were enabled for a time; the program has to switch them
        // off again before it stops.
        EXPECT_EQ(eeprom.eeprom_write_disabled, 1);
        EXPECT_EQ(eeprom.eeprom_state, 0);
    }
}

TEST(BoardFrame, FramesAndResetsBeforeAnyLoadAreSafe) {
    core_init_once();
    // With a zeroed ROM the vectors are zero too, and the null table leaves no translated code to
    // run, so the frames start from nothing a program has set up.
    std::memset(program_rom, 0, sizeof program_rom);
    dispatch_install_table(nullptr);
    board_run_frame(0);
    board_reset();
    board_run_frame(0);
    board_run_frame(1);
    ASSERT_NE(board_framebuffer(), nullptr);
    // The reset after the first frame set the count back to 0, so only the last two frames are
    // counted.
    EXPECT_EQ(frame_count, 2);
}

TEST(BoardDiag, TraceWritesTheInterpretedProgramCountersOfChosenFrames) {
    if (rc_trace != -1) GTEST_SKIP() << "the trace switches are read once per process";
    std::string out =
        (std::filesystem::temp_directory_path() / ("board_trace_" + std::to_string(zkhost::process_id()) + ".txt"))
            .string();
    // The switches have to be in the environment before the first boot and frame, since they are
    // read only once per process.
    zkhost::set_env("RC_TRACE", "1");
    zkhost::set_env("TRACE_FRAMES", "1-1");
    zkhost::set_env("TRACE_OUT", out);
    boot_program(board_frame_counter_bin, board_frame_counter_bin_size);
    for (int f = 0; f < 3; ++f) board_run_frame(0);
    std::ifstream in(out);
    std::string line;
    int lines = 0;
    bool handler = false;
    const std::regex format("[0-9a-f]{6} [0-9]+");
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_TRUE(std::regex_match(line, format)) << line;
        // With a start position of 0, rfind matches only at the beginning of the line. 000416 is
        // the address of the level 2 handler, so the trace must cover interrupt code as well.
        if (line.rfind("000416 ", 0) == 0) handler = true;
    }
    EXPECT_GT(lines, 4);
    EXPECT_TRUE(handler);
    char regs[256];
    // The return value is the length of the text without its terminating zero.
    int n = format_registers(regs, sizeof regs);
    EXPECT_EQ(n, int(std::strlen(regs)));
    EXPECT_EQ(std::string(regs).rfind("PC=000", 0), 0u);
    std::remove(out.c_str());
    zkhost::unset_env("RC_TRACE");
}

TEST(BoardDiag, CoverageMapLoadsMarksAndSavesEvenAddresses) {
    std::string path =
        (std::filesystem::temp_directory_path() / ("board_coverage_" + std::to_string(zkhost::process_id()) + ".txt"))
            .string();
    {
        std::ofstream f(path);
        f << "2000\n400\n1ffffe\nzz\n500\n";  // reading stops at the first non-number
    }
    coverage_load(path.c_str());
    ASSERT_NE(coverage_map, nullptr);
    // The empty table sends every instruction through the unknown-entry path.
    boot_program(board_frame_counter_bin, board_frame_counter_bin_size);
    board_run_frame(0);
    // Takes no path: the map goes back to the file that coverage_load was given, so the lines read
    // below are the loaded marks together with those of the run.
    coverage_save();
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Addresses are written as six hex digits with leading zeros, so sorting as text is the same
    // as sorting by number.
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    auto has = [&](const char* l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("1ffffe"));
    EXPECT_TRUE(has("002000"));
    EXPECT_TRUE(has("000400"));  // loaded, and run
    EXPECT_TRUE(has("000416"));  // the level-2 handler, run
    EXPECT_FALSE(has("000500"));
    std::remove(path.c_str());
}

// ---- resets and counters

struct Memory {
    const char* name;
    std::uint8_t* data;
    std::size_t size;
};

// One table serves both the filling and the checking, so a memory added here is covered by both
// resets. The sizes come from sizeof, which needs the real arrays and not pointers to them.
const Memory memories[] = {
    {"main", main_ram, sizeof main_ram},
    {"palette", palette_ram, sizeof palette_ram},
    {"sprite", sprite_ram, sizeof sprite_ram},
    {"playfield", playfield_ram, sizeof playfield_ram},
    {"text", text_ram, sizeof text_ram},
    {"char", char_ram, sizeof char_ram},
    {"line", line_ram, sizeof line_ram},
    {"pivot", pivot_ram, sizeof pivot_ram},
    {"shared", shared_ram, sizeof shared_ram},
    {"video a", reinterpret_cast<std::uint8_t*>(video_regs_a), sizeof video_regs_a},
    {"video b", reinterpret_cast<std::uint8_t*>(video_regs_b), sizeof video_regs_b},
};

// Gives everything the resets deal with a value other than its reset value, so that a missed clear
// shows. The EEPROM is left in mid-command with its lines high and writes enabled.
void dirty_machine() {
    for (const Memory& m : memories) std::memset(m.data, 0x5A, m.size);
    std::memset(&glue, 0x5A, sizeof glue);
    watchdog_frames = 77;
    main_cycles = 1234;
    frame_count = 99;
    pending_irqs = 1u << 2 | 1u << 3;
    eeprom.eeprom_words[9] = 0xBEEF;
    eeprom.eeprom_state = 4;
    eeprom.eeprom_cs = eeprom.eeprom_clk = eeprom.eeprom_di = 1;
    eeprom.eeprom_write_disabled = 0;
}

// Holds what is true after either reset. The frame count and the memories are left to the caller,
// because there the two resets differ.
void expect_common_reset() {
    // Both resets clear every glue register, whatever the struct holds.
    static_assert(std::has_unique_object_representations_v<Glue>, "compared byte by byte");
    // Comparing bytes is sound only because the assertion above rules out padding, whose content
    // would be unspecified.
    const Glue cleared{};
    EXPECT_EQ(std::memcmp(&glue, &cleared, sizeof glue), 0);
    EXPECT_EQ(watchdog_frames, 0);
    EXPECT_EQ(main_cycles, 0);
    EXPECT_EQ(pending_irqs, 0u);
    EXPECT_EQ(eeprom.eeprom_state, 0);
    EXPECT_EQ(eeprom.eeprom_cs + eeprom.eeprom_clk + eeprom.eeprom_di, 0);
    EXPECT_EQ(eeprom.eeprom_write_disabled, 1);
    EXPECT_EQ(eeprom.eeprom_words[9], 0xBEEF);  // contents survive both resets
    EXPECT_EQ(cpu_context.pc, 0x400u);
}

TEST(BoardReset, MachineResetClearsEveryMemoryAndTheWatchdogResetNone) {
    boot_program(board_frame_counter_bin, board_frame_counter_bin_size);
    dirty_machine();
    watchdog_reset();
    expect_common_reset();
    EXPECT_EQ(frame_count, 99);
    for (const Memory& m : memories) {
        EXPECT_EQ(m.data[0], 0x5A) << m.name;
        EXPECT_EQ(m.data[m.size - 1], 0x5A) << m.name;
    }

    // The first reset cleared the registers and counters, so they are dirtied again; otherwise the
    // second reset could pass without doing anything.
    dirty_machine();
    board_reset();
    expect_common_reset();
    EXPECT_EQ(frame_count, 0);
    for (const Memory& m : memories) {
        // Counting first gives one failure per memory instead of one for each byte.
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < m.size; ++i) nonzero += m.data[i] != 0;
        EXPECT_EQ(nonzero, 0u) << m.name;
    }
}

// Values a restored machine can hold; counting on from them must stay
// defined and keep the rules (a count at or past 180 resets at frame end).
TEST(BoardReset, FrameCountersAtTheirLimits) {
    // The limit is compared before counting on, so INT32_MAX resets to 0 and never overflows,
    // while 179 becomes 180 and stays. A negative count simply goes up by one. The frame count
    // wraps from INT64_MAX to INT64_MIN, which plain signed addition would leave undefined.
    struct Case {
        std::int32_t watchdog;
        std::int64_t frames;
        std::int32_t watchdog_after;
        std::int64_t frames_after;
    } cases[] = {
        {INT32_MAX, 5, 0, 6},         {180, 5, 0, 6}, {179, 5, 180, 6}, {INT32_MIN, 0, INT32_MIN + 1, 1},
        {0, INT64_MAX, 1, INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watchdog);
        boot_program(board_frame_counter_bin, board_frame_counter_bin_size);
        watchdog_frames = c.watchdog;
        frame_count = c.frames;
        board_run_frame(0);
        EXPECT_EQ(watchdog_frames, c.watchdog_after);
        EXPECT_EQ(frame_count, c.frames_after);
    }
    // The last case leaves the frame count at INT64_MIN; later tests share these globals.
    board_reset();
}

TEST(BoardDiag, RegisterLineText) {
    core_init_once();
    cpu_record saved = cpu_context;
    cpu_record& c = cpu_context;
    c.pc = 0x01ABCDEF;  // only the 24-bit address is shown
    c.trace1 = 0x8000;
    c.trace0 = 0;
    c.supervisor = 4;
    c.master = 0;
    c.int_mask = 0x500;
    c.flag_x = 0x100;
    c.flag_n = 0;
    c.flag_not_z = 0;
    c.flag_v = 0x80;
    c.flag_c = 0;
    for (int i = 0; i < 16; ++i) c.cpu_regs[i] = 0x11111111u * std::uint32_t(i & 7) + std::uint32_t(i);
    char line[256];
    // SR is put together from separate fields: 0x8000 trace, 0x2000 from supervisor 4, 0x0500
    // mask, 0x10 from flag_x, 0x04 because flag_not_z is 0, and 0x02 from flag_v 0x80. Together
    // they make a516.
    const std::string expect =
        "PC=abcdef SR=a516 D=00000000 11111112 22222224 33333336 44444448 5555555a 6666666c 7777777e "
        "A=00000008 1111111a 2222222c 3333333e 44444450 55555562 66666674 77777786";
    EXPECT_EQ(format_registers(line, sizeof line), int(expect.size()));
    EXPECT_EQ(std::string(line), expect);
    char shorter[10];
    // Room for nine characters and the terminating zero. The result counts what was written, not
    // the full length that snprintf would report.
    EXPECT_EQ(format_registers(shorter, sizeof shorter), 9);
    EXPECT_STREQ(shorter, "PC=abcdef");
    cpu_context = saved;
}

}  // namespace
