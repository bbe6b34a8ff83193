// Arithmetic, logic, shift, bit and bit-field families: the exact flag words
// of the bit-field forms, the cost columns of the 68020 class, the
// per-position charge on every model and the 68020-group gate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/test_bus.h"

namespace {

constexpr u32 code = 0x1000;
constexpr u32 ssp = 0x8000;
constexpr u32 XS = 0x300;  // X set, with junk around bit 8
constexpr u32 junk = 0x5A5A5A5A;

u32& d(int n) { return cpu_context.cpu_regs[n]; }
u32& a(int n) { return cpu_context.cpu_regs[8 + n]; }

int run(const std::vector<u16>& w) {
    for (size_t i = 0; i < w.size(); ++i) testbus::poke16(code + 2 * static_cast<u32>(i), w[i]);
    cpu_context.pc = code;
    return testbus::step();
}

// ---------------------------------------------------------------------------
// Bit fields {4:8} over 0x0F5A...: the field is 0xF5. The translated program
// is compared with these words, so each is pinned, not just its flag bit.
// Register forms: the test and change forms take N from D0 << o and Z from
// D0 AND the mask in place; the extracting forms N from the rotated value and
// Z from the moved field (sign-filled for BFEXTS). Memory forms: N and Z from
// the left-aligned field, except that the extracting forms take Z from the
// moved field as on a register. BFINS: the inserted value, left-aligned.
TEST(BitfieldWords, NAndZWordsPerForm) {
    struct row {
        const char* what;
        u16 op;
        u32 want_n, want_not_z, want_d2;
    };
    const row rows[] = {
        {"bftst d0", 0xE8C0, 0xF5, 0x0F500000, junk},
        {"bfextu d0", 0xE9C0, 0xF5, 0xF5, 0xF5},
        {"bfexts d0", 0xEBC0, 0xF5, 0xFFFFFFF5, 0xFFFFFFF5},
        {"bfffo d0", 0xEDC0, 0xF5, 0xF5, 4},
        {"bfset d0", 0xEEC0, 0xF5, 0x0F500000, junk},
        {"bfins d1,d0", 0xEFC0, 0xA5, 0xA5000000, junk},
        {"bftst (a0)", 0xE8D0, 0xF5, 0xF5000000, junk},
        {"bfextu (a0)", 0xE9D0, 0xF5, 0xF5, 0xF5},
        {"bfexts (a0)", 0xEBD0, 0xF5, 0xFFFFFFF5, 0xFFFFFFF5},
        {"bfffo (a0)", 0xEDD0, 0xF5, 0xF5, 4},
        {"bfclr (a0)", 0xECD0, 0xF5, 0xF5000000, junk},
        {"bfins d1,(a0)", 0xEFD0, 0xA5, 0xA5000000, junk},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        testbus::boot(CPU_TYPE_68EC020, ssp, code);
        d(0) = 0x0F5A0000;
        d(1) = 0x000000A5;  // BFINS source
        d(2) = junk;
        a(0) = 0x3000;
        testbus::poke32(0x3000, 0x0F5A0000);
        cpu_context.flag_x = XS;
        cpu_context.flag_v = cpu_context.flag_c = junk;
        // Result or source register in bits 14-12, offset 4, width 8.
        const u16 reg = r.op == 0xEFC0 || r.op == 0xEFD0 ? 1 : 2;
        run({r.op, static_cast<u16>(reg << 12 | 4 << 6 | 8)});
        EXPECT_EQ(cpu_context.flag_n, r.want_n);
        EXPECT_EQ(cpu_context.flag_not_z, r.want_not_z);
        EXPECT_EQ(cpu_context.flag_v, 0u);
        EXPECT_EQ(cpu_context.flag_c, 0u);
        EXPECT_EQ(cpu_context.flag_x, XS);
        EXPECT_EQ(d(2), r.want_d2);
    }
    // A positive field is zero-filled by BFEXTS, and so is its Z word.
    testbus::boot(CPU_TYPE_68EC020, ssp, code);
    d(0) = 0x0F5A0000;
    run({0xEBC0, static_cast<u16>(2 << 12 | 8 << 6 | 8)});  // bfexts d0{8:8},d2
    EXPECT_EQ(d(2), 0x5Au);
    EXPECT_EQ(cpu_context.flag_not_z, 0x5Au);
    EXPECT_EQ(cpu_context.flag_n, 0x5Au);
}

// ---------------------------------------------------------------------------
// Cost columns. Outside the F-line the 68020, 68030 and 68040 columns are
// one and the same for every word.
TEST(CostColumns, The68020ClassColumnsAgreeBelowLineF) {
    cpu_init();
    for (u32 w = 0; w < 0xF000; ++w) {
        ASSERT_EQ(opcode_cycles[3][w], opcode_cycles[2][w]) << testbus::hex(w);
        ASSERT_EQ(opcode_cycles[4][w], opcode_cycles[2][w]) << testbus::hex(w);
    }
}

TEST(CostColumns, LogicShiftBitAndFieldTotals) {
    struct row {
        u16 word;
        int c000, c010, c020;
    };
    const row rows[] = {
        {0x0A80, 16, 14, 2},  // eori.l #imm,d0
        {0x0280, 14, 14, 2},  // andi.l #imm,d0
        {0x0268, 20, 20, 9},  // andi.w #imm,(d16,a0)
        {0xB180, 8, 6, 2},    // eor.l d0,d0
        {0x80BC, 16, 14, 6},  // or.l #imm,d0
        {0x803C, 10, 8, 4},   // or.b #imm,d0
        {0x46B0, 26, 26, 11}, // not.l (d8,a0,xn)
        {0xE1A0, 8, 8, 8},    // asl.l d0,d0
        {0xE088, 8, 8, 4},    // lsr.l #8,d0
        {0xE0A8, 8, 8, 6},    // lsr.l d0,d0
        {0xE010, 6, 6, 12},   // roxr.b #8,d0
        {0xE0D0, 12, 12, 9},  // asr.w (a0)
        {0xE3F8, 16, 16, 9},  // lsl.w abs.w
        {0xE7F9, 20, 20, 11}, // rol.w abs.l
        {0x0390, 12, 14, 8},  // bclr d1,(a0)
        {0x08E8, 20, 20, 9},  // bset #n,(d16,a0)
        {0x013C, 8, 8, 6},    // btst d0,#imm
        {0x083B, 18, 18, 11}, // btst #n,(d8,pc,xn)
        {0x0380, 10, 10, 4},  // bclr d1,d0
        {0xEDF0, 0, 0, 35},   // bfffo (d8,a0,xn)
        {0xEED0, 0, 0, 24},   // bfset (a0)
        {0xEFC0, 0, 0, 10},   // bfins d0
        {0xE8FA, 0, 0, 18},   // bftst (d16,pc)
        {0xE9F9, 0, 0, 19},   // bfextu abs.l
    };
    cpu_init();
    for (const row& r : rows) {
        SCOPED_TRACE(testbus::hex(r.word));
        EXPECT_NE(opcode_dispatch[r.word], &op_illegal);
        EXPECT_EQ(opcode_cycles[0][r.word], r.c000);
        EXPECT_EQ(opcode_cycles[1][r.word], r.c010);
        for (int k = 2; k < 5; ++k) EXPECT_EQ(opcode_cycles[k][r.word], r.c020) << "column " << k;
    }
}

// ---------------------------------------------------------------------------
// Per-position charge of the register shifts: the shifts only in the 68000
// group (so not on the SCC68070, whose constant is 1), the rotates on every
// model by count << shift_count_shift.
TEST(ShiftCharge, ByModel) {
    struct row {
        const char* what;
        u16 op;
        u32 d1;
        int m68010, m68040, scc68070, m68ec030;
    };
    const row rows[] = {
        {"asl.w d1,d0 by 5", 0xE360, 5, 10, 0, 0, 0},
        {"lsr.l #3,d0", 0xE688, 0, 6, 0, 0, 0},
        {"asr.b d1,d0 by 63", 0xE220, 63, 126, 0, 0, 0},
        {"rol.w d1,d0 by 5", 0xE378, 5, 10, 5, 10, 5},
        {"roxr.b #8,d0", 0xE010, 0, 16, 8, 16, 8},
        {"ror.l d1,d0 by 64 is 0", 0xE2B8, 64, 0, 0, 0, 0},
        {"roxl.w d1,d0 by 17", 0xE370, 17, 34, 17, 34, 17},
    };
    const int models[] = {CPU_TYPE_68010, CPU_TYPE_68040, CPU_TYPE_SCC68070, CPU_TYPE_68EC030};
    for (const row& r : rows) {
        for (int mi = 0; mi < 4; ++mi) {
            SCOPED_TRACE(std::string(r.what) + " on " + cpu_model_names[models[mi]]);
            testbus::boot(models[mi], ssp, code);
            d(0) = 0x12345678;
            d(1) = r.d1;
            const int cost = run({r.op});
            const int want[] = {r.m68010, r.m68040, r.scc68070, r.m68ec030};
            EXPECT_EQ(cost - cpu_context.cycle_column[r.op], want[mi]);
        }
    }
}

// ---------------------------------------------------------------------------
// The 68020-group forms run on every member of the group and are refused,
// before their extension word, on the 68LC040 and the SCC68070 too.
TEST(GroupGate, EveryModel) {
    const std::vector<std::vector<u16>> forms = {
        {0xE9C0, 0x2008},          // bfextu d0{0:8},d2
        {0xEFD0, 0x1008},          // bfins d1,(a0){0:8}
        {0x49C0},                  // extb.l d0
        {0x4A48},                  // tst.w a0
        {0x0C7A, 0x1234, 0x0010},  // cmpi.w #imm,(d16,pc)
    };
    for (int model = CPU_TYPE_68000; model <= CPU_TYPE_SCC68070; ++model) {
        for (const auto& f : forms) {
            SCOPED_TRACE(std::string(cpu_model_names[model]) + " " + testbus::hex(f[0]));
            testbus::boot(model, ssp, code);
            const bool in_group = (cpu_context.cpu_model & CPU_GROUP_020) != 0;
            testbus::poke32(4 * 4, 0x6000);
            d(0) = 0x80;
            a(0) = 0x3000;
            testbus::logging = true;
            run(f);
            testbus::logging = false;
            if (in_group) {
                EXPECT_EQ(cpu_context.pc, code + 2 * f.size());
            } else {
                EXPECT_EQ(cpu_context.pc, 0x6000u);
                EXPECT_EQ(d(0), 0x80u);
                for (const testbus::access& x : testbus::log)
                    EXPECT_FALSE(x.kind == 'r' && x.address > code && x.address < code + 8);
            }
        }
    }
}

}  // namespace
