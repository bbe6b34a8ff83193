// 68000-family disassembler: one line of text per instruction.
//
// Table-driven like the interpreter: the description rows are expanded once
// into a 65536-entry dispatch. All state is static; calls must not overlap,
// and returned texts live until the next call of the same routine.
// Memory is read through cpu_read16_dasm / cpu_read32_dasm (cpu/cpu.h).
#pragma once

#include "cpu/cpu.h"

using dasm_text_routine = void (*)();

// Bits of valid_group: the model groups dasm_is_valid rejects a row for.
constexpr u32 DASM_VALID_010 = 0x01;       // not on the 68000
constexpr u32 DASM_VALID_020 = 0x02;       // not on the 68000 or 68010
constexpr u32 DASM_VALID_040 = 0x04;       // 68040 class only
constexpr u32 DASM_VALID_NONE = 0x08;      // none of the types 1-9
constexpr u32 DASM_VALID_020_ONLY = 0x10;  // 68020 class only (CALLM, RTM)

struct dasm_opcode_entry {
    dasm_text_routine text;  // null ends the table
    u32 mask;                // opcode bits the row fixes
    u32 match;               // their value
    u32 ea_mask;             // accepted modes of bits 5-0; 0 = no test
    u32 valid_group;         // DASM_VALID_* bits
};

constexpr int DASM_ROW_COUNT = 306;
constexpr u16 DASM_NO_ROW = 0xFFFF;

// The rows in table order plus the terminating row, filled by dasm_build_table.
extern dasm_opcode_entry dasm_opcode_table[DASM_ROW_COUNT + 1];
extern dasm_text_routine dasm_dispatch[65536];
// Index into dasm_opcode_table of the row each word took, or DASM_NO_ROW.
extern u16 dasm_dispatch_row[65536];

void dasm_build_table();

// One line into text (at least 100 chars); returns the length in bytes, or 0
// (text untouched) for a model type outside 1-9.
u32 dasm_instruction(char* text, u32 address, int type);
// As dasm_instruction into a static buffer; "" for an unaccepted type.
const char* dasm_quick(u32 address, int type);
// As dasm_instruction, reading the words from bytes[0..size), whose first
// byte stands for address. Nothing outside the buffer is read: missing
// bytes read as zero, and a returned length above size tells the caller
// the instruction did not fit.
u32 dasm_from_bytes(char* text, u32 address, const u8* bytes, u32 size, int type);
// 1 if the word is an instruction of the model type; reads no memory.
int dasm_is_valid(u32 opcode, int type);

// Signed hexadecimal texts ("-$80", "$7f"); each returns its own buffer.
const char* dasm_signed_hex8(u32 v);
const char* dasm_signed_hex16(u32 v);
const char* dasm_signed_hex32(u32 v);

// Routines tests and callers may recognise in dasm_dispatch.
void dasm_illegal();
void dasm_line_a();
void dasm_line_f();
void dasm_move_b();
void dasm_move_w();
void dasm_move_l();
