// Renderer behaviours from synthetic display state; every expectation is
// worked out by hand from the chip's coordinate rules.
#include "video_fixture.h"

#include <cstring>
#include <set>
#include <string>

namespace {

// Greyscale ramp, so that a K = 0 layer with weight 8 shows the entry itself
// and half weights halve it exactly.
constexpr std::uint32_t grey(unsigned i) { return 0x020202u * (i & 0x7F); }

std::uint8_t pen_ramp(int r, int c) { return std::uint8_t((r * 16 + c) % 15 + 1); }
std::uint8_t pen_one(int, int) { return 1; }
std::uint8_t pen_column(int, int c) { return std::uint8_t(c % 8 + 1); }
std::uint8_t pen_high(int, int) { return 0x2F; }

struct SectionCase {
    const char* name;
    int group, index, line;
    unsigned enable;   // enable word of the line
    unsigned section;  // byte address of the section used, 0 for none
};

}  // namespace

class RenderTest : public VideoTest {
protected:
    void grey_palette() {
        for (unsigned i = 0; i < 128; ++i) set_palette(int(i), grey(i));
    }
    // Picture columns of row `r` that differ from the background colour.
    std::set<int> drawn_columns(int r, std::uint32_t background) const {
        std::set<int> out;
        for (int n = 0; n < PICTURE_WIDTH; ++n)
            if (pixel(n, r) != background) out.insert(n);
        return out;
    }
};

TEST_F(RenderTest, NothingButBackgroundWithoutWeights) {
    // No 0x6200 section: every weight is 0, so even an enabled opaque
    // playfield leaves the background alone.
    set_palette(0x30, 0x123456);
    set_palette(0x11, 0xFFFFFF);
    lines_set(2, 3, 0x30);
    set_pf_control(0, kEnable | 1);
    tile_pixels(1, pen_one);
    for (int row = 0; row < 32; ++row) fill_tile_row(0, row, 0x001, 1);
    render();
    for (int r : {0, 100, 231})
        for (int n : {0, 160, 319}) EXPECT_EQ(pixel(n, r), 0x123456u) << n << "," << r;
}

TEST_F(RenderTest, DefaultStepsStretchColumnsAndRepeatOneRow) {
    // Without zoom sections the X step is 0x80 and the Y step 0: picture
    // column n samples u = ((n * 128 - 2564) >> 8) + 46 and every line shows
    // tilemap row 1.
    set_alpha(8, 8, 0, 0);
    set_pf_control(0, kEnable | 1);
    tile_pixels(1, [](int r, int c) { return std::uint8_t(r == 1 ? c + 1 : 0); });
    tile_entry(0, 0, 2, 0x010, 1);
    tile_entry(0, 0, 3, 0x020, 1);
    set_palette(0, 0x0A0B0C);
    set_palette(0x104, 0x112233);
    set_palette(0x105, 0x445566);
    set_palette(0x201, 0x778899);
    render();
    for (int r : {0, 117, 231}) {
        EXPECT_EQ(pixel(0, r), 0x112233u);  // u 35, pen 4
        EXPECT_EQ(pixel(1, r), 0x445566u);  // u 36, pen 5
        EXPECT_EQ(pixel(2, r), 0x445566u);
        EXPECT_EQ(pixel(23, r), 0x0A0B0Cu);  // u 47: pen 16 masked to 0
        EXPECT_EQ(pixel(24, r), 0x0A0B0Cu);
        EXPECT_EQ(pixel(25, r), 0x778899u);  // u 48: next cell, pen 1
    }
}

struct TileCase {
    const char* name;
    unsigned attr, code;
    int pr, pc;          // pixel row and column inside the cell
    std::uint32_t want;  // output colour
};

class TileEntryTest : public RenderTest, public ::testing::WithParamInterface<TileCase> {};

TEST_P(TileEntryTest, PenColourFlipAndPlanes) {
    const TileCase& t = GetParam();
    standard_setup();
    set_alpha(8, 4, 0, 0);
    grey_palette();
    set_pf_control(0, kEnable | 1);
    tile_pixels(1, pen_ramp);
    tile_pixels(2, pen_high);
    // Cell (row 2, column 3) covers picture columns and rows 8-23.
    tile_entry(0, 2, 3, t.attr, t.code);
    render();
    EXPECT_EQ(pixel(8 + t.pc, 8 + t.pr), t.want);
}

INSTANTIATE_TEST_SUITE_P(
    Video, TileEntryTest,
    ::testing::Values(TileCase{"first_pixel", 0x005, 1, 0, 0, grey(0x51)},
                      TileCase{"pen_at_row2_col3", 0x005, 1, 2, 3, grey(0x56)},
                      TileCase{"flip_x", 0x4005, 1, 2, 3, grey(0x5F)}, TileCase{"flip_y", 0x8005, 1, 2, 3, grey(0x52)},
                      TileCase{"code_wraps_at_tile_count", 0x005, 65, 0, 0, grey(0x51)},
                      TileCase{"four_planes", 0x005, 2, 5, 5, grey(0x5F)},
                      TileCase{"extra_planes", 0x805, 2, 5, 5, grey(0x7F)},
                      TileCase{"blend_select_1_takes_weight_1", 0x205, 1, 0, 0, grey(0x51) >> 1 & 0x7F7F7F}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, RowsOfCodeZeroAreSkipped) {
    standard_setup();
    set_palette(0x53, 0x335533);
    set_palette(0x11, 0x111111);
    set_pf_control(0, kEnable | 1);
    tile_pixels(0, [](int, int) -> std::uint8_t { return 3; });  // tile 0 is visible
    tile_pixels(1, pen_one);
    fill_tile_row(0, 2, 0x005, 0);  // picture rows 8-23: only code 0
    fill_tile_row(0, 3, 0x005, 0);  // rows 24-39: code 0 but for one cell
    tile_entry(0, 3, 10, 0x001, 1);
    render();
    EXPECT_EQ(pixel(0, 10), 0u);
    EXPECT_EQ(pixel(0, 30), 0x335533u);
    EXPECT_EQ(pixel(16 * 10 - 40, 30), 0x111111u);
}

struct TextCase {
    const char* name;
    unsigned entry;
    int n, r;
    unsigned want;  // palette index
};

class TextEntryTest : public RenderTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextEntryTest, CharacterPixels) {
    // Unscrolled text: picture (n, r) shows u = n + 41, v = r + 24; cell
    // (row 4, column 6) covers columns 7-14 and rows 8-15.
    const TextCase& t = GetParam();
    set_alpha(8, 8, 0, 0);
    grey_palette();
    set_text_control(kEnable | 1);
    for (int r = 0; r < 8; ++r) {
        put32(char_ram, unsigned(1 * 8 + r) * 4, 0x87654321);                     // column k: pen k + 1
        put32(char_ram, unsigned(2 * 8 + r) * 4, 0x11111111u * unsigned(r + 1));  // row r: pen r + 1
    }
    put16(text_ram, (4 * 64 + 6) * 2, t.entry);
    render();
    EXPECT_EQ(pixel(t.n, t.r), grey(t.want));
}

INSTANTIATE_TEST_SUITE_P(Video, TextEntryTest,
                         ::testing::Values(TextCase{"left_pixel", 3 << 9 | 1, 7, 8, 49},
                                           TextCase{"right_pixel", 3 << 9 | 1, 14, 8, 56},
                                           TextCase{"flip_x", 3 << 9 | 0x100 | 1, 7, 8, 56},
                                           TextCase{"row_pen", 3 << 9 | 2, 7, 10, 51},
                                           TextCase{"flip_y", 3 << 9 | 0x8000 | 2, 7, 8, 56},
                                           TextCase{"pen_0_is_transparent", 3 << 9 | 3, 7, 8, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, TextRowOfCodeZeroIsSkipped) {
    set_alpha(8, 8, 0, 0);
    grey_palette();
    set_text_control(kEnable | 1);
    for (int r = 0; r < 8; ++r) {
        put32(char_ram, unsigned(r) * 4, 0x11111111);      // character 0 is visible
        put32(char_ram, unsigned(8 + r) * 4, 0x22222222);  // character 1
    }
    for (int c = 0; c < 64; ++c) {
        put16(text_ram, unsigned(4 * 64 + c) * 2, 3 << 9);  // rows 8-15: codes 0
        put16(text_ram, unsigned(5 * 64 + c) * 2, 3 << 9);  // rows 16-23: one code 1
    }
    put16(text_ram, (5 * 64 + 20) * 2, 3 << 9 | 1);
    render();
    EXPECT_EQ(pixel(0, 10), grey(0));
    EXPECT_EQ(pixel(0, 18), grey(49));
    EXPECT_EQ(pixel(20 * 8 - 41, 18), grey(50));
}

// Two playfields: playfield 1 in front (priority 5), optionally playfield 2
// behind; background 0x000010.
struct BlendCase {
    const char* name;
    unsigned front_mode;
    int back_mode;  // -1: no back layer
    unsigned back_priority;
    unsigned a0, a2;  // weights 0 and 2 (blend select 0 uses both)
    std::uint32_t want;
};

class BlendTest : public RenderTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendTest, TwoColourBlend) {
    const BlendCase& t = GetParam();
    standard_setup();
    set_alpha(t.a0, 0, t.a2, 0);
    lines_set(2, 3, 0x30);
    set_palette(0x30, 0x000010);
    set_palette(0x11, 0xC00000);
    set_palette(0x21, 0x002000);
    tile_pixels(2, pen_one);
    fill_tile_row(0, 2, 0x001, 2);
    fill_tile_row(1, 2, 0x002, 2);
    set_pf_control(0, kEnable | blend(t.front_mode) | 5);
    if (t.back_mode >= 0) set_pf_control(1, kEnable | blend(unsigned(t.back_mode)) | t.back_priority);
    render();
    EXPECT_EQ(pixel(100, 10), t.want);
}

INSTANTIATE_TEST_SUITE_P(Video, BlendTest,
                         ::testing::Values(BlendCase{"opaque", 0, -1, 0, 8, 0, 0xC00000},
                                           BlendCase{"opaque_both_weights_saturate", 0, -1, 0, 8, 8, 0xFF0000},
                                           BlendCase{"opaque_no_weight_skips", 0, -1, 0, 0, 0, 0x000010},
                                           BlendCase{"mode1_adds_with_weight_2", 1, -1, 0, 2, 4, 0x600010},
                                           BlendCase{"mode2_adds_with_weight_0", 2, -1, 0, 2, 4, 0x300010},
                                           BlendCase{"mode1_zero_weight_skips", 1, -1, 0, 8, 0, 0x000010},
                                           BlendCase{"mode3_playfield_not_drawn", 3, -1, 0, 8, 0, 0x000010},
                                           BlendCase{"mode1_over_back_layer", 1, 0, 2, 2, 4, 0x600800},
                                           BlendCase{"mode2_over_back_layer", 2, 0, 2, 2, 4, 0x301000},
                                           BlendCase{"opaque_hides_back_layer", 0, 0, 2, 8, 0, 0xC00000},
                                           // A layer behind at the same priority clears colour 1.
                                           BlendCase{"equal_priority_behind_clears", 0, 1, 5, 8, 4, 0x600000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, LineModeBlocksLaterLayersOfTheSameMode) {
    standard_setup();
    set_alpha(2, 0, 4, 0);
    lines_set(2, 3, 0x30);
    set_palette(0x30, 0x000010);
    set_palette(0x11, 0xC00000);
    set_palette(0x21, 0x002000);
    tile_pixels(2, pen_one);
    tile_entry(0, 2, 3, 0x001, 2);  // front layer only in picture columns 8-23
    fill_tile_row(1, 2, 0x002, 2);
    set_pf_control(0, kEnable | blend(2) | 5);
    set_pf_control(1, kEnable | blend(2) | 4);
    render();
    EXPECT_EQ(pixel(10, 10), 0x300010u);  // front wrote: back layer skipped
    EXPECT_EQ(pixel(30, 10), 0x000810u);  // front transparent: back drawn
}

TEST_F(RenderTest, SkippedLayerKinds) {
    // A sprite group in mode 0 and a text layer in mode 3 are not drawn.
    set_alpha(8, 8, 0, 0);
    grey_palette();
    set_palette(0x1005, 0x00FF00);
    lines_set(3, 2, 0x200);  // sprite groups enabled
    lines_set(3, 3, 0x0001);
    for (int x = 46; x < 366; ++x) sprite_engine.sprite_framebuffer[30][x] = 0x1005;
    for (int r = 0; r < 8; ++r) put32(char_ram, unsigned(8 + r) * 4, 0x11111111);
    for (int c = 0; c < 64; ++c) put16(text_ram, unsigned(4 * 64 + c) * 2, 3 << 9 | 1);

    set_text_control(kEnable | blend(3) | 1);
    lines_set(2, 0, 0);  // sprite group 0 mode 0
    render();
    EXPECT_EQ(pixel(50, 6), grey(0));   // line 30: sprite row
    EXPECT_EQ(pixel(50, 10), grey(0));  // text row

    for (int x = 46; x < 366; ++x) sprite_engine.sprite_framebuffer[30][x] = 0x1005;
    set_text_control(kEnable | blend(0) | 1);
    lines_set(2, 0, 3);  // sprite group 0 mode 3
    render();
    EXPECT_EQ(pixel(50, 6), 0x00FF00u);
    EXPECT_EQ(pixel(50, 10), grey(49));
}

namespace {

std::set<int> columns(std::initializer_list<std::pair<int, int>> ranges) {
    std::set<int> out;
    for (auto [a, b] : ranges)
        for (int n = a; n < b; ++n) out.insert(n);
    return out;
}

struct ClipCase {
    const char* name;
    unsigned control;
    unsigned w0, w1;
    std::set<int> want;
};

}  // namespace

class ClipTest : public RenderTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipTest, Windows) {
    // Window edges give [left - 1, right - 2) in raster columns; picture
    // column = raster column - 46.
    const ClipCase& t = GetParam();
    standard_setup();
    set_palette(0x11, 0xFFFFFF);
    tile_pixels(1, pen_one);
    fill_tile_row(0, 2, 0x001, 1);
    set_pf_control(0, kEnable | 1 | t.control);
    lines_set(1, 0, t.w0);
    lines_set(1, 1, t.w1);
    render();
    EXPECT_EQ(drawn_columns(10, 0), t.want);
}

constexpr unsigned win(unsigned left, unsigned right) { return left | right << 8; }

INSTANTIATE_TEST_SUITE_P(Video, ClipTest,
                         ::testing::Values(ClipCase{"none", 0, win(101, 202), 0, columns({{0, 320}})},
                                           ClipCase{"inside", 0x110, win(101, 202), 0, columns({{54, 154}})},
                                           ClipCase{"outside", 0x100, win(101, 202), 0, columns({{0, 54}, {154, 320}})},
                                           ClipCase{"mode_bit_swaps", 0x1100, win(101, 202), 0, columns({{54, 154}})},
                                           ClipCase{"inside_reversed_is_empty", 0x110, win(150, 100), 0, columns({})},
                                           ClipCase{"outside_reversed_is_open", 0x100, win(150, 100), 0,
                                                    columns({{0, 320}})},
                                           ClipCase{"inside_minus_outside", 0x310, win(101, 202), win(151, 182),
                                                    columns({{54, 104}, {134, 154}})}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, WindowEdgeBit8AndThreeSpans) {
    standard_setup();
    set_palette(0x11, 0xFFFFFF);
    tile_pixels(1, pen_one);
    for (int row = 0; row < 32; ++row) fill_tile_row(0, row, 0x001, 1);
    // Window 0 [100, 200); window 1 low bytes 0xFB / 0x2E with bit 8 of its
    // right edge from the playfield-3 section: [250, 300).
    lines_set(1, 0, win(101, 202));
    lines_set(1, 1, win(251, 0x2E));
    lines_set(0, 2, 1u << 15);
    // Window 2 edges 0x105 / 0x120 with both bit-8 bits from playfield 4's
    // section: [260, 286).
    lines_set(1, 2, win(0x05, 0x20));
    lines_set(0, 3, 3u << 12);
    set_pf_control(0, kEnable | 1 | 0x300, 0, 127);
    set_pf_control(0, kEnable | 1 | 0x440, 128, 255);
    render();
    EXPECT_EQ(drawn_columns(10, 0), columns({{0, 54}, {154, 204}, {254, 320}}));
    EXPECT_EQ(drawn_columns(110, 0), columns({{214, 240}}));
}

struct MosaicCase {
    const char* name;
    unsigned value;  // 0x6400 section
    int x;           // raster column
    int want;        // sampled column
};

class MosaicTest : public RenderTest, public ::testing::WithParamInterface<MosaicCase> {};

TEST_P(MosaicTest, SampledColumn) {
    const MosaicCase& t = GetParam();
    set_alpha(8, 8, 0, 0);
    lines_set(2, 0, 3);  // sprite group 0 mode 3
    lines_set(3, 2, 0x200);
    lines_set(3, 3, 0x0001);
    lines_set(2, 2, t.value);
    for (int x = 0; x < RASTER_WIDTH; ++x) {
        sprite_engine.sprite_framebuffer[30][x] = std::uint16_t(0x1000 + x);
        set_palette(0x1000 + x, 0x100000u | unsigned(x));
    }
    render();
    EXPECT_EQ(pixel(t.x - 46, 6), 0x100000u | unsigned(t.want));
}

INSTANTIATE_TEST_SUITE_P(
    Video, MosaicTest,
    ::testing::Values(MosaicCase{"off", 0x000, 50, 50}, MosaicCase{"flag_of_other_layer", 0x00F, 50, 50},
                      MosaicCase{"size16_first", 0x100, 46, 44}, MosaicCase{"size16_end_of_block", 0x100, 59, 44},
                      MosaicCase{"size16_block_start", 0x100, 60, 60},
                      MosaicCase{"size16_before_wrap", 0x100, 363, 348}, MosaicCase{"size16_wrapped", 0x100, 364, 364},
                      MosaicCase{"size16_last", 0x100, 365, 364}, MosaicCase{"size5", 0x1B0, 46, 42},
                      MosaicCase{"size5_block_start", 0x1B0, 47, 47}, MosaicCase{"size5_last", 0x1B0, 365, 364}),
    [](const auto& info) { return std::string(info.param.name); });

// Priorities of: text, sprite groups 0-3, playfields 1-4 (-1 disabled).
struct OrderCase {
    const char* name;
    int prio[9];
    unsigned want;  // palette index of the layer on top
};

class OrderTest : public RenderTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OrderTest, StablePriorityOrder) {
    // Every layer in mode 2: the first in the sorted order writes the pixel
    // and blocks all others.
    const OrderCase& t = GetParam();
    standard_setup();
    set_alpha(8, 8, 0, 0);
    for (unsigned i = 0; i < 0x2000; ++i) set_palette(int(i), i);
    tile_pixels(1, pen_one);
    for (int k = 0; k < 4; ++k) {
        fill_tile_row(k, 2, unsigned(k + 1), 1);
        if (t.prio[5 + k] >= 0) set_pf_control(k, kEnable | blend(2) | unsigned(t.prio[5 + k]));
    }
    if (t.prio[0] >= 0) {
        set_text_control(kEnable | blend(2) | unsigned(t.prio[0]));
        for (int r = 0; r < 8; ++r) put32(char_ram, unsigned(8 + r) * 4, 0x11111111);
        for (int c = 0; c < 64; ++c) put16(text_ram, unsigned(4 * 64 + c) * 2, 5 << 9 | 1);
    }
    unsigned modes = 0, prios = 0;
    for (int i = 0; i < 4; ++i)
        if (t.prio[1 + i] >= 0) {
            modes |= 2u << (2 * i);
            prios |= unsigned(t.prio[1 + i]) << (4 * i);
            for (int x = 46; x < 366; ++x)
                sprite_engine.sprite_framebuffer[34][x] = std::uint16_t(0x1000 + (i << 10) + 1);
        }
    lines_set(2, 0, modes);
    lines_set(3, 2, 0x200);
    lines_set(3, 3, prios);
    render();
    EXPECT_EQ(pixel(100, 10), t.want);  // line 34
}

INSTANTIATE_TEST_SUITE_P(Video, OrderTest,
                         ::testing::Values(OrderCase{"pf1_before_pf2", {-1, -1, -1, -1, -1, 3, 3, -1, -1}, 0x11},
                                           OrderCase{"higher_priority_wins", {-1, -1, -1, -1, -1, 3, 4, -1, -1}, 0x21},
                                           OrderCase{"pf3_before_pf2", {-1, -1, -1, -1, -1, -1, 3, 3, -1}, 0x31},
                                           OrderCase{"text_first", {3, -1, -1, -1, -1, 3, -1, -1, -1}, 0x51},
                                           OrderCase{"sg3_before_pf4", {-1, -1, -1, -1, 3, -1, -1, -1, 3}, 0x1C01},
                                           OrderCase{"pf4_before_sg2", {-1, -1, -1, 3, -1, -1, -1, -1, 3}, 0x41},
                                           OrderCase{"sg1_before_pf2", {-1, -1, 3, -1, -1, -1, 3, -1, -1}, 0x1401},
                                           OrderCase{
                                               "sg0_behind_higher_pf2", {-1, 2, -1, -1, -1, -1, 7, -1, -1}, 0x21}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, FlipMirrorsTilemapTextAndLineRam) {
    standard_setup();
    sprite_engine.sprite_flip = 1;
    set_alpha(8, 8, 0, 0);
    for (unsigned i = 0; i < 0x2000; ++i) set_palette(int(i), i);
    set_palette(0, 0xABCDEF);
    // Backdrop index = line-RAM line number, on the lower half only.
    for (int g = 0; g < 128; ++g) line_set(2, 3, g, unsigned(0x1000 + g));
    set_pf_control(0, kEnable | 1);
    tile_pixels(1, [](int r, int c) { return std::uint8_t((c + r) % 14 + 1); });
    // Cell (29, 28) mirrors to picture columns and rows 8-23.
    tile_entry(0, 29, 28, 0x001, 1);
    // Text: X scroll becomes -12 and cell (60, 58) lands on columns 6-13 of
    // rows 0-7.
    set_text_control(kEnable | 2);
    for (int r = 0; r < 8; ++r) put32(char_ram, unsigned(8 + r) * 4, 0x87654321);
    put16(text_ram, (60 * 64 + 58) * 2, 2 << 9 | 1);
    render();
    EXPECT_EQ(pixel(8, 8), 0x10u + 3);    // tile pixel (15, 15)
    EXPECT_EQ(pixel(9, 8), 0x10u + 2);    // tile pixel (15, 14)
    EXPECT_EQ(pixel(23, 23), 0x10u + 1);  // tile pixel (0, 0)
    EXPECT_EQ(pixel(6, 0), 0x20u + 8);
    EXPECT_EQ(pixel(13, 0), 0x20u + 1);
    // Raster line 200 reads line-RAM line 55; line 100 reads line 155.
    EXPECT_EQ(pixel(200, 200 - 24), 0x1000u + 55);
    EXPECT_EQ(pixel(200, 100 - 24), 0xABCDEFu);
}

TEST_F(RenderTest, PivotLayerAndItsBankBit) {
    // Pivot mode ignores character codes; cell (6, 4) covers columns 7-14 and
    // rows 8-15, its attributes come from text row 4, or 36 with the bank bit.
    set_alpha(8, 8, 0, 0);
    grey_palette();
    lines_set(2, 0, 0x2000);
    set_text_control(kEnable | 1);
    for (int r = 0; r < 8; ++r) put32(pivot_ram, unsigned((6 * 32 + 4) * 8 + r) * 4, 0x87654321);
    put16(text_ram, (4 * 64 + 6) * 2, 3 << 9);
    put16(text_ram, (36 * 64 + 6) * 2, 7 << 9 | 0x100);
    render();
    EXPECT_EQ(pixel(7, 8), grey(49));
    EXPECT_EQ(pixel(14, 15), grey(56));
    video_regs_b[5] = 0x100;  // same rows, bank bit set
    render();
    EXPECT_EQ(pixel(7, 8), grey(120));
    EXPECT_EQ(pixel(14, 15), grey(113));
}

TEST_F(RenderTest, PaletteAddPerLine) {
    standard_setup();
    for (unsigned i = 0; i < 0x2000; ++i) set_palette(int(i), i);
    tile_pixels(1, pen_one);
    for (int row = 0; row < 32; ++row) fill_tile_row(0, row, 0x001, 1);
    set_pf_control(0, kEnable | 1);
    lines_set(5, 0, 3, 100, 149);      // + 48
    lines_set(5, 0, 0x1FF, 150, 255);  // + 0x1FF0, wraps past 0x1FFF
    render();
    EXPECT_EQ(pixel(0, 99 - 24), 0x11u);
    EXPECT_EQ(pixel(0, 100 - 24), 0x41u);
    EXPECT_EQ(pixel(0, 150 - 24), 0x01u);
}

TEST_F(RenderTest, RowScrollPerLine) {
    standard_setup();
    grey_palette();
    tile_pixels(3, pen_column);
    for (int row = 0; row < 32; ++row) fill_tile_row(0, row, 0x001, 3);
    set_pf_control(0, kEnable | 1);
    lines_set(6, 0, 0x0040, 40, 40);  // + 1 pixel
    lines_set(6, 0, 0x0100, 41, 41);  // + 4
    lines_set(6, 0, 0xFFC0, 42, 42);  // - 1
    render();
    // u = n + 40 + shift; pen = (u & 15) % 8 + 1.
    EXPECT_EQ(pixel(0, 39 - 24), grey(0x11));
    EXPECT_EQ(pixel(0, 40 - 24), grey(0x12));
    EXPECT_EQ(pixel(0, 41 - 24), grey(0x15));
    EXPECT_EQ(pixel(0, 42 - 24), grey(0x18));
}

TEST_F(RenderTest, PerLineXZoom) {
    standard_setup();
    grey_palette();
    tile_pixels(3, pen_column);
    for (int row = 0; row < 32; ++row) fill_tile_row(0, row, 0x001, 3);
    lines_set(4, 0, 0x8080, 60, 60);  // step 128
    lines_set(4, 0, 0xC080, 61, 61);  // step 64
    set_pf_control(0, kEnable | 1);
    render();
    // Step 256: u = n + 40. Step s: u = ((n * s - 1284 + 10 * (s - 256)) >> 8) + 46.
    EXPECT_EQ(pixel(0, 59 - 24), grey(0x11));
    EXPECT_EQ(pixel(0, 60 - 24), grey(0x14));  // u 35
    EXPECT_EQ(pixel(2, 60 - 24), grey(0x15));  // u 36
    EXPECT_EQ(pixel(2, 61 - 24), grey(0x12));  // u 33
    EXPECT_EQ(pixel(3, 61 - 24), grey(0x13));  // u 34
}

TEST_F(RenderTest, PerLineYZoomGoesToItsPlayfield) {
    // Section 1's low byte is playfield 4's Y step (128 here); section 3's
    // stays playfield 2's (256). Tile row t has colour t + 1.
    standard_setup();
    lines_set(4, 1, 0x0040);
    for (unsigned i = 0; i < 0x2000; ++i) set_palette(int(i), i);
    tile_pixels(1, pen_one);
    for (int row = 0; row < 32; ++row) {
        fill_tile_row(3, row, unsigned(row + 1), 1);
        fill_tile_row(1, row, unsigned(row + 1), 1);
    }
    // Control words persist: switch playfield 4 off again explicitly.
    set_pf_control(3, kEnable | 1, 0, 127);
    set_pf_control(3, 0, 128, 255);
    set_pf_control(1, kEnable | 1, 128, 255);
    render();
    // Playfield 4 at line e: y = (256 + (e - 1) * 128) >> 8 (no step after
    // line 0), so tile row 1 starts at line 31.
    EXPECT_EQ(pixel(0, 30 - 24), 0x11u);
    EXPECT_EQ(pixel(0, 31 - 24), 0x21u);
    // Playfield 2: y = e, tile row 9 from line 144.
    EXPECT_EQ(pixel(0, 143 - 24), 0x91u);
    EXPECT_EQ(pixel(0, 144 - 24), 0xA1u);
}

class LineSectionTest : public VideoTest, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(LineSectionTest, Lookup) {
    const SectionCase& t = GetParam();
    put16(line_ram, unsigned(t.group) * 0x200 + 2 * unsigned(t.line), t.enable);
    const int want = t.section ? int(t.section / 2 + unsigned(t.line)) : 0;
    EXPECT_EQ(linefx_section_enabled(t.group, t.index, t.line), want);
}

INSTANTIATE_TEST_SUITE_P(
    Video, LineSectionTest,
    ::testing::Values(
        SectionCase{"group0_lower", 0, 2, 7, 0x04, 0x4400}, SectionCase{"group0_upper", 0, 3, 7, 0x80, 0x4E00},
        SectionCase{"upper_wins_over_lower", 0, 2, 9, 0x44, 0x4C00},
        SectionCase{"other_bits_do_not_enable", 1, 1, 3, 0xDD, 0}, SectionCase{"high_byte_ignored", 1, 0, 3, 0xFF00, 0},
        SectionCase{"group1_window3", 1, 3, 255, 0x08, 0x5600}, SectionCase{"group2", 2, 3, 0, 0x80, 0x6E00},
        SectionCase{"group3", 3, 1, 100, 0x02, 0x7200}, SectionCase{"group4", 4, 1, 1, 0x20, 0x8A00},
        SectionCase{"group5_palette_add", 5, 1, 10, 0x02, 0xA200}, SectionCase{"group5_upper", 5, 0, 10, 0x10, 0xA800},
        SectionCase{"group6_row_scroll", 6, 3, 20, 0x08, 0xC600}, SectionCase{"group6_upper", 6, 3, 20, 0x80, 0xCE00},
        SectionCase{"group7_control", 7, 0, 30, 0x01, 0xE000}, SectionCase{"group7_upper", 7, 2, 30, 0x40, 0xEC00}),
    [](const auto& info) { return std::string(info.param.name); });

// With the screen flipped the pivot bank bit is bit 8 of
// ((255 - v) & ~7) + Y register + 0x100: at line 40 it is set for register
// 0 and clear for 0x100, whereas the unflipped rule would give the reverse.
TEST_F(RenderTest, FlippedPivotBankBit) {
    set_alpha(8, 8, 0, 0);
    grey_palette();
    sprite_engine.sprite_flip = 1;
    lines_set(2, 0, 0x8000);  // pivot mode through bit 15
    set_text_control(kEnable | 1);
    video_regs_b[4] = 12;  // X scroll 0: picture column 0 is u = 511 - 46
    // u 465: cell column 58, pixel column 1; v 40: 255 - v = 215, cell row
    // 26, pixel row 7.
    for (int r = 0; r < 8; ++r) put32(pivot_ram, unsigned((58 * 32 + 26) * 8 + r) * 4, 0x87654321);
    put16(text_ram, (26 * 64 + 58) * 2, 3 << 9);
    put16(text_ram, (58 * 64 + 58) * 2, 7 << 9);
    render();
    EXPECT_EQ(pixel(0, 40 - 24), grey(7 * 16 + 2));
    video_regs_b[5] = 0x100;  // v is unchanged, the bank bit clears
    render();
    EXPECT_EQ(pixel(0, 40 - 24), grey(3 * 16 + 2));
}

// The text/pivot blend select comes from the 0x6000 section's bit 9, a
// sprite group's from bit 12 + i of the 0x7400 section: select 1 takes
// weight 1 (half here).
TEST_F(RenderTest, BlendSelectsOfTextAndSpriteGroups) {
    set_alpha(8, 4, 0, 0);
    grey_palette();
    set_palette(0x1000 + (2 << 10) + 0x21, 0x404040);
    set_text_control(kEnable | 1);
    for (int r = 0; r < 8; ++r) put32(char_ram, unsigned(8 + r) * 4, 0x11111111);
    for (int c = 0; c < 64; ++c) put16(text_ram, unsigned(4 * 64 + c) * 2, 3 << 9 | 1);  // lines 32-39
    for (int x = 46; x < 366; ++x) sprite_engine.sprite_framebuffer[50][x] = std::uint16_t(0x1000 + (2 << 10) + 0x21);
    lines_set(2, 0, 3u << 4 | 1u << 9);  // sprite group 2 mode 3, text select 1
    lines_set(3, 2, 0x200 | 1u << 14);   // groups enabled, group 2 select 1
    lines_set(3, 3, 0x0100);             // group 2 priority 1
    render();
    EXPECT_EQ(pixel(10, 32 - 24), grey(49) >> 1 & 0x7F7F7F);
    EXPECT_EQ(pixel(10, 50 - 24), 0x202020u);
    lines_set(2, 0, 3u << 4);
    lines_set(3, 2, 0x200);
    for (int x = 46; x < 366; ++x) sprite_engine.sprite_framebuffer[50][x] = std::uint16_t(0x1000 + (2 << 10) + 0x21);
    render();
    EXPECT_EQ(pixel(10, 32 - 24), grey(49));
    EXPECT_EQ(pixel(10, 50 - 24), 0x404040u);
}

// Mosaic moves the sample column of the tile layers as well: size 16 at
// raster column 59 samples column 44.
TEST_F(RenderTest, MosaicOnPlayfieldAndText) {
    standard_setup();
    grey_palette();
    tile_pixels(3, [](int, int c) { return std::uint8_t(c % 8 + 1); });
    for (int row = 0; row < 32; ++row) fill_tile_row(0, row, 0x001, 3);
    set_pf_control(0, kEnable | 1, 0, 127);
    set_pf_control(0, 0, 128, 255);
    set_text_control(kEnable | 2);
    for (int r = 0; r < 8; ++r) put32(char_ram, unsigned(8 + r) * 4, 0x87654321);
    for (int c = 0; c < 64; ++c) put16(text_ram, unsigned(20 * 64 + c) * 2, 2 << 9 | 1);  // lines 160-167
    lines_set(2, 2, 0x001 | 0x200);  // size 16, playfield 1 and text
    render();
    // Playfield: u = x - 6, pen (u & 15) % 8 + 1; text: u = x - 5, pen (u & 7) + 1.
    EXPECT_EQ(pixel(59 - 46, 100 - 24), grey(0x10 + 7));  // u 38
    EXPECT_EQ(pixel(60 - 46, 100 - 24), grey(0x10 + 7));  // block start: u 54
    EXPECT_EQ(pixel(59 - 46, 160 - 24), grey(0x20 + 8));  // u 39
    lines_set(2, 2, 0);
    render();
    EXPECT_EQ(pixel(59 - 46, 100 - 24), grey(0x10 + 6));  // u 53
    EXPECT_EQ(pixel(59 - 46, 160 - 24), grey(0x20 + 7));  // u 54
}
