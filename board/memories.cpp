// The board's memories, the graphics decoded from the ROM set, the two
// processors' saved interpreter images and the flag of which is loaded: the
// base library under the board, the display and the sound board, which all
// read them.
#include "board/memories.h"

std::uint8_t program_rom[PROGRAM_ROM_SIZE];
std::uint8_t main_ram[MAIN_RAM_SIZE];
std::uint8_t palette_ram[0x8000];
std::uint8_t sprite_ram[0x10000];
std::uint8_t playfield_ram[0xC000];
std::uint8_t text_ram[0x2000];
std::uint8_t char_ram[0x2000];
std::uint8_t line_ram[0x10000];
std::uint8_t pivot_ram[0x10000];
std::uint8_t shared_ram[0x800];

std::uint8_t blank_tile[256];
std::uint8_t* sprite_gfx = blank_tile;
std::uint8_t* tile_gfx = blank_tile;
std::int32_t sprite_tile_count = 1;
std::int32_t tile_count = 1;

cpu_record main_context_image;
cpu_record sound_context_image;
int sound_context_active;
