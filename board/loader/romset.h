// ROM-set loader internals (the adapter uses board_load / board_verify).
#pragma once

#include <cstdint>

int path_is_zip(const char* path);
// 1 on success, 0 with board_last_error() set; decode 0 only checks.
int board_load_romset(int edition, const char* path, int decode);
// 32768 16 x 16 tiles of one 6-bit pixel per byte from 4-bit pixel data
// and 2-bit high planes; a new malloc'ed buffer, or null.
std::uint8_t* decode_gfx6(const std::uint8_t* pixels, const std::uint8_t* high, int layout);
std::uint32_t rom_fingerprint(int edition);
