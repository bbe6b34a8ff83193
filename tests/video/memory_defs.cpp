// Stand-in definitions of the board memories and decoded graphics, so the
// renderer can be tested without the rest of the board.
#include "board/memory.h"
#include "board/video.h"

std::uint8_t program_rom[0x200000];
std::uint8_t main_ram[0x20000];
std::uint8_t palette_ram[0x8000];
std::uint8_t sprite_ram[0x10000];
std::uint8_t playfield_ram[0xC000];
std::uint8_t text_ram[0x2000];
std::uint8_t char_ram[0x2000];
std::uint8_t line_ram[0x10000];
std::uint8_t pivot_ram[0x10000];
std::uint8_t shared_ram[0x800];
std::uint16_t video_regs_a[8];
std::uint16_t video_regs_b[8];
std::uint16_t input_words[2];

std::uint8_t* sprite_gfx = nullptr;
std::uint8_t* tile_gfx = nullptr;
std::int32_t sprite_tile_count = 0;
std::int32_t tile_count = 0;
