// Interpreter internals shared by the core and the instruction families.
// Not part of the public interface: only cpu/ includes this.
#pragma once

#include <array>
#include <type_traits>

#include "cpu/cpu.h"

namespace m68k {

inline u32& D(u32 n) { return cpu_context.cpu_regs[n & 7]; }
inline u32& A(u32 n) { return cpu_context.cpu_regs[8 + (n & 7)]; }
inline u32& R(u32 n) { return cpu_context.cpu_regs[n & 15]; }

// Register fields of the current instruction word.
inline u32 reg_lo() { return cpu_context.opcode & 7; }
inline u32 reg_hi() { return (cpu_context.opcode >> 9) & 7; }

inline u32 masked(u32 a) { return a & cpu_context.address_mask; }

inline u32 rd8(u32 a) { return cpu_read8(masked(a)); }
inline u32 rd16(u32 a) { return cpu_read16(masked(a)); }
inline u32 rd32(u32 a) { return cpu_read32(masked(a)); }
inline void wr8(u32 a, u32 v) { cpu_write8(masked(a), v); }
inline void wr16(u32 a, u32 v) { cpu_write16(masked(a), v); }
inline void wr32(u32 a, u32 v) { cpu_write32(masked(a), v); }

inline u32 fetch16() {
    u32 a = cpu_context.pc;
    cpu_context.pc = a + 2;
    return cpu_read16(masked(a));
}
inline u32 fetch32() {
    u32 a = cpu_context.pc;
    cpu_context.pc = a + 4;
    return cpu_read32(masked(a));
}

inline u32 sext8(u32 v) { return static_cast<u32>(static_cast<i32>(static_cast<i8>(v))); }
inline u32 sext16(u32 v) { return static_cast<u32>(static_cast<i32>(static_cast<i16>(v))); }

inline void push16(u32 v) {
    u32& sp = cpu_context.cpu_regs[15];
    sp -= 2;
    wr16(sp, v);
}
inline void push32(u32 v) {
    u32& sp = cpu_context.cpu_regs[15];
    sp -= 4;
    wr32(sp, v);
}
inline u32 pop16() {
    u32& sp = cpu_context.cpu_regs[15];
    u32 v = rd16(sp);
    sp += 2;
    return v;
}
inline u32 pop32() {
    u32& sp = cpu_context.cpu_regs[15];
    u32 v = rd32(sp);
    sp += 4;
    return v;
}

inline bool model_in(u32 group) { return (cpu_context.cpu_model & group) != 0; }
inline bool is_68000() { return cpu_context.cpu_model == CPU_68000; }

// Table cost of the current word on the selected model.
inline i32 own_cycles() { return cpu_context.cycle_column[cpu_context.opcode]; }

// ---------------------------------------------------------------------------
// Operand sizes.
template <int S>
struct size_traits;
template <>
struct size_traits<1> {
    static constexpr u32 mask = 0xFF;
    static constexpr int nshift = 0;  // shift that brings the sign bit to bit 7
    static constexpr u32 sign = 0x80;
};
template <>
struct size_traits<2> {
    static constexpr u32 mask = 0xFFFF;
    static constexpr int nshift = 8;
    static constexpr u32 sign = 0x8000;
};
template <>
struct size_traits<4> {
    static constexpr u32 mask = 0xFFFFFFFF;
    static constexpr int nshift = 24;
    static constexpr u32 sign = 0x80000000;
};

template <int S>
inline u32 read_sized(u32 a) {
    if constexpr (S == 1)
        return rd8(a);
    else if constexpr (S == 2)
        return rd16(a);
    else
        return rd32(a);
}
template <int S>
inline void write_sized(u32 a, u32 v) {
    if constexpr (S == 1)
        wr8(a, v);
    else if constexpr (S == 2)
        wr16(a, v);
    else
        wr32(a, v);
}

// The definitions below that take a record `c` work on any record with the
// fields of cpu_record they name: the live context, or the copy translated
// code keeps in locals.

// Replace the low byte/word of a data register (the whole register for longs).
template <int S, class R>
inline void set_dn(R& c, u32 n, u32 v) {
    u32& r = c.cpu_regs[n & 7];
    if constexpr (S == 4)
        r = v;
    else
        r = (r & ~size_traits<S>::mask) | (v & size_traits<S>::mask);
}
template <int S>
inline void set_dn(u32 n, u32 v) {
    set_dn<S>(cpu_context, n, v);
}

// N and Z from a sized result; V and C cleared (moves, logic).
template <int S, class R>
inline void set_flags_logic(R& c, u32 res) {
    c.flag_n = res >> size_traits<S>::nshift;
    c.flag_not_z = res & size_traits<S>::mask;
    c.flag_v = 0;
    c.flag_c = 0;
}
template <int S>
inline void set_flags_logic(u32 res) {
    set_flags_logic<S>(cpu_context, res);
}

// NOT, SWAP and the sign extensions: the new register or operand, with the
// logic-class flags set from it.
template <int S, class R>
inline u32 not_flags(R& c, u32 v) {
    const u32 r = ~v & size_traits<S>::mask;
    set_flags_logic<S>(c, r);
    return r;
}
template <class R>
inline u32 swap_flags(R& c, u32 d) {
    const u32 r = (d << 16) | (d >> 16);
    set_flags_logic<4>(c, r);
    return r;
}
// EXT.W keeps the upper word.
template <class R>
inline u32 ext_w_flags(R& c, u32 d) {
    const u32 r = (d & 0xFFFF0000u) | (sext8(d) & 0xFFFFu);
    set_flags_logic<2>(c, r);
    return r;
}
template <class R>
inline u32 ext_l_flags(R& c, u32 d) {
    const u32 r = sext16(d);
    set_flags_logic<4>(c, r);
    return r;
}
template <class R>
inline u32 extb_l_flags(R& c, u32 d) {
    const u32 r = sext8(d);
    set_flags_logic<4>(c, r);
    return r;
}

// ---------------------------------------------------------------------------
// Effective-address modes. Each handler is instantiated for one mode, so the
// address rule is fixed at compile time and only register numbers are decoded.
enum class M : int { dn, an, ind, postinc, predec, disp, index, absw, absl, pcdisp, pcindex, imm, postinc7, predec7 };

// Modes whose register field is fixed in the instruction word.
constexpr bool has_fixed_reg(M m) {
    return m == M::absw || m == M::absl || m == M::pcdisp || m == M::pcindex || m == M::imm || m == M::postinc7 ||
           m == M::predec7;
}
// Six-bit mode/register field of a mode (register 0 where it varies).
constexpr u32 ea_field(M m) {
    switch (m) {
    case M::dn: return 0x00;
    case M::an: return 0x08;
    case M::ind: return 0x10;
    case M::postinc: return 0x18;
    case M::predec: return 0x20;
    case M::disp: return 0x28;
    case M::index: return 0x30;
    case M::absw: return 0x38;
    case M::absl: return 0x39;
    case M::pcdisp: return 0x3A;
    case M::pcindex: return 0x3B;
    case M::imm: return 0x3C;
    case M::postinc7: return 0x1F;
    case M::predec7: return 0x27;
    }
    return 0;
}

u32 ea_index(u32 base);

// cpu_run's own dispatch table, made from opcode_dispatch by the table
// build: the same handlers, and for the words that may change any register
// one that copies them all first.
extern cpu_handler run_dispatch[65536];
void build_run_dispatch();

// write_sr without the interrupt check (RTE's throwaway frames).
void write_sr_no_check(u32 v);
// Keeps A7 for a bus error of the running instruction before something other
// than the instruction's own register writes moves it.
void keep_stack_pointer();

// How far (An)+ and -(An) move An: (A7)+ and -(A7) by 2 for a byte, so
// that the stack pointer stays word-aligned; otherwise the operand size.
constexpr u32 an_step(int size, u32 reg) { return size == 1 && (reg & 7) == 7 ? 2 : u32(size); }

// Address of a memory operand, with register updates and extension words.
// `r` is the register number of the mode (ignored where it is fixed).
template <M m, int S>
inline u32 ea_address(u32 r) {
    if constexpr (m == M::ind) {
        return A(r);
    } else if constexpr (m == M::postinc) {
        u32 a = A(r);
        A(r) = a + S;
        return a;
    } else if constexpr (m == M::postinc7) {
        u32 a = A(7);
        A(7) = a + an_step(S, 7);
        return a;
    } else if constexpr (m == M::predec) {
        u32 a = A(r) - S;
        A(r) = a;
        return a;
    } else if constexpr (m == M::predec7) {
        u32 a = A(7) - an_step(S, 7);
        A(7) = a;
        return a;
    } else if constexpr (m == M::disp) {
        u32 d = sext16(fetch16());
        return A(r) + d;
    } else if constexpr (m == M::index) {
        return ea_index(A(r));
    } else if constexpr (m == M::absw) {
        return sext16(fetch16());
    } else if constexpr (m == M::absl) {
        return fetch32();
    } else if constexpr (m == M::pcdisp) {
        u32 base = cpu_context.pc;
        return base + sext16(fetch16());
    } else if constexpr (m == M::pcindex) {
        return ea_index(cpu_context.pc);
    } else {
        static_assert(m == M::ind, "mode has no address");
        return 0;
    }
}

// Reads an operand of size S (zero-extended) in mode m.
template <M m, int S>
inline u32 ea_read(u32 r) {
    if constexpr (m == M::dn) {
        return D(r) & size_traits<S>::mask;
    } else if constexpr (m == M::an) {
        return A(r) & size_traits<S>::mask;
    } else if constexpr (m == M::imm) {
        if constexpr (S == 1)
            return fetch16() & 0xFF;
        else if constexpr (S == 2)
            return fetch16();
        else
            return fetch32();
    } else {
        return read_sized<S>(ea_address<m, S>(r));
    }
}

// ---------------------------------------------------------------------------
// Condition tests over the flag words.
template <int cc, class R>
inline bool cond(const R& c) {
    if constexpr (cc == 0)
        return true;
    else if constexpr (cc == 1)
        return false;
    else if constexpr (cc == 2)
        return !(c.flag_c & 0x100) && c.flag_not_z;
    else if constexpr (cc == 3)
        return (c.flag_c & 0x100) || !c.flag_not_z;
    else if constexpr (cc == 4)
        return !(c.flag_c & 0x100);
    else if constexpr (cc == 5)
        return (c.flag_c & 0x100) != 0;
    else if constexpr (cc == 6)
        return c.flag_not_z != 0;
    else if constexpr (cc == 7)
        return c.flag_not_z == 0;
    else if constexpr (cc == 8)
        return !(c.flag_v & 0x80);
    else if constexpr (cc == 9)
        return (c.flag_v & 0x80) != 0;
    else if constexpr (cc == 10)
        return !(c.flag_n & 0x80);
    else if constexpr (cc == 11)
        return (c.flag_n & 0x80) != 0;
    else if constexpr (cc == 12)
        return !((c.flag_n ^ c.flag_v) & 0x80);
    else if constexpr (cc == 13)
        return ((c.flag_n ^ c.flag_v) & 0x80) != 0;
    else if constexpr (cc == 14)
        return !((c.flag_n ^ c.flag_v) & 0x80) && c.flag_not_z;
    else
        return ((c.flag_n ^ c.flag_v) & 0x80) || !c.flag_not_z;
}
template <int cc>
inline bool cond() {
    return cond<cc>(cpu_context);
}

// The byte Scc writes: all ones when the condition holds.
template <int cc, class R>
inline u32 scc_byte(const R& c) {
    return cond<cc>(c) ? 0xFFu : 0u;
}

// Signed remainder truncating towards zero, safe for every operand.
inline i32 srem(i32 a, i32 b) {
    if (b == 0) return a;
    if (b == -1) return 0;
    return a % b;
}

// ---------------------------------------------------------------------------
// Building the pattern table.
using cycles5 = std::array<u8, 5>;

constexpr cycles5 cyc(int a, int b, int c, int d, int e) {
    return {static_cast<u8>(a), static_cast<u8>(b), static_cast<u8>(c), static_cast<u8>(d), static_cast<u8>(e)};
}
// Same value on 68000/68010 (first) and on the 68020 class (second).
constexpr cycles5 cyc2(int c000, int c020) { return cyc(c000, c000, c020, c020, c020); }
constexpr cycles5 cyc3(int c000, int c010, int c020) { return cyc(c000, c010, c020, c020, c020); }
constexpr cycles5 operator+(cycles5 a, cycles5 b) {
    cycles5 r{};
    for (int i = 0; i < 5; ++i) r[i] = static_cast<u8>(a[i] + b[i]);
    return r;
}

// Effective-address add-on of a source or single operand.
constexpr cycles5 ea_addon(M m, int size) {
    const bool l = size == 4;
    switch (m) {
    case M::dn:
    case M::an: return cyc2(0, 0);
    case M::ind:
    case M::postinc:
    case M::postinc7: return cyc2(l ? 8 : 4, 4);
    case M::predec:
    case M::predec7: return cyc2(l ? 10 : 6, 5);
    case M::disp: return cyc2(l ? 12 : 8, 5);
    case M::index: return cyc2(l ? 14 : 10, 7);
    case M::absw: return cyc2(l ? 12 : 8, 4);
    case M::absl: return cyc2(l ? 16 : 12, 4);
    case M::pcdisp: return cyc2(l ? 12 : 8, 5);
    case M::pcindex: return cyc2(l ? 14 : 10, 7);
    case M::imm: return cyc2(l ? 8 : 4, l ? 4 : 2);
    }
    return cyc2(0, 0);
}

// Code of a size in bytes in the two-bit size field (bits 7-6 in most
// instructions): 0 byte, 1 word, 2 long.
constexpr u32 size_field(int s) { return s == 4 ? 2u : static_cast<u32>(s - 1); }
// The size field in place, in bits 6-7 of the instruction word.
constexpr u32 size_bits(int s) { return size_field(s) << 6; }

struct table_builder {
    void add(cpu_handler h, u32 mask, u32 match, cycles5 c);
};

// Mask for a pattern whose EA field (bits 0-5) is in mode m and which has a
// register field in bits 9-11 when `reg_hi_varies`.
constexpr u32 ea_mask(M m, bool reg_hi_varies) {
    u32 mask = has_fixed_reg(m) ? 0xFFFF : 0xFFF8;
    if (reg_hi_varies) mask &= ~0x0E00u;
    return mask;
}

template <int... vs, class F>
inline void each_int(F&& fn) {
    (fn(std::integral_constant<int, vs>{}), ...);
}
template <class F, int... cs>
inline void each_cc_impl(F&& fn, std::integer_sequence<int, cs...>) {
    (fn(std::integral_constant<int, cs>{}), ...);
}
// fn(std::integral_constant<int, cc>) for cc = 0..15.
template <class F>
inline void each_cc(F&& fn) {
    each_cc_impl(fn, std::make_integer_sequence<int, 16>{});
}

// Family registration, called in this order by the table assembly.
void add_general_entries(table_builder& b);  // line-A/F, MOVEQ, coprocessor, PMMU
void add_system_entries(table_builder& b);
void add_branch_entries(table_builder& b);
void add_scc_trap_entries(table_builder& b);
void add_move_entries(table_builder& b);
void add_movem_entries(table_builder& b);
void add_addr_move_entries(table_builder& b);
void add_muldiv_entries(table_builder& b);
void add_bounds_entries(table_builder& b);
void add_bcd_entries(table_builder& b);
void add_rmw_entries(table_builder& b);
void add_add_entries(table_builder& b);
void add_sub_entries(table_builder& b);
void add_compare_entries(table_builder& b);
void add_negate_entries(table_builder& b);
void add_logic_entries(table_builder& b);
void add_shift_entries(table_builder& b);
void add_bit_entries(table_builder& b);
void add_bitfield_entries(table_builder& b);

}  // namespace m68k
