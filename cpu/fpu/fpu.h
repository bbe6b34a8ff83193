// Floating-point coprocessor, its operand access and the memory-management
// table walk. Private to cpu/ (and the tests): no selected model reaches
// this code; an F-line handler on a 68020-class model would call it.
#pragma once

#include "cpu/cpu.h"
#include "cpu/softfloat/softfloat.h"

// The 0xF2xx group (FBcc, FScc, arithmetic, moves, FMOVEM) and the 0xF3xx
// group (FSAVE/FRESTORE). Both expect `opcode` set and `pc` just past it.
void fpu_general_group();
void m68040_fpu_op1();
// Condition 0-63 over the condition byte of fpsr.
bool test_condition(int condition);

// fpsr condition-code bits.
constexpr u32 FPSR_N = 0x08000000, FPSR_Z = 0x04000000, FPSR_I = 0x02000000, FPSR_NAN = 0x01000000;

// Unsupported encodings end the process: one line on stderr, exit status 1.
[[noreturn]] void fpu_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// (d8,An,Xn) / (d8,PC,Xn) address, exactly as the interpreter's indexing.
u32 fpu_ea_index(u32 base);

// Operand access by the six-bit effective-address field `ea` of the opcode.
// Each accepts its own modes and ends the process on the others.
u32 READ_EA_32(int ea);
u64 READ_EA_64(int ea);
u32 READ_EA_16(int ea);  // sign-extended
u32 READ_EA_8(int ea);   // sign-extended
fp80 READ_EA_PACK(int ea);
void WRITE_EA_32(int ea, u32 value);
void WRITE_EA_64(int ea, u64 value);
void WRITE_EA_16(int ea, u32 value);
void WRITE_EA_8(int ea, u32 value);
void WRITE_EA_PACK(int ea, int k, fp80 value);
// Extended records: for (d16,An) the caller has fetched the displacement and
// passes the address; the other modes compute theirs.
fp80 READ_EA_FPE(int mode, int reg, u32 address);
void WRITE_EA_FPE(int mode, int reg, u16 sign_exp, u64 significand, u32 address);

// Address of an operand that several registers share (control-register
// moves, FMOVEM): validated and computed once, as the named access would.
enum class fpu_access { read32, write32, read_fpe, write_fpe };
u32 fpu_operand_address(fpu_access kind, int mode, int reg, u32 address);

// Packed decimal (three big-endian longs) to and from fp80.
fp80 fpu_load_packed(u32 address);
void fpu_store_packed(u32 address, int k, fp80 value);

// Logical to physical address through the translation tables.
u32 pmmu_translate(u32 address);
