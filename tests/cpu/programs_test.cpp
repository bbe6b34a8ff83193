// Assembled programs over moves, addressing modes, branches and loops,
// checked against values computed here, and cycle totals worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "tests/common/cpu_fixture.h"

extern const unsigned char spine_prog_bin[];
extern const std::size_t spine_prog_bin_size;

using namespace testbus;

namespace {

using cputest::C;

// Runs single steps until STOP; returns the summed cost.
long run_to_stop() { return cputest::run_to_stop(2000000).cycles; }

// Independent statement of the sixteen conditions over a CCR value.
bool host_condition(int cc, int ccr) {
    bool c = ccr & 1, v = ccr & 2, z = ccr & 4, n = ccr & 8;
    switch (cc) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
    }
}

u32 src_long(int i) {
    static const u32 src[16] = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10, 0x11121314, 0x15161718,
                                0x191A1B1C, 0x1D1E1F20, 0x80818283, 0x84858687, 0x88898A8B, 0x8C8D8E8F,
                                0xF0F1F2F3, 0xF4F5F6F7, 0xF8F9FAFB, 0xFCFDFEFF};
    return src[i];
}
u32 src_byte(int i) { return (src_long(i / 4) >> (8 * (3 - i % 4))) & 0xFF; }
u32 src_word(int i) { return (src_byte(2 * i) << 8) | src_byte(2 * i + 1); }

u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

}  // namespace

TEST(Programs, MovesAddressingBranchesAndCalls) {
    cputest::boot_program(CPU_TYPE_68EC020, spine_prog_bin, spine_prog_bin_size);
    run_to_stop();
    ASSERT_EQ(peek32(0x10FFC), 0xC0DEC0DEu) << "program did not finish";

    for (int i = 0; i < 16; ++i) EXPECT_EQ(peek32(0x10000 + 4 * i), src_long(i)) << i;
    for (int i = 0; i < 64; ++i) EXPECT_EQ(peek8(0x10040 + i), src_byte(63 - i)) << i;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(peek16(0x10080 + 8 * i), src_word(i + 1)) << i;
        EXPECT_EQ(peek16(0x10080 + 8 * i + 6), src_word(i)) << i;
    }
    EXPECT_EQ(peek32(0x100C0), 0x13579BDFu);
    EXPECT_EQ(peek16(0x100C4), 0x2468u);
    EXPECT_EQ(peek32(0x100C8), 0xA3A3A3A3u);  // post-indexed
    EXPECT_EQ(peek32(0x100CC), 0xC3C3C3C3u);  // pre-indexed
    EXPECT_EQ(peek32(0x100D0), 0xA1A1A1A1u);
    EXPECT_EQ(peek32(0x100D4), 0x5FCu + 0x120 + 8);  // ptrs + bd + index*8
    EXPECT_EQ(peek16(0x100D8), 0x2222u);
    EXPECT_EQ(peek16(0x100DA), 0x1111u);
    EXPECT_EQ(peek8(0x100E0), 0x11u);
    EXPECT_EQ(peek8(0x100E2), 0x22u);
    EXPECT_EQ(peek8(0x100E4), 0x33u);
    EXPECT_EQ(peek8(0x100E6), 0x44u);
    EXPECT_EQ(peek32(0x100E8), 0x2233u);
    EXPECT_EQ(peek32(0x100EC), 0x33441122u);
    EXPECT_EQ(peek32(0x100F0), 0xFFFF8000u);
    EXPECT_EQ(peek32(0x100F4), 0xFFFFFFFDu);
    EXPECT_EQ(peek32(0x10100), fib(15));
    EXPECT_EQ(peek32(0x10104), 0x1234u);
    for (int n = 0; n < 32; ++n) {
        for (int cc = 0; cc < 16; ++cc)
            EXPECT_EQ(peek8(0x10200 + 16 * n + cc), host_condition(cc, n) ? 0xFFu : 0u) << n << " " << cc;
        u32 bits = peek16(0x10400 + 16 * (n + 1));
        for (int cc : {2, 3, 9, 12, 15})
            EXPECT_EQ((bits >> cc) & 1, host_condition(cc, n) ? 1u : 0u) << "Bcc " << n << " " << cc;
    }
    EXPECT_EQ(peek32(0x10108) & 0xFFFF, 96u);
    EXPECT_EQ(peek32(0x1010C), 0x63Au + 4);
}

// Hand-counted totals: MOVEQ, two LEA abs.W, a ten-pass MOVE.L (An)+,(An)+
// DBRA loop, an untaken BNE.W, BSR.W to MOVEM.L save/restore of 15
// registers and RTS.
TEST(Programs, CycleTotalsOfALoopAndASubroutine) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        boot(model, 0x8000, 0x400);
        words(0x400, {0x7009, 0x41F8, 0x1000, 0x43F8, 0x2000, 0x22D8, 0x51C8, 0xFFFC, 0x6600, 0x0002, 0x6100, 0x0006,
                      0x4E72, 0x2700, 0x48E7, 0xFFFE, 0x4CDF, 0x7FFF, 0x4E75});
        // STOP ends the slice: under a single step it uses the whole budget.
        long total = run_to_stop() - 1000000;
        EXPECT_EQ(total, model == CPU_TYPE_68000 ? 630 : 313) << model;
        EXPECT_EQ(C.pc, 0x41Cu - 4 + 4);
        EXPECT_EQ(peek32(0x2024), 0u);
        EXPECT_EQ(C.cpu_regs[15], 0x8000u);

        // The same through cpu_run's budget: it overshoots by at most one instruction.
        boot(model, 0x8000, 0x400);
        words(0x400, {0x7009, 0x41F8, 0x1000, 0x43F8, 0x2000, 0x22D8, 0x51C8, 0xFFFC, 0x6600, 0x0002, 0x6100, 0x0006,
                      0x4E72, 0x2700, 0x48E7, 0xFFFE, 0x4CDF, 0x7FFF, 0x4E75});
        int used = cpu_run(100000);
        EXPECT_EQ(used, 100000);  // STOP consumes the rest of the budget
        EXPECT_EQ(C.stop_state, 1u);
    }
}

// An idle loop (BRA to itself) ends a slice at once.
TEST(Programs, IdleBranchEndsTheSlice) {
    boot(CPU_TYPE_68000, 0x8000, 0x400);
    words(0x400, {0x60FE});
    cycles_left = 25;
    C.prev_pc = 0x400;
    C.pc = 0x402;
    C.opcode = 0x60FE;
    opcode_dispatch[0x60FE]();
    cycles_left -= C.cycle_column[0x60FE];
    EXPECT_EQ(cycles_left, -5);
    // A slice that reaches the loop runs it once and ends below zero.
    EXPECT_EQ(cpu_run(1000), 1010);
    EXPECT_EQ(cycles_left, -10);
}
