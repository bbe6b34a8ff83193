// The interpreter spine and program control beyond the spine tests: edge
// cases of the record, run loop, addressing, system instructions, traps and
// branches, the table cost of every such form in all five columns, and the
// A7 byte rule over the whole opcode table.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/common/test_bus.h"

using namespace testbus;

namespace {
// A reference rather than a copy, so the tests read and write the live record; sizeof C gives the
// size of the whole record, which the memset in IrqLineSeven relies on.
cpu_record& C = cpu_context;
u32 sr() { return assemble_sr(); }
}  // namespace

// ---------------- record and models
TEST(Rev1Context, Reg17WriteNoSwapNoCheck) {
    // Slot 0 gets a value that differs from A7, and a level 5 interrupt is left pending, so a
    // stack swap or an interrupt check would show up in A7 or the PC. Writing register 17 may do
    // neither, even though 0x0000 clears both S and the mask.
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    C.stack_ptrs[0] = 0x2000;
    cpu_set_irq(5);
    C.nmi_pending = 0;
    cpu_set_register(17, 0x0000);  // user, mask 0: would swap and take irq with write_sr
    EXPECT_EQ(C.cpu_regs[15], 0x1000u);
    EXPECT_EQ(C.supervisor, 0u);
    EXPECT_EQ(C.pc, 0x400u);
    EXPECT_EQ(cpu_get_register(nullptr, 19), 0x1000u);  // user: A7
    cpu_set_register(17, 0x2000);
    // Only the status bits moved, so A7 still holds 0x1000 while register 19 now reads slot 0,
    // which holds 0x2000.
    EXPECT_EQ(cpu_get_register(nullptr, 19), 0x2000u);  // supervisor: slot 0
    EXPECT_EQ(cpu_get_register(nullptr, 20), 0x1000u);  // S, M clear: A7
}
TEST(Rev1Context, ImageReg17) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    // CCR 0x15 is X, Z and C. It is cleared again after the image is saved, so the two reads
    // differ: 0x2715 must come from the image and 0x2700 from the live record.
    write_ccr(0x15);
    u8 img[592]; cpu_save_context(img);
    write_ccr(0);
    EXPECT_EQ(cpu_get_register(img, 17), 0x2715u);
    EXPECT_EQ(sr(), 0x2700u);
}
TEST(Rev1Context, TimingConstants) {
    cpu_init();
    cpu_set_model(1);
    // These adjustments are added to the table cost at run time. On this model an untaken Bcc.B
    // costs 10 - 2 = 8, an untaken Bcc.W 10 + 2 = 12, a looping DBcc 12 - 2 = 10 and an expired
    // one 12 + 2 = 14.
    EXPECT_EQ(C.bcc8_untaken_adj, -2); EXPECT_EQ(C.bcc16_untaken_adj, 2); EXPECT_EQ(C.dbcc_loop_adj, -2);
    EXPECT_EQ(C.dbcc_expired_adj, 2); EXPECT_EQ(C.scc_true_adj, 2); EXPECT_EQ(C.movem_long_shift, 3);
    // The shift constants turn a count into cycles: a shift by 5 positions costs 5 << 1 = 10 here,
    // and with a constant of 0 it would cost 5.
    EXPECT_EQ(C.shift_count_shift, 1); EXPECT_EQ(C.reset_instr_cycles, 132);
    cpu_set_model(2);
    EXPECT_EQ(C.bcc8_untaken_adj, -4); EXPECT_EQ(C.dbcc_expired_adj, 6); EXPECT_EQ(C.reset_instr_cycles, 130);
    cpu_set_model(3);
    EXPECT_EQ(C.bcc8_untaken_adj, -2); EXPECT_EQ(C.dbcc_expired_adj, 4); EXPECT_EQ(C.movem_long_shift, 2);
    EXPECT_EQ(C.shift_count_shift, 0); EXPECT_EQ(C.reset_instr_cycles, 518);
    // A marker value that no model would set: selecting model 8 has to leave the address mask as
    // it finds it, while it does switch the cost column.
    C.address_mask = 0x1234;
    cpu_set_model(8);
    EXPECT_EQ(C.address_mask, 0x1234u);
    EXPECT_EQ(C.cycle_column, opcode_cycles[4]);
    EXPECT_EQ(C.has_pmmu, 1u);
}
TEST(Rev1Context, IrqLineSeven) {
    // Clears the lines, the level and the pending flag together, so the expected values depend on
    // nothing but the calls below.
    cpu_init(); std::memset(&cpu_context, 0, sizeof C);
    cpu_set_irq_line(7, 1);
    // The level is kept shifted left by 8, in the position of the SR mask field, so level 7 reads
    // as 0x700.
    EXPECT_EQ(C.int_level, 0x700u); EXPECT_EQ(C.nmi_pending, 1u);
    C.nmi_pending = 0;
    cpu_set_irq_line(2, 1);
    EXPECT_EQ(C.int_level, 0x700u); EXPECT_EQ(C.nmi_pending, 0u);
    cpu_set_irq_line(7, 0);
    EXPECT_EQ(C.int_level, 0x200u);
    EXPECT_EQ(cpu_irq_line(39), 0);
}
TEST(Rev1Context, Hooks) {
    cpu_init();
    C.int_level = 0x300;
    // The default hook 0 has a side effect besides its -1 result: it drops the interrupt level,
    // here from 0x300 to 0.
    EXPECT_EQ(C.host_hooks[0](0), -1);
    EXPECT_EQ(C.int_level, 0u);
    EXPECT_EQ(C.host_hooks[5](0), 1);
    cpu_set_hook(5, [](int) { return 9; });
    EXPECT_EQ(C.host_hooks[5](0), 9);
    // Passing null puts the default back, so the slot stays callable.
    cpu_set_hook(5, nullptr);
    EXPECT_EQ(C.host_hooks[5](0), 1);
}

// ---------------- run loop and exceptions
TEST(Rev1Run, HaltedRun) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    cpu_halt();
    // The pending level 7 must not wake a halted processor. The run uses up its whole budget,
    // discards the NMI latch and leaves the PC alone.
    cpu_set_irq(7);
    EXPECT_EQ(cpu_run(50), 50);
    EXPECT_EQ(C.nmi_pending, 0u);
    EXPECT_EQ(C.stop_state, 2u);
    EXPECT_EQ(cycles_left, 0);
    EXPECT_EQ(C.pc, 0x400u);
}
TEST(Rev1Run, SliceControls) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    cycles_granted = 100; cycles_left = 40;
    // The 10 cycles go to both the grant and the remainder (110 and 50), so the cycles already run
    // stay at 100 - 40 = 60.
    cpu_adjust_slice(10);
    EXPECT_EQ(cpu_cycles_run(), 60);
    // Ending the slice returns the 50 unused cycles and takes them off the grant as well: 110 - 50
    // = 60, so the count of cycles run is still right afterwards.
    EXPECT_EQ(cpu_end_slice(), 50);
    EXPECT_EQ(cycles_left, 0); EXPECT_EQ(cycles_granted, 60);
}
TEST(Rev1Run, VectoredInterruptAndNmiMask) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x4E71});
    poke32(0x40 * 4, 0x3000); words(0x3000, {0x4E71});
    C.int_mask = 0;
    // The acknowledge supplies vector 0x40 instead of asking for the autovector, so the handler
    // address is read from 0x40 * 4 = 0x100.
    int_ack = [](int) { return 0x40; };
    cpu_set_irq(2);
    C.nmi_pending = 0;
    int used = cpu_run(1);
    // The interrupt is taken before the NOP at 0x400; the one NOP that runs is the handler's,
    // which is why the PC ends at 0x3002 and the cost is the exception plus 2.
    EXPECT_EQ(C.pc, 0x3002u);
    EXPECT_EQ(used, 4 + 2);  // exception_cycles[0x40] = 4 on the 68020 row
    // The format word lies above SR and PC, 6 bytes up. Format 0 leaves the top digit clear, so
    // the word equals the vector offset, 0x100.
    EXPECT_EQ(peek16(C.cpu_regs[15] + 6), 0x100u);
    // NMI form: mask becomes 7
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    // Level 7 autovectors through 31 * 4 = 0x7C.
    words(0x400, {0x4E71}); poke32(0x7C, 0x3000); words(0x3000, {0x4E71});
    cpu_set_irq(7);
    cpu_run(1);
    EXPECT_EQ(C.int_mask, 0x700u);
    EXPECT_EQ(C.pc, 0x3002u);
}
TEST(Rev1Run, RaiseTrapFramesDivZero) {
    // DIVU.W D1,D0 with D1 = 0 -> vector 5
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68010, CPU_TYPE_68EC020}) {
        boot(model, 0x1000, 0x400);
        words(0x400, {0x80C1});
        poke32(5 * 4, 0x5000);
        C.cpu_regs[1] = 0;
        step();
        u32 sp = C.cpu_regs[15];
        EXPECT_EQ(C.pc, 0x5000u);
        // The stacked PC is that of the next instruction, 0x402, not of the division itself.
        EXPECT_EQ(peek32(sp + 2), 0x402u) << model;
        if (model == CPU_TYPE_68000) { EXPECT_EQ(0x1000 - sp, 6u); }
        // The 68010 adds a format word to the 6-byte frame of SR and PC: format 0 with offset 5 *
        // 4 = 0x14.
        if (model == CPU_TYPE_68010) { EXPECT_EQ(0x1000 - sp, 8u); EXPECT_EQ(peek16(sp + 6), 0x0014u); }
        // The 68020 class uses format 2, hence 0x2014, and appends the address of the dividing
        // instruction, 0x400, for 12 bytes in all.
        if (model == CPU_TYPE_68EC020) { EXPECT_EQ(0x1000 - sp, 12u); EXPECT_EQ(peek16(sp + 6), 0x2014u); EXPECT_EQ(peek32(sp + 8), 0x400u); }
    }
}
TEST(Rev1Run, ZeroInstructionVectorGoesToZero) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4AFC});
    poke32(0x10, 0);
    // Vector 15, the uninitialized interrupt vector, is filled as a decoy. An illegal instruction
    // whose own vector is zero must jump to 0 and not fall back to 0x3000.
    poke32(0x3C, 0x3000);
    step();
    EXPECT_EQ(C.pc, 0u);
}
TEST(Rev1Run, ResetOn020AndSlotStore) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    C.stack_ptrs[6] = 0x3000;
    // Setting S and M loads A7 from slot 6. A7 is then moved to 0x3100 without touching the slot,
    // so the later check on slot 6 proves that the reset stores the live A7 before replacing it.
    write_sr(0x3700);  // master
    C.cpu_regs[15] = 0x3100;
    C.nmi_pending = 1;
    C.irq_lines = 5;
    cpu_reset();
    EXPECT_EQ(C.stack_ptrs[6], 0x3100u);
    EXPECT_EQ(C.master, 0u);
    EXPECT_EQ(C.reset_cycles, 4u);
    // Reset clears the interrupt lines but keeps an NMI that is already latched.
    EXPECT_EQ(C.nmi_pending, 1u);
    EXPECT_EQ(C.irq_lines, 0u);
    EXPECT_EQ(C.cpu_regs[15], 0x1000u);
}
TEST(Rev1Run, BusErrorInsideBusErrorHalts) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x3010, 0x4E71});
    poke32(8, 0x2000); words(0x2000, {0x4E71, 0x4E71});
    C.cpu_regs[8] = 0x7000;
    int fired = 0;
    // The counter puts the two faults in order: the operand read at 0x7000 raises the first, and
    // the first write after it, which belongs to the exception frame, raises the second. That
    // nested fault must halt the processor instead of starting another frame.
    on_access = [&](const testbus::access& x) {
        if (x.kind == 'r' && x.address == 0x7000 && !fired) { fired = 1; cpu_bus_error(); }
        else if (x.kind == 'w' && fired == 1) { fired = 2; cpu_bus_error(); }
    };
    cpu_run(1);
    // The hook refers to a local of this test, so it has to be removed before the test returns.
    on_access = nullptr;
    EXPECT_EQ(C.stop_state & 2, 2u);
}

// ---------------- effective addresses
TEST(Rev1Ea, IndexBriefAndFull) {
    // MOVE.L (d8,A0,D1.W),D0 = 0x2030 ext
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x2030, 0x10FE});  // D1.W, scale bits 0, disp -2
    // Only the low word of D1 is the index and it is sign-extended: 0xFFFF is -1, and with
    // displacement -2 the operand lies at 0x5000 - 3.
    C.cpu_regs[8] = 0x5000; C.cpu_regs[1] = 0x0001FFFF;
    poke32(0x5000 - 3, 0xAABBCCDD);
    step();
    EXPECT_EQ(C.cpu_regs[0], 0xAABBCCDDu);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x2030, 0x14FE});  // scale x4
    C.cpu_regs[8] = 0x5000; C.cpu_regs[1] = 0x0001FFFF;
    // With the scale honoured the index is -1 * 4, so the operand moves to 0x5000 - 4 - 2.
    poke32(0x5000 - 6, 0x11223344);
    step();
    EXPECT_EQ(C.cpu_regs[0], 0x11223344u);
    // SCC68070 brief format is unscaled
    boot(CPU_TYPE_SCC68070, 0x1000, 0x400);
    words(0x400, {0x2030, 0x14FE});
    C.cpu_regs[8] = 0x5000; C.cpu_regs[1] = 0x0001FFFF;
    poke32(0x5000 - 3, 0x55667788);
    step();
    EXPECT_EQ(C.cpu_regs[0], 0x55667788u);
    // full-format word on the 68000 read as brief: no extra words, no extra cycles
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x2030, 0x1130, 0x4E71});
    C.cpu_regs[8] = 0x5000; C.cpu_regs[1] = 0;
    // Read as a brief word, 0x1130 has displacement 0x30. A full-format reading would take a long
    // base displacement as well and leave the PC beyond 0x404.
    poke32(0x5030, 0x99);
    int cost = step();
    EXPECT_EQ(C.pc, 0x404u);
    EXPECT_EQ(C.cpu_regs[0], 0x99u);
    EXPECT_EQ(cost, C.cycle_column[0x2030]);
    // 68EC020 LEA (bd.l,PC) with BS, IS, no indirection: 0x41FB ext 0x01F0? BS=bit7, IS=bit6, bd long=11
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x41FB, 0x01F0, 0x1234, 0x5678});
    cost = step();
    // With base and index both suppressed, the address is just the long base displacement; the PC
    // does not enter into it.
    EXPECT_EQ(C.cpu_regs[8], 0x12345678u);
    EXPECT_EQ(cost, C.cycle_column[0x41FB] + 6);
    EXPECT_EQ(C.pc, 0x408u);
}
TEST(Rev1Ea, PreAndPostIndexed) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    // MOVE.L ([bd.w,A0,D1.L*1],od.w),D0: ext 0x1800|0x100|0x20|0x2 = 0x1922
    words(0x400, {0x2030, 0x1922, 0x0010, 0x0004});
    C.cpu_regs[8] = 0x5000; C.cpu_regs[1] = 0x100;
    // Pre-indexed: the index joins in before the pointer is fetched. 0x5000 + 0x10 + 0x100 =
    // 0x5110 holds 0x6000, and the outer displacement 4 gives 0x6004.
    poke32(0x5110, 0x6000); poke32(0x6004, 0xCAFE);
    step();
    EXPECT_EQ(C.cpu_regs[0], 0xCAFEu);
    // post-indexed ([bd,A0],D1,od): selector 110 -> 0x1926
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x2030, 0x1926, 0x0010, 0x0004});
    C.cpu_regs[8] = 0x5000; C.cpu_regs[1] = 0x100;
    // Post-indexed: the pointer is fetched from 0x5010, and then the index and outer displacement
    // are added to it: 0x6000 + 0x100 + 4 = 0x6104.
    poke32(0x5010, 0x6000); poke32(0x6104, 0xBEEF);
    step();
    EXPECT_EQ(C.cpu_regs[0], 0xBEEFu);
}
TEST(Rev1Ea, AbsWAndPredecMask) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x3038, 0x8000});  // MOVE.W (0x8000).W,D0
    // The short address sign-extends to 0xFFFF8000, which the 24-bit bus sees as 0xFF8000.
    poke16(0xFF8000, 0x4321);
    step();
    EXPECT_EQ(C.cpu_regs[0] & 0xFFFF, 0x4321u);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x1020});  // MOVE.B -(A0),D0
    C.cpu_regs[8] = 0;
    poke8(0xFFFFFF, 0x5A);
    logging = true;
    step();
    // The register keeps all 32 bits after wrapping below zero; the mask applies to the address
    // put on the bus, not to A0.
    EXPECT_EQ(C.cpu_regs[8], 0xFFFFFFFFu);
    EXPECT_EQ(C.cpu_regs[0] & 0xFF, 0x5Au);
    EXPECT_EQ(log.back().address, 0x00FFFFFFu);
}

// ---------------- status register and system instructions
TEST(Rev1System, MoveSrUserModes) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x40C0});
    // Slot 0 must be filled first, because clearing S loads A7 from it. MOVE from SR is not
    // privileged on the 68000, so it completes in user mode and writes just the low word of D0.
    C.stack_ptrs[0] = 0x1800; write_sr(0x0015);
    C.cpu_regs[0] = 0xFFFF0000;
    step();
    EXPECT_EQ(C.cpu_regs[0], 0xFFFF0015u);
}
TEST(Rev1System, MoveToSrLeavesMaster) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x46FC, 0x2000});
    C.stack_ptrs[6] = 0x3000; write_sr(0x3700);
    EXPECT_EQ(C.cpu_regs[15], 0x3000u);
    step();
    // Clearing M while S stays set goes back to the interrupt stack at 0x1000, and the master
    // stack pointer is saved in slot 6.
    EXPECT_EQ(C.cpu_regs[15], 0x1000u);
    EXPECT_EQ(C.stack_ptrs[6], 0x3000u);
}
TEST(Rev1System, AndiSrTakesInterrupt) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    // ANDI #0xF8FF,SR clears the mask bits, which frees the level 5 request raised below.
    words(0x400, {0x027C, 0xF8FF, 0x4E71});
    poke32(0x74, 0x3000);
    cpu_set_irq(5);
    int cost = step();
    // The interrupt is taken within the same step, before the NOP, so the return address is 0x404
    // and the cost is 20 for the ANDI plus 44 for the exception. Level 5 uses vector 24 + 5 = 29,
    // at 0x74.
    EXPECT_EQ(C.pc, 0x3000u);
    EXPECT_EQ(peek32(C.cpu_regs[15] + 2), 0x404u);
    EXPECT_EQ(cost, 20 + 44);
    EXPECT_EQ(C.int_mask, 0x500u);
}
TEST(Rev1System, Movec) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    // In order: D0 to CACR, D0 to SFC, CACR to D1, D0 to VBR, ISP to A1. D0 is all ones, so each
    // read-back shows which bits the control register keeps: four in CACR, three in SFC, all of
    // VBR.
    words(0x400, {0x4E7B, 0x0002, 0x4E7B, 0x0000, 0x4E7A, 0x1002, 0x4E7B, 0x0801, 0x4E7A, 0x9804});
    C.cpu_regs[0] = 0xFFFFFFFF;
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(C.cacr, 0xFu);
    step();
    EXPECT_EQ(C.sfc, 7u);
    EXPECT_EQ(step(), 6);
    EXPECT_EQ(C.cpu_regs[1], 0xFu);
    step();
    EXPECT_EQ(C.vbr, 0xFFFFFFFFu);
    C.vbr = 0;
    step();
    EXPECT_EQ(C.cpu_regs[9], 0x1000u);  // ISP with M clear = A7
    // 68010: CACR illegal after the extension word
    boot(CPU_TYPE_68010, 0x1000, 0x400);
    words(0x400, {0x4E7B, 0x0002});
    poke32(0x10, 0x5000);
    EXPECT_EQ(step(), 38);
    EXPECT_EQ(C.pc, 0x5000u);
    // The stacked PC points back at the instruction itself although its extension word has been
    // read.
    EXPECT_EQ(peek32(C.cpu_regs[15] + 2), 0x400u);
    // 68000 user mode: illegal (model test before privilege test)
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4E7A, 0x0801});
    // Two different targets tell the traps apart: vector 4 is illegal instruction, vector 8
    // privilege violation.
    poke32(0x10, 0x5000); poke32(0x20, 0x6000);
    C.stack_ptrs[0] = 0x1800; write_sr(0);
    step();
    EXPECT_EQ(C.pc, 0x5000u);
}
TEST(Rev1System, Moves) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x0E50, 0x9000});  // MOVES.W (A0),A1
    C.cpu_regs[8] = 0x5000; poke16(0x5000, 0x8001);
    int cost = step();
    // A word loaded into an address register is sign-extended to 32 bits.
    EXPECT_EQ(C.cpu_regs[9], 0xFFFF8001u);
    EXPECT_EQ(cost, 5 + 4 + 2);
    EXPECT_EQ(C.pc, 0x404u);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x0E90, 0x2800, 0x0E50, 0x2800});  // MOVES.L D2,(A0) ; MOVES.W D2,(A0)
    C.cpu_regs[8] = 0x5000; C.cpu_regs[2] = 0xDEADBEEF;
    // The table gives 9 for both stores; the long one is charged 2 more, as the word load into A1
    // was, and the word one is not.
    EXPECT_EQ(step(), 5 + 4 + 2);
    EXPECT_EQ(peek32(0x5000), 0xDEADBEEFu);
    EXPECT_EQ(step(), 5 + 4);
    EXPECT_EQ(peek16(0x5000), 0xBEEFu);
    boot(CPU_TYPE_68010, 0x1000, 0x400);
    words(0x400, {0x0E1F, 0x0000});  // MOVES.B (A7)+,D0
    poke8(0x1000, 0x77);
    EXPECT_EQ(step(), 18);
    // A byte access through (A7)+ steps by 2 to keep the stack pointer even.
    EXPECT_EQ(C.cpu_regs[15], 0x1002u);
    EXPECT_EQ(C.cpu_regs[0] & 0xFF, 0x77u);
}
TEST(Rev1System, ResetCost) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4E70});
    // The table holds 0 for RESET in every column, so this total comes from the model's
    // reset_instr_cycles alone.
    EXPECT_EQ(step(), 132);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x4E70});
    EXPECT_EQ(step(), 518);
}
TEST(Rev1System, CcrForms) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    // ORI #0xFF11, MOVE from CCR, MOVE #0xFF04 and EORI #1. The 0xFF upper bytes must be ignored:
    // 0x02 | 0x11 = 0x13, later 0x04 ^ 0x01 = 0x05, with the system byte staying at 0x27.
    words(0x400, {0x003C, 0xFF11, 0x42C0, 0x44FC, 0xFF04, 0x0A3C, 0x0001});
    write_ccr(0x02);
    C.cpu_regs[0] = 0xAAAAAAAA;
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(sr() & 0xFFFF, 0x2713u);
    step();
    // MOVE from CCR writes a whole word whose upper byte is zero, not the system byte, and leaves
    // the upper half of D0 alone.
    EXPECT_EQ(C.cpu_regs[0], 0xAAAA0013u);
    EXPECT_EQ(step(), 6);
    EXPECT_EQ(sr(), 0x2704u);
    step();
    EXPECT_EQ(sr(), 0x2705u);
}
TEST(Rev1System, Rte68010Format8AndUsp) {
    boot(CPU_TYPE_68010, 0x1000, 0x400);
    words(0x400, {0x4E73});
    C.cpu_regs[15] = 0xF00;
    // The last word, 0x8008, marks a format 8 frame. RTE has to discard the whole 58 bytes, not
    // just the 8 that it reads SR and PC from.
    words(0xF00, {0x2015, 0x0000, 0x0600, 0x8008});
    step();
    EXPECT_EQ(C.pc, 0x600u);
    EXPECT_EQ(C.cpu_regs[15], 0xF00u + 58);
    EXPECT_EQ(sr(), 0x2015u);
    boot(CPU_TYPE_68010, 0x1000, 0x400);
    words(0x400, {0x4E73});
    poke32(14 * 4, 0x5000);
    C.cpu_regs[15] = 0xF00;
    // Format 2 is not accepted on the 68010, so RTE raises a format error through vector 14. The
    // rejected frame is left in place and a new 8-byte frame goes below it, at 0xF00 - 8.
    words(0xF00, {0x2015, 0x0000, 0x0600, 0x2008});
    int cost = step();
    EXPECT_EQ(C.pc, 0x5000u);
    EXPECT_EQ(cost, 4);
    EXPECT_EQ(C.cpu_regs[15], 0xF00u - 8);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4E60 | 3, 0x4E68 | 4});
    C.cpu_regs[11] = 0x1234;
    step(); step();
    EXPECT_EQ(C.stack_ptrs[0], 0x1234u);
    EXPECT_EQ(C.cpu_regs[12], 0x1234u);
}

// ---------------- line traps and coprocessor forms
TEST(Rev1Traps, CoprocForms) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0xF078, 0, 0, 0xF048, 0xF400});
    poke32(11 * 4, 0x5000);
    step();
    // The first form is stepped over together with its two following words, while the next one
    // advances by its own word alone.
    EXPECT_EQ(C.pc, 0x406u);
    step();
    EXPECT_EQ(C.pc, 0x408u);
    EXPECT_EQ(step(), 4);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0xF010});  // op_pmmu, no pmmu on EC020
    poke32(11 * 4, 0x5000);
    // Without a PMMU the word becomes a line F trap through vector 11.
    EXPECT_EQ(step(), 20);
    EXPECT_EQ(C.pc, 0x5000u);
    boot(CPU_TYPE_68040, 0x1000, 0x400);
    words(0x400, {0xF480});
    EXPECT_EQ(step(), 0);
    boot(CPU_TYPE_68010, 0x1000, 0x400);
    words(0x400, {0xA000});
    poke32(10 * 4, 0x5000);
    EXPECT_EQ(step(), 4);
}

// ---------------- branches, jumps and subroutines
TEST(Rev1Branch, BranchEdgeCases) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    // The 68000 has no long branch form, so 0xFF is an ordinary byte displacement of -1: 0x402 - 1
    // = 0x401. The BSR below does the same and still pushes 0x402.
    words(0x400, {0x60FF});
    step();
    EXPECT_EQ(C.pc, 0x401u);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x61FF});
    step();
    EXPECT_EQ(C.pc, 0x401u);
    EXPECT_EQ(peek32(0xFFC), 0x402u);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x6600, 0x0010});
    write_ccr(4);
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(C.pc, 0x404u);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x6600, 0x0010});
    write_ccr(4);
    EXPECT_EQ(step(), 6);
    boot(CPU_TYPE_68EC020, 0x1000, 0x500);
    words(0x500, {0x6780});
    write_ccr(4);
    EXPECT_EQ(step(), 6);
    // Displacements count from the word after the opcode, and 0x80 is -128.
    EXPECT_EQ(C.pc, 0x502u - 128);
    boot(CPU_TYPE_68EC020, 0x1000, 0x500);
    words(0x500, {0x67FF, 0x0000, 0x0100});
    write_ccr(0);
    EXPECT_EQ(step(), 6);
    // An untaken long branch must still skip both displacement words; when taken, it goes to 0x502
    // + 0x100.
    EXPECT_EQ(C.pc, 0x506u);
    write_ccr(4); C.pc = 0x500;
    step();
    EXPECT_EQ(C.pc, 0x602u);
    boot(CPU_TYPE_68EC020, 0x1000, 0x500);
    words(0x500, {0x6701});
    write_ccr(0);
    EXPECT_EQ(step(), 4);
    boot(CPU_TYPE_68000, 0x1000, 0x500);
    words(0x500, {0x6701});
    write_ccr(0);
    EXPECT_EQ(step(), 8);
}
TEST(Rev1Branch, Dbcc) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x51C8, 0xFFFE});
    C.cpu_regs[0] = 0x12340000;
    // A count of 0 wraps to 0xFFFF in the low word and ends the loop; the upper word of D0 is
    // untouched.
    EXPECT_EQ(step(), 14);
    EXPECT_EQ(C.cpu_regs[0], 0x1234FFFFu);
    EXPECT_EQ(C.pc, 0x404u);
    C.pc = 0x400; C.cpu_regs[0] = 0x12340001;
    EXPECT_EQ(step(), 10);
    EXPECT_EQ(C.cpu_regs[0], 0x12340000u);
    EXPECT_EQ(C.pc, 0x400u);
    // DBEQ with Z set: the condition holds, so the counter is not decremented and the plain table
    // cost of 12 applies.
    words(0x400, {0x57C8, 0xFFFE});
    write_ccr(4); C.pc = 0x400; C.cpu_regs[0] = 5;
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(C.cpu_regs[0], 5u);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x51C8, 0xFFFE});
    C.cpu_regs[0] = 0;
    EXPECT_EQ(step(), 10);
}
TEST(Rev1Branch, SubroutinesAndJumps) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x61FF, 0x0000, 0x0100});
    step();
    EXPECT_EQ(peek32(0xFFC), 0x406u);
    EXPECT_EQ(C.pc, 0x502u);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x6100, 0x0100});
    step();
    EXPECT_EQ(peek32(0xFFC), 0x404u);
    EXPECT_EQ(C.pc, 0x502u);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4E97});  // JSR (A7)
    step();
    // The target is worked out before the return address is pushed; otherwise the jump would go to
    // 0xFFC.
    EXPECT_EQ(C.pc, 0x1000u);
    EXPECT_EQ(C.cpu_regs[15], 0xFFCu);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4ED0});  // JMP (A0) to itself
    C.cpu_regs[8] = 0x400;
    cycles_left = 25;
    // The handler is called directly instead of through step(), so the state that a fetch would
    // leave has to be set by hand.
    C.prev_pc = 0x400; C.pc = 0x402; C.opcode = 0x4ED0;
    opcode_dispatch[0x4ED0]();
    // A jump to itself burns the rest of the slice in whole iterations of 8 cycles, leaving 25 - 3
    // * 8 = 1.
    EXPECT_EQ(cycles_left, 25 % 8);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4E77});
    words(0x1000, {0xFF15, 0x0000, 0x0600});
    step();
    // RTR takes just the CCR bits from the popped word; the 0xFF upper byte does not reach the
    // system byte.
    EXPECT_EQ(sr(), 0x2715u);
    EXPECT_EQ(C.cpu_regs[15], 0x1006u);
    EXPECT_EQ(C.pc, 0x600u);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x4E74, 0x0008});
    words(0x1000, {0x0000, 0x0600});
    EXPECT_EQ(step(), 10);
    EXPECT_EQ(C.pc, 0x600u);
    // RTD pops the 4-byte return address and then drops 8 more bytes: 0x1000 + 12.
    EXPECT_EQ(C.cpu_regs[15], 0x100Cu);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x06E8, 0x0010, 0x0000});  // CALLM (d16,A0)
    EXPECT_EQ(step(), 65);
    // CALLM is expected to move past its three words without a call or a change to A7; on the
    // 68000 the same word is an illegal instruction.
    EXPECT_EQ(C.pc, 0x406u);
    EXPECT_EQ(C.cpu_regs[15], 0x1000u);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x06E8, 0x0010, 0x0000});
    poke32(0x10, 0x5000);
    EXPECT_EQ(step(), 34);
    EXPECT_EQ(C.pc, 0x5000u);
}

// ---------------- conditional set and traps
TEST(Rev1Scc, Scc) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x56C3, 0x56C3, 0x50C0, 0x51C0});
    C.cpu_regs[3] = 0x12345600; write_ccr(0);
    // A true condition on a data register costs the table's 4 plus scc_true_adj, 2. For ST below,
    // the 6 is already in the table, so the adjustment must not be added a second time.
    EXPECT_EQ(step(), 6);
    EXPECT_EQ(C.cpu_regs[3], 0x123456FFu);
    write_ccr(4);
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(C.cpu_regs[3], 0x12345600u);
    EXPECT_EQ(step(), 6);
    EXPECT_EQ(step(), 4);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x50C0, 0x56C3});
    write_ccr(0);
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(step(), 4);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x57E7, 0x57E3, 0x52E8, 0x0010});
    write_ccr(0);
    C.cpu_regs[11] = 0x2000;
    poke8(0xFFE, 0x77);
    EXPECT_EQ(step(), 14);
    // The byte predecrement is 2 on A7 but 1 on A3, as the next step shows.
    EXPECT_EQ(C.cpu_regs[15], 0xFFEu);
    EXPECT_EQ(peek8(0xFFE), 0u);
    step();
    EXPECT_EQ(C.cpu_regs[11], 0x1FFFu);
    C.cpu_regs[8] = 0x3000;
    logging = true; log.clear();
    EXPECT_EQ(step(), 16);
    // The size of the log also proves that Scc does not read its destination before writing it
    // here.
    ASSERT_EQ(log.size(), 3u);  // opcode fetch, displacement read, then a byte write
    EXPECT_EQ(log[2].kind, 'w'); EXPECT_EQ(log[2].size, 1); EXPECT_EQ(log[2].address, 0x3010u);
    EXPECT_EQ(log[2].value, 0xFFu);
}
TEST(Rev1Scc, Traps) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x57FB, 0, 0});
    poke32(7 * 4, 0x5000);
    write_ccr(0);
    EXPECT_EQ(step(), 8);
    EXPECT_EQ(C.pc, 0x406u);
    C.pc = 0x400; write_ccr(4);
    EXPECT_EQ(step(), 20);
    // The return address lies past the two operand words, and the extra long of the frame holds
    // the address of the trap instruction.
    EXPECT_EQ(peek32(C.cpu_regs[15] + 2), 0x406u);
    EXPECT_EQ(peek32(C.cpu_regs[15] + 8), 0x400u);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4E4F});
    C.vbr = 0;
    // TRAP #15 uses vector 32 + 15 = 47, and 47 * 4 = 188.
    poke32(188, 0x5000);
    EXPECT_EQ(step(), 34);
    EXPECT_EQ(C.pc, 0x5000u);
    // TRAPV with V clear does nothing
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4E76});
    EXPECT_EQ(step(), 4);
    EXPECT_EQ(C.pc, 0x402u);
    // TRAP from user mode with vbr on the 68010
    boot(CPU_TYPE_68010, 0x1000, 0x400);
    words(0x400, {0x4E43});
    C.vbr = 0x8000;
    poke32(0x8000 + 35 * 4, 0x5000);
    C.stack_ptrs[0] = 0x1800; write_sr(0x0000);
    EXPECT_EQ(step(), 38);
    EXPECT_EQ(C.pc, 0x5000u);
    // The user stack pointer is saved in slot 0 before the frame is built, so the 8 bytes go on
    // the supervisor stack.
    EXPECT_EQ(C.stack_ptrs[0], 0x1800u);
    EXPECT_EQ(C.cpu_regs[15], 0x1000u - 8);
    EXPECT_EQ(peek16(0x1000 - 2), 35u * 4);
}

// ---------------- table cycles of this share's forms, all five columns
namespace {
// One opcode word with its expected table cost per column. A 0 does not always mean a missing
// form: RESET holds 0 because its cost is added at run time, while the unmatched 0x4AFB holds 0
// too.
struct cyc_case { u32 w; int c[5]; const char* name; };
}
TEST(Rev1Cycles, TableBytes) {
    cpu_init();
    const cyc_case cases[] = {
        {0x40C0, {6,4,8,8,8}, "move sr,dn"},
        {0x40D0, {12,12,12,12,12}, "move sr,(a0)"},
        {0x40F9, {20,20,12,12,12}, "move sr,abs.l"},
        {0x42C0, {0,4,4,4,4}, "move ccr,dn"},
        {0x42E8, {0,16,9,9,9}, "move ccr,(d16,a0)"},
        {0x44C0, {12,12,4,4,4}, "move dn,ccr"},
        {0x44FC, {16,16,6,6,6}, "move #,ccr"},
        {0x44FB, {22,22,11,11,11}, "move pcindex,ccr"},
        {0x46C0, {12,12,8,8,8}, "move dn,sr"},
        {0x46FC, {16,16,10,10,10}, "move #,sr"},
        {0x46E0, {18,18,13,13,13}, "move -(a0),sr"},
        {0x003C, {20,16,12,12,12}, "ori ccr"},
        {0x0A7C, {20,16,12,12,12}, "eori sr"},
        {0x4E60, {4,6,2,2,2}, "move an,usp"},
        {0x4E6F, {4,6,2,2,2}, "move usp,a7"},
        {0x4E7A, {0,12,6,6,6}, "movec rc,rn"},
        {0x4E7B, {0,10,12,12,12}, "movec rn,rc"},
        {0x0E10, {0,18,9,9,9}, "moves.b (a0)"},
        {0x0E1F, {0,18,9,9,9}, "moves.b (a7)+"},
        {0x0E27, {0,20,10,10,10}, "moves.b -(a7)"},
        {0x0E90, {0,22,9,9,9}, "moves.l (a0)"},
        {0x0EB0, {0,36,12,12,12}, "moves.l index"},
        {0x0EB9, {0,36,9,9,9}, "moves.l absl"},
        {0x0E78, {0,26,9,9,9}, "moves.w absw"},
        {0x4E70, {0,0,0,0,0}, "reset"},
        {0x4E72, {4,4,8,8,8}, "stop"},
        {0x4E73, {20,24,20,20,20}, "rte"},
        {0xA000, {4,4,4,4,4}, "line a"},
        {0xF500, {4,4,4,4,4}, "line f"},
        {0xF200, {0,0,0,0,0}, "fpu general"},
        {0xF300, {0,0,0,0,0}, "fpu save"},
        {0xF000, {0,0,8,8,8}, "pmmu"},
        {0xF518, {0,0,0,0,4}, "pflush"},
        {0xF400, {0,0,4,4,0}, "cpgen"},
        {0xF448, {0,0,4,4,0}, "cpdbcc"},
        {0xF47A, {0,0,4,4,0}, "cptrapcc"},
        {0xF480, {0,0,4,4,0}, "cpbcc"},
        {0x4AFC, {4,4,4,4,4}, "illegal"},
        {0x4AFB, {0,0,0,0,0}, "unmatched"},
        {0x6000, {10,10,10,10,10}, "bra.w"},
        {0x6101, {18,18,7,7,7}, "bsr.b"},
        {0x66FF, {10,10,6,6,6}, "bne.l"},
        {0x51C8, {12,12,6,6,6}, "dbra"},
        {0x4ED0, {8,8,4,4,4}, "jmp (a0)"},
        {0x4EE8, {10,10,5,5,5}, "jmp d16"},
        {0x4EF0, {14,14,7,7,7}, "jmp index"},
        {0x4EF8, {10,10,4,4,4}, "jmp absw"},
        {0x4EF9, {12,12,4,4,4}, "jmp absl"},
        {0x4EFA, {10,10,5,5,5}, "jmp pcdisp"},
        {0x4EFB, {14,14,7,7,7}, "jmp pcindex"},
        {0x4E90, {16,16,4,4,4}, "jsr (a0)"},
        {0x4EB9, {20,20,4,4,4}, "jsr absl"},
        {0x4EBB, {22,22,7,7,7}, "jsr pcindex"},
        {0x06D0, {0,0,64,64,64}, "callm (a0)"},
        {0x06FB, {0,0,67,67,67}, "callm pcindex"},
        {0x06C0, {0,0,19,19,19}, "rtm"},
        {0x4E75, {16,16,10,10,10}, "rts"},
        {0x4E77, {20,20,14,14,14}, "rtr"},
        {0x4E74, {0,16,10,10,10}, "rtd"},
        {0x4E71, {4,4,2,2,2}, "nop"},
        {0x4848, {0,10,10,10,10}, "bkpt"},
        {0x50C0, {6,4,4,4,4}, "st dn"},
        {0x51C0, {4,4,4,4,4}, "sf dn"},
        {0x56C3, {4,4,4,4,4}, "sne dn"},
        {0x57D0, {12,12,10,10,10}, "seq (a0)"},
        {0x57E0, {14,14,11,11,11}, "seq -(a0)"},
        {0x57E7, {14,14,11,11,11}, "seq -(a7)"},
        {0x57DF, {12,12,10,10,10}, "seq (a7)+"},
        {0x57F0, {18,18,13,13,13}, "seq index"},
        {0x57F9, {20,20,10,10,10}, "seq absl"},
        {0x50FC, {0,0,4,4,4}, "trapt"},
        {0x57FA, {0,0,6,6,6}, "trapeq.w"},
        {0x57FB, {0,0,8,8,8}, "trapeq.l"},
        {0x50FD, {0,0,0,0,0}, "scc mode7 reg5 unmatched"},
        {0x4E76, {4,4,4,4,4}, "trapv"},
        {0x4E4F, {4,4,4,4,4}, "trap"},
    };
    for (const auto& k : cases)
        for (int col = 0; col < 5; ++col)
            EXPECT_EQ(opcode_cycles[col][k.w], k.c[col]) << k.name << " column " << col;
    EXPECT_EQ(opcode_dispatch[0x50FD], &op_illegal);
}

// A7 byte rule across the whole table: no word should leave A7 odd when
// every register and memory word is even.
TEST(Rev1A7Rule, NoWordLeavesA7Odd) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        boot(model, 0x8000, 0x1000);
        int bad = 0;
        for (u32 w = 0; w < 65536; ++w) {
            if ((w & 0xF000) == 0xF000) continue;
            // These word and long forms add or subtract any count from 1 to 8, so an odd A7 is a
            // correct result. The mask leaves the count and the add/subtract bit free.
            if ((w & 0xF0FF) == 0x504F || (w & 0xF0FF) == 0x508F) continue;  // ADDQ/SUBQ #n,A7
            std::memset(ram, 0, 0x20000);
            // Every vector leads to an even address just past the cleared memory, so words that
            // trap are checked as well, by the A7 their frame leaves.
            for (u32 v = 0; v < 256; ++v) poke32(4 * v, 0x20000);
            poke16(0x1000, w);
            for (int r = 0; r < 8; ++r) { C.cpu_regs[r] = 0x100; C.cpu_regs[8 + r] = 0x3000 + 0x100 * r; }
            // Overrides the 0x3700 that the loop has just put in A7.
            C.cpu_regs[15] = 0x8000;
            C.stack_ptrs[0] = C.stack_ptrs[4] = C.stack_ptrs[6] = 0x8000;
            // The previous word may have changed the mode, mask, stop state or vector base. The
            // fields are written directly, since write_sr could swap stacks and undo the A7 set
            // above.
            C.supervisor = 4; C.master = 0; C.int_mask = 0x700; C.int_level = 0; C.stop_state = 0; C.vbr = 0;
            C.pc = 0x1000;
            step();
            if (C.cpu_regs[15] & 1) {
                // At most 29 words are reported per model, but the count goes on, so the final
                // check shows the full total.
                if (++bad < 30) ADD_FAILURE() << "model " << model << " word " << hex(w) << " leaves A7 = " << hex(C.cpu_regs[15]);
            }
        }
        EXPECT_EQ(bad, 0) << model;
    }
}
TEST(Rev1Run, BusErrorCycleAccounting) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x3010, 0x4E71});
    words(0x2000, {0x4E71, 0x4E71});
    poke32(8, 0x2000);
    C.cpu_regs[8] = 0x7000;
    bool fired = false;
    on_access = [&](const testbus::access& x) {
        // Faults once only, so the frame build and the handler run undisturbed.
        if (!fired && x.kind == 'r' && x.address == 0x7000) { fired = true; cpu_bus_error(); }
    };
    int used = cpu_run(1);
    on_access = nullptr;
    // As the run loop is defined: the frame build refunds the
    // word's 8 cycles and charges 50, and the longjmp skips the loop's charge
    // and its budget test, so the bus error nets 42 and the NOP still runs.
    EXPECT_EQ(used, 50 - 8 + 4);
    EXPECT_EQ(C.pc, 0x2002u);
}
