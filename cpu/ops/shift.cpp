// ASL, ASR, LSL, LSR, ROL, ROR, ROXL, ROXR: register forms (immediate count
// 1-8 or a count register, 0-63) and the memory word form (count 1).
// Counts at or beyond the width take their own branches, so no host shift
// ever reaches the width of the word it shifts.
#include <array>

#include "cpu/ops/bits_common.h"
#include "cpu/ops/modes.h"
#include "cpu/ops/shift.h"

using namespace m68k;
using namespace m68k::bits;
using namespace m68k::shifts;

namespace {

// Entry k: the k most significant bits of an N-bit word; all ones from N on.
template <class T, int N>
constexpr std::array<T, 65> make_shift_mask() {
    std::array<T, 65> t{};
    for (int k = 0; k <= 64; ++k) {
        u64 v = 0;
        for (int i = 0; i < k && i < N; ++i) v |= u64{1} << (N - 1 - i);
        t[k] = static_cast<T>(v);
    }
    return t;
}

}  // namespace

namespace m68k {
constexpr std::array<u8, 65> shift_mask8 = make_shift_mask<u8, 8>();
constexpr std::array<u16, 65> shift_mask16 = make_shift_mask<u16, 16>();
constexpr std::array<u32, 65> shift_mask32 = make_shift_mask<u32, 32>();
}  // namespace m68k

namespace {

template <int S>
inline u32 shift_mask(u32 k) {
    if constexpr (S == 1)
        return shift_mask8[k];
    else if constexpr (S == 2)
        return shift_mask16[k];
    else
        return shift_mask32[k];
}

inline u32 bit_to_c(u32 bit) { return (bit & 1) << 8; }

// Shifts or rotates the S-byte operand v by c (0-63), sets the flags and
// returns the result: the count-register forms, and ROXL and ROXR.
template <int Op, int S>
inline u32 shift_value(u32 v, u32 c) {
    constexpr u32 n = 8 * S;
    constexpr u32 mask = size_traits<S>::mask;
    constexpr int ns = size_traits<S>::nshift;
    cpu_record& x = cpu_context;
    u32 r = v;
    x.flag_v = 0;

    if (c == 0) {
        x.flag_c = (Op == roxl || Op == roxr) ? x.flag_x : 0;
    } else if constexpr (Op == asr) {
        const bool neg = (v & size_traits<S>::sign) != 0;
        if (c < n) {
            r = v >> c;
            if (neg) r |= shift_mask<S>(c);
            x.flag_c = x.flag_x = bit_to_c(v >> (c - 1));
        } else if (neg) {
            x.flag_c = x.flag_x = 0x100;
            x.flag_n = 0x80;
            x.flag_not_z = 0xFFFFFFFF;
            return mask;
        } else {
            x.flag_c = x.flag_x = 0;
            r = 0;
        }
    } else if constexpr (Op == lsr) {
        if (c < n) {
            r = v >> c;
            x.flag_c = x.flag_x = bit_to_c(v >> (c - 1));
        } else {
            r = 0;
            x.flag_c = x.flag_x = c == n ? bit_to_c(v >> (n - 1)) : 0;
        }
        x.flag_n = 0;
        x.flag_not_z = r;
        return r;
    } else if constexpr (Op == lsl || Op == asl) {
        if (c < n) {
            r = (v << c) & mask;
            x.flag_c = x.flag_x = bit_to_c(v >> (n - c));
            if constexpr (Op == asl) {
                u32 m = shift_mask<S>(c + 1);
                u32 top = v & m;
                x.flag_v = (top != 0 && top != m) ? 0x80 : 0;
            }
        } else {
            r = 0;
            x.flag_c = x.flag_x = c == n ? bit_to_c(v) : 0;
            if constexpr (Op == asl) x.flag_v = v != 0 ? 0x80 : 0;
        }
    } else if constexpr (Op == rol) {
        u32 k = c & (n - 1);
        if (k) r = ((v << k) | (v >> (n - k))) & mask;
        x.flag_c = bit_to_c(r);
    } else if constexpr (Op == ror) {
        u32 k = c & (n - 1);
        if (k) r = ((v >> k) | (v << (n - k))) & mask;
        x.flag_c = bit_to_c(r >> (n - 1));
    } else {
        // ROXL, ROXR: the (n+1)-bit quantity X:v, held in 64 bits.
        u32 k = c % (n + 1);
        if (k == 0) {
            x.flag_c = x.flag_x;
        } else {
            constexpr u64 wide = (u64{1} << (n + 1)) - 1;
            u64 xv = (u64{(x.flag_x >> 8) & 1} << n) | v;
            u64 y = Op == roxl ? ((xv << k) | (xv >> (n + 1 - k))) & wide : ((xv >> k) | (xv << (n + 1 - k))) & wide;
            r = static_cast<u32>(y) & mask;
            x.flag_c = x.flag_x = bit_to_c(static_cast<u32>(y >> n));
        }
    }
    x.flag_n = r >> ns;
    x.flag_not_z = r;
    return r;
}

// Per-position charge of the register forms: the shifts only in the 68000
// group, the rotates on every model.
template <int Op>
inline void charge_count(u32 c) {
    if constexpr (Op == asl || Op == asr || Op == lsl || Op == lsr) {
        if (!model_in(CPU_GROUP_000)) return;
    }
    cycles_left -= static_cast<i32>(c << cpu_context.shift_count_shift);
}

// A fixed count of 1 to 8, as translated code shifts.
template <int Op, int S>
inline u32 shift_fixed(u32 v, u32 c) {
    if constexpr (reads_x(Op))
        return shift_value<Op, S>(v, c);
    else
        return by_count<Op, S>(v, c);
}

// #q,Dy: count field 0 means 8.
template <int Op, int S>
void shift_q_dn() {
    u32 c = (((cpu_context.opcode >> 9) - 1) & 7) + 1;
    u32 dy = reg_lo();
    set_dn<S>(dy, shift_fixed<Op, S>(D(dy) & size_traits<S>::mask, c));
    charge_count<Op>(c);
}

// Dx,Dy: count Dx & 63, read before Dy is written.
template <int Op, int S>
void shift_dn_dn() {
    u32 c = D(reg_hi()) & 63;
    u32 dy = reg_lo();
    set_dn<S>(dy, shift_value<Op, S>(D(dy) & size_traits<S>::mask, c));
    if (c) charge_count<Op>(c);
}

// Memory word by one position.
template <int Op, M m>
void shift_mem() {
    u32 a = ea_address<m, 2>(reg_lo());
    u32 r = shift_fixed<Op, 2>(rd16(a), 1);
    wr16(a, r);
}

}  // namespace

void m68k::add_shift_entries(table_builder& b) {
    // Base cycles per operation: immediate b/w, immediate l, register b/w,
    // register l, memory word; each as 68000, 68010, 68020 class.
    struct bases {
        cycles5 q_bw, q_l, r_bw, r_l, mem;
    };
    static constexpr bases asr_c{cyc3(6, 6, 6), cyc3(8, 8, 6), cyc3(6, 6, 6), cyc3(8, 8, 6), cyc3(8, 8, 5)};
    static constexpr bases asl_c{cyc3(6, 6, 8), cyc3(8, 8, 8), cyc3(6, 6, 8), cyc3(8, 8, 8), cyc3(8, 8, 6)};
    static constexpr bases ls_c{cyc3(6, 6, 4), cyc3(8, 8, 4), cyc3(6, 6, 6), cyc3(8, 8, 6), cyc3(8, 8, 5)};
    static constexpr bases ro_c{cyc3(6, 6, 8), cyc3(8, 8, 8), cyc3(6, 6, 8), cyc3(8, 8, 8), cyc3(8, 8, 7)};
    static constexpr bases rox_c{cyc3(6, 6, 12), cyc3(8, 8, 12), cyc3(6, 6, 12), cyc3(8, 8, 12), cyc3(8, 8, 5)};

    each_int<asr, asl, lsr, lsl, roxr, roxl, ror, rol>([&](auto opc) {
        constexpr int Op = decltype(opc)::value;
        const bases& c = Op == asr ? asr_c : Op == asl ? asl_c : Op <= lsl ? ls_c : Op <= roxl ? rox_c : ro_c;
        const u32 type = static_cast<u32>(Op) >> 1, dir = static_cast<u32>(Op) & 1;
        each_size([&](auto s) {
            constexpr int S = decltype(s)::value;
            u32 word = 0xE000 | (dir << 8) | size_bits(S) | (type << 3);
            b.add(&shift_q_dn<Op, S>, 0xF1F8, word, S == 4 ? c.q_l : c.q_bw);
            b.add(&shift_dn_dn<Op, S>, 0xF1F8, word | 0x20, S == 4 ? c.r_l : c.r_bw);
        });
        each_mode_in<ea::memory_alterable>([&](auto mc) {
            constexpr M m = decltype(mc)::value;
            b.add(&shift_mem<Op, m>, ea_mask(m, false), 0xE0C0 | (type << 9) | (dir << 8) | ea_field(m),
                  c.mem + ea_addon(m, 2));
        });
    });
}
