// Conversions between the formats and integers, and rounding to integral.
#include "cpu/softfloat/internal.h"

using namespace sf;

// ---- integers to floating point ----

static u64 magnitude64(i64 a) { return a < 0 ? 0ull - static_cast<u64>(a) : static_cast<u64>(a); }
// Negating in unsigned arithmetic keeps the most negative input defined: INT32_MIN gives
// 0x80000000.
static u32 magnitude32(i32 a) { return a < 0 ? 0u - static_cast<u32>(a) : static_cast<u32>(a); }

fp32 int32_to_fp32(std::int32_t a) {
    if (a == 0) return 0;
    // INT32_MIN has its leading one at bit 31, so the shift below would be -1. Its value -2^31 is
    // exact and is returned as a finished pattern, exponent field 0x9E = 127 + 31.
    if (a == INT32_MIN) return 0xCF000000;
    int sign = a < 0;
    u32 m = magnitude32(a);
    // Puts the leading one at bit 30, leaving seven bits below the fraction for rounding. That one
    // carries into the exponent field when packed, so the exponent passed is one low: for a = 1, s
    // = 30 and 0x9C - 30 = 0x7E, which ends as 0x7F.
    int s = clz32(m) - 1;
    return fp32_round_pack(sign, static_cast<i16>(0x9C - s), m << s);
}

fp64 int32_to_fp64(std::int32_t a) {
    if (a == 0) return 0;
    int sign = a < 0;
    u32 m = magnitude32(a);
    // Moves the leading one to bit 52, the integer bit position. All 32 bits fit a 53-bit
    // significand, so nothing is rounded.
    int s = clz32(m) + 21;
    return f64_pack(sign, 0x432 - s, static_cast<u64>(m) << s);
}

fp80 int32_to_fp80(std::int32_t a) {
    if (a == 0) return fp80{0, 0};
    int sign = a < 0;
    u32 m = magnitude32(a);
    // fp80 stores its integer bit, so the leading one goes to bit 63 and no carry reaches the
    // exponent: a = 1 gives s = 63 and exponent 0x3FFF directly.
    int s = clz32(m) + 32;
    return f80_pack(sign, 0x403E - s, static_cast<u64>(m) << s);
}

fp128 int32_to_fp128(std::int32_t a) {
    if (a == 0) return fp128{0, 0};
    int sign = a < 0;
    u32 m = magnitude32(a);
    int s = clz32(m) + 17;
    return f128_pack(sign, 0x402E - s, static_cast<u64>(m) << s, 0);
}

fp32 int64_to_fp32(std::int64_t a) {
    if (a == 0) return 0;
    int sign = a < 0;
    u64 m = magnitude64(a);
    // A non-negative s means the magnitude has at most 24 bits, so it fits the significand exactly
    // and is packed without rounding.
    int s = clz64(m) - 40;
    if (s >= 0) return f32_pack(sign, 0x95 - s, static_cast<u32>(m << s));
    // Seven more places leave room for rounding bits and bring the leading one to bit 30. Large
    // magnitudes need a right shift instead, and the jam keeps lost ones visible as a sticky bit:
    // INT64_MIN gives s = -33 and moves bit 63 to bit 30.
    s += 7;
    m = s < 0 ? shr_jam64(m, -s) : m << s;
    return fp32_round_pack(sign, static_cast<i16>(0x9C - s), static_cast<u32>(m));
}

fp64 int64_to_fp64(std::int64_t a) {
    if (a == 0) return 0;
    if (a == INT64_MIN) return 0xC3E0000000000000ull;
    int sign = a < 0;
    u64 m = magnitude64(a);
    int s = clz64(m) - 1;
    return fp64_round_pack(sign, static_cast<i16>(0x43C - s), m << s);
}

fp80 int64_to_fp80(std::int64_t a) {
    if (a == 0) return fp80{0, 0};
    int sign = a < 0;
    u64 m = magnitude64(a);
    int s = clz64(m);
    return f80_pack(sign, 0x403E - s, m << s);
}

fp128 int64_to_fp128(std::int64_t a) {
    if (a == 0) return fp128{0, 0};
    int sign = a < 0;
    u64 m = magnitude64(a);
    // The leading one goes to bit 112 of the 128-bit significand. The shift reaches 112 for a = 1,
    // which is why the value is widened before shifting.
    int s = clz64(m) + 49;
    u128 sig = static_cast<u128>(m) << s;
    return f128_pack(sign, 0x406E - s, hi(sig), lo(sig));
}

// ---- between formats ----

// NaN payloads cross formats left-aligned; the target's quiet bit is set.
fp64 fp32_to_fp64(fp32 a) {
    u32 frac = f32_frac(a);
    int exp = f32_exp(a), sign = f32_sign(a);
    if (exp == 0xFF) {
        if (frac) {
            if (fp32_is_signalling_nan(a)) fp_raise_flags(fp_flag_invalid);
            return f64_pack(sign, 0x7FF, 0x0008000000000000ull | (static_cast<u64>(frac) << 29));
        }
        return f64_pack(sign, 0x7FF, 0);
    }
    if (exp == 0) {
        if (frac == 0) return f64_pack(sign, 0, 0);
        f32_norm_subnormal(frac, exp, frac);
        --exp;  // the normalised integer bit carries into the exponent field
    }
    return f64_pack(sign, exp + 0x380, static_cast<u64>(frac) << 29);
}

fp80 fp32_to_fp80(fp32 a) {
    u32 frac = f32_frac(a);
    int exp = f32_exp(a), sign = f32_sign(a);
    if (exp == 0xFF) {
        if (frac) {
            if (fp32_is_signalling_nan(a)) fp_raise_flags(fp_flag_invalid);
            return f80_pack(sign, 0x7FFF, 0xC000000000000000ull | (static_cast<u64>(frac) << 40));
        }
        return f80_pack(sign, 0x7FFF, top_bit);
    }
    if (exp == 0) {
        if (frac == 0) return f80_pack(sign, 0, 0);
        f32_norm_subnormal(frac, exp, frac);
    } else {
        // The implicit bit becomes explicit in fp80. Since it is stored rather than added into the
        // exponent, the subnormal branch needs no decrement.
        frac |= 0x00800000;
    }
    return f80_pack(sign, exp + 0x3F80, static_cast<u64>(frac) << 40);
}

fp128 fp32_to_fp128(fp32 a) {
    u32 frac = f32_frac(a);
    int exp = f32_exp(a), sign = f32_sign(a);
    if (exp == 0xFF) {
        if (frac) {
            if (fp32_is_signalling_nan(a)) fp_raise_flags(fp_flag_invalid);
            return f128_pack(sign, 0x7FFF, 0x0000800000000000ull | (static_cast<u64>(frac) << 25), 0);
        }
        return f128_pack(sign, 0x7FFF, 0, 0);
    }
    if (exp == 0) {
        if (frac == 0) return f128_pack(sign, 0, 0, 0);
        f32_norm_subnormal(frac, exp, frac);
        --exp;
    }
    return f128_pack(sign, exp + 0x3F80, static_cast<u64>(frac) << 25, 0);
}

fp32 fp64_to_fp32(fp64 a) {
    u64 frac = f64_frac(a);
    int exp = f64_exp(a), sign = f64_sign(a);
    if (exp == 0x7FF) {
        if (frac) {
            if (fp64_is_signalling_nan(a)) fp_raise_flags(fp_flag_invalid);
            // The low 29 payload bits are dropped. Setting the quiet bit also keeps the fraction
            // nonzero, so a payload held only in those bits cannot turn the NaN into an infinity.
            return f32_pack(sign, 0xFF, 0x00400000 | static_cast<u32>(frac >> 29));
        }
        return f32_pack(sign, 0xFF, 0);
    }
    // Zero must leave here, because the integer bit is set unconditionally below. Subnormals go
    // through with that bit too: their exponent of -0x381 is so far under the fp32 range that they
    // only count as a tiny nonzero value.
    if (exp == 0 && frac == 0) return f32_pack(sign, 0, 0);
    // The shift by 22 takes the integer bit position from 52 to 30; bits shifted out are jammed
    // into bit 0 so that ties and inexact results are still recognised.
    u32 sig = static_cast<u32>(shr_jam64(frac, 22)) | 0x40000000;
    return fp32_round_pack(sign, static_cast<i16>(exp - 0x381), sig);
}

fp80 fp64_to_fp80(fp64 a) {
    u64 frac = f64_frac(a);
    int exp = f64_exp(a), sign = f64_sign(a);
    if (exp == 0x7FF) {
        if (frac) {
            if (fp64_is_signalling_nan(a)) fp_raise_flags(fp_flag_invalid);
            return f80_pack(sign, 0x7FFF, 0xC000000000000000ull | (frac << 11));
        }
        return f80_pack(sign, 0x7FFF, top_bit);
    }
    if (exp == 0) {
        if (frac == 0) return f80_pack(sign, 0, 0);
        f64_norm_subnormal(frac, exp, frac);
    } else {
        frac |= 0x0010000000000000ull;
    }
    return f80_pack(sign, exp + 0x3C00, frac << 11);
}

fp128 fp64_to_fp128(fp64 a) {
    u64 frac = f64_frac(a);
    int exp = f64_exp(a), sign = f64_sign(a);
    if (exp == 0x7FF) {
        if (frac) {
            if (fp64_is_signalling_nan(a)) fp_raise_flags(fp_flag_invalid);
            // The 52 fraction bits straddle the words: the upper 48 go to the high word and the
            // lower four to the top of the low word.
            return f128_pack(sign, 0x7FFF, 0x0000800000000000ull | (frac >> 4), frac << 60);
        }
        return f128_pack(sign, 0x7FFF, 0, 0);
    }
    if (exp == 0) {
        if (frac == 0) return f128_pack(sign, 0, 0, 0);
        f64_norm_subnormal(frac, exp, frac);
        --exp;
    }
    return f128_pack(sign, exp + 0x3C00, frac >> 4, frac << 60);
}

// fp80 operands are taken as stored: a set integer bit is what carries the
// re-biased exponent up by one in the rounding step.
fp32 fp80_to_fp32(fp80 a) {
    u64 sig = a.significand;
    int exp = f80_exp(a), sign = f80_sign(a);
    if (exp == 0x7FFF) {
        if (static_cast<u64>(sig << 1)) {
            if (fp80_is_signalling_nan(a)) fp_raise_flags(fp_flag_invalid);
            return f32_pack(sign, 0xFF, 0x00400000 | static_cast<u32>((sig << 1) >> 41));
        }
        return f32_pack(sign, 0xFF, 0);
    }
    if (exp == 0 && sig == 0) return f32_pack(sign, 0, 0);
    return fp32_round_pack(sign, static_cast<i16>(exp - 0x3F81), static_cast<u32>(shr_jam64(sig, 33)));
}

fp64 fp80_to_fp64(fp80 a) {
    u64 sig = a.significand;
    int exp = f80_exp(a), sign = f80_sign(a);
    if (exp == 0x7FFF) {
        if (static_cast<u64>(sig << 1)) {
            if (fp80_is_signalling_nan(a)) fp_raise_flags(fp_flag_invalid);
            return f64_pack(sign, 0x7FF, 0x0008000000000000ull | ((sig << 1) >> 12));
        }
        return f64_pack(sign, 0x7FF, 0);
    }
    if (exp == 0 && sig == 0) return f64_pack(sign, 0, 0);
    return fp64_round_pack(sign, static_cast<i16>(exp - 0x3C01), shr_jam64(sig, 1));
}

// Exact: the exponent is copied and the integer bit dropped, so an fp80
// subnormal lands on the fp128 subnormal of the same value.
fp128 fp80_to_fp128(fp80 a) {
    u64 sig = a.significand;
    int exp = f80_exp(a), sign = f80_sign(a);
    u128 frac = static_cast<u128>(static_cast<u64>(sig << 1)) << 48;
    if (exp == 0x7FFF && static_cast<u64>(sig << 1)) {
        if (fp80_is_signalling_nan(a)) fp_raise_flags(fp_flag_invalid);
        return f128_pack(sign, 0x7FFF, 0x0000800000000000ull | hi(frac), lo(frac));
    }
    // Infinities and zeros also come through here, since their fraction is empty and both formats
    // use the same exponent codes for them.
    return f128_pack(sign, exp, hi(frac), lo(frac));
}

fp32 fp128_to_fp32(fp128 a) {
    u64 f0 = f128_frac0(a), f1 = a.low;
    int exp = f128_exp(a), sign = f128_sign(a);
    if (exp == 0x7FFF) {
        if (f0 | f1) {
            if (fp128_is_signalling_nan(a)) fp_raise_flags(fp_flag_invalid);
            return f32_pack(sign, 0xFF, 0x00400000 | static_cast<u32>(f0 >> 25));
        }
        return f32_pack(sign, 0xFF, 0);
    }
    if (exp == 0 && (f0 | f1) == 0) return f32_pack(sign, 0, 0);
    // A nonzero low word is folded into bit 0 of f0 first, so the narrowing shift carries it on as
    // part of the sticky bit.
    u32 sig = static_cast<u32>(shr_jam64(f0 | (f1 != 0), 18)) | 0x40000000;
    return fp32_round_pack(sign, static_cast<i16>(exp - 0x3F81), sig);
}

fp64 fp128_to_fp64(fp128 a) {
    u64 f0 = f128_frac0(a), f1 = a.low;
    int exp = f128_exp(a), sign = f128_sign(a);
    if (exp == 0x7FFF) {
        if (f0 | f1) {
            if (fp128_is_signalling_nan(a)) fp_raise_flags(fp_flag_invalid);
            return f64_pack(sign, 0x7FF, 0x0008000000000000ull | (f0 << 4) | (f1 >> 60));
        }
        return f64_pack(sign, 0x7FF, 0);
    }
    if (exp == 0 && (f0 | f1) == 0) return f64_pack(sign, 0, 0);
    // f0 and the top 14 bits of f1 form bits 61 to 0; the other 50 bits of f1 only decide whether
    // bit 0 is forced on. The last term is the integer bit at 62.
    u64 sig = (f0 << 14) | (f1 >> 50) | ((f1 << 14) != 0) | 0x4000000000000000ull;
    return fp64_round_pack(sign, static_cast<i16>(exp - 0x3C01), sig);
}

fp80 fp128_to_fp80(fp128 a) {
    u64 f0 = f128_frac0(a), f1 = a.low;
    int exp = f128_exp(a), sign = f128_sign(a);
    if (exp == 0x7FFF) {
        if (f0 | f1) {
            if (fp128_is_signalling_nan(a)) fp_raise_flags(fp_flag_invalid);
            return f80_pack(sign, 0x7FFF, 0xC000000000000000ull | (f0 << 15) | (f1 >> 49));
        }
        return f80_pack(sign, 0x7FFF, top_bit);
    }
    if (exp == 0) {
        if ((f0 | f1) == 0) return f80_pack(sign, 0, 0);
        // fp80 has the same exponent range as fp128, so a subnormal here is not simply below the
        // target's range, and its true leading bit and exponent are needed.
        fp128_normalised n = fp128_norm_subnormal(f0, f1);
        exp = n.exp;
        f0 = n.sig0;
        f1 = n.sig1;
    } else {
        f0 |= 0x0001000000000000ull;
    }
    u128 s = join(f0, f1) << 15;
    // The precision is fixed at 80 here, whereas fp80_div passes fp_x80_precision.
    return fp80_round_pack(80, sign, exp, hi(s), lo(s));
}

// ---- floating point to integers under the rounding mode ----

std::int32_t fp32_to_int32(fp32 a) {
    u32 frac = f32_frac(a);
    int exp = f32_exp(a), sign = f32_sign(a);
    // A NaN is handled as a positive number too large to fit, so its sign bit cannot select the
    // negative limit.
    if (exp == 0xFF && frac) sign = 0;
    if (exp) frac |= 0x00800000;
    // The shift pair leaves the value with seven fraction bits. For 1.0, bit 23 goes up to 55 and
    // then down by 0xAF - 0x7F = 48 to bit 7, giving 0x80. When no right shift is needed the
    // magnitude is at least 2^48 and out of range regardless.
    u64 m = static_cast<u64>(frac) << 32;
    int shift = 0xAF - exp;
    if (shift > 0) m = shr_jam64(m, shift);
    return fp_round_to_int32(sign, m);
}

std::int32_t fp64_to_int32(fp64 a) {
    u64 frac = f64_frac(a);
    int exp = f64_exp(a), sign = f64_sign(a);
    if (exp == 0x7FF && frac) sign = 0;
    if (exp) frac |= 0x0010000000000000ull;
    int shift = 0x42C - exp;
    if (shift > 0) frac = shr_jam64(frac, shift);
    return fp_round_to_int32(sign, frac);
}

std::int32_t fp80_to_int32(fp80 a) {
    u64 sig = a.significand;
    int exp = f80_exp(a), sign = f80_sign(a);
    if (fp80_is_nan(a)) sign = 0;
    // {0x7FFF, 0} is an infinity by classification; its empty significand
    // would otherwise convert to 0 without a flag.
    if (exp == 0x7FFF && sig == 0) {
        fp_raise_flags(fp_flag_invalid);
        return sign ? INT32_MIN : INT32_MAX;
    }
    int shift = 0x4037 - exp;
    // At least one place is shifted, so bit 63 is clear on entry to the rounding step and a small
    // increment cannot wrap 64 bits. A normalised value here is at least 2^56, far out of range,
    // so the changed scale does not matter.
    if (shift <= 0) shift = 1;
    return fp_round_to_int32(sign, shr_jam64(sig, shift));
}

std::int32_t fp128_to_int32(fp128 a) {
    u64 f0 = f128_frac0(a), f1 = a.low;
    int exp = f128_exp(a), sign = f128_sign(a);
    if (exp == 0x7FFF && (f0 | f1)) sign = 0;
    if (exp) f0 |= 0x0001000000000000ull;
    f0 |= (f1 != 0);
    int shift = 0x4028 - exp;
    if (shift > 0) f0 = shr_jam64(f0, shift);
    return fp_round_to_int32(sign, f0);
}

static i64 saturate64(int positive) { return positive ? INT64_MAX : INT64_MIN; }

std::int64_t fp32_to_int64(fp32 a) {
    u32 frac = f32_frac(a);
    int exp = f32_exp(a), sign = f32_sign(a);
    int shift = 0xBE - exp;
    // Bit 63 of the aligned significand has weight 2^63 when shift is 0. A negative shift
    // therefore means at least 2^64, and infinities and NaNs land here too; a NaN takes the
    // positive limit.
    if (shift < 0) {
        fp_raise_flags(fp_flag_invalid);
        return saturate64(!sign || (exp == 0xFF && frac));
    }
    if (exp) frac |= 0x00800000;
    u64 z, extra;
    // Splits the value into integer part z and a left-aligned fraction in extra: 1.5 shifts by 63
    // to z = 1 and extra = 0x8000000000000000, exactly half.
    shr_extra64(static_cast<u64>(frac) << 40, 0, shift, z, extra);
    return fp_round_to_int64(sign, z, extra);
}

std::int64_t fp64_to_int64(fp64 a) {
    u64 frac = f64_frac(a);
    int exp = f64_exp(a), sign = f64_sign(a);
    if (exp) frac |= 0x0010000000000000ull;
    int shift = 0x433 - exp;
    u64 z, extra;
    if (shift <= 0) {
        // Up to exponent 0x43E the left shift is at most 11 and bit 52 cannot pass bit 63. Beyond
        // that the magnitude is at least 2^64.
        if (exp > 0x43E) {
            fp_raise_flags(fp_flag_invalid);
            return saturate64(!sign || (exp == 0x7FF && f64_frac(a)));
        }
        z = frac << -shift;
        extra = 0;
    } else {
        shr_extra64(frac, 0, shift, z, extra);
    }
    return fp_round_to_int64(sign, z, extra);
}

std::int64_t fp80_to_int64(fp80 a) {
    u64 sig = a.significand;
    int exp = f80_exp(a), sign = f80_sign(a);
    int shift = 0x403E - exp;
    u64 extra = 0;
    if (shift <= 0) {
        if (shift) {
            fp_raise_flags(fp_flag_invalid);
            // Here any exponent-all-ones pattern but the canonical infinity
            // counts as a NaN.
            return saturate64(!sign || (exp == 0x7FFF && sig != top_bit));
        }
    } else {
        shr_extra64(sig, 0, shift, sig, extra);
    }
    return fp_round_to_int64(sign, sig, extra);
}

std::int64_t fp128_to_int64(fp128 a) {
    u64 f0 = f128_frac0(a), f1 = a.low;
    int exp = f128_exp(a), sign = f128_sign(a);
    // Taken before the integer bit is set in f0, which would make an infinity test as a NaN.
    bool nan = exp == 0x7FFF && (f0 | f1);
    if (exp) f0 |= 0x0001000000000000ull;
    int shift = 0x402F - exp;
    if (shift <= 0) {
        if (exp > 0x403E) {
            fp_raise_flags(fp_flag_invalid);
            return saturate64(!sign || nan);
        }
        // A joined 128-bit shift moves bits of f1 up into the integer part and also works for a
        // shift of 0. From here f0 is the integer part and f1 the fraction.
        u128 s = join(f0, f1) << -shift;
        f0 = hi(s);
        f1 = lo(s);
    } else {
        shr_extra64(f0, f1, shift, f0, f1);
    }
    return fp_round_to_int64(sign, f0, f1);
}

// ---- floating point to integers toward zero ----

static i32 saturate32(int positive) { return positive ? INT32_MAX : INT32_MIN; }

// Negates the integer part and checks it against the target range.
static i32 finish_int32(int sign, u64 mag, bool lost) {
    // The negative side reaches one further: a magnitude of 0x80000000 is accepted with the sign
    // set and gives INT32_MIN.
    if ((!sign && mag > 0x7FFFFFFFull) || (sign && mag > 0x80000000ull)) {
        fp_raise_flags(fp_flag_invalid);
        return saturate32(!sign);
    }
    if (lost) fp_raise_flags(fp_flag_inexact);
    u32 z = static_cast<u32>(mag);
    return static_cast<i32>(sign ? 0u - z : z);
}

static i64 finish_int64(int sign, u64 mag, bool lost) {
    if ((!sign && mag > 0x7FFFFFFFFFFFFFFFull) || (sign && mag > top_bit)) {
        fp_raise_flags(fp_flag_invalid);
        return saturate64(!sign);
    }
    if (lost) fp_raise_flags(fp_flag_inexact);
    return static_cast<i64>(sign ? 0ull - mag : mag);
}

std::int32_t fp32_to_int32_toward_zero(fp32 a) {
    u32 frac = f32_frac(a);
    int exp = f32_exp(a), sign = f32_sign(a);
    // Exponent 0x9E starts at 2^31, where the only fp32 that fits is -2^31 itself: the next one
    // down is 256 away.
    if (exp > 0x9D) {
        if (a == 0xCF000000) return INT32_MIN;
        fp_raise_flags(fp_flag_invalid);
        return saturate32(!sign || (exp == 0xFF && frac));
    }
    if (exp < 0x7F) {
        if (exp | frac) fp_raise_flags(fp_flag_inexact);
        return 0;
    }
    // With the significand aligned to bit 63, shift lies between 33 and 63, so both shift counts
    // stay valid. For 2.5 the shift is 62: the upper part gives 2 and the remaining bits are
    // nonzero, hence inexact.
    u64 sig = static_cast<u64>(frac | 0x00800000) << 40;
    int shift = 0xBE - exp;
    return finish_int32(sign, sig >> shift, (sig << (64 - shift)) != 0);
}

std::int32_t fp64_to_int32_toward_zero(fp64 a) {
    u64 frac = f64_frac(a);
    int exp = f64_exp(a), sign = f64_sign(a);
    // The limit is one exponent higher than in the fp32 version: -2147483648.5 lies in that range
    // and still truncates to INT32_MIN, so finish_int32 has to judge the truncated value.
    if (exp > 0x41E) {
        fp_raise_flags(fp_flag_invalid);
        return saturate32(!sign || (exp == 0x7FF && frac));
    }
    if (exp < 0x3FF) {
        if (exp || frac) fp_raise_flags(fp_flag_inexact);
        return 0;
    }
    frac |= 0x0010000000000000ull;
    int shift = 0x433 - exp;
    return finish_int32(sign, frac >> shift, (frac << (64 - shift)) != 0);
}

std::int32_t fp80_to_int32_toward_zero(fp80 a) {
    u64 sig = a.significand;
    int exp = f80_exp(a), sign = f80_sign(a);
    if (exp > 0x401E) {
        fp_raise_flags(fp_flag_invalid);
        return saturate32(!sign || fp80_is_nan(a));
    }
    if (exp < 0x3FFF) {
        if (exp || sig) fp_raise_flags(fp_flag_inexact);
        return 0;
    }
    int shift = 0x403E - exp;
    return finish_int32(sign, sig >> shift, (sig << (64 - shift)) != 0);
}

std::int32_t fp128_to_int32_toward_zero(fp128 a) {
    u64 f0 = f128_frac0(a), f1 = a.low;
    int exp = f128_exp(a), sign = f128_sign(a);
    if (exp > 0x401E) {
        fp_raise_flags(fp_flag_invalid);
        return saturate32(!sign || (exp == 0x7FFF && (f0 | f1)));
    }
    if (exp < 0x3FFF) {
        if (exp || f0 || f1) fp_raise_flags(fp_flag_inexact);
        return 0;
    }
    f0 |= 0x0001000000000000ull;
    int shift = 0x402F - exp;
    return finish_int32(sign, f0 >> shift, f1 != 0 || (f0 << (64 - shift)) != 0);
}

std::int64_t fp32_to_int64_toward_zero(fp32 a) {
    u32 frac = f32_frac(a);
    int exp = f32_exp(a), sign = f32_sign(a);
    if (exp > 0xBD) {
        if (a == 0xDF000000) return INT64_MIN;
        fp_raise_flags(fp_flag_invalid);
        return saturate64(!sign || (exp == 0xFF && frac));
    }
    if (exp < 0x7F) {
        if (exp | frac) fp_raise_flags(fp_flag_inexact);
        return 0;
    }
    u64 sig = static_cast<u64>(frac | 0x00800000) << 40;
    int shift = 0xBE - exp;
    bool lost = shift && (sig << (64 - shift)) != 0;
    return finish_int64(sign, shift ? sig >> shift : sig, lost);
}

std::int64_t fp64_to_int64_toward_zero(fp64 a) {
    u64 frac = f64_frac(a);
    int exp = f64_exp(a), sign = f64_sign(a);
    if (exp > 0x43D) {
        if (a == 0xC3E0000000000000ull) return INT64_MIN;
        fp_raise_flags(fp_flag_invalid);
        return saturate64(!sign || (exp == 0x7FF && frac));
    }
    if (exp < 0x3FF) {
        if (exp || frac) fp_raise_flags(fp_flag_inexact);
        return 0;
    }
    frac |= 0x0010000000000000ull;
    int shift = exp - 0x433;
    // From 2^52 up the number is already an integer, and the left shift is at most 10.
    if (shift >= 0) return finish_int64(sign, frac << shift, false);
    return finish_int64(sign, frac >> -shift, (frac << (64 + shift)) != 0);
}

std::int64_t fp80_to_int64_toward_zero(fp80 a) {
    u64 sig = a.significand;
    int exp = f80_exp(a), sign = f80_sign(a);
    if (exp > 0x403D) {
        if (a.sign_exp == 0xC03E && (sig & 0x7FFFFFFFFFFFFFFFull) == 0) return INT64_MIN;
        fp_raise_flags(fp_flag_invalid);
        return saturate64(!sign || fp80_is_nan(a));
    }
    if (exp < 0x3FFF) {
        if (exp || sig) fp_raise_flags(fp_flag_inexact);
        return 0;
    }
    int shift = 0x403E - exp;
    return finish_int64(sign, sig >> shift, (sig << (64 - shift)) != 0);
}

std::int64_t fp128_to_int64_toward_zero(fp128 a) {
    u64 f0 = f128_frac0(a), f1 = a.low;
    int exp = f128_exp(a), sign = f128_sign(a);
    if (exp > 0x403D) {
        // At exponent 0x403E the lowest 49 bits of f1 are below one. So f1 under 2^49 means -2^63
        // minus a fraction, which truncates to INT64_MIN, inexact if the fraction is nonzero.
        if (a.high == 0xC03E000000000000ull && f1 < 0x0002000000000000ull) {
            if (f1) fp_raise_flags(fp_flag_inexact);
            return INT64_MIN;
        }
        fp_raise_flags(fp_flag_invalid);
        return saturate64(!sign || (exp == 0x7FFF && (f0 | f1)));
    }
    if (exp < 0x3FFF) {
        if (exp || f0 || f1) fp_raise_flags(fp_flag_inexact);
        return 0;
    }
    f0 |= 0x0001000000000000ull;
    int shift = exp - 0x402F;
    if (shift > 0) {
        u64 z = (f0 << shift) | (f1 >> (64 - shift));
        return finish_int64(sign, z, (f1 << shift) != 0);
    }
    // The test on shift avoids a 64-place shift when shift is 0, where f1 alone is the fraction.
    bool lost = f1 != 0 || (shift < 0 && (f0 << (64 + shift)) != 0);
    return finish_int64(sign, f0 >> -shift, lost);
}

// ---- rounding to an integral value ----

// Rounds a bit pattern whose lowest integer bit has weight u (a power of two
// within the pattern); a carry flows on into the exponent field.
template <typename T>
static T round_pattern(T p, T u, int sign) {
    T below = u - 1;
    if (round_nearest()) {
        // Adding half and then truncating rounds to nearest. If the fraction bits come out all
        // zero the input was a tie, and clearing bit u makes the result even. With u = 4, 2.5 is
        // 0b1010: adding 2 gives 0b1100, cleared to 0b1000 = 2, while 3.5 goes from 0b1110 to
        // 0b10000 = 4.
        p += u >> 1;
        if ((p & below) == 0) p &= ~u;
    } else if (round_away(sign)) {
        // Adds just under one unit, which moves a non-integral value up in magnitude and leaves an
        // integral one to be truncated back.
        p += below;
    }
    return p & ~below;
}

// Magnitude below one: 0 or 1 by the mode. one/zero are the patterns of 1 and 0.
template <typename T>
static T round_small(int sign, bool above_half, T zero, T one, T sign_bit) {
    // Inexact is raised unconditionally, so callers must have returned zeros already.
    fp_raise_flags(fp_flag_inexact);
    T s = sign ? sign_bit : T(0);
    switch (fp_rounding_mode) {
    // Exactly one half is not above_half and goes to zero, the even neighbour. The sign is kept
    // even when the result is zero.
    case fp_round_nearest_even: return above_half ? (s | one) : (s | zero);
    // Rounding down takes a small negative to -1 and a small positive to +0; rounding up mirrors
    // this, with -0 for negatives.
    case fp_round_down: return sign ? (sign_bit | one) : zero;
    case fp_round_up: return sign ? sign_bit : one;
    default: return s | zero;
    }
}

fp32 fp32_round_integral(fp32 a) {
    int exp = f32_exp(a), sign = f32_sign(a);
    if (exp >= 0x96) {
        if (exp == 0xFF && f32_frac(a)) return fp32_propagate_nan(a, a);
        return a;
    }
    if (exp < 0x7F) {
        if (static_cast<u32>(a << 1) == 0) return a;
        return round_small<u32>(sign, exp == 0x7E && f32_frac(a), 0, 0x3F800000u, 0x80000000u);
    }
    // The unit bit for exponent 0x7F is bit 23, the lowest exponent bit. It is set in 0x7F, so it
    // stands in for the implicit integer bit: 1.5 = 0x3FC00000 plus half becomes 0x40000000, which
    // is 2.0.
    fp32 z = round_pattern<u32>(a, 1u << (0x96 - exp), sign);
    if (z != a) fp_raise_flags(fp_flag_inexact);
    return z;
}

fp64 fp64_round_integral(fp64 a) {
    int exp = f64_exp(a), sign = f64_sign(a);
    if (exp >= 0x433) {
        if (exp == 0x7FF && f64_frac(a)) return fp64_propagate_nan(a, a);
        return a;
    }
    if (exp < 0x3FF) {
        if (static_cast<u64>(a << 1) == 0) return a;
        return round_small<u64>(sign, exp == 0x3FE && f64_frac(a), 0, 0x3FF0000000000000ull, top_bit);
    }
    fp64 z = round_pattern<u64>(a, 1ull << (0x433 - exp), sign);
    if (z != a) fp_raise_flags(fp_flag_inexact);
    return z;
}

fp80 fp80_round_integral(fp80 a) {
    int exp = f80_exp(a), sign = f80_sign(a);
    if (exp >= 0x403E) {
        if (fp80_is_nan(a)) return fp80_propagate_nan(a, a);
        return a;
    }
    if (exp < 0x3FFF) {
        if (f80_is_zero(a)) return a;
        bool above_half = exp == 0x3FFE && static_cast<u64>(a.significand << 1);
        // fp80 is held in two fields, so round_small works on a two-bit code instead: bit 0 for
        // magnitude one, bit 1 for the sign. The next line unpacks it, 3 meaning -1.
        u32 r = round_small<u32>(sign, above_half, 0, 1, 2);
        return f80_pack(r >> 1, (r & 1) ? 0x3FFF : 0, (r & 1) ? top_bit : 0);
    }
    u128 sig = round_pattern<u128>(a.significand, static_cast<u128>(1) << (0x403E - exp), sign);
    fp80 z = a;
    if (hi(sig)) {  // carry out of the significand
        // The stored integer bit cannot carry into the separate exponent, so that is done by hand:
        // 1.5 rounds to 2^64 in sig and becomes exponent 0x4000 with significand top_bit.
        z.sign_exp = static_cast<u16>(a.sign_exp + 1);
        z.significand = top_bit;
    } else {
        z.significand = lo(sig);
    }
    if (z.sign_exp != a.sign_exp || z.significand != a.significand) fp_raise_flags(fp_flag_inexact);
    return z;
}

fp128 fp128_round_integral(fp128 a) {
    int exp = f128_exp(a), sign = f128_sign(a);
    if (exp >= 0x406F) {
        if (exp == 0x7FFF && (f128_frac0(a) | a.low)) return fp128_propagate_nan(a, a);
        return a;
    }
    u128 p = join(a.high, a.low);
    if (exp < 0x3FFF) {
        if (static_cast<u128>(p << 1) == 0) return a;
        u128 one = static_cast<u128>(0x3FFF000000000000ull) << 64;
        u128 r =
            round_small<u128>(sign, exp == 0x3FFE && (f128_frac0(a) | a.low), 0, one, static_cast<u128>(top_bit) << 64);
        return fp128{hi(r), lo(r)};
    }
    // Treating both words as one pattern lets a carry run from the low word through the fraction
    // and into the exponent.
    u128 z = round_pattern<u128>(p, static_cast<u128>(1) << (0x406F - exp), sign);
    if (z != p) fp_raise_flags(fp_flag_inexact);
    return fp128{hi(z), lo(z)};
}
