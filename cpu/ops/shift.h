// Shifts and rotates by a fixed count of 1 to 8 (the immediate register
// forms and, with a count of 1, the memory word forms): the result and the
// flag words they leave. The interpreter's handlers and translated code
// both call these, so the two leave the same whole words.
#pragma once

#include "cpu/core.h"

namespace m68k::shifts {

// Operation index: type code (bits 4-3 / 10-9) * 2 + direction (bit 8).
enum op : int { asr, asl, lsr, lsl, roxr, roxl, ror, rol };

// ROXL and ROXR take X as an input; they have no fixed-count form here.
constexpr bool reads_x(int o) { return o == roxl || o == roxr; }

// The flag word whose bit 8 is the last bit shifted out to the left: the
// operand moved so that bit (size - n) lands in bit 8.
template <int S>
inline u32 out_left(u32 v, u32 n) {
    if constexpr (S == 1)
        return v << n;
    else if constexpr (S == 2)
        return v >> (8 - n);
    else
        return v >> (24 - n);
}

// Shifts or rotates the S-byte operand v (zero-extended) by n, 1 to 8, sets
// the flag words of record x and returns the result. Bit 8 of `flag_c` (and `flag_x`
// where the operation sets it) is the last bit shifted or rotated out; the
// words keep the moved operand around it, which no reader looks at.
template <int Op, int S, class R>
inline u32 by_count(R& x, u32 v, u32 n) {
    static_assert(!reads_x(Op), "ROXL and ROXR stay with the count-general handler");
    constexpr u32 bits = 8 * S;
    constexpr u32 mask = size_traits<S>::mask;
    constexpr int ns = size_traits<S>::nshift;
    u32 r;
    if constexpr (Op == asl || Op == lsl) {
        r = (v << n) & mask;
        x.flag_x = x.flag_c = out_left<S>(v, n);
        if constexpr (Op == asl) {
            // V: the sign changes at some step when the n + 1 top bits of
            // the operand are neither all clear nor all set; a byte shifted
            // by all its 8 bits changes sign unless it was 0.
            if (S == 1 && n == 8) {
                x.flag_v = v != 0 ? 0x80 : 0;
            } else {
                const u32 top_mask = (mask << (bits - 1 - n)) & mask;
                const u32 top = v & top_mask;
                x.flag_v = top != 0 && top != top_mask ? 0x80 : 0;
            }
        } else {
            x.flag_v = 0;
        }
    } else if constexpr (Op == asr) {
        const i32 signed_v = S == 1 ? i32(i8(v)) : S == 2 ? i32(i16(v)) : i32(v);
        r = u32(signed_v >> n) & mask;
        x.flag_x = x.flag_c = v << (9 - n);
        x.flag_v = 0;
        if (S == 1 && n == 8 && r) {
            // A byte made wholly of its sign: the words of the all-ones fill.
            x.flag_n = 0x80;
            x.flag_not_z = 0xFFFFFFFF;
            return r;
        }
    } else if constexpr (Op == lsr) {
        r = v >> n;
        x.flag_x = x.flag_c = v << (9 - n);
        x.flag_v = 0;
        x.flag_n = 0;
        x.flag_not_z = r;
        return r;
    } else if constexpr (Op == rol) {
        const u32 k = n & (bits - 1);
        r = k ? ((v << k) | (v >> (bits - k))) & mask : v;
        x.flag_c = out_left<S>(v, n);
        x.flag_v = 0;
    } else {
        static_assert(Op == ror);
        const u32 k = n & (bits - 1);
        r = k ? ((v >> k) | (v << (bits - k))) & mask : v;
        x.flag_c = v << (9 - n);
        x.flag_v = 0;
    }
    x.flag_n = r >> ns;
    x.flag_not_z = r;
    return r;
}
template <int Op, int S>
inline u32 by_count(u32 v, u32 n) {
    return by_count<Op, S>(cpu_context, v, n);
}

}  // namespace m68k::shifts
