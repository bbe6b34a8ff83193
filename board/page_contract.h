// What the dispatcher and translated code agree on: the page function type
// and its result bits, and the two editions' page tables and counts that
// the translation defines. Includes nothing of the board, so that generated
// code can rely on it while the board never includes generated code.
#pragma once

#include <cstdint>

// A translated page: takes a program counter inside its page and returns
// the next one in bits 0-23, with PC_CHECKPOINT (bit 31) after a control
// transfer or when the cycle budget must be compared. Bits 24-30 are zero
// in every result a page forms itself; a dispatch_step result is passed on
// as it came, and the dispatcher masks it.
using page_fn = std::uint32_t (*)(std::uint32_t pc);

constexpr std::uint32_t PC_MASK = 0x00FFFFFF;
constexpr std::uint32_t PC_CHECKPOINT = 0x80000000;
constexpr int PAGE_SHIFT = 13;  // 8 KB pages
constexpr std::uint32_t PAGE_SIZE = 1u << PAGE_SHIFT;
constexpr int PAGE_COUNT = 2048;  // pages of the 24-bit space, pc >> 13

// One edition's table: a page function per page, null where the page has
// no translation and runs in the interpreter.
using page_table = page_fn[PAGE_COUNT];

constexpr int page_slot(std::uint32_t pc) { return int((pc & PC_MASK) >> PAGE_SHIFT); }

// The tables hold only the pages that were generated from the user's
// program ROM at build time, and the counts describe what was built: with
// no translation every entry is null and both counts are 0.
extern page_table& orig_page_table;
extern const std::uint32_t orig_native_instructions;
extern const std::uint32_t orig_interpreted_instructions;

extern page_table& extra_page_table;
extern const std::uint32_t extra_native_instructions;
extern const std::uint32_t extra_interpreted_instructions;
