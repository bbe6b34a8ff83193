// Quiet and signalling comparison predicates.
#include "cpu/softfloat/internal.h"

using namespace sf;

namespace {

// Unsigned magnitude keys, compared as stored patterns without the sign.
struct key {
    int sign;
    bool zero;
    u128 mag;
};

// Shifting left by one drops the sign bit, so zero is true for both +0 and -0.
key key32(fp32 a) { return {f32_sign(a), (a << 1) == 0, a & 0x7FFFFFFFu}; }
key key64(fp64 a) { return {f64_sign(a), (a << 1) == 0, a & 0x7FFFFFFFFFFFFFFFull}; }
key key80(fp80 a) { return {f80_sign(a), f80_is_zero(a), join(a.sign_exp & 0x7FFF, a.significand)}; }
key key128(fp128 a) {
    u128 p = join(a.high, a.low);
    return {f128_sign(a), (p << 1) == 0, p & ~(static_cast<u128>(top_bit) << 64)};
}

bool equal(key a, key b) { return (a.zero && b.zero) || (a.sign == b.sign && a.mag == b.mag); }

// Differing signs decide at once: a is less exactly when a is the negative one. With equal signs
// the magnitudes decide, reversed for negatives: -2 is below -1 because 2 > 1.
bool less(key a, key b) {
    // Must come before the sign test, which would otherwise report -0 below +0.
    if (a.zero && b.zero) return false;
    if (a.sign != b.sign) return a.sign;
    return a.sign ? a.mag > b.mag : a.mag < b.mag;
}

bool less_equal(key a, key b) { return less(a, b) || equal(a, b); }

// Invalid on any NaN (signalling predicates) or on a signalling NaN (quiet).
bool unordered(bool a_nan, bool b_nan, bool a_snan, bool b_snan, bool signalling) {
    if (!a_nan && !b_nan) return false;
    // A quiet NaN under a quiet predicate leaves the flags alone, yet the operands still count as
    // unordered.
    if (signalling || a_snan || b_snan) fp_raise_flags(fp_flag_invalid);
    return true;
}

}  // namespace

// The NaN test runs first and short-circuits, so a NaN operand makes each generated predicate
// false and the keys are compared only for ordered operands. Plain equality is the quiet form,
// while plain less and less_equal signal on quiet NaNs too.
#define SF_PREDICATES(F, T, KEY)                                                                              \
    static bool F##_unordered(T a, T b, bool signalling) {                                                    \
        return unordered(F##_is_nan(a), F##_is_nan(b), F##_is_signalling_nan(a), F##_is_signalling_nan(b),    \
                         signalling);                                                                         \
    }                                                                                                         \
    bool F##_equal(T a, T b) { return !F##_unordered(a, b, false) && equal(KEY(a), KEY(b)); }                 \
    bool F##_equal_signalling(T a, T b) { return !F##_unordered(a, b, true) && equal(KEY(a), KEY(b)); }       \
    bool F##_less_equal(T a, T b) { return !F##_unordered(a, b, true) && less_equal(KEY(a), KEY(b)); }        \
    bool F##_less_equal_quiet(T a, T b) { return !F##_unordered(a, b, false) && less_equal(KEY(a), KEY(b)); } \
    bool F##_less(T a, T b) { return !F##_unordered(a, b, true) && less(KEY(a), KEY(b)); }                    \
    bool F##_less_quiet(T a, T b) { return !F##_unordered(a, b, false) && less(KEY(a), KEY(b)); }

SF_PREDICATES(fp32, fp32, key32)
SF_PREDICATES(fp64, fp64, key64)
SF_PREDICATES(fp80, fp80, key80)
SF_PREDICATES(fp128, fp128, key128)
