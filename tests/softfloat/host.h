// The host's own IEEE arithmetic as the reference: SSE for float and double,
// x87 for long double, libgcc/libquadmath for __float128. Every call runs in
// a chosen rounding mode (and x87 precision) and returns the raised flags.
#pragma once

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <quadmath.h>

#include "cpu/softfloat/softfloat.h"

namespace host {

using quad = __float128;

// Copies the bit pattern instead of converting the number, so 0x3F800000 becomes 1.0f.
inline float f32(fp32 a) {
    float f;
    std::memcpy(&f, &a, 4);
    return f;
}
inline fp32 bits(float f) {
    fp32 a;
    std::memcpy(&a, &f, 4);
    return a;
}
inline double f64(fp64 a) {
    double d;
    std::memcpy(&d, &a, 8);
    return d;
}
inline fp64 bits(double d) {
    fp64 a;
    std::memcpy(&a, &d, 8);
    return a;
}
// An x87 value occupies ten bytes, the significand at offset 0 and sign plus exponent at offset 8;
// the rest of a long double is padding, which bits() leaves out on the way back.
inline long double f80(fp80 a) {
    long double x = 0;
    std::memcpy(&x, &a.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &a.sign_exp, 2);
    return x;
}
inline fp80 bits(long double x) {
    fp80 a;
    std::memcpy(&a.significand, &x, 8);
    std::memcpy(&a.sign_exp, reinterpret_cast<const char*>(&x) + 8, 2);
    return a;
}
// Little-endian layout: the low half comes first in memory, and sign and exponent sit at the top
// of high.
inline quad f128(fp128 a) {
    quad q;
    std::memcpy(&q, &a.low, 8);
    std::memcpy(reinterpret_cast<char*>(&q) + 8, &a.high, 8);
    return q;
}
inline fp128 bits(quad q) {
    fp128 a;
    std::memcpy(&a.low, &q, 8);
    std::memcpy(&a.high, reinterpret_cast<const char*>(&q) + 8, 8);
    return a;
}

// These mode numbers differ from the x86 rounding-control encoding, where 1 is down and 3 is
// toward zero, so they can't be written to a control word directly. Values outside 1 to 3 mean
// nearest.
inline int fenv_mode(int mode) {
    switch (mode) {
    case 1: return FE_TOWARDZERO;
    case 2: return FE_DOWNWARD;
    case 3: return FE_UPWARD;
    default: return FE_TONEAREST;
    }
}

inline std::uint16_t x87_control() {
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw) : : "memory");
    return cw;
}
inline void x87_set_control(std::uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw) : "memory"); }

// Precision control bits 9-8: 00 24-bit, 10 53-bit, 11 64-bit.
inline void x87_set_precision(int precision) {
    // Any precision other than 32 or 64 selects the full 64-bit significand.
    std::uint16_t pc = precision == 32 ? 0x000 : precision == 64 ? 0x200 : 0x300;
    // Replacing only bits 9-8 preserves the rounding mode that run() has set just before, as well
    // as the exception masks.
    x87_set_control(static_cast<std::uint16_t>((x87_control() & ~0x300) | pc));
}

inline std::uint8_t to_flags(int fe) {
    std::uint8_t f = 0;
    if (fe & FE_INVALID) f |= fp_flag_invalid;
    if (fe & FE_DIVBYZERO) f |= fp_flag_divide_by_zero;
    if (fe & FE_OVERFLOW) f |= fp_flag_overflow;
    if (fe & FE_UNDERFLOW) f |= fp_flag_underflow;
    if (fe & FE_INEXACT) f |= fp_flag_inexact;
    return f;
}

// Runs fn under the rounding mode (and x87 precision); returns its result
// and stores the exceptions it raised.
template <typename Fn>
auto run(int mode, int precision, std::uint8_t& flags, Fn fn) {
    // Taken before anything changes, because both fesetround and the precision setting modify this
    // word.
    std::uint16_t saved = x87_control();
    std::fesetround(fenv_mode(mode));
    x87_set_precision(precision);
    // Flags are sticky, so leftovers from earlier arithmetic would otherwise be reported as raised
    // by fn.
    std::feclearexcept(FE_ALL_EXCEPT);
    auto r = fn();
    int fe = std::fetestexcept(FE_ALL_EXCEPT);
    // Brings back the caller's precision and masks; the rounding mode, however, always ends as
    // nearest through the next call.
    x87_set_control(saved);
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
    flags = to_flags(fe);
    return r;
}

// Keep operands opaque so nothing is folded at compile time.
template <typename T>
inline T opaque(T v) {
    // The volatile load forces a run-time value, so the operation happens under the selected mode
    // and raises its flags.
    volatile T x = v;
    return x;
}

// IEEE remainder by FPREM1 until complete; exact in any format it fits.
inline long double x87_remainder(long double x, long double y) {
    long double r;
    // One FPREM1 reduces the exponent difference by at most 63 and sets C2 (0x400 in the status
    // word) while the reduction is partial, hence the loop. The quotient rounds to nearest: 5 by 3
    // gives -1, since 5/3 rounds to 2.
    asm volatile("1:\n\tfprem1\n\tfnstsw %%ax\n\ttestw $0x400, %%ax\n\tjnz 1b"
                 : "=t"(r)
                 : "0"(x), "u"(y)
                 : "ax", "cc", "memory");
    return r;
}

// Rounds by the current SSE mode, so it depends on run(). NaN or an out-of-range value yields
// 0x80000000 and raises invalid.
inline std::int32_t sse_to_int32(float f) {
    std::int32_t r;
    asm volatile("cvtss2si %1, %0" : "=r"(r) : "x"(f) : "memory");
    return r;
}
inline std::int32_t sse_to_int32(double d) {
    std::int32_t r;
    asm volatile("cvtsd2si %1, %0" : "=r"(r) : "x"(d) : "memory");
    return r;
}
// The 64-bit result operand selects the wide form of the instruction, whose invalid result is
// 0x8000000000000000.
inline std::int64_t sse_to_int64(float f) {
    std::int64_t r;
    asm volatile("cvtss2si %1, %0" : "=r"(r) : "x"(f) : "memory");
    return r;
}
inline std::int64_t sse_to_int64(double d) {
    std::int64_t r;
    asm volatile("cvtsd2si %1, %0" : "=r"(r) : "x"(d) : "memory");
    return r;
}
// The extra t in the mnemonic means truncation whatever the mode: 2.7 gives 2 and -2.7 gives -2.
inline std::int32_t sse_to_int32_tz(float f) {
    std::int32_t r;
    asm volatile("cvttss2si %1, %0" : "=r"(r) : "x"(f) : "memory");
    return r;
}
inline std::int32_t sse_to_int32_tz(double d) {
    std::int32_t r;
    asm volatile("cvttsd2si %1, %0" : "=r"(r) : "x"(d) : "memory");
    return r;
}
inline std::int64_t sse_to_int64_tz(float f) {
    std::int64_t r;
    asm volatile("cvttss2si %1, %0" : "=r"(r) : "x"(f) : "memory");
    return r;
}
inline std::int64_t sse_to_int64_tz(double d) {
    std::int64_t r;
    asm volatile("cvttsd2si %1, %0" : "=r"(r) : "x"(d) : "memory");
    return r;
}
// FISTP rounds by the x87 control word and pops its operand, which the "st" clobber tells the
// compiler; without it the register stack would be tracked wrongly.
inline std::int32_t x87_to_int32(long double x) {
    std::int32_t r;
    asm volatile("fistpl %0" : "=m"(r) : "t"(x) : "st", "memory");
    return r;
}
inline std::int64_t x87_to_int64(long double x) {
    std::int64_t r;
    asm volatile("fistpll %0" : "=m"(r) : "t"(x) : "st", "memory");
    return r;
}
// FISTTP, an SSE3 instruction, truncates without a control word change, and pops as well.
inline std::int32_t x87_to_int32_tz(long double x) {
    std::int32_t r;
    asm volatile("fisttpl %0" : "=m"(r) : "t"(x) : "st", "memory");
    return r;
}
inline std::int64_t x87_to_int64_tz(long double x) {
    std::int64_t r;
    asm volatile("fisttpll %0" : "=m"(r) : "t"(x) : "st", "memory");
    return r;
}

}  // namespace host
