// The pages and code units each edition's translation has, over the page
// contract that the board states. Generated code units include the board's
// headers (board/main_memory.h, board/runtime.h) and translated/machine.h;
// nothing of the board includes this folder.
#pragma once

#include <cstdint>

#include "board/page_contract.h"

// The code unit holding a PC: address bits 16-23.
constexpr std::uint32_t page_unit(std::uint32_t pc) { return (pc & PC_MASK) >> 16; }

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
