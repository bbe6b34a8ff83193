// The ROM sets the program accepts: file names, sizes and CRC-32 values.
#pragma once

#include <cstdint>

struct RomEntry {
    const char* name;
    std::uint32_t size;
    std::uint32_t crc;
};

// Row k of an edition supplies byte k of every 32-bit program word.
extern const RomEntry PROGRAM_ROMS[2][4];
// 0-2 sprite graphics, 3-5 playfield graphics, 6-7 sound program (even,
// odd bytes), 8-9 sample data.
extern const RomEntry SHARED_ROMS[10];

extern const char* const EDITION_TITLES[2];
extern const char* const VERSION_TEXTS[2];
extern const char* const SET_NAMES[2];
extern const char* const EDITION_LABELS[2];
