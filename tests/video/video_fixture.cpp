/*
 * Points the renderer's global graphics pointers and tile counts at the fixture's own small
 * buffers for the length of a test, and offers writers that place values in display memory as
 * big-endian words. Tests build line RAM, tilemap and sprite entries with these writers and then
 * render. TearDown has to put the globals back, because the buffers are destroyed with the
 * fixture.
 */
#include "video_fixture.h"

#include "board/runtime.h"

#include <cstring>

namespace {

// Sections lie 0x200 bytes apart, room for one word on each of 256 lines: group 5, section 1
// starts at 0xA200.
unsigned section_base(int group, int b) {
    static constexpr unsigned base[8] = {0x4000, 0x5000, 0x6000, 0x7000, 0x8000, 0xA000, 0xC000, 0xE000};
    return base[group] + 0x200 * unsigned(b);
}

}  // namespace

void VideoTest::SetUp() {
    board_clear_memories();
    saved_sprite_gfx = sprite_gfx;
    saved_tile_gfx = tile_gfx;
    saved_sprite_count = sprite_tile_count;
    saved_tile_count = tile_count;
    sprite_gfx = sprites.data();
    tile_gfx = tiles.data();
    sprite_tile_count = kTiles;
    tile_count = kTiles;
    video_reset();
}

void VideoTest::TearDown() {
    sprite_gfx = saved_sprite_gfx;
    tile_gfx = saved_tile_gfx;
    sprite_tile_count = saved_sprite_count;
    tile_count = saved_tile_count;
}

void VideoTest::put16(std::uint8_t* mem, unsigned offset, unsigned value) {
    mem[offset] = std::uint8_t(value >> 8);
    mem[offset + 1] = std::uint8_t(value);
}

void VideoTest::put32(std::uint8_t* mem, unsigned offset, std::uint32_t value) {
    put16(mem, offset, value >> 16);
    put16(mem, offset + 2, value & 0xFFFF);
}

void VideoTest::line_set(int group, int b, int line, unsigned value, bool upper) {
    const unsigned enable = unsigned(group) * 0x200 + 2 * unsigned(line);
    const unsigned bit = 1u << (b + (upper ? 4 : 0));
    // ORs the bit in, so that sections enabled earlier on this line stay enabled. The upper copy
    // of section 1 uses bit 5.
    put16(line_ram, enable, ((line_ram[enable] << 8) | line_ram[enable + 1]) | bit);
    put16(line_ram, section_base(group, b) + (upper ? 0x800 : 0) + 2 * unsigned(line), value);
}

void VideoTest::lines_set(int group, int b, unsigned value, int from, int to) {
    for (int g = from; g <= to; ++g) line_set(group, b, g, value);
}

void VideoTest::set_alpha(unsigned a0, unsigned a1, unsigned a2, unsigned a3) {
    // Each weight, 0 to 15, is stored as 15 minus its value in four bits: (8, 8, 0, 0) becomes
    // 0xFF77.
    lines_set(2, 1, (15 - a0) | (15 - a1) << 4 | (15 - a2) << 8 | (15 - a3) << 12);
}

void VideoTest::standard_setup() {
    set_alpha(8, 8, 0, 0);
    for (int b = 0; b < 4; ++b) lines_set(4, b, 0x0080);  // X step 256, Y step 256
    for (int k = 0; k < 4; ++k) video_regs_a[k] = std::uint16_t(0x100 * k);
}

void VideoTest::tile_entry(int block, int row, int col, unsigned attr, unsigned code) {
    const unsigned at = unsigned(block) * 4096 + unsigned(row * 32 + col) * 4;
    put16(playfield_ram, at, attr);
    put16(playfield_ram, at + 2, code);
}

void VideoTest::tile_pixels(int code, std::uint8_t (*pen)(int, int)) {
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) tiles[std::size_t(code) * 256 + r * 16 + c] = pen(r, c);
}

void VideoTest::sprite_pixels(int code, std::uint8_t (*pen)(int, int)) {
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) sprites[std::size_t(code) * 256 + r * 16 + c] = pen(r, c);
}

void VideoTest::sprite_entry(int bank, int index, std::array<unsigned, 8> w) {
    // Banks are 0x8000 bytes apart and entries 16: bank 1, entry 1 starts at 0x8010.
    for (int i = 0; i < 8; ++i) put16(sprite_ram, unsigned(bank) * 0x8000 + unsigned(index) * 16 + 2 * i, w[i]);
}
