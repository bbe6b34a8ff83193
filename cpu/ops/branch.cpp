// Branches, DBcc, jumps, subroutine calls and returns.
#include "cpu/core.h"
#include "cpu/ops/loop.h"
#include "cpu/ops/modes.h"

using namespace m68k;

namespace {

// A jump to itself ends the slice: the caller's charge then leaves the
// counter below zero.
inline void idle_test() {
    // With 95 cycles left and a cost of 10, the remainder is 5 and the charge leaves -5, just
    // where ten passes of the loop would have ended.
    if (cpu_context.pc == cpu_context.prev_pc) cycles_left = srem(cycles_left, own_cycles());
}

// Condition 0 is BRA and condition 1 is BSR. pc is already past the opcode word, so the
// displacement counts from the instruction's address + 2: 0x60FE at 0x1000 adds -2 to 0x1002 and
// lands on itself, the case idle_test catches.
template <int cc>
void op_bcc_b() {
    cpu_record& c = cpu_context;
    u32 disp = sext8(c.opcode);
    if constexpr (cc == 0) {
        c.pc += disp;
        idle_test();
    } else if constexpr (cc == 1) {
        // Pushed before pc moves, while it still holds the return address.
        push32(c.pc);
        c.pc += disp;
    } else {
        // The table charges the taken branch, so only the untaken path corrects the count.
        if (cond<cc>())
            c.pc += disp;
        else
            cycles_left -= c.bcc8_untaken_adj;
    }
}

template <int cc>
void op_bcc_w() {
    cpu_record& c = cpu_context;
    // The displacement counts from its own word, not from the end of the instruction: at 0x1000
    // with displacement 0x10 the target is 0x1012, while BSR returns to 0x1004.
    u32 e = c.pc;
    if constexpr (cc == 0) {
        c.pc = e + sext16(rd16(e));
        idle_test();
    } else if constexpr (cc == 1) {
        // Read before the push, so a stack that overlaps the code cannot change it.
        u32 disp = sext16(rd16(e));
        push32(e + 2);
        c.pc = e + disp;
    } else {
        if (cond<cc>()) {
            c.pc = e + sext16(rd16(e));
        } else {
            c.pc = e + 2;
            cycles_left -= c.bcc16_untaken_adj;
        }
    }
}

template <int cc>
void op_bcc_l() {
    cpu_record& c = cpu_context;
    if (!model_in(CPU_GROUP_020)) {
        // Outside the 68020 class the word is the 8-bit form with displacement -1.
        op_bcc_b<cc>();
        return;
    }
    u32 e = c.pc;
    if constexpr (cc == 0) {
        c.pc = e + rd32(e);
        idle_test();
    } else if constexpr (cc == 1) {
        u32 disp = rd32(e);
        push32(e + 4);
        c.pc = e + disp;
    } else {
        if (cond<cc>())
            c.pc = e + rd32(e);
        else
            c.pc = e + 4;
    }
}

// The register counts one less than the passes: from 2 the branch is taken at 1 and 0, and at
// 0xFFFF the loop falls through.
void dbcc_decrement_branch() {
    cpu_record& c = cpu_context;
    if (loop::dbcc_count(D(reg_lo()))) {
        // pc is read again after the displacement's read, which leaves it
        // as it was, so that no register has to keep it across the call.
        const u32 disp = sext16(rd16(c.pc));
        c.pc += disp;
        // Nothing on the 68020 class: a loop there stores no count.
        if (const i32 adj = c.dbcc_loop_adj) cycles_left -= adj;
    } else {
        // The count has already been stored as 0xFFFF; the displacement word is skipped unread.
        c.pc += 2;
        cycles_left -= c.dbcc_expired_adj;
    }
}

template <int cc>
void op_dbcc() {
    // A condition that holds ends the loop without counting the register down.
    if (cond<cc>())
        cpu_context.pc += 2;
    else
        dbcc_decrement_branch();
}

// Control addresses: the mode's address without any access at it.
template <M m>
inline u32 control_address() {
    return ea_address<m, 4>(reg_lo());
}

template <M m>
void op_jmp() {
    cpu_context.pc = control_address<m>();
    idle_test();
}

template <M m>
void op_jsr() {
    // The address comes first: forming it moves pc past the extension words, so the pushed pc is
    // the next instruction, and JSR (A7) uses A7 from before the push.
    u32 target = control_address<m>();
    push32(cpu_context.pc);
    cpu_context.pc = target;
}

void op_rts() { cpu_context.pc = pop32(); }

void op_rtr() {
    write_ccr(pop16());
    cpu_context.pc = pop32();
}

void op_rtd() {
    if (!model_in(CPU_GROUP_010UP)) {
        raise_illegal_instruction();
        return;
    }
    cpu_record& c = cpu_context;
    u32 ret = pop32();
    // pc still points at the displacement word here, so it must be read before the return address
    // replaces pc. A displacement of 8 raises A7 by 12 in all.
    u32 disp = sext16(rd16(c.pc));
    c.pc = ret;
    c.cpu_regs[15] += disp;
}

void op_nop() {}

void op_bkpt() { raise_illegal_instruction(); }

template <M m>
void op_callm() {
    if (!model_in(CPU_GROUP_020PAIR)) {
        raise_illegal_instruction();
        return;
    }
    (void)control_address<m>();
    cpu_context.pc += 2;
}

void op_rtm() {
    if (!model_in(CPU_GROUP_020PAIR)) raise_illegal_instruction();
}

}  // namespace

void m68k::add_branch_entries(table_builder& b) {
    each_cc([&](auto ccc) {
        constexpr int cc = decltype(ccc)::value;
        const cycles5 c = cc == 0 ? cyc2(10, 10) : cc == 1 ? cyc2(18, 7) : cyc2(10, 6);
        const u32 base = 0x6000 | (static_cast<u32>(cc) << 8);
        // This mask also covers low bytes 0x00 and 0xFF, which belong to the word and long entries
        // below; those must take precedence in the table.
        b.add(&op_bcc_b<cc>, 0xFF00, base, c);
        b.add(&op_bcc_w<cc>, 0xFFFF, base, c);
        b.add(&op_bcc_l<cc>, 0xFFFF, base | 0xFF, c);
        b.add(&op_dbcc<cc>, 0xFFF8, 0x50C8 | (static_cast<u32>(cc) << 8), cyc2(12, 6));
    });
    each_mode_in<ea::control>([&](auto mc) {
        constexpr M m = decltype(mc)::value;
        // Whole 68000 costs rather than add-ons, as a jump reads no operand; JSR is 8 above JMP in
        // each mode.
        int jmp000 = 0, jsr000 = 0;
        switch (m) {
        case M::ind:
            jmp000 = 8;
            jsr000 = 16;
            break;
        case M::disp:
            jmp000 = 10;
            jsr000 = 18;
            break;
        case M::index:
            jmp000 = 14;
            jsr000 = 22;
            break;
        case M::absw:
            jmp000 = 10;
            jsr000 = 18;
            break;
        case M::absl:
            jmp000 = 12;
            jsr000 = 20;
            break;
        case M::pcdisp:
            jmp000 = 10;
            jsr000 = 18;
            break;
        case M::pcindex:
            jmp000 = 14;
            jsr000 = 22;
            break;
        default: break;
        }
        const int c020 = ea_addon(m, 2)[2];
        b.add(&op_jmp<m>, ea_mask(m, false), 0x4EC0 | ea_field(m), cyc2(jmp000, c020));
        b.add(&op_jsr<m>, ea_mask(m, false), 0x4E80 | ea_field(m), cyc2(jsr000, c020));
        b.add(&op_callm<m>, ea_mask(m, false), 0x06C0 | ea_field(m), cyc2(0, 60 + c020));
    });
    b.add(&op_rts, 0xFFFF, 0x4E75, cyc2(16, 10));
    b.add(&op_rtr, 0xFFFF, 0x4E77, cyc2(20, 14));
    b.add(&op_rtd, 0xFFFF, 0x4E74, cyc3(0, 16, 10));
    b.add(&op_nop, 0xFFFF, 0x4E71, cyc2(4, 2));
    b.add(&op_bkpt, 0xFFF8, 0x4848, cyc3(0, 10, 10));
    b.add(&op_rtm, 0xFFF0, 0x06C0, cyc3(0, 0, 19));
}
