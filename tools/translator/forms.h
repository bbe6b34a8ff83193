// The native forms, one row each: the mnemonic, the operand modes carried
// out, the emitter family that writes the code and whether the code may
// run on a copy of the registers. The decoder's `accepts`, the names, the
// emitter's dispatch and the per-instruction sweep all read these rows.
// Private to the translator and its tests.
#pragma once

#include <iterator>

#include "cpu/ops/modes.h"
#include "tools/translator/decode.h"

namespace zkt {

// The emitter function that writes a form's code (emit.cpp).
enum class Family { moves, arithmetic, logic, shifts, addresses, multiply, bits, movem, control };

// Whether a form works on registers and flag words alone, so that a branch
// over it may run it on a copy: never, when its operands are registers or
// immediates, or unless its address reads memory (LEA).
enum class Registers { never, operands, unless_indirect };

struct Form {
    Op op;
    const char* mnemonic;  // null: named by its shift or rotate operation
    m68k::mode_set src, dst;
    m68k::mode_set dst_after_imm;  // the destinations when the source is an immediate
    Family family;
    Registers registers;
};

namespace form_rows {

using namespace m68k::ea;
using m68k::M;
using m68k::mode_set;
using m68k::modes_of;

constexpr Form row(Op op, const char* name, Family f, Registers r, mode_set src = all, mode_set dst = all) {
    return {op, name, src, dst, dst, f, r};
}
// The bit number is a data register or an immediate; only BTST reads a
// PC-relative or (with a register bit number) an immediate operand.
constexpr Form bit_row(Op op, const char* name) {
    const mode_set dst = op == Op::btst ? data : data_alterable;
    return {op, name, modes_of<M::dn, M::imm>, dst, dst & ~modes_of<M::imm>, Family::bits, Registers::never};
}

constexpr Registers regs = Registers::operands;
constexpr Registers never = Registers::never;
constexpr mode_set immediate = modes_of<M::imm>;

// In the order of `Op`, from the first native form. A Dn,<ea> form of ADD,
// SUB, AND and OR has a memory destination; the <ea>,Dn form has none.
inline constexpr Form forms[] = {
    row(Op::move, "MOVE", Family::moves, regs, all, data_alterable),
    row(Op::movea, "MOVEA", Family::moves, regs, all, modes_of<M::an>),
    row(Op::moveq, "MOVEQ", Family::moves, regs),
    row(Op::add, "ADD", Family::arithmetic, regs, all, memory_alterable),
    row(Op::sub, "SUB", Family::arithmetic, regs, all, memory_alterable),
    row(Op::cmp, "CMP", Family::arithmetic, regs),
    row(Op::and_, "AND", Family::logic, regs, data, memory_alterable),
    row(Op::or_, "OR", Family::logic, regs, data, memory_alterable),
    row(Op::eor, "EOR", Family::logic, regs, all, data_alterable),
    row(Op::adda, "ADDA", Family::arithmetic, regs),
    row(Op::suba, "SUBA", Family::arithmetic, regs),
    row(Op::cmpa, "CMPA", Family::arithmetic, regs),
    row(Op::addi, "ADDI", Family::arithmetic, regs, immediate, data_alterable),
    row(Op::subi, "SUBI", Family::arithmetic, regs, immediate, data_alterable),
    row(Op::cmpi, "CMPI", Family::arithmetic, regs, immediate, data & ~immediate),
    row(Op::andi, "ANDI", Family::logic, regs, immediate, data_alterable),
    row(Op::ori, "ORI", Family::logic, regs, immediate, data_alterable),
    row(Op::eori, "EORI", Family::logic, regs, immediate, data_alterable),
    row(Op::addq, "ADDQ", Family::arithmetic, regs, immediate, alterable),
    row(Op::subq, "SUBQ", Family::arithmetic, regs, immediate, alterable),
    row(Op::tst, "TST", Family::logic, regs),
    row(Op::clr, "CLR", Family::logic, regs, all, data_alterable),
    row(Op::neg, "NEG", Family::arithmetic, regs, all, data_alterable),
    row(Op::not_, "NOT", Family::logic, regs, all, data_alterable),
    row(Op::lea, "LEA", Family::addresses, Registers::unless_indirect, control),
    row(Op::pea, "PEA", Family::addresses, never, control),
    row(Op::exg, "EXG", Family::addresses, regs),
    row(Op::swap, "SWAP", Family::addresses, regs),
    row(Op::ext_w, "EXT.W", Family::addresses, regs),
    row(Op::ext_l, "EXT.L", Family::addresses, regs),
    row(Op::extb_l, "EXTB.L", Family::addresses, regs),
    row(Op::nop, "NOP", Family::addresses, never),
    row(Op::mulu, "MULU.W", Family::multiply, regs, data),
    row(Op::muls, "MULS.W", Family::multiply, regs, data),
    row(Op::scc, "Scc", Family::bits, never, all, data_alterable),
    bit_row(Op::btst, "BTST"),
    bit_row(Op::bchg, "BCHG"),
    bit_row(Op::bclr, "BCLR"),
    bit_row(Op::bset, "BSET"),
    row(Op::movem_to_mem, "MOVEM", Family::movem, never, all, control_alterable_or_predec),
    row(Op::movem_to_regs, "MOVEM", Family::movem, never, all, control_or_postinc),
    row(Op::link, "LINK", Family::addresses, never),
    row(Op::unlk, "UNLK", Family::addresses, never),
    row(Op::cmpm, "CMPM", Family::arithmetic, never, modes_of<M::postinc>, modes_of<M::postinc>),
    row(Op::shift, nullptr, Family::shifts, regs, immediate, modes_of<M::dn>),
    row(Op::shift_mem, nullptr, Family::shifts, never, immediate, memory_alterable),
    row(Op::bcc, "Bcc", Family::control, never),
    row(Op::bra, "BRA", Family::control, never),
    row(Op::bsr, "BSR", Family::control, never),
    row(Op::dbcc, "DBcc", Family::control, never),
    row(Op::jmp, "JMP", Family::control, never, control),
    row(Op::jsr, "JSR", Family::control, never, control),
    row(Op::rts, "RTS", Family::control, never),
};

constexpr bool in_op_order() {
    for (int k = 0; k < int(std::size(forms)); ++k)
        if (int(forms[k].op) != k + 1) return false;
    return int(std::size(forms)) == int(Op::end) - 1;
}
static_assert(int(Op::interp) == 0 && in_op_order(), "one row per native Op, in its order");

}  // namespace form_rows

using form_rows::forms;

// The row of a native form (not Op::interp).
constexpr const Form& form_of(Op op) { return forms[int(op) - 1]; }

}  // namespace zkt
