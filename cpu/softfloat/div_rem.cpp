// Division, IEEE remainder and the shared 128-by-64-bit quotient estimate.
#include "cpu/softfloat/internal.h"

using namespace sf;

static bool negative(u128 v) { return (hi(v) & top_bit) != 0; }

std::uint64_t fp_quotient_estimate(std::uint64_t a0, std::uint64_t a1, std::uint64_t b) {
    // A quotient of 2^64 or more does not fit and is returned as all ones.
    if (b <= a0) return ~0ull;
    u64 b0 = b >> 32;
    // First of two 32-bit quotient digits, estimated from the upper half of b. Dividing by b0
    // alone ignores b's lower half, so the digit can be too high but not too low; one that would
    // not fit 32 bits is capped.
    u64 z = (b0 << 32 <= a0) ? 0xFFFFFFFF00000000ull : (a0 / b0) << 32;
    u128 rem = join(a0, a1) - static_cast<u128>(b) * z;
    while (negative(rem)) {
        z -= 0x100000000ull;
        rem += join(b0, b << 32);
    }
    u64 r = (hi(rem) << 32) | (lo(rem) >> 32);
    // The second digit is estimated the same way but not corrected. With the top bit of b set, the
    // result is never below the true quotient and at most two above it, which the callers' low-bit
    // tests and correction loops rely on.
    z |= (b0 << 32 <= r) ? 0xFFFFFFFFull : r / b0;
    return z;
}

// ---- division ----

fp32 fp32_div(fp32 a, fp32 b) {
    int a_exp = f32_exp(a), b_exp = f32_exp(b);
    u32 a_sig = f32_frac(a), b_sig = f32_frac(b);
    int sign = f32_sign(a) ^ f32_sign(b);
    if (a_exp == 0xFF) {
        if (a_sig) return fp32_propagate_nan(a, b);
        if (b_exp == 0xFF) {
            if (b_sig) return fp32_propagate_nan(a, b);
            fp_raise_flags(fp_flag_invalid);
            return f32_default_nan;
        }
        // Infinity over any number, zero included, is an infinity and raises no flag.
        return f32_pack(sign, 0xFF, 0);
    }
    if (b_exp == 0xFF) return b_sig ? fp32_propagate_nan(a, b) : f32_pack(sign, 0, 0);
    if (b_exp == 0) {
        if (b_sig == 0) {
            if ((a_exp | a_sig) == 0) {
                fp_raise_flags(fp_flag_invalid);
                return f32_default_nan;
            }
            fp_raise_flags(fp_flag_divide_by_zero);
            return f32_pack(sign, 0xFF, 0);
        }
        f32_norm_subnormal(b_sig, b_exp, b_sig);
    }
    if (a_exp == 0) {
        if (a_sig == 0) return f32_pack(sign, 0, 0);
        f32_norm_subnormal(a_sig, a_exp, a_sig);
    }
    // 0x7D is the bias less two: one for the carry of the integer bit on packing, one for the
    // increment taken when the dividend is halved. For 1/1 the exponent goes 0x7D, then 0x7E, and
    // q = 0x40000000 carries it to 0x7F.
    int z_exp = a_exp - b_exp + 0x7D;
    a_sig = (a_sig | 0x00800000) << 7;
    b_sig = (b_sig | 0x00800000) << 8;
    // Halving whenever the dividend's significand is at least the divisor's puts the leading one
    // of q at bit 30 in either case.
    if (b_sig <= a_sig + a_sig) {
        a_sig >>= 1;
        ++z_exp;
    }
    u64 num = static_cast<u64>(a_sig) << 32;
    u32 q = static_cast<u32>(num / b_sig);
    // Only the patterns 0x00 and 0x40 in the seven rounding bits look exact or tied, and both have
    // their low six bits zero. For others the remainder cannot change the rounding, so the check
    // is skipped.
    if ((q & 0x3F) == 0) q |= (static_cast<u64>(b_sig) * q != num);
    return fp32_round_pack(sign, static_cast<i16>(z_exp), q);
}

fp64 fp64_div(fp64 a, fp64 b) {
    int a_exp = f64_exp(a), b_exp = f64_exp(b);
    u64 a_sig = f64_frac(a), b_sig = f64_frac(b);
    int sign = f64_sign(a) ^ f64_sign(b);
    if (a_exp == 0x7FF) {
        if (a_sig) return fp64_propagate_nan(a, b);
        if (b_exp == 0x7FF) {
            if (b_sig) return fp64_propagate_nan(a, b);
            fp_raise_flags(fp_flag_invalid);
            return f64_default_nan;
        }
        return f64_pack(sign, 0x7FF, 0);
    }
    if (b_exp == 0x7FF) return b_sig ? fp64_propagate_nan(a, b) : f64_pack(sign, 0, 0);
    if (b_exp == 0) {
        if (b_sig == 0) {
            if ((a_exp | a_sig) == 0) {
                fp_raise_flags(fp_flag_invalid);
                return f64_default_nan;
            }
            fp_raise_flags(fp_flag_divide_by_zero);
            return f64_pack(sign, 0x7FF, 0);
        }
        f64_norm_subnormal(b_sig, b_exp, b_sig);
    }
    if (a_exp == 0) {
        if (a_sig == 0) return f64_pack(sign, 0, 0);
        f64_norm_subnormal(a_sig, a_exp, a_sig);
    }
    int z_exp = a_exp - b_exp + 0x3FD;
    a_sig = (a_sig | 0x0010000000000000ull) << 10;
    b_sig = (b_sig | 0x0010000000000000ull) << 11;
    if (b_sig <= a_sig + a_sig) {
        a_sig >>= 1;
        ++z_exp;
    }
    u64 q = fp_quotient_estimate(a_sig, 0, b_sig);
    // The estimate may be up to two too high. If the low nine bits exceed two, the true quotient
    // lies on the same side of the exact and halfway points, so q can be used as it is. Otherwise
    // q is brought down to the true quotient and a nonzero remainder is recorded as a sticky bit.
    if ((q & 0x1FF) <= 2) {
        u128 rem = join(a_sig, 0) - static_cast<u128>(b_sig) * q;
        while (negative(rem)) {
            --q;
            rem += b_sig;
        }
        q |= (rem != 0);
    }
    return fp64_round_pack(sign, static_cast<i16>(z_exp), q);
}

fp80 fp80_div(fp80 a, fp80 b) {
    int a_exp = f80_exp(a), b_exp = f80_exp(b);
    u64 a_sig = a.significand, b_sig = b.significand;
    int sign = f80_sign(a) ^ f80_sign(b);
    if (a_exp == 0x7FFF) {
        if (static_cast<u64>(a_sig << 1)) return fp80_propagate_nan(a, b);
        if (b_exp == 0x7FFF) {
            if (static_cast<u64>(b_sig << 1)) return fp80_propagate_nan(a, b);
            fp_raise_flags(fp_flag_invalid);
            return f80_default_nan;
        }
        return f80_pack(sign, 0x7FFF, top_bit);
    }
    if (b_exp == 0x7FFF) return static_cast<u64>(b_sig << 1) ? fp80_propagate_nan(a, b) : f80_pack(sign, 0, 0);
    // The estimate needs a divisor with its top bit set, so an unnormal
    // divisor is normalised like a subnormal one (its value is kept).
    if (b_sig == 0) {
        if (a_sig == 0) {
            fp_raise_flags(fp_flag_invalid);
            return f80_default_nan;
        }
        fp_raise_flags(fp_flag_divide_by_zero);
        return f80_pack(sign, 0x7FFF, top_bit);
    }
    if (b_exp == 0 || !(b_sig & top_bit)) {
        int shift = clz64(b_sig);
        b_sig <<= shift;
        // Exponent field 0 has the same scale as field 1, so it counts as 1 before the shift is
        // taken off.
        b_exp = (b_exp ? b_exp : 1) - shift;
    }
    if (a_exp == 0) {
        if (a_sig == 0) return f80_pack(sign, 0, 0);
        f80_norm_subnormal(a_sig, a_exp, a_sig);
    }
    int z_exp = a_exp - b_exp + 0x3FFE;
    u64 a1 = 0;
    // Keeps the dividend below the divisor so that the quotient fits 64 bits. The bit halved out
    // moves to a1 rather than being lost. With a stored integer bit there is no carry on packing:
    // 1/1 gives exponent 0x3FFE + 1 = 0x3FFF and q0 = top_bit.
    if (b_sig <= a_sig) {
        a1 = a_sig << 63;
        a_sig >>= 1;
        ++z_exp;
    }
    u64 q0 = fp_quotient_estimate(a_sig, a1, b_sig);
    u128 rem = join(a_sig, a1) - static_cast<u128>(b_sig) * q0;
    // q0 must be exact here, unlike in fp64_div, because its remainder is the dividend for the
    // next 64 quotient bits.
    while (negative(rem)) {
        --q0;
        rem += b_sig;
    }
    u64 q1 = fp_quotient_estimate(lo(rem), 0, b_sig);
    // The shift ignores q1's top bit, so the test finds values at or just above zero or one half,
    // the points where an estimate slightly too high could change the rounding.
    if (static_cast<u64>(q1 << 1) <= 8) {
        u128 rem2 = join(lo(rem), 0) - static_cast<u128>(b_sig) * q1;
        while (negative(rem2)) {
            --q1;
            rem2 += b_sig;
        }
        q1 |= (rem2 != 0);
    }
    return fp80_round_pack(fp_x80_precision, sign, z_exp, q0, q1);
}

// 192-bit helpers for the fp128 quotient and remainder.
namespace {
// Also holds signed values in two's complement: sub192 wraps below zero and neg192 reads the top
// bit.
struct u192 {
    u64 w0, w1, w2;  // most significant first
};

u192 mul128x64(u128 a, u64 b) {
    u128 l = static_cast<u128>(lo(a)) * b;
    u128 h = static_cast<u128>(hi(a)) * b + hi(l);
    return {hi(h), lo(h), lo(l)};
}

u192 sub192(u192 a, u192 b) {
    u64 w2 = a.w2 - b.w2;
    u64 borrow2 = a.w2 < b.w2;
    u64 w1 = a.w1 - b.w1 - borrow2;
    // When the middle words are equal, a borrow from the low word passes through to the top.
    u64 borrow1 = (a.w1 < b.w1) || (a.w1 == b.w1 && borrow2);
    return {a.w0 - b.w0 - borrow1, w1, w2};
}

u192 add192(u192 a, u192 b) {
    u64 w2 = a.w2 + b.w2;
    u64 c2 = w2 < a.w2;
    u128 mid = static_cast<u128>(a.w1) + b.w1 + c2;
    return {a.w0 + b.w0 + hi(mid), lo(mid), w2};
}

bool neg192(u192 a) { return (a.w0 & top_bit) != 0; }
bool ge192(u192 a, u192 b) {
    if (a.w0 != b.w0) return a.w0 > b.w0;
    if (a.w1 != b.w1) return a.w1 > b.w1;
    return a.w2 >= b.w2;
}
}  // namespace

fp128 fp128_div(fp128 a, fp128 b) {
    int a_exp = f128_exp(a), b_exp = f128_exp(b);
    u64 a0 = f128_frac0(a), a1 = a.low, b0 = f128_frac0(b), b1 = b.low;
    int sign = f128_sign(a) ^ f128_sign(b);
    if (a_exp == 0x7FFF) {
        if (a0 | a1) return fp128_propagate_nan(a, b);
        if (b_exp == 0x7FFF) {
            if (b0 | b1) return fp128_propagate_nan(a, b);
            fp_raise_flags(fp_flag_invalid);
            return f128_default_nan;
        }
        return f128_pack(sign, 0x7FFF, 0, 0);
    }
    if (b_exp == 0x7FFF) return (b0 | b1) ? fp128_propagate_nan(a, b) : f128_pack(sign, 0, 0, 0);
    if (b_exp == 0) {
        if ((b0 | b1) == 0) {
            if ((a_exp | a0 | a1) == 0) {
                fp_raise_flags(fp_flag_invalid);
                return f128_default_nan;
            }
            fp_raise_flags(fp_flag_divide_by_zero);
            return f128_pack(sign, 0x7FFF, 0, 0);
        }
        fp128_normalised n = fp128_norm_subnormal(b0, b1);
        b_exp = n.exp, b0 = n.sig0, b1 = n.sig1;
    }
    if (a_exp == 0) {
        if ((a0 | a1) == 0) return f128_pack(sign, 0, 0, 0);
        fp128_normalised n = fp128_norm_subnormal(a0, a1);
        a_exp = n.exp, a0 = n.sig0, a1 = n.sig1;
    }
    int z_exp = a_exp - b_exp + 0x3FFD;
    // Brings the integer bit from 112 to 127, so that hi(B) has its top bit set as the estimate
    // requires.
    u128 A = join(a0 | 0x0001000000000000ull, a1) << 15;
    u128 B = join(b0 | 0x0001000000000000ull, b1) << 15;
    if (B <= A) {
        A >>= 1;
        ++z_exp;
    }
    u64 q0 = fp_quotient_estimate(hi(A), lo(A), hi(B));
    u192 bw{0, hi(B), lo(B)};
    u192 rem = sub192({hi(A), lo(A), 0}, mul128x64(B, q0));
    while (neg192(rem)) {
        --q0;
        rem = add192(rem, bw);
    }
    u64 q1 = fp_quotient_estimate(rem.w1, rem.w2, hi(B));
    // The final shift by 15 turns the low 15 bits of q1 into the rounding tail. As in the other
    // divisions, exact correction is needed only when the bits under the top one of that tail are
    // close to zero.
    if ((q1 & 0x3FFF) <= 4) {
        u192 rem2 = sub192({rem.w1, rem.w2, 0}, mul128x64(B, q1));
        while (neg192(rem2)) {
            --q1;
            rem2 = add192(rem2, bw);
        }
        q1 |= (rem2.w0 | rem2.w1 | rem2.w2) != 0;
    }
    u64 z0, z1, z2;
    shr_extra128(q0, q1, 0, 15, z0, z1, z2);
    return fp128_round_pack(sign, z_exp, z0, z1, z2);
}

// ---- remainder ----
// The remainder is exact, so reducing the dividend exactly in chunks of
// quotient bits gives the same result as any estimate-and-correct scheme.
// x = A * 2^d and y (both below 2^66); yields x mod y and the quotient's
// lowest bit.
static u128 reduce_small(u128 A, int d, u128 y, bool& odd) {
    // Takes off the multiple of y already in A, so that r < y holds before the first chunk.
    u128 r = A % y;
    odd = ((A / y) & 1) != 0;
    while (d > 0) {
        // r is below 2^66, so 62 more bits still fit in 128.
        int k = d < 62 ? d : 62;
        u128 t = r << k;
        // Only the last chunk decides the parity, since quotient bits from earlier chunks are
        // shifted up by k. For A = 5, d = 2, y = 3: 5 leaves 2, then 8 / 3 = 2 leaves 2, matching
        // 20 = 6 * 3 + 2 with an even quotient.
        odd = ((t / y) & 1) != 0;
        r = t % y;
        d -= k;
    }
    return r;
}

// Chooses the remainder of smaller magnitude, ties to the even quotient.
// Returns the magnitude and flips *neg when the chosen remainder is r - y.
static u128 pick_nearest(u128 r, u128 y, bool odd, bool& neg) {
    u128 alt = y - r;
    // For 6 rem 4, r = 2 and alt = 2 tie; the quotient 1 is odd, so it becomes 2 and the result is
    // -2.
    if (alt < r || (alt == r && odd)) {
        neg = true;
        return alt;
    }
    neg = false;
    return r;
}

fp32 fp32_rem(fp32 a, fp32 b) {
    int a_exp = f32_exp(a), b_exp = f32_exp(b);
    u32 a_sig = f32_frac(a), b_sig = f32_frac(b);
    int a_sign = f32_sign(a);
    if (a_exp == 0xFF) {
        if (a_sig || (b_exp == 0xFF && b_sig)) return fp32_propagate_nan(a, b);
        fp_raise_flags(fp_flag_invalid);
        return f32_default_nan;
    }
    if (b_exp == 0xFF) return b_sig ? fp32_propagate_nan(a, b) : a;
    if (b_exp == 0) {
        if (b_sig == 0) {
            fp_raise_flags(fp_flag_invalid);
            return f32_default_nan;
        }
        f32_norm_subnormal(b_sig, b_exp, b_sig);
    }
    if (a_exp == 0) {
        if (a_sig == 0) return a;
        f32_norm_subnormal(a_sig, a_exp, a_sig);
    }
    int d = a_exp - b_exp;
    // At least two exponents lower, |a| is under half of |b|, so the nearest quotient is 0 and a
    // is the exact remainder.
    if (d < -1) return a;
    u128 A = a_sig | 0x00800000, B = b_sig | 0x00800000;
    // d = -1: work one bit finer, at a's scale.
    u128 y = d < 0 ? B << 1 : B;
    int scale = d < 0 ? a_exp : b_exp;
    bool odd = false, neg = false;
    u128 r = reduce_small(A, d < 0 ? 0 : d, y, odd);
    r = pick_nearest(r, y, odd, neg);
    if (r == 0) return f32_pack(a_sign, 0, 0);
    // For 5 rem 3, d = 1 and r = 0x800000 against y = 0xC00000; the nearer choice is 0x400000 with
    // neg set. At scale 0x80 that is 1, and the flipped sign gives -1.
    return f32_norm_round_pack(a_sign ^ neg, scale - 1, static_cast<u32>(r) << 7);
}

fp64 fp64_rem(fp64 a, fp64 b) {
    int a_exp = f64_exp(a), b_exp = f64_exp(b);
    u64 a_sig = f64_frac(a), b_sig = f64_frac(b);
    int a_sign = f64_sign(a);
    if (a_exp == 0x7FF) {
        if (a_sig || (b_exp == 0x7FF && b_sig)) return fp64_propagate_nan(a, b);
        fp_raise_flags(fp_flag_invalid);
        return f64_default_nan;
    }
    if (b_exp == 0x7FF) return b_sig ? fp64_propagate_nan(a, b) : a;
    if (b_exp == 0) {
        if (b_sig == 0) {
            fp_raise_flags(fp_flag_invalid);
            return f64_default_nan;
        }
        f64_norm_subnormal(b_sig, b_exp, b_sig);
    }
    if (a_exp == 0) {
        if (a_sig == 0) return a;
        f64_norm_subnormal(a_sig, a_exp, a_sig);
    }
    int d = a_exp - b_exp;
    if (d < -1) return a;
    u128 A = a_sig | 0x0010000000000000ull, B = b_sig | 0x0010000000000000ull;
    u128 y = d < 0 ? B << 1 : B;
    int scale = d < 0 ? a_exp : b_exp;
    bool odd = false, neg = false;
    u128 r = reduce_small(A, d < 0 ? 0 : d, y, odd);
    r = pick_nearest(r, y, odd, neg);
    if (r == 0) return f64_pack(a_sign, 0, 0);
    return f64_norm_round_pack(a_sign ^ neg, scale - 1, static_cast<u64>(r) << 10);
}

fp80 fp80_rem(fp80 a, fp80 b) {
    int a_exp = f80_exp(a), b_exp = f80_exp(b);
    u64 a_sig = a.significand, b_sig = b.significand;
    int a_sign = f80_sign(a);
    if (a_exp == 0x7FFF) {
        if (static_cast<u64>(a_sig << 1) || (b_exp == 0x7FFF && static_cast<u64>(b_sig << 1)))
            return fp80_propagate_nan(a, b);
        fp_raise_flags(fp_flag_invalid);
        return f80_default_nan;
    }
    if (b_exp == 0x7FFF) return static_cast<u64>(b_sig << 1) ? fp80_propagate_nan(a, b) : a;
    if (b_exp == 0) {
        if (b_sig == 0) {
            fp_raise_flags(fp_flag_invalid);
            return f80_default_nan;
        }
        f80_norm_subnormal(b_sig, b_exp, b_sig);
    }
    if (a_exp == 0) {
        if (a_sig == 0) return a;
        f80_norm_subnormal(a_sig, a_exp, a_sig);
    }
    b_sig |= top_bit;
    int d = a_exp - b_exp;
    if (d < -1) return a;
    // Doubling can take y to 65 bits, so it is widened first.
    u128 y = d < 0 ? static_cast<u128>(b_sig) << 1 : b_sig;
    int scale = d < 0 ? a_exp : b_exp;
    bool odd = false, neg = false;
    u128 r = reduce_small(a_sig, d < 0 ? 0 : d, y, odd);
    r = pick_nearest(r, y, odd, neg);
    if (r == 0) return f80_pack(a_sign, 0, 0);
    // The scale needs no decrement, unlike in fp32_rem and fp64_rem, because the integer bit is
    // stored. r is at most half of y, so it fits 64 bits even when y was doubled.
    return fp80_norm_round_pack(80, a_sign ^ neg, scale, static_cast<u64>(r), 0);
}

fp128 fp128_rem(fp128 a, fp128 b) {
    int a_exp = f128_exp(a), b_exp = f128_exp(b);
    u64 a0 = f128_frac0(a), a1 = a.low, b0 = f128_frac0(b), b1 = b.low;
    int a_sign = f128_sign(a);
    if (a_exp == 0x7FFF) {
        if ((a0 | a1) || (b_exp == 0x7FFF && (b0 | b1))) return fp128_propagate_nan(a, b);
        fp_raise_flags(fp_flag_invalid);
        return f128_default_nan;
    }
    if (b_exp == 0x7FFF) return (b0 | b1) ? fp128_propagate_nan(a, b) : a;
    if (b_exp == 0) {
        if ((b0 | b1) == 0) {
            fp_raise_flags(fp_flag_invalid);
            return f128_default_nan;
        }
        fp128_normalised n = fp128_norm_subnormal(b0, b1);
        b_exp = n.exp, b0 = n.sig0, b1 = n.sig1;
    }
    if (a_exp == 0) {
        if ((a0 | a1) == 0) return a;
        fp128_normalised n = fp128_norm_subnormal(a0, a1);
        a_exp = n.exp, a0 = n.sig0, a1 = n.sig1;
    }
    int d = a_exp - b_exp;
    if (d < -1) return a;
    // Working layout: y (B, or 2B when d = -1) is B shifted left by 15, its
    // top bit at bit 127 as the estimate needs; A is shifted alike, one bit
    // less when d = -1.
    int a_shift = d < 0 ? 14 : 15;
    u128 A = join(a0 | 0x0001000000000000ull, a1) << a_shift;
    u128 y = join(b0 | 0x0001000000000000ull, b1) << 15;
    int scale = d < 0 ? a_exp : b_exp;
    bool odd = false;
    u128 r = A;
    // y has its top bit set, so A is below 2y and one subtraction is enough.
    if (r >= y) {
        r -= y;
        odd = true;
    }
    // Each chunk brings in up to 61 quotient bits: estimate from the top
    // words, take a safety margin off, then correct upward exactly.
    u192 yw{0, hi(y), lo(y)};
    while (d > 0) {
        int k = d < 61 ? d : 61;
        u192 t{static_cast<u64>(r >> (128 - k)), hi(r << k), lo(r << k)};
        // t < y * 2^k, so its top 128 bits divided by y's top word fit 64 bits.
        u64 q = fp_quotient_estimate(t.w0, t.w1, hi(y));
        // The estimate must not exceed the true quotient, as ge192 compares unsigned and a t below
        // zero would look huge to it. The loop then adds back the few multiples of y given up.
        q = q > 4 ? q - 4 : 0;
        t = sub192(t, mul128x64(y, q));
        while (ge192(t, yw)) {
            t = sub192(t, yw);
            ++q;
        }
        r = join(t.w1, t.w2);
        odd = (q & 1) != 0;
        d -= k;
    }
    bool neg;
    r = pick_nearest(r, y, odd, neg);
    if (r == 0) return f128_pack(a_sign, 0, 0, 0);
    // a_shift is taken back out of the exponent, and the further 1 allows for the integer bit's
    // carry.
    return f128_norm_round_pack(a_sign ^ neg, scale - 1 - a_shift, hi(r), lo(r));
}
