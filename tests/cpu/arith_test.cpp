// ADD/SUB/CMP/TST/NEG/CLR/EXT families: flag words, operand order on the
// bus, model gating and table costs.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/common/cpu_fixture.h"

namespace {

using testbus::access;

// Extension words start at 0x402, which the expected fetches and the PC-relative operands below
// rely on.
constexpr u32 code = 0x400;
// Exception frames grow down from here, clear of the code and of the operands the cases place.
constexpr u32 ssp = 0x8000;

using cputest::a;
using cputest::d;
using cputest::flags;
using cputest::set_flags;
using flags5 = cputest::flag_words;

// Garbage around the flag bits: X set is 0x300 and X clear 0x2FF, so a
// reader that looks at anything but bit 8 of flag_x goes wrong.
constexpr u32 XS = 0x300, XC = 0x2FF;
// A filler for flag words: where an instruction must write the word it shows a missed write, and
// where it must not it shows a stray one.
constexpr u32 junk = 0x5A5A5A5A;

// Memory is zeroed each time, so an operand that a case does not set reads as 0.
void boot(int model) { testbus::boot(model, ssp, code); }

// ---------------------------------------------------------------------------
// Register forms: result, all five flag words and cost on both models.

struct reg_case {
    const char* what;
    // A single opcode word suffices: these forms have no extension words.
    u16 op;
    u32 d0, d1;
    u32 x, nz;  // incoming flag_x and flag_not_z
    u32 r;      // D0 after
    flags5 f;   // every flag word after
    // Expected costs for the 68000 and the 68EC020.
    int c000, c020;
};

// Flag words are listed as X, N, not-Z, V, C and hold raw intermediates, not 0 or 1. Bit 8 of X
// and C is the carry, bit 7 of N and V the sign or overflow, and not-Z is zero when Z is set. For
// add.w 7fff+1 the sum 0x8000 shifted right by 8 gives N and C as 0x80: negative, with bit 8 clear
// and so no carry. Long forms have no ninth bit to shift down, so ~0+1 builds its carry word 0x1FF
// from the operands and the result.
const reg_case reg_cases[] = {
    // ADD
    {"add.b carry into bit 8", 0xD001, 0x12345680, 0x80, XC, 1, 0x12345600, {0x100, 0x100, 0, 0x180, 0x100}, 4, 2},
    {"add.w 7fff+1", 0xD041, 0xAAAA7FFF, 1, XC, 1, 0xAAAA8000, {0x80, 0x80, 0x8000, 0x80, 0x80}, 4, 2},
    {"add.l ~0+1", 0xD081, 0xFFFFFFFF, 1, XC, 1, 0, {0x1FF, 0, 0, 0, 0x1FF}, 6, 2},
    {"add.l signed overflow",
     0xD081,
     0x7FFFFFFF,
     0x7FFFFFFF,
     XS,
     0,
     0xFFFFFFFE,
     {0xFF, 0xFF, 0xFFFFFFFE, 0x80, 0xFF},
     6,
     2},
    {"add.l two minima", 0xD081, 0x80000000, 0x80000000, XC, 1, 0, {0x100, 0, 0, 0x80, 0x100}, 6, 2},
    {"add.l d0,d0 doubles", 0xD080, 0x40000001, 0, XC, 0, 0x80000002, {0x80, 0x80, 0x80000002, 0xC0, 0x80}, 6, 2},
    // ADDX: carry in, and Z only ever cleared
    {"addx.b carry keeps z set", 0xD101, 0xFF, 0, XS, 0, 0, {0x100, 0x100, 0, 0x100, 0x100}, 4, 2},
    {"addx.b carry keeps z clear", 0xD101, 0xFF, 0, XS, 7, 0, {0x100, 0x100, 7, 0x100, 0x100}, 4, 2},
    {"addx.w", 0xD141, 0x1234, 0x4321, XS, 0, 0x5556, {0x55, 0x55, 0x5556, 0x06, 0x55}, 4, 2},
    {"addx.l carry through", 0xD181, 0xFFFFFFFF, 0, XS, 0, 0, {0x1FF, 0, 0, 0, 0x1FF}, 8, 2},
    {"addx.l x clear", 0xD181, 0xFFFFFFFF, 0, XC, 0, 0xFFFFFFFF, {0, 0xFF, 0xFFFFFFFF, 0, 0}, 8, 2},
    // SUB
    {"sub.b borrow",
     0x9001,
     0xCAFE0010,
     0x20,
     XC,
     1,
     0xCAFE00F0,
     {0xFFFFFFF0, 0xFFFFFFF0, 0xF0, 0x20, 0xFFFFFFF0},
     4,
     2},
    {"sub.w 8000-1", 0x9041, 0x8000, 1, XS, 1, 0x7FFF, {0x7F, 0x7F, 0x7FFF, 0x80, 0x7F}, 4, 2},
    {"sub.l 0-1", 0x9081, 0, 1, XC, 1, 0xFFFFFFFF, {0x1FF, 0xFF, 0xFFFFFFFF, 0, 0x1FF}, 6, 2},
    {"sub.l minimum-1", 0x9081, 0x80000000, 1, XS, 1, 0x7FFFFFFF, {0xFF, 0x7F, 0x7FFFFFFF, 0x80, 0xFF}, 6, 2},
    // SUBX
    {"subx.b 0-0-1", 0x9101, 0, 0, XS, 0, 0xFF, {0xFFFFFFFF, 0xFFFFFFFF, 0xFF, 0, 0xFFFFFFFF}, 4, 2},
    {"subx.b zero keeps z set", 0x9101, 5, 4, XS, 0, 0, {0, 0, 0, 1, 0}, 4, 2},
    {"subx.b zero keeps z clear", 0x9101, 5, 4, XS, 0x77, 0, {0, 0, 0x77, 1, 0}, 4, 2},
    {"subx.l borrow through", 0x9181, 0, 0xFFFFFFFF, XS, 0, 0, {0x1FF, 0, 0, 0, 0x1FF}, 8, 2},
    // CMP: no result, X kept
    {"cmp.b lower", 0xB001, 0x10, 0x20, XS, 1, 0x10, {XS, 0xFFFFFFF0, 0xF0, 0x20, 0xFFFFFFF0}, 4, 2},
    {"cmp.w equal", 0xB041, 0xFFFF1234, 0x1234, XC, 1, 0xFFFF1234, {XC, 0, 0, 0, 0}, 4, 2},
    {"cmp.l overflow", 0xB081, 0x80000000, 1, XC, 1, 0x80000000, {XC, 0x7F, 0x7FFFFFFF, 0x80, 0xFF}, 6, 2},
    // NEG / NEGX
    {"neg.b 80", 0x4400, 0x11111180, 0, XC, 1, 0x11111180, {0xFFFFFF80, 0xFFFFFF80, 0x80, 0x80, 0xFFFFFF80}, 4, 2},
    {"neg.w 0", 0x4440, 0xABCD0000, 0, XS, 1, 0xABCD0000, {0, 0, 0, 0, 0}, 4, 2},
    {"neg.l 1", 0x4480, 1, 0, XC, 0, 0xFFFFFFFF, {0x1FF, 0xFF, 0xFFFFFFFF, 0, 0x1FF}, 6, 2},
    {"neg.l minimum", 0x4480, 0x80000000, 0, XC, 0, 0x80000000, {0x100, 0x80, 0x80000000, 0x80, 0x100}, 6, 2},
    {"negx.b 0 x set", 0x4000, 0, 0, XS, 0, 0xFF, {0xFFFFFFFF, 0xFFFFFFFF, 0xFF, 0, 0xFFFFFFFF}, 4, 2},
    {"negx.b 0 x clear z set", 0x4000, 0, 0, XC, 0, 0, {0, 0, 0, 0, 0}, 4, 2},
    {"negx.b 0 x clear z clear", 0x4000, 0, 0, XC, 9, 0, {0, 0, 9, 0, 0}, 4, 2},
    {"negx.b 80 x set", 0x4000, 0x80, 0, XS, 0, 0x7F, {0xFFFFFF7F, 0xFFFFFF7F, 0x7F, 0, 0xFFFFFF7F}, 4, 2},
    {"negx.l 0 x set", 0x4080, 0, 0, XS, 0, 0xFFFFFFFF, {0x1FF, 0xFF, 0xFFFFFFFF, 0, 0x1FF}, 6, 2},
    // CLR, EXT, TST: X kept, V and C cleared
    {"clr.b", 0x4200, 0x12345678, 0, XS, 1, 0x12345600, {XS, 0, 0, 0, 0}, 4, 2},
    {"clr.w", 0x4240, 0x12345678, 0, XC, 1, 0x12340000, {XC, 0, 0, 0, 0}, 4, 2},
    {"clr.l", 0x4280, 0x12345678, 0, XS, 1, 0, {XS, 0, 0, 0, 0}, 6, 2},
    {"ext.w negative", 0x4880, 0x123400F0, 0, XS, 0, 0x1234FFF0, {XS, 0x1234FF, 0xFFF0, 0, 0}, 4, 4},
    {"ext.w zero", 0x4880, 0x56781200, 0, XC, 1, 0x56780000, {XC, 0x567800, 0, 0, 0}, 4, 4},
    {"ext.l", 0x48C0, 0x00008000, 0, XS, 0, 0xFFFF8000, {XS, 0xFF, 0xFFFF8000, 0, 0}, 4, 4},
    {"tst.b", 0x4A00, 0x00000180, 0, XS, 0, 0x180, {XS, 0x80, 0x80, 0, 0}, 4, 2},
    {"tst.w zero", 0x4A40, 0x00010000, 0, XC, 1, 0x10000, {XC, 0, 0, 0, 0}, 4, 2},
    {"tst.l", 0x4A80, 0x80000000, 0, XS, 0, 0x80000000, {XS, 0x80, 0x80000000, 0, 0}, 4, 2},
};

TEST(ArithRegister, ResultFlagWordsAndCost) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        for (const reg_case& t : reg_cases) {
            SCOPED_TRACE(std::string(t.what) + " on model " + std::to_string(model));
            boot(model);
            testbus::words(code, {t.op});
            d(0) = t.d0;
            d(1) = t.d1;
            // Only X and not-Z carry meaning on entry, since the extend forms read them; junk in
            // the other three must be gone afterwards.
            set_flags({t.x, junk, t.nz, junk, junk});
            const int cost = testbus::step();
            EXPECT_EQ(d(0), t.r);
            // D1 is the source or takes no part, so it must come through unchanged.
            EXPECT_EQ(d(1), t.d1);
            // The words are compared whole, so a handler that sets the same condition bits through
            // a different intermediate fails here.
            EXPECT_EQ(flags(), t.f);
            EXPECT_EQ(cost, model == CPU_TYPE_68000 ? t.c000 : t.c020);
            EXPECT_EQ(cpu_context.pc, code + 2);
        }
    }
}

// ---------------------------------------------------------------------------
// Address-register destinations: all 32 bits, no flag word touched.

struct an_case {
    // The vector holds the opcode and any immediate words. There are three costs here because the
    // 68000 and 68010 differ for some of these forms.
    const char* what;
    std::vector<u16> code;
    u32 a0, src;  // src goes to D1 and A1
    u32 r;
    int c000, c010, c020;
};

// Word sources are sign-extended and the operation covers all 32 bits. For example, suba.w #ffff
// subtracts -1, so 0x1000 becomes 0x1001, and adda.w a1 takes 0xFFFF from 0x0001FFFF and turns
// 0x100 into 0xFF. The addq.w row shows that the .w does not limit the result: 0xFFFF + 8 is
// 0x10007.
const an_case an_cases[] = {
    {"addq.w #8,a0 carries past bit 15", {0x5048}, 0xFFFF, 0, 0x10007, 4, 4, 2},
    {"subq.w #1,a0 borrows past bit 15", {0x5348}, 0x10000, 0, 0xFFFF, 8, 4, 2},
    {"subq.l #8,a0", {0x5188}, 0, 0, 0xFFFFFFF8, 8, 8, 2},
    {"adda.w #8000 lowers", {0xD0FC, 0x8000}, 0x9000, 0, 0x1000, 14, 12, 4},
    {"suba.w #ffff adds one", {0x90FC, 0xFFFF}, 0x1000, 0, 0x1001, 14, 12, 4},
    {"adda.w d1 sign-extends", {0xD0C1}, 0x10000, 0x12348000, 0x8000, 8, 8, 2},
    {"adda.w a1 takes the low word", {0xD0C9}, 0x100, 0x0001FFFF, 0xFF, 8, 8, 2},
    {"adda.l #imm", {0xD1FC, 0x8000, 0x0001}, 0x7FFF0000, 0, 0x7FFF0000 + 0x80000001u, 16, 14, 6},
    {"suba.l d1", {0x91C1}, 5, 6, 0xFFFFFFFF, 6, 6, 2},
};

TEST(ArithAddress, AllBitsAndNoFlags) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68010, CPU_TYPE_68EC020}) {
        for (const an_case& t : an_cases) {
            SCOPED_TRACE(std::string(t.what) + " on model " + std::to_string(model));
            boot(model);
            for (size_t i = 0; i < t.code.size(); ++i) testbus::poke16(code + 2 * i, t.code[i]);
            a(0) = t.a0;
            d(1) = a(1) = t.src;
            // Five different values, so flag words swapped with each other are noticed as well as
            // overwritten ones.
            const flags5 before{junk, junk + 1, junk + 2, junk + 3, junk + 4};
            set_flags(before);
            const int cost = testbus::step();
            EXPECT_EQ(a(0), t.r);
            EXPECT_EQ(flags(), before);
            EXPECT_EQ(cost, model == CPU_TYPE_68000 ? t.c000 : model == CPU_TYPE_68010 ? t.c010 : t.c020);
            EXPECT_EQ(cpu_context.pc, code + 2 * t.code.size());
        }
    }
}

// Only the low word 0xFF00 of D1 counts, read as -256; the 0x1234 above it must have no effect.
TEST(ArithAddress, CmpaWordSignExtendsSource) {
    boot(CPU_TYPE_68000);
    testbus::words(code, {0xB0C1});  // cmpa.w d1,a0
    d(1) = 0x1234FF00;
    a(0) = 0x100;
    set_flags({XS, junk, 0, junk, junk});
    EXPECT_EQ(testbus::step(), 6);
    // 0x100 - (-256) = 0x200: borrow as unsigned, no overflow
    EXPECT_EQ(flags(), (flags5{XS, 0, 0x200, 0, 0x1FF}));
    EXPECT_EQ(a(0), 0x100u);
}

// ---------------------------------------------------------------------------
// Memory forms: every bus access in order (fetches included), the final
// registers and memory, and the 68000 cost.

access r(int size, u32 addr, u32 v) { return {'r', size, addr, v}; }
// Values are written cut to the access size, because the bus logs a byte write as its low 8 bits.
access w(int size, u32 addr, u32 v) { return {'w', size, addr, v}; }

// One instruction with its operands in memory. The setup places registers and data, and the check
// looks at what the access list cannot show, such as stepped pointers and flags.
struct mem_case {
    const char* what;
    std::vector<u16> code;
    std::function<void()> setup;
    std::vector<access> expect;  // after the opcode fetch
    std::function<void()> check;
    int c000;
};

void run_mem_cases(int model, const std::vector<mem_case>& cases) {
    for (const mem_case& t : cases) {
        SCOPED_TRACE(t.what);
        boot(model);
        for (size_t i = 0; i < t.code.size(); ++i) testbus::poke16(code + 2 * i, t.code[i]);
        // Defaults are X clear and Z clear; they are set before the setup runs so that a case can
        // override either one.
        set_flags({XC, junk, 1, junk, junk});
        t.setup();
        // Switched on only around the step, so the log holds that instruction's accesses and
        // nothing else.
        testbus::logging = true;
        const int cost = testbus::step();
        testbus::logging = false;
        // The opcode fetch is common to all cases and is put in front here; the vectors compare in
        // order, so an extra or swapped access fails.
        std::vector<access> expect{r(2, code, t.code[0])};
        expect.insert(expect.end(), t.expect.begin(), t.expect.end());
        EXPECT_EQ(testbus::log, expect);
        t.check();
        EXPECT_EQ(cost, t.c000);
        // The program counter must stand past the opcode and all its extension words.
        EXPECT_EQ(cpu_context.pc, code + 2 * t.code.size());
    }
}

// Two rules run through these cases: the source is accessed before the destination, and a byte
// step on A7 moves it by 2 to keep the stack even, while other registers move by 1.
TEST(ArithMemory, OperandOrderAndA7Bytes) {
    using namespace testbus;
    const std::vector<mem_case> cases = {
        {"addx.b -(a7),-(a7) steps 2 twice",
         {0xDF0F},
         [] {
             // Both operands go through A7, which steps to 0xFFE for the source and 0xFFC for the
             // destination. With X set, 0x01 + 0xFF + 1 = 0x101, so 0x01 is stored and the carry
             // is set.
             a(7) = 0x1000;
             poke8(0xFFE, 0x01);
             poke8(0xFFC, 0xFF);
             cpu_context.flag_x = XS;
         },
         {r(1, 0xFFE, 0x01), r(1, 0xFFC, 0xFF), w(1, 0xFFC, 0x01)},
         [] {
             EXPECT_EQ(a(7), 0xFFCu);
             EXPECT_EQ(cpu_context.flag_c & 0x100, 0x100u);
         },
         18},
        {"addx.b -(a0),-(a0) steps 1 twice",
         {0xD108},
         [] {
             // An ordinary register moves by 1 each time, to 0xFFF and then 0xFFE; X is clear, so
             // 0x10 + 0x20 stores 0x30.
             a(0) = 0x1000;
             poke8(0xFFF, 0x10);
             poke8(0xFFE, 0x20);
         },
         {r(1, 0xFFF, 0x10), r(1, 0xFFE, 0x20), w(1, 0xFFE, 0x30)},
         [] { EXPECT_EQ(a(0), 0xFFEu); },
         18},
        {"addx.b -(a0),-(a7)",
         {0xDF08},
         [] {
             // Mixed registers step by their own rule: the source A0 by 1, the destination A7 by
             // 2.
             a(0) = 0x2000;
             a(7) = 0x1000;
             poke8(0x1FFF, 1);
             poke8(0xFFE, 2);
         },
         {r(1, 0x1FFF, 1), r(1, 0xFFE, 2), w(1, 0xFFE, 3)},
         [] {
             EXPECT_EQ(a(0), 0x1FFFu);
             EXPECT_EQ(a(7), 0xFFEu);
         },
         18},
        {"subx.b -(a7),-(a0)",
         {0x910F},
         [] {
             // The same pair with the roles swapped, and a subtraction to show the direction:
             // destination 5 minus source 3 stores 2.
             a(7) = 0x1000;
             a(0) = 0x2000;
             poke8(0xFFE, 3);
             poke8(0x1FFF, 5);
         },
         {r(1, 0xFFE, 3), r(1, 0x1FFF, 5), w(1, 0x1FFF, 2)},
         [] {
             EXPECT_EQ(a(7), 0xFFEu);
             EXPECT_EQ(a(0), 0x1FFFu);
         },
         18},
        {"subx.w -(a1),-(a2) borrow with x",
         {0x9549},
         [] {
             a(1) = 0x2000;
             a(2) = 0x3000;
             poke16(0x1FFE, 1);
             cpu_context.flag_x = XS;
             // Z starts set so that the nonzero result has to clear it.
             cpu_context.flag_not_z = 0;
         },
         {r(2, 0x1FFE, 1), r(2, 0x2FFE, 0), w(2, 0x2FFE, 0xFFFE)},
         [] {
             // The destination is untouched memory, so 0 - 1 - 1 is 0xFFFFFFFE before the cut to
             // 0xFFFE. Shifted right by 8 it gives 0xFFFFFF for X, N and C, whose bit 8 is the
             // borrow.
             EXPECT_EQ(flags(), (flags5{0xFFFFFF, 0xFFFFFF, 0xFFFE, 0, 0xFFFFFF}));
             EXPECT_EQ(a(1), 0x1FFEu);
             EXPECT_EQ(a(2), 0x2FFEu);
         },
         18},
        {"subx.l -(a0),-(a0)",
         {0x9188},
         [] {
             // One register serves both operands, so the source is at 0xFFC and the destination at
             // 0xFF8; 3 - 1 = 2 also proves which is which.
             a(0) = 0x1000;
             poke32(0xFFC, 1);
             poke32(0xFF8, 3);
         },
         {r(4, 0xFFC, 1), r(4, 0xFF8, 3), w(4, 0xFF8, 2)},
         [] { EXPECT_EQ(a(0), 0xFF8u); },
         30},
        {"cmpm.b (a7)+,(a7)+",
         {0xBF0F},
         [] {
             // The second operand sits at 0x1002, not 0x1001, because the first postincrement has
             // already moved A7 by 2.
             a(7) = 0x1000;
             poke8(0x1000, 5);
             poke8(0x1002, 5);
         },
         {r(1, 0x1000, 5), r(1, 0x1002, 5)},
         [] {
             EXPECT_EQ(a(7), 0x1004u);
             EXPECT_EQ(cpu_context.flag_not_z, 0u);
         },
         12},
        {"cmpm.w (a0)+,(a0)+",
         {0xB148},
         [] {
             a(0) = 0x1000;
             // The first read is the source, so the compare is 2 - 1 = 1 with no borrow; the other
             // order would set C.
             poke16(0x1000, 1);
             poke16(0x1002, 2);
         },
         {r(2, 0x1000, 1), r(2, 0x1002, 2)},
         [] {
             EXPECT_EQ(a(0), 0x1004u);
             EXPECT_EQ(flags(), (flags5{XC, 0, 1, 0, 0}));
         },
         12},
        {"cmpm.b (a7)+,(a1)+",
         {0xB30F},
         [] {
             // Both operands are zero memory here; the case is about the steps, 2 for A7 and 1 for
             // A1, and the read order.
             a(7) = 0x1000;
             a(1) = 0x2000;
         },
         {r(1, 0x1000, 0), r(1, 0x2000, 0)},
         [] {
             EXPECT_EQ(a(7), 0x1002u);
             EXPECT_EQ(a(1), 0x2001u);
         },
         12},
        {"cmpm.b (a1)+,(a7)+",
         {0xBF09},
         [] {
             // The same registers with A1 as source, so its read comes first and the step sizes
             // must follow the registers, not the operand positions.
             a(7) = 0x1000;
             a(1) = 0x2000;
         },
         {r(1, 0x2000, 0), r(1, 0x1000, 0)},
         [] {
             EXPECT_EQ(a(7), 0x1002u);
             EXPECT_EQ(a(1), 0x2001u);
         },
         12},
        {"cmpm.l (a1)+,(a2)+",
         {0xB589},
         [] {
             a(1) = 0x2000;
             a(2) = 0x3000;
             poke32(0x2000, 1);
             poke32(0x3000, 0x80000000);
         },
         {r(4, 0x2000, 1), r(4, 0x3000, 0x80000000)},
         [] {
             // 0x80000000 - 1 = 0x7FFFFFFF overflows without a borrow: V is 0x80, and C is 0xFF
             // with bit 8 clear.
             EXPECT_EQ(flags(), (flags5{XC, 0x7F, 0x7FFFFFFF, 0x80, 0xFF}));
         },
         20},
        {"add.b d0,(a7)+",
         {0xD11F},
         [] {
             a(7) = 0x2000;
             // The upper bytes are set to show they are ignored: 0x01 + 0x7F = 0x80, a signed
             // overflow with no carry.
             d(0) = 0xFFFFFF01;
             poke8(0x2000, 0x7F);
         },
         {r(1, 0x2000, 0x7F), w(1, 0x2000, 0x80)},
         [] {
             EXPECT_EQ(a(7), 0x2002u);
             EXPECT_EQ(flags(), (flags5{0x80, 0x80, 0x80, 0x81, 0x80}));
         },
         12},
        {"sub.b d0,-(a7)",
         {0x9127},
         [] {
             // A7 is stepped once, and both the read and the write use the stepped address 0x1FFE.
             a(7) = 0x2000;
             d(0) = 1;
             poke8(0x1FFE, 0x10);
         },
         {r(1, 0x1FFE, 0x10), w(1, 0x1FFE, 0x0F)},
         [] { EXPECT_EQ(a(7), 0x1FFEu); },
         14},
        {"add.l d0,abs.l carries",
         {0xD1B9, 0x0000, 0x3000},
         [] {
             // The absolute address is fetched as one long read at 0x402, not as two words, and
             // the log comparison depends on that.
             d(0) = 1;
             poke32(0x3000, 0xFFFFFFFF);
         },
         {r(4, 0x402, 0x3000), r(4, 0x3000, 0xFFFFFFFF), w(4, 0x3000, 0)},
         [] {
             EXPECT_EQ(flags(), (flags5{0x1FF, 0, 0, 0, 0x1FF}));
         },
         28},
        {"addi.w: immediate before displacement",
         {0x0668, 0x1111, 0x0010},
         [] {
             // The immediate at 0x402 is fetched before the displacement at 0x404. The operand is
             // at 0x3000 + 0x10, where 0x2222 + 0x1111 gives 0x3333.
             a(0) = 0x3000;
             poke16(0x3010, 0x2222);
         },
         {r(2, 0x402, 0x1111), r(2, 0x404, 0x0010), r(2, 0x3010, 0x2222), w(2, 0x3010, 0x3333)},
         [] {},
         20},
        {"subi.b #1,-(a7)",
         {0x0427, 0x0001},
         [] { a(7) = 0x2000; },
         {r(2, 0x402, 1), r(1, 0x1FFE, 0), w(1, 0x1FFE, 0xFF)},
         [] {
             EXPECT_EQ(a(7), 0x1FFEu);
             // Zero minus 1 borrows, and X must take the borrow just as C does.
             EXPECT_EQ(cpu_context.flag_x & 0x100, 0x100u);
         },
         18},
        {"addq.b #8,(a7)+",
         {0x501F},
         [] {
             // A quick field of 0 in the opcode means 8, so 0xF8 + 8 = 0x100 stores a zero byte.
             a(7) = 0x2000;
             poke8(0x2000, 0xF8);
         },
         {r(1, 0x2000, 0xF8), w(1, 0x2000, 0)},
         [] {
             // Z looks at the byte alone, so the carry out of bit 7 must not leak into the not-Z
             // word.
             EXPECT_EQ(a(7), 0x2002u);
             EXPECT_EQ(cpu_context.flag_not_z, 0u);
         },
         12},
        {"subq.l #2,(d16,a0)",
         {0x55A8, 0xFFFE},
         [] {
             // The displacement 0xFFFE is -2, which takes 0x3002 to 0x3000; there 1 - 2 wraps to
             // 0xFFFFFFFF.
             a(0) = 0x3002;
             poke32(0x3000, 1);
         },
         {r(2, 0x402, 0xFFFE), r(4, 0x3000, 1), w(4, 0x3000, 0xFFFFFFFF)},
         [] {},
         24},
        {"add.b #imm uses only the low byte",
         {0xD03C, 0xFF01},
         [] { d(0) = 0x01; },
         {r(2, 0x402, 0xFF01)},
         [] { EXPECT_EQ(d(0), 2u); },
         10},
        {"adda.l (a0)+,a0 adds to the stepped a0",
         {0xD1D8},
         [] {
             // The postincrement lands before the destination is read: A0 becomes 0x1004, and
             // adding 0x100 gives 0x1104 rather than 0x1100.
             a(0) = 0x1000;
             poke32(0x1000, 0x100);
         },
         {r(4, 0x1000, 0x100)},
         [] { EXPECT_EQ(a(0), 0x1104u); },
         14},
        {"suba.l -(a0),a0",
         {0x91E0},
         [] {
             // Likewise the predecrement comes first: 0xFFC - 0x10 = 0xFEC.
             a(0) = 0x1000;
             poke32(0xFFC, 0x10);
         },
         {r(4, 0xFFC, 0x10)},
         [] { EXPECT_EQ(a(0), 0xFECu); },
         16},
        {"cmpa.l (a0)+,a0 compares the stepped a0",
         {0xB1D8},
         [] {
             // The operand equals the stepped pointer, so Z is set only if A0 is already 0x1004
             // when it is compared.
             a(0) = 0x1000;
             poke32(0x1000, 0x1004);
         },
         {r(4, 0x1000, 0x1004)},
         [] {
             EXPECT_EQ(flags(), (flags5{XC, 0, 0, 0, 0}));
         },
         14},
        {"cmpi.b #imm,(a7)+",
         {0x0C1F, 0x0042},
         [] {
             // Equal bytes set Z; the access list has no write, because a compare stores nothing.
             a(7) = 0x2000;
             poke8(0x2000, 0x42);
         },
         {r(2, 0x402, 0x42), r(1, 0x2000, 0x42)},
         [] {
             EXPECT_EQ(a(7), 0x2002u);
             EXPECT_EQ(cpu_context.flag_not_z, 0u);
         },
         12},
        {"tst.b -(a7)",
         {0x4A27},
         [] {
             // A test reads its operand once and writes nothing back, yet A7 still steps by 2.
             a(7) = 0x2000;
             poke8(0x1FFE, 0x80);
         },
         {r(1, 0x1FFE, 0x80)},
         [] {
             EXPECT_EQ(a(7), 0x1FFEu);
             EXPECT_EQ(flags(), (flags5{XC, 0x80, 0x80, 0, 0}));
         },
         10},
        {"neg.b -(a7)",
         {0x4427},
         [] {
             // Negation reads and then writes the same stepped address, with 0 - 1 stored as 0xFF.
             a(7) = 0x2000;
             poke8(0x1FFE, 1);
         },
         {r(1, 0x1FFE, 1), w(1, 0x1FFE, 0xFF)},
         [] { EXPECT_EQ(a(7), 0x1FFEu); },
         14},
        {"neg.l (a0)",
         {0x4490},
         [] {
             // The long form moves the operand as one 4-byte read and one 4-byte write.
             a(0) = 0x3000;
             poke32(0x3000, 1);
         },
         {r(4, 0x3000, 1), w(4, 0x3000, 0xFFFFFFFF)},
         [] {},
         20},
        {"negx.w (d8,a0,d1.w) keeps z",
         {0x4070, 0x1002},
         [] {
             // The index uses only the low word of D1, so the address is 0x3000 + 4 + 2 = 0x3006.
             // That word is zero and X is clear, so the zero result leaves the Z set in the setup
             // as it was.
             a(0) = 0x3000;
             d(1) = 0xFFFF0004;
             cpu_context.flag_not_z = 0;
         },
         {r(2, 0x402, 0x1002), r(2, 0x3006, 0), w(2, 0x3006, 0)},
         [] {
             EXPECT_EQ(flags(), (flags5{0, 0, 0, 0, 0}));
         },
         18},
        {"neg.b -(a0) wraps below 0 on 24 bits",
         {0x4420},
         [] {
             // The register wraps to the full 0xFFFFFFFF while the bus sees 24 bits, 0xFFFFFF;
             // there 0 - 2 stores 0xFE.
             a(0) = 0;
             poke8(0xFFFFFF, 2);
         },
         {r(1, 0xFFFFFF, 2), w(1, 0xFFFFFF, 0xFE)},
         [] { EXPECT_EQ(a(0), 0xFFFFFFFFu); },
         14},
        {"clr.w (a0) writes without reading",
         {0x4250},
         [] {
             // Memory starts nonzero and the access list holds a single write, so a read before
             // the write would fail the case.
             a(0) = 0x3000;
             poke16(0x3000, 0xBEEF);
         },
         {w(2, 0x3000, 0)},
         [] {
             EXPECT_EQ(flags(), (flags5{XC, 0, 0, 0, 0}));
         },
         12},
        {"clr.b -(a7)",
         {0x4227},
         [] {
             // The byte form steps A7 by 2 and writes at 0x1FFE without a read.
             a(7) = 0x2000;
             poke8(0x1FFE, 0x55);
         },
         {w(1, 0x1FFE, 0)},
         [] { EXPECT_EQ(a(7), 0x1FFEu); },
         14},
        {"clr.l abs.w",
         {0x42B8, 0x8000},
         [] { poke32(0xFF8000, 0xFFFFFFFF); },
         {r(2, 0x402, 0x8000), w(4, 0xFF8000, 0)},
         [] {},
         24},
    };
    // The expected costs in these cases are for the 68000 alone.
    run_mem_cases(CPU_TYPE_68000, cases);
}

// ---------------------------------------------------------------------------
// Forms of the 68020 group: refused before any extension word elsewhere.

struct gated_case {
    // The setup serves both the accepting and the refusing tests; the check and the cost apply
    // only where the form is accepted.
    const char* what;
    std::vector<u16> code;
    std::function<void()> setup;
    std::function<void()> check;  // on the 68EC020
    int c020;
};

// The order matters: the 68LC040 checks pick rows 2 and 8 by index, tst.b #imm and extb.l, so a
// new row belongs at the end.
const gated_case gated_cases[] = {
    {"tst.w a0",
     {0x4A48},
     [] { a(0) = 0x12348000; },
     [] {
         // Only the low word 0x8000 is tested; the 0x1234 above it must not reach the not-Z word.
         EXPECT_EQ(flags(), (flags5{XC, 0x80, 0x8000, 0, 0}));
     },
     2},
    {"tst.l a0",
     {0x4A88},
     [] { a(0) = 0; },
     [] {
         EXPECT_EQ(flags(), (flags5{XC, 0, 0, 0, 0}));
     },
     2},
    {"tst.b #imm uses the low byte",
     {0x4A3C, 0x8000},
     [] {},
     [] {
         // The immediate word is 0x8000 but a byte test sees its low byte 0, so Z is set and N is
         // clear.
         EXPECT_EQ(flags(), (flags5{XC, 0, 0, 0, 0}));
     },
     6},
    {"tst.l #imm",
     {0x4ABC, 0x8000, 0x0000},
     [] {},
     [] {
         // The two immediate words are joined high word first into 0x80000000.
         EXPECT_EQ(flags(), (flags5{XC, 0x80, 0x80000000, 0, 0}));
     },
     6},
    {"tst.w (d16,pc)",
     {0x4A7A, 0x0010},
     [] { testbus::poke16(0x412, 0x8001); },
     [] {
         // The base is the address of the displacement word, 0x402, so the operand is at 0x402 +
         // 0x10 = 0x412.
         EXPECT_EQ(flags(), (flags5{XC, 0x80, 0x8001, 0, 0}));
     },
     7},
    {"tst.l (d8,pc,d0.w)",
     {0x4ABB, 0x0004},
     [] {
         // With displacement 4 from the extension word, the operand is at 0x402 + 0x10 + 4 =
         // 0x416.
         d(0) = 0x10;
         testbus::poke32(0x416, 1);
     },
     [] {
         EXPECT_EQ(flags(), (flags5{XC, 0, 1, 0, 0}));
     },
     9},
    {"cmpi.w #imm,(d16,pc)",
     {0x0C7A, 0x1234, 0x0010},
     [] { testbus::poke16(0x414, 0x1234); },
     [] {
         // The immediate comes first, so the base is 0x404 and the operand lies at 0x414.
         EXPECT_EQ(flags(), (flags5{XC, 0, 0, 0, 0}));
     },
     7},
    {"cmpi.b #imm,(d8,pc,d0.w)",
     {0x0C3B, 0x0006, 0x0002},
     [] {
         // The operand at 0x404 + 0 + 2 = 0x406 is the first byte after the instruction; 7 - 6 = 1
         // leaves both Z and C clear.
         d(0) = 0;
         testbus::poke8(0x406, 7);
     },
     [] {
         EXPECT_EQ(flags(), (flags5{XC, 1, 1, 0, 1}));
     },
     9},
    {"extb.l d0",
     {0x49C0},
     [] { d(0) = 0x12345680; },
     [] {
         // The low byte 0x80 is extended through all 32 bits, so the old upper bytes disappear.
         EXPECT_EQ(d(0), 0xFFFFFF80u);
         EXPECT_EQ(flags(), (flags5{XC, 0xFF, 0xFFFFFF80, 0, 0}));
     },
     4},
};

TEST(ArithModels, GroupFormsRunOn68EC020) {
    for (const gated_case& t : gated_cases) {
        SCOPED_TRACE(t.what);
        boot(CPU_TYPE_68EC020);
        for (size_t i = 0; i < t.code.size(); ++i) testbus::poke16(code + 2 * i, t.code[i]);
        // X is the one flag word these forms keep; junk in the others shows any that is not
        // written.
        set_flags({XC, junk, junk, junk, junk});
        t.setup();
        EXPECT_EQ(testbus::step(), t.c020);
        t.check();
        EXPECT_EQ(cpu_context.pc, code + 2 * t.code.size());
    }
}

// Refused: vector 4 with the instruction's own address stacked, nothing
// fetched past the opcode, registers and flags as they were.
void expect_refused(int model, const gated_case& t, int cost, u32 frame) {
    boot(model);
    if (model == CPU_TYPE_68LC040) {
        // This model keeps whatever address mask it finds; the fresh record has none.
        cpu_context.address_mask = 0xFFFFFFFF;
        cpu_context.pc = code;
    }
    // Vector 4, the illegal instruction, is a long at address 0x10; its handler address lies
    // outside the range watched for reads below.
    testbus::poke32(4 * 4, 0x6000);
    for (size_t i = 0; i < t.code.size(); ++i) testbus::poke16(code + 2 * i, t.code[i]);
    const flags5 before{XC, junk, junk, junk, junk};
    set_flags(before);
    t.setup();
    // Saved after the setup, so the later comparison is against the values the instruction started
    // with.
    const u32 d0 = d(0), a0 = a(0);
    testbus::logging = true;
    EXPECT_EQ(testbus::step(), cost);
    testbus::logging = false;
    // The window after the opcode covers the extension words and also the PC-relative operands,
    // the furthest of which is at 0x416; the opcode fetch itself is at code and stays allowed.
    for (const access& x : testbus::log)
        EXPECT_FALSE(x.kind == 'r' && x.address > code && x.address < code + 0x40) << x.address;
    EXPECT_EQ(cpu_context.pc, 0x6000u);
    // The caller gives the frame size: 6 bytes for the status word and program counter on the
    // 68000, 8 where a format word follows.
    EXPECT_EQ(a(7), ssp - frame);
    // The status word comes first in the frame, so the stacked program counter is 2 bytes in; it
    // is the refused opcode's address, not the next one.
    EXPECT_EQ(testbus::peek32(ssp - frame + 2), code);
    EXPECT_EQ(d(0), d0);
    EXPECT_EQ(a(0), a0);
    EXPECT_EQ(flags(), before);
}

TEST(ArithModels, GroupFormsRefusedElsewhere) {
    for (const gated_case& t : gated_cases) {
        SCOPED_TRACE(t.what);
        expect_refused(CPU_TYPE_68000, t, 34, 6);
        expect_refused(CPU_TYPE_68010, t, 38, 8);
    }
    // The 68LC040's model bit lies outside the group.
    SCOPED_TRACE("68LC040");
    expect_refused(CPU_TYPE_68LC040, gated_cases[2], 20, 8);
    expect_refused(CPU_TYPE_68LC040, gated_cases[8], 20, 8);
}

// Starting at 0x1FFE puts the immediate at 0x2000 and the displacement at 0x2002, so the operand
// is at 0x2002 + 0x100 = 0x2102. A base taken after the displacement word would read 0x2104 and
// fail the access list.
TEST(ArithModels, CmpiPcRelativeTakesTheDisplacementWordAsBase) {
    testbus::boot(CPU_TYPE_68EC020, ssp, 0x1FFE);
    testbus::words(0x1FFE, {0x0C7A, 0x1234, 0x0100});
    testbus::poke16(0x2102, 0x1235);
    testbus::logging = true;
    EXPECT_EQ(testbus::step(), 7);
    const std::vector<access> expect{r(2, 0x1FFE, 0x0C7A), r(2, 0x2000, 0x1234), r(2, 0x2002, 0x0100),
                                     r(2, 0x2102, 0x1235)};
    EXPECT_EQ(testbus::log, expect);
    EXPECT_EQ(cpu_context.pc, 0x2004u);
    // 0x1235 - 0x1234 = 1, so the operands are unequal and no borrow occurs, which also fixes the
    // direction of the compare.
    EXPECT_NE(cpu_context.flag_not_z, 0u);
    EXPECT_EQ(cpu_context.flag_c & 0x100, 0u);
}

// ---------------------------------------------------------------------------
// Table costs of the forms whose totals the rules do not make obvious.

struct cost_case {
    // An opcode word and its base cost on the 68000, on the 68010 and in the later columns.
    u16 word;
    int c000, c010, c020;
};

// A zero in the first two costs marks a form that only the 68020 group accepts, such as 0x4A48,
// tst.w a0.
const cost_case cost_cases[] = {
    {0xD068, 12, 12, 7},  {0xD1B0, 26, 26, 11}, {0xD1F9, 22, 22, 6},  {0x06B9, 36, 36, 8}, {0x5020, 14, 14, 9},
    {0xD03C, 10, 8, 4},   {0xD0BC, 16, 14, 6},  {0xD0FC, 14, 12, 4},  {0xD1FC, 16, 14, 6}, {0x903C, 10, 8, 4},
    {0x90BC, 16, 14, 6},  {0x90FC, 14, 12, 4},  {0x91FC, 16, 14, 6},  {0x5148, 8, 4, 2},   {0x5188, 8, 8, 2},
    {0x5048, 4, 4, 2},    {0x0680, 16, 14, 2},  {0x0480, 16, 14, 2},  {0xD181, 8, 6, 2},   {0xDF0F, 18, 18, 12},
    {0x9F0F, 18, 18, 12}, {0xD188, 30, 30, 12}, {0xB03C, 8, 8, 4},    {0xB0BC, 14, 14, 6}, {0xB0FC, 10, 10, 6},
    {0xB1FC, 14, 14, 8},  {0xB0A8, 18, 18, 7},  {0xB0FB, 16, 16, 11}, {0x0CB9, 28, 28, 6}, {0x0C7B, 0, 0, 9},
    {0x0C80, 14, 12, 2},  {0xB188, 20, 20, 9},  {0xBF0F, 12, 12, 9},  {0x4AA0, 14, 14, 7}, {0x4A3A, 0, 0, 7},
    {0x4A48, 0, 0, 2},    {0x4ABC, 0, 0, 6},    {0x4A3C, 0, 0, 6},    {0x44A8, 24, 24, 9}, {0x4070, 18, 18, 11},
    {0x4218, 12, 8, 8},   {0x42A0, 22, 14, 9},  {0x4278, 16, 12, 8},  {0x4239, 20, 14, 8}, {0x4279, 20, 14, 8},
    {0x42B0, 26, 20, 11}, {0x42B9, 28, 20, 8},  {0x4880, 4, 4, 4},    {0x49C0, 0, 0, 4},
};

TEST(ArithTable, CostsInEveryColumn) {
    // Only the tables are needed, so no model is chosen and nothing is run.
    cpu_init();
    for (const cost_case& t : cost_cases) {
        SCOPED_TRACE(testbus::hex(t.word));
        // Rows with zero costs must have a handler as well: the dispatch entry exists even for a
        // form some models refuse.
        EXPECT_NE(opcode_dispatch[t.word], &op_illegal);
        EXPECT_EQ(opcode_cycles[0][t.word], t.c000);
        EXPECT_EQ(opcode_cycles[1][t.word], t.c010);
        // Columns 2 to 4 must agree with each other for all of these forms.
        for (int k = 2; k < 5; ++k) EXPECT_EQ(opcode_cycles[k][t.word], t.c020) << "column " << k;
    }
}

// These encodings have no handler at all, unlike the gated forms above, which have one and are
// refused by model.
TEST(ArithTable, RefusedModesHaveNoEntry) {
    cpu_init();
    // add.b a0,d0; sub.b a0,d0; addq.b #8,a0; cmp.b a0,d0; tst.b a0; clr.b a0;
    // neg.b (d16,pc); cmpi.b #imm,#imm; addi.w #imm,(d16,pc); add.w d0,(d16,pc)
    for (u16 word : {0xD008, 0x9008, 0x5008, 0xB008, 0x4A08, 0x4208, 0x443A, 0x0C3C, 0x067A, 0xD17A})
        EXPECT_EQ(opcode_dispatch[word], &op_illegal) << testbus::hex(word);
}

}  // namespace
