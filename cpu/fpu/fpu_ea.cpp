// Operand access of the floating-point and memory-management units, and
// the packed-decimal format. Each access accepts its own modes and ends the
// process on the others (the units only exist for completeness).
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "cpu/core.h"
#include "cpu/fpu/fpu.h"

using namespace m68k;

// Ends the process through std::exit and never comes back, which the callers depend on: they put
// no return after it, so a rejected mode cannot fall through into the access below the check.
void fpu_fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
    std::exit(1);
}

u32 fpu_ea_index(u32 base) { return ea_index(base); }

namespace {

cpu_record& C = cpu_context;

// Accepted-mode sets: one bit per mode 0-6, then mode 7 registers 0-4.
constexpr u32 DN = 1u << 0, AN = 1u << 1, IND = 1u << 2, PI = 1u << 3, PD = 1u << 4, DISP = 1u << 5, IDX = 1u << 6,
              ABSW = 1u << 7, ABSL = 1u << 8, PCD = 1u << 9, PCX = 1u << 10, IMM = 1u << 11;

// Modes 0-6 use their own number as bit position and mode 7 is split by register, so (d8,PC,Xn),
// mode 7 register 3, tests bit 10. Mode 7 registers 5-7 land on bits 12-14, which no set contains,
// so they are refused without a test of their own.
bool accepts(u32 set, int mode, int reg) {
    int slot = mode < 7 ? mode : 7 + reg;
    return (set >> slot) & 1;
}

// DN and IMM are in this set, but READ_EA_32 serves both before it asks for an address.
constexpr u32 R32 = DN | IND | PI | PD | DISP | IDX | ABSW | ABSL | PCD | IMM;
constexpr u32 W32 = DN | AN | IND | PI | PD | DISP | IDX | ABSL | PCD;
constexpr u32 R64 = IND | PI | PD | DISP | IDX | ABSL | PCD | IMM;
constexpr u32 W64 = IND | PI | PD | DISP | IDX | ABSL | PCD;
// The immediate needs no branch in READ_EA_FPE, because address_of returns its place in the
// instruction stream and the record is then read like any other memory operand.
constexpr u32 RFPE = IND | PI | PD | DISP | IDX | ABSL | PCD | PCX | IMM;
constexpr u32 WFPE = IND | PI | PD | DISP | ABSL;
constexpr u32 R16 = DN | IND | PI | PD | DISP | IDX | ABSW | ABSL | IMM;  // also bytes
constexpr u32 W16 = DN | IND | PI | PD | DISP | IDX | ABSL | PCD;         // also bytes
constexpr u32 RPACK = IND | PI | PD | PCX;
constexpr u32 WPACK = IND | PI | PD;

inline int mode_of(int ea) { return (ea >> 3) & 7; }
inline int reg_of(int ea) { return ea & 7; }

// Address of a memory operand of `size` bytes (modes 2-7). An steps by the
// size, A7 included; an immediate is the operand's place in the stream.
u32 address_of(int mode, int reg, u32 size) {
    // Modes 0 and 1 have no memory address and would drop into the mode 7 switch below, so callers
    // must handle registers first. The call has side effects on An or pc and may be made only once
    // per operand.
    switch (mode) {
    case 2: return A(reg);
    case 3: {
        // Postincrement hands back the old An and predecrement the new one. With An at 0x1000 and
        // size 12, mode 3 returns 0x1000 and leaves 0x100C, while mode 4 returns 0xFF4 and leaves
        // the same value in An.
        u32 a = A(reg);
        A(reg) = a + size;
        return a;
    }
    case 4: return A(reg) -= size;
    case 5: return A(reg) + sext16(fetch16());
    case 6: return fpu_ea_index(A(reg));
    default: break;
    }
    switch (reg) {
    // The short address is sign-extended, so 0x8000 means 0xFFFF8000, the top of the address
    // space.
    case 0: return sext16(fetch16());
    case 1: {
        // The high word gets its own statement because C++ does not fix the order of two fetches
        // within one expression; merged, the halves could be swapped.
        u32 hi = fetch16();
        return (hi << 16) | fetch16();
    }
    case 2: {
        // The displacement counts from its own extension word, so pc must be saved before fetch16
        // moves it on.
        u32 base = C.pc;
        return base + sext16(fetch16());
    }
    case 3: return fpu_ea_index(C.pc);
    default: {
        // Stepping pc over the operand keeps the next fetch from taking its data for an
        // instruction.
        u32 a = C.pc;
        C.pc = a + size;
        return a;
    }
    }
}

inline bool is_imm(int mode, int reg) { return mode == 7 && reg == 4; }

}  // namespace

// Checks the mode against the set of the requested access, then computes the address with that
// access's size: 4 bytes for the 32-bit kinds, 12 for extended records. The `address` argument
// counts only for extended records in mode 5 and is ignored otherwise.
u32 fpu_operand_address(fpu_access kind, int mode, int reg, u32 address) {
    switch (kind) {
    case fpu_access::read32:
        if (!accepts(R32, mode, reg))
            fpu_fatal("M68kFPU: READ_EA_32: unhandled mode %d, reg %d at %08X\n", mode, reg, C.pc);
        return address_of(mode, reg, 4);
    case fpu_access::write32:
        if (!accepts(W32, mode, reg))
            fpu_fatal("M68kFPU: WRITE_EA_32: unhandled mode %d, reg %d at %08X\n", mode, reg, C.pc);
        return address_of(mode, reg, 4);
    case fpu_access::read_fpe:
        if (!accepts(RFPE, mode, reg))
            fpu_fatal("M68kFPU: READ_EA_FPE: unhandled mode %d, reg %d, at %08X\n", mode, reg, C.pc);
        break;
    case fpu_access::write_fpe:
        if (!accepts(WFPE, mode, reg))
            fpu_fatal("M68kFPU: WRITE_EA_FPE: unhandled mode %d, reg %d, at %08X\n", mode, reg, C.pc);
        break;
    }
    // The caller has fetched a (d16,An) displacement of an extended record.
    if (mode == 5) return address;
    return address_of(mode, reg, 12);
}

u32 READ_EA_32(int ea) {
    int mode = mode_of(ea), reg = reg_of(ea);
    if (mode == 0) return D(reg);
    if (is_imm(mode, reg)) return fetch32();
    // The final 0 is a filler: the read32 kind fetches a (d16,An) displacement itself and never
    // looks at that argument.
    return rd32(fpu_operand_address(fpu_access::read32, mode, reg, 0));
}

void WRITE_EA_32(int ea, u32 value) {
    int mode = mode_of(ea), reg = reg_of(ea);
    if (mode == 0) {
        D(reg) = value;
        return;
    }
    // An address register is valid as a destination only. R32 lacks AN, so READ_EA_32 ends the
    // process on the same mode.
    if (mode == 1) {
        A(reg) = value;
        return;
    }
    wr32(fpu_operand_address(fpu_access::write32, mode, reg, 0), value);
}

u64 READ_EA_64(int ea) {
    int mode = mode_of(ea), reg = reg_of(ea);
    if (!accepts(R64, mode, reg))
        fpu_fatal("M68kFPU: READ_EA_64: unhandled mode %d, reg %d at %08X\n", mode, reg, C.pc);
    if (is_imm(mode, reg)) {
        u64 hi = fetch32();
        return (hi << 32) | fetch32();
    }
    u32 a = address_of(mode, reg, 8);
    // The high long lies at the lower address and is read first, in a statement of its own, to fix
    // the order of the two bus reads.
    u64 hi = rd32(a);
    return (hi << 32) | rd32(a + 4);
}

void WRITE_EA_64(int ea, u64 value) {
    int mode = mode_of(ea), reg = reg_of(ea);
    u32 hi = static_cast<u32>(value >> 32), lo = static_cast<u32>(value);
    if (!accepts(W64, mode, reg))
        fpu_fatal("M68kFPU: WRITE_EA_64: unhandled mode %d, reg %d, data %08X%08X at %08X\n", mode, reg, hi, lo, C.pc);
    u32 a = address_of(mode, reg, 8);
    wr32(a, hi);
    wr32(a + 4, lo);
}

u32 READ_EA_16(int ea) {
    int mode = mode_of(ea), reg = reg_of(ea);
    if (!accepts(R16, mode, reg))
        fpu_fatal("M68kFPU: READ_EA_16: unhandled mode %d, reg %d at %08X\n", mode, reg, C.pc);
    if (mode == 0) return sext16(D(reg));
    if (is_imm(mode, reg)) return sext16(fetch16());
    return sext16(rd16(address_of(mode, reg, 2)));
}

u32 READ_EA_8(int ea) {
    int mode = mode_of(ea), reg = reg_of(ea);
    if (!accepts(R16, mode, reg)) fpu_fatal("M68kFPU: READ_EA_8: unhandled mode %d, reg %d at %08X\n", mode, reg, C.pc);
    if (mode == 0) return sext8(D(reg));
    // A byte immediate still takes a whole word of the instruction stream, hence fetch16 with only
    // the low byte used.
    if (is_imm(mode, reg)) return sext8(fetch16());
    return sext8(rd8(address_of(mode, reg, 1)));
}

void WRITE_EA_16(int ea, u32 value) {
    int mode = mode_of(ea), reg = reg_of(ea);
    // W16 has no AN, so the check below would refuse this mode as well; the separate test only
    // adds the data value to the message.
    if (mode == 1)
        fpu_fatal("M68kFPU: WRITE_EA_16: unhandled mode %d, reg %d, data %08X at %08X\n", mode, reg, value, C.pc);
    if (!accepts(W16, mode, reg))
        fpu_fatal("M68kFPU: WRITE_EA_16: unhandled mode %d, reg %d at %08X\n", mode, reg, C.pc);
    if (mode == 0) {
        D(reg) = value & 0xFFFF;
        return;
    }
    wr16(address_of(mode, reg, 2), value);
}

void WRITE_EA_8(int ea, u32 value) {
    int mode = mode_of(ea), reg = reg_of(ea);
    if (mode == 1)
        fpu_fatal("M68kFPU: WRITE_EA_8: unhandled mode %d, reg %d, data %08X at %08X\n", mode, reg, value, C.pc);
    if (!accepts(W16, mode, reg))
        fpu_fatal("M68kFPU: WRITE_EA_8: unhandled mode %d, reg %d at %08X\n", mode, reg, C.pc);
    if (mode == 0) {
        D(reg) = value & 0xFF;
        return;
    }
    wr8(address_of(mode, reg, 1), value);
}

fp80 READ_EA_FPE(int mode, int reg, u32 address) {
    u32 a = fpu_operand_address(fpu_access::read_fpe, mode, reg, address);
    // The record is 12 bytes: sign and exponent in the first word, a filler word at a + 2 that is
    // not read, then the 64-bit significand from a + 4.
    u16 se = static_cast<u16>(rd16(a));
    u64 hi = rd32(a + 4);
    return fp80{se, (hi << 32) | rd32(a + 8)};
}

void WRITE_EA_FPE(int mode, int reg, u16 sign_exp, u64 significand, u32 address) {
    u32 a = fpu_operand_address(fpu_access::write_fpe, mode, reg, address);
    wr16(a, sign_exp);
    wr16(a + 2, 0);
    wr32(a + 4, static_cast<u32>(significand >> 32));
    wr32(a + 8, static_cast<u32>(significand));
}

fp80 READ_EA_PACK(int ea) {
    int mode = mode_of(ea), reg = reg_of(ea);
    if (!accepts(RPACK, mode, reg))
        fpu_fatal("M68kFPU: READ_EA_PACK: unhandled mode %d, reg %d, at %08X\n", mode, reg, C.pc);
    // Here An moves after the three longs have been read, whereas address_of would step it before
    // the access. WRITE_EA_PACK keeps the same order.
    if (mode == 3) {
        u32 a = A(reg);
        fp80 v = fpu_load_packed(a);
        A(reg) = a + 12;
        return v;
    }
    return fpu_load_packed(address_of(mode, reg, 12));
}

void WRITE_EA_PACK(int ea, int k, fp80 value) {
    int mode = mode_of(ea), reg = reg_of(ea);
    if (!accepts(WPACK, mode, reg))
        fpu_fatal("M68kFPU: WRITE_EA_PACK: unhandled mode %d, reg %d, at %08X\n", mode, reg, C.pc);
    if (mode == 3) {
        u32 a = A(reg);
        fpu_store_packed(a, k, value);
        A(reg) = a + 12;
        return;
    }
    fpu_store_packed(address_of(mode, reg, 12), k, value);
}

// ---------------------------------------------------------------------------
// Packed decimal: SM, SE, three exponent digits and the integer digit in
// the first long, sixteen fraction digits in the other two.

namespace {

constexpr u32 PACK_SM = 0x80000000, PACK_SE = 0x40000000;
// Exponent digits all 0xF mark an infinity (empty fraction) or a NaN.
constexpr u32 PACK_INF_NAN = 0x7FFF0000;

inline int nibble(u32 v, int shift) { return static_cast<int>((v >> shift) & 15); }

}  // namespace

fp80 fpu_load_packed(u32 address) {
    u32 l0 = rd32(address), l1 = rd32(address + 4), l2 = rd32(address + 8);
    u16 sign = (l0 & PACK_SM) ? 0x8000 : 0;
    // Infinity and NaN must be caught before the text is built, since 0xF is no decimal digit. For
    // a NaN the top two significand bits are forced on, which makes it quiet whatever the fraction
    // holds.
    if (((l0 >> 16) & 0xFFF) == 0xFFF) {
        if ((l1 | l2) == 0) return fp80{static_cast<u16>(sign | 0x7FFF), 0x8000000000000000ull};
        return fp80{static_cast<u16>(sign | 0x7FFF), 0xC000000000000000ull | (static_cast<u64>(l1) << 32) | l2};
    }
    // The digits are spelled out as text and converted by sscanf, so the result has double
    // precision at most. The longs 40010001 25000000 00000000 become "1.2500000000000000E-001",
    // which is 0.125. The longest text is 24 characters plus the terminator.
    char text[32];
    int n = 0;
    if (l0 & PACK_SM) text[n++] = '-';
    text[n++] = static_cast<char>('0' + nibble(l0, 0));
    text[n++] = '.';
    for (int i = 28; i >= 0; i -= 4) text[n++] = static_cast<char>('0' + nibble(l1, i));
    for (int i = 28; i >= 0; i -= 4) text[n++] = static_cast<char>('0' + nibble(l2, i));
    text[n++] = 'E';
    if (l0 & PACK_SE) text[n++] = '-';
    for (int i = 24; i >= 16; i -= 4) text[n++] = static_cast<char>('0' + nibble(l0, i));
    text[n] = '\0';
    // A nibble above 9 is no digit: the conversion stops there, and a text
    // with no number at all reads as zero.
    double d = 0.0;
    if (std::sscanf(text, "%le", &d) != 1) d = 0.0;
    return fp64_to_fp80(std::bit_cast<u64>(d));
}

void fpu_store_packed(u32 address, int k, fp80 value) {
    // Digits are produced from the value narrowed to a double, for which 17 significant digits are
    // enough to identify it. Only the NaN branch goes back to the full significand.
    double d = std::bit_cast<double>(fp80_to_fp64(value));
    u32 l0 = 0, l1 = 0, l2 = 0;
    if (std::signbit(d)) l0 |= PACK_SM;
    if (std::isnan(d)) {
        // The text form has no NaN: keep the significand in the fraction.
        l0 |= PACK_INF_NAN;
        l1 = static_cast<u32>(value.significand >> 32);
        l2 = static_cast<u32>(value.significand);
        // An all-zero fraction under these exponent digits would be loaded as an infinity by
        // fpu_load_packed, so one bit is set to keep it a NaN.
        if ((l1 | l2) == 0) l2 = 1;
    } else if (std::isinf(d)) {
        l0 |= PACK_INF_NAN;
    } else {
        char text[48];
        std::snprintf(text, sizeof text, "%.16e", d);
        const char* p = text;
        if (*p == '-' || *p == '+') ++p;

        // The 17 significant digits; a character that is no digit ends them.
        int digit[17] = {};
        // Once cleared, this flag turns the remaining take calls into no-ops, so the digits not
        // reached stay 0.
        bool scanning = true;
        auto take = [&](int i) {
            if (scanning && *p >= '0' && *p <= '9')
                digit[i] = *p++ - '0';
            else
                scanning = false;
        };
        take(0);
        if (scanning && *p == '.') ++p;
        for (int i = 1; i < 17; ++i) take(i);
        while (*p && *p != 'e' && *p != 'E') ++p;

        int exp10 = 0;
        if (*p == 'e' || *p == 'E') {
            ++p;
            bool negative = *p == '-';
            if (*p == '-' || *p == '+') ++p;
            for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i) exp10 = exp10 * 10 + (*p++ - '0');
            if (negative) exp10 = -exp10;
        }

        // A k outside -13 to 17 matches neither branch and keeps all 17 digits.
        if (k >= -13 && k <= 0) {
            // k is the count of digits right of the decimal point (negated);
            // at least the integer digit always stays.
            int n = exp10 - k + 1;
            // n is the number of significant digits to keep. For 123.456 and k = -2, exp10 is 2
            // and n is 5: digits 12345 stay, the 6 after them rounds up, and the result is
            // 1.2346E2. Above 16 there is nothing to drop.
            if (n <= 1) {
                for (int i = 1; i < 17; ++i) digit[i] = 0;
            } else if (n <= 16) {
                // Only the first dropped digit decides the rounding, so it must be looked at
                // before the loop below clears it.
                if (digit[n] >= 5) {
                    // Decimal carry; out of the integer digit it renormalises.
                    int i = n - 1;
                    while (i >= 0 && ++digit[i] > 9) digit[i--] = 0;
                    // The carry left the integer digit: 9.99 with k = -1 keeps two digits, 99
                    // rolls over to 00, and the value becomes 1.0E1.
                    if (i < 0) {
                        digit[0] = 1;
                        ++exp10;
                    }
                }
                for (int i = n; i < 17; ++i) digit[i] = 0;
            }
        } else if (k >= 1 && k <= 17) {
            for (int i = k; i < 17; ++i) digit[i] = 0;
        }

        // The exponent is stored as magnitude plus a sign bit. An exp10 of -12 gives the digits
        // 012, so l0 receives 0x00120000 and PACK_SE.
        u32 magnitude = static_cast<u32>(exp10 < 0 ? -exp10 : exp10);
        if (exp10 < 0) l0 |= PACK_SE;
        u32 bcd = (magnitude / 100 % 10) << 8 | (magnitude / 10 % 10) << 4 | (magnitude % 10);
        l0 |= bcd << 16 | static_cast<u32>(digit[0]);
        // Fraction digits 1-8 fill l1 and 9-16 fill l2, the earliest in the top nibble, the order
        // in which fpu_load_packed reads them.
        for (int i = 0; i < 8; ++i) {
            l1 |= static_cast<u32>(digit[1 + i]) << (28 - 4 * i);
            l2 |= static_cast<u32>(digit[9 + i]) << (28 - 4 * i);
        }
    }
    wr32(address, l0);
    wr32(address + 4, l1);
    wr32(address + 8, l2);
}
