// A stand-in for a generated translation: one page of each edition and
// the counts, linked as object files the way the translator links its
// code units into the program.
#include "board/runtime.h"

int fake_page_calls;

// Knows no entry PC: every program counter is an unknown entry.
std::uint32_t orig_page_000000(std::uint32_t pc) {
    ++fake_page_calls;
    return dispatch_step(pc, 1);
}

std::uint32_t extra_page_1a0000(std::uint32_t pc) { return dispatch_step(pc, 1); }

extern const std::uint32_t orig_native_instructions = 7;
extern const std::uint32_t orig_interpreted_instructions = 3;
extern const std::uint32_t extra_native_instructions = 11;
extern const std::uint32_t extra_interpreted_instructions = 5;
