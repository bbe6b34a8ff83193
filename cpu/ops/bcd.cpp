// ABCD, SBCD, NBCD (every model) and PACK, UNPK (68020 group). Bytes that are
// not valid BCD go through the same arithmetic unchecked.
#include "cpu/ops/mdb.h"
#include "cpu/ops/modes.h"

using namespace m68k;

namespace {

// X is kept in bit 8 of its word. Other handlers may leave further bits set there, hence the mask.
inline u32 x_bit() { return (cpu_context.flag_x >> 8) & 1; }

inline void set_xc(bool carry) { cpu_context.flag_x = cpu_context.flag_c = carry ? 0x100 : 0; }

// Adds the low digits with X, corrects by 6 when they pass 9, then adds the high digits. For 0x58
// + 0x67 with X clear, lo is 15 and becomes 0x15, r is 0xC5, and taking off 0xA0 leaves 0x25 with
// carry, as 58 + 67 = 125.
u32 abcd(u32 s, u32 d) {
    u32 lo = (s & 0x0F) + (d & 0x0F) + x_bit();
    u32 r = lo > 9 ? lo + 6 : lo;
    r += (s & 0xF0) + (d & 0xF0);
    bool carry = r > 0x99;
    if (carry) r -= 0xA0;
    set_xc(carry);
    u32 res = r & 0xFF;
    cpu_record& c = cpu_context;
    c.flag_n = res;
    // lo is the uncorrected digit sum, at most 31, so bit 7 of V follows bit 7 of r.
    c.flag_v = r & ~lo;
    // Z can only be cleared, so after a multi-byte chain it tells whether the whole number was
    // zero, provided it was set beforehand.
    c.flag_not_z |= res;
    return res;
}

// Mirrors abcd with signed intermediates. For 0x12 - 0x34 with X clear, lo is -2 and l2 is -8, r
// is -40, and adding 0xA0 gives 0x78 with borrow, as 112 - 34 = 78.
u32 sbcd(u32 s, u32 d) {
    i32 lo = static_cast<i32>(d & 0x0F) - static_cast<i32>(s & 0x0F) - static_cast<i32>(x_bit());
    // The unsigned cast turns a negative digit into a huge value, so one comparison catches the
    // borrow; line r below uses the same trick.
    i32 l2 = static_cast<u32>(lo) > 9 ? lo - 6 : lo;
    i32 r = static_cast<i32>(d & 0xF0) - static_cast<i32>(s & 0xF0) + l2;
    bool borrow = static_cast<u32>(r) > 0x99;
    if (borrow) r += 0xA0;
    set_xc(borrow);
    u32 res = static_cast<u32>(r) & 0xFF;
    cpu_record& c = cpu_context;
    c.flag_n = res;
    c.flag_v = res & ~static_cast<u32>(lo);
    c.flag_not_z |= res;
    return res;
}

// Register forms: Dy in bits 0-2, Dx in bits 9-11.
template <u32 (*op)(u32, u32)>
void op_bcd_dn_dn() {
    u32 s = D(reg_lo()) & 0xFF;
    u32 d = D(reg_hi()) & 0xFF;
    set_dn<1>(reg_hi(), op(s, d));
}

// Memory forms: -(Ay) is read before -(Ax) is formed.
template <u32 (*op)(u32, u32), M ms, M md>
void op_bcd_predec_predec() {
    u32 s = rd8(ea_address<ms, 1>(reg_lo()));
    // Kept for both the read and the write, because forming it again would decrement Ax a second
    // time.
    u32 a = ea_address<md, 1>(reg_hi());
    u32 d = rd8(a);
    wr8(a, op(s, d));
}

template <M m>
void op_nbcd_ea() {
    cpu_record& c = cpu_context;
    u32 a = 0;
    u32 v;
    if constexpr (m == M::dn)
        v = D(reg_lo()) & 0xFF;
    else {
        a = ea_address<m, 1>(reg_lo());
        v = rd8(a);
    }
    // Subtracting from 0x9A gives the ten's complement, or the nine's complement when X is set:
    // 0x25 becomes 0x75, or 0x74 with X.
    u32 r = (0x9A - x_bit() - v) & 0xFF;
    if (r == 0x9A) {
        // v + X is 0: nothing is written back.
        set_xc(false);
        // The Z word is left alone on this path, so an earlier nonzero byte of a chain still
        // counts.
        c.flag_v = 0;
        c.flag_n = 0x9A;
        return;
    }
    u32 r2 = r;
    c.flag_v = 0;
    // A low digit of 0x0A means ten, so it becomes 0 and carries into the high digit: 0x30 gives
    // 0x6A, then 0x70. V gets the bits the carry turned on, as when 0x7A becomes 0x80.
    if ((r & 0x0F) == 0x0A) {
        r2 = ((r & 0xF0) + 0x10) & 0xFF;
        c.flag_v = r2 & ~r;
    }
    if constexpr (m == M::dn)
        set_dn<1>(reg_lo(), r2);
    else
        wr8(a, r2);
    set_xc(true);
    c.flag_n = r2;
    c.flag_not_z |= r2;
}

// The two are inverses on digits: 0x0304 packs to 0x34, and 0x34 unpacks to 0x0304. Bits outside
// the two digits are dropped, so callers need not mask the source.
inline u32 pack_byte(u32 s) { return ((s >> 4) & 0xF0) | (s & 0x0F); }
inline u32 unpack_word(u32 v) { return ((v << 4) & 0x0F00) | (v & 0x000F); }

void op_pack_dn_dn() {
    if (!model_in(CPU_GROUP_020)) {
        raise_illegal_instruction();
        return;
    }
    // PACK adds the adjustment before the digits are squeezed together, while UNPK adds it after
    // they are spread: 0x34 with 0x3030 unpacks to 0x3334, the ASCII digits.
    u32 adj = fetch16();
    set_dn<1>(reg_hi(), pack_byte(D(reg_lo()) + adj));
}

template <M ms, M md>
void op_pack_predec_predec() {
    if (!model_in(CPU_GROUP_020)) {
        raise_illegal_instruction();
        return;
    }
    u32 hi = rd8(ea_address<ms, 1>(reg_lo()));
    u32 lo = rd8(ea_address<ms, 1>(reg_lo()));
    u32 adj = fetch16();
    u32 s = ((hi << 8) | lo) + adj;
    wr8(ea_address<md, 1>(reg_hi()), pack_byte(s));
}

void op_unpk_dn_dn() {
    if (!model_in(CPU_GROUP_020)) {
        raise_illegal_instruction();
        return;
    }
    u32 adj = fetch16();
    set_dn<2>(reg_hi(), unpack_word(D(reg_lo())) + adj);
}

template <M ms, M md>
void op_unpk_predec_predec() {
    if (!model_in(CPU_GROUP_020)) {
        raise_illegal_instruction();
        return;
    }
    u32 v = rd8(ea_address<ms, 1>(reg_lo()));
    u32 t = unpack_word(v) + fetch16();
    wr8(ea_address<md, 1>(reg_hi()), t >> 8);
    wr8(ea_address<md, 1>(reg_hi()), t);
}

// Memory-to-memory handlers by operand shape.
template <u32 (*op)(u32, u32)>
struct bcd_mem {
    template <M ms, M md>
    static void fn() {
        op_bcd_predec_predec<op, ms, md>();
    }
};
struct pack_mem {
    template <M ms, M md>
    static void fn() {
        op_pack_predec_predec<ms, md>();
    }
};
struct unpk_mem {
    template <M ms, M md>
    static void fn() {
        op_unpk_predec_predec<ms, md>();
    }
};

// -(Ay),-(Ax) with A7 on neither, the source, the destination or both sides;
// `match` is the An,An pattern.
template <class H>
void add_predec_shapes(table_builder& b, u32 match, cycles5 c) {
    // The patterns overlap: with match 0xC108, opcode 0xCF0F fits all four, and the exact last
    // entry is the one meant for it.
    b.add(&H::template fn<M::predec, M::predec>, 0xF1F8, match, c);
    b.add(&H::template fn<M::predec7, M::predec>, 0xF1FF, match | 0x0007, c);
    b.add(&H::template fn<M::predec, M::predec7>, 0xFFF8, match | 0x0E00, c);
    b.add(&H::template fn<M::predec7, M::predec7>, 0xFFFF, match | 0x0E07, c);
}

}  // namespace

void m68k::add_bcd_entries(table_builder& b) {
    b.add(&op_bcd_dn_dn<abcd>, 0xF1F8, 0xC100, cyc2(6, 4));
    add_predec_shapes<bcd_mem<abcd>>(b, 0xC108, cyc2(18, 16));
    b.add(&op_bcd_dn_dn<sbcd>, 0xF1F8, 0x8100, cyc2(6, 4));
    add_predec_shapes<bcd_mem<sbcd>>(b, 0x8108, cyc2(18, 16));

    each_mode_in<ea::for_size(ea::data_alterable, 1)>([&](auto mc) {
        constexpr M m = decltype(mc)::value;
        cycles5 c = m == M::dn ? cyc2(6, 6) : cyc2(8, 6) + ea_addon(m, 1);
        b.add(&op_nbcd_ea<m>, ea_mask(m, false), 0x4800 | ea_field(m), c);
    });

    // The first two columns are 0 because the handler raises an illegal instruction on those
    // models.
    b.add(&op_pack_dn_dn, 0xF1F8, 0x8140, cyc(0, 0, 6, 6, 6));
    add_predec_shapes<pack_mem>(b, 0x8148, cyc(0, 0, 13, 13, 13));
    b.add(&op_unpk_dn_dn, 0xF1F8, 0x8180, cyc(0, 0, 8, 8, 8));
    add_predec_shapes<unpk_mem>(b, 0x8188, cyc(0, 0, 13, 13, 13));
}
