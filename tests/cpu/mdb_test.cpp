// Multiply/divide, bounds checks, decimal arithmetic and the
// read-modify-write instructions: results, the exact flag words, bus order,
// exception frames, costs on the 68000 and 68EC020 models and the
// 68020-group gate on every model.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/common/cpu_fixture.h"

namespace {

using testbus::access;
using testbus::peek16;
using testbus::peek32;
using testbus::peek8;
using testbus::poke16;
using testbus::poke32;
using testbus::poke8;

// Instruction words are placed here and the step starts here. 0x400 is the first address above the
// 256 four-byte exception vectors, so the opcodes and the vector table don't overlap.
constexpr u32 code = 0x400;
// Initial supervisor stack pointer. Exception frames grow down from it, and the A7 operand tests
// use the bytes just around it, such as ssp - 2 for -(A7) and ssp itself for (A7)+.
constexpr u32 ssp = 0x8000;
// Operand area away from code and stack. It must fit in 16 bits, because the absolute-long tests
// encode it as a zero high word followed by static_cast<u16>(data).
constexpr u32 data = 0x3000;

using namespace cputest::ccr_bits;
using cputest::a;
using cputest::ccr;
using cputest::d;
using cputest::flag_words;
using cputest::flags;
using cputest::handler;
using cputest::junk_words;
using cputest::set_flags;
using cputest::show;

// Puts the machine into a known state with PC at `code` and A7 at `ssp`. Tests depend on memory
// being zero afterwards: NbcdMemory leaves 0x50 at `data` in its first pass and expects to read 0
// there at the start of the second.
void boot(int model) { cputest::boot_with_handlers(model, ssp, code); }

// Knows just the two models that the shared tables run on; other values would be labelled 68EC020.
// That is why the model-group tests print the model number instead.
const char* model_name(int model) { return model == CPU_TYPE_68000 ? "68000" : "68EC020"; }

// Flag words carrying junk around their flag bits, so a handler that leaves
// a word alone is told apart from one that rewrites it.
flag_words seed_flags(u8 ccr_in) {
    // Clears the flag's own bit in the junk pattern, then sets it if asked. For N (0x80) the word
    // becomes 0x5A5A5ADA when on and 0x5A5A5A5A when off, so the flag reads correctly while the
    // other bits act as a fingerprint.
    auto w = [](u32 bit, bool on) { return (0x5A5A5A5A & ~bit) | (on ? bit : 0); };
    // X and C live in bit 8 of their words, N and V in bit 7. Z is stored inverted: a word of zero
    // means Z is set, so it can carry junk in the clear case only.
    flag_words s{w(0x100, ccr_in & X), w(0x80, ccr_in & N), (ccr_in & Z) ? 0u : 0x5A5A0000u, w(0x80, ccr_in & V),
                 w(0x100, ccr_in & C)};
    cpu_record& c = cpu_context;
    // The same words go into the CPU and back to the caller, which hands them to expect_kept after
    // the step.
    c.flag_x = s.x, c.flag_n = s.n, c.flag_not_z = s.z, c.flag_v = s.v, c.flag_c = s.c;
    return s;
}
// The words of the flags in `keep` must be exactly as seeded.
void expect_kept(const flag_words& s, u8 keep) {
    // Compares whole 32-bit words, not just flag bits. A handler that reads X as 1 and stores a
    // tidy 0x100 leaves the CCR the same, yet fails here against 0x5A5A5B5A. Flags missing from
    // `keep` are not looked at; callers check their values through ccr() or by exact word.
    const cpu_record& c = cpu_context;
    if (keep & X) {
        EXPECT_EQ(c.flag_x, s.x) << "X word";
    }
    if (keep & N) {
        EXPECT_EQ(c.flag_n, s.n) << "N word";
    }
    if (keep & Z) {
        EXPECT_EQ(c.flag_not_z, s.z) << "Z word";
    }
    if (keep & V) {
        EXPECT_EQ(c.flag_v, s.v) << "V word";
    }
    if (keep & C) {
        EXPECT_EQ(c.flag_c, s.c) << "C word";
    }
}

// Writes the opcode and its extension words at `code` and executes one instruction, returning its
// cycle cost. PC is not touched here, so it must already be at `code`: either boot has just run or
// the caller has reset it.
int run(const std::vector<u16>& ops) {
    cputest::put_words(code, ops);
    return testbus::step();
}

// The frame raise_trap leaves: the next instruction's address, and on the
// 68EC020 a format 2 frame that also holds the instruction's own address.
void expect_trap_frame(int model, int vector, u32 next_pc, u8 ccr_now) {
    // The frame is located from the live A7 and compared with `ssp`, so this works only if the
    // instruction itself moved A7 by nothing but the frame.
    const u32 sp = a(7);
    EXPECT_EQ(cpu_context.pc, handler(vector));
    if (model == CPU_TYPE_68000) {
        // Six bytes: a 2-byte status register and a 4-byte return address. ASSERT leaves this
        // helper at once on a mismatch, so the frame fields are not read from a wrong address.
        ASSERT_EQ(sp, ssp - 6);
        // The low five bits of the stacked status word are the CCR. They must equal the flags
        // after the instruction's own updates, which shows that flags were settled before the
        // frame was pushed.
        EXPECT_EQ(peek16(sp) & 0x1F, ccr_now);
        EXPECT_EQ(peek32(sp + 2), next_pc);
    } else {
        // Twelve bytes: status register (2), return address (4), format and vector word (2),
        // instruction address (4).
        ASSERT_EQ(sp, ssp - 12);
        EXPECT_EQ(peek16(sp) & 0x1F, ccr_now);
        EXPECT_EQ(peek32(sp + 2), next_pc);
        // The format number sits in the top four bits and the vector's byte offset in the low
        // twelve. Vector 5 gives 0x2014 and vector 6 gives 0x2018.
        EXPECT_EQ(peek16(sp + 6), 0x2000u | (4u * vector));
        EXPECT_EQ(peek32(sp + 8), code);
    }
}

// A 68020-group form on the 68000: the illegal-instruction exception with
// the instruction's own address stacked, nothing fetched past the opcode.
void expect_illegal_on_68000(const std::vector<u16>& ops) {
    boot(CPU_TYPE_68000);
    // Gives the data registers distinct non-zero values (D3 becomes 0x3001), so that a partly
    // executed instruction is likely to show up as a changed register.
    for (int i = 0; i < 8; ++i) d(i) = 0x1000 * i + 1;
    // A0-A6 point into the operand area with room below for predecrement. A7 is left out, since
    // the exception frame must go on the stack that boot set up.
    for (int i = 0; i < 7; ++i) a(i) = data + 0x20;
    const u32 regs_before = d(3);
    // Switched on after the setup so that the log describes the instruction alone.
    testbus::logging = true;
    const int cost = run(ops);
    // The cost of the exception on the 68000. ModelGroups takes this figure from
    // exception_cycles[4] instead, as it covers more models.
    EXPECT_EQ(cost, 34);
    EXPECT_EQ(cpu_context.pc, handler(4));
    // The return address follows the 2-byte status word. Here it is the refused opcode itself,
    // unlike the traps in expect_trap_frame, which stack the next instruction.
    EXPECT_EQ(peek32(a(7) + 2), code);
    EXPECT_EQ(d(3), regs_before);
    // The range 0x402 to 0x41F covers the extension words of the forms passed in. Opcode fetch,
    // vector read and frame writes fall outside it and are allowed.
    for (const access& x : testbus::log)
        EXPECT_FALSE(x.kind == 'r' && x.address >= code + 2 && x.address < code + 0x20)
            << "read past the opcode at " << testbus::hex(x.address);
}

// Leaves out the instruction fetches, so expectations list operand accesses alone, in bus order.
// Exception frames would be logged too, which is why it is used on steps that do not trap.
std::vector<access> data_log() { return cputest::data_log(code); }

// ---------------------------------------------------------------------------
// Register-operand cases shared by the families: D0-D3 in and out, the CCR
// in and out, which flag words must stay as they were, and the cost on each
// model (c000 < 0: the form is refused on the 68000). A trap vector of 5 or
// 6 means the instruction raises it, with the registers unchanged.

struct reg_case {
    // Shown with the model name when an expectation fails, so it should identify the row.
    const char* what;
    // Opcode first, then its extension words. The list must hold exactly what the instruction
    // consumes, because the expected next PC is computed from its length.
    std::vector<u16> ops;
    // D0-D3 before the step. Trailing values left out of a row become zero, in `out` as well, so a
    // row that names D0 alone also demands that D1-D3 stay zero.
    u32 in[4];
    u8 ccr_in;
    u32 out[4];
    u8 ccr_out;
    // CCR mask of words that must survive bit for bit. It is stricter than ccr_out: a flag can
    // have the right value there and still have been rewritten.
    u8 keep;
    int trap;
    // Totals for the whole step, including operand fetches and the trap if one is taken. A long
    // immediate, for instance, raises DIVU.L from 84 to 88 in the tables below.
    int c000, c020;
};

// Runs one table on both models. Registers and flags must agree between them, so only the costs
// and the trap frame differ per model.
void run_reg_cases(const std::vector<reg_case>& cases) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        for (const reg_case& t : cases) {
            SCOPED_TRACE(std::string(t.what) + " on the " + model_name(model));
            if (model == CPU_TYPE_68000 && t.c000 < 0) {
                // The helper boots the machine itself and ignores the row's registers and results,
                // since a refused form never gets as far as using them.
                expect_illegal_on_68000(t.ops);
                continue;
            }
            boot(model);
            for (int i = 0; i < 4; ++i) d(i) = t.in[i];
            // Seeded last, directly before the step, so that nothing else can disturb the junk
            // words that expect_kept compares.
            const flag_words s = seed_flags(t.ccr_in);
            const int cost = run(t.ops);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(d(i), t.out[i]) << "D" << i;
            EXPECT_EQ(ccr(), t.ccr_out);
            expect_kept(s, t.keep);
            EXPECT_EQ(cost, model == CPU_TYPE_68000 ? t.c000 : t.c020);
            // Two words at 0x400 give 0x404. For a trap this is also the stacked return address,
            // so a handler that traps before fetching its immediate stacks a smaller address and
            // fails.
            const u32 next = code + 2 * static_cast<u32>(t.ops.size());
            if (t.trap)
                expect_trap_frame(model, t.trap, next, t.ccr_out);
            else
                EXPECT_EQ(cpu_context.pc, next);
        }
    }
}

// ---------------------------------------------------------------------------
// Multiply and divide

constexpr u8 XNZC = X | N | Z | C;
// `keep` values used for divides: XNZC for an overflow, where only V is rewritten, and ALL for a
// division by zero, which leaves the five words alone.
constexpr u8 ALL = X | N | Z | V | C;

// Divide results hold the remainder in the high word and the quotient in the low word. 100003 / 10
// is 10000 (0x2710) remainder 3, hence 0x00032710; -100 / 7 is -14 remainder -2, hence 0xFFFEFFF2,
// the remainder taking the dividend's sign. MULU.W costs 38 plus 2 per set source bit: 0xFFFF
// gives 38 + 32, and 4 more for the immediate word makes 74.
TEST(MulDiv, WordForms) {
    run_reg_cases({
        // MULU.W: 68000 adds 2 per 1 bit of the source.
        {"mulu.w #ffff,d0", {0xC0FC, 0xFFFF}, {0x1234FFFF}, ALL, {0xFFFE0001}, X | N, X, 0, 74, 29},
        {"mulu.w d1,d0 by zero", {0xC0C1}, {0xFFFF1234, 0xABCD0000}, N | V | C, {0, 0xABCD0000}, Z, X, 0, 38, 27},
        {"mulu.w d1,d0 5555", {0xC0C1}, {3, 0x5555}, 0, {0xFFFF, 0x5555}, 0, X, 0, 54, 27},
        // MULS.W: 2 per change between neighbouring bits of the extended source.
        {"muls.w d1,d0 by 1", {0xC1C1}, {0xFFFF, 1}, 0, {0xFFFFFFFF, 1}, N, X, 0, 40, 27},
        {"muls.w d1,d0 5555", {0xC1C1}, {2, 0x5555}, 0, {0xAAAA, 0x5555}, 0, X, 0, 68, 27},
        {"muls.w d1,d0 aaaa", {0xC1C1}, {2, 0xAAAA}, 0, {0xFFFF5554, 0xAAAA}, N, X, 0, 68, 27},
        {"muls.w d1,d0 8000*8000", {0xC1C1}, {0x8000, 0x8000}, Z, {0x40000000, 0x8000}, 0, X, 0, 40, 27},
        {"muls.w #-1,d0", {0xC1FC, 0xFFFF}, {5}, X, {0xFFFFFFFB}, X | N, X, 0, 44, 29},
        {"muls.w d1,d0 zero source", {0xC1C1}, {0x7FFF, 0xFFFF0000}, N, {0, 0xFFFF0000}, Z, X, 0, 38, 27},
        // DIVU.W
        {"divu.w #10,d0", {0x80FC, 10}, {100003}, ALL, {0x00032710}, X, X, 0, 144, 46},
        {"divu.w #ffff,d0 largest quotient", {0x80FC, 0xFFFF}, {0xFFFE0001}, 0, {0x0000FFFF}, N, X, 0, 144, 46},
        {"divu.w d1,d0 zero quotient", {0x80C1}, {5, 0x12340007}, 0, {0x00050000, 0x12340007}, Z, X, 0, 140, 44},
        // An overflow sets V and keeps every other flag word, C included.
        {"divu.w #2 overflow keeps c", {0x80FC, 2}, {0x20000}, Z | C, {0x20000}, Z | V | C, XNZC, 0, 144, 46},
        {"divu.w #2 overflow keeps n", {0x80FC, 2}, {0x20000}, X | N | C, {0x20000}, X | N | V | C, XNZC, 0, 144, 46},
        // DIVS.W
        {"divs.w 80000000/-1 is 0", {0x81FC, 0xFFFF}, {0x80000000}, X | N | V | C, {0}, X | Z, X, 0, 162, 58},
        {"divs.w -7/2", {0x81FC, 2}, {0xFFFFFFF9}, 0, {0xFFFFFFFD}, N, X, 0, 162, 58},
        {"divs.w 7/-2", {0x81FC, 0xFFFE}, {7}, 0, {0x0001FFFD}, N, X, 0, 162, 58},
        {"divs.w -65536/2 gives -32768", {0x81FC, 2}, {0xFFFF0000}, 0, {0x00008000}, N, X, 0, 162, 58},
        {"divs.w 65536/1 overflows", {0x81FC, 1}, {0x10000}, C, {0x10000}, V | C, XNZC, 0, 162, 58},
        {"divs.w -65536/-2 overflows", {0x81FC, 0xFFFE}, {0xFFFF0000}, N, {0xFFFF0000}, N | V, XNZC, 0, 162, 58},
        {"divs.w 80000000/1 overflows", {0x81FC, 1}, {0x80000000}, Z, {0x80000000}, Z | V, XNZC, 0, 162, 58},
        {"divs.w d1,d0", {0x81C1}, {0xFFFFFF9C, 0xFFFF0007}, 0, {0xFFFEFFF2, 0xFFFF0007}, N, X, 0, 158, 56},
        // Division by zero: vector 5 after all extension words, nothing changed.
        {"divu.w #0,d0", {0x80FC, 0}, {0x1234}, N | C, {0x1234}, N | C, ALL, 5, 38, 38},
        {"divs.w d1,d0 with word 0", {0x81C1}, {0x1234, 0x10000}, Z | V, {0x1234, 0x10000}, Z | V, ALL, 5, 38, 38},
    });
}

// The operation word names the low or quotient register in bits 14-12, selects signed with bit 11
// and 64-bit with bit 10, and names the high or remainder register in bits 2-0. So 0x3C02 is a
// signed 64-bit product into D2:D3. Without bit 10, V reports a product that doesn't fit 32 bits:
// 0x10000 * 0x8000 = 0x80000000 fits unsigned but overflows signed.
TEST(MulDiv, LongForms) {
    run_reg_cases({
        {"mulu.l #10000,d0 overflows", {0x4C3C, 0x0000, 0x0001, 0x0000}, {0x10000}, C, {0}, Z | V, X, 0, -1, 47},
        {"mulu.l d1,d3 fits unsigned",
         {0x4C01, 0x3000},
         {0, 0x10000, 0, 0x8000},
         0,
         {0, 0x10000, 0, 0x80000000},
         N,
         X,
         0,
         -1,
         43},
        {"muls.l d1,d3 overflows signed",
         {0x4C01, 0x3800},
         {0, 0x10000, 0, 0x8000},
         0,
         {0, 0x10000, 0, 0x80000000},
         N | V,
         X,
         0,
         -1,
         43},
        {"muls.l -1*1 into d2:d3",
         {0x4C01, 0x3C02},
         {0, 0xFFFFFFFF, 0x12345678, 1},
         X | V | C,
         {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
         X | N,
         X,
         0,
         -1,
         43},
        {"muls.l dh==dl keeps the low half",
         {0x4C01, 0x3C03},
         {0, 2, 0, 0xFFFFFFFF},
         0,
         {0, 2, 0, 0xFFFFFFFE},
         N,
         X,
         0,
         -1,
         43},
        {"mulu.l 64-bit zero", {0x4C01, 0x3402}, {0, 0, 7, 5}, N, {0, 0, 0, 0}, Z, X, 0, -1, 43},
        {"mulu.l 64-bit z needs both halves",
         {0x4C01, 0x3402},
         {0, 0x10000, 7, 0x10000},
         Z,
         {0, 0x10000, 1, 0},
         0,
         X,
         0,
         -1,
         43},
        {"mulu.l ffffffff squared",
         {0x4C01, 0x3402},
         {0, 0xFFFFFFFF, 0, 0xFFFFFFFF},
         0,
         {0, 0xFFFFFFFF, 0xFFFFFFFE, 1},
         N,
         X,
         0,
         -1,
         43},
        {"divs.l #-1,d0 of 80000000",
         {0x4C7C, 0x0800, 0xFFFF, 0xFFFF},
         {0x80000000},
         N | Z | C,
         {0x80000000},
         N | Z | V | C,
         XNZC,
         0,
         -1,
         88},
        {"divu.l 64-bit high half too big", {0x4C41, 0x0402}, {0, 5, 5}, C, {0, 5, 5}, V | C, XNZC, 0, -1, 84},
        {"divu.l 64-bit", {0x4C41, 0x0402}, {0, 2, 1}, 0, {0x80000000, 2, 0}, N, X, 0, -1, 84},
        {"divs.l 64-bit min/-1",
         {0x4C41, 0x0C02},
         {0, 0xFFFFFFFF, 0x80000000},
         0,
         {0, 0xFFFFFFFF, 0x80000000},
         V,
         XNZC,
         0,
         -1,
         84},
        {"divs.l 64-bit 2^32/2 overflows signed", {0x4C41, 0x0C02}, {0, 2, 1}, 0, {0, 2, 1}, V, XNZC, 0, -1, 84},
        {"divs.l 64-bit -7/2",
         {0x4C41, 0x0C02},
         {0xFFFFFFF9, 2, 0xFFFFFFFF},
         0,
         {0xFFFFFFFD, 2, 0xFFFFFFFF},
         N,
         X,
         0,
         -1,
         84},
        {"divsl.l remainder into d3",
         {0x4C41, 0x0803},
         {0xFFFFFF9C, 7, 0, 0},
         0,
         {0xFFFFFFF2, 7, 0, 0xFFFFFFFE},
         N,
         X,
         0,
         -1,
         84},
        {"divu.l dr==dq keeps the quotient", {0x4C41, 0x0000}, {100, 7}, 0, {14, 7}, 0, X, 0, -1, 84},
        {"divu.l #16,d0 remainder in d3",
         {0x4C7C, 0x0003, 0x0000, 0x0010},
         {0xFFFFFFFF, 0, 0, 0},
         Z,
         {0x0FFFFFFF, 0, 0, 15},
         0,
         X,
         0,
         -1,
         88},
        {"divu.l zero quotient", {0x4C41, 0x0003}, {3, 7, 0, 9}, N, {0, 7, 0, 3}, Z, X, 0, -1, 84},
        {"divu.l #0 past every extension word",
         {0x4C7C, 0x0003, 0, 0},
         {1, 2, 3, 4},
         X | N,
         {1, 2, 3, 4},
         X | N,
         ALL,
         5,
         -1,
         38},
    });
}

TEST(MulDiv, MemorySourcesAndOrder) {
    // The long divide exists on the 68020 group only, so this half runs on the 68EC020.
    boot(CPU_TYPE_68EC020);
    // DIVU.L (d16,A0),D0: the operation word comes before the displacement.
    a(0) = data;
    // The divisor sits at the displacement 0x10. If the two extension words were taken in the
    // wrong order the displacement would be 1, and the read logged below would be at data + 1.
    poke32(data + 0x10, 7);
    d(0) = 100;
    testbus::logging = true;
    // The 84 of the register form plus 5 for the (d16,A0) operand.
    EXPECT_EQ(run({0x4C68, 0x0001, 0x0010}), 84 + 5);
    // 100 / 7 is 14 remainder 2. Operation word 0x0001 names D0 for the quotient and D1 for the
    // remainder.
    EXPECT_EQ(d(0), 14u);
    EXPECT_EQ(d(1), 2u);
    EXPECT_EQ(cpu_context.pc, code + 6);
    EXPECT_EQ(data_log(), (std::vector<access>{{'r', 4, data + 0x10, 7}}));

    // MULS.W (A1)+ on the 68000: the word step, and the data-dependent cost.
    boot(CPU_TYPE_68000);
    // A word operand advances A1 by 2, checked below.
    a(1) = data;
    poke16(data, 0x5555);
    d(2) = 3;
    // 38 base cycles, 4 for reading the word operand, and 30 that depend on the source 0x5555, the
    // same 30 that separates 68 from 38 in the register rows of WordForms.
    EXPECT_EQ(run({0xC5D9}), 38 + 4 + 30);
    EXPECT_EQ(d(2), 0xFFFFu);
    EXPECT_EQ(a(1), data + 2);
}

TEST(MulDiv, ZeroDivideThroughFullFormatIndexKeepsItsCharge) {
    // DIVS.L (bd.L) with base and index suppressed: the index word charges 6,
    // which stays on top of the exception's 38.
    boot(CPU_TYPE_68EC020);
    // The divisor comes from address 0x3000, which is `data` and reads as zero after boot; nothing
    // is written there first.
    d(0) = 0x1234;
    // The flags are not seeded here, so the CCR that boot left is what the stacked status word
    // must show.
    const u8 before = ccr();
    // Index word 0x01F0 selects the full format (bit 8), suppresses base and index (bits 7 and 6)
    // and asks for a long displacement (bits 5-4), which follows as 0x0000, 0x3000. Five words in
    // all, so the frame must hold code + 10.
    EXPECT_EQ(run({0x4C70, 0x0800, 0x01F0, 0x0000, 0x3000}), 38 + 6);
    EXPECT_EQ(d(0), 0x1234u);
    expect_trap_frame(CPU_TYPE_68EC020, 5, code + 10, before);
}

// ---------------------------------------------------------------------------
// Bounds checks

TEST(Bounds, Chk) {
    // Z follows the checked value, while V and C come out clear. N is kept when the value is in
    // range and rewritten on a trap: set for a negative value, cleared for one above the bound.
    // Comparison is signed: 0 against the bound 0xFFFF traps because the bound is -1. Trapping
    // rows verify the stacked CCR too, so the flags must be updated before the exception is
    // raised.
    run_reg_cases({
        {"chk.w 0 within 0", {0x4181}, {0, 0}, X | N | V | C, {0, 0}, X | N | Z, X | N, 0, 10, 8},
        {"chk.w 10 within 10", {0x4181}, {10, 10}, 0, {10, 10}, 0, X | N, 0, 10, 8},
        {"chk.w looks at the low word only",
         {0x4181},
         {0x12340005, 10},
         N | Z | V | C,
         {0x12340005, 10},
         N,
         X | N,
         0,
         10,
         8},
        {"chk.w -32768 traps with n", {0x4181}, {0x8000, 0x7FFF}, Z | C, {0x8000, 0x7FFF}, N, X, 6, 40, 40},
        {"chk.w 0 above -1 traps", {0x4181}, {0, 0xFFFF}, N, {0, 0xFFFF}, Z, X, 6, 40, 40},
        {"chk.w 11 above 10 traps", {0x4181}, {11, 10}, X | N | V, {11, 10}, X, X, 6, 40, 40},
        {"chk.w #100,d0", {0x41BC, 100}, {0x64}, 0, {0x64}, 0, X | N, 0, 14, 10},
        {"chk.l uses all 32 bits", {0x4101}, {0x10000, 0xFFFF}, N, {0x10000, 0xFFFF}, 0, X, 6, -1, 40},
        {"chk.l negative", {0x4101}, {0x80000000, 5}, 0, {0x80000000, 5}, N, X, 6, -1, 40},
        {"chk.l #10000,d0", {0x413C, 0x0001, 0x0000}, {0x10000}, Z | V, {0x10000}, 0, X | N, 0, -1, 12},
    });
}

// CMP2/CHK2 over bounds in memory at `data` (A0 points there; the
// PC-relative forms reach it too).
struct cmp2_case {
    // Failure label for the row.
    const char* what;
    std::vector<u16> ops;
    // Operand size in bytes; it decides how the bounds are written to memory and must agree with
    // the size encoded in the opcode.
    int size;
    // Lower bound, stored first, and upper bound, stored directly after it. They need not be in
    // order, and some rows reverse them on purpose.
    u32 lo, hi;
    int reg;  // 0-15
    // Full 32-bit register content. The instruction compares only its operand size of it and must
    // leave all 32 bits as they were.
    u32 value;
    u8 ccr_in, ccr_out;
    // Set for CHK2 rows whose value is out of bounds. CMP2 reports the same condition in C without
    // trapping.
    bool trap;
    // Whole-step cost; a trapping row costs 40 whichever addressing mode it uses.
    int cost;
};

TEST(Bounds, Cmp2Chk2) {
    // The bounds lie 0x20 past the opcode, beyond the longest row's eight bytes. The distance from
    // code + 4 is then 0x1C, which fits the signed 8-bit displacement of the indexed PC-relative
    // form.
    constexpr u32 bounds = code + 0x20;
    // (d16,PC) and (d8,PC,D7) with D7 = 0 reach `bounds` from code + 4.
    constexpr u16 pcd = bounds - (code + 4);
    // C means outside and Z means equal to one of the bounds, and the two are decided separately.
    // With bounds 10 and 5, the value 5 is below the lower bound (C) and equal to the upper (Z),
    // so both are set. Data registers are sign-extended from the operand size and address
    // registers zero-extended: against 0x8000..0x7FFF, D1 = 0x8000 is -32768 and equals the lower
    // bound, while A1 is 32768 and lies above the upper.
    const std::vector<cmp2_case> cases = {
        {"cmp2.b (a0),d0 equal to lower",
         {0x00D0, 0x0000},
         1,
         0x80,
         0x7F,
         0,
         0x12345680,
         X | N | V,
         X | N | Z | V,
         false,
         22},
        {"cmp2.b (a0),a1 zero-extends the register", {0x00D0, 0x9000}, 1, 0x80, 0x7F, 9, 0x80, Z, C, false, 22},
        {"chk2.w (a0),d1 below", {0x02D0, 0x1800}, 2, 10, 20, 1, 5, Z, C, true, 40},
        {"chk2.w (a0),d1 within", {0x02D0, 0x1800}, 2, 10, 20, 1, 20, C, Z, false, 22},
        {"reversed bounds: 5", {0x02D0, 0x1000}, 2, 10, 5, 1, 5, 0, Z | C, false, 22},
        {"reversed bounds: 10", {0x02D0, 0x1000}, 2, 10, 5, 1, 10, 0, Z | C, false, 22},
        {"reversed bounds: 7", {0x02D0, 0x1000}, 2, 10, 5, 1, 7, Z, C, false, 22},
        {"cmp2.w (a0),a1 zero-extends 8000", {0x02D0, 0x9000}, 2, 0x8000, 0x7FFF, 9, 0xFFFF8000, 0, C, false, 22},
        {"cmp2.w (a0),d1 sign-extends 8000", {0x02D0, 0x1000}, 2, 0x8000, 0x7FFF, 1, 0x8000, C, Z, false, 22},
        {"cmp2.l (a0),d2 equal to upper", {0x04D0, 0x2000}, 4, 0x80000000, 0x7FFFFFFF, 2, 0x7FFFFFFF, C, Z, false, 22},
        {"cmp2.l (a0),a2 inside", {0x04D0, 0xA000}, 4, 0x80000000, 0x7FFFFFFF, 10, 0x80000001, Z | C, 0, false, 22},
        {"chk2.l (a0),d2 above", {0x04D0, 0x2800}, 4, 0xFFFFFFF0, 0x10, 2, 0x11, 0, C, true, 40},
        // Byte bounds reached PC-relative are 0-255: -128 is below 128.
        {"cmp2.b (d16,pc),d0 zero-extends", {0x00FA, 0x0000, pcd}, 1, 0x80, 0x05, 0, 0x80, Z, C, false, 23},
        {"cmp2.b (a0),d0 same bounds sign-extend", {0x00D0, 0x0000}, 1, 0x80, 0x05, 0, 0x80, C, Z, false, 22},
        {"chk2.b (d8,pc,d7),d0 zero-extends and traps",
         {0x00FB, 0x0800, static_cast<u16>(0x7000 | pcd)},
         1,
         0x80,
         0x05,
         0,
         0x80,
         0,
         C,
         true,
         40},
        {"chk2.b (d8,a0,d7),d0 passes", {0x00F0, 0x0800, 0x7000}, 1, 0x80, 0x05, 0, 0x80, C, Z, false, 25},
        {"cmp2.b (d16,pc),a1 250 inside 200-255", {0x00FA, 0x9000, pcd}, 1, 200, 255, 9, 0xFA, Z, 0, false, 23},
        {"cmp2.b (d16,pc),d0 sign-extends the register", {0x00FA, 0x0000, pcd}, 1, 200, 255, 0, 0xFA, Z, C, false, 23},
        {"cmp2.w (d16,pc),d1 sign-extends", {0x02FA, 0x1000, pcd}, 2, 0x8000, 0x0005, 1, 0x8000, C, Z, false, 23},
        {"cmp2.b (d16,a0),d0", {0x00E8, 0x0000, 0x0000}, 1, 1, 3, 0, 2, Z | C, 0, false, 23},
        {"cmp2.w abs.w,d0", {0x02F8, 0x0000, static_cast<u16>(bounds)}, 2, 1, 3, 0, 4, 0, C, false, 22},
        {"cmp2.l abs.l,d0", {0x04F9, 0x0000, 0, static_cast<u16>(bounds)}, 4, 1, 3, 0, 1, 0, Z, false, 22},
    };
    for (const cmp2_case& t : cases) {
        SCOPED_TRACE(t.what);
        boot(CPU_TYPE_68EC020);
        // Rows using A0 find the bounds through it; the PC-relative and absolute rows ignore it.
        a(0) = bounds;
        // Index register of the (d8,PC,D7) and (d8,A0,D7) rows; zero makes the displacement alone
        // decide the address.
        d(7) = 0;
        // 0-7 select D0-D7 and 8-15 select A0-A7. This overwrites the register, so a row must not
        // use 7 or 8: that would destroy the index or the bounds pointer set just above.
        cpu_context.cpu_regs[t.reg] = t.value;
        // The bounds are stored at their natural width with no gap, which is how the instruction
        // steps from the lower to the upper.
        if (t.size == 1) poke8(bounds, t.lo), poke8(bounds + 1, t.hi);
        if (t.size == 2) poke16(bounds, t.lo), poke16(bounds + 2, t.hi);
        if (t.size == 4) poke32(bounds, t.lo), poke32(bounds + 4, t.hi);
        const flag_words s = seed_flags(t.ccr_in);
        const int cost = run(t.ops);
        EXPECT_EQ(ccr(), t.ccr_out);
        // Only Z and C are results. X, N and V must keep their junk words, even on the rows that
        // trap.
        expect_kept(s, X | N | V);
        EXPECT_EQ(cpu_context.cpu_regs[t.reg], t.value);
        EXPECT_EQ(cost, t.cost);
        const u32 next = code + 2 * static_cast<u32>(t.ops.size());
        // CHK2 stacks the address after its extension words, while its flags already show the
        // failed comparison.
        if (t.trap)
            expect_trap_frame(CPU_TYPE_68EC020, 6, next, t.ccr_out);
        else
            EXPECT_EQ(cpu_context.pc, next);
    }
    expect_illegal_on_68000({0x00D0, 0x0000});
    // Also covers the PC-relative form, which must be refused before its displacement is fetched.
    expect_illegal_on_68000({0x04FA, 0x0800, 0x0010});
}

// ---------------------------------------------------------------------------
// Decimal arithmetic

TEST(Bcd, RegisterForms) {
    // ABCD D1,D0 / SBCD D1,D0: D0 = D0 op D1 with X; NBCD D0. A zero result
    // leaves the Z word alone; bytes that are not BCD go through unchecked.
    constexpr u32 hi = 0xABCDEF00;
    // `hi` fills the upper 24 bits of D0, which a byte operation must not disturb. 0x45 + 0x38 is
    // 0x7D in binary; the low digit is above 9, so 6 is added to give 0x83. That correction turned
    // bit 7 on, which sets V. NBCD starts from 0x9A: 0x9A - 0x01 = 0x99. If the subtraction leaves
    // 0x9A, as for 00 without X or FF with X, nothing is written, and N comes from bit 7 of 0x9A.
    run_reg_cases({
        {"abcd 45+38", {0xC101}, {hi | 0x38, 0x45}, Z, {hi | 0x83, 0x45}, N | V, 0, 0, 6, 4},
        {"abcd 99+01 keeps z set", {0xC101}, {hi | 0x01, 0x99}, Z, {hi | 0x00, 0x99}, X | Z | C, Z, 0, 6, 4},
        {"abcd 99+01 keeps z clear", {0xC101}, {hi | 0x01, 0x99}, 0, {hi | 0x00, 0x99}, X | C, Z, 0, 6, 4},
        {"abcd ff+ff+x", {0xC101}, {hi | 0xFF, 0xFF}, X, {hi | 0x65, 0xFF}, X | C, 0, 0, 6, 4},
        {"abcd 0a+00 adjusts the digit", {0xC101}, {hi | 0x0A, 0}, 0, {hi | 0x10, 0}, 0, 0, 0, 6, 4},
        {"abcd 50+50 carries", {0xC101}, {hi | 0x50, 0x50}, Z, {hi, 0x50}, X | Z | C, Z, 0, 6, 4},
        {"abcd 09+09+x", {0xC101}, {hi | 0x09, 0x09}, X | C, {hi | 0x19, 0x09}, 0, 0, 0, 6, 4},
        {"sbcd 00-01", {0x8101}, {hi | 0x00, 0x01}, Z, {hi | 0x99, 0x01}, X | N | C, 0, 0, 6, 4},
        {"sbcd 42-13-x", {0x8101}, {hi | 0x42, 0x13}, X | Z, {hi | 0x28, 0x13}, 0, 0, 0, 6, 4},
        {"sbcd 01-01 keeps z", {0x8101}, {hi | 0x01, 0x01}, Z | N, {hi, 0x01}, Z, Z, 0, 6, 4},
        {"sbcd 99-00 sets v with n", {0x8101}, {hi | 0x99, 0}, 0, {hi | 0x99, 0}, N | V, 0, 0, 6, 4},
        {"sbcd a0-00 borrows", {0x8101}, {hi | 0xA0, 0}, 0, {hi | 0x40, 0}, X | C, 0, 0, 6, 4},
        {"sbcd 0f-00", {0x8101}, {hi | 0x0F, 0}, C, {hi | 0x09, 0}, 0, 0, 0, 6, 4},
        {"nbcd 00 writes nothing", {0x4800}, {hi | 0x00}, Z | V | C, {hi}, N | Z, Z, 0, 6, 6},
        {"nbcd 00 keeps z clear", {0x4800}, {hi | 0x00}, 0, {hi}, N, Z, 0, 6, 6},
        {"nbcd 01", {0x4800}, {hi | 0x01}, Z, {hi | 0x99}, X | N | C, 0, 0, 6, 6},
        {"nbcd 10", {0x4800}, {hi | 0x10}, 0, {hi | 0x90}, X | N | C, 0, 0, 6, 6},
        {"nbcd 20 sets v", {0x4800}, {hi | 0x20}, 0, {hi | 0x80}, X | N | V | C, 0, 0, 6, 6},
        {"nbcd 00 with x", {0x4800}, {hi | 0x00}, X, {hi | 0x99}, X | N | C, 0, 0, 6, 6},
        {"nbcd ff with x writes nothing", {0x4800}, {hi | 0xFF}, X, {hi | 0xFF}, N, Z, 0, 6, 6},
        {"nbcd 0f", {0x4800}, {hi | 0x0F}, 0, {hi | 0x8B}, X | N | C, 0, 0, 6, 6},
    });
}

// Checks that the source register is decremented and read before the destination one, and that A7
// moves by 2 even for a byte.
TEST(Bcd, MemoryFormsStepAndOrder) {
    struct mem_case {
        const char* what;
        u16 op;
        // The two operands may share a register, so these are the values before both decrements.
        u32 a0, a1, a7;  // before
        // Where the bytes must be found after predecrement; written out by hand so that a wrong
        // step size reads the wrong byte.
        u32 src, dst;    // addresses of the operands
        u32 a0_after, a1_after, a7_after;
        // Source byte, destination byte before the step, and the byte expected to replace it.
        u8 s, dv, result;
    };
    // In the A1,A1 row one register is decremented twice: from data + 2 the source is at data + 1
    // and the destination at data. Reversing the order would swap the operands and show in the
    // log. Subtraction is destination minus source, so 0x10 - 0x01 gives 0x09.
    const mem_case cases[] = {
        {"abcd -(a7),-(a7)", 0xCF0F, 0, 0, ssp, ssp - 2, ssp - 4, 0, 0, ssp - 4, 0x12, 0x34, 0x46},
        {"abcd -(a1),-(a1) second operand below", 0xC309, 0, data + 2, ssp, data + 1, data, 0, data, ssp, 0x19, 0x01,
         0x20},
        {"abcd -(a0),-(a1)", 0xC308, data + 1, data + 0x11, ssp, data, data + 0x10, data, data + 0x10, ssp, 0x50, 0x49,
         0x99},
        {"sbcd -(a0),-(a7)", 0x8F08, data + 1, 0, ssp, data, ssp - 2, data, 0, ssp - 2, 0x01, 0x10, 0x09},
        {"sbcd -(a7),-(a1)", 0x830F, 0, data + 1, ssp, ssp - 2, data, 0, data, ssp - 2, 0x01, 0x10, 0x09},
    };
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        for (const mem_case& t : cases) {
            SCOPED_TRACE(std::string(t.what) + " on the " + model_name(model));
            boot(model);
            a(0) = t.a0, a(1) = t.a1, a(7) = t.a7;
            poke8(t.src, t.s);
            poke8(t.dst, t.dv);
            // X must be clear, as it would add or subtract 1 in these operations.
            seed_flags(0);
            testbus::logging = true;
            EXPECT_EQ(run({t.op}), model == CPU_TYPE_68000 ? 18 : 16);
            EXPECT_EQ(peek8(t.dst), t.result);
            EXPECT_EQ(a(0), t.a0_after);
            EXPECT_EQ(a(1), t.a1_after);
            EXPECT_EQ(a(7), t.a7_after);
            // One read per operand, source first, then a single write to the destination address.
            EXPECT_EQ(data_log(),
                      (std::vector<access>{{'r', 1, t.src, t.s}, {'r', 1, t.dst, t.dv}, {'w', 1, t.dst, t.result}}));
        }
    }
}

// Drives NBCD through memory operands, checking the skipped write, the A7 step and the costs per
// model.
TEST(Bcd, NbcdMemory) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        SCOPED_TRACE(model_name(model));
        const bool m000 = model == CPU_TYPE_68000;
        // Zero is read but not written back.
        boot(model);
        // The operand is the zero that boot leaves; no byte is stored first.
        a(0) = data;
        seed_flags(Z);
        testbus::logging = true;
        // The cost is that of the table entry even though the write is skipped.
        EXPECT_EQ(run({0x4810}), m000 ? 12 : 10);
        EXPECT_EQ(data_log(), (std::vector<access>{{'r', 1, data, 0}}));
        // N comes from the intermediate 0x9A, whose bit 7 is set. Z survives because the zero path
        // leaves its word alone.
        EXPECT_EQ(ccr(), N | Z);
        // -(A7) and (A7)+ step by 2.
        boot(model);
        poke8(ssp - 2, 0x01);
        // 0x9A - 0x01 = 0x99, written at the decremented address.
        EXPECT_EQ(run({0x4827}), m000 ? 14 : 11);
        EXPECT_EQ(a(7), ssp - 2);
        EXPECT_EQ(peek8(ssp - 2), 0x99u);
        boot(model);
        poke8(ssp, 0x45);
        // Postincrement moves A7 only after the read and write, so the result 0x9A - 0x45 = 0x55
        // lands at the old address.
        EXPECT_EQ(run({0x481F}), m000 ? 12 : 10);
        EXPECT_EQ(a(7), ssp + 2);
        EXPECT_EQ(peek8(ssp), 0x55u);
        // abs.L
        boot(model);
        poke8(data, 0x50);
        // 0x9A - 0x50 is 0x4A, whose low digit is corrected to give 0x50. Bit 7 stays clear, so
        // only the borrow shows, in X and C.
        EXPECT_EQ(run({0x4839, 0x0000, static_cast<u16>(data)}), m000 ? 20 : 10);
        EXPECT_EQ(peek8(data), 0x50u);
        EXPECT_EQ(ccr(), X | C);
    }
}

// PACK adds the adjustment word to 16 bits, then joins bits 11-8 and 3-0 into a byte; UNPK spreads
// a byte into two digits first and adds afterwards. Neither touches the flags.
TEST(Bcd, PackUnpack) {
    struct pk_case {
        const char* what;
        std::vector<u16> ops;
        // D1 carries junk above the part written: PACK replaces its low byte, UNPK its low word.
        u32 d0, d1_in, d1_out;
        int cost;
    };
    // 0x3334 + 0xCFD0 is 0x10304, cut to 0x0304, which packs to 0x34. In the other direction 0x45
    // spreads to 0x0405, and adding 0x3030 gives 0x3435. 0x99 with 0xF7F7 is 0x0909 + 0xF7F7 =
    // 0x10100, and the carry must not reach D1's upper word.
    const pk_case reg_cases[] = {
        {"pack d0,d1,#0", {0x8340, 0x0000}, 0x0304, 0xFFFFFFFF, 0xFFFFFF34, 6},
        {"pack ascii with -3030", {0x8340, 0xCFD0}, 0x3334, 0x12345600, 0x12345634, 6},
        {"pack takes digit bits 11-8 and 3-0", {0x8340, 0x0000}, 0xFFFFFAB5, 0, 0x000000A5, 6},
        {"unpk d0,d1,#3030", {0x8380, 0x3030}, 0x45, 0xABCD0000, 0xABCD3435, 8},
        {"unpk wraps in the word", {0x8380, 0xF7F7}, 0x12345699, 0xABCD0000, 0xABCD0100, 8},
    };
    for (const pk_case& t : reg_cases) {
        SCOPED_TRACE(t.what);
        boot(CPU_TYPE_68EC020);
        d(0) = t.d0, d(1) = t.d1_in;
        // Mixed set and clear flags, so both a cleared and a newly set flag would be noticed.
        const flag_words s = seed_flags(X | Z | C);
        EXPECT_EQ(run(t.ops), t.cost);
        EXPECT_EQ(d(1), t.d1_out);
        EXPECT_EQ(d(0), t.d0);
        expect_kept(s, ALL);
        EXPECT_EQ(cpu_context.pc, code + 4);
    }

    // Memory forms: the bytes are read, then the adjustment word, then the
    // result is written; the higher address holds the high-order digit.
    boot(CPU_TYPE_68EC020);
    a(0) = 102, a(1) = data + 1;
    poke8(100, 0x31);
    poke8(101, 0x32);
    testbus::logging = true;
    EXPECT_EQ(run({0x8348, 0x0000}), 13);
    // Uses the raw log instead of data_log(), because the point at which the adjustment word is
    // fetched is part of what is checked.
    EXPECT_EQ(testbus::log, (std::vector<access>{{'r', 2, code, 0x8348},
                                                 {'r', 1, 101, 0x32},
                                                 {'r', 1, 100, 0x31},
                                                 {'r', 2, code + 2, 0},
                                                 {'w', 1, data, 0x21}}));
    EXPECT_EQ(a(0), 100u);
    EXPECT_EQ(a(1), data);

    boot(CPU_TYPE_68EC020);
    a(0) = data + 1, a(1) = data + 0x12;
    poke8(data, 0x21);
    testbus::logging = true;
    EXPECT_EQ(run({0x8388, 0x3030}), 13);
    EXPECT_EQ(testbus::log, (std::vector<access>{{'r', 2, code, 0x8388},
                                                 {'r', 1, data, 0x21},
                                                 {'r', 2, code + 2, 0x3030},
                                                 {'w', 1, data + 0x11, 0x32},
                                                 {'w', 1, data + 0x10, 0x31}}));

    // A7 steps by 2 per byte.
    boot(CPU_TYPE_68EC020);
    poke8(ssp - 2, 0x07);
    poke8(ssp - 4, 0x08);
    // Two source bytes and one result byte move A7 by three steps of 2, so the result ends at ssp
    // - 6.
    EXPECT_EQ(run({0x8F4F, 0x0000}), 13);
    EXPECT_EQ(a(7), ssp - 6);
    EXPECT_EQ(peek8(ssp - 6), 0x78u);
    boot(CPU_TYPE_68EC020);
    poke8(ssp - 2, 0x78);
    // The reverse count: one source step and two destination steps, again 6 bytes in total, with
    // the two digits on separate even addresses.
    EXPECT_EQ(run({0x8F8F, 0x0000}), 13);
    EXPECT_EQ(a(7), ssp - 6);
    EXPECT_EQ(peek8(ssp - 4), 0x07u);
    EXPECT_EQ(peek8(ssp - 6), 0x08u);
    boot(CPU_TYPE_68EC020);
    a(1) = data + 1;
    poke8(ssp - 2, 0x78);
    // Shows that the step of 2 belongs to A7 as a register, not to the instruction: A7 drops by 2
    // for one byte, while A1 drops by 1 for each of two bytes.
    EXPECT_EQ(run({0x838F, 0x0000}), 13);  // UNPK -(A7),-(A1)
    EXPECT_EQ(a(7), ssp - 2);
    EXPECT_EQ(a(1), data - 1);

    expect_illegal_on_68000({0x8340, 0x0000});
    expect_illegal_on_68000({0x8348, 0x0000});
    expect_illegal_on_68000({0x8F8F, 0x3030});
}

// ---------------------------------------------------------------------------
// TAS, CAS, CAS2

TEST(Rmw, Tas) {
    // The flags describe the byte as it was before bit 7 is set, while the value written has that
    // bit set.
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        SCOPED_TRACE(model_name(model));
        const bool m000 = model == CPU_TYPE_68000;
        // Zero, negative and positive-with-other-bits: between them they produce Z alone, N alone
        // and neither.
        for (u32 v : {0x00u, 0x80u, 0x7Fu}) {
            boot(model);
            a(0) = data;
            poke8(data, v);
            const flag_words s = seed_flags(X | V | C);
            testbus::logging = true;
            EXPECT_EQ(run({0x4AD0}), m000 ? 18 : 16);
            EXPECT_EQ(data_log(), (std::vector<access>{{'r', 1, data, v}, {'w', 1, data, v | 0x80}}));
            EXPECT_EQ(ccr(), X | (v & 0x80 ? N : 0) | (v ? 0 : Z));
            // The byte is stored as read in the N word; 0x7F there still means N clear, as only
            // bit 7 counts. Checking the result byte's flags instead would give N in all three
            // cases.
            EXPECT_EQ(cpu_context.flag_n, v);
            EXPECT_EQ(cpu_context.flag_not_z, v);
            expect_kept(s, X);
        }
        boot(model);
        d(0) = 0x12345601;
        seed_flags(V | C | Z);
        // On a register only the low byte takes part: 0x01 becomes 0x81 and the upper 24 bits
        // stay.
        EXPECT_EQ(run({0x4AC0}), 4);
        EXPECT_EQ(d(0), 0x12345681u);
        // The N word receives the whole register, whose bit 7 is the old sign of the byte, whereas
        // the Z word must be masked to the byte. Unmasked, 0x12345600 would count as non-zero.
        EXPECT_EQ(cpu_context.flag_n, 0x12345601u);
        EXPECT_EQ(cpu_context.flag_not_z, 1u);
        EXPECT_EQ(cpu_context.flag_v, 0u);
        EXPECT_EQ(cpu_context.flag_c, 0u);

        boot(model);
        // The operand at ssp is zero after boot, so the written byte is exactly 0x80.
        EXPECT_EQ(run({0x4ADF}), m000 ? 18 : 16);
        EXPECT_EQ(a(7), ssp + 2);
        EXPECT_EQ(peek8(ssp), 0x80u);
        boot(model);
        EXPECT_EQ(run({0x4AE7}), m000 ? 20 : 17);
        EXPECT_EQ(a(7), ssp - 2);
        EXPECT_EQ(peek8(ssp - 2), 0x80u);
        boot(model);
        // The address is absolute, so no register needs setting up, and the byte at `data` is
        // still zero from boot.
        EXPECT_EQ(run({0x4AF9, 0x0000, static_cast<u16>(data)}), m000 ? 26 : 16);
        EXPECT_EQ(peek8(data), 0x80u);
    }
}

// One compare-and-swap: the operand is compared with Dc, then either Du is stored or the operand
// is loaded into Dc.
struct cas_case {
    const char* what;
    std::vector<u16> ops;
    int size;
    // Memory operand, compare register and update register. The registers hold junk above the
    // operand size to show that it is ignored and preserved.
    u32 mem, dc, du;
    // True if the comparison matches and Du goes to memory; no write may appear on the bus
    // otherwise.
    bool writes;
    // Dc on return: unchanged on a match, otherwise its low `size` bytes replaced by the operand.
    u32 dc_after;
    u32 n, z, v, c;  // flag words after
    // Written as a base plus 3 on the rows that store Du.
    int cost;
};

TEST(Rmw, Cas) {
    // Dc is D0, Du is D1; the operand is at (A0), or below A7 for -(A7).
    const std::vector<cas_case> cases = {
        {"cas.w equal writes du",
         {0x0CD0, 0x0040},
         2,
         0x1234,
         0xFFFF1234,
         0xAAAA5678,
         true,
         0xFFFF1234,
         0,
         0,
         0,
         0,
         16 + 3},
        {"cas.w unequal loads dc's low word",
         {0x0CD0, 0x0040},
         2,
         0x1235,
         0xFFFF1234,
         0xAAAA5678,
         false,
         0xFFFF1235,
         0,
         1,
         0,
         0,
         16},
        {"cas.b 01 against 02",
         {0x0AD0, 0x0040},
         1,
         0x01,
         0x02,
         0x99,
         false,
         0x01,
         0xFFFFFFFF,
         0xFF,
         0x02,
         0xFFFFFFFF,
         16},
        {"cas.b signed overflow",
         {0x0AD0, 0x0040},
         1,
         0x80,
         0x12345601,
         0,
         false,
         0x12345680,
         0x7F,
         0x7F,
         0x81,
         0x7F,
         16},
        {"cas.l overflow", {0x0ED0, 0x0040}, 4, 0x80000000, 1, 0, false, 0x80000000, 0x7F, 0x7FFFFFFF, 0x80, 0xFF, 16},
        {"cas.l borrow", {0x0ED0, 0x0040}, 4, 1, 2, 0, false, 1, 0xFF, 0xFFFFFFFF, 0, 0x1FF, 16},
        {"cas.l equal", {0x0ED0, 0x0040}, 4, 0xCAFEF00D, 0xCAFEF00D, 0x01020304, true, 0xCAFEF00D, 0, 0, 0, 0, 16 + 3},
        {"cas.w (d8,a0,d7)", {0x0CF0, 0x0040, 0x7000}, 2, 7, 7, 9, true, 7, 0, 0, 0, 0, 19 + 3},
        {"cas.b -(a7) steps by 2",
         {0x0AE7, 0x0040},
         1,
         0x11,
         0x22,
         0,
         false,
         0x11,
         0xFFFFFFEF,
         0xEF,
         0x32,
         0xFFFFFFEF,
         17},
    };
    // The flag words come from operand minus Dc. For bytes 0x01 - 0x02 the N and C words hold
    // 0xFFFFFFFF and the Z word its low byte 0xFF. Longs are scaled down for N, V and C: 1 - 2
    // stores 0xFF in N, the top byte of the result, and 0x1FF in C, whose bit 8 is the borrow.
    for (const cas_case& t : cases) {
        SCOPED_TRACE(t.what);
        boot(CPU_TYPE_68EC020);
        a(0) = data;
        d(7) = 0;
        d(0) = t.dc, d(1) = t.du;
        // Recognised by its opcode, as it is the single row whose operand is not reached through
        // A0.
        const bool a7 = t.ops[0] == 0x0AE7;
        const u32 at = a7 ? ssp - 2 : data;
        if (t.size == 1) poke8(at, t.mem);
        if (t.size == 2) poke16(at, t.mem);
        if (t.size == 4) poke32(at, t.mem);
        const flag_words s = seed_flags(X);
        testbus::logging = true;
        EXPECT_EQ(run(t.ops), t.cost);
        // Du is stored at operand size, so 0xAAAA5678 must appear on the bus as 0x5678 for a word.
        const u32 mask = t.size == 1 ? 0xFF : t.size == 2 ? 0xFFFF : 0xFFFFFFFF;
        std::vector<access> want{{'r', t.size, at, t.mem}};
        if (t.writes) want.push_back({'w', t.size, at, t.du & mask});
        EXPECT_EQ(data_log(), want);
        EXPECT_EQ(d(0), t.dc_after);
        // Du is a source only and must survive whether or not it was stored.
        EXPECT_EQ(d(1), t.du);
        const cpu_record& c = cpu_context;
        EXPECT_EQ(c.flag_n, t.n);
        EXPECT_EQ(c.flag_not_z, t.z);
        EXPECT_EQ(c.flag_v, t.v);
        EXPECT_EQ(c.flag_c, t.c);
        expect_kept(s, X);
        EXPECT_EQ(cpu_context.pc, code + 2 * static_cast<u32>(t.ops.size()));
        // A byte operand still moves A7 by 2, and the decrement stands even though this comparison
        // fails.
        if (a7) {
            EXPECT_EQ(a(7), ssp - 2);
        }
    }
    expect_illegal_on_68000({0x0CD0, 0x0040});
    expect_illegal_on_68000({0x0AE7, 0x0040});
}

TEST(Rmw, Cas2) {
    // The operands lie 16 bytes apart, so the logged addresses tell them apart and a write to one
    // cannot reach the other.
    constexpr u32 p1 = data, p2 = data + 0x10;
    // Operand 1 through A0 (or D6), operand 2 through A1 (or D7);
    // Dc1 = D0, Dc2 = D1, Du1 = D2, Du2 = D3.
    auto setup = [&](u32 w1, u32 w2) {
        boot(CPU_TYPE_68EC020);
        // The pointers are in both address and data registers, so runs can differ in nothing but
        // the extension words that choose between them.
        a(0) = p1, a(1) = p2, d(6) = p1, d(7) = p2;
        // Longs are stored for the word-size runs too. Memory is big-endian, so 0x80010000 puts
        // the word 0x8001 at the operand address.
        poke32(p1, w1);
        poke32(p2, w2);
        seed_flags(X);
        testbus::logging = true;
    };
    // Word size, first compare fails: address-register operands sign-extend
    // into Dc, data-register ones replace the low word.
    setup(0x80010000, 0x00050000);
    d(0) = 0x12340000, d(1) = 0x55550005;
    // In an extension word bit 15 selects an address register, bits 14-12 its number, bits 8-6 Du
    // and bits 2-0 Dc. 0x8080 is therefore (A0), D2, D0 and 0x90C1 is (A1), D3, D1.
    EXPECT_EQ(run({0x0CFC, 0x8080, 0x90C1}), 12);
    EXPECT_EQ(d(0), 0xFFFF8001u);
    EXPECT_EQ(d(1), 0x00000005u);
    // 0x8001 - 0x0000 is negative without borrow: N from the first comparison. The second would
    // have matched and set Z, so its result must not replace the flags.
    EXPECT_EQ(ccr(), X | N);
    EXPECT_EQ(data_log(), (std::vector<access>{{'r', 2, p1, 0x8001}, {'r', 2, p2, 0x0005}}));
    setup(0x80010000, 0x00050000);
    d(0) = 0x12340000, d(1) = 0x55550005;
    // The same operands with bit 15 clear, reached through D6 and D7.
    EXPECT_EQ(run({0x0CFC, 0x6080, 0x70C1}), 12);
    EXPECT_EQ(d(0), 0x12348001u);
    EXPECT_EQ(d(1), 0x55550005u);

    // Second compare fails: its flags stand, and both Dc still load.
    setup(0x80010000, 0x00050000);
    d(0) = 0x8001, d(1) = 0x0006;
    EXPECT_EQ(run({0x0CFC, 0x8080, 0x90C1}), 12);
    // 0x8001 matches, then 0x0005 - 0x0006 borrows and is negative, giving N and C.
    EXPECT_EQ(ccr(), X | N | C);
    EXPECT_EQ(d(0), 0xFFFF8001u);
    EXPECT_EQ(d(1), 5u);

    // Long size, first compare fails: both read, both loaded, nothing written.
    setup(0x11111111, 0x22222222);
    // D1 already equals the second operand, so the failure comes from the first comparison alone.
    d(0) = 0, d(1) = 0x22222222;
    EXPECT_EQ(run({0x0EFC, 0x8080, 0x90C1}), 12);
    EXPECT_EQ(d(0), 0x11111111u);
    EXPECT_EQ(d(1), 0x22222222u);
    EXPECT_EQ(data_log(), (std::vector<access>{{'r', 4, p1, 0x11111111}, {'r', 4, p2, 0x22222222}}));
    EXPECT_EQ(cpu_context.pc, code + 6);

    // Both equal: Du1 then Du2 written, 3 more cycles.
    setup(0x11111111, 0x22222222);
    d(0) = 0x11111111, d(1) = 0x22222222, d(2) = 0xAAAAAAAA, d(3) = 0xBBBBBBBB;
    EXPECT_EQ(run({0x0EFC, 0x8080, 0x90C1}), 15);
    EXPECT_EQ(ccr(), X | Z);
    // Both reads come before the first write, so a mismatch in the second operand can still stop
    // the store to the first.
    EXPECT_EQ(
        data_log(),
        (std::vector<access>{
            {'r', 4, p1, 0x11111111}, {'r', 4, p2, 0x22222222}, {'w', 4, p1, 0xAAAAAAAA}, {'w', 4, p2, 0xBBBBBBBB}}));

    // Dc1 == Dc2: operand 2 is what stays.
    setup(0x11111111, 0x22222222);
    d(0) = 0;
    // 0x90C0 names D0 for both comparisons. D0 is loaded from operand 1 and then operand 2, so the
    // load order decides the final value.
    EXPECT_EQ(run({0x0EFC, 0x8080, 0x90C0}), 12);
    EXPECT_EQ(d(0), 0x22222222u);

    expect_illegal_on_68000({0x0CFC, 0x8080, 0x90C1});
    expect_illegal_on_68000({0x0EFC, 0x8080, 0x90C1});
}

// ---------------------------------------------------------------------------
// Table: words without an entry and the cost bytes of all five columns.

TEST(MdbTable, UnclaimedWordsAndCostColumns) {
    // No boot here: the test inspects the dispatch and cost tables without executing an
    // instruction.
    cpu_init();
    for (u32 w : {0xC0C8u, 0xC1CFu, 0x80C9u, 0x81CAu,   // An sources of MUL/DIV.W
                  0x4C08u, 0x4C48u,                     // An sources of MUL/DIV.L
                  0x4188u, 0x4108u,                     // CHK with An
                  0x00C0u, 0x00D8u, 0x02E0u, 0x04FCu,   // CMP2 Dn, (An)+, -(An), #imm
                  0x4AFAu, 0x4AFBu,                     // TAS PC-relative
                  0x0AC0u, 0x0AFAu, 0x0CC8u, 0x0EFBu})  // CAS Dn, PC-relative, An
        EXPECT_EQ(opcode_dispatch[w], &op_illegal) << testbus::hex(w);

    struct row {
        u16 w;
        // Base costs by model column. Zero in the first two columns goes with the forms refused
        // there, whose cost comes from the exception instead. Column 0 holds 42 for MULS.W #imm,
        // and the source-dependent cycles are added on top when it runs.
        u8 c[5];
    };
    const row rows[] = {
        {0xC0D0, {42, 34, 31, 31, 31}},    // MULU.W (A0)
        {0xC1FC, {42, 36, 29, 29, 29}},    // MULS.W #imm
        {0x80FB, {150, 118, 51, 51, 51}},  // DIVU.W (d8,PC,Xn)
        {0x81F9, {170, 134, 60, 60, 60}},  // DIVS.W abs.L
        {0x8DE0, {164, 128, 61, 61, 61}},  // DIVS.W -(A0),D6
        {0x4C30, {0, 0, 50, 50, 50}},      // MUL.L (d8,An,Xn)
        {0x4C70, {0, 0, 91, 91, 91}},      // DIV.L (d8,An,Xn)
        {0x4C7C, {0, 0, 88, 88, 88}},      // DIV.L #imm
        {0x4C47, {0, 0, 84, 84, 84}},      // DIV.L D7
        {0x4190, {14, 12, 12, 12, 12}},    // CHK.W (A0)
        {0x41BC, {14, 12, 10, 10, 10}},    // CHK.W #imm
        {0x4F81, {10, 8, 8, 8, 8}},        // CHK.W D1,D7
        {0x413C, {0, 0, 12, 12, 12}},      // CHK.L #imm
        {0x4130, {0, 0, 15, 15, 15}},      // CHK.L (d8,An,Xn)
        {0x00D0, {0, 0, 22, 22, 22}},      // CMP2.B (An)
        {0x02E8, {0, 0, 23, 23, 23}},      // CMP2.W (d16,An)
        {0x04F0, {0, 0, 25, 25, 25}},      // CMP2.L (d8,An,Xn)
        {0x00F8, {0, 0, 22, 22, 22}},      // abs.W
        {0x02F9, {0, 0, 22, 22, 22}},      // abs.L
        {0x04FA, {0, 0, 23, 23, 23}},      // (d16,PC)
        {0x00FB, {0, 0, 23, 23, 23}},      // (d8,PC,Xn)
        {0xC101, {6, 6, 4, 4, 4}},         // ABCD D1,D0
        {0xCF0F, {18, 18, 16, 16, 16}},    // ABCD -(A7),-(A7)
        {0xC10F, {18, 18, 16, 16, 16}},    // ABCD -(A7),-(A0)
        {0x8F08, {18, 18, 16, 16, 16}},    // SBCD -(A0),-(A7)
        {0x4800, {6, 6, 6, 6, 6}},         // NBCD D0
        {0x4810, {12, 12, 10, 10, 10}},    // NBCD (A0)
        {0x4827, {14, 14, 11, 11, 11}},    // NBCD -(A7)
        {0x4830, {18, 18, 13, 13, 13}},    // NBCD (d8,An,Xn)
        {0x4839, {20, 20, 10, 10, 10}},    // NBCD abs.L
        {0x8340, {0, 0, 6, 6, 6}},         // PACK Dn
        {0x8F4F, {0, 0, 13, 13, 13}},      // PACK -(A7),-(A7)
        {0x8380, {0, 0, 8, 8, 8}},         // UNPK Dn
        {0x818F, {0, 0, 13, 13, 13}},      // UNPK -(A7),-(A0)
        {0x4AC0, {4, 4, 4, 4, 4}},         // TAS Dn
        {0x4AD0, {18, 18, 16, 16, 16}},    // TAS (An)
        {0x4ADF, {18, 18, 16, 16, 16}},    // TAS (A7)+
        {0x4AE0, {20, 20, 17, 17, 17}},    // TAS -(An)
        {0x4AE8, {22, 22, 17, 17, 17}},    // TAS (d16,An)
        {0x4AF0, {24, 24, 19, 19, 19}},    // TAS (d8,An,Xn)
        {0x4AF8, {22, 22, 16, 16, 16}},    // TAS abs.W
        {0x4AF9, {26, 26, 16, 16, 16}},    // TAS abs.L
        {0x0AD0, {0, 0, 16, 16, 16}},      // CAS.B (An)
        {0x0AE7, {0, 0, 17, 17, 17}},      // CAS.B -(A7)
        {0x0CE8, {0, 0, 17, 17, 17}},      // CAS.W (d16,An)
        {0x0EF0, {0, 0, 19, 19, 19}},      // CAS.L (d8,An,Xn)
        {0x0EF9, {0, 0, 16, 16, 16}},      // CAS.L abs.L
        {0x0CFC, {0, 0, 12, 12, 12}},      // CAS2.W
        {0x0EFC, {0, 0, 12, 12, 12}},      // CAS2.L
    };
    for (const row& r : rows) {
        // Checked first, because a cost without a handler would mean nothing.
        EXPECT_NE(opcode_dispatch[r.w], &op_illegal) << testbus::hex(r.w);
        // Prints the column as well as the word, since several models can share the same figure.
        for (int k = 0; k < 5; ++k) EXPECT_EQ(opcode_cycles[k][r.w], r.c[k]) << testbus::hex(r.w) << " column " << k;
    }
    // The A7 byte forms have handlers of their own.
    EXPECT_NE(opcode_dispatch[0xCF0F], opcode_dispatch[0xCF0E]);
    EXPECT_NE(opcode_dispatch[0xCF0F], opcode_dispatch[0xCE0F]);
    EXPECT_NE(opcode_dispatch[0x4ADF], opcode_dispatch[0x4ADE]);
    EXPECT_NE(opcode_dispatch[0x0AE7], opcode_dispatch[0x0AE6]);
    // A word operand moves every address register by 2 already, so A7 and A6 can share one
    // handler.
    EXPECT_EQ(opcode_dispatch[0x0CE7], opcode_dispatch[0x0CE6]);  // word steps need none
}

// ---------------------------------------------------------------------------
// Exact flag words of the multiply, divide, bounds and decimal handlers.

TEST(MdbFlagWords, AsStored) {
    // Pins the raw contents of the five flag words, where the earlier tables check the CCR and
    // unchanged words. Code that combines or tests these words directly depends on such detail.
    struct case_ {
        const char* what;
        std::vector<u16> ops;
        u32 d0, d1, d3;
        // X going in. It is separate from the junk because the decimal operations take it as an
        // operand.
        u32 x_in;
        flag_words out;  // exact words; a word equal to the junk seed means "kept"
    };
    const u32 jx = junk_words.x, jn = junk_words.n, jz = junk_words.z, jv = junk_words.v, jc = junk_words.c;
    // Multiply and divide keep the top byte of the result in N: 0xFFFE0001 gives 0xFF, and a word
    // quotient of 0x8000 gives 0x80. The Z word holds the result itself, or for a 64-bit product
    // something non-zero if either half is: 2^32 has halves 1 and 0 and leaves 1. Decimal results
    // are ORed into the old Z word, which is how a zero result leaves Z as it was.
    const case_ cases[] = {
        {"mulu.w d1,d0", {0xC0C1}, 0xFFFF, 0xFFFF, 0, jx, {jx, 0xFF, 0xFFFE0001, 0, 0}},
        {"muls.w d1,d0", {0xC1C1}, 2, 0xFFFF, 0, jx, {jx, 0xFF, 0xFFFFFFFE, 0, 0}},
        {"divu.w d1,d0 quotient 8000", {0x80C1}, 0x10001, 2, 0, jx, {jx, 0x80, 0x8000, 0, 0}},
        {"divu.w d1,d0 overflow", {0x80C1}, 0x20000, 2, 0, jx, {jx, jn, jz, 0x80, jc}},
        {"divs.w d1,d0 -7/2", {0x81C1}, 0xFFFFFFF9, 2, 0, jx, {jx, 0xFF, 0xFFFD, 0, 0}},
        {"divs.w 80000000/-1", {0x81C1}, 0x80000000, 0xFFFF, 0, jx, {jx, 0, 0, 0, 0}},
        {"mulu.l d1,d2:d3", {0x4C01, 0x3402}, 0, 0x10000, 0x10000, jx, {jx, 0, 1, 0, 0}},
        {"muls.l d1,d3", {0x4C01, 0x3800}, 0, 0x10000, 0x8000, jx, {jx, 0x80, 0x80000000, 0x80, 0}},
        {"divu.l d1,d0", {0x4C41, 0x0000}, 0xF0000000, 1, 0, jx, {jx, 0xF0, 0xF0000000, 0, 0}},
        {"chk.w d1,d0 within", {0x4181}, 0x12340005, 10, 0, jx, {jx, jn, 5, 0, 0}},
        {"abcd d1,d0 45+38", {0xC101}, 0x38, 0x45, 0, 0, {0, 0x83, jz | 0x83, 0x82, 0}},
        {"abcd d1,d0 ff+ff+x", {0xC101}, 0xFF, 0xFF, 0, 0x100, {0x100, 0x65, jz | 0x65, 0x160, 0x100}},
        {"sbcd d1,d0 00-01", {0x8101}, 0x00, 0x01, 0, 0, {0x100, 0x99, jz | 0x99, 0, 0x100}},
        {"sbcd d1,d0 99-00", {0x8101}, 0x99, 0x00, 0, 0, {0, 0x99, jz | 0x99, 0x90, 0}},
        {"nbcd d0 of 00", {0x4800}, 0x00, 0, 0, 0, {0, 0x9A, jz, 0, 0}},
        {"nbcd d0 of 20", {0x4800}, 0x20, 0, 0, 0, {0x100, 0x80, jz | 0x80, 0x80, 0x100}},
        {"nbcd d0 of 01", {0x4800}, 0x01, 0, 0, 0, {0x100, 0x99, jz | 0x99, 0, 0x100}},
    };
    for (const case_& t : cases) {
        SCOPED_TRACE(t.what);
        boot(CPU_TYPE_68EC020);
        d(0) = t.d0, d(1) = t.d1, d(3) = t.d3;
        set_flags(junk_words);
        // Replaces only X, after the junk words are in place; the decimal rows need a known 0 or
        // 0x100 to have one fixed result.
        cpu_context.flag_x = t.x_in;
        run(t.ops);
        EXPECT_EQ(flags(), t.out) << show(flags());
    }
    // CMP2: Z word 0 or 1, C word 0x100 or 0; N and V kept.
    boot(CPU_TYPE_68EC020);
    a(0) = data;
    poke16(data, 10), poke16(data + 2, 20);
    // With bounds 10 and 20: 10 equals the lower bound, so the Z word is 0; 15 is inside, so it is
    // 1; 21 is above, so C becomes 0x100.
    for (auto [value, z, c] : {std::tuple{10u, 0u, 0u}, {15u, 1u, 0u}, {21u, 1u, 0x100u}}) {
        // The loop doesn't reboot, so the previous round's Z and C words must be replaced by junk
        // again.
        set_flags(junk_words);
        d(1) = value;
        // The last step moved PC past the instruction; run() would otherwise write at `code` and
        // execute from beyond it.
        cpu_context.pc = code;
        run({0x02D0, 0x1000});  // CMP2.W (A0),D1
        EXPECT_EQ(flags(), (flag_words{jx, jn, z, jv, c})) << value;
    }
}

// ---------------------------------------------------------------------------
// Model groups: the 68020-group forms refuse the 68010, 68LC040 and SCC68070
// before reading past the opcode; the word multiplications charge their
// data-dependent cycles in the 68000 group only.

TEST(ModelGroups, TwentyGroupFormsOfTheseFamilies) {
    // Each form carries its full set of extension words, so the models that accept it can complete
    // it and the others have something they must not read.
    const std::vector<std::vector<u16>> forms = {
        {0x4C3C, 0x0000, 0x0000, 0x0001},  // MULU.L #1,D0
        {0x4C7C, 0x0000, 0x0000, 0x0001},  // DIVU.L #1,D0
        {0x413C, 0x0000, 0x0001},          // CHK.L #1,D0
        {0x00D0, 0x0000},                  // CMP2.B (A0),D0
        {0x8340, 0x0000},                  // PACK D0,D1,#0
        {0x8388, 0x3030},                  // UNPK -(A0),-(A1),#3030
        {0x0CD0, 0x0040},                  // CAS.W D0,D1,(A0)
        {0x0CFC, 0x8080, 0x90C1},          // CAS2.W
        {0x480E, 0x0000, 0x0000},          // LINK.L A6,#0
    };
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68010, CPU_TYPE_68LC040, CPU_TYPE_SCC68070, CPU_TYPE_68EC020,
                      CPU_TYPE_68030, CPU_TYPE_68040}) {
        // The 68LC040 is refused along with the 68000 group here, although the 68040 accepts these
        // forms.
        const bool refused = model == CPU_TYPE_68000 || model == CPU_TYPE_68010 || model == CPU_TYPE_68LC040 ||
                             model == CPU_TYPE_SCC68070;
        for (const auto& ops : forms) {
            SCOPED_TRACE(testbus::hex(ops[0]) + " on model " + std::to_string(model));
            boot(model);
            // Leaves room below for the predecrement of UNPK, and gives the refused models a value
            // that must come back unchanged.
            a(0) = a(1) = data + 0x10;
            // LINK.L would alter A6, so finding it still 0x3000 shows that the instruction did not
            // start.
            a(6) = 0x3000;
            testbus::logging = true;
            const int cost = run(ops);
            if (!refused) {
                // Accepting models need only avoid the illegal-instruction handler. Results are
                // covered by the other tests, and another exception, such as the one CHK.L can
                // raise, is not excluded.
                EXPECT_NE(cpu_context.pc, handler(4));
                continue;
            }
            // Taken from the running model's own table, since the exception's cost is not the same
            // constant for each model.
            EXPECT_EQ(cost, cpu_context.exception_cycles[4]);
            EXPECT_EQ(cpu_context.pc, handler(4));
            EXPECT_EQ(peek32(a(7) + 2), code);
            // UNPK's predecrement must not have been applied before the refusal.
            EXPECT_EQ(a(0), data + 0x10);
            EXPECT_EQ(a(6), 0x3000u);
            for (const access& x : testbus::log)
                EXPECT_FALSE(x.kind == 'r' && x.address >= code + 2 && x.address < code + 0x20)
                    << "read past the opcode at " << testbus::hex(x.address);
        }
    }
}

TEST(ModelGroups, MultiplyExtraCyclesInThe68000GroupOnly) {
    struct row {
        int model;
        // The whole cost of each multiplication, immediate operand included.
        int mulu, muls;  // MULU.W #ffff,D0 and MULS.W #5555,D0
    };
    // 0xFFFF has 16 set bits at 2 cycles each, hence 32; 0x5555 adds 30 to MULS.W. The sums keep
    // the table's base cost visible: the 68010 starts from 34 and 36, the 68000 from 42 for both.
    // The SCC68070 and the 68020-style models pay a fixed cost.
    const row rows[] = {
        {CPU_TYPE_68000, 42 + 32, 42 + 30}, {CPU_TYPE_68010, 34 + 32, 36 + 30}, {CPU_TYPE_SCC68070, 34, 36},
        {CPU_TYPE_68EC020, 29, 29},         {CPU_TYPE_68LC040, 29, 29},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.model);
        boot(r.model);
        EXPECT_EQ(run({0xC0FC, 0xFFFF}), r.mulu);
        // The first step has moved PC on, so the machine is set up again before the second
        // instruction is written to `code`.
        boot(r.model);
        EXPECT_EQ(run({0xC1FC, 0x5555}), r.muls);
    }
}

}  // namespace
