// Rounding and packing, integer rounding and normalisation.
#include "cpu/softfloat/internal.h"

using namespace sf;

// Turns unrounded intermediate results into packed floating-point values or integers. The
// leading-zero table drives the normalising functions, which move the leading one to the fixed
// position that the round-and-pack functions expect and adjust the exponent to match. Those then
// choose an increment from fp_rounding_mode, deal with exponents outside the normal range, round,
// and assemble the fields. Bits below the result are never dropped silently: shifts jam them into
// a sticky bit, which later decides ties and the inexact flag. The rounding mode and tininess mode
// are read from globals, and exceptions go out through fp_raise_flags.
const std::uint8_t clz8_table[256] = {
    8, 7, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Expects the leading one at bit 30 with seven round bits below the result, and exp one less than
// the biased exponent, because packing adds the integer bit into the exponent field. For 1.0, exp
// is 0x7E and sig 0x40000000; sig >> 7 is 0x800000, and the sum is 0x3F800000.
fp32 fp32_round_pack(int sign, std::int16_t exp, std::uint32_t sig) {
    bool nearest = round_nearest();
    u32 inc = nearest ? 0x40 : (round_away(sign) ? 0x7F : 0);
    u32 r = sig & 0x7F;
    // The unsigned cast makes negative exponents large, so one comparison catches both ends of the
    // range.
    if (static_cast<u16>(exp) >= 0xFD) {
        if (exp > 0xFD || (exp == 0xFD && sig >= 0x80000000u - inc)) {
            fp_raise_flags(fp_flag_overflow | fp_flag_inexact);
            // Infinity minus one as a bit pattern is the largest finite value: 0x7F800000 becomes
            // 0x7F7FFFFF. It applies when the increment is zero, that is, when rounding goes
            // toward zero for this sign.
            return f32_pack(sign, 0xFF, 0) - (inc == 0);
        }
        if (exp < 0) {
            // After-rounding tininess has one borderline case: at exp -1 a significand that
            // carries into bit 31 reaches the smallest normal number and is not tiny. This must be
            // tested before the shift changes sig.
            bool tiny = fp_tininess_mode == 1 || exp < -1 || sig < 0x80000000u - inc;
            sig = shr_jam32(sig, -exp);
            exp = 0;
            r = sig & 0x7F;
            if (tiny && r) fp_raise_flags(fp_flag_underflow);
        }
    }
    if (r) fp_raise_flags(fp_flag_inexact);
    sig = (sig + inc) >> 7;
    // An exact tie was rounded up, so clearing the low bit gives the even neighbour: 4.5 units
    // becomes 5, then 4, while 5.5 becomes 6 and stays.
    if (nearest && r == 0x40) sig &= ~1u;
    // A zero significand must not keep its exponent, or it would pack as a nonzero number.
    if (sig == 0) exp = 0;
    return f32_pack(sign, exp, sig);
}

// Same scheme as fp32_round_pack, with the leading one at bit 62 and ten round bits.
fp64 fp64_round_pack(int sign, std::int16_t exp, std::uint64_t sig) {
    constexpr u64 limit = 0x8000000000000000ull;
    bool nearest = round_nearest();
    u64 inc = nearest ? 0x200 : (round_away(sign) ? 0x3FF : 0);
    u64 r = sig & 0x3FF;
    if (static_cast<u16>(exp) >= 0x7FD) {
        if (exp > 0x7FD || (exp == 0x7FD && sig >= limit - inc)) {
            fp_raise_flags(fp_flag_overflow | fp_flag_inexact);
            return f64_pack(sign, 0x7FF, 0) - (inc == 0);
        }
        if (exp < 0) {
            bool tiny = fp_tininess_mode == 1 || exp < -1 || sig < limit - inc;
            sig = shr_jam64(sig, -exp);
            exp = 0;
            r = sig & 0x3FF;
            if (tiny && r) fp_raise_flags(fp_flag_underflow);
        }
    }
    if (r) fp_raise_flags(fp_flag_inexact);
    sig = (sig + inc) >> 10;
    if (nearest && r == 0x200) sig &= ~1ull;
    if (sig == 0) exp = 0;
    return f64_pack(sign, exp, sig);
}

// Overflow keeps the largest finite value when the mode rounds toward zero
// for this sign, else gives the infinity.
static fp80 f80_overflow(int sign, u64 mask) {
    fp_raise_flags(fp_flag_overflow | fp_flag_inexact);
    // The mask covers the bits that reduced precision discards, so ~mask is the largest
    // significand at that precision; a mask of 0 gives all ones.
    if (!round_nearest() && !round_away(sign)) return f80_pack(sign, 0x7FFE, ~mask);
    return f80_pack(sign, 0x7FFF, top_bit);
}

// Here exp is the true biased exponent, since the integer bit at bit 63 of sig0 is stored
// explicitly and does not add to it. sig1 holds the fraction below sig0. Precision 32 keeps 24
// significand bits and 64 keeps 53, but the exponent range stays 15 bits wide.
fp80 fp80_round_pack(std::uint8_t precision, int sign, std::int32_t exp, std::uint64_t sig0, std::uint64_t sig1) {
    bool nearest = round_nearest();
    bool away = round_away(sign);
    if (precision == 32 || precision == 64) {
        u64 mask = precision == 64 ? 0x7FFull : 0xFFFFFFFFFFull;
        u64 half = precision == 64 ? 0x400ull : 0x8000000000ull;
        // Folds the low word into a sticky bit, so a value just above a tie is not taken for one.
        if (sig1) sig0 |= 1;
        u64 inc = nearest ? half : (away ? mask : 0);
        u64 r = sig0 & mask;
        bool tie = false;
        if (static_cast<u32>(exp) - 1u >= 0x7FFDu) {
            if (exp > 0x7FFE || (exp == 0x7FFE && sig0 + inc < sig0)) return f80_overflow(sign, mask);
            if (exp <= 0) {
                bool tiny = fp_tininess_mode == 1 || exp < 0 || sig0 + inc >= sig0;
                // Exponents 0 and 1 have the same scale, hence the shift of 1 - exp. If rounding
                // then carries into bit 63, the result is the smallest normal and needs exponent
                // 1.
                sig0 = shr_jam64(sig0, 1 - exp);
                r = sig0 & mask;
                if (tiny && r) fp_raise_flags(fp_flag_underflow);
                if (r) fp_raise_flags(fp_flag_inexact);
                sig0 += inc;
                int e = (sig0 & top_bit) ? 1 : 0;
                tie = nearest && (r << 1) == mask + 1;
                sig0 &= ~(tie ? (mask | (mask + 1)) : mask);
                return f80_pack(sign, e, sig0);
            }
        }
        if (r) fp_raise_flags(fp_flag_inexact);
        sig0 += inc;
        // A sum smaller than the increment means the addition wrapped, so the significand becomes
        // 1.0 at the next exponent.
        if (sig0 < inc) {
            ++exp;
            sig0 = top_bit;
        }
        tie = nearest && (r << 1) == mask + 1;
        sig0 &= ~(tie ? (mask | (mask + 1)) : mask);
        if (sig0 == 0) exp = 0;
        return f80_pack(sign, exp, sig0);
    }

    bool inc = nearest ? (sig1 & top_bit) != 0 : (away && sig1 != 0);
    if (static_cast<u32>(exp) - 1u >= 0x7FFDu) {
        if (exp > 0x7FFE || (exp == 0x7FFE && sig0 == ~0ull && inc)) return f80_overflow(sign, 0);
        if (exp <= 0) {
            bool tiny = fp_tininess_mode == 1 || exp < 0 || !inc || sig0 != ~0ull;
            shr_extra64(sig0, sig1, 1 - exp, sig0, sig1);
            if (tiny && sig1) fp_raise_flags(fp_flag_underflow);
            if (sig1) fp_raise_flags(fp_flag_inexact);
            // The shift moved different bits into sig1, so the earlier rounding decision no longer
            // holds.
            inc = nearest ? (sig1 & top_bit) != 0 : (away && sig1 != 0);
            int e = 0;
            if (inc) {
                ++sig0;
                if (nearest && static_cast<u64>(sig1 << 1) == 0) sig0 &= ~1ull;
                e = (sig0 & top_bit) ? 1 : 0;
            }
            return f80_pack(sign, e, sig0);
        }
    }
    if (sig1) fp_raise_flags(fp_flag_inexact);
    if (inc) {
        ++sig0;
        if (sig0 == 0) {
            ++exp;
            sig0 = top_bit;
        } else if (nearest && static_cast<u64>(sig1 << 1) == 0) {
            sig0 &= ~1ull;
        }
    } else if (sig0 == 0) {
        exp = 0;
    }
    return f80_pack(sign, exp, sig0);
}

fp80 fp80_norm_round_pack(std::uint8_t precision, int sign, std::int32_t exp, std::uint64_t sig0, std::uint64_t sig1) {
    if (sig0 == 0) {
        sig0 = sig1;
        sig1 = 0;
        exp -= 64;
    }
    int shift = clz64(sig0);
    // clz64 returns 64 only for zero, which has no leading one to normalise.
    if (shift == 64) return f80_pack(sign, 0, 0);
    if (shift) {
        u128 s = join(sig0, sig1) << shift;
        sig0 = hi(s);
        sig1 = lo(s);
        exp -= shift;
    }
    return fp80_round_pack(precision, sign, exp, sig0, sig1);
}

// Expects the integer bit at bit 48 of sig0 and, as packing adds that bit, exp one less than the
// biased exponent. sig2 is the fraction below the result, its top bit worth one half.
fp128 fp128_round_pack(int sign, std::int32_t exp, std::uint64_t sig0, std::uint64_t sig1, std::uint64_t sig2) {
    constexpr u64 max0 = 0x0001FFFFFFFFFFFFull;
    bool nearest = round_nearest();
    bool away = round_away(sign);
    bool inc = nearest ? (sig2 & top_bit) != 0 : (away && sig2 != 0);
    if (static_cast<u32>(exp) >= 0x7FFDu) {
        if (exp > 0x7FFD || (exp == 0x7FFD && sig0 == max0 && sig1 == ~0ull && inc)) {
            fp_raise_flags(fp_flag_overflow | fp_flag_inexact);
            if (!nearest && !away) return f128_pack(sign, 0x7FFE, 0x0000FFFFFFFFFFFFull, ~0ull);
            return f128_pack(sign, 0x7FFF, 0, 0);
        }
        if (exp < 0) {
            bool tiny = fp_tininess_mode == 1 || exp < -1 || !inc || join(sig0, sig1) < join(max0, ~0ull);
            shr_extra128(sig0, sig1, sig2, -exp, sig0, sig1, sig2);
            exp = 0;
            if (tiny && sig2) fp_raise_flags(fp_flag_underflow);
            inc = nearest ? (sig2 & top_bit) != 0 : (away && sig2 != 0);
        }
    }
    if (sig2) fp_raise_flags(fp_flag_inexact);
    if (inc) {
        u128 s = join(sig0, sig1) + 1;
        sig0 = hi(s);
        sig1 = lo(s);
        if (nearest && static_cast<u64>(sig2 << 1) == 0) sig1 &= ~1ull;
    } else if ((sig0 | sig1) == 0) {
        exp = 0;
    }
    return f128_pack(sign, exp, sig0, sig1);
}

// The magnitude carries seven fraction bits, and sign must be 0 or 1. To nearest, 2.5 arrives as
// 0x140, rounds to 3 and is cleared to 2.
std::int32_t fp_round_to_int32(int sign, std::uint64_t magnitude) {
    bool nearest = round_nearest();
    u64 inc = nearest ? 0x40 : (round_away(sign) ? 0x7F : 0);
    u64 r = magnitude & 0x7F;
    // The 128-bit sum keeps the increment from wrapping a magnitude near the top of the range.
    u64 m = static_cast<u64>((static_cast<u128>(magnitude) + inc) >> 7);
    if (nearest && r == 0x40) m &= ~1ull;
    u32 z = static_cast<u32>(m);
    if (sign) z = 0u - z;
    // A nonzero result whose top bit disagrees with the sign is out of range. This accepts
    // -2147483648 but rejects +2147483648; zero is exempt because a small negative value may round
    // to it.
    if ((m >> 32) || (z && static_cast<int>(z >> 31) != sign)) {
        fp_raise_flags(fp_flag_invalid);
        return sign ? INT32_MIN : INT32_MAX;
    }
    if (r) fp_raise_flags(fp_flag_inexact);
    return static_cast<i32>(z);
}

std::int64_t fp_round_to_int64(int sign, std::uint64_t integer_part, std::uint64_t fraction_part) {
    bool nearest = round_nearest();
    bool inc = nearest ? (fraction_part & top_bit) != 0 : (round_away(sign) && fraction_part != 0);
    if (inc) {
        ++integer_part;
        // Wrapping to zero means the magnitude reached 2^64, which the sign test below would miss.
        if (integer_part == 0) {
            fp_raise_flags(fp_flag_invalid);
            return sign ? INT64_MIN : INT64_MAX;
        }
        if (nearest && static_cast<u64>(fraction_part << 1) == 0) integer_part &= ~1ull;
    }
    u64 z = sign ? 0ull - integer_part : integer_part;
    if (z && static_cast<int>(z >> 63) != sign) {
        fp_raise_flags(fp_flag_invalid);
        return sign ? INT64_MIN : INT64_MAX;
    }
    if (fraction_part) fp_raise_flags(fp_flag_inexact);
    return static_cast<i64>(z);
}

fp128_normalised fp128_norm_subnormal(std::uint64_t fraction_high, std::uint64_t fraction_low) {
    fp128_normalised n;
    if (fraction_high == 0) {
        int shift = clz64(fraction_low) - 15;
        if (shift < 0) {
            n.sig0 = fraction_low >> -shift;
            n.sig1 = fraction_low << (64 + shift);
        } else {
            n.sig0 = fraction_low << shift;
            n.sig1 = 0;
        }
        // The low word moved up by 64 + shift in total, and 1 minus that is -shift - 63. A lone
        // bit 63 gives shift -15, sig0 with bit 48 set, and exp -48.
        n.exp = -shift - 63;
    } else {
        int shift = clz64(fraction_high) - 15;
        u128 s = join(fraction_high, fraction_low) << shift;
        n.sig0 = hi(s);
        n.sig1 = lo(s);
        n.exp = 1 - shift;
    }
    return n;
}

namespace sf {

fp128 f128_norm_round_pack(int sign, i32 exp, u64 sig0, u64 sig1) {
    if (sig0 == 0) {
        sig0 = sig1;
        sig1 = 0;
        exp -= 64;
    }
    int shift = clz64(sig0) - 15;
    u64 sig2 = 0;
    if (shift >= 0) {
        u128 s = join(sig0, sig1) << shift;
        sig0 = hi(s);
        sig1 = lo(s);
    } else {
        // The leading one lies above bit 48, so the shift goes right and the bits pushed out are
        // kept in sig2 for rounding.
        shr_extra128(sig0, sig1, 0, -shift, sig0, sig1, sig2);
    }
    return fp128_round_pack(sign, exp - shift, sig0, sig1, sig2);
}

}  // namespace sf
