// Entry points, model handling, readers and the validity check.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "dasm_test_support.h"

namespace {

using dasm_test::from_words;
using dasm_test::memory;

// Checks the disassembler's entry points from two sources: the emulated memory shared through
// dasm_test::memory, and caller-supplied byte buffers. Tests that use the memory clear it first
// and then place words at fixed addresses, so one test's words do not reach the next. Buffer tests
// go through dasm_from_bytes, directly or by way of from_words, and look at both the text and the
// returned length. Separate tables cover the signed hex helpers and the answers of dasm_is_valid
// per model type.
TEST(dasm_engine, UnacceptedModelTypesWriteNothing) {
    memory::clear();
    memory::put_words(0x1000, {0x4E71});
    const u8 nop[2] = {0x4E, 0x71};
    for (int type : {0, 10, 11, -1, 1000}) {
        SCOPED_TRACE(type);
        char text[100];
        // The fill character shows that a refused call leaves the caller's buffer alone, without
        // even storing a terminator.
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(dasm_instruction(text, 0x1000, type), 0u);
        EXPECT_EQ(text[0], '#');
        EXPECT_EQ(dasm_from_bytes(text, 0x1000, nop, 2, type), 0u);
        EXPECT_EQ(text[0], '#');
        EXPECT_STREQ(dasm_quick(0x1000, type), "");
    }
    // The same address decodes for type 1, so the empty texts above come from the model type and
    // not from the memory contents.
    EXPECT_STREQ(dasm_quick(0x1000, 1), "nop");
}

// dasm_instruction writes to the caller's buffer and must leave the text behind first intact.
// After the second dasm_quick call first is no longer looked at, since its text need not survive
// that.
TEST(dasm_engine, QuickTextLastsUntilTheNextQuickCall) {
    memory::clear();
    memory::put_words(0x1000, {0x4E71, 0x4E75});
    const char* first = dasm_quick(0x1000, 1);
    char other[100];
    dasm_instruction(other, 0x1002, 1);
    EXPECT_STREQ(first, "nop");
    EXPECT_STREQ(dasm_quick(0x1002, 1), "rts");
}

// The 68EC020 sees a 24-bit bus, the 68020 a 32-bit one.
TEST(dasm_engine, MemoryReadsUseTheModelsAddressMask) {
    memory::clear();
    // 0xFF001000 cut to 24 bits is 0x001000, so nop or rts tells which of the two addresses was
    // read.
    memory::put_words(0x00001000, {0x4E71});
    memory::put_words(0xFF001000, {0x4E75});
    // The immediate operand checks that extension words go through the same mask as the opcode
    // word.
    memory::put_words(0x00002000, {0x203C, 0x1234, 0x5678});
    memory::put_words(0xFF002000, {0x203C, 0xAAAA, 0xBBBB});
    EXPECT_STREQ(dasm_quick(0xFF001000, 1), "nop");
    EXPECT_STREQ(dasm_quick(0xFF001000, 3), "nop");
    EXPECT_STREQ(dasm_quick(0xFF001000, 4), "rts");
    EXPECT_STREQ(dasm_quick(0xFF002000, 3), "move.l  #$12345678, D0");
    EXPECT_STREQ(dasm_quick(0xFF002000, 9), "move.l  #$aaaabbbb, D0");
}

// The value is first cut to the helper's width, and then its top bit decides the sign. In 8 bits
// 0xFF is -1 and prints "-$1", while 0x1200 keeps only 0x00 and prints "$0". The lowest value of
// each width, such as 0x80, prints its own bits as the magnitude.
TEST(dasm_engine, SignedHexTexts) {
    struct {
        const char* (*fn)(u32);
        u32 v;
        const char* want;
    } cases[] = {
        {dasm_signed_hex8, 0x7F, "$7f"},
        {dasm_signed_hex8, 0x80, "-$80"},
        {dasm_signed_hex8, 0xFF, "-$1"},
        {dasm_signed_hex8, 0x1200, "$0"},
        {dasm_signed_hex16, 0x8000, "-$8000"},
        {dasm_signed_hex16, 0xFFFF, "-$1"},
        {dasm_signed_hex16, 0x7FFF, "$7fff"},
        {dasm_signed_hex16, 0x12345, "$2345"},
        {dasm_signed_hex32, 0x80000000u, "-$80000000"},
        {dasm_signed_hex32, 0xFFFFFFFFu, "-$1"},
        {dasm_signed_hex32, 0x7FFFFFFF, "$7fffffff"},
        {dasm_signed_hex32, 0, "$0"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.fn(c.v), c.want) << std::hex << c.v;
}

TEST(dasm_engine, ValidityByModelType) {
    struct {
        u32 opcode;
        const char* types;  // "1" at index t when valid for type t, types 0-11
    } cases[] = {
        {0x4E71, "111111111111"}, {0x14E71, "111111111111"},  // only the low 16 bits count
        {0x4AFC, "000000000000"}, {0x4AFD, "000000000000"},   // no row
        {0xA000, "111111111111"}, {0x4E7A, "101111111111"},   // MOVEC: 68010 on
        {0x0C3A, "100111111111"},                             // CMPI (d16,PC): counted as 68020 for validity
        {0xE8C0, "100111111111"},                             // BFTST
        {0x06D0, "000110000000"},                             // CALLM
        {0x06C0, "000110000000"},                             // RTM
        {0xF620, "100000011111"},                             // MOVE16
        {0xF4D8, "100000011111"},                             // CINVA
        {0xF508, "100000000011"},                             // PFLUSH
        {0xF250, "100000000011"},                             // cpScc
        {0xF628, "100000000011"},                             // cpGEN
        {0xF200, "111111111111"},                             // floating-point general, whatever its own filter says
        {0xF010, "111111111111"},                             // memory-management general
    };
    // The digit becomes the number 0 or 1, so dasm_is_valid has to return exactly 1 for a valid
    // opcode; another nonzero value would fail.
    for (const auto& c : cases)
        for (int t = 0; t < 12; ++t)
            EXPECT_EQ(dasm_is_valid(c.opcode, t), c.types[t] - '0')
                << std::hex << c.opcode << std::dec << " type " << t;
}

// Given only the opcode word, every instruction reads as if the missing
// words were zero, reports the length it needs, and reads nothing past the
// two bytes (the address sanitizer watches the heap buffer).
TEST(dasm_engine, ByteBufferIsNeverReadPastItsEnd) {
    // Only the first two bytes change in the loop, so this buffer supplies the explicit zero words
    // that the short read is compared with.
    u8 padded[22] = {};
    for (u32 op = 0; op < 0x10000; ++op) {
        std::unique_ptr<u8[]> two(new u8[2]);
        two[0] = padded[0] = static_cast<u8>(op >> 8);
        two[1] = padded[1] = static_cast<u8>(op);
        char short_text[100], full_text[100];
        u32 short_len = dasm_from_bytes(short_text, 0x2000, two.get(), 2, 4);
        u32 full_len = dasm_from_bytes(full_text, 0x2000, padded, sizeof padded, 4);
        ASSERT_EQ(short_len, full_len) << std::hex << op;
        ASSERT_STREQ(short_text, full_text) << std::hex << op;
    }
}

TEST(dasm_engine, ShortBuffersReportTheLengthTheyLack) {
    const u8 bytes[] = {0x30, 0x3C, 0x12, 0x34};
    char text[100];
    EXPECT_EQ(dasm_from_bytes(text, 0x1000, bytes, 4, 1), 4u);
    EXPECT_STREQ(text, "move.w  #$1234, D0");
    EXPECT_EQ(dasm_from_bytes(text, 0x1000, bytes, 3, 1), 4u);
    EXPECT_STREQ(text, "move.w  #$1200, D0");
    EXPECT_EQ(dasm_from_bytes(text, 0x1000, bytes, 2, 1), 4u);
    EXPECT_STREQ(text, "move.w  #$0, D0");
    // A lone 0x30 becomes the opcode 0x3000, a register move without extension words, hence length
    // 2.
    EXPECT_EQ(dasm_from_bytes(text, 0x1000, bytes, 1, 1), 2u);
    EXPECT_STREQ(text, "move.w  D0, D0");
    // With no bytes the opcode is 0x0000, whose immediate word makes the length 4. The null
    // pointer goes with size 0.
    EXPECT_EQ(dasm_from_bytes(text, 0x1000, nullptr, 0, 1), 4u);
    EXPECT_STREQ(text, "ori.b   #$0, D0");
}

TEST(dasm_engine, ByteBufferStandsForItsAddressAndLeavesMemoryAlone) {
    memory::clear();
    memory::put_words(0x1000, {0x4E75});
    // The last word of the address space, then the first: offsets wrap with it.
    EXPECT_EQ(from_words({0x303C, 0x1234}, 4, 0xFFFFFFFE).text, "move.w  #$1234, D0");
    // The branch base is the address plus 2, which wraps to 0; adding the displacement of -2 gives
    // $fffffffe again.
    EXPECT_EQ(from_words({0x6000, 0xFFFE}, 4, 0xFFFFFFFE).text, "bra     $fffffffe");
    EXPECT_EQ(from_words({0x6000, 0xFFFE}, 1, 0x2000).text, "bra     $2000");
    // This has to come before dasm_quick, which does read memory. The last check shows that the
    // counter moves at all, so the zero here means something.
    EXPECT_EQ(memory::reads, 0);
    EXPECT_STREQ(dasm_quick(0x1000, 1), "rts");
    EXPECT_GT(memory::reads, 0);
}

TEST(dasm_engine, CommentBelongsToOneLineOnly) {
    // The base is the extension word's address, 0x1002, and adding 0x10 gives $1012. The order
    // matters: the nop follows a line with a comment, so a leftover comment would show up in its
    // text.
    EXPECT_EQ(from_words({0x303A, 0x0010}, 1).text, "move.w  ($10,PC), D0; ($1012)");
    EXPECT_EQ(from_words({0x4E71}, 1).text, "nop");
}

}  // namespace
