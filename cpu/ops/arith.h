// Integer arithmetic shared by the ADD, SUB, CMP and NEG families: the flag
// words of a sum and a difference, and the ADD/SUB handler templates, which
// mirror each other form for form and differ only in the operation.
#pragma once

#include "cpu/core.h"
#include "cpu/ops/modes.h"

namespace m68k::arith {

inline u32 x_bit() { return (cpu_context.flag_x >> 8) & 1; }

// Sum s + d + x of zero-extended operands. The byte and word sums are kept
// untruncated so their carry lands in bit 8 after the size shift. With
// `extend`, Z can only be cleared (ADDX).
template <int S, bool extend, class R>
inline u32 add_flags(R& c, u32 s, u32 d, u32 x) {
    const u32 r = s + d + x;
    if constexpr (S == 4) {
        c.flag_x = c.flag_c = ((s & d) | (~r & (s | d))) >> 23;
    } else {
        c.flag_x = c.flag_c = r >> size_traits<S>::nshift;
    }
    c.flag_n = r >> size_traits<S>::nshift;
    c.flag_v = ((s ^ r) & (d ^ r)) >> size_traits<S>::nshift;
    if constexpr (extend)
        c.flag_not_z |= r & size_traits<S>::mask;
    else
        c.flag_not_z = r & size_traits<S>::mask;
    return r;
}

// Difference d - s - x modulo 2^32: a borrow out of a byte or word sets
// every bit above it, so bit 8 of the shifted word is the borrow. CMP keeps
// X (`set_x` false).
template <int S, bool extend, bool set_x = true, class R>
inline u32 sub_flags(R& c, u32 s, u32 d, u32 x) {
    const u32 r = d - s - x;
    u32 carry;
    if constexpr (S == 4)
        carry = ((s & r) | (~d & (s | r))) >> 23;
    else
        carry = r >> size_traits<S>::nshift;
    c.flag_c = carry;
    if constexpr (set_x) c.flag_x = carry;
    c.flag_n = r >> size_traits<S>::nshift;
    c.flag_v = ((s ^ d) & (r ^ d)) >> size_traits<S>::nshift;
    if constexpr (extend)
        c.flag_not_z |= r & size_traits<S>::mask;
    else
        c.flag_not_z = r & size_traits<S>::mask;
    return r;
}

template <int S, class R>
inline void cmp_flags(R& c, u32 s, u32 d) {
    sub_flags<S, false, false>(c, s, d, 0);
}

// 0 - s - x.
template <int S, bool extend, class R>
inline u32 neg_flags(R& c, u32 s, u32 x) {
    const u32 r = 0u - s - x;
    if constexpr (S == 4)
        c.flag_x = c.flag_c = (s | r) >> 23;
    else
        c.flag_x = c.flag_c = r >> size_traits<S>::nshift;
    c.flag_n = r >> size_traits<S>::nshift;
    c.flag_v = (s & r) >> size_traits<S>::nshift;
    if constexpr (extend)
        c.flag_not_z |= r & size_traits<S>::mask;
    else
        c.flag_not_z = r & size_traits<S>::mask;
    return r;
}

// MULU.W/MULS.W: the long product of the low words, which cannot overflow.
template <bool is_signed, class R>
inline u32 mul_w_flags(R& c, u32 d, u32 s) {
    u32 p;
    if constexpr (is_signed)
        p = static_cast<u32>(static_cast<i32>(static_cast<i16>(d)) * static_cast<i32>(static_cast<i16>(s)));
    else
        p = (d & 0xFFFFu) * (s & 0xFFFFu);
    set_flags_logic<4>(c, p);
    return p;
}

// The same on the live context.
template <int S, bool extend>
inline u32 add_flags(u32 s, u32 d, u32 x) {
    return add_flags<S, extend>(cpu_context, s, d, x);
}
template <int S, bool extend, bool set_x = true>
inline u32 sub_flags(u32 s, u32 d, u32 x) {
    return sub_flags<S, extend, set_x>(cpu_context, s, d, x);
}
template <int S>
inline void cmp_flags(u32 s, u32 d) {
    cmp_flags<S>(cpu_context, s, d);
}
template <int S, bool extend>
inline u32 neg_flags(u32 s, u32 x) {
    return neg_flags<S, extend>(cpu_context, s, x);
}

// The two operations of the ADD/SUB forms. `flags` sets the flag words and
// returns the untruncated result; `plain` is the address-register form.
struct add_op {
    static constexpr u32 line = 0xD000;   // ADD, ADDA, ADDX
    static constexpr u32 imm = 0x0600;    // ADDI
    static constexpr u32 quick = 0x5000;  // ADDQ
    static constexpr cycles5 quick_an_w = cyc2(4, 2);
    template <int S, bool extend>
    static u32 flags(u32 s, u32 d, u32 x) {
        return add_flags<S, extend>(s, d, x);
    }
    static u32 plain(u32 d, u32 s) { return d + s; }
};
struct sub_op {
    static constexpr u32 line = 0x9000;
    static constexpr u32 imm = 0x0400;
    static constexpr u32 quick = 0x5100;
    static constexpr cycles5 quick_an_w = cyc3(8, 4, 2);
    template <int S, bool extend>
    static u32 flags(u32 s, u32 d, u32 x) {
        return sub_flags<S, extend>(s, d, x);
    }
    static u32 plain(u32 d, u32 s) { return d - s; }
};

// Data register <- Dn op s.
template <class Op, int S>
inline void to_dn(u32 n, u32 s) {
    const u32 d = D(n) & size_traits<S>::mask;
    set_dn<S>(n, Op::template flags<S, false>(s, d, 0));
}

// Memory operand at a <- (a) op s, one read and one write.
template <class Op, int S>
inline void to_mem(u32 a, u32 s) {
    const u32 d = read_sized<S>(a);
    const u32 r = Op::template flags<S, false>(s, d, 0);
    write_sized<S>(a, r & size_traits<S>::mask);
}

// ADD/SUB <ea>,Dn
template <class Op, int S, M m>
void op_ea_dn() {
    const u32 s = ea_read<m, S>(reg_lo());
    to_dn<Op, S>(reg_hi(), s);
}

// ADD/SUB Dn,<ea>
template <class Op, int S, M m>
void op_dn_ea() {
    const u32 a = ea_address<m, S>(reg_lo());
    const u32 s = D(reg_hi()) & size_traits<S>::mask;
    to_mem<Op, S>(a, s);
}

// ADDA/SUBA <ea>,An
template <class Op, int S, M m>
void op_ea_an() {
    u32 s = ea_read<m, S>(reg_lo());
    if constexpr (S == 2) s = sext16(s);
    u32& an = A(reg_hi());  // read after the source: (An)+ may have moved it
    an = Op::plain(an, s);
}

// ADDI/SUBI #imm,<ea>
template <class Op, int S, M m>
void op_imm_ea() {
    const u32 s = ea_read<M::imm, S>(0);
    if constexpr (m == M::dn)
        to_dn<Op, S>(reg_lo(), s);
    else
        to_mem<Op, S>(ea_address<m, S>(reg_lo()), s);
}

// ADDQ/SUBQ #q,<ea>; an address register takes q on all 32 bits, flags untouched.
template <class Op, int S, M m>
void op_q_ea() {
    const u32 q = ((reg_hi() - 1) & 7) + 1;
    if constexpr (m == M::dn)
        to_dn<Op, S>(reg_lo(), q);
    else if constexpr (m == M::an)
        A(reg_lo()) = Op::plain(A(reg_lo()), q);
    else
        to_mem<Op, S>(ea_address<m, S>(reg_lo()), q);
}

// ADDX/SUBX Dy,Dx
template <class Op, int S>
void op_x_dn_dn() {
    const u32 x = x_bit();
    const u32 s = D(reg_lo()) & size_traits<S>::mask;
    const u32 n = reg_hi();
    const u32 d = D(n) & size_traits<S>::mask;
    set_dn<S>(n, Op::template flags<S, true>(s, d, x));
}

// ADDX/SUBX -(Ay),-(Ax); ms/md are predec or predec7.
template <class Op, int S, M ms, M md>
void op_x_mem() {
    const u32 x = x_bit();
    const u32 s = read_sized<S>(ea_address<ms, S>(reg_lo()));
    const u32 a = ea_address<md, S>(reg_hi());
    const u32 d = read_sized<S>(a);
    const u32 r = Op::template flags<S, true>(s, d, x);
    write_sized<S>(a, r & size_traits<S>::mask);
}

// Registers every ADD or SUB form.
template <class Op>
void add_entries(table_builder& b) {
    each_int<1, 2, 4>([&](auto sc) {
        constexpr int S = decltype(sc)::value;
        constexpr bool L = S == 4;
        constexpr u32 sz = size_bits(S);

        // <ea>,Dn and <ea>,An: all twelve modes.
        each_mode_in<ea::for_size(ea::all, S)>([&](auto mc) {
            constexpr M m = decltype(mc)::value;
            cycles5 c = (L ? cyc2(6, 2) : cyc2(4, 2)) + ea_addon(m, S);
            if (m == M::imm) c[0] += 2;  // the 68000 charges 2 more for an immediate
            b.add(&op_ea_dn<Op, S, m>, ea_mask(m, true), Op::line | sz | ea_field(m), c);
            if constexpr (S != 1) {
                cycles5 ca = (L ? cyc2(6, 2) : cyc2(8, 2)) + ea_addon(m, S);
                if (m == M::imm) ca[0] += 2;
                b.add(&op_ea_an<Op, S, m>, ea_mask(m, true), Op::line | (L ? 0x1C0 : 0x0C0) | ea_field(m), ca);
            }
        });

        // Memory-alterable destinations.
        each_mode_in<ea::for_size(ea::memory_alterable, S)>([&](auto mc) {
            constexpr M m = decltype(mc)::value;
            const cycles5 a = ea_addon(m, S);
            b.add(&op_dn_ea<Op, S, m>, ea_mask(m, true), Op::line | 0x100 | sz | ea_field(m),
                  (L ? cyc2(12, 4) : cyc2(8, 4)) + a);
            b.add(&op_imm_ea<Op, S, m>, ea_mask(m, false), Op::imm | sz | ea_field(m),
                  (L ? cyc2(20, 4) : cyc2(12, 4)) + a);
            b.add(&op_q_ea<Op, S, m>, ea_mask(m, true), Op::quick | sz | ea_field(m),
                  (L ? cyc2(12, 4) : cyc2(8, 4)) + a);
        });

        // Register destinations.
        b.add(&op_imm_ea<Op, S, M::dn>, ea_mask(M::dn, false), Op::imm | sz, L ? cyc3(16, 14, 2) : cyc2(8, 2));
        b.add(&op_q_ea<Op, S, M::dn>, ea_mask(M::dn, true), Op::quick | sz, L ? cyc2(8, 2) : cyc2(4, 2));
        if constexpr (S != 1)
            b.add(&op_q_ea<Op, S, M::an>, ea_mask(M::an, true), Op::quick | sz | 0x08, L ? cyc2(8, 2) : Op::quick_an_w);

        // ADDX/SUBX.
        b.add(&op_x_dn_dn<Op, S>, 0xF1F8, Op::line | 0x100 | sz, L ? cyc3(8, 6, 2) : cyc2(4, 2));
        const cycles5 cx = L ? cyc2(30, 12) : cyc2(18, 12);
        b.add(&op_x_mem<Op, S, M::predec, M::predec>, 0xF1F8, Op::line | 0x108 | sz, cx);
        if constexpr (S == 1) {
            b.add(&op_x_mem<Op, S, M::predec7, M::predec>, 0xF1FF, Op::line | 0x10F, cx);
            b.add(&op_x_mem<Op, S, M::predec, M::predec7>, 0xFFF8, Op::line | 0xF08, cx);
            b.add(&op_x_mem<Op, S, M::predec7, M::predec7>, 0xFFFF, Op::line | 0xF0F, cx);
        }
    });
}

}  // namespace m68k::arith
