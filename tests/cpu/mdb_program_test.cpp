// Assembled programs that sweep multiply/divide, the decimal instructions,
// CMP2/CHK2, CAS/CAS2 and TAS over operand tables written by the test; the
// expected values come from plain host arithmetic (64-bit division, decimal
// sums, signed and unsigned comparisons).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/cpu_fixture.h"

// Program images and their sizes. The first serves the multiply/divide sweep, the second both
// decimal tests, and the third the bounds, CAS, CAS2 and TAS sweep.
extern const unsigned char mdb_muldiv_bin[];
extern const std::size_t mdb_muldiv_bin_size;
extern const unsigned char mdb_bcd_bin[];
extern const std::size_t mdb_bcd_bin_size;
extern const unsigned char mdb_check_bin[];
extern const std::size_t mdb_check_bin_size;

namespace {

using testbus::peek16;
using testbus::peek32;
using testbus::peek8;
using testbus::poke16;
using testbus::poke32;
using testbus::poke8;

using namespace cputest::ccr_bits;
// Address the program sets to 0xDEADBEEF when it finishes. It sits between the input tables from
// 0x10000 and the results from 0x20000, and neither may grow over it.
constexpr u32 done_flag = 0x1FFF0;

// Operand tables are poked between this call and run_program.
void load(int model, const unsigned char* bin, std::size_t size) { cputest::boot_program(model, bin, size); }

// Runs the loaded program to its done flag.
void run_program() {
    cpu_reset();
    cpu_context.reset_cycles = 0;
    long steps = 0;
    // The step limit turns a program that never finishes into a failure instead of a hung test
    // run.
    while (peek32(done_flag) != 0xDEADBEEF && steps < 20000000) {
        testbus::step();
        ++steps;
    }
    // ASSERT_EQ needs a void function and returns from this one only, so the caller still goes on
    // to its comparisons.
    ASSERT_EQ(peek32(done_flag), 0xDEADBEEFu) << "program stuck at " << testbus::hex(cpu_context.pc);
}

// Small deterministic generator for the random part of the tables.
struct lcg {
    // A 64-bit linear congruential state. The high half is returned because the low bits of such a
    // generator repeat after short periods. Fixed seeds make the tables the same in each run, but
    // adding or moving a call to next() changes all later records.
    u64 s;
    u32 next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<u32>(s >> 32);
    }
};

// 22 values around the byte, word and long sign and carry limits. The sweeps pair them with each
// other, which gives 22 * 22 = 484 records.
const u32 edge_values[] = {0,          1,          2,          3,          7,          10,
                           0x7F,       0x80,       0xFF,       0x7FFF,     0x8000,     0xFFFF,
                           0x10000,    0x12345678, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF,
                           0xFFFFFFFE, 0xFFFF0000, 0xFFFF8000, 0x00008001};

// ---------------------------------------------------------------------------
// Multiply and divide

struct md_in {
    // a starts in D0 and b in D1. h starts in D3, where it is the upper half of a 64-bit dividend
    // or a value that must survive.
    u32 a, b, h;
    // The starting flags vary because X is carried through, and a trap or an overflow keeps the
    // others too.
    u8 ccr;
};
struct md_out {
    u32 d0, d3;
    u8 ccr;
    bool trapped;
    // The comparison and the stream operator below let EXPECT_EQ work on whole records and print
    // them readably.
    bool operator==(const md_out&) const = default;
};
std::ostream& operator<<(std::ostream& os, const md_out& o) {
    return os << "d0=" << testbus::hex(o.d0) << " d3=" << testbus::hex(o.d3) << " ccr=" << testbus::hex(o.ccr)
              << (o.trapped ? " trapped" : "");
}

// Word quotients are shifted left by 16 before the call so that their bit 15 lands on the sign bit
// tested here: 0x8000 becomes 0x80000000 and sets N.
u8 nz32(u32 v) { return ((v >> 31) ? N : 0) | (v == 0 ? Z : 0); }

// Expected outcome of form k (the program's order) on one record.
md_out expect_md(int k, const md_in& r) {
    // Only X carries over from the input on success. V and C come out clear unless a case adds V.
    const u8 x = r.ccr & X;
    // Division by zero leaves both registers and all the flags as they were.
    const md_out trap{r.a, r.h, r.ccr, true};
    // Overflow also leaves the registers alone, and it adds V to the incoming flags without
    // clearing any.
    const md_out overflow{r.a, r.h, static_cast<u8>(r.ccr | V), false};
    auto s64 = [](u32 v) { return static_cast<i64>(static_cast<i32>(v)); };
    switch (k) {
    case 0: {  // mulu.w
        // The largest product, 0xFFFF * 0xFFFF = 0xFFFE0001, still fits in 32 bits, so no overflow
        // case is needed.
        u32 p = (r.a & 0xFFFF) * (r.b & 0xFFFF);
        return {p, r.h, static_cast<u8>(x | nz32(p)), false};
    }
    case 1: {  // muls.w
        u32 p = static_cast<u32>(static_cast<i16>(r.a) * static_cast<i16>(r.b));
        return {p, r.h, static_cast<u8>(x | nz32(p)), false};
    }
    case 2: {  // divu.w
        u32 div = r.b & 0xFFFF;
        if (div == 0) return trap;
        u32 q = r.a / div;
        if (q > 0xFFFF) return overflow;
        // The remainder goes in the upper word and the quotient in the lower: 10 / 3 gives
        // 0x00010003. Flags come from the quotient alone.
        return {((r.a % div) << 16) | q, r.h, static_cast<u8>(x | nz32(q << 16)), false};
    }
    case 3: {  // divs.w
        i64 div = static_cast<i16>(r.b);
        if (div == 0) return trap;
        // This one pair has its own expected result, D0 zero with Z set. It must be tested before
        // the range check, because the quotient 0x80000000 would otherwise be reported as
        // overflow.
        if (r.a == 0x80000000u && div == -1) return {0, r.h, static_cast<u8>(x | Z), false};
        // The 64-bit operands keep the host division in range. C++ truncates toward zero and gives
        // the remainder the sign of the dividend: -7 / 2 is -3 with remainder -1, stored as
        // 0xFFFFFFFD.
        i64 q = s64(r.a) / div, rem = s64(r.a) % div;
        if (q < -32768 || q > 32767) return overflow;
        u32 uq = static_cast<u32>(q) & 0xFFFF;
        return {((static_cast<u32>(rem) & 0xFFFF) << 16) | uq, r.h, static_cast<u8>(x | nz32(uq << 16)), false};
    }
    case 4: {  // mulu.l d1,d0
        u64 p = static_cast<u64>(r.a) * r.b;
        u32 lo = static_cast<u32>(p);
        // V reports a lost upper half while N and Z see the low half alone. 0x10000 * 0x10000
        // therefore gives zero with both Z and V set.
        return {lo, r.h, static_cast<u8>(x | nz32(lo) | ((p >> 32) ? V : 0)), false};
    }
    case 5: {  // muls.l d1,d0
        i64 p = s64(r.a) * s64(r.b);
        u32 lo = static_cast<u32>(p);
        // The product fits if sign-extending its low half gives it back. 0x7FFFFFFF * 2 has the
        // low half 0xFFFFFFFE, which reads as -2, so V is set.
        return {lo, r.h, static_cast<u8>(x | nz32(lo) | (p != s64(lo) ? V : 0)), false};
    }
    case 6:
    case 7: {  // mulu.l / muls.l d1,d3:d0
        u64 p = k == 6 ? static_cast<u64>(r.a) * r.b : static_cast<u64>(s64(r.a) * s64(r.b));
        // N and Z look at all 64 bits here, and V stays clear since nothing can be lost.
        u8 f = x | ((p >> 63) ? N : 0) | (p == 0 ? Z : 0);
        return {static_cast<u32>(p), static_cast<u32>(p >> 32), f, false};
    }
    case 8:
    case 9: {  // divu.l d1,d0 (remainder dropped) and divul.l d1,d3:d0
        if (r.b == 0) return trap;
        u32 q = r.a / r.b;
        // The two forms differ only in D3: form 8 leaves it alone and form 9 stores the remainder
        // there.
        return {q, k == 8 ? r.h : r.a % r.b, static_cast<u8>(x | nz32(q)), false};
    }
    case 10: {  // divsl.l d1,d3:d0
        if (r.b == 0) return trap;
        i64 q = s64(r.a) / s64(r.b), rem = s64(r.a) % s64(r.b);
        // An upper check is enough: the sole quotient out of range is -2147483648 / -1 =
        // 2147483648, and nothing can fall below INT32_MIN.
        if (q > INT32_MAX) return overflow;
        return {static_cast<u32>(q), static_cast<u32>(rem), static_cast<u8>(x | nz32(static_cast<u32>(q))), false};
    }
    case 11: {  // divu.l d1,d3:d0
        if (r.b == 0) return trap;
        u64 n = (static_cast<u64>(r.h) << 32) | r.a;
        u64 q = n / r.b;
        // The quotient needs more than 32 bits as soon as h reaches b. With h = 1, a = 0 and b = 1
        // it is 0x100000000, which is overflow.
        if (q > 0xFFFFFFFFu) return overflow;
        return {static_cast<u32>(q), static_cast<u32>(n % r.b), static_cast<u8>(x | nz32(static_cast<u32>(q))), false};
    }
    default: {  // divs.l d1,d3:d0
        if (r.b == 0) return trap;
        // 128 bits are needed because the most negative 64-bit dividend divided by -1 does not fit
        // in 64 bits and would be undefined on the host.
        __int128 n = static_cast<i64>((static_cast<u64>(r.h) << 32) | r.a);
        __int128 q = n / s64(r.b), rem = n % s64(r.b);
        if (q < INT32_MIN || q > INT32_MAX) return overflow;
        return {static_cast<u32>(q), static_cast<u32>(rem), static_cast<u8>(x | nz32(static_cast<u32>(q))), false};
    }
    }
}

std::vector<md_in> md_records() {
    std::vector<md_in> recs;
    const u32 highs[] = {0, 1, 0xFFFFFFFF, 0x80000000, 5, 0x7FFFFFFF};
    int i = 0;
    for (u32 a : edge_values)
        for (u32 b : edge_values) {
            // The high halves and flags are cycled by a running index, 6 and 32 long, so they vary
            // without multiplying the record count.
            recs.push_back({a, b, highs[i % 6], static_cast<u8>(i % 32)});
            ++i;
        }
    lcg g{12345};
    for (int k = 0; k < 600; ++k) {
        // Random right shifts spread b and h over all magnitudes, giving small divisors as well as
        // large ones. The % 33 % 32 maps 32 to 0, which keeps the shift count below the width of
        // the type.
        u32 a = g.next(), b = g.next() >> (g.next() % 32), h = g.next() >> (g.next() % 33 % 32);
        recs.push_back({a, b, h, static_cast<u8>(g.next() & 0x1F)});
    }
    return recs;
}

TEST(MdbProgram, MultiplyDivideSweep) {
    const std::vector<md_in> recs = md_records();
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        SCOPED_TRACE(model == CPU_TYPE_68000 ? "68000" : "68EC020");
        // The 68000 runs just the four word forms; the long forms are tested on the EC020 alone.
        const bool longs = model != CPU_TYPE_68000;
        load(model, mdb_muldiv_bin, mdb_muldiv_bin_size);
        // The program takes the record count minus one, so the table must not be empty. With 484 +
        // 600 records the word holds 1083.
        poke16(0x10000, static_cast<u32>(recs.size() - 1));
        poke16(0x10002, longs ? 1 : 0);
        for (size_t i = 0; i < recs.size(); ++i) {
            const u32 at = 0x10010 + 16 * static_cast<u32>(i);
            poke32(at, recs[i].a);
            poke32(at + 4, recs[i].b);
            poke32(at + 8, recs[i].h);
            poke16(at + 12, recs[i].ccr);
        }
        run_program();
        int failures = 0;
        for (size_t i = 0; i < recs.size() && failures < 20; ++i) {
            for (int k = 0; k < (longs ? 13 : 4); ++k) {
                // Results are 12 bytes each, with room for 13 forms per record even when four are
                // run. Record 1, form 2 is entry 15, at 0x20000 + 180 = 0x200B4. Changing the
                // number of forms moves every later record.
                const u32 at = 0x20000 + (static_cast<u32>(i) * 13 + k) * 12;
                md_out got{peek32(at), peek32(at + 4), static_cast<u8>(peek16(at + 8) & 0x1F), peek8(at + 10) != 0};
                md_out want = expect_md(k, recs[i]);
                if (!(got == want)) ++failures;
                EXPECT_EQ(got, want) << "form " << k << " a=" << testbus::hex(recs[i].a)
                                     << " b=" << testbus::hex(recs[i].b) << " h=" << testbus::hex(recs[i].h)
                                     << " ccr=" << testbus::hex(recs[i].ccr);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Decimal arithmetic

u32 to_bcd(u32 n) { return ((n / 10) << 4) | (n % 10); }

TEST(MdbProgram, DecimalSweep) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        SCOPED_TRACE(model == CPU_TYPE_68000 ? "68000" : "68EC020");
        load(model, mdb_bcd_bin, mdb_bcd_bin_size);
        for (u32 i = 0; i < 100; ++i) poke8(0x10010 + i, to_bcd(i));
        poke16(0x10000, 0);  // no chains
        run_program();
        int failures = 0;
        // The results form one stream with no index in it. The calls to check must follow the
        // program's order exactly: for each i, all j with two ABCD and two SBCD results, and then
        // two NBCD results.
        u32 at = 0x20000;
        auto check = [&](const char* op, u32 i, u32 j, u32 x, u32 res, u8 flags) {
            const u32 got_res = peek8(at), got_ccr = peek8(at + 1) & 0x1F;
            // The cursor moves on before any return, so a mismatch does not shift the entries that
            // follow.
            at += 2;
            if (got_res == res && got_ccr == flags) return;
            if (++failures > 20) return;
            ADD_FAILURE() << op << " d=" << i << " s=" << j << " x=" << x << ": got " << testbus::hex(got_res)
                          << " ccr " << testbus::hex(got_ccr) << ", want " << testbus::hex(res) << " ccr "
                          << testbus::hex(flags);
        };
        for (u32 i = 0; i < 100; ++i) {
            for (u32 j = 0; j < 100; ++j) {
                for (u32 x = 0; x < 2; ++x) {
                    // x is the incoming X flag, counted as a third addend. 99 + 99 + 1 = 199 gives
                    // 0x99 with X and C set, while 45 + 35 gives 0x80 with N and V set and no
                    // carry.
                    const u32 sum = i + j + x;
                    const u32 res = to_bcd(sum % 100);
                    const u8 n = (res & 0x80) ? N : 0;
                    const u8 carry = sum >= 100 ? (X | C) : 0;
                    check("abcd", i, j, x, res, carry | n | (n ? V : 0) | (res == 0 ? Z : 0));
                }
                for (u32 x = 0; x < 2; ++x) {
                    const int diff = static_cast<int>(i) - static_cast<int>(j) - static_cast<int>(x);
                    // Adding 100 keeps the remainder from going negative, even for the lowest
                    // difference, 0 - 99 - 1 = -100, which gives 0 with a borrow.
                    const u32 res = to_bcd(static_cast<u32>((diff + 100) % 100));
                    const u8 n = (res & 0x80) ? N : 0;
                    const u8 borrow = diff < 0 ? (X | C) : 0;
                    // V follows N unless the low digit borrowed.
                    const bool low_borrow =
                        static_cast<int>(i % 10) - static_cast<int>(j % 10) - static_cast<int>(x) < 0;
                    // 80 - 0 gives 0x80 with N and V. 90 - 5 gives 0x85 with N alone, because its
                    // low digit borrowed.
                    check("sbcd", i, j, x, res, borrow | n | (n && !low_borrow ? V : 0) | (res == 0 ? Z : 0));
                }
            }
            for (u32 x = 0; x < 2; ++x) {
                if (i + x == 0) {
                    // This case still has to consume its entry through check before the loop moves
                    // on.
                    check("nbcd", i, 0, x, 0, N | Z);  // nothing written, N set
                    continue;
                }
                const u32 res = to_bcd((200 - i - x) % 100);
                const u8 n = (res & 0x80) ? N : 0;
                // Only 0 - 20 gives 80 with the sign flipping through the digit step.
                const u8 v = (i == 20 && x == 0) ? V : 0;
                // X and C are always expected here, because something nonzero has been subtracted
                // from zero. With i = 99 and x = 1 the result itself is zero, so Z joins them.
                check("nbcd", i, 0, x, res, X | C | n | v | (res == 0 ? Z : 0));
            }
        }
    }
}

TEST(MdbProgram, DecimalChainsPackAndUnpack) {
    struct pair {
        u64 a, b;
    };
    // The fixed pairs push a carry or a borrow through all eight bytes, or reach a zero sum with a
    // carry, as 5000000000000000 added to itself does.
    std::vector<pair> pairs = {{0, 0},
                               {9999999999999999ull, 1},
                               {0, 1},
                               {1234567890123456ull, 1234567890123456ull},
                               {5000000000000000ull, 5000000000000000ull},
                               {1, 9999999999999999ull}};
    lcg g{777};
    for (int k = 0; k < 200; ++k) {
        u64 a = ((static_cast<u64>(g.next()) << 32) | g.next()) % 10000000000000000ull;
        u64 b = ((static_cast<u64>(g.next()) << 32) | g.next()) % 10000000000000000ull;
        // Equal operands give a zero difference, the one case in which Z must last through the
        // whole subtraction chain.
        if (k % 7 == 0) b = a;
        pairs.push_back({a, b});
    }
    auto put = [](u32 at, u64 v) {
        // Writes 16 digits as eight BCD bytes, working from the last address backwards so that the
        // lowest two digits land at the highest address. 1234 ends up as 0x12, 0x34 in the last
        // two bytes.
        for (int k = 7; k >= 0; --k) {
            poke8(at + k, to_bcd(static_cast<u32>(v % 100)));
            v /= 100;
        }
    };
    auto get = [](u32 at) {
        u64 v = 0;
        for (int k = 0; k < 8; ++k) {
            u32 b = peek8(at + k);
            v = v * 100 + (b >> 4) * 10 + (b & 15);
        }
        return v;
    };
    constexpr u64 ten16 = 10000000000000000ull;
    load(CPU_TYPE_68EC020, mdb_bcd_bin, mdb_bcd_bin_size);
    for (u32 i = 0; i < 100; ++i) poke8(0x10010 + i, to_bcd(i));
    poke16(0x10000, 1);
    poke16(0x10002, static_cast<u32>(pairs.size() - 1));
    for (size_t k = 0; k < pairs.size(); ++k) {
        put(0x50000 + 16 * static_cast<u32>(k), pairs[k].a);
        put(0x50000 + 16 * static_cast<u32>(k) + 8, pairs[k].b);
    }
    run_program();
    for (size_t k = 0; k < pairs.size(); ++k) {
        const pair& p = pairs[k];
        SCOPED_TRACE(std::to_string(p.a) + " and " + std::to_string(p.b));
        // A result takes 48 bytes: sum at 0 with flags at 8, difference at 10 with flags at 18,
        // the unpacked characters at 20 and the packed copy at 36.
        const u32 at = 0x60000 + 48 * static_cast<u32>(k);
        const u64 sum = (p.a + p.b) % ten16;
        const bool carry = p.a + p.b >= ten16;
        // Adding 10^16 first keeps the unsigned subtraction from wrapping when b is larger.
        const u64 diff = (p.a + ten16 - p.b) % ten16;
        const bool borrow = p.a < p.b;
        EXPECT_EQ(get(at), sum);
        // N and V are left out of the comparison. Z describes the whole chain, so it is expected
        // when all 16 digits are zero, not just those of the last byte.
        EXPECT_EQ(peek16(at + 8) & (X | Z | C), (carry ? X | C : 0) | (sum == 0 ? Z : 0));
        EXPECT_EQ(get(at + 10), diff);
        EXPECT_EQ(peek16(at + 18) & (X | Z | C), (borrow ? X | C : 0) | (diff == 0 ? Z : 0));
        std::string ascii;
        for (u32 c = 0; c < 16; ++c) ascii += static_cast<char>(peek8(at + 20 + c));
        std::string want = std::to_string(sum);
        want.insert(0, 16 - want.size(), '0');
        // The memory forms put a byte's high-order digit at the higher
        // address, so each pair of characters reads low digit first.
        for (size_t c = 0; c < 16; c += 2) std::swap(want[c], want[c + 1]);
        EXPECT_EQ(ascii, want);
        // Packing the characters again must restore the sum, which ties the two conversions
        // together.
        EXPECT_EQ(get(at + 36), sum);
    }
}

// ---------------------------------------------------------------------------
// Bounds, CAS, CAS2, TAS

template <class T>
i32 sx(u32 v) {
    // Keeps the low bits that fit T and extends their sign: sx<i8>(0x80) is -128.
    return static_cast<T>(v);
}

TEST(MdbProgram, BoundsAndReadModifyWriteSweep) {
    // Bounds records: every low byte/word/long set from a few edge values.
    const u32 picks[] = {0,      1,      5,          0x7F,       0x80,       0xFF,      0x7FFF,
                         0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345680};
    struct bnd {
        u32 lo, hi, value;
        u8 ccr;
    };
    std::vector<bnd> bounds;
    int i = 0;
    // 13 values in three places make 2197 records. At 24 bytes each they end at 0x4CDF8, below the
    // CAS table at 0x50000. A fourteenth value would make 2744 records and run into it.
    for (u32 lo : picks)
        for (u32 hi : picks)
            for (u32 v : picks) bounds.push_back({lo, hi, v, static_cast<u8>(i++ % 32)});

    struct cas_rec {
        u32 mem, dc, du;
        u8 ccr;
    };
    std::vector<cas_rec> cas;
    lcg g{99};
    for (u32 m : edge_values)
        for (u32 c : edge_values) cas.push_back({m, c, g.next(), static_cast<u8>(g.next() & 0x1F)});
    for (int k = 0; k < 300; ++k) {
        u32 m = g.next(), du = g.next();
        // The compared operand sits at the top of the big-endian cell, so each kind of match takes
        // different bits of m. In turn, dc equals its top byte, its top word or the whole long,
        // and every fourth record is random. Without this, equal comparisons would hardly ever
        // occur.
        u32 dc = k % 4 == 0 ? m >> 24 : k % 4 == 1 ? (g.next() & 0xFFFF0000) | (m >> 16) : k % 4 == 2 ? m : g.next();
        cas.push_back({m, dc, du, static_cast<u8>(g.next() & 0x1F)});
    }

    struct cas2_rec {
        u32 m1, m2, c1, c2, u1, u2;
        u8 ccr;
    };
    std::vector<cas2_rec> cas2;
    for (int k = 0; k < 400; ++k) {
        u32 m1 = g.next(), m2 = g.next();
        // This must precede the choice of c1, which copies m1 in some cases.
        if (k % 5 == 0) m1 = 0x80000000 | (m1 & 0xFFFF);  // word operand with the sign set
        u32 c1, c2;
        switch (k % 6) {
        case 0: c1 = m1, c2 = m2; break;                                          // long equal
        case 1: c1 = (g.next() & 0xFFFF0000) | (m1 >> 16), c2 = m2 >> 16; break;  // word equal
        case 2: c1 = m1, c2 = g.next(); break;
        case 3: c1 = m1 >> 16, c2 = g.next(); break;
        // For k % 6 == 5 the second operand matches while the first is random, which checks that
        // one match alone stores nothing.
        default: c1 = g.next(), c2 = k % 2 ? m2 : g.next(); break;
        }
        cas2.push_back({m1, m2, c1, c2, g.next(), g.next(), static_cast<u8>(g.next() & 0x1F)});
    }

    load(CPU_TYPE_68EC020, mdb_check_bin, mdb_check_bin_size);
    // All three counts are passed as the count minus one.
    poke16(0x10000, static_cast<u32>(bounds.size() - 1));
    poke16(0x10002, static_cast<u32>(cas.size() - 1));
    poke16(0x10004, static_cast<u32>(cas2.size() - 1));
    for (size_t k = 0; k < bounds.size(); ++k) {
        const u32 at = 0x40000 + 24 * static_cast<u32>(k);
        // The same pair is stored at byte, word and long size in one record. Offset 6 stays
        // unused, which puts the long bounds at 8 and 12.
        poke8(at, bounds[k].lo), poke8(at + 1, bounds[k].hi);
        poke16(at + 2, bounds[k].lo), poke16(at + 4, bounds[k].hi);
        poke32(at + 8, bounds[k].lo), poke32(at + 12, bounds[k].hi);
        poke32(at + 16, bounds[k].value), poke16(at + 20, bounds[k].ccr);
    }
    for (size_t k = 0; k < cas.size(); ++k) {
        const u32 at = 0x50000 + 16 * static_cast<u32>(k);
        poke32(at, cas[k].mem), poke32(at + 4, cas[k].dc), poke32(at + 8, cas[k].du);
        poke16(at + 12, cas[k].ccr);
    }
    for (size_t k = 0; k < cas2.size(); ++k) {
        const u32 at = 0x54000 + 32 * static_cast<u32>(k);
        const cas2_rec& r = cas2[k];
        poke32(at, r.m1), poke32(at + 4, r.m2), poke32(at + 8, r.c1), poke32(at + 12, r.c2);
        poke32(at + 16, r.u1), poke32(at + 20, r.u2), poke16(at + 24, r.ccr);
    }
    // TAS works on these bytes in place, so the table is also where its results are read.
    for (u32 b = 0; b < 256; ++b) poke8(0x58000 + b, b);
    run_program();

    int failures = 0;
    auto note = [&](bool ok, const std::string& what) {
        // Failures past the twentieth are counted but not printed, which keeps a broken
        // instruction from flooding the output.
        if (!ok && ++failures <= 20) ADD_FAILURE() << what;
    };

    // CMP2/CHK2: (lo, hi, value) as each form sees them.
    for (size_t k = 0; k < bounds.size(); ++k) {
        const bnd& r = bounds[k];
        struct view {
            i32 lo, hi, v;
            bool chk;
        };
        const i32 sb_lo = sx<i8>(r.lo), sb_hi = sx<i8>(r.hi);
        const i32 zb_lo = static_cast<i32>(r.lo & 0xFF), zb_hi = static_cast<i32>(r.hi & 0xFF);
        // The order must match the program's forms. Byte and word sizes appear with the value
        // sign-extended and zero-extended, and the two can disagree: with both bounds 0xFF, read
        // as -1, the value 0xFF equals them as -1 but lies above them as 255.
        const view forms[12] = {
            {sb_lo, sb_hi, sx<i8>(r.value), false},
            {sb_lo, sb_hi, static_cast<i32>(r.value & 0xFF), false},
            {sx<i16>(r.lo), sx<i16>(r.hi), sx<i16>(r.value), false},
            {sx<i16>(r.lo), sx<i16>(r.hi), static_cast<i32>(r.value & 0xFFFF), false},
            {sx<i32>(r.lo), sx<i32>(r.hi), sx<i32>(r.value), false},
            {sx<i32>(r.lo), sx<i32>(r.hi), sx<i32>(r.value), false},
            {zb_lo, zb_hi, sx<i8>(r.value), false},  // PC-relative: bounds 0-255
            {zb_lo, zb_hi, static_cast<i32>(r.value & 0xFF), false},
            {sb_lo, sb_hi, sx<i8>(r.value), true},
            {sx<i16>(r.lo), sx<i16>(r.hi), static_cast<i32>(r.value & 0xFFFF), true},
            {sx<i32>(r.lo), sx<i32>(r.hi), sx<i32>(r.value), true},
            {zb_lo, zb_hi, static_cast<i32>(r.value & 0xFF), true},
        };
        for (int f = 0; f < 12; ++f) {
            const view& w = forms[f];
            // Bounds in reverse order are not swapped, so every value is out of range. With lo =
            // 5, hi = 1 and value 5, Z and C are both expected.
            const bool out = w.v < w.lo || w.v > w.hi;
            const u8 want = (r.ccr & (X | N | V)) | (w.v == w.lo || w.v == w.hi ? Z : 0) | (out ? C : 0);
            const u32 at = 0x60000 + (static_cast<u32>(k) * 12 + f) * 4;
            const u8 got = peek16(at) & 0x1F;
            const bool trapped = peek8(at + 2) != 0;
            // A CMP2 form must never trap, and a CHK2 form must trap exactly when the value is out
            // of range.
            note(got == want && trapped == (w.chk && out),
                 "bounds form " + std::to_string(f) + " lo=" + testbus::hex(r.lo) + " hi=" + testbus::hex(r.hi) +
                     " v=" + testbus::hex(r.value) + ": ccr " + testbus::hex(got) + " want " + testbus::hex(want) +
                     (trapped ? " trapped" : ""));
        }
    }

    // Compare flags of op - dc in `bytes` bytes, from plain comparisons.
    auto cmp_flags = [](u32 op, u32 dc, int bytes) -> u8 {
        const int bits = 8 * bytes;
        const u64 mask = (1ull << bits) - 1;
        const u64 o = op & mask, c = dc & mask;
        // Shifting the operand to the top of 64 bits and back copies its sign bit downwards, so
        // one line serves all three sizes.
        const i64 so = static_cast<i64>(o << (64 - bits)) >> (64 - bits);
        const i64 sc = static_cast<i64>(c << (64 - bits)) >> (64 - bits);
        const i64 diff = so - sc;
        const i64 lim = 1ll << (bits - 1);
        const u64 r = (o - c) & mask;
        // V means the true signed difference does not fit the size. For bytes, 0x80 - 0x01 is
        // -129, so V is set, while the result 0x7F leaves N clear and no borrow occurs.
        return ((r >> (bits - 1)) & 1 ? N : 0) | (o == c ? Z : 0) | (diff < -lim || diff >= lim ? V : 0) |
               (o < c ? C : 0);
    };

    for (size_t k = 0; k < cas.size(); ++k) {
        const cas_rec& r = cas[k];
        for (int s = 0; s < 3; ++s) {
            const int bytes = 1 << s;
            const int shift = 32 - 8 * bytes;
            // The long mask is written out because shifting a 32-bit value by 32 is undefined.
            const u32 mask = bytes == 4 ? 0xFFFFFFFF : (1u << (8 * bytes)) - 1;
            const u32 op = r.mem >> shift;
            const bool eq = op == (r.dc & mask);
            // A match replaces only the top bytes of the cell. A mismatch leaves the cell alone
            // and loads the operand into the low part of D0: for bytes, mem 0x12345678 with dc
            // 0xAABBCCDD gives 0xAABBCC12.
            const u32 cell = eq ? (r.mem & ~(mask << shift)) | ((r.du & mask) << shift) : r.mem;
            const u32 d0 = eq ? r.dc : (r.dc & ~mask) | op;
            const u8 want = (r.ccr & X) | cmp_flags(op, r.dc, bytes);
            const u32 at = 0x80000 + (static_cast<u32>(k) * 3 + s) * 12;
            note(peek32(at) == cell && peek32(at + 4) == d0 && (peek16(at + 8) & 0x1F) == want,
                 "cas size " + std::to_string(bytes) + " mem=" + testbus::hex(r.mem) + " dc=" + testbus::hex(r.dc) +
                     ": cell " + testbus::hex(peek32(at)) + " d0 " + testbus::hex(peek32(at + 4)) + " ccr " +
                     testbus::hex(peek16(at + 8) & 0x1F) + " want " + testbus::hex(cell) + " " + testbus::hex(d0) +
                     " " + testbus::hex(want));
        }
    }

    for (size_t k = 0; k < cas2.size(); ++k) {
        const cas2_rec& r = cas2[k];
        for (int s = 0; s < 2; ++s) {
            const int bytes = s ? 4 : 2;
            const u32 mask = s ? 0xFFFFFFFF : 0xFFFF;
            const int shift = s ? 0 : 16;
            const u32 op1 = r.m1 >> shift, op2 = r.m2 >> shift;
            const bool eq1 = op1 == (r.c1 & mask);
            // eq2 means that both operands matched, since it includes eq1.
            const bool eq2 = eq1 && op2 == (r.c2 & mask);
            // The flags come from the last comparison made: the second operand counts only when
            // the first matched.
            u8 f = eq1 ? cmp_flags(op2, r.c2, bytes) : cmp_flags(op1, r.c1, bytes);
            f |= r.ccr & X;
            // Either both cells are updated or neither is. On failure both compare registers are
            // loaded, including the one that had matched.
            u32 cell1 = r.m1, cell2 = r.m2, d0 = r.c1, d1 = r.c2;
            if (eq2) {
                cell1 = (r.m1 & ~(mask << shift)) | ((r.u1 & mask) << shift);
                cell2 = (r.m2 & ~(mask << shift)) | ((r.u2 & mask) << shift);
            } else if (s) {
                d0 = op1, d1 = op2;
            } else {
                // An address register takes a sign-extended word, so 0x8000 arrives as 0xFFFF8000,
                // while the data register keeps its upper half.
                d0 = static_cast<u32>(sx<i16>(op1));  // operand 1 through A3
                d1 = (r.c2 & 0xFFFF0000) | op2;       // operand 2 through D4
            }
            // At 20 bytes each, the 800 results end at 0x8BE80, shortly before the TAS flags at
            // 0x8C000, so few CAS2 records can be added.
            const u32 at = 0x88000 + (static_cast<u32>(k) * 2 + s) * 20;
            note(peek32(at) == cell1 && peek32(at + 4) == cell2 && peek32(at + 8) == d0 && peek32(at + 12) == d1 &&
                     (peek16(at + 16) & 0x1F) == f,
                 "cas2 size " + std::to_string(bytes) + " record " + std::to_string(k));
        }
    }

    for (u32 b = 0; b < 256; ++b) {
        // The flags describe the byte before bit 7 is set: 0 gives Z even though 0x80 is stored. X
        // is expected set throughout, with V and C clear.
        const u8 want = X | (b & 0x80 ? N : 0) | (b == 0 ? Z : 0);
        note(peek8(0x58000 + b) == (b | 0x80) && (peek16(0x8C000 + 2 * b) & 0x1F) == want, "tas " + testbus::hex(b));
    }
}

}  // namespace
