// Square root: table-driven 32-bit first estimate, widened by the quotient
// estimate, then corrected against the exact remainder.
#include "cpu/softfloat/internal.h"

using namespace sf;

// Every format's square root takes the same path: special operands leave early, fp_root_estimate
// supplies a 32-bit root, and a Newton step built on the quotient estimate widens it. When the low
// bits fall just above a rounding boundary, the exact remainder decides: the root steps down while
// the remainder is negative, and what is left over sets a sticky low bit. The parity of the biased
// exponent must select the same scaling in the estimate and in the radicand A. fp80 and fp128
// build a two-word root, z0 and then z1, through shared helpers.
const std::uint16_t sqrt_estimate_odd[16] = {4,   34,   93,   177,  285,  415,  566,  736,
                                             924, 1128, 1349, 1585, 1835, 2098, 2374, 2663};
const std::uint16_t sqrt_estimate_even[16] = {2605, 2223, 1882, 1577, 1306, 1065, 854, 670,
                                              512,  377,  265,  175,  104,  52,   18,  2};

// Bit 31 of a must be set; the index is the four bits below it. An odd exponent halves the
// radicand: for 1.0, exponent 0x7F with a = 0x80000000 returns 0x80000000.
std::uint32_t fp_root_estimate(int exponent, std::uint32_t a) {
    int index = (a >> 27) & 15;
    u32 z;
    if (exponent & 1) {
        z = 0x4000 + (a >> 17) - sqrt_estimate_odd[index];
        z = ((a / z) << 14) + (z << 15);
        a >>= 1;
    } else {
        z = 0x8000 + (a >> 17) - sqrt_estimate_even[index];
        z = a / z + z;
        // 0x20000 << 15 would wrap to 0, hence the cap. For a = 0xFFFFFFFF, z reaches 0x20000, is
        // capped at 0xFFFF8000 and, being below a, leads to a return of 0xFFFFFFFF.
        z = (z >= 0x20000) ? 0xFFFF8000u : (z << 15);
        if (z <= a) return (a >> 1) | (a & 0x80000000u);
    }
    // Newton step, the mean of z and a * 2^32 / z; the 64-bit dividend keeps the bits shifted up.
    return static_cast<u32>((static_cast<u64>(a) << 31) / z) + (z >> 1);
}

static bool negative(u128 v) { return (hi(v) & top_bit) != 0; }

fp32 fp32_sqrt(fp32 a) {
    int exp = f32_exp(a), sign = f32_sign(a);
    u32 sig = f32_frac(a);
    if (exp == 0xFF) {
        if (sig) return fp32_propagate_nan(a, 0);
        // Negative infinity falls through to the sign test and is invalid.
        if (!sign) return a;
    }
    if (sign) {
        if ((exp | sig) == 0) return a;
        fp_raise_flags(fp_flag_invalid);
        return f32_default_nan;
    }
    if (exp == 0) {
        if (sig == 0) return 0;
        f32_norm_subnormal(sig, exp, sig);
    }
    // One below the result's biased exponent: 1.0 gives 0x7E, and packing makes up the one. The
    // right shift rounds down, matching the parity scaling.
    int z_exp = ((exp - 0x7F) >> 1) + 0x7E;
    u32 A = (sig | 0x00800000) << 8;
    u32 z = fp_root_estimate(exp, A) + 2;
    // The final shift and rounding put the boundaries at multiples of 0x80 in z. Just above one,
    // the estimate may have crossed it, so the remainder must decide.
    if ((z & 0x7F) <= 5) {
        if (z < 2) return fp32_round_pack(0, static_cast<i16>(z_exp), 0x7FFFFFFF);
        A >>= exp & 1;
        i64 rem = static_cast<i64>((static_cast<u64>(A) << 32) - static_cast<u64>(z) * z);
        while (rem < 0) {
            --z;
            // z^2 shrinks by 2z + 1, with z already lowered, so the remainder grows by that much
            // without a new multiplication.
            rem += (static_cast<i64>(z) << 1) | 1;
        }
        z |= (rem != 0);
    }
    return fp32_round_pack(0, static_cast<i16>(z_exp), shr_jam32(z, 1));
}

fp64 fp64_sqrt(fp64 a) {
    int exp = f64_exp(a), sign = f64_sign(a);
    u64 sig = f64_frac(a);
    if (exp == 0x7FF) {
        if (sig) return fp64_propagate_nan(a, a);
        if (!sign) return a;
    }
    if (sign) {
        if ((exp | sig) == 0) return a;
        fp_raise_flags(fp_flag_invalid);
        return f64_default_nan;
    }
    if (exp == 0) {
        if (sig == 0) return 0;
        f64_norm_subnormal(sig, exp, sig);
    }
    int z_exp = ((exp - 0x3FF) >> 1) + 0x3FE;
    sig |= 0x0010000000000000ull;
    u64 z32 = fp_root_estimate(exp, static_cast<u32>(sig >> 21));
    u64 A = sig << (9 - (exp & 1));
    // Newton step from the root z32 << 31: half of it is z32 << 30, and dividing by twice it gives
    // the other half. For 1.0 both are 2^61, and z is 2^62.
    u64 z = fp_quotient_estimate(A, 0, z32 << 32) + (z32 << 30);
    if ((z & 0x1FF) <= 5) {
        u128 rem = join(A, 0) - static_cast<u128>(z) * z;
        while (negative(rem)) {
            --z;
            rem += (static_cast<u128>(z) << 1) | 1;
        }
        z |= (rem != 0);
    }
    return fp64_round_pack(0, static_cast<i16>(z_exp), z);
}

// Second root word shared by fp80 and fp128: refines z1 against the
// 192-bit remainder when it lies within 5 of a rounding boundary.
static u64 refine_low_word(u64 rem_low, u64 D, u64 z1) {
    // An exact root begins at 1, finds the remainder negative and steps back to 0 with no sticky
    // bit.
    if (z1 == 0) z1 = 1;
    // rem = rem_low:0:0 - D*z1 (upper two words) - z1*z1 (lower two words),
    // held as up = words 0-1 and w2 = word 2.
    u128 zz = static_cast<u128>(z1) * z1;
    u128 up = join(rem_low, 0) - static_cast<u128>(D) * z1;
    u64 w2 = 0 - lo(zz);
    // Subtracting lo(zz) from a zero word borrows from the words above unless lo(zz) is 0.
    up -= static_cast<u128>(hi(zz)) + (lo(zz) != 0);
    while (hi(up) & top_bit) {
        --z1;
        // add D:(2 z1 + 1) into words 1-2
        u64 t2 = (z1 << 1) | 1;
        u64 n2 = w2 + t2;
        // D is even, so its low bit has room for the bit that 2 * z1 pushes out of its word; n2 <
        // w2 is the carry.
        up += static_cast<u128>(D | (z1 >> 63)) + (n2 < w2);
        w2 = n2;
    }
    return z1 | (up != 0 || w2 != 0);
}

// First root word: z0 from the 32-bit estimate, corrected so that
// rem = A - z0^2 is not negative. Returns D = 2 z0 and the remainder.
static void first_root_word(u128 A, u32 z32, u64& z0, u64& D, u128& rem) {
    z0 = fp_quotient_estimate(hi(A), lo(A), static_cast<u64>(z32) << 32) + (static_cast<u64>(z32) << 30);
    D = z0 << 1;
    rem = A - static_cast<u128>(z0) * z0;
    while (negative(rem)) {
        --z0;
        D -= 2;
        rem += join(z0 >> 63, D | 1);
    }
}

fp80 fp80_sqrt(fp80 a) {
    int exp = f80_exp(a), sign = f80_sign(a);
    u64 sig = a.significand;
    if (exp == 0x7FFF) {
        if (static_cast<u64>(sig << 1)) return fp80_propagate_nan(a, a);
        if (!sign) return a;
    }
    // A significand of 0 is a zero whatever the exponent.
    if (sig == 0 && exp != 0x7FFF) return a;
    if (sign) {
        fp_raise_flags(fp_flag_invalid);
        return f80_default_nan;
    }
    // The estimate needs the top bit set: subnormals, pseudo-denormals and
    // unnormals are normalised, keeping their value.
    if (exp == 0 || !(sig & top_bit)) {
        int shift = clz64(sig);
        sig <<= shift;
        // Exponent field 0 has the scale of field 1. The result may be negative, and exp & 1 still
        // reads its parity.
        exp = (exp ? exp : 1) - shift;
    }
    int z_exp = ((exp - 0x3FFF) >> 1) + 0x3FFF;
    u32 z32 = fp_root_estimate(exp, static_cast<u32>(sig >> 32));
    // Only zero bits are shifted out. For 1.0, A is 2^124, z0 is 2^62 and D is 2^63, already the
    // significand to pack.
    u128 A = join(sig, 0) >> (2 + (exp & 1));
    u64 z0, D;
    u128 rem;
    first_root_word(A, z32, z0, D, rem);
    u64 z1 = fp_quotient_estimate(lo(rem), 0, D);
    if ((z1 & 0x3FFFFFFFFFFFFFFFull) <= 5) z1 = refine_low_word(lo(rem), D, z1);
    return fp80_round_pack(fp_x80_precision, 0, z_exp, D | (z1 >> 63), z1 << 1);
}

fp128 fp128_sqrt(fp128 a) {
    int exp = f128_exp(a), sign = f128_sign(a);
    u64 s0 = f128_frac0(a), s1 = a.low;
    if (exp == 0x7FFF) {
        if (s0 | s1) return fp128_propagate_nan(a, a);
        if (!sign) return a;
    }
    if (sign) {
        if ((exp | s0 | s1) == 0) return a;
        fp_raise_flags(fp_flag_invalid);
        return f128_default_nan;
    }
    if (exp == 0) {
        if ((s0 | s1) == 0) return fp128{0, 0};
        fp128_normalised n = fp128_norm_subnormal(s0, s1);
        exp = n.exp, s0 = n.sig0, s1 = n.sig1;
    }
    int z_exp = ((exp - 0x3FFF) >> 1) + 0x3FFE;
    s0 |= 0x0001000000000000ull;
    u32 z32 = fp_root_estimate(exp, static_cast<u32>(s0 >> 17));
    u128 A = join(s0, s1) << (13 - (exp & 1));
    u64 z0, D;
    u128 rem;
    first_root_word(A, z32, z0, D, rem);
    u64 z1 = fp_quotient_estimate(lo(rem), 0, D);
    // The shift by 14 below discards these bits, so the boundaries are multiples of 0x2000.
    if ((z1 & 0x1FFF) <= 5) z1 = refine_low_word(lo(rem), D, z1);
    u64 r0, r1, r2;
    shr_extra128(z0, z1, 0, 14, r0, r1, r2);
    return fp128_round_pack(0, z_exp, r0, r1, r2);
}
