// Board memories shared by the bus, the display, the sound board and the
// snapshot code. Private to board/: the adapter goes through board.h.
#pragma once

#include <cstdint>

#include "board/board.h"

// Big-endian byte arrays, as the emulated processors see them.
extern std::uint8_t program_rom[PROGRAM_ROM_SIZE];
extern std::uint8_t main_ram[MAIN_RAM_SIZE];
extern std::uint8_t palette_ram[0x8000];
extern std::uint8_t sprite_ram[0x10000];
extern std::uint8_t playfield_ram[0xC000];
extern std::uint8_t text_ram[0x2000];
extern std::uint8_t char_ram[0x2000];
extern std::uint8_t line_ram[0x10000];
extern std::uint8_t pivot_ram[0x10000];
extern std::uint8_t shared_ram[0x800];

// Write-only display registers, host-order 16-bit words.
extern std::uint16_t video_regs_a[8];
extern std::uint16_t video_regs_b[8];
