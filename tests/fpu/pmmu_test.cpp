// Memory-management unit: reached through dispatch on the 68030 and 68040;
// PMOVE of each register, the forms that only report, the 68040 PFLUSH
// word, and the table walk through each level.
#include "tests/fpu/fixture.h"

#include <string>

using namespace fputest;
using testbus::peek32;
using testbus::poke32;

namespace {

// Drives the PMMU from two sides. The instruction tests write opcode words at the PC, step the
// CPU, and check registers, memory, PC and the text on stderr. The walk tests skip dispatch: they
// set the translation control and root pointer, poke descriptors into memory and call
// pmmu_translate directly. Both sides share the global CPU state C and the testbus memory, so a
// boot has to come before any registers or descriptors are set. Refused walks and operand forms
// end the process with code 1, so those are run as death tests.
constexpr u32 LINE_F_HANDLER = 0x5000;

struct Pmmu : ::testing::TestWithParam<int> {
    void boot(int model) {
        testbus::boot(model, 0x8000, CODE);
        // Vector 11 is the line-F exception and vectors are four bytes long, so a PC equal to this
        // handler address proves the opcode trapped.
        poke32(11 * 4, LINE_F_HANDLER);
        C.cpu_regs[8] = 0x2000;
        C.cpu_regs[9] = 0x3000;
    }
    void SetUp() override { boot(GetParam()); }
    // Writes the words at the current PC, not at a fixed address, so successive calls in one test
    // run on from each other and PC checks count all the steps so far.
    int step(std::initializer_list<u16> code) {
        testbus::words(C.pc, code);
        return testbus::step();
    }
    // Steps and returns what the unit wrote on stderr.
    std::string step_err(std::initializer_list<u16> code) {
        ::testing::internal::CaptureStderr();
        step(code);
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_P(Pmmu, PmoveTranslationControl) {
    poke32(0x2000, 0x80C0AA00);
    int cycles = step({0xF010, 0x4000});  // PMOVE (A0),TC
    EXPECT_EQ(C.pmmu_tc, 0x80C0AA00u);
    EXPECT_EQ(C.pmmu_enabled, 1u);
    EXPECT_EQ(C.pc, CODE + 4);
    EXPECT_EQ(cycles, 8);
    step({0xF011, 0x4200});  // PMOVE TC,(A1)
    EXPECT_EQ(peek32(0x3000), 0x80C0AA00u);
    // Accesses stay untranslated: MOVE.L (A0),D0 reads the physical long.
    step({0x2010});
    EXPECT_EQ(C.cpu_regs[0], 0x80C0AA00u);

    // Bit 31 is the enable: 0x80C0AA00 above set pmmu_enabled, while 0x4000 must clear it again.
    C.cpu_regs[2] = 0x00004000;
    step({0xF002, 0x0000});  // the 000 form, from D2: enable clear
    EXPECT_EQ(C.pmmu_tc, 0x4000u);
    EXPECT_EQ(C.pmmu_enabled, 0u);
    step({0xF003, 0x4200});  // PMOVE TC,D3
    EXPECT_EQ(C.cpu_regs[3], 0x4000u);
}

TEST_P(Pmmu, PmoveRootPointers) {
    // Root pointers are 64 bits wide, so each postincrement adds 8 and two loads take A0 from
    // 0x2000 to 0x2010.
    poke32(0x2000, 0x7FFF0002), poke32(0x2004, 0x00100000);
    poke32(0x2008, 0x00010003), poke32(0x200C, 0x00200000);
    step({0xF018, 0x4800});  // PMOVE (A0)+,SRP
    step({0xF018, 0x4C00});  // PMOVE (A0)+,CRP
    EXPECT_EQ(C.pmmu_srp, 0x7FFF000200100000ull);
    EXPECT_EQ(C.pmmu_crp, 0x0001000300200000ull);
    EXPECT_EQ(C.cpu_regs[8], 0x2010u);
    step({0xF011, 0x4E00});  // PMOVE CRP,(A1): high half first, table address at +4
    EXPECT_EQ(peek32(0x3000), 0x00010003u);
    EXPECT_EQ(peek32(0x3004), 0x00200000u);
    step({0xF039, 0x4A00, 0x0000, 0x3010});  // PMOVE SRP,abs.L
    EXPECT_EQ(peek32(0x3010), 0x7FFF0002u);
    EXPECT_EQ(peek32(0x3014), 0x00100000u);
    // Three instructions of 4 bytes and one of 8, with its absolute long address, make 20.
    EXPECT_EQ(C.pc, CODE + 20);
}

TEST_P(Pmmu, PmoveStatus) {
    poke32(0x2000, 0xABCD1234);
    step({0xF010, 0x6000});  // PMOVE (A0),MMUSR keeps the low word
    EXPECT_EQ(C.pmmu_sr, 0x1234u);
    // All ones beforehand, so the check shows that the store clears the upper half of D0 and
    // doesn't merge a word into it.
    C.cpu_regs[0] = 0xFFFFFFFF;
    step({0xF000, 0x6200});  // PMOVE MMUSR,D0
    EXPECT_EQ(C.cpu_regs[0], 0x00001234u);
}

TEST_P(Pmmu, ReportingForms) {
    struct R {
        u16 opcode, w;
        std::string message;
        u32 length;
    };
    // The top three bits of the second word select the form and are the mode printed for unknown
    // ones: 0xC000 gives 6. For PMOVE, bits 12-10 are the register and bit 9 the direction, so
    // 0x5E00 is a move from register 7.
    const R cases[] = {
        {0xF080, 0x4000, "680x0: unhandled PBcc\n", 2},  // nothing fetched after the opcode
        {0xF0C5, 0x0000, "680x0: unhandled PBcc\n", 2},
        {0xF000, 0x2000, "680x0: unhandled PLOAD\n", 4},
        {0xF000, 0x2210, "680x0: unhandled PLOAD\n", 4},
        {0xF000, 0x2800, "680x0: unhandled PVALID1\n", 4},
        {0xF000, 0x2C03, "680x0: unhandled PVALID2\n", 4},
        {0xF000, 0x3000, "680x0: unhandled PFLUSH PC=1004\n", 4},
        {0xF000, 0x2400, "680x0: unhandled PFLUSH PC=1004\n", 4},  // PFLUSHA
        {0xF000, 0xA000, "680x0: unhandled PFLUSHR\n", 4},
        {0xF000, 0x8000, "680x0: unhandled PTEST\n", 4},
        {0xF000, 0x9E10, "680x0: unhandled PTEST\n", 4},
        {0xF000, 0x2A00, "680x0: unknown PMOVE mode 1 (modes 2a00) (PC 1004)\n", 4},
        {0xF000, 0xC000, "680x0: unknown PMOVE mode 6 (modes c000) (PC 1004)\n", 4},
        {0xF000, 0xE123, "680x0: unknown PMOVE mode 7 (modes e123) (PC 1004)\n", 4},
        {0xF010, 0x4400, "680x0: PMOVE to unknown MMU register 1, PC 1004\n", 4},
        {0xF010, 0x5E00, "680x0: PMOVE from unknown MMU register 7, PC 1004\n", 4},
    };
    for (const R& r : cases) {
        // A new boot puts the PC back to CODE for each row; the PC values in the messages depend
        // on it.
        boot(GetParam());
        // A marker value: a reporting form must leave the translation control as it was.
        C.pmmu_tc = 0x1234;
        EXPECT_EQ(step_err({r.opcode, r.w}), r.message) << std::hex << r.opcode << " " << r.w;
        EXPECT_EQ(C.pc, CODE + r.length);
        EXPECT_EQ(C.pmmu_tc, 0x1234u);
        EXPECT_EQ(C.cpu_regs[8], 0x2000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Pmmu, Pmmu, ::testing::Values(CPU_TYPE_68030, CPU_TYPE_68040),
                         [](const auto& info) { return info.param == CPU_TYPE_68030 ? "m68030" : "m68040"; });

// Models without the unit, or outside the 68020 group, take line-F.
TEST(PmmuModels, OnlyThe68030And68040ReachTheUnit) {
    const int models[] = {CPU_TYPE_68EC020, CPU_TYPE_68020,   CPU_TYPE_68EC030, CPU_TYPE_68030,
                          CPU_TYPE_68EC040, CPU_TYPE_68LC040, CPU_TYPE_68040};
    for (int model : models) {
        testbus::boot(model, 0x8000, CODE);
        poke32(11 * 4, LINE_F_HANDLER);
        C.cpu_regs[8] = 0x2000;
        poke32(0x2000, 0x00000123);
        // One step runs the PMOVE alone, so the 0xF518 after it isn't executed.
        testbus::words(CODE, {0xF010, 0x4000, 0xF518});
        testbus::step();
        const bool reached = model == CPU_TYPE_68030 || model == CPU_TYPE_68040;
        EXPECT_EQ(C.pc, reached ? CODE + 4 : LINE_F_HANDLER) << cpu_model_names[model];
        // The zero also relies on boot clearing the register, since the 68030 has left 0x123 there
        // before the 68EC040 takes its turn.
        EXPECT_EQ(C.pmmu_tc, reached ? 0x123u : 0u) << cpu_model_names[model];
    }
}

TEST(PmmuModels, The68040PflushWordReportsAndGoesOn) {
    testbus::boot(CPU_TYPE_68040, 0x8000, CODE);
    testbus::words(CODE, {0xF518});
    ::testing::internal::CaptureStderr();
    int cycles = testbus::step();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "68040: unhandled PFLUSH\n");
    EXPECT_EQ(C.pc, CODE + 2);
    EXPECT_EQ(cycles, 4);

    // The same word on a model without the unit takes the line-F vector instead of reporting.
    testbus::boot(CPU_TYPE_68LC040, 0x8000, CODE);
    poke32(11 * 4, LINE_F_HANDLER);
    testbus::words(CODE, {0xF518});
    testbus::step();
    EXPECT_EQ(C.pc, LINE_F_HANDLER);
}

// ---------------------------------------------------------------------------
// Table walk

struct Walk : ::testing::Test {
    void SetUp() override {
        testbus::boot(CPU_TYPE_68030, 0x8000, CODE);
        // Level B failures print the PC, so a fixed value keeps the expected messages exact.
        C.pc = 0x1234;
    }
    // Builds an enabled control value; tc(0, 10, 10, 0) is 0x8000AA00. The widths aren't masked,
    // so each must stay within 0 to 15 or it spills into the next field.
    static u32 tc(u32 is, u32 tia, u32 tib, u32 tic) { return 0x80000000 | is << 16 | tia << 12 | tib << 8 | tic << 4; }
    // The descriptor type sits in the low bits of the high long: 2 means a table of 4-byte
    // descriptors, 3 one of 8-byte descriptors.
    static u64 root(u32 type, u32 table) { return (u64{0x7FFF0000u | type} << 32) | table; }
};

TEST_F(Walk, TwoShortLevels) {
    // The top ten bits of 0x12345678 are 0x048, the next ten 0x345, and the last twelve, 0x678,
    // are the page offset. The page descriptor's low bits 0x0F1 must not leak into the result.
    C.pmmu_tc = tc(0, 10, 10, 0);
    C.pmmu_crp = root(2, 0x100003);            // the low bits of the table address are ignored
    poke32(0x100000 + 0x048 * 4, 0x0020000A);  // level A: short table at 0x200000
    poke32(0x200000 + 0x345 * 4, 0x00ABC0F1);  // level B: page
    EXPECT_EQ(pmmu_translate(0x12345678), 0x00ABC678u);
}

TEST_F(Walk, PageAtLevelA) {
    // Only eight bits are used as an index, 0x12, so the remaining 24 bits, 0x345678, pass through
    // as the offset.
    C.pmmu_tc = tc(0, 8, 0, 0);
    C.pmmu_crp = root(2, 0x100000);
    poke32(0x100000 + 0x12 * 4, 0x05000001);
    EXPECT_EQ(pmmu_translate(0x12345678), 0x05345678u);
}

TEST_F(Walk, ThreeLevelsWithLongDescriptors) {
    // IS drops the leading digit 1; then the indexes are 2, 3 and 0x45, with 0x678 as offset. Each
    // descriptor's type sets the entry size of the next table, hence the steps of 8, 8 and 4.
    C.pmmu_tc = tc(4, 4, 4, 8);
    C.pmmu_crp = root(3, 0x100000);
    poke32(0x100000 + 2 * 8, 0x00000003), poke32(0x100000 + 2 * 8 + 4, 0x0030000F);  // long table
    poke32(0x300000 + 3 * 8, 0xFFFF0002), poke32(0x300000 + 3 * 8 + 4, 0x00400000);  // short table
    poke32(0x400000 + 0x45 * 4, 0x00777001);
    EXPECT_EQ(pmmu_translate(0x12345678), 0x00777678u);
}

TEST_F(Walk, SupervisorRootWhenEnabled) {
    // Bit 25 enables the supervisor root. The two roots lead to different pages, so the result
    // tells which was used: SRP needs both this bit and supervisor state.
    C.pmmu_tc = tc(0, 8, 0, 0) | 1u << 25;
    C.pmmu_srp = root(2, 0x100000);
    C.pmmu_crp = root(2, 0x110000);
    poke32(0x100000 + 0x12 * 4, 0x05000001);
    poke32(0x110000 + 0x12 * 4, 0x06000001);
    C.supervisor = 4;
    EXPECT_EQ(pmmu_translate(0x12345678), 0x05345678u);
    C.supervisor = 0;
    EXPECT_EQ(pmmu_translate(0x12345678), 0x06345678u);
    C.supervisor = 4;
    C.pmmu_tc &= ~(1u << 25);
    EXPECT_EQ(pmmu_translate(0x12345678), 0x06345678u);
}

TEST_F(Walk, ShiftsOf32AndMore) {
    // TIA = 0: the index is empty (a shift by 32) and the page keeps all of a.
    C.pmmu_tc = tc(0, 0, 0, 0);
    // C++ leaves a 32-bit shift by 32 undefined, so the walk has to yield index 0 by itself. The
    // page base 0x100 then combines with the whole address.
    C.pmmu_crp = root(2, 0x100000);
    poke32(0x100000, 0x00000101);
    EXPECT_EQ(pmmu_translate(0x12345678), 0x12345778u);

    // IS + TIA + TIB = 32: no offset bits left; level C shifts a by 32.
    C.pmmu_tc = tc(12, 10, 10, 4);
    poke32(0x100000 + 0x115 * 4, 0x00200002);  // bits 19-10 of a
    poke32(0x200000 + 0x278 * 4, 0x00300002);  // bits 9-0 of a
    poke32(0x300000, 0x00ABC001);
    EXPECT_EQ(pmmu_translate(0x12345678), 0x00ABC000u);

    // Widths beyond 32 in all (15 + 15 + 15): a page at level B.
    C.pmmu_tc = tc(15, 15, 15, 15);
    // The index is 0x5678 >> 2, or 0x159E. Only the two lowest address bits are left for level B,
    // and both are zero here, so its descriptor is the first in the table.
    poke32(0x100000 + ((0x12345678u << 15) >> 17) * 4, 0x00200002);
    poke32(0x200000, 0x00DEF001);
    EXPECT_EQ(pmmu_translate(0x12345678), 0x00DEF000u);
}

TEST_F(Walk, DescriptorsAreReadWithoutTheAddressMask) {
    testbus::boot(CPU_TYPE_68EC020, 0x8000, CODE);  // 24-bit bus
    C.pmmu_tc = tc(0, 8, 0, 0);
    // The table lies above 16 MB: a 24-bit mask would turn the expected read at 0x01100048 into
    // 0x00100048.
    C.pmmu_crp = root(2, 0x01100000);
    poke32(0x01100000 + 0x12 * 4, 0x05000001);
    testbus::logging = true;
    pmmu_translate(0x12345678);
    // A page at level A ends the walk after a single descriptor read.
    ASSERT_EQ(testbus::log.size(), 1u);
    EXPECT_EQ(testbus::log[0].address, 0x01100048u);
}

using WalkDeathTest = Walk;

TEST_F(WalkDeathTest, InvalidDescriptors) {
    C.pmmu_tc = tc(0, 10, 10, 12);
    C.pmmu_crp = root(0, 0x100000);
    // EXPECT_EXIT runs the call in a child process, so the exit leaves this test's state intact
    // and each stage below builds on the tables of the one before.
    EXPECT_EXIT(pmmu_translate(0x12345678), ::testing::ExitedWithCode(1), "^680x0 PMMU: Unhandled root mode\n$");
    C.pmmu_crp = root(1, 0x100000);
    EXPECT_EXIT(pmmu_translate(0x12345678), ::testing::ExitedWithCode(1), "^680x0 PMMU: Unhandled root mode\n$");

    C.pmmu_crp = root(2, 0x100000);
    poke32(0x100000 + 0x048 * 4, 0x00200000);
    EXPECT_EXIT(pmmu_translate(0x12345678), ::testing::ExitedWithCode(1),
                "^680x0 PMMU: Unhandled Table A mode 0 \\(addr_in 12345678\\)\n$");

    // Level A is now a valid short table, which lets the walk get as far as the type 0 descriptor
    // at level B.
    poke32(0x100000 + 0x048 * 4, 0x00200002);
    poke32(0x200000 + 0x345 * 4, 0x00300000);
    EXPECT_EXIT(pmmu_translate(0x12345678), ::testing::ExitedWithCode(1),
                "^680x0 PMMU: Unhandled Table B mode 0 \\(addr_in 12345678 PC 1234\\)\n$");

    // A level-C descriptor that is no page: the message names level B's type.
    poke32(0x200000 + 0x345 * 4, 0x00300002);
    poke32(0x300000 + 0x678 * 4, 0x00000003);
    EXPECT_EXIT(pmmu_translate(0x12345678), ::testing::ExitedWithCode(1),
                "^680x0 PMMU: Unhandled Table B mode 2 \\(addr_in 12345678 PC 1234\\)\n$");
    poke32(0x300000 + 0x678 * 4, 0x00000000);
    EXPECT_EXIT(pmmu_translate(0x12345678), ::testing::ExitedWithCode(1),
                "^680x0 PMMU: Unhandled Table B mode 2 \\(addr_in 12345678 PC 1234\\)\n$");
}

TEST(PmmuDeathTest, OperandAccessRefusals) {
    testbus::boot(CPU_TYPE_68030, 0x8000, CODE);
    testbus::words(CODE, {0xF000, 0x4E00});  // PMOVE CRP,D0
    C.pmmu_crp = 0x1122334455667788ull;
    EXPECT_EXIT(testbus::step(), ::testing::ExitedWithCode(1),
                "^M68kFPU: WRITE_EA_64: unhandled mode 0, reg 0, data 1122334455667788 at 00001004\n$");
    // The step above ran in the child process, so the PC here is still CODE and the new words can
    // go to the same place.
    testbus::words(CODE, {0xF008, 0x4000});  // PMOVE A0,TC
    EXPECT_EXIT(testbus::step(), ::testing::ExitedWithCode(1),
                "^M68kFPU: READ_EA_32: unhandled mode 1, reg 0 at 00001004\n$");
}

}  // namespace
