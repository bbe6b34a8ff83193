// A board powered on with a test program in its program ROM, for the tests
// and benchmarks that run whole machines.
#pragma once

#include <cstddef>
#include <cstring>

#include "board/board.h"
#include "board/memory.h"
#include "board/runtime.h"

// Puts a program at address 0 of an otherwise empty program ROM, with the
// given page table (null: everything interpreted).
inline void load_program(const unsigned char* bin, std::size_t size, page_fn* table = nullptr) {
    core_init_once();
    std::memset(program_rom, 0, sizeof program_rom);
    std::memcpy(program_rom, bin, size);
    dispatch_install_table(table);
}

// The same, then power on with no input held.
inline void boot_program(const unsigned char* bin, std::size_t size, page_fn* table = nullptr) {
    load_program(bin, size, table);
    input_words[0] = input_words[1] = 0;
    board_reset();
}
