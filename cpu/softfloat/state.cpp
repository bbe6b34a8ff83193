// Global state, classification and NaN propagation.
#include "cpu/softfloat/internal.h"

using namespace sf;

// Holds the rounding and exception state shared by the arithmetic routines, tells NaNs from other
// values, and picks the NaN an operation returns. Each propagate function classifies both operands
// first, then hands quieted copies to choose_nan, which raises the invalid flag for a signalling
// operand. Flags only accumulate here, through fp_raise_flags.
std::uint8_t fp_rounding_mode = fp_round_nearest_even;
std::uint8_t fp_exception_flags = 0;
std::uint8_t fp_tininess_mode = 0;
std::uint8_t fp_x80_precision = 80;

void fp_raise_flags(std::uint8_t flags) { fp_exception_flags |= flags; }

// Shifting out the sign leaves infinity equal to the constant, so only a nonzero fraction exceeds
// it.
bool fp32_is_nan(fp32 a) { return static_cast<u32>(a << 1) > 0xFF000000u; }
// 0x1FE is a full exponent with the quiet bit clear. The other fraction bits must not all be 0, or
// the value is infinity.
bool fp32_is_signalling_nan(fp32 a) { return ((a >> 22) & 0x1FF) == 0x1FE && (a & 0x003FFFFF); }
bool fp64_is_nan(fp64 a) { return static_cast<u64>(a << 1) > 0xFFE0000000000000ull; }
bool fp64_is_signalling_nan(fp64 a) { return ((a >> 51) & 0xFFF) == 0xFFE && (a & 0x0007FFFFFFFFFFFFull); }
bool fp80_is_nan(fp80 a) { return f80_exp(a) == 0x7FFF && static_cast<u64>(a.significand << 1); }
bool fp80_is_signalling_nan(fp80 a) {
    // The shift drops the integer and quiet bits, so the integer bit does not affect the answer.
    return f80_exp(a) == 0x7FFF && !(a.significand & 0x4000000000000000ull) && static_cast<u64>(a.significand << 2);
}
bool fp128_is_nan(fp128 a) {
    return static_cast<u64>(a.high << 1) >= 0xFFFE000000000000ull && (a.low || (a.high & 0x0000FFFFFFFFFFFFull));
}
bool fp128_is_signalling_nan(fp128 a) {
    return ((a.high >> 47) & 0xFFFF) == 0xFFFE && (a.low || (a.high & 0x00007FFFFFFFFFFFull));
}

// A quiet NaN in a wins; a signalling NaN in a gives way to any NaN in b.
template <typename T>
static T choose_nan(T a, T b, bool a_nan, bool a_snan, bool b_nan, bool b_snan) {
    // Raised even when the quiet NaN in a is the one returned.
    if (a_snan || b_snan) fp_raise_flags(fp_flag_invalid);
    if (a_nan) return (a_snan && b_nan) ? b : a;
    // b is returned untested, so callers must pass at least one NaN.
    return b;
}

fp32 fp32_propagate_nan(fp32 a, fp32 b) {
    bool an = fp32_is_nan(a), as = fp32_is_signalling_nan(a);
    bool bn = fp32_is_nan(b), bs = fp32_is_signalling_nan(b);
    return choose_nan<fp32>(a | 0x00400000, b | 0x00400000, an, as, bn, bs);
}

fp64 fp64_propagate_nan(fp64 a, fp64 b) {
    bool an = fp64_is_nan(a), as = fp64_is_signalling_nan(a);
    bool bn = fp64_is_nan(b), bs = fp64_is_signalling_nan(b);
    constexpr u64 quiet = 0x0008000000000000ull;
    return choose_nan<fp64>(a | quiet, b | quiet, an, as, bn, bs);
}

fp80 fp80_propagate_nan(fp80 a, fp80 b) {
    bool an = fp80_is_nan(a), as = fp80_is_signalling_nan(a);
    bool bn = fp80_is_nan(b), bs = fp80_is_signalling_nan(b);
    // Sets the explicit integer bit along with the quiet bit. The tests above must run first,
    // since a quieted value no longer reads as signalling.
    constexpr u64 quiet = 0xC000000000000000ull;
    a.significand |= quiet;
    b.significand |= quiet;
    return choose_nan<fp80>(a, b, an, as, bn, bs);
}

fp128 fp128_propagate_nan(fp128 a, fp128 b) {
    bool an = fp128_is_nan(a), as = fp128_is_signalling_nan(a);
    bool bn = fp128_is_nan(b), bs = fp128_is_signalling_nan(b);
    constexpr u64 quiet = 0x0000800000000000ull;
    a.high |= quiet;
    b.high |= quiet;
    return choose_nan<fp128>(a, b, an, as, bn, bs);
}
