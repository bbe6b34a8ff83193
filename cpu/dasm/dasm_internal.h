// Shared by the disassembler's engine and its text routines.
#pragma once

#include "cpu/dasm/dasm.h"

extern u32 dasm_model_bit;
extern u32 dasm_pc;
extern u32 dasm_opcode;
extern char dasm_text[100];
extern char dasm_comment[128];
extern char dasm_imm_text[32];
extern char dasm_signed_imm_text[32];
extern const char* const dasm_cc_names[16];

// Model sets tested by the later-model routines.
constexpr u32 DASM_S10 = 0x1E;
constexpr u32 DASM_S20 = 0x1C;
constexpr u32 DASM_S20ONLY = 0x04;
constexpr u32 DASM_S30UP = 0x18;
constexpr u32 DASM_S40 = 0x10;

u32 dasm_read_imm16();
u32 dasm_read_imm32();
u32 dasm_read_imm8();
const char* dasm_ea_text(u32 mode_reg, int size);
const char* dasm_signed_imm();
int dasm_ea_allowed(u32 mode_reg, u32 ea_mask);
// False (with the "dc.w" line written) when the model is outside the set.
bool dasm_model_allows(u32 set);

void dasm_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Appends to dasm_text.
void dasm_append(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Opcode fields.
inline u32 dasm_rx() { return (dasm_opcode >> 9) & 7; }
inline u32 dasm_ry() { return dasm_opcode & 7; }
inline const char* dasm_cc() { return dasm_cc_names[(dasm_opcode >> 8) & 0xF]; }
inline const char* dasm_ea(int size) { return dasm_ea_text(dasm_opcode, size); }
inline u32 dasm_sext8(u32 v) { return static_cast<u32>(static_cast<i32>(static_cast<i8>(v & 0xFF))); }
inline u32 dasm_sext16(u32 v) { return static_cast<u32>(static_cast<i32>(static_cast<i16>(v & 0xFFFF))); }
// The register named by bits 15-12 of an extension word.
inline char dasm_rk_kind(u32 x) { return (x & 0x8000) ? 'A' : 'D'; }
inline u32 dasm_rk_num(u32 x) { return (x >> 12) & 7; }

// CINV or CPUSH of the opcode, also for the 68040 words that coprocessor
// rows would otherwise take.
void dasm_cache_text();

// Row lists of the three instruction groups, each ended by a null row.
extern const dasm_opcode_entry dasm_rows_68000[];
extern const dasm_opcode_entry dasm_rows_later[];
extern const dasm_opcode_entry dasm_rows_coproc[];
