// Data decoded from the loaded ROM set, owned by the loader and replaced
// only by a successful load.
#pragma once

#include <cstdint>

#include "board/memories.h"  // the decoded graphics

extern std::uint8_t* sound_program;  // 0x80000 bytes once loaded, else null
extern std::uint8_t* sample_memory;  // 0x800000 bytes once loaded, else null
extern std::uint32_t rom_hash;
extern int loaded_edition;  // -1 until the first successful load

constexpr std::int32_t GFX_TILES = 32768;
constexpr std::uint32_t GFX_BYTES = 0x800000;
constexpr std::uint32_t SOUND_PROGRAM_BYTES = 0x80000;
constexpr std::uint32_t SAMPLE_BYTES = 0x800000;
