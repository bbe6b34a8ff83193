// Cases that the hand-made scenes did not pin and the random comparison
// with the plain model cannot catch (the model shares the reading of the
// rules): line-RAM section addresses, the flipped pivot bank bit, blend
// selects, mosaic on tile layers and details of the sprite list walk.
#include "video_fixture.h"

#include <string>

namespace {

constexpr std::uint32_t grey(unsigned i) { return 0x020202u * (i & 0x7F); }

void grey_palette() {
    for (unsigned i = 0; i < 128; ++i) VideoTest::set_palette(int(i), grey(i));
}

struct SectionCase {
    const char* name;
    int group, index, line;
    unsigned enable;   // enable word of the line
    unsigned section;  // byte address of the section used, 0 for none
};

}  // namespace

class LineSectionTest : public VideoTest, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(LineSectionTest, Lookup) {
    const SectionCase& t = GetParam();
    put16(line_ram, unsigned(t.group) * 0x200 + 2 * unsigned(t.line), t.enable);
    const int want = t.section ? int(t.section / 2 + unsigned(t.line)) : 0;
    EXPECT_EQ(linefx_section_enabled(t.group, t.index, t.line), want);
}

INSTANTIATE_TEST_SUITE_P(
    Video, LineSectionTest,
    ::testing::Values(SectionCase{"group0_lower", 0, 2, 7, 0x04, 0x4400},
                      SectionCase{"group0_upper", 0, 3, 7, 0x80, 0x4E00},
                      SectionCase{"upper_wins_over_lower", 0, 2, 9, 0x44, 0x4C00},
                      SectionCase{"other_bits_do_not_enable", 1, 1, 3, 0xDD, 0},
                      SectionCase{"high_byte_ignored", 1, 0, 3, 0xFF00, 0},
                      SectionCase{"group1_window3", 1, 3, 255, 0x08, 0x5600},
                      SectionCase{"group2", 2, 3, 0, 0x80, 0x6E00},
                      SectionCase{"group3", 3, 1, 100, 0x02, 0x7200},
                      SectionCase{"group4", 4, 1, 1, 0x20, 0x8A00},
                      SectionCase{"group5_palette_add", 5, 1, 10, 0x02, 0xA200},
                      SectionCase{"group5_upper", 5, 0, 10, 0x10, 0xA800},
                      SectionCase{"group6_row_scroll", 6, 3, 20, 0x08, 0xC600},
                      SectionCase{"group6_upper", 6, 3, 20, 0x80, 0xCE00},
                      SectionCase{"group7_control", 7, 0, 30, 0x01, 0xE000},
                      SectionCase{"group7_upper", 7, 2, 30, 0x40, 0xEC00}),
    [](const auto& info) { return std::string(info.param.name); });

// With the screen flipped the pivot bank bit is bit 8 of
// ((255 - v) & ~7) + Y register + 0x100: at line 40 it is set for register
// 0 and clear for 0x100, whereas the unflipped rule would give the reverse.
TEST_F(VideoTest, FlippedPivotBankBit) {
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
TEST_F(VideoTest, BlendSelectsOfTextAndSpriteGroups) {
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
TEST_F(VideoTest, MosaicOnPlayfieldAndText) {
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

namespace {

// Sprite entry words 0-6 at `index` of bank 0.
void entry(int index, unsigned w0, unsigned x, unsigned y, unsigned w4 = 0, unsigned w5 = 0, unsigned w6 = 0) {
    VideoTest::sprite_entry(0, index, {w0, 0, x, y, w4, w5, w6, 0});
}

}  // namespace

TEST_F(VideoTest, SpriteWalkDetails) {
    // Colour kept from the previous entry by w4 bit 10.
    entry(0, 1, 100, 100, 0x45);
    entry(1, 2, 120, 100, 0x400 | 0x12);
    entry(2, 3, 140, 100, 0x12 | 0x100);
    // A control entry is placed like any other and its flip bit acts on
    // itself and on the entries after it.
    entry(3, 4, 200, 0x8000 | 50, 0x100, 0x2000, 0x8000 | 1021);
    // Entries 1021-1023, then the walk ends: no wrap to entry 0.
    entry(1021, 5, 200, 60);
    entry(1022, 6, 200, 70, 0x200);
    entry(1023, 7, 200, 80);
    render();
    ASSERT_EQ(sprite_engine.sprite_count, 7);
    const SpriteRecord* l = sprite_engine.sprite_list;
    EXPECT_EQ(l[0].colour, 0x45);
    EXPECT_EQ(l[1].colour, 0x45);
    EXPECT_EQ(l[1].group, 1);
    EXPECT_EQ(l[2].colour, 0x12);
    EXPECT_EQ(l[2].flip_x, 1);
    EXPECT_EQ(l[0].x, 100 * 256);
    EXPECT_EQ(l[0].flip_x, 0);
    // Flipped: x = 512 - 16 - x, y = 256 - 16 - y; flips inverted.
    EXPECT_EQ(l[3].tile, 4u);
    EXPECT_EQ(l[3].x, 296 * 256);
    EXPECT_EQ(l[3].y, 190 * 256);
    EXPECT_EQ(l[3].flip_x, 0);
    EXPECT_EQ(l[3].flip_y, 1);
    for (int i = 4; i < 7; ++i) {
        EXPECT_EQ(l[i].tile, unsigned(i + 1));
        EXPECT_EQ(l[i].y, (240 - (60 + 10 * (i - 4))) * 256);
    }
    EXPECT_EQ(l[5].flip_y, 0);
    EXPECT_EQ(l[6].flip_x, 1);
}
