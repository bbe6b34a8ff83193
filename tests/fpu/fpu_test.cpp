// The 0xF2xx general group and FSAVE/FRESTORE: arithmetic in every mode,
// precision suffixes, conditions, the constant ROM, moves and frames.
#include "tests/fpu/fixture.h"

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

using namespace fputest;
using testbus::peek16;
using testbus::peek32;
using testbus::poke16;
using testbus::poke32;

namespace {

// The trailing underscore keeps NAN_ apart from the NAN macro that <cmath> defines.
constexpr u32 N = FPSR_N, Z = FPSR_Z, I = FPSR_I, NAN_ = FPSR_NAN;
constexpr u8 NEAR = fp_round_nearest_even, RZ = fp_round_toward_zero, RM = fp_round_down, RP = fp_round_up;

// 1/3 has no exact 64-bit significand and falls between these two neighbours. The cut-off bits
// start 1010..., more than half a unit, so rounding to nearest gives the upper one.
const fp80 THIRD_UP{0x3FFD, 0xAAAAAAAAAAAAAAABull};
const fp80 THIRD_DOWN{0x3FFD, 0xAAAAAAAAAAAAAAAAull};

struct ArithCase {
    const char* name;
    // The low seven bits of the command word. With bit 6 set, bits 6 and 2 are the precision
    // suffix and are dropped to find the operation: 0x62 and 0x66 both become 0x22, fadd, rounded
    // to single and to double.
    u16 op;
    // Operations with one operand start with 9 in the destination, so a result that was never
    // stored shows. For ftst that same 9 has to survive.
    fp80 dst, src;
    // The same division gives both neighbours of 1/3: THIRD_UP under NEAR and RP, THIRD_DOWN under
    // RZ and RM.
    u8 mode;
    fp80 want;
    // The condition bits only. They are settled before a suffix rounds: fsadd of 1e300 ends as
    // PLUS_INF, yet expects 0 here, because the sum was still finite when the codes were set.
    u32 cc;
    int cycles;
};

// FPm,FPn forms: FP1 is the source, FP0 the destination.
const ArithCase arith_cases[] = {
    {"fmove", 0x00, x(9), x(2.5), NEAR, x(2.5), 0, 4},
    {"fmove minus zero", 0x00, x(9), x(-0.0), NEAR, x(-0.0), N | Z, 4},
    {"fmove minus inf", 0x00, x(9), MINUS_INF, NEAR, MINUS_INF, N | I, 4},
    {"fmove nan", 0x00, x(9), QNAN, NEAR, QNAN, NAN_, 4},
    {"fint nearest", 0x01, x(9), x(2.5), NEAR, x(2), 0, 0},
    {"fint to zero", 0x01, x(9), x(2.7), RZ, x(2), 0, 0},
    {"fint down", 0x01, x(9), x(-2.5), RM, x(-3), N, 0},
    {"fint up", 0x01, x(9), x(2.1), RP, x(3), 0, 0},
    // Through a 32-bit integer: large values saturate instead of staying integral.
    {"fint saturates", 0x01, x(9), x(3e9), NEAR, x(2147483647), 0, 0},
    {"fint saturates low", 0x01, x(9), x(-1e12), NEAR, x(-2147483648.0), N, 0},
    {"fintrz", 0x03, x(9), x(2.7), NEAR, x(2), 0, 0},
    {"fintrz negative", 0x03, x(9), x(-2.7), RP, x(-2), N, 0},
    {"fsqrt exact", 0x04, x(9), x(4), NEAR, x(2), 0, 109},
    {"fsqrt nearest", 0x04, x(9), x(2), NEAR, fp80{0x3FFF, 0xB504F333F9DE6484ull}, 0, 109},
    {"fsqrt up", 0x04, x(9), x(2), RP, fp80{0x3FFF, 0xB504F333F9DE6485ull}, 0, 109},
    {"fsin", 0x0E, x(9), x(0), NEAR, x(0), Z, 400},
    {"fsin half pi", 0x0E, x(9), x(M_PI / 2), NEAR, x(1), 0, 400},
    {"fcos", 0x1D, x(9), x(0), NEAR, x(1), 0, 400},
    {"fabs", 0x18, x(9), x(-3), NEAR, x(3), 0, 3},
    {"fabs minus inf", 0x18, x(9), MINUS_INF, NEAR, PLUS_INF, I, 3},
    {"fneg", 0x1A, x(9), x(3), NEAR, x(-3), N, 3},
    {"fneg zero", 0x1A, x(9), x(0), NEAR, x(-0.0), N | Z, 3},
    {"fgetexp of -1", 0x1E, x(9), x(-1), NEAR, x(0), Z, 6},
    {"fgetexp of 8", 0x1E, x(9), x(8), NEAR, x(3), 0, 6},
    {"fgetexp of 0.25", 0x1E, x(9), x(0.25), NEAR, x(-2), N, 6},
    {"fdiv nearest", 0x20, x(1), x(3), NEAR, THIRD_UP, 0, 43},
    {"fdiv to zero", 0x20, x(1), x(3), RZ, THIRD_DOWN, 0, 43},
    {"fdiv down", 0x20, x(1), x(3), RM, THIRD_DOWN, 0, 43},
    {"fdiv up", 0x20, x(1), x(3), RP, THIRD_UP, 0, 43},
    {"fdiv negative down", 0x20, x(-1), x(3), RM, fp80{0xBFFD, 0xAAAAAAAAAAAAAAABull}, N, 43},
    {"fdiv by zero", 0x20, x(1), x(0), NEAR, PLUS_INF, I, 43},
    // The IEEE remainder (quotient rounded to nearest), not the truncated modulo.
    {"fmod 7 by 4", 0x21, x(7), x(4), NEAR, x(-1), N, 43},
    {"fmod 6 by 4", 0x21, x(6), x(4), NEAR, x(-2), N, 43},
    {"fmod 5 by 4", 0x21, x(5), x(4), RZ, x(1), 0, 43},
    {"frem 7 by 4", 0x25, x(7), x(4), NEAR, x(-1), N, 43},
    {"fadd", 0x22, x(1), x(2), NEAR, x(3), 0, 9},
    {"fadd minus inf", 0x22, x(1), MINUS_INF, NEAR, MINUS_INF, N | I, 9},
    {"fadd cancel nearest", 0x22, x(1), x(-1), NEAR, x(0), Z, 9},
    {"fadd cancel down", 0x22, x(1), x(-1), RM, x(-0.0), N | Z, 9},
    {"fadd up", 0x22, x(1), x(0x1p-70), RP, fp80{0x3FFF, 0x8000000000000001ull}, 0, 9},
    {"fadd nearest", 0x22, x(1), x(0x1p-70), NEAR, x(1), 0, 9},
    {"fmul", 0x23, x(3), x(-2), NEAR, x(-6), N, 11},
    {"fsgldiv", 0x24, x(1), x(3), NEAR, fp80{0x3FFD, 0xAAAAAB0000000000ull}, 0, 43},
    {"fsglmul", 0x27, x(1 + 0x1p-30), x(1 + 0x1p-30), NEAR, x(1), 0, 11},
    {"fmul keeps extended", 0x23, x(1 + 0x1p-30), x(1 + 0x1p-30), NEAR, fp80{0x3FFF, 0x8000000400000008ull}, 0, 11},
    {"fsub", 0x28, x(1), x(3), NEAR, x(-2), N, 9},
    {"fsub down", 0x28, x(1), x(0x1p-70), RM, fp80{0x3FFE, 0xFFFFFFFFFFFFFFFFull}, 0, 9},
    {"ftst leaves destination", 0x3A, x(9), x(-5), NEAR, x(9), N, 7},
    {"ftst zero", 0x3A, x(9), x(0), NEAR, x(9), Z, 7},
    // Precision suffixes: bit 6 rounds the destination afterwards; the
    // condition codes of plain operations come from the unrounded result.
    {"fsadd", 0x62, x(1), x(0x1p-30), NEAR, x(1), 0, 9},
    {"fdadd", 0x66, x(1), x(0x1p-60), NEAR, x(1), 0, 9},
    {"fadd unrounded", 0x22, x(1), x(0x1p-60), NEAR, fp80{0x3FFF, 0x8000000000000008ull}, 0, 9},
    {"fsmove", 0x40, x(9), THIRD_UP, NEAR, fp80{0x3FFD, 0xAAAAAB0000000000ull}, 0, 4},
    {"fdmove", 0x44, x(9), THIRD_UP, NEAR, fp80{0x3FFD, 0xAAAAAAAAAAAAA800ull}, 0, 4},
    {"fsadd overflows single", 0x62, x(1e300), x(0), NEAR, PLUS_INF, 0, 9},
    {"fsadd just above float max", 0x62, x(0x1.fffffe8p127), x(0), NEAR, x(0x1.fffffep127), 0, 9},
    // The hardware's FSSQRT and FDSQRT words reduce to FINT here.
    {"fssqrt word is fint single", 0x41, x(9), x(16777217), NEAR, x(16777216), 0, 0},
    {"fdsqrt word is fint double", 0x45, x(9), x(2.5), NEAR, x(2), 0, 0},
    // FCMP and FTST with a suffix round the unchanged destination in place.
    {"fscmp rounds destination", 0x78, x(1 + 0x1p-30), x(1), NEAR, x(1), 0, 7},
    {"fstst rounds destination", 0x7A, THIRD_UP, x(-1), NEAR, fp80{0x3FFD, 0xAAAAAB0000000000ull}, N, 7},
};

class Arith : public Fpu, public ::testing::WithParamInterface<ArithCase> {};

// Runs one table row as FP1 op FP0. The results are compared bit for bit through the fixture's
// operator==, so a wrong last bit or a zero of the wrong sign fails.
TEST_P(Arith, RegisterToRegister) {
    const ArithCase& c = GetParam();
    set_fp(0, c.dst);
    set_fp(1, c.src);
    C.fpsr = 0x00FFFFFF;  // the other bytes must survive
    // Set directly, not through FPCR, so these rows do not depend on the control register moves
    // tested further down.
    fp_rounding_mode = c.mode;
    int cycles = run({0xF200, reg_op(1, 0, c.op)});
    EXPECT_EQ(fp(0), c.want);
    EXPECT_EQ(fp(1), c.src);
    EXPECT_EQ(C.fpsr, 0x00FFFFFF | c.cc);
    EXPECT_EQ(cycles, c.cycles);
    // Opcode and command word, two words and no extension.
    EXPECT_EQ(C.pc, CODE + 4);
}

// Test names may hold only letters, digits and underscores, so other characters are replaced:
// "fdiv by zero" becomes fdiv_by_zero. Two rows must not end up with the same name after that, or
// registration fails.
INSTANTIATE_TEST_SUITE_P(Fpu, Arith, ::testing::ValuesIn(arith_cases), [](const auto& info) {
    std::string s = info.param.name;
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
});

// The square root of -1 comes first, then three operations on infinities and zeros. Any NaN is
// accepted, since neither its payload nor its sign is checked.
TEST_F(Fpu, InvalidOperationsGiveNaN) {
    set_fp(1, x(-1));
    run({0xF200, reg_op(1, 0, 0x04)});
    EXPECT_TRUE(fp80_is_nan(fp(0)));
    EXPECT_TRUE(C.fpsr & NAN_);
    for (u16 op : {0x28, 0x23, 0x20}) {  // inf - inf, inf * 0, 0 / 0 after the first
        // The operands follow from the operation: 0x28 gets two infinities, 0x23 infinity and
        // zero, 0x20 two zeros.
        set_fp(0, op == 0x20 ? x(0) : PLUS_INF);
        set_fp(1, op == 0x28 ? PLUS_INF : x(0));
        // Cleared because the NaN bit of the previous operation would otherwise still be set.
        C.fpsr = 0;
        run({0xF200, reg_op(1, 0, op)});
        EXPECT_TRUE(fp80_is_nan(fp(0))) << op;
        EXPECT_EQ(cc() & (NAN_ | Z | I), NAN_) << op;
    }
}

// The low three bits of the operation name the cosine register: 0x31 sends the cosine to FP1,
// while the sine goes to the destination FP0. With an input of 0 the two results are 0 and 1,
// which cannot be confused.
TEST_F(Fpu, FsincosStoresSineThenCosine) {
    set_fp(2, x(0));
    int cycles = run({0xF200, reg_op(2, 0, 0x31)});  // FSINCOS FP2,FP1:FP0
    EXPECT_EQ(fp(0), x(0));
    EXPECT_EQ(fp(1), x(1));
    // Z comes from the sine, 0, not from the cosine, 1.
    EXPECT_EQ(cc(), Z);
    EXPECT_EQ(cycles, 400);
    // Cosine register = destination: the cosine is stored last and wins.
    run({0xF200, reg_op(2, 3, 0x33)});
    EXPECT_EQ(fp(3), x(1));
    // With both results aimed at FP3 the codes describe the 1 that remains there, so Z is clear.
    EXPECT_EQ(cc(), 0u);
}

// ---------------------------------------------------------------------------
// FCMP

struct CmpCase {
    // The comparison is dst against src, so N means that dst is the smaller: 1 against 2 gives N,
    // 3 against 2 gives no bit.
    fp80 dst, src;
    u32 cc;
};

TEST_F(Fpu, FcmpOrdersInfinitiesAndNaNs) {
    const CmpCase cases[] = {
        {MINUS_INF, MINUS_INF, N | Z},
        {PLUS_INF, PLUS_INF, Z},
        {x(1), PLUS_INF, N},
        {MINUS_INF, PLUS_INF, N},
        {PLUS_INF, MINUS_INF, 0},
        {x(1), MINUS_INF, 0},
        {PLUS_INF, x(1), 0},
        {MINUS_INF, x(1), N},
        {x(1), x(2), N},
        {x(2), x(2), Z},
        {x(3), x(2), 0},
        {QNAN, x(1), NAN_},
        {x(1), QNAN, NAN_},
        {QNAN, PLUS_INF, NAN_},
    };
    for (const CmpCase& c : cases) {
        set_fp(4, c.dst);
        set_fp(5, c.src);
        // Starts with all four condition bits set, so a bit that FCMP failed to clear would show.
        C.fpsr = 0x0F000000;
        int cycles = run({0xF200, reg_op(5, 4, 0x38)});
        EXPECT_EQ(cc(), c.cc) << fp(4) << " cmp " << c.src;
        // The fixture's operator== compares the stored fields, so an unchanged NaN counts as equal
        // here.
        EXPECT_EQ(fp(4), c.dst);
        EXPECT_EQ(cycles, 7);
    }
}

// ---------------------------------------------------------------------------
// Source formats through the operand access

TEST_F(Fpu, SourceFormats) {
    struct Src {
        const char* name;
        u16 opcode;
        // The format field of the command word: 0 long, 1 single, 2 extended, 3 packed, 4 word, 5
        // double, 6 byte.
        int fmt;
        std::vector<u16> ext;
        double want;
        // Two words plus the extension words. A byte immediate fills a whole word, so it ends at
        // CODE + 6 as the word immediate does.
        u32 pc_after;
    };
    const Src cases[] = {
        {"long Dn", 0xF202, 0, {}, -5, CODE + 4},
        {"long imm", 0xF23C, 0, {0xFFFF, 0xFFFE}, -2, CODE + 8},
        {"single (A0)", 0xF210, 1, {}, static_cast<double>(3.14159274f), CODE + 4},
        {"extended (d16,A0)", 0xF228, 2, {0x0010}, 0.75, CODE + 6},
        {"extended abs.L", 0xF239, 2, {0x0000, 0x2010}, 0.75, CODE + 8},
        {"packed (A0)+", 0xF218, 3, {}, -31.25, CODE + 4},
        {"word imm", 0xF23C, 4, {0xFFFE}, -2, CODE + 6},
        {"double -(A0)", 0xF220, 5, {}, 1e100, CODE + 4},
        {"byte Dn", 0xF201, 6, {}, -128, CODE + 4},
        {"byte imm", 0xF23C, 6, {0x127F}, 127, CODE + 6},
    };
    for (const Src& c : cases) {
        // Undoes the A0 steps and register loads of the previous case.
        SetUp();
        // The low byte 0x80 must read as -128; the bits above it must not count.
        C.cpu_regs[1] = 0x12345680;
        C.cpu_regs[2] = static_cast<u32>(-5);
        C.cpu_regs[8] = 0x2000;
        poke32(0x2000, 0x40490FDB);                                             // single pi
        poke16(0x2010, 0x3FFE), poke32(0x2014, 0xC0000000), poke32(0x2018, 0);  // 0.75
        poke32(0x1FF8, 0x54B249AD), poke32(0x1FFC, 0x2594C37D);                 // 1e100
        // Packed and single share address 0x2000, so the packed record replaces the single pi only
        // when its own case runs.
        if (c.fmt == 3) {
            poke32(0x2000, 0x80010003), poke32(0x2004, 0x12500000), poke32(0x2008, 0);  // -3.125E1
        }
        std::vector<u16> code{c.opcode, mem_op(c.fmt, 3, 0x00)};
        code.insert(code.end(), c.ext.begin(), c.ext.end());
        // The words are stored by hand because `exec` takes an initializer_list, which cannot be
        // built from a vector at run time.
        for (size_t i = 0; i < code.size(); ++i) poke16(CODE + 2 * static_cast<u32>(i), code[i]);
        C.opcode = c.opcode;
        C.pc = CODE + 2;
        fpu_general_group();
        EXPECT_EQ(fp(3), x(c.want)) << c.name;
        EXPECT_EQ(C.pc, c.pc_after) << c.name;
        // Only the two stepping modes move A0: packed by 12 to 0x200C, double by 8 down to 0x1FF8.
        const u32 a0 = c.opcode == 0xF218 ? 0x200C : c.opcode == 0xF220 ? 0x1FF8 : 0x2000;
        EXPECT_EQ(C.cpu_regs[8], a0) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Constant ROM

TEST_F(Fpu, FmovecrConstants) {
    struct K {
        // Offsets between the defined constants, such as 0x01 and 0x2F, and those from 0x40 up
        // load zero.
        int offset;
        fp80 want;
    };
    const K cases[] = {
        {0x00, {0x4000, 0xC90FDAA22168C235ull}},
        {0x0B, {0x3FFD, 0x9A209A84FBCFF798ull}},
        {0x0C, {0x4000, 0xADF85458A2BB4A9Bull}},
        {0x0D, {0x3FFF, 0xB8AA3B295C17F0BCull}},
        {0x0E, {0x3FFD, 0xDE5BD8A937287195ull}},
        {0x30, {0x3FFE, 0xB17217F7D1CF79ACull}},
        {0x31, {0x4000, 0x935D8DDDAAA8AC17ull}},
        {0x32, x(1)},
        {0x33, x(10)},
        {0x34, x(100)},
        {0x35, x(10000)},
        {0x36, x(1e8)},
        {0x37, x(1e16)},
        {0x38, x(1e32)},
        {0x39, x(1e64)},
        {0x3A, x(1e128)},
        {0x3B, x(1e256)},
        {0x01, x(0)},
        {0x0F, x(0)},
        {0x2F, x(0)},
        {0x40, x(0)},
        {0x7F, x(0)},
    };
    for (const K& k : cases) {
        C.fpsr = 0x0F000000;
        int cycles = run({0xF200, fmovecr(6, k.offset)});
        EXPECT_EQ(fp(6), k.want) << "offset " << k.offset;
        // No constant is negative, and in this table a sign and exponent word of 0 occurs only for
        // zero, so it alone decides between Z and no bit at all.
        EXPECT_EQ(cc(), k.want.sign_exp == 0 ? Z : 0u) << "offset " << k.offset;
        EXPECT_EQ(cycles, 4);
    }
    // Beyond the double range: binary exponents of 1e512 ... 1e4096, and
    // 1e512 agrees with 1e256 squared to the last bit.
    const int exps[] = {1700, 3401, 6803, 13606};
    for (int i = 0; i < 4; ++i) {
        run({0xF200, fmovecr(6, 0x3C + i)});
        // 16383 is the exponent bias. 1e512 lies between 2^1700 and 2^1701, so its stored exponent
        // is 16383 + 1700; offsets 0x3D to 0x3F follow for 1e1024, 1e2048 and 1e4096.
        EXPECT_EQ(fp(6).sign_exp, 16383 + exps[i]) << i;
    }
    run({0xF200, fmovecr(6, 0x3C)});
    EXPECT_EQ(fp(6), fp80_mul(x(1e256), x(1e256)));
}

// ---------------------------------------------------------------------------
// Conditions

// Rows: greater, less (N), equal (Z), minus zero (N Z), unordered (NAN),
// negative unordered (N NAN). Columns: conditions 0-15.
TEST_F(Fpu, ConditionTruthTable) {
    struct Row {
        u32 fpsr;
        const char* truth;
    };
    const Row rows[] = {
        {0, "0011001100110011"},     {N, "0000111100001111"},    {Z, "0101010101010101"},
        {N | Z, "0101010101010101"}, {NAN_, "0000000011111111"}, {N | NAN_, "0000000011111111"},
        {I, "0011001100110011"},
    };
    for (const Row& r : rows) {
        // Conditions 16 to 31 have the same truth values as 0 to 15, so a row is read with c & 15.
        for (int c = 0; c < 32; ++c) {
            // Set before both uses: test_condition is called directly, and the branch that follows
            // reads the same codes.
            C.fpsr = r.fpsr;
            bool want = r.truth[c & 15] == '1';
            EXPECT_EQ(test_condition(c), want) << "fpsr " << std::hex << r.fpsr << " cond " << c;
            // FBcc.W: the displacement counts from its own word.
            int cycles = run({static_cast<u16>(0xF280 | c), 0x0100});
            // Taken, the branch goes to 0x1002 + 0x100 = 0x1102; not taken, it steps over the
            // displacement word to 0x1004. Both cost 7 cycles.
            EXPECT_EQ(C.pc, want ? CODE + 2 + 0x100 : CODE + 4);
            EXPECT_EQ(cycles, 7);
        }
    }
}

// The long displacement also counts from CODE + 2: -16 gives 0x0FF2. A branch not taken must step
// over both of its words, to CODE + 6.
TEST_F(Fpu, FbccLong) {
    int cycles = run({0xF2CF, 0xFFFF, 0xFFF0});  // FBT.L -16
    EXPECT_EQ(C.pc, CODE + 2 - 16);
    EXPECT_EQ(cycles, 7);
    run({0xF2C0, 0x0001, 0x0000});  // FBF.L never
    EXPECT_EQ(C.pc, CODE + 6);
}

// A true condition writes 0xFF and a false one 0x00, to a single byte. The upper 24 bits of D3
// must stay 0x123456 in both runs.
TEST_F(Fpu, FsccSetsAByte) {
    C.cpu_regs[3] = 0x12345600;
    C.fpsr = Z;
    int cycles = run({0xF243, 0x0001});  // FSEQ D3
    EXPECT_EQ(C.cpu_regs[3], 0x123456FFu);
    EXPECT_EQ(cycles, 7);
    run({0xF243, 0x000E});  // FSNE D3
    EXPECT_EQ(C.cpu_regs[3], 0x12345600u);
    C.cpu_regs[8] = 0x3000;
    // A0 - 2 is 0x2FFE, the third byte of this long, so the 0x11 bytes on either side show a write
    // that is too wide or misplaced.
    poke32(0x2FFC, 0x11111111);
    run({0xF268, 0x000F, 0xFFFE});  // FST (-2,A0)
    EXPECT_EQ(peek32(0x2FFC), 0x1111FF11u);
    EXPECT_EQ(C.pc, CODE + 6);
}

// ---------------------------------------------------------------------------
// Moves out

TEST_F(Fpu, MoveOutFormats) {
    C.cpu_regs[8] = 0x2000;
    // A combination that neither 2.5 nor any later value in this test would produce, so a move out
    // that set the codes would be noticed.
    C.fpsr = N | NAN_;

    set_fp(1, x(2.5));
    int cycles = run({0xF200, move_out(0, 1)});  // FMOVE.L FP1,D0
    // 2.5 is a tie and goes to the even 2 under rounding to nearest; rounding up then gives 3 from
    // the same value.
    EXPECT_EQ(C.cpu_regs[0], 2u);
    EXPECT_EQ(cycles, 12);
    EXPECT_EQ(cc(), N | NAN_);  // untouched
    fp_rounding_mode = RP;
    run({0xF200, move_out(0, 1)});
    EXPECT_EQ(C.cpu_regs[0], 3u);
    fp_rounding_mode = NEAR;

    set_fp(1, x(-1.5));
    run({0xF210, move_out(1, 1)});  // FMOVE.S FP1,(A0)
    EXPECT_EQ(peek32(0x2000), 0xBFC00000u);

    set_fp(2, fp80{0xC001, 0x8123456789ABCDEFull});
    // Filled beforehand, so the zero checked below must have been written by the move.
    poke16(0x2012, 0xFFFF);
    run({0xF228, move_out(2, 2), 0x0010});  // FMOVE.X FP2,(16,A0)
    EXPECT_EQ(peek16(0x2010), 0xC001u);
    EXPECT_EQ(peek16(0x2012), 0u);
    EXPECT_EQ(peek32(0x2014), 0x81234567u);
    EXPECT_EQ(peek32(0x2018), 0x89ABCDEFu);
    EXPECT_EQ(C.pc, CODE + 6);

    // Word and byte keep the low bits of the 32-bit conversion.
    set_fp(3, x(70000));
    C.cpu_regs[4] = 0xFFFFFFFF;
    run({0xF204, move_out(4, 3)});  // FMOVE.W FP3,D4
    // 70000 is 0x11170. The low word 0x1170 replaces all of D4, whose upper half was ones.
    EXPECT_EQ(C.cpu_regs[4], 0x00001170u);
    set_fp(3, x(-129));
    run({0xF204, move_out(6, 3)});  // FMOVE.B FP3,D4
    // -129 is 0xFFFFFF7F, so the low byte is 0x7F; the value is cut, not limited to -128.
    EXPECT_EQ(C.cpu_regs[4], 0x0000007Fu);

    set_fp(5, x(1e100));
    run({0xF220, move_out(5, 5)});  // FMOVE.D FP5,-(A0)
    EXPECT_EQ(C.cpu_regs[8], 0x1FF8u);
    EXPECT_EQ(peek32(0x1FF8), 0x54B249ADu);
    EXPECT_EQ(peek32(0x1FFC), 0x2594C37Du);

    // Packed, static k = 2 and dynamic k from D6 = -1.
    C.cpu_regs[8] = 0x2000;
    set_fp(6, x(1.25));
    // Two significant digits: 1.25 becomes 1.2, with the 1 in the low digit of the first long and
    // the 2 at the top of the second.
    run({0xF210, move_out(3, 6, 2)});
    EXPECT_EQ(peek32(0x2000), 0x00000001u);
    EXPECT_EQ(peek32(0x2004), 0x20000000u);
    C.cpu_regs[6] = static_cast<u32>(-1);
    // Format 7 takes k from a data register, whose number sits in bits 4 to 6 of the command word,
    // hence 6 << 4 for D6.
    run({0xF210, static_cast<u16>(move_out(7, 6) | 6 << 4)});
    EXPECT_EQ(peek32(0x2004), 0x30000000u);  // one place after the point, rounded
    set_fp(6, x(-123.0));
    run({0xF210, move_out(3, 6, -64)});  // k out of range: all digits
    // -1.23E2: the sign in the top bit, exponent 2, then the integer digit 1. The digits 23 open
    // the next long.
    EXPECT_EQ(peek32(0x2000), 0x80020001u);
    EXPECT_EQ(peek32(0x2004), 0x23000000u);
}

// ---------------------------------------------------------------------------
// Control registers

TEST_F(Fpu, LoadingFpcrSetsTheRoundingMode) {
    // Bits 4 and 5 of FPCR hold the rounding mode, and loading the register must also update the
    // global fp_rounding_mode that the arithmetic uses. FINT of 2.1 giving 3 shows that the new
    // mode really takes effect.
    C.cpu_regs[0] = 0x00000030;
    int cycles = run({0xF200, 0x9000});  // FMOVE.L D0,FPCR
    EXPECT_EQ(C.fpcr, 0x30u);
    EXPECT_EQ(fp_rounding_mode, RP);
    EXPECT_EQ(cycles, 10);
    set_fp(1, x(2.1));
    run({0xF200, reg_op(1, 0, 0x01)});
    EXPECT_EQ(fp(0), x(3));
    // FPSR and FPIAR do not touch it.
    C.cpu_regs[0] = 0;
    // Loads 0 into FPSR and FPIAR. Rounding must stay upward until FPCR itself gets the 0 two
    // lines on.
    run({0xF200, 0x8C00});
    EXPECT_EQ(fp_rounding_mode, RP);
    run({0xF200, 0x9000});
    EXPECT_EQ(fp_rounding_mode, NEAR);
}

// Bits 12, 11 and 10 of the command word select FPCR, FPSR and FPIAR, in that order in memory;
// 0x9C00 names all three. Bit 13 turns a load into a store.
TEST_F(Fpu, ControlRegisterListsInMemory) {
    C.cpu_regs[8] = 0x2000;
    poke32(0x2010, 0x00000010), poke32(0x2014, 0x0800FF00), poke32(0x2018, 0x00ABCDEF);
    run({0xF228, 0x9C00, 0x0010});  // FMOVEM.L (16,A0),FPCR/FPSR/FPIAR
    EXPECT_EQ(C.fpcr, 0x10u);
    EXPECT_EQ(C.fpsr, 0x0800FF00u);
    EXPECT_EQ(C.fpiar, 0x00ABCDEFu);
    EXPECT_EQ(fp_rounding_mode, RZ);
    EXPECT_EQ(C.pc, CODE + 6);  // the displacement is fetched once

    // -(A7): the first register of the list lands highest.
    run({0xF227, 0xB800});  // FMOVEM.L FPCR/FPSR,-(A7)
    // Two longs: FPCR at 0x7FFC and FPSR below it at 0x7FF8.
    EXPECT_EQ(C.cpu_regs[15], 0x8000u - 8);
    EXPECT_EQ(peek32(0x7FFC), 0x10u);
    EXPECT_EQ(peek32(0x7FF8), 0x0800FF00u);

    // (A0)+ steps after each long; FPSR/FPIAR only.
    poke32(0x2000, 0x11), poke32(0x2004, 0x22);
    run({0xF218, 0x8C00});
    EXPECT_EQ(C.fpsr, 0x11u);
    EXPECT_EQ(C.fpiar, 0x22u);
    EXPECT_EQ(C.cpu_regs[8], 0x2008u);

    // An immediate list: one long each.
    run({0xF23C, 0x9400, 0x0000, 0x0020, 0x0000, 0x0042});  // #,FPCR/FPIAR
    EXPECT_EQ(C.fpcr, 0x20u);
    EXPECT_EQ(C.fpiar, 0x42u);
    // Opcode, command word and two longs make 12 bytes.
    EXPECT_EQ(C.pc, CODE + 12);

    // A register operand is read or written once per register.
    run({0xF209, 0xA400});  // FMOVE.L FPIAR,A1
    // An address register is a valid target here: A1 is cpu_regs[9].
    EXPECT_EQ(C.cpu_regs[9], 0x42u);
    C.cpu_regs[1] = 0x30;
    run({0xF201, 0x9400});  // FPCR/FPIAR from D1
    // A data register does not step, so both control registers receive the same 0x30.
    EXPECT_EQ(C.fpcr, 0x30u);
    EXPECT_EQ(C.fpiar, 0x30u);
}

// ---------------------------------------------------------------------------
// FMOVEM of data registers

void fill_registers() {
    // Every register gets its own value, so a record shows which register it came from. FP0 = 1
    // and FP7 = 8 share the significand 0x8000000000000000, which is why the tests compare the
    // exponent words too.
    for (int i = 0; i < 8; ++i) set_fp(i, x(i + 1));
}

// The first word of a 12-byte record, sign and exponent. A pad word follows, and the significand
// starts at offset 4.
u16 record_exp(u32 a) { return static_cast<u16>(peek16(a)); }

TEST_F(Fpu, FmovemMode0ToPredecrementWritesInListBitOrder) {
    fill_registers();
    // List bit i is FPi; FP0 goes first and so ends highest.
    int cycles = run({0xF227, 0xE081});
    // The list 0x81 names FP0 and FP7, two records of 12 bytes. FP0 lies at 0x7FF4 and FP7 at
    // 0x7FE8, where A7 ends.
    EXPECT_EQ(C.cpu_regs[15], 0x8000u - 24);
    EXPECT_EQ(record_exp(0x8000 - 12), x(1).sign_exp);
    EXPECT_EQ(peek32(0x8000 - 12 + 4), x(1).significand >> 32);
    EXPECT_EQ(record_exp(0x8000 - 24), x(8).sign_exp);
    EXPECT_EQ(peek32(0x8000 - 24 + 4), x(8).significand >> 32);
    EXPECT_EQ(cycles, 4);
}

// Here the list runs the other way from the predecrement form: bit 0 is FP7 and bit 7 is FP0. Bit
// 0 still goes first, so FP7 takes the lowest address.
TEST_F(Fpu, FmovemMode2ListsFP7InBit0) {
    fill_registers();
    C.cpu_regs[8] = 0x2000;
    run({0xF210, 0xF081});  // FP7 then FP0 at consecutive records from (A0)
    EXPECT_EQ(C.cpu_regs[8], 0x2000u);
    EXPECT_EQ(record_exp(0x2000), x(8).sign_exp);
    EXPECT_EQ(peek32(0x2004), x(8).significand >> 32);
    EXPECT_EQ(record_exp(0x200C), x(1).sign_exp);
    EXPECT_EQ(peek16(0x200E), 0u);

    // Back in with (A0)+: bit 0 (FP7) first, then bit 7 (FP0).
    set_fp(0, x(0));
    // Both registers are cleared first, so the values found afterwards can only have come from
    // memory.
    set_fp(7, x(0));
    int cycles = run({0xF218, 0xD081});
    EXPECT_EQ(fp(7), x(8));
    EXPECT_EQ(fp(0), x(1));
    // (A0)+ moves by both records, 0x2000 + 24 = 0x2018, whereas the plain (A0) store above left
    // A0 alone.
    EXPECT_EQ(C.cpu_regs[8], 0x2018u);
    EXPECT_EQ(cycles, 4);
}

// The displacement is fetched once and later records follow 12 bytes apart: FP7 at 0x2100, FP6 at
// 0x210C. The checks read offset 4 of each record, hence 0x2104 and 0x2110.
TEST_F(Fpu, FmovemRecordsFollowOneDisplacement) {
    fill_registers();
    C.cpu_regs[8] = 0x2000;
    run({0xF228, 0xF003, 0x0100});  // FP7, FP6 to (256,A0)
    EXPECT_EQ(C.pc, CODE + 6);
    EXPECT_EQ(peek32(0x2104), x(8).significand >> 32);
    EXPECT_EQ(peek32(0x2110), x(7).significand >> 32);
    // Empty list: nothing moves, no cycles.
    EXPECT_EQ(run({0xF210, 0xF000}), 0);
}

// ---------------------------------------------------------------------------
// FSAVE / FRESTORE

TEST_F(Fpu, NullFrameRestoreResetsTheUnit) {
    // Every control register starts nonzero, so each reset to 0 can be seen.
    C.fpcr = 0x30;
    fp_rounding_mode = RP;
    C.fpsr = 0x0F00FFFF;
    C.fpiar = 0x1234;
    set_fp(3, x(1));
    C.cpu_regs[8] = 0x2000;
    // Only the top byte decides: it is 0, so the ones below it do not matter.
    poke32(0x2000, 0x00FFFFFF);         // still a null frame
    int cycles = save_restore(0xF350);  // FRESTORE (A0)
    EXPECT_EQ(cycles, 0);
    EXPECT_EQ(C.fpcr, 0u);
    EXPECT_EQ(C.fpsr, 0u);
    EXPECT_EQ(C.fpiar, 0u);
    // This flag makes the next FSAVE write a null frame instead of an idle one.
    EXPECT_EQ(C.fpu_just_reset, 1u);
    EXPECT_EQ(C.cpu_regs[8], 0x2000u);
    // The restore fills all eight data registers with NaNs, not zeros.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fp(i), (fp80{0x7FFF, 0xFFFFFFFFFFFFFFFFull}));
    // FPCR reads 0 again, so the arithmetic rounds to nearest again.
    EXPECT_EQ(fp_rounding_mode, NEAR);

    // FSAVE right after: a null frame, one zero long.
    poke32(0x7FFC, 0xDEADBEEF);
    save_restore(0xF327);  // FSAVE -(A7)
    EXPECT_EQ(C.cpu_regs[15], 0x7FFCu);
    EXPECT_EQ(peek32(0x7FFC), 0u);
    C.cpu_regs[8] = 0x3000;
    poke32(0x3000, 0xDEADBEEF);
    // The second save is a null frame again, so FSAVE itself does not end the reset state.
    save_restore(0xF318);  // FSAVE (A0)+
    EXPECT_EQ(C.cpu_regs[8], 0x3004u);
    EXPECT_EQ(peek32(0x3000), 0u);
}

// An idle frame is seven longs, 28 bytes, against the single long of a null frame. What selects it
// is fpu_just_reset, which even a branch that is never taken clears.
TEST_F(Fpu, IdleFrameAfterAnyGeneralInstruction) {
    C.fpu_just_reset = 1;
    run({0xF280, 0x0000});  // FBF: any 0xF2xx word leaves the reset state
    EXPECT_EQ(C.fpu_just_reset, 0u);

    // Logging covers only the save, so the log holds its seven writes and nothing from the branch
    // before it.
    testbus::logging = true;
    save_restore(0xF327);  // FSAVE -(A7)
    testbus::logging = false;
    EXPECT_EQ(C.cpu_regs[15], 0x8000u - 28);
    const u32 frame[7] = {0x1F180000, 0, 0, 0, 0, 0, 0x70000000};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(peek32(0x8000 - 28 + 4 * i), frame[i]) << i;
    // Written from the top down.
    ASSERT_EQ(testbus::log.size(), 7u);
    // The size is asserted first because front and back of an empty log would be undefined.
    EXPECT_EQ(testbus::log.front(), (testbus::access{'w', 4, 0x7FFC, 0x70000000}));
    EXPECT_EQ(testbus::log.back(), (testbus::access{'w', 4, 0x8000 - 28, 0x1F180000}));

    C.cpu_regs[8] = 0x3000;
    testbus::log.clear();
    testbus::logging = true;
    save_restore(0xF318);  // FSAVE (A0)+
    testbus::logging = false;
    EXPECT_EQ(C.cpu_regs[8], 0x301Cu);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(peek32(0x3000 + 4 * i), frame[i]) << i;
    // The postincrement save runs the other way, from the header at 0x3000 upward.
    EXPECT_EQ(testbus::log.front(), (testbus::access{'w', 4, 0x3000, 0x1F180000}));
}

TEST_F(Fpu, RestoreOfOtherFramesSkipsTheirBody) {
    struct F {
        u32 head;
        u32 step;
    };
    // For the first three heads the second byte is the size of the body: 0x18 is 24, and with the
    // 4 bytes of the head A0 steps by 28. The last two are not recognised sizes, so only the head
    // itself is stepped over.
    const F frames[] = {{0x1F180000, 28}, {0x41380000, 60}, {0x41B40000, 184}, {0x1F200000, 4}, {0x01000000, 4}};
    for (const F& f : frames) {
        // Set in each round, because any frame that is not null must clear it.
        C.fpu_just_reset = 1;
        set_fp(2, x(7));
        C.fpcr = 0x10;
        C.cpu_regs[8] = 0x2000;
        poke32(0x2000, f.head);
        save_restore(0xF358);  // FRESTORE (A0)+
        EXPECT_EQ(C.cpu_regs[8], 0x2000 + f.step) << std::hex << f.head;
        EXPECT_EQ(C.fpu_just_reset, 0u);
        EXPECT_EQ(fp(2), x(7));  // nothing restored
        EXPECT_EQ(C.fpcr, 0x10u);
    }
    C.cpu_regs[8] = 0x2000;
    poke32(0x2000, 0x1F180000);
    // Without postincrement the size of the frame has no effect on A0.
    save_restore(0xF350);  // FRESTORE (A0) leaves A0
    EXPECT_EQ(C.cpu_regs[8], 0x2000u);
}

// ---------------------------------------------------------------------------
// Unsupported encodings end the process

using FpuDeathTest = Fpu;

// Each encoding must stop with exactly this message and exit status 1. Addresses of 00001000 are
// the opcode's own; those of 00001004 come from the operand access and are the pc after the
// command word. Operation 0x7F is reported as 3B because bits 6 and 2 are dropped, while 0x3C
// keeps bit 2, since its bit 6 is clear.
TEST_F(FpuDeathTest, UnimplementedForms) {
    struct D {
        std::vector<u16> code;
        const char* message;
    };
    const D cases[] = {
        {{0xF200, 0x2000}, "^M68kFPU: unimplemented subop 1 at 00001000\n$"},
        {{0xF200, reg_op(1, 0, 0x05)}, "^fpgen_rm_reg: unimplemented opmode 05 at 00001000\n$"},
        {{0xF200, reg_op(1, 0, 0x39)}, "^fpgen_rm_reg: unimplemented opmode 39 at 00001000\n$"},
        {{0xF200, reg_op(1, 0, 0x7F)}, "^fpgen_rm_reg: unimplemented opmode 3B at 00001000\n$"},
        {{0xF200, reg_op(1, 0, 0x3C)}, "^fpgen_rm_reg: unimplemented opmode 3C at 00001000\n$"},
        {{0xF2A0, 0x0000}, "^M68kFPU: test_condition: unhandled condition 20\n$"},
        {{0xF250, 0x0001}, "^040fpu0: fscc: mode 2 not implemented at 00001000\n$"},
        {{0xF210, 0xE800}, "^040fpu0: FMOVEM: mode 1 unimplemented at 00001000\n$"},
        {{0xF210, 0xF800}, "^040fpu0: FMOVEM: mode 3 unimplemented at 00001000\n$"},
        {{0xF210, 0xC000}, "^040fpu0: FMOVEM: mode 0 unimplemented at 00001000\n$"},
        {{0xF230, 0xF001, 0x0800}, "^M68kFPU: WRITE_EA_FPE: unhandled mode 6, reg 0, at 00001004\n$"},
        {{0xF208, 0x9000}, "^M68kFPU: READ_EA_32: unhandled mode 1, reg 0 at 00001004\n$"},
        {{0xF23C, 0xB000}, "^M68kFPU: WRITE_EA_32: unhandled mode 7, reg 4 at 00001004\n$"},
        {{0xF200, mem_op(5, 0, 0)}, "^M68kFPU: READ_EA_64: unhandled mode 0, reg 0 at 00001004\n$"},
        {{0xF200, move_out(2, 0)}, "^M68kFPU: WRITE_EA_FPE: unhandled mode 0, reg 0, at 00001004\n$"},
    };
    for (const D& d : cases) {
        // The whole block runs in a child process, so the stored words and register changes of one
        // case do not reach the next.
        EXPECT_EXIT(
            {
                for (size_t i = 0; i < d.code.size(); ++i) poke16(CODE + 2 * static_cast<u32>(i), d.code[i]);
                C.opcode = d.code[0];
                C.pc = CODE + 2;
                fpu_general_group();
            },
            ::testing::ExitedWithCode(1), d.message)
            << std::hex << d.code[0] << " " << d.code[1];
    }
}

// Bits 6 and 7 of the opcode select the operation: 0 saves, 1 restores, 2 and 3 are refused. FSAVE
// to plain (A0) and FRESTORE from -(A1) are refused as modes, and those messages give the pc after
// the opcode, without leading zeros.
TEST_F(FpuDeathTest, SaveRestoreModes) {
    EXPECT_EXIT(save_restore(0xF310), ::testing::ExitedWithCode(1),
                "^M68kFPU: FSAVE unhandled mode 2 reg 0 at 1002\n$");
    EXPECT_EXIT(save_restore(0xF361), ::testing::ExitedWithCode(1),
                "^M68kFPU: FRESTORE unhandled mode 4 reg 1 at 1002\n$");
    EXPECT_EXIT(save_restore(0xF390), ::testing::ExitedWithCode(1),
                "^m68040_fpu_op1: unimplemented op 2 at 00001000\n$");
    EXPECT_EXIT(save_restore(0xF3D0), ::testing::ExitedWithCode(1),
                "^m68040_fpu_op1: unimplemented op 3 at 00001000\n$");
}

}  // namespace
