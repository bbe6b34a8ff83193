// Texts of the instructions every model has.
#include "cpu/dasm/dasm_internal.h"

#include <cstdio>

namespace {

// Turns opcode words that need no particular model into assembler text. A table row pairs the bits
// that identify an instruction with a routine taking no arguments: it reads the current word from
// dasm_opcode, fetches extension words through the dasm_read and dasm_ea helpers, and hands the
// finished line to dasm_print. Those fetches move dasm_pc forward, so they must happen in the
// order the words lie in memory, whatever order the text shows them in. The operand helpers here
// return pointers into static or shared buffers, so a text has to be printed before the same
// helper runs again.
const u32 quick_counts[8] = {8, 1, 2, 3, 4, 5, 6, 7};

// Bits 11-9 hold the counts 1 to 7 directly, and 0 stands for 8. So 0x5240 is "addq.w  #1, D0"
// while 0x5040, with the field zero, is "addq.w  #8, D0". Masking with 7 keeps the index inside
// the table.
u32 quick() { return quick_counts[(dasm_opcode >> 9) & 7]; }

// "#$%x" of an unsigned immediate of the given size.
const char* imm_u(int size) {
    // Sizes are 0 for byte, 1 for word and 2 for long; any value other than 0 or 1 reads a long.
    u32 v = size == 0 ? dasm_read_imm8() : size == 1 ? dasm_read_imm16() : dasm_read_imm32();
    // The buffer is shared, so one line can hold a single text from this helper; a second call
    // would change the first operand too.
    std::snprintf(dasm_imm_text, sizeof dasm_imm_text, "#$%x", v);
    return dasm_imm_text;
}

// "#%s" of a signed immediate of the given size.
const char* imm_s(int size) {
    // The long form comes back from dasm_signed_imm ready to print, so it skips the "#" added
    // below.
    if (size == 2) return dasm_signed_imm();
    // The helpers put the minus sign in front of the dollar sign, so a byte of 0x80 becomes "-$80"
    // here and "#-$80" after the next step.
    const char* t = size == 0 ? dasm_signed_hex8(dasm_read_imm8()) : dasm_signed_hex16(dasm_read_imm16());
    std::snprintf(dasm_signed_imm_text, sizeof dasm_signed_imm_text, "#%s", t);
    return dasm_signed_imm_text;
}

// Turns a MOVEM mask into runs such as "D0-D2/A6". The mask has two layouts: normally bit 0 is D0
// and bit 15 is A7, but with a predecrement destination the order is mirrored, and callers pass
// reversed as true. So 0x0007 and the reversed 0xE000 both give "D0-D2".
const char* register_list(u32 mask, bool reversed) {
    // Static because the pointer outlives the call; a MOVEM row needs one list per line, so
    // nothing overwrites it before printing.
    static char buf[64];
    bool d[8], a[8];
    for (int i = 0; i < 8; ++i) {
        // Mirrored data registers fill the high byte from the top: bit 15 is D0 and bit 8 is D7.
        d[i] = reversed ? (mask >> (15 - i)) & 1 : (mask >> i) & 1;
        // Mirrored address registers fill the low byte: bit 7 is A0 and bit 0 is A7. In the normal
        // layout they start at bit 8.
        a[i] = reversed ? (mask >> (7 - i)) & 1 : (mask >> (8 + i)) & 1;
    }
    // A length of zero also means that no run has been written yet, which decides both the leading
    // slash and the empty-list text.
    size_t len = 0;
    buf[0] = 0;
    // Captures by reference, so the second call continues where the first stopped and puts a slash
    // between the D and A parts.
    auto runs = [&](const bool* r, char kind) {
        for (int i = 0; i < 8; ++i) {
            if (!r[i]) continue;
            // Stretches j to the last register of an unbroken run; the test of j + 1 against 8
            // comes first so that r is not read past its end.
            int j = i;
            while (j + 1 < 8 && r[j + 1]) ++j;
            // Two neighbours already count as a range, so D0 and D1 give "D0-D1", and a lone
            // register is written by itself.
            int w = (j > i)
                        ? std::snprintf(buf + len, sizeof buf - len, "%s%c%d-%c%d", len ? "/" : "", kind, i, kind, j)
                        : std::snprintf(buf + len, sizeof buf - len, "%s%c%d", len ? "/" : "", kind, i);
            // The longest list, D0-D1/D3-D4/D6-D7 with the same for A, takes 35 characters, so the
            // 64-byte buffer does not truncate and len stays below its size. A negative result
            // from snprintf adds nothing.
            if (w > 0) len += static_cast<size_t>(w);
            // Resumes after the run; the register following it is known to be clear or past the
            // end.
            i = j;
        }
    };
    // Separate arrays keep a run from crossing from D7 to A0, although the two are neighbours in
    // the mask.
    runs(d, 'D');
    runs(a, 'A');
    // An empty list as the assembler writes it: the mask as an immediate.
    if (!len) std::snprintf(buf, sizeof buf, "#$0");
    return buf;
}

}  // namespace

// Source first so its extension words come first.
void dasm_move_b() {
    const char* src = dasm_ea(0);
    // MOVE stores its destination with the register in bits 11-9 and the mode in bits 8-6, the
    // reverse of the source field. The two are swapped into the usual mode-register order first:
    // 0x12C0 has register 1 and mode 3, giving 0x19, which is (A1)+.
    const char* dst = dasm_ea_text(((dasm_opcode >> 9) & 7) | ((dasm_opcode >> 3) & 0x38), 0);
    dasm_print("move.b  %s, %s", src, dst);
}

void dasm_move_w() {
    // Size 1 makes an immediate source take one extension word, so the destination's words are
    // then read from the right place.
    const char* src = dasm_ea(1);
    const char* dst = dasm_ea_text(((dasm_opcode >> 9) & 7) | ((dasm_opcode >> 3) & 0x38), 1);
    dasm_print("move.w  %s, %s", src, dst);
}

void dasm_move_l() {
    // Size 2 matters for an immediate source, which takes two extension words here; with a smaller
    // size the destination would start on the second half of the immediate.
    const char* src = dasm_ea(2);
    const char* dst = dasm_ea_text(((dasm_opcode >> 9) & 7) | ((dasm_opcode >> 3) & 0x38), 2);
    dasm_print("move.l  %s, %s", src, dst);
}

// Wraps a body in a lambda that captures nothing, so it converts to the plain function pointer the
// table holds. The variadic part lets a body contain commas. The final 0 leaves the row free of
// model restrictions. A body that needs two fetches puts the first in its own statement, because
// C++ does not fix the order in which function arguments are evaluated.
#define ROW(mask, match, ea, ...)               \
    {                                           \
        [] { __VA_ARGS__; }, mask, match, ea, 0 \
    }

// <ea>,Dn and Dn,<ea> forms.
#define EA_DN(text, match, ea, size) ROW(0xF1C0, match, ea, dasm_print(text "%s, D%d", dasm_ea(size), dasm_rx()))
// The operand is decoded with size 0 whatever the mnemonic says. That suffices because the masks
// used with it exclude immediates, except for btst, whose immediate is a byte.
#define DN_EA(text, match, ea) ROW(0xF1C0, match, ea, dasm_print(text "D%d, %s", dasm_rx(), dasm_ea(0)))
// The mask 0xFFF accepts all the source modes, including address registers and immediates. The
// size still has to be right, as it sets how many words an immediate takes.
#define EA_AN(text, match, size) ROW(0xF1C0, match, 0xFFF, dasm_print(text "%s, A%d", dasm_ea(size), dasm_rx()))
// The count sits in the opcode, so the one possible extension words belong to the destination.
#define QUICK(text, match, ea) ROW(0xF1C0, match, ea, dasm_print(text "#%d, %s", quick(), dasm_ea(0)))
// Prints the register of bits 2-0 first, since it is the source, then the one of bits 11-9. So
// 0xD302 reads "addx.b  D2, D1". The text itself must hold exactly two %d.
#define REG2(text, match) ROW(0xF1F8, match, 0, dasm_print(text, dasm_ry(), dasm_rx()))
// For instructions with a single operand field; bits 5-0 are left open by the mask and then
// limited by ea.
#define ONE(text, match, ea, size) ROW(0xFFC0, match, ea, dasm_print(text "%s", dasm_ea(size)))

// Expands to seven rows: a count from the opcode in three sizes, a count from a data register in
// three sizes, and the memory form, which is word-sized and carries no count. For example 0xE148
// matches the lsl row for a word and, with its count field zero, prints "lsl.w   #8, D0". The pad
// argument brings mnemonics of different lengths to the same operand column.
#define SHIFTS(op, pad, ib, iw, il, rb, rw, rl, mem)                                  \
    ROW(0xF1F8, ib, 0, dasm_print(op ".b" pad "#%d, D%d", quick(), dasm_ry())),       \
        ROW(0xF1F8, iw, 0, dasm_print(op ".w" pad "#%d, D%d", quick(), dasm_ry())),   \
        ROW(0xF1F8, il, 0, dasm_print(op ".l" pad "#%d, D%d", quick(), dasm_ry())),   \
        ROW(0xF1F8, rb, 0, dasm_print(op ".b" pad "D%d, D%d", dasm_rx(), dasm_ry())), \
        ROW(0xF1F8, rw, 0, dasm_print(op ".w" pad "D%d, D%d", dasm_rx(), dasm_ry())), \
        ROW(0xF1F8, rl, 0, dasm_print(op ".l" pad "D%d, D%d", dasm_rx(), dasm_ry())), \
        ROW(0xFFC0, mem, 0x3F8, dasm_print(op ".w" pad "%s", dasm_ea(1)))

// Immediate, then the destination's extension words.
#define IMM(text, match, size, kind)                                                     \
    ROW(0xFFC0, match, 0xBF8, const char* i = kind(size); const char* e = dasm_ea(size); \
        dasm_print(text "%s, %s", i, e))

// The text is used as the format string itself, so it must not contain a percent sign.
#define FIXED(text, match) ROW(0xFFFF, match, 0, dasm_print(text))

// Rows overlap, and their order does not settle which one applies: 0x6004 fits the general branch
// row and the later BRA row, while 0x48E7 fits the predecrement MOVEM row and the broader one
// after it. The texts are right when the row that fixes more bits takes the word. Branch rows save
// dasm_pc before reading a displacement, because targets count from the word after the opcode: BRA
// at 0x1000 with a displacement word of 0x10 goes to 0x1012. A new row must go before the null
// one, which ends the table.
const dasm_opcode_entry dasm_rows_68000[] = {
    // Arithmetic and logic with a data register.
    EA_DN("add.b   ", 0xD000, 0xBFF, 0),
    EA_DN("add.w   ", 0xD040, 0xFFF, 1),
    EA_DN("add.l   ", 0xD080, 0xFFF, 2),
    DN_EA("add.b   ", 0xD100, 0x3F8),
    DN_EA("add.w   ", 0xD140, 0x3F8),
    DN_EA("add.l   ", 0xD180, 0x3F8),
    EA_DN("sub.b   ", 0x9000, 0xBFF, 0),
    EA_DN("sub.w   ", 0x9040, 0xFFF, 1),
    EA_DN("sub.l   ", 0x9080, 0xFFF, 2),
    DN_EA("sub.b   ", 0x9100, 0x3F8),
    DN_EA("sub.w   ", 0x9140, 0x3F8),
    DN_EA("sub.l   ", 0x9180, 0x3F8),
    EA_DN("and.b   ", 0xC000, 0xBFF, 0),
    EA_DN("and.w   ", 0xC040, 0xBFF, 1),
    EA_DN("and.l   ", 0xC080, 0xBFF, 2),
    DN_EA("and.b   ", 0xC100, 0x3F8),
    DN_EA("and.w   ", 0xC140, 0x3F8),
    DN_EA("and.l   ", 0xC180, 0x3F8),
    EA_DN("or.b    ", 0x8000, 0xBFF, 0),
    EA_DN("or.w    ", 0x8040, 0xBFF, 1),
    EA_DN("or.l    ", 0x8080, 0xBFF, 2),
    DN_EA("or.b    ", 0x8100, 0x3F8),
    DN_EA("or.w    ", 0x8140, 0x3F8),
    DN_EA("or.l    ", 0x8180, 0x3F8),
    DN_EA("eor.b   ", 0xB100, 0xBF8),
    DN_EA("eor.w   ", 0xB140, 0xBF8),
    DN_EA("eor.l   ", 0xB180, 0xBF8),
    EA_DN("cmp.b   ", 0xB000, 0xBFF, 0),
    EA_DN("cmp.w   ", 0xB040, 0xFFF, 1),
    EA_DN("cmp.l   ", 0xB080, 0xFFF, 2),
    EA_AN("adda.w  ", 0xD0C0, 1),
    EA_AN("adda.l  ", 0xD1C0, 2),
    EA_AN("suba.w  ", 0x90C0, 1),
    EA_AN("suba.l  ", 0x91C0, 2),
    EA_AN("cmpa.w  ", 0xB0C0, 1),
    EA_AN("cmpa.l  ", 0xB1C0, 2),
    EA_DN("mulu.w  ", 0xC0C0, 0xBFF, 1),
    EA_DN("muls.w  ", 0xC1C0, 0xBFF, 1),
    EA_DN("divu.w  ", 0x80C0, 0xBFF, 1),
    EA_DN("divs.w  ", 0x81C0, 0xBFF, 1),
    EA_DN("chk.w   ", 0x4180, 0xBFF, 1),
    QUICK("addq.b  ", 0x5000, 0xBF8),
    QUICK("addq.w  ", 0x5040, 0xFF8),
    QUICK("addq.l  ", 0x5080, 0xFF8),
    QUICK("subq.b  ", 0x5100, 0xBF8),
    QUICK("subq.w  ", 0x5140, 0xFF8),
    QUICK("subq.l  ", 0x5180, 0xFF8),

    // Register-only forms.
    REG2("addx.b  D%d, D%d", 0xD100),
    REG2("addx.w  D%d, D%d", 0xD140),
    REG2("addx.l  D%d, D%d", 0xD180),
    REG2("addx.b  -(A%d), -(A%d)", 0xD108),
    REG2("addx.w  -(A%d), -(A%d)", 0xD148),
    REG2("addx.l  -(A%d), -(A%d)", 0xD188),
    REG2("subx.b  D%d, D%d", 0x9100),
    REG2("subx.w  D%d, D%d", 0x9140),
    REG2("subx.l  D%d, D%d", 0x9180),
    REG2("subx.b  -(A%d), -(A%d)", 0x9108),
    REG2("subx.w  -(A%d), -(A%d)", 0x9148),
    REG2("subx.l  -(A%d), -(A%d)", 0x9188),
    REG2("abcd    D%d, D%d", 0xC100),
    REG2("abcd    -(A%d), -(A%d)", 0xC108),
    REG2("sbcd    D%d, D%d", 0x8100),
    REG2("sbcd    -(A%d), -(A%d)", 0x8108),
    REG2("cmpm.b  (A%d)+, (A%d)+", 0xB108),
    REG2("cmpm.w  (A%d)+, (A%d)+", 0xB148),
    REG2("cmpm.l  (A%d)+, (A%d)+", 0xB188),
    ROW(0xF1F8, 0xC140, 0, dasm_print("exg     D%d, D%d", dasm_rx(), dasm_ry())),
    ROW(0xF1F8, 0xC148, 0, dasm_print("exg     A%d, A%d", dasm_rx(), dasm_ry())),
    ROW(0xF1F8, 0xC188, 0, dasm_print("exg     D%d, A%d", dasm_rx(), dasm_ry())),
    ROW(0xFFF8, 0x4880, 0, dasm_print("ext.w   D%d", dasm_ry())),
    ROW(0xFFF8, 0x48C0, 0, dasm_print("ext.l   D%d", dasm_ry())),
    ROW(0xFFF8, 0x4840, 0, dasm_print("swap    D%d", dasm_ry())),
    ROW(0xFFF8, 0x4E58, 0, dasm_print("unlk    A%d", dasm_ry())),
    ROW(0xFFF8, 0x4E60, 0, dasm_print("move    A%d, USP", dasm_ry())),
    ROW(0xFFF8, 0x4E68, 0, dasm_print("move    USP, A%d", dasm_ry())),
    ROW(0xFFF0, 0x4E40, 0, dasm_print("trap    #$%x", dasm_opcode & 0xF)),

    // Shifts and rotates.
    SHIFTS("asr", "   ", 0xE000, 0xE040, 0xE080, 0xE020, 0xE060, 0xE0A0, 0xE0C0),
    SHIFTS("asl", "   ", 0xE100, 0xE140, 0xE180, 0xE120, 0xE160, 0xE1A0, 0xE1C0),
    SHIFTS("lsr", "   ", 0xE008, 0xE048, 0xE088, 0xE028, 0xE068, 0xE0A8, 0xE2C0),
    SHIFTS("lsl", "   ", 0xE108, 0xE148, 0xE188, 0xE128, 0xE168, 0xE1A8, 0xE3C0),
    SHIFTS("roxr", "  ", 0xE010, 0xE050, 0xE090, 0xE030, 0xE070, 0xE0B0, 0xE4C0),
    SHIFTS("roxl", "  ", 0xE110, 0xE150, 0xE190, 0xE130, 0xE170, 0xE1B0, 0xE5C0),
    SHIFTS("ror", "   ", 0xE018, 0xE058, 0xE098, 0xE038, 0xE078, 0xE0B8, 0xE6C0),
    SHIFTS("rol", "   ", 0xE118, 0xE158, 0xE198, 0xE138, 0xE178, 0xE1B8, 0xE7C0),

    // Single-operand forms.
    ONE("clr.b   ", 0x4200, 0xBF8, 0),
    ONE("clr.w   ", 0x4240, 0xBF8, 1),
    ONE("clr.l   ", 0x4280, 0xBF8, 2),
    ONE("neg.b   ", 0x4400, 0xBF8, 0),
    ONE("neg.w   ", 0x4440, 0xBF8, 1),
    ONE("neg.l   ", 0x4480, 0xBF8, 2),
    ONE("negx.b  ", 0x4000, 0xBF8, 0),
    ONE("negx.w  ", 0x4040, 0xBF8, 1),
    ONE("negx.l  ", 0x4080, 0xBF8, 2),
    ONE("not.b   ", 0x4600, 0xBF8, 0),
    ONE("not.w   ", 0x4640, 0xBF8, 1),
    ONE("not.l   ", 0x4680, 0xBF8, 2),
    ONE("tst.b   ", 0x4A00, 0xBF8, 0),
    ONE("tst.w   ", 0x4A40, 0xBF8, 1),
    ONE("tst.l   ", 0x4A80, 0xBF8, 2),
    ONE("nbcd    ", 0x4800, 0xBF8, 0),
    ONE("tas     ", 0x4AC0, 0xBF8, 0),
    ONE("jmp     ", 0x4EC0, 0x27B, 0),
    ONE("jsr     ", 0x4E80, 0x27B, 0),
    ONE("pea     ", 0x4840, 0x27B, 0),
    ROW(0xFFC0, 0x40C0, 0xBF8, dasm_print("move    SR, %s", dasm_ea(1))),
    ROW(0xFFC0, 0x46C0, 0xBFF, dasm_print("move    %s, SR", dasm_ea(1))),
    ROW(0xFFC0, 0x44C0, 0xBFF, dasm_print("move    %s, CCR", dasm_ea(0))),
    ROW(0xF1C0, 0x41C0, 0x27B, dasm_print("lea     %s, A%d", dasm_ea(0), dasm_rx())),

    // Moves.
    {dasm_move_b, 0xF000, 0x1000, 0xBFF, 0},
    {dasm_move_w, 0xF000, 0x3000, 0xFFF, 0},
    {dasm_move_l, 0xF000, 0x2000, 0xFFF, 0},
    EA_AN("movea.w ", 0x3040, 1),
    EA_AN("movea.l ", 0x2040, 2),
    ROW(0xF100, 0x7000, 0, dasm_print("moveq   #%s, D%d", dasm_signed_hex8(dasm_opcode), dasm_rx())),
    ROW(0xF1F8, 0x0108, 0,
        dasm_print("movep.w (%s,A%d), D%d", dasm_signed_hex16(dasm_read_imm16()), dasm_ry(), dasm_rx())),
    ROW(0xF1F8, 0x0148, 0,
        dasm_print("movep.l (%s,A%d), D%d", dasm_signed_hex16(dasm_read_imm16()), dasm_ry(), dasm_rx())),
    ROW(0xF1F8, 0x0188, 0,
        dasm_print("movep.w D%d, (%s,A%d)", dasm_rx(), dasm_signed_hex16(dasm_read_imm16()), dasm_ry())),
    ROW(0xF1F8, 0x01C8, 0,
        dasm_print("movep.l D%d, (%s,A%d)", dasm_rx(), dasm_signed_hex16(dasm_read_imm16()), dasm_ry())),

    // MOVEM: the list word comes before the EA's extension words.
    ROW(0xFFF8, 0x48A0, 0, const char* l = register_list(dasm_read_imm16(), true);
        dasm_print("movem.w %s, %s", l, dasm_ea(1))),
    ROW(0xFFF8, 0x48E0, 0, const char* l = register_list(dasm_read_imm16(), true);
        dasm_print("movem.l %s, %s", l, dasm_ea(2))),
    ROW(0xFFC0, 0x4880, 0x2F8, const char* l = register_list(dasm_read_imm16(), false);
        dasm_print("movem.w %s, %s", l, dasm_ea(1))),
    ROW(0xFFC0, 0x48C0, 0x2F8, const char* l = register_list(dasm_read_imm16(), false);
        dasm_print("movem.l %s, %s", l, dasm_ea(2))),
    ROW(0xFFC0, 0x4C80, 0x37B, const char* l = register_list(dasm_read_imm16(), false);
        dasm_print("movem.w %s, %s", dasm_ea(1), l)),
    ROW(0xFFC0, 0x4CC0, 0x37B, const char* l = register_list(dasm_read_imm16(), false);
        dasm_print("movem.l %s, %s", dasm_ea(2), l)),

    // Immediates: logical ones unsigned, arithmetic ones signed.
    IMM("ori.b   ", 0x0000, 0, imm_u),
    IMM("ori.w   ", 0x0040, 1, imm_u),
    IMM("ori.l   ", 0x0080, 2, imm_u),
    IMM("andi.b  ", 0x0200, 0, imm_u),
    IMM("andi.w  ", 0x0240, 1, imm_u),
    IMM("andi.l  ", 0x0280, 2, imm_u),
    IMM("eori.b  ", 0x0A00, 0, imm_u),
    IMM("eori.w  ", 0x0A40, 1, imm_u),
    IMM("eori.l  ", 0x0A80, 2, imm_u),
    IMM("subi.b  ", 0x0400, 0, imm_s),
    IMM("subi.w  ", 0x0440, 1, imm_s),
    IMM("subi.l  ", 0x0480, 2, imm_s),
    IMM("addi.b  ", 0x0600, 0, imm_s),
    IMM("addi.w  ", 0x0640, 1, imm_s),
    IMM("addi.l  ", 0x0680, 2, imm_s),
    IMM("cmpi.b  ", 0x0C00, 0, imm_s),
    IMM("cmpi.w  ", 0x0C40, 1, imm_s),
    IMM("cmpi.l  ", 0x0C80, 2, imm_s),
    ROW(0xFFC0, 0x0800, 0xBFB, const char* i = imm_u(0); const char* e = dasm_ea(0);
        dasm_print("btst    %s, %s", i, e)),
    ROW(0xFFC0, 0x0840, 0xBF8, const char* i = imm_u(0); const char* e = dasm_ea(0);
        dasm_print("bchg    %s, %s", i, e)),
    ROW(0xFFC0, 0x0880, 0xBF8, const char* i = imm_u(0); const char* e = dasm_ea(0);
        dasm_print("bclr    %s, %s", i, e)),
    ROW(0xFFC0, 0x08C0, 0xBF8, const char* i = imm_u(0); const char* e = dasm_ea(0);
        dasm_print("bset    %s, %s", i, e)),
    ROW(0xFFFF, 0x003C, 0, dasm_print("ori     %s, CCR", imm_u(0))),
    ROW(0xFFFF, 0x023C, 0, dasm_print("andi    %s, CCR", imm_u(0))),
    ROW(0xFFFF, 0x0A3C, 0, dasm_print("eori    %s, CCR", imm_u(0))),
    ROW(0xFFFF, 0x007C, 0, dasm_print("ori     %s, SR", imm_u(1))),
    ROW(0xFFFF, 0x027C, 0, dasm_print("andi    %s, SR", imm_u(1))),
    ROW(0xFFFF, 0x0A7C, 0, dasm_print("eori    %s, SR", imm_u(1))),
    ROW(0xFFFF, 0x4E72, 0, dasm_print("stop    %s", imm_s(1))),
    ROW(0xFFF8, 0x4E50, 0, dasm_print("link    A%d, %s", dasm_ry(), imm_s(1))),

    // Bit instructions with a data register.
    DN_EA("btst    ", 0x0100, 0xBFF),
    DN_EA("bchg    ", 0x0140, 0xBF8),
    DN_EA("bclr    ", 0x0180, 0xBF8),
    DN_EA("bset    ", 0x01C0, 0xBF8),

    // Program control; targets are 32-bit.
    ROW(0xF000, 0x6000, 0, dasm_print("b%-2s     $%x", dasm_cc(), dasm_pc + dasm_sext8(dasm_opcode))),
    ROW(0xFF00, 0x6000, 0, dasm_print("bra     $%x", dasm_pc + dasm_sext8(dasm_opcode))),
    ROW(0xFF00, 0x6100, 0, dasm_print("bsr     $%x", dasm_pc + dasm_sext8(dasm_opcode))),
    ROW(0xF0FF, 0x6000, 0, u32 p = dasm_pc; dasm_print("b%-2s     $%x", dasm_cc(), p + dasm_sext16(dasm_read_imm16()))),
    ROW(0xFFFF, 0x6000, 0, u32 p = dasm_pc; dasm_print("bra     $%x", p + dasm_sext16(dasm_read_imm16()))),
    ROW(0xFFFF, 0x6100, 0, u32 p = dasm_pc; dasm_print("bsr     $%x", p + dasm_sext16(dasm_read_imm16()))),
    ROW(0xF0F8, 0x50C8, 0, u32 p = dasm_pc;
        dasm_print("db%-2s    D%d, $%x", dasm_cc(), dasm_ry(), p + dasm_sext16(dasm_read_imm16()))),
    ROW(0xFFF8, 0x51C8, 0, u32 p = dasm_pc;
        dasm_print("dbra    D%d, $%x", dasm_ry(), p + dasm_sext16(dasm_read_imm16()))),
    ROW(0xF0C0, 0x50C0, 0xBF8, dasm_print("s%-2s     %s", dasm_cc(), dasm_ea(0))),

    FIXED("nop", 0x4E71),
    FIXED("reset", 0x4E70),
    FIXED("rte", 0x4E73),
    FIXED("rts", 0x4E75),
    FIXED("trapv", 0x4E76),
    FIXED("rtr", 0x4E77),

    {nullptr, 0, 0, 0, 0},
};
