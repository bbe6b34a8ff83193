// The library's own decisions, where the host is no reference: NaN choice
// and payloads, the default NaN, saturating integer conversions, tininess
// before rounding, the 80-bit precision and integer bit, and the pinned
// special cases of each operation.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "operands.h"

namespace {

// Checks compare the whole flag byte with these masks, so an extra flag fails a test just as a
// lacking one does.
constexpr std::uint8_t kInvalid = fp_flag_invalid, kDivZero = fp_flag_divide_by_zero, kOverflow = fp_flag_overflow,
                       kUnderflow = fp_flag_underflow, kInexact = fp_flag_inexact;

// The library reads its rounding mode, tininess mode and fp80 precision from globals and reports
// through a global flag byte. Resetting them before and after each test keeps one test's mode or
// raised flags from reaching the next.
class Softfloat : public ::testing::Test {
protected:
    void SetUp() override { set(0); }
    void TearDown() override { set(0); }
    // Sets the state and clears the flags.
    static void set(int mode, int precision = 80, int tininess = 0) {
        // The tests use 0 for nearest with ties to even, 1 for toward zero, 2 for toward negative
        // infinity and 3 for toward positive infinity.
        fp_rounding_mode = static_cast<std::uint8_t>(mode);
        // 80 keeps the full 64-bit significand, 64 rounds fp80 results to 53 bits and 32 rounds
        // them to 24 bits. The value names a format width, not a count of significant bits.
        fp_x80_precision = static_cast<std::uint8_t>(precision);
        // 1 detects tininess before rounding and 0 after it. The two differ only for results that
        // round up to the smallest normal.
        fp_tininess_mode = static_cast<std::uint8_t>(tininess);
        // Flags accumulate over operations, so a check covers everything run since the last call
        // of set. Tests call it again wherever the next check must stand alone.
        fp_exception_flags = 0;
    }
    static std::uint8_t flags() { return fp_exception_flags; }
};

// Bit 22 separates the two NaNs: set in the quiet one, clear in the signalling one. The nonzero
// low bits are a payload, which lets a test tell which operand a result came from.
constexpr fp32 f32_one = 0x3F800000, f32_qnan = 0x7FC00001, f32_snan = 0x7F800001;
constexpr fp64 f64_one = 0x3FF0000000000000ull;
// se holds the sign in bit 15 above a 15-bit exponent. The integer bit is stored explicitly as bit
// 63 of sig, so 1.0 needs 0x8000000000000000 and patterns without that bit can be built too.
constexpr fp80 f80(std::uint16_t se, std::uint64_t sig) { return fp80{se, sig}; }
constexpr fp80 f80_one{0x3FFF, 0x8000000000000000ull};
constexpr fp128 f128_one{0x3FFF000000000000ull, 0};

// Copies the bits of a host double without converting its value, so a case can be written as a
// decimal literal. This relies on the host's double being 8 bytes in the binary64 layout.
fp64 d(double v) {
    fp64 b;
    std::memcpy(&b, &v, 8);
    return b;
}

// ---- NaNs and the default NaN ----

TEST_F(Softfloat, NanChoiceFollowsOperandOrder) {
    // Payloads 1 to 6 keep the operands distinguishable. Either operand being signalling raises
    // invalid, even when the result is the other one, as in the first two rows.
    struct {
        fp32 a, b, result;
        std::uint8_t flags;
    } cases[] = {
        {f32_qnan, f32_snan, f32_qnan, kInvalid},            // quiet a wins over signalling b
        {f32_snan, 0xFFC00002, 0xFFC00002, kInvalid},        // signalling a gives way to quiet b
        {f32_snan, f32_one, f32_snan | 0x400000, kInvalid},  // a quietened
        {f32_snan, 0xFF800003, 0xFFC00003, kInvalid},        // both signalling: b quietened
        {f32_one, 0xFFC00004, 0xFFC00004, 0},                // only b a NaN, keeps its sign
        {0x7FC00005, 0x7FC00006, 0x7FC00005, 0},
    };
    for (auto& c : cases) {
        set(0);
        // Comparing the printed bit patterns instead of float values lets a NaN match itself,
        // keeps +0 apart from -0 and shows the bits on failure.
        EXPECT_EQ(hex(fp32_add(c.a, c.b)), hex(c.result)) << hex(c.a) << " + " << hex(c.b);
        EXPECT_EQ(flags(), c.flags);
        set(0);
        // Subtraction must pick its NaN before negating b. Flipping first would turn 0xFFC00004
        // into 0x7FC00004 in the row where only b is a NaN.
        EXPECT_EQ(hex(fp32_sub(c.a, c.b)), hex(c.result)) << "b's sign is not flipped";
    }
    set(0);
    // The operand is signalling with its integer bit clear, so quietening has to supply bit 63 as
    // well as the quiet bit 62, while payload bit 0 survives.
    fp80 q = fp80_mul(f80(0x7FFF, 0x0000000000000001ull), f80_one);
    EXPECT_EQ(hex(q), hex(f80(0x7FFF, 0xC000000000000001ull))) << "quietening sets bits 63 and 62";
    EXPECT_EQ(flags(), kInvalid);
}

// With exponent 0x7FFF, only bits 62 to 0 decide the class: all zero is an infinity, bit 62 set is
// a quiet NaN, and bit 62 clear with a lower bit set is a signalling NaN. Bit 63 is left clear
// throughout to show that it plays no part.
TEST_F(Softfloat, Fp80ClassesIgnoreTheIntegerBit) {
    EXPECT_TRUE(fp80_is_signalling_nan(f80(0x7FFF, 1)));
    EXPECT_TRUE(fp80_is_nan(f80(0x7FFF, 1)));
    EXPECT_FALSE(fp80_is_nan(f80(0x7FFF, 0)));
    EXPECT_FALSE(fp80_is_signalling_nan(f80(0x7FFF, 0x4000000000000000ull)));
    EXPECT_TRUE(fp80_is_nan(f80(0x7FFF, 0x4000000000000000ull)));
    // {0x7FFF, 0} is an infinity: infinity + 1 keeps it.
    EXPECT_EQ(hex(fp80_add(f80(0x7FFF, 0), f80_one)), hex(f80(0x7FFF, 0)));
    EXPECT_EQ(flags(), 0);
}

// The default NaN has every bit set, sign included, so it is a negative quiet NaN. No operand here
// is a NaN, which leaves no payload to propagate.
TEST_F(Softfloat, InvalidOperationsGiveAllOnesDefaultNan) {
    const fp32 inf32 = 0x7F800000;
    EXPECT_EQ(hex(fp32_div(0, 0)), "FFFFFFFF");
    EXPECT_EQ(hex(fp32_sub(inf32, inf32)), "FFFFFFFF");
    EXPECT_EQ(hex(fp32_add(inf32, inf32 | 0x80000000)), "FFFFFFFF");
    EXPECT_EQ(hex(fp32_mul(0x80000000, inf32)), "FFFFFFFF");
    EXPECT_EQ(hex(fp32_mul(inf32, 0)), "FFFFFFFF");
    EXPECT_EQ(hex(fp64_sqrt(d(-1.0))), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(hex(fp80_rem(f80_one, f80(0, 0))), hex(f80(0xFFFF, ~0ull)));
    EXPECT_EQ(hex(fp128_div(fp128{0x7FFF000000000000ull, 0}, fp128{0xFFFF000000000000ull, 0})),
              hex(fp128{~0ull, ~0ull}));
    // One check serves all the calls above because flags accumulate: none of them may have raised
    // anything besides invalid, such as divide by zero for 0 / 0.
    EXPECT_EQ(flags(), kInvalid);
    set(0);
    // NaN operands must be handled before the invalid-operation test for infinity times zero or a
    // zero divisor. Otherwise the payload would be lost and invalid raised for a quiet NaN.
    EXPECT_EQ(hex(fp32_mul(f32_qnan, 0)), hex(f32_qnan)) << "a NaN times zero is the NaN";
    EXPECT_EQ(hex(fp32_rem(f32_qnan, 0)), hex(f32_qnan)) << "the NaN, not the default NaN";
    EXPECT_EQ(flags(), 0);
}

// ---- rounding and packing ----

// Beyond the largest exponent every mode overflows; toward zero (and the
// directed mode that rounds toward zero for the sign) keeps the largest
// finite value.
TEST_F(Softfloat, Fp32OverflowByMode) {
    set(0);
    // The significand has its leading bit at bit 30 and 7 rounding bits below the result. That
    // leading bit is added into the exponent field, so 0xFD stands for biased exponent 0xFE. Here
    // 0x7FFFFFC0 is 0xFFFFFF plus exactly half; rounding to even carries, and 0x7E800000 +
    // 0x01000000 gives 0x7F800000.
    EXPECT_EQ(hex(fp32_round_pack(0, 0xFD, 0x7FFFFFC0)), "7F800000") << "rounds up into overflow";
    EXPECT_EQ(flags(), kOverflow | kInexact);
    set(1);
    // Truncation keeps 0xFFFFFF, and 0x7E800000 + 0x00FFFFFF is the largest finite value. It is
    // reached by ordinary rounding, so overflow is not raised.
    EXPECT_EQ(hex(fp32_round_pack(0, 0xFD, 0x7FFFFFC0)), "7F7FFFFF") << "no carry toward zero";
    EXPECT_EQ(flags(), kInexact);
    struct {
        int mode, sign;
        fp32 result;
    } cases[] = {{0, 0, 0x7F800000}, {1, 0, 0x7F7FFFFF}, {2, 0, 0x7F7FFFFF}, {3, 0, 0x7F800000},
                 {3, 1, 0xFF7FFFFF}, {2, 1, 0xFF800000}, {1, 1, 0xFF7FFFFF}, {0, 1, 0xFF800000}};
    for (auto& c : cases) {
        set(c.mode);
        // 0xFE plus the leading bit makes the exponent field 0xFF before any rounding, so both
        // flags are due in every mode although the discarded bits are zero.
        EXPECT_EQ(hex(fp32_round_pack(c.sign, 0xFE, 0x40000000)), hex(c.result)) << c.mode;
        EXPECT_EQ(flags(), kOverflow | kInexact);
    }
}

TEST_F(Softfloat, TininessAfterRoundingUnlessModeOne) {
    // Largest subnormal plus a bit more than half an ulp rounds up to the
    // smallest normal: tiny before rounding, not after.
    const fp32 below = 0x007FFFFF;
    set(0);
    // Exponent -1 shifts the significand right once to 0x3FFFFFE0, which is 0x7FFFFF with 0x60 of
    // 0x80 left over, so it rounds up to 0x800000. With an unbounded exponent, 0x7FFFFFC0 itself
    // would also carry to the smallest normal, so after rounding it is not tiny.
    EXPECT_EQ(hex(fp32_round_pack(0, -1, 0x7FFFFFC0)), "00800000");
    EXPECT_EQ(flags(), kInexact);
    set(0, 80, 1);
    EXPECT_EQ(hex(fp32_round_pack(0, -1, 0x7FFFFFC0)), "00800000");
    EXPECT_EQ(flags(), kUnderflow | kInexact);
    // The same through an operation, and in fp80 and fp128.
    set(0);
    // In units of 2^-149 the exact product is (2^23 - 1) * (1 + 2^-23) = 2^23 - 2^-23, just under
    // the smallest normal, so both tininess rules are put to the test.
    EXPECT_EQ(hex(fp32_mul(below, 0x3F800001)), "00800000");
    EXPECT_EQ(flags(), kInexact);
    set(0, 80, 1);
    EXPECT_EQ(hex(fp32_mul(below, 0x3F800001)), "00800000");
    EXPECT_EQ(flags(), kUnderflow | kInexact);
    set(0, 80, 1);
    EXPECT_EQ(hex(fp80_round_pack(80, 0, 0, ~0ull, 0x8000000000000000ull)), hex(f80(0x0001, 0x8000000000000000ull)));
    EXPECT_EQ(flags(), kUnderflow | kInexact);
    set(0);
    EXPECT_EQ(hex(fp128_round_pack(0, -1, 0x0001FFFFFFFFFFFFull, ~0ull, 0x8000000000000000ull)),
              hex(fp128{0x0001000000000000ull, 0}));
    EXPECT_EQ(flags(), kInexact);
    set(0, 80, 1);
    fp128_round_pack(0, -1, 0x0001FFFFFFFFFFFFull, ~0ull, 0x8000000000000000ull);
    EXPECT_EQ(flags(), kUnderflow | kInexact);
}

TEST_F(Softfloat, ExactSubnormalResultsRaiseNothing) {
    EXPECT_EQ(hex(fp32_mul(0x00000002, 0x3F000000)), "00000001");  // 2^-148 * 0.5
    EXPECT_EQ(hex(fp64_div(0x0000000000000004ull, d(4.0))), "0000000000000001");
    // Exponent 0 has the same weight as exponent 1, so the significands subtract unshifted:
    // 0x8000... - 0x4000... = 0x4000..., which is stored with exponent 0 since bit 63 is clear.
    EXPECT_EQ(hex(fp80_sub(f80(0x0001, 0x8000000000000000ull), f80(0, 0x4000000000000000ull))),
              hex(f80(0, 0x4000000000000000ull)));
    EXPECT_EQ(flags(), 0);
    set(0, 80, 1);
    EXPECT_EQ(hex(fp32_mul(0x00000002, 0x3F000000)), "00000001");
    EXPECT_EQ(flags(), 0) << "before rounding too, underflow needs inexact";
}

TEST_F(Softfloat, RoundToInt32Saturates) {
    set(0);
    // The magnitude carries 7 fraction bits. The tie goes to the even 2^31, one past the positive
    // limit, so the range test has to follow rounding. Invalid then replaces inexact.
    EXPECT_EQ(fp_round_to_int32(0, (0x80000000ull << 7) - 0x40), INT32_MAX);  // 2^31 - 0.5
    EXPECT_EQ(flags(), kInvalid);
    set(0);
    // The same magnitude fits when negative, so the range check depends on the sign.
    EXPECT_EQ(fp_round_to_int32(1, 0x80000000ull << 7), INT32_MIN);
    EXPECT_EQ(flags(), 0);
    set(0);
    // The third argument is the fraction, here exactly half. Rounding up carries the all-ones
    // integer part to 0, which would pass for a small result unless the wrap itself is detected.
    EXPECT_EQ(fp_round_to_int64(0, ~0ull, 0x8000000000000000ull), INT64_MAX) << "integer part wraps";
    EXPECT_EQ(flags(), kInvalid);
}

TEST_F(Softfloat, Fp80ReducedPrecisionKeepsTheExponentRange) {
    set(0, 32);
    // Far outside the fp32 exponent range, rounded to 24 bits.
    fp80 r = fp80_round_pack(32, 0, 0x7000, 0xFFFFFF7FFFFFFFFFull, 0);
    // 24 bits leave 40 to discard. Those hold 0x7FFFFFFFFF, one below the half 0x8000000000, so
    // the value rounds down and the exponent 0x7000 is kept.
    EXPECT_EQ(hex(r), hex(f80(0x7000, 0xFFFFFF0000000000ull)));
    EXPECT_EQ(flags(), kInexact);
    set(0, 32);
    // Here the discarded bits are exactly half and the last kept bit is odd, so the tie rounds up
    // through all 24 ones. The exponent goes from 0x0010 to 0x0011 and the sign makes it 0x8011.
    r = fp80_round_pack(32, 1, 0x0010, 0xFFFFFF8000000000ull, 0);
    EXPECT_EQ(hex(r), hex(f80(0x8011, 0x8000000000000000ull))) << "carry into the exponent";
    set(1, 64);
    r = fp80_round_pack(64, 0, 0x7FFF, 0x8000000000000000ull, 0);
    EXPECT_EQ(hex(r), hex(f80(0x7FFE, 0xFFFFFFFFFFFFF800ull))) << "largest 53-bit value toward zero";
    EXPECT_EQ(flags(), kOverflow | kInexact);
}

// ---- conversions ----

TEST_F(Softfloat, ToInt32TowardZeroAtTheLimits) {
    // The range test applies to the truncated value: -2147483648.5 becomes -2^31 and is merely
    // inexact, while -2147483649.0 is out of range. An invalid conversion doesn't raise inexact
    // too.
    struct {
        double v;
        std::int32_t result;
        std::uint8_t flags;
    } cases[] = {{-2147483648.5, INT32_MIN, kInexact},
                 {-2147483649.0, INT32_MIN, kInvalid},
                 {2147483648.0, INT32_MAX, kInvalid},
                 {2147483647.9, INT32_MAX, kInexact},
                 {-0.7, 0, kInexact}};
    for (auto& c : cases) {
        set(0);
        EXPECT_EQ(fp64_to_int32_toward_zero(d(c.v)), c.result) << c.v;
        EXPECT_EQ(flags(), c.flags) << c.v;
    }
}

TEST_F(Softfloat, NanConvertsToLargestPositiveInteger) {
    // The sign of a NaN is ignored: two of these have the sign bit set, yet all saturate to the
    // positive limit. Infinities, in contrast, saturate by sign.
    for (fp32 nan : {fp32(0x7FC00000), fp32(0xFFC00000), fp32(0xFF800001)}) {
        set(0);
        EXPECT_EQ(fp32_to_int32(nan), INT32_MAX);
        EXPECT_EQ(flags(), kInvalid);
        set(0);
        EXPECT_EQ(fp32_to_int64_toward_zero(nan), INT64_MAX);
        EXPECT_EQ(fp128_to_int32(fp32_to_fp128(nan)), INT32_MAX);
    }
    set(0);
    EXPECT_EQ(fp32_to_int32(0xFF800000), INT32_MIN) << "negative infinity";
    // fp80_to_int64 treats every exponent-all-ones pattern but the canonical
    // infinity as a NaN.
    set(0);
    EXPECT_EQ(fp80_to_int64(f80(0xFFFF, 0)), INT64_MAX);
    EXPECT_EQ(flags(), kInvalid);
    set(0);
    EXPECT_EQ(fp80_to_int64(f80(0xFFFF, 0x8000000000000000ull)), INT64_MIN);
    EXPECT_EQ(flags(), kInvalid);
    set(0);
    EXPECT_EQ(fp80_to_int32(f80(0xFFFF, 0)), INT32_MIN) << "an infinity, not 0 without a flag";
    EXPECT_EQ(flags(), kInvalid);
}

// Each constant is exactly -2^31 or -2^63, whose magnitude is one more than the largest positive
// integer. Negating a signed magnitude or testing it against that maximum would report a false
// invalid.
TEST_F(Softfloat, MostNegativeIntegersConvertWithoutInvalid) {
    EXPECT_EQ(fp32_to_int32_toward_zero(0xCF000000), INT32_MIN);
    EXPECT_EQ(fp32_to_int64_toward_zero(0xDF000000), INT64_MIN);
    EXPECT_EQ(fp64_to_int64_toward_zero(0xC3E0000000000000ull), INT64_MIN);
    EXPECT_EQ(fp80_to_int64_toward_zero(f80(0xC03E, 0x8000000000000000ull)), INT64_MIN);
    EXPECT_EQ(fp128_to_int64_toward_zero(fp128{0xC03E000000000000ull, 0}), INT64_MIN);
    EXPECT_EQ(flags(), 0);
    // The lowest fraction bit of the fp128 adds 2^-49 to the magnitude. Truncation discards it, so
    // the result stays in range and only inexact is due.
    EXPECT_EQ(fp128_to_int64_toward_zero(fp128{0xC03E000000000000ull, 1}), INT64_MIN);
    EXPECT_EQ(flags(), kInexact);
}

TEST_F(Softfloat, RoundIntegralByMode) {
    struct {
        int mode;
        fp32 in, out;
        std::uint8_t flags;
    } cases[] = {
        {0, 0x3F000000, 0x00000000, kInexact},  // 0.5 -> +0
        {0, 0x3FC00000, 0x40000000, kInexact},  // 1.5 -> 2
        {0, 0x40200000, 0x40000000, kInexact},  // 2.5 -> 2
        {0, 0x3F000001, f32_one, kInexact},     // just above a half -> 1
        {2, 0xBE99999A, 0xBF800000, kInexact},  // -0.3 -> -1 down
        {3, 0xBE99999A, 0x80000000, kInexact},  // -0.3 -> -0 up
        {3, 0x3E99999A, f32_one, kInexact},    {1, 0xBFC00000, 0xBF800000, kInexact},
        {0, 0x80000000, 0x80000000, 0},         // -0 stays
        {0, 0x4B000001, 0x4B000001, 0},         // no fraction bits
        {0, 0x7F800001, 0x7FC00001, kInvalid},  // signalling NaN quietened
    };
    for (auto& c : cases) {
        set(c.mode);
        EXPECT_EQ(hex(fp32_round_integral(c.in)), hex(c.out)) << hex(c.in) << " mode " << c.mode;
        EXPECT_EQ(flags(), c.flags) << hex(c.in);
    }
    set(0);
    // At exponent 0x403D the lowest bit weighs one half, so this is 2^63 - 0.5. The tie goes to
    // the even 2^63, which carries out of the significand and must raise the exponent.
    EXPECT_EQ(hex(fp80_round_integral(f80(0x403D, ~0ull))), hex(f80(0x403E, 0x8000000000000000ull)));
    EXPECT_EQ(flags(), kInexact);
}

TEST_F(Softfloat, NanPayloadsCrossFormatsLeftAligned) {
    set(0);
    // The top 23 fraction bits move down by 29 and the lowest bit is lost. The quiet bit is clear
    // in the source, so it is set in the result and invalid is raised.
    EXPECT_EQ(hex(fp64_to_fp32(0x7FF4000000000001ull | (0x2AAAAAull << 29))), hex(0x7FC00000u | 0x2AAAAA | 0x200000));
    EXPECT_EQ(flags(), kInvalid);
    set(0);
    // The 23 fraction bits move up by 40, placing the quiet bit at bit 62 beneath the integer bit.
    EXPECT_EQ(hex(fp32_to_fp80(0xFFCABCDE)), hex(f80(0xFFFF, 0xC000000000000000ull | (0x4ABCDEull << 40))));
    // The integer bit is dropped and the other 63 bits move up by 49, so the low 3 becomes 3 << 49
    // = 0x0006000000000000.
    EXPECT_EQ(hex(fp80_to_fp128(f80(0x7FFF, 0xC000000000000003ull))),
              hex(fp128{0x7FFF800000000000ull, 0x0006000000000000ull}));
    EXPECT_EQ(flags(), 0);
}

TEST_F(Softfloat, Fp128ToFp80IgnoresReducedPrecision) {
    fp128 x{0x3FFF000000000000ull, 0x8000000000000000ull};  // 1 + 2^-49
    set(0, 32);
    // 2^-49 lands on bit 14, far below the 24 bits kept at precision 32, so its survival shows
    // that the setting is not applied.
    EXPECT_EQ(hex(fp128_to_fp80(x)), hex(f80(0x3FFF, 0x8000000000004000ull)));
    EXPECT_EQ(flags(), 0);
}

TEST_F(Softfloat, Int32ToFp32Rounds) {
    set(0);
    // 16777217 is 2^24 + 1, where fp32 values are 2 apart. The tie goes to the even 2^24, while
    // mode 3 below moves up to 2^24 + 2.
    EXPECT_EQ(hex(int32_to_fp32(16777217)), "4B800000");
    EXPECT_EQ(flags(), kInexact);
    set(3);
    EXPECT_EQ(hex(int32_to_fp32(16777217)), "4B800001");
}

// An unnormal (exponent not 0, integer bit 0) is taken as stored by the
// conversions, each in its own way.
TEST_F(Softfloat, UnnormalConversions) {
    // Weighted by its exponent the pattern is 0.5, which neither expected result equals.
    // Normalising the operand before converting would change both.
    const fp80 unnormal = f80(0x3FFF, 0x4000000000000000ull);
    EXPECT_EQ(hex(fp80_to_fp32(unnormal)), "3F400000");                             // 0.75
    EXPECT_EQ(hex(fp80_to_fp128(unnormal)), hex(fp128{0x3FFF800000000000ull, 0}));  // 1.5
    EXPECT_EQ(flags(), 0);
}

// ---- addition, subtraction, multiplication ----

TEST_F(Softfloat, SignedZeroResults) {
    const fp64 pz = 0, nz = 0x8000000000000000ull, x = d(3.25);
    for (int mode = 0; mode < 4; ++mode) {
        // An exact zero from operands of opposite effective sign is +0 except in mode 2, where it
        // is -0. Adding two zeros of the same sign keeps that sign in every mode.
        fp64 zero = mode == 2 ? nz : pz;
        set(mode);
        EXPECT_EQ(hex(fp64_add(pz, nz)), hex(zero)) << mode;
        EXPECT_EQ(hex(fp64_sub(x, x)), hex(zero)) << mode;
        EXPECT_EQ(hex(fp64_add(nz, nz)), hex(nz)) << mode;
        EXPECT_EQ(hex(fp32_sub(f32_one, f32_one)), mode == 2 ? "80000000" : "00000000");
        EXPECT_EQ(hex(fp80_sub(f80_one, f80_one)), hex(f80(mode == 2 ? 0x8000 : 0, 0)));
        EXPECT_EQ(hex(fp128_sub(f128_one, f128_one)), hex(fp128{mode == 2 ? 0x8000000000000000ull : 0, 0}));
        EXPECT_EQ(flags(), 0);
    }
}

TEST_F(Softfloat, InfinityArithmetic) {
    const fp32 inf = 0x7F800000;
    EXPECT_EQ(hex(fp32_sub(inf, f32_one)), hex(inf));
    EXPECT_EQ(hex(fp32_sub(f32_one, inf)), "FF800000");
    EXPECT_EQ(hex(fp32_div(f32_one, inf)), "00000000");
    EXPECT_EQ(hex(fp32_div(inf, 0)), hex(inf));
    EXPECT_EQ(flags(), 0) << "infinity / 0 raises nothing";
    EXPECT_EQ(hex(fp32_div(f32_one, 0)), hex(inf));
    EXPECT_EQ(flags(), kDivZero);
    set(0);
    EXPECT_EQ(hex(fp32_div(0xBF800000, 0)), "FF800000");
}

TEST_F(Softfloat, Fp80ReducedPrecisionAddition) {
    const fp80 tiny24 = f80(0x3FE7, 0x8000000000000000ull);   // 2^-24
    const fp80 three25 = f80(0x3FE7, 0xC000000000000000ull);  // 3 * 2^-25
    set(0, 32);
    // At 24 bits the spacing above 1 is 2^-23, so 2^-24 is exactly half a step. The next case adds
    // three quarters of a step and rounds up.
    EXPECT_EQ(hex(fp80_add(f80_one, tiny24)), hex(f80_one)) << "a tie, to even";
    EXPECT_EQ(flags(), kInexact);
    set(0, 32);
    EXPECT_EQ(hex(fp80_add(f80_one, three25)), hex(f80(0x3FFF, 0x8000010000000000ull)));  // 1 + 2^-23
    EXPECT_EQ(flags(), kInexact);
    set(0, 64);
    fp80 third = fp80_div(f80_one, f80(0x4000, 0xC000000000000000ull));
    EXPECT_EQ(third.significand & 0x7FF, 0u) << "53 significant bits";
    // The eleven dropped bits of 0xAAAAAAAAAAAAAAAA are 0x2AA, below the half 0x400, so the
    // quotient rounds down to a last group of 0xA800.
    EXPECT_EQ(hex(third), hex(f80(0x3FFD, 0xAAAAAAAAAAAAA800ull)));
}

// Subnormal sums in fp80: exponent 0 is weighted as 1, and a sum that reaches
// bit 63 becomes the smallest normal exponent.
TEST_F(Softfloat, Fp80SubnormalAddition) {
    struct {
        fp80 a, b, sum;
    } cases[] = {
        {f80(0, 0x4000000000000000ull), f80(0, 0x4000000000000000ull), f80(1, 0x8000000000000000ull)},
        {f80(0, 0x7FFFFFFFFFFFFFFFull), f80(0, 1), f80(1, 0x8000000000000000ull)},
        {f80(0, 0x0000000000000003ull), f80(0, 0x0000000000000005ull), f80(0, 8)},
        {f80(0x8000, 0x2000000000000000ull), f80(0x8000, 0x6000000000000001ull), f80(0x8001, 0x8000000000000001ull)},
        {f80(0, 0x7FFFFFFFFFFFFFFFull), f80(1, 0x8000000000000000ull), f80(1, 0xFFFFFFFFFFFFFFFFull)},
        // Two pseudo-denormals (integer bit set at exponent 0) keep their carry.
        {f80(0, 0x8000000000000000ull), f80(0, 0x8000000000000000ull), f80(2, 0x8000000000000000ull)},
        // A pseudo-denormal against exponent 1 lines up unshifted: its carry,
        // its difference weighted at exponent 1, and an exact +0.
        {f80(1, 0xC000000000000000ull), f80(0, 0xC000000000000000ull), f80(2, 0xC000000000000000ull)},
        {f80(0x8001, 0x8000000000000000ull), f80(0, 0xC000000000000000ull), f80(0, 0x4000000000000000ull)},
        {f80(1, 0x8000000000000000ull), f80(0x8000, 0x8000000000000000ull), f80(0, 0)},
    };
    for (auto& c : cases) {
        // Negating b through its sign bit makes a - (-b) the same sum, so each row also exercises
        // subtraction.
        const fp80 minus_b = f80(c.b.sign_exp ^ 0x8000, c.b.significand);
        set(0);
        EXPECT_EQ(hex(fp80_add(c.a, c.b)), hex(c.sum)) << hex(c.a) << " + " << hex(c.b);
        EXPECT_EQ(hex(fp80_sub(c.a, minus_b)), hex(c.sum)) << hex(c.a) << " - " << hex(minus_b);
        EXPECT_EQ(flags(), 0);
    }
    set(2);
    EXPECT_EQ(hex(fp80_add(f80(1, 0x8000000000000000ull), f80(0x8000, 0x8000000000000000ull))), hex(f80(0x8000, 0)))
        << "toward negative infinity the exact zero is -0";
    // At reduced precision the sum is still rounded.
    set(0, 32);
    // The addends must not be rounded to 24 bits first: their full sum is exactly 2^63 in
    // significand units, and only that makes the result exact.
    EXPECT_EQ(hex(fp80_add(f80(0, 0x7FFFFFFFFFFFFFFFull), f80(0, 1))), hex(f80(1, 0x8000000000000000ull)));
    EXPECT_EQ(flags(), 0);
    set(0, 32);
    // The exact significand 0x4000000000000001 loses its lowest bit at 24 bits and remains
    // subnormal, hence both flags.
    EXPECT_EQ(hex(fp80_add(f80(0, 0x2000000000000001ull), f80(0, 0x2000000000000000ull))),
              hex(f80(0, 0x4000000000000000ull)));
    EXPECT_EQ(flags(), kUnderflow | kInexact) << "tiny at 24 bits as well";
}

TEST_F(Softfloat, ExactAndHalfwayProducts) {
    const fp80 one_half = f80(0x3FFF, 0xC000000000000000ull);
    EXPECT_EQ(hex(fp80_mul(one_half, one_half)), hex(f80(0x4000, 0x9000000000000000ull)));
    EXPECT_EQ(flags(), 0);
    // (1 + 2^-52) * (1 + 2^-1): exact product 1.5 + 1.5 * 2^-52 lies halfway.
    set(0);
    // The excess over 1.5 is 1.5 units in the last place, midway between 1 and 2, so the even 2
    // wins. Below, 3 * 1.5 = 4.5 units goes down to the even 4.
    EXPECT_EQ(hex(fp64_mul(0x3FF0000000000001ull, 0x3FF8000000000000ull)), "3FF8000000000002");
    EXPECT_EQ(flags(), kInexact);
    set(0);
    EXPECT_EQ(hex(fp64_mul(0x3FF0000000000003ull, 0x3FF8000000000000ull)), "3FF8000000000004");
}

// ---- division and remainder ----

TEST_F(Softfloat, DivisionPinnedCases) {
    set(0);
    EXPECT_EQ(hex(fp32_div(f32_one, 0x40400000)), "3EAAAAAB");
    EXPECT_EQ(flags(), kInexact);
    set(0);
    EXPECT_EQ(hex(fp32_div(0, 0)), "FFFFFFFF");
    EXPECT_EQ(flags(), kInvalid);
}

// The quotient is rounded to the nearest integer, ties to even, so a remainder may differ in sign
// from the dividend: 7 / 2 = 3.5 goes to 4 and leaves -1, while 5 / 2 = 2.5 goes to 2 and leaves
// 1. A zero remainder takes the dividend's sign. Results are exact, so no flag is raised.
TEST_F(Softfloat, RemainderTiesToEvenQuotient) {
    struct {
        double a, b, r;
    } cases[] = {{5, 2, 1},  {7, 2, -1}, {-5, 2, -1}, {6, 3, 0},          {-6, 3, -0.0},  {1, 5, 1},
                 {3, 4, -1}, {9, 2, 1},  {11, 2, -1}, {0.75, 0.5, -0.25}, {-0.0, 1, -0.0}};
    for (auto& c : cases) {
        set(0);
        EXPECT_EQ(hex(fp64_rem(d(c.a), d(c.b))), hex(d(c.r))) << c.a << " rem " << c.b;
        EXPECT_EQ(flags(), 0);
        set(0);
        EXPECT_EQ(hex(fp32_rem(fp64_to_fp32(d(c.a)), fp64_to_fp32(d(c.b)))), hex(fp64_to_fp32(d(c.r))));
        set(0);
        EXPECT_EQ(hex(fp128_rem(fp64_to_fp128(d(c.a)), fp64_to_fp128(d(c.b)))), hex(fp64_to_fp128(d(c.r))));
    }
}

TEST_F(Softfloat, Fp80RemainderFarApartIsExact) {
    // 2^400 rem 3: 2^400 = 2^(2*200) = 1 mod 3.
    fp80 big = f80(0x3FFF + 400, 0x8000000000000000ull);
    fp80 three = f80(0x4000, 0xC000000000000000ull);
    EXPECT_EQ(hex(fp80_rem(big, three)), hex(f80_one));
    EXPECT_EQ(flags(), 0);
    // 2^16000 rem 7: 2^3 = 1 mod 7 and 16000 = 1 mod 3, so 2.
    EXPECT_EQ(hex(fp80_rem(f80(0x3FFF + 16000, 0x8000000000000000ull), f80(0x4001, 0xE000000000000000ull))),
              hex(f80(0x4000, 0x8000000000000000ull)));
    // The same 2^16000 rem 7 in fp128. The answer stays 2 and not -5 because 2 is less than half
    // of 7.
    EXPECT_EQ(hex(fp128_rem(fp128{(0x3FFFull + 16000) << 48, 0}, fp128{0x4001C00000000000ull, 0})),
              hex(fp128{0x4000000000000000ull, 0}));
    EXPECT_EQ(flags(), 0);
}

TEST_F(Softfloat, Fp80RemainderForcesDivisorIntegerBit) {
    fp80 five = int32_to_fp80(5);
    // With bit 63 forced on, the divisor reads as 3. 5 / 3 rounds to 2, leaving 5 - 6 = -1; taken
    // by its weighted value of 1 the remainder would be 0.
    EXPECT_EQ(hex(fp80_rem(five, f80(0x4000, 0x4000000000000000ull))), hex(int32_to_fp80(-1)));
    EXPECT_EQ(flags(), 0);
}

// The quotient estimate needs a divisor with its top bit set; an unnormal
// divisor is normalised by its value rather than dividing by zero.
TEST_F(Softfloat, Fp80DivisionByUnnormals) {
    fp80 six = int32_to_fp80(6);
    EXPECT_EQ(hex(fp80_div(six, f80(0x4000, 0x0000000000000003ull << 61))), hex(int32_to_fp80(4)));  // 6 / 1.5
    // The expected quotient uses the same divisor normalised by fp80_norm_round_pack. Shifting its
    // leading zeros out loses no bits, so both divisions must agree exactly.
    EXPECT_EQ(hex(fp80_div(six, f80(0x4000, 0x00000000FFFFFFFFull))),
              hex(fp80_div(six, fp80_norm_round_pack(80, 0, 0x4000, 0x00000000FFFFFFFFull, 0))));
    set(0);
    EXPECT_EQ(hex(fp80_div(six, f80(0x4000, 0))), hex(f80(0x7FFF, 0x8000000000000000ull)));
    EXPECT_EQ(flags(), kDivZero) << "a significand of 0 is a zero";
}

// ---- square root ----

TEST_F(Softfloat, SquareRootPinnedCases) {
    EXPECT_EQ(hex(fp64_sqrt(0x8000000000000000ull)), "8000000000000000");
    EXPECT_EQ(hex(fp64_sqrt(0)), "0000000000000000");
    EXPECT_EQ(hex(fp64_sqrt(0x7FF0000000000000ull)), "7FF0000000000000");
    EXPECT_EQ(hex(fp32_sqrt(0x40800000)), "40000000");
    // The smallest subnormal is 2^-1074, whose even exponent halves to -537. The stored exponent
    // is 1023 - 537 = 0x1E6.
    EXPECT_EQ(hex(fp64_sqrt(1)), hex(fp64(0x1E60000000000000ull))) << "2^-537 exactly";
    EXPECT_EQ(flags(), 0);
    EXPECT_EQ(hex(fp32_sqrt(0x40000000)), "3FB504F3");
    EXPECT_EQ(flags(), kInexact);
    set(0);
    // The exponent -149 is odd, so the root includes a factor of the square root of 2 and cannot
    // be exact.
    fp32_sqrt(1);
    EXPECT_EQ(flags(), kInexact) << "root of 2^-149";
    set(0);
    EXPECT_EQ(hex(fp80_sqrt(f80(0x4000, 0x8000000000000000ull))), hex(f80(0x3FFF, 0xB504F333F9DE6484ull)));
    EXPECT_EQ(flags(), kInexact);
    for (fp32 bad : {fp32(0xBF800000), fp32(0xFF800000)}) {
        set(0);
        EXPECT_EQ(hex(fp32_sqrt(bad)), "FFFFFFFF");
        EXPECT_EQ(flags(), kInvalid);
    }
    set(0);
    EXPECT_EQ(hex(fp32_sqrt(f32_snan)), hex(f32_snan | 0x400000));
    EXPECT_EQ(flags(), kInvalid);
    set(0);
    // Unnormals are normalised by value: {0x4001, 0x4000...} is 2.
    EXPECT_EQ(hex(fp80_sqrt(f80(0x4001, 0x4000000000000000ull))), hex(f80(0x3FFF, 0xB504F333F9DE6484ull)));
}

// ---- comparisons ----

TEST_F(Softfloat, ComparisonsOfZerosAndNans) {
    const fp64 pz = 0, nz = 0x8000000000000000ull;
    EXPECT_TRUE(fp64_equal(pz, nz));
    EXPECT_FALSE(fp64_less(nz, pz));
    EXPECT_TRUE(fp64_less_equal(pz, nz));
    EXPECT_TRUE(fp80_equal(f80(0, 0), f80(0x8000, 0)));
    // Both patterns have the same value, since exponent 0 weighs as exponent 1, but equality looks
    // at the bits. Only the two zeros are matched across different patterns.
    EXPECT_FALSE(fp80_equal(f80(0, 0x8000000000000000ull), f80(1, 0x8000000000000000ull)))
        << "fp80 patterns compare as stored";
    EXPECT_TRUE(fp80_less(f80(0x4000, 0x4000000000000000ull), f80(0x4000, 0x8000000000000000ull)));
    EXPECT_EQ(flags(), 0);

    // Quiet predicates and plain equality raise invalid for signalling NaNs alone; the ordered and
    // signalling ones raise it for a quiet NaN too. Every predicate returns false when an operand
    // is a NaN.
    struct {
        bool (*pred)(fp32, fp32);
        fp32 nan;
        std::uint8_t flags;
    } cases[] = {
        {fp32_equal, f32_qnan, 0},
        {fp32_equal_signalling, f32_qnan, kInvalid},
        {fp32_less_quiet, f32_qnan, 0},
        {fp32_less, f32_qnan, kInvalid},
        {fp32_less_equal_quiet, f32_qnan, 0},
        {fp32_less_equal, f32_qnan, kInvalid},
        {fp32_equal, f32_snan, kInvalid},
        {fp32_less_quiet, f32_snan, kInvalid},
        {fp32_less_equal_quiet, f32_snan, kInvalid},
    };
    for (auto& c : cases) {
        set(0);
        EXPECT_FALSE(c.pred(c.nan, c.nan));
        EXPECT_FALSE(c.pred(f32_one, c.nan));
        EXPECT_EQ(flags(), c.flags);
    }
    set(0);
    // Negative infinity must sort below the most negative finite value, so the order of magnitudes
    // has to be reversed for negative operands.
    EXPECT_TRUE(fp80_less(f80(0xFFFF, 0x8000000000000000ull), f80(0xFFFE, ~0ull)));
    EXPECT_TRUE(fp128_less(fp128{0xFFFF000000000000ull, 0}, fp128{0xFFFEFFFFFFFFFFFFull, ~0ull}));
    EXPECT_FALSE(fp128_less_quiet(fp128{0x7FFF800000000000ull, 0}, f128_one));
    EXPECT_EQ(flags(), 0);
}

}  // namespace
