// Machine lifecycle at the edges: what the two resets clear and keep,
// counters and EEPROM registers holding any value a restored machine may
// bring, and the register dump's exact text.
#include <climits>
#include <string>

#include "board_fixture.h"

// Plants extreme or non-zero values straight into the board's global state, takes one step, and
// compares what is left. The step is a reset, a single frame, one rising clock edge on the EEPROM
// lines, or one call of the register formatter. Since that state outlives a test, the counter,
// EEPROM and register tests end by resetting or restoring what they changed. The unnamed namespace
// keeps the helpers local, which matters because frame_test.cpp defines several of the same names.
BOARD_PROGRAM(frame_counter);

namespace {

struct Memory {
    const char* name;
    std::uint8_t* data;
    std::size_t size;
};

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

// The latches get values that differ from each other and from zero, so a failed check also tells
// which one was left over. The frame count of 99 has to outlast the watchdog reset but not the
// machine reset.
void dirty_machine() {
    for (const Memory& m : memories) std::memset(m.data, 0x5A, m.size);
    io_latch_a = 0x1111;
    io_latch_b = 0x2222;
    reg_4c0000 = 0x33333333;
    watchdog_frames = 77;
    main_cycles = 1234;
    frame_count = 99;
    pending_irqs = 1u << 2 | 1u << 3;
    eeprom.eeprom_words[9] = 0xBEEF;
    eeprom.eeprom_state = 4;
    eeprom.eeprom_cs = eeprom.eeprom_clk = eeprom.eeprom_di = 1;
    eeprom.eeprom_write_disabled = 0;
}

// Leaves out the frame count and the memories, which only the machine reset clears; the test
// checks those after each call.
void expect_common_reset() {
    EXPECT_EQ(io_latch_a, 0);
    EXPECT_EQ(io_latch_b, 0);
    EXPECT_EQ(reg_4c0000, 0u);
    EXPECT_EQ(watchdog_frames, 0);
    EXPECT_EQ(main_cycles, 0);
    EXPECT_EQ(pending_irqs, 0u);
    EXPECT_EQ(eeprom.eeprom_state, 0);
    EXPECT_EQ(eeprom.eeprom_cs + eeprom.eeprom_clk + eeprom.eeprom_di, 0);
    EXPECT_EQ(eeprom.eeprom_write_disabled, 1);
    EXPECT_EQ(eeprom.eeprom_words[9], 0xBEEF);  // contents survive both resets
    EXPECT_EQ(cpu_context.pc, 0x400u);
}

TEST(ReviewBoardReset, MachineResetClearsEveryMemoryAndTheWatchdogResetNone) {
    boot_program(board_frame_counter_bin, board_frame_counter_bin_size);
    dirty_machine();
    watchdog_reset();
    expect_common_reset();
    EXPECT_EQ(frame_count, 99);
    for (const Memory& m : memories) {
        EXPECT_EQ(m.data[0], 0x5A) << m.name;
        EXPECT_EQ(m.data[m.size - 1], 0x5A) << m.name;
    }

    // Needed again because the watchdog reset has already cleared the latches, counters and EEPROM
    // lines.
    dirty_machine();
    board_reset();
    expect_common_reset();
    EXPECT_EQ(frame_count, 0);
    for (const Memory& m : memories) {
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < m.size; ++i) nonzero += m.data[i] != 0;
        EXPECT_EQ(nonzero, 0u) << m.name;
    }
}

// Values a restored machine can hold; counting on from them must stay
// defined and keep the rules (a count at or past 180 resets at frame end).
TEST(ReviewBoardReset, FrameCountersAtTheirLimits) {
    // The frame program never kicks the watchdog, so the results show the frame end's own
    // arithmetic: 179 goes to 180, and 180 or more goes to 0 while the frame count still moves
    // from 5 to 6.
    struct Case {
        std::int32_t watchdog;
        std::int64_t frames;
        std::int32_t watchdog_after;
        std::int64_t frames_after;
    } cases[] = {
        {INT32_MAX, 5, 0, 6},
        {180, 5, 0, 6},
        {179, 5, 180, 6},
        {INT32_MIN, 0, INT32_MIN + 1, 1},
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
    board_reset();
}

TEST(ReviewEeprom, RegistersFromARestoredMachineStayInRange) {
    // Each case must decode like a plain 0x41 with seven bits in. Shifting in a 1 gives 0x83,
    // whose top two bits 10 are READ and whose low six bits are address 3. For 0x7FFFFFC1 the
    // shift gives 0xFFFFFF83, and the low byte is again 0x83. Counts of 9 and 64 are past the
    // eighth bit and must still end the command.
    struct Case {
        const char* name;
        std::int32_t shift_in, bit_count;
        int decoded_state;  // state after one clock with data-in 1
    } cases[] = {
        // 0b10000010 after the shift: READ
        {"opcode bits past the byte", 0x7FFFFFC1, 7, 3},
        {"negative shift register", INT32_MIN + 0x41, 7, 3},
        {"count past the eighth bit", 0x41, 9, 3},
        {"count at the limit", 0x41, 64, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eeprom_reset_lines();
        // Selects with the clock low, so that the later call makes a rising edge. The registers
        // are planted after this, because selecting sets the state itself.
        eeprom_set_lines(0, 1, 0);
        eeprom.eeprom_state = 2;
        eeprom.eeprom_shift_in = c.shift_in;
        eeprom.eeprom_bit_count = c.bit_count;
        eeprom_set_lines(1, 1, 1);
        EXPECT_EQ(eeprom.eeprom_state, c.decoded_state);
        EXPECT_EQ(eeprom.eeprom_address, 3);
        EXPECT_EQ(eeprom.eeprom_bit_count, 0);
    }
    eeprom_reset_lines();
}

TEST(ReviewDiag, RegisterLineText) {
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
    const std::string expect =
        "PC=abcdef SR=a516 D=00000000 11111112 22222224 33333336 44444448 5555555a 6666666c 7777777e "
        "A=00000008 1111111a 2222222c 3333333e 44444450 55555562 66666674 77777786";
    // The full line has to fit, and the result is its length without the terminating zero.
    EXPECT_EQ(format_registers(line, sizeof line), int(expect.size()));
    EXPECT_EQ(std::string(line), expect);
    char shorter[10];
    EXPECT_EQ(format_registers(shorter, sizeof shorter), 9);
    EXPECT_STREQ(shorter, "PC=abcdef");
    // The processor record is global, so the made-up registers must not reach the next test.
    cpu_context = saved;
}

}  // namespace
