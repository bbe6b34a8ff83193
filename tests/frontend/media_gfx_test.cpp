// Drawing context: scale, primitives, text measuring, wrapping, fitting and the atlas cache.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/media/lru_cache.h"
#include "tests/frontend/media_fixture.h"

namespace {

using lv::FontAtlas;
using media_test::Canvas;

struct GfxTest : ::testing::Test {
    void SetUp() override {
        media_test::sdl_up();
        gfx.init(canvas.renderer, canvas.surface);
        gfx.update_scale();
        canvas.clear(0, 0, 0);
    }
    void TearDown() override { gfx.release(); }
    Canvas canvas{400, 300};
    lv::Gfx gfx;
};

TEST(GfxScale, FollowsTheSmallerRatioWithAFloor) {
    media_test::sdl_up();
    struct Case {
        int w, h;
        double s;
    } cases[] = {{1100, 720, 1.0}, {2200, 1440, 2.0}, {640, 400, 400.0 / 720}, {500, 300, 0.5}};
    for (const Case& c : cases) {
        Canvas canvas(c.w, c.h);
        lv::Gfx gfx;
        gfx.init(canvas.renderer, canvas.surface);
        gfx.update_scale();
        EXPECT_EQ(gfx.width, c.w);
        EXPECT_EQ(gfx.height, c.h);
        EXPECT_NEAR(gfx.scale, c.s, 1e-9) << c.w << "x" << c.h;
    }
}

TEST_F(GfxTest, PrimitivesBlendAlphaWhateverModeWasLeft) {
    canvas.clear(255, 255, 255);
    // The CRT chain leaves the draw blend mode additive; a rectangle must still blend.
    SDL_SetRenderDrawBlendMode(canvas.renderer, SDL_BLENDMODE_ADD);
    gfx.fill_rect(10, 10, 20, 20, lv::rgba(0x000000, 128));
    EXPECT_NEAR(canvas.channel(15, 15, 16), 127, 2);
    SDL_SetRenderDrawBlendMode(canvas.renderer, SDL_BLENDMODE_ADD);
    gfx.fill_gradient(40, 10, 20, 20, lv::rgba(0x000000, 128), lv::rgba(0x000000, 128));
    EXPECT_NEAR(canvas.channel(50, 20, 16), 127, 3);
    SDL_SetRenderDrawBlendMode(canvas.renderer, SDL_BLENDMODE_ADD);
    gfx.fill_circle(100, 20, 10, lv::rgba(0x000000, 128));
    EXPECT_NEAR(canvas.channel(100, 20, 16), 127, 3);
}

TEST_F(GfxTest, RectanglesOutlinesAndGradients) {
    gfx.fill_rect(10, 10, 30, 20, lv::rgba(0xFF0000, 255));
    EXPECT_EQ(canvas.at(10, 10), 0xFF0000u);
    EXPECT_EQ(canvas.at(39, 29), 0xFF0000u);
    EXPECT_EQ(canvas.at(40, 30), 0u);

    gfx.stroke_rect(100, 10, 40, 30, lv::rgba(0x00FF00, 255), 3);
    EXPECT_EQ(canvas.at(100, 10), 0x00FF00u);
    EXPECT_EQ(canvas.at(102, 25), 0x00FF00u);
    EXPECT_EQ(canvas.at(137, 25), 0x00FF00u);
    EXPECT_EQ(canvas.at(120, 39), 0x00FF00u);
    EXPECT_EQ(canvas.at(120, 25), 0u);  // inside stays untouched

    gfx.fill_gradient(200, 0, 20, 100, lv::rgba(0xFF0000, 255), lv::rgba(0x0000FF, 255));
    EXPECT_GT(canvas.channel(210, 2, 16), 240);
    EXPECT_GT(canvas.channel(210, 97, 0), 240);
    gfx.fill_gradient_h(250, 0, 100, 20, lv::rgba(0xFF0000, 255), lv::rgba(0x0000FF, 255));
    EXPECT_GT(canvas.channel(252, 10, 16), 240);
    EXPECT_GT(canvas.channel(347, 10, 0), 240);
}

TEST_F(GfxTest, RoundedRectanglesAndCircles) {
    // Radius below 1 is a plain rectangle: its corner pixel is filled.
    gfx.fill_round_rect(10, 10, 40, 20, 0.5, lv::rgba(0xFFFFFF, 255));
    EXPECT_EQ(canvas.at(10, 10), 0xFFFFFFu);
    // Radius 50 on 40 x 20 becomes 10: a pill whose corners stay empty.
    gfx.fill_round_rect(100, 10, 40, 20, 50, lv::rgba(0xFFFFFF, 255));
    EXPECT_EQ(canvas.at(100, 10), 0u);
    EXPECT_EQ(canvas.at(139, 29), 0u);
    EXPECT_EQ(canvas.at(120, 20), 0xFFFFFFu);
    EXPECT_EQ(canvas.at(101, 20), 0xFFFFFFu);  // the round end reaches the middle of the side

    gfx.fill_circle(200, 50, 20, lv::rgba(0x00FF00, 255));
    EXPECT_EQ(canvas.at(200, 50), 0x00FF00u);
    EXPECT_EQ(canvas.at(218, 50), 0x00FF00u);
    EXPECT_EQ(canvas.at(184, 34), 0u);  // outside the circle, inside its box

    canvas.clear(0, 0, 0);
    gfx.draw_glow(150, 150, 40, 20, lv::rgba(0xFFFFFF, 255), 1.0);
    // Scale 0.5 here: halos reach 4.5, 3 and 1.5 pixels out; the nearest is the brightest.
    EXPECT_NE(canvas.at(170, 146), 0u);
    EXPECT_GT(canvas.at(170, 149), canvas.at(170, 146));
    EXPECT_EQ(canvas.at(170, 144), 0u);
}

TEST_F(GfxTest, LargeShapesFromCachedTexturesMatchTheSmallOnes) {
    // Big boxes take the cached paths: the corners stay empty, the straight parts fill, alpha blends.
    canvas.clear(255, 255, 255);
    gfx.fill_round_rect(50, 50, 200, 100, 30, lv::rgba(0x000000, 128));
    EXPECT_EQ(canvas.at(51, 51), 0xFFFFFFu);
    EXPECT_EQ(canvas.at(248, 148), 0xFFFFFFu);
    EXPECT_NEAR(canvas.channel(150, 100, 16), 127, 2);
    EXPECT_NEAR(canvas.channel(51, 100, 16), 127, 2);  // left side, between the corners
    EXPECT_NEAR(canvas.channel(150, 51, 16), 127, 2);  // top side
    EXPECT_NEAR(canvas.channel(60, 60, 16), 127, 2);   // inside the corner's arc
    EXPECT_EQ(canvas.at(250, 100), 0xFFFFFFu);
    // The same colour again is the same texture: drawing twice darkens twice.
    gfx.fill_round_rect(50, 50, 200, 100, 30, lv::rgba(0x000000, 128));
    EXPECT_NEAR(canvas.channel(150, 100, 16), 63, 2);
}

// The picture large rounded boxes always had: a mask made at the rounded size, each pixel
// in where its centre lies inside, copied to the box as given.
void reference_round_rect(SDL_Renderer* r, double x, double y, double w, double h, double radius, std::uint32_t c) {
    const double rr = std::min(std::min(w, h) * 0.5, radius);
    const int mw = int(std::lround(w)), mh = int(std::lround(h));
    const std::uint32_t argb = (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
    std::vector<std::uint32_t> px(std::size_t(mw) * mh);
    for (int j = 0; j < mh; ++j)
        for (int i = 0; i < mw; ++i) {
            const double cx = i + 0.5, cy = j + 0.5;
            const double dx = cx < rr ? rr - cx : cx > mw - rr ? cx - (mw - rr) : 0;
            const double dy = cy < rr ? rr - cy : cy > mh - rr ? cy - (mh - rr) : 0;
            px[std::size_t(j) * mw + i] = dx * dx + dy * dy <= rr * rr ? argb : argb & 0xFFFFFFu;
        }
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, mw, mh);
    ASSERT_NE(t, nullptr);
    SDL_UpdateTexture(t, nullptr, px.data(), mw * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    const SDL_FRect dst{float(x), float(y), float(w), float(h)};
    SDL_RenderCopyF(r, t, nullptr, &dst);
    SDL_RenderFlush(r);
    SDL_DestroyTexture(t);
}

TEST(GfxLarge, RoundedBoxesKeepTheirExactPicture) {
    // Boxes of every fraction, radius and alpha, whole or clipped, on windows with and
    // without alpha: each pixel as the mask copy gives it.
    media_test::sdl_up();
    for (std::uint32_t format : {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)}) {
        Canvas drawn(360, 300, format), expected(360, 300, format);
        lv::Gfx gfx;
        gfx.init(drawn.renderer, drawn.surface);
        std::uint32_t seed = 7;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % std::uint32_t(n));
        };
        for (int k = 0; k < 300; ++k) {
            const double x = next(90) - 10 + next(1000) / 1000.0, y = next(90) - 10 + next(1000) / 1000.0;
            const double w = 64 + next(220) + next(1000) / 1000.0, h = 64 + next(160) + next(1000) / 1000.0;
            const double radius = next(4) == 0 ? 1e6 : 1 + next(300) / 10.0;  // pills too
            const std::uint32_t alpha = next(3) == 0 ? 255u : std::uint32_t(next(256));
            const std::uint32_t colour = alpha << 24 | std::uint32_t(next(1 << 24));
            const bool clip = k % 5 == 0;
            for (Canvas* c : {&drawn, &expected}) {
                c->clear(0, 0, 0);
                SDL_SetRenderDrawBlendMode(c->renderer, SDL_BLENDMODE_NONE);
                for (int i = 0; i < 360; i += 3) {
                    SDL_SetRenderDrawColor(c->renderer, i & 255, (i * 7) & 255, 255 - (i & 255), 255);
                    SDL_RenderDrawLine(c->renderer, i, 0, 360 - i, 300);
                }
                const SDL_Rect r{40, 30, 200, 150};
                SDL_RenderSetClipRect(c->renderer, clip ? &r : nullptr);
            }
            gfx.fill_round_rect(x, y, w, h, radius, colour);
            reference_round_rect(expected.renderer, x, y, w, h, radius, colour);
            SDL_RenderFlush(drawn.renderer);
            for (Canvas* c : {&drawn, &expected}) SDL_RenderSetClipRect(c->renderer, nullptr);
            int off = 0;
            for (int py = 0; py < 300; ++py)
                for (int px = 0; px < 360; ++px) off += drawn.at(px, py) != expected.at(px, py);
            ASSERT_EQ(off, 0) << "box " << x << ", " << y << ", " << w << " x " << h << " radius " << radius
                              << " alpha " << alpha << (clip ? " clipped" : "") << " format " << format;
        }
        gfx.release();
    }
}

// Every pixel of two windows, alpha included where the window keeps it; the first that differs, or "".
std::string first_difference(Canvas& a, Canvas& b) {
    SDL_RenderFlush(a.renderer);
    SDL_RenderFlush(b.renderer);
    const std::uint32_t keep = a.surface->format->Amask ? 0xFFFFFFFFu : 0xFFFFFFu;
    for (int y = 0; y < a.surface->h; ++y)
        for (int x = 0; x < a.surface->w; ++x) {
            auto px = [&](Canvas& c) {
                return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(c.surface->pixels) +
                                                              std::size_t(y) * c.surface->pitch)[x] &
                       keep;
            };
            if (px(a) != px(b))
                return "pixel " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(px(a)) +
                       " against " + std::to_string(px(b));
        }
    return "";
}

// Two canvases of one format: one drawn with the CPU paths (on its own pixels, as a
// window's), one by the renderer alone.
struct CpuAgainstRenderer {
    CpuAgainstRenderer(int w, int h, std::uint32_t format) : drawn(w, h, format), expected(w, h, format) {
        on.init(drawn.renderer, drawn.surface);
        off.init(expected.renderer, expected.surface);
        off.cpu_blend = false;
    }
    ~CpuAgainstRenderer() {
        on.release();
        off.release();
    }
    Canvas drawn, expected;
    lv::Gfx on, off;
};

// A busy picture under the shapes, with every alpha a window pixel may hold.
void paint_below(Canvas& c) {
    SDL_RenderFlush(c.renderer);
    for (int y = 0; y < c.surface->h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(c.surface->pixels) +
                                                     std::size_t(y) * c.surface->pitch);
        for (int x = 0; x < c.surface->w; ++x) row[x] = std::uint32_t(x * 29 + y * 71) * 0x01030507u;
    }
}

// Paints the picture below on both canvases, then runs `draw` with both under `clip`
// (none when null).
void draw_under(Canvas& a, Canvas& b, const SDL_Rect* clip, const std::function<void()>& draw) {
    for (Canvas* v : {&a, &b}) {
        paint_below(*v);
        SDL_RenderSetClipRect(v->renderer, clip);
    }
    draw();
    for (Canvas* v : {&a, &b}) SDL_RenderSetClipRect(v->renderer, nullptr);
}

// The clip rectangles the cases are drawn under: none, cutting each side, the corners,
// one pixel wide, empty and reaching past the window.
const SDL_Rect* clip_case(int k) {
    static const SDL_Rect clips[] = {{0, 0, 0, 0},      {60, 0, 400, 300}, {0, 0, 150, 300},     {0, 47, 400, 30},
                                     {0, 60, 400, 300}, {0, 0, 400, 71},   {83, 51, 17, 13},     {101, 0, 1, 300},
                                     {0, 66, 400, 1},   {120, 60, 0, 40},  {-50, -40, 170, 150}, {90, 50, 400, 300}};
    const int n = int(sizeof clips / sizeof clips[0]);
    return k % n == 0 ? nullptr : &clips[k % n];
}

TEST(GfxLarge, RoundedBoxesUnderClipRectanglesKeepTheirPicture) {
    // Glow-like boxes, stretched by the truncation on neither, one or both axes, under clip
    // rectangles cutting through them, partly outside the window, at alpha 0 to 255: blended
    // on the CPU, by runs of fills or by the cached mask, each pixel as the mask copy gives it.
    media_test::sdl_up();
    struct Box {
        double x, y, w, h, radius;
    } boxes[] = {
        {42.04, 52.3, 227.59, 48.31, 24.15},   // stretched across only
        {44.73, 54.99, 222.23, 42.94, 21.47},  // stretched down only
        {47.41, 57.67, 216.86, 37.57, 18.79},  // both
        {50.09, 60.35, 211.49, 32.2, 5.37},    // neither: the copy's own arithmetic
        {-20.6, 40.2, 180.7, 90.6, 30},        // past the left edge
        {300.3, -10.8, 140.2, 80.4, 1e6},      // past the top and right edges
        {10, 200, 380, 120, 12},               // whole pixels, past the bottom
    };
    const std::uint32_t alphas[] = {0, 1, 23, 128, 234, 254, 255};
    for (std::uint32_t format : {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)}) {
        Canvas drawn(400, 300, format), expected(400, 300, format);
        for (bool cpu : {true, false}) {
            lv::Gfx gfx;
            gfx.init(drawn.renderer, drawn.surface);
            gfx.cpu_blend = cpu;
            int k = 0;
            for (const Box& b : boxes)
                for (std::uint32_t alpha : alphas)
                    for (int c = 0; c < 12; ++c, ++k) {
                        const std::uint32_t colour =
                            alpha << 24 | ((0x3AB3E8u + std::uint32_t(k) * 0x010203u) & 0xFFFFFFu);
                        draw_under(drawn, expected, clip_case(c), [&] {
                            gfx.fill_round_rect(b.x, b.y, b.w, b.h, b.radius, colour);
                            reference_round_rect(expected.renderer, b.x, b.y, b.w, b.h, b.radius, colour);
                        });
                        const std::string off = first_difference(drawn, expected);
                        ASSERT_EQ(off, "")
                            << "box " << b.x << ", " << b.y << ", " << b.w << " x " << b.h << " alpha " << alpha
                            << " clip case " << c << (cpu ? " on the CPU" : "") << " format " << format;
                    }
            gfx.release();
        }
    }
}

TEST(GfxFans, CirclesAndSmallRoundedBoxesBlendedOnTheCpuAsTheRenderersTrianglesLeaveThem) {
    // Circles and rounded boxes too small for a mask, at fractional places, tiny to past
    // the window, under the clip cases, at alpha 0 to 255, each drawn twice (learnt, then
    // from what was learnt): every pixel as the renderer's triangles leave it; those wholly
    // on the plain window on the CPU.
    media_test::sdl_up();
    struct Shape {
        bool box;
        double x, y, w, h, r;  // a circle: centre x, y and radius r
        bool inside;
    } shapes[] = {
        {false, 44.37, 72.81, 0, 0, 26.3, true},     {false, 100, 100, 0, 0, 12, true},
        {false, 200.5, 150.5, 0, 0, 0.4, true},      {false, 123.456, 87.654, 0, 0, 5.55, true},
        {false, 200, 150, 0, 0, 140, false},         {false, 3.2, 5.7, 0, 0, 11, false},
        {false, 390.6, 290.1, 0, 0, 20, false},      {true, 40.3, 60.7, 54.2, 26.4, 5, true},  // a key caption's box
        {true, 100, 100, 60, 30, 15, true},                                                    // a pill
        {true, 12.5, 200.25, 100.6, 40.1, 20, true}, {true, 300.1, 30.9, 12, 12, 6, true},
        {true, 220.7, 240.3, 33.3, 18.8, 2.5, true}, {true, -5.5, 10, 50, 20, 8, false},
        {true, 380, 290, 40, 20, 6, false},
    };
    const std::uint32_t alphas[] = {0, 1, 2, 23, 128, 229, 254, 255};
    for (std::uint32_t format : {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)}) {
        CpuAgainstRenderer t(400, 300, format);
        Canvas &drawn = t.drawn, &expected = t.expected;
        lv::Gfx &cpu = t.on, &renderer = t.off;
        int k = 0;
        for (const Shape& o : shapes)
            for (std::uint32_t alpha : alphas)
                for (int c = 0; c < 12; ++c, ++k) {
                    const std::uint32_t colour = alpha << 24 | ((0x3AB3E8u + std::uint32_t(k) * 0x010203u) & 0xFFFFFFu);
                    for (int again = 0; again < 2; ++again) {
                        const std::uint64_t before = cpu.fans_blended();
                        draw_under(drawn, expected, clip_case(c), [&] {
                            for (lv::Gfx* g : {&cpu, &renderer})
                                if (o.box)
                                    g->fill_round_rect(o.x, o.y, o.w, o.h, o.r, colour);
                                else
                                    g->fill_circle(o.x, o.y, o.r, colour);
                        });
                        const std::string off = first_difference(drawn, expected);
                        ASSERT_EQ(off, "") << (o.box ? "box " : "circle ") << o.x << ", " << o.y << " radius " << o.r
                                           << " alpha " << alpha << " clip case " << c << " format " << format
                                           << " drawn " << (again ? "again" : "first");
                        if (o.inside && c == 0 && alpha >= 2) {
                            EXPECT_EQ(cpu.fans_blended(), before + 1) << (o.box ? "box " : "circle ") << o.x;
                        }
                    }
                }
        EXPECT_EQ(renderer.fans_blended(), 0u);
    }
}

TEST(GfxLarge, RampsOnTheCpuMatchTheRenderersCopy) {
    // Gradients drawn on the CPU against the renderer copying the same texture: opaque and
    // translucent, fractional places, sizes that round up (the texture stretched by the
    // truncation) and down, ends at alpha 0 and 255, clip rectangles and boxes past the
    // window's edges; `cpu` says whether the whole box is drawn on the CPU.
    media_test::sdl_up();
    const std::uint32_t gold = lv::rgba(0xE8B33A, 255), blue = lv::rgba(0x3A3AE8, 255);
    struct Ramp {
        double x, y, w, h;
        std::uint32_t first, second;
        bool horizontal, cpu;
    } ramps[] = {
        {0, 245.54, 400, 55.46, lv::rgba(0x1C1110, 0), lv::rgba(0x1C1110, 229), false, true},  // a footer
        {0, 236.28, 400, 63.72, lv::rgba(0x1C1110, 0), lv::rgba(0x1C1110, 229), false, true},  // one row short
        {12.7, 20.2, 300.4, 90.9, lv::rgba(0xFF8000, 255), lv::rgba(0x0080FF, 40), false, true},
        {-30.5, -12.5, 200, 100, lv::rgba(0x10E0A0, 200), lv::rgba(0xFFFFFF, 0), false, true},
        {250.2, 150.7, 180, 170, lv::rgba(0x808080, 1), lv::rgba(0x202020, 254), false, true},
        {50.5, 60.5, 250.6, 120.7, lv::rgba(0x808080, 0), lv::rgba(0xF02020, 255), false, true},  // stretched both ways
        {40.3, 100.6, 280.4, 3.58, lv::rgba(0xE8B33A, 255), lv::rgba(0x3A3AE8, 153), true, false},  // a title rule
        {0, 0, 220.2, 300, lv::rgba(0x101020, 178), lv::rgba(0x101020, 0), true, true},             // the pause shade
        {-20, 0, 220.5, 300, lv::rgba(0x101020, 178), lv::rgba(0x101020, 0), true, false},          // stretched, off
        {30.6, 40.5, 220.5, 100.7, lv::rgba(0x101020, 178), lv::rgba(0xA0F020, 3), true, true},     // stretched
        {350.6, 10, 80.2, 60.2, lv::rgba(0x00FF00, 99), lv::rgba(0xFF00FF, 255), true, false},      // too narrow inside
        {300.6, 10, 180.2, 60.2, lv::rgba(0x00FF00, 99), lv::rgba(0xFF00FF, 255), true, true},
        {350.6, 10.5, 80.7, 60.7, lv::rgba(0x00FF00, 99), lv::rgba(0xFF00FF, 255), true, false},  // stretched, off
        // Opaque: the window's backdrop, boxes stretched one or both ways, off the window.
        {0, 0, 400, 300, gold, blue, false, true},
        {12.7, 20.2, 300.4, 90.9, gold, blue, false, true},
        {40.3, 100.6, 280.6, 93.58, blue, gold, true, true},
        {-30.5, -12.5, 200, 100, gold, blue, false, true},
        {-30.5, -12.5, 200.6, 100, gold, blue, true, false},
        {100.2, 100.2, 3.6, 2.4, gold, blue, false, false},
        {-500, -400, 1600, 1400, gold, blue, false, false},  // a strip stretched past the window
    };
    for (std::uint32_t format : {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)}) {
        CpuAgainstRenderer t(400, 300, format);
        Canvas &drawn = t.drawn, &expected = t.expected;
        lv::Gfx &on = t.on, &off = t.off;
        for (const Ramp& r : ramps)
            for (int c = 0; c < 12; ++c) {
                const std::uint64_t before = on.cpu_ramps();
                draw_under(drawn, expected, clip_case(c), [&] {
                    for (lv::Gfx* g : {&on, &off})
                        if (r.horizontal)
                            g->fill_gradient_h(r.x, r.y, r.w, r.h, r.first, r.second);
                        else
                            g->fill_gradient(r.x, r.y, r.w, r.h, r.first, r.second);
                });
                const std::string where = "ramp " + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " +
                                          std::to_string(r.w) + " x " + std::to_string(r.h) +
                                          (r.horizontal ? " across" : " down") + " clip case " + std::to_string(c) +
                                          " format " + std::to_string(format);
                if (c == 0) {
                    EXPECT_EQ(on.cpu_ramps() - before, r.cpu ? 1u : 0u) << where;
                }
                EXPECT_EQ(off.cpu_ramps(), 0u);
                ASSERT_EQ(first_difference(drawn, expected), "") << where;
            }
    }
}

TEST(GfxLarge, GridLinesOverARampInOnePassMatchTheirOwnDraws) {
    // The backdrop's grid drawn with its ramp on the CPU against the ramp, the columns and
    // the rows drawn one by one: columns and rows at fractions, just left of or above the
    // window (they land on its first pixel), past its edges, clear and opaque, under clips.
    media_test::sdl_up();
    std::vector<std::uint32_t> ramp(300), clear(300), solid(300, lv::rgba(0x20E040, 255));
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = lv::rgba(0x102030u + std::uint32_t(i) * 0x010101u / 3, 255);
        clear[i] = lv::rgba(0xE8B33A, std::uint32_t(i * 7 % 256));
    }
    std::vector<double> columns = {-0.6, 3.2, 51.7, 99.99, 250, 399.4, 400.2, -3.5};
    std::vector<std::pair<double, std::uint32_t>> rows = {
        {-0.4, lv::rgba(0xFFFFFF, 40)},   {12.5, lv::rgba(0x00FF00, 0)},    {150.9, lv::rgba(0xFF00FF, 255)},
        {299.7, lv::rgba(0x0000FF, 128)}, {300.1, lv::rgba(0xFF0000, 200)}, {-2, lv::rgba(0xFF0000, 200)}};
    struct Case {
        double x, y, w, h;
        const std::vector<std::uint32_t>* column;
        bool cpu;
    } cases[] = {
        {0, 0, 400, 300, &clear, true},      // the window's backdrop
        {0, 0, 400, 300, &solid, true},      // opaque columns
        {0, 0, 400, 299.6, &clear, true},    // the ramp stretched a row
        {0, 20, 400, 250, &clear, true},     // lines past the ramp's box: they are drawn apart
        {-10.5, 0, 420, 300, &clear, true},  // past the left edge
        {0, 0, 60.5, 300, &clear, false},    // too narrow for the CPU
    };
    for (std::uint32_t format : {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)}) {
        CpuAgainstRenderer t(400, 300, format);
        Canvas &drawn = t.drawn, &expected = t.expected;
        lv::Gfx &on = t.on, &off = t.off;
        for (const Case& k : cases)
            for (int c = 0; c < 12; ++c) {
                lv::Gfx::GridLines lines{columns, *k.column, rows};
                const std::uint64_t before = on.cpu_ramps();
                draw_under(drawn, expected, clip_case(c), [&] {
                    on.fill_ramp(k.x, k.y, k.w, k.h, ramp, false, lines);
                    off.fill_ramp(k.x, k.y, k.w, k.h, ramp, false);
                    for (const double x : columns) off.fill_ramp(x, k.y, 1, k.h, *k.column, false);
                    for (const auto& [y, colour] : rows) off.fill_rect(k.x, y, k.w, 1, colour);
                });
                const std::string where = "box " + std::to_string(k.x) + ", " + std::to_string(k.y) + ", " +
                                          std::to_string(k.w) + " x " + std::to_string(k.h) + " clip case " +
                                          std::to_string(c) + " format " + std::to_string(format);
                if (c == 0) {
                    EXPECT_EQ(on.cpu_ramps() - before, k.cpu ? 1u : 0u) << where;
                }
                ASSERT_EQ(first_difference(drawn, expected), "") << where;
            }
    }
}

TEST(GfxLarge, QuadsOverARampInOnePassMatchTheRenderersTriangles) {
    // Quads drawn with their ramp on the CPU against the ramp and the renderer's triangles:
    // quads apart, meeting at an edge, overlapping from the left and the right of earlier
    // ones and inside them, colours changing down only (a texel a row) and across, clear
    // and opaque, corners on fractions and past the window, over an opaque ramp (one value
    // a row), a translucent one and one across, under clips; and the quads alone.
    media_test::sdl_up();
    std::vector<std::uint32_t> down(300), clear(300), across(400);
    for (std::size_t i = 0; i < down.size(); ++i) {
        down[i] = lv::rgba(0x102030u + std::uint32_t(i) * 0x010101u / 3, 255);
        clear[i] = lv::rgba(0x3A80E8, std::uint32_t(i * 7 % 256));
    }
    for (std::size_t i = 0; i < across.size(); ++i) across[i] = lv::rgba(0x401008u + std::uint32_t(i) / 2, 255);
    using Quad = lv::Gfx::Quad;
    auto slant = [](float x, float yb, float yt, float w, std::uint32_t cb, std::uint32_t ct) {
        const float xt = x + (yb - yt);
        return Quad{{{x, yb}, {x + w, yb}, {xt + w, yt}, {xt, yt}}, {cb, cb, ct, ct}};
    };
    const std::uint32_t a = lv::rgba(0xFFD080, 14), b = lv::rgba(0xFFD080, 3), c = lv::rgba(0x20FF40, 255);
    const std::vector<Quad> quads = {
        slant(-120.3f, 300, 210, 31.5f, a, b),
        slant(-120.3f, 210, 105, 31.5f, b, a),  // bands meeting
        slant(-120.3f, 105, 0, 31.5f, a, a),
        slant(40.7f, 280.2f, 20.6f, 54.1f, a, b),  // apart
        slant(60.2f, 250, 60, 50, b, a),           // over the last from its left
        slant(135.4f, 200.5f, 90.5f, 20, c, c),    // inside the one before, opaque
        slant(300.4f, 310, -15, 70.2f, a, b),      // past the window
        slant(70.3f, 280, 30, 30, a, c),           // left of the last, over one before it
        {{{150, 40}, {260.5f, 60}, {240, 190.7f}, {160.2f, 170}},
         {lv::rgba(0xFF0000, 200), lv::rgba(0x00FF00, 90), lv::rgba(0x0000FF, 10), lv::rgba(0xFFFFFF, 255)}},
        slant(330, 120, 40, 40, a, b),  // left of nothing after the one across
    };
    struct Case {
        const std::vector<std::uint32_t>* ramp;
        bool horizontal;
    } cases[] = {{&down, false}, {&clear, false}, {&across, true}};
    for (std::uint32_t format : {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)}) {
        CpuAgainstRenderer t(400, 300, format);
        for (const Case& k : cases)
            for (int clip = 0; clip < 12; ++clip) {
                const std::string where = "ramp " + std::to_string(&k - cases) + " clip case " + std::to_string(clip) +
                                          " format " + std::to_string(format);
                const std::uint64_t before = t.on.cpu_quads();
                draw_under(t.drawn, t.expected, clip_case(clip), [&] {
                    t.on.fill_ramp(0, 0, 400, 300, *k.ramp, k.horizontal, quads);
                    t.off.fill_ramp(0, 0, 400, 300, *k.ramp, k.horizontal);
                    t.off.fill_quads(quads);
                });
                if (clip == 0) {
                    EXPECT_EQ(t.on.cpu_quads() - before, quads.size()) << where;
                }
                ASSERT_EQ(first_difference(t.drawn, t.expected), "") << where;
                draw_under(t.drawn, t.expected, clip_case(clip), [&] {
                    t.on.fill_quads(quads);
                    t.off.fill_quads(quads);
                });
                ASSERT_EQ(first_difference(t.drawn, t.expected), "") << where << ", the quads alone";
            }
        EXPECT_EQ(t.off.cpu_quads(), 0u);
    }
}

TEST(GfxLarge, StripsPastTheTextureLimitOnTheCpuMatchTheRenderer) {
    // A window's ramp too large for a texel per pixel is a strip the renderer stretches:
    // on the CPU the same, whole and through clip rectangles of bars.
    media_test::sdl_up();
    const SDL_Rect clips[] = {{0, 0, 2200, 1300}, {0, 0, 301, 1300}, {1900, 0, 300, 1300}, {0, 1207, 2200, 93}};
    for (std::uint32_t format : {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)}) {
        CpuAgainstRenderer t(2200, 1300, format);
        Canvas &drawn = t.drawn, &expected = t.expected;
        lv::Gfx &on = t.on, &off = t.off;
        for (int k = 0; k < 3; ++k)
            for (const SDL_Rect& clip : clips) {
                draw_under(drawn, expected, &clip, [&] {
                    for (lv::Gfx* g : {&on, &off}) {
                        if (k == 0)
                            g->fill_gradient(0, 0, 2200, 1300, lv::rgba(0xFF0000, 255), lv::rgba(0x0000FF, 255));
                        if (k == 1)
                            g->fill_gradient_h(0, 0, 2200, 1300, lv::rgba(0x00FF00, 255), lv::rgba(0x000000, 255));
                        if (k == 2) g->fill_gradient(0, 0, 2200, 1300, lv::rgba(0x102030, 0), lv::rgba(0x102030, 240));
                    }
                });
                ASSERT_EQ(first_difference(drawn, expected), "")
                    << "ramp " << k << " clip " << clip.x << ", " << clip.y << " format " << format;
            }
        // A clip cutting the strip across its single texel leaves the renderer too little of
        // it to copy: nothing lands, on the CPU neither.
        EXPECT_EQ(on.cpu_ramps(), 7u);
    }
}

TEST(GfxLarge, GradientsPastTheTextureLimitStretchAStrip) {
    media_test::sdl_up();
    Canvas canvas(2200, 1300);  // 11 MB: more than one full-size texture may take
    lv::Gfx gfx;
    gfx.init(canvas.renderer, canvas.surface);
    gfx.update_scale();
    gfx.fill_gradient(0, 0, 2200, 1300, lv::rgba(0xFF0000, 255), lv::rgba(0x0000FF, 255));
    EXPECT_GT(canvas.channel(5, 2, 16), 250);
    EXPECT_GT(canvas.channel(2195, 1297, 0), 250);
    EXPECT_NEAR(canvas.channel(1100, 650, 16), 127, 2);
    EXPECT_EQ(canvas.at(0, 650), canvas.at(2199, 650));  // rows are flat
    gfx.fill_gradient_h(0, 0, 2200, 1300, lv::rgba(0x00FF00, 255), lv::rgba(0x000000, 255));
    EXPECT_GT(canvas.channel(2, 5, 8), 250);
    EXPECT_LT(canvas.channel(2197, 5, 8), 5);
    EXPECT_EQ(canvas.at(1100, 0), canvas.at(1100, 1299));
    gfx.release();
}

TEST_F(GfxTest, TextWidthsComeFromAdvances) {
    EXPECT_EQ(gfx.text_width(1, 20, ""), 0.0);
    double a = gfx.text_width(1, 20, "A"), b = gfx.text_width(1, 20, "B");
    EXPECT_GT(a, 0);
    EXPECT_NEAR(gfx.text_width(1, 20, "AB", 3), a + b + 3, 1e-6);
    // Non-ASCII bytes measure like "?".
    EXPECT_EQ(gfx.text_width(1, 20, "\xC3"), gfx.text_width(1, 20, "?"));
    EXPECT_EQ(gfx.text_width(0, 20, "a\x7F\n"), gfx.text_width(0, 20, "a??"));
    // The pixel font is monospaced.
    EXPECT_EQ(gfx.text_width(0, 16, "iii"), gfx.text_width(0, 16, "WWW"));
    // Measuring makes no atlas.
    EXPECT_TRUE(gfx.atlases.empty());
    // The drawn width is the measured one.
    EXPECT_EQ(gfx.draw_text(1, 20, 10, 10, "Hello", lv::rgba(0xFFFFFF, 255)), gfx.text_width(1, 20, "Hello"));
}

TEST_F(GfxTest, AtlasPixelSizes) {
    EXPECT_EQ(lv::text_px(5.4), 6);
    EXPECT_EQ(lv::text_px(6.4), 6);
    EXPECT_EQ(lv::text_px(86.6), 87);
    EXPECT_EQ(&gfx.font_atlas(1, 5), &gfx.font_atlas(1, 6));
    EXPECT_EQ(gfx.font_atlas(1, 86).height, 1024);
    EXPECT_EQ(gfx.font_atlas(1, 87).height, 2048);
    EXPECT_EQ(gfx.font_atlas(1, 123).height, 4096);
    const lv::FontAtlas& a = gfx.font_atlas(0, 16);
    EXPECT_EQ(a.px, 16);
    EXPECT_GT(a.ascent, 8);
    EXPECT_LT(a.ascent, 17);
    EXPECT_GT(a.glyphs['W' - 32].x1, a.glyphs['W' - 32].x0);  // every glyph was packed
}

TEST_F(GfxTest, TextDrawsAtItsAlignment) {
    const std::string text = "HELLO";
    const double w = gfx.text_width(0, 16, text);
    for (int align : {0, 1, 2}) {
        canvas.clear(0, 0, 0);
        gfx.draw_text(0, 16, 200, 100, text, lv::rgba(0xFFFFFF, 255), align);
        auto box = canvas.ink_box(0);
        ASSERT_GE(box[0], 0) << align;
        double left = 200 - (align == 1 ? w / 2 : align == 2 ? w : 0);
        EXPECT_NEAR(box[0], left, 3) << align;
        EXPECT_GE(box[1], 100);       // the top edge is y
        EXPECT_LE(box[3], 100 + 17);  // within one line
    }
    // Colour and alpha modulation: half-transparent red over black.
    canvas.clear(0, 0, 0);
    gfx.draw_text(0, 40, 10, 10, "#", lv::rgba(0xFF0000, 128));
    auto box = canvas.ink_box(0);
    int best = 0;
    for (int y = box[1]; y < box[3]; ++y)
        for (int x = box[0]; x < box[2]; ++x) best = std::max(best, canvas.channel(x, y, 16));
    EXPECT_NEAR(best, 128, 3);
    EXPECT_EQ(canvas.channel(box[0], box[1], 8), 0);
}

TEST_F(GfxTest, WrapKeepsBlankLinesAndLongWords) {
    struct Case {
        std::string text;
        double width;
        std::vector<std::string> lines;
    } cases[] = {
        {"one two\n\nthree", 1000, {"one two", "", "three"}},
        {"word\n", 1000, {"word"}},
        {"", 1000, {}},
        {"  lots   of    space  ", 1000, {"lots of space"}},
        {"tiny enormousword tiny", 1, {"tiny", "enormousword", "tiny"}},
    };
    for (const Case& c : cases) EXPECT_EQ(gfx.wrap_text(1, 20, c.text, c.width), c.lines) << c.text;
    // Lines break where the next word would pass the width.
    double one = gfx.text_width(1, 20, "aaa bbb");
    EXPECT_EQ(gfx.wrap_text(1, 20, "aaa bbb ccc", one + 1), (std::vector<std::string>{"aaa bbb", "ccc"}));
}

TEST_F(GfxTest, FitShrinksToTheLegibleSizeThenCuts) {
    gfx.scale = 1.0;  // legible size 14
    const std::string text = "Fitting text";
    const std::uint32_t white = lv::rgba(0xFFFFFF, 255);
    // Fits at its size: drawn unchanged.
    EXPECT_EQ(gfx.draw_text_fit(1, 20, 10, 10, 1000, text, white), gfx.text_width(1, 20, text));
    // Fits only at 16 when asked for 20: drawn at 16, 2 pixels lower.
    const double w16 = gfx.text_width(1, 16, text);
    ASSERT_GT(gfx.text_width(1, 17, text), w16);
    canvas.clear(0, 0, 0);
    EXPECT_EQ(gfx.draw_text_fit(1, 20, 10, 50, w16, text, white), w16);
    auto shrunk = canvas.ink_box(0);
    canvas.clear(0, 0, 0);
    gfx.draw_text(1, 16, 10, 52, text, white);
    EXPECT_EQ(canvas.ink_box(0), shrunk);
    struct Case {
        double size, width, least;
        double got_size;
        std::string got;
    } cases[] = {
        // Not even at the legible size: cut there, ending in "...".
        {20, gfx.text_width(1, 14, "Fit..."), 0, 14, "Fit..."},
        // A caller's larger least size cuts sooner.
        {20, w16, 18, 18, "Fitting t..."},
        // Text asked for below the legible size is only cut, never shrunk; one byte stays.
        {10, 0, 0, 10, "F..."},
    };
    for (const Case& c : cases) {
        const lv::FittedText f = gfx.fit_text(1, c.size, c.width, text, 0, c.least);
        EXPECT_EQ(f.size, c.got_size) << c.got;
        EXPECT_EQ(f.text, c.got);
        EXPECT_TRUE(f.cut) << c.got;
        if (c.width > 0) {
            EXPECT_LE(gfx.text_width(1, f.size, f.text), c.width) << c.got;
        }
    }
    EXPECT_EQ(gfx.draw_text_fit(1, 20, 10, 10, gfx.text_width(1, 14, "Fit..."), text, white),
              gfx.text_width(1, 14, "Fit..."));
}

TEST_F(GfxTest, ButtonHints) {
    lv::Theme t = lv::effective_theme({lv::Theme("x", "X", 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 0, 0, "grid")}, "x", "");
    const double c = 20;
    // A pad letter is a round button: the corner of its box stays empty.
    double used = gfx.draw_button_hint(10, 10, c, "A", "Select", t, true);
    EXPECT_NEAR(used, 1.25 * c + 0.35 * c + gfx.text_width(1, c, "Select") + c, 1e-9);
    EXPECT_EQ(canvas.at(10, 10), 0u);
    EXPECT_GT(canvas.channel(int(10 + 0.62 * c), int(10 + 1.1 * c), 8), 150);  // green of "A"
    // "LB/RB" from a pad is a key cap whose width follows the label.
    canvas.clear(0, 0, 0);
    double kw = std::max(0.7 * c + gfx.text_width(1, 0.8 * c, "LB/RB"), 1.25 * c);
    used = gfx.draw_button_hint(10, 100, c, "LB/RB", "Next", t, true);
    EXPECT_NEAR(used, kw + 0.35 * c + gfx.text_width(1, c, "Next") + c, 1e-9);
    EXPECT_GT(canvas.channel(13, 112, 16), 150);  // the cap's left side is filled
    EXPECT_EQ(canvas.at(int(10 + kw + 2), 112), 0u);
}

TEST_F(GfxTest, AtlasCacheStaysBoundedAcrossWindowSizes) {
    // Resizing through hundreds of sizes: every scale makes its own pixel sizes.
    std::size_t frame_bytes = 0;
    for (int step = 0; step < 300; ++step) {
        gfx.begin_frame();  // one frame per size
        const double s = 0.5 + step * 0.005;
        std::size_t this_frame = 0;
        for (double base : {9.0, 14.0, 20.0, 24.0, 30.0, 46.0}) {
            gfx.draw_text(1, base * s, 0, 0, "Ag", 0xFFFFFFFFu);
            this_frame += gfx.font_atlas(1, lv::text_px(base * s)).bytes;
        }
        frame_bytes = std::max(frame_bytes, this_frame);
        ASSERT_LE(gfx.atlas_bytes(), gfx.atlas_budget + this_frame) << step;
    }
    EXPECT_LT(frame_bytes, gfx.atlas_budget);
    // An evicted size comes back on demand and still draws.
    canvas.clear(0, 0, 0);
    gfx.draw_text(1, 20, 10, 10, "Back", lv::rgba(0xFFFFFF, 255));
    EXPECT_NE(canvas.ink_box(0)[0], -1);
}

TEST_F(GfxTest, OneFramesAtlasesAreNeverEvictedWithinIt) {
    gfx.atlas_budget = 1;  // smaller than any atlas
    gfx.begin_frame();
    const FontAtlas& a30 = gfx.font_atlas(1, 30);
    SDL_Texture* tex = a30.texture;
    std::size_t held = a30.bytes;
    held += gfx.font_atlas(1, 31).bytes;
    gfx.update_scale();  // as drawing does again: still the same frame
    SDL_Texture* tex32 = gfx.font_atlas(0, 32).texture;
    held += gfx.font_atlas(0, 32).bytes;
    // Each of the frame's atlases is still held, as made, over the budget.
    EXPECT_EQ(gfx.atlas_bytes(), held);
    EXPECT_EQ(gfx.font_atlas(1, 30).texture, tex);
    EXPECT_EQ(gfx.font_atlas(0, 32).texture, tex32);
    EXPECT_EQ(gfx.atlas_bytes(), held) << "none made again";
    gfx.begin_frame();  // next frame: the old ones may go
    const std::size_t now = gfx.font_atlas(1, 40).bytes;
    EXPECT_EQ(gfx.atlas_bytes(), now) << "the last frame's atlases gave way to the new one";
}

// The one cache kind behind atlases, ramps, masks, fans, tints and cached lines.
TEST(GfxCache, DropsTheLeastRecentlyUsedButNeverThisFramesOwn) {
    lv::UseClock clock;
    static std::vector<int> dropped;
    dropped.clear();
    lv::LruCache<int, int> cache(clock, [](int& v) { dropped.push_back(v); });
    for (int k = 1; k <= 3; ++k) cache.insert(k, 10 * k, 100);
    ++clock.frame;
    ASSERT_NE(cache.find(1), nullptr);  // used again: 2 is now the oldest
    EXPECT_TRUE(cache.make_room(150, 300));
    EXPECT_EQ(dropped, (std::vector<int>{20, 30}));
    EXPECT_EQ(cache.bytes(), 100u);
    // Only this frame's entry is left: no room is made by dropping it.
    EXPECT_FALSE(cache.make_room(250, 300));
    EXPECT_EQ(cache.size(), 1u);
    ++clock.frame;
    EXPECT_TRUE(cache.make_room(250, 300));
    EXPECT_TRUE(cache.empty());
    cache.insert(4, 40, 7);
    cache.clear();
    EXPECT_EQ(dropped.back(), 40);
    EXPECT_EQ(cache.bytes(), 0u);
}

}  // namespace
