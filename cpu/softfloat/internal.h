// Shared helpers of the software floating point: field access, counting
// leading zeros, multi-word shifts with jamming. Private to the library.
#pragma once

#include "cpu/softfloat/softfloat.h"

namespace sf {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using u128 = unsigned __int128;

constexpr u64 top_bit = 0x8000000000000000ull;

inline u64 hi(u128 v) { return static_cast<u64>(v >> 64); }
inline u64 lo(u128 v) { return static_cast<u64>(v); }
inline u128 join(u64 h, u64 l) { return (static_cast<u128>(h) << 64) | l; }

inline int clz32(u32 a) {
    int n = 0;
    if (a < 0x10000) {
        n += 16;
        a <<= 16;
    }
    if (a < 0x1000000) {
        n += 8;
        a <<= 8;
    }
    return n + clz8_table[a >> 24];
}

inline int clz64(u64 a) {
    if ((a >> 32) == 0) return 32 + clz32(static_cast<u32>(a));
    return clz32(static_cast<u32>(a >> 32));
}

// Right shifts where every 1 bit shifted out is ORed into bit 0.
inline u32 shr_jam32(u32 a, int count) {
    if (count <= 0) return a;
    if (count < 32) return (a >> count) | ((a << (32 - count)) != 0);
    return a != 0;
}

inline u64 shr_jam64(u64 a, int count) {
    if (count <= 0) return a;
    if (count < 64) return (a >> count) | ((a << (64 - count)) != 0);
    return a != 0;
}

inline u128 shr_jam128(u128 a, int count) {
    if (count <= 0) return a;
    if (count < 128) return (a >> count) | ((a << (128 - count)) != 0);
    return a != 0;
}

// a0 shifted right into an extra word a1; bits lost below a1 jam its bit 0.
inline void shr_extra64(u64 a0, u64 a1, int count, u64& z0, u64& z1) {
    if (count == 0) {
        z0 = a0;
        z1 = a1;
    } else if (count < 64) {
        z1 = (a0 << (64 - count)) | (a1 != 0);
        z0 = a0 >> count;
    } else {
        z1 = (count == 64) ? (a0 | (a1 != 0)) : ((a0 | a1) != 0);
        z0 = 0;
    }
}

// a0:a1 shifted right into an extra word a2, jamming below a2.
inline void shr_extra128(u64 a0, u64 a1, u64 a2, int count, u64& z0, u64& z1, u64& z2) {
    u128 a = join(a0, a1);
    if (count == 0) {
        z2 = a2;
    } else if (count < 64) {
        z2 = (a1 << (64 - count)) | (a2 != 0);
        a >>= count;
    } else if (count == 64) {
        z2 = a1 | (a2 != 0);
        a >>= 64;
    } else if (count < 128) {
        z2 = (a0 << (128 - count)) | ((a1 | a2) != 0);
        a >>= count;
    } else {
        z2 = (count == 128) ? (a0 | ((a1 | a2) != 0)) : ((a0 | a1 | a2) != 0);
        a = 0;
    }
    z0 = hi(a);
    z1 = lo(a);
}

inline bool round_nearest() { return fp_rounding_mode == fp_round_nearest_even; }

// Whether a directed mode rounds this sign away from zero. Values outside
// 0-3 cannot come from the 2-bit control field; they act as toward zero.
inline bool round_away(int sign) {
    return (fp_rounding_mode == fp_round_up && !sign) || (fp_rounding_mode == fp_round_down && sign);
}

inline u32 f32_frac(fp32 a) { return a & 0x007FFFFF; }
inline int f32_exp(fp32 a) { return (a >> 23) & 0xFF; }
inline int f32_sign(fp32 a) { return a >> 31; }
inline fp32 f32_pack(int sign, int exp, u32 sig) {
    return (static_cast<u32>(sign) << 31) + (static_cast<u32>(exp) << 23) + sig;
}

inline u64 f64_frac(fp64 a) { return a & 0x000FFFFFFFFFFFFFull; }
inline int f64_exp(fp64 a) { return static_cast<int>((a >> 52) & 0x7FF); }
inline int f64_sign(fp64 a) { return static_cast<int>(a >> 63); }
inline fp64 f64_pack(int sign, int exp, u64 sig) {
    return (static_cast<u64>(sign) << 63) + (static_cast<u64>(exp) << 52) + sig;
}

inline int f80_exp(fp80 a) { return a.sign_exp & 0x7FFF; }
inline int f80_sign(fp80 a) { return a.sign_exp >> 15; }
inline fp80 f80_pack(int sign, int exp, u64 sig) { return fp80{static_cast<u16>((sign << 15) | exp), sig}; }
inline bool f80_is_zero(fp80 a) { return f80_exp(a) == 0 && a.significand == 0; }

inline u64 f128_frac0(fp128 a) { return a.high & 0x0000FFFFFFFFFFFFull; }
inline int f128_exp(fp128 a) { return static_cast<int>((a.high >> 48) & 0x7FFF); }
inline int f128_sign(fp128 a) { return static_cast<int>(a.high >> 63); }
inline fp128 f128_pack(int sign, int exp, u64 sig0, u64 sig1) {
    return fp128{(static_cast<u64>(sign) << 63) + (static_cast<u64>(exp) << 48) + sig0, sig1};
}

constexpr fp32 f32_default_nan = 0xFFFFFFFF;
constexpr fp64 f64_default_nan = 0xFFFFFFFFFFFFFFFFull;
constexpr fp80 f80_default_nan{0xFFFF, 0xFFFFFFFFFFFFFFFFull};
constexpr fp128 f128_default_nan{0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull};

// Subnormal normalisation: the leading one moves to the integer bit
// position and the exponent becomes 1 minus the shift.
inline void f32_norm_subnormal(u32 frac, int& exp, u32& sig) {
    int shift = clz32(frac) - 8;
    sig = frac << shift;
    exp = 1 - shift;
}
inline void f64_norm_subnormal(u64 frac, int& exp, u64& sig) {
    int shift = clz64(frac) - 11;
    sig = frac << shift;
    exp = 1 - shift;
}
inline void f80_norm_subnormal(u64 sig_in, int& exp, u64& sig) {
    int shift = clz64(sig_in);
    sig = sig_in << shift;
    exp = 1 - shift;
}

// Normalise-and-round steps of the formats without a public one.
inline fp32 f32_norm_round_pack(int sign, int exp, u32 sig) {
    int shift = clz32(sig) - 1;
    return fp32_round_pack(sign, static_cast<i16>(exp - shift), sig << shift);
}
inline fp64 f64_norm_round_pack(int sign, int exp, u64 sig) {
    int shift = clz64(sig) - 1;
    return fp64_round_pack(sign, static_cast<i16>(exp - shift), sig << shift);
}
fp128 f128_norm_round_pack(int sign, i32 exp, u64 sig0, u64 sig1);

}  // namespace sf
