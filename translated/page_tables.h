// The translated program's contract with the board runtime: the page
// function type and its result bits, the two editions' page tables and
// counts, and the pages and code units each edition's translation has.
// Generated code units include translated/memory_access.h, which brings
// this header, the services page functions call (board/runtime.h) and the
// unit's own memory routines.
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
// The code unit holding a PC: address bits 16-23.
constexpr std::uint32_t page_unit(std::uint32_t pc) { return (pc & PC_MASK) >> 16; }

// The tables hold only the pages that were generated from the user's
// program ROM at build time, and the counts describe what was built: with
// no translation every entry is null and both counts are 0.
extern page_table& orig_page_table;
extern const std::uint32_t orig_native_instructions;
extern const std::uint32_t orig_interpreted_instructions;

extern page_table& extra_page_table;
extern const std::uint32_t extra_native_instructions;
extern const std::uint32_t extra_interpreted_instructions;

// A page that the edition's translation has, whether or not it is built.
// Its function is named by the edition's prefix and `base` as six
// lower-case hex digits ("orig_page_0c0000"), and lives in the code unit
// named after address bits 16-23 ("orig_unit_0c").
struct translated_page {
    std::uint32_t base;
    const char* function;
    page_fn code;  // null unless generated
    // PC that straight-line code running off the page's end returns without
    // PC_CHECKPOINT (past the next base when an instruction straddles it);
    // 0 when nothing runs off the end.
    std::uint32_t falls_into;
    constexpr int slot() const { return page_slot(base); }
    constexpr std::uint32_t unit() const { return page_unit(base); }
};

constexpr int ORIG_PAGES = 44;
constexpr int EXTRA_PAGES = 49;
extern const translated_page orig_pages[ORIG_PAGES];    // ascending base
extern const translated_page extra_pages[EXTRA_PAGES];  // ascending base
