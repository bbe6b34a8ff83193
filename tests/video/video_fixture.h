// Shared fixture for the renderer tests: clears every display memory and
// installs small synthetic graphics sets.
#pragma once

#include "board/memory.h"
#include "board/video/video.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

class VideoTest : public ::testing::Test {
public:
    static constexpr int kTiles = 64;

    void SetUp() override;
    void TearDown() override;

    static void put16(std::uint8_t* mem, unsigned offset, unsigned value);
    static void put32(std::uint8_t* mem, unsigned offset, std::uint32_t value);

    static void set_palette(int index, std::uint32_t rgb) { put32(palette_ram, unsigned(index) * 4, rgb); }

    // Line RAM: enables section b of `group` on line-RAM line `line` (the
    // upper copy when `upper`) and stores its value.
    static void line_set(int group, int b, int line, unsigned value, bool upper = false);
    static void lines_set(int group, int b, unsigned value, int from = 0, int to = 255);

    // The weights for blend select 0/1 (A) and their partners (B).
    static void set_alpha(unsigned a0, unsigned a1, unsigned a2, unsigned a3);
    static void set_pf_control(int k, unsigned control, int from = 0, int to = 255) {
        lines_set(7, k, control, from, to);
    }
    static void set_text_control(unsigned control) { lines_set(3, 1, control); }

    // Opaque weights, unscaled playfields aligned so that picture (n, r)
    // shows tilemap (u = n + 40, y = r + 24).
    static void standard_setup();

    static void tile_entry(int block, int row, int col, unsigned attr, unsigned code);
    static void fill_tile_row(int block, int row, unsigned attr, unsigned code) {
        for (int c = 0; c < 32; ++c) tile_entry(block, row, c, attr, code);
    }
    void tile_pixels(int code, std::uint8_t (*pen)(int row, int col));
    void sprite_pixels(int code, std::uint8_t (*pen)(int row, int col));
    static void sprite_entry(int bank, int index, std::array<unsigned, 8> w);

    std::int32_t render() { return video_render(picture.data()); }
    std::uint32_t pixel(int col, int row) const { return picture[std::size_t(row) * PICTURE_WIDTH + col]; }

    std::vector<std::uint32_t> picture = std::vector<std::uint32_t>(PICTURE_WIDTH * PICTURE_HEIGHT);
    std::vector<std::uint8_t> tiles = std::vector<std::uint8_t>(kTiles * 256);
    std::vector<std::uint8_t> sprites = std::vector<std::uint8_t>(kTiles * 256);

private:
    std::uint8_t* saved_sprite_gfx = nullptr;
    std::uint8_t* saved_tile_gfx = nullptr;
    std::int32_t saved_sprite_count = 0;
    std::int32_t saved_tile_count = 0;
};

// Control words (same layout for every layer).
constexpr unsigned kEnable = 0x2000;
constexpr unsigned blend(unsigned mode) { return mode << 14; }
