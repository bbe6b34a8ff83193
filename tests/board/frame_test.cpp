// Whole frames with small main-processor programs: interrupts, STOP, the
// watchdog, the input ports and the EEPROM driven by the program.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "board_fixture.h"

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
    set_rom32(0x6C, 0);
    for (int f = 0; f < 4; ++f) board_run_frame(0);
    EXPECT_EQ(ram32(0x400004), 0u);
    EXPECT_EQ(ram32(0x400010), 4u);
    EXPECT_EQ(ram32(0x400000), 4u);
}

TEST(BoardFrame, WatchdogResetsAtTheEndOfThe181stFrameWithoutAKick) {
    boot_program(board_watchdog_bin, board_watchdog_bin_size);
    for (int f = 0; f < 180; ++f) board_run_frame(0);
    EXPECT_EQ(watchdog_frames, 180);
    EXPECT_EQ(ram32(0x400008), 1u);
    board_run_frame(0);
    EXPECT_EQ(watchdog_frames, 0);
    EXPECT_EQ(cpu_context.pc, 0x400u);  // both processors reset
    EXPECT_EQ(cpu_context.int_mask, 0x700u);
    EXPECT_EQ(main_cycles, 0);
    EXPECT_EQ(frame_count, 181);         // the count goes on
    EXPECT_EQ(ram32(0x400000), 181u);    // RAM is kept
    board_run_frame(0);
    EXPECT_EQ(ram32(0x400008), 2u);
    EXPECT_EQ(frame_count, 182);
    board_reset();
    EXPECT_EQ(frame_count, 0);
    EXPECT_EQ(ram32(0x400008), 0u);
}

TEST(BoardFrame, AKickStartsTheWatchdogCountAgain) {
    boot_program(board_watchdog_bin, board_watchdog_bin_size);
    set_ram32(0x400014, 1);  // kick every frame
    for (int f = 0; f < 400; ++f) board_run_frame(0);
    EXPECT_EQ(ram32(0x400008), 1u);
    EXPECT_EQ(watchdog_frames, 1);

    boot_program(board_watchdog_bin, board_watchdog_bin_size);
    for (int f = 0; f < 100; ++f) board_run_frame(0);
    set_ram32(0x400014, 2);  // one kick, in frame 101
    board_run_frame(0);
    EXPECT_EQ(watchdog_frames, 1);
    while (frame_count < 280) board_run_frame(0);
    EXPECT_EQ(watchdog_frames, 180);
    board_run_frame(0);
    EXPECT_EQ(watchdog_frames, 0);
    board_run_frame(0);
    EXPECT_EQ(ram32(0x400008), 2u);
}

TEST(BoardFrame, ProgramReadsTheInputPorts) {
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
        EXPECT_EQ(main_ram[0x120], c.long0 >> 24);
        EXPECT_EQ(main_ram[0x121], c.long0 >> 24);
        EXPECT_EQ(ram16(0x400122), c.long0 & 0xFFFF);
        EXPECT_EQ(ram16(0x400124), c.long4 & 0xFFFF);
    }
}

TEST(BoardFrame, ProgramDrivesTheEeprom) {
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
        EXPECT_EQ(cpu_context.stop_state, 1u);
        EXPECT_EQ(ram16(0x400022), std::uint16_t(0xA000 + c.read_address * 0x0111));
        EXPECT_EQ(eeprom.eeprom_words[c.write_address], c.value);
        EXPECT_EQ(ram16(0x400028), c.value);
        EXPECT_EQ(eeprom.eeprom_write_disabled, 1);
        EXPECT_EQ(eeprom.eeprom_state, 0);
    }
}

TEST(BoardFrame, FramesAndResetsBeforeAnyLoadAreSafe) {
    core_init_once();
    std::memset(program_rom, 0, sizeof program_rom);
    dispatch_install_table(nullptr);
    board_run_frame(0);
    board_reset();
    board_run_frame(0);
    board_run_frame(1);
    ASSERT_NE(board_framebuffer(), nullptr);
    EXPECT_EQ(frame_count, 2);
}

TEST(BoardDiag, TraceWritesTheInterpretedProgramCountersOfChosenFrames) {
    if (rc_trace != -1) GTEST_SKIP() << "the trace switches are read once per process";
    std::string out = std::string("/tmp/board_trace_") + std::to_string(getpid()) + ".txt";
    setenv("RC_TRACE", "1", 1);
    setenv("TRACE_FRAMES", "1-1", 1);
    setenv("TRACE_OUT", out.c_str(), 1);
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
        if (line.rfind("000416 ", 0) == 0) handler = true;
    }
    EXPECT_GT(lines, 4);
    EXPECT_TRUE(handler);
    char regs[256];
    int n = format_registers(regs, sizeof regs);
    EXPECT_EQ(n, int(std::strlen(regs)));
    EXPECT_EQ(std::string(regs).rfind("PC=000", 0), 0u);
    std::remove(out.c_str());
    unsetenv("RC_TRACE");
}

TEST(BoardDiag, CoverageMapLoadsMarksAndSavesEvenAddresses) {
    std::string path = std::string("/tmp/board_coverage_") + std::to_string(getpid()) + ".txt";
    {
        std::ofstream f(path);
        f << "2000\n400\n1ffffe\nzz\n500\n";  // reading stops at the first non-number
    }
    coverage_load(path.c_str());
    ASSERT_NE(coverage_map, nullptr);
    // The empty table sends every instruction through the unknown-entry path.
    boot_program(board_frame_counter_bin, board_frame_counter_bin_size);
    board_run_frame(0);
    coverage_save();
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    auto has = [&](const char* l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("1ffffe"));
    EXPECT_TRUE(has("002000"));
    EXPECT_TRUE(has("000400"));  // loaded, and run
    EXPECT_TRUE(has("000416"));  // the level-2 handler, run
    EXPECT_FALSE(has("000500"));
    std::remove(path.c_str());
}

}  // namespace
