// The library against the host's own IEEE arithmetic, bit for bit and flag
// for flag, in every rounding mode. Where the library settles what the host
// does differently (NaN choice and payloads, the default NaN, saturating
// integer conversions) the expected value is rewritten to the library's rule
// before comparing; those rules have their own tables in edge_cases_test.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "host.h"
#include "operands.h"

namespace {

// Runs a library function and the matching host operation on the same bit patterns and compares
// result and flags. The driver templates share one scheme: soft_state prepares the library's
// global state for a case, the flags are read right after the call, host::run evaluates the host
// side under the same mode, and a tally collects mismatches. The NaN and saturation rules are
// applied to the host's answer in between. Operands come from edge values and from generators
// seeded by test name and mode, so a failure repeats on the next run. The fp128 square root is
// judged by integer arithmetic instead.
constexpr int kRandomCases = 5000;  // per rounding mode, on top of all boundary pairs
constexpr int kMaxReports = 8;

// Mixes the mode into the starting value and then each character of the name, so tests and modes
// draw different operands while a rerun draws the same ones. Renaming a test therefore changes its
// random cases.
std::uint64_t seed_of(const char* name, int mode) {
    std::uint64_t h = 0x5EED5EEDull + static_cast<std::uint64_t>(mode) * 0x9E3779B97F4A7C15ull;
    for (const char* p = name; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 0x100000001B3ull;
    return h;
}

// Holds the library's global settings for one case. The constructor clears the flags, so after a
// single call they belong to that call alone; the destructor puts mode and precision back, so code
// between cases runs with mode 0 and full precision. It must be created before the library call
// and outlive it.
struct soft_state {
    soft_state(int mode, int precision) {
        fp_rounding_mode = static_cast<std::uint8_t>(mode);
        fp_x80_precision = static_cast<std::uint8_t>(precision);
        // The x86 host offers no control over how tininess is detected, so this stays fixed while
        // mode and precision vary.
        fp_tininess_mode = 0;
        fp_exception_flags = 0;
    }
    ~soft_state() {
        fp_rounding_mode = 0;
        fp_x80_precision = 80;
    }
};

template <typename R>
std::string show(R v) {
    return hex(v);
}

// Collects the mismatches of one function over all modes. The first eight are printed in detail,
// later ones are only counted, and the destructor fails with the total. A function that is wrong
// everywhere thus gives a readable log instead of tens of thousands of lines. It has to be
// declared outside the mode loop, or the limit would start anew with each mode.
struct tally {
    const char* name;
    int failures = 0;
    template <typename R>
    void check(int mode, const std::string& operands, R got, std::uint8_t got_flags, R want, std::uint8_t want_flags) {
        // Compares bit patterns, not numbers: +0 and -0 count as different, and two NaNs agree
        // when their bits do.
        if (got == want && got_flags == want_flags) return;
        if (++failures <= kMaxReports)
            ADD_FAILURE() << name << " mode " << mode << " of " << operands << ": got " << show(got) << " flags "
                          << int(got_flags) << ", host " << show(want) << " flags " << int(want_flags);
    }
    ~tally() { EXPECT_EQ(failures, 0) << name; }
};

// Arithmetic results: NaN operands follow the library's choice, and an
// invalid operation without a NaN operand gives the all-ones default NaN.
template <typename T>
T library_nan_rule(T want, T a, T b) {
    using F = format<T>;
    // Operands come first because an operation on a signalling NaN is invalid too, yet its
    // expected result derives from the operands. Only an invalid case such as infinity minus
    // infinity, with no NaN going in, reaches the default NaN below.
    if (F::nan(a) || F::nan(b)) return expected_nan(a, b);
    if (F::nan(want)) return F::default_nan;
    return want;
}

template <typename T, typename Soft, typename Host>
void binary(const char* name, Soft soft, Host host_op, int precision = 80) {
    tally t{name};
    for (int mode = 0; mode < 4; ++mode) {
        generator<T> gen(seed_of(name, mode));
        auto one = [&](T a, T b) {
            soft_state st(mode, precision);
            T got = soft(a, b);
            // Copied at once, since the flags are global and a later library call could add to
            // them.
            std::uint8_t got_flags = fp_exception_flags;
            std::uint8_t want_flags;
            // The operation is handed over as a callable so that it executes inside host::run,
            // under the requested mode and precision, and want_flags is filled from there.
            T want = host::run(mode, precision, want_flags, [&] { return host_op(a, b); });
            want = library_nan_rule(want, a, b);
            t.check(mode, hex(a) + ", " + hex(b), got, got_flags, want, want_flags);
        };
        // Pairs are taken in both orders, which matters for subtraction, division and remainder.
        for (T a : gen.edges)
            for (T b : gen.edges) one(a, b);
        for (int i = 0; i < kRandomCases; ++i) {
            T a = gen();
            // The second operand is drawn with the first one's exponent. With unrelated exponents
            // most sums would merely return the larger operand and hardly test alignment,
            // cancellation or rounding.
            T b = gen(exponent_of(a));
            // Puts the operand drawn from the other's exponent on either side, as the operations
            // are not all symmetric.
            if (gen.rng() & 1) std::swap(a, b);
            one(a, b);
        }
    }
}

template <typename T, typename Soft, typename Host>
void unary(const char* name, Soft soft, Host host_op, int precision = 80) {
    tally t{name};
    for (int mode = 0; mode < 4; ++mode) {
        generator<T> gen(seed_of(name, mode));
        auto one = [&](T a) {
            soft_state st(mode, precision);
            T got = soft(a);
            std::uint8_t got_flags = fp_exception_flags;
            std::uint8_t want_flags;
            T want = host::run(mode, precision, want_flags, [&] { return host_op(a); });
            // The rule is written for two operands; passing the same one twice makes it serve for
            // one.
            want = library_nan_rule(want, a, a);
            t.check(mode, hex(a), got, got_flags, want, want_flags);
        };
        for (T a : gen.edges) one(a);
        // Four times the count of the binary driver, 20000 per mode, since a single operand has no
        // edge pairs to add to the coverage.
        for (int i = 0; i < 4 * kRandomCases; ++i) one(gen());
    }
}

// Conversions between formats: the host carries NaN payloads left-aligned
// and quietened, as the library does, so they are compared unchanged.
template <typename In, typename Out, typename Soft, typename Host>
void convert(const char* name, Soft soft, Host host_op) {
    tally t{name};
    for (int mode = 0; mode < 4; ++mode) {
        generator<In> gen(seed_of(name, mode));
        auto one = [&](In a) {
            soft_state st(mode, 80);
            Out got = soft(a);
            std::uint8_t got_flags = fp_exception_flags;
            std::uint8_t want_flags;
            Out want = host::run(mode, 80, want_flags, [&] { return host_op(a); });
            t.check(mode, hex(a), got, got_flags, want, want_flags);
        };
        for (In a : gen.edges) one(a);
        for (int i = 0; i < 4 * kRandomCases; ++i) one(gen());
    }
}

// Conversions to integers: where the host reports invalid (and returns its
// "integer indefinite"), the library saturates: NaN and positive values to
// the largest integer, negative ones to the most negative.
template <typename In, typename Int, typename Soft, typename Host>
void to_integer(const char* name, Soft soft, Host host_op, bool nan_positive = true) {
    tally t{name};
    for (int mode = 0; mode < 4; ++mode) {
        generator<In> gen(seed_of(name, mode));
        auto one = [&](In a) {
            soft_state st(mode, 80);
            Int got = soft(a);
            std::uint8_t got_flags = fp_exception_flags;
            std::uint8_t want_flags;
            Int want = host::run(mode, 80, want_flags, [&] { return host_op(a); });
            // Only the value is rewritten. The invalid flag itself, and all results the host
            // considers valid, are compared as the host gave them.
            if (want_flags & fp_flag_invalid) {
                bool negative = false;
                // As an example, -3e9 to a 32-bit integer is invalid and negative, so -2147483648
                // is expected, and +3e9 gives 2147483647. A NaN skips the sign test while
                // nan_positive holds, so even one with its sign bit set expects the largest
                // integer.
                if (!(format<In>::nan(a) && nan_positive)) {
                    // The sign is the top bit of the pattern: of the word itself for the two short
                    // formats, of the 16-bit sign_exp for fp80 and of the high half for fp128.
                    if constexpr (std::is_same_v<In, fp32>)
                        negative = a >> 31;
                    else if constexpr (std::is_same_v<In, fp64>)
                        negative = a >> 63;
                    else if constexpr (std::is_same_v<In, fp80>)
                        negative = a.sign_exp >> 15;
                    else
                        negative = a.high >> 63;
                }
                want = negative ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
            }
            t.check(mode, hex(a), got, got_flags, want, want_flags);
        };
        for (In a : gen.edges) one(a);
        for (int i = 0; i < 4 * kRandomCases; ++i) one(gen());
    }
}

template <typename Int>
Int random_integer(rng_t& rng) {
    constexpr int width = sizeof(Int) * 8;
    std::uint64_t v = rng();
    switch (rng() % 4) {
    case 0: v >>= rng() % width; break;                                    // any length
    // Gives a power of two less one, exact, or plus one. An exponent of 24 yields 16777215,
    // 16777216 or 16777217, and the last is the first positive integer that fp32 cannot hold. The
    // modulus stops below the sign bit, so the power itself stays positive.
    case 1: v = (1ull << (rng() % (width - 1))) + (rng() % 3) - 1; break;  // near powers of two
    case 2: v = rng() % 64; break;
    default: break;
    }
    // Negation in unsigned arithmetic, which is defined for every value; negating the most
    // negative signed integer would overflow.
    if (rng() & 1) v = ~v + 1;
    return static_cast<Int>(v);
}

template <typename Int, typename Out, typename Soft, typename Host>
void from_integer(const char* name, Soft soft, Host host_op) {
    tally t{name};
    for (int mode = 0; mode < 4; ++mode) {
        rng_t rng(seed_of(name, mode));
        auto one = [&](Int a) {
            soft_state st(mode, 80);
            Out got = soft(a);
            std::uint8_t got_flags = fp_exception_flags;
            std::uint8_t want_flags;
            Out want = host::run(mode, 80, want_flags, [&] { return host_op(a); });
            t.check(mode, hex(a), got, got_flags, want, want_flags);
        };
        // 16777217 is 2^24 + 1, halfway between two fp32 values: it goes to 16777216 in mode 0 but
        // to 16777218 when rounding up. The largest 32-bit integer less 64 lies just under the
        // midpoint of the last fp32 step, so it rounds down to 2^31 - 128 where the largest
        // integer itself rounds up to 2^31.
        for (Int a : {Int(0), Int(1), Int(-1), std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(),
                      Int(16777217), Int(-16777217), Int(std::numeric_limits<Int>::max() - 64)})
            one(a);
        for (int i = 0; i < 4 * kRandomCases; ++i) one(random_integer<Int>(rng));
    }
}

// Predicates: the value from the host's quiet comparisons, the flag from
// the rule (invalid on a signalling NaN, and on any NaN when signalling).
template <typename T, typename Soft, typename Host>
void predicate(const char* name, Soft soft, Host host_op, bool signalling) {
    using F = format<T>;
    tally t{name};
    // One mode is enough, since a comparison rounds nothing.
    generator<T> gen(seed_of(name, 0));
    auto one = [&](T a, T b) {
        soft_state st(0, 80);
        bool got = soft(a, b);
        std::uint8_t got_flags = fp_exception_flags;
        bool want = host_op(a, b);
        bool any_nan = F::nan(a) || F::nan(b);
        // For 1 and a quiet NaN, a signalling predicate expects invalid and a quiet one expects no
        // flag. A signalling NaN on either side expects invalid from both kinds.
        std::uint8_t want_flags = (F::snan(a) || F::snan(b) || (signalling && any_nan)) ? fp_flag_invalid : 0;
        // The truth values are widened to a 32-bit pattern so that the tally can compare and print
        // them like other results.
        t.check(0, hex(a) + ", " + hex(b), static_cast<fp32>(got), got_flags, static_cast<fp32>(want), want_flags);
    };
    for (T a : gen.edges)
        for (T b : gen.edges) one(a, b);
    for (int i = 0; i < kRandomCases; ++i) {
        T a = gen();
        // Random draws are almost never equal, so one case in eight repeats the operand. Otherwise
        // the equal outcome would rest on the edge pairs alone.
        T b = (gen.rng() % 8 == 0) ? a : gen(exponent_of(a));
        one(a, b);
    }
}

using host::opaque;

// ---- host operations on bit patterns ----
template <typename T>
auto hv(T a) {
    // The host type follows from the pattern type, so one name serves all four formats. Together
    // with hb, which turns the result back into bits, it lets the host side be written as an
    // ordinary expression such as hb(hv(a) + hv(b)).
    if constexpr (std::is_same_v<T, fp32>)
        return opaque(host::f32(a));
    else if constexpr (std::is_same_v<T, fp64>)
        return opaque(host::f64(a));
    else if constexpr (std::is_same_v<T, fp80>)
        return opaque(host::f80(a));
    else
        return opaque(host::f128(a));
}
template <typename V>
auto hb(V v) {
    return host::bits(opaque(v));
}

}  // namespace

// ---- add, sub, mul, div ----

#define SF_ARITH(T, NAME, SOFT, OP)                                          \
    TEST(SoftfloatDifferential, NAME) {                                      \
        binary<T>(#NAME, SOFT, [](T a, T b) { return hb(hv(a) OP hv(b)); }); \
    }

// The macro pastes the operator as a token, and the test's name also seeds the operands, so
// addition and subtraction of one format see different random cases.
SF_ARITH(fp32, Fp32Add, fp32_add, +)
SF_ARITH(fp32, Fp32Sub, fp32_sub, -)
SF_ARITH(fp32, Fp32Mul, fp32_mul, *)
SF_ARITH(fp32, Fp32Div, fp32_div, /)
SF_ARITH(fp64, Fp64Add, fp64_add, +)
SF_ARITH(fp64, Fp64Sub, fp64_sub, -)
SF_ARITH(fp64, Fp64Mul, fp64_mul, *)
SF_ARITH(fp64, Fp64Div, fp64_div, /)
SF_ARITH(fp80, Fp80Add, fp80_add, +)
SF_ARITH(fp80, Fp80Sub, fp80_sub, -)
SF_ARITH(fp80, Fp80Mul, fp80_mul, *)
SF_ARITH(fp80, Fp80Div, fp80_div, /)
SF_ARITH(fp128, Fp128Add, fp128_add, +)
SF_ARITH(fp128, Fp128Sub, fp128_sub, -)
SF_ARITH(fp128, Fp128Mul, fp128_mul, *)
SF_ARITH(fp128, Fp128Div, fp128_div, /)

// x87 precision control narrows the significand of results but keeps the
// 15-bit exponent, as fp_x80_precision does.
TEST(SoftfloatDifferential, Fp80ReducedPrecisionArithmetic) {
    // The values are format widths: 32 stands for a 24-bit significand and 64 for a 53-bit one.
    // x87 precision control acts on add, subtract, multiply, divide and square root, so remainder
    // and rounding to integral are tested at 80 alone.
    for (int precision : {32, 64}) {
        SCOPED_TRACE(precision);
        binary<fp80>(
            "fp80_add reduced", fp80_add, [](fp80 a, fp80 b) { return hb(hv(a) + hv(b)); }, precision);
        binary<fp80>(
            "fp80_sub reduced", fp80_sub, [](fp80 a, fp80 b) { return hb(hv(a) - hv(b)); }, precision);
        binary<fp80>(
            "fp80_mul reduced", fp80_mul, [](fp80 a, fp80 b) { return hb(hv(a) * hv(b)); }, precision);
        binary<fp80>(
            "fp80_div reduced", fp80_div, [](fp80 a, fp80 b) { return hb(hv(a) / hv(b)); }, precision);
        unary<fp80>(
            "fp80_sqrt reduced", fp80_sqrt, [](fp80 a) { return hb(__builtin_sqrtl(hv(a))); }, precision);
    }
}

// Pseudo-denormals (exponent 0, integer bit set) come only from extended
// loads, so the generator makes none; the x87 takes them as the denormals of
// the same value. Sums and differences, mostly against exponent 1 where the
// two line up unshifted, in every mode and precision.
TEST(SoftfloatDifferential, Fp80PseudoDenormalSums) {
    for (int precision : {80, 64, 32}) {
        SCOPED_TRACE(precision);
        tally t{"fp80 pseudo-denormal sums"};
        for (int mode = 0; mode < 4; ++mode) {
            generator<fp80> gen(seed_of("fp80 pseudo-denormal", mode));
            auto pseudo = [&] {
                // Half the significands are fully random and half sparse; the integer bit is then
                // forced on and the exponent left at 0. With only that bit set the value equals
                // the smallest normal number, because exponent 0 scales like exponent 1.
                const auto sig = gen.rng() % 2 ? gen.rng() : static_cast<std::uint64_t>(gen.sparse_frac());
                return fp80{static_cast<std::uint16_t>((gen.rng() & 1) << 15), sig | 0x8000000000000000ull};
            };
            for (int i = 0; i < kRandomCases; ++i) {
                fp80 a = pseudo();
                // Of four cases one pairs two pseudo-denormals, one takes an edge value and two
                // take exponent 1.
                fp80 b = i % 4 == 0 ? pseudo() : i % 4 == 1 ? gen.edges[gen.rng() % gen.edges.size()] : gen(1);
                if (gen.rng() & 1) std::swap(a, b);
                // Both operations see the same pair, so between them they add the magnitudes and
                // cancel them, whatever the signs.
                for (bool sub : {false, true}) {
                    soft_state st(mode, precision);
                    const fp80 got = sub ? fp80_sub(a, b) : fp80_add(a, b);
                    const std::uint8_t got_flags = fp_exception_flags;
                    std::uint8_t want_flags;
                    const fp80 want =
                        host::run(mode, precision, want_flags, [&] { return hb(sub ? hv(a) - hv(b) : hv(a) + hv(b)); });
                    t.check(mode, (sub ? "sub " : "add ") + hex(a) + ", " + hex(b), got, got_flags,
                            library_nan_rule(want, a, b), want_flags);
                }
            }
        }
    }
}

// ---- square root ----

TEST(SoftfloatDifferential, Fp32Sqrt) {
    // IEEE 754 requires a correctly rounded square root, as it does for the four basic operations,
    // so the host's result can be compared to the last bit.
    unary<fp32>("fp32_sqrt", fp32_sqrt, [](fp32 a) { return hb(__builtin_sqrtf(hv(a))); });
}
TEST(SoftfloatDifferential, Fp64Sqrt) {
    unary<fp64>("fp64_sqrt", fp64_sqrt, [](fp64 a) { return hb(__builtin_sqrt(hv(a))); });
}
TEST(SoftfloatDifferential, Fp80Sqrt) {
    unary<fp80>("fp80_sqrt", fp80_sqrt, [](fp80 a) { return hb(__builtin_sqrtl(hv(a))); });
}
// libquadmath's sqrtq is not correctly rounded (nor are its flags), so the
// fp128 root is checked exactly instead: the result R must bracket the
// operand X as the rounding mode requires, using 256-bit integer squares.
namespace {
using u128 = unsigned __int128;
// Just enough for the check below: the square of a 114-bit number needs 228 bits.
struct u256 {
    std::uint64_t w[4] = {0, 0, 0, 0};  // least significant first
};
u256 square(u128 a) {
    std::uint64_t x[2] = {static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(a >> 64)};
    u256 r;
    for (int i = 0; i < 2; ++i) {
        u128 carry = 0;
        for (int j = 0; j < 2; ++j) {
            // Cannot overflow: the largest product of two 64-bit words plus two more full words is
            // (2^64 - 1)^2 + 2(2^64 - 1) = 2^128 - 1, exactly the largest value the type holds.
            u128 t = static_cast<u128>(x[i]) * x[j] + r.w[i + j] + carry;
            r.w[i + j] = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
        // This word is still zero in both passes, so adding the carry cannot overflow it.
        r.w[i + 2] += static_cast<std::uint64_t>(carry);
    }
    return r;
}
u256 shifted(u128 a, int k) {  // a << k, the result below 2^256
    u256 r;
    std::uint64_t x[2] = {static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(a >> 64)};
    for (int i = 0; i < 2; ++i) {
        // For k = 100 the low word starts at bit 100, which is word 1, bit 36. Its lower 28 bits
        // stay in word 1 and the rest moves into word 2.
        int pos = 64 * i + k, word = pos / 64, bit = pos % 64;
        if (word < 4) r.w[word] |= x[i] << bit;
        // The test for a nonzero bit is needed because shifting a 64-bit word by 64 is undefined.
        if (bit && word + 1 < 4) r.w[word + 1] |= x[i] >> (64 - bit);
    }
    return r;
}
int compare(const u256& a, const u256& b) {
    // The most significant word decides first; lower ones count only while the higher ones are
    // equal.
    for (int i = 3; i >= 0; --i)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

// Whether r is the root of x rounded by mode, and whether it is exact.
bool root_is_rounded(fp128 x, fp128 r, int mode, bool& exact) {
    // Splits both numbers into a biased exponent and an integer significand. A subnormal operand
    // has no hidden bit and is scaled as if its exponent were 1, hence the two branches below.
    int ex = (x.high >> 48) & 0x7FFF, er = (r.high >> 48) & 0x7FFF;
    u128 sx = (static_cast<u128>(x.high & 0xFFFFFFFFFFFFull) << 64) | x.low;
    if (ex)
        sx |= static_cast<u128>(1) << 112;
    else
        ex = 1;
    // The hidden bit is set without a test because the root of even the smallest subnormal,
    // 2^-16494, is 2^-8247 and thus a normal number. A candidate with exponent 0 is turned away
    // below.
    u128 sr = ((static_cast<u128>(r.high & 0xFFFFFFFFFFFFull) << 64) | r.low) | (static_cast<u128>(1) << 112);
    // x is sx * 2^(ex - 16495) and r is sr * 2^(er - 16495). Squaring r and moving all powers of
    // two to the side of x leaves this exponent. For x = 1 both biased exponents are 16383 and k
    // is 112, so 2^112 shifted by 112 equals the square of 2^112.
    int k = ex + 16495 - 2 * er;  // compare sr^2 with sx * 2^k
    // x = 2 gives 113, and the smallest subnormal, with sx = 1, ex = 1 and er = 8136, gives 224,
    // so genuine roots pass. Negative candidates, those that are not normal and those with a
    // far-off exponent are refused, and the shifts below stay in range.
    if (k < 0 || k > 250 || r.high >> 63 || er == 0) return false;
    u256 x1 = shifted(sx, k);
    exact = compare(square(sr), x1) == 0;
    if (mode == 0) {
        // Rounding to nearest means the true root lies within half a unit of sr. Doubling removes
        // the half: (2sr - 1)^2 < 4x < (2sr + 1)^2, and the factor 4 is the extra 2 in the shift.
        // The comparisons can be strict because a tie is impossible: the outer squares are odd and
        // 4x is even.
        u256 x4 = shifted(sx, k + 2);
        return compare(square(2 * sr - 1), x4) < 0 && compare(x4, square(2 * sr + 1)) < 0;
    }
    // Rounding up: sr is the smallest integer whose square is not below x, so an exact root passes
    // through the equality on the right.
    if (mode == 3) return compare(square(sr - 1), x1) < 0 && compare(x1, square(sr)) <= 0;
    // Modes 1 and 2 share this test, since rounding down and toward zero agree for a root that is
    // not negative.
    return compare(square(sr), x1) <= 0 && compare(x1, square(sr + 1)) < 0;
}
}  // namespace

TEST(SoftfloatDifferential, Fp128Sqrt) {
    using F = format<fp128>;
    tally t{"fp128_sqrt"};
    for (int mode = 0; mode < 4; ++mode) {
        generator<fp128> gen(seed_of("fp128_sqrt", mode));
        auto one = [&](fp128 a) {
            soft_state st(mode, 80);
            fp128 got = fp128_sqrt(a);
            std::uint8_t got_flags = fp_exception_flags;
            fp128 want;
            std::uint8_t want_flags = 0;
            // The shift drops the sign, so both zeros match. Each is its own root, -0 included,
            // which is why this is tested before the negative operands.
            bool zero = ((a.high << 1) | a.low) == 0;
            if (F::nan(a)) {
                want = expected_nan(a, a);
                want_flags = F::snan(a) ? fp_flag_invalid : 0;
            } else if (zero || a == fp128{0x7FFF000000000000ull, 0}) {
                want = a;
            } else if (a.high >> 63) {
                // Negative numbers and negative infinity arrive here; NaNs and -0 have already
                // been taken out above.
                want = F::default_nan;
                want_flags = fp_flag_invalid;
            } else {
                // The host's root is within an ulp or two; find the rounded one.
                want = fp128{~0ull, 0};
                // Until a candidate passes, want keeps the pattern of a negative NaN, which no
                // correct root can equal. A search that finds nothing therefore shows up as a
                // mismatch.
                fp128 near = hb(sqrtq(hv(a)));
                // Seen as one 128-bit integer, neighbouring floating-point values differ by 1, and
                // a carry out of the fraction moves correctly into the exponent. Adding -3 to 3
                // thus walks the seven values around the host's root.
                u128 p = (static_cast<u128>(near.high) << 64) | near.low;
                for (int d = -3; d <= 3; ++d) {
                    u128 q = p + d;
                    fp128 c{static_cast<std::uint64_t>(q >> 64), static_cast<std::uint64_t>(q)};
                    bool exact;
                    if (root_is_rounded(a, c, mode, exact)) {
                        want = c;
                        // Halving the exponent keeps a root far from overflow and underflow, so
                        // inexact is the only flag a positive finite operand can raise.
                        want_flags = exact ? 0 : fp_flag_inexact;
                        break;
                    }
                }
            }
            t.check(mode, hex(a), got, got_flags, want, want_flags);
        };
        for (fp128 a : gen.edges) one(a);
        for (int i = 0; i < 4 * kRandomCases; ++i) {
            fp128 a = gen();
            // Random operands are hardly ever perfect squares, so the case without a flag needs
            // help. The product is exact while s has at most 56 significant bits, and its root is
            // then s itself. Flags raised by the library call here do not count, because the
            // soft_state in one clears them.
            if (i % 8 == 0) {  // exact squares
                fp128 s = fp128_round_integral(fp128{a.high & 0x7FFFFFFFFFFFFFFFull, a.low});
                a = hb(hv(s) * hv(s));
            }
            one(a);
        }
    }
}

// ---- remainder (exact: only the invalid flag can be raised) ----

template <typename T, typename Soft, typename Host>
void remainder_case(const char* name, Soft soft, Host host_op) {
    // Reuses the binary driver and only wraps the host operation, so that its flags can be
    // filtered before host::run reports them.
    binary<T>(
        name,
        [&](T a, T b) {
            T r = soft(a, b);
            return r;
        },
        [&](T a, T b) {
            T r = host_op(a, b);
            // FPREM1 may report a denormal or tiny result; the remainder is exact.
            std::uint8_t invalid = std::fetestexcept(FE_INVALID) ? 1 : 0;
            // Everything is cleared and only invalid raised again, so the library is held to
            // exactly two outcomes: invalid or no flag at all.
            std::feclearexcept(FE_ALL_EXCEPT);
            if (invalid) std::feraiseexcept(FE_INVALID);
            return r;
        });
}

TEST(SoftfloatDifferential, Fp32Rem) {
    // Two floats widen to the x87 format without loss, and the remainder of two floats is itself
    // representable as a float. The cast back therefore rounds nothing.
    remainder_case<fp32>("fp32_rem", fp32_rem, [](fp32 a, fp32 b) {
        return hb(static_cast<float>(opaque(host::x87_remainder(hv(a), hv(b)))));
    });
}
TEST(SoftfloatDifferential, Fp64Rem) {
    remainder_case<fp64>("fp64_rem", fp64_rem, [](fp64 a, fp64 b) {
        return hb(static_cast<double>(opaque(host::x87_remainder(hv(a), hv(b)))));
    });
}
TEST(SoftfloatDifferential, Fp80Rem) {
    remainder_case<fp80>("fp80_rem", fp80_rem, [](fp80 a, fp80 b) { return hb(host::x87_remainder(hv(a), hv(b))); });
}
// remainderq gives a zero remainder the sign of the rounding mode's zero;
// IEEE 754 (and the library) give it the dividend's sign.
TEST(SoftfloatDifferential, Fp128Rem) {
    remainder_case<fp128>("fp128_rem", fp128_rem, [](fp128 a, fp128 b) {
        fp128 r = hb(remainderq(hv(a), hv(b)));
        // The shift hides the sign, so either zero is caught. For -4 and 2 the expected result is
        // -0 in all four modes.
        if (((r.high << 1) | r.low) == 0) r.high = a.high & 0x8000000000000000ull;
        return r;
    });
}

// ---- rounding to integral ----

TEST(SoftfloatDifferential, RoundIntegral) {
    // rint is used and not nearbyint, because it raises inexact when the value changes and so
    // gives the flag the library is compared with. It also follows the current rounding mode.
    unary<fp32>("fp32_round_integral", fp32_round_integral, [](fp32 a) { return hb(rintf(hv(a))); });
    unary<fp64>("fp64_round_integral", fp64_round_integral, [](fp64 a) { return hb(rint(hv(a))); });
    unary<fp80>("fp80_round_integral", fp80_round_integral, [](fp80 a) { return hb(rintl(hv(a))); });
    unary<fp128>("fp128_round_integral", fp128_round_integral, [](fp128 a) { return hb(rintq(hv(a))); });
}

// ---- conversions between formats ----

TEST(SoftfloatDifferential, WideningConversions) {
    // Each target holds every value of its source, so numbers must come through unchanged in all
    // modes. What is left to go wrong is the renormalising of subnormals and the treatment of
    // NaNs.
    convert<fp32, fp64>("fp32_to_fp64", fp32_to_fp64, [](fp32 a) { return hb(static_cast<double>(hv(a))); });
    convert<fp32, fp80>("fp32_to_fp80", fp32_to_fp80, [](fp32 a) { return hb(static_cast<long double>(hv(a))); });
    convert<fp32, fp128>("fp32_to_fp128", fp32_to_fp128, [](fp32 a) { return hb(static_cast<host::quad>(hv(a))); });
    convert<fp64, fp80>("fp64_to_fp80", fp64_to_fp80, [](fp64 a) { return hb(static_cast<long double>(hv(a))); });
    convert<fp64, fp128>("fp64_to_fp128", fp64_to_fp128, [](fp64 a) { return hb(static_cast<host::quad>(hv(a))); });
    convert<fp80, fp128>("fp80_to_fp128", fp80_to_fp128, [](fp80 a) { return hb(static_cast<host::quad>(hv(a))); });
}

TEST(SoftfloatDifferential, NarrowingConversions) {
    // Here rounding, overflow and underflow all come into play. 1e39 as fp64 exceeds the fp32
    // range: rounding to nearest gives infinity, while rounding toward zero gives the largest
    // finite value, both with overflow and inexact.
    convert<fp64, fp32>("fp64_to_fp32", fp64_to_fp32, [](fp64 a) { return hb(static_cast<float>(hv(a))); });
    convert<fp80, fp32>("fp80_to_fp32", fp80_to_fp32, [](fp80 a) { return hb(static_cast<float>(hv(a))); });
    convert<fp80, fp64>("fp80_to_fp64", fp80_to_fp64, [](fp80 a) { return hb(static_cast<double>(hv(a))); });
    convert<fp128, fp32>("fp128_to_fp32", fp128_to_fp32, [](fp128 a) { return hb(static_cast<float>(hv(a))); });
    convert<fp128, fp64>("fp128_to_fp64", fp128_to_fp64, [](fp128 a) { return hb(static_cast<double>(hv(a))); });
    convert<fp128, fp80>("fp128_to_fp80", fp128_to_fp80, [](fp128 a) { return hb(static_cast<long double>(hv(a))); });
}

// ---- integers ----

TEST(SoftfloatDifferential, IntegerToFloat) {
    // Of the eight conversions only three can round: 32-bit integers to fp32 and 64-bit integers
    // to fp32 or fp64. An fp80 has a 64-bit significand and holds every 64-bit integer exactly.
    from_integer<std::int32_t, fp32>("int32_to_fp32", int32_to_fp32,
                                     [](std::int32_t a) { return hb(static_cast<float>(opaque(a))); });
    from_integer<std::int32_t, fp64>("int32_to_fp64", int32_to_fp64,
                                     [](std::int32_t a) { return hb(static_cast<double>(opaque(a))); });
    from_integer<std::int32_t, fp80>("int32_to_fp80", int32_to_fp80,
                                     [](std::int32_t a) { return hb(static_cast<long double>(opaque(a))); });
    from_integer<std::int32_t, fp128>("int32_to_fp128", int32_to_fp128,
                                      [](std::int32_t a) { return hb(static_cast<host::quad>(opaque(a))); });
    from_integer<std::int64_t, fp32>("int64_to_fp32", int64_to_fp32,
                                     [](std::int64_t a) { return hb(static_cast<float>(opaque(a))); });
    from_integer<std::int64_t, fp64>("int64_to_fp64", int64_to_fp64,
                                     [](std::int64_t a) { return hb(static_cast<double>(opaque(a))); });
    from_integer<std::int64_t, fp80>("int64_to_fp80", int64_to_fp80,
                                     [](std::int64_t a) { return hb(static_cast<long double>(opaque(a))); });
    from_integer<std::int64_t, fp128>("int64_to_fp128", int64_to_fp128,
                                      [](std::int64_t a) { return hb(static_cast<host::quad>(opaque(a))); });
}

TEST(SoftfloatDifferential, FloatToIntegerSse) {
    // For NaN and out-of-range input the SSE instructions return the most negative integer
    // whatever the sign, which is what to_integer rewrites.
    to_integer<fp32, std::int32_t>("fp32_to_int32", fp32_to_int32,
                                   [](fp32 a) { return opaque(host::sse_to_int32(hv(a))); });
    to_integer<fp64, std::int32_t>("fp64_to_int32", fp64_to_int32,
                                   [](fp64 a) { return opaque(host::sse_to_int32(hv(a))); });
    to_integer<fp32, std::int64_t>("fp32_to_int64", fp32_to_int64,
                                   [](fp32 a) { return opaque(host::sse_to_int64(hv(a))); });
    to_integer<fp64, std::int64_t>("fp64_to_int64", fp64_to_int64,
                                   [](fp64 a) { return opaque(host::sse_to_int64(hv(a))); });
    // The truncating variants still go through all four modes, to show that the current mode does
    // not influence them.
    to_integer<fp32, std::int32_t>("fp32_to_int32_toward_zero", fp32_to_int32_toward_zero,
                                   [](fp32 a) { return opaque(host::sse_to_int32_tz(hv(a))); });
    to_integer<fp64, std::int32_t>("fp64_to_int32_toward_zero", fp64_to_int32_toward_zero,
                                   [](fp64 a) { return opaque(host::sse_to_int32_tz(hv(a))); });
    to_integer<fp32, std::int64_t>("fp32_to_int64_toward_zero", fp32_to_int64_toward_zero,
                                   [](fp32 a) { return opaque(host::sse_to_int64_tz(hv(a))); });
    to_integer<fp64, std::int64_t>("fp64_to_int64_toward_zero", fp64_to_int64_toward_zero,
                                   [](fp64 a) { return opaque(host::sse_to_int64_tz(hv(a))); });
}

TEST(SoftfloatDifferential, FloatToIntegerX87) {
    to_integer<fp80, std::int32_t>("fp80_to_int32", fp80_to_int32,
                                   [](fp80 a) { return opaque(host::x87_to_int32(hv(a))); });
    to_integer<fp80, std::int64_t>("fp80_to_int64", fp80_to_int64,
                                   [](fp80 a) { return opaque(host::x87_to_int64(hv(a))); });
    to_integer<fp80, std::int32_t>("fp80_to_int32_toward_zero", fp80_to_int32_toward_zero,
                                   [](fp80 a) { return opaque(host::x87_to_int32_tz(hv(a))); });
    to_integer<fp80, std::int64_t>("fp80_to_int64_toward_zero", fp80_to_int64_toward_zero,
                                   [](fp80 a) { return opaque(host::x87_to_int64_tz(hv(a))); });
}

// __float128 has no conversion instruction: the reference rounds to an
// integral value on the host, then range-checks it.
template <typename Int>
Int quad_to_integer(host::quad x, bool toward_zero) {
    // Rounds before the range is checked, because the mode can decide whether a value fits.
    // 2147483647.5 becomes 2147483648 in mode 0 and is invalid for 32 bits, whereas truncation
    // gives 2147483647, which is merely inexact.
    host::quad r = toward_zero ? truncq(x) : rintq(x);
    // Drops the flags rounding may have raised, so an out-of-range value with a fraction reports
    // invalid alone.
    std::feclearexcept(FE_ALL_EXCEPT);
    // Both limits convert exactly, as the 113-bit significand exceeds 64 bits. NaN needs its own
    // test because it compares false with either limit.
    if (isnanq(r) || r < static_cast<host::quad>(std::numeric_limits<Int>::min()) ||
        r > static_cast<host::quad>(std::numeric_limits<Int>::max())) {
        // Returns the most negative integer, as the hardware conversions do; to_integer then
        // replaces it by the saturated value.
        std::feraiseexcept(FE_INVALID);
        return std::numeric_limits<Int>::min();
    }
    // A difference means a fraction was lost. The range check has passed, so the cast below cannot
    // overflow.
    if (r != x) std::feraiseexcept(FE_INEXACT);
    return static_cast<Int>(r);
}

TEST(SoftfloatDifferential, Fp128ToInteger) {
    // With false the rounding follows the mode host::run has set; with true it truncates in every
    // mode.
    to_integer<fp128, std::int32_t>("fp128_to_int32", fp128_to_int32,
                                    [](fp128 a) { return quad_to_integer<std::int32_t>(hv(a), false); });
    to_integer<fp128, std::int64_t>("fp128_to_int64", fp128_to_int64,
                                    [](fp128 a) { return quad_to_integer<std::int64_t>(hv(a), false); });
    to_integer<fp128, std::int32_t>("fp128_to_int32_toward_zero", fp128_to_int32_toward_zero,
                                    [](fp128 a) { return quad_to_integer<std::int32_t>(hv(a), true); });
    to_integer<fp128, std::int64_t>("fp128_to_int64_toward_zero", fp128_to_int64_toward_zero,
                                    [](fp128 a) { return quad_to_integer<std::int64_t>(hv(a), true); });
}

// ---- comparisons ----

#define SF_PREDICATES(T, PREFIX)                                                                                      \
    TEST(SoftfloatDifferential, PREFIX##Comparisons) {                                                                \
        predicate<T>(                                                                                                 \
            #PREFIX "_equal", PREFIX##_equal,                                                                         \
            [](T a, T b) { return hv(a) == hv(b) && !__builtin_isunordered(hv(a), hv(b)); }, false);                  \
        predicate<T>(                                                                                                 \
            #PREFIX "_equal_signalling", PREFIX##_equal_signalling,                                                   \
            [](T a, T b) { return !__builtin_isunordered(hv(a), hv(b)) && !__builtin_islessgreater(hv(a), hv(b)); },  \
            true);                                                                                                    \
        predicate<T>(                                                                                                 \
            #PREFIX "_less_equal", PREFIX##_less_equal, [](T a, T b) { return __builtin_islessequal(hv(a), hv(b)); }, \
            true);                                                                                                    \
        predicate<T>(                                                                                                 \
            #PREFIX "_less_equal_quiet", PREFIX##_less_equal_quiet,                                                   \
            [](T a, T b) { return __builtin_islessequal(hv(a), hv(b)); }, false);                                     \
        predicate<T>(                                                                                                 \
            #PREFIX "_less", PREFIX##_less, [](T a, T b) { return __builtin_isless(hv(a), hv(b)); }, true);           \
        predicate<T>(                                                                                                 \
            #PREFIX "_less_quiet", PREFIX##_less_quiet, [](T a, T b) { return __builtin_isless(hv(a), hv(b)); },      \
            false);                                                                                                   \
    }

// Each line makes one test of six predicates. A quiet and a signalling form expect the same truth
// value and differ only in the last argument, which decides whether a quiet NaN should raise
// invalid. The plain less and less_equal are the signalling forms, while the plain equal is the
// quiet one.
SF_PREDICATES(fp32, fp32)
SF_PREDICATES(fp64, fp64)
SF_PREDICATES(fp80, fp80)
SF_PREDICATES(fp128, fp128)
