// Disassembler engine: dispatch builder, entry points, readers and the
// effective-address text.
#include "cpu/dasm/dasm_internal.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

// Decoding runs through shared static state. The first word of an instruction picks a text routine
// from a 65536-entry table; that routine takes no arguments, works from dasm_opcode and dasm_pc,
// and leaves its result in dasm_text and dasm_comment. The readers move dasm_pc past each word
// they take, so the instruction length is how far it moved. Only one decode can be in progress at
// a time. The extra row here holds the null terminator.
dasm_opcode_entry dasm_opcode_table[DASM_ROW_COUNT + 1];
dasm_text_routine dasm_dispatch[65536];
u16 dasm_dispatch_row[65536];

static bool dasm_tables_built = false;
u32 dasm_model_bit = 0;
static u32 dasm_address_mask = 0xFFFFFFFF;
u32 dasm_pc = 0;
u32 dasm_opcode = 0;
char dasm_text[100];
char dasm_comment[128];
// Non-null selects the caller's buffer over the cpu_read*_dasm callbacks; dasm_from_bytes sets it
// for one decode and clears it again.
static const u8* dasm_bytes = nullptr;
static u32 dasm_bytes_base = 0;
static u32 dasm_bytes_size = 0;
static char dasm_quick_text[100];
// Two buffers used in turn, so one print can hold a source and a destination text. A third
// dasm_ea_text call overwrites the first.
static char dasm_ea_buffers[2][64];
static char* dasm_ea_current = dasm_ea_buffers[0];
char dasm_imm_text[32];
char dasm_signed_imm_text[32];

const char* const dasm_cc_names[16] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                       "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

void dasm_print(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(dasm_text, sizeof dasm_text, fmt, ap);
    va_end(ap);
}

void dasm_append(const char* fmt, ...) {
    // dasm_text is always terminated within its size, so at least one byte is left here and
    // overlong text is cut, not overrun.
    size_t used = std::strlen(dasm_text);
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(dasm_text + used, sizeof dasm_text - used, fmt, ap);
    va_end(ap);
}

// ---------------------------------------------------------------------------
// Readers

// Byte i of the instruction stream at dasm_pc; outside the caller's buffer
// it reads as zero rather than touching memory the caller did not give.
static u32 dasm_stream_byte(u32 i) {
    // Unsigned on purpose: an address below the base wraps to a huge offset and fails the same
    // single test as one past the end. With base 0x1000 and dasm_pc 0xFFE, o is 0xFFFFFFFE.
    u32 o = dasm_pc - dasm_bytes_base + i;
    return o < dasm_bytes_size ? dasm_bytes[o] : 0;
}

u32 dasm_read_imm16() {
    u32 v;
    if (dasm_bytes)
        v = (dasm_stream_byte(0) << 8) | dasm_stream_byte(1);
    else
        v = cpu_read16_dasm(dasm_pc & dasm_address_mask) & 0xFFFF;
    // dasm_pc itself advances unmasked; only the address handed to the callback is cut to the
    // model's width.
    dasm_pc += 2;
    return v;
}

u32 dasm_read_imm32() {
    u32 v;
    if (dasm_bytes)
        v = (dasm_stream_byte(0) << 24) | (dasm_stream_byte(1) << 16) | (dasm_stream_byte(2) << 8) |
            dasm_stream_byte(3);
    else
        v = cpu_read32_dasm(dasm_pc & dasm_address_mask);
    dasm_pc += 4;
    return v;
}

u32 dasm_read_imm8() {
    u32 v;
    // A byte immediate fills a whole extension word with its value in the low half, hence byte 1
    // and a step of 2.
    if (dasm_bytes)
        v = dasm_stream_byte(1);
    else
        v = cpu_read16_dasm(dasm_pc & dasm_address_mask) & 0xFF;
    dasm_pc += 2;
    return v;
}

// ---------------------------------------------------------------------------
// Numbers

const char* dasm_signed_hex8(u32 v) {
    // The result lives until the next call of this function. Each width has its own buffer, so
    // texts of different widths can be used together.
    static char buf[32];
    v &= 0xFF;
    // The general branch masks to seven bits and would turn 0x80 into "-$0". For 0xFE it gives
    // "-$2".
    if (v == 0x80)
        std::snprintf(buf, sizeof buf, "-$80");
    else if (v & 0x80)
        std::snprintf(buf, sizeof buf, "-$%x", (0u - v) & 0x7F);
    else
        std::snprintf(buf, sizeof buf, "$%x", v & 0x7F);
    return buf;
}

const char* dasm_signed_hex16(u32 v) {
    static char buf[32];
    v &= 0xFFFF;
    if (v == 0x8000)
        std::snprintf(buf, sizeof buf, "-$8000");
    else if (v & 0x8000)
        std::snprintf(buf, sizeof buf, "-$%x", (0u - v) & 0x7FFF);
    else
        std::snprintf(buf, sizeof buf, "$%x", v & 0x7FFF);
    return buf;
}

const char* dasm_signed_hex32(u32 v) {
    static char buf[48];
    if (v == 0x80000000u)
        std::snprintf(buf, sizeof buf, "-$80000000");
    else if (v & 0x80000000u)
        std::snprintf(buf, sizeof buf, "-$%x", 0u - v);
    else
        std::snprintf(buf, sizeof buf, "$%x", v);
    return buf;
}

const char* dasm_signed_imm() {
    u32 v = dasm_read_imm32();
    // Copied out of the buffer of dasm_signed_hex32, so a later displacement does not overwrite
    // the immediate.
    std::snprintf(dasm_signed_imm_text, sizeof dasm_signed_imm_text, "#%s", dasm_signed_hex32(v));
    return dasm_signed_imm_text;
}

// ---------------------------------------------------------------------------
// Effective addresses

int dasm_ea_allowed(u32 mode_reg, u32 ea_mask) {
    // Only the low six bits count, so a whole opcode may be passed. Modes 0 to 6 map to bits 0x800
    // down to 0x020; mode 5, for example, tests 0x040.
    u32 mode = (mode_reg >> 3) & 7;
    u32 reg = mode_reg & 7;
    u32 bit;
    if (mode < 7) {
        bit = 0x800u >> mode;
    } else {
        // Indexed by register: absolute word, absolute long, PC displacement, PC index, immediate.
        // Registers 5 to 7 have no bit and so are refused under every mask.
        static const u32 mode7_bits[8] = {0x010, 0x008, 0x002, 0x001, 0x004, 0, 0, 0};
        bit = mode7_bits[reg];
    }
    return (ea_mask & bit) != 0;
}

// Index register of an extension word, scale included.
static void dasm_index_text(char* out, size_t n, u32 x) {
    // For x = 0x1C00 this gives "D1.l", and the scale field of 2 then adds "*4". A scale of 1 is
    // left out.
    int len = std::snprintf(out, n, "%c%d.%c", (x & 0x8000) ? 'A' : 'D', static_cast<int>((x >> 12) & 7),
                            (x & 0x800) ? 'l' : 'w');
    u32 scale = (x >> 9) & 3;
    if (scale && len > 0 && static_cast<size_t>(len) < n)
        std::snprintf(out + len, n - static_cast<size_t>(len), "*%d", 1 << scale);
}

// Modes 6 and 7.3: base is "A%d" or "PC".
static void dasm_indexed_text(char* out, size_t n, const char* base) {
    u32 x = dasm_read_imm16();
    // The 68000 and 68010 read every index word as a brief one without scale.
    if (dasm_model_bit & 0x03) x &= ~0x700u;
    char index[16];
    dasm_index_text(index, sizeof index, x);

    if (!(x & 0x100)) {
        if (x & 0xFF)
            std::snprintf(out, n, "(%s,%s,%s)", dasm_signed_hex8(x), base, index);
        else
            std::snprintf(out, n, "(%s,%s)", base, index);
        return;
    }

    u32 bd = 0, od = 0;
    bool bd_long = false, od_long = false;
    // The base displacement comes before the outer one in the stream, so it must be read first.
    // Selectors 0 and 1 read nothing.
    switch ((x >> 4) & 3) {
    case 2: bd = dasm_read_imm16(); break;
    case 3:
        bd = dasm_read_imm32();
        bd_long = true;
        break;
    default: break;
    }
    // As the interpreter reads them: an outer displacement whenever bit 1 is
    // set, and selector 4 as post-indexed with a null one.
    if (x & 2) {
        if ((x & 3) == 3) {
            od = dasm_read_imm32();
            od_long = true;
        } else {
            od = dasm_read_imm16();
        }
    }

    char bd_text[48] = "", od_text[48] = "";
    // A zero displacement is dropped from the text, though its words have been consumed and count
    // towards the length.
    if (bd) std::snprintf(bd_text, sizeof bd_text, "%s", bd_long ? dasm_signed_hex32(bd) : dasm_signed_hex16(bd));
    if (od) std::snprintf(od_text, sizeof od_text, "%s", od_long ? dasm_signed_hex32(od) : dasm_signed_hex16(od));
    const char* base_text = (x & 0x80) ? "" : base;
    const char* index_text = (x & 0x40) ? "" : index;
    u32 iis = x & 7;
    // Selectors 1 to 3 put the index inside the brackets, 4 to 7 after them.
    bool pre = iis >= 1 && iis <= 3;
    bool post = iis >= 4;

    // With base and index suppressed the text must still read as this mode:
    // "([0])" rather than "()" or an absolute "0", and a suppressed base
    // ("ZA1", "ZPC") where nothing else would mark the address as indexed.
    char zbase[8];
    // A post-index stands outside the brackets, so it does not stop them from being empty and is
    // not counted here. With A1 and the index both suppressed, no displacement and no indirection,
    // the result is "(0,ZA1)".
    if (!*bd_text && !*base_text && !(post ? false : *index_text)) std::snprintf(bd_text, sizeof bd_text, "0");
    if (!pre && !post && !*base_text && !*index_text) {
        std::snprintf(zbase, sizeof zbase, "Z%s", base);
        base_text = zbase;
    }

    size_t len = 0;
    bool any = false;  // something other than "(" and "[" written
    auto put = [&](const char* s) {
        if (len < n) {
            int w = std::snprintf(out + len, n - len, "%s", s);
            if (w > 0) len += static_cast<size_t>(w);
            // snprintf returns the length it wanted, not what it wrote. Clamping to the terminator
            // keeps n - len at 1 or more, so later pieces add nothing.
            if (len >= n) len = n - 1;
        }
    };
    // Empty parts vanish together with their comma. Post-indexed with displacements 0x10 and 4,
    // the pieces join as "([$10,A0],D1.w*2,$4)".
    auto part = [&](const char* s) {
        if (!*s) return;
        if (any) put(",");
        put(s);
        any = true;
    };
    auto bracket = [&]() {
        put("]");
        // Makes the part after "]" start with a comma even if nothing else set the flag.
        any = true;
    };

    put("(");
    if (pre || post) put("[");
    part(bd_text);
    part(base_text);
    if (post) bracket();
    part(index_text);
    if (pre) bracket();
    part(od_text);
    put(")");
}

const char* dasm_ea_text(u32 mode_reg, int size) {
    // Switches buffers before writing, which keeps the previous call's text intact. Extension
    // words are consumed as the text is built, so operands must be requested in the order their
    // words stand in the stream.
    dasm_ea_current = (dasm_ea_current == dasm_ea_buffers[0]) ? dasm_ea_buffers[1] : dasm_ea_buffers[0];
    char* out = dasm_ea_current;
    const size_t n = sizeof dasm_ea_buffers[0];
    u32 m = mode_reg & 0x3F;
    int r = static_cast<int>(m & 7);

    switch (m >> 3) {
    case 0: std::snprintf(out, n, "D%d", r); break;
    case 1: std::snprintf(out, n, "A%d", r); break;
    case 2: std::snprintf(out, n, "(A%d)", r); break;
    case 3: std::snprintf(out, n, "(A%d)+", r); break;
    case 4: std::snprintf(out, n, "-(A%d)", r); break;
    case 5: std::snprintf(out, n, "(%s,A%d)", dasm_signed_hex16(dasm_read_imm16()), r); break;
    case 6: {
        char base[4] = {'A', static_cast<char>('0' + r), 0, 0};
        dasm_indexed_text(out, n, base);
        break;
    }
    default:
        switch (r) {
        case 0: std::snprintf(out, n, "$%x.w", dasm_read_imm16()); break;
        case 1: std::snprintf(out, n, "$%x.l", dasm_read_imm32()); break;
        case 2: {
            // The displacement counts from its own extension word, so the address is taken before
            // the read moves dasm_pc. At 0x1002 with displacement 0x10 the comment is "; ($1012)".
            u32 at = dasm_pc;
            u32 d = dasm_read_imm16();
            std::snprintf(out, n, "(%s,PC)", dasm_signed_hex16(d));
            std::snprintf(dasm_comment, sizeof dasm_comment, "; ($%x)", at + dasm_sext16(d));
            break;
        }
        case 3: dasm_indexed_text(out, n, "PC"); break;
        case 4: {
            // size is 0 for byte, 1 for word and anything else for long; it matters only for
            // immediates, where it decides how many words are consumed.
            u32 v = size == 0 ? dasm_read_imm8() : size == 1 ? dasm_read_imm16() : dasm_read_imm32();
            std::snprintf(dasm_imm_text, sizeof dasm_imm_text, "#$%x", v);
            std::snprintf(out, n, "%s", dasm_imm_text);
            break;
        }
        default: std::snprintf(out, n, "INVALID %x", m); break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Model filter and fixed texts

bool dasm_model_allows(u32 set) {
    // On false the replacement text is already in dasm_text, so the caller should just return.
    // dasm_pc is not rewound: words read before this test stay in the length.
    if (dasm_model_bit & set) return true;
    if ((dasm_opcode & 0xF000) == 0xF000)
        dasm_print("dc.w    $%04x; opcode 1111", dasm_opcode);
    else
        dasm_print("dc.w $%04x; ILLEGAL", dasm_opcode);
    return false;
}

void dasm_illegal() { dasm_print("dc.w $%04x; ILLEGAL", dasm_opcode); }
void dasm_line_a() { dasm_print("dc.w    $%04x; opcode 1010", dasm_opcode); }
void dasm_line_f() { dasm_print("dc.w    $%04x; opcode 1111", dasm_opcode); }

// The line-A and line-F rows fix only four bits, so any row with a longer mask is tried before
// them. An ea_mask of 0 means no addressing-mode test.
static const dasm_opcode_entry dasm_rows_engine[] = {
    {dasm_line_a, 0xF000, 0xA000, 0x000, 0},
    {dasm_line_f, 0xF000, 0xF000, 0x000, 0},
    {dasm_illegal, 0xFFFF, 0x4AFC, 0x000, 0},
    {nullptr, 0, 0, 0, 0},
};

// ---------------------------------------------------------------------------
// Dispatch

static int dasm_mask_bits(const dasm_opcode_entry& e) { return std::popcount(e.mask & 0xFFFF); }

static int dasm_compare_entries(const dasm_opcode_entry& a, const dasm_opcode_entry& b) {
    // Negative when a fixes more opcode bits than b, which puts the more specific row first.
    return dasm_mask_bits(b) - dasm_mask_bits(a);
}

void dasm_build_table() {
    if (dasm_tables_built) return;

    int rows = 0;
    // The order of the parts matters: the sort is stable, so among rows with equally many mask
    // bits the one listed earlier wins.
    for (const dasm_opcode_entry* part : {dasm_rows_68000, dasm_rows_later, dasm_rows_coproc, dasm_rows_engine})
        for (const dasm_opcode_entry* e = part; e->text && rows < DASM_ROW_COUNT; ++e) dasm_opcode_table[rows++] = *e;
    dasm_opcode_table[rows] = {nullptr, 0, 0, 0, 0};

    // Sort row numbers so dasm_dispatch_row can name rows of dasm_opcode_table.
    u16 order[DASM_ROW_COUNT];
    for (int i = 0; i < rows; ++i) order[i] = static_cast<u16>(i);
    std::stable_sort(order, order + rows,
                     [](u16 a, u16 b) { return dasm_compare_entries(dasm_opcode_table[a], dasm_opcode_table[b]) < 0; });

    for (u32 op = 0; op < 0x10000; ++op) {
        dasm_dispatch[op] = dasm_illegal;
        dasm_dispatch_row[op] = DASM_NO_ROW;
        for (int i = 0; i < rows; ++i) {
            const dasm_opcode_entry& e = dasm_opcode_table[order[i]];
            if ((op & e.mask) != e.match) continue;
            if (e.text == dasm_move_b || e.text == dasm_move_w || e.text == dasm_move_l) {
                // The MOVE destination has register and mode swapped, so it is rebuilt in normal
                // order. 0x2340 gives 1 | 0x28 = 0x29, mode 5 on A1. The mask 0xBF8 leaves out
                // address registers, PC-relative modes and immediates.
                u32 dst = ((op >> 9) & 7) | ((op >> 3) & 0x38);
                if (!dasm_ea_allowed(dst, 0xBF8)) continue;
            }
            // A refused mode moves on to less specific rows; the word stays illegal only if none
            // of them takes it.
            if (e.ea_mask && !dasm_ea_allowed(op, e.ea_mask)) continue;
            dasm_dispatch[op] = e.text;
            dasm_dispatch_row[op] = order[i];
            break;
        }
    }
    dasm_tables_built = true;
}

// ---------------------------------------------------------------------------
// Entry points

static bool dasm_set_model(int type) {
    // Types 3 and 4 share a bit, as do 5 and 6, and 7 to 9. Any other type is refused with the
    // previous model left in place.
    static const u32 bits[10] = {0, 0x01, 0x02, 0x04, 0x04, 0x08, 0x08, 0x10, 0x10, 0x10};
    if (type < 1 || type > 9) return false;
    dasm_model_bit = bits[type];
    dasm_address_mask = (type <= 3) ? 0x00FFFFFFu : 0xFFFFFFFFu;
    return true;
}

u32 dasm_instruction(char* text, u32 address, int type) {
    dasm_build_table();
    // An unsupported type returns 0 and leaves the caller's text untouched.
    if (!dasm_set_model(type)) return 0;
    dasm_pc = address;
    dasm_comment[0] = 0;
    dasm_text[0] = 0;
    // Must follow the setting of dasm_pc; afterwards dasm_pc stands on the first extension word,
    // where the text routines expect it.
    dasm_opcode = dasm_read_imm16();
    dasm_dispatch[dasm_opcode]();
    // The caller's buffer must hold 100 bytes; longer output is cut to 99 characters and a
    // terminator.
    std::snprintf(text, 100, "%s%s", dasm_text, dasm_comment);
    return dasm_pc - address;
}

const char* dasm_quick(u32 address, int type) {
    // Cleared first so that an unsupported type yields an empty string, not the previous
    // instruction.
    dasm_quick_text[0] = 0;
    dasm_instruction(dasm_quick_text, address, type);
    return dasm_quick_text;
}

u32 dasm_from_bytes(char* text, u32 address, const u8* bytes, u32 size, int type) {
    dasm_bytes = bytes;
    dasm_bytes_base = address;
    dasm_bytes_size = bytes ? size : 0;
    // A null buffer still takes the buffered path: every byte reads as zero.
    static const u8 none = 0;
    if (!bytes) dasm_bytes = &none;
    // The length can exceed size when the buffer ends inside an instruction, since the missing
    // bytes read as zero but still count.
    u32 len = dasm_instruction(text, address, type);
    // Returns the readers to the memory callbacks for later dasm_instruction calls.
    dasm_bytes = nullptr;
    dasm_bytes_size = 0;
    return len;
}

int dasm_is_valid(u32 opcode, int type) {
    dasm_build_table();
    opcode &= 0xFFFF;
    // Judges the first word alone, without decoding. Comparing routines covers both words no row
    // matched and the explicit 0x4AFC row; line-A and line-F words from the engine rows pass, as
    // their group is 0.
    if (dasm_dispatch[opcode] == dasm_illegal) return 0;
    u16 row = dasm_dispatch_row[opcode];
    u32 g = (row == DASM_NO_ROW) ? 0 : dasm_opcode_table[row].valid_group;

    // Groups the given type lacks. A type outside 1 to 9 rejects none of them and meets only the
    // final test.
    u32 rejected = 0;
    switch (type) {
    case 1: rejected = DASM_VALID_010 | DASM_VALID_020 | DASM_VALID_040 | DASM_VALID_NONE; break;
    case 2: rejected = DASM_VALID_020 | DASM_VALID_040 | DASM_VALID_NONE; break;
    case 3:
    case 4:
    case 5:
    case 6: rejected = DASM_VALID_040 | DASM_VALID_NONE; break;
    case 7:
    case 8:
    case 9: rejected = DASM_VALID_NONE; break;
    default: break;
    }
    if (g & rejected) return 0;
    // Only these two types keep the DASM_VALID_020_ONLY rows; for the later models they are
    // refused even though the other 020 rows pass.
    if (type == 3 || type == 4) return 1;
    return (g & DASM_VALID_020_ONLY) ? 0 : 1;
}
