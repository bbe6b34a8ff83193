// Scc, TRAPcc, TRAPV and TRAP #n.
#include "cpu/core.h"
#include "cpu/ops/modes.h"

using namespace m68k;

namespace {

// Each condition gets its own instantiations of Scc and TRAPcc, so the choice of test is made at
// compile time and only the flags are read at run time. Scc writes a byte to a register or memory;
// the traps go through raise_trap or enter_exception.
template <int cc>
void op_scc_dn() {
    const u32 v = scc_byte<cc>(cpu_context);
    set_dn<1>(reg_lo(), v);
    // Codes 0 and 1 are constant, and the table already charges the always-true form 6 cycles on
    // the 68000.
    if constexpr (cc >= 2)
        if (v) cycles_left -= cpu_context.scc_true_adj;
}

// Memory forms only write the byte; it is never read first.
template <int cc, M m>
void op_scc_mem() {
    u32 v = scc_byte<cc>(cpu_context);
    u32 a = ea_address<m, 1>(reg_lo());
    wr8(a, v);
}

// size 0: no operand, 2: word, 4: long
template <int cc, int size>
void op_trapcc() {
    if (!model_in(CPU_GROUP_020)) {
        raise_illegal_instruction();
        return;
    }
    // Step over the operand first, so an untaken trap continues at the next instruction.
    cpu_context.pc += size;
    if (cond<cc>()) raise_trap(7);
}

void op_trapv() {
    if (cpu_context.flag_v & 0x80) raise_trap(7);
}

// TRAP #3 takes vector 35.
void op_trap() { enter_exception(32 + static_cast<int>(cpu_context.opcode & 15), EXC_NEXT_PC); }

}  // namespace

void m68k::add_scc_trap_entries(table_builder& b) {
    each_cc([&](auto ccc) {
        constexpr int cc = decltype(ccc)::value;
        const u32 base = 0x50C0 | (static_cast<u32>(cc) << 8);
        b.add(&op_scc_dn<cc>, 0xFFF8, base, cc == 0 ? cyc(6, 4, 4, 4, 4) : cyc(4, 4, 4, 4, 4));
        each_mode_in<ea::for_size(ea::memory_alterable, 1)>([&](auto mc) {
            constexpr M m = decltype(mc)::value;
            b.add(&op_scc_mem<cc, m>, ea_mask(m, false), base | ea_field(m), cyc2(8, 6) + ea_addon(m, 1));
        });
        // These low six bits are not memory-alterable modes, so they never collide with Scc:
        // TRAPEQ without operand is 0x57FC.
        b.add(&op_trapcc<cc, 0>, 0xFFFF, base | 0x3C, cyc2(0, 4));
        b.add(&op_trapcc<cc, 2>, 0xFFFF, base | 0x3A, cyc2(0, 6));
        b.add(&op_trapcc<cc, 4>, 0xFFFF, base | 0x3B, cyc2(0, 8));
    });
    b.add(&op_trapv, 0xFFFF, 0x4E76, cyc2(4, 4));
    b.add(&op_trap, 0xFFF0, 0x4E40, cyc2(4, 4));
}
