// Effective addresses: brief and full index formats per model, memory
// indirection, short absolute addresses and the address mask.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/common/cpu_fixture.h"

using namespace testbus;
using cputest::C;
using cputest::sr;

// ---------------- effective addresses
TEST(EffectiveAddress, IndexBriefAndFull) {
    // MOVE.L (d8,A0,D1.W),D0 = 0x2030 ext
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x2030, 0x10FE});  // D1.W, scale bits 0, disp -2
    C.cpu_regs[8] = 0x5000;
    C.cpu_regs[1] = 0x0001FFFF;
    poke32(0x5000 - 3, 0xAABBCCDD);
    step();
    EXPECT_EQ(C.cpu_regs[0], 0xAABBCCDDu);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x2030, 0x14FE});  // scale x4
    C.cpu_regs[8] = 0x5000;
    C.cpu_regs[1] = 0x0001FFFF;
    poke32(0x5000 - 6, 0x11223344);
    step();
    EXPECT_EQ(C.cpu_regs[0], 0x11223344u);
    // SCC68070 brief format is unscaled
    boot(CPU_TYPE_SCC68070, 0x1000, 0x400);
    words(0x400, {0x2030, 0x14FE});
    C.cpu_regs[8] = 0x5000;
    C.cpu_regs[1] = 0x0001FFFF;
    poke32(0x5000 - 3, 0x55667788);
    step();
    EXPECT_EQ(C.cpu_regs[0], 0x55667788u);
    // full-format word on the 68000 read as brief: no extra words, no extra cycles
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x2030, 0x1130, 0x4E71});
    C.cpu_regs[8] = 0x5000;
    C.cpu_regs[1] = 0;
    poke32(0x5030, 0x99);
    int cost = step();
    EXPECT_EQ(C.pc, 0x404u);
    EXPECT_EQ(C.cpu_regs[0], 0x99u);
    EXPECT_EQ(cost, C.cycle_column[0x2030]);
    // 68EC020 LEA (bd.l,PC) with BS, IS, no indirection: 0x41FB ext 0x01F0? BS=bit7, IS=bit6, bd long=11
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x41FB, 0x01F0, 0x1234, 0x5678});
    cost = step();
    EXPECT_EQ(C.cpu_regs[8], 0x12345678u);
    EXPECT_EQ(cost, C.cycle_column[0x41FB] + 6);
    EXPECT_EQ(C.pc, 0x408u);
}
TEST(EffectiveAddress, PreAndPostIndexed) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    // MOVE.L ([bd.w,A0,D1.L*1],od.w),D0: ext 0x1800|0x100|0x20|0x2 = 0x1922
    words(0x400, {0x2030, 0x1922, 0x0010, 0x0004});
    C.cpu_regs[8] = 0x5000;
    C.cpu_regs[1] = 0x100;
    poke32(0x5110, 0x6000);
    poke32(0x6004, 0xCAFE);
    step();
    EXPECT_EQ(C.cpu_regs[0], 0xCAFEu);
    // post-indexed ([bd,A0],D1,od): selector 110 -> 0x1926
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x2030, 0x1926, 0x0010, 0x0004});
    C.cpu_regs[8] = 0x5000;
    C.cpu_regs[1] = 0x100;
    poke32(0x5010, 0x6000);
    poke32(0x6104, 0xBEEF);
    step();
    EXPECT_EQ(C.cpu_regs[0], 0xBEEFu);
}
TEST(EffectiveAddress, AbsWAndPredecMask) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x3038, 0x8000});  // MOVE.W (0x8000).W,D0
    poke16(0xFF8000, 0x4321);
    step();
    EXPECT_EQ(C.cpu_regs[0] & 0xFFFF, 0x4321u);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x1020});  // MOVE.B -(A0),D0
    C.cpu_regs[8] = 0;
    poke8(0xFFFFFF, 0x5A);
    logging = true;
    step();
    EXPECT_EQ(C.cpu_regs[8], 0xFFFFFFFFu);
    EXPECT_EQ(C.cpu_regs[0] & 0xFF, 0x5Au);
    EXPECT_EQ(log.back().address, 0x00FFFFFFu);
}
