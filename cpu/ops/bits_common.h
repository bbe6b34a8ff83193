// Helpers shared by the logic, shift, bit and bit-field families, and the
// bit operations' Z flag, which translated code calls too.
#pragma once

#include "cpu/core.h"

namespace m68k::bits {

// fn(std::integral_constant<int, S>) for S = 1, 2, 4.
template <class F>
inline void each_size(F&& fn) {
    each_int<1, 2, 4>(fn);
}

// BTST, BCHG, BCLR, BSET, in opcode order (bits 7-6).
enum bop : int { btst, bchg, bclr, bset };

// Z from bit `num` of v, taken modulo the operand's width (32 in a data
// register, 8 in memory); returns v with the bit changed.
template <int Op, int width, class R>
inline u32 bit_flags(R& c, u32 v, u32 num) {
    const u32 mask = u32{1} << (num & (width - 1));
    c.flag_not_z = v & mask;
    if constexpr (Op == bchg)
        return v ^ mask;
    else if constexpr (Op == bclr)
        return v & ~mask;
    else if constexpr (Op == bset)
        return v | mask;
    else
        return v;
}

}  // namespace m68k::bits
