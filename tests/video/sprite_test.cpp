// Sprite engine: the list walk, the axis steps and drawing into the sprite
// framebuffer.
#include "video_fixture.h"

#include "board/state_stream.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The first seven of an entry's eight words, in memory order; put() writes the eighth as 0. The
// zero defaults mean full size, no flags, no jump and tile 0, which the walk leaves out of the
// list.
struct Entry {
    unsigned tile = 0, zoom = 0, x = 0, y = 0, attr = 0, w5 = 0, jump = 0;
};

void put(int bank, int index, const Entry& e) {
    VideoTest::sprite_entry(bank, index, {e.tile, e.zoom, e.x, e.y, e.attr, e.w5, e.jump, 0});
}

// A plain sprite at raster column x, line y (unscaled, no flags).
Entry at(unsigned tile, unsigned x, unsigned y, unsigned attr = 0) {
    Entry e;
    e.tile = tile;
    // Keeps 12 bits so that a coordinate cannot spill into the flags above it: the scroll controls
    // in word 2 and the control bit in word 3. Cases that want those flags OR them in afterwards.
    e.x = x & 0xFFF;
    e.y = y & 0xFFF;
    e.attr = attr;
    return e;
}

constexpr unsigned kControl = 0x8000;  // word 3
constexpr unsigned kJump = 0x8000;     // word 6

struct Listed {
    std::uint32_t tile;
    int x, y;  // whole pixels
    bool operator==(const Listed&) const = default;
};

// Copies the list in its own order, so a comparison also checks the order of the records.
// Positions are held in 1/256 pixel and the division drops the fraction: 25600 becomes 100.
// Colour, flips and steps are not compared.
std::vector<Listed> listed() {
    std::vector<Listed> out;
    for (int i = 0; i < sprite_engine.sprite_count; ++i) {
        const SpriteRecord& r = sprite_engine.sprite_list[i];
        out.push_back({r.tile, r.x / 256, r.y / 256});
    }
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Listed to be used in failure messages.
void PrintTo(const Listed& l, std::ostream* os) { *os << "{" << l.tile << " @" << l.x << "," << l.y << "}"; }

// One list walk: setup fills sprite RAM and want is the list expected after one frame. setup is a
// plain function pointer, so the lambdas below cannot capture anything.
struct WalkCase {
    const char* name;
    void (*setup)();
    std::vector<Listed> want;
};

}  // namespace

class SpriteWalkTest : public VideoTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(SpriteWalkTest, List) {
    GetParam().setup();
    const std::int32_t count = render();
    EXPECT_EQ(count, sprite_engine.sprite_count);
    EXPECT_EQ(listed(), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Video, SpriteWalkTest,
                         ::testing::Values(WalkCase{"jump_to_self_ends_unplaced",
                                                    [] {
                                                        put(0, 0, at(1, 100, 100));
                                                        Entry e = at(2, 100, 100);
                                                        // Bit 15 enables the jump and the low bits give the
                                                        // target. A target equal to the entry's own index
                                                        // stops the walk before tile 2 is placed, and entry
                                                        // 2 is never reached.
                                                        e.jump = kJump | 1;
                                                        put(0, 1, e);
                                                        put(0, 2, at(3, 100, 100));
                                                    },
                                                    {{1, 100, 100}}},
                                           WalkCase{"jump_elsewhere_places_the_jumping_entry",
                                                    [] {
                                                        Entry e = at(1, 100, 100);
                                                        // A jump to another index takes effect after the
                                                        // entry is placed, so tile 1 is listed and the walk
                                                        // goes on at 5. Tile 2 in entries 1 to 4 would show
                                                        // up if they were not skipped.
                                                        e.jump = kJump | 5;
                                                        put(0, 0, e);
                                                        for (int i = 1; i < 5; ++i) put(0, i, at(2, 100, 100));
                                                        put(0, 5, at(3, 120, 100));
                                                        e = at(0, 0, 0);
                                                        e.jump = kJump | 6;
                                                        put(0, 6, e);
                                                    },
                                                    {{1, 100, 100}, {3, 120, 100}}},
                                           WalkCase{"control_entry_switches_bank_for_the_next_entry",
                                                    [] {
                                                        Entry c;
                                                        c.y = kControl;
                                                        c.w5 = 1;  // bank 1 (also tile bit 16, but off screen)
                                                        put(0, 0, c);
                                                        // The index keeps counting across the switch, so
                                                        // entry 1 is read from bank 1 and not from bank 0.
                                                        // Tile 2 would be listed if the switch came too
                                                        // late.
                                                        put(0, 1, at(2, 100, 100));
                                                        put(1, 1, at(7, 100, 100));
                                                        put(1, 2, at(8, 110, 100));
                                                    },
                                                    {{7, 100, 100}, {8, 110, 100}}},
                                           WalkCase{"tile_0_is_never_listed", [] { put(0, 0, at(0, 100, 100)); }, {}},
                                           WalkCase{"tile_bit_16",
                                                    [] {
                                                        Entry e = at(5, 100, 100);
                                                        e.w5 = 1;
                                                        put(0, 0, e);
                                                    },
                                                    {{0x10005, 100, 100}}},
                                           WalkCase{"off_screen_not_listed",
                                                    [] {
                                                        put(0, 0, at(1, 30, 100));  // right edge 46: not past column 46
                                                        put(0, 1, at(1, 31, 100));  // touches column 46
                                                        put(0, 2, at(1, 365, 100));  // at column 365
                                                        put(0, 3, at(1, 366, 100));
                                                        put(0, 4, at(1, 100, 8));
                                                        put(0, 5, at(1, 100, 9));
                                                        put(0, 6, at(1, 100, 255));
                                                        put(0, 7, at(1, 100, 256));
                                                    },
                                                    {{1, 31, 100}, {1, 365, 100}, {1, 100, 9}, {1, 100, 255}}},
                                           WalkCase{"block_continues_with_next_tile",
                                                    [] {
                                                        put(0, 0, at(1, 100, 50, 0x0800));  // block of two
                                                        // X step type 3 (next tile), Y type 0 taking the continue path.
                                                        put(0, 1, at(2, 0, 0, 0xC000));
                                                    },
                                                    {{1, 100, 50}, {2, 116, 50}}},
                                           WalkCase{"global_and_local_scroll",
                                                    [] {
                                                        // The flags of word 2 act on both axes.
                                                        Entry g = at(0, 10, 0);
                                                        g.x |= 0x1000;  // global scroll X 10, Y 0
                                                        put(0, 0, g);
                                                        put(0, 1, at(1, 100, 100));  // + global
                                                        // The new local scroll already counts for the entry
                                                        // that sets it: x = 30 + 30 + 10 = 70 and y = 60 +
                                                        // 60 + 0 = 120.
                                                        Entry l = at(1, 30, 60);
                                                        l.x |= 0x2000;  // local scroll X 30, Y 60, added as well
                                                        put(0, 2, l);
                                                        Entry n = at(1, 100, 100);
                                                        // The local scroll from the entry before is still in
                                                        // force: 100 + 30 = 130 and 100 + 60 = 160.
                                                        n.x |= 0x4000;  // local only
                                                        put(0, 3, n);
                                                        Entry raw = at(1, 100, 100);
                                                        raw.x |= 0x8000;  // neither
                                                        put(0, 4, raw);
                                                    },
                                                    {{1, 110, 100}, {1, 70, 120}, {1, 130, 160}, {1, 100, 100}}},
                                           WalkCase{"cyclic_list_ends_at_1024_entries",
                                                    [] {
                                                        // Neither entry jumps to itself, so the self-jump
                                                        // rule does not end this walk; the limit on visited
                                                        // entries has to.
                                                        Entry a = at(1, 100, 100);
                                                        a.jump = kJump | 1;
                                                        put(0, 0, a);
                                                        Entry b = at(2, 100, 100);
                                                        b.jump = kJump | 0;
                                                        put(0, 1, b);
                                                    },
                                                    [] {
                                                        std::vector<Listed> v;
                                                        for (int i = 0; i < 512; ++i) {
                                                            v.push_back({1, 100, 100});
                                                            v.push_back({2, 100, 100});
                                                        }
                                                        return v;
                                                    }()}),
                         [](const auto& info) { return std::string(info.param.name); });

// One call of sprite_axis_step: the state before, its arguments and the state expected after. The
// SpriteAxis values below are step, position, block_base, local_scroll and global_scroll;
// positions are in 1/256 pixel, scrolls in whole pixels.
struct AxisCase {
    const char* name;
    SpriteAxis before;
    unsigned flags, value;
    bool continues;
    unsigned type, zoom;
    SpriteAxis want;
};

class SpriteAxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(SpriteAxisTest, Step) {
    const AxisCase& t = GetParam();
    SpriteAxis a = t.before;
    sprite_axis_step(a, t.flags, t.value, t.continues, t.type, t.zoom);
    EXPECT_EQ(a.step, t.want.step);
    EXPECT_EQ(a.position, t.want.position);
    EXPECT_EQ(a.block_base, t.want.block_base);
    EXPECT_EQ(a.local_scroll, t.want.local_scroll);
    EXPECT_EQ(a.global_scroll, t.want.global_scroll);
}

// Type 0 outside a block loads a new base: step = 256 - zoom, here 256 - 0x40 = 192, and position
// = (value + scrolls) * 256, with value a signed 12-bit number. The sum wraps as signed 16 bits:
// 0x7FF + 0x7FF0 = 34799 becomes 34799 - 65536 = -30737. Type 3 moves on by 16 pixels at the
// current step, 7 + 16 * 100 = 1607, and leaves the base alone.
INSTANTIATE_TEST_SUITE_P(
    Video, SpriteAxisTest,
    ::testing::Values(
        AxisCase{"new_block", {256, 7, 9, 0, 0}, 0, 0x123, false, 0, 0x40, {192, 0x12300, 0x12300, 0, 0}},
        AxisCase{"continue_returns_to_base", {192, 7, 0x500, 0, 0}, 0, 0x123, true, 0, 0x40, {192, 0x500, 0x500, 0, 0}},
        AxisCase{"sign_extended", {256, 0, 0, 0, 0}, 0, 0xFFF, false, 0, 0, {256, -256, -256, 0, 0}},
        AxisCase{"scrolls_added", {256, 0, 0, 3, 5}, 0, 10, false, 0, 0, {256, 18 * 256, 18 * 256, 3, 5}},
        AxisCase{"no_global", {256, 0, 0, 3, 5}, 4, 10, false, 0, 0, {256, 13 * 256, 13 * 256, 3, 5}},
        AxisCase{"neither", {256, 0, 0, 3, 5}, 8, 10, false, 0, 0, {256, 10 * 256, 10 * 256, 3, 5}},
        AxisCase{"set_global", {256, 0, 0, 3, 5}, 1, 10, false, 0, 0, {256, 23 * 256, 23 * 256, 3, 10}},
        AxisCase{"set_local", {256, 0, 0, 3, 5}, 2, 10, false, 0, 0, {256, 25 * 256, 25 * 256, 10, 5}},
        AxisCase{"sum_wraps_at_16_bits",
                 {256, 0, 0, 0x7FF0, 0},
                 0,
                 0x7FF,
                 false,
                 0,
                 0,
                 {256, -30737 * 256, -30737 * 256, 0x7FF0, 0}},
        AxisCase{"type1_keeps_everything", {100, 7, 9, 0, 0}, 0, 0x123, false, 1, 0x40, {100, 7, 9, 0, 0}},
        AxisCase{"type2_back_to_base", {100, 7, 9, 0, 0}, 0, 0x123, false, 2, 0x40, {100, 9, 9, 0, 0}},
        AxisCase{"type3_next_tile", {100, 7, 9, 0, 0}, 0, 0x123, true, 3, 0x40, {100, 1607, 9, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

class SpriteDrawTest : public VideoTest {
public:
    static std::uint16_t fb(int line, int col) { return sprite_engine.sprite_framebuffer[line][col]; }
    // Makes the list of the current sprite RAM and draws it.
    void build_and_draw() {
        // A frame draws the list left by the frame before and then builds a new one, so the first
        // call lists the sprites and the second puts them into the framebuffer.
        render();
        render();
    }
};

TEST_F(SpriteDrawTest, LaterEntriesStayOnTop) {
    sprite_pixels(1, [](int, int) -> std::uint8_t { return 1; });
    sprite_pixels(2, [](int, int) -> std::uint8_t { return 2; });
    put(0, 0, at(1, 100, 100, 0x05));
    put(0, 1, at(2, 108, 100, 0x06));
    build_and_draw();
    // A framebuffer value is 0x1000 plus 16 times the colour plus the pen, so colour 5 with pen 1
    // gives 0x1051. Column 100 lies left of the second sprite, which starts at 108.
    EXPECT_EQ(fb(100, 100), 0x1000 + 0x50 + 1);
    EXPECT_EQ(fb(100, 108), 0x1000 + 0x60 + 2);  // overlap: the later entry
    EXPECT_EQ(fb(115, 115), 0x1000 + 0x60 + 2);
    EXPECT_EQ(fb(116, 100), 0);
}

TEST_F(SpriteDrawTest, ZoomHalfCoversEightColumnsAndNineLines) {
    // Extra planes 3 (pen mask 0x3F) so pens can name source columns/rows.
    Entry c;
    c.y = kControl;
    c.w5 = 0x300;
    put(0, 0, c);
    // Pens run from 1 to 16 because 0 is transparent. Pen 16 does not fit in four bits, so the
    // test depends on the wider mask set above.
    sprite_pixels(1, [](int, int col) { return std::uint8_t(col + 1); });
    sprite_pixels(2, [](int row, int) { return std::uint8_t(row + 1); });
    sprite_pixels(3, [](int row, int) { return std::uint8_t(row % 2 ? 0 : row + 1); });
    Entry a = at(1, 100, 30);
    // Each zoom byte takes 0x80 off the full step of 256, which leaves 128: half size on both
    // axes.
    a.zoom = 0x8080;
    put(0, 1, a);
    Entry b = at(2, 200, 30);
    b.zoom = 0x8080;
    put(0, 2, b);
    Entry d = at(3, 300, 30);
    d.zoom = 0x8080;
    put(0, 3, d);
    build_and_draw();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fb(34, 100 + i), 0x1000 + 2 * i + 1) << i;  // source column 2i
    EXPECT_EQ(fb(34, 108), 0);
    EXPECT_EQ(fb(30, 200), 0x1000 + 1);                                           // row 0
    for (int l = 1; l < 8; ++l) EXPECT_EQ(fb(30 + l, 200), 0x1000 + 2 * l) << l;  // rows 2l-1, 2l: first wins
    EXPECT_EQ(fb(38, 200), 0x1000 + 16);                                          // row 15 alone
    EXPECT_EQ(fb(39, 200), 0);
    EXPECT_EQ(fb(31, 300), 0x1000 + 3);  // row 1 transparent: row 2 shows
}

TEST_F(SpriteDrawTest, ScreenFlip) {
    Entry c;
    c.y = kControl;
    c.w5 = 0x2000;
    put(0, 0, c);
    put(0, 1, at(1, 0, 0));     // mirrors to x = 496: off screen
    put(0, 2, at(1, 200, 50));  // mirrors to x = 296, y = 190
    // The modulus keeps each pen between 1 and 15, so no pixel is transparent, and makes
    // neighbours differ: source (15, 15) is 255 % 15 + 1 = 1 and (15, 14) is 254 % 15 + 1 = 15.
    sprite_pixels(1, [](int r, int col) { return std::uint8_t((r * 16 + col) % 15 + 1); });
    render();
    ASSERT_EQ(sprite_engine.sprite_count, 1);
    const SpriteRecord& r = sprite_engine.sprite_list[0];
    EXPECT_EQ(r.x, 296 * 256);
    EXPECT_EQ(r.y, 190 * 256);
    // The entry sets no flip of its own, so both flags come from the screen flip.
    EXPECT_EQ(r.flip_x, 1);
    EXPECT_EQ(r.flip_y, 1);
    EXPECT_EQ(sprite_engine.sprite_flip, 1);
    render();
    // Rows start at y itself when flipped; both axes mirrored.
    EXPECT_EQ(fb(190, 296), 0x1000 + 1);   // source (15, 15)
    EXPECT_EQ(fb(190, 297), 0x1000 + 15);  // source (15, 14)
    EXPECT_EQ(fb(205, 311), 0x1000 + 1);   // source (0, 0)
    EXPECT_EQ(fb(189, 296), 0);
}

TEST_F(SpriteDrawTest, NoEraseLeavesTrails) {
    sprite_pixels(1, [](int, int) -> std::uint8_t { return 1; });
    Entry c;
    c.y = kControl;
    // Bit 1 of word 5 turns off the clear before the draw. It is latched while the list is built,
    // so a change reaches the drawing one frame later.
    c.w5 = 2;
    put(0, 0, c);
    put(0, 1, at(1, 100, 100));
    render();
    put(0, 1, at(1, 140, 100));
    render();
    render();
    EXPECT_EQ(fb(100, 100), 0x1001);
    EXPECT_EQ(fb(100, 140), 0x1001);
    c.w5 = 0;
    put(0, 0, c);
    render();  // draws with the no-erase bit still latched
    EXPECT_EQ(fb(100, 100), 0x1001);
    // The first draw with the clear back on: the trail at 100 goes, while the sprite still listed
    // at 140 is drawn again.
    render();
    EXPECT_EQ(fb(100, 100), 0);
    EXPECT_EQ(fb(100, 140), 0x1001);
}

// The clear before each draw covers what was drawn: pixels a restored
// snapshot brought anywhere, and those of a record drawn by the path for
// enlarged sprites (which only a snapshot can hold), are gone a frame later.
TEST_F(SpriteDrawTest, NextDrawClearsRestoredAndEnlargedPixels) {
    // Written straight into the framebuffer, so no list record covers these pixels and a clear
    // that followed the drawn sprites alone would miss them.
    sprite_engine.sprite_framebuffer[3][400] = 0x1001;
    sprite_engine.sprite_framebuffer[120][200] = 0x1002;
    StateStream out;
    sprite_state(out);
    ASSERT_FALSE(out.error);
    video_reset();
    StateStream in;
    // The load reads the very buffer that the save filled, up to the number of bytes written. Both
    // streams share it, so it is freed once, at the end of the test.
    in.buffer = out.buffer;
    in.capacity = out.position;
    in.loading = true;
    sprite_state(in);
    ASSERT_FALSE(in.error);
    // Shows that the load brought the pixel back; without this, the checks for 0 after the next
    // frame would prove nothing.
    ASSERT_EQ(fb(120, 200), 0x1002);
    render();
    EXPECT_EQ(fb(3, 400), 0);
    EXPECT_EQ(fb(120, 200), 0);

    sprite_pixels(1, [](int, int) -> std::uint8_t { return 1; });
    SpriteRecord& r = sprite_engine.sprite_list[0];
    // Position (100, 100) with an X step of 512, twice the full size. An axis step is 256 minus
    // the zoom, so the walk does not produce such a record and it has to be written by hand.
    r = SpriteRecord{1, 0, 0, 0, 0, 100 * 256, 100 * 256, 512, 256};
    sprite_engine.sprite_count = 1;
    // Called directly, because render() would also rebuild the list from sprite RAM and replace
    // this record.
    sprite_draw_list();
    EXPECT_EQ(fb(100, 130), 0x1001);  // 16 columns twice as wide
    sprite_engine.sprite_count = 0;
    sprite_draw_list();
    for (int x = 0; x < RASTER_WIDTH; ++x) ASSERT_EQ(fb(100, x), 0) << x;
    std::free(out.buffer);
}

TEST_F(SpriteDrawTest, PictureShowsTheListTwoFramesLater) {
    set_alpha(8, 8, 0, 0);
    lines_set(2, 0, 3);
    lines_set(3, 2, 0x200);
    lines_set(3, 3, 1);
    set_palette(0x1001, 0x00FF00);
    sprite_pixels(1, [](int, int) -> std::uint8_t { return 1; });
    put(0, 0, at(1, 100, 100));
    const int n = 100 - 46, r = 100 - 24;
    // Each frame shows the framebuffer as the frame before left it, and draws the list that the
    // frame before built; together these make the delay of two frames. The count stays 1 because
    // sprite RAM does not change.
    EXPECT_EQ(render(), 1);  // listed
    EXPECT_EQ(pixel(n, r), 0u);
    EXPECT_EQ(render(), 1);  // drawn into the framebuffer
    EXPECT_EQ(pixel(n, r), 0u);
    EXPECT_EQ(render(), 1);  // composed
    EXPECT_EQ(pixel(n, r), 0x00FF00u);
}

TEST_F(SpriteDrawTest, ResetClearsState) {
    sprite_pixels(1, [](int, int) -> std::uint8_t { return 1; });
    Entry c;
    c.y = kControl;
    // Sets several latched states at once, so that the reset has something to undo: screen flip
    // (0x2000), extra planes (0x300), no erase (2) and bank 1 (1).
    c.w5 = 0x2303;
    put(0, 0, c);
    put(1, 1, at(1, 100, 100));
    build_and_draw();
    video_reset();
    EXPECT_EQ(sprite_engine.sprite_count, 0);
    EXPECT_EQ(sprite_engine.sprite_flip, 0);
    EXPECT_EQ(sprite_engine.sprite_bank, 0);
    EXPECT_EQ(sprite_engine.sprite_no_erase, 0);
    EXPECT_EQ(sprite_engine.sprite_extra_planes, 0);
    // Without extra planes a pen has four bits, so the reset value is 0x0F and not 0.
    EXPECT_EQ(sprite_engine.sprite_pen_mask, 0x0F);
    for (int l = 0; l < RASTER_HEIGHT; ++l)
        for (int x = 0; x < RASTER_WIDTH; ++x) ASSERT_EQ(fb(l, x), 0);
}

// Whatever the game (or a restored snapshot) leaves in memory, the renderer
// stays inside its buffers; the sanitizer build checks the accesses.
TEST_F(SpriteDrawTest, ArbitraryMemoryStaysInBounds) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    auto fill = [&](std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) p[i] = std::uint8_t(rng());
    };
    // The frames follow each other without a reset, so a list built from one frame's random memory
    // is drawn with the next frame's random graphics.
    for (int frame = 0; frame < 4; ++frame) {
        fill(palette_ram, sizeof palette_ram);
        fill(sprite_ram, sizeof sprite_ram);
        fill(playfield_ram, sizeof playfield_ram);
        fill(text_ram, sizeof text_ram);
        fill(char_ram, sizeof char_ram);
        fill(line_ram, sizeof line_ram);
        fill(pivot_ram, sizeof pivot_ram);
        for (auto& w : video_regs_a) w = std::uint16_t(rng());
        for (auto& w : video_regs_b) w = std::uint16_t(rng());
        fill(sprites.data(), sprites.size());
        fill(tiles.data(), tiles.size());
        const std::int32_t n = render();
        EXPECT_GE(n, 0);
        EXPECT_LE(n, SPRITE_LIST_MAX);
    }
    // A list record with extreme values, as a corrupt snapshot could hold.
    sprite_engine.sprite_count = 5000;
    // The next render draws the list before rebuilding it, so these records do reach the drawing
    // code. The tile number is far beyond the 64 loaded, and sums of such positions and steps can
    // exceed 32 bits.
    for (SpriteRecord& r : sprite_engine.sprite_list) {
        r.tile = 0xFFFFFFFF;
        r.x = INT32_MAX;
        r.y = INT32_MIN;
        r.x_step = INT32_MIN;
        r.y_step = INT32_MAX;
    }
    sprite_engine.sprite_pen_mask = 0xFF;
    sprite_engine.sprite_bank = 0xFF;
    render();
    // No graphics loaded: nothing is drawn and nothing fails.
    sprite_gfx = nullptr;
    tile_gfx = nullptr;
    render();
    SUCCEED();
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
    // With the keep bit set, the 0x12 in the low byte is ignored and 0x45 stays in force.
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
    // Entries 0 to 3 and, after the jump, 1021 to 1023 make seven.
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
    // The entry's own X flip (word 4 bit 8) and the screen flip cancel out. On Y the screen flip
    // acts alone, which gives 1.
    EXPECT_EQ(l[3].flip_x, 0);
    EXPECT_EQ(l[3].flip_y, 1);
    for (int i = 4; i < 7; ++i) {
        EXPECT_EQ(l[i].tile, unsigned(i + 1));
        EXPECT_EQ(l[i].y, (240 - (60 + 10 * (i - 4))) * 256);
    }
    // Tile 6 has its own Y flip (word 4 bit 9), which the screen flip undoes.
    EXPECT_EQ(l[5].flip_y, 0);
    EXPECT_EQ(l[6].flip_x, 1);
}
