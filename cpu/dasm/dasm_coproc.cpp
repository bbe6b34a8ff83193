// Texts of the line-F forms: coprocessor interface, floating-point unit and
// paged memory-management unit.
#include "cpu/dasm/dasm_internal.h"

#include <cstdio>

namespace {

// Writes the text of words whose top four bits are ones, where the meaning depends on the
// coprocessor number in bits 11-9 and on the model. The cp_ routines cover the general interface:
// they settle the model question, branch off to the cache, floating-point or memory-management
// wording where it applies, and otherwise print a numbered generic form. The fpu_ and mmu_
// routines decode the command word that follows the opcode. Extension words are taken in stream
// order through dasm_pc, so reads that the text shows in another order go into locals first, and
// branch bases are saved before the displacement is read.
const char* const cpcc_names[64] = {
    "f",  "eq",  "ogt", "oge", "olt", "ole", "ogl", "or",  "un",   "ueq", "ugt", "uge", "ult", "ule", "ne",  "t",
    "sf", "seq", "gt",  "ge",  "lt",  "le",  "gl",  "gle", "ngle", "ngl", "nle", "nlt", "nge", "ngt", "sne", "st",
    "?",  "?",   "?",   "?",   "?",   "?",   "?",   "?",   "?",    "?",   "?",   "?",   "?",   "?",   "?",   "?",
    "?",  "?",   "?",   "?",   "?",   "?",   "?",   "?",   "?",    "?",   "?",   "?",   "?",   "?",   "?",   "?",
};

// Indexed by the low four bits of a condition. Names come in pairs, with the even index for a set
// bit and the odd one for a clear bit, so 2 is "ls" and 3 is "lc".
const char* const mmu_cc_names[16] = {"bs", "bc", "ls", "lc", "ss", "sc", "as", "ac",
                                      "ws", "wc", "is", "ic", "gs", "gc", "cs", "cc"};

// Indexed by bits 12-10 of a PMOVE command word of class 2, so 0x4C00 selects entry 3, "crp".
const char* const mmu_reg_names[8] = {"tc", "drp", "srp", "crp", "cal", "val", "sccr", "acr"};

// Indexed by the three-bit format field. Packed decimal appears twice because a store uses 3 for a
// constant k-factor and 7 for one held in a data register.
const char* const fpu_formats[8] = {".l", ".s", ".x", ".p", ".w", ".d", ".b", ".p"};

// Maps the low seven bits of a command word to a mnemonic without its size suffix; codes that are
// not listed get a placeholder text, not null, so callers can print the result directly.
const char* fpu_op_name(u32 opmode) {
    struct op {
        u8 code;
        const char* name;
    };
    // From 0x40 up, bit 2 tells the rounding apart: 0x62 is "fsadd" and 0x66 is "fdadd".
    static const op ops[] = {
        {0x00, "fmove"},   {0x01, "fint"},    {0x02, "fsinh"},   {0x03, "fintrz"},  {0x04, "fsqrt"},  {0x06, "flognp1"},
        {0x08, "fetoxm1"}, {0x09, "ftanh"},   {0x0A, "fatan"},   {0x0C, "fasin"},   {0x0D, "fatanh"}, {0x0E, "fsin"},
        {0x0F, "ftan"},    {0x10, "fetox"},   {0x11, "ftwotox"}, {0x12, "ftentox"}, {0x14, "flogn"},  {0x15, "flog10"},
        {0x16, "flog2"},   {0x18, "fabs"},    {0x19, "fcosh"},   {0x1A, "fneg"},    {0x1C, "facos"},  {0x1D, "fcos"},
        {0x1E, "fgetexp"}, {0x1F, "fgetman"}, {0x20, "fdiv"},    {0x21, "fmod"},    {0x22, "fadd"},   {0x23, "fmul"},
        {0x24, "fsgldiv"}, {0x25, "frem"},    {0x26, "fscale"},  {0x27, "fsglmul"}, {0x28, "fsub"},   {0x38, "fcmp"},
        {0x3A, "ftst"},    {0x40, "fsmove"},  {0x41, "fssqrt"},  {0x44, "fdmove"},  {0x45, "fdsqrt"}, {0x58, "fsabs"},
        {0x5A, "fsneg"},   {0x5C, "fdabs"},   {0x5E, "fdneg"},   {0x60, "fsdiv"},   {0x62, "fsadd"},  {0x63, "fsmul"},
        {0x64, "fddiv"},   {0x66, "fdadd"},   {0x67, "fdmul"},   {0x68, "fssub"},   {0x6C, "fdsub"},
    };
    // The low three bits of this range name the cosine register, so eight codes share one name;
    // fpu_destination prints that register.
    if (opmode >= 0x30 && opmode <= 0x37) return "fsincos";
    // The single- and double-rounding forms are the 68040's own.
    if (opmode >= 0x40 && !(dasm_model_bit & DASM_S40)) return "FPU (?)";
    for (const op& o : ops)
        if (o.code == opmode) return o.name;
    return "FPU (?)";
}

// For example 0xF200 gives 1 and 0xF400 gives 2.
u32 coproc_id() { return (dasm_opcode >> 9) & 7; }

// Uses the shared immediate buffer, so the result must be printed before another immediate is
// formatted there.
const char* imm_hex(u32 v) {
    std::snprintf(dasm_imm_text, sizeof dasm_imm_text, "#$%x", v);
    return dasm_imm_text;
}

// Takes the word as read, without sign extension; dasm_signed_hex16 works out the sign.
const char* imm_signed16(u32 v) {
    std::snprintf(dasm_signed_imm_text, sizeof dasm_signed_imm_text, "#%s", dasm_signed_hex16(v));
    return dasm_signed_imm_text;
}

// Coprocessor 1 on the models whose floating-point general row decodes it:
// its conditional forms carry no extension words of the interface's own.
bool fpu_form() { return coproc_id() == 1 && (dasm_model_bit & DASM_S30UP); }
// Coprocessor 0 is the memory-management unit.
bool mmu_form() { return coproc_id() == 0; }
// The 68040 has no coprocessor 2: those words are CINV and CPUSH.
bool cache_form() { return coproc_id() == 2 && (dasm_model_bit & DASM_S40); }

// Mnemonic and operands in the eight-column layout.
void print_op(const char* mnemonic, const char* operands) {
    // Seven columns and a blank put operands in the ninth column. A longer mnemonic such as
    // "ptrapbs.w" pushes them right but keeps one blank. Without operands, no padding is left at
    // the end.
    if (*operands)
        dasm_print("%-7s %s", mnemonic, operands);
    else
        dasm_print("%s", mnemonic);
}

// Prefix ("fs", "ptrap") and condition name, with an optional size.
const char* cc_mnemonic(const char* prefix, const char* cc, const char* size = "") {
    // One static buffer serves all the callers, so a line can use one such mnemonic. The longest
    // combination they form, "ftrapngle.w", fits easily.
    static char buf[24];
    std::snprintf(buf, sizeof buf, "%s%s%s", prefix, cc, size);
    return buf;
}

void cp_gen() {
    // When the model is refused, this routine returns without printing, as dasm_model_allows has
    // then dealt with the line itself.
    if (!dasm_model_allows(DASM_S20)) return;
    // Both words after the opcode are taken as a single 32-bit value and shown undecoded.
    dasm_print("%dgen    %s; (2-3)", coproc_id(), imm_hex(dasm_read_imm32()));
}

void cp_scc() {
    if (!dasm_model_allows(DASM_S20)) return;
    // The condition is in the low six bits of this word. The mask used below matches the 64
    // entries of the name table, so reserved conditions print as "?" and do not run past it.
    u32 c = dasm_read_imm16();
    if (fpu_form()) {
        const char* ea = dasm_ea(0);
        print_op(cc_mnemonic("fs", cpcc_names[c & 0x3F]), ea);
        return;
    }
    // The interface's own extension word comes before those of the operand, so it has to be read
    // before dasm_ea.
    u32 e = dasm_read_imm16();
    const char* ea = dasm_ea(0);
    dasm_print("%ds%-4s  %s; (extension = %x) (2-3)", coproc_id(), cpcc_names[c & 0x3F], ea, e);
}

void cp_dbcc() {
    // Tested before the model check and before any read, because on the 68040 these words carry
    // none of the condition and displacement words read below.
    if (cache_form()) {
        dasm_cache_text();
        return;
    }
    if (!dasm_model_allows(DASM_S20)) return;
    u32 p = dasm_pc;
    u32 c = dasm_read_imm16();
    if (fpu_form()) {
        // The target is relative to the displacement word.
        u32 at = dasm_pc;
        // Read after its own address was saved. With the opcode at 0x1000 the displacement lies at
        // 0x1004, so a value of 0xFFFC leads back to 0x1000.
        u32 d = dasm_read_imm16();
        dasm_print("%-7s D%d, $%x", cc_mnemonic("fdb", cpcc_names[c & 0x3F]), dasm_ry(), at + dasm_sext16(d));
        return;
    }
    // Three more words follow the condition. They are read into locals in stream order, since the
    // text shows them in a different order and argument evaluation order is unspecified.
    u32 e = dasm_read_imm16();
    u32 d = dasm_read_imm16();
    u32 v = dasm_read_imm16();
    dasm_print("%ddb%-4s D%d,%s; %x (extension = %x) (2-3)", coproc_id(), cpcc_names[c & 0x3F], dasm_ry(),
               imm_signed16(v), p + dasm_sext16(d), e);
}

// Memory-management and floating-point TRAPcc: the condition word, then the
// operand of the given size (0 none, 1 word, 2 long).
bool unit_trapcc(int size) {
    // Null stands for a coprocessor that is neither unit, for which the caller prints the generic
    // form.
    const char* prefix = mmu_form() ? "ptrap" : fpu_form() ? "ftrap" : nullptr;
    // Returns before reading anything, so the caller can still fetch the condition word from the
    // same place.
    if (!prefix) return false;
    const char* const* names = mmu_form() ? mmu_cc_names : cpcc_names;
    // The mask has to match the table chosen above: 16 names for memory management, 64 for
    // floating point.
    u32 c = dasm_read_imm16() & (mmu_form() ? 0xF : 0x3F);
    if (size == 0)
        print_op(cc_mnemonic(prefix, names[c]), "");
    else
        print_op(cc_mnemonic(prefix, names[c], size == 1 ? ".w" : ".l"),
                 imm_hex(size == 1 ? dasm_read_imm16() : dasm_read_imm32()));
    // True means that the line is printed and the operand consumed, so the caller must stop.
    return true;
}

void cp_trapcc() {
    if (cache_form()) {
        dasm_cache_text();
        return;
    }
    if (!dasm_model_allows(DASM_S20)) return;
    // The generic form below is reached for the remaining coprocessors alone.
    if (unit_trapcc(0)) return;
    u32 c = dasm_read_imm16();
    u32 e = dasm_read_imm16();
    dasm_print("%dtrap%-4s; (extension = %x) (2-3)", coproc_id(), cpcc_names[c & 0x3F], e);
}

// The three TRAPcc routines differ in their operand; this one takes a word, which follows the
// condition and extension words.
void cp_trapcc_w() {
    if (cache_form()) {
        dasm_cache_text();
        return;
    }
    if (!dasm_model_allows(DASM_S20)) return;
    if (unit_trapcc(1)) return;
    u32 c = dasm_read_imm16();
    u32 e = dasm_read_imm16();
    u32 w = dasm_read_imm16();
    dasm_print("%dtrap%-4s %s; (extension = %x) (2-3)", coproc_id(), cpcc_names[c & 0x3F], imm_hex(w), e);
}

// As the word form, with a 32-bit operand read last.
void cp_trapcc_l() {
    if (cache_form()) {
        dasm_cache_text();
        return;
    }
    if (!dasm_model_allows(DASM_S20)) return;
    if (unit_trapcc(2)) return;
    u32 c = dasm_read_imm16();
    u32 e = dasm_read_imm16();
    // Kept in a local because the text places it before the extension word that was read earlier.
    u32 l = dasm_read_imm32();
    dasm_print("%dtrap%-4s %s; (extension = %x) (2-3)", coproc_id(), cpcc_names[c & 0x3F], imm_hex(l), e);
}

void cp_bcc(bool long_disp) {
    if (!dasm_model_allows(DASM_S20)) return;
    // Saved before any read, since reads move dasm_pc. For 0xF281 at 0x1000 with a displacement of
    // 0x10, the base is 0x1002 and the line is "fbeq    $1012".
    u32 p = dasm_pc;
    if (fpu_form()) {
        // A word displacement is sign-extended to 32 bits, while a long one is used as it is; the
        // unsigned sum then wraps for backward branches.
        u32 d = long_disp ? dasm_read_imm32() : dasm_sext16(dasm_read_imm16());
        // FBF.W with no displacement is the encoding of FNOP.
        if (!long_disp && (dasm_opcode & 0x3F) == 0 && d == 0)
            dasm_print("fnop");
        else
            dasm_print("%-7s $%x", cc_mnemonic("fb", cpcc_names[dasm_opcode & 0x3F]), p + d);
        return;
    }
    // In the generic form the extension word comes before the displacement and one more word comes
    // after it, so the three reads must stay in this order.
    u32 e = dasm_read_imm16();
    u32 d = long_disp ? dasm_read_imm32() : dasm_sext16(dasm_read_imm16());
    u32 v = dasm_read_imm16();
    dasm_print("%db%-4s  %s; %x (extension = %x) (2-3)", coproc_id(), cpcc_names[dasm_opcode & 0x3F], imm_signed16(v),
               p + d, e);
}

// Table entries take no arguments, so the displacement size is fixed by these two wrappers.
void cp_bcc_w() { cp_bcc(false); }
void cp_bcc_l() { cp_bcc(true); }

void cp_save() {
    if (!dasm_model_allows(DASM_S20)) return;
    const char* ea = dasm_ea(0);
    // Compares the coprocessor number alone, without the model part of fpu_form, so coprocessor 1
    // is named "fsave" on whatever model passed the check above.
    if ((dasm_opcode & 0xE00) == 0x200)
        dasm_print("fsave   %s", ea);
    else if (mmu_form())
        dasm_print("psave   %s", ea);
    else
        dasm_print("%dsave   %s; (2-3)", coproc_id(), ea);
}

void cp_restore() {
    if (!dasm_model_allows(DASM_S20)) return;
    const char* ea = dasm_ea(0);
    // The same split as in cp_save, again by coprocessor number alone.
    if ((dasm_opcode & 0xE00) == 0x200)
        dasm_print("frestore %s", ea);
    else if (mmu_form())
        dasm_print("prestore %s", ea);
    else
        dasm_print("%drestore %s; (2-3)", coproc_id(), ea);
}

// 68040 PTESTW/PTESTR (An). On the other models these words are what they
// were before the row existed: cpRESTORE of coprocessor 2, or line F for An.
void ptest_040() {
    if (!(dasm_model_bit & DASM_S40)) {
        // The row leaves bit 5 open, so the mode here is 1 or 5. Mode 1 is an address register,
        // which the cpRESTORE row does not accept; mode 5 is one it does.
        if (((dasm_opcode >> 3) & 7) == 1)
            dasm_line_f();
        else
            cp_restore();
        return;
    }
    // Bit 5 gives the direction: 0xF548 is the write test and 0xF568 the read test.
    dasm_print("ptest%c  (A%d); (4)", (dasm_opcode & 0x20) ? 'r' : 'w', dasm_ry());
}

// Adds to a line already begun, so dasm_print must have run first.
void fpu_control_list(u32 w) {
    if (w & 0x1000) dasm_append("fpcr");
    if (w & 0x800) dasm_append("/fpsr");
    if (w & 0x400) dasm_append("/fpiar");
}

// An empty list is written as the assembler writes it, as a zero mask.
void fpu_data_list(u32 w) {
    if (!(w & 0xFF)) {
        dasm_append("#$0");
        return;
    }
    // Bit 12 set means the mask is mirrored, with bit 7 for FP0. A mask of 0xC0 then gives "FP1
    // FP0 ", and with bit 12 clear "FP6 FP7 ".
    for (int i = 0; i < 8; ++i)
        if (w & (1u << i)) dasm_append("FP%d ", (w & 0x1000) ? 7 - i : i);
}

// Source operand of a general instruction: an immediate has the size of its
// format (byte and word one word, long and single two, double four,
// extended and packed six), written as all its bits.
const char* fpu_source(u32 format) {
    // 0x3C is mode 7 with register 4, the immediate; other modes go to the common operand decoder.
    if ((dasm_opcode & 0x3F) != 0x3C) return dasm_ea(2);
    static const int words[8] = {2, 2, 6, 6, 1, 4, 1, 6};
    static char buf[40];
    u32 v[6] = {};
    int n = words[format];
    for (int i = 0; i < n; ++i) v[i] = dasm_read_imm16();
    // A byte immediate occupies a whole word, and its value is the low half.
    if (format == 6) v[0] &= 0xFF;
    // Skips leading zero words but stops at the last one, so a zero value still prints as "#$0".
    int i = 0;
    while (i < n - 1 && v[i] == 0) ++i;
    int len = std::snprintf(buf, sizeof buf, "#$%x", v[i]);
    // Words after the first are padded to four digits to keep their zeros: a double of 1.0 gives
    // "#$3ff0000000000000". Six words need at most 26 characters, well within the buffer.
    for (++i; i < n && len > 0 && static_cast<size_t>(len) < sizeof buf; ++i)
        len += std::snprintf(buf + len, sizeof buf - static_cast<size_t>(len), "%04x", v[i]);
    return buf;
}

// Destination of a general instruction: FSINCOS names its cosine register too.
const char* fpu_destination(u32 w) {
    static char buf[16];
    u32 dst = (w >> 7) & 7;
    // Operation codes 0x30 to 0x37 keep the cosine register in their low three bits. A command
    // word of 0x0131 therefore gives "FP1:FP2".
    if ((w & 0x78) == 0x30)
        std::snprintf(buf, sizeof buf, "FP%d:FP%d", w & 7, dst);
    else
        std::snprintf(buf, sizeof buf, "FP%d", dst);
    return buf;
}

void fpu_general() {
    if (!dasm_model_allows(DASM_S30UP)) return;
    u32 w = dasm_read_imm16();
    // The constant-ROM move looks like a memory source with format 7, so it must be caught before
    // the switch, which would print it as a packed operand.
    if ((w & 0xFC00) == 0x5C00) {
        dasm_print("fmovecr   #$%0x, fp%d", w & 0x7F, (w >> 7) & 7);
        return;
    }
    u32 src = (w >> 10) & 7;
    u32 dst = (w >> 7) & 7;
    // The top three bits give the class of the command: arithmetic, store, control-register list
    // or data-register list.
    switch ((w >> 13) & 7) {
    case 0:
    case 2:
        // Bit 14 separates the two classes: set, the source is an effective address and src is its
        // format; clear, src is a register number.
        if (w & 0x4000) {
            const char* ea = fpu_source(src);
            dasm_print("%s%s   %s, %s", fpu_op_name(w & 0x7F), fpu_formats[src], ea, fpu_destination(w));
        } else {
            dasm_print("%s.x   FP%d, %s", fpu_op_name(w & 0x7F), src, fpu_destination(w));
        }
        break;
    case 1: dasm_print("FPU (?) "); break;
    // In a store the fields change roles: src is the format in memory and dst names the register
    // being stored.
    case 3:
        if (src == 3) {
            int k = static_cast<int>(w & 0x7F);
            // The constant k-factor is a seven-bit two's complement number, so 0x7F becomes -1 and
            // 0x40 becomes -64.
            if (k & 0x40) k -= 0x80;
            dasm_print("fmove%s   FP%d, %s {#%d}", ".p", dst, dasm_ea(2), k);
        } else if (src == 7) {
            // Here bits 6-4 name the data register that holds the k-factor.
            dasm_print("fmove%s   FP%d, %s {D%d}", ".p", dst, dasm_ea(2), (w >> 4) & 7);
        } else {
            dasm_print("fmove%s   FP%d, %s", fpu_formats[src], dst, dasm_ea(2));
        }
        break;
    case 4:
    case 5:
        // No assembler writes an empty control-register list: data.
        if (!(w & 0x1C00)) {
            // Undoes the read of the command word, so the opcode word alone counts as consumed.
            // The zero mask then accepts no model, which turns the line into data.
            dasm_pc -= 2;
            dasm_model_allows(0);
            break;
        }
        // Class 4 loads the control registers from the operand and class 5 stores them, so the
        // list changes sides.
        if (((w >> 13) & 7) == 4) {
            dasm_print("fmovem.l   %s, ", dasm_ea(2));
            fpu_control_list(w);
        } else {
            const char* ea = dasm_ea(2);
            dasm_print("fmovem.l   ");
            fpu_control_list(w);
            dasm_append(", %s", ea);
        }
        break;
    case 6:
        // Bit 11 set means the register mask is in a data register, named by bits 6-4, and the low
        // byte is not a list.
        if (w & 0x800) {
            dasm_print("fmovem.x   %s, D%d", dasm_ea(2), (w >> 4) & 7);
        } else {
            dasm_print("fmovem.x   %s, ", dasm_ea(2));
            fpu_data_list(w);
        }
        break;
    default:
        if (w & 0x800) {
            dasm_print("fmovem.x   D%d, %s", (w >> 4) & 7, dasm_ea(2));
        } else {
            // The operand text is obtained before the line is begun and added after the list,
            // which must come first in a store.
            const char* ea = dasm_ea(2);
            dasm_print("fmovem.x   ");
            fpu_data_list(w);
            dasm_append(", %s", ea);
        }
        break;
    }
}

// Function-code operand of the memory-management instructions, or null for
// the reserved values.
const char* mmu_fc(u32 w) {
    static char buf[8];
    // Five bits select the source: 0 and 1 are the two function-code registers, 01xxx a data
    // register and 1xxxx a four-bit constant. So 0x0A is "D2" and 0x15 is "#5", while 2 to 7 give
    // null.
    u32 f = w & 0x1F;
    if (f == 0) return "SFC";
    if (f == 1) return "DFC";
    if ((f & 0x18) == 0x08)
        std::snprintf(buf, sizeof buf, "D%d", f & 7);
    else if (f & 0x10)
        std::snprintf(buf, sizeof buf, "#%d", f & 0xF);
    else
        return nullptr;
    return buf;
}

void mmu_general() {
    u32 w = dasm_read_imm16();
    // Decoded for each form, including those that do not print it, so its extension words are
    // consumed whichever branch follows.
    const char* ea = dasm_ea(2);
    // May be null, so the forms that print it test it in their conditions; a reserved code then
    // falls through to the later branches.
    const char* fc = mmu_fc(w);
    u32 cls = (w >> 13) & 7;
    // Exact words and narrow patterns are tested before the broad class tests further down.
    if (w == 0x2800) {
        dasm_print("pvalid VAL, %s", ea);
    } else if ((w & 0xFFF8) == 0x2C00) {
        dasm_print("pvalid A%d, %s", w & 0xF, ea);
    } else if ((w & 0xFDE0) == 0x2000 && fc) {
        dasm_print("pload%c %s, %s", (w & 0x200) ? 'r' : 'w', fc, ea);
    } else if (w == 0x2400) {
        dasm_print("pflusha");
    } else if ((w & 0xF200) == 0x3000 && fc) {
        // Bits 12-10: 100 and 101 flush by function code, 110 and 111 by
        // address too; bit 10 the shared entries.
        const char* op = (w & 0x400) ? "pflushs" : "pflush";
        // Bit 11 adds the address operand; without it the flush covers the function code and mask
        // alone.
        if (w & 0x800)
            dasm_print("%s %s, #%d, %s", op, fc, (w >> 5) & 0xF, ea);
        else
            dasm_print("%s %s, #%d", op, fc, (w >> 5) & 0xF);
    } else if (w == 0xA000) {
        dasm_print("pflushr %s", ea);
    } else if ((w & 0xE000) == 0x8000 && fc) {
        // Bits 12-10 are the search level: 0x9E11 prints as a read test with function code "#1"
        // and level 7.
        dasm_print("ptest%c %s, %s, #%d", (w & 0x200) ? 'r' : 'w', fc, ea, (w >> 10) & 7);
        // Bit 8 asks for the descriptor address in the address register of bits 7-5.
        if (w & 0x100) dasm_append(", A%d", (w >> 5) & 7);
    } else if (cls == 2 || (cls == 0 && ((w >> 10) & 6) == 2)) {
        // Class 0 is the 68030's transparent-translation pair.
        const char* r = cls == 2 ? mmu_reg_names[(w >> 10) & 7] : ((w >> 10) & 1) ? "tt1" : "tt0";
        bool fd = w & 0x100;
        // Bit 9 set moves from the register to the operand, so the two texts swap places. Bit 8
        // selects the flush-disable spelling.
        if (w & 0x200)
            dasm_print(fd ? "pmovefd  %s, %s" : "pmove  %s, %s", r, ea);
        else
            dasm_print(fd ? "pmovefd  %s, %s" : "pmove  %s, %s", ea, r);
    } else if (cls == 3) {
        if (w & 0x200)
            dasm_print("pmove  mmusr, %s", ea);
        else
            dasm_print("pmove  %s, mmusr", ea);
    } else {
        dasm_print("pmove [unknown form] %s", ea);
    }
}

void mmu_bcc_w() {
    // Saved in its own statement, because the displacement read in the print call moves dasm_pc.
    u32 p = dasm_pc;
    dasm_print("pb%s $%x", mmu_cc_names[dasm_opcode & 0xF], p + dasm_sext16(dasm_read_imm16()));
}

void mmu_bcc_l() {
    // The displacement is already 32 bits wide, so no sign extension is needed.
    u32 p = dasm_pc;
    dasm_print("pb%s $%x", mmu_cc_names[dasm_opcode & 0xF], p + dasm_read_imm32());
}

// The target is relative to the displacement word.
void mmu_dbcc() {
    u32 c = dasm_read_imm16();
    u32 p = dasm_pc;
    u32 d = dasm_read_imm16();
    dasm_print("pdb%s D%d, $%x", mmu_cc_names[c & 0xF], dasm_ry(), p + dasm_sext16(d));
}

// PScc; the words of the group with no such operand are line F.
void mmu_group_001() {
    // The row itself has no mode test, so the check is made here, before the condition word is
    // read.
    if (!dasm_ea_allowed(dasm_opcode, 0xBF8)) {
        dasm_line_f();
        return;
    }
    u32 c = dasm_read_imm16();
    dasm_print("ps%s %s", mmu_cc_names[c & 0xF], dasm_ea(0));
}

}  // namespace

// The interface rows leave the coprocessor number open and overlap the later rows for numbers 0
// and 1: 0xF200 fits both cp_gen and fpu_general. The later rows fix more bits and must win for
// the unit's own wording to appear. Interface rows carry DASM_VALID_NONE, so dasm_is_valid rejects
// them for the types 1-9, although their routines still supply text. The null row ends the table.
const dasm_opcode_entry dasm_rows_coproc[] = {
    {cp_gen, 0xF1C0, 0xF000, 0x000, DASM_VALID_020 | DASM_VALID_NONE},
    {cp_scc, 0xF1C0, 0xF040, 0xBF8, DASM_VALID_020 | DASM_VALID_NONE},
    {cp_dbcc, 0xF1F8, 0xF048, 0x000, DASM_VALID_020 | DASM_VALID_NONE},
    {cp_trapcc, 0xF1FF, 0xF07C, 0x000, DASM_VALID_020 | DASM_VALID_NONE},
    {cp_trapcc_w, 0xF1FF, 0xF07A, 0x000, DASM_VALID_020 | DASM_VALID_NONE},
    {cp_trapcc_l, 0xF1FF, 0xF07B, 0x000, DASM_VALID_020 | DASM_VALID_NONE},
    {cp_bcc_w, 0xF1C0, 0xF080, 0x000, DASM_VALID_020 | DASM_VALID_NONE},
    {cp_bcc_l, 0xF1C0, 0xF0C0, 0x000, DASM_VALID_020 | DASM_VALID_NONE},
    {cp_save, 0xF1C0, 0xF100, 0x2F8, DASM_VALID_020 | DASM_VALID_NONE},
    {cp_restore, 0xF1C0, 0xF140, 0x37F, DASM_VALID_020 | DASM_VALID_NONE},
    {fpu_general, 0xFFC0, 0xF200, 0x000, 0},
    {mmu_general, 0xFFC0, 0xF000, 0x000, 0},
    {mmu_bcc_w, 0xFFC0, 0xF080, 0x000, 0},
    {mmu_bcc_l, 0xFFC0, 0xF0C0, 0x000, 0},
    {mmu_dbcc, 0xFFF8, 0xF048, 0x000, 0},
    {mmu_group_001, 0xFFC0, 0xF040, 0x000, 0},
    {ptest_040, 0xFFD8, 0xF548, 0x000, DASM_VALID_040},
    {nullptr, 0, 0, 0, 0},
};
