// Addition, subtraction and multiplication.
#include "cpu/softfloat/internal.h"

using namespace sf;

// ---- fp32 ----

fp32 fp32_add_magnitudes(fp32 a, fp32 b, int sign) {
    // The fraction moves up 6 bits, which puts the integer bit at bit 29 (0x20000000). That leaves
    // bit 30 for the carry of the sum and the low 6 bits for rounding.
    int a_exp = f32_exp(a), b_exp = f32_exp(b);
    u32 a_sig = f32_frac(a) << 6, b_sig = f32_frac(b) << 6;
    int d = a_exp - b_exp;
    int z_exp;
    if (d > 0) {
        // The larger exponent is tested first: b's exponent is smaller here, so b can be neither
        // NaN nor infinity. An infinite a already carries the result sign and is returned as it
        // is.
        if (a_exp == 0xFF) return a_sig ? fp32_propagate_nan(a, b) : a;
        // A subnormal has no integer bit but the weight of exponent 1, so it gets no OR and is
        // shifted one place less than the exponents suggest.
        if (b_exp == 0)
            --d;
        else
            b_sig |= 0x20000000;
        // Bits shifted out are jammed into the lowest bit. Without that, rounding could take an
        // inexact sum for an exact one or for a tie.
        b_sig = shr_jam32(b_sig, d);
        a_sig |= 0x20000000;
        z_exp = a_exp;
    } else if (d < 0) {
        // Infinity is built from sign and not copied from b, because fp32_sub comes here with
        // operands of opposite sign and b's own sign would be wrong.
        if (b_exp == 0xFF) return b_sig ? fp32_propagate_nan(a, b) : f32_pack(sign, 0xFF, 0);
        if (a_exp == 0)
            ++d;
        else
            a_sig |= 0x20000000;
        a_sig = shr_jam32(a_sig, -d);
        b_sig |= 0x20000000;
        z_exp = b_exp;
    } else {
        if (a_exp == 0xFF) return (a_sig | b_sig) ? fp32_propagate_nan(a, b) : a;
        // Two subnormals add exactly, with no rounding. A carry out of the fraction lands in the
        // exponent field and gives the right normal number: 0x400000 + 0x400000 = 0x800000, which
        // is exponent 1 with fraction 0.
        if (a_exp == 0) return f32_pack(sign, 0, (a_sig + b_sig) >> 6);
        // 0x40000000 is both integer bits added at once. The fractions add less than that again,
        // so the leading bit is already at bit 30 and no normalising is needed.
        return fp32_round_pack(sign, static_cast<i16>(a_exp), 0x40000000 + a_sig + b_sig);
    }
    // One exponent lower with the sum doubled, undone when the sum is large.
    u32 z = (a_sig + b_sig) << 1;
    --z_exp;
    // For 1.5 + 0.75 the parts are 0x30000000 and 0x18000000. Their sum 0x48000000 doubles to
    // 0x90000000, so the undoubled sum is kept with exponent 127. The integer bit at bit 30 adds
    // one to the exponent when packed, giving 1.125 * 2 = 2.25.
    if (z & 0x80000000u) {
        z = a_sig + b_sig;
        ++z_exp;
    }
    return fp32_round_pack(sign, static_cast<i16>(z_exp), z);
}

// Works out |a| - |b|, where sign is the sign of the result if a is larger; it is flipped if b is.
// The fractions move up 7 bits, one more than for addition, since a difference cannot carry and
// the integer bit may sit at bit 30.
fp32 fp32_sub_magnitudes(fp32 a, fp32 b, int sign) {
    int a_exp = f32_exp(a), b_exp = f32_exp(b);
    u32 a_sig = f32_frac(a) << 7, b_sig = f32_frac(b) << 7;
    int d = a_exp - b_exp;
    if (d == 0) {
        if (a_exp == 0xFF) {
            if (a_sig | b_sig) return fp32_propagate_nan(a, b);
            // Infinity minus infinity has no value, so it raises invalid and gives the default
            // NaN.
            fp_raise_flags(fp_flag_invalid);
            return f32_default_nan;
        }
        // With equal exponents the integer bits would cancel, so they are left out. Two subnormals
        // take exponent 1, their real weight, so that the exponent passed on below is right.
        if (a_exp == 0) a_exp = b_exp = 1;
        // An exact zero difference is +0, except when rounding down, where it is -0. It has to be
        // caught here because normalising needs a non-zero significand.
        if (a_sig == b_sig) return f32_pack(fp_rounding_mode == fp_round_down, 0, 0);
    } else if (d < 0) {
        if (b_exp == 0xFF) return b_sig ? fp32_propagate_nan(a, b) : f32_pack(sign ^ 1, 0xFF, 0);
        if (a_exp == 0)
            ++d;
        else
            a_sig |= 0x40000000;
        a_sig = shr_jam32(a_sig, -d);
        b_sig |= 0x40000000;
    } else {
        if (a_exp == 0xFF) return a_sig ? fp32_propagate_nan(a, b) : a;
        if (b_exp == 0)
            --d;
        else
            b_sig |= 0x40000000;
        b_sig = shr_jam32(b_sig, d);
        a_sig |= 0x40000000;
    }
    // The exponent goes in one lower because packing adds the integer bit to it. For 1.5 - 1.0 the
    // difference is 0x20000000 with exponent 126; normalising gives 0x40000000 with 125, which
    // packs as exponent 126, or 0.5.
    if (a_sig > b_sig) return f32_norm_round_pack(sign, a_exp - 1, a_sig - b_sig);
    return f32_norm_round_pack(sign ^ 1, b_exp - 1, b_sig - a_sig);
}

// Equal signs add magnitudes and unlike signs subtract them. The sign passed down is a's, which
// the subtraction flips when b turns out larger.
fp32 fp32_add(fp32 a, fp32 b) {
    int sa = f32_sign(a);
    return sa == f32_sign(b) ? fp32_add_magnitudes(a, b, sa) : fp32_sub_magnitudes(a, b, sa);
}

// The choice is the reverse of fp32_add, so b's sign need not be changed first and a NaN operand
// reaches the propagation code with its sign intact.
fp32 fp32_sub(fp32 a, fp32 b) {
    int sa = f32_sign(a);
    return sa == f32_sign(b) ? fp32_sub_magnitudes(a, b, sa) : fp32_add_magnitudes(a, b, sa);
}

fp32 fp32_mul(fp32 a, fp32 b) {
    int a_exp = f32_exp(a), b_exp = f32_exp(b);
    u32 a_sig = f32_frac(a), b_sig = f32_frac(b);
    int sign = f32_sign(a) ^ f32_sign(b);
    if (a_exp == 0xFF) {
        // b's fraction counts as a NaN mark only together with an exponent of 0xFF; otherwise it
        // is an ordinary number.
        if (a_sig || (b_exp == 0xFF && b_sig)) return fp32_propagate_nan(a, b);
        // Infinity times zero is invalid. Exponent and fraction must both be zero, since a
        // subnormal b still gives infinity.
        if ((b_exp | b_sig) == 0) {
            fp_raise_flags(fp_flag_invalid);
            return f32_default_nan;
        }
        return f32_pack(sign, 0xFF, 0);
    }
    if (b_exp == 0xFF) {
        if (b_sig) return fp32_propagate_nan(a, b);
        if ((a_exp | a_sig) == 0) {
            fp_raise_flags(fp_flag_invalid);
            return f32_default_nan;
        }
        return f32_pack(sign, 0xFF, 0);
    }
    if (a_exp == 0) {
        if (a_sig == 0) return f32_pack(sign, 0, 0);
        // Shifts the fraction up until its leading bit is in the integer position and lowers the
        // exponent to match, so the product below can treat the operand as a normal number.
        f32_norm_subnormal(a_sig, a_exp, a_sig);
    }
    if (b_exp == 0) {
        if (b_sig == 0) return f32_pack(sign, 0, 0);
        f32_norm_subnormal(b_sig, b_exp, b_sig);
    }
    // Both exponents contain the bias, so one bias of 127 is taken off the sum.
    int z_exp = a_exp + b_exp - 0x7F;
    // The integer bits go to bits 30 and 31, so the product's leading bit is 61 or 62, which is
    // bit 29 or 30 of the high word.
    u64 p = static_cast<u64>((a_sig | 0x00800000) << 7) * ((b_sig | 0x00800000) << 8);
    // The low word is reduced to a single sticky bit: rounding needs to know that something was
    // there, not what.
    u32 z = static_cast<u32>(p >> 32) | (static_cast<u32>(p) != 0);
    // A product below 2 has its leading bit one place low. For 1.0 * 1.0, z is 0x20000000 with
    // exponent 127; it becomes 0x40000000 with 126, and packing brings the exponent back to 127.
    if (!(z & 0x40000000)) {
        z <<= 1;
        --z_exp;
    }
    return fp32_round_pack(sign, static_cast<i16>(z_exp), z);
}

// ---- fp64 ----

fp64 fp64_add_magnitudes(fp64 a, fp64 b, int sign) {
    // The double fraction has 52 bits, so a shift of 9 puts its integer bit at bit 61, again with
    // one bit of room for the carry below bit 63.
    constexpr u64 one = 0x2000000000000000ull;
    int a_exp = f64_exp(a), b_exp = f64_exp(b);
    u64 a_sig = f64_frac(a) << 9, b_sig = f64_frac(b) << 9;
    int d = a_exp - b_exp;
    int z_exp;
    if (d > 0) {
        if (a_exp == 0x7FF) return a_sig ? fp64_propagate_nan(a, b) : a;
        if (b_exp == 0)
            --d;
        else
            b_sig |= one;
        b_sig = shr_jam64(b_sig, d);
        a_sig |= one;
        z_exp = a_exp;
    } else if (d < 0) {
        if (b_exp == 0x7FF) return b_sig ? fp64_propagate_nan(a, b) : f64_pack(sign, 0x7FF, 0);
        if (a_exp == 0)
            ++d;
        else
            a_sig |= one;
        a_sig = shr_jam64(a_sig, -d);
        b_sig |= one;
        z_exp = b_exp;
    } else {
        if (a_exp == 0x7FF) return (a_sig | b_sig) ? fp64_propagate_nan(a, b) : a;
        if (a_exp == 0) return f64_pack(sign, 0, (a_sig + b_sig) >> 9);
        return fp64_round_pack(sign, static_cast<i16>(a_exp), 2 * one + a_sig + b_sig);
    }
    u64 z = (a_sig + b_sig) << 1;
    --z_exp;
    // The top bit of the doubled sum shows that the operands added up to 2 or more. The plain sum
    // then has its leading bit at bit 62, where rounding expects it.
    if (z & top_bit) {
        z = a_sig + b_sig;
        ++z_exp;
    }
    return fp64_round_pack(sign, static_cast<i16>(z_exp), z);
}

fp64 fp64_sub_magnitudes(fp64 a, fp64 b, int sign) {
    // Bit 62 is the integer bit after the shift by 10. The alignment shift must come after the
    // integer bit is put in, or that bit would keep its old weight.
    constexpr u64 one = 0x4000000000000000ull;
    int a_exp = f64_exp(a), b_exp = f64_exp(b);
    u64 a_sig = f64_frac(a) << 10, b_sig = f64_frac(b) << 10;
    int d = a_exp - b_exp;
    if (d == 0) {
        if (a_exp == 0x7FF) {
            if (a_sig | b_sig) return fp64_propagate_nan(a, b);
            fp_raise_flags(fp_flag_invalid);
            return f64_default_nan;
        }
        if (a_exp == 0) a_exp = b_exp = 1;
        if (a_sig == b_sig) return f64_pack(fp_rounding_mode == fp_round_down, 0, 0);
    } else if (d < 0) {
        if (b_exp == 0x7FF) return b_sig ? fp64_propagate_nan(a, b) : f64_pack(sign ^ 1, 0x7FF, 0);
        if (a_exp == 0)
            ++d;
        else
            a_sig |= one;
        a_sig = shr_jam64(a_sig, -d);
        b_sig |= one;
    } else {
        if (a_exp == 0x7FF) return a_sig ? fp64_propagate_nan(a, b) : a;
        if (b_exp == 0)
            --d;
        else
            b_sig |= one;
        b_sig = shr_jam64(b_sig, d);
        a_sig |= one;
    }
    // The operands cannot be equal here: the equal-exponent case has returned already, and
    // otherwise the larger operand has an integer bit that the smaller one lacks or has had
    // shifted down.
    if (a_sig > b_sig) return f64_norm_round_pack(sign, a_exp - 1, a_sig - b_sig);
    return f64_norm_round_pack(sign ^ 1, b_exp - 1, b_sig - a_sig);
}

fp64 fp64_add(fp64 a, fp64 b) {
    int sa = f64_sign(a);
    return sa == f64_sign(b) ? fp64_add_magnitudes(a, b, sa) : fp64_sub_magnitudes(a, b, sa);
}

fp64 fp64_sub(fp64 a, fp64 b) {
    int sa = f64_sign(a);
    return sa == f64_sign(b) ? fp64_sub_magnitudes(a, b, sa) : fp64_add_magnitudes(a, b, sa);
}

fp64 fp64_mul(fp64 a, fp64 b) {
    int a_exp = f64_exp(a), b_exp = f64_exp(b);
    u64 a_sig = f64_frac(a), b_sig = f64_frac(b);
    int sign = f64_sign(a) ^ f64_sign(b);
    if (a_exp == 0x7FF) {
        if (a_sig || (b_exp == 0x7FF && b_sig)) return fp64_propagate_nan(a, b);
        if ((b_exp | b_sig) == 0) {
            fp_raise_flags(fp_flag_invalid);
            return f64_default_nan;
        }
        return f64_pack(sign, 0x7FF, 0);
    }
    if (b_exp == 0x7FF) {
        if (b_sig) return fp64_propagate_nan(a, b);
        if ((a_exp | a_sig) == 0) {
            fp_raise_flags(fp_flag_invalid);
            return f64_default_nan;
        }
        return f64_pack(sign, 0x7FF, 0);
    }
    if (a_exp == 0) {
        if (a_sig == 0) return f64_pack(sign, 0, 0);
        f64_norm_subnormal(a_sig, a_exp, a_sig);
    }
    if (b_exp == 0) {
        if (b_sig == 0) return f64_pack(sign, 0, 0);
        f64_norm_subnormal(b_sig, b_exp, b_sig);
    }
    constexpr u64 one = 0x0010000000000000ull;
    int z_exp = a_exp + b_exp - 0x3FF;
    // Shifts of 10 and 11 put the integer bits at bits 62 and 63, so the high half of the product
    // has its leading bit at 61 or 62.
    u128 p = static_cast<u128>((a_sig | one) << 10) * ((b_sig | one) << 11);
    u64 z = hi(p) | (lo(p) != 0);
    if (!(z & 0x4000000000000000ull)) {
        z <<= 1;
        --z_exp;
    }
    return fp64_round_pack(sign, static_cast<i16>(z_exp), z);
}

// ---- fp80 ----
// Significands enter as stored: the integer bit of a non-zero exponent is
// not checked, and an exponent of 0 is weighted as 1.

fp80 fp80_add_magnitudes(fp80 a, fp80 b, int sign) {
    int a_exp = f80_exp(a), b_exp = f80_exp(b);
    u64 a_sig = a.significand, b_sig = b.significand;
    int d = a_exp - b_exp;
    int z_exp;
    u64 z0, z1 = 0;
    if (d > 0) {
        // The left shift drops the explicit integer bit, so an infinity is told from a NaN by its
        // fraction alone.
        if (a_exp == 0x7FFF) return static_cast<u64>(a_sig << 1) ? fp80_propagate_nan(a, b) : a;
        if (b_exp == 0) --d;
        // One operand at most is shifted, so what falls out into z1 is also the low word of the
        // sum and needs no addition of its own.
        shr_extra64(b_sig, 0, d, b_sig, z1);
        z_exp = a_exp;
    } else if (d < 0) {
        if (b_exp == 0x7FFF)
            return static_cast<u64>(b_sig << 1) ? fp80_propagate_nan(a, b) : f80_pack(sign, 0x7FFF, top_bit);
        if (a_exp == 0) ++d;
        shr_extra64(a_sig, 0, -d, a_sig, z1);
        z_exp = b_exp;
    } else {
        if (a_exp == 0x7FFF) return static_cast<u64>((a_sig | b_sig) << 1) ? fp80_propagate_nan(a, b) : a;
        z0 = a_sig + b_sig;
        if (a_exp == 0) {
            // A sum that did not wrap fits in 64 bits. It goes out with exponent 1, the weight of
            // exponent 0, and is normalised there if its integer bit is clear.
            if (z0 >= a_sig) return fp80_norm_round_pack(fp_x80_precision, sign, 1, z0, 0);
            // Two pseudo-denormals can carry out of 64 bits: keep that bit.
            z_exp = 1;
        } else {
            z_exp = a_exp;
        }
        // Two set integer bits carry out of the word, so the sum is moved down and the carry put
        // back at the top. For 1.0 + 1.0 the word wraps to 0, becomes 0x8000000000000000, and the
        // exponent rises from 0x3FFF to 0x4000.
        shr_extra64(z0, 0, 1, z0, z1);
        return fp80_round_pack(fp_x80_precision, sign, z_exp + 1, z0 | top_bit, z1);
    }
    z0 = a_sig + b_sig;
    // Bit 63 clear is taken as a carry out of 64 bits. A pseudo-denormal
    // against exponent 1 is not shifted and keeps its integer bit, so its
    // carry can leave bit 63 set: that one is seen in the wrap.
    if (!(z0 & top_bit) || z0 < a_sig) {
        // The bit leaving z0 goes to the top of z1, and what z1 held stays as a sticky bit, so
        // nothing is lost to rounding.
        shr_extra64(z0, z1, 1, z0, z1);
        z0 |= top_bit;
        ++z_exp;
    }
    return fp80_round_pack(fp_x80_precision, sign, z_exp, z0, z1);
}

fp80 fp80_sub_magnitudes(fp80 a, fp80 b, int sign) {
    int a_exp = f80_exp(a), b_exp = f80_exp(b);
    // A pseudo-denormal weighs as exponent 1 with its integer bit, so it
    // lines up with an exponent of 1 as equal exponents do: the difference
    // is packed from exponent 1, and equal operands give the zero of the mode.
    if (a_exp == 0 && (a.significand & top_bit)) a_exp = 1;
    if (b_exp == 0 && (b.significand & top_bit)) b_exp = 1;
    // The significands are widened with 64 zero bits below, which keep the bits shifted out in
    // alignment so that the subtraction borrows from them correctly.
    u128 A = join(a.significand, 0), B = join(b.significand, 0);
    int d = a_exp - b_exp;
    if (d == 0) {
        if (a_exp == 0x7FFF) {
            if (static_cast<u64>((a.significand | b.significand) << 1)) return fp80_propagate_nan(a, b);
            fp_raise_flags(fp_flag_invalid);
            return f80_default_nan;
        }
        if (a_exp == 0) a_exp = b_exp = 1;
        if (A == B) return f80_pack(fp_rounding_mode == fp_round_down, 0, 0);
    } else if (d < 0) {
        if (b_exp == 0x7FFF)
            return static_cast<u64>(b.significand << 1) ? fp80_propagate_nan(a, b)
                                                        : f80_pack(sign ^ 1, 0x7FFF, top_bit);
        // An exponent still 0 here belongs to a value without its integer bit, since
        // pseudo-denormals were moved to 1 above. It weighs as exponent 1, hence one shift less.
        if (a_exp == 0) ++d;
        A = shr_jam128(A, -d);
    } else {
        if (a_exp == 0x7FFF) return static_cast<u64>(a.significand << 1) ? fp80_propagate_nan(a, b) : a;
        if (b_exp == 0) --d;
        B = shr_jam128(B, d);
    }
    if (A > B) {
        u128 z = A - B;
        // The exponent is not lowered by one as in the narrower formats, because the integer bit
        // is stored and is not added into the exponent. 2.0 - 1.5 leaves 0x2000000000000000 in the
        // high word; two shifts left take exponent 0x4000 to 0x3FFE, which is 0.5.
        return fp80_norm_round_pack(fp_x80_precision, sign, a_exp, hi(z), lo(z));
    }
    u128 z = B - A;
    return fp80_norm_round_pack(fp_x80_precision, sign ^ 1, b_exp, hi(z), lo(z));
}

fp80 fp80_add(fp80 a, fp80 b) {
    int sa = f80_sign(a);
    return sa == f80_sign(b) ? fp80_add_magnitudes(a, b, sa) : fp80_sub_magnitudes(a, b, sa);
}

fp80 fp80_sub(fp80 a, fp80 b) {
    int sa = f80_sign(a);
    return sa == f80_sign(b) ? fp80_sub_magnitudes(a, b, sa) : fp80_add_magnitudes(a, b, sa);
}

fp80 fp80_mul(fp80 a, fp80 b) {
    int a_exp = f80_exp(a), b_exp = f80_exp(b);
    u64 a_sig = a.significand, b_sig = b.significand;
    int sign = f80_sign(a) ^ f80_sign(b);
    if (a_exp == 0x7FFF) {
        if (static_cast<u64>(a_sig << 1) || (b_exp == 0x7FFF && static_cast<u64>(b_sig << 1)))
            return fp80_propagate_nan(a, b);
        if (f80_is_zero(b)) {
            fp_raise_flags(fp_flag_invalid);
            return f80_default_nan;
        }
        return f80_pack(sign, 0x7FFF, top_bit);
    }
    if (b_exp == 0x7FFF) {
        if (static_cast<u64>(b_sig << 1)) return fp80_propagate_nan(a, b);
        if (f80_is_zero(a)) {
            fp_raise_flags(fp_flag_invalid);
            return f80_default_nan;
        }
        return f80_pack(sign, 0x7FFF, top_bit);
    }
    if (a_exp == 0) {
        if (a_sig == 0) return f80_pack(sign, 0, 0);
        f80_norm_subnormal(a_sig, a_exp, a_sig);
    }
    if (b_exp == 0) {
        if (b_sig == 0) return f80_pack(sign, 0, 0);
        f80_norm_subnormal(b_sig, b_exp, b_sig);
    }
    // This is one more than removing a bias of 0x3FFF gives, which suits a product of 2 or more.
    // For 1.0 * 1.0 it is 0x4000, and the shift below brings it back to 0x3FFF.
    int z_exp = a_exp + b_exp - 0x3FFE;
    u128 p = static_cast<u128>(a_sig) * b_sig;
    // Normalised operands need one shift at most. A product with an empty high half is passed on
    // unshifted.
    if (!(hi(p) & top_bit) && hi(p) != 0) {
        p <<= 1;
        --z_exp;
    }
    return fp80_round_pack(fp_x80_precision, sign, z_exp, hi(p), lo(p));
}

// ---- fp128 ----

constexpr u64 f128_one = 0x0001000000000000ull;

// The significands stay where they are stored, with the integer bit at bit 48 of the high word.
// The bits lost in alignment go to a third word, z2, that serves rounding.
fp128 fp128_add_magnitudes(fp128 a, fp128 b, int sign) {
    int a_exp = f128_exp(a), b_exp = f128_exp(b);
    u64 a0 = f128_frac0(a), a1 = a.low, b0 = f128_frac0(b), b1 = b.low;
    int d = a_exp - b_exp;
    int z_exp;
    u64 z2 = 0;
    if (d > 0) {
        if (a_exp == 0x7FFF) return (a0 | a1) ? fp128_propagate_nan(a, b) : a;
        if (b_exp == 0)
            --d;
        else
            b0 |= f128_one;
        shr_extra128(b0, b1, 0, d, b0, b1, z2);
        a0 |= f128_one;
        z_exp = a_exp;
    } else if (d < 0) {
        if (b_exp == 0x7FFF) return (b0 | b1) ? fp128_propagate_nan(a, b) : f128_pack(sign, 0x7FFF, 0, 0);
        if (a_exp == 0)
            ++d;
        else
            a0 |= f128_one;
        shr_extra128(a0, a1, 0, -d, a0, a1, z2);
        b0 |= f128_one;
        z_exp = b_exp;
    } else {
        if (a_exp == 0x7FFF) return (a0 | a1 | b0 | b1) ? fp128_propagate_nan(a, b) : a;
        u128 s = join(a0, a1) + join(b0, b1);
        if (a_exp == 0) return f128_pack(sign, 0, hi(s), lo(s));
        // Adds both integer bits at once, at bit 49 of the high word. The shift by one brings the
        // leading bit to bit 48, and packing adds it to the exponent, so a_exp goes in unraised.
        s += static_cast<u128>(2 * f128_one) << 64;
        u64 z0, z1;
        shr_extra128(hi(s), lo(s), 0, 1, z0, z1, z2);
        return fp128_round_pack(sign, a_exp, z0, z1, z2);
    }
    u128 s = join(a0, a1) + join(b0, b1);
    u64 z0 = hi(s), z1 = lo(s);
    // Lowered because packing adds the integer bit to the exponent; a sum of 2 or more takes it
    // back and shifts down one place.
    --z_exp;
    if (z0 >= 2 * f128_one) {
        ++z_exp;
        shr_extra128(z0, z1, z2, 1, z0, z1, z2);
    }
    return fp128_round_pack(sign, z_exp, z0, z1, z2);
}

fp128 fp128_sub_magnitudes(fp128 a, fp128 b, int sign) {
    constexpr u128 one = static_cast<u128>(0x4000000000000000ull) << 64;
    int a_exp = f128_exp(a), b_exp = f128_exp(b);
    u64 a0 = f128_frac0(a), a1 = a.low, b0 = f128_frac0(b), b1 = b.low;
    // The 14-bit shift puts the integer bit at bit 126 and leaves room below for the bits that
    // alignment moves down.
    u128 A = join(a0, a1) << 14, B = join(b0, b1) << 14;
    int d = a_exp - b_exp;
    if (d == 0) {
        if (a_exp == 0x7FFF) {
            if (a0 | a1 | b0 | b1) return fp128_propagate_nan(a, b);
            fp_raise_flags(fp_flag_invalid);
            return f128_default_nan;
        }
        if (a_exp == 0) a_exp = b_exp = 1;
        if (A == B) return f128_pack(fp_rounding_mode == fp_round_down, 0, 0, 0);
    } else if (d < 0) {
        if (b_exp == 0x7FFF) return (b0 | b1) ? fp128_propagate_nan(a, b) : f128_pack(sign ^ 1, 0x7FFF, 0, 0);
        if (a_exp == 0)
            ++d;
        else
            A |= one;
        A = shr_jam128(A, -d);
        B |= one;
    } else {
        if (a_exp == 0x7FFF) return (a0 | a1) ? fp128_propagate_nan(a, b) : a;
        if (b_exp == 0)
            --d;
        else
            B |= one;
        B = shr_jam128(B, d);
        A |= one;
    }
    if (A > B) {
        u128 z = A - B;
        // The 14 undoes the scaling of the significands, and the 1 makes up for the integer bit
        // that packing adds to the exponent.
        return f128_norm_round_pack(sign, a_exp - 1 - 14, hi(z), lo(z));
    }
    u128 z = B - A;
    return f128_norm_round_pack(sign ^ 1, b_exp - 1 - 14, hi(z), lo(z));
}

fp128 fp128_add(fp128 a, fp128 b) {
    int sa = f128_sign(a);
    return sa == f128_sign(b) ? fp128_add_magnitudes(a, b, sa) : fp128_sub_magnitudes(a, b, sa);
}

fp128 fp128_sub(fp128 a, fp128 b) {
    int sa = f128_sign(a);
    return sa == f128_sign(b) ? fp128_sub_magnitudes(a, b, sa) : fp128_add_magnitudes(a, b, sa);
}

fp128 fp128_mul(fp128 a, fp128 b) {
    int a_exp = f128_exp(a), b_exp = f128_exp(b);
    u64 a0 = f128_frac0(a), a1 = a.low, b0 = f128_frac0(b), b1 = b.low;
    int sign = f128_sign(a) ^ f128_sign(b);
    if (a_exp == 0x7FFF) {
        if ((a0 | a1) || (b_exp == 0x7FFF && (b0 | b1))) return fp128_propagate_nan(a, b);
        if ((b_exp | b0 | b1) == 0) {
            fp_raise_flags(fp_flag_invalid);
            return f128_default_nan;
        }
        return f128_pack(sign, 0x7FFF, 0, 0);
    }
    if (b_exp == 0x7FFF) {
        if (b0 | b1) return fp128_propagate_nan(a, b);
        if ((a_exp | a0 | a1) == 0) {
            fp_raise_flags(fp_flag_invalid);
            return f128_default_nan;
        }
        return f128_pack(sign, 0x7FFF, 0, 0);
    }
    if (a_exp == 0) {
        if ((a0 | a1) == 0) return f128_pack(sign, 0, 0, 0);
        fp128_normalised n = fp128_norm_subnormal(a0, a1);
        a_exp = n.exp, a0 = n.sig0, a1 = n.sig1;
    }
    if (b_exp == 0) {
        if ((b0 | b1) == 0) return f128_pack(sign, 0, 0, 0);
        fp128_normalised n = fp128_norm_subnormal(b0, b1);
        b_exp = n.exp, b0 = n.sig0, b1 = n.sig1;
    }
    // One lower than removing the bias of 0x3FFF gives, again because the integer bit is added in
    // packing.
    int z_exp = a_exp + b_exp - 0x4000;
    a0 |= f128_one;
    // The mask clears the integer bit that a normalised subnormal brings along, so both kinds of
    // operand enter the product as a pure fraction.
    u128 bf = join(b0 & (f128_one - 1), b1) << 16;  // b's fraction; its integer bit is added below
    // 256-bit product of a's significand and b's shifted fraction.
    u128 al = a1, ah = a0, bl = lo(bf), bh = hi(bf);
    u128 ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
    // Three 64-bit values are added in 128 bits, so the carries collect in the high half of mid
    // and go into upper below.
    u128 mid = static_cast<u128>(hi(ll)) + lo(lh) + lo(hl);
    u64 w3 = lo(ll);
    u64 w2 = lo(mid);
    u128 upper = hh + hi(lh) + hi(hl) + hi(mid);
    // Adding a once supplies b's integer bit: a * (1 + f) = a * f + a.
    upper += join(a0, a1);
    u64 z0 = hi(upper), z1 = lo(upper), z2 = w2 | (w3 != 0);
    // The product lies between 1 and 4, so one shift is enough. For 1.5 * 1.5, z0 is
    // 0x0002400000000000; it becomes 0x0001200000000000 and the exponent rises from 0x3FFE to
    // 0x3FFF, which packs as 1.125 * 2 = 2.25.
    if (z0 >= 2 * f128_one) {
        shr_extra128(z0, z1, z2, 1, z0, z1, z2);
        ++z_exp;
    }
    return fp128_round_pack(sign, z_exp, z0, z1, z2);
}
