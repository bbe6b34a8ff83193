// MOVE, MOVEA and MOVEQ.
#include "cpu/core.h"
#include "cpu/ops/modes.h"
#include "cpu/ops/order.h"

using namespace m68k;

namespace {

// Source: extension words, register update and read, all before the
// destination is looked at.
template <int S, M src, M dst>
void op_move() {
    // MOVE.W (A0)+,(A0)+ from 0x1000 therefore reads 0x1000, writes 0x1002 and leaves A0 at
    // 0x1004.
    u32 v = ea_read<src, S>(reg_lo());
    const u32 r = reg_hi();
    if constexpr (dst == M::dn) {
        set_dn<S>(r, v);
    } else if constexpr (S == 4 && dst == M::predec) {
        // A(r) is lowered only after the source was read, so MOVE.L A0,-(A0) stores the old A0.
        // The long goes out as word writes through wr16.
        u32 a = A(r) - 4;
        A(r) = a;
        order::long_to_predec(a, v, wr16);
    } else {
        write_sized<S>(ea_address<dst, S>(r), v);
    }
    set_flags_logic<S>(v);
}

// Sets no flags and writes the whole register: a word 0x8000 becomes 0xFFFF8000. With (A0)+ into
// A0 the loaded value replaces the stepped address.
template <int S, M src>
void op_movea() {
    u32 v = ea_read<src, S>(reg_lo());
    if constexpr (S == 2) v = sext16(v);
    A(reg_hi()) = v;
}

// Destination field of MOVE: register in bits 11-9, mode in bits 8-6.
constexpr u32 move_dst_bits(M m) {
    // ea_field has the mode above the register; the destination field swaps them. Absolute long,
    // 0x39, becomes 0x3C0.
    u32 f = ea_field(m);
    return ((f & 7) << 9) | ((f >> 3) << 6);
}

constexpr u32 move_mask(M src, M dst) {
    // Both register fields start out open; a mode that fixes its register closes its own field.
    u32 mask = 0xF1F8;
    if (has_fixed_reg(src)) mask |= 0x0007;
    if (has_fixed_reg(dst)) mask |= 0x0E00;
    return mask;
}

// Destination add-on of MOVE by column.
constexpr cycles5 move_dst_addon(M m, int size) {
    const bool l = size == 4;
    switch (m) {
    case M::dn:
    case M::an: return cyc(0, 0, 0, 0, 0);
    case M::ind:
    case M::postinc:
    case M::postinc7: return l ? cyc(8, 8, 2, 2, 2) : cyc(4, 4, 2, 2, 2);
    case M::predec:
    // The long form is the one case where the first two columns differ.
    case M::predec7: return l ? cyc(8, 10, 3, 3, 3) : cyc(4, 4, 3, 3, 3);
    case M::disp: return l ? cyc(12, 12, 3, 3, 3) : cyc(8, 8, 3, 3, 3);
    case M::index: return l ? cyc(14, 14, 5, 5, 5) : cyc(10, 10, 5, 5, 5);
    case M::absw: return l ? cyc(12, 12, 2, 2, 2) : cyc(8, 8, 2, 2, 2);
    case M::absl: return l ? cyc(16, 16, 4, 4, 4) : cyc(12, 12, 4, 4, 4);
    default: return cyc(0, 0, 0, 0, 0);
    }
}

template <int S, M src, class B>
void add_move_row(B& b, u32 size_bits) {
    auto add = [&](auto dc) {
        constexpr M dst = decltype(dc)::value;
        b.add(&op_move<S, src, dst>, move_mask(src, dst), size_bits | move_dst_bits(dst) | ea_field(src),
              cyc2(4, 2) + ea_addon(src, S) + move_dst_addon(dst, S));
    };
    // An is not among these destinations, because MOVEA has its own handler.
    each_mode_in<ea::for_size(ea::data_alterable, S)>(add);
}

}  // namespace

// The low opcode byte fills the whole register: 0x70FF puts 0xFFFFFFFF in D0. flag_not_z keeps the
// value itself, so zero there means Z is set.
void op_moveq_q_dn() {
    u32 v = sext8(cpu_context.opcode);
    D(reg_hi()) = v;
    cpu_context.flag_n = v >> 24;
    cpu_context.flag_not_z = v;
    cpu_context.flag_v = 0;
    cpu_context.flag_c = 0;
}

void m68k::add_move_entries(table_builder& b) {
    each_mode_in<ea::for_size(ea::all, 1)>([&](auto sc) {
        constexpr M src = decltype(sc)::value;
        add_move_row<1, src>(b, 0x1000);
    });
    each_int<2, 4>([&](auto zc) {
        constexpr int S = decltype(zc)::value;
        // Word and long size codes are not in order of size.
        constexpr u32 size_bits = S == 2 ? 0x3000 : 0x2000;
        each_mode_in<ea::for_size(ea::all, S)>([&](auto sc) {
            constexpr M src = decltype(sc)::value;
            add_move_row<S, src>(b, size_bits);
            b.add(&op_movea<S, src>, move_mask(src, M::an), size_bits | move_dst_bits(M::an) | ea_field(src),
                  cyc2(4, 2) + ea_addon(src, S));
        });
    });
    // MOVEQ is a general entry (mask 0xF100), added with the line traps.
}
