// Logic, shift/rotate, bit and bit-field families: results, flag words,
// bus order and costs, with the shifts and bit fields checked against
// bit-by-bit reference models over operand sweeps; the exact flag words of
// the bit-field forms, the cost columns of the 68020 class, the per-position
// shift charge on every model and the 68020-group gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/common/cpu_fixture.h"

// Runs single instructions, and two assembled programs, through the emulated CPU and checks what
// they leave in registers, flag words, memory, the bus log and the returned cost. A typical test
// boots a model, seeds registers and the stored flag words, places opcode words at a fixed
// address, steps once and compares. Expected values come either from literal tables or from two
// reference functions that work one bit at a time, and the program tests reuse those functions on
// whole record streams. The tests share the global cpu_context and the testbus memory and log, so
// seeding must follow the boot, and logging has to be switched on and off around the step under
// test.
extern const unsigned char bits_sweep_bin[];
extern const std::size_t bits_sweep_bin_size;
// Used by BitFieldStream alone, which boots it as a CPU_TYPE_68EC020 program; the sweep image
// above runs on the 68000 as well.
extern const unsigned char bits_field_bin[];
extern const std::size_t bits_field_bin_size;

namespace {

using testbus::access;

// Expected program counters and PC-relative operand addresses are computed from this value, so it
// can move only if it stays clear of the data the tests place from 0x3000 up.
constexpr u32 code = 0x1000;
// Initial supervisor stack. The refused-instruction tests take an exception and push a frame below
// this address, so it must stay clear of the operand area.
constexpr u32 ssp = 0x8000;

using cputest::a;
using cputest::ccr_of;
using cputest::d;
using cputest::flags;
using cputest::set_flags;
using flags5 = cputest::flag_words;
// Flag bits as the readers see them.
struct bits5 {
    // Each member is 0 or 1. Comparing two bits5 therefore ignores the surrounding bits of the
    // stored words, while comparing two flags5 pins the words completely.
    int x, n, z, v, c;
    bool operator==(const bits5&) const = default;
};
// Lets gtest print a mismatch as named flags instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const bits5& f) {
    return os << "X" << f.x << " N" << f.n << " Z" << f.z << " V" << f.v << " C" << f.c;
}
// Reduces the stored flag words to single bits: X and C are read from bit 8, N and V from bit 7,
// and Z is inverted because flag_not_z is zero when Z is set. For example 0x300 >> 8 & 1 gives X =
// 1, while 0x2FF >> 8 is 2 and gives X = 0.
bits5 flag_bits() {
    const cpu_record& c = cpu_context;
    return {int(c.flag_x >> 8 & 1), int(c.flag_n >> 7 & 1), c.flag_not_z == 0, int(c.flag_v >> 7 & 1),
            int(c.flag_c >> 8 & 1)};
}

// Junk around the flag bits: X set 0x300, X clear 0x2FF.
constexpr u32 XS = 0x300, XC = 0x2FF;
// Non-zero with bits 7 and 8 clear, so flag_bits reads it as N, Z, V and C all 0. Only a
// whole-word comparison through flags() tells an untouched word from one that was cleared.
constexpr u32 junk = 0x5A5A5A5A;

void boot(int model) { testbus::boot(model, ssp, code); }

// Resets the program counter as well as the memory, which lets a sweep run thousands of
// instructions after one boot. Registers and flags are left alone, so they may be seeded before
// it.
void put_code(const std::vector<u16>& w) {
    cputest::put_words(code, w);
    cpu_context.pc = code;
}
// Runs one instruction and returns its cost.
int run(const std::vector<u16>& w) {
    put_code(w);
    return testbus::step();
}
// The per-instruction charge beyond the word's table byte.
int extra_of(int cost) { return cost - cpu_context.cycle_column[cpu_context.opcode]; }

const char* model_name(int m) { return cpu_model_names[m]; }

// ===========================================================================
// Logic: register forms, every flag word exact, costs on three models.

struct logic_case {
    const char* what;
    // Opcode word followed by its extension words. The length also gives the expected program
    // counter, code + 2 * size.
    std::vector<u16> code;
    u32 d0, d1;
    u32 r;     // D0 after
    // flag_n takes the top byte of the operand-sized result, which brings the sign to bit 7, and
    // flag_not_z takes the whole operand-sized result. For and.w giving 0x8000 that is 0x80 and
    // 0x8000; for eor.w giving 0x7FFE it is 0x7F and 0x7FFE.
    u32 n, z;  // flag_n, flag_not_z after (V and C always 0, X kept)
    // Total cost on the 68000, the 68010 and the 68EC020, effective address and immediate fetches
    // included.
    int c000, c010, c020;
};

// Operands carry set bits above the operation size so that a handler working on too many bits
// shows up. In the first row only 0xF7 AND 0x0F = 0x07 is replaced and 0x123456 stays. Byte
// immediates still occupy a full word, so 0xAB81 supplies 0x81.
const logic_case logic_cases[] = {
    {"and.b d1,d0 keeps bits 8-31", {0xC001}, 0x123456F7, 0x0F, 0x12345607, 0x07, 0x07, 4, 4, 2},
    {"and.w sign result", {0xC041}, 0xFFFF8001, 0xC000, 0xFFFF8000, 0x80, 0x8000, 4, 4, 2},
    {"and.b zero byte, upper bytes set", {0xC001}, 0xFFFFFF0F, 0xF0, 0xFFFFFF00, 0, 0, 4, 4, 2},
    {"and.l", {0xC081}, 0xF0F0F0F0, 0xFF00FF00, 0xF000F000, 0xF0, 0xF000F000, 6, 6, 2},
    {"or.b #imm uses the low byte only", {0x803C, 0xAB81}, 0x12345600, 0, 0x12345681, 0x81, 0x81, 10, 8, 4},
    {"or.w #imm", {0x807C, 0x0101}, 0x00010000, 0, 0x00010101, 0x01, 0x0101, 10, 8, 4},
    {"or.l #imm", {0x80BC, 0x8000, 0x0001}, 0x10, 0, 0x80000011, 0x80, 0x80000011, 16, 14, 6},
    {"or.l d1,d0", {0x8081}, 0x00FF0000, 0x0000FF00, 0x00FFFF00, 0x00, 0x00FFFF00, 6, 6, 2},
    {"and.w #imm", {0xC07C, 0x00FF}, 0x1234F00F, 0, 0x1234000F, 0x00, 0x000F, 10, 8, 4},
    {"eor.l d0,d0 clears", {0xB180}, 0xDEADBEEF, 0, 0, 0, 0, 8, 6, 2},
    {"eor.w d1,d0", {0xB340}, 0x1234FFFF, 0x8001, 0x12347FFE, 0x7F, 0x7FFE, 4, 4, 2},
    {"eor.b d1,d0", {0xB300}, 0x000000FF, 0x7F, 0x00000080, 0x80, 0x80, 4, 4, 2},
    {"not.b", {0x4600}, 0xAAAAAA0F, 0, 0xAAAAAAF0, 0xF0, 0xF0, 4, 4, 2},
    {"not.w inverts bits 0-15 only", {0x4640}, 0x12340F0F, 0, 0x1234F0F0, 0xF0, 0xF0F0, 4, 4, 2},
    {"not.l to zero", {0x4680}, 0xFFFFFFFF, 0, 0, 0, 0, 6, 6, 2},
    {"ori.b ignores the upper byte", {0x0000, 0xFF01}, 0x0000AA00, 0, 0x0000AA01, 0x01, 0x01, 8, 8, 2},
    {"ori.l", {0x0080, 0x8000, 0x0000}, 1, 0, 0x80000001, 0x80, 0x80000001, 16, 14, 2},
    {"andi.w", {0x0240, 0x8F00}, 0x1234F0F0, 0, 0x12348000, 0x80, 0x8000, 8, 8, 2},
    {"andi.l", {0x0280, 0x0000, 0xFFFF}, 0x12345678, 0, 0x5678, 0x00, 0x5678, 14, 14, 2},
    {"eori.b to zero", {0x0A00, 0x00FF}, 0x000000FF, 0, 0, 0, 0, 8, 8, 2},
    {"eori.l", {0x0A80, 0xFFFF, 0xFFFF}, 0x7FFFFFFF, 0, 0x80000000, 0x80, 0x80000000, 16, 14, 2},
};

TEST(Logic, RegisterFormsFlagWordsAndCost) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68010, CPU_TYPE_68EC020}) {
        for (const logic_case& t : logic_cases) {
            SCOPED_TRACE(std::string(t.what) + " on " + model_name(model));
            boot(model);
            d(0) = t.d0;
            d(1) = t.d1;
            // Both X states are tried because logic instructions must keep the X word exactly,
            // junk bits included.
            for (u32 x : {XS, XC}) {
                // V and C start as junk, so the zero words expected below must actually have been
                // stored by the instruction.
                set_flags({x, junk, junk, junk, junk});
                // The previous pass left its result in D0. Without this reload eor.l d0,d0, for
                // one, would begin its second pass from 0 instead of 0xDEADBEEF.
                d(0) = t.d0;
                const int cost = run(t.code);
                EXPECT_EQ(d(0), t.r);
                EXPECT_EQ(d(1), t.d1);
                EXPECT_EQ(flags(), (flags5{x, t.n, t.z, 0, 0}));
                EXPECT_EQ(cost, model == CPU_TYPE_68000 ? t.c000 : model == CPU_TYPE_68010 ? t.c010 : t.c020);
                EXPECT_EQ(cpu_context.pc, code + 2 * t.code.size());
            }
        }
    }
}

// Memory forms: the bus in order (fetches included), registers, memory, cost.
struct logic_mem_case {
    const char* what;
    std::vector<u16> code;
    u32 a_reg;  // address register number used
    // A post-increment or pre-decrement shows as a difference between the two. Zero in both a_reg
    // and a_before means the row uses no address register, and the test then neither seeds nor
    // checks one.
    u32 a_before, a_after;
    u32 addr;  // operand address
    int size;
    // Operand at addr before and after the step, in size bytes. The rows that only read memory
    // repeat the same value, which checks that nothing was written.
    u32 before, after;
    u32 d0_before, d0_after;
    // Entries are kind, size in bytes, address and value. A long immediate is expected as one
    // 4-byte read, not as two words.
    std::vector<access> bus;  // after the opcode fetch
    int c000, c020;
};

// The address cases include sign extension and index width. In the not.l row the extension word
// 0x00FE means displacement -2 with D0.w as index; D0 is 0x10000, whose low word is 0, so the
// operand is at 0x3002 + 0 - 2 = 0x3000. The byte rows contrast A7, which moves by 2 to stay even,
// with other address registers, which move by 1.
const logic_mem_case logic_mem_cases[] = {
    {"and.l (d16,a0),d1 into d0 form",
     {0xC0A8, 0x0010},
     0,
     0x2000,
     0x2000,
     0x2010,
     4,
     0xFF00FF00,
     0xFF00FF00,
     0x12345678,
     0x12005600,
     {{'r', 2, code + 2, 0x10}, {'r', 4, 0x2010, 0xFF00FF00}},
     18,
     7},
    {"andi.l #imm,(d16,a0): immediate, displacement, read, write",
     {0x02A8, 0x0F0F, 0xF0F0, 0x0008},
     0,
     0x2000,
     0x2000,
     0x2008,
     4,
     0xFFFF0000,
     0x0F0F0000,
     0,
     0,
     {{'r', 4, code + 2, 0x0F0FF0F0},
      {'r', 2, code + 6, 8},
      {'r', 4, 0x2008, 0xFFFF0000},
      {'w', 4, 0x2008, 0x0F0F0000}},
     32,
     9},
    {"not.b (a7)+ steps by 2",
     {0x461F},
     7,
     0x3000,
     0x3002,
     0x3000,
     1,
     0x5A,
     0xA5,
     0,
     0,
     {{'r', 1, 0x3000, 0x5A}, {'w', 1, 0x3000, 0xA5}},
     12,
     8},
    {"not.b (a6)+ steps by 1",
     {0x461E},
     6,
     0x3000,
     0x3001,
     0x3000,
     1,
     0x5A,
     0xA5,
     0,
     0,
     {{'r', 1, 0x3000, 0x5A}, {'w', 1, 0x3000, 0xA5}},
     12,
     8},
    {"andi.b #imm,-(a7) lowers by 2 first",
     {0x0227, 0xFF0F},
     7,
     0x3002,
     0x3000,
     0x3000,
     1,
     0xA5,
     0x05,
     0,
     0,
     {{'r', 2, code + 2, 0xFF0F}, {'r', 1, 0x3000, 0xA5}, {'w', 1, 0x3000, 0x05}},
     18,
     9},
    {"andi.w #imm,-(a1)",
     {0x0261, 0x00FF},
     1,
     0x3002,
     0x3000,
     0x3000,
     2,
     0x1234,
     0x0034,
     0,
     0,
     {{'r', 2, code + 2, 0x00FF}, {'r', 2, 0x3000, 0x1234}, {'w', 2, 0x3000, 0x0034}},
     18,
     9},
    {"or.b (a7)+,d0 steps by 2",
     {0x801F},
     7,
     0x3000,
     0x3002,
     0x3000,
     1,
     0x81,
     0x81,
     0xFFFFFF00,
     0xFFFFFF81,
     {{'r', 1, 0x3000, 0x81}},
     8,
     6},
    {"and.b d0,-(a7) steps by 2",
     {0xC127},
     7,
     0x3002,
     0x3000,
     0x3000,
     1,
     0xF3,
     0x30,
     0x3C,
     0x3C,
     {{'r', 1, 0x3000, 0xF3}, {'w', 1, 0x3000, 0x30}},
     14,
     9},
    {"eor.w d0,(a2)+",
     {0xB15A},
     2,
     0x3000,
     0x3002,
     0x3000,
     2,
     0xFFFF,
     0x0F0F,
     0xF0F0,
     0xF0F0,
     {{'r', 2, 0x3000, 0xFFFF}, {'w', 2, 0x3000, 0x0F0F}},
     12,
     8},
    {"eori.l #imm,(d16,a0)",
     {0x0AA8, 0x8000, 0x0000, 0xFFFE},
     0,
     0x3002,
     0x3002,
     0x3000,
     4,
     1,
     0x80000001,
     0,
     0,
     {{'r', 4, code + 2, 0x80000000}, {'r', 2, code + 6, 0xFFFE}, {'r', 4, 0x3000, 1}, {'w', 4, 0x3000, 0x80000001}},
     32,
     9},
    {"not.l (d8,a0,d0.w)",
     {0x46B0, 0x00FE},
     0,
     0x3002,
     0x3002,
     0x3000,
     4,
     0,
     0xFFFFFFFF,
     0x10000,
     0x10000,
     {{'r', 2, code + 2, 0x00FE}, {'r', 4, 0x3000, 0}, {'w', 4, 0x3000, 0xFFFFFFFF}},
     26,
     11},
    {"or.w d0,abs.w",
     {0x8178, 0x3000},
     0,
     0,
     0,
     0x3000,
     2,
     0x1200,
     0x1234,
     0x34,
     0x34,
     {{'r', 2, code + 2, 0x3000}, {'r', 2, 0x3000, 0x1200}, {'w', 2, 0x3000, 0x1234}},
     16,
     8},
    {"and.w (d16,pc),d0",
     {0xC07A, 0x0010},
     0,
     0,
     0,
     code + 2 + 0x10,
     2,
     0x0FF0,
     0x0FF0,
     0xFFFF00FF,
     0xFFFF00F0,
     {{'r', 2, code + 2, 0x10}, {'r', 2, code + 0x12, 0x0FF0}},
     12,
     7},
};

// Sizes are in bytes; anything other than 1 or 2 is treated as a long, matching poke_sized.
u32 peek_sized(u32 addr, int size) {
    return size == 1 ? testbus::peek8(addr) : size == 2 ? testbus::peek16(addr) : testbus::peek32(addr);
}
void poke_sized(u32 addr, int size, u32 v) {
    if (size == 1)
        testbus::poke8(addr, v);
    else if (size == 2)
        testbus::poke16(addr, v);
    else
        testbus::poke32(addr, v);
}

TEST(Logic, MemoryFormsBusOrderAndCost) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        for (const logic_mem_case& t : logic_mem_cases) {
            SCOPED_TRACE(std::string(t.what) + " on " + model_name(model));
            boot(model);
            // The code is placed before the operand is poked and before logging starts, and the
            // step is called directly, so the setup stays outside the logged interval.
            put_code(t.code);
            poke_sized(t.addr, t.size, t.before);
            // Skips rows whose address comes from an absolute or PC-relative word, which are
            // marked by register 0 with value 0.
            if (t.a_reg != 0 || t.a_before) a(t.a_reg) = t.a_before;
            d(0) = t.d0_before;
            set_flags({XS, junk, junk, junk, junk});
            testbus::logging = true;
            const int cost = testbus::step();
            testbus::logging = false;
            // The next line skips the first log entry with begin() + 1, which is undefined on an
            // empty vector, so the test has to stop here if nothing was logged.
            ASSERT_FALSE(testbus::log.empty());
            // Drops the opcode fetch, since the table lists accesses from the first extension word
            // on.
            std::vector<access> bus(testbus::log.begin() + 1, testbus::log.end());
            EXPECT_EQ(bus, t.bus);
            EXPECT_EQ(peek_sized(t.addr, t.size), t.after);
            if (t.a_reg != 0 || t.a_before) {
                EXPECT_EQ(a(t.a_reg), t.a_after);
            }
            EXPECT_EQ(d(0), t.d0_after);
            EXPECT_EQ(cpu_context.flag_x, XS);
            EXPECT_EQ(cost, model == CPU_TYPE_68000 ? t.c000 : t.c020);
            EXPECT_EQ(cpu_context.pc, code + 2 * t.code.size());
        }
    }
}

TEST(Logic, UnacceptedModesAreIllegal) {
    // Reads the dispatch table only and executes nothing. Besides the forms listed below, 0x803D
    // ends in mode 7 register 5, which names no addressing mode, and 0xB17A is an EOR whose
    // destination would be PC-relative.
    boot(CPU_TYPE_68000);
    // and.w a0,d0; and.b d0,#imm form; ori.b to a0; ori.b to (d16,pc); not.w a0; eori to pc-relative
    for (u16 w : {0xC048, 0xC13C, 0x0008, 0x003A, 0x4648, 0x0A7B, 0x803D, 0xB17A})
        EXPECT_EQ(opcode_dispatch[w], &op_illegal) << testbus::hex(w);
}

// ===========================================================================
// Shifts and rotates against a one-position-at-a-time model.

enum shop { asr, asl, lsr, lsl, roxr, roxl, ror, rol };
// Indexed by shop, whose order mirrors the encoding: the low bit of the value is the direction (1
// is left) and the value shifted right by one is the type field. roxl is 5, so direction 1 and
// type 2. Reordering the enum would break both this table and the opcode words the tests build.
const char* const shop_names[] = {"asr", "asl", "lsr", "lsl", "roxr", "roxl", "ror", "rol"};
// Depends on the four rotates coming last in shop; the rotates through X count as rotates here
// because they share the same per-position charge.
bool is_rotate(int op) { return op >= roxr; }

struct shift_ref {
    // Holds only the operand-sized bits. Callers check separately that the rest of the register is
    // unchanged.
    u32 r;
    bits5 f;
};

// Moves the operand one position per iteration and records the bit that falls out. The caller
// passes the effective count, already reduced modulo 64, and the incoming X. With count 0 the loop
// is skipped: the value and X stay, V is 0, and C is 0 except for the X rotates, where it copies
// X.
shift_ref ref_shift(int op, int bits, u32 v, u32 c, int x) {
    // 32 is a separate case because shifting a 32-bit 1 by 32 is undefined.
    const u32 mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    const u32 msb = 1u << (bits - 1);
    v &= mask;
    int carry = (op == roxl || op == roxr) ? x : 0, over = 0;
    for (u32 i = 0; i < c; ++i) {
        const u32 old = v;
        int out;
        switch (op) {
        case asl:
        case lsl:
            out = (v & msb) != 0;
            v = (v << 1) & mask;
            break;
        case asr:
            out = v & 1;
            // Putting the old top bit back keeps the sign, so a negative value fills with ones:
            // 0x81 as a byte becomes 0xC0 with 1 shifted out.
            v = (v >> 1) | (v & msb);
            break;
        case lsr:
            out = v & 1;
            v >>= 1;
            break;
        case rol:
            out = (v & msb) != 0;
            v = ((v << 1) | out) & mask;
            break;
        case ror:
            out = v & 1;
            v = (v >> 1) | (out ? msb : 0);
            break;
        case roxl:
            out = (v & msb) != 0;
            // Here x is still the X from before this step; it receives the outgoing bit only at
            // the end of the iteration. This makes operand and X one ring of bits + 1 positions,
            // so a byte returns to its start after 9 steps.
            v = ((v << 1) | x) & mask;
            break;
        default:
            out = v & 1;
            v = (v >> 1) | (x ? msb : 0);
            break;
        }
        // V is sticky: it is set if the sign changed at any step, not just between first and last
        // value. 0x40 to 0x80 sets it, 0xC0 to 0x80 does not, and 0x80 shifted by 8 sets it at the
        // first step although the result is 0.
        if (op == asl && ((old ^ v) & msb)) over = 1;
        carry = out;
        // The plain rotates copy the outgoing bit to C but leave X alone.
        if (op != rol && op != ror) x = out;
    }
    return {v, {x, (v & msb) != 0, v == 0, over, carry}};
}

int size_bits(int s) { return 8 << s; }  // size field 0, 1, 2

// Register-count form, every op and size, counts 0-65 (and with junk above
// bit 5), over both models: result, flag bits, X untouched where it must be,
// the per-position charge.
TEST(Shift, RegisterCountMatchesModel) {
    // Mostly sign bits and their neighbours for each operand size, plus a few mixed patterns.
    // Values wider than the operand are masked before use.
    const u32 values[] = {0,          1,          0x80,       0x81,       0x7F,       0xC0,       0x40,
                          0x8000,     0x4000,     0xC000,     0x7FFF,     0xFFFF,     0x80000000, 0x40000000,
                          0xC0000001, 0x7FFFFFFF, 0xFFFFFFFF, 0x12345678, 0x87654321, 0xAAAAAAAA};
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        boot(model);
        // The word is built from op: bit 5 selects a register count, bits 9-11 name D1, bit 8 is
        // the direction and bits 3-4 the type. lsl.w has op 3 and size 1, giving 0xE020 | 0x200 |
        // 0x100 | 0x40 | 0x08 = 0xE368.
        for (int op = 0; op < 8; ++op) {
            for (int s = 0; s < 3; ++s) {
                // lsl.w d1,d0 style: Dx = D1, Dy = D0
                const u16 w = 0xE020 | (1 << 9) | ((op & 1) << 8) | (s << 6) | ((op >> 1) << 3);
                const int bits = size_bits(s);
                const u32 mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
                for (u32 count = 0; count <= 65; ++count) {
                    for (u32 v : values) {
                        for (int x : {0, 1}) {
                            SCOPED_TRACE(std::string(shop_names[op]) + "." + "bwl"[s] + " by " + std::to_string(count) +
                                         " of " + testbus::hex(v) + " x=" + std::to_string(x) + " on " +
                                         model_name(model));
                            // Fills the bits above the operand with a pattern so that the check on
                            // ~mask can see whether a byte or word shift disturbs them.
                            const u32 d0 = (v & mask) | (0xA5A5A5A5 & ~mask);
                            d(0) = d0;
                            // Only the low six bits of the count register may matter. Odd counts
                            // get ones above bit 7 and even counts get bit 8, while counts 64 and
                            // 65 themselves set bit 6 and must act as 0 and 1.
                            d(1) = count | (count & 1 ? 0xFFFFFF00u : 0x100u);  // junk above the count
                            const u32 xw = x ? XS : XC;
                            set_flags({xw, junk, junk, junk, junk});
                            const int cost = run({w});
                            const shift_ref want = ref_shift(op, bits, v, count & 63, x);
                            ASSERT_EQ(d(0) & mask, want.r);
                            ASSERT_EQ(d(0) & ~mask, d0 & ~mask);
                            ASSERT_EQ(flag_bits(), want.f);
                            // When X must not change, the whole word is compared, junk included.
                            // This covers a zero count for every operation and the plain rotates
                            // for any count.
                            if ((count & 63) == 0 || op == rol || op == ror) {
                                ASSERT_EQ(cpu_context.flag_x, xw);
                            }
                            const u32 c = count & 63;
                            // The 68000 charges 2 per position for shifts and rotates alike; on
                            // the 68EC020 a rotate costs 1 per position and a shift has a fixed
                            // cost. The charge follows the count modulo 64, not modulo the operand
                            // size, so rol.b by 40 is charged for 40 positions.
                            const int per = model == CPU_TYPE_68000 ? 2 : (is_rotate(op) ? 1 : 0);
                            ASSERT_EQ(extra_of(cost), static_cast<int>(c) * per);
                        }
                    }
                }
            }
        }
    }
}

// Immediate counts 1-8 (field 0 is 8), Dy = D3, count field in bits 9-11.
TEST(Shift, ImmediateCountMatchesModel) {
    // Loaded whole into D3, so for byte and word sizes the upper bits of each value double as the
    // part that must be preserved.
    const u32 values[] = {0, 1, 0x80, 0x81, 0x40, 0xC0, 0x8001, 0x4000, 0x80000000, 0x40000001, 0xFFFFFFFF, 0x5A5A5A5A};
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        boot(model);
        for (int op = 0; op < 8; ++op)
            for (int s = 0; s < 3; ++s)
                for (u32 count = 1; count <= 8; ++count)
                    for (u32 v : values)
                        for (int x : {0, 1}) {
                            SCOPED_TRACE(std::string(shop_names[op]) + "." + "bwl"[s] + " #" + std::to_string(count) +
                                         " of " + testbus::hex(v) + " on " + model_name(model));
                            // Bit 5 is clear for an immediate count and the low bits name D3. A
                            // count of 8 is encoded as 0 by the & 7, so asl.b #8,d3 becomes
                            // 0xE103.
                            const u16 w = 0xE003 | ((count & 7) << 9) | ((op & 1) << 8) | (s << 6) | ((op >> 1) << 3);
                            const int bits = size_bits(s);
                            const u32 mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
                            d(3) = v;
                            set_flags({x ? XS : XC, junk, junk, junk, junk});
                            const int cost = run({w});
                            // The reference gets the real count, 8 rather than the encoded 0,
                            // because an immediate field of 0 is never a zero shift.
                            const shift_ref want = ref_shift(op, bits, v, count, x);
                            ASSERT_EQ(d(3) & mask, want.r);
                            ASSERT_EQ(d(3) & ~mask, v & ~mask);
                            ASSERT_EQ(flag_bits(), want.f);
                            const int per = model == CPU_TYPE_68000 ? 2 : (is_rotate(op) ? 1 : 0);
                            ASSERT_EQ(extra_of(cost), static_cast<int>(count) * per);
                        }
    }
}

// The flag words the edge cases pin, and the worked costs.
struct shift_case {
    const char* what;
    std::vector<u16> code;
    // Initial D0, D1 and flag_x word. D1 is the count in the register forms and is unused in the
    // immediate forms.
    u32 d0, d1, x;
    u32 r;
    flags5 f;           // exact where the family fixes the word; see `cx_bits_only`
    bool cx_bits_only;  // C and X compared by bit 8 only
    int c000, c020;
};

// Worked rows. roxr.w by 40 turns a 17-bit ring, so it equals 40 - 34 = 6 positions and takes
// 0x0001 to 0x0800, but its charge still follows 40: 6 + 80 = 86 on the 68000 and 12 + 40 = 52 on
// the 68EC020. asl.l by 32 of 1 sets V when the bit reaches position 31 and C when it leaves on
// the last step.
const shift_case shift_cases[] = {
    {"asr.b #1 of 81", {0xE200}, 0x81, 0, XC, 0xC0, {0x100, 0xC0, 0xC0, 0, 0x100}, true, 8, 6},
    {"asr.w d1,d0 by 20, negative",
     {0xE260},
     0x12348000,
     20,
     XC,
     0x1234FFFF,
     {0x100, 0x80, 0xFFFFFFFF, 0, 0x100},
     true,
     46,
     6},
    {"asr.w d1,d0 by 20, positive", {0xE260}, 0xFFFF7FFF, 20, XS, 0xFFFF0000, {0, 0, 0, 0, 0}, true, 46, 6},
    {"asl.b #1 of 40", {0xE300}, 0x40, 0, XS, 0x80, {0, 0x80, 0x80, 0x80, 0}, true, 8, 8},
    {"asl.b #1 of c0", {0xE300}, 0xC0, 0, XC, 0x80, {0x100, 0x80, 0x80, 0, 0x100}, true, 8, 8},
    {"asl.b #8 of 80", {0xE100}, 0x80, 0, XS, 0, {0, 0, 0, 0x80, 0}, true, 22, 8},
    {"asl.l d1,d0 by 32 of 1", {0xE3A0}, 1, 32, XC, 0, {0x100, 0, 0, 0x80, 0x100}, true, 72, 8},
    {"asl.w d1,d0 by 5", {0xE360}, 0x0001, 5, XC, 0x20, {0, 0, 0x20, 0, 0}, true, 16, 8},
    {"lsr.l d1,d0 by 32", {0xE2A8}, 0x80000000, 32, XC, 0, {0x100, 0, 0, 0, 0x100}, true, 72, 6},
    {"lsr.l d1,d0 by 33", {0xE2A8}, 0xFFFFFFFF, 33, XS, 0, {0, 0, 0, 0, 0}, true, 74, 6},
    {"lsr.b #1 stores no n", {0xE208}, 0xFF, 0, XC, 0x7F, {0x100, 0, 0x7F, 0, 0x100}, true, 8, 4},
    {"lsl.w d1,d0 by 16", {0xE368}, 0x0001, 16, XC, 0, {0x100, 0, 0, 0, 0x100}, true, 38, 6},
    {"lsl.w d1,d0 by 17", {0xE368}, 0xFFFF, 17, XS, 0, {0, 0, 0, 0, 0}, true, 40, 6},
    {"count 64 acts as 0", {0xE3A8}, 0x80000001, 64, XS, 0x80000001, {XS, 0x80, 0x80000001, 0, 0}, false, 8, 6},
    {"roxl count 64: c = x", {0xE3B0}, 0x80000001, 64, XS, 0x80000001, {XS, 0x80, 0x80000001, 0, 0x100}, true, 8, 12},
    {"rol.b d1,d0 by 8", {0xE338}, 0x81, 8, XC, 0x81, {XC, 0x81, 0x81, 0, 0x100}, true, 22, 16},
    {"ror.w d1,d0 by 16", {0xE278}, 0x8000, 16, XC, 0x8000, {XC, 0x80, 0x8000, 0, 0x100}, true, 38, 24},
    {"roxl.b d1,d0 by 9", {0xE330}, 0x01, 9, XS, 0x01, {XS, 0x01, 0x01, 0, 0x100}, true, 24, 21},
    {"roxr.l #1 x in", {0xE290}, 0x00000002, 0, XS, 0x80000001, {0, 0x80, 0x80000001, 0, 0}, true, 10, 13},
    {"roxr.w d1,d0 by 40 is by 6 of 17 bits", {0xE270}, 0x0001, 40, XC, 0x0800, {0, 0x08, 0x0800, 0, 0}, true, 86, 52},
    {"rol.l #3", {0xE798}, 0x20000001, 0, XS, 0x00000009, {XS, 0, 9, 0, 0x100}, true, 14, 11},
    {"asr.l d1,d0 by 20", {0xE2A0}, 0x00F80000, 20, XS, 0xF, {0x100, 0, 0xF, 0, 0x100}, true, 48, 6},
    {"ror.l d1,d0 by 20", {0xE2B8}, 0x00F00001, 20, XS, 0x0000100F, {XS, 0, 0x0000100F, 0, 0}, true, 48, 28},
    // Fixed counts leave the moved operand around the flag bit, whole words
    // that translated code leaves too.
    {"lsr.w #1 of ffff", {0xE248}, 0xFFFF, 0, XC, 0x7FFF, {0xFFFF00, 0, 0x7FFF, 0, 0xFFFF00}, false, 8, 4},
    {"ror.b #3 keeps x", {0xE618}, 0x05, 0, XS, 0xA0, {XS, 0xA0, 0xA0, 0, 0x140}, false, 12, 11},
    {"asl.l #8 of 00800000",
     {0xE180},
     0x00800000,
     0,
     XS,
     0x80000000,
     {0x80, 0x80, 0x80000000, 0x80, 0x80},
     false,
     24,
     8},
};

TEST(Shift, PinnedWordsAndCosts) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        for (const shift_case& t : shift_cases) {
            SCOPED_TRACE(std::string(t.what) + " on " + model_name(model));
            boot(model);
            d(0) = t.d0;
            d(1) = t.d1;
            set_flags({t.x, junk, junk, junk, junk});
            const int cost = run(t.code);
            EXPECT_EQ(d(0), t.r);
            flags5 got = flags();
            if (t.cx_bits_only) {
                // If the expected X is one of the two seeded words, the instruction must not touch
                // X and the whole word is compared. Otherwise X was rewritten and only bit 8 is
                // pinned for this row.
                got.x = (t.f.x == XS || t.f.x == XC) ? got.x : got.x & 0x100;
                // N, Z and V stay exact even in these rows; only the bits around the carry are
                // dropped.
                got.c &= 0x100;
            }
            EXPECT_EQ(got, t.f);
            EXPECT_EQ(cost, model == CPU_TYPE_68000 ? t.c000 : t.c020);
        }
    }
}

// Memory word forms: one read and one write of the same word, count 1,
// every op against the model, no per-position charge.
TEST(Shift, MemoryWordByOne) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        boot(model);
        for (int op = 0; op < 8; ++op)
            for (u32 v : {0x0000u, 0x0001u, 0x4000u, 0x8000u, 0xC000u, 0x8001u, 0x7FFEu, 0xFFFFu})
                for (int x : {0, 1}) {
                    SCOPED_TRACE(std::string(shop_names[op]) + ".w (a0) of " + testbus::hex(v));
                    // In the memory form the type field sits in bits 9-10 instead of 3-4 and the
                    // size is fixed to a word. asl, op 1, gives 0xE1D0 for (a0).
                    const u16 w = 0xE0D0 | ((op >> 1) << 9) | ((op & 1) << 8);
                    a(0) = 0x3000;
                    testbus::poke16(0x3000, v);
                    set_flags({x ? XS : XC, junk, junk, junk, junk});
                    testbus::logging = true;
                    // Switching logging on does not empty the log here, so entries from the
                    // previous iteration are cleared by hand. The comparison below then needs
                    // run() to contribute only the opcode fetch, one read and one write.
                    testbus::log.clear();
                    const int cost = run({w});
                    testbus::logging = false;
                    const shift_ref want = ref_shift(op, 16, v, 1, x);
                    EXPECT_EQ(testbus::peek16(0x3000), want.r);
                    EXPECT_EQ(flag_bits(), want.f);
                    if (op == rol || op == ror) {
                        EXPECT_EQ(cpu_context.flag_x, x ? XS : XC);
                    }
                    const std::vector<access> bus(testbus::log.begin() + 1, testbus::log.end());
                    EXPECT_EQ(bus, (std::vector<access>{{'r', 2, 0x3000, v}, {'w', 2, 0x3000, want.r}}));
                    // The count is fixed at one, so the table cost is the whole cost on both
                    // models.
                    EXPECT_EQ(extra_of(cost), 0);
                    EXPECT_EQ(a(0), 0x3000u);
                }
    }
    // The edge cases' exact words.
    boot(CPU_TYPE_68000);
    a(0) = 0x3000;
    testbus::poke16(0x3000, 0x4000);
    run({0xE1D0});  // asl.w (a0)
    EXPECT_EQ(testbus::peek16(0x3000), 0x8000u);
    // X and C are cut to bit 8 while N, Z and V are compared as whole words. Shifting 0x4000 gives
    // 0x8000: the sign changed, so V is 0x80, and the bit shifted out was 0.
    EXPECT_EQ((flags5{cpu_context.flag_x & 0x100, cpu_context.flag_n, cpu_context.flag_not_z, cpu_context.flag_v,
                      cpu_context.flag_c & 0x100}),
              (flags5{0, 0x80, 0x8000, 0x80, 0}));
}

TEST(Shift, MemoryCostsAndModes) {
    struct c {
        std::vector<u16> code;
        int c000, c010, c020;
    };
    // Totals for the complete step, so differences between rows come from the addressing mode as
    // well as the operation, such as 12 for (a0)+ against 14 for -(a0) on the 68000.
    const c cases[] = {
        {{0xE0E0}, 14, 14, 10},            // asr.w -(a0)
        {{0xE7F0, 0x0000}, 18, 18, 14},    // rol.w (d8,a0,d0.w)
        {{0xE5F9, 0, 0x3000}, 20, 20, 9},  // roxl.w abs.l
        {{0xE1D8}, 12, 12, 10},            // asl.w (a0)+
        {{0xE2E8, 0x0010}, 16, 16, 10},    // lsr.w (d16,a0)
        {{0xE6F8, 0x3000}, 16, 16, 11},    // ror.w abs.w
    };
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68010, CPU_TYPE_68EC020})
        for (const c& t : cases) {
            boot(model);
            a(0) = 0x3000;
            const int cost = run(t.code);
            EXPECT_EQ(cost, model == CPU_TYPE_68000   ? t.c000
                            : model == CPU_TYPE_68010 ? t.c010
                                                      : t.c020)
                << testbus::hex(t.code[0]) << " on " << model_name(model);
        }
    // (a7)+ on a word steps by 2 through the ordinary handler; dn, an, pc-relative, #imm words are illegal.
    for (u16 w : {0xE0C0, 0xE0C8, 0xE0FA, 0xE0FB, 0xE0FC, 0xE7FA})
        EXPECT_EQ(opcode_dispatch[w], &op_illegal) << testbus::hex(w);
}

// ===========================================================================
// Bit instructions: only Z changes, the other four words stay as they were.

struct bit_case {
    const char* what;
    std::vector<u16> code;
    u32 d0, d1, d2;
    u32 mem_before, mem_after;  // byte at 0x3000 (a0 = 0x3000)
    u32 d0_after, d2_after;
    // Expected Z after the step, which reflects the tested bit before any change: true when it was
    // 0.
    bool z;
    int c000, c010, c020;
};

// The bit number is taken modulo 32 on a data register and modulo 8 on a memory byte. Both 35 and
// -29 select bit 3 of D0, #33 selects bit 1 of D2, and 9 selects bit 1 of the byte, giving 0x02.
// In bchg d0,d0 the number comes from the old 0x21, so bit 1 is toggled and 0x23 results.
const bit_case bit_cases[] = {
    {"btst d1,d0 with 35", {0x0300}, 0x08, 35, 0, 0, 0, 0x08, 0, false, 6, 6, 4},
    {"btst d1,d0 with -29", {0x0300}, 0xFFFFFFF7, static_cast<u32>(-29), 0, 0, 0, 0xFFFFFFF7, 0, true, 6, 6, 4},
    {"bset #33,d2", {0x08C2, 0x0021}, 0, 0, 0x80000000, 0, 0, 0, 0x80000002, true, 12, 12, 4},
    {"bclr #31,d2", {0x0882, 0xFF1F}, 0, 0, 0x80000001, 0, 0, 0, 0x00000001, false, 14, 14, 4},
    {"bchg d0,d0 uses the old d0", {0x0140}, 0x21, 0, 0, 0, 0, 0x23, 0, true, 8, 8, 4},
    {"bclr d1,d0", {0x0380}, 0xFFFFFFFF, 31, 0, 0, 0, 0x7FFFFFFF, 0, false, 10, 10, 4},
    {"btst #n,d0", {0x0800, 0x0000}, 1, 0, 0, 0, 0, 1, 0, false, 10, 10, 4},
    {"bset d1,(a0) with 9", {0x03D0}, 0, 9, 0, 0x00, 0x02, 0, 0, true, 12, 12, 8},
    {"bset #7,(a0) already set", {0x08D0, 0x0007}, 0, 0, 0, 0x80, 0x80, 0, 0, false, 16, 16, 8},
    {"bclr d1,(a0)", {0x0390}, 0, 0xF8, 0, 0x01, 0x00, 0, 0, false, 12, 14, 8},
    {"bchg #12,(a0)", {0x0850, 0x000C}, 0, 0, 0, 0x10, 0x00, 0, 0, false, 16, 16, 8},
    {"btst d1,(a0)", {0x0310}, 0, 6, 0, 0xBF, 0xBF, 0, 0, true, 8, 8, 8},
    {"btst #n,(a0)", {0x0810, 0x0006}, 0, 0, 0, 0x40, 0x40, 0, 0, false, 12, 12, 8},
    {"btst d1,#imm tests the low byte", {0x033C, 0x01FE}, 0, 8, 0, 0, 0, 0, 0, true, 8, 8, 6},
    {"btst d1,#imm bit 1", {0x033C, 0x01FE}, 0, 1, 0, 0, 0, 0, 0, false, 8, 8, 6},
    {"bset #n,(d16,a0)", {0x08E8, 0x0001, 0x0000}, 0, 0, 0, 0, 0x02, 0, 0, true, 20, 20, 9},
};

TEST(Bit, ResultsZOnlyAndCost) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68010, CPU_TYPE_68EC020}) {
        for (const bit_case& t : bit_cases) {
            SCOPED_TRACE(std::string(t.what) + " on " + model_name(model));
            boot(model);
            d(0) = t.d0, d(1) = t.d1, d(2) = t.d2;
            a(0) = 0x3000;
            testbus::poke8(0x3000, t.mem_before);
            // The words are all different, so storing one flag in another's place is noticed. Z is
            // seeded with the opposite of the expected outcome, which means an instruction that
            // leaves it alone fails.
            const flags5 before{junk, junk + 1, t.z ? 1u : 0u, junk + 3, junk + 4};
            set_flags(before);
            const int cost = run(t.code);
            EXPECT_EQ(d(0), t.d0_after);
            EXPECT_EQ(d(2), t.d2_after);
            EXPECT_EQ(testbus::peek8(0x3000), t.mem_after);
            const flags5 f = flags();
            // Z is blanked on both sides because it is judged separately below, and only by
            // whether its word is zero.
            EXPECT_EQ((flags5{f.x, f.n, 0, f.v, f.c}), (flags5{before.x, before.n, 0, before.v, before.c}));
            EXPECT_EQ(f.z == 0, t.z);
            EXPECT_EQ(cost, model == CPU_TYPE_68000 ? t.c000 : model == CPU_TYPE_68010 ? t.c010 : t.c020);
            EXPECT_EQ(cpu_context.pc, code + 2 * t.code.size());
        }
    }
}

TEST(Bit, MemoryBusOrderAndA7) {
    boot(CPU_TYPE_68000);
    // bset #0,(a7)+: bit word, then the byte at the old a7 read and written
    a(7) = 0x3000;
    testbus::poke8(0x3000, 0x80);
    testbus::logging = true;
    run({0x08DF, 0x0000});
    // Compares the whole log, opcode fetch included, so nothing may have been logged between the
    // boot and this instruction.
    EXPECT_EQ(testbus::log,
              (std::vector<access>{
                  {'r', 2, code, 0x08DF}, {'r', 2, code + 2, 0}, {'r', 1, 0x3000, 0x80}, {'w', 1, 0x3000, 0x81}}));
    EXPECT_EQ(a(7), 0x3002u);
    // bset #0,(a0)+ moves a0 by 1; bchg d1,-(a7) by 2
    a(0) = 0x3000;
    run({0x08D8, 0x0000});
    EXPECT_EQ(a(0), 0x3001u);
    a(7) = 0x3002;
    d(1) = 1;
    run({0x0367});
    EXPECT_EQ(a(7), 0x3000u);
    // The byte was 0x81 after the two bset instructions, and toggling bit 1 gives 0x83.
    EXPECT_EQ(testbus::peek8(0x3000), 0x83u);
    // btst #4,(d16,pc): the displacement word follows the bit number and is
    // relative to its own address
    testbus::poke8(code + 4 + 0x20, 0x10);
    // Logging is still on from the start of the test, so the log is emptied to make the entry
    // count below refer to this instruction alone.
    testbus::log.clear();
    // Starts with Z set. The tested bit is 1, so the instruction has to store a non-zero word for
    // the next check to pass.
    cpu_context.flag_not_z = 0;
    run({0x083A, 0x0004, 0x0020});
    EXPECT_NE(cpu_context.flag_not_z, 0u);
    EXPECT_EQ(testbus::log.back(), (access{'r', 1, code + 4 + 0x20, 0x10}));
    EXPECT_EQ(testbus::log.size(), 4u);  // opcode, bit number, displacement, byte
    testbus::logging = false;
    // Unaccepted destinations.
    for (u16 w : {0x0808, 0x083C, 0x087A, 0x08FB, 0x08BC, 0x017A, 0x01FC})
        EXPECT_EQ(opcode_dispatch[w], &op_illegal) << testbus::hex(w);
}

// ===========================================================================
// Bit fields against a bit-array model.

enum bfop { bftst, bfextu, bfchg, bfexts, bfclr, bfffo, bfset, bfins };
// Indexed by bfop, whose order equals bits 8-10 of the opcode word. Tests build words as 0xE8C0 |
// op << 8, so bfffo, value 5, becomes 0xEDC0; the cost tables below use the same index.
const char* const bf_names[] = {"bftst", "bfextu", "bfchg", "bfexts", "bfclr", "bfffo", "bfset", "bfins"};
// Separates the forms that store a field back from those that only read, which decides both the
// expected operand and the expected bus pattern.
bool bf_writes(int op) { return op == bfchg || op == bfclr || op == bfset || op == bfins; }
// Total cost with a data register operand; it does not vary with offset or width.
const int bf_dn_cost[] = {6, 8, 12, 8, 12, 18, 12, 10};
const int bf_mem_cost[] = {13, 15, 20, 15, 20, 28, 20, 17};  // plus the (An) add-on

struct bf_ref {
    u32 field;     // right-aligned
    // Stays 0 for the forms that produce no register result; callers then expect the destination
    // register unchanged instead.
    u32 result;    // destination register of BFEXTU/BFEXTS/BFFFO
    // Meaningful only when bf_writes is true for the operation; otherwise it is left at 0.
    u32 newfield;  // right-aligned, for the writing forms
    bool n, z;
};

// `field` is the old field right-aligned, `ins` the BFINS source register.
bf_ref ref_field(int op, u32 field, u32 w, u32 offset, u32 ins) {
    bf_ref r{};
    r.field = field;
    // Full width is handled apart because a shift by 32 would be undefined.
    const u32 wmask = w == 32 ? 0xFFFFFFFFu : (1u << w) - 1;
    const u32 top = 1u << (w - 1);
    r.n = (field & top) != 0;
    r.z = field == 0;
    switch (op) {
    case bfextu: r.result = field; break;
    case bfexts: r.result = (field & top) ? field | ~wmask : field; break;
    // Scans from the most significant field bit and adds the distance to the offset. A field
    // without any 1 runs i up to w, giving offset + w. The addition is modulo 2^32, so offset -3
    // with the first 1 at index 2 gives 0xFFFFFFFF.
    case bfffo: {
        u32 i = 0;
        while (i < w && !(field & (top >> i))) ++i;
        r.result = offset + i;
        break;
    }
    case bfchg: r.newfield = ~field & wmask; break;
    case bfclr: r.newfield = 0; break;
    case bfset: r.newfield = wmask; break;
    // N and Z come from the inserted low w bits and not from the field being replaced.
    case bfins:
        r.newfield = ins & wmask;
        r.n = (r.newfield & top) != 0;
        r.z = r.newfield == 0;
        break;
    default: break;
    }
    return r;
}

// Extension word: register in bits 14-12, offset in d(off_reg) when
// off_reg >= 0 (else immediate), width likewise.
u16 bf_ext(int dreg, int off_reg, u32 off_imm, int w_reg, u32 w_imm) {
    // Bit 11 says the offset is in a data register and bit 5 the same for the width. An immediate
    // width of 32 is stored as 0. bf_ext(4, 2, 0, 3, 0) gives 0x4000 | 0x800 | 0x80 | 0x20 | 3 =
    // 0x48A3.
    u16 e = static_cast<u16>(dreg << 12);
    e |= off_reg >= 0 ? 0x800 | (off_reg << 6) : (off_imm & 31) << 6;
    e |= w_reg >= 0 ? 0x20 | w_reg : (w_imm & 31);
    return e;
}

TEST(Bitfield, RegisterOperandMatchesModel) {
    const u32 values[] = {0, 0xFFFFFFFF, 0x80000001, 0x12345678, 0xF0000008, 0x0000000F};
    boot(CPU_TYPE_68EC020);
    for (int op = 0; op < 8; ++op)
        for (u32 v : values)
            for (u32 off = 0; off < 32; ++off)
                for (u32 w = 1; w <= 32; ++w) {
                    SCOPED_TRACE(std::string(bf_names[op]) + " d0{" + std::to_string(off) + ":" + std::to_string(w) +
                                 "} of " + testbus::hex(v));
                    // Register offset with junk above bit 4; width from d3 = w + 32 * k.
                    d(0) = v;
                    // With a register operand only the low five bits of the offset count. For off
                    // = 9 this is 9 + 0x20 - 0x1000 = 0xFFFFF029, whose low five bits are again 9.
                    d(2) = off + 0x20 * (off & 3) - (off & 8 ? 0x1000 : 0);
                    // The width register is also read modulo 32, with 0 meaning 32: w = 32 is
                    // loaded as 0x60, whose low five bits are 0.
                    d(3) = w + (w & 1 ? 32 : 0x40);
                    // A marker in the result register, so that the forms without a result can be
                    // shown to leave it alone.
                    d(4) = 0xDEADBEEF;
                    d(5) = 0xC3A5F00F;  // bfins source
                    // BFINS names its source, D5, in the bits where the other forms name their
                    // destination, D4.
                    const u16 e = bf_ext(op == bfins ? 5 : 4, 2, 0, 3, 0);
                    set_flags({XS, junk, junk, junk, junk});
                    const int cost = run({static_cast<u16>(0xE8C0 | (op << 8)), e});
                    u32 field = 0;
                    // Bit 31 is offset 0, and the & 31 makes a field that runs past bit 0 continue
                    // at bit 31. The first bit read becomes the most significant field bit.
                    for (u32 i = 0; i < w; ++i) field = field << 1 | (v >> (31 - ((off + i) & 31)) & 1);
                    // The reduced offset is passed, not the raw D2, so for a register operand
                    // BFFFO is expected to add the offset modulo 32.
                    const bf_ref want = ref_field(op, field, w, off, 0xC3A5F00F);
                    u32 expect_d0 = v;
                    if (bf_writes(op))
                        for (u32 i = 0; i < w; ++i) {
                            const u32 bit = 31 - ((off + i) & 31);
                            const u32 nb = want.newfield >> (w - 1 - i) & 1;
                            // Replaces one bit at a time with the same wrap as the extraction,
                            // leaving the bits outside the field as they were.
                            expect_d0 = (expect_d0 & ~(1u << bit)) | (nb << bit);
                        }
                    ASSERT_EQ(d(0), expect_d0);
                    ASSERT_EQ(d(4), (op == bfextu || op == bfexts || op == bfffo) ? want.result : 0xDEADBEEF);
                    ASSERT_EQ(flag_bits(), (bits5{1, want.n, want.z, 0, 0}));
                    ASSERT_EQ(cpu_context.flag_x, XS);
                    ASSERT_EQ(cost, bf_dn_cost[op]);
                }
}

// Memory operand: field offsets -40..40 from a register, widths 1-32, every
// op; memory, result, flags and the exact accesses.
TEST(Bitfield, MemoryOperandMatchesModel) {
    // The effective address lies 16 bytes into a 40-byte image. Fields span image bits 128 - 40 =
    // 88 up to 128 + 40 + 32 = 200, so they stay inside, with untouched bytes on both sides to
    // reveal stray writes.
    constexpr u32 buf = 0x3000, ea = 0x3010;
    u8 image[40];
    for (int i = 0; i < 40; ++i) image[i] = static_cast<u8>(0x9D * i + 0x35 + (i & 4 ? 0x80 : 0));
    boot(CPU_TYPE_68EC020);
    for (int op = 0; op < 8; ++op)
        for (int off = -40; off <= 40; ++off)
            for (u32 w = 1; w <= 32; ++w) {
                SCOPED_TRACE(std::string(bf_names[op]) + " (a0){" + std::to_string(off) + ":" + std::to_string(w) +
                             "}");
                // Reloaded for each case because the writing forms change the buffer.
                testbus::load(buf, image, sizeof image);
                a(0) = ea;
                // With a memory operand the full signed register value is the offset; it moves the
                // accessed address and is not reduced modulo 32.
                d(2) = static_cast<u32>(off);
                d(3) = w;
                d(4) = 0xDEADBEEF;
                d(5) = 0x6A5C3E11;
                set_flags({XC, junk, junk, junk, junk});
                testbus::logging = true;
                testbus::log.clear();
                const int cost = run({static_cast<u16>(0xE8D0 | (op << 8)), bf_ext(op == bfins ? 5 : 4, 2, 0, 3, 0)});
                testbus::logging = false;

                // Counts bits from the start of the image, most significant bit of each byte
                // first, which keeps the index positive for negative offsets too.
                const i64 start = static_cast<i64>(ea - buf) * 8 + off;  // bit index into image
                auto bit_at = [&](i64 i) { return image[i >> 3] >> (7 - (i & 7)) & 1; };
                u32 field = 0;
                for (u32 i = 0; i < w; ++i) field = field << 1 | bit_at(start + i);
                // BFFFO is expected to add the complete signed offset here, unlike the register
                // operand case.
                const bf_ref want = ref_field(op, field, w, static_cast<u32>(off), 0x6A5C3E11);
                u8 expect[40];
                std::copy(image, image + 40, expect);
                if (bf_writes(op))
                    for (u32 i = 0; i < w; ++i) {
                        const i64 b = start + i;
                        const u8 m = static_cast<u8>(0x80 >> (b & 7));
                        expect[b >> 3] =
                            static_cast<u8>((expect[b >> 3] & ~m) | ((want.newfield >> (w - 1 - i) & 1) ? m : 0));
                    }
                for (u32 i = 0; i < 40; ++i) ASSERT_EQ(testbus::peek8(buf + i), expect[i]) << "byte " << i;
                ASSERT_EQ(d(4), (op == bfextu || op == bfexts || op == bfffo) ? want.result : 0xDEADBEEF);
                ASSERT_EQ(flag_bits(), (bits5{0, want.n, want.z, 0, 0}));
                ASSERT_EQ(cpu_context.flag_x, XC);
                // The extra 4 is the effective-address part for (a0); offset, width and the number
                // of bus accesses do not change the cost.
                ASSERT_EQ(cost, bf_mem_cost[op] + 4);

                // Accesses after the two fetches.
                const u32 fa = ea + static_cast<u32>(static_cast<i32>(std::floor(off / 8.0)));
                // The remainder is normalised because % keeps the sign in C++: -3 % 8 is -3, and
                // the start bit within the byte is 5.
                const u32 bo = static_cast<u32>(((off % 8) + 8) % 8);
                std::vector<std::pair<char, int>> kinds;
                std::vector<u32> addrs;
                // Entries 0 and 1 are the opcode and the bit-field extension word.
                for (size_t i = 2; i < testbus::log.size(); ++i) {
                    kinds.push_back({testbus::log[i].kind, testbus::log[i].size});
                    addrs.push_back(testbus::log[i].address);
                }
                std::vector<std::pair<char, int>> want_kinds;
                std::vector<u32> want_addrs;
                // The reading forms fetch a long whatever the width, and a fifth byte only if the
                // field crosses it: start bit 5 with width 28 ends at 33, past 32.
                if (!bf_writes(op)) {
                    want_kinds = {{'r', 4}};
                    want_addrs = {fa};
                    if (bo + w > 32) want_kinds.push_back({'r', 1}), want_addrs.push_back(fa + 4);
                } else {
                    // The writing forms touch just the bytes the field covers. Start bit 5 with
                    // width 8 gives (5 + 8 + 7) / 8 = 2 bytes, done as one word; three bytes are a
                    // word and then a byte, five a long and then a byte.
                    const u32 nb = (bo + w + 7) / 8;
                    const std::vector<std::pair<int, u32>> parts =
                        nb == 1   ? std::vector<std::pair<int, u32>>{{1, 0}}
                        : nb == 2 ? std::vector<std::pair<int, u32>>{{2, 0}}
                        : nb == 3 ? std::vector<std::pair<int, u32>>{{2, 0}, {1, 2}}
                        : nb == 4 ? std::vector<std::pair<int, u32>>{{4, 0}}
                                  : std::vector<std::pair<int, u32>>{{4, 0}, {1, 4}};
                    // All parts are read before the first one is written back, in ascending
                    // address order both times.
                    for (char k : {'r', 'w'})
                        for (auto [size, at] : parts) want_kinds.push_back({k, size}), want_addrs.push_back(fa + at);
                }
                ASSERT_EQ(kinds, want_kinds);
                ASSERT_EQ(addrs, want_addrs);
            }
}

TEST(Bitfield, EdgeCases) {
    boot(CPU_TYPE_68EC020);
    // bfextu d0{28:8},d1: bits 3-0 then 31-28
    d(0) = 0x1000000F;
    // 0x1708 names D1 as destination, offset 28 and width 8. The low four bits of D0, 0xF, come
    // first, followed by the wrapped top four, 0x1.
    run({0xE9C0, 0x1708});
    EXPECT_EQ(d(1), 0xF1u);
    // width field 0 is 32; a width register holding 33 is 1
    d(0) = 0x80000000;
    run({0xE9C0, 0x1000});  // bfextu d0{0:0},d1
    EXPECT_EQ(d(1), 0x80000000u);
    d(3) = 33;
    run({0xE9C0, 0x1023});  // bfextu d0{0:d3},d1
    EXPECT_EQ(d(1), 1u);
    // bfexts of a negative field
    d(0) = 0x0000F000;
    run({0xEBC0, 0x1404});  // bfexts d0{16:4},d1
    EXPECT_EQ(d(1), 0xFFFFFFFFu);
    // Nothing in this test seeds X, so the current bit is fed back as its own expectation and the
    // comparison is about N, Z, V and C.
    EXPECT_EQ(flag_bits(), (bits5{int(cpu_context.flag_x >> 8 & 1), 1, 0, 0, 0}));
    // bfffo on memory, register offset -3, first 1 at the field's third bit: -1
    a(0) = 0x3010;
    testbus::poke8(0x300F, 0x01);  // bits 2,1,0 of 0x300F are field bits 0,1,2
    testbus::poke8(0x3010, 0x00);
    d(2) = static_cast<u32>(-3);
    // In 0x1888 bit 11 is set and D2 supplies the offset. The field begins 0, 0, 1, so the answer
    // is -3 + 2 = -1.
    run({0xEDD0, 0x1888});  // bfffo (a0){d2:8},d1
    EXPECT_EQ(d(1), 0xFFFFFFFFu);
    // bfffo on an all-zero field: offset + width, Z set
    testbus::poke8(0x300F, 0);
    run({0xEDD0, 0x1888});
    // Eight zero bits give -3 + 8 = 5.
    EXPECT_EQ(d(1), 5u);
    EXPECT_EQ(cpu_context.flag_not_z, 0u);
    // bftst (a0){4:32}: the fifth byte's 4 bits after the field do not count
    testbus::poke32(0x3010, 0xF0000000);
    testbus::poke8(0x3014, 0x0F);
    // Z starts clear, so the instruction must store a zero word itself.
    cpu_context.flag_not_z = 1;
    // The ones sit just outside both ends of the field: the leading nibble precedes offset 4, and
    // the last nibble of the fifth byte follows bit 35.
    run({0xE8D0, 0x0100});  // offset 4, width 0 = 32
    EXPECT_EQ(cpu_context.flag_not_z, 0u);
    // bfins whose low w bits are 0 sets Z over a non-zero field
    d(0) = 0xFFFFFFFF;
    d(1) = 0xFFFFFF00;
    run({0xEFC0, 0x1008});  // bfins d1,d0{0:8}
    EXPECT_EQ(d(0), 0x00FFFFFFu);
    EXPECT_EQ(cpu_context.flag_not_z, 0u);
}

TEST(Bitfield, CostsAndModels) {
    boot(CPU_TYPE_68EC020);
    a(0) = 0x3000;
    d(0) = 0;
    EXPECT_EQ(run({0xEDF0, 0x1000, 0x0000}), 35);  // bfffo (d8,a0,d0.w){0:0},d1
    EXPECT_EQ(run({0xEED0, 0x0000}), 24);          // bfset (a0){0:0}
    EXPECT_EQ(run({0xE8FA, 0x0000, 0x0010}), 18);  // bftst (d16,pc)
    // (d16,pc) is relative to the word after the bit-field extension word
    testbus::poke8(code + 4 + 0x10, 0x80);
    run({0xE8FA, 0x0001, 0x0010});  // bftst (d16,pc){0:1}
    // The field is the single top bit of the byte at 0x1014, so N can be set only if that address
    // was used.
    EXPECT_EQ(cpu_context.flag_n >> 7 & 1, 1u);
    // Steps through the eight register-operand words, 0xE8C0 to 0xEFC0. The 68000 and 68010 cost
    // columns hold 0 for them, yet the dispatch entry is a real handler; the refusal checked
    // further down is seen when the instruction executes.
    for (u32 w = 0xE8C0; w < 0xF000; w += 0x100) {
        EXPECT_EQ(opcode_cycles[0][w], 0) << testbus::hex(w);
        EXPECT_EQ(opcode_cycles[1][w], 0) << testbus::hex(w);
        EXPECT_NE(opcode_dispatch[w], &op_illegal);
    }
    // An, (An)+, -(An), #imm and the writing forms' pc-relative words have no entry
    for (u16 w : {0xE8C8, 0xE8D8, 0xE8E0, 0xE8FC, 0xEAFA, 0xEFFB, 0xEEFA})
        EXPECT_EQ(opcode_dispatch[w], &op_illegal) << testbus::hex(w);

    // Outside the 68020 group: illegal before the extension word is read.
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68010, CPU_TYPE_SCC68070}) {
        SCOPED_TRACE(model_name(model));
        boot(model);
        // Vector 4 lies at address 0x10. Pointing it at a recognisable address lets the program
        // counter show that the exception was taken.
        testbus::poke32(4 * 4, 0x5000);  // illegal-instruction vector
        d(0) = 0x12345678;
        testbus::logging = true;
        run({0xEEC0, 0x0008});  // bfset d0{0:8}
        testbus::logging = false;
        EXPECT_EQ(d(0), 0x12345678u);
        EXPECT_EQ(cpu_context.pc, 0x5000u);
        // The extension word must not appear on the bus at all, which shows the model check comes
        // before the operand decoding.
        for (const access& x : testbus::log) EXPECT_NE(x.address, code + 2);
    }
}

// ===========================================================================
// Assembled programs, checked against host computations.

const u32 sweep_operands[] = {0x00000000, 0x00000001, 0x80000000, 0x7FFFFFFF, 0xFFFFFFFF,
                              0x12345678, 0x80008081, 0x40004040, 0x0000C040, 0xAAAA55AA};

// Reads the records a program left in order.
struct reader {
    // Address of the next unread record; it moves on by the size of each read, so the calls must
    // follow the order in which the program stored its records. The final position is compared
    // with the end pointer the program left.
    u32 at;
    u32 w() {
        u32 v = testbus::peek16(at);
        at += 2;
        return v;
    }
    u32 l() {
        u32 v = testbus::peek32(at);
        at += 4;
        return v;
    }
};

TEST(Programs, SieveCrcAndSweeps) {
    for (int model : {CPU_TYPE_68000, CPU_TYPE_68EC020}) {
        SCOPED_TRACE(model_name(model));
        cputest::boot_program(model, bits_sweep_bin, bits_sweep_bin_size);
        cputest::run_to_stop(5000000);
        // The run is bounded, so a program that never stops would leave partial results; the test
        // ends here unless the stop bit is set.
        ASSERT_TRUE(cpu_context.stop_state & 1);

        // A: sieve, bit (k & 7) of byte k >> 3, then bit 0 toggled and bit 7 cleared
        std::vector<u8> sieve(2048, 0);
        auto marked = [&](u32 k) { return sieve[k >> 3] >> (k & 7) & 1; };
        // Trial factors end below 128 because 128 * 128 = 16384 is the size of the sieve. A set
        // bit means composite, and 0 and 1 are never marked, so the count starts at 2.
        for (u32 i = 2; i < 128; ++i)
            if (!marked(i))
                for (u32 j = i * i; j < 16384; j += i) sieve[j >> 3] |= static_cast<u8>(1 << (j & 7));
        u32 primes = 0;
        for (u32 k = 2; k < 16384; ++k) primes += !marked(k);
        EXPECT_EQ(primes, 1900u);
        EXPECT_EQ(testbus::peek32(0x10800), primes);
        for (u32 i = 0; i < 2048; ++i) {
            // The count is taken first because the program then alters the map. In byte 0 the
            // composites 4 and 6 give 0x50, which becomes 0x51 once bit 0 is toggled; bit 7 is
            // already clear.
            const u32 want = (sieve[i] ^ 1) & 0x7F;
            ASSERT_EQ(testbus::peek8(0x10000 + i), want) << "sieve byte " << i;
        }

        // B: CRC-32 and rotate hash over (i * 7 + 3)
        u32 crc = 0xFFFFFFFF, hash = 0;
        for (u32 i = 0; i < 512; ++i) {
            const u32 b = (i * 7 + 3) & 0xFF;
            crc ^= b;
            // Bit-serial CRC with the reflected polynomial, low bit first, started from all ones
            // and inverted at the end.
            for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
            hash = ((hash << 5) | (hash >> 27)) ^ b;
        }
        EXPECT_EQ(testbus::peek32(0x10804), ~crc);
        EXPECT_EQ(testbus::peek32(0x10808), hash);

        // C: 64-bit shifts through X
        auto pair = [](u32 at) { return u64{testbus::peek32(at)} << 32 | testbus::peek32(at + 4); };
        // Each 64-bit result is stored with its high long at the lower address. The three cases
        // are a left shift by 40, a logical right shift by 20 and an arithmetic right shift by 36;
        // the last two operands have bit 63 set, so zero fill and sign fill give different
        // results.
        EXPECT_EQ(pair(0x1080C), 0x123456789ABCDEF0ull << 40);
        EXPECT_EQ(pair(0x10814), 0x923456789ABCDEF1ull >> 20);
        EXPECT_EQ(pair(0x1081C), static_cast<u64>(static_cast<i64>(0x923456789ABCDEF1ull) >> 36));

        // D: bit reversal
        for (u32 b = 0; b < 256; ++b) {
            u32 r = 0;
            for (int k = 0; k < 8; ++k) r |= (b >> k & 1) << (7 - k);
            // The stored word is the reversed byte with bit 8 set in addition: for b = 1 it is
            // 0x80 | 0x100 = 0x180.
            ASSERT_EQ(testbus::peek16(0x10900 + 2 * b), r | 0x100) << b;
        }

        // E: logic records
        reader rd{0x11000};
        const int sizes[] = {1, 2, 4};
        // One record is a flag word and a long for the register form, then the same pair for the
        // memory form. The results are masked here, so callers may pass values such as ~a uncut. X
        // is expected to be 1 in both flag words.
        auto check_logic = [&](const char* what, int s, u32 a, u32 r_reg, u32 r_mem) {
            const u32 mask = s == 4 ? 0xFFFFFFFFu : (1u << 8 * s) - 1, msb = 1u << (8 * s - 1);
            r_reg &= mask;
            r_mem &= mask;
            SCOPED_TRACE(std::string(what) + " size " + std::to_string(s) + " of " + testbus::hex(a));
            ASSERT_EQ(rd.w() & 0x1F, ccr_of(1, r_reg & msb, r_reg == 0, 0, 0));
            // The register keeps its bits above the operand size, whereas the memory result is
            // expected as a zero-extended value.
            ASSERT_EQ(rd.l(), (a & ~mask) | r_reg);
            ASSERT_EQ(rd.w() & 0x1F, ccr_of(1, r_mem & msb, r_mem == 0, 0, 0));
            ASSERT_EQ(rd.l(), r_mem);
        };
        // Memory is big-endian, so a byte or word access at the address of a long sees its top
        // bits: 0x12345678 gives 0x12 for size 1 and 0x1234 for size 2.
        auto mem_of = [](u32 a, int s) { return a >> (32 - 8 * s); };  // the long's leading bytes
        const char* const names[] = {"and", "or", "eor"};
        // The nesting of operation, size and operands fixes the order in which records are
        // consumed, and so has to match the program's loops.
        for (int op = 0; op < 3; ++op)
            for (int s : sizes)
                for (u32 a : sweep_operands)
                    for (u32 b : sweep_operands) {
                        auto f = [op](u32 x, u32 y) { return op == 0 ? x & y : op == 1 ? x | y : x ^ y; };
                        check_logic(names[op], s, a, f(a, b), f(mem_of(a, s), b));
                    }
        // One immediate for each entry of sizes, selected by the same index.
        const u32 imms[] = {0xA5, 0x8001, 0x5A0F00F0};
        for (int si = 0; si < 3; ++si) {
            const int s = sizes[si];
            const u32 imm = imms[si];
            for (u32 a : sweep_operands) {
                check_logic("andi", s, a, a & imm, mem_of(a, s) & imm);
                check_logic("ori", s, a, a | imm, mem_of(a, s) | imm);
                check_logic("eori", s, a, a ^ imm, mem_of(a, s) ^ imm);
                check_logic("not", s, a, ~a, ~mem_of(a, s));
            }
        }
        // Equal ends show that the program produced as many record bytes as were consumed, so
        // records can be neither missing nor left over.
        EXPECT_EQ(testbus::peek32(0x10824), rd.at);

        // F: shift records
        rd.at = 0x20000;
        for (int op = 0; op < 8; ++op) {
            // A register record is a flag word and the full destination long. The count is reduced
            // modulo 64 for the reference but printed unreduced in the trace.
            auto check = [&](int bits, u32 a, u32 count, int x) {
                const u32 mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
                const shift_ref want = ref_shift(op, bits, a, count & 63, x);
                SCOPED_TRACE(std::string(shop_names[op]) + " " + std::to_string(bits) + " by " + std::to_string(count) +
                             " of " + testbus::hex(a) + " x=" + std::to_string(x));
                ASSERT_EQ(rd.w() & 0x1F, ccr_of(want.f.x, want.f.n, want.f.z, want.f.v, want.f.c));
                ASSERT_EQ(rd.l(), (a & ~mask) | want.r);
            };
            // Register counts first, 0 to 65, with X alternating by the low bit of the count; the
            // immediate counts 1 to 8 follow as a separate block.
            for (int bits : {8, 16, 32})
                for (u32 a : sweep_operands)
                    for (u32 count = 0; count < 66; ++count) check(bits, a, count, count & 1);
            for (int bits : {8, 16, 32})
                for (u32 a : sweep_operands)
                    for (u32 count = 1; count <= 8; ++count) check(bits, a, count, count & 1);
            // Memory records are shorter, a flag word and a result word, and the X = 1 case comes
            // before X = 0.
            for (u32 a : sweep_operands)
                for (int x : {1, 0}) {
                    const shift_ref want = ref_shift(op, 16, a & 0xFFFF, 1, x);
                    SCOPED_TRACE(std::string(shop_names[op]) + ".w memory of " + testbus::hex(a & 0xFFFF));
                    ASSERT_EQ(rd.w() & 0x1F, ccr_of(want.f.x, want.f.n, want.f.z, want.f.v, want.f.c));
                    ASSERT_EQ(rd.w(), want.r);
                }
        }
        EXPECT_EQ(testbus::peek32(0x10828), rd.at);
    }
}

TEST(Programs, BitFieldStream) {
    cputest::boot_program(CPU_TYPE_68EC020, bits_field_bin, bits_field_bin_size);
    cputest::run_to_stop(5000000);
    ASSERT_TRUE(cpu_context.stop_state & 1);

    // The first field starts 333 bits before the base address, so the early part of the stream
    // exercises negative offsets.
    constexpr int n = 200, start = -333;
    std::vector<u32> vals(n);
    u32 x = 0x2545F491;
    // A xorshift generator; the program has to produce the same sequence, which is checked
    // directly against its stored values before the later results.
    for (u32& v : vals) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = x;
    }
    // 7 is odd, so each run of 32 fields uses all the widths from 1 to 32 once: 1, 8, 15, 22, 29,
    // 4 and so on.
    auto width = [](int i) { return static_cast<u32>((7 * i) & 31) + 1; };
    std::vector<u8> stream(0x400, 0);
    // Bit index of the base address, byte 0x80 of the stream. The first field starts at 1024 - 333
    // = 691, which is bit 3 of byte 86.
    const i64 base = 0x80 * 8;
    auto get = [&](i64 pos, u32 w) {
        u32 f = 0;
        for (u32 k = 0; k < w; ++k) f = f << 1 | (stream[(base + pos + k) >> 3] >> (7 - ((base + pos + k) & 7)) & 1);
        return f;
    };
    // Uses only the low w bits of f, so a caller may pass a complemented value without masking it.
    auto put = [&](i64 pos, u32 w, u32 f) {
        for (u32 k = 0; k < w; ++k) {
            const i64 b = base + pos + k;
            const u8 m = static_cast<u8>(0x80 >> (b & 7));
            stream[b >> 3] = static_cast<u8>(f >> (w - 1 - k) & 1 ? stream[b >> 3] | m : stream[b >> 3] & ~m);
        }
    };
    auto low = [](u32 v, u32 w) { return w == 32 ? v : v & ((1u << w) - 1); };
    i64 pos = start;
    // The fields lie back to back without padding, so most cross byte boundaries and an error in
    // one width would displace its successors.
    for (int i = 0; i < n; ++i) put(pos, width(i), low(vals[i], width(i))), pos += width(i);
    pos = start;
    for (int i = 0; i < n; ++i) {
        // Every third field is complemented in a second pass, after the whole stream has been
        // inserted. The program's stream is compared in this final state, and the extraction
        // checks below read it too.
        if (i % 3 == 0) put(pos, width(i), ~get(pos, width(i)));
        pos += width(i);
    }
    for (int i = 0; i < n; ++i) ASSERT_EQ(testbus::peek32(0x11000 + 4 * i), vals[i]) << i;
    for (u32 i = 0; i < 0x400; ++i) ASSERT_EQ(testbus::peek8(0x10000 + i), stream[i]) << "stream byte " << i;

    pos = start;
    for (int i = 0; i < n; ++i) {
        const u32 w = width(i), f = get(pos, w);
        // The position itself is the offset, converted to 32 bits; early fields therefore have
        // results near 2^32 that stand for negative numbers.
        const bf_ref r = ref_field(bfffo, f, w, static_cast<u32>(pos), 0);
        SCOPED_TRACE("field " + std::to_string(i));
        EXPECT_EQ(testbus::peek32(0x11400 + 4 * i), f);
        EXPECT_EQ(testbus::peek32(0x11800 + 4 * i), ref_field(bfexts, f, w, 0, 0).result);
        EXPECT_EQ(testbus::peek32(0x11C00 + 4 * i), r.result);
        EXPECT_EQ(testbus::peek16(0x12000 + 2 * i) & 0x1F, ccr_of(1, r.n, r.z, 0, 0));
        pos += w;
    }

    // Register forms: value i at offset (3 i) & 31, width as above.
    for (int i = 0; i < n; ++i) {
        const u32 v = vals[i], o = (3 * i) & 31, w = width(i);
        u32 f = 0;
        for (u32 k = 0; k < w; ++k) f = f << 1 | (v >> (31 - ((o + k) & 31)) & 1);
        // Rebuilds the whole register with nf in the field, wrapping past bit 0 just as the
        // extraction above does.
        auto with_field = [&](u32 nf) {
            u32 r = v;
            for (u32 k = 0; k < w; ++k) {
                const u32 bit = 31 - ((o + k) & 31);
                r = (r & ~(1u << bit)) | ((nf >> (w - 1 - k) & 1) << bit);
            }
            return r;
        };
        SCOPED_TRACE("register field " + std::to_string(i));
        // Five longs for each value: unsigned field, sign-extended field, first-one offset, and
        // then two modified registers.
        const u32 at = 0x12200 + 20 * i;
        EXPECT_EQ(testbus::peek32(at), f);
        EXPECT_EQ(testbus::peek32(at + 4), ref_field(bfexts, f, w, 0, 0).result);
        EXPECT_EQ(testbus::peek32(at + 8), ref_field(bfffo, f, w, o, 0).result);
        // The low w bits of ~v are inserted here, while the next record complements the field in
        // place. They differ because the field need not be the low part of v.
        EXPECT_EQ(testbus::peek32(at + 12), with_field(low(~v, w)));
        EXPECT_EQ(testbus::peek32(at + 16), with_field(low(~f, w)));
    }
}

// ---------------------------------------------------------------------------
// Bit fields {4:8} over 0x0F5A...: the field is 0xF5. The translated program
// is compared with these words, so each is pinned, not just its flag bit.
// Register forms: the test and change forms take N from D0 << o and Z from
// D0 AND the mask in place; the extracting forms N from the rotated value and
// Z from the moved field (sign-filled for BFEXTS). Memory forms: N and Z from
// the left-aligned field, except that the extracting forms take Z from the
// moved field as on a register. BFINS: the inserted value, left-aligned.
TEST(BitfieldWords, NAndZWordsPerForm) {
    struct row {
        const char* what;
        u16 op;
        // A want_d2 equal to junk means the form must leave D2 alone.
        u32 want_n, want_not_z, want_d2;
    };
    // D0 shifted left by 4 is 0xF5A00000, whose top byte gives the N word 0xF5. D0 AND the field
    // mask 0x0FF00000 gives 0x0F500000, the Z word of the register test and change forms. BFFFO
    // finds a 1 at once and returns the offset, 4.
    const row rows[] = {
        {"bftst d0", 0xE8C0, 0xF5, 0x0F500000, junk},          {"bfextu d0", 0xE9C0, 0xF5, 0xF5, 0xF5},
        {"bfexts d0", 0xEBC0, 0xF5, 0xFFFFFFF5, 0xFFFFFFF5},   {"bfffo d0", 0xEDC0, 0xF5, 0xF5, 4},
        {"bfset d0", 0xEEC0, 0xF5, 0x0F500000, junk},          {"bfins d1,d0", 0xEFC0, 0xA5, 0xA5000000, junk},
        {"bftst (a0)", 0xE8D0, 0xF5, 0xF5000000, junk},        {"bfextu (a0)", 0xE9D0, 0xF5, 0xF5, 0xF5},
        {"bfexts (a0)", 0xEBD0, 0xF5, 0xFFFFFFF5, 0xFFFFFFF5}, {"bfffo (a0)", 0xEDD0, 0xF5, 0xF5, 4},
        {"bfclr (a0)", 0xECD0, 0xF5, 0xF5000000, junk},        {"bfins d1,(a0)", 0xEFD0, 0xA5, 0xA5000000, junk},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        testbus::boot(CPU_TYPE_68EC020, ssp, code);
        d(0) = 0x0F5A0000;
        d(1) = 0x000000A5;  // BFINS source
        d(2) = junk;
        a(0) = 0x3000;
        testbus::poke32(0x3000, 0x0F5A0000);
        cpu_context.flag_x = XS;
        // V and C begin as junk so that the zero checks prove they were stored; X is seeded to
        // prove it is kept.
        cpu_context.flag_v = cpu_context.flag_c = junk;
        // Result or source register in bits 14-12, offset 4, width 8.
        const u16 reg = r.op == 0xEFC0 || r.op == 0xEFD0 ? 1 : 2;
        run({r.op, static_cast<u16>(reg << 12 | 4 << 6 | 8)});
        EXPECT_EQ(cpu_context.flag_n, r.want_n);
        EXPECT_EQ(cpu_context.flag_not_z, r.want_not_z);
        EXPECT_EQ(cpu_context.flag_v, 0u);
        EXPECT_EQ(cpu_context.flag_c, 0u);
        EXPECT_EQ(cpu_context.flag_x, XS);
        EXPECT_EQ(d(2), r.want_d2);
    }
    // A positive field is zero-filled by BFEXTS, and so is its Z word.
    testbus::boot(CPU_TYPE_68EC020, ssp, code);
    d(0) = 0x0F5A0000;
    run({0xEBC0, static_cast<u16>(2 << 12 | 8 << 6 | 8)});  // bfexts d0{8:8},d2
    EXPECT_EQ(d(2), 0x5Au);
    EXPECT_EQ(cpu_context.flag_not_z, 0x5Au);
    // The rotated value has 0x5A on top, with bit 7 clear, so N is clear although the word is not
    // zero.
    EXPECT_EQ(cpu_context.flag_n, 0x5Au);
}

// ---------------------------------------------------------------------------
// Cost columns. Outside the F-line the 68020, 68030 and 68040 columns are
// one and the same for every word.
TEST(CostColumns, The68020ClassColumnsAgreeBelowLineF) {
    // Only the static tables are read, so no model is booted.
    cpu_init();
    // Stops at 0xF000 because the F-line words are not covered by the claim that the columns
    // agree.
    for (u32 w = 0; w < 0xF000; ++w) {
        ASSERT_EQ(opcode_cycles[3][w], opcode_cycles[2][w]) << testbus::hex(w);
        ASSERT_EQ(opcode_cycles[4][w], opcode_cycles[2][w]) << testbus::hex(w);
    }
}

TEST(CostColumns, LogicShiftBitAndFieldTotals) {
    struct row {
        u16 word;
        int c000, c010, c020;
    };
    // These are table values without the per-position charge. lsr.l #8 stands at 8 on the 68000
    // although executing it there adds 8 * 2 = 16. Zeros mark the bit-field words, which the first
    // two columns do not support.
    const row rows[] = {
        {0x0A80, 16, 14, 2},   // eori.l #imm,d0
        {0x0280, 14, 14, 2},   // andi.l #imm,d0
        {0x0268, 20, 20, 9},   // andi.w #imm,(d16,a0)
        {0xB180, 8, 6, 2},     // eor.l d0,d0
        {0x80BC, 16, 14, 6},   // or.l #imm,d0
        {0x803C, 10, 8, 4},    // or.b #imm,d0
        {0x46B0, 26, 26, 11},  // not.l (d8,a0,xn)
        {0xE1A0, 8, 8, 8},     // asl.l d0,d0
        {0xE088, 8, 8, 4},     // lsr.l #8,d0
        {0xE0A8, 8, 8, 6},     // lsr.l d0,d0
        {0xE010, 6, 6, 12},    // roxr.b #8,d0
        {0xE0D0, 12, 12, 9},   // asr.w (a0)
        {0xE3F8, 16, 16, 9},   // lsl.w abs.w
        {0xE7F9, 20, 20, 11},  // rol.w abs.l
        {0x0390, 12, 14, 8},   // bclr d1,(a0)
        {0x08E8, 20, 20, 9},   // bset #n,(d16,a0)
        {0x013C, 8, 8, 6},     // btst d0,#imm
        {0x083B, 18, 18, 11},  // btst #n,(d8,pc,xn)
        {0x0380, 10, 10, 4},   // bclr d1,d0
        {0xEDF0, 0, 0, 35},    // bfffo (d8,a0,xn)
        {0xEED0, 0, 0, 24},    // bfset (a0)
        {0xEFC0, 0, 0, 10},    // bfins d0
        {0xE8FA, 0, 0, 18},    // bftst (d16,pc)
        {0xE9F9, 0, 0, 19},    // bfextu abs.l
    };
    cpu_init();
    for (const row& r : rows) {
        SCOPED_TRACE(testbus::hex(r.word));
        EXPECT_NE(opcode_dispatch[r.word], &op_illegal);
        EXPECT_EQ(opcode_cycles[0][r.word], r.c000);
        EXPECT_EQ(opcode_cycles[1][r.word], r.c010);
        // The same figure is demanded of columns 2, 3 and 4.
        for (int k = 2; k < 5; ++k) EXPECT_EQ(opcode_cycles[k][r.word], r.c020) << "column " << k;
    }
}

// ---------------------------------------------------------------------------
// Per-position charge of the register shifts: the shifts only in the 68000
// group (so not on the SCC68070, whose constant is 1), the rotates on every
// model by count << shift_count_shift.
TEST(ShiftCharge, ByModel) {
    struct row {
        const char* what;
        u16 op;
        u32 d1;
        // Expected charge beyond the table cost, one member for each entry of models below.
        int m68010, m68040, scc68070, m68ec030;
    };
    // On the 68010, asr.b by 63 costs 63 * 2 = 126 extra even though the byte is exhausted after 8
    // positions. A count of 64 is reduced to 0 and costs nothing extra.
    const row rows[] = {
        {"asl.w d1,d0 by 5", 0xE360, 5, 10, 0, 0, 0},       {"lsr.l #3,d0", 0xE688, 0, 6, 0, 0, 0},
        {"asr.b d1,d0 by 63", 0xE220, 63, 126, 0, 0, 0},    {"rol.w d1,d0 by 5", 0xE378, 5, 10, 5, 10, 5},
        {"roxr.b #8,d0", 0xE010, 0, 16, 8, 16, 8},          {"ror.l d1,d0 by 64 is 0", 0xE2B8, 64, 0, 0, 0, 0},
        {"roxl.w d1,d0 by 17", 0xE370, 17, 34, 17, 34, 17},
    };
    const int models[] = {CPU_TYPE_68010, CPU_TYPE_68040, CPU_TYPE_SCC68070, CPU_TYPE_68EC030};
    for (const row& r : rows) {
        for (int mi = 0; mi < 4; ++mi) {
            SCOPED_TRACE(std::string(r.what) + " on " + cpu_model_names[models[mi]]);
            testbus::boot(models[mi], ssp, code);
            d(0) = 0x12345678;
            d(1) = r.d1;
            const int cost = run({r.op});
            // The order must match models, since both are indexed by mi.
            const int want[] = {r.m68010, r.m68040, r.scc68070, r.m68ec030};
            EXPECT_EQ(cost - cpu_context.cycle_column[r.op], want[mi]);
        }
    }
}

// ---------------------------------------------------------------------------
// The 68020-group forms run on every member of the group and are refused,
// before their extension word, on the 68LC040 and the SCC68070 too.
TEST(GroupGate, EveryModel) {
    const std::vector<std::vector<u16>> forms = {
        {0xE9C0, 0x2008},          // bfextu d0{0:8},d2
        {0xEFD0, 0x1008},          // bfins d1,(a0){0:8}
        {0x49C0},                  // extb.l d0
        {0x4A48},                  // tst.w a0
        {0x0C7A, 0x1234, 0x0010},  // cmpi.w #imm,(d16,pc)
    };
    // Walks the numeric range of model constants, so a model added between these two is tested
    // automatically.
    for (int model = CPU_TYPE_68000; model <= CPU_TYPE_SCC68070; ++model) {
        for (const auto& f : forms) {
            SCOPED_TRACE(std::string(cpu_model_names[model]) + " " + testbus::hex(f[0]));
            testbus::boot(model, ssp, code);
            // Taken from the booted context rather than from a list here, so the expectation
            // follows the model's own group bits.
            const bool in_group = (cpu_context.cpu_model & CPU_GROUP_020) != 0;
            testbus::poke32(4 * 4, 0x6000);
            // With the low byte at 0x80, extb.l would turn D0 into 0xFFFFFF80; finding 0x80
            // afterwards therefore shows that a refused form did nothing to it.
            d(0) = 0x80;
            a(0) = 0x3000;
            testbus::logging = true;
            run(f);
            testbus::logging = false;
            if (in_group) {
                // Inside the group the program counter must have moved past each extension word,
                // so the check covers the instruction length as well.
                EXPECT_EQ(cpu_context.pc, code + 2 * f.size());
            } else {
                EXPECT_EQ(cpu_context.pc, 0x6000u);
                EXPECT_EQ(d(0), 0x80u);
                // The opcode read at code itself is allowed. The window up to code + 8 covers the
                // extension words of the longest form, which has three words in total.
                for (const testbus::access& x : testbus::log)
                    EXPECT_FALSE(x.kind == 'r' && x.address > code && x.address < code + 8);
            }
        }
    }
}

}  // namespace

// Register bit fields keep the words their own arithmetic gives (the
// translated program is compared with them word for word).
TEST(Bitfield, RegisterFormFlagWords) {
    struct row {
        u16 op;
        u32 d0;
        u32 want_n, want_not_z;
    };
    // offset 4, width 8 on D0 = 0x0F5A0000: the field is 0xF5.
    const row rows[] = {
        {0xE8C0, 0x0F5A0000, 0xF5, 0x0F500000},  // BFTST: N from D0 << 4, Z from D0 AND mask
        {0xEAC0, 0x0F5A0000, 0xF5, 0x0F500000},  // BFCHG: the same, before the change
        {0xE9C0, 0x0F5A0000, 0xF5, 0xF5},        // BFEXTU: N from the rotated D0, Z from the result
    };
    for (const row& r : rows) {
        testbus::boot(CPU_TYPE_68EC020, 0x8000, 0x400);
        // The extension word is 0x1108: register D1, offset 4, width 8.
        testbus::words(0x400, {r.op, static_cast<u16>(0x1000 | (4 << 6) | 8)});
        cpu_context.cpu_regs[0] = r.d0;
        testbus::step();
        // For BFCHG the register itself becomes 0x00AA0000, yet both flag words still describe the
        // old field.
        EXPECT_EQ(cpu_context.flag_n, r.want_n) << std::hex << r.op;
        EXPECT_EQ(cpu_context.flag_not_z, r.want_not_z) << std::hex << r.op;
    }
}
