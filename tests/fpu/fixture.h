// Shared fixture of the coprocessor tests: a 68020 on the flat test bus,
// the coprocessor entry points called directly with `opcode` and `pc` set.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>
#include <ostream>

#include "cpu/fpu/fpu.h"
#include "tests/common/cpu_fixture.h"

inline bool operator==(const fp80& a, const fp80& b) {
    return a.sign_exp == b.sign_exp && a.significand == b.significand;
}
inline std::ostream& operator<<(std::ostream& os, const fp80& v) {
    char b[40];
    std::snprintf(b, sizeof b, "%04X:%016llX", v.sign_exp, static_cast<unsigned long long>(v.significand));
    return os << b;
}

namespace fputest {

using cputest::C;

constexpr u32 CODE = 0x1000;  // the opcode's address

inline fp80 x(double d) { return fp64_to_fp80(std::bit_cast<u64>(d)); }
inline double dbl(fp80 v) { return std::bit_cast<double>(fp80_to_fp64(v)); }

inline fp80 fp(int n) { return fp80{C.fp_regs[n].sign_exp, C.fp_regs[n].significand}; }
inline void set_fp(int n, fp80 v) {
    C.fp_regs[n].sign_exp = v.sign_exp;
    C.fp_regs[n].significand = v.significand;
}
inline void set_fp(int n, double d) { set_fp(n, x(d)); }

inline const fp80 PLUS_INF{0x7FFF, 0x8000000000000000ull};
inline const fp80 MINUS_INF{0xFFFF, 0x8000000000000000ull};
inline const fp80 QNAN{0x7FFF, 0xC000000000000000ull};

struct Fpu : ::testing::Test {
    void SetUp() override {
        testbus::boot(CPU_TYPE_68020, 0x8000, CODE);
        fp_rounding_mode = fp_round_nearest_even;
        C.cpu_regs[15] = 0x8000;
    }
    void TearDown() override { fp_rounding_mode = fp_round_nearest_even; }

    // Places the instruction at CODE, points pc past the opcode and runs
    // `entry`; returns the cycles it charged.
    int exec(void (*entry)(), std::initializer_list<u16> code) {
        testbus::words(CODE, code);
        C.opcode = *code.begin();
        C.pc = CODE + 2;
        cycles_left = 1000;
        entry();
        return 1000 - cycles_left;
    }
    int run(std::initializer_list<u16> code) { return exec(&fpu_general_group, code); }
    int save_restore(u16 opcode) { return exec(&m68040_fpu_op1, {opcode}); }

    // Operand access with the extension words at CODE + 2, where pc points.
    void at_operand(std::initializer_list<u16> ext) {
        testbus::words(CODE + 2, ext);
        C.pc = CODE + 2;
    }

    u32 cc() const { return C.fpsr & 0x0F000000; }
};

// Command words.
constexpr u16 reg_op(int src, int dst, int op) { return static_cast<u16>(src << 10 | dst << 7 | op); }
constexpr u16 mem_op(int fmt, int dst, int op) { return static_cast<u16>(0x4000 | fmt << 10 | dst << 7 | op); }
constexpr u16 move_out(int fmt, int src, int k = 0) {
    return static_cast<u16>(0x6000 | fmt << 10 | src << 7 | (k & 0x7F));
}
constexpr u16 fmovecr(int dst, int offset) { return static_cast<u16>(0x5C00 | dst << 7 | offset); }

}  // namespace fputest
