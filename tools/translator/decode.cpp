// Instruction decoding: lengths of the whole integer set (an interpreted
// instruction still needs its length to find the next one) and operands of
// the natively translated forms. Anything the interpreter refuses, or whose
// encoding is not understood here, stops the code at that point.
#include "tools/translator/decode.h"

#include <cstdio>

#include "cpu/core.h"
#include "cpu/ops/modes.h"
#include "cpu/ops/shift.h"
#include "tools/translator/forms.h"

namespace zkt {

using m68k::M;
using m68k::mode_set;
using m68k::modes_of;
using m68k::sext16;
using m68k::sext8;

namespace {

// Field value 3 gives 0, which is no operand size. Callers test for 3 first, because those words
// encode other instructions.
int size_of_field(u32 f) { return f == 0 ? 1 : f == 1 ? 2 : f == 2 ? 4 : 0; }

// Parses the effective address of `mode`/`reg` whose extension words start
// at ext_pc. Returns false for encodings without an address.
bool parse_ea(const Rom& rom, u32 mode, u32 reg, int size, u32 ext_pc, Ea& ea) {
    // `ea` is rebuilt from scratch, so nothing of an earlier parse survives. Reads past the end of
    // the ROM yield 0 rather than failing, which is why `decode_form` checks the whole length once
    // more at the end.
    ea = Ea{};
    ea.present = true;
    ea.reg = int(reg);
    ea.ext_pc = ext_pc;
    // Shared by the address-register and PC index modes, which differ only in their base. It fails
    // only on the reserved base displacement size 0.
    auto index = [&](u32 base_bytes) -> bool {
        (void)base_bytes;
        u32 e = rom.word(ext_pc);
        // For the brief word 0x2C10 this gives register 2 (D2), a long index, scale shift 2 (times
        // four) and displacement byte 0x10. Numbers 8 to 15 are the address registers. The
        // displacement is stored without its sign; the emitter extends it.
        ea.xreg = int(e >> 12);
        ea.xlong = (e & 0x800) != 0;
        ea.scale = int((e >> 9) & 3);
        ea.value = e & 0xFF;
        if (!(e & 0x100)) {
            ea.bytes = 2;
            return true;
        }
        ea.full = true;
        // The raw word is kept because the emitter still needs its suppress bits (0x80 and 0x40),
        // its indirection bits and, for the cost, its low six bits.
        ea.ext = e;
        u32 n = 2;
        // Size codes: 0 is refused, 1 means no displacement, 2 a word and 3 a long. `n` counts the
        // bytes used so far, so the outer displacement is read right behind the base one.
        const u32 bd = (e >> 4) & 3;
        if (bd == 0) return false;
        if (bd == 2) ea.bd = sext16(rom.word(ext_pc + n));
        if (bd == 3) ea.bd = rom.lng(ext_pc + n);
        n += bd == 2 ? 2 : bd == 3 ? 4 : 0;
        // Only a memory-indirect form has an outer displacement; codes 0 and 1 add no bytes.
        // Extension word 0x0123 has a word base and a long outer displacement, so the operand
        // takes 2 + 2 + 4 = 8 bytes.
        if ((e & 7) != 0) {
            const u32 od = e & 3;
            if (od == 2) ea.od = sext16(rom.word(ext_pc + n));
            if (od == 3) ea.od = rom.lng(ext_pc + n);
            n += od == 2 ? 2 : od == 3 ? 4 : 0;
        }
        ea.bytes = int(n);
        return true;
    };
    switch (mode) {
    // The register modes and the plain indirect ones have no extension words, so `bytes` stays 0.
    case 0: ea.mode = Mode::dn; return true;
    case 1: ea.mode = Mode::an; return true;
    case 2: ea.mode = Mode::ind; return true;
    case 3: ea.mode = Mode::postinc; return true;
    case 4: ea.mode = Mode::predec; return true;
    case 5:
        ea.mode = Mode::disp;
        // Stored as the raw 16 bits; whoever uses the displacement must sign-extend it. The same
        // holds for the PC-relative form below, whereas the short absolute address is extended at
        // once.
        ea.value = rom.word(ext_pc);
        ea.bytes = 2;
        return true;
    case 6: ea.mode = Mode::index; return index(0);
    case 7:
        switch (reg) {
        case 0:
            ea.mode = Mode::absw;
            // The extended value is the final address: 0x8000 becomes 0xFFFF8000.
            // `constant_target` and the emitter use it as it stands.
            ea.value = sext16(rom.word(ext_pc));
            ea.bytes = 2;
            return true;
        case 1:
            ea.mode = Mode::absl;
            ea.value = rom.lng(ext_pc);
            ea.bytes = 4;
            return true;
        case 2:
            ea.mode = Mode::pcdisp;
            ea.value = rom.word(ext_pc);
            ea.bytes = 2;
            return true;
        case 3: ea.mode = Mode::pcindex; return index(0);
        case 4:
            ea.mode = Mode::imm;
            if (size == 4) {
                ea.value = rom.lng(ext_pc);
                ea.bytes = 4;
            } else {
                // A byte immediate still occupies a whole extension word, with its value in the
                // low half. The length is therefore 2 for both byte and word.
                ea.value = size == 1 ? rom.word(ext_pc) & 0xFF : rom.word(ext_pc);
                ea.bytes = 2;
            }
            return true;
        default: return false;
        }
    }
    return false;
}

// The mode's numeric value is its bit number in the interpreter's mode sets, so the order of that
// enumeration matters here and in `in_set`.
bool is_control(const Ea& e) { return (m68k::ea::control >> int(e.mode)) & 1; }

// Constant target of a control mode, when it has one.
bool constant_target(const Ea& e, u32& t) {
    // The PC-relative base is the address of the extension word, not of the instruction. A JSR at
    // 0x1000 with displacement 0x0010 has its extension word at 0x1002 and so its target at
    // 0x1012. `t` is left unset when the result is false.
    switch (e.mode) {
    case Mode::absw:
    case Mode::absl: t = e.value; return true;
    case Mode::pcdisp: t = e.ext_pc + sext16(e.value); return true;
    default: return false;
    }
}

// Decodes one word, with `in.len` as the reading position: it starts at 2 and grows with each
// operand, so operands must be parsed in the order they are encoded. The line methods return false
// for an encoding they don't accept. Returning true without calling `native` means that the length
// is known but the form stays `interp`.
struct Decoder {
    const Rom& rom;
    Insn in;
    u32 w;
    // Parses one operand at the current end of the instruction.
    bool ea(u32 mode, u32 reg, int size, Ea& out) {
        if (!parse_ea(rom, mode, reg, size, in.pc + in.len, out)) return false;
        in.len += u32(out.bytes);
        return true;
    }
    bool ea_lo(int size, Ea& out) { return ea((w >> 3) & 7, w & 7, size, out); }
    // Records only what the instruction is; `decide` later sets `op`, and may still give the
    // instruction to the interpreter.
    void native(Op op) { in.form = op; }
    bool line0();
    bool line4();
    bool line5();
    bool line6();
    bool arith_line(Op reg_op, Op addr_op);  // lines 8/9/B/C/D: generic shapes
    bool line_e();
};

bool Decoder::line0() {
    // MOVEP also has bit 8 set, so it must be taken out before the test for the register bit
    // operations. Its length is the opcode plus one displacement word.
    if ((w & 0x0138) == 0x0108) {  // MOVEP
        in.len = 4;
        return true;
    }
    static const Op bit_ops[] = {Op::btst, Op::bchg, Op::bclr, Op::bset};
    if (w & 0x0100) {  // BTST/BCHG/BCLR/BSET Dn,<ea>
        in.rx = int((w >> 9) & 7);
        in.src.mode = Mode::dn;
        in.src.present = true;
        in.src.reg = in.rx;
        // Size 1 matters for BTST with an immediate operand: the byte still takes one extension
        // word.
        if (!ea_lo(1, in.dst)) return false;
        native(bit_ops[(w >> 6) & 3]);
        return true;
    }
    u32 hi = (w >> 9) & 7;
    u32 sz = (w >> 6) & 3;
    if (hi == 4) {  // static bit operations: the bit number word comes first
        in.src.mode = Mode::imm;
        in.src.present = true;
        in.src.value = rom.word(in.pc + 2);
        // The length is set before the operand is parsed, so that its extension words are looked
        // for behind the bit number. For 0x0839, a BTST on a long absolute address, the total is 4
        // + 4 = 8 bytes.
        in.len = 4;
        if (!ea_lo(1, in.dst)) return false;
        native(bit_ops[(w >> 6) & 3]);
        return true;
    }
    // The low six bits look like an immediate destination, and the general path below would count
    // a second extension word: 6 bytes instead of 4. BTST #n,#imm has the same low bits as the CCR
    // form but returned above.
    if ((w & 0x00FF) == 0x003C || (w & 0x00FF) == 0x007C) {  // to CCR / SR
        in.len = 4;
        return true;
    }
    if (w == 0x0CFC || w == 0x0EFC) {  // CAS2
        in.len = 6;
        return true;
    }
    if (sz == 3) {                                // CMP2/CHK2, CALLM/RTM, CAS
        if ((w & 0xFFF0) == 0x06C0) return true;  // RTM
        in.len = 4;
        return ea_lo(2, in.dst);
    }
    if (hi == 7) {  // MOVES
        in.len = 4;
        return ea_lo(size_of_field(sz), in.dst);
    }
    const int S = size_of_field(sz);
    in.size = S;
    // Mode 7, register 4 is the immediate mode, so `parse_ea` reads the constant, which comes
    // before the destination's extension words. For 0x06A8, ADDI.L to a displacement operand, the
    // length is 2 + 4 + 2 = 8.
    if (!ea(7, 4, S, in.src)) return false;
    if (!ea_lo(S, in.dst)) return false;
    // Indexed by bits 11-9. Slot 4 only fills the gap left by the static bit operations, which
    // have returned by now.
    static const Op imm_ops[] = {Op::ori, Op::andi, Op::subi, Op::addi, Op::interp, Op::eori, Op::cmpi};
    if (hi < 7) native(imm_ops[hi]);
    return true;
}

bool Decoder::line4() {
    // Exact words and register-only patterns are tested before the wider masks, since they
    // overlap: SWAP also fits the PEA mask, EXT the MOVEM mask and EXTB the LEA mask. New cases
    // must keep that order.
    switch (w) {
    case 0x4E70:
    case 0x4E71:
    case 0x4E73:
    case 0x4E75:
    case 0x4E76:
    // RTE and RTR leave here with flow `next`, like the plain words beside them. That they end the
    // code is recorded in `interpreted_classes` and applied by `hand_over`.
    case 0x4E77:
        if (w == 0x4E71) native(Op::nop);
        if (w == 0x4E75) {
            native(Op::rts);
            in.flow = Flow::ret;
        }
        return true;
    case 0x4E72:
    case 0x4E74:
    case 0x4E7A:
    case 0x4E7B: in.len = 4; return true;
    default: break;
    }
    if ((w & 0xFFF0) == 0x4E40 || (w & 0xFFF0) == 0x4E60) return true;  // TRAP, MOVE USP
    if ((w & 0xFFF8) == 0x4E58) {                                       // UNLK
        in.ry = int(w & 7);
        native(Op::unlk);
        return true;
    }
    if ((w & 0xFFF8) == 0x4E50) {  // LINK.W
        in.len = 4;
        in.ry = int(w & 7);
        // Extended to 32 bits here, so that the word and long forms share one `Op` and the emitter
        // can use `list` directly.
        in.list = sext16(rom.word(in.pc + 2));
        native(Op::link);
        return true;
    }
    if ((w & 0xFFF8) == 0x4808) {  // LINK.L
        in.len = 6;
        in.ry = int(w & 7);
        in.list = rom.lng(in.pc + 2);
        native(Op::link);
        return true;
    }
    if ((w & 0xFFF8) == 0x4848) return true;  // BKPT
    if ((w & 0xFFF8) == 0x4840) {
        native(Op::swap);
        in.ry = int(w & 7);
        return true;
    }
    if ((w & 0xFFF8) == 0x4880) {
        native(Op::ext_w);
        in.ry = int(w & 7);
        return true;
    }
    if ((w & 0xFFF8) == 0x48C0) {
        native(Op::ext_l);
        in.ry = int(w & 7);
        return true;
    }
    if ((w & 0xFFF8) == 0x49C0) {
        native(Op::extb_l);
        in.ry = int(w & 7);
        return true;
    }
    if ((w & 0xFFC0) == 0x4E80 || (w & 0xFFC0) == 0x4EC0) {  // JSR, JMP
        const bool jsr = (w & 0xFFC0) == 0x4E80;
        if (!ea_lo(4, in.src)) return false;
        // A mode that is no control mode keeps its length but gets neither a native form nor a
        // flow.
        if (!is_control(in.src)) return true;
        u32 t;
        // The emitter relies on this split: a constant target can become a jump inside the page,
        // while a computed one is evaluated at run time and leaves the page function.
        if (constant_target(in.src, t)) {
            in.target = t;
            in.flow = jsr ? Flow::call : Flow::jump;
        } else {
            in.flow = jsr ? Flow::computed_call : Flow::computed_jump;
        }
        native(jsr ? Op::jsr : Op::jmp);
        return true;
    }
    if ((w & 0xFFC0) == 0x4840) {  // PEA
        if (!ea_lo(4, in.src)) return false;
        native(Op::pea);
        return true;
    }
    if ((w & 0xF1C0) == 0x41C0) {  // LEA
        if (!ea_lo(4, in.src)) return false;
        in.rx = int((w >> 9) & 7);
        native(Op::lea);
        return true;
    }
    if ((w & 0xF140) == 0x4100) {  // CHK.W / CHK.L
        // The size only affects the length here, through an immediate operand: one extension word
        // for CHK.W, two for CHK.L.
        return ea_lo((w & 0x0080) ? 2 : 4, in.src);
    }
    if ((w & 0xFB80) == 0x4880) {  // MOVEM
        in.len = 4;
        in.size = (w & 0x0040) ? 4 : 2;
        // The register list comes before the extension words of the address, hence the length of 4
        // beforehand. The memory operand goes into `dst` for both directions, even when registers
        // are loaded from it, and the emitter reads it there.
        in.list = rom.word(in.pc + 2);
        if (!ea_lo(in.size, in.dst)) return false;
        native((w & 0x0400) ? Op::movem_to_regs : Op::movem_to_mem);
        return true;
    }
    if ((w & 0xFF80) == 0x4C00) {  // MULx.L, DIVx.L
        in.len = 4;
        return ea_lo(4, in.src);
    }
    u32 hi = (w >> 8) & 0xF;
    u32 sz = (w >> 6) & 3;
    if (sz == 3) {  // MOVE from/to SR/CCR, TAS (and ILLEGAL, refused earlier)
        return ea_lo(2, in.src);
    }
    if (hi == 8) return ea_lo(1, in.dst);  // NBCD
    const int S = size_of_field(sz);
    in.size = S;
    switch (hi) {
    case 0x0: return ea_lo(S, in.dst);  // NEGX
    case 0x2:
        if (!ea_lo(S, in.dst)) return false;
        native(Op::clr);
        return true;
    case 0x4:
        if (!ea_lo(S, in.dst)) return false;
        native(Op::neg);
        return true;
    case 0x6:
        if (!ea_lo(S, in.dst)) return false;
        native(Op::not_);
        return true;
    case 0xA:
        if (!ea_lo(S, in.src)) return false;
        native(Op::tst);
        return true;
    default: return false;
    }
}

bool Decoder::line5() {
    // DBcc and TRAPcc occupy mode encodings inside the Scc pattern, so both must be tested before
    // it.
    if ((w & 0xF0F8) == 0x50C8) {  // DBcc
        in.len = 4;
        in.cc = int((w >> 8) & 15);
        in.ry = int(w & 7);
        // The displacement counts from its own word at pc + 2. At 0x2000 with 0xFFFC the target is
        // 0x2002 - 4 = 0x1FFE.
        in.target = in.pc + 2 + sext16(rom.word(in.pc + 2));
        in.flow = Flow::branch;
        native(Op::dbcc);
        return true;
    }
    if ((w & 0xF0FF) == 0x50FA || (w & 0xF0FF) == 0x50FB || (w & 0xF0FF) == 0x50FC) {  // TRAPcc
        const u32 r = w & 7;
        in.len = r == 2 ? 4 : r == 3 ? 6 : 2;
        return true;
    }
    if ((w & 0x00C0) == 0x00C0) {  // Scc
        in.cc = int((w >> 8) & 15);
        if (!ea_lo(1, in.dst)) return false;
        native(Op::scc);
        return true;
    }
    const int S = size_of_field((w >> 6) & 3);
    in.size = S;
    if (!ea_lo(S, in.dst)) return false;
    in.src.mode = Mode::imm;
    in.src.present = true;
    // The field holds 1 to 7 as they are, and 0 stands for 8: 0 - 1 wraps, masked it is 7, plus
    // one is 8. A field of 3 gives 2 + 1 = 3.
    in.src.value = ((((w >> 9) & 7) - 1) & 7) + 1;
    native((w & 0x0100) ? Op::subq : Op::addq);
    return true;
}

bool Decoder::line6() {
    u32 d8 = w & 0xFF;
    // The base is pc + 2 for all three displacement sizes. The unsigned sum wraps, so backward
    // branches need no special case: 0x60FE at 0x1000 gives 0x1002 - 2 = 0x1000, a branch to
    // itself.
    u32 base = in.pc + 2;
    u32 disp;
    if (d8 == 0) {
        disp = sext16(rom.word(base));
        in.len = 4;
    } else if (d8 == 0xFF) {
        disp = rom.lng(base);
        in.len = 6;
    } else {
        disp = sext8(d8);
    }
    in.target = base + disp;
    in.cc = int((w >> 8) & 15);
    // Conditions 0 and 1 would be "true" and "false"; in this line they encode BRA and BSR
    // instead.
    if (in.cc == 0) {
        native(Op::bra);
        in.flow = Flow::jump;
    } else if (in.cc == 1) {
        native(Op::bsr);
        in.flow = Flow::call;
    } else {
        native(Op::bcc);
        in.flow = Flow::branch;
    }
    return true;
}

// Lines 8, 9, B, C, D: <ea>,Dn / Dn,<ea> / address-register forms / the
// register-only specials of each line.
bool Decoder::arith_line(Op reg_op, Op addr_op) {
    const u32 line = w >> 12;
    // The low two bits are the size field. Bit 2 selects the direction or, with size field 3, the
    // long address-register form.
    const u32 opm = (w >> 6) & 7;
    in.rx = int((w >> 9) & 7);
    in.ry = int(w & 7);
    // Word-sized specials with size field 3: MULx.W, DIVx.W, ADDA/SUBA/CMPA.
    if ((opm & 3) == 3) {
        const int S = (opm & 4) ? 4 : 2;
        if (line == 8) return ea_lo(2, in.src);  // DIVx.W: always interpreted
        if (line == 0xC) {                       // MULx.W
            in.size = 2;
            if (!ea_lo(2, in.src)) return false;
            native((opm & 4) ? Op::muls : Op::mulu);
            return true;
        }
        in.size = S;
        if (!ea_lo(S, in.src)) return false;
        native(addr_op);
        return true;
    }
    const int S = size_of_field(opm & 3);
    in.size = S;
    if (opm & 4) {
        const u32 mode = (w >> 3) & 7;
        if (line == 0xB) {
            // Both registers come from the opcode and there are no extension words, so the
            // operands are filled in by hand instead of through `ea_lo`.
            if (mode == 1) {  // CMPM (Ay)+,(Ax)+
                in.src.mode = in.dst.mode = Mode::postinc;
                in.src.present = in.dst.present = true;
                in.src.reg = in.ry;
                in.dst.reg = in.rx;
                native(Op::cmpm);
                return true;
            }
            if (!ea_lo(S, in.dst)) return false;
            in.to_mem = true;
            native(Op::eor);
            return true;
        }
        if (mode <= 1) {
            // SBCD/PACK/UNPK, SUBX/ADDX, ABCD/EXG: register forms
            if (line == 8 && (opm == 5 || opm == 6)) in.len = 4;  // PACK, UNPK
            // The three patterns exchange two data registers, two address registers, or one of
            // each. The emitter tells them apart by `in.word`. ABCD shares this branch but matches
            // none of them and stays interpreted.
            if (line == 0xC && (w & 0x0130) == 0x0100 &&
                ((w & 0xF1F8) == 0xC140 || (w & 0xF1F8) == 0xC148 || (w & 0xF1F8) == 0xC188))
                native(Op::exg);
            return true;
        }
        if (!ea_lo(S, in.dst)) return false;
        // `src` stays absent in this direction; the source is the data register in `rx`.
        in.to_mem = true;
        native(reg_op);
        return true;
    }
    if (!ea_lo(S, in.src)) return false;
    if (line == 0xB) {
        native(Op::cmp);
        return true;
    }
    native(reg_op);
    return true;
}

// Shifts and rotates: the fixed-count register forms and the memory word
// forms are native, except ROXL and ROXR, which read X.
bool Decoder::line_e() {
    if ((w & 0x00C0) == 0x00C0) {
        if (w & 0x0800) {  // bit fields
            in.len = 4;
            return ea_lo(4, in.dst);
        }
        in.size = 2;
        if (!ea_lo(2, in.dst)) return false;
        // Type times two plus the direction bit, where 1 is left. The type is in bits 10-9 here
        // but in bits 4-3 of the register forms. 0xE3D0 gives 1 * 2 + 1 = 3, LSL in `shift_names`.
        in.kind = int(((w >> 9) & 3) * 2 + ((w >> 8) & 1));
        in.src.mode = Mode::imm;
        in.src.present = true;
        in.src.value = 1;
        if (!m68k::shifts::reads_x(in.kind)) native(Op::shift_mem);
        return true;
    }
    in.size = size_of_field((w >> 6) & 3);
    in.kind = int(((w >> 3) & 3) * 2 + ((w >> 8) & 1));
    in.dst.mode = Mode::dn;
    in.dst.present = true;
    in.dst.reg = int(w & 7);
    // Bit 5 means that the count is in a register, which has no native form. As a fixed-count
    // example, 0xE188 has a long size, kind 3 and count field 0, so it is LSL.L #8,D0.
    if (!(w & 0x20) && !m68k::shifts::reads_x(in.kind)) {
        in.src.mode = Mode::imm;
        in.src.present = true;
        in.src.value = ((((w >> 9) & 7) - 1) & 7) + 1;
        native(Op::shift);
    }
    return true;
}

}  // namespace

Insn decode_form(const Rom& rom, u32 pc) {
    Decoder d{rom, Insn{}, 0};
    Insn& in = d.in;
    in.pc = pc;
    // An odd address or one without a full word returns the default instruction, whose length 0
    // marks it as unknown.
    if ((pc & 1) || !rom.has(pc, 2)) return in;
    d.w = in.word = rom.word(pc);
    const u32 w = d.w;
    // Asking the interpreter first means that the line methods see only words it accepts, and they
    // rely on that for encodings they don't reject themselves.
    if (illegal_word(w)) {
        in.len = 0;
        return in;
    }
    in.len = 2;
    bool ok = true;
    switch (w >> 12) {
    case 0x0: ok = d.line0(); break;
    case 0x1:
    case 0x2:
    case 0x3: {
        // MOVE has its own size code: 1 is byte, 3 is word and 2 is long, unlike `size_of_field`.
        const int S = (w >> 12) == 1 ? 1 : (w >> 12) == 3 ? 2 : 4;
        in.size = S;
        // The destination has its mode and register fields swapped compared with the source. `&&`
        // also fixes the order, as the source's extension words come first. 0x23FC moves a long
        // immediate to a long absolute address and takes 2 + 4 + 4 = 10 bytes.
        ok = d.ea_lo(S, in.src) && d.ea((w >> 6) & 7, (w >> 9) & 7, S, in.dst);
        if (!ok) break;
        if (in.dst.mode == Mode::an) {
            in.rx = in.dst.reg;
            d.native(Op::movea);
        } else {
            d.native(Op::move);
        }
        break;
    }
    case 0x4: ok = d.line4(); break;
    case 0x5: ok = d.line5(); break;
    case 0x6: ok = d.line6(); break;
    case 0x7:
        // The constant stays in the low byte of `word`, from which the emitter sign-extends it.
        in.rx = int((w >> 9) & 7);
        d.native(Op::moveq);
        break;
    case 0x8: ok = d.arith_line(Op::or_, Op::interp); break;
    case 0x9: ok = d.arith_line(Op::sub, Op::suba); break;
    case 0xB: ok = d.arith_line(Op::cmp, Op::cmpa); break;
    case 0xC: ok = d.arith_line(Op::and_, Op::interp); break;
    case 0xD: ok = d.arith_line(Op::add, Op::adda); break;
    case 0xE: ok = d.line_e(); break;
    default: ok = false; break;
    }
    // The methods may have set a form and a flow before failing, and operands cut off by the end
    // of the ROM were read as zeros. All three fields are therefore reset together, while `word`
    // stays for `describe`.
    if (!ok || !rom.has(pc, in.len)) {
        in.len = 0;
        in.form = Op::interp;
        in.flow = Flow::next;
    }
    return in;
}

namespace {

// The instructions without a native form that the translation knows by
// name, with the rule that leaves each to the interpreter; the first class
// a word matches is its own. `sized`: bits 7-6 are a size, never 3 (that
// word is another instruction). `ends`: it never returns to the next
// instruction, so nothing of the page runs after it. Any other word
// without a native form has none by its shape (`Rule::no_native_form`).
struct Interpreted {
    u32 mask, match;
    bool sized;
    const char* name;
    Rule rule;
    bool ends = false;
};
// Order matters: the last row matches everything in line E, so the ROXL and ROXR rows must stand
// above it. `sized` is what lets 0x40C0, which also fits the NEGX mask, go on to "MOVE from SR".
constexpr Interpreted interpreted_classes[] = {
    {0xF130, 0xD100, true, "ADDX", Rule::reads_x},
    {0xF130, 0x9100, true, "SUBX", Rule::reads_x},
    {0xFF00, 0x4000, true, "NEGX", Rule::reads_x},
    {0xF118, 0xE110, true, "ROXL", Rule::reads_x},  // register forms
    {0xF118, 0xE010, true, "ROXR", Rule::reads_x},
    {0xFFC0, 0xE5C0, false, "ROXL", Rule::reads_x},  // memory word forms
    {0xFFC0, 0xE4C0, false, "ROXR", Rule::reads_x},
    {0xF1F0, 0xC100, false, "ABCD", Rule::reads_x},
    {0xF1F0, 0x8100, false, "SBCD", Rule::reads_x},
    {0xFFC0, 0x4800, false, "NBCD", Rule::reads_x},
    {0xF1C0, 0x81C0, false, "DIVS.W", Rule::division},
    {0xF1C0, 0x80C0, false, "DIVU.W", Rule::division},
    {0xFFC0, 0x4C40, false, "DIVx.L", Rule::division},
    {0xFFC0, 0x46C0, false, "MOVE to SR", Rule::system},
    {0xFFC0, 0x40C0, false, "MOVE from SR", Rule::system},
    {0xFFFF, 0x027C, false, "ANDI to SR", Rule::system},
    {0xFFFF, 0x007C, false, "ORI to SR", Rule::system},
    {0xFFFF, 0x0A7C, false, "EORI to SR", Rule::system},
    {0xFFFF, 0x4E70, false, "RESET", Rule::system},
    {0xFFFF, 0x4E72, false, "STOP", Rule::system},
    {0xFFFF, 0x4E73, false, "RTE", Rule::system, true},
    {0xFFFF, 0x4E76, false, "TRAPV", Rule::system},
    {0xFFFF, 0x4E77, false, "RTR", Rule::system, true},
    {0xFFFE, 0x4E7A, false, "MOVEC", Rule::system},
    {0xFFF0, 0x4E40, false, "TRAP", Rule::system},
    {0xFFF0, 0x4E60, false, "MOVE USP", Rule::system},
    {0xF140, 0x4100, false, "CHK", Rule::system},
    {0xF0FE, 0x50FA, false, "TRAPcc", Rule::system},  // with a word or a long operand
    {0xF0FF, 0x50FC, false, "TRAPcc", Rule::system},  // without one
    {0xFFFF, 0x4E74, false, "RTD", Rule::no_native_form, true},
    {0xF000, 0xE000, false, "shift or rotate by a register", Rule::no_native_form},
};

// The class of an instruction without a native form, or null.
const Interpreted* interpreted_class(const Insn& in) {
    // Tests `form`, not `op`, so a native form that was handed over has no class here and keeps
    // its own name.
    if (in.form != Op::interp || in.len == 0) return nullptr;
    const u32 w = in.word;
    for (const Interpreted& c : interpreted_classes)
        if ((w & c.mask) == c.match && !(c.sized && ((w >> 6) & 3) == 3)) return &c;
    return nullptr;
}

// An absent operand passes, so forms with one operand or none need no special treatment.
bool in_set(const Ea& e, mode_set set) { return !e.present || ((set >> int(e.mode)) & 1); }

// The operand modes its row carries out; a byte form never has an address
// register.
bool accepts(const Insn& in) {
    const Form& f = form_of(in.form);
    // An immediate source can narrow or widen the destinations a form takes, so its row holds a
    // separate set for that case.
    const m68k::mode_set dst = in.src.mode == Mode::imm ? f.dst_after_imm : f.dst;
    return in_set(in.src, m68k::ea::for_size(f.src, in.size)) && in_set(in.dst, m68k::ea::for_size(dst, in.size));
}

}  // namespace

void decide(Insn& in) {
    if (in.len == 0) {
        in.op = Op::interp;
        in.rule = Rule::unknown_encoding;
        // Without a length there is no next address, so the code has to end here.
        in.step = Step::tail_end;
        return;
    }
    if (in.form == Op::interp) {
        const Interpreted* c = interpreted_class(in);
        in.rule = c ? c->rule : Rule::no_native_form;
    } else {
        in.rule = accepts(in) ? Rule::native : Rule::operand_mode;
    }
    if (in.rule == Rule::native) {
        in.op = in.form;
        in.step = Step::none;
        return;
    }
    // No step form is requested, so the board's block-end table chooses between inline and tail.
    // The rule just recorded is kept, as it isn't `native`.
    hand_over(in, std::nullopt);
}

void hand_over(Insn& in, std::optional<Step> form) {
    const Interpreted* c = interpreted_class(in);
    // This must be read before `flow` is overwritten below. Calls aren't included, since execution
    // comes back to the instruction after them. An ending instruction becomes `tail_end` even when
    // `form` asks for inline.
    const bool ends = in.flow == Flow::jump || in.flow == Flow::computed_jump || in.flow == Flow::ret || (c && c->ends);
    const bool tail = form ? is_tail(*form) : block_end_word(in.word);
    if (in.rule == Rule::native) in.rule = Rule::listed;
    in.op = Op::interp;
    in.flow = Flow::next;
    in.step = ends ? Step::tail_end : tail ? Step::tail_step : Step::inline_step;
}

const char* step_form(Step s) { return is_tail(s) ? "tail" : "inline"; }

std::optional<Step> step_of_form(const std::string& form) {
    // Compares with the texts of `step_form`, so reading and printing share one spelling.
    // `tail_end` is never returned, since `hand_over` derives it from the instruction.
    if (form == step_form(Step::tail_step)) return Step::tail_step;
    if (form == step_form(Step::inline_step)) return Step::inline_step;
    return std::nullopt;
}

Insn decode(const Rom& rom, u32 pc) {
    Insn in = decode_form(rom, pc);
    decide(in);
    return in;
}

const char* rule_text(Rule r) {
    switch (r) {
    case Rule::native: return "native";
    case Rule::unknown_encoding: return "unknown encoding";
    case Rule::reads_x: return "takes X as an input";
    case Rule::division: return "division";
    case Rule::system: return "status register, exception or privileged instruction";
    case Rule::no_native_form: return "no native form";
    case Rule::operand_mode: return "operand mode or size without a native form";
    case Rule::listed: return "listed in the manifest";
    }
    return "";
}

namespace {

// The mnemonic of the instruction's native form, or none for a word
// without one; shifts and rotates are named by their operation.
const char* form_name(const Insn& in) {
    // The order follows `kind`: type times two, plus one for left.
    static const char* const shift_names[] = {"ASR", "ASL", "LSR", "LSL", "ROXR", "ROXL", "ROR", "ROL"};
    if (in.form == Op::interp) return nullptr;
    const char* name = form_of(in.form).mnemonic;
    // A row without a mnemonic takes its name from `kind`; the mask keeps the index within the
    // eight names.
    return name ? name : shift_names[in.kind & 7];
}

// The mnemonic, or none where the word is neither a native form nor one the
// interpreter's classes name.
const char* mnemonic(const Insn& in) {
    if (in.len == 0) return nullptr;
    if (const char* name = form_name(in)) return name;
    if (const Interpreted* c = interpreted_class(in)) return c->name;
    return nullptr;
}

}  // namespace

std::string name_of(const Insn& in) {
    if (const char* name = mnemonic(in)) return name;
    char b[32];
    std::snprintf(b, sizeof b, "word %04X", in.word);
    return b;
}

std::string describe(const Insn& in) {
    const char* name = mnemonic(in);
    char b[96];
    // RTE at 0x1000 gives "001000: 4E73 RTE (2 bytes) interpreted, tail". The emitter appends this
    // text to a line of generated code after "//", so it must stay on one line.
    std::snprintf(b, sizeof b, "%06X: %04X%s%s (%u bytes)%s%s", in.pc, in.word, name ? " " : "", name ? name : "",
                  in.len, in.op == Op::interp ? " interpreted, " : "", in.op == Op::interp ? step_form(in.step) : "");
    return b;
}

}  // namespace zkt
