// Exact lines for instruction and extension words, read both from a byte
// buffer of exactly the instruction's size and from memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dasm_test_support.h"

namespace {

// Pins the exact text and byte length the disassembler gives for chosen instruction words. A table
// row names a processor model, the words, the expected line and, where needed, the length; check()
// decodes each row twice, through dasm_test::from_words and dasm_test::from_memory, and holds both
// results to the same expectation. The tests are such tables grouped by subject, so a change in
// spacing, letter case, the sign of a number or the notes after a semicolon shows as a failing
// row. A failed comparison does not stop the rows after it.
struct golden {
    int type;
    // The instruction word comes first, then its extension words in stream order. The list may run
    // past what the model consumes, and then length has to be given.
    std::vector<u16> words;
    const char* text;
    // Counted in bytes. The 68000 row {0x4E7B, 0x0801} holds two words but expects 2, because an
    // illegal word is written as data and the word after it is left for the next line.
    u32 length;  // 0: all the words
    // Targets in the expected text follow from this value, and no table overrides it. A
    // displacement in the first extension word counts from 0x1002, so 0x0010 there gives $1012.
    u32 address = 0x1000;
};

// Builds the row's name for failure messages: {0x4A6D, 0xFFFC} becomes "4a6d fffc ". The trailing
// space is kept on purpose, as check() appends "type " directly to it.
std::string hex_words(const std::vector<u16>& w) {
    std::string s;
    // Four hexadecimal digits, a space and the terminator take 6 bytes, and a u16 can never need
    // more digits than that.
    char b[8];
    for (u16 x : w) {
        std::snprintf(b, sizeof b, "%04x ", x);
        s += b;
    }
    return s;
}

// Uses EXPECT rather than ASSERT, so one run reports all the wrong rows of a table, and a mismatch
// in text does not hide one in length.
void check(const std::vector<golden>& table) {
    for (const golden& g : table) {
        // Failures are raised from the same few lines below whatever the row, so without this
        // trace nothing would tell which row failed. It lasts for one pass of the loop.
        SCOPED_TRACE(hex_words(g.words) + "type " + std::to_string(g.type));
        // Two bytes to a word: {0x4A71, 0x1920, 0x0010} must report 6. With length 0 a row
        // therefore also demands that the decoder use up all its words, no fewer and no more.
        u32 want_len = g.length ? g.length : static_cast<u32>(g.words.size() * 2);
        dasm_test::line b = dasm_test::from_words(g.words, g.type, g.address);
        EXPECT_EQ(b.text, g.text);
        EXPECT_EQ(b.length, want_len);
        // The same words again by the other way of reading. Comparing both with the table, not
        // with each other, shows which of the two paths went wrong.
        dasm_test::line m = dasm_test::from_memory(g.words, g.type, g.address);
        EXPECT_EQ(m.text, g.text);
        EXPECT_EQ(m.length, want_len);
    }
}

// These are the disassembler's own type numbers, passed through unchanged, so they have to follow
// its numbering. The round-trip test uses 1, 4 and 9 for the same models.
constexpr int M68000 = 1, M68010 = 2, M68EC020 = 3, M68020 = 4, M68EC030 = 5, M68030 = 6, M68040 = 9;

// In a brief index word bit 15 picks an address register, bits 14-12 its number, bit 11 the long
// size, bits 10-9 the scale and the low byte a signed displacement. So 0x3A10 is D3.l*2 with $10,
// 0xA000 is A2.w with a zero displacement that is not written, and 0x0080 is D0.w with -$80.
TEST(dasm_golden, AddressingModes) {
    // Bit 8 set makes the full format: bit 7 drops the base, bit 6 the index, bits 5-4 size the
    // base displacement and the low three bits choose the indirection. 0x1922 and 0x1926 differ
    // only in the selector, 2 against 6, which moves D1.l from inside the brackets to outside.
    // 0x01D0 drops both registers, which leaves (0,ZA1). A byte immediate is the low half of its
    // word, so 0x12FF reads as #$ff.
    check({
        {M68000, {0x4A43}, "tst.w   D3", 0},
        {M68000, {0x3049}, "movea.w A1, A0", 0},
        {M68000, {0x4A52}, "tst.w   (A2)", 0},
        {M68000, {0x4A5B}, "tst.w   (A3)+", 0},
        {M68000, {0x4A64}, "tst.w   -(A4)", 0},
        {M68000, {0x4A6D, 0xFFFC}, "tst.w   (-$4,A5)", 0},
        {M68000, {0x4A6D, 0x8000}, "tst.w   (-$8000,A5)", 0},
        // Brief index words: displacement, scale, address-register index.
        {M68020, {0x4A76, 0x3A10}, "tst.w   ($10,A6,D3.l*2)", 0},
        {M68000, {0x4A76, 0xA000}, "tst.w   (A6,A2.w)", 0},
        {M68000, {0x4A70, 0x0080}, "tst.w   (-$80,A0,D0.w)", 0},
        // Full-format index words (the 68000 and 68010 read them as brief words).
        {M68020, {0x4A71, 0x1920, 0x0010}, "tst.w   ($10,A1,D1.l)", 0},
        {M68020, {0x4A71, 0x1922, 0x0010, 0x0004}, "tst.w   ([$10,A1,D1.l],$4)", 0},
        {M68020, {0x4A71, 0x1926, 0x0010, 0x0004}, "tst.w   ([$10,A1],D1.l,$4)", 0},
        {M68020, {0x4A71, 0x1F33, 0x8000, 0x0000, 0xFFFF, 0xFFFF}, "tst.w   ([-$80000000,A1,D1.l*8],-$1)", 0},
        {M68020, {0x4A71, 0x01E1, 0x1234}, "tst.w   ([$1234])", 0},
        {M68020, {0x4A71, 0x1995}, "tst.w   ([0],D1.l)", 0},
        {M68020, {0x4A71, 0x01D0}, "tst.w   (0,ZA1)", 0},
        {M68020, {0x4A71, 0x1920, 0x0000}, "tst.w   (A1,D1.l)", 0},
        {M68020, {0x303B, 0x0170, 0x0001, 0x2345}, "move.w  ($12345,PC), D0", 0},
        {M68000, {0x303B, 0x10FE}, "move.w  (-$2,PC,D1.w), D0", 0},
        {M68000, {0x3038, 0x8000}, "move.w  $8000.w, D0", 0},
        {M68000, {0x3039, 0x0012, 0x3456}, "move.w  $123456.l, D0", 0},
        {M68000, {0x303A, 0x0010}, "move.w  ($10,PC), D0; ($1012)", 0},
        {M68000, {0x303A, 0xFFFE}, "move.w  (-$2,PC), D0; ($1000)", 0},
        {M68000, {0x103C, 0x12FF}, "move.b  #$ff, D0", 0},
        {M68000, {0x303C, 0x1234}, "move.w  #$1234, D0", 0},
        {M68000, {0x203C, 0xDEAD, 0xBEEF}, "move.l  #$deadbeef, D0", 0},
        // Mode 7 with register 5-7 in a row without an EA test.
        {M68000, {0xF03D, 0x4000}, "pmove  INVALID 3d, tc", 0},
        // Source words before destination words.
        {M68000, {0x33FC, 0x1234, 0x0000, 0x5678}, "move.w  #$1234, $5678.l", 0},
        {M68000, {0x2368, 0x0004, 0x0008}, "move.l  ($4,A0), ($8,A1)", 0},
        {M68000, {0x0C79, 0x8000, 0x0001, 0x0000}, "cmpi.w  #-$8000, $10000.l", 0},
    });
}

// Branch displacements count from the word after the instruction word: 0x6002 goes to $1004,
// 0x61FE (-2) to $1000, and 0x6700 with 0x0100 to $1102. For DBcc that is also the address of the
// displacement word, so 0xFFFA gives $1002 - 6 = $ffc. BTST has an immediate word before its
// displacement, so there the PC base is $1004 and 0x0010 gives $1014.
TEST(dasm_golden, Instructions68000) {
    // MOVEM masks run from D0 at bit 0 to A7 at bit 15, but the other way round for -(An): 0x4000
    // is D1 in the -(A0) row, while 0x0306 is D1-D2/A0-A1 in the (A0) row. A count field of 0
    // means 8, as in 0xE108 and 0x5048. Immediates of CMPI, ADDI and SUBI are written signed,
    // those of ORI, ANDI and EORI unsigned, so 0x00FF is #-$1 in one row and #$ff in another.
    check({
        {M68000, {0x4E71}, "nop", 0},
        {M68000, {0x4E70}, "reset", 0},
        {M68000, {0x4E73}, "rte", 0},
        {M68000, {0x4E75}, "rts", 0},
        {M68000, {0x4E76}, "trapv", 0},
        {M68000, {0x4E77}, "rtr", 0},
        {M68000, {0x4AFC}, "dc.w $4afc; ILLEGAL", 0},
        {M68000, {0xA123}, "dc.w    $a123; opcode 1010", 0},
        {M68000, {0xF180}, "dc.w    $f180; opcode 1111", 0},
        {M68040, {0xF1C0}, "dc.w    $f1c0; opcode 1111", 0},
        {M68000, {0x7080}, "moveq   #-$80, D0", 0},
        {M68000, {0x70FF}, "moveq   #-$1, D0", 0},
        {M68000, {0x727F}, "moveq   #$7f, D1", 0},
        {M68000, {0xE508}, "lsl.b   #2, D0", 0},
        {M68000, {0xE108}, "lsl.b   #8, D0", 0},
        {M68000, {0xE262}, "asr.w   D1, D2", 0},
        {M68000, {0xE39F}, "rol.l   #1, D7", 0},
        {M68000, {0xE5D0}, "roxl.w  (A0)", 0},
        {M68000, {0x0C00, 0x00FF}, "cmpi.b  #-$1, D0", 0},
        {M68000, {0x0000, 0x00FF}, "ori.b   #$ff, D0", 0},
        {M68000, {0x0680, 0x8000, 0x0000}, "addi.l  #-$80000000, D0", 0},
        {M68000, {0x0440, 0x8000}, "subi.w  #-$8000, D0", 0},
        {M68000, {0x0A80, 0x8000, 0x0000}, "eori.l  #$80000000, D0", 0},
        {M68000, {0x0810, 0x0007}, "btst    #$7, (A0)", 0},
        {M68000, {0x083A, 0x0001, 0x0010}, "btst    #$1, ($10,PC); ($1014)", 0},
        {M68000, {0x03C0}, "bset    D1, D0", 0},
        {M68000, {0x003C, 0x001F}, "ori     #$1f, CCR", 0},
        {M68000, {0x027C, 0xF8FF}, "andi    #$f8ff, SR", 0},
        {M68000, {0x48E7, 0xFFFE}, "movem.l D0-D7/A0-A6, -(A7)", 0},
        {M68000, {0x4CDF, 0x7FFF}, "movem.l (A7)+, D0-D7/A0-A6", 0},
        {M68000, {0x4890, 0x0306}, "movem.w D1-D2/A0-A1, (A0)", 0},
        {M68000, {0x4890, 0x8001}, "movem.w D0/A7, (A0)", 0},
        {M68000, {0x48A0, 0x4000}, "movem.w D1, -(A0)", 0},
        {M68000, {0x4890, 0x0000}, "movem.w #$0, (A0)", 0},
        {M68000, {0x4CB8, 0x0101, 0x0100}, "movem.w $100.w, D0/A0", 0},
        {M68000, {0x6002}, "bra     $1004", 0},
        {M68000, {0x6202}, "bhi     $1004", 0},
        {M68000, {0x61FE}, "bsr     $1000", 0},
        {M68000, {0x6000, 0xFFFE}, "bra     $1000", 0},
        {M68000, {0x6700, 0x0100}, "beq     $1102", 0},
        {M68000, {0x51C8, 0xFFFE}, "dbra    D0, $1000", 0},
        {M68000, {0x50C8, 0x0000}, "dbt     D0, $1002", 0},
        {M68000, {0x56CB, 0xFFFA}, "dbne    D3, $ffc", 0},
        {M68000, {0x57D0}, "seq     (A0)", 0},
        {M68000, {0x51C0}, "sf      D0", 0},
        {M68000, {0x0188, 0x0010}, "movep.w D0, ($10,A0)", 0},
        {M68000, {0x0188, 0xFFFE}, "movep.w D0, (-$2,A0)", 0},
        {M68000, {0x0549, 0xFFFE}, "movep.l (-$2,A1), D2", 0},
        {M68000, {0x44FC, 0x0012}, "move    #$12, CCR", 0},
        {M68000, {0x46FC, 0x2700}, "move    #$2700, SR", 0},
        {M68000, {0x40C0}, "move    SR, D0", 0},
        {M68000, {0x4E68}, "move    USP, A0", 0},
        {M68000, {0x4E61}, "move    A1, USP", 0},
        {M68000, {0x4E4F}, "trap    #$f", 0},
        {M68000, {0x4E72, 0x2700}, "stop    #$2700", 0},
        {M68000, {0x4E56, 0xFFF8}, "link    A6, #-$8", 0},
        {M68000, {0x4E5E}, "unlk    A6", 0},
        {M68000, {0x4843}, "swap    D3", 0},
        {M68000, {0x48C2}, "ext.l   D2", 0},
        {M68000, {0xD310}, "add.b   D1, (A0)", 0},
        {M68000, {0xD5CB}, "adda.l  A3, A2", 0},
        {M68000, {0x5048}, "addq.w  #8, A0", 0},
        {M68000, {0x5380}, "subq.l  #1, D0", 0},
        {M68000, {0xD549}, "addx.w  -(A1), -(A2)", 0},
        {M68000, {0xC501}, "abcd    D1, D2", 0},
        {M68000, {0xC38A}, "exg     D1, A2", 0},
        {M68000, {0xB388}, "cmpm.l  (A0)+, (A1)+", 0},
        {M68000, {0xC0C1}, "mulu.w  D1, D0", 0},
        {M68000, {0x41BC, 0x0064}, "chk.w   #$64, D0", 0},
        {M68000, {0x42A7}, "clr.l   -(A7)", 0},
        {M68000, {0x4AD0}, "tas     (A0)", 0},
        {M68000, {0x4850}, "pea     (A0)", 0},
        {M68000, {0x43FA, 0x0010}, "lea     ($10,PC), A1; ($1012)", 0},
        {M68000, {0x4EB8, 0x1234}, "jsr     $1234.w", 0},
        {M68000, {0x12C0}, "move.b  D0, (A1)+", 0},
    });
}

// The same words are listed for a model that has the instruction and for one that lacks it, so
// widening a model check by mistake breaks a row. 0x49C0 is extb.l on the 68EC020 and illegal on
// the 68000, and CALLM is accepted on the 68EC020 but refused on the 68EC030. A refused
// instruction has length 2 even when extension words follow. The spaces after a mnemonic are part
// of the expectation and differ between forms: movec takes one, rtd is padded.
TEST(dasm_golden, Additions68010To68040) {
    // Bit-field words hold the offset in bits 10-6 and the width in bits 4-0, where a width of 0
    // means 32: 0x0108 is {4:8} and 0x0000 is {0:32}. Bits 11 and 5 turn them into register
    // numbers, so 0x3862 is {D1:D2} with D3 as destination. For the long divide, 0x1001 names one
    // register for quotient and remainder, 0x1002 names two and becomes divul.l, and bit 10 in
    // 0x1402 selects the 64-bit dividend, written divu.l.
    check({
        {M68010, {0x4E7B, 0x0801}, "movec D0, VBR; (1+)", 0},
        {M68000, {0x4E7B, 0x0801}, "dc.w $4e7b; ILLEGAL", 2},
        {M68010, {0x4E7A, 0x1123}, "movec $123, D1; (?)", 0},
        {M68020, {0x4E7A, 0x0002}, "movec CACR, D0; (2+)", 0},
        {M68020, {0x4E7B, 0x8802}, "movec A0, CAAR; (2,3)", 0},
        {M68010, {0x484F}, "bkpt #7; (1+)", 0},
        {M68010, {0x42C0}, "move    CCR, D0; (1+)", 0},
        {M68000, {0x42C0}, "dc.w $42c0; ILLEGAL", 0},
        {M68010, {0x4E74, 0xFFFC}, "rtd     #-$4; (1+)", 0},
        {M68010, {0x0E90, 0x9800}, "moves.l A1, (A0); (1+)", 0},
        {M68010, {0x0E10, 0x2000}, "moves.b (A0), D2; (1+)", 0},
        {M68010, {0x0C3A, 0x0005, 0x0010}, "cmpi.b  #$5, ($10,PC); (2+); ($1014)", 0},
        {M68010, {0x0C7B, 0x1234, 0x0004}, "cmpi.w  #$1234, ($4,PC,D0.w); (2+)", 0},
        {M68010, {0x0CBA, 0xFFFF, 0xFFFF, 0x0002}, "cmpi.l  #-$1, ($2,PC); (2+); ($1008)", 0},
        {M68000, {0x0C3A, 0x0005, 0x0010}, "dc.w $0c3a; ILLEGAL", 2},
        {M68000, {0x49C0}, "dc.w $49c0; ILLEGAL", 0},
        {M68EC020, {0x49C0}, "extb.l  D0; (2+)", 0},
        {M68020, {0x66FF, 0x0000, 0x0100}, "bne     $1102; (2+)", 0},
        {M68020, {0x60FF, 0xFFFF, 0xFFFE}, "bra     $1000; (2+)", 0},
        {M68020, {0x61FF, 0x0000, 0x0010}, "bsr     $1012; (2+)", 0},
        {M68010, {0x60FF, 0x0000, 0x0010}, "dc.w $60ff; ILLEGAL", 2},
        {M68020, {0x57FC}, "trapeq; (2+)", 0},
        {M68020, {0x50FC}, "trapt ; (2+)", 0},
        {M68020, {0x51FA, 0x1234}, "trapf   #$1234; (2+)", 0},
        {M68020, {0x56FB, 0x1234, 0x5678}, "trapne  #$12345678; (2+)", 0},
        {M68020, {0x480E, 0xFFFF, 0xFFF0}, "link    A6, #-$10; (2+)", 0},
        {M68020, {0x4310}, "chk.l   (A0), D1; (2+)", 0},
        {M68020, {0x8541, 0x3030}, "pack    D1, D2, #$3030; (2+)", 0},
        {M68020, {0x8388, 0x0000}, "unpk    -(A0), -(A1), #$0; (2+)", 0},
        {M68EC020, {0x06D0, 0x0004}, "callm   #$4, (A0); (2)", 0},
        {M68EC030, {0x06D0, 0x0004}, "dc.w $06d0; ILLEGAL", 2},
        {M68EC020, {0x06C0}, "rtm     D0; (2+)", 0},
        {M68020, {0x06CB}, "rtm     A3; (2+)", 0},
        {M68020, {0x4A48}, "tst.w   A0; (2+)", 0},
        {M68000, {0x4A48}, "dc.w $4a48; ILLEGAL", 0},
        {M68020, {0x4A3C, 0x00FF}, "tst.b   #$ff; (2+)", 0},
        {M68020, {0x4ABA, 0x0010}, "tst.l   ($10,PC); (2+); ($1012)", 0},
        {M68020, {0x0CD0, 0x0081}, "cas.w   D1, D2, (A0); (2+)", 0},
        {M68020, {0x0EFC, 0x8001, 0x9002}, "cas2.l  D1:D2, D0:D0, (A0):(A1); (2+)", 0},
        {M68020, {0x0CFC, 0x8080, 0x40C1}, "cas2.w  D0:D1, D2:D3, (A0):(D4); (2+)", 0},
        {M68020, {0x04D0, 0x3800}, "chk2.l  (A0), D3; (2+)", 0},
        {M68020, {0x00D1, 0xA000}, "cmp2.b  (A1), A2; (2+)", 0},
        {M68020, {0x4C01, 0x3C02}, "muls.l D1, D2:D3; (2+)", 0},
        {M68020, {0x4C3C, 0x1000, 0x0000, 0x0010}, "mulu.l  #$10, D1; (2+)", 0},
        {M68020, {0x4C40, 0x1001}, "divu.l  D0, D1; (2+)", 0},
        {M68020, {0x4C40, 0x1002}, "divul.l D0, D2:D1; (2+)", 0},
        {M68020, {0x4C40, 0x1402}, "divu.l  D0, D2:D1; (2+)", 0},
        {M68020, {0xE8C0, 0x0108}, "bftst   D0 {4:8}; (2+)", 0},
        {M68020, {0xE8C0, 0x0000}, "bftst   D0 {0:32}; (2+)", 0},
        {M68020, {0xE9D0, 0x3862}, "bfextu  (A0) {D1:D2}, D3; (2+)", 0},
        {M68020, {0xEFC0, 0x47C1}, "bfins   D4, D0 {31:1}; (2+)", 0},
        {M68020, {0xEED0, 0x0000}, "bfset   (A0) {0:32}; (2+)", 0},
        {M68020, {0xEDC1, 0x5083}, "bfffo   D1 {2:3}, D5; (2+)", 0},
        {M68020, {0xEAD1, 0x0885}, "bfchg   (A1) {D2:5}; (2+)", 0},
        {M68020, {0xEBC0, 0x7042}, "bfexts  D0 {1:2}, D7; (2+)", 0},
        {M68020, {0xECF8, 0x0008, 0x1234}, "bfclr   $1234.w {0:8}; (2+)", 0},
        {M68010, {0xE8C0, 0x0108}, "dc.w $e8c0; ILLEGAL", 2},
        {M68040, {0xF620, 0x9000}, "move16  (A0)+, (A1)+; (4)", 0},
        {M68020, {0xF620, 0x9000}, "dc.w    $f620; opcode 1111", 2},
        {M68040, {0xF608, 0x0001, 0x0000}, "move16  #$10000, (A0)+; (4)", 0},
        {M68040, {0xF611, 0x0000, 0x1000}, "move16  (A1), #$1000; (4)", 0},
        {M68040, {0xF602, 0x1234, 0x5678}, "move16  (A2)+, #$12345678; (4)", 0},
        {M68040, {0xF61B, 0x0000, 0x0100}, "move16  #$100, (A3); (4)", 0},
        {M68040, {0xF400}, "cinv (illegal scope); (4)", 0},
        {M68040, {0xF4D8}, "cinva   3; (4)", 0},
        {M68040, {0xF48A}, "cinvl   2, (A2); (4)", 0},
        {M68040, {0xF4B3}, "cpushp  2, (A3); (4)", 0},
        {M68040, {0xF4F8}, "cpusha  3; (4)", 0},
        {M68040, {0xF420}, "cpush (illegal scope); (4)", 0},
        {M68040, {0xF518}, "pflusha", 0},
        {M68040, {0xF510}, "pflushan", 0},
        {M68040, {0xF508}, "pflush(A0)", 0},
        {M68040, {0xF500}, "pflushn(A0)", 0},
        {M68030, {0xF500}, "dc.w    $f500; opcode 1111", 0},
    });
}

// Bits 11-9 of the first word are the coprocessor number: 0xF628 gives 3 and is written 3gen,
// 0xF55F gives 2. Number 1 is decoded as floating-point arithmetic on the 68030 and 68040, while
// on the 68020 0xF200 becomes a data line and its conditionals take the general form, such as
// 1seq. Number 0, the memory-management unit, is decoded on the 68000 as well, as the pmove and
// psbs rows show.
TEST(dasm_golden, CoprocessorFloatingPointAndMemoryManagement) {
    // Floating-point register lists are written in the order the mode word implies: with -(A7),
    // 0xF0FF runs from FP7 down to FP0 and 0xE0FF from FP0 up, each name followed by a space. A
    // control-register list keeps its slash even when the first name is missing, hence "/fpsr".
    // The packed store takes a signed seven-bit factor, so the low bits of 0x6CFE, 0x7E, read as
    // #-2, and 0x7CB0 takes the factor from D3.
    check({
        {M68030, {0xF200, 0x0422}, "fadd.x   FP1, FP0", 0},
        {M68020, {0xF200, 0x0422}, "dc.w    $f200; opcode 1111", 2},
        {M68040, {0xF200, 0x5C32}, "fmovecr   #$32, fp0", 0},
        {M68030, {0xF210, 0x5422}, "fadd.d   (A0), FP0", 0},
        {M68030, {0xF23C, 0x4022, 0x0000, 0x0005}, "fadd.l   #$5, FP0", 0},
        {M68030, {0xF200, 0x0007}, "FPU (?).x   FP0, FP0", 0},
        {M68030, {0xF200, 0x0031}, "fsincos.x   FP0, FP1:FP0", 0},
        {M68030, {0xF200, 0x2000}, "FPU (?) ", 0},
        {M68030, {0xF210, 0x6CFE}, "fmove.p   FP1, (A0) {#-2}", 0},
        {M68030, {0xF210, 0x7CB0}, "fmove.p   FP1, (A0) {D3}", 0},
        {M68030, {0xF210, 0x7480}, "fmove.d   FP1, (A0)", 0},
        {M68030, {0xF210, 0x9C00}, "fmovem.l   (A0), fpcr/fpsr/fpiar", 0},
        {M68030, {0xF210, 0x8800}, "fmovem.l   (A0), /fpsr", 0},
        {M68030, {0xF210, 0xB000}, "fmovem.l   fpcr, (A0)", 0},
        {M68030, {0xF210, 0xA000}, "dc.w    $f210; opcode 1111", 2},
        {M68030, {0xF21F, 0xD0C0}, "fmovem.x   (A7)+, FP1 FP0 ", 0},
        {M68030, {0xF210, 0xC830}, "fmovem.x   (A0), D3", 0},
        {M68030, {0xF227, 0xE830}, "fmovem.x   D3, -(A7)", 0},
        {M68030, {0xF227, 0xF0FF}, "fmovem.x   FP7 FP6 FP5 FP4 FP3 FP2 FP1 FP0 , -(A7)", 0},
        {M68030, {0xF227, 0xE0FF}, "fmovem.x   FP0 FP1 FP2 FP3 FP4 FP5 FP6 FP7 , -(A7)", 0},
        // Memory-management unit: no model test.
        {M68000, {0xF010, 0x4000}, "pmove  (A0), tc", 0},
        {M68020, {0xF010, 0x4200}, "pmove  tc, (A0)", 0},
        {M68020, {0xF010, 0x6000}, "pmove  (A0), mmusr", 0},
        {M68020, {0xF010, 0x6200}, "pmove  mmusr, (A0)", 0},
        {M68020, {0xF010, 0x4100}, "pmovefd  (A0), tc", 0},
        {M68020, {0xF010, 0x4E00}, "pmove  crp, (A0)", 0},
        {M68020, {0xF010, 0xE000}, "pmove [unknown form] (A0)", 0},
        {M68020, {0xF010, 0xA000}, "pflushr (A0)", 0},
        {M68020, {0xF010, 0x3834}, "pflush #4, #1, (A0)", 0},
        {M68020, {0xF010, 0x2210}, "ploadr #0, (A0)", 0},
        {M68020, {0xF010, 0x2010}, "ploadw #0, (A0)", 0},
        {M68020, {0xF010, 0x8215}, "ptestr #5, (A0), #0", 0},
        {M68020, {0xF010, 0x2800}, "pvalid VAL, (A0)", 0},
        {M68020, {0xF010, 0x2C01}, "pvalid A1, (A0)", 0},
        {M68020, {0xF081, 0x0010}, "pbbc $1012", 0},
        {M68020, {0xF0C2, 0x0000, 0x0100}, "pbls $1102", 0},
        {M68020, {0xF048, 0x0003, 0xFFFE}, "pdblc D0, $1002", 0},
        {M68000, {0xF040, 0x0000}, "psbs D0", 0},
        {M68040, {0xF040, 0x0000}, "psbs D0", 0},
        // General coprocessor interface.
        {M68EC020, {0xF628, 0x1234, 0x5678}, "3gen    #$12345678; (2-3)", 0},
        {M68EC020, {0xF310}, "fsave   (A0)", 0},
        {M68020, {0xF710}, "3save   (A0); (2-3)", 0},
        {M68020, {0xF318}, "dc.w    $f318; opcode 1111", 0},
        {M68020, {0xF350}, "frestore (A0)", 0},
        {M68020, {0xF55F}, "2restore (A7)+; (2-3)", 0},
        {M68020, {0xF37C, 0x00AB}, "frestore #$ab", 0},
        {M68000, {0xF310}, "dc.w    $f310; opcode 1111", 0},
        {M68020, {0xF250, 0x0001, 0x0000}, "1seq    (A0); (extension = 0) (2-3)", 0},
        {M68020, {0xF249, 0x000E, 0x0001, 0xFFFC, 0x8000}, "1dbne   D1,#-$8000; ffe (extension = 1) (2-3)", 0},
        {M68030, {0xF448, 0x0000, 0x0000, 0x0000, 0x0000}, "2dbf    D0,#$0; 1002 (extension = 0) (2-3)", 0},
        {M68020, {0xF27C, 0x000F, 0x0002}, "1trapt   ; (extension = 2) (2-3)", 0},
        {M68020, {0xF07C, 0x0000}, "ptrapbs", 0},
        {M68020, {0xF27A, 0x0001, 0x0000, 0x1234}, "1trapeq   #$1234; (extension = 0) (2-3)", 0},
        {M68020, {0xF27B, 0x0020, 0x0000, 0x1234, 0x5678}, "1trap?    #$12345678; (extension = 0) (2-3)", 0},
        {M68020, {0xF281, 0x0000, 0x0010, 0x0001}, "1beq    #$1; 1012 (extension = 0) (2-3)", 0},
        {M68020, {0xF2CF, 0x0000, 0xFFFF, 0xFFFE, 0x0000}, "1bt     #$0; 1000 (extension = 0) (2-3)", 0},
    });
}

}  // namespace

// Lines whose length or meaning hangs on more than the first word, with
// their neighbours: every conditional kind and immediate size of the
// floating-point unit, each memory-management form, index words by model,
// empty lists, MOVEP and MOVEC by model.
TEST(dasm_golden, FloatingPointConditionalsImmediatesAndRounding) {
    // FDBcc has its condition word before the displacement, so targets count from $1004: 0x00FE
    // gives $1102. FBcc counts from $1002, and its long form with 0x00010000 gives $11002. Only
    // the word form with a zero displacement is fnop; 0xF2C0 with a zero long stays fbf. A byte
    // immediate fills a whole word whose high half is ignored, so 0xAB12 reads as #$12. In FSINCOS
    // word 0x4131 bits 9-7 give the sine register FP2 and the low bits the cosine register FP1.
    check({
        // No interface extension word on the models that decode the unit.
        {M68040, {0xF240, 0x0000}, "fsf     D0", 0},
        {M68030, {0xF240, 0x0000}, "fsf     D0", 0},
        {M68040, {0xF269, 0x0001, 0x0010}, "fseq    ($10,A1)", 0},
        {M68040, {0xF278, 0x000E, 0x1234}, "fsne    $1234.w", 0},
        {M68040, {0xF279, 0x0018, 0x0001, 0x0000}, "fsngle  $10000.l", 0},
        {M68040, {0xF248, 0x0000, 0x00FE}, "fdbf    D0, $1102", 0},
        {M68040, {0xF24F, 0x0013, 0xFFFC}, "fdbge   D7, $1000", 0},
        {M68040, {0xF27C, 0x0000}, "ftrapf", 0},
        {M68040, {0xF27A, 0x0001, 0x1234}, "ftrapeq.w #$1234", 0},
        {M68040, {0xF27B, 0x000F, 0x1234, 0x5678}, "ftrapt.l #$12345678", 0},
        {M68040, {0xF280, 0x0000}, "fnop", 0},
        {M68040, {0xF280, 0x0010}, "fbf     $1012", 0},
        {M68040, {0xF281, 0x0010}, "fbeq    $1012", 0},
        {M68040, {0xF2C1, 0x0001, 0x0000}, "fbeq    $11002", 0},
        {M68040, {0xF2C0, 0x0000, 0x0000}, "fbf     $1002", 0},
        {M68040, {0xF29F, 0xFFFE}, "fbst    $1000", 0},
        // The 68040's coprocessor-2 words are its cache instructions.
        {M68040, {0xF448}, "cinvl   1, (A0); (4)", 0},
        {M68040, {0xF47A}, "cpusha  1; (4)", 0},
        {M68040, {0xF47C}, "cpusha  1; (4)", 0},
        {M68040, {0xF548}, "ptestw  (A0); (4)", 0},
        {M68040, {0xF56D}, "ptestr  (A5); (4)", 0},
        {M68030, {0xF568, 0x0010}, "2restore ($10,A0); (2-3)", 0},
        {M68030, {0xF548}, "dc.w    $f548; opcode 1111", 0},
        // Immediates: the size their format gives, written as all their bits.
        {M68040, {0xF23C, 0x5900, 0x0012}, "fmove.b   #$12, FP2", 0},
        {M68040, {0xF23C, 0x5900, 0xAB12}, "fmove.b   #$12, FP2", 0},
        {M68040, {0xF23C, 0x5100, 0x1234}, "fmove.w   #$1234, FP2", 0},
        {M68040, {0xF23C, 0x4100, 0x1234, 0x5678}, "fmove.l   #$12345678, FP2", 0},
        {M68040, {0xF23C, 0x4522, 0x3FC0, 0x0000}, "fadd.s   #$3fc00000, FP2", 0},
        {M68040, {0xF23C, 0x5500, 0x3FF8, 0x0000, 0x0000, 0x0000}, "fmove.d   #$3ff8000000000000, FP2", 0},
        {M68040, {0xF23C, 0x5538, 0x0000, 0x0000, 0x0000, 0x0001}, "fcmp.d   #$1, FP2", 0},
        {M68040,
         {0xF23C, 0x4900, 0x3FFF, 0x0000, 0xC000, 0x0000, 0x0000, 0x0000},
         "fmove.x   #$3fff0000c000000000000000, FP2",
         0},
        {M68040, {0xF23C, 0x4D00, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0001}, "fmove.p   #$1, FP2", 0},
        {M68040, {0xF200, 0x5900}, "fmove.b   D0, FP2", 0},
        // FSINCOS names both destinations, cosine first.
        {M68040, {0xF200, 0x4131}, "fsincos.l   D0, FP1:FP2", 0},
        {M68040, {0xF200, 0x0137}, "fsincos.x   FP0, FP7:FP2", 0},
        // Single- and double-rounding forms on the 68040 only.
        {M68040, {0xF200, 0x0540}, "fsmove.x   FP1, FP2", 0},
        {M68040, {0xF200, 0x0544}, "fdmove.x   FP1, FP2", 0},
        {M68040, {0xF200, 0x0562}, "fsadd.x   FP1, FP2", 0},
        {M68030, {0xF200, 0x0540}, "FPU (?).x   FP1, FP2", 0},
        {M68030, {0xF200, 0x0562}, "FPU (?).x   FP1, FP2", 0},
        // Empty lists.
        {M68040, {0xF210, 0xF000}, "fmovem.x   #$0, (A0)", 0},
        {M68040, {0xF218, 0xD000}, "fmovem.x   (A0)+, #$0", 0},
        {M68040, {0xF210, 0x8000}, "dc.w    $f210; opcode 1111", 2},
        {M68040, {0xF210, 0x8400}, "fmovem.l   (A0), /fpiar", 0},
    });
}

// The top three bits of the second word choose the family, and for PMOVE bits 12-10 choose the
// register and bit 9 the direction. 0x0800 loads tt0 and 0x0E00 stores tt1; 0x4000 loads tc and
// 0x4E00 stores crp. A combination without a register, such as 0x0010, still yields a line marked
// as an unknown form.
TEST(dasm_golden, MemoryManagementForms) {
    // The low five bits are the function code: 0x13 is the immediate #3, 0x09 is D1, 1 is DFC and
    // 0 is SFC. PTEST adds the level in bits 12-10 and, when bit 8 is set, an address register in
    // bits 7-5: 0x8A13 is level 2 alone, 0x8B33 the same with A1. PFLUSH has its mask in bits 8-5
    // and writes it in decimal, so 0x31E9 ends in #15. PDBcc targets count from $1004, PBcc
    // targets from $1002.
    check({
        // PMOVE: class 0 is TT0/TT1, class 2 the named registers.
        {M68020, {0xF000, 0x4000}, "pmove  D0, tc", 0},
        {M68020, {0xF010, 0x0800}, "pmove  (A0), tt0", 0},
        {M68020, {0xF010, 0x0E00}, "pmove  tt1, (A0)", 0},
        {M68020, {0xF000, 0x0010}, "pmove [unknown form] D0", 0},
        {M68020, {0xF010, 0x4E00}, "pmove  crp, (A0)", 0},
        // PVALID, the PFLUSH forms and PFLUSHR.
        {M68020, {0xF010, 0x2800}, "pvalid VAL, (A0)", 0},
        {M68020, {0xF010, 0x2C07}, "pvalid A7, (A0)", 0},
        {M68020, {0xF010, 0x3893}, "pflush #3, #4, (A0)", 0},
        {M68020, {0xF010, 0x3C93}, "pflushs #3, #4, (A0)", 0},
        {M68020, {0xF000, 0x3093}, "pflush #3, #4", 0},
        {M68020, {0xF000, 0x31E9}, "pflush D1, #15", 0},
        {M68020, {0xF000, 0x2400}, "pflusha", 0},
        {M68020, {0xF010, 0xA000}, "pflushr (A0)", 0},
        // PLOAD and PTEST: function code, level and address register.
        {M68020, {0xF010, 0x2213}, "ploadr #3, (A0)", 0},
        {M68020, {0xF012, 0x2009}, "ploadw D1, (A2)", 0},
        {M68020, {0xF010, 0x2201}, "ploadr DFC, (A0)", 0},
        {M68020, {0xF010, 0x8A13}, "ptestr #3, (A0), #2", 0},
        {M68020, {0xF010, 0x8B33}, "ptestr #3, (A0), #2, A1", 0},
        {M68020, {0xF011, 0x9C00}, "ptestw SFC, (A1), #7", 0},
        // Branches: the counter, and targets with "$".
        {M68020, {0xF049, 0x0000, 0x00FE}, "pdbbs D1, $1102", 0},
        {M68020, {0xF04F, 0x000F, 0xFFFC}, "pdbcc D7, $1000", 0},
        {M68020, {0xF081, 0x0010}, "pbbc $1012", 0},
        {M68020, {0xF0CE, 0x0001, 0x0000}, "pbcs $11002", 0},
        // PScc, PTRAPcc, PSAVE, PRESTORE.
        {M68020, {0xF040, 0x0000}, "psbs D0", 0},
        {M68020, {0xF050, 0x0001}, "psbc (A0)", 0},
        {M68020, {0xF068, 0x0002, 0x0010}, "psls ($10,A0)", 0},
        {M68020, {0xF07D}, "dc.w    $f07d; opcode 1111", 0},
        {M68020, {0xF07C, 0x0000}, "ptrapbs", 0},
        {M68020, {0xF07A, 0x0001, 0x1234}, "ptrapbc.w #$1234", 0},
        {M68020, {0xF07B, 0x000F, 0x1234, 0x5678}, "ptrapcc.l #$12345678", 0},
        {M68020, {0xF110}, "psave   (A0)", 0},
        {M68020, {0xF150}, "prestore (A0)", 0},
        {M68000, {0xF110}, "dc.w    $f110; opcode 1111", 0},
    });
}

// Reading one word under several models shows that the model decides the length as well as the
// text. 0x1922 is a brief word to the 68000, with displacement $22 and D1.l, and the instruction
// ends after 4 bytes. To the 68020 bit 8 makes it a full-format word that takes two more words, 8
// bytes in all. A mistake here would throw every later line of a listing out of step.
TEST(dasm_golden, IndexWordsByModel) {
    // 0x1234 has scale bits 01, which the 68EC020 writes as *2 and the 68000 and 68010 leave out.
    // When the base is dropped the text must still tell the modes apart: ([0]) is an indirection
    // through address 0, (0,ZA1) is not an indirection, and (D0.w) has an index alone. Selector 4
    // is reserved and read as indexing after the indirection, so 0x1114 gives ([A1],D1.w).
    // Selector 6 with the index dropped, 0x01D6, reads like selector 2.
    check({
        // The 68000 and 68010 read every index word as brief, without scale.
        {M68000, {0x3030, 0x1234}, "move.w  ($34,A0,D1.w), D0", 0},
        {M68010, {0x3030, 0x1234}, "move.w  ($34,A0,D1.w), D0", 0},
        {M68EC020, {0x3030, 0x1234}, "move.w  ($34,A0,D1.w*2), D0", 0},
        {M68000, {0x3030, 0x1922, 0x0010, 0x0004}, "move.w  ($22,A0,D1.l), D0", 4},
        {M68010, {0x303B, 0x1922, 0x0010, 0x0004}, "move.w  ($22,PC,D1.l), D0", 4},
        {M68020, {0x3030, 0x1922, 0x0010, 0x0004}, "move.w  ([$10,A0,D1.l],$4), D0", 0},
        // Suppressed parts still read as memory-indirect or indexed.
        {M68020, {0x43F1, 0x01D1}, "lea     ([0]), A1", 0},
        {M68020, {0x43F1, 0x01D2, 0x0004}, "lea     ([0],$4), A1", 0},
        {M68020, {0x43F1, 0x0194}, "lea     ([0],D0.w), A1", 0},
        {M68020, {0x43F1, 0x01E0, 0x0000}, "lea     (0,ZA1), A1", 0},
        {M68020, {0x43F1, 0x01E0, 0x1234}, "lea     ($1234,ZA1), A1", 0},
        {M68020, {0x43FB, 0x01D0}, "lea     (0,ZPC), A1", 0},
        {M68020, {0x43F1, 0x0190}, "lea     (D0.w), A1", 0},
        // Reserved selectors as the interpreter reads them.
        {M68020, {0x43F1, 0x01D6, 0x0004}, "lea     ([0],$4), A1", 0},
        {M68020, {0x43F1, 0x1114}, "lea     ([A1],D1.w), A1", 0},
    });
}

// An empty MOVEM mask is written #$0, so the operand does not vanish and the line can still be
// assembled. MOVEP displacements are signed over the full word: 0x8080 is -$7f80, and 0x7FFF stays
// positive.
TEST(dasm_golden, ListsDisplacementsAndControlRegisters) {
    // The MOVEC extension word has the register kind in bit 15, its number in bits 14-12 and the
    // control register in the low twelve: 0x8807 is A0 with code $807, SRP. Two failures are kept
    // apart. A code another model has, such as $802 on the 68040, makes the instruction word
    // illegal with length 2. A code none of the listed names covers, $123, is shown as a number
    // with (?) and keeps the full length.
    check({
        {M68000, {0x4890, 0x0000}, "movem.w #$0, (A0)", 0},
        {M68000, {0x48E7, 0x0000}, "movem.l #$0, -(A7)", 0},
        {M68000, {0x4CDF, 0x0000}, "movem.l (A7)+, #$0", 0},
        {M68000, {0x0108, 0x8080}, "movep.w (-$7f80,A0), D0", 0},
        {M68000, {0x01C9, 0x7FFF}, "movep.l D0, ($7fff,A1)", 0},
        // MOVEC of a register the model lacks is an illegal word.
        {M68010, {0x4E7A, 0x1002}, "dc.w $4e7a; ILLEGAL", 2},
        {M68010, {0x4E7B, 0x0801}, "movec D0, VBR; (1+)", 0},
        {M68020, {0x4E7A, 0x1003}, "dc.w $4e7a; ILLEGAL", 2},
        {M68020, {0x4E7A, 0x1802}, "movec CAAR, D1; (2,3)", 0},
        {M68030, {0x4E7A, 0x1804}, "movec ISP, D1; (2+)", 0},
        {M68040, {0x4E7A, 0x1003}, "movec TC, D1; (4+)", 0},
        {M68040, {0x4E7A, 0x1802}, "dc.w $4e7a; ILLEGAL", 2},
        {M68040, {0x4E7B, 0x8807}, "movec A0, SRP; (4+)", 0},
        {M68040, {0x4E7A, 0x1123}, "movec $123, D1; (?)", 0},
    });
}
