// MULU, MULS, DIVU, DIVS: word forms on every model, long forms (selected by
// an extension word) on the 68020 group.
#include <bit>
#include <cstdint>

#include "cpu/ops/arith.h"
#include "cpu/ops/mdb.h"
#include "cpu/ops/modes.h"

using namespace m68k;

namespace {

// 68000-group multiply timing: MULU costs 2 per 1 bit of the source.
inline int mulu_extra(u32 src) { return 2 * std::popcount(src & 0xFFFF); }

// MULS costs 2 per bit of the sign-extended source that differs from the
// bit below it (0 below bit 0), up to its highest 1 bit.
inline int muls_extra(u32 src) {
    // For 5 (binary 101) the changes are 1111, cut to 111 by the highest 1 bit, which gives 6. For
    // 0xFFFF only bit 0 changes, which gives 2.
    u32 x = sext16(src);
    // Zero has no highest bit: top would be -1 and the shift below undefined.
    if (x == 0) return 0;
    u32 changes = x ^ (x << 1);
    int top = 31 - std::countl_zero(x);
    u32 upto = (2u << top) - 1;  // bits 0..top (all 32 when top is 31)
    return 2 * std::popcount(changes & upto);
}

template <M m>
void op_mulu_w_ea_dn() {
    u32 src = ea_read<m, 2>(reg_lo());
    u32& d = D(reg_hi());
    d = arith::mul_w_flags<false>(cpu_context, d, src);
    // The table's 38 is the cost for a source without 1 bits; the part that depends on the data is
    // charged here, on the 68000 group alone.
    if (model_in(CPU_GROUP_000)) cycles_left -= mulu_extra(src);
}

template <M m>
void op_muls_w_ea_dn() {
    u32 src = ea_read<m, 2>(reg_lo());
    u32& d = D(reg_hi());
    d = arith::mul_w_flags<true>(cpu_context, d, src);
    if (model_in(CPU_GROUP_000)) cycles_left -= muls_extra(src);
}

template <M m>
void op_divu_w_ea_dn() {
    u32 div = ea_read<m, 2>(reg_lo());
    // Checked before Dn is touched, so the trap leaves the register and flags as they were.
    if (div == 0) {
        raise_trap(5);
        return;
    }
    u32& d = D(reg_hi());
    u32 q = d / div;
    cpu_record& c = cpu_context;
    // The quotient must fit in 16 bits: 0x20000 / 2 gives 0x10000, so Dn keeps its dividend.
    if (q > 0xFFFF) {
        // Overflow: V alone changes (C is left as it was).
        c.flag_v = 0x80;
        return;
    }
    u32 r = d % div;
    // Remainder in the high word, quotient in the low: 100007 / 10 gives 0x00072710.
    d = (r << 16) | q;
    // N is kept in bit 7 of flag_n, so bit 15 of the quotient moves down by 8.
    c.flag_n = q >> 8;
    c.flag_not_z = q;
    c.flag_v = 0;
    c.flag_c = 0;
}

template <M m>
void op_divs_w_ea_dn() {
    i32 div = static_cast<i16>(ea_read<m, 2>(reg_lo()));
    if (div == 0) {
        raise_trap(5);
        return;
    }
    u32& d = D(reg_hi());
    cpu_record& c = cpu_context;
    // Must come before the division, because this quotient does not fit an i32 and C++ leaves the
    // result undefined.
    if (d == 0x80000000u && div == -1) {
        // This pair gives 0 without overflow; the program relies on it.
        d = 0;
        c.flag_n = 0;
        c.flag_not_z = 0;
        c.flag_v = 0;
        c.flag_c = 0;
        return;
    }
    i32 n = static_cast<i32>(d);
    // C++ rounds toward zero and the remainder takes the dividend's sign: -7 / 2 gives -3 and -1,
    // stored as 0xFFFFFFFD.
    i32 q = n / div;
    i32 r = n % div;
    if (q < -32768 || q > 32767) {
        c.flag_v = 0x80;
        return;
    }
    u32 uq = static_cast<u32>(q) & 0xFFFF;
    d = ((static_cast<u32>(r) & 0xFFFF) << 16) | uq;
    c.flag_n = uq >> 8;
    c.flag_not_z = uq;
    c.flag_v = 0;
    c.flag_c = 0;
}

template <M m>
void op_mul_l_ea() {
    if (!model_in(CPU_GROUP_020)) {
        raise_illegal_instruction();
        return;
    }
    cpu_record& c = cpu_context;
    u32 ext = fetch16();
    c.flag_c = 0;
    u32 src = ea_read<m, 4>(reg_lo());
    // The extension word names the low result register in bits 14-12 and the high one in bits 2-0;
    // bit 11 selects signed.
    u32& dl = D(ext >> 12);
    u32& dh = D(ext);
    const bool is_signed = ext & 0x800;
    u64 p;
    if (is_signed)
        p = static_cast<u64>(static_cast<i64>(static_cast<i32>(src)) * static_cast<i64>(static_cast<i32>(dl)));
    else
        p = static_cast<u64>(src) * dl;
    u32 lo = static_cast<u32>(p);
    u32 hi = static_cast<u32>(p >> 32);
    // Bit 10 asks for the full 64-bit product, which cannot overflow; Z covers both halves. If
    // both registers are the same, the low half stays.
    if (ext & 0x400) {
        dh = hi;
        dl = lo;
        c.flag_v = 0;
        c.flag_not_z = lo | hi;
        c.flag_n = hi >> 24;
        return;
    }
    dl = lo;
    c.flag_not_z = lo;
    c.flag_n = lo >> 24;
    // Signed 0x10000 * 0x8000 gives low half 0x80000000, which sign-extends to a different value,
    // so V is set. The low half is stored either way.
    bool fits = is_signed ? static_cast<u64>(static_cast<i64>(static_cast<i32>(lo))) == p : hi == 0;
    c.flag_v = fits ? 0 : 0x80;
}

template <M m>
void op_div_l_ea() {
    if (!model_in(CPU_GROUP_020)) {
        raise_illegal_instruction();
        return;
    }
    cpu_record& c = cpu_context;
    u32 ext = fetch16();
    u32 div = ea_read<m, 4>(reg_lo());
    if (div == 0) {
        raise_trap(5);
        return;
    }
    u32& dq = D(ext >> 12);
    u32& dr = D(ext);
    // A wide dividend has its high half in Dr and its low half in Dq; otherwise Dq alone is
    // divided, though Dr still receives the remainder.
    const bool wide = ext & 0x400;
    u32 q, r;
    if (ext & 0x800) {
        i64 n = wide ? static_cast<i64>((static_cast<u64>(dr) << 32) | dq) : static_cast<i64>(static_cast<i32>(dq));
        i64 v = static_cast<i32>(div);
        // Only a wide dividend can reach this; the division itself would overflow i64.
        if (n == INT64_MIN && v == -1) {
            c.flag_v = 0x80;
            return;
        }
        i64 sq = n / v;
        // Overflow returns before either register is written.
        if (sq < INT32_MIN || sq > INT32_MAX) {
            c.flag_v = 0x80;
            return;
        }
        q = static_cast<u32>(sq);
        r = static_cast<u32>(n % v);
    } else {
        u64 n = wide ? (static_cast<u64>(dr) << 32) | dq : dq;
        u64 uq = n / div;
        if (uq > 0xFFFFFFFFu) {
            c.flag_v = 0x80;
            return;
        }
        q = static_cast<u32>(uq);
        r = static_cast<u32>(n % div);
    }
    // Remainder first, so Dr == Dq ends with the quotient.
    dr = r;
    dq = q;
    c.flag_n = q >> 24;
    c.flag_not_z = q;
    c.flag_v = 0;
    c.flag_c = 0;
}

}  // namespace

void m68k::add_muldiv_entries(table_builder& b) {
    each_mode_in<ea::data>([&](auto mc) {
        constexpr M m = decltype(mc)::value;
        const u32 mw = ea_mask(m, true), f = ea_field(m);
        const cycles5 w = ea_addon(m, 2);
        b.add(&op_mulu_w_ea_dn<m>, mw, 0xC0C0 | f, cyc(38, 30, 27, 27, 27) + w);
        b.add(&op_muls_w_ea_dn<m>, mw, 0xC1C0 | f, cyc(38, 32, 27, 27, 27) + w);
        b.add(&op_divu_w_ea_dn<m>, mw, 0x80C0 | f, cyc(140, 108, 44, 44, 44) + w);
        b.add(&op_divs_w_ea_dn<m>, mw, 0x81C0 | f, cyc(158, 122, 56, 56, 56) + w);
        // The long forms leave bits 11-9 fixed, as their data registers are named in the extension
        // word.
        const u32 ml = ea_mask(m, false);
        const cycles5 l = ea_addon(m, 4);
        b.add(&op_mul_l_ea<m>, ml, 0x4C00 | f, mdb::only_020(cyc(0, 0, 43, 43, 43) + l));
        b.add(&op_div_l_ea<m>, ml, 0x4C40 | f, mdb::only_020(cyc(0, 0, 84, 84, 84) + l));
    });
}
