// Recorded pictures: scenes over every layer kind, zoom, flips, blending,
// mosaic, windows, empty lines and sprites at the edges, each run for three
// frames and pinned by a digest of what the renderer and sprite engine
// produced before their fast paths, so that a faster form must stay exact.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "video_fixture.h"

#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr int kFrames = 3;

// FNV-1a, 64 bits, over little-endian bytes.
struct Digest {
    std::uint64_t h = 0xCBF29CE484222325ull;
    void byte(unsigned b) { h = (h ^ (b & 0xFF)) * 0x100000001B3ull; }
    void word(std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) byte(v >> (8 * i));
    }
};

std::uint8_t tile_pen(int t, int r, int c) {
    const unsigned h = (unsigned(t) * 2654435761u) ^ (unsigned(r) * 40503u) ^ (unsigned(c) * 9973u);
    const unsigned v = (h ^ (h >> 13)) * 0x5BD1E995u;
    if ((v >> 28) < 4) return 0;  // a quarter transparent
    return std::uint8_t(((v >> 8) & 0x30) | ((r + c + t) % 15 + 1));
}

std::uint8_t sprite_pen(int t, int r, int c) {
    const int dr = 2 * r - 15, dc = 2 * c - 15;
    if (dr * dr + dc * dc > 160 + 8 * (t % 8)) return 0;  // round, with a transparent rim
    return std::uint8_t((t * 7 + r * 3 + c) % 63 + 1);
}

struct Scene;

class RecordedTest : public VideoTest, public ::testing::WithParamInterface<Scene> {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        for (int t = 0; t < kTiles; ++t)
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 16; ++c) {
                    tiles[std::size_t(t) * 256 + std::size_t(r) * 16 + std::size_t(c)] = tile_pen(t, r, c);
                    sprites[std::size_t(t) * 256 + std::size_t(r) * 16 + std::size_t(c)] = sprite_pen(t, r, c);
                }
        std::mt19937 rng(99);
        for (unsigned i = 0; i < sizeof palette_ram; ++i) palette_ram[i] = std::uint8_t(rng());
    }

public:
    // The digests depend on the order of the draws, and a call's arguments
    // are evaluated in an order each compiler chooses: a call holds at most
    // one draw, the others are taken before it in the order recorded.
    std::mt19937 rng{1};
    unsigned next() { return unsigned(rng()); }
    unsigned below(unsigned n) { return next() % n; }
    void fill(std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) p[i] = std::uint8_t(rng());
    }
    // Tile maps of random cells (flips, planes, blend select, colours) with
    // some rows left at code 0.
    void random_tilemaps() {
        for (int b = 0; b < 8; ++b)
            for (int r = 0; r < 32; ++r) {
                const bool blank = below(5) == 0;
                for (int c = 0; c < 32; ++c) {
                    const unsigned code = blank ? 0 : below(3 * kTiles);
                    tile_entry(b, r, c, next() & 0xCFFF, code);
                }
            }
    }
    void random_text() {
        for (unsigned e = 0; e < 64 * 64; ++e) put16(text_ram, e * 2, below(4) ? next() & 0xFFFF : 0);
        for (unsigned r = 0; r < 64; r += 5)
            for (unsigned c = 0; c < 64; ++c) text_ram[(r * 64 + c) * 2 + 1] = 0;
        fill(char_ram, sizeof char_ram);
        fill(pivot_ram, sizeof pivot_ram);
    }
    static void playfields_on(unsigned blend_modes = 0) {
        for (int k = 0; k < 4; ++k)
            set_pf_control(k, kEnable | blend(blend_modes >> (2 * k) & 3) | unsigned(2 + 3 * k));
    }
    // A sprite entry at raster column x, line y.
    static void sprite(int index, unsigned tile, int x, int y, unsigned attr, unsigned zoom = 0, unsigned w5 = 0) {
        sprite_entry(0, index, {tile, zoom, unsigned(x) & 0xFFF, unsigned(y) & 0xFFF, attr, w5, 0, 0});
    }
    static void sprite_list_end(int index) { sprite_entry(0, index, {0, 0, 0, 0, 0, 0, 0x8000u | unsigned(index), 0}); }
    // Sprite groups: modes 3, 1, 2, 3, priorities between the playfields'.
    static void sprite_groups_on() {
        lines_set(2, 0, 0x00E7);
        lines_set(3, 2, 0x200);
        lines_set(3, 3, 0x6453);
    }
};

struct Scene {
    const char* name;
    friend void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }
    // Called before each frame's render with the frame number.
    void (*setup)(RecordedTest& t, int frame);
    std::uint64_t digest;
};

// Random memories throughout, line RAM included, with controls mostly
// enabled so that layers draw; `percent` sets how many enable bits are set.
void random_scene(RecordedTest& t, unsigned seed, int percent, bool flip) {
    t.rng.seed(seed);
    t.fill(playfield_ram, sizeof playfield_ram);
    t.random_tilemaps();
    t.random_text();
    t.fill(line_ram, sizeof line_ram);
    for (unsigned g = 0; g < 8; ++g)
        for (unsigned l = 0; l < 256; ++l) {
            unsigned w = 0;
            for (int b = 0; b < 8; ++b)
                if (int(t.below(100)) < percent) w |= 1u << b;
            VideoTest::put16(line_ram, g * 0x200 + 2 * l, w);
        }
    for (unsigned at :
         {0xE000u, 0xE200u, 0xE400u, 0xE600u, 0xE800u, 0xEA00u, 0xEC00u, 0xEE00u, 0x7200u, 0x7A00u, 0x7400u, 0x7C00u})
        for (unsigned l = 0; l < 256; ++l)
            if (t.below(4)) line_ram[at + 2 * l] |= (at & 0x0E00) == 0x0400 ? 0x02 : 0x20;
    for (auto& w : video_regs_a) w = std::uint16_t(t.next());
    for (auto& w : video_regs_b) w = std::uint16_t(t.next());
    // Sprites: a control entry, then random entries without jumps.
    for (int j = 1; j < 1024; ++j)
        VideoTest::sprite_entry(0, j,
                                {t.below(3) ? t.next() & 0xFFFF : 0, t.below(4) ? 0u : t.next() & 0xFFFF,
                                 t.next() & 0xFFFF, t.next() & 0x7FFF, t.next() & 0xFFFF, t.next() & 1, 0, 0});
    VideoTest::sprite_entry(0, 0, {1, 0, 100, 0x8000 | 100, 0, (flip ? 0x2000u : 0) | 0x0100u, 0, 0});
}

// Unzoomed opaque playfields over the standard alignment, scrolled.
void playfields_unzoomed(RecordedTest& t, int frame) {
    if (frame) return;
    t.rng.seed(11);
    RecordedTest::standard_setup();
    t.random_tilemaps();
    RecordedTest::playfields_on();
    for (int k = 0; k < 4; ++k) {
        video_regs_a[k] = std::uint16_t(video_regs_a[k] + 0x35 * k);
        video_regs_a[4 + k] = std::uint16_t(0x77 * k);
    }
    // Palette add on two playfields, row scroll on one.
    RecordedTest::lines_set(5, 1, 0x20);
    RecordedTest::lines_set(5, 3, 0x1F1);
    for (int g = 0; g < 256; ++g) RecordedTest::line_set(6, 2, g, unsigned(g * 3));
    RecordedTest::lines_set(2, 3, 0x123);
}

// Per-line X zoom from none to the smallest, Y zoom, line Y offsets and banks.
void playfields_zoomed(RecordedTest& t, int frame) {
    if (frame) return;
    t.rng.seed(12);
    RecordedTest::set_alpha(8, 8, 0, 0);
    t.random_tilemaps();
    RecordedTest::playfields_on();
    for (int g = 0; g < 256; ++g)
        for (int b = 0; b < 4; ++b)
            RecordedTest::line_set(4, b, g, unsigned((g + 64 * b) & 0xFF) << 8 | (unsigned(g * 5 + b) & 0xFF));
    for (int g = 0; g < 256; ++g) {
        RecordedTest::line_set(0, 2, g, unsigned(g * 7) & 0x3FF);
        RecordedTest::line_set(0, 3, g, (unsigned(255 - g) & 0x1FF) | (g & 16 ? 0x200 : 0));
    }
    for (int k = 0; k < 8; ++k) video_regs_a[k] = std::uint16_t(t.next());
}

// Without zoom sections: X step 0x80, Y step 0.
void default_steps(RecordedTest& t, int frame) {
    if (frame) return;
    t.rng.seed(13);
    RecordedTest::set_alpha(8, 8, 0, 0);
    t.random_tilemaps();
    RecordedTest::playfields_on();
}

// Blend modes 1 and 2 over opaque layers, both blend selects, weights that
// saturate and weights of 0.
void playfields_blended(RecordedTest& t, int frame) {
    if (frame) return;
    t.rng.seed(14);
    RecordedTest::standard_setup();
    t.random_tilemaps();
    RecordedTest::playfields_on(0 | 1 << 2 | 2 << 4 | 1 << 6);
    for (int g = 0; g < 256; ++g) {
        const unsigned a = g < 128 ? 0x4321 : 0x08F7;
        RecordedTest::line_set(2, 1, g, (g & 32) ? a : 0x0000);
    }
    // The top playfield switches between modes 1, 2 and 3 line by line.
    for (int g = 0; g < 256; ++g) RecordedTest::line_set(7, 1, g, kEnable | blend(1 + g % 3) | 14);
}

// Text layer in front of and behind playfields, flipped characters, blended.
void text_layer(RecordedTest& t, int frame) {
    if (frame) return;
    t.rng.seed(15);
    RecordedTest::standard_setup();
    t.random_tilemaps();
    t.random_text();
    RecordedTest::playfields_on(1 << 6);
    for (int g = 0; g < 256; ++g)
        RecordedTest::line_set(3, 1, g, kEnable | blend(g < 150 ? 0 : 2) | (g < 100 ? 15 : 6));
    RecordedTest::lines_set(2, 0, 0x0200);
    RecordedTest::set_alpha(8, 5, 2, 3);
    video_regs_b[4] = 0x123;
    video_regs_b[5] = 0x045;
}

// The pivot bitmap in place of the text layer; the screen flip latched in
// the first frame flips the later ones.
void pivot_layer(RecordedTest& t, int frame) {
    if (frame == 0) {
        t.rng.seed(16);
        RecordedTest::standard_setup();
        t.random_tilemaps();
        t.random_text();
        RecordedTest::playfields_on();
        RecordedTest::lines_set(2, 0, 0x2000);
        RecordedTest::lines_set(3, 1, kEnable | 9);
        video_regs_b[4] = 0x0F1;
        video_regs_b[5] = 0x1C7;
        RecordedTest::sprite_entry(0, 0, {0, 0, 0, 0x8000, 0, 0x2000, 0, 0});
        RecordedTest::sprite_list_end(1);
    }
}

// A sprite entry of a random tile and place over the picture, with the
// attribute bits in `attr_mask`.
void random_sprite(RecordedTest& t, int index, unsigned attr_mask) {
    const unsigned attr = t.next() & attr_mask;
    const int y = 10 + int(t.below(250)), x = 30 + int(t.below(350));
    RecordedTest::sprite(index, 1 + t.below(63), x, y, attr);
}

// Mosaic sizes changing line by line on playfields, text and sprites.
void mosaic(RecordedTest& t, int frame) {
    if (frame == 0) {
        t.rng.seed(17);
        RecordedTest::standard_setup();
        t.random_tilemaps();
        t.random_text();
        RecordedTest::playfields_on(2 << 2);
        RecordedTest::lines_set(3, 1, kEnable | 1);
        RecordedTest::sprite_groups_on();
        for (int g = 0; g < 256; ++g)
            RecordedTest::line_set(2, 2, g, unsigned(g % 16) << 4 | unsigned(g / 16 & 0xF) | 0x300);
        for (int j = 0; j < 120; ++j) random_sprite(t, j, 0x3FF);
        RecordedTest::sprite_list_end(120);
    }
}

// Inside, outside, swapped and inverted windows with edges past 255 and
// empty windows, different on every layer and moving line by line.
void windows(RecordedTest& t, int frame) {
    if (frame == 0) {
        t.rng.seed(18);
        RecordedTest::standard_setup();
        t.random_tilemaps();
        t.random_text();
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 4; ++b) {
                const unsigned l = (g * (b + 1) + 40 * b) & 0xFF, r = (l + 30 + 20 * b + (g & 63)) & 0xFF;
                RecordedTest::line_set(1, b, g, (b == 3 && g % 7 == 0) ? (r | l << 8) : (l | r << 8));
            }
            RecordedTest::line_set(0, 2, g, (g & 1) ? 0x2000u : 0x5000u);
            RecordedTest::line_set(0, 3, g, unsigned(g & 0xF) << 12);
            for (int k = 0; k < 4; ++k) {
                const unsigned win = unsigned(g * 3 + k * 5) & 0xFF;  // enable and invert bits
                RecordedTest::line_set(7, k, g,
                                       kEnable | unsigned(2 + k) | (win & 0xF) << 8 | (win >> 4) << 4 |
                                           (g % 5 == k ? 0x1000u : 0) | blend(k == 2 ? 1 : 0));
            }
        }
        RecordedTest::lines_set(3, 1, kEnable | 0x1C0 | 12);
        RecordedTest::sprite_groups_on();
        RecordedTest::lines_set(3, 2, 0x0F3 | 0x300);
        for (int j = 0; j < 200; ++j) random_sprite(t, j, 0xFF);
        RecordedTest::sprite_list_end(200);
    }
}

// Sprites across every edge of the visible window, zoomed and flipped, in
// all four groups and drawn over the playfields; list order decides overlap.
void sprite_edges(RecordedTest& t, int frame, bool flip) {
    if (frame) return;
    t.rng.seed(19);
    RecordedTest::standard_setup();
    t.random_tilemaps();
    // Two playfields at the back, one of them blended.
    RecordedTest::set_pf_control(0, kEnable | 1);
    RecordedTest::set_pf_control(1, kEnable | blend(1) | 4);
    RecordedTest::sprite_groups_on();
    RecordedTest::set_alpha(8, 6, 0, 3);
    int j = 0;
    RecordedTest::sprite_entry(0, j++, {0, 0, 0, 0x8000, 0, (flip ? 0x2000u : 0) | 0x0200u, 0, 0});
    const int xs[] = {20, 31, 38, 45, 46, 47, 100, 200, 349, 350, 351, 358, 365, 366, 380};
    const int ys[] = {0, 9, 10, 16, 23, 24, 25, 120, 239, 240, 241, 248, 255, 256, 270};
    for (int x : xs)
        for (int y : ys) {
            const unsigned zoom = (x + y) % 3 == 0 ? t.next() & 0xFFFF : 0;
            const unsigned attr = (t.next() & 0x3FF) | (t.below(5) == 0 ? 0x400 : 0);
            const unsigned w5 = t.next() & 1;
            RecordedTest::sprite(j++, 1 + t.below(90), x, y, attr, zoom, w5);
        }
    // Shrunk sprites in blocks: continued entries and step types.
    for (int b = 0; b < 20; ++b) {
        const int x = int(t.below(400)), y = int(t.below(280));
        const unsigned zoom = t.next() & 0xFFFF, attr = 0x0800 | (t.next() & 0x3FF);
        RecordedTest::sprite(j++, 1 + t.below(60), x, y, attr, zoom);
        for (int n = 0; n < 3; ++n) {
            const unsigned next_attr = 0x0800 | 0xC000 | 0x1000 * (n & 3) | (t.next() & 0x7FF);
            RecordedTest::sprite(j++, 1 + t.below(60), 0, 0, next_attr);
        }
    }
    RecordedTest::sprite_list_end(j);
}

// With no erase the sprites leave trails as they move between frames.
void sprite_trails(RecordedTest& t, int frame) {
    if (frame == 0) {
        t.rng.seed(20);
        RecordedTest::set_alpha(8, 8, 0, 0);
        RecordedTest::sprite_groups_on();
        RecordedTest::lines_set(2, 3, 0x40);
    }
    const unsigned no_erase = frame < 2 ? 0x0002 : 0;
    RecordedTest::sprite_entry(0, 0, {0, 0, 0, 0x8000, 0, no_erase, 0, 0});
    for (int j = 1; j < 60; ++j)
        RecordedTest::sprite(j, unsigned(j), 40 + 5 * j + 7 * frame, 20 + 4 * j - 5 * frame, unsigned(j * 37) & 0x3FF);
    RecordedTest::sprite_list_end(60);
}

// Layers on some lines only: disabled, all codes 0, clipped away entirely,
// or blend modes that do not draw.
void empty_lines(RecordedTest& t, int frame) {
    if (frame) return;
    t.rng.seed(21);
    RecordedTest::standard_setup();
    t.random_tilemaps();
    t.random_text();
    for (int b = 0; b < 8; ++b)
        for (int c = 0; c < 32; ++c) {
            RecordedTest::tile_entry(b, 5, c, 0x0010, 0);
            RecordedTest::tile_entry(b, 9, c, 0x0010, 0);
        }
    RecordedTest::lines_set(1, 0, 200 | 100 << 8);  // left past right: empty inside window
    for (int g = 0; g < 256; ++g) {
        const int band = g / 16;
        for (int k = 0; k < 4; ++k) {
            unsigned control = 0;
            if (band % 4 == 1) control = kEnable | unsigned(3 + k);
            if (band % 4 == 2) control = kEnable | blend(3) | unsigned(3 + k);
            if (band % 4 == 3) control = kEnable | 0x100 | unsigned(3 + k);  // inside the empty window
            if (band == 9 || band == 14) control = kEnable | unsigned(1 + k);
            RecordedTest::line_set(7, k, g, control);
        }
        RecordedTest::line_set(3, 1, g, band == 6 ? kEnable | 5 : 0);
        RecordedTest::line_set(2, 3, g, unsigned(g));
    }
}

// Tile counts that are not powers of two, so codes wrap by division.
void odd_tile_counts(RecordedTest& t, int frame) {
    if (frame == 0) {
        tile_count = 37;
        sprite_tile_count = 45;
    }
    random_scene(t, 22, 50, false);
}

// Something like a busy game screen: every layer, line effects on every
// line, a full sprite list.
void busy(RecordedTest& t, int frame) {
    if (frame) return;
    t.rng.seed(23);
    t.random_tilemaps();
    t.random_text();
    for (int g = 0; g < 256; ++g) {
        RecordedTest::line_set(0, 2, g, unsigned(g & 0x1FF) | 0x8000);
        RecordedTest::line_set(0, 3, g, unsigned((g * 3) & 0x1FF));
        RecordedTest::line_set(1, 0, g, 151 | 162u << 8);
        RecordedTest::line_set(1, 1, g, 51 | 0x6Au << 8);
        for (int b = 0; b < 4; ++b) {
            RecordedTest::line_set(4, b, g, unsigned((g * 7 + b * 16) & 0x3F) << 8 | 0x80);
            RecordedTest::line_set(5, b, g, unsigned(b));
            RecordedTest::line_set(6, b, g, unsigned(g * 4 + b));
            RecordedTest::line_set(
                7, b, g,
                0x2000 | unsigned(b + 2) | (b & 1 ? 1u << 14 : 0) | (b == 2 ? 0x100u : 0) | (b == 3 ? 0x220u : 0));
        }
        RecordedTest::line_set(2, 0, g, 0x00E7);
        RecordedTest::line_set(2, 1, g, 0x4320);
        RecordedTest::line_set(2, 2, g, 0x0C1 | 0x200);
        RecordedTest::line_set(2, 3, g, unsigned(g));
        RecordedTest::line_set(3, 1, g, 0x2000 | 7);
        RecordedTest::line_set(3, 2, g, 0x200 | 0x5000);
        RecordedTest::line_set(3, 3, g, 0x6453);
    }
    for (int k = 0; k < 8; ++k) video_regs_a[k] = std::uint16_t(t.next());
    for (int j = 0; j < 1024; ++j)
        RecordedTest::sprite_entry(
            0, j,
            {1 + t.below(200), j % 8 == 0 ? 0x4040u : 0, 30 + t.below(340), j == 0 ? 0x8000u : 10 + t.below(250),
             t.next() & 0x3FF, j == 0 ? 0x0300u : 0, 0, 0});
}

const Scene kScenes[] = {
    {"empty", [](RecordedTest&, int) {}, 0xBB045591DD1D3B95ull},
    {"background_only",
     [](RecordedTest&, int) {
         for (int g = 0; g < 256; ++g) RecordedTest::line_set(2, 3, g, unsigned(g * 31));
         RecordedTest::set_alpha(8, 8, 0, 0);
     },
     0xB00938BC8A86E595ull},
    {"no_tile_graphics",
     [](RecordedTest& t, int frame) {
         if (frame) return;
         tile_count = 0;
         default_steps(t, frame);
         t.random_text();
         RecordedTest::lines_set(3, 1, kEnable | 5);
     },
     0x8E8D01927B8EBF97ull},
    {"playfields_unzoomed", playfields_unzoomed, 0x9542E3EBF3452032ull},
    {"playfields_zoomed", playfields_zoomed, 0xE6176733B806A7A9ull},
    {"default_steps", default_steps, 0x071394B8C68ED675ull},
    {"playfields_blended", playfields_blended, 0x7B030DF1AF49868Full},
    {"text_layer", text_layer, 0xD2E2D00EB486F0C9ull},
    {"pivot_layer", pivot_layer, 0x0336E46078374615ull},
    {"mosaic", mosaic, 0x3298D0C8605DA1CCull},
    {"windows", windows, 0xE7885AAE7F8DEE3Eull},
    {"sprite_edges", [](RecordedTest& t, int frame) { sprite_edges(t, frame, false); }, 0x22C50EFE3ED20C39ull},
    {"sprite_edges_flipped", [](RecordedTest& t, int frame) { sprite_edges(t, frame, true); }, 0x21B14C69EEA0DB7Cull},
    {"sprite_trails", sprite_trails, 0xCF370A3ABC33E9F0ull},
    {"empty_lines", empty_lines, 0x26C51B2421A1C9D9ull},
    {"odd_tile_counts", odd_tile_counts, 0x3CB1FE256514FD3Full},
    {"busy", busy, 0x8EBE17B435CB4CE9ull},
    {"random_sparse", [](RecordedTest& t, int) { random_scene(t, 31, 5, false); }, 0x20B814DD8574635Cull},
    {"random_half", [](RecordedTest& t, int) { random_scene(t, 32, 50, false); }, 0xD949790DBFC10B0Aull},
    {"random_half_flipped", [](RecordedTest& t, int) { random_scene(t, 33, 50, true); }, 0x1E5A02C3549B92A5ull},
    {"random_dense", [](RecordedTest& t, int) { random_scene(t, 34, 90, false); }, 0x946465AF54EE6C29ull},
    {"random_dense_flipped", [](RecordedTest& t, int) { random_scene(t, 35, 90, true); }, 0xB57BCE6004ECCA1Bull},
};

void write_png(const std::string& path, const std::uint32_t* picture) {
    std::vector<std::uint8_t> rgb(std::size_t(PICTURE_WIDTH) * PICTURE_HEIGHT * 3);
    for (std::size_t i = 0; i < std::size_t(PICTURE_WIDTH) * PICTURE_HEIGHT; ++i) {
        rgb[3 * i] = std::uint8_t(picture[i] >> 16);
        rgb[3 * i + 1] = std::uint8_t(picture[i] >> 8);
        rgb[3 * i + 2] = std::uint8_t(picture[i]);
    }
    stbi_write_png(path.c_str(), PICTURE_WIDTH, PICTURE_HEIGHT, 3, rgb.data(), PICTURE_WIDTH * 3);
}

}  // namespace

TEST_P(RecordedTest, SameAsRecorded) {
    const Scene& s = GetParam();
    Digest d;
    for (int f = 0; f < kFrames; ++f) {
        s.setup(*this, f);
        d.word(std::uint32_t(render()), 4);
        for (const std::uint32_t px : picture) d.word(px, 4);
        for (const auto& row : sprite_engine.sprite_framebuffer)
            for (const std::uint16_t px : row) d.word(px, 2);
        for (int i = 0; i < sprite_engine.sprite_count; ++i) {
            const SpriteRecord& r = sprite_engine.sprite_list[i];
            for (const std::uint32_t v : {r.tile, std::uint32_t(r.colour), std::uint32_t(r.flip_x),
                                          std::uint32_t(r.flip_y), std::uint32_t(r.group), std::uint32_t(r.x),
                                          std::uint32_t(r.y), std::uint32_t(r.x_step), std::uint32_t(r.y_step)})
                d.word(v, 4);
        }
    }
    if (d.h != s.digest) {
        const std::string path = std::string("video_recorded_") + s.name + ".png";
        write_png(path, picture.data());
        ADD_FAILURE() << "digest 0x" << std::hex << d.h << ", recorded 0x" << s.digest << "; last picture in " << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Video, RecordedTest, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });
