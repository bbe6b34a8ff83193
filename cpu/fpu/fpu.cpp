// Floating-point coprocessor in the manner of the 68881/68882: the 0xF2xx
// general group and FSAVE/FRESTORE. Arithmetic is the software floating
// point; the transcendental paths go through host doubles.
#include <bit>
#include <cfloat>
#include <cmath>

#include "cpu/core.h"
#include "cpu/fpu/fpu.h"

using namespace m68k;

namespace {

// Executes coprocessor instructions against the register file, status and control words in the
// shared cpu_context. fpu_general_group handles branches and FScc itself, and otherwise fetches a
// command word whose top three bits choose arithmetic, a store, a control register move or a
// multiple register move. Arithmetic and compares leave their outcome in the condition bits of
// fpsr, which test_condition later reads for branches and FScc. m68040_fpu_op1 saves and restores
// state frames; the flag fpu_just_reset, set by fpu_reset and cleared by the general group,
// decides which frame FSAVE writes.
cpu_record& C = cpu_context;

fp80 fpreg(int n) { return fp80{C.fp_regs[n & 7].sign_exp, C.fp_regs[n & 7].significand}; }
// Leaves the condition codes alone; a caller whose instruction sets them must also call set_cc.
void set_fpreg(int n, fp80 v) {
    C.fp_regs[n & 7].sign_exp = v.sign_exp;
    C.fp_regs[n & 7].significand = v.significand;
}

constexpr u64 FRACTION = 0x7FFFFFFFFFFFFFFFull;  // significand without the integer bit

bool is_negative(fp80 v) { return (v.sign_exp & 0x8000) != 0; }
// The integer bit is masked out, so an exponent of 0x7FFF with an otherwise empty significand
// counts as infinite whether that bit is set or not.
bool is_infinity(fp80 v) { return (v.sign_exp & 0x7FFF) == 0x7FFF && (v.significand & FRACTION) == 0; }

// Replaces bits 24 to 27 of fpsr and keeps the rest. N follows the sign bit alone, so negative
// zero sets both N and Z, and a NaN with its sign bit set sets both N and NAN.
void set_cc(fp80 v) {
    u32 s = C.fpsr & ~0x0F000000u;
    if (is_negative(v)) s |= FPSR_N;
    if ((v.sign_exp & 0x7FFF) == 0 && (v.significand & FRACTION) == 0) s |= FPSR_Z;
    if (is_infinity(v)) s |= FPSR_I;
    if (fp80_is_nan(v)) s |= FPSR_NAN;
    C.fpsr = s;
}

// A double holds 53 significant bits against 64 in fp80, so values passing through this pair lose
// the low bits.
double to_double(fp80 v) { return std::bit_cast<double>(fp80_to_fp64(v)); }
fp80 from_double(double d) { return fp64_to_fp80(std::bit_cast<u64>(d)); }

// double to float with the host's rounding to nearest; a finite value beyond
// the float range is undefined to narrow in C++, so it is rounded here.
float narrow(double d) {
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
        // The bound is halfway between FLT_MAX and 2 to the 128th. A tie rounds to the even
        // neighbour, which is the upper one, hence >= and infinity.
        float r = std::fabs(d) >= 0x1.ffffffp127 ? INFINITY : FLT_MAX;  // FLT_MAX + half an ulp
        return std::signbit(d) ? -r : r;
    }
    // NaNs and infinities also arrive here, since isfinite turned them away above.
    return static_cast<float>(d);
}

// Rounds to double, then to float, and widens the result again, so the register holds an extended
// value with single precision and range.
fp80 round_single(fp80 v) { return from_double(static_cast<double>(narrow(to_double(v)))); }
fp80 round_double(fp80 v) { return fp64_to_fp80(fp80_to_fp64(v)); }

fp80 rom_constant(u32 offset) {
    switch (offset) {
    case 0x00: return fp80{0x4000, 0xC90FDAA22168C235ull};  // pi
    case 0x0B: return fp80{0x3FFD, 0x9A209A84FBCFF798ull};  // log10(2)
    case 0x0C: return fp80{0x4000, 0xADF85458A2BB4A9Bull};  // e
    case 0x0D: return fp80{0x3FFF, 0xB8AA3B295C17F0BCull};  // log2(e)
    case 0x0E: return fp80{0x3FFD, 0xDE5BD8A937287195ull};  // log10(e)
    case 0x30: return fp80{0x3FFE, 0xB17217F7D1CF79ACull};  // ln(2)
    case 0x31: return fp80{0x4000, 0x935D8DDDAAA8AC17ull};  // ln(10)
    case 0x32: return int32_to_fp80(1);
    case 0x33: return int32_to_fp80(10);
    case 0x34: return int32_to_fp80(100);
    case 0x35: return int32_to_fp80(10000);
    case 0x36: return from_double(1e8);
    case 0x37: return from_double(1e16);
    case 0x38: return from_double(1e32);
    case 0x39: return from_double(1e64);
    case 0x3A: return from_double(1e128);
    case 0x3B: return from_double(1e256);
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F: {
        // Beyond the double range: squares of 1e256.
        fp80 v = from_double(1e256);
        // One squaring for each step past 0x3B: 0x3C gives 1e512, 0x3D 1e1024, 0x3E 1e2048 and
        // 0x3F 1e4096.
        for (u32 i = 0x3B; i < offset; ++i) v = fp80_mul(v, v);
        return v;
    }
    // Offsets without an entry read as zero.
    default: return int32_to_fp80(0);
    }
}

// FCMP: infinities are ordered by hand, everything else by the difference.
void compare(fp80 dst, fp80 src) {
    // NaNs take the subtraction too, so that the result is a NaN and sets the NAN bit. Infinities
    // cannot: the difference of two equal ones is a NaN and would never report equality.
    if (fp80_is_nan(dst) || fp80_is_nan(src) || (!is_infinity(dst) && !is_infinity(src))) {
        set_cc(fp80_sub(dst, src));
        return;
    }
    u32 s = C.fpsr & ~0x0F000000u;
    bool dst_minus_inf = is_infinity(dst) && is_negative(dst);
    bool dst_plus_inf = is_infinity(dst) && !is_negative(dst);
    if (is_infinity(src)) {
        if (is_negative(src)) {
            // Two negative infinities are equal and negative, so N accompanies Z. Any other
            // destination is greater than minus infinity and leaves all four bits clear.
            if (dst_minus_inf) s |= FPSR_N | FPSR_Z;
        } else {
            // Against plus infinity a destination is either equal or less.
            s |= dst_plus_inf ? FPSR_Z : FPSR_N;
        }
    } else if (dst_minus_inf) {
        s |= FPSR_N;
    }
    C.fpsr = s;
}

// Only mode 5 consumes a displacement word; other modes get 0 and leave the pc where it was. Call
// it once per instruction, because every call in mode 5 fetches another word.
u32 disp_address(int mode, int reg) { return mode == 5 ? A(reg) + sext16(fetch16()) : 0; }

void fpgen_rm_reg(u32 w, u32 opaddr) {
    const int ea = static_cast<int>(C.opcode & 0x3F), mode = ea >> 3, reg = ea & 7;
    const int dst = static_cast<int>((w >> 7) & 7);
    fp80 src;
    // With bit 14 set, bits 10 to 12 are the format of a memory operand; with it clear, the same
    // three bits number a source register.
    if (w & 0x4000) {
        switch ((w >> 10) & 7) {
        case 0: src = int32_to_fp80(static_cast<i32>(READ_EA_32(ea))); break;
        case 1: src = fp32_to_fp80(READ_EA_32(ea)); break;
        case 2: {
            u32 a = disp_address(mode, reg);
            src = READ_EA_FPE(mode, reg, a);
            break;
        }
        case 3: src = READ_EA_PACK(ea); break;
        case 4: src = int32_to_fp80(static_cast<i32>(READ_EA_16(ea))); break;
        case 5: src = fp64_to_fp80(READ_EA_64(ea)); break;
        case 6: src = int32_to_fp80(static_cast<i32>(READ_EA_8(ea))); break;
        default: {  // FMOVECR
            // Format 7 reads no operand: the low seven bits are a ROM offset instead of an
            // operation. It returns here, before those bits could be decoded as an opmode.
            fp80 k = rom_constant(w & 0x7F);
            set_fpreg(dst, k);
            set_cc(k);
            cycles_left -= 4;
            return;
        }
        }
    } else {
        src = fpreg(static_cast<int>((w >> 10) & 7));
    }

    // Bit 6 asks for single (bit 2 clear) or double rounding of the result.
    u32 op = w & 0x7F;
    int precision = 0;
    if (op & 0x40) {
        precision = (op & 4) ? 2 : 1;
        // Dropping bits 6 and 2 leads the rounded forms back to the base operation: 0x62 and 0x66
        // both become 0x22, the add, with precision 1 and 2.
        op &= (op & 4) ? 0x3B : 0x3F;
    }

    fp80 d = fpreg(dst);
    fp80 r;
    int cycles;
    bool store = true;
    switch (op) {
    case 0x00:
        r = src;
        cycles = 4;
        break;
    case 0x01:
        r = int32_to_fp80(fp80_to_int32(src));
        cycles = 0;
        break;
    case 0x03:
        r = int32_to_fp80(fp80_to_int32_toward_zero(src));
        cycles = 0;
        break;
    case 0x04:
        r = fp80_sqrt(src);
        cycles = 109;
        break;
    case 0x0E:
        r = from_double(std::sin(to_double(src)));
        cycles = 400;
        break;
    case 0x18:
        // Absolute value here and negation below touch only the sign bit, so infinities and NaN
        // payloads pass through unchanged.
        r = fp80{static_cast<u16>(src.sign_exp & 0x7FFF), src.significand};
        cycles = 3;
        break;
    case 0x1A:
        r = fp80{static_cast<u16>(src.sign_exp ^ 0x8000), src.significand};
        cycles = 3;
        break;
    case 0x1D:
        r = from_double(std::cos(to_double(src)));
        cycles = 400;
        break;
    case 0x1E:
        // Removes the exponent bias: 8.0 is stored with exponent 0x4002, so the result is 3.
        r = from_double(static_cast<double>((src.sign_exp & 0x7FFF) - 16383));
        cycles = 6;
        break;
    case 0x20:
        r = fp80_div(d, src);
        cycles = 43;
        break;
    case 0x21:
        r = fp80_rem(d, src);
        cycles = 43;
        break;
    case 0x22:
        r = fp80_add(d, src);
        cycles = 9;
        break;
    case 0x23:
        r = fp80_mul(d, src);
        cycles = 11;
        break;
    case 0x24:
        r = round_single(fp80_div(d, src));
        cycles = 43;
        break;
    case 0x25:
        r = fp80_rem(d, src);
        cycles = 43;
        break;
    case 0x27:
        r = round_single(fp80_mul(d, src));
        cycles = 11;
        break;
    case 0x28:
        r = fp80_sub(d, src);
        cycles = 9;
        break;
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37: {
        double s, c;
        ::sincos(to_double(src), &s, &c);
        // The sine goes to the destination and the cosine to the register in the low three opmode
        // bits, so 0x32 puts it in FP2. Both are written here, hence store is false, and the
        // condition codes are taken from the destination.
        set_fpreg(dst, from_double(s));
        set_fpreg(static_cast<int>(op & 7), from_double(c));
        set_cc(fpreg(dst));
        store = false;
        cycles = 400;
        break;
    }
    case 0x38:
        compare(d, src);
        store = false;
        cycles = 7;
        break;
    case 0x3A:
        // Only the condition codes change; clearing store keeps the destination as it was.
        set_cc(src);
        store = false;
        cycles = 7;
        break;
    // fpu_fatal must not return: on this path r and cycles have no value.
    default: fpu_fatal("fpgen_rm_reg: unimplemented opmode %02X at %08X\n", op, opaddr);
    }
    if (store) {
        set_fpreg(dst, r);
        set_cc(r);
    }
    // The precision step rounds the destination in place, whatever the
    // operation left there.
    if (precision == 1)
        set_fpreg(dst, round_single(fpreg(dst)));
    else if (precision == 2)
        set_fpreg(dst, round_double(fpreg(dst)));
    cycles_left -= cycles;
}

void fmove_out(u32 w) {
    const int ea = static_cast<int>(C.opcode & 0x3F), mode = ea >> 3, reg = ea & 7;
    fp80 v = fpreg(static_cast<int>((w >> 7) & 7));
    switch ((w >> 10) & 7) {
    case 0: WRITE_EA_32(ea, static_cast<u32>(fp80_to_int32(v))); break;
    case 1: WRITE_EA_32(ea, fp80_to_fp32(v)); break;
    case 2: {
        u32 a = disp_address(mode, reg);
        WRITE_EA_FPE(mode, reg, v.sign_exp, v.significand, a);
        break;
    }
    case 3: {
        int k = static_cast<int>(w & 0x7F);
        // The k-factor is a signed seven-bit number, so 0x7F becomes -1 and 0x40 becomes -64.
        if (k & 0x40) k -= 0x80;
        WRITE_EA_PACK(ea, k, v);
        break;
    }
    case 4: WRITE_EA_16(ea, static_cast<u32>(fp80_to_int32(v)) & 0xFFFF); break;
    case 5: WRITE_EA_64(ea, fp80_to_fp64(v)); break;
    case 6: WRITE_EA_8(ea, static_cast<u32>(fp80_to_int32(v)) & 0xFF); break;
    // Format 7 is the packed store with a k-factor taken from the data register in bits 4 to 6 of
    // the command word.
    default: WRITE_EA_PACK(ea, static_cast<i32>(D((w >> 4) & 7)), v); break;
    }
    cycles_left -= 12;
}

// Operands whose every access finds its own place: registers, the
// immediate, and the stepping modes.
bool per_access(int mode, int reg) { return mode <= 1 || mode == 3 || mode == 4 || (mode == 7 && reg == 4); }

void fmove_control(u32 w) {
    const int ea = static_cast<int>(C.opcode & 0x3F), mode = ea >> 3, reg = ea & 7;
    const bool load = ((w >> 13) & 7) == 4;
    u32* const regs[3] = {&C.fpcr, &C.fpsr, &C.fpiar};
    const bool each = per_access(mode, reg);
    u32 a = 0;
    // The address is worked out once and then advanced by hand, because resolving it again for
    // each register could fetch extension words again.
    if (!each) a = fpu_operand_address(load ? fpu_access::read32 : fpu_access::write32, mode, reg, 0);
    for (int i = 0; i < 3; ++i) {
        // Bits 12, 11 and 10 select FPCR, FPSR and FPIAR in that order. Command word 0x9800 loads
        // the first two, from a and a + 4; skipped registers take no space.
        if (!((w >> (12 - i)) & 1)) continue;
        if (load) {
            u32 v = each ? READ_EA_32(ea) : rd32(a);
            *regs[i] = v;
            // The software floating point reads its own copy of the rounding mode, so bits 4 and 5
            // of FPCR have to be passed on at every load.
            if (i == 0) fp_rounding_mode = static_cast<u8>((v >> 4) & 3);
        } else if (each) {
            WRITE_EA_32(ea, *regs[i]);
        } else {
            wr32(a, *regs[i]);
        }
        a += 4;
    }
    cycles_left -= 10;
}

void fmovem(u32 w, u32 opaddr) {
    const int ea = static_cast<int>(C.opcode & 0x3F), mode = ea >> 3, reg = ea & 7;
    const bool to_memory = ((w >> 13) & 7) == 7;
    const int list_mode = static_cast<int>((w >> 11) & 3);
    // Bit 0 of list_mode marks a register list held in a data register, which stops here. Mode 0
    // is accepted for stores only, mode 2 in both directions.
    if (list_mode != 2 && (list_mode != 0 || !to_memory))
        fpu_fatal("040fpu0: FMOVEM: mode %d unimplemented at %08X\n", list_mode, opaddr);
    const fpu_access kind = to_memory ? fpu_access::write_fpe : fpu_access::read_fpe;
    const bool each = per_access(mode, reg);
    u32 a = 0;
    if (!each) a = fpu_operand_address(kind, mode, reg, disp_address(mode, reg));
    int moved = 0;
    for (int i = 0; i < 8; ++i) {
        if (!((w >> i) & 1)) continue;
        // Mode 0 lists FP0 in bit 0, mode 2 lists FP7 there.
        const int r = list_mode == 0 ? i : 7 - i;
        // For the stepping modes each call moves the address register, so it must run exactly once
        // per listed register; otherwise a advances by 12 below.
        u32 at = each ? fpu_operand_address(kind, mode, reg, 0) : a;
        if (to_memory) {
            fp80 v = fpreg(r);
            // A register takes 12 bytes: sign and exponent, a zero word, then the significand with
            // its high half first. The value 1.0 is stored as 3FFF0000 80000000 00000000, and the
            // load skips the word at offset 2.
            wr16(at, v.sign_exp);
            wr16(at + 2, 0);
            wr32(at + 4, static_cast<u32>(v.significand >> 32));
            wr32(at + 8, static_cast<u32>(v.significand));
        } else {
            u16 se = static_cast<u16>(rd16(at));
            u64 hi = rd32(at + 4);
            set_fpreg(r, fp80{se, (hi << 32) | rd32(at + 8)});
        }
        a += 12;
        ++moved;
    }
    cycles_left -= 2 * moved;
}

void fpu_reset() {
    C.fpcr = C.fpsr = C.fpiar = 0;
    // FPCR is loaded with 0: the arithmetic follows it back to nearest.
    fp_rounding_mode = fp_round_nearest_even;
    // An exponent of 0x7FFF with a nonzero fraction makes every data register a NaN.
    for (int i = 0; i < 8; ++i) set_fpreg(i, fp80{0x7FFF, 0xFFFFFFFFFFFFFFFFull});
    // Lets an FSAVE that follows directly write the short null frame.
    C.fpu_just_reset = 1;
}

}  // namespace

bool test_condition(int condition) {
    if (condition < 0 || condition >= 32) fpu_fatal("M68kFPU: test_condition: unhandled condition %02X\n", condition);
    const bool n = C.fpsr & FPSR_N, z = C.fpsr & FPSR_Z, nan = C.fpsr & FPSR_NAN;
    // Conditions 16 to 31 give the same truth values as 0 to 15, so bit 4 is dropped. As long as
    // NAN and Z are not both set, which set_cc cannot produce, condition k is the inverse of 15 -
    // k; keep the pairs matched when editing a case.
    switch (condition & 15) {
    case 0: return false;
    case 1: return z;
    case 2: return !(nan || z || n);
    case 3: return z || !(nan || n);
    case 4: return n && !(nan || z);
    case 5: return z || (n && !nan);
    case 6: return !(nan || z);
    case 7: return !nan;
    case 8: return nan;
    case 9: return nan || z;
    case 10: return nan || !(n || z);
    case 11: return nan || z || !n;
    case 12: return nan || (n && !z);
    case 13: return nan || z || n;
    case 14: return !z;
    default: return true;
    }
}

void fpu_general_group() {
    // Any instruction of this group, even a branch not taken, makes the next FSAVE write an idle
    // frame.
    C.fpu_just_reset = 0;
    switch ((C.opcode >> 6) & 3) {
    case 2: {  // FBcc.W
        // The displacement counts from its own word, so the base is taken before the fetch. With
        // the opcode at 0x1000 and a displacement of 0x10, the target is 0x1012.
        u32 base = C.pc;
        u32 disp = sext16(fetch16());
        if (test_condition(static_cast<int>(C.opcode & 0x3F))) C.pc = base + disp;
        cycles_left -= 7;
        return;
    }
    case 3: {  // FBcc.L
        u32 base = C.pc;
        // Fetched in its own statement so that the high half is certain to be read first.
        u32 hi = fetch16();
        u32 disp = (hi << 16) | fetch16();
        if (test_condition(static_cast<int>(C.opcode & 0x3F))) C.pc = base + disp;
        cycles_left -= 7;
        return;
    }
    case 1: {  // FScc
        u32 w = fetch16();
        // Opcode and condition word are four bytes together; this has to be computed before mode 5
        // fetches its displacement and moves the pc.
        u32 opaddr = C.pc - 4;
        const u32 value = test_condition(static_cast<int>(w & 0x3F)) ? 0xFF : 0x00;
        const int mode = static_cast<int>((C.opcode >> 3) & 7);
        if (mode == 0) {
            // Only the low byte of the data register changes.
            D(reg_lo()) = (D(reg_lo()) & ~0xFFu) | value;
        } else if (mode == 5) {
            u32 a = A(reg_lo()) + sext16(fetch16());
            wr8(a, value);
        } else {
            fpu_fatal("040fpu0: fscc: mode %d not implemented at %08X\n", mode, opaddr);
        }
        cycles_left -= 7;
        return;
    }
    default: break;
    }
    u32 w = fetch16();
    u32 opaddr = C.pc - 4;
    // Classes 0 and 2 share a routine, which tells register from memory sources by bit 14. Classes
    // 6 and 7 are the two directions of FMOVEM.
    switch ((w >> 13) & 7) {
    case 0:
    case 2: fpgen_rm_reg(w, opaddr); break;
    case 1: fpu_fatal("M68kFPU: unimplemented subop %d at %08X\n", 1, opaddr);
    case 3: fmove_out(w); break;
    case 4:
    case 5: fmove_control(w); break;
    default: fmovem(w, opaddr); break;
    }
}

void m68040_fpu_op1() {
    const int mode = static_cast<int>((C.opcode >> 3) & 7), reg = static_cast<int>(C.opcode & 7);
    switch ((C.opcode >> 6) & 3) {
    case 0: {  // FSAVE
        if (mode != 3 && mode != 4) fpu_fatal("M68kFPU: FSAVE unhandled mode %d reg %d at %x\n", mode, reg, C.pc);
        // After a reset the frame is a single zero long, which FRESTORE recognises as null.
        if (C.fpu_just_reset) {
            if (mode == 3) {
                wr32(A(reg), 0);
                A(reg) += 4;
            } else {
                A(reg) -= 4;
                wr32(A(reg), 0);
            }
            return;
        }
        // Seven longs, 28 bytes; the second byte of the first long, 0x18, counts the 24 bytes
        // after it.
        static constexpr u32 idle[7] = {0x1F180000, 0, 0, 0, 0, 0, 0x70000000};
        if (mode == 3) {
            for (int i = 0; i < 7; ++i) {
                wr32(A(reg), idle[i]);
                A(reg) += 4;
            }
        } else {
            // Written from the last long down, so that the header ends up at the lowest address,
            // where A(reg) then points.
            for (int i = 6; i >= 0; --i) {
                A(reg) -= 4;
                wr32(A(reg), idle[i]);
            }
        }
        return;
    }
    case 1: {  // FRESTORE
        if (mode != 2 && mode != 3) fpu_fatal("M68kFPU: FRESTORE unhandled mode %d reg %d at %x\n", mode, reg, C.pc);
        u32 a = A(reg);
        u32 head = rd32(a);
        if (mode == 3) A(reg) = a + 4;
        // A zero top byte marks a null frame, which resets the unit. The address register has
        // already moved past the four bytes that FSAVE wrote for it.
        if (head <= 0x00FFFFFF) {
            fpu_reset();
            return;
        }
        C.fpu_just_reset = 0;
        if (mode == 3) {
            // The size byte counts what follows the header, already stepped over: 0x18 adds 24,
            // for 28 in all, matching the idle frame of FSAVE. The frame's contents are not read,
            // and an unlisted size moves the register no further.
            switch ((head >> 16) & 0xFF) {
            case 0x18: A(reg) += 24; break;
            case 0x38: A(reg) += 56; break;
            case 0xB4: A(reg) += 180; break;
            default: break;
            }
        }
        return;
    }
    default:
        fpu_fatal("m68040_fpu_op1: unimplemented op %d at %08X\n", static_cast<int>((C.opcode >> 6) & 3), C.pc - 2);
    }
}
