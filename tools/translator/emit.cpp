// C++ for the page functions. Each native instruction does what the
// interpreter's handler does, in the same order of memory accesses and with
// the same flag definitions (the interpreter's own inline helpers), but
// with its operands, addresses and costs fixed at translation time. State
// lives in locals (`machine`, translated/machine.h), written to the live
// processor record and the cycle counter before every call and return and
// read back after every call, so that each sees it current; the host
// compiler keeps the locals in registers and drops flag stores that a
// later one replaces.
#include "tools/translator/emit.h"

#include <cstdio>
#include <stdexcept>

#include "cpu/core.h"
#include "cpu/ops/bits_common.h"
#include "cpu/ops/order.h"
#include "cpu/ops/shift.h"
#include "tools/translator/forms.h"

namespace zkt {

namespace {

std::string hx(u32 v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%Xu", v);
    return b;
}
std::string pcx(u32 v) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", v);
    return b;
}
std::string num(long v) { return std::to_string(v); }
const char* mask_of(int S) { return S == 1 ? "0xFFu" : S == 2 ? "0xFFFFu" : "0xFFFFFFFFu"; }
const char* bits_of(int S) { return S == 1 ? "8" : S == 2 ? "16" : "32"; }
std::string rd(int S, const std::string& a) { return std::string("mem_read") + bits_of(S) + "(m, " + a + ")"; }
std::string wr(int S, const std::string& a, const std::string& v) {
    return std::string("mem_write") + bits_of(S) + "(m, " + a + ", " + v + ");";
}
std::string Dn(int r) { return "m.D(" + num(r) + ")"; }
std::string An(int r) { return "m.A(" + num(r) + ")"; }
using m68k::sext16;
using m68k::sext8;

// Index term of a brief extension word: the register, sign-extended when
// word-sized, then scaled.
std::string index_term(const Ea& e) {
    std::string x = "m.cpu_regs[" + num(e.xreg) + "]";
    if (!e.xlong) x = "sext16(" + x + ")";
    if (e.scale) x = "(" + x + " << " + num(e.scale) + ")";
    return x;
}

// The 68020 full extension format as the interpreter forms it: base and
// index each suppressible, a base displacement, and memory indirection
// before or after the index with an outer displacement.
std::string full_index(const Ea& e, const std::string& base_reg) {
    const u32 x = e.ext;
    const std::string base = (x & 0x80) ? "0u" : base_reg;
    const std::string index = (x & 0x40) ? "0u" : index_term(e);
    if ((x & 7) == 0) return "(" + base + " + " + index + " + " + hx(e.bd) + ")";
    if (x & 4) return "(mem_read32(m, " + base + " + " + hx(e.bd) + ") + " + index + " + " + hx(e.od) + ")";
    return "(mem_read32(m, " + base + " + " + index + " + " + hx(e.bd) + ") + " + hx(e.od) + ")";
}

// Address of a control or memory operand without register updates.
std::string address_expr(const Ea& e) {
    if (e.full) return full_index(e, e.mode == Mode::pcindex ? hx(e.ext_pc) : An(e.reg));
    switch (e.mode) {
    case Mode::ind: return An(e.reg);
    case Mode::disp: return An(e.reg) + " + " + hx(sext16(e.value));
    case Mode::index: return An(e.reg) + " + " + hx(sext8(e.value)) + " + " + index_term(e);
    case Mode::absw:
    case Mode::absl: return hx(e.value);
    case Mode::pcdisp: return hx(e.ext_pc + sext16(e.value));
    case Mode::pcindex: return hx(e.ext_pc + sext8(e.value)) + " + " + index_term(e);
    default: return "0u";
    }
}

// Statements leaving the operand's address in `var`, with the register
// update of (An)+ and -(An) made as the interpreter makes it.
std::string address(const Ea& e, int S, const std::string& var) {
    const u32 step = m68k::an_step(S, u32(e.reg));
    switch (e.mode) {
    case Mode::postinc:
        return "u32 " + var + " = " + An(e.reg) + "; " + An(e.reg) + " = " + var + " + " + num(step) + "; ";
    case Mode::predec:
        return "u32 " + var + " = " + An(e.reg) + " - " + num(step) + "; " + An(e.reg) + " = " + var + "; ";
    default: return "u32 " + var + " = " + address_expr(e) + "; ";
    }
}

// Value of a source operand (zero-extended); memory operands first get
// their address in `var` through `pre`.
std::string read(const Ea& e, int S, const std::string& var, std::string& pre) {
    switch (e.mode) {
    case Mode::dn: return "(" + Dn(e.reg) + " & " + mask_of(S) + ")";
    case Mode::an: return "(" + An(e.reg) + " & " + mask_of(S) + ")";
    case Mode::imm: return hx(e.value);
    default: pre += address(e, S, var); return rd(S, var);
    }
}

// The page function of page slot `index`: the prefix, "_page_" and its
// base in six lower-case hexadecimal digits.
std::string page_name(const std::string& prefix, u32 index) {
    char b[16];
    std::snprintf(b, sizeof b, "%06x", index << PAGE_SHIFT);
    return prefix + "_page_" + b;
}

struct PageWriter {
    const Program& p;
    u32 index;  // page slot
    const Page& pg;
    std::string out;
    std::set<u32> labels;

    // Every label is known before any code is written (`plan_labels`).
    std::string go(u32 pc) {
        if (!labels.count(pc)) throw std::logic_error("no label planned for " + pcx(pc));
        return "goto L_" + pcx(pc) + ";";
    }
    std::string cycles(int n) { return n ? "m.cycles += " + num(n) + "; " : ""; }
    // A control transfer to a constant target, after its cost.
    std::string transfer(u32 from, u32 target) {
        if (p.native_target(from, target))
            return "if (m.cycles >= main_cycle_budget) return m.leave(" + hx(target | PC_CHECKPOINT) +
                   "); m.restart_count(); " + go(target);
        return "return m.leave(" + hx((target & PC_MASK) | PC_CHECKPOINT) + ");";
    }
    // Straight-line continuation at `next` (the instruction emitted after
    // this one is `following`, or none).
    std::string run_on(u32 pc, u32 next, bool has_following, u32 following) {
        if (page_slot(next) != page_slot(pc))
            return "return m.leave(" + hx(next & PC_MASK) + ");";  // page fall-through
        if (has_following && following == next) return "";
        return go(next);
    }
    // The interpreter's two word writes of a long to -(An) at address a.
    static std::string long_to_predec(const std::string& a, const std::string& v) {
        return "order::long_to_predec(" + a + ", " + v + ", [&](u32 x, u32 w) { mem_write16(m, x, w); }); ";
    }
    std::string push_return(u32 ret) {
        return "u32 sp = m.A(7) - 4; m.A(7) = sp; mem_write32(m, sp, " + hx(ret) + "); ";
    }

    std::string logic_apply(Op op, const std::string& a, const std::string& b) {
        const char* o = (op == Op::and_ || op == Op::andi) ? " & " : (op == Op::or_ || op == Op::ori) ? " | " : " ^ ";
        return "(" + a + o + b + ")";
    }
    const char* arith_fn(Op op) {
        return (op == Op::add || op == Op::addi || op == Op::addq) ? "m.add_flags" : "m.sub_flags";
    }

    // Combines `src` into the destination of a logic form.
    std::string logic_into(Op op, int S, const Ea& d, const std::string& src) {
        const std::string m = mask_of(S), s = num(S);
        if (d.mode == Mode::dn)
            return "u32 r = " + logic_apply(op, Dn(d.reg), src) + " & " + m + "; m.set_dn<" + s + ">(" + num(d.reg) +
                   ", r); m.set_flags_logic<" + s + ">(r); ";
        return address(d, S, "a") + "u32 r = " + logic_apply(op, rd(S, "a"), src) + " & " + m + "; m.set_flags_logic<" +
               s + ">(r); " + wr(S, "a", "r");
    }
    // Adds or subtracts `src` into a data register or memory.
    std::string arith_into(Op op, int S, const Ea& d, const std::string& src) {
        const std::string m = mask_of(S), s = num(S);
        if (d.mode == Mode::dn)
            return "u32 d = " + Dn(d.reg) + " & " + m + "; m.set_dn<" + s + ">(" + num(d.reg) + ", " + arith_fn(op) +
                   "<" + s + ", false>(" + src + ", d, 0)); ";
        return address(d, S, "a") + "u32 d = " + rd(S, "a") + "; u32 r = " + arith_fn(op) + "<" + s + ", false>(" +
               src + ", d, 0); " + wr(S, "a", "r & " + m);
    }

    // What every family function starts from, stated once per instruction:
    // the size in bytes and as text, the operand mask and the cost.
    struct Cx {
        const Insn& in;
        int S;
        std::string s, m;
        int base;
    };

    // The table cost, plus what the full extension format charges.
    int cost(const Insn& in) const {
        return p.costs.base(in.word) + (in.src.full ? p.costs.index_ea[in.src.ext & 0x3F] : 0) +
               (in.dst.full ? p.costs.index_ea[in.dst.ext & 0x3F] : 0);
    }

    // Whether the code of an instruction runs on to the next PC, which the
    // caller then adds; known from the instruction alone.
    static bool runs_on(const Insn& in) {
        if (in.op == Op::interp) return !is_tail(in.step) && page_slot(in.pc + in.len) == page_slot(in.pc);
        return form_of(in.op).family != Family::control;
    }

    // Interpreted instructions: the inline and the tail form of the step.
    std::string interpreted(const Insn& in) {
        if (!runs_on(in)) return "return m.tail(" + hx(in.pc) + ");";
        return "u32 r = m.step(" + hx(in.pc) + "); if (r != " + hx(in.pc + in.len) + ") return m.counted(r); ";
    }

    // MOVE, MOVEA, MOVEQ.
    std::string moves(const Cx& c) {
        const auto& [in, S, s, m, base] = c;
        std::string o, pre;
        switch (in.op) {
        case Op::move: {
            std::string v = read(in.src, S, "s", pre);
            o = pre + "u32 v = " + v + "; ";
            const Ea& d = in.dst;
            if (d.mode == Mode::dn) {
                o += "m.set_dn<" + s + ">(" + num(d.reg) + ", v); ";
            } else if (d.mode == Mode::predec && S == 4) {
                o += "u32 a = " + An(d.reg) + " - 4; " + An(d.reg) + " = a; " + long_to_predec("a", "v");
            } else {
                o += address(d, S, "a") + wr(S, "a", "v") + " ";
            }
            o += "m.set_flags_logic<" + s + ">(v); ";
            return o + cycles(base);
        }
        case Op::movea: {
            std::string v = read(in.src, S, "s", pre);
            o = pre + "u32 v = " + v + "; ";
            if (S == 2) o += "v = sext16(v); ";
            o += An(in.rx) + " = v; ";
            return o + cycles(base);
        }
        case Op::moveq:
            o = "u32 v = " + hx(sext8(in.word)) + "; " + Dn(in.rx) + " = v; m.set_flags_logic<4>(v); ";
            return o + cycles(base);
        default: break;
        }
        return o + cycles(base);
    }

    // Additions, subtractions, comparisons and NEG, with the interpreter's flag definitions.
    std::string arithmetic(const Cx& c) {
        const auto& [in, S, s, m, base] = c;
        std::string o, pre;
        switch (in.op) {
        case Op::add:
        case Op::sub:
            if (in.to_mem) {
                o = address(in.dst, S, "a") + "u32 s = " + Dn(in.rx) + " & " + m + "; u32 d = " + rd(S, "a") +
                    "; u32 r = " + arith_fn(in.op) + "<" + s + ", false>(s, d, 0); " + wr(S, "a", "r & " + m) + " ";
            } else {
                std::string v = read(in.src, S, "e", pre);
                o = pre + "u32 s = " + v + "; u32 d = " + Dn(in.rx) + " & " + m + "; m.set_dn<" + s + ">(" +
                    num(in.rx) + ", " + arith_fn(in.op) + "<" + s + ", false>(s, d, 0)); ";
            }
            return o + cycles(base);
        case Op::cmp: {
            std::string v = read(in.src, S, "e", pre);
            o = pre + "u32 s = " + v + "; m.cmp_flags<" + s + ">(s, " + Dn(in.rx) + " & " + m + "); ";
            return o + cycles(base);
        }
        case Op::cmpm:
            o = address(in.src, S, "a") + "u32 s = " + rd(S, "a") + "; " + address(in.dst, S, "b") +
                "u32 d = " + rd(S, "b") + "; m.cmp_flags<" + s + ">(s, d); ";
            return o + cycles(base);
        case Op::adda:
        case Op::suba:
        case Op::cmpa: {
            std::string v = read(in.src, S, "e", pre);
            o = pre + "u32 s = " + v + "; ";
            if (S == 2) o += "s = sext16(s); ";
            if (in.op == Op::cmpa)
                o += "m.cmp_flags<4>(s, " + An(in.rx) + "); ";
            else
                o += An(in.rx) + " = " + An(in.rx) + (in.op == Op::adda ? " + s; " : " - s; ");
            return o + cycles(base);
        }
        case Op::addi:
        case Op::subi: o = arith_into(in.op, S, in.dst, hx(in.src.value)); return o + cycles(base);
        case Op::addq:
        case Op::subq:
            if (in.dst.mode == Mode::an)
                o = An(in.dst.reg) + " = " + An(in.dst.reg) + (in.op == Op::addq ? " + " : " - ") + hx(in.src.value) +
                    "; ";
            else
                o = arith_into(in.op, S, in.dst, hx(in.src.value));
            return o + cycles(base);
        case Op::cmpi: {
            std::string v = read(in.dst, S, "e", pre);
            o = pre + "u32 d = " + v + "; m.cmp_flags<" + s + ">(" + hx(in.src.value) + ", d); ";
            return o + cycles(base);
        }
        case Op::neg:
            if (in.dst.mode == Mode::dn)
                o = "m.set_dn<" + s + ">(" + num(in.dst.reg) + ", m.neg_flags<" + s + ", false>(" + Dn(in.dst.reg) +
                    " & " + m + ", 0)); ";
            else
                o = address(in.dst, S, "a") + "u32 r = m.neg_flags<" + s + ", false>(" + rd(S, "a") + ", 0); " +
                    wr(S, "a", "r & " + m) + " ";
            return o + cycles(base);
        default: break;
        }
        return o + cycles(base);
    }

    // AND, OR, EOR and their immediate forms, TST, CLR, NOT.
    std::string logic(const Cx& c) {
        const auto& [in, S, s, m, base] = c;
        std::string o, pre;
        switch (in.op) {
        case Op::and_:
        case Op::or_:
        case Op::eor:
            if (in.to_mem) {
                o = "u32 s = " + Dn(in.rx) + " & " + m + "; " + logic_into(in.op, S, in.dst, "s");
            } else {
                std::string v = read(in.src, S, "e", pre);
                o = pre + "u32 s = " + v + "; u32 r = " + logic_apply(in.op, Dn(in.rx), "s") + " & " + m +
                    "; m.set_dn<" + s + ">(" + num(in.rx) + ", r); m.set_flags_logic<" + s + ">(r); ";
            }
            return o + cycles(base);
        case Op::andi:
        case Op::ori:
        case Op::eori: o = logic_into(in.op, S, in.dst, hx(in.src.value)); return o + cycles(base);
        case Op::tst: {
            std::string v = read(in.src, S, "e", pre);
            o = pre + "u32 v = " + v + "; m.set_flags_logic<" + s + ">(v); ";
            return o + cycles(base);
        }
        case Op::clr:
            if (in.dst.mode == Mode::dn)
                o = "m.set_dn<" + s + ">(" + num(in.dst.reg) + ", 0); ";
            else
                o = address(in.dst, S, "a") + wr(S, "a", "0") + " ";
            o += "m.set_flags_logic<" + s + ">(0); ";
            return o + cycles(base);
        case Op::not_:
            if (in.dst.mode == Mode::dn)
                o = "m.set_dn<" + s + ">(" + num(in.dst.reg) + ", m.not_flags<" + s + ">(" + Dn(in.dst.reg) + ")); ";
            else
                o = address(in.dst, S, "a") + "u32 r = m.not_flags<" + s + ">(" + rd(S, "a") + "); " + wr(S, "a", "r") +
                    " ";
            return o + cycles(base);
        default: break;
        }
        return o + cycles(base);
    }

    // Shifts and rotates by a fixed count, and the memory word forms.
    std::string shifts(const Cx& c) {
        const auto& [in, S, s, m, base] = c;
        std::string o;
        switch (in.op) {
        case Op::shift: {
            const std::string f = "m.by_count<" + num(in.kind) + ", " + s + ">";
            o = "m.set_dn<" + s + ">(" + num(in.dst.reg) + ", " + f + "(" + Dn(in.dst.reg) + " & " + m + ", " +
                num(in.src.value) + ")); ";
            // The 68EC020 charges rotates per position, shifts not at all.
            if (in.kind == m68k::shifts::rol || in.kind == m68k::shifts::ror)
                return o + cycles(base + int(in.src.value << p.costs.shift_count_shift));
            return o + cycles(base);
        }
        case Op::shift_mem:
            o = address(in.dst, 2, "a") + "u32 r = m.by_count<" + num(in.kind) + ", 2>(" + rd(2, "a") + ", 1); " +
                wr(2, "a", "r") + " ";
            return o + cycles(base);
        default: break;
        }
        return o + cycles(base);
    }

    // LEA, PEA, EXG, SWAP, EXT, NOP, LINK, UNLK.
    std::string addresses(const Cx& c) {
        const auto& [in, S, s, m, base] = c;
        std::string o;
        switch (in.op) {
        case Op::lea: o = An(in.rx) + " = " + address_expr(in.src) + "; "; return o + cycles(base);
        case Op::pea:
            o = "frame::pea(m.cpu_regs, " + address_expr(in.src) + ", [&](u32 a, u32 v) { mem_write32(m, a, v); }); ";
            return o + cycles(base);
        case Op::exg: {
            const u32 kind = in.word & 0xF1F8;
            std::string x = kind == 0xC148 ? An(in.rx) : Dn(in.rx);
            std::string y = kind == 0xC140 ? Dn(in.ry) : An(in.ry);
            o = "u32 t = " + x + "; " + x + " = " + y + "; " + y + " = t; ";
            return o + cycles(base);
        }
        case Op::swap: o = "u32& d = " + Dn(in.ry) + "; d = m.swap_flags(d); "; return o + cycles(base);
        case Op::ext_w: o = "u32& d = " + Dn(in.ry) + "; d = m.ext_w_flags(d); "; return o + cycles(base);
        case Op::ext_l: o = "u32& d = " + Dn(in.ry) + "; d = m.ext_l_flags(d); "; return o + cycles(base);
        case Op::extb_l: o = "u32& d = " + Dn(in.ry) + "; d = m.extb_l_flags(d); "; return o + cycles(base);
        case Op::nop: return o + cycles(base);
        case Op::link:
            o = "frame::link<" + std::string(in.ry == 7 ? "true" : "false") + ">(m.cpu_regs, " + num(in.ry) +
                ", [&](u32 a, u32 v) { mem_write32(m, a, v); }, [] { return " + hx(in.list) + "; }); ";
            return o + cycles(base);
        case Op::unlk:
            o = "frame::unlk<" + std::string(in.ry == 7 ? "true" : "false") + ">(m.cpu_regs, " + num(in.ry) +
                ", [&](u32 a) { return mem_read32(m, a); }); ";
            return o + cycles(base);
        default: break;
        }
        return o + cycles(base);
    }

    // MULU.W, MULS.W.
    std::string multiply(const Cx& c) {
        const auto& [in, S, s, m, base] = c;
        std::string o, pre;
        switch (in.op) {
        case Op::mulu:
        case Op::muls: {
            std::string v = read(in.src, 2, "e", pre);
            o = pre + "u32 s = " + v + "; u32& d = " + Dn(in.rx) + "; d = m.mul_w_flags<" +
                (in.op == Op::muls ? "true" : "false") + ">(d, s); ";
            return o + cycles(base);
        }
        default: break;
        }
        return o + cycles(base);
    }

    // Scc and the bit operations.
    std::string bits(const Cx& c) {
        const auto& [in, S, s, m, base] = c;
        std::string o;
        switch (in.op) {
        case Op::scc:
            o = "u32 v = m.scc_byte<" + num(in.cc) + ">(); ";
            if (in.dst.mode == Mode::dn) {
                const int extra = in.cc >= 2 ? p.costs.scc_true : 0;
                o += "m.set_dn<1>(" + num(in.dst.reg) + ", v); ";
                if (extra) o += "if (v) { " + cycles(extra) + "} ";
                return o + cycles(base);
            }
            o += address(in.dst, 1, "a") + wr(1, "a", "v") + " ";
            return o + cycles(base);
        case Op::btst:
        case Op::bchg:
        case Op::bclr:
        case Op::bset: {
            // The bit number is taken before the destination changes.
            const std::string num_expr = in.src.mode == Mode::dn ? Dn(in.src.reg) : hx(in.src.value);
            const int bop = in.op == Op::btst   ? m68k::bits::btst
                            : in.op == Op::bchg ? m68k::bits::bchg
                            : in.op == Op::bclr ? m68k::bits::bclr
                                                : m68k::bits::bset;
            const std::string f = "m.bit_flags<" + num(bop);
            if (in.dst.mode == Mode::dn) {
                o = "u32 bn = " + num_expr + "; u32& v = " + Dn(in.dst.reg) + "; ";
                o += in.op == Op::btst ? f + ", 32>(v, bn); " : "v = " + f + ", 32>(v, bn); ";
            } else if (in.dst.mode == Mode::imm) {
                o = f + ", 8>(" + hx(in.dst.value & 0xFF) + ", " + num_expr + "); ";
            } else {
                o = "u32 bn = " + num_expr + "; " + address(in.dst, 1, "a") + (in.op == Op::btst ? "" : "u32 r = ") +
                    f + ", 8>(" + rd(1, "a") + ", bn); ";
                if (in.op != Op::btst) o += wr(1, "a", "r") + " ";
            }
            return o + cycles(base);
        }
        default: break;
        }
        return o + cycles(base);
    }

    // MOVEM in both directions.
    std::string movem(const Cx& c) {
        const auto& [in, S, s, m, base] = c;
        std::string o;
        switch (in.op) {
        case Op::movem_to_mem:
        case Op::movem_to_regs: {
            int n = 0;
            for (int i = 0; i < 16; ++i) n += (in.list >> i) & 1;
            const int extra = n << (S == 4 ? p.costs.movem_long_shift : p.costs.movem_word_shift);
            const Ea& e = in.dst;
            if (in.op == Op::movem_to_mem && e.mode == Mode::predec) {
                // The address register itself goes out with its value
                // before the move.
                o = "u32 before = " + An(e.reg) + "; u32 a = before; ";
                // (Named through `c`: clang 14 lambdas cannot capture structured bindings.)
                m68k::order::movem_predec_registers(in.list, [&](int reg) {
                    const std::string v = reg == 8 + e.reg ? "before" : "m.cpu_regs[" + num(reg) + "]";
                    o += "a -= " + c.s + "; ";
                    o += c.S == 4 ? long_to_predec("a", v) : "mem_write16(m, a, " + v + "); ";
                });
                o += An(e.reg) + " = a; ";
            } else if (in.list == 0 && e.mode != Mode::postinc) {
                // Nothing moves, but a memory-indirect address still reads.
                if (e.full) o = "(void)" + address_expr(e) + "; ";
            } else if (in.op == Op::movem_to_mem) {
                o = "u32 a = " + address_expr(e) + "; ";
                for (int i = 0; i < 16; ++i)
                    if ((in.list >> i) & 1) o += wr(S, "a", "m.cpu_regs[" + num(i) + "]") + " a += " + s + "; ";
            } else {
                o = "u32 a = " + (e.mode == Mode::postinc ? An(e.reg) : address_expr(e)) + "; ";
                for (int i = 0; i < 16; ++i) {
                    if (!((in.list >> i) & 1)) continue;
                    o += "m.cpu_regs[" + num(i) + "] = " + (S == 2 ? "sext16(" + rd(2, "a") + ")" : rd(4, "a")) +
                         "; a += " + s + "; ";
                }
                if (e.mode == Mode::postinc) o += An(e.reg) + " = a; ";
            }
            return o + cycles(base + extra);
        }
        default: break;
        }
        return o + cycles(base);
    }

    // Whether an instruction works on registers and flag words alone: no
    // memory access, no call, no transfer, so it can run on a copy.
    static bool register_only(const Insn& in) {
        auto reg = [](const Ea& e) {
            return !e.present || e.mode == Mode::dn || e.mode == Mode::an || e.mode == Mode::imm;
        };
        if (in.op == Op::interp) return false;
        switch (form_of(in.op).registers) {
        case Registers::never: return false;
        case Registers::unless_indirect: return !in.src.full;  // forms an address, reads nothing
        case Registers::operands: return !in.to_mem && reg(in.src) && reg(in.dst);
        }
        return false;
    }
    // The instruction a conditional branch skips when it is the only one
    // between the branch and its target in the page, and works on registers
    // alone; else null.
    const Insn* skipped_by(const Insn& in) const {
        const u32 next = in.pc + in.len;
        auto it = p.insns.find(next);
        if (it == p.insns.end() || page_slot(next) != page_slot(in.pc)) return nullptr;
        const Insn& x = it->second;
        if (x.pc + x.len != in.target || !p.native_target(in.pc, in.target) || !register_only(x)) return nullptr;
        return &x;
    }
    // A branch over one register instruction, without a host branch on its
    // condition: the instruction runs on a copy that is kept when the branch
    // is not taken. The budget test of either outcome comes first; the
    // straight count restarts at the branch, with the instruction where it ran.
    std::string skip_over(const Insn& in, const Insn& x, int taken, int untaken) {
        const u32 next = in.pc + in.len;
        return "const bool t = m.cond<" + num(in.cc) + ">(); const std::int64_t c = " + num(untaken) + " + " +
               num(taken - untaken) +
               " * std::int64_t(t); if (m.cycles + c >= main_cycle_budget) { m.cycles += c; return m.leave(t ? " +
               hx(in.target | PC_CHECKPOINT) + " : " + hx(next | PC_CHECKPOINT) +
               "); } machine s = m; { machine& m = s; " + body(x) +
               "} m.keep_or_take(t, s); m.cycles += c; m.restart_count(); m.straight += u32(!t); " + go(in.target);
    }

    // Branches, DBcc, calls, jumps and RTS: cost, then the budget test or the return.
    std::string control(const Cx& c) {
        const auto& [in, S, s, m, base] = c;
        const u32 next = in.pc + in.len;
        std::string o;
        switch (in.op) {
        case Op::bcc:
        case Op::bra: {
            const int untaken = base + ((in.word & 0xFF) == 0      ? p.costs.bcc16_untaken
                                        : (in.word & 0xFF) == 0xFF ? 0
                                                                   : p.costs.bcc8_untaken);
            std::string taken;
            if (in.target == in.pc) {
                // A branch to itself: an idle wait until the budget is spent.
                taken = "m.cycles += " + num(base) + "; while (m.cycles < main_cycle_budget) m.cycles += " + num(base) +
                        "; return m.leave(" + hx(in.pc | PC_CHECKPOINT) + ");";
            } else {
                taken = cycles(base) + transfer(in.pc, in.target);
            }
            if (in.op == Op::bra) return taken;
            if (const Insn* x = in.target != in.pc ? skipped_by(in) : nullptr) return skip_over(in, *x, base, untaken);
            return "if (m.cond<" + num(in.cc) + ">()) { " + taken + " } " + cycles(untaken) + transfer(in.pc, next);
        }
        case Op::dbcc:
            return "if (m.cond<" + num(in.cc) + ">()) { " + cycles(base) + transfer(in.pc, next) +
                   " } if (loop::dbcc_count(" + Dn(in.ry) + ")) { " + cycles(base + p.costs.dbcc_loop) +
                   transfer(in.pc, in.target) + " } " + cycles(base + p.costs.dbcc_expired) + transfer(in.pc, next);
        case Op::bsr: return push_return(next) + cycles(base) + transfer(in.pc, in.target);
        case Op::jsr:
            if (in.flow == Flow::call) return push_return(next) + cycles(base) + transfer(in.pc, in.target);
            return "u32 t = " + address_expr(in.src) + "; " + push_return(next) + cycles(base) +
                   "return m.leave((t & PC_MASK) | PC_CHECKPOINT);";
        case Op::jmp:
            if (in.flow == Flow::jump) return cycles(base) + transfer(in.pc, in.target);
            if (in.src.full)  // a jump to itself is charged the table cost alone
                return "u32 t = " + address_expr(in.src) + "; m.cycles += t == " + hx(in.pc) + " ? " +
                       num(p.costs.base(in.word)) + " : " + num(base) +
                       "; return m.leave((t & PC_MASK) | PC_CHECKPOINT);";
            return "u32 t = " + address_expr(in.src) + "; " + cycles(base) +
                   "return m.leave((t & PC_MASK) | PC_CHECKPOINT);";
        case Op::rts:
            return "u32 sp = m.A(7); u32 v = mem_read32(m, sp); m.A(7) = sp + 4; " + cycles(base) +
                   "return m.leave((v & PC_MASK) | PC_CHECKPOINT);";

        default: break;
        }
        return o + cycles(base);
    }

    // The instruction's own work; straight-line forms leave the
    // continuation to the caller (`runs_on`).
    std::string body(const Insn& in) {
        if (in.op == Op::interp) return interpreted(in);
        const Cx c{in, in.size, num(in.size), mask_of(in.size), cost(in)};
        switch (form_of(in.op).family) {
        case Family::moves: return moves(c);
        case Family::arithmetic: return arithmetic(c);
        case Family::logic: return logic(c);
        case Family::shifts: return shifts(c);
        case Family::addresses: return addresses(c);
        case Family::multiply: return multiply(c);
        case Family::bits: return bits(c);
        case Family::movem: return movem(c);
        case Family::control: return control(c);
        }
        return "";
    }

    // Labels only where something jumps: the entries (every native
    // transfer target is one) and the PCs that straight-line code reaches
    // other than by running into the next instruction written.
    void plan_labels() {
        labels.insert(pg.entries.begin(), pg.entries.end());
        const std::vector<u32>& list = pg.insns;
        for (size_t k = 0; k < list.size(); ++k) {
            const Insn& in = p.insns.at(list[k]);
            const u32 next = in.pc + in.len;
            if (!runs_on(in) || page_slot(next) != page_slot(in.pc)) continue;
            if (k + 1 == list.size() || list[k + 1] != next) labels.insert(next);
        }
    }

    void write() {
        plan_labels();
        const std::vector<u32>& list = pg.insns;
        std::string body_text;
        for (size_t k = 0; k < list.size(); ++k) {
            const Insn& in = p.insns.at(list[k]);
            std::string b = body(in);
            if (runs_on(in)) {
                const bool has_following = k + 1 < list.size();
                b += run_on(in.pc, in.pc + in.len, has_following, has_following ? list[k + 1] : 0);
            }
            if (labels.count(in.pc)) body_text += "L_" + pcx(in.pc) + ":\n";
            // Every instruction counts one straight step.
            body_text += "    { ++m.straight; " + b + " }  // " + describe(in) + "\n";
        }
        out +=
            "u32 " + page_name(p.opt.prefix, index) + "(u32 pc) {\n    machine m;\n    m.load();\n    switch (pc) {\n";
        for (u32 e : pg.entries) out += "    case " + hx(e) + ": goto L_" + pcx(e) + ";\n";
        out += "    default: return dispatch_step(pc, 1);\n    }\n";
        out += body_text;
        out += "    __builtin_unreachable();\n}\n\n";
    }
};

}  // namespace

std::string emit_unit(const Program& p, u32 unit) {
    char name[16];
    std::snprintf(name, sizeof name, "%02x", unit);
    std::string out = "// " + p.opt.prefix + "_unit_" + name +
                      ": translated page functions, generated from the program ROM at build time.\n"
                      "#include \"board/main_memory.h\"\n"
                      "#include \"board/page_runtime.h\"\n"
                      "#include \"cpu/ops/arith.h\"\n"
                      "#include \"cpu/ops/loop.h\"\n"
                      "#include \"cpu/ops/order.h\"\n"
                      "#include \"cpu/ops/shift.h\"\n"
                      "#include \"translated/machine.h\"\n\n"
                      "using namespace m68k;\n"
                      "using namespace m68k::arith;\n\n";
    for (const auto& [index, pg] : p.pages) {
        if (page_unit(index << PAGE_SHIFT) != unit) continue;
        PageWriter w{p, index, pg, {}, {}};
        w.write();
        out += w.out;
    }
    return out;
}

std::string emit_table(const Program& p) {
    const std::string& x = p.opt.prefix;
    // The editions' tables are built from their page lists; the generated
    // code gives the page functions and the counts only.
    const bool edition = !p.opt.edition_pages.empty();
    std::string out =
        "// " + x +
        (edition ? ": the counts of the translation" : "_page_table: the translated pages and the two counts") +
        ", generated at build time.\n#include \"translated/page_tables.h\"\n\n";
    if (edition)
        return out + "extern const std::uint32_t " + x + "_native_instructions = " + num(p.native_count()) +
               ";\nextern const std::uint32_t " + x + "_interpreted_instructions = " + num(p.interpreted_count()) +
               ";\n";
    for (const auto& [index, pg] : p.pages) out += "std::uint32_t " + page_name(x, index) + "(std::uint32_t pc);\n";
    out += "\nextern page_fn " + x + "_page_table[PAGE_COUNT];\nextern const std::uint32_t " + x +
           "_native_instructions;\nextern const std::uint32_t " + x + "_interpreted_instructions;\n\n";
    out += "page_fn " + x + "_page_table[PAGE_COUNT] = {\n";
    for (u32 i = 0; i < u32(PAGE_COUNT); ++i) {
        auto it = p.pages.find(i);
        out += it == p.pages.end() ? "    nullptr,\n" : "    " + page_name(x, i) + ",\n";
    }
    out += "};\nconst std::uint32_t " + x + "_native_instructions = " + num(p.native_count()) + ";\n";
    out += "const std::uint32_t " + x + "_interpreted_instructions = " + num(p.interpreted_count()) + ";\n";
    return out;
}

}  // namespace zkt
