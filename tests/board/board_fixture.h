// Shared helpers of the board tests: a machine with a test program in its
// program ROM, and access to the runtime's internals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "board/board.h"
#include "board/eeprom.h"
#include "board/glue.h"
#include "board/memory.h"
#include "board/runtime.h"
#include "tests/common/board_boot.h"

// The final semicolon is left to the use site; BOARD_PROGRAM(native_routine); declares
// board_native_routine_bin and board_native_routine_bin_size. Use it outside any namespace, or the
// names refer to different symbols.
#define BOARD_PROGRAM(name)                          \
    extern const unsigned char board_##name##_bin[]; \
    extern const std::size_t board_##name##_bin_size

inline std::uint32_t ram32(std::uint32_t address) {
    // The mask folds both copies of the RAM window together: 0x400010 and 0x420010 give offset
    // 0x10. Only the first byte's offset wraps, so a long must start at or below offset 0x1FFFC.
    const std::uint8_t* p = main_ram + (address & 0x1FFFF);
    // Widened before shifting, since a byte of 0x80 or more shifted by 24 would not fit an int.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline std::uint16_t ram16(std::uint32_t address) {
    const std::uint8_t* p = main_ram + (address & 0x1FFFF);
    return std::uint16_t(p[0] << 8 | p[1]);
}
inline void set_ram32(std::uint32_t address, std::uint32_t v) {
    std::uint8_t* p = main_ram + (address & 0x1FFFF);
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}
inline void set_ram16(std::uint32_t address, std::uint16_t v) {
    std::uint8_t* p = main_ram + (address & 0x1FFFF);
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
// Stores directly because bus writes leave the ROM unchanged. The address is an unmasked ROM
// offset.
inline void set_rom32(std::uint32_t address, std::uint32_t v) {
    std::uint8_t* p = program_rom + address;
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}
