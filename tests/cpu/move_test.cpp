// MOVE/MOVEA/MOVEQ, MOVEM/MOVEP/MOVE16 and LEA/PEA/EXG/SWAP/LINK/UNLK:
// cost bytes of every column, access order on the bus, register write-back
// and the exact flag words.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/common/cpu_fixture.h"

namespace {

using testbus::access;
using testbus::peek16;
using testbus::peek32;
using testbus::peek8;
using testbus::poke16;
using testbus::poke32;
using testbus::poke8;

// Opcode words go in from 0x400 upwards, the stack grows down from 0x8000, and operands sit at
// 0x3000 between them. Many expected addresses below are written relative to these three
// constants, such as ssp - 60 or code + 2, so moving one of them also moves those expectations.
// Literal addresses such as 0x1000 and 0x2000 in the tables do not follow.
constexpr u32 code = 0x400;
constexpr u32 ssp = 0x8000;
constexpr u32 data = 0x3000;

using cputest::a;
using cputest::C;
using cputest::d;
using cputest::flag_words;
using cputest::flags;
using cputest::handler;
using cputest::junk_words;
using cputest::set_flags;
using cputest::show;

// Call this before each independent case. Some expected values count on unset memory reading as
// zero: one row pokes only 0x2000 with 0x12 and expects the word 0x1200, although an earlier row
// put 0xCD at 0x2001.
void boot(int model) { cputest::boot_with_handlers(model, ssp, code); }

// Places the instruction and its extension words at code, executes a single step and returns its
// cost. It does not set the program counter or registers, so boot() has to come first and register
// seeding has to sit between the two.
int run(const std::vector<u16>& ops) {
    cputest::put_words(code, ops);
    return testbus::step();
}

// Extension word fetches stay in this list, which is how the tables pin down when a displacement
// is read relative to the operand accesses.
std::vector<access> after_opcode() { return cputest::after_opcode(code); }
// Drops the instruction's own words as well. Operand reads near the program stay in: the
// PC-relative MOVEM case expects its read at code + 0x104 here.
std::vector<access> data_only() { return cputest::data_log(code); }

// ---------------------------------------------------------------------------
// Cost bytes, stated from the timing rules and compared for every word.

using cols = std::array<int, 5>;

// Source add-on by mode field (mode 7 by its register field); -1: no such mode.
cols src_addon(int mode, int reg, bool lng) {
    // The first value fills columns 0 and 1, the second fills columns 2 to 4, because source costs
    // differ only between those two groups.
    auto c = [](int c000, int c020) { return cols{c000, c000, c020, c020, c020}; };
    switch (mode) {
    case 0:
    case 1: return c(0, 0);
    case 2:
    case 3: return c(lng ? 8 : 4, 4);
    // Predecrement costs 2 more than (An) in the first two columns and 1 more in the others.
    case 4: return c(lng ? 10 : 6, 5);
    case 5: return c(lng ? 12 : 8, 5);
    case 6: return c(lng ? 14 : 10, 7);
    default:
        switch (reg) {
        case 0: return c(lng ? 12 : 8, 4);
        case 1: return c(lng ? 16 : 12, 4);
        case 2: return c(lng ? 12 : 8, 5);
        case 3: return c(lng ? 14 : 10, 7);
        // Immediate is the one source whose add-on in columns 2 to 4 depends on the size: 2 for
        // byte and word, 4 for long.
        case 4: return c(lng ? 8 : 4, lng ? 4 : 2);
        // Mode 7 has only registers 0 to 4 as sources. The caller tests element 0 alone, so a
        // negative value there marks the whole set as absent.
        default: return {-1, -1, -1, -1, -1};
        }
    }
}

// MOVE destination add-on by mode field.
cols move_dst_addon(int mode, int reg, bool lng) {
    // Destinations need a separate value for column 1, because a long write to -(An) adds 8 in
    // column 0 but 10 in column 1. The other modes use the same number in both.
    auto c = [](int c000, int c010, int c020) { return cols{c000, c010, c020, c020, c020}; };
    switch (mode) {
    case 0:
    case 1: return c(0, 0, 0);
    case 2:
    // Unlike the source side, -(An) as a word destination costs the same as (An) in the first two
    // columns.
    case 3: return lng ? c(8, 8, 2) : c(4, 4, 2);
    case 4: return lng ? c(8, 10, 3) : c(4, 4, 3);
    case 5: return lng ? c(12, 12, 3) : c(8, 8, 3);
    case 6: return lng ? c(14, 14, 5) : c(10, 10, 5);
    default:
        if (reg == 0) return lng ? c(12, 12, 2) : c(8, 8, 2);
        if (reg == 1) return lng ? c(16, 16, 4) : c(12, 12, 4);
        // PC-relative and immediate forms cannot be written to, so only the two absolute modes
        // exist here.
        return {-1, -1, -1, -1, -1};
    }
}

// Works on the dispatch and cost tables alone, so no instruction is executed and no boot is
// needed. Every word in the MOVE range is either claimed with a computed cost or has to be
// op_illegal.
TEST(MoveCosts, EveryMoveWordInAllFiveColumns) {
    cpu_init();
    // Counts the legal words as a check on the legality rule itself. Sources are 7 modes x 8
    // registers plus 5 mode 7 forms, or 61; destinations are 56 plus 2, or 58. Byte size loses the
    // 8 address registers on each side, giving 53 and 50. The total is 2650 + 7076 = 9726.
    int claimed = 0;
    for (u32 w = 0x1000; w < 0x4000; ++w) {
        // The top nibble is the size, in an order of its own: 1 is byte, 2 is long and 3 is word.
        // The loop bounds keep it within those three.
        const int size_bits = (w >> 12) & 3;
        const bool byte = size_bits == 1, lng = size_bits == 2;
        // The destination has its register field above its mode field, the reverse of the source.
        // For example 0x1F00 splits into register 7, mode 4, source mode 0, register 0, which is
        // MOVE.B D0,-(A7).
        const int dreg = (w >> 9) & 7, dmode = (w >> 6) & 7, smode = (w >> 3) & 7, sreg = w & 7;
        const cols s = src_addon(smode, sreg, lng);
        const cols t = move_dst_addon(dmode, dreg, lng);
        // An address register cannot be a byte operand on either side. For word and long,
        // destination mode 1 is MOVEA and counts as an ordinary legal form with no add-on.
        const bool legal = s[0] >= 0 && t[0] >= 0 && !(byte && (smode == 1 || dmode == 1));
        if (!legal) {
            ASSERT_EQ(opcode_dispatch[w], &op_illegal) << testbus::hex(w);
            continue;
        }
        ++claimed;
        ASSERT_NE(opcode_dispatch[w], &op_illegal) << testbus::hex(w);
        // The cost is a base plus both add-ons. For 0x23FC, MOVE.L #imm,abs.L, column 0 gives 4 +
        // 8 + 16 = 28 and column 2 gives 2 + 4 + 4 = 10.
        const cols base{4, 4, 2, 2, 2};
        for (int k = 0; k < 5; ++k)
            ASSERT_EQ(opcode_cycles[k][w], base[k] + s[k] + t[k]) << testbus::hex(w) << " column " << k;
    }
    // Byte: 53 sources x 50 destinations; word and long: 61 x 58 each.
    EXPECT_EQ(claimed, 53 * 50 + 2 * 61 * 58);
    // The byte (A7)+ and -(A7) sides have their own handlers; word sizes do not.
    EXPECT_NE(opcode_dispatch[0x101F], opcode_dispatch[0x101E]);  // MOVE.B (A7)+,D0
    // A byte step through A7 moves it by 2 instead of 1 so that the stack pointer stays even,
    // which is why the register number changes the handler here.
    EXPECT_NE(opcode_dispatch[0x1F00], opcode_dispatch[0x1D00]);  // MOVE.B D0,-(A7)
    EXPECT_NE(opcode_dispatch[0x1EDF], opcode_dispatch[0x1EDE]);  // MOVE.B (A7)+,(A7)+
    // 0x1EDE has A7 only as destination and 0x1CDF only as source, so together with the line above
    // this shows that the case with A7 on both sides has a handler distinct from each one-sided
    // case.
    EXPECT_NE(opcode_dispatch[0x1EDF], opcode_dispatch[0x1CDF]);
    // A word step is 2 for any address register, so A6 and A7 can share the handler.
    EXPECT_EQ(opcode_dispatch[0x301F], opcode_dispatch[0x301E]);
    // MOVEQ: bit 8 clear only, 4/4/2/2/2.
    for (u32 w = 0x7000; w < 0x8000; ++w) {
        // Bit 8 lies between the register number and the 8-bit immediate and has to be 0, which
        // leaves half of the 0x7000 range illegal.
        if (w & 0x100) {
            ASSERT_EQ(opcode_dispatch[w], &op_illegal) << testbus::hex(w);
            continue;
        }
        const cols want{4, 4, 2, 2, 2};
        for (int k = 0; k < 5; ++k) ASSERT_EQ(opcode_cycles[k][w], want[k]) << testbus::hex(w);
    }
}

TEST(MoveCosts, MultiRegisterAndAddressForms) {
    cpu_init();
    // One sample opcode stands for each form. MOVEM figures are only the base cost; the charge per
    // register is added when the instruction runs, as the Movem tests below check.
    struct row {
        u16 w;
        cols c;
        const char* what;
    };
    const row rows[] = {
        {0x4890, {8, 8, 8, 8, 8}, "movem.w list,(a0)"},
        {0x48E0, {8, 8, 4, 4, 4}, "movem.l list,-(a0)"},
        {0x48A7, {8, 8, 4, 4, 4}, "movem.w list,-(a7)"},
        {0x48A8, {12, 12, 9, 9, 9}, "movem.w list,(d16,a0)"},
        {0x48F0, {14, 14, 11, 11, 11}, "movem.l list,(d8,a0,xn)"},
        {0x48B8, {12, 12, 8, 8, 8}, "movem.w list,abs.w"},
        {0x48F9, {16, 16, 8, 8, 8}, "movem.l list,abs.l"},
        {0x4CD0, {12, 12, 12, 12, 12}, "movem.l (a0),list"},
        {0x4C9F, {12, 12, 8, 8, 8}, "movem.w (a7)+,list"},
        {0x4CE8, {16, 16, 13, 13, 13}, "movem.l (d16,a0),list"},
        {0x4CB0, {18, 18, 15, 15, 15}, "movem.w (d8,a0,xn),list"},
        {0x4CF8, {16, 16, 12, 12, 12}, "movem.l abs.w,list"},
        {0x4CB9, {20, 20, 12, 12, 12}, "movem.w abs.l,list"},
        {0x4CFA, {16, 16, 9, 9, 9}, "movem.l (d16,pc),list"},
        {0x4CBB, {18, 18, 11, 11, 11}, "movem.w (d8,pc,xn),list"},
        {0x0108, {16, 16, 12, 12, 12}, "movep.w (d16,a0),d0"},
        {0x0F4F, {24, 24, 18, 18, 18}, "movep.l (d16,a7),d7"},
        {0x0388, {16, 16, 11, 11, 11}, "movep.w d1,(d16,a0)"},
        {0x01C8, {24, 24, 17, 17, 17}, "movep.l d0,(d16,a0)"},
        {0xF620, {0, 0, 0, 0, 4}, "move16 (a0)+,(ay)+"},
        {0xF627, {0, 0, 0, 0, 4}, "move16 (a7)+,(ay)+"},
        {0x43D0, {4, 4, 6, 6, 6}, "lea (a0),a1"},
        {0x43E8, {8, 8, 7, 7, 7}, "lea (d16,a0),a1"},
        {0x43F0, {12, 12, 9, 9, 9}, "lea (d8,a0,xn),a1"},
        {0x43F8, {8, 8, 6, 6, 6}, "lea abs.w,a1"},
        {0x43F9, {12, 12, 6, 6, 6}, "lea abs.l,a1"},
        {0x43FA, {8, 8, 7, 7, 7}, "lea (d16,pc),a1"},
        {0x4FFB, {12, 12, 9, 9, 9}, "lea (d8,pc,xn),a7"},
        {0x4857, {12, 12, 9, 9, 9}, "pea (a7)"},
        {0x4868, {16, 16, 10, 10, 10}, "pea (d16,a0)"},
        {0x4870, {20, 20, 12, 12, 12}, "pea (d8,a0,xn)"},
        {0x4878, {16, 16, 9, 9, 9}, "pea abs.w"},
        {0x4879, {20, 20, 9, 9, 9}, "pea abs.l"},
        {0x487A, {16, 16, 10, 10, 10}, "pea (d16,pc)"},
        {0x487B, {20, 20, 12, 12, 12}, "pea (d8,pc,xn)"},
        {0xC141, {6, 6, 2, 2, 2}, "exg d0,d1"},
        {0xCF4F, {6, 6, 2, 2, 2}, "exg a7,a7"},
        {0xC388, {6, 6, 2, 2, 2}, "exg d1,a0"},
        {0x4847, {4, 4, 4, 4, 4}, "swap d7"},
        {0x4E56, {16, 16, 5, 5, 5}, "link.w a6"},
        {0x4E57, {16, 16, 5, 5, 5}, "link.w a7"},
        {0x480E, {0, 0, 6, 6, 6}, "link.l a6"},
        {0x480F, {0, 0, 6, 6, 6}, "link.l a7"},
        {0x4E5E, {12, 12, 6, 6, 6}, "unlk a6"},
        {0x4E5F, {12, 12, 6, 6, 6}, "unlk a7"},
    };
    for (const row& r : rows) {
        // There is one dispatch table for all models, so LINK.L and MOVE16 need a handler even
        // though some of their cost columns are 0. Whether LINK.L is allowed is decided when it
        // runs, not by this table.
        EXPECT_NE(opcode_dispatch[r.w], &op_illegal) << r.what;
        for (int k = 0; k < 5; ++k) EXPECT_EQ(opcode_cycles[k][r.w], r.c[k]) << r.what << " column " << k;
    }
    // Forms without an entry.
    for (u32 w : {0x4898u, 0x48C8u, 0x48FAu, 0x4CA0u, 0x4C88u, 0x4CFCu,   // MOVEM
                  0x41D8u, 0x41E0u, 0x41FCu, 0x4858u, 0x4860u, 0x487Cu})  // LEA, PEA
        EXPECT_EQ(opcode_dispatch[w], &op_illegal) << testbus::hex(w);
    // With A7 as the operand, the register being saved or restored is also the stack pointer, so
    // LINK and UNLK need a different order of updates there.
    EXPECT_NE(opcode_dispatch[0x4E57], opcode_dispatch[0x4E56]);
    EXPECT_NE(opcode_dispatch[0x480F], opcode_dispatch[0x480E]);
    EXPECT_NE(opcode_dispatch[0x4E5F], opcode_dispatch[0x4E5E]);
    EXPECT_EQ(opcode_dispatch[0x4857], opcode_dispatch[0x4856]);  // PEA (A7) is the (An) form
}

// ---------------------------------------------------------------------------
// MOVE, MOVEA, MOVEQ

struct step_case {
    const char* what;
    // The opcode followed by its extension words. The length also sets the expected final program
    // counter.
    std::vector<u16> ops;
    // Numbers 0-7 are data registers and 8-15 address registers, the order of C.cpu_regs.
    std::vector<std::pair<int, u32>> regs_in;  // register number 0-15, value
    std::vector<std::pair<u32, u32>> mem_in;   // address, byte
    // Each entry is kind, size in bytes, address after masking, and value.
    std::vector<access> accesses;              // after the opcode fetch, fetches included
    // Only registers listed here are compared, so a row that cares about write-back has to name
    // the register.
    std::vector<std::pair<int, u32>> regs_out;
};

// Runs each row from a fresh boot, so rows do not depend on each other's registers.
void run_cases(int model, const std::vector<step_case>& cases) {
    for (const step_case& t : cases) {
        SCOPED_TRACE(t.what);
        boot(model);
        for (auto [r, v] : t.regs_in) C.cpu_regs[r] = v;
        for (auto [ad, v] : t.mem_in) poke8(ad, v);
        testbus::logging = true;
        run(t.ops);
        // Comparing whole vectors fixes the order, width, address and value of each access, and
        // also fails on an extra or a missing one.
        EXPECT_EQ(after_opcode(), t.accesses);
        for (auto [r, v] : t.regs_out) EXPECT_EQ(C.cpu_regs[r], v) << "register " << r;
        // Every word given must be consumed exactly once. Rows that branch or raise an exception
        // therefore do not fit this runner.
        EXPECT_EQ(C.pc, code + 2 * static_cast<u32>(t.ops.size()));
    }
}

// Indices into C.cpu_regs for the tables, not register values; d() and a() give access to the
// registers themselves.
constexpr int D0 = 0, D1 = 1, A0 = 8, A1 = 9, A6 = 14, A7 = 15;

// A long written to -(An) goes out as two words, low word first: 0x12345678 below 0x1004 puts
// 0x5678 at 0x1002 and then 0x1234 at 0x1000. Other long accesses in this table are a single
// 4-byte access. In MOVE.B (A7)+,-(A7) the pointer goes from 0x2000 to 0x2002 and back, so the
// byte is rewritten in place. PC-relative operands count from the extension word, here code + 2 +
// 0x10.
TEST(Move, StepsOrderAndWriteBack) {
    run_cases(
        CPU_TYPE_68EC020,
        {
            {"move.b (a7)+,d0",
             {0x101F},
             {{A7, 0x2000}, {D0, 0xFFFFFFFF}},
             {{0x2000, 0x12}},
             {{'r', 1, 0x2000, 0x12}},
             {{A7, 0x2002}, {D0, 0xFFFFFF12}}},
            {"move.b (a0)+,d0", {0x1018}, {{A0, 0x2000}}, {{0x2000, 0x12}}, {{'r', 1, 0x2000, 0x12}}, {{A0, 0x2001}}},
            {"move.b d0,-(a7)", {0x1F00}, {{A7, 0x2000}, {D0, 0x1234}}, {}, {{'w', 1, 0x1FFE, 0x34}}, {{A7, 0x1FFE}}},
            {"move.b (a7)+,-(a7) same byte",
             {0x1F1F},
             {{A7, 0x2000}},
             {{0x2000, 0x77}},
             {{'r', 1, 0x2000, 0x77}, {'w', 1, 0x2000, 0x77}},
             {{A7, 0x2000}}},
            {"move.w (a0)+,(a0)+",
             {0x30D8},
             {{A0, 0x2000}},
             {{0x2000, 0xAB}, {0x2001, 0xCD}},
             {{'r', 2, 0x2000, 0xABCD}, {'w', 2, 0x2002, 0xABCD}},
             {{A0, 0x2004}}},
            {"move.w -(a0),-(a0)",
             {0x3120},
             {{A0, 0x2004}},
             {{0x2002, 0xAB}, {0x2003, 0xCD}},
             {{'r', 2, 0x2002, 0xABCD}, {'w', 2, 0x2000, 0xABCD}},
             {{A0, 0x2000}}},
            {"move.l d1,-(a0) as two words",
             {0x2101},
             {{A0, 0x1004}, {D1, 0x12345678}},
             {},
             {{'w', 2, 0x1002, 0x5678}, {'w', 2, 0x1000, 0x1234}},
             {{A0, 0x1000}}},
            {"move.b d1,d0 keeps bits 8-31",
             {0x1001},
             {{D0, 0x11223344}, {D1, 0xAABBCCDD}},
             {},
             {},
             {{D0, 0x112233DD}}},
            {"move.w d1,d0 keeps bits 16-31",
             {0x3001},
             {{D0, 0x11223344}, {D1, 0xAABBCCDD}},
             {},
             {},
             {{D0, 0x1122CCDD}}},
            // The source's displacement and read come before the destination's.
            {"move.w (d16,a0),(d16,a1)",
             {0x3368, 0x0010, 0xFFF0},
             {{A0, 0x2000}, {A1, 0x2100}},
             {{0x2010, 0x55}, {0x2011, 0x66}},
             {{'r', 2, code + 2, 0x0010},
              {'r', 2, 0x2010, 0x5566},
              {'r', 2, code + 4, 0xFFF0},
              {'w', 2, 0x20F0, 0x5566}},
             {}},
            // The destination sees the register as the source left it.
            {"move.w (a0)+,(0,a0)",
             {0x3158, 0x0000},
             {{A0, 0x2000}},
             {{0x2000, 0x12}},
             {{'r', 2, 0x2000, 0x1200}, {'r', 2, code + 2, 0}, {'w', 2, 0x2002, 0x1200}},
             {{A0, 0x2002}}},
            {"move.l #imm,abs.l fetches the immediate first",
             {0x23FC, 0xCAFE, 0xBABE, 0x0000, 0x2000},
             {},
             {},
             {{'r', 4, code + 2, 0xCAFEBABE}, {'r', 4, code + 6, 0x2000}, {'w', 4, 0x2000, 0xCAFEBABE}},
             {}},
            {"move.w (d16,pc),d0 from the displacement word",
             {0x303A, 0x0010},
             {},
             {{code + 0x12, 0x42}},
             {{'r', 2, code + 2, 0x0010}, {'r', 2, code + 0x12, 0x4200}},
             {{D0, 0x4200}}},
            {"move.b #imm,d0 keeps the low byte", {0x103C, 0x12FE}, {}, {}, {{'r', 2, code + 2, 0x12FE}}, {{D0, 0xFE}}},
            {"movea.w #8000,a0", {0x307C, 0x8000}, {}, {}, {{'r', 2, code + 2, 0x8000}}, {{A0, 0xFFFF8000}}},
            {"movea.w a1,a0 sign-extends the low word", {0x3049}, {{A1, 0x0001FFFE}}, {}, {}, {{A0, 0xFFFFFFFE}}},
            {"movea.l (a0)+,a0 keeps the loaded long",
             {0x2058},
             {{A0, 0x2000}},
             {{0x2000, 0x11}, {0x2001, 0x22}, {0x2002, 0x33}, {0x2003, 0x44}},
             {{'r', 4, 0x2000, 0x11223344}},
             {{A0, 0x11223344}}},
            {"moveq #-1,d0", {0x70FF}, {}, {}, {}, {{D0, 0xFFFFFFFF}}},
        });
}

// The 68000 puts 24 address bits on the bus while registers keep all 32. In the second row A0
// steps from 0x01000002 to 0x00FFFFFE; the low word lands at 0x000000 and the high word at
// 0xFFFFFE, so each word address has to be masked separately. The absolute word 0x8000 is first
// sign-extended to 0xFFFF8000 and then masked to 0xFF8000.
TEST(Move, AddressMaskAppliesToTheBusOnly) {
    run_cases(CPU_TYPE_68000, {
                                  {"move.w (a0)+,d0",
                                   {0x3018},
                                   {{A0, 0xFF001000}},
                                   {{0x1000, 0x12}, {0x1001, 0x34}},
                                   {{'r', 2, 0x001000, 0x1234}},
                                   {{A0, 0xFF001002}, {D0, 0x1234}}},
                                  {"move.l d0,-(a0) masks each word",
                                   {0x2100},
                                   {{A0, 0x01000002}, {D0, 0xAABBCCDD}},
                                   {},
                                   {{'w', 2, 0x000000, 0xCCDD}, {'w', 2, 0xFFFFFE, 0xAABB}},
                                   {{A0, 0x00FFFFFE}}},
                                  {"move.w d0,abs.w 8000",
                                   {0x31C0, 0x8000},
                                   {{D0, 0x5555}},
                                   {},
                                   {{'r', 2, code + 2, 0x8000}, {'w', 2, 0xFF8000, 0x5555}},
                                   {}},
                              });
}

// Flags are compared in their unpacked form, not as CCR bits. After x, the second word holds the
// result shifted so that its sign lands in bit 7, and the third holds the result itself, where 0
// means zero. The word 0x7FFF gives 0x7F and 0x7FFF; the long from SWAP, 0x56781234, gives 0x56
// and 0x56781234. The last two words are cleared.
TEST(Move, ExactFlagWords) {
    struct flag_case {
        const char* what;
        std::vector<u16> ops;
        // Seeded in every case, including those that do not read D1. High bits beyond the operand
        // size are set on purpose in several rows and must not reach the flag words.
        u32 d1;
        flag_words out;  // x is expected to stay as seeded
    };
    const flag_case cases[] = {
        {"move.b d1,d0 80", {0x1001}, 0xFFFFFF80, {junk_words.x, 0x80, 0x80, 0, 0}},
        {"move.b d1,d0 zero", {0x1001}, 0x12345600, {junk_words.x, 0, 0, 0, 0}},
        {"move.w #8000,d0", {0x303C, 0x8000}, 0, {junk_words.x, 0x80, 0x8000, 0, 0}},
        {"move.w d1,d0", {0x3001}, 0xFFFF7FFF, {junk_words.x, 0x7F, 0x7FFF, 0, 0}},
        {"move.l #0,d0", {0x203C, 0, 0}, 0, {junk_words.x, 0, 0, 0, 0}},
        {"move.l d1,d0", {0x2001}, 0x80000001, {junk_words.x, 0x80, 0x80000001, 0, 0}},
        {"move.w d1,(a0)", {0x3081}, 0xFFFF8001, {junk_words.x, 0x80, 0x8001, 0, 0}},
        {"moveq #-1,d0", {0x70FF}, 0, {junk_words.x, 0xFF, 0xFFFFFFFF, 0, 0}},
        {"moveq #7f,d0", {0x707F}, 0, {junk_words.x, 0, 0x7F, 0, 0}},
        {"swap d1", {0x4841}, 0x12345678, {junk_words.x, 0x56, 0x56781234, 0, 0}},
        {"movea.w d1,a0 touches no flag", {0x3041}, 0x8000, junk_words},
        {"movea.l d1,a0 touches no flag", {0x2041}, 0, junk_words},
        {"exg d1,a0 touches no flag", {0xC388}, 0, junk_words},
        {"lea (a1),a0 touches no flag", {0x41D1}, 0, junk_words},
        {"movep.w d1,(0,a0) touches no flag", {0x0388, 0}, 0, junk_words},
        {"movem.l d1,(a0) touches no flag", {0x48D0, 0x0002}, 0, junk_words},
        {"link.w a6 touches no flag", {0x4E56, 0xFFF8}, 0, junk_words},
    };
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        for (const flag_case& t : cases) {
            SCOPED_TRACE(std::string(t.what) + (model == CPU_TYPE_68000 ? " on the 68000" : " on the 68EC020"));
            boot(model);
            d(1) = t.d1;
            // Both pointers aim at the data area, so the cases that write through A0 cannot
            // overwrite the instruction.
            a(0) = data;
            a(1) = data;
            // Seeding comes after boot and right before the step. With junk in place, a flag that
            // should be cleared but is merely left alone shows up, and so does one touched by an
            // instruction that must not affect flags.
            set_flags(junk_words);
            run(t.ops);
            EXPECT_EQ(flags(), t.out) << show(flags());
        }
    }
}

TEST(Move, InvalidCombinationsAreIllegal) {
    // These cover byte moves to an address register, PC-relative destinations, source mode 7 with
    // register 5, and MOVEQ with bit 8 set.
    for (u16 w : {0x1048, 0x1240, 0x15C0, 0x107D, 0x7100, 0x2E7D, 0x35FA}) {
        SCOPED_TRACE(testbus::hex(w));
        boot(CPU_TYPE_68000);
        d(0) = 0x1234;
        EXPECT_EQ(run({w}), 34);
        EXPECT_EQ(C.pc, handler(4));
        // The 68000 frame has the status word at A7 and the saved program counter 2 bytes above.
        // For an illegal instruction that is the address of the opcode itself, not of the next
        // word.
        EXPECT_EQ(peek32(a(7) + 2), code);
        EXPECT_EQ(d(0), 0x1234u);
    }
}

// ---------------------------------------------------------------------------
// MOVEM, MOVEP, MOVE16

TEST(Movem, PredecrementStoresAndCharges) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68010, CPU_TYPE_68EC020}) {
        SCOPED_TRACE(model);
        boot(model);
        // Gives each register a recognisable value, from D0 = 0x01010101 to A6 = 0x0F0F0F0F. A7 is
        // left out because it is the stack pointer being used.
        for (int i = 0; i < 15; ++i) C.cpu_regs[i] = 0x01010101u * static_cast<u32>(i + 1);
        testbus::logging = true;
        // MOVEM.L D0-D7/A0-A6,-(A7): A6 goes first, low word before high word.
        const int cost = run({0x48E7, 0xFFFE});
        // 15 long registers cost 4 + 60 = 64 on the 68EC020 and 8 + 120 = 128 on the other two.
        EXPECT_EQ(cost, model == CPU_TYPE_68EC020 ? 4 + 15 * 4 : 8 + 15 * 8);
        EXPECT_EQ(a(7), ssp - 60);
        // Although stored from A6 down, the registers end up in memory in ascending order with D0
        // lowest.
        for (int i = 0; i < 15; ++i) EXPECT_EQ(peek32(ssp - 60 + 4 * i), 0x01010101u * (i + 1)) << i;
        const std::vector<access> log = data_only();
        ASSERT_EQ(log.size(), 30u);
        // Both halves of A6 are equal, so these entries prove only the descending addresses. The
        // order of the halves is settled by the D0 = 0xFFFF0000 case in the next test.
        EXPECT_EQ(log[0], (access{'w', 2, ssp - 2, 0x0F0F}));
        EXPECT_EQ(log[1], (access{'w', 2, ssp - 4, 0x0F0F}));
        EXPECT_EQ(log[29], (access{'w', 2, ssp - 60, 0x0101}));

        // .W costs 4 per register on every model.
        boot(model);
        a(1) = data;
        // The reversed mask 0x8001 picks D0 and A7, and the store goes through A1. The totals are
        // 12 on the 68EC020 and 16 on the others.
        EXPECT_EQ(run({0x48A1, 0x8001}), (model == CPU_TYPE_68EC020 ? 4 : 8) + 2 * 4);
    }
}

// What matters is the base register appearing in its own list. A predecrement store writes the
// value it had before the instruction, a postincrement load discards the loaded value in favour of
// the final address, and a plain (A0) load keeps the loaded value.
TEST(Movem, RegisterWriteBackRules) {
    struct movem_case {
        const char* what;
        std::vector<u16> ops;
        u32 a0_in, a1_in;
        std::vector<std::pair<u32, u32>> longs_in;
        std::vector<access> accesses;  // data accesses
        std::vector<std::pair<int, u32>> regs_out;
        // Expected cost on the 68000: the base from the table plus 8 per long register or 4 per
        // word register. With an empty mask only the base remains.
        int c000;
    };
    // Masks are in normal order except for -(An): 0x0101 means D0 and A0 in a load, while 0x4080
    // means D1 and A0 in a predecrement store. The mask word precedes any displacement, so the
    // PC-relative base is code + 4 rather than code + 2.
    const movem_case cases[] = {
        {"movem.l a0/d1,-(a0) stores a0 from before",
         {0x48E0, 0x4080},
         data + 8,
         0,
         {},
         {{'w', 2, data + 6, (data + 8) & 0xFFFF},
          {'w', 2, data + 4, 0},
          {'w', 2, data + 2, 0x1111},
          {'w', 2, data, 0x1111}},
         {{A0, data}},
         8 + 16},
        {"movem.l d0,-(a1) low word first",
         {0x48E1, 0x8000},
         0,
         data + 0x10,
         {},
         {{'w', 2, data + 0x0E, 0x0000}, {'w', 2, data + 0x0C, 0xFFFF}},
         {{A1, data + 0x0C}},
         16},
        {"movem.l (a0)+,d0/a0 keeps the running address",
         {0x4CD8, 0x0101},
         data,
         0,
         {{data, 0x11111111}, {data + 4, 0x22222222}},
         {{'r', 4, data, 0x11111111}, {'r', 4, data + 4, 0x22222222}},
         {{D0, 0x11111111}, {A0, data + 8}},
         12 + 16},
        {"movem.l (a0),d0/a0/a1 keeps the loaded a0",
         {0x4CD0, 0x0301},
         data,
         0,
         {{data, 0x11111111}, {data + 4, 0x22222222}, {data + 8, 0x33333333}},
         {{'r', 4, data, 0x11111111}, {'r', 4, data + 4, 0x22222222}, {'r', 4, data + 8, 0x33333333}},
         {{D0, 0x11111111}, {A0, 0x22222222}, {A1, 0x33333333}},
         12 + 24},
        {"movem.w (a0)+,d0/a1 sign-extends both",
         {0x4C98, 0x0201},
         data,
         0,
         {{data, 0x80017FFF}},
         {{'r', 2, data, 0x8001}, {'r', 2, data + 2, 0x7FFF}},
         {{D0, 0xFFFF8001}, {A1, 0x00007FFF}, {A0, data + 4}},
         12 + 8},
        {"movem.w d1/a1,(a0) writes low words upwards",
         {0x4890, 0x0202},
         data,
         data + 0x40,
         {},
         {{'w', 2, data, 0x1111}, {'w', 2, data + 2, (data + 0x40) & 0xFFFF}},
         {{A0, data}},
         8 + 8},
        {"movem.l (d16,pc),d0 from the displacement word",
         {0x4CFA, 0x0001, 0x0100},
         0,
         0,
         {{code + 4 + 0x100, 0xABCDEF01}},
         {{'r', 4, code + 4 + 0x100, 0xABCDEF01}},
         {{D0, 0xABCDEF01}},
         16 + 8},
        {"movem.l empty mask to -(a0)", {0x48E0, 0x0000}, data + 8, 0, {}, {}, {{A0, data + 8}}, 8},
        {"movem.w (a0)+ with an empty mask", {0x4C98, 0x0000}, data, 0, {}, {}, {{A0, data}}, 12},
    };
    for (const movem_case& t : cases) {
        SCOPED_TRACE(t.what);
        boot(CPU_TYPE_68000);
        // The two halves of D0 differ so that swapping its words in a predecrement store is
        // visible in the log.
        d(0) = 0xFFFF0000;
        d(1) = 0x11111111;
        a(0) = t.a0_in;
        a(1) = t.a1_in;
        for (auto [ad, v] : t.longs_in) poke32(ad, v);
        testbus::logging = true;
        EXPECT_EQ(run(t.ops), t.c000);
        EXPECT_EQ(data_only(), t.accesses);
        for (auto [r, v] : t.regs_out) EXPECT_EQ(C.cpu_regs[r], v) << "register " << r;
    }
}

TEST(Movep, AlternateBytes) {
    boot(CPU_TYPE_68EC020);
    a(0) = data + 0x10;
    d(0) = 0x12345678;
    testbus::logging = true;
    // The displacement 0xFFF0 is -16, which brings data + 0x10 back to data. Bytes go out highest
    // first to every second address.
    EXPECT_EQ(run({0x01C8, 0xFFF0}), 17);  // MOVEP.L D0,(-16,A0)
    EXPECT_EQ(data_only(),
              (std::vector<access>{
                  {'w', 1, data, 0x12}, {'w', 1, data + 2, 0x34}, {'w', 1, data + 4, 0x56}, {'w', 1, data + 6, 0x78}}));
    // The bytes in between must keep their value, which is zero after boot.
    for (u32 i = 1; i < 8; i += 2) EXPECT_EQ(peek8(data + i), 0u);

    boot(CPU_TYPE_68000);
    a(0) = data;
    d(0) = 0x1234;
    EXPECT_EQ(run({0x0188, 0x0000}), 16);  // MOVEP.W D0,(0,A0)
    EXPECT_EQ(peek8(data), 0x12u);
    EXPECT_EQ(peek8(data + 2), 0x34u);

    boot(CPU_TYPE_68000);
    a(0) = data;
    d(0) = 0xAAAAAAAA;
    poke8(data + 4, 0xBE), poke8(data + 6, 0xEF);
    EXPECT_EQ(run({0x0108, 0x0004}), 16);  // MOVEP.W (4,A0),D0 keeps the upper word
    EXPECT_EQ(d(0), 0xAAAABEEFu);

    boot(CPU_TYPE_68000);
    a(0) = data;
    // Places 0x10 to 0x13 at offsets 0, 2, 4 and 6; the first becomes the top byte of D1.
    for (u32 i = 0; i < 4; ++i) poke8(data + 2 * i, 0x10 + i);
    EXPECT_EQ(run({0x0348, 0x0000}), 24);  // MOVEP.L (0,A0),D1
    EXPECT_EQ(d(1), 0x10111213u);
}

// The addresses 0x1008 and 0x2004 are not multiples of 16, and the copy uses them as they stand
// instead of rounding down. Each long is read and written before the next one is read, and both
// pointers advance by 16.
TEST(Move16, CopiesUnalignedBlocksAndSteps) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020, CPU_TYPE_68040}) {
        SCOPED_TRACE(model);
        boot(model);
        a(0) = 0x1008;
        a(1) = 0x2004;
        for (u32 i = 0; i < 4; ++i) poke32(0x1008 + 4 * i, 0xA0000000 + i);
        testbus::logging = true;
        // The second word names the destination in bits 12-14, so 0x9000 selects A1. The
        // instruction also executes on the models whose cost column is 0.
        EXPECT_EQ(run({0xF620, 0x9000}), model == CPU_TYPE_68040 ? 4 : 0);  // MOVE16 (A0)+,(A1)+
        std::vector<access> want;
        for (u32 i = 0; i < 4; ++i) {
            want.push_back({'r', 4, 0x1008 + 4 * i, 0xA0000000 + i});
            want.push_back({'w', 4, 0x2004 + 4 * i, 0xA0000000 + i});
        }
        // One fetch of the extension word plus four reads and four writes.
        EXPECT_EQ(after_opcode().size(), 9u);
        EXPECT_EQ(data_only(), want);
        EXPECT_EQ(a(0), 0x1018u);
        EXPECT_EQ(a(1), 0x2014u);
        EXPECT_EQ(C.pc, code + 4);
    }
    boot(CPU_TYPE_68EC020);
    a(2) = 0x1000;
    // Both increments apply to A2, so it moves by 32, from 0x1000 to 0x1020.
    run({0xF622, 0x2000});  // the same register on both sides advances twice
    EXPECT_EQ(a(2), 0x1020u);
}

// ---------------------------------------------------------------------------
// LEA, PEA, EXG, SWAP, LINK, UNLK

TEST(AddressMoves, LeaPeaLinkUnlk) {
    // LEA computes in 32 bits without touching the operand, so 0xFFFFFFF0 + 0x20 wraps to 0x10 and
    // an absolute word keeps its sign extension. LINK pushes at A7 - 4, copies that address to An
    // and only then adds the displacement: 0x2000 becomes 0x1FFC, then 0x1FF4 with -8. UNLK
    // reverses this and ends at 0x2000; with A7 as operand, the loaded value replaces the
    // incremented pointer.
    run_cases(
        CPU_TYPE_68000,
        {
            {"lea (d16,a0),a1 wraps",
             {0x43E8, 0x0020},
             {{A0, 0xFFFFFFF0}},
             {},
             {{'r', 2, code + 2, 0x0020}},
             {{A1, 0x10}}},
            {"lea abs.w 8000 is not masked",
             {0x43F8, 0x8000},
             {},
             {},
             {{'r', 2, code + 2, 0x8000}},
             {{A1, 0xFFFF8000}}},
            {"lea (d8,pc,d0.w),a0",
             {0x41FB, 0x0006},
             {{D0, 0x10}},
             {},
             {{'r', 2, code + 2, 0x0006}},
             {{A0, code + 2 + 6 + 0x10}}},
            {"pea (a7) pushes the old a7", {0x4857}, {{A7, 0x1000}}, {}, {{'w', 4, 0x0FFC, 0x1000}}, {{A7, 0x0FFC}}},
            {"pea (d16,a0)",
             {0x4868, 0xFFFE},
             {{A0, 0x2000}, {A7, 0x1000}},
             {},
             {{'r', 2, code + 2, 0xFFFE}, {'w', 4, 0x0FFC, 0x1FFE}},
             {{A7, 0x0FFC}}},
            {"link.w a6,#-8 reads the displacement after the push",
             {0x4E56, 0xFFF8},
             {{A7, 0x2000}, {A6, 0x3000}},
             {},
             {{'w', 4, 0x1FFC, 0x3000}, {'r', 2, code + 2, 0xFFF8}},
             {{A6, 0x1FFC}, {A7, 0x1FF4}}},
            {"link.w a7,#0 pushes the lowered a7",
             {0x4E57, 0x0000},
             {{A7, 0x2000}},
             {},
             {{'w', 4, 0x1FFC, 0x1FFC}, {'r', 2, code + 2, 0}},
             {{A7, 0x1FFC}}},
            {"unlk a6",
             {0x4E5E},
             {{A6, 0x1FFC}, {A7, 0x1000}},
             {{0x1FFC, 0x00}, {0x1FFD, 0x00}, {0x1FFE, 0x30}, {0x1FFF, 0x00}},
             {{'r', 4, 0x1FFC, 0x3000}},
             {{A6, 0x3000}, {A7, 0x2000}}},
            {"unlk a7 keeps the loaded value",
             {0x4E5F},
             {{A7, 0x1FFC}},
             {{0x1FFC, 0x00}, {0x1FFD, 0x00}, {0x1FFE, 0x40}, {0x1FFF, 0x00}},
             {{'r', 4, 0x1FFC, 0x4000}},
             {{A7, 0x4000}}},
            {"exg d1,a0", {0xC388}, {{D1, 0x11111111}, {A0, 0x22222222}}, {}, {}, {{D1, 0x22222222}, {A0, 0x11111111}}},
            {"exg a0,a1", {0xC149}, {{A0, 1}, {A1, 2}}, {}, {}, {{A0, 2}, {A1, 1}}},
            {"exg d0,d1", {0xC141}, {{D0, 1}, {D1, 2}}, {}, {}, {{D0, 2}, {D1, 1}}},
            {"swap d0", {0x4840}, {{D0, 0x12345678}}, {}, {}, {{D0, 0x56781234}}},
        });
    // The 32-bit displacement is fetched as one long, again after the push. In the first row
    // 0x1FFFC - 0x10000 gives 0xFFFC. In the second, +4 cancels the push and A7 returns to 0x2000.
    run_cases(CPU_TYPE_68EC020, {
                                    {"link.l a6,#-10000",
                                     {0x480E, 0xFFFF, 0x0000},
                                     {{A7, 0x20000}, {A6, 0x3000}},
                                     {},
                                     {{'w', 4, 0x1FFFC, 0x3000}, {'r', 4, code + 2, 0xFFFF0000}},
                                     {{A6, 0x1FFFC}, {A7, 0x0FFFC}}},
                                    {"link.l a7,#4",
                                     {0x480F, 0x0000, 0x0004},
                                     {{A7, 0x2000}},
                                     {},
                                     {{'w', 4, 0x1FFC, 0x1FFC}, {'r', 4, code + 2, 4}},
                                     {{A7, 0x2000}}},
                                });
}

// The model has to be checked before anything else happens: the cost is that of the exception
// alone, A6 is unchanged and the displacement words are not fetched.
TEST(AddressMoves, LinkLongIsIllegalOutsideThe020Group) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68010, CPU_TYPE_68LC040, CPU_TYPE_SCC68070}) {
        SCOPED_TRACE(model);
        boot(model);
        a(6) = 0x3000;
        testbus::logging = true;
        const int cost = run({0x480E, 0x1234, 0x5678});
        EXPECT_EQ(cost, C.exception_cycles[4]);
        EXPECT_EQ(C.pc, handler(4));
        EXPECT_EQ(a(6), 0x3000u);
        // Scans the whole log, including the accesses made by the exception, for reads in the
        // three words after the opcode. The opcode fetch at code itself is allowed.
        for (const access& x : testbus::log)
            EXPECT_FALSE(x.kind == 'r' && x.address >= code + 2 && x.address < code + 8)
                << "read past the opcode at " << testbus::hex(x.address);
    }
}

}  // namespace
