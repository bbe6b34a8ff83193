// Texts of the instructions the 68010 to 68040 added. Each routine checks
// the model before reading anything past the opcode word.
#include "cpu/dasm/dasm_internal.h"

#include <cstdio>

namespace {

// Turns the opcode words added by later 680x0 models into assembly text through a table of
// handlers. A row joins a handler to a mask and match value, a mask of addressing modes and a
// validity group, and the handler works on the globals dasm_opcode and dasm_pc. Handlers take
// extension words off the instruction stream in encoding order: first the word after the opcode,
// then whatever the effective address needs. When the model is outside the instruction's set, the
// handler returns early with the dc.w line already written; otherwise it finishes with one
// dasm_print call.
const u32 bitfield_widths[32] = {32, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// The text goes into the shared dasm_imm_text buffer, so the returned pointer holds this value
// only until imm_u16 or imm_u32 runs again. One output line can therefore carry one immediate of
// this kind.
const char* imm_u16() {
    std::snprintf(dasm_imm_text, sizeof dasm_imm_text, "#$%x", dasm_read_imm16());
    return dasm_imm_text;
}

const char* imm_u32() {
    std::snprintf(dasm_imm_text, sizeof dasm_imm_text, "#$%x", dasm_read_imm32());
    return dasm_imm_text;
}

// Uses a different buffer from imm_u16 and imm_u32, so a signed and an unsigned immediate do not
// overwrite each other.
const char* imm_s16() {
    std::snprintf(dasm_signed_imm_text, sizeof dasm_signed_imm_text, "#%s", dasm_signed_hex16(dasm_read_imm16()));
    return dasm_signed_imm_text;
}

// The low 12 bits of the extension word number the control register: 0 to 7 index low, 0x800 to
// 0x807 index high, and other codes print as raw hex with the note "?". With opcode 0x4E7B and
// extension word 0x8801, the general register is A0 and the code 0x801 selects high[1], giving
// "movec A0, VBR; (1+)".
void movec() {
    if (!dasm_model_allows(DASM_S10)) return;
    struct creg {
        const char* name;
        const char* note;
        u32 models;  // model bits of the processors that have the register
    };
    static const creg low[8] = {{"SFC", "1+", DASM_S10},  {"DFC", "1+", DASM_S10},  {"CACR", "2+", DASM_S20},
                                {"TC", "4+", DASM_S40},   {"ITT0", "4+", DASM_S40}, {"ITT1", "4+", DASM_S40},
                                {"DTT0", "4+", DASM_S40}, {"DTT1", "4+", DASM_S40}};
    // CAAR's set 0x0C holds bits 2 and 3 only, so this register is refused again on the 68040,
    // whose bit is 0x10.
    static const creg high[8] = {{"USP", "1+", DASM_S10}, {"VBR", "1+", DASM_S10}, {"CAAR", "2,3", 0x0C},
                                 {"MSP", "2+", DASM_S20}, {"ISP", "2+", DASM_S20}, {"MMUSR", "4+", DASM_S40},
                                 {"URP", "4+", DASM_S40}, {"SRP", "4+", DASM_S40}};
    // Keeps the stream position from before the extension word, so that the illegal case below can
    // give the word back.
    u32 at = dasm_pc;
    u32 x = dasm_read_imm16();
    u32 code = x & 0xFFF;
    char unknown[8];
    const creg* r = nullptr;
    const char* name;
    const char* note;
    if (code < 8)
        r = &low[code];
    else if (code >= 0x800 && code < 0x808)
        r = &high[code - 0x800];
    if (r) {
        // A register the model lacks makes the word an illegal instruction.
        if (!(dasm_model_bit & r->models)) {
            // Undoing the read leaves the extension word for the next line, so this one covers the
            // opcode word alone. The empty set 0 contains no model, which makes dasm_model_allows
            // write its dc.w line on every processor.
            dasm_pc = at;
            dasm_model_allows(0);
            return;
        }
        name = r->name;
        note = r->note;
    } else {
        // The longest result is "$fff", four characters and a terminator. The array is declared
        // outside this branch because name points into it until the print below.
        std::snprintf(unknown, sizeof unknown, "$%x", code);
        name = unknown;
        note = "?";
    }
    // Opcode bit 0 is the direction: 0x4E7B writes the control register and 0x4E7A reads it. The
    // row's mask 0xFFFE lets both reach this handler.
    if (dasm_opcode & 1)
        dasm_print("movec %c%d, %s; (%s)", dasm_rk_kind(x), dasm_rk_num(x), name, note);
    else
        dasm_print("movec %s, %c%d; (%s)", name, dasm_rk_kind(x), dasm_rk_num(x), note);
}

void moves(char size_char, int size) {
    if (!dasm_model_allows(DASM_S10)) return;
    // The register word precedes the address words in the stream, so it has to be read before
    // dasm_ea runs; with the calls swapped, both would decode the wrong words.
    u32 x = dasm_read_imm16();
    const char* e = dasm_ea(size);
    // Bit 11 set means register to memory, which puts the register first.
    if (x & 0x800)
        dasm_print("moves.%c %c%d, %s; (1+)", size_char, dasm_rk_kind(x), dasm_rk_num(x), e);
    else
        dasm_print("moves.%c %s, %c%d; (1+)", size_char, e, dasm_rk_kind(x), dasm_rk_num(x));
}

// The immediate comes before the destination's extension words.
void cmpi_pc_b() {
    if (!dasm_model_allows(DASM_S10)) return;
    // Formatted in a statement of its own because C++ leaves the evaluation order of arguments
    // open: inside the dasm_print call, dasm_ea could consume the immediate's word first.
    std::snprintf(dasm_signed_imm_text, sizeof dasm_signed_imm_text, "#%s", dasm_signed_hex8(dasm_read_imm8()));
    dasm_print("cmpi.b  %s, %s; (2+)", dasm_signed_imm_text, dasm_ea(0));
}

void cmpi_pc_w() {
    if (!dasm_model_allows(DASM_S10)) return;
    const char* i = imm_s16();
    dasm_print("cmpi.w  %s, %s; (2+)", i, dasm_ea(1));
}

void cmpi_pc_l() {
    if (!dasm_model_allows(DASM_S10)) return;
    const char* i = dasm_signed_imm();
    dasm_print("cmpi.l  %s, %s; (2+)", i, dasm_ea(2));
}

// Both instructions share an opcode pattern, and only bit 11 of the extension word tells them
// apart. The operand size is not in that word; the matching row passes it in.
void chk2_cmp2(char size_char, int size) {
    if (!dasm_model_allows(DASM_S20)) return;
    u32 x = dasm_read_imm16();
    const char* e = dasm_ea(size);
    dasm_print("%s.%c  %s, %c%d; (2+)", (x & 0x800) ? "chk2" : "cmp2", size_char, e, dasm_rk_kind(x), dasm_rk_num(x));
}

void cas(char size_char, int size) {
    if (!dasm_model_allows(DASM_S20)) return;
    u32 x = dasm_read_imm16();
    const char* e = dasm_ea(size);
    // The compare register sits in bits 0 to 2 and the update register in bits 6 to 8, printed in
    // that order.
    dasm_print("cas.%c   D%d, D%d, %s; (2+)", size_char, x & 7, (x >> 6) & 7, e);
}

void cas2(char size_char) {
    if (!dasm_model_allows(DASM_S20)) return;
    // The two extension words are read as one value, the first operand's word in the upper half.
    // For 0x80C09141 the upper half gives A0, update D3 and compare D0, the lower half A1, D5 and
    // D1, so the operands print as "D0:D1, D3:D5, (A0):(A1)".
    u32 y = dasm_read_imm32();
    dasm_print("cas2.%c  D%d:D%d, D%d:D%d, (%c%d):(%c%d); (2+)", size_char, (y >> 16) & 7, y & 7, (y >> 22) & 7,
               (y >> 6) & 7, (y & 0x80000000u) ? 'A' : 'D', (y >> 28) & 7, (y & 0x8000) ? 'A' : 'D', (y >> 12) & 7);
}

void mull() {
    if (!dasm_model_allows(DASM_S20)) return;
    u32 x = dasm_read_imm16();
    const char* e = dasm_ea(2);
    char sign = (x & 0x800) ? 's' : 'u';
    // Bit 10 asks for the 64-bit product, whose high half goes to the register in bits 0 to 2 and
    // low half to the one in bits 12 to 14. Extension word 0x1C02 prints muls.l with D2:D1;
    // without bit 10 only D1 is named.
    if (x & 0x400)
        dasm_print("mul%c.l %s, D%d:D%d; (2+)", sign, e, x & 7, (x >> 12) & 7);
    else
        dasm_print("mul%c.l  %s, D%d; (2+)", sign, e, (x >> 12) & 7);
}

void divl() {
    if (!dasm_model_allows(DASM_S20)) return;
    u32 x = dasm_read_imm16();
    const char* e = dasm_ea(2);
    char sign = (x & 0x800) ? 's' : 'u';
    // Bit 10 selects a 64-bit dividend held in the register pair. Without it the dividend is 32
    // bits, and a remainder register is shown only if it differs from the quotient's: 0x1802
    // prints divsl.l with D2:D1, while 0x1801 prints divs.l with D1 alone.
    if (x & 0x400)
        dasm_print("div%c.l  %s, D%d:D%d; (2+)", sign, e, x & 7, (x >> 12) & 7);
    else if ((x & 7) != ((x >> 12) & 7))
        dasm_print("div%cl.l %s, D%d:D%d; (2+)", sign, e, x & 7, (x >> 12) & 7);
    else
        dasm_print("div%c.l  %s, D%d; (2+)", sign, e, (x >> 12) & 7);
}

// Bit fields: the extension word, then the EA (byte size).
struct bitfield {
    const char* ea;
    char offset[8];
    char width[8];
    u32 dn;
};

// Fills b for the row's print, or returns false with b unset, in which case the caller must print
// nothing more. Extension word 0x2148 gives offset 5, width 8 and register D2, shown as {5:8}.
bool bitfield_read(bitfield& b) {
    if (!dasm_model_allows(DASM_S20)) return false;
    u32 x = dasm_read_imm16();
    b.ea = dasm_ea(0);
    // Bit 11 turns the offset field into a data register number, and then only its low three bits
    // count.
    if (x & 0x800)
        std::snprintf(b.offset, sizeof b.offset, "D%d", (x >> 6) & 7);
    else
        std::snprintf(b.offset, sizeof b.offset, "%d", (x >> 6) & 0x1F);
    // Bit 5 does the same for the width. A literal width of 0 stands for 32, which is why it goes
    // through bitfield_widths.
    if (x & 0x20)
        std::snprintf(b.width, sizeof b.width, "D%d", x & 7);
    else
        std::snprintf(b.width, sizeof b.width, "%d", bitfield_widths[x & 0x1F]);
    // Set for every bit field instruction, though only the extracts, bfffo and bfins print it.
    b.dn = (x >> 12) & 7;
    return true;
}

// Bits 3 and 4 of the opcode give the scope, line, page or all, and bits 6 and 7 the cache number,
// printed as it is. The pad brings the operands of both mnemonics to the same column. Opcode
// 0xF4F8 has scope 3 and cache 3, so it prints "cpusha  3; (4)".
void cinv_cpush(const char* op, const char* pad) {
    if (!dasm_model_allows(DASM_S40)) return;
    u32 cache = (dasm_opcode >> 6) & 3;
    switch ((dasm_opcode >> 3) & 3) {
    case 0: dasm_print("%s (illegal scope); (4)", op); break;
    case 1: dasm_print("%sl%s%d, (A%d); (4)", op, pad, cache, dasm_ry()); break;
    case 2: dasm_print("%sp%s%d, (A%d); (4)", op, pad, cache, dasm_ry()); break;
    default: dasm_print("%sa%s%d; (4)", op, pad, cache); break;
    }
}

}  // namespace

// Opcode bit 5 separates the two, the same bit that the masks 0xFF20 in the table test.
void dasm_cache_text() {
    if (dasm_opcode & 0x20)
        cinv_cpush("cpush", "  ");
    else
        cinv_cpush("cinv", "   ");
}

// The handler body comes last so that its commas fall into the variadic part. The lambda captures
// nothing, as it must to convert to a plain function pointer, so a body can use only globals and
// its own locals.
#define ROWV(mask, match, ea, group, ...)           \
    {                                               \
        [] { __VA_ARGS__; }, mask, match, ea, group \
    }
// The return leaves the row's lambda. It must stand first in the body, before a read can move
// dasm_pc.
#define IF(set) \
    if (!dasm_model_allows(set)) return
#define TST(mask, match, text, size) ROWV(mask, match, 0, DASM_VALID_020, IF(DASM_S20); dasm_print(text, dasm_ea(size)))
// Declares b for the body that follows, and skips that body when bitfield_read has already written
// the dc.w line.
#define BF(match, ea, ...) \
    ROWV(0xFFC0, match, ea, DASM_VALID_020, bitfield b; if (!bitfield_read(b)) return; __VA_ARGS__)

// The long branches save dasm_pc before reading the displacement, since the target counts from the
// word after the opcode: base 0x1002 plus 0xFFFFFFFE wraps to 0x1000. Opcodes 0x60FF and 0x61FF
// also fit the wider 0x60FF row with mask 0xF0FF, so the lookup has to favour the narrower mask to
// show bra and bsr. The null row at the end must stay last.
const dasm_opcode_entry dasm_rows_later[] = {
    // 68010.
    ROWV(0xFFF8, 0x4848, 0, DASM_VALID_010, IF(DASM_S10); dasm_print("bkpt #%d; (1+)", dasm_ry())),
    ROWV(0xFFC0, 0x42C0, 0xBF8, DASM_VALID_010, IF(DASM_S10); dasm_print("move    CCR, %s; (1+)", dasm_ea(0))),
    ROWV(0xFFFF, 0x4E74, 0, DASM_VALID_010, IF(DASM_S10); dasm_print("rtd     %s; (1+)", imm_s16())),
    ROWV(0xFFC0, 0x0E00, 0x3F8, DASM_VALID_010, moves('b', 0)),
    ROWV(0xFFC0, 0x0E40, 0x3F8, DASM_VALID_010, moves('w', 1)),
    ROWV(0xFFC0, 0x0E80, 0x3F8, DASM_VALID_010, moves('l', 2)),
    {movec, 0xFFFE, 0x4E7A, 0, DASM_VALID_010},
    {cmpi_pc_b, 0xFFFF, 0x0C3A, 0, DASM_VALID_020},
    {cmpi_pc_b, 0xFFFF, 0x0C3B, 0, DASM_VALID_020},
    {cmpi_pc_w, 0xFFFF, 0x0C7A, 0, DASM_VALID_020},
    {cmpi_pc_w, 0xFFFF, 0x0C7B, 0, DASM_VALID_020},
    {cmpi_pc_l, 0xFFFF, 0x0CBA, 0, DASM_VALID_020},
    {cmpi_pc_l, 0xFFFF, 0x0CBB, 0, DASM_VALID_020},

    // 68020.
    ROWV(0xF0FF, 0x60FF, 0, DASM_VALID_020, IF(DASM_S20); u32 p = dasm_pc;
         dasm_print("b%-2s     $%x; (2+)", dasm_cc(), p + dasm_read_imm32())),
    ROWV(0xFFFF, 0x60FF, 0, DASM_VALID_020, IF(DASM_S20); u32 p = dasm_pc;
         dasm_print("bra     $%x; (2+)", p + dasm_read_imm32())),
    ROWV(0xFFFF, 0x61FF, 0, DASM_VALID_020, IF(DASM_S20); u32 p = dasm_pc;
         dasm_print("bsr     $%x; (2+)", p + dasm_read_imm32())),
    ROWV(0xF0FF, 0x50FC, 0, DASM_VALID_020, IF(DASM_S20); dasm_print("trap%-2s; (2+)", dasm_cc())),
    ROWV(0xF0FF, 0x50FA, 0, DASM_VALID_020, IF(DASM_S20); dasm_print("trap%-2s  %s; (2+)", dasm_cc(), imm_u16())),
    ROWV(0xF0FF, 0x50FB, 0, DASM_VALID_020, IF(DASM_S20); dasm_print("trap%-2s  %s; (2+)", dasm_cc(), imm_u32())),
    ROWV(0xFFF8, 0x49C0, 0, DASM_VALID_020, IF(DASM_S20); dasm_print("extb.l  D%d; (2+)", dasm_ry())),
    ROWV(0xFFF8, 0x4808, 0, DASM_VALID_020, IF(DASM_S20);
         dasm_print("link    A%d, %s; (2+)", dasm_ry(), dasm_signed_imm())),
    ROWV(0xF1C0, 0x4100, 0xBFF, DASM_VALID_020, IF(DASM_S20);
         dasm_print("chk.l   %s, D%d; (2+)", dasm_ea(2), dasm_rx())),
    ROWV(0xF1F8, 0x8140, 0, DASM_VALID_020, IF(DASM_S20);
         dasm_print("pack    D%d, D%d, %s; (2+)", dasm_ry(), dasm_rx(), imm_u16())),
    ROWV(0xF1F8, 0x8148, 0, DASM_VALID_020, IF(DASM_S20);
         dasm_print("pack    -(A%d), -(A%d), %s; (2+)", dasm_ry(), dasm_rx(), imm_u16())),
    ROWV(0xF1F8, 0x8180, 0, DASM_VALID_020, IF(DASM_S20);
         dasm_print("unpk    D%d, D%d, %s; (2+)", dasm_ry(), dasm_rx(), imm_u16())),
    ROWV(0xF1F8, 0x8188, 0, DASM_VALID_020, IF(DASM_S20);
         dasm_print("unpk    -(A%d), -(A%d), %s; (2+)", dasm_ry(), dasm_rx(), imm_u16())),
    ROWV(0xFFC0, 0x06C0, 0x27B, DASM_VALID_020 | DASM_VALID_020_ONLY, IF(DASM_S20ONLY);
         std::snprintf(dasm_imm_text, sizeof dasm_imm_text, "#$%x", dasm_read_imm8());
         dasm_print("callm   %s, %s; (2)", dasm_imm_text, dasm_ea(0))),
    ROWV(0xFFF0, 0x06C0, 0, DASM_VALID_020 | DASM_VALID_020_ONLY, IF(DASM_S20ONLY);
         dasm_print("rtm     %c%d; (2+)", (dasm_opcode & 8) ? 'A' : 'D', dasm_ry())),

    // TST with operands the 68000 does not allow.
    TST(0xFFFF, 0x4A3A, "tst.b   %s; (2+)", 0),
    TST(0xFFFF, 0x4A3B, "tst.b   %s; (2+)", 0),
    TST(0xFFFF, 0x4A3C, "tst.b   %s; (2+)", 0),
    TST(0xFFF8, 0x4A48, "tst.w   %s; (2+)", 1),
    TST(0xFFFF, 0x4A7A, "tst.w   %s; (2+)", 1),
    TST(0xFFFF, 0x4A7B, "tst.w   %s; (2+)", 1),
    TST(0xFFFF, 0x4A7C, "tst.w   %s; (2+)", 1),
    TST(0xFFF8, 0x4A88, "tst.l   %s; (2+)", 2),
    TST(0xFFFF, 0x4ABA, "tst.l   %s; (2+)", 2),
    TST(0xFFFF, 0x4ABB, "tst.l   %s; (2+)", 2),
    TST(0xFFFF, 0x4ABC, "tst.l   %s; (2+)", 2),

    // Compare and swap, bounds, long multiply and divide.
    ROWV(0xFFC0, 0x0AC0, 0x3F8, DASM_VALID_020, cas('b', 0)),
    ROWV(0xFFC0, 0x0CC0, 0x3F8, DASM_VALID_020, cas('w', 1)),
    ROWV(0xFFC0, 0x0EC0, 0x3F8, DASM_VALID_020, cas('l', 2)),
    ROWV(0xFFFF, 0x0CFC, 0, DASM_VALID_020, cas2('w')),
    ROWV(0xFFFF, 0x0EFC, 0, DASM_VALID_020, cas2('l')),
    ROWV(0xFFC0, 0x00C0, 0x27B, DASM_VALID_020, chk2_cmp2('b', 0)),
    ROWV(0xFFC0, 0x02C0, 0x27B, DASM_VALID_020, chk2_cmp2('w', 1)),
    ROWV(0xFFC0, 0x04C0, 0x27B, DASM_VALID_020, chk2_cmp2('l', 2)),
    {mull, 0xFFC0, 0x4C00, 0xBFF, DASM_VALID_020},
    {divl, 0xFFC0, 0x4C40, 0xBFF, DASM_VALID_020},

    // Bit fields.
    BF(0xE8C0, 0xA7B, dasm_print("bftst   %s {%s:%s}; (2+)", b.ea, b.offset, b.width)),
    BF(0xE9C0, 0xA7B, dasm_print("bfextu  %s {%s:%s}, D%d; (2+)", b.ea, b.offset, b.width, b.dn)),
    BF(0xEAC0, 0xA78, dasm_print("bfchg   %s {%s:%s}; (2+)", b.ea, b.offset, b.width)),
    BF(0xEBC0, 0xA7B, dasm_print("bfexts  %s {%s:%s}, D%d; (2+)", b.ea, b.offset, b.width, b.dn)),
    BF(0xECC0, 0xA78, dasm_print("bfclr   %s {%s:%s}; (2+)", b.ea, b.offset, b.width)),
    BF(0xEDC0, 0xA7B, dasm_print("bfffo   %s {%s:%s}, D%d; (2+)", b.ea, b.offset, b.width, b.dn)),
    BF(0xEEC0, 0xA78, dasm_print("bfset   %s {%s:%s}; (2+)", b.ea, b.offset, b.width)),
    BF(0xEFC0, 0xA78, dasm_print("bfins   D%d, %s {%s:%s}; (2+)", b.dn, b.ea, b.offset, b.width)),

    // 68040.
    ROWV(0xFFF8, 0xF620, 0, DASM_VALID_040, IF(DASM_S40);
         dasm_print("move16  (A%d)+, (A%d)+; (4)", dasm_ry(), (dasm_read_imm16() >> 12) & 7)),
    ROWV(0xFFF8, 0xF600, 0, DASM_VALID_040, IF(DASM_S40); dasm_print("move16  (A%d)+, %s; (4)", dasm_ry(), imm_u32())),
    ROWV(0xFFF8, 0xF608, 0, DASM_VALID_040, IF(DASM_S40); dasm_print("move16  %s, (A%d)+; (4)", imm_u32(), dasm_ry())),
    ROWV(0xFFF8, 0xF610, 0, DASM_VALID_040, IF(DASM_S40); dasm_print("move16  (A%d), %s; (4)", dasm_ry(), imm_u32())),
    ROWV(0xFFF8, 0xF618, 0, DASM_VALID_040, IF(DASM_S40); dasm_print("move16  %s, (A%d); (4)", imm_u32(), dasm_ry())),
    ROWV(0xFF20, 0xF400, 0, DASM_VALID_040, cinv_cpush("cinv", "   ")),
    ROWV(0xFF20, 0xF420, 0, DASM_VALID_040, cinv_cpush("cpush", "  ")),
    ROWV(0xFFE0, 0xF500, 0, DASM_VALID_NONE, IF(DASM_S40); const char* suffix = (dasm_opcode & 8) ? "" : "n";
         if (dasm_opcode & 0x10) dasm_print("pflusha%s", suffix); else dasm_print("pflush%s(A%d)", suffix, dasm_ry())),

    {nullptr, 0, 0, 0, 0},
};
