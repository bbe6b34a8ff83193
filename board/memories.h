// What the base library under the board, the display and the sound board
// holds (board/memories.cpp): the board's memories, the graphics decoded
// from the ROM set, the two processors' saved interpreter images and which
// of them is loaded.
// Private to board/: the adapter goes through board.h.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "cpu/cpu.h"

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

// The graphics decoded from the loaded ROM set, replaced only by a
// successful load. Until the first load both sets are a single blank tile,
// so renderers may take tile numbers modulo the counts.
extern std::uint8_t blank_tile[256];  // both sets until the first load, never freed
extern std::uint8_t* sprite_gfx;      // sprite_tile_count tiles of 16 x 16 bytes
extern std::uint8_t* tile_gfx;        // tile_count tiles of 16 x 16 bytes
extern std::int32_t sprite_tile_count;
extern std::int32_t tile_count;

// The two processors' saved interpreter images (the board's glue switches
// between them).
extern cpu_record main_context_image;
extern cpu_record sound_context_image;
// Nonzero while the sound processor's context is loaded; the memory
// callbacks route to the sound bus then.
extern int sound_context_active;
