// Status register, stack-pointer bank, control registers, RESET, STOP, RTE.
#include "cpu/core.h"
#include "cpu/ops/modes.h"

using namespace m68k;

namespace {

// These handlers move the status register, the control registers and the stack pointers, and
// return from exceptions. Privileged ones test their rights before fetching or popping anything,
// so a refusal leaves the instruction's own work undone. The active stack pointer is in
// cpu_regs[15] and the inactive ones wait in stack_ptrs. A status write can exchange them, so
// everything belonging to the old stack must be popped before it.
inline bool supervisor() { return cpu_context.supervisor != 0; }

// Model test first, then privilege; each raises its exception and says no.
inline bool allowed(u32 model_group, bool privileged) {
    // A group of 0 skips the model test, for instructions not tied to a model.
    if (model_group && !model_in(model_group)) {
        raise_illegal_instruction();
        return false;
    }
    if (privileged && !supervisor()) {
        raise_privilege_violation();
        return false;
    }
    return true;
}

// Reads the word operand of MOVE <ea>,CCR/SR.
template <M m>
inline u32 read_word_operand() {
    return ea_read<m, 2>(reg_lo());
}

template <M m>
void op_move_w_sr_ea() {
    // User mode may read SR on the 68000 alone, a rule `allowed` cannot express.
    if (!is_68000() && !supervisor()) {
        raise_privilege_violation();
        return;
    }
    if constexpr (m == M::dn) {
        set_dn<2>(reg_lo(), assemble_sr());
    } else {
        u32 a = ea_address<m, 2>(reg_lo());
        wr16(a, assemble_sr());
    }
}

template <M m>
void op_move_w_ccr_ea() {
    if (!allowed(CPU_GROUP_010UP, false)) return;
    if constexpr (m == M::dn) {
        // The mask keeps X, N, Z, V and C and clears the rest: 0x2719 is stored as 0x0019.
        set_dn<2>(reg_lo(), assemble_sr() & 0x1F);
    } else {
        u32 a = ea_address<m, 2>(reg_lo());
        wr16(a, assemble_sr() & 0x1F);
    }
}

template <M m>
void op_move_w_ea_ccr() {
    write_ccr(read_word_operand<m>());
}

template <M m>
void op_move_w_ea_sr() {
    // Checked before the operand is read, so a refused (An)+ or -(An) does not move its register.
    if (!allowed(0, true)) return;
    write_sr(read_word_operand<m>());
}

enum class logic_op { or_, and_, eor };

template <logic_op op>
inline u32 apply(u32 a, u32 b) {
    if constexpr (op == logic_op::or_)
        return a | b;
    else if constexpr (op == logic_op::and_)
        return a & b;
    else
        return a ^ b;
}

template <logic_op op>
void op_logic_imm_ccr() {
    // The immediate takes a full word in the instruction stream although only its low byte counts.
    u32 imm = fetch16() & 0xFF;
    write_ccr(apply<op>(assemble_sr() & 0xFF, imm));
}

template <logic_op op>
void op_logic_imm_sr() {
    if (!allowed(0, true)) return;
    u32 imm = fetch16();
    // OR and EOR could set bits the model does not implement; sr_mask removes them.
    write_sr(apply<op>(assemble_sr(), imm) & cpu_context.sr_mask);
}

void op_move_an_usp() {
    if (!allowed(0, true)) return;
    // Only supervisor code gets here, so A7 is a supervisor stack pointer and the slot holds the
    // current user one.
    cpu_context.stack_ptrs[USP_SLOT] = A(reg_lo());
}

void op_move_usp_an() {
    if (!allowed(0, true)) return;
    A(reg_lo()) = cpu_context.stack_ptrs[USP_SLOT];
}

// Control register access for MOVEC; returns false for registers the model lacks.
u32* control_register(u32 rc) {
    cpu_record& c = cpu_context;
    const bool is020 = model_in(CPU_GROUP_020);
    switch (rc) {
    case 0x000: return &c.sfc;
    case 0x001: return &c.dfc;
    case 0x002: return is020 ? &c.cacr : nullptr;
    case 0x800: return &c.stack_ptrs[USP_SLOT];
    case 0x801: return &c.vbr;
    case 0x802: return is020 ? &c.caar : nullptr;
    // The stack selected by M is live in A7 and the other is in its slot, so MSP and ISP swap
    // places with `master`. This relies on MOVEC running in supervisor mode.
    case 0x803: return is020 ? (c.master ? &c.cpu_regs[15] : &c.stack_ptrs[MSP_SLOT]) : nullptr;
    case 0x804: return is020 ? (!c.master ? &c.cpu_regs[15] : &c.stack_ptrs[ISP_SLOT]) : nullptr;
    default: return nullptr;
    }
}

template <bool to_control>
void op_movec() {
    if (!allowed(CPU_GROUP_010UP, true)) return;
    u32 e = fetch16();
    u32 rc = e & 0xFFF;
    u32* reg = control_register(rc);
    if (!reg) {
        raise_illegal_instruction();
        return;
    }
    u32& rn = R(e >> 12);
    if constexpr (to_control) {
        u32 v = rn;
        // SFC and DFC keep three bits and CACR four, so writing 0xFF to SFC stores 7.
        if (rc == 0x000 || rc == 0x001)
            v &= 7;
        else if (rc == 0x002)
            v &= 0xF;
        *reg = v;
    } else {
        rn = *reg;
    }
}

template <int S, M m>
void op_moves() {
    if (!allowed(CPU_GROUP_010UP, true)) return;
    // Fetched before the address is formed, since the address words follow it.
    u32 e = fetch16();
    u32 a = ea_address<m, S>(reg_lo());
    const bool pair = model_in(CPU_GROUP_020PAIR);
    if (e & 0x800) {
        write_sized<S>(a, R(e >> 12));
        if (pair && S == 4) cycles_left -= 2;
    } else {
        u32 v = read_sized<S>(a);
        // Address registers take the value sign-extended to 32 bits: a byte 0x80 becomes
        // 0xFFFFFF80.
        if (e & 0x8000) {
            if constexpr (S == 1)
                v = sext8(v);
            else if constexpr (S == 2)
                v = sext16(v);
            A(e >> 12) = v;
        } else {
            set_dn<S>(e >> 12, v);
        }
        if (pair) cycles_left -= 2;
    }
}

void op_reset() {
    if (!allowed(0, true)) return;
    // The table charges 0 for RESET, so its whole cost is taken here.
    cycles_left -= cpu_context.reset_instr_cycles;
}

void op_stop() {
    if (!allowed(0, true)) return;
    u32 s = fetch16() & cpu_context.sr_mask;
    // Set before write_sr, so anything the new status word triggers finds the processor already
    // stopped.
    cpu_context.stop_state |= 1;
    write_sr(s);
    i32 c = own_cycles();
    // Gives up the rest of the slice: with c = 8, 100 remaining cycles become 8, while 5 stay 5.
    if (cycles_left >= c)
        cycles_left = c;
    else
        cycles_left = srem(cycles_left, c);
}

// Last step of a successful return. PC and frame must be off the stack by now, since write_sr may
// switch A7 to another one.
void rte_apply(u32 sr) {
    write_sr(sr);
    cpu_context.instr_mode = 0;
    cpu_context.run_mode = 0;
}

// The rejected frame stays on the stack, as its format is examined before anything is popped from
// it.
void rte_format_error() {
    cpu_context.instr_mode = 0;
    cpu_context.run_mode = 0;
    enter_exception(14, EXC_NEXT_PC);
}

void op_rte() {
    cpu_record& c = cpu_context;
    if (!allowed(0, true)) return;
    if (is_68000()) {
        u32 sr = pop16();
        c.pc = pop32();
        rte_apply(sr);
        return;
    }
    for (;;) {
        // The format word lies behind SR (2 bytes) and PC (4 bytes); its top four bits are the
        // format, so 0x2018 is format 2.
        u32 format = rd16(c.cpu_regs[15] + 6) >> 12;
        if (format == 0) {
            u32 sr = pop16();
            c.pc = pop32();
            c.cpu_regs[15] += 2;
            rte_apply(sr);
            return;
        }
        if (c.cpu_model == CPU_68010) {
            if (format == 8) {
                u32 sr = pop16();
                c.pc = pop32();
                // With the 6 bytes popped, this drops the 58-byte frame of the 68010.
                c.cpu_regs[15] += 52;
                rte_apply(sr);
                return;
            }
            rte_format_error();
            return;
        }
        if (format == 2) {
            u32 sr = pop16();
            c.pc = pop32();
            c.cpu_regs[15] += 6;
            rte_apply(sr);
            return;
        }
        // A throwaway frame supplies only SR; its other 6 bytes are skipped. The new SR may select
        // another stack, and the loop then reads the real frame from there. The skip must come
        // before the SR write.
        if (format == 1) {
            u32 sr = pop16();
            c.cpu_regs[15] += 6;
            write_sr_no_check(sr);
            continue;
        }
        rte_format_error();
        return;
    }
}

}  // namespace

void m68k::add_system_entries(table_builder& b) {
    // MOVE SR,<ea> and MOVE CCR,<ea>
    each_mode_in<ea::data_alterable>([&](auto mc) {
        constexpr M m = decltype(mc)::value;
        cycles5 sr = m == M::dn ? cyc3(6, 4, 8) : cyc3(8, 8, 8) + ea_addon(m, 2);
        b.add(&op_move_w_sr_ea<m>, ea_mask(m, false), 0x40C0 | ea_field(m), sr);
        cycles5 ccr = m == M::dn ? cyc3(0, 4, 4) : cyc3(8, 8, 4) + ea_addon(m, 2);
        // The addon also charged the 68000 column, but that model lacks the instruction.
        ccr[0] = 0;
        b.add(&op_move_w_ccr_ea<m>, ea_mask(m, false), 0x42C0 | ea_field(m), ccr);
    });
    // MOVE <ea>,CCR and MOVE <ea>,SR
    each_mode_in<ea::data>([&](auto mc) {
        constexpr M m = decltype(mc)::value;
        b.add(&op_move_w_ea_ccr<m>, ea_mask(m, false), 0x44C0 | ea_field(m), cyc3(12, 12, 4) + ea_addon(m, 2));
        b.add(&op_move_w_ea_sr<m>, ea_mask(m, false), 0x46C0 | ea_field(m), cyc3(12, 12, 8) + ea_addon(m, 2));
    });
    const cycles5 imm_sr = cyc3(20, 16, 12);
    b.add(&op_logic_imm_ccr<logic_op::or_>, 0xFFFF, 0x003C, imm_sr);
    b.add(&op_logic_imm_ccr<logic_op::and_>, 0xFFFF, 0x023C, imm_sr);
    b.add(&op_logic_imm_ccr<logic_op::eor>, 0xFFFF, 0x0A3C, imm_sr);
    b.add(&op_logic_imm_sr<logic_op::or_>, 0xFFFF, 0x007C, imm_sr);
    b.add(&op_logic_imm_sr<logic_op::and_>, 0xFFFF, 0x027C, imm_sr);
    b.add(&op_logic_imm_sr<logic_op::eor>, 0xFFFF, 0x0A7C, imm_sr);
    b.add(&op_move_an_usp, 0xFFF8, 0x4E60, cyc3(4, 6, 2));
    b.add(&op_move_usp_an, 0xFFF8, 0x4E68, cyc3(4, 6, 2));
    b.add(&op_movec<false>, 0xFFFF, 0x4E7A, cyc3(0, 12, 6));
    b.add(&op_movec<true>, 0xFFFF, 0x4E7B, cyc3(0, 10, 12));

    // MOVES: the 68010 has its own per-mode costs.
    auto moves_cycles = [](M m, int size) {
        int c010 = 0;
        const bool l = size == 4;
        switch (m) {
        case M::ind:
        case M::postinc:
        case M::postinc7: c010 = l ? 22 : 18; break;
        case M::predec:
        case M::predec7: c010 = l ? 28 : 20; break;
        case M::disp: c010 = l ? 32 : 26; break;
        case M::index: c010 = l ? 36 : 30; break;
        case M::absw: c010 = l ? 32 : 26; break;
        case M::absl: c010 = l ? 36 : 30; break;
        default: break;
        }
        // The addon fills every column, so the first two are replaced: the 68000 has no MOVES, and
        // the 68010 takes its figure from the switch.
        cycles5 c = cyc3(0, 0, 5) + ea_addon(m, size);
        c[0] = 0;
        c[1] = static_cast<u8>(c010);
        return c;
    };
    each_int<1, 2, 4>([&](auto sc) {
        constexpr int S = decltype(sc)::value;
        constexpr u32 sz = size_bits(S);
        each_mode_in<ea::for_size(ea::memory_alterable, S)>([&](auto mc) {
            constexpr M m = decltype(mc)::value;
            b.add(&op_moves<S, m>, ea_mask(m, false), 0x0E00 | sz | ea_field(m), moves_cycles(m, S));
        });
    });

    b.add(&op_reset, 0xFFFF, 0x4E70, cyc(0, 0, 0, 0, 0));
    b.add(&op_stop, 0xFFFF, 0x4E72, cyc3(4, 4, 8));
    b.add(&op_rte, 0xFFFF, 0x4E73, cyc3(20, 24, 20));
}
