// Data decoded from the loaded ROM set, owned by the loader and replaced
// only by a successful load. Until the first load both graphics sets are a
// single blank tile, so renderers may take tile numbers modulo the counts.
#pragma once

#include <cstdint>

extern std::uint8_t blank_tile[256];  // both sets until the first load, never freed
extern std::uint8_t* sprite_gfx;      // sprite_tile_count tiles of 16 x 16 bytes
extern std::uint8_t* tile_gfx;        // tile_count tiles of 16 x 16 bytes
extern std::int32_t sprite_tile_count;
extern std::int32_t tile_count;
extern std::uint8_t* sound_program;  // 0x80000 bytes once loaded, else null
extern std::uint8_t* sample_memory;  // 0x800000 bytes once loaded, else null
extern std::uint32_t rom_hash;
extern int loaded_edition;  // -1 until the first successful load

constexpr std::int32_t GFX_TILES = 32768;
constexpr std::uint32_t GFX_BYTES = 0x800000;
constexpr std::uint32_t SOUND_PROGRAM_BYTES = 0x80000;
constexpr std::uint32_t SAMPLE_BYTES = 0x800000;
