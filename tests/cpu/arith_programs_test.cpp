// The assembled sweep of the add/subtract/compare/negate forms, checked
// record by record against plain wide arithmetic on the host.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/common/cpu_fixture.h"

// The assembled program as linked-in bytes; it writes its results to memory and check_sweep
// recomputes them in the same order.
extern const unsigned char arith_sweep_bin[];
extern const std::size_t arith_sweep_bin_size;

using namespace testbus;

namespace {

// Addresses shared with the assembled program: records start at out_base, the memory operands of
// cmpm sit from scratch, and done_addr receives the end marker.
constexpr u32 out_base = 0x20000, scratch = 0x1F000, done_addr = 0x1EFFC;
// Incoming flags: none, Z alone, X alone, and all five, so the extend forms meet both states of X
// and of the sticky Z.
constexpr int ccrs[4] = {0x00, 0x04, 0x10, 0x1F};
// Mostly the edges of the byte, word and long ranges, where carry, sign and overflow change, plus
// mixed patterns whose upper bits show a wrong merge.
constexpr u32 vals[16] = {0,      1,       0x7F,       0x80,       0xFF,       0x100,      0x7FFF,     0x8000,
                          0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678, 0xFEDCBA98, 0x8001FF80};

// One expected record: the five condition bits and a 32-bit value, which is a register, a sized
// memory result or an address, depending on the form.
struct rec {
    int ccr;
    u32 value;
};

// Size 4 is taken apart because shifting a 32-bit 1 by 32 is undefined.
u32 mask_of(int size) { return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1; }
// Reads the low bytes as a signed number: 0x80 at size 1 is 128, at or above 128, so 128 - 256 =
// -128.
int64_t sx(u32 v, int size) {
    const int bits = 8 * size;
    const int64_t u = v & mask_of(size);
    return u >= (int64_t{1} << (bits - 1)) ? u - (int64_t{1} << bits) : u;
}
bool fits(int64_t v, int size) {
    const int64_t lim = int64_t{1} << (8 * size - 1);
    return v >= -lim && v < lim;
}
int ccr_of(bool x, bool n, bool z, bool v, bool c) { return static_cast<int>(cputest::ccr_of(x, n, z, v, c)); }
bool x_of(int ccr) { return ccr & 0x10; }
bool z_of(int ccr) { return ccr & 4; }
// A sized write leaves the upper register bits alone: 0x12345678 with byte result 0xFF becomes
// 0x123456FF.
u32 merge(u32 reg, u32 r, int size) { return (reg & ~mask_of(size)) | (r & mask_of(size)); }

// d + s (+ X): the sized result and the condition codes.
rec add(int size, u32 s, u32 d, int ccr, bool extend) {
    const u32 m = mask_of(size);
    const uint64_t x = extend && x_of(ccr);
    // Summed in 64 bits so the carry survives: bytes 0xFF + 1 give 0x100, which exceeds the mask
    // 0xFF, and the result is cut to 0.
    const uint64_t sum = uint64_t{s & m} + (d & m) + x;
    const u32 r = static_cast<u32>(sum) & m;
    const bool c = sum > m;
    // The extend forms can only clear Z, so a chain of them reports zero for the whole multi-word
    // number.
    const bool z = extend ? z_of(ccr) && r == 0 : r == 0;
    // Overflow is judged on the signed operands: bytes 0x7F + 1 give 128, outside -128..127,
    // although no carry occurs.
    return {ccr_of(c, sx(r, size) < 0, z, !fits(sx(s, size) + sx(d, size) + int64_t(x), size), c), r};
}

// d - s (- X); `keep_x` for the compares.
rec sub(int size, u32 s, u32 d, int ccr, bool extend, bool keep_x = false) {
    const u32 m = mask_of(size);
    const int64_t x = extend && x_of(ccr);
    // A negative difference is the borrow: bytes 0 - 1 give -1, so C is set and the result is
    // 0xFF.
    const int64_t diff = int64_t{d & m} - (s & m) - x;
    const u32 r = static_cast<u32>(diff) & m;
    const bool c = diff < 0;
    const bool z = extend ? z_of(ccr) && r == 0 : r == 0;
    const bool v = !fits(sx(d, size) - sx(s, size) - x, size);
    return {ccr_of(keep_x ? x_of(ccr) : c, sx(r, size) < 0, z, v, c), r};
}

rec test_flags(int size, u32 v, int ccr) {
    return {ccr_of(x_of(ccr), sx(v, size) < 0, (v & mask_of(size)) == 0, false, false), v};
}

// Walks the records by position alone, so the calls to next must come in the order the program
// wrote them; one missing call shifts every later comparison.
class sweep_checker {
public:
    explicit sweep_checker(const char* model) : model_(model) {}
    // Compares the next record; `what` names it in a failure.
    void next(const std::string& what, rec want) {
        // A record is a flag word followed by a long, 6 bytes in all: record 2 starts at 0x2000C
        // and its value at 0x2000E.
        const u32 at = out_base + 6 * static_cast<u32>(index_++);
        const int ccr = static_cast<int>(peek16(at) & 0x1F);
        const u32 value = peek32(at + 2);
        // The counter moves only on a mismatch, and reporting stops after 20 so that one shifted
        // record does not flood the output.
        if ((ccr != want.ccr || value != want.value) && failures_++ < 20)
            ADD_FAILURE() << model_ << ": " << what << " record " << index_ - 1 << ": got ccr " << hex(ccr) << " value "
                          << hex(value) << ", want ccr " << hex(want.ccr) << " value " << hex(want.value);
    }
    int count() const { return index_; }

private:
    const char* model_;
    int index_ = 0;
    int failures_ = 0;
};

std::string name(const char* op, u32 a, u32 b, int ccr) {
    return std::string(op) + " a=" + hex(a) + " b=" + hex(b) + " ccr=" + hex(static_cast<u32>(ccr));
}

// The nesting and order of these loops are the record order itself; a is the destination and b the
// source.
void check_sweep(const char* model) {
    sweep_checker k(model);
    constexpr int sizes[3] = {1, 2, 4};
    static const char* const sz_name[3] = {".b", ".w", ".l"};
    for (u32 a : vals) {
        for (u32 b : vals) {
            for (int ccr : ccrs) {
                auto nm = [&](const char* op, int si) {
                    return name((std::string(op) + sz_name[si]).c_str(), a, b, ccr);
                };
                // Register forms record the whole destination, so the sized result is merged into
                // a.
                auto reg = [&](rec t, int size) { return rec{t.ccr, merge(a, t.value, size)}; };
                for (bool extend : {false, true})
                    for (int si = 0; si < 3; ++si)
                        k.next(nm(extend ? "addx" : "add", si), reg(add(sizes[si], b, a, ccr, extend), sizes[si]));
                for (bool extend : {false, true})
                    for (int si = 0; si < 3; ++si)
                        k.next(nm(extend ? "subx" : "sub", si), reg(sub(sizes[si], b, a, ccr, extend), sizes[si]));
                // A compare leaves its destination and X alone, so only the flags come from the
                // subtraction.
                for (int si = 0; si < 3; ++si) k.next(nm("cmp", si), {sub(sizes[si], b, a, ccr, false, true).ccr, a});
                // cmpa: the whole An against the (sign-extended) source
                k.next(nm("cmpa", 1), {sub(4, static_cast<u32>(sx(b, 2)), a, ccr, false, true).ccr, a});
                k.next(nm("cmpa", 2), {sub(4, b, a, ccr, false, true).ccr, a});
                // Address arithmetic works on all 32 bits and passes the incoming flags through;
                // the word source is sign-extended first, so 0xFFFF adds -1.
                k.next(nm("adda", 1), {ccr, a + static_cast<u32>(sx(b, 2))});
                k.next(nm("suba", 2), {ccr, a - b});
                // Memory forms record only the sized result, with zeros above it, so nothing is
                // merged here.
                for (int si = 0; si < 3; ++si) k.next(nm("add mem", si), add(sizes[si], b, a, ccr, false));
                for (int si = 0; si < 3; ++si) k.next(nm("sub mem", si), sub(sizes[si], b, a, ccr, false));
                for (int si = 0; si < 3; ++si) k.next(nm("addx mem", si), add(sizes[si], b, a, ccr, true));
                for (int si = 0; si < 3; ++si) k.next(nm("subx mem", si), sub(sizes[si], b, a, ccr, true));
                // The recorded value is the stepped pointer, not data: for .b it is 0x1F000 + 8 +
                // 1 = 0x1F009.
                for (int si = 0; si < 3; ++si)
                    k.next(nm("cmpm", si),
                           {sub(sizes[si], b, a, ccr, false, true).ccr, scratch + 8 + static_cast<u32>(sizes[si])});
            }
        }
    }
    for (u32 a : vals) {
        for (int ccr : ccrs) {
            auto nm = [&](const char* op, int si) { return name((std::string(op) + sz_name[si]).c_str(), a, 0, ccr); };
            for (bool extend : {false, true})
                for (int si = 0; si < 3; ++si) {
                    // Negation is 0 - a, with X taken off as well for negx.
                    rec t = sub(sizes[si], a, 0, ccr, extend);
                    k.next(nm(extend ? "negx" : "neg", si), {t.ccr, merge(a, t.value, sizes[si])});
                }
            for (int si = 0; si < 3; ++si)
                k.next(nm("clr", si), {ccr_of(x_of(ccr), false, true, false, false), merge(a, 0, sizes[si])});
            for (int si = 0; si < 3; ++si) k.next(nm("tst", si), {test_flags(sizes[si], a, ccr).ccr, a});
            // The word form extends the low byte into the low word and keeps the upper half:
            // 0x12345680 would become 0x1234FF80.
            const u32 ew = merge(a, static_cast<u32>(sx(a, 1)), 2);
            k.next(nm("ext", 1), {test_flags(2, ew, ccr).ccr, ew});
            const u32 el = static_cast<u32>(sx(a, 2));
            k.next(nm("ext", 2), {test_flags(4, el, ccr).ccr, el});
            for (bool extend : {false, true})
                for (int si = 0; si < 3; ++si)
                    k.next(nm(extend ? "negx mem" : "neg mem", si), sub(sizes[si], a, 0, ccr, extend));
            for (bool is_sub : {false, true})
                for (int si = 0; si < 3; ++si)
                    for (u32 q = 1; q <= 8; ++q) {
                        rec t = is_sub ? sub(sizes[si], q, a, ccr, false) : add(sizes[si], q, a, ccr, false);
                        k.next(nm(is_sub ? "subq" : "addq", si), {t.ccr, merge(a, t.value, sizes[si])});
                    }
            // On an address register the quick forms change all 32 bits and no flag.
            for (bool is_sub : {false, true})
                for (u32 q = 1; q <= 8; ++q)
                    k.next(nm(is_sub ? "subq an" : "addq an", 1), {ccr, is_sub ? a - q : a + q});
        }
    }
    // Each a, b and flag triple yields 34 records and each a and flag pair 84, 40192 in total; a
    // changed loop must change these numbers too.
    EXPECT_EQ(k.count(), 16 * 16 * 4 * 34 + 16 * 4 * 84);
}

class ArithSweep : public ::testing::TestWithParam<int> {};

TEST_P(ArithSweep, MatchesHostArithmetic) {
    cputest::boot_program(GetParam(), arith_sweep_bin, arith_sweep_bin_size);
    const long steps = cputest::run_to_stop(3000000).steps;
    // Checked first and fatally, since an unfinished program would leave records unwritten and
    // bury the cause in mismatches.
    ASSERT_EQ(peek32(done_addr), 0xC0DEC0DEu) << "program did not finish after " << steps << " steps";
    check_sweep(cpu_model_names[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Models, ArithSweep, ::testing::Values(CPU_TYPE_68000, CPU_TYPE_68EC020),
                         [](const auto& info) { return std::string(cpu_model_names[info.param]).substr(1); });

}  // namespace
