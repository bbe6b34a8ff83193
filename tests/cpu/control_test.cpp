// Program control: status register and system instructions, line traps and
// coprocessor forms, branches, jumps and subroutines, conditional set and
// traps, and the table cost of every such form in all five columns.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/common/cpu_fixture.h"

using namespace testbus;
using cputest::C;
using cputest::sr;

// ---------------- status register and system instructions
TEST(System, MoveSrUserModes) {
    // MOVE SR,D0 runs here with S clear and must complete rather than trap on the 68000. It
    // replaces the low word alone, so 0xFFFF0000 becomes 0xFFFF0015.
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x40C0});
    // Slot 0 holds the user stack pointer, and it has to be set before write_sr clears S and
    // switches A7 to it.
    C.stack_ptrs[0] = 0x1800;
    write_sr(0x0015);
    C.cpu_regs[0] = 0xFFFF0000;
    step();
    EXPECT_EQ(C.cpu_regs[0], 0xFFFF0015u);
}
TEST(System, MoveToSrLeavesMaster) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x46FC, 0x2000});
    C.stack_ptrs[6] = 0x3000;
    // 0x3700 sets both S and M, so A7 switches to the master pointer in slot 6. The instruction
    // then loads 0x2000, which clears M: A7 returns to the 0x1000 given to boot, and 0x3000 must
    // still be in slot 6.
    write_sr(0x3700);
    EXPECT_EQ(C.cpu_regs[15], 0x3000u);
    step();
    EXPECT_EQ(C.cpu_regs[15], 0x1000u);
    EXPECT_EQ(C.stack_ptrs[6], 0x3000u);
}
TEST(System, AndiSrTakesInterrupt) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x027C, 0xF8FF, 0x4E71});
    // A level 5 autovector is vector 24 + 5 = 29, at address 29 * 4 = 0x74.
    poke32(0x74, 0x3000);
    cpu_set_irq(5);
    // One step covers both the ANDI and the interrupt it unmasks, because 0xF8FF clears the three
    // mask bits while level 5 is pending. The cost is therefore 20 for the instruction plus 44 for
    // the interrupt. The stacked PC is 0x404, after the ANDI and before the NOP, and int_mask
    // keeps its level in SR position, 5 << 8.
    int cost = step();
    EXPECT_EQ(C.pc, 0x3000u);
    EXPECT_EQ(peek32(C.cpu_regs[15] + 2), 0x404u);
    EXPECT_EQ(cost, 20 + 44);
    EXPECT_EQ(C.int_mask, 0x500u);
}
TEST(System, Movec) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x4E7B, 0x0002, 0x4E7B, 0x0000, 0x4E7A, 0x1002, 0x4E7B, 0x0801, 0x4E7A, 0x9804});
    // All ones shows how wide each control register is: CACR keeps four bits on this model, SFC
    // three and VBR all 32.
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
    // The exception cost replaces the table cost and is not added to it. MOVEC has 10 in the 68010
    // column and TRAP has 4, yet both come to 38 when they trap on that model.
    EXPECT_EQ(step(), 38);
    EXPECT_EQ(C.pc, 0x5000u);
    // The extension word has been read by now, but the frame must still point at the opcode,
    // 0x400.
    EXPECT_EQ(peek32(C.cpu_regs[15] + 2), 0x400u);
    // 68000 user mode: illegal (model test before privilege test)
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4E7A, 0x0801});
    // Both vectors are planted, so the final PC tells which test came first: 0x5000 for illegal,
    // 0x6000 for privilege.
    poke32(0x10, 0x5000);
    poke32(0x20, 0x6000);
    C.stack_ptrs[0] = 0x1800;
    write_sr(0);
    step();
    EXPECT_EQ(C.pc, 0x5000u);
}
TEST(System, Moves) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    // In the extension word 0x9000, bit 15 selects an address register and bits 14-12 its number,
    // while bit 11 clear means memory to register. A word loaded into A1 is sign-extended, so
    // 0x8001 arrives as 0xFFFF8001.
    words(0x400, {0x0E50, 0x9000});  // MOVES.W (A0),A1
    C.cpu_regs[8] = 0x5000;
    poke16(0x5000, 0x8001);
    int cost = step();
    EXPECT_EQ(C.cpu_regs[9], 0xFFFF8001u);
    EXPECT_EQ(cost, 5 + 4 + 2);
    EXPECT_EQ(C.pc, 0x404u);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x0E90, 0x2800, 0x0E50, 0x2800});  // MOVES.L D2,(A0) ; MOVES.W D2,(A0)
    C.cpu_regs[8] = 0x5000;
    C.cpu_regs[2] = 0xDEADBEEF;
    // The long store costs 2 more than the word store after it, 11 against 9, although both use
    // (A0). The extra is added at run time, since the table byte for 0x0E90 is 9.
    EXPECT_EQ(step(), 5 + 4 + 2);
    EXPECT_EQ(peek32(0x5000), 0xDEADBEEFu);
    EXPECT_EQ(step(), 5 + 4);
    EXPECT_EQ(peek16(0x5000), 0xBEEFu);
    boot(CPU_TYPE_68010, 0x1000, 0x400);
    words(0x400, {0x0E1F, 0x0000});  // MOVES.B (A7)+,D0
    // A byte access through A7 moves the pointer by 2 to keep the stack even, so A7 ends at 0x1002
    // and not 0x1001.
    poke8(0x1000, 0x77);
    EXPECT_EQ(step(), 18);
    EXPECT_EQ(C.cpu_regs[15], 0x1002u);
    EXPECT_EQ(C.cpu_regs[0] & 0xFF, 0x77u);
}
TEST(System, ResetCost) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4E70});
    // RESET has 0 in every table column, so the whole 132 or 518 cycles must come from the
    // instruction itself.
    EXPECT_EQ(step(), 132);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x4E70});
    EXPECT_EQ(step(), 518);
}
TEST(System, CcrForms) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    // The immediates carry 0xFF in the high byte to show that CCR forms ignore it. Starting from
    // 0x02, ORI 0x11 gives 0x13, MOVE loads 0x04 and EORI 0x01 gives 0x05, while the system byte
    // stays 0x27. MOVE CCR,D0 writes a full word with a zero high byte, hence 0xAAAA0013.
    words(0x400, {0x003C, 0xFF11, 0x42C0, 0x44FC, 0xFF04, 0x0A3C, 0x0001});
    write_ccr(0x02);
    C.cpu_regs[0] = 0xAAAAAAAA;
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(sr() & 0xFFFF, 0x2713u);
    step();
    EXPECT_EQ(C.cpu_regs[0], 0xAAAA0013u);
    EXPECT_EQ(step(), 6);
    EXPECT_EQ(sr(), 0x2704u);
    step();
    EXPECT_EQ(sr(), 0x2705u);
}
TEST(System, Rte68010Format8AndUsp) {
    boot(CPU_TYPE_68010, 0x1000, 0x400);
    words(0x400, {0x4E73});
    C.cpu_regs[15] = 0xF00;
    // The fourth word holds the frame format in its top four bits. Format 8 is the 29-word frame,
    // so RTE must release 58 bytes, not the usual 8.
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
    // rejected frame stays in place and a new four-word frame goes below it, which leaves A7 at
    // 0xF00 - 8. None of the stacked SR or PC is used.
    words(0xF00, {0x2015, 0x0000, 0x0600, 0x2008});
    int cost = step();
    EXPECT_EQ(C.pc, 0x5000u);
    EXPECT_EQ(cost, 4);
    EXPECT_EQ(C.cpu_regs[15], 0xF00u - 8);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    // MOVE A3,USP followed by MOVE USP,A4. In supervisor mode the user pointer lives in slot 0, so
    // the value must pass through there and leave A7 alone.
    words(0x400, {0x4E60 | 3, 0x4E68 | 4});
    C.cpu_regs[11] = 0x1234;
    step();
    step();
    EXPECT_EQ(C.stack_ptrs[0], 0x1234u);
    EXPECT_EQ(C.cpu_regs[12], 0x1234u);
}

// ---------------- line traps and coprocessor forms
TEST(LineTraps, CoprocForms) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    // The first form consumes three words and the second only its opcode. The line F vector is
    // planted so that an unwanted trap would show as PC 0x5000.
    words(0x400, {0xF078, 0, 0, 0xF048, 0xF400});
    poke32(11 * 4, 0x5000);
    step();
    EXPECT_EQ(C.pc, 0x406u);
    step();
    EXPECT_EQ(C.pc, 0x408u);
    EXPECT_EQ(step(), 4);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0xF010});  // op_pmmu, no pmmu on EC020
    poke32(11 * 4, 0x5000);
    EXPECT_EQ(step(), 20);
    EXPECT_EQ(C.pc, 0x5000u);
    boot(CPU_TYPE_68040, 0x1000, 0x400);
    words(0x400, {0xF480});
    // The same opcode family costs 4 on the EC020 but 0 here, in agreement with the last column of
    // the cost table.
    EXPECT_EQ(step(), 0);
    boot(CPU_TYPE_68010, 0x1000, 0x400);
    words(0x400, {0xA000});
    poke32(10 * 4, 0x5000);
    EXPECT_EQ(step(), 4);
}

// ---------------- branches, jumps and subroutines
TEST(Branch, BranchEdgeCases) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    // On the 68000 a displacement byte of 0xFF is plain -1, not the sign of a long displacement.
    // The base is the opcode address plus 2, so the target is 0x402 - 1 = 0x401. BSR below follows
    // the same rule and pushes 0x402.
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
    // An untaken branch adjusts the table cost by size. On the 68000 the word form pays 10 + 2 =
    // 12 and the byte form at the end of this test 10 - 2 = 8. On the EC020 the word form stays at
    // 6 and the byte form drops to 4.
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
    EXPECT_EQ(C.pc, 0x502u - 128);
    boot(CPU_TYPE_68EC020, 0x1000, 0x500);
    // On the EC020 the 0xFF byte does select a 32-bit displacement. Untaken, it must skip both
    // extra words to 0x506; taken, the base is still 0x502, which gives 0x602.
    words(0x500, {0x67FF, 0x0000, 0x0100});
    write_ccr(0);
    EXPECT_EQ(step(), 6);
    EXPECT_EQ(C.pc, 0x506u);
    write_ccr(4);
    C.pc = 0x500;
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
TEST(Branch, Dbcc) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x51C8, 0xFFFE});
    // The counter is the low word only. Zero wraps to 0xFFFF and ends the loop at 12 + 2 cycles,
    // while 1 drops to 0 and branches back at 12 - 2. The upper half, 0x1234, must survive both.
    C.cpu_regs[0] = 0x12340000;
    EXPECT_EQ(step(), 14);
    EXPECT_EQ(C.cpu_regs[0], 0x1234FFFFu);
    EXPECT_EQ(C.pc, 0x404u);
    C.pc = 0x400;
    C.cpu_regs[0] = 0x12340001;
    EXPECT_EQ(step(), 10);
    EXPECT_EQ(C.cpu_regs[0], 0x12340000u);
    EXPECT_EQ(C.pc, 0x400u);
    // DBEQ with Z set ends the loop on its condition, so the counter is not touched and the plain
    // table cost of 12 applies.
    words(0x400, {0x57C8, 0xFFFE});
    write_ccr(4);
    C.pc = 0x400;
    C.cpu_regs[0] = 5;
    EXPECT_EQ(step(), 12);
    EXPECT_EQ(C.cpu_regs[0], 5u);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x51C8, 0xFFFE});
    C.cpu_regs[0] = 0;
    EXPECT_EQ(step(), 10);
}
TEST(Branch, SubroutinesAndJumps) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    // The return address must lie past the whole instruction, 0x406 for the long form and 0x404
    // for the word form below. Both targets are counted from 0x402.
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
    // The target has to be taken from A7 before the push. Read afterwards, it would be 0xFFC
    // instead of 0x1000.
    words(0x400, {0x4E97});  // JSR (A7)
    step();
    EXPECT_EQ(C.pc, 0x1000u);
    EXPECT_EQ(C.cpu_regs[15], 0xFFCu);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4ED0});  // JMP (A0) to itself
    C.cpu_regs[8] = 0x400;
    // The handler is called directly, so the test sets prev_pc, pc and opcode as a fetch would
    // have left them. A jump to its own address burns the remaining time in whole jumps of 8
    // cycles, so 25 leaves 1.
    cycles_left = 25;
    C.prev_pc = 0x400;
    C.pc = 0x402;
    C.opcode = 0x4ED0;
    opcode_dispatch[0x4ED0]();
    EXPECT_EQ(cycles_left, 25 % 8);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4E77});
    // RTR takes just the five flag bits from the stacked word: 0xFF15 gives 0x15 and the system
    // byte stays 0x27. It pops six bytes, a word and a long.
    words(0x1000, {0xFF15, 0x0000, 0x0600});
    step();
    EXPECT_EQ(sr(), 0x2715u);
    EXPECT_EQ(C.cpu_regs[15], 0x1006u);
    EXPECT_EQ(C.pc, 0x600u);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x4E74, 0x0008});
    words(0x1000, {0x0000, 0x0600});
    // RTD pops the four-byte return address and then adds its operand: 0x1000 + 4 + 8 = 0x100C.
    EXPECT_EQ(step(), 10);
    EXPECT_EQ(C.pc, 0x600u);
    EXPECT_EQ(C.cpu_regs[15], 0x100Cu);
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    words(0x400, {0x06E8, 0x0010, 0x0000});  // CALLM (d16,A0)
    EXPECT_EQ(step(), 65);
    EXPECT_EQ(C.pc, 0x406u);
    EXPECT_EQ(C.cpu_regs[15], 0x1000u);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x06E8, 0x0010, 0x0000});
    poke32(0x10, 0x5000);
    EXPECT_EQ(step(), 34);
    EXPECT_EQ(C.pc, 0x5000u);
}

// ---------------- conditional set and traps
TEST(ConditionalSet, Scc) {
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    // A true SNE pays 2 cycles on top of its table 4 on the 68000, and a false one pays nothing
    // extra. ST already has 6 in its table entry, so no extra may be added there. On the EC020
    // both cost 4.
    words(0x400, {0x56C3, 0x56C3, 0x50C0, 0x51C0});
    C.cpu_regs[3] = 0x12345600;
    write_ccr(0);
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
    // The byte predecrement is 2 through A7 but 1 through A3, which gives 0xFFE and 0x1FFF. The
    // 0x77 planted at 0xFFE proves that a false condition writes zero rather than skipping the
    // store.
    words(0x400, {0x57E7, 0x57E3, 0x52E8, 0x0010});
    write_ccr(0);
    C.cpu_regs[11] = 0x2000;
    poke8(0xFFE, 0x77);
    EXPECT_EQ(step(), 14);
    EXPECT_EQ(C.cpu_regs[15], 0xFFEu);
    EXPECT_EQ(peek8(0xFFE), 0u);
    step();
    EXPECT_EQ(C.cpu_regs[11], 0x1FFFu);
    C.cpu_regs[8] = 0x3000;
    // The log covers this one step. Its exact length of 3 would also expose a read of the
    // destination before the write.
    logging = true;
    log.clear();
    EXPECT_EQ(step(), 16);
    ASSERT_EQ(log.size(), 3u);  // opcode fetch, displacement read, then a byte write
    EXPECT_EQ(log[2].kind, 'w');
    EXPECT_EQ(log[2].size, 1);
    EXPECT_EQ(log[2].address, 0x3010u);
    EXPECT_EQ(log[2].value, 0xFFu);
}
TEST(ConditionalSet, Traps) {
    boot(CPU_TYPE_68EC020, 0x1000, 0x400);
    // TRAPEQ.L carries two operand words that are skipped whether or not it traps, so the next PC
    // is 0x406 in both cases. When it traps, the frame holds that PC at offset 2 and the address
    // of the instruction itself at offset 8.
    words(0x400, {0x57FB, 0, 0});
    poke32(7 * 4, 0x5000);
    write_ccr(0);
    EXPECT_EQ(step(), 8);
    EXPECT_EQ(C.pc, 0x406u);
    C.pc = 0x400;
    write_ccr(4);
    EXPECT_EQ(step(), 20);
    EXPECT_EQ(peek32(C.cpu_regs[15] + 2), 0x406u);
    EXPECT_EQ(peek32(C.cpu_regs[15] + 8), 0x400u);
    boot(CPU_TYPE_68000, 0x1000, 0x400);
    words(0x400, {0x4E4F});
    C.vbr = 0;
    // TRAP #15 uses vector 32 + 15 = 47, at 47 * 4 = 188.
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
    C.stack_ptrs[0] = 0x1800;
    write_sr(0x0000);
    EXPECT_EQ(step(), 38);
    EXPECT_EQ(C.pc, 0x5000u);
    // The trap leaves the user pointer at 0x1800 and builds its four-word frame on the supervisor
    // stack. The last word of the frame is format 0 with the vector offset, 35 * 4 = 140.
    EXPECT_EQ(C.stack_ptrs[0], 0x1800u);
    EXPECT_EQ(C.cpu_regs[15], 0x1000u - 8);
    EXPECT_EQ(peek16(0x1000 - 2), 35u * 4);
}

// ---------------- table cycles of this share's forms, all five columns
namespace {
// An opcode word, its expected cycles in each CPU column, and a label for failure messages.
struct cyc_case {
    u32 w;
    int c[5];
    const char* name;
};
}  // namespace
TEST(ControlCosts, TableBytes) {
    cpu_init();
    // These are base costs before any run-time adjustment, so an entry can differ from what step()
    // returns: BNE is 10 here for the 68000 even though an untaken one costs 8 or 12. Many zeros
    // mark a form its column lacks, such as MOVEC on the 68000, but RESET is zero because its cost
    // is charged elsewhere.
    const cyc_case cases[] = {
        {0x40C0, {6, 4, 8, 8, 8}, "move sr,dn"},
        {0x40D0, {12, 12, 12, 12, 12}, "move sr,(a0)"},
        {0x40F9, {20, 20, 12, 12, 12}, "move sr,abs.l"},
        {0x42C0, {0, 4, 4, 4, 4}, "move ccr,dn"},
        {0x42E8, {0, 16, 9, 9, 9}, "move ccr,(d16,a0)"},
        {0x44C0, {12, 12, 4, 4, 4}, "move dn,ccr"},
        {0x44FC, {16, 16, 6, 6, 6}, "move #,ccr"},
        {0x44FB, {22, 22, 11, 11, 11}, "move pcindex,ccr"},
        {0x46C0, {12, 12, 8, 8, 8}, "move dn,sr"},
        {0x46FC, {16, 16, 10, 10, 10}, "move #,sr"},
        {0x46E0, {18, 18, 13, 13, 13}, "move -(a0),sr"},
        {0x003C, {20, 16, 12, 12, 12}, "ori ccr"},
        {0x0A7C, {20, 16, 12, 12, 12}, "eori sr"},
        {0x4E60, {4, 6, 2, 2, 2}, "move an,usp"},
        {0x4E6F, {4, 6, 2, 2, 2}, "move usp,a7"},
        {0x4E7A, {0, 12, 6, 6, 6}, "movec rc,rn"},
        {0x4E7B, {0, 10, 12, 12, 12}, "movec rn,rc"},
        {0x0E10, {0, 18, 9, 9, 9}, "moves.b (a0)"},
        {0x0E1F, {0, 18, 9, 9, 9}, "moves.b (a7)+"},
        {0x0E27, {0, 20, 10, 10, 10}, "moves.b -(a7)"},
        {0x0E90, {0, 22, 9, 9, 9}, "moves.l (a0)"},
        {0x0EB0, {0, 36, 12, 12, 12}, "moves.l index"},
        {0x0EB9, {0, 36, 9, 9, 9}, "moves.l absl"},
        {0x0E78, {0, 26, 9, 9, 9}, "moves.w absw"},
        {0x4E70, {0, 0, 0, 0, 0}, "reset"},
        {0x4E72, {4, 4, 8, 8, 8}, "stop"},
        {0x4E73, {20, 24, 20, 20, 20}, "rte"},
        {0xA000, {4, 4, 4, 4, 4}, "line a"},
        {0xF500, {4, 4, 4, 4, 4}, "line f"},
        {0xF200, {0, 0, 0, 0, 0}, "fpu general"},
        {0xF300, {0, 0, 0, 0, 0}, "fpu save"},
        {0xF000, {0, 0, 8, 8, 8}, "pmmu"},
        {0xF518, {0, 0, 0, 0, 4}, "pflush"},
        {0xF400, {0, 0, 4, 4, 0}, "cpgen"},
        {0xF448, {0, 0, 4, 4, 0}, "cpdbcc"},
        {0xF47A, {0, 0, 4, 4, 0}, "cptrapcc"},
        {0xF480, {0, 0, 4, 4, 0}, "cpbcc"},
        {0x4AFC, {4, 4, 4, 4, 4}, "illegal"},
        {0x4AFB, {0, 0, 0, 0, 0}, "unmatched"},
        {0x6000, {10, 10, 10, 10, 10}, "bra.w"},
        {0x6101, {18, 18, 7, 7, 7}, "bsr.b"},
        {0x66FF, {10, 10, 6, 6, 6}, "bne.l"},
        {0x51C8, {12, 12, 6, 6, 6}, "dbra"},
        {0x4ED0, {8, 8, 4, 4, 4}, "jmp (a0)"},
        {0x4EE8, {10, 10, 5, 5, 5}, "jmp d16"},
        {0x4EF0, {14, 14, 7, 7, 7}, "jmp index"},
        {0x4EF8, {10, 10, 4, 4, 4}, "jmp absw"},
        {0x4EF9, {12, 12, 4, 4, 4}, "jmp absl"},
        {0x4EFA, {10, 10, 5, 5, 5}, "jmp pcdisp"},
        {0x4EFB, {14, 14, 7, 7, 7}, "jmp pcindex"},
        {0x4E90, {16, 16, 4, 4, 4}, "jsr (a0)"},
        {0x4EB9, {20, 20, 4, 4, 4}, "jsr absl"},
        {0x4EBB, {22, 22, 7, 7, 7}, "jsr pcindex"},
        {0x06D0, {0, 0, 64, 64, 64}, "callm (a0)"},
        {0x06FB, {0, 0, 67, 67, 67}, "callm pcindex"},
        {0x06C0, {0, 0, 19, 19, 19}, "rtm"},
        {0x4E75, {16, 16, 10, 10, 10}, "rts"},
        {0x4E77, {20, 20, 14, 14, 14}, "rtr"},
        {0x4E74, {0, 16, 10, 10, 10}, "rtd"},
        {0x4E71, {4, 4, 2, 2, 2}, "nop"},
        {0x4848, {0, 10, 10, 10, 10}, "bkpt"},
        {0x50C0, {6, 4, 4, 4, 4}, "st dn"},
        {0x51C0, {4, 4, 4, 4, 4}, "sf dn"},
        {0x56C3, {4, 4, 4, 4, 4}, "sne dn"},
        {0x57D0, {12, 12, 10, 10, 10}, "seq (a0)"},
        {0x57E0, {14, 14, 11, 11, 11}, "seq -(a0)"},
        {0x57E7, {14, 14, 11, 11, 11}, "seq -(a7)"},
        {0x57DF, {12, 12, 10, 10, 10}, "seq (a7)+"},
        {0x57F0, {18, 18, 13, 13, 13}, "seq index"},
        {0x57F9, {20, 20, 10, 10, 10}, "seq absl"},
        {0x50FC, {0, 0, 4, 4, 4}, "trapt"},
        {0x57FA, {0, 0, 6, 6, 6}, "trapeq.w"},
        {0x57FB, {0, 0, 8, 8, 8}, "trapeq.l"},
        {0x50FD, {0, 0, 0, 0, 0}, "scc mode7 reg5 unmatched"},
        {0x4E76, {4, 4, 4, 4, 4}, "trapv"},
        {0x4E4F, {4, 4, 4, 4, 4}, "trap"},
    };
    for (const auto& k : cases)
        for (int col = 0; col < 5; ++col) EXPECT_EQ(opcode_cycles[col][k.w], k.c[col]) << k.name << " column " << col;
    // A zero cost does not prove that an opcode is unmatched, as RESET shows, so the handler is
    // checked as well.
    EXPECT_EQ(opcode_dispatch[0x50FD], &op_illegal);
}
