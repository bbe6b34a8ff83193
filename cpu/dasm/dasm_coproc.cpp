// Texts of the line-F forms: coprocessor interface, floating-point unit and
// paged memory-management unit.
#include "cpu/dasm/dasm_internal.h"

#include <cstdio>

namespace {

const char* const cpcc_names[64] = {
    "f",  "eq",  "ogt", "oge", "olt", "ole", "ogl", "or",  "un",   "ueq", "ugt", "uge", "ult", "ule", "ne",  "t",
    "sf", "seq", "gt",  "ge",  "lt",  "le",  "gl",  "gle", "ngle", "ngl", "nle", "nlt", "nge", "ngt", "sne", "st",
    "?",  "?",   "?",   "?",   "?",   "?",   "?",   "?",   "?",    "?",   "?",   "?",   "?",   "?",   "?",   "?",
    "?",  "?",   "?",   "?",   "?",   "?",   "?",   "?",   "?",    "?",   "?",   "?",   "?",   "?",   "?",   "?",
};

const char* const mmu_cc_names[16] = {"bs", "bc", "ls", "lc", "ss", "sc", "as", "ac",
                                      "ws", "wc", "is", "ic", "gs", "gc", "cs", "cc"};

const char* const mmu_reg_names[8] = {"tc", "drp", "srp", "crp", "cal", "val", "sccr", "acr"};

const char* const fpu_formats[8] = {".l", ".s", ".x", ".p", ".w", ".d", ".b", ".p"};

const char* fpu_op_name(u32 opmode) {
    struct op {
        u8 code;
        const char* name;
    };
    static const op ops[] = {
        {0x00, "fmove"},   {0x01, "fint"},    {0x02, "fsinh"},   {0x03, "fintrz"},  {0x04, "fsqrt"},  {0x06, "flognp1"},
        {0x08, "fetoxm1"}, {0x09, "ftanh"},   {0x0A, "fatan"},   {0x0C, "fasin"},   {0x0D, "fatanh"}, {0x0E, "fsin"},
        {0x0F, "ftan"},    {0x10, "fetox"},   {0x11, "ftwotox"}, {0x12, "ftentox"}, {0x14, "flogn"},  {0x15, "flog10"},
        {0x16, "flog2"},   {0x18, "fabs"},    {0x19, "fcosh"},   {0x1A, "fneg"},    {0x1C, "facos"},  {0x1D, "fcos"},
        {0x1E, "fgetexp"}, {0x1F, "fgetman"}, {0x20, "fdiv"},    {0x21, "fmod"},    {0x22, "fadd"},   {0x23, "fmul"},
        {0x24, "fsgldiv"}, {0x25, "frem"},    {0x26, "fscale"},  {0x27, "fsglmul"}, {0x28, "fsub"},   {0x38, "fcmp"},
        {0x3A, "ftst"},    {0x41, "fssqrt"},  {0x44, "fdmove"},  {0x45, "fdsqrt"},  {0x58, "fsabs"},  {0x5A, "fsneg"},
        {0x5C, "fdabs"},   {0x5E, "fdneg"},   {0x60, "fsdiv"},   {0x62, "fsadd"},   {0x63, "fsmul"},  {0x64, "fddiv"},
        {0x66, "fdadd"},   {0x67, "fdmul"},   {0x68, "fssub"},   {0x6C, "fdsub"},
    };
    if (opmode >= 0x30 && opmode <= 0x37) return "fsincos";
    for (const op& o : ops)
        if (o.code == opmode) return o.name;
    return "FPU (?)";
}

u32 coproc_id() { return (dasm_opcode >> 9) & 7; }

const char* imm_hex(u32 v) {
    std::snprintf(dasm_imm_text, sizeof dasm_imm_text, "#$%x", v);
    return dasm_imm_text;
}

const char* imm_signed16(u32 v) {
    std::snprintf(dasm_signed_imm_text, sizeof dasm_signed_imm_text, "#%s", dasm_signed_hex16(v));
    return dasm_signed_imm_text;
}

void cp_gen() {
    if (!dasm_model_allows(DASM_S20)) return;
    dasm_print("%dgen    %s; (2-3)", coproc_id(), imm_hex(dasm_read_imm32()));
}

void cp_scc() {
    if (!dasm_model_allows(DASM_S20)) return;
    u32 c = dasm_read_imm16();
    u32 e = dasm_read_imm16();
    const char* ea = dasm_ea(0);
    dasm_print("%ds%-4s  %s; (extension = %x) (2-3)", coproc_id(), cpcc_names[c & 0x3F], ea, e);
}

void cp_dbcc() {
    if (!dasm_model_allows(DASM_S20)) return;
    u32 p = dasm_pc;
    u32 c = dasm_read_imm16();
    u32 e = dasm_read_imm16();
    u32 d = dasm_read_imm16();
    u32 v = dasm_read_imm16();
    dasm_print("%ddb%-4s D%d,%s; %x (extension = %x) (2-3)", coproc_id(), cpcc_names[c & 0x3F], dasm_ry(),
               imm_signed16(v), p + dasm_sext16(d), e);
}

void cp_trapcc() {
    if (!dasm_model_allows(DASM_S20)) return;
    u32 c = dasm_read_imm16();
    u32 e = dasm_read_imm16();
    dasm_print("%dtrap%-4s; (extension = %x) (2-3)", coproc_id(), cpcc_names[c & 0x3F], e);
}

void cp_trapcc_w() {
    if (!dasm_model_allows(DASM_S20)) return;
    u32 c = dasm_read_imm16();
    u32 e = dasm_read_imm16();
    u32 w = dasm_read_imm16();
    dasm_print("%dtrap%-4s %s; (extension = %x) (2-3)", coproc_id(), cpcc_names[c & 0x3F], imm_hex(w), e);
}

void cp_trapcc_l() {
    if (!dasm_model_allows(DASM_S20)) return;
    u32 c = dasm_read_imm16();
    u32 e = dasm_read_imm16();
    u32 l = dasm_read_imm32();
    dasm_print("%dtrap%-4s %s; (extension = %x) (2-3)", coproc_id(), cpcc_names[c & 0x3F], imm_hex(l), e);
}

void cp_bcc(bool long_disp) {
    if (!dasm_model_allows(DASM_S20)) return;
    u32 p = dasm_pc;
    u32 e = dasm_read_imm16();
    u32 d = long_disp ? dasm_read_imm32() : dasm_sext16(dasm_read_imm16());
    u32 v = dasm_read_imm16();
    dasm_print("%db%-4s  %s; %x (extension = %x) (2-3)", coproc_id(), cpcc_names[dasm_opcode & 0x3F], imm_signed16(v),
               p + d, e);
}

void cp_bcc_w() { cp_bcc(false); }
void cp_bcc_l() { cp_bcc(true); }

void cp_save() {
    if (!dasm_model_allows(DASM_S20)) return;
    const char* ea = dasm_ea(0);
    if ((dasm_opcode & 0xE00) == 0x200)
        dasm_print("fsave   %s", ea);
    else
        dasm_print("%dsave   %s; (2-3)", coproc_id(), ea);
}

void cp_restore() {
    if (!dasm_model_allows(DASM_S20)) return;
    const char* ea = dasm_ea(0);
    if ((dasm_opcode & 0xE00) == 0x200)
        dasm_print("frestore %s", ea);
    else
        dasm_print("%drestore %s; (2-3)", coproc_id(), ea);
}

void fpu_control_list(u32 w) {
    if (w & 0x1000) dasm_append("fpcr");
    if (w & 0x800) dasm_append("/fpsr");
    if (w & 0x400) dasm_append("/fpiar");
}

void fpu_data_list(u32 w) {
    for (int i = 0; i < 8; ++i)
        if (w & (1u << i)) dasm_append("FP%d ", (w & 0x1000) ? 7 - i : i);
}

void fpu_general() {
    if (!dasm_model_allows(DASM_S30UP)) return;
    u32 w = dasm_read_imm16();
    if ((w & 0xFC00) == 0x5C00) {
        dasm_print("fmovecr   #$%0x, fp%d", w & 0x7F, (w >> 7) & 7);
        return;
    }
    u32 src = (w >> 10) & 7;
    u32 dst = (w >> 7) & 7;
    switch ((w >> 13) & 7) {
    case 0:
    case 2:
        if (w & 0x4000)
            dasm_print("%s%s   %s, FP%d", fpu_op_name(w & 0x7F), fpu_formats[src], dasm_ea(2), dst);
        else
            dasm_print("%s.x   FP%d, FP%d", fpu_op_name(w & 0x7F), src, dst);
        break;
    case 1: dasm_print("FPU (?) "); break;
    case 3:
        if (src == 3) {
            int k = static_cast<int>(w & 0x7F);
            if (k & 0x40) k -= 0x80;
            dasm_print("fmove%s   FP%d, %s {#%d}", ".p", dst, dasm_ea(2), k);
        } else if (src == 7) {
            dasm_print("fmove%s   FP%d, %s {D%d}", ".p", dst, dasm_ea(2), (w >> 4) & 7);
        } else {
            dasm_print("fmove%s   FP%d, %s", fpu_formats[src], dst, dasm_ea(2));
        }
        break;
    case 4:
        dasm_print("fmovem.l   %s, ", dasm_ea(2));
        fpu_control_list(w);
        break;
    case 5: {
        const char* ea = dasm_ea(2);
        dasm_print("fmovem.l   ");
        fpu_control_list(w);
        dasm_append(", %s", ea);
        break;
    }
    case 6:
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
            const char* ea = dasm_ea(2);
            dasm_print("fmovem.x   ");
            fpu_data_list(w);
            dasm_append(", %s", ea);
        }
        break;
    }
}

void mmu_general() {
    u32 w = dasm_read_imm16();
    const char* ea = dasm_ea(2);
    if ((w & 0xFDE0) == 0x2000) {
        if (w & 0x200)
            dasm_print("pload  #%d, %s", w & 0x1F, ea);
        else
            dasm_print("pload  %s, #%d", ea, w & 0x1F);
    } else if ((w & 0xE200) == 0x2000) {
        dasm_print("pflushr %x, %x, %s", w & 0x1F, (w >> 5) & 0xF, ea);
    } else if (w == 0xA000) {
        dasm_print("pflushr %s", ea);
    } else if (w == 0x2800) {
        dasm_print("pvalid VAL, %s", ea);
    } else if ((w & 0xFFF8) == 0x2C00) {
        dasm_print("pvalid A%d, %s", w & 0xF, ea);
    } else if ((w & 0xE000) == 0x8000) {
        dasm_print("ptest #%d, %s", w & 0x1F, ea);
    } else if (((w >> 13) & 7) == 0 || ((w >> 13) & 7) == 2) {
        const char* r = mmu_reg_names[(w >> 10) & 7];
        bool fd = w & 0x100;
        if (w & 0x200)
            dasm_print(fd ? "pmovefd  %s, %s" : "pmove  %s, %s", r, ea);
        else
            dasm_print(fd ? "pmovefd  %s, %s" : "pmove  %s, %s", ea, r);
    } else if (((w >> 13) & 7) == 3) {
        if (w & 0x200)
            dasm_print("pmove  mmusr, %s", ea);
        else
            dasm_print("pmove  %s, mmusr", ea);
    } else {
        dasm_print("pmove [unknown form] %s", ea);
    }
}

void mmu_bcc_w() {
    u32 p = dasm_pc;
    dasm_print("pb%s %x", mmu_cc_names[dasm_opcode & 0xF], p + dasm_sext16(dasm_read_imm16()));
}

void mmu_bcc_l() {
    u32 p = dasm_pc;
    dasm_print("pb%s %x", mmu_cc_names[dasm_opcode & 0xF], p + dasm_read_imm32());
}

// The counter register is not part of the text.
void mmu_dbcc() {
    u32 p = dasm_pc;
    u32 c = dasm_read_imm16();
    u32 d = dasm_read_imm16();
    dasm_print("pb%s %x", mmu_cc_names[c & 0xF], p + dasm_sext16(d));
}

void mmu_group_001() { dasm_print("MMU 001 group"); }

}  // namespace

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
    {nullptr, 0, 0, 0, 0},
};
