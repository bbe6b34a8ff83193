// Software IEEE 754 floating point in four formats, integer arithmetic only.
//
// fp32 and fp64 are raw bit patterns; fp80 (explicit integer bit) and fp128
// are two-field records. All operations round under fp_rounding_mode and
// report exceptions only by ORing bits into fp_exception_flags.
#pragma once

#include <cstdint>

using fp32 = std::uint32_t;
using fp64 = std::uint64_t;

struct fp80 {
    std::uint16_t sign_exp;     // bit 15 sign, bits 14-0 biased exponent
    std::uint64_t significand;  // bit 63 is the explicit integer bit
};

struct fp128 {
    std::uint64_t high;  // sign, 15-bit exponent, top 48 fraction bits
    std::uint64_t low;   // low 64 fraction bits
};

// Values of fp_rounding_mode.
constexpr std::uint8_t fp_round_nearest_even = 0;
constexpr std::uint8_t fp_round_toward_zero = 1;
constexpr std::uint8_t fp_round_down = 2;
constexpr std::uint8_t fp_round_up = 3;

// Bits of fp_exception_flags (the same bit positions as the x86 status word).
constexpr std::uint8_t fp_flag_invalid = 1;
constexpr std::uint8_t fp_flag_divide_by_zero = 4;
constexpr std::uint8_t fp_flag_overflow = 8;
constexpr std::uint8_t fp_flag_underflow = 16;
constexpr std::uint8_t fp_flag_inexact = 32;

// Global state, shared by every operation; not part of any CPU context.
extern std::uint8_t fp_rounding_mode;    // 0 nearest, 1 zero, 2 down, 3 up
extern std::uint8_t fp_exception_flags;  // sticky, only ever ORed
extern std::uint8_t fp_tininess_mode;    // 1: before rounding, else after
extern std::uint8_t fp_x80_precision;    // 32, 64, anything else: 80

extern const std::uint8_t clz8_table[256];
extern const std::uint16_t sqrt_estimate_odd[16];
extern const std::uint16_t sqrt_estimate_even[16];

void fp_raise_flags(std::uint8_t flags);

// Classification.
bool fp32_is_nan(fp32 a);
bool fp32_is_signalling_nan(fp32 a);
bool fp64_is_nan(fp64 a);
bool fp64_is_signalling_nan(fp64 a);
bool fp80_is_nan(fp80 a);
bool fp80_is_signalling_nan(fp80 a);
bool fp128_is_nan(fp128 a);
bool fp128_is_signalling_nan(fp128 a);

// NaN propagation; called only when a or b is a NaN.
fp32 fp32_propagate_nan(fp32 a, fp32 b);
fp64 fp64_propagate_nan(fp64 a, fp64 b);
fp80 fp80_propagate_nan(fp80 a, fp80 b);
fp128 fp128_propagate_nan(fp128 a, fp128 b);

// Rounding and packing of exact intermediate results.
fp32 fp32_round_pack(int sign, std::int16_t exp, std::uint32_t sig);
fp64 fp64_round_pack(int sign, std::int16_t exp, std::uint64_t sig);
fp80 fp80_round_pack(std::uint8_t precision, int sign, std::int32_t exp, std::uint64_t sig0, std::uint64_t sig1);
fp80 fp80_norm_round_pack(std::uint8_t precision, int sign, std::int32_t exp, std::uint64_t sig0, std::uint64_t sig1);
fp128 fp128_round_pack(int sign, std::int32_t exp, std::uint64_t sig0, std::uint64_t sig1, std::uint64_t sig2);
std::int32_t fp_round_to_int32(int sign, std::uint64_t magnitude);
std::int64_t fp_round_to_int64(int sign, std::uint64_t integer_part, std::uint64_t fraction_part);

struct fp128_normalised {
    std::int32_t exp;
    std::uint64_t sig0;  // integer bit at bit 48
    std::uint64_t sig1;
};
fp128_normalised fp128_norm_subnormal(std::uint64_t fraction_high, std::uint64_t fraction_low);

// Conversions.
fp32 int32_to_fp32(std::int32_t a);
fp64 int32_to_fp64(std::int32_t a);
fp80 int32_to_fp80(std::int32_t a);
fp128 int32_to_fp128(std::int32_t a);
fp32 int64_to_fp32(std::int64_t a);
fp64 int64_to_fp64(std::int64_t a);
fp80 int64_to_fp80(std::int64_t a);
fp128 int64_to_fp128(std::int64_t a);

fp64 fp32_to_fp64(fp32 a);
fp80 fp32_to_fp80(fp32 a);
fp128 fp32_to_fp128(fp32 a);
fp32 fp64_to_fp32(fp64 a);
fp80 fp64_to_fp80(fp64 a);
fp128 fp64_to_fp128(fp64 a);
fp32 fp80_to_fp32(fp80 a);
fp64 fp80_to_fp64(fp80 a);
fp128 fp80_to_fp128(fp80 a);
fp32 fp128_to_fp32(fp128 a);
fp64 fp128_to_fp64(fp128 a);
fp80 fp128_to_fp80(fp128 a);

std::int32_t fp32_to_int32(fp32 a);
std::int32_t fp64_to_int32(fp64 a);
std::int32_t fp80_to_int32(fp80 a);
std::int32_t fp128_to_int32(fp128 a);
std::int64_t fp32_to_int64(fp32 a);
std::int64_t fp64_to_int64(fp64 a);
std::int64_t fp80_to_int64(fp80 a);
std::int64_t fp128_to_int64(fp128 a);
std::int32_t fp32_to_int32_toward_zero(fp32 a);
std::int32_t fp64_to_int32_toward_zero(fp64 a);
std::int32_t fp80_to_int32_toward_zero(fp80 a);
std::int32_t fp128_to_int32_toward_zero(fp128 a);
std::int64_t fp32_to_int64_toward_zero(fp32 a);
std::int64_t fp64_to_int64_toward_zero(fp64 a);
std::int64_t fp80_to_int64_toward_zero(fp80 a);
std::int64_t fp128_to_int64_toward_zero(fp128 a);

fp32 fp32_round_integral(fp32 a);
fp64 fp64_round_integral(fp64 a);
fp80 fp80_round_integral(fp80 a);
fp128 fp128_round_integral(fp128 a);

// Addition, subtraction, multiplication.
fp32 fp32_add(fp32 a, fp32 b);
fp64 fp64_add(fp64 a, fp64 b);
fp80 fp80_add(fp80 a, fp80 b);
fp128 fp128_add(fp128 a, fp128 b);
fp32 fp32_sub(fp32 a, fp32 b);
fp64 fp64_sub(fp64 a, fp64 b);
fp80 fp80_sub(fp80 a, fp80 b);
fp128 fp128_sub(fp128 a, fp128 b);
fp32 fp32_mul(fp32 a, fp32 b);
fp64 fp64_mul(fp64 a, fp64 b);
fp80 fp80_mul(fp80 a, fp80 b);
fp128 fp128_mul(fp128 a, fp128 b);
fp32 fp32_add_magnitudes(fp32 a, fp32 b, int sign);
fp64 fp64_add_magnitudes(fp64 a, fp64 b, int sign);
fp80 fp80_add_magnitudes(fp80 a, fp80 b, int sign);
fp128 fp128_add_magnitudes(fp128 a, fp128 b, int sign);
fp32 fp32_sub_magnitudes(fp32 a, fp32 b, int sign);
fp64 fp64_sub_magnitudes(fp64 a, fp64 b, int sign);
fp80 fp80_sub_magnitudes(fp80 a, fp80 b, int sign);
fp128 fp128_sub_magnitudes(fp128 a, fp128 b, int sign);

// Division and remainder.
std::uint64_t fp_quotient_estimate(std::uint64_t a0, std::uint64_t a1, std::uint64_t b);
fp32 fp32_div(fp32 a, fp32 b);
fp64 fp64_div(fp64 a, fp64 b);
fp80 fp80_div(fp80 a, fp80 b);
fp128 fp128_div(fp128 a, fp128 b);
fp32 fp32_rem(fp32 a, fp32 b);
fp64 fp64_rem(fp64 a, fp64 b);
fp80 fp80_rem(fp80 a, fp80 b);
fp128 fp128_rem(fp128 a, fp128 b);

// Square root.
std::uint32_t fp_root_estimate(int exponent, std::uint32_t a);
fp32 fp32_sqrt(fp32 a);
fp64 fp64_sqrt(fp64 a);
fp80 fp80_sqrt(fp80 a);
fp128 fp128_sqrt(fp128 a);

// Comparisons: plain equality is quiet, plain orderings signal on any NaN.
bool fp32_equal(fp32 a, fp32 b);
bool fp32_equal_signalling(fp32 a, fp32 b);
bool fp32_less_equal(fp32 a, fp32 b);
bool fp32_less_equal_quiet(fp32 a, fp32 b);
bool fp32_less(fp32 a, fp32 b);
bool fp32_less_quiet(fp32 a, fp32 b);
bool fp64_equal(fp64 a, fp64 b);
bool fp64_equal_signalling(fp64 a, fp64 b);
bool fp64_less_equal(fp64 a, fp64 b);
bool fp64_less_equal_quiet(fp64 a, fp64 b);
bool fp64_less(fp64 a, fp64 b);
bool fp64_less_quiet(fp64 a, fp64 b);
bool fp80_equal(fp80 a, fp80 b);
bool fp80_equal_signalling(fp80 a, fp80 b);
bool fp80_less_equal(fp80 a, fp80 b);
bool fp80_less_equal_quiet(fp80 a, fp80 b);
bool fp80_less(fp80 a, fp80 b);
bool fp80_less_quiet(fp80 a, fp80 b);
bool fp128_equal(fp128 a, fp128 b);
bool fp128_equal_signalling(fp128 a, fp128 b);
bool fp128_less_equal(fp128 a, fp128 b);
bool fp128_less_equal_quiet(fp128 a, fp128 b);
bool fp128_less(fp128 a, fp128 b);
bool fp128_less_quiet(fp128 a, fp128 b);
