// Packed decimal both ways: the k-factor rules, exponent fields, round
// trips, and inputs the text conversion cannot take.
#include "tests/fpu/fixture.h"

#include <cfloat>
#include <cmath>

using namespace fputest;
using testbus::peek32;
using testbus::poke32;

namespace {

constexpr u32 AT = 0x4000;

struct Packed {
    u32 l0, l1, l2;
    bool operator==(const Packed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Packed& p) {
    char b[40];
    std::snprintf(b, sizeof b, "%08X %08X %08X", p.l0, p.l1, p.l2);
    return os << b;
}

struct PackedTest : Fpu {
    Packed store(double v, int k) { return store(x(v), k); }
    Packed store(fp80 v, int k) {
        for (u32 i = 0; i < 16; ++i) testbus::poke8(AT - 2 + i, 0xEE);
        fpu_store_packed(AT, k, v);
        EXPECT_EQ(testbus::peek16(AT - 2), 0xEEEEu) << "wrote below the record";
        EXPECT_EQ(testbus::peek16(AT + 12), 0xEEEEu) << "wrote past the record";
        return {peek32(AT), peek32(AT + 4), peek32(AT + 8)};
    }
    fp80 load(Packed p) {
        poke32(AT, p.l0), poke32(AT + 4, p.l1), poke32(AT + 8, p.l2);
        return fpu_load_packed(AT);
    }
};

TEST_F(PackedTest, StoreKFactors) {
    struct S {
        double v;
        int k;
        Packed want;
    };
    const S cases[] = {
        // 1 <= k <= 17: that many significant digits, truncated.
        {1.5, 1, {0x00000001, 0, 0}},
        {1.5, 2, {0x00000001, 0x50000000, 0}},
        {1.99, 2, {0x00000001, 0x90000000, 0}},
        {-0.00125, 17, {0xC0030001, 0x25000000, 0}},
        {123456789.0, 4, {0x00080001, 0x23400000, 0}},
        // -13 <= k <= 0: -k digits right of the point, rounded on the next.
        {1234.5678, -2, {0x00030001, 0x23457000, 0}},
        {1234.5678, 0, {0x00030001, 0x23500000, 0}},
        {1.25, -1, {0x00000001, 0x30000000, 0}},
        {0.125, -1, {0x40010001, 0, 0}},
        // One digit left (n = 1): the integer digit stays as printed.
        {2.7, 0, {0x00000002, 0, 0}},
        // Fewer than one digit asked for: still the integer digit alone.
        {1.5e-20, 0, {0x40200001, 0, 0}},
        // Nines carry into the digits before them, and out of the integer digit.
        {9.9996, -3, {0x00010001, 0, 0}},
        {0.996, -2, {0x00000001, 0, 0}},
        {1.2996, -3, {0x00000001, 0x30000000, 0}},
        // Any other k keeps all seventeen digits.
        {-123.0, 18, {0x80020001, 0x23000000, 0}},
        {-123.0, -14, {0x80020001, 0x23000000, 0}},
        {0.1, 17, {0x40010001, 0, 0x00000001}},
        // Exponent fields: two printed digits right-aligned, three when needed.
        {1.5e5, 17, {0x00050001, 0x50000000, 0}},
        {1e-300, 17, {0x43000001, 0, 0}},
        {DBL_MAX, 17, {0x03080001, 0x79769313, 0x48623157}},
        {-0.0, 17, {0x80000000, 0, 0}},
    };
    for (const S& s : cases) EXPECT_EQ(store(s.v, s.k), s.want) << s.v << " k=" << s.k;
}

TEST_F(PackedTest, StoreSmallestDenormal) {
    // 4.9406564584124654e-324: three exponent digits, all sixteen fraction digits.
    EXPECT_EQ(store(std::bit_cast<double>(u64{1}), 17), (Packed{0x43240004, 0x94065645, 0x84124654}));
}

TEST_F(PackedTest, LoadExamples) {
    // SE, exponent 002, integer digit 3, fraction digits 1 and 4.
    EXPECT_EQ(load({0x40020003, 0x14000000, 0}), x(0.0314));
    EXPECT_EQ(load({0x80010003, 0x12500000, 0}), x(-31.25));
    EXPECT_EQ(load({0x00000001, 0x23456789, 0x01234567}), x(1.2345678901234567));
    EXPECT_EQ(load({0x00000000, 0, 0}), x(0));
    EXPECT_EQ(load({0x80000000, 0, 0}), x(-0.0));
    // Bits 29-28 and 15-4 of the first long are ignored.
    EXPECT_EQ(load({0x3002FFF3, 0x14000000, 0}), x(314));
}

TEST_F(PackedTest, RoundTripsAtSeventeenDigits) {
    const double values[] = {1.0,
                             -2.5,
                             123456.789,
                             1e-300,
                             6.02214076e23,
                             0.1,
                             M_PI,
                             -1e308,
                             DBL_MAX,
                             DBL_MIN,
                             std::bit_cast<double>(u64{1}),
                             65504.0};
    for (double v : values) {
        Packed p = store(v, 17);
        EXPECT_EQ(dbl(load(p)), v) << p;
    }
}

TEST_F(PackedTest, InfinitiesAndNaNs) {
    EXPECT_EQ(store(PLUS_INF, 17), (Packed{0x7FFF0000, 0, 0}));
    EXPECT_EQ(store(MINUS_INF, 5), (Packed{0xFFFF0000, 0, 0}));
    // Beyond the double range the value prints as an infinity too.
    EXPECT_EQ(store(fp80{0x7000, 0x8000000000000000ull}, 17), (Packed{0x7FFF0000, 0, 0}));
    Packed nan = store(QNAN, 17);
    EXPECT_EQ(nan.l0, 0x7FFF0000u);
    EXPECT_NE(nan.l1 | nan.l2, 0u);
    EXPECT_TRUE(fp80_is_nan(load(nan)));
    EXPECT_EQ(load({0x7FFF0000, 0, 0}), PLUS_INF);
    EXPECT_EQ(load({0xFFFF0000, 0, 0}), MINUS_INF);
}

TEST_F(PackedTest, NonDecimalNibblesStayInsideTheRecord) {
    // No digit where the number starts: zero.
    EXPECT_EQ(load({0x0000000A, 0x12345678, 0}), x(0));
    // A bad fraction digit ends the number there.
    EXPECT_EQ(load({0x00000002, 0x5F000000, 0}), x(2.5));
    // A bad exponent digit ends the exponent.
    EXPECT_EQ(load({0x001B0002, 0x50000000, 0}), x(25));
}

TEST_F(PackedTest, ThroughTheInstructions) {
    // FMOVE.P (A0)+,FP2 then FMOVE.P FP2,-(A1){#3}
    C.cpu_regs[8] = 0x2000;
    C.cpu_regs[9] = 0x3000;
    poke32(0x2000, 0x00020006), poke32(0x2004, 0x02214076), poke32(0x2008, 0);
    run({0xF218, mem_op(3, 2, 0x00)});
    EXPECT_EQ(fp(2), x(602.214076));
    EXPECT_EQ(C.cpu_regs[8], 0x200Cu);
    run({0xF221, move_out(3, 2, 3)});
    EXPECT_EQ(C.cpu_regs[9], 0x3000u - 12);
    EXPECT_EQ(peek32(0x3000 - 12), 0x00020006u);
    EXPECT_EQ(peek32(0x3000 - 8), 0x02000000u);
}

}  // namespace
