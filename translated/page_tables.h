// Page tables of the two editions' translated programs, as the board
// runtime's dispatcher sees them.
#pragma once

#include <cstdint>

// A translated page: takes a program counter inside its page and returns
// the next one in bits 0-23, with PC_CHECKPOINT (bit 31) after a control
// transfer or when the cycle budget must be compared.
using page_fn = std::uint32_t (*)(std::uint32_t pc);

constexpr std::uint32_t PC_MASK = 0x00FFFFFF;
constexpr std::uint32_t PC_CHECKPOINT = 0x80000000;
constexpr int PAGE_COUNT = 2048;  // 8 KB pages of the 24-bit space, pc >> 13

extern page_fn orig_page_table[PAGE_COUNT];
extern const std::uint32_t orig_native_instructions;
extern const std::uint32_t orig_interpreted_instructions;

extern page_fn extra_page_table[PAGE_COUNT];
extern const std::uint32_t extra_native_instructions;
extern const std::uint32_t extra_interpreted_instructions;
