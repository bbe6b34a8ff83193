// Operand access of the coprocessor: every addressing mode of every access,
// the modes each refuses, and the register steps and stream fetches.
#include "tests/fpu/fixture.h"

#include <string>
#include <vector>

using namespace fputest;
using testbus::peek16;
using testbus::peek32;
using testbus::peek8;
using testbus::poke16;
using testbus::poke32;
using testbus::poke8;

namespace {

// The thirteen mode slots, in the order of the acceptance strings below.
struct Mode {
    const char* name;
    // Mode in bits 3 to 5 and register in bits 0 to 2, as in an opcode: 0x28 is mode 5 with A0,
    // 0x39 is mode 7 register 1.
    int ea;
    std::vector<u16> ext;  // extension words (the immediate's data is added per size)
    u32 address;           // operand address for memory modes; -(A0) subtracts the size
};

// The addresses hold only with the registers of EaAccess::SetUp, A0 = 0x2000 and D1 = 4:
// (d8,A0,D1.L) gives 0x2000 + 8 + 4 = 0x200C. PC-relative modes count from the extension word at
// CODE + 2, so a displacement of 0x100 gives 0x1102. The slot order must match the acceptance
// strings.
const Mode modes[] = {
    {"Dn", 0x02, {}, 0},
    {"An", 0x08, {}, 0},
    {"(A0)", 0x10, {}, 0x2000},
    {"(A0)+", 0x18, {}, 0x2000},
    {"-(A0)", 0x20, {}, 0x2000},
    {"(d16,A0)", 0x28, {0x0010}, 0x2010},
    {"(d8,A0,D1.L)", 0x30, {0x1808}, 0x200C},
    {"abs.W", 0x38, {0x3000}, 0x3000},
    {"abs.L", 0x39, {0x0001, 0x2340}, 0x12340},
    {"(d16,PC)", 0x3A, {0x0100}, CODE + 2 + 0x100},
    {"(d8,PC,D1.L)", 0x3B, {0x1808}, CODE + 2 + 8 + 4},
    {"#imm", 0x3C, {}, 0},
    {"mode 7 reg 5", 0x3D, {}, 0},
};

// The values index `kinds`, and the reads come before the writes so that `k >= W8` picks out the
// writes. Both orders must be kept when a kind is added.
enum Kind { R8, R16, R32, R64, RFPE, RPACK, W8, W16, W32, W64, WFPE, WPACK };

struct KindInfo {
    const char* name;
    u32 size;
    const char* accepts;  // one flag per slot of `modes`
};

// Read a string by slot: 0011111011010 for READ_EA_64 refuses Dn, An, abs.W, (d8,PC,D1.L) and mode
// 7 register 5. WRITE_EA_32 alone takes An.
const KindInfo kinds[] = {
    {"READ_EA_8", 1, "1011111110010"},   {"READ_EA_16", 2, "1011111110010"},    {"READ_EA_32", 4, "1011111111010"},
    {"READ_EA_64", 8, "0011111011010"},  {"READ_EA_FPE", 12, "0011111011110"},  {"READ_EA_PACK", 12, "0011100000100"},
    {"WRITE_EA_8", 1, "1011111011000"},  {"WRITE_EA_16", 2, "1011111011000"},   {"WRITE_EA_32", 4, "1111111011000"},
    {"WRITE_EA_64", 8, "0011111011000"}, {"WRITE_EA_FPE", 12, "0011110010000"}, {"WRITE_EA_PACK", 12, "0011100000000"},
};

// All eight bytes differ, so swapped halves or bytes cannot pass.
const u64 V64 = 0x0123456789ABCDEFull;
const fp80 VFPE{0xC00A, 0x8123456789ABCDEFull};
// 1.5 packed: integer digit 1, fraction digit 5.
const u32 PACKED[3] = {0x00000001, 0x50000000, 0};

// Stream words of an immediate operand. A byte takes a whole word of which only the low half
// counts, hence 0x1280 for 0x80. The extended record has a pad word after its sign and exponent,
// six words in all. Kinds that refuse the immediate mode get an empty list.
std::vector<u16> immediate_words(Kind k) {
    switch (k) {
    case R8: return {0x1280};
    case R16: return {0x8001};
    case R32: return {0x89AB, 0xCDEF};
    case R64: return {0x0123, 0x4567, 0x89AB, 0xCDEF};
    case RFPE: return {0xC00A, 0x0000, 0x8123, 0x4567, 0x89AB, 0xCDEF};
    default: return {};
    }
}

struct EaAccess : Fpu {
    void SetUp() override {
        Fpu::SetUp();
        C.cpu_regs[1] = 4;           // the index register
        // All ones, so a byte or word write that left the upper bits of D2 alone would show.
        C.cpu_regs[2] = 0xFFFFFFFF;  // the data register operand
        C.cpu_regs[8] = 0x2000;      // A0
    }

    // Runs access k in mode m; returns what a read gave (as bits).
    u64 access(Kind k, const Mode& m) {
        const int mode = m.ea >> 3, reg = m.ea & 7;
        u32 given = 0;  // extended records: the caller's (d16,An) address
        std::vector<u16> ext = m.ext;
        // The extended accesses get the finished (d16,An) address as an argument, so no
        // displacement goes into the stream and pc must not move.
        if ((k == RFPE || k == WFPE) && mode == 5) {
            ext.clear();
            given = m.address;
        }
        if (m.ea == 0x3C) ext = immediate_words(k);
        for (size_t i = 0; i < ext.size(); ++i) poke16(CODE + 2 + 2 * static_cast<u32>(i), ext[i]);
        C.pc = CODE + 2;
        switch (k) {
        case R8: return READ_EA_8(m.ea);
        case R16: return READ_EA_16(m.ea);
        case R32: return READ_EA_32(m.ea);
        case R64: return READ_EA_64(m.ea);
        case RFPE: {
            fp80 v = READ_EA_FPE(mode, reg, given);
            // Folds the 80 bits into the 64 that `access` can return; want_read folds its value
            // the same way.
            return v.significand ^ v.sign_exp;
        }
        case RPACK: return std::bit_cast<u64>(dbl(READ_EA_PACK(m.ea)));
        case W8: WRITE_EA_8(m.ea, 0x80); return 0;
        case W16: WRITE_EA_16(m.ea, 0x8001); return 0;
        case W32: WRITE_EA_32(m.ea, 0x89ABCDEF); return 0;
        case W64: WRITE_EA_64(m.ea, V64); return 0;
        case WFPE: WRITE_EA_FPE(mode, reg, VFPE.sign_exp, VFPE.significand, given); return 0;
        case WPACK: WRITE_EA_PACK(m.ea, 17, x(1.5)); return 0;
        }
        return 0;
    }

    // Puts in memory the operand a read should find or, for a write, twelve bytes of 0xEE, enough
    // for the largest operand. The filler lets check_written see bytes that must stay as well as
    // zeros that must be written.
    void place(Kind k, u32 a) {
        switch (k) {
        case R8: poke8(a, 0x80); break;
        case R16: poke16(a, 0x8001); break;
        case R32: poke32(a, 0x89ABCDEF); break;
        case R64: poke32(a, static_cast<u32>(V64 >> 32)), poke32(a + 4, static_cast<u32>(V64)); break;
        case RFPE:
            poke16(a, VFPE.sign_exp), poke16(a + 2, 0xFFFF);  // the pad word is ignored
            poke32(a + 4, static_cast<u32>(VFPE.significand >> 32)), poke32(a + 8, static_cast<u32>(VFPE.significand));
            break;
        case RPACK:
            for (int i = 0; i < 3; ++i) poke32(a + 4 * i, PACKED[i]);
            break;
        default:
            for (u32 i = 0; i < 12; ++i) poke8(a + i, 0xEE);
            break;
        }
    }

    // Bytes and words come back sign-extended to 32 bits and no further: 0x80 reads as 0xFFFFFF80,
    // with zeros above it in the u64.
    u64 want_read(Kind k) const {
        switch (k) {
        case R8: return 0xFFFFFF80;
        case R16: return 0xFFFF8001;
        case R32: return 0x89ABCDEF;
        case R64: return V64;
        case RFPE: return VFPE.significand ^ VFPE.sign_exp;
        case RPACK: return std::bit_cast<u64>(1.5);
        default: return 0;
        }
    }

    // After a byte or word write the next byte must still be the 0xEE from `place`. For the
    // extended record the pad word at offset 2 must have turned from 0xEEEE to 0.
    void check_written(Kind k, u32 a, const char* name) {
        switch (k) {
        case W8:
            EXPECT_EQ(peek8(a), 0x80u) << name;
            EXPECT_EQ(peek8(a + 1), 0xEEu) << name;
            break;
        case W16:
            EXPECT_EQ(peek16(a), 0x8001u) << name;
            EXPECT_EQ(peek8(a + 2), 0xEEu) << name;
            break;
        case W32: EXPECT_EQ(peek32(a), 0x89ABCDEFu) << name; break;
        case W64:
            EXPECT_EQ(peek32(a), 0x01234567u) << name;
            EXPECT_EQ(peek32(a + 4), 0x89ABCDEFu) << name;
            break;
        case WFPE:
            EXPECT_EQ(peek16(a), 0xC00Au) << name;
            EXPECT_EQ(peek16(a + 2), 0u) << name;
            EXPECT_EQ(peek32(a + 4), 0x81234567u) << name;
            EXPECT_EQ(peek32(a + 8), 0x89ABCDEFu) << name;
            break;
        case WPACK:
            for (int i = 0; i < 3; ++i) EXPECT_EQ(peek32(a + 4 * i), PACKED[i]) << name;
            break;
        default: break;
        }
    }
};

TEST_F(EaAccess, EveryAcceptedModeOfEveryAccess) {
    for (int ki = 0; ki < 12; ++ki) {
        const Kind k = static_cast<Kind>(ki);
        const KindInfo& info = kinds[ki];
        const bool write = k >= W8;
        for (int mi = 0; mi < 13; ++mi) {
            if (info.accepts[mi] != '1') continue;
            const Mode& m = modes[mi];
            // The framework runs SetUp once per test, but each combination needs D1, D2 and A0
            // back at their starting values, since earlier ones step or overwrite them.
            SetUp();
            SCOPED_TRACE(std::string(info.name) + " " + m.name);
            const int mode = m.ea >> 3;
            u32 a = m.address;
            // The operand lies one operand size below A0: for READ_EA_64 at 0x2000 - 8 = 0x1FF8.
            if (mode == 4) a -= info.size;
            if (mode >= 2 && m.ea != 0x3C) place(k, a);
            // The nonzero upper bits show that a narrow read takes only the low part and extends
            // its sign.
            if (k == R8) C.cpu_regs[2] = 0x12345680;
            if (k == R16) C.cpu_regs[2] = 0x12348001;
            if (k == R32) C.cpu_regs[2] = 0x89ABCDEF;

            u64 got = access(k, m);
            if (!write) {
                EXPECT_EQ(got, want_read(k));
            }

            // Stream words consumed: the extension words, or the immediate
            // (a byte takes a whole word).
            u32 fetched = 2 * static_cast<u32>(m.ext.size());
            if ((k == RFPE || k == WFPE) && mode == 5) fetched = 0;
            if (m.ea == 0x3C) fetched = 2 * static_cast<u32>(immediate_words(k).size());
            EXPECT_EQ(C.pc, CODE + 2 + fetched);

            // Register steps by the operand size, no byte rule.
            u32 a0 = 0x2000;
            if (mode == 3) a0 += info.size;
            if (mode == 4) a0 -= info.size;
            // A write to An replaces A0 itself, so the step check would compare the wrong thing;
            // the loaded value is checked further down.
            if (!(write && mode == 1)) {
                EXPECT_EQ(C.cpu_regs[8], a0);
            }

            if (write && mode >= 2) check_written(k, a, m.name);
            if (write && mode == 0) {
                // Dn receives the whole value, zero-extended.
                const u32 want = k == W8 ? 0x80 : k == W16 ? 0x8001 : 0x89ABCDEF;
                EXPECT_EQ(C.cpu_regs[2], want);
            }
            if (write && mode == 1) {
                EXPECT_EQ(C.cpu_regs[8], 0x89ABCDEFu);
            }
        }
    }
}

using EaAccessDeathTest = EaAccess;

// Each refusal must print its message and exit with status 1. EXPECT_EXIT runs the access in a
// child process, so the loop goes on and no register change comes back. The address is 00001002
// throughout because a refused mode stops before it fetches an extension word.
TEST_F(EaAccessDeathTest, EveryRefusedModeOfEveryAccess) {
    for (int ki = 0; ki < 12; ++ki) {
        const Kind k = static_cast<Kind>(ki);
        const KindInfo& info = kinds[ki];
        for (int mi = 0; mi < 13; ++mi) {
            if (info.accepts[mi] == '1') continue;
            const Mode& m = modes[mi];
            const int mode = m.ea >> 3, reg = m.ea & 7;
            char msg[160];
            const char* tail = "";
            char data[40] = "";
            if (k == W64) tail = ", data 0123456789ABCDEF";
            // Byte and word writes report their data only when An is refused, as eight digits:
            // 0x80 prints as 00000080. WRITE_EA_64 reports it for every refused mode.
            if ((k == W8 || k == W16) && mode == 1) {
                std::snprintf(data, sizeof data, ", data %08X", k == W8 ? 0x80 : 0x8001);
                tail = data;
            }
            if (k == RFPE || k == WFPE || k == RPACK || k == WPACK) tail = ",";
            std::snprintf(msg, sizeof msg, "^M68kFPU: %s: unhandled mode %d, reg %d%s at 00001002\n$", info.name, mode,
                          reg, tail);
            EXPECT_EXIT(access(k, m), ::testing::ExitedWithCode(1), msg) << info.name << " " << m.name;
        }
    }
}

// ---------------------------------------------------------------------------
// Particular rules

TEST_F(EaAccess, ByteFromA7PostincrementStepsByOne) {
    // 0x1F is mode 3 with register 7. A byte moves A7 by one, 0x3000 to 0x3001, and the
    // predecrement write brings it back.
    C.cpu_regs[15] = 0x3000;
    poke8(0x3000, 0x7F);
    C.pc = CODE + 2;
    EXPECT_EQ(READ_EA_8(0x1F), 0x7Fu);
    EXPECT_EQ(C.cpu_regs[15], 0x3001u);
    WRITE_EA_8(0x27, 0x11);  // -(A7)
    EXPECT_EQ(C.cpu_regs[15], 0x3000u);
    EXPECT_EQ(peek8(0x3000), 0x11u);
}

// The word 0x8000 becomes 0xFFFF8000 on the 68020, and the 24-bit bus cuts that to 0x00FF8000. The
// last log entry is taken because the operand access comes after the fetch of the address word.
TEST_F(EaAccess, AbsoluteWordIsSignExtendedThenMasked) {
    at_operand({0x8000});
    testbus::logging = true;
    READ_EA_32(0x38);
    EXPECT_EQ(testbus::log.back().address, 0xFFFF8000u);
    testbus::boot(CPU_TYPE_68EC020, 0x8000, CODE);  // 24-bit bus
    at_operand({0x8000});
    testbus::logging = true;
    READ_EA_16(0x38);
    EXPECT_EQ(testbus::log.back().address, 0x00FF8000u);
}

TEST_F(EaAccess, FullFormatIndexWordIsChargedLikeTheInterpreters) {
    // Base and index suppressed, long base displacement: the address is the
    // displacement alone, at the price of index_ea_cycles.
    poke32(0x3000, 0xCAFEF00D);
    // The index word and a two-word displacement are three words, so pc ends at CODE + 2 + 6.
    at_operand({0x01F0, 0x0000, 0x3000});
    cycles_left = 100;
    EXPECT_EQ(READ_EA_32(0x30), 0xCAFEF00Du);
    EXPECT_EQ(cycles_left, 100 - index_ea_cycles[0x30]);
    EXPECT_EQ(C.pc, CODE + 8);
}

// A read skips the pad word at 0x2002 and makes three accesses, while a write stores it as a
// separate zero word and makes four. Comparing whole logs pins both the order and the access
// widths.
TEST_F(EaAccess, ExtendedRecordAccessOrder) {
    C.cpu_regs[8] = 0x2000;
    place(RFPE, 0x2000);
    C.pc = CODE + 2;
    testbus::logging = true;
    READ_EA_FPE(2, 0, 0);
    const std::vector<testbus::access> want{
        {'r', 2, 0x2000, 0xC00A}, {'r', 4, 0x2004, 0x81234567}, {'r', 4, 0x2008, 0x89ABCDEF}};
    EXPECT_EQ(testbus::log, want);
    testbus::log.clear();
    WRITE_EA_FPE(2, 0, 0x3FFF, 0x8000000000000001ull, 0);
    const std::vector<testbus::access> wrote{
        {'w', 2, 0x2000, 0x3FFF}, {'w', 2, 0x2002, 0}, {'w', 4, 0x2004, 0x80000000}, {'w', 4, 0x2008, 0x00000001}};
    EXPECT_EQ(testbus::log, wrote);
}

TEST_F(EaAccess, LongImmediateAndAbsoluteLong) {
    // Both words count, high word first, so pc moves by four to CODE + 6.
    at_operand({0x1234, 0x5678});
    EXPECT_EQ(READ_EA_32(0x3C), 0x12345678u);
    EXPECT_EQ(C.pc, CODE + 6);
    poke32(0x00123450, 0xA5A5A5A5);
    at_operand({0x0012, 0x3450});  // high word first
    EXPECT_EQ(READ_EA_32(0x39), 0xA5A5A5A5u);
}

}  // namespace
