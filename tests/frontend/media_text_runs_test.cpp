// Cached text lines: one copy of a line's picture gives every pixel its glyph copies give.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/frontend/media_fixture.h"

namespace {

using media_test::Canvas;

// A background with every shade, so a blend that differs shows.
void paint_background(SDL_Renderer* r, int w, int h) {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    for (int i = 0; i < w + h; i += 2) {
        SDL_SetRenderDrawColor(r, Uint8(i * 5), Uint8(i * 11 + 60), Uint8(255 - i * 3), Uint8(i * 7));
        SDL_RenderDrawLine(r, i, 0, i - h, h);
        SDL_RenderDrawLine(r, i + 1, 0, i + 1 - h, h);
    }
}

// Every byte of every pixel set, a window's unused top byte too, so a blend that
// drops or keeps it otherwise shows.
void paint_noise(SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + std::size_t(y) * s->pitch);
        for (int x = 0; x < s->w; ++x) row[x] = std::uint32_t(x * 2654435761u ^ y * 40503u) * 0x9E3779B1u;
    }
}

// Pixels that differ between the two pictures, alpha included.
int differing(SDL_Surface* a, SDL_Surface* b) {
    int off = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* ra = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(a->pixels) +
                                                                std::size_t(y) * a->pitch);
        const auto* rb = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(b->pixels) +
                                                                std::size_t(y) * b->pitch);
        for (int x = 0; x < a->w; ++x) off += ra[x] != rb[x];
    }
    return off;
}

struct Line {
    int font;
    double size, x, y;
    std::string text;
    double spacing;
    std::uint32_t colour;
    int align;
};

// What the direct side draws a line with.
enum class Direct { glyph_copies, renderer_blend };

struct Pair {
    explicit Pair(std::uint32_t format, Direct how = Direct::glyph_copies)
        : cached(W, H, format), direct(W, H, format) {
        // Told their surfaces, as a window's renderer is, so the CPU blends in place.
        on.init(cached.renderer, cached.surface);
        off.init(direct.renderer, direct.surface);
        if (how == Direct::glyph_copies)
            off.text_runs = false;
        else
            off.cpu_text = false;
        for (lv::Gfx* g : {&on, &off}) g->begin_frame();
    }
    ~Pair() {
        on.release();
        off.release();
    }
    // Draws the line twice on each side (the second time from the cache) and counts the pixels that differ.
    int draw(const Line& l, const SDL_Rect* clip, SDL_Texture* const* targets = nullptr) {
        for (lv::Gfx* g : {&on, &off}) g->begin_frame();  // a frame each, so old lines may go
        for (int side = 0; side < 2; ++side) {
            Canvas& c = side == 0 ? cached : direct;
            lv::Gfx& g = side == 0 ? on : off;
            if (targets) SDL_SetRenderTarget(c.renderer, targets[side]);
            if (noise)
                paint_noise(c.surface);
            else
                paint_background(c.renderer, W, H);
            SDL_RenderSetClipRect(c.renderer, clip);
            for (int k = 0; k < 2; ++k) g.draw_text(l.font, l.size, l.x, l.y, l.text, l.colour, l.align, l.spacing);
            SDL_RenderSetClipRect(c.renderer, nullptr);
            SDL_RenderFlush(c.renderer);
        }
        if (!targets) return differing(cached.surface, direct.surface);
        std::vector<std::uint32_t> a(std::size_t(W) * H), b(a.size());
        SDL_RenderReadPixels(cached.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, a.data(), W * 4);
        SDL_RenderReadPixels(direct.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, b.data(), W * 4);
        for (Canvas* c : {&cached, &direct}) SDL_SetRenderTarget(c->renderer, nullptr);
        int n = 0;
        for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    }
    static constexpr int W = 520, H = 150;
    bool noise = false;  // a background of every byte value, top bytes included
    Canvas cached, direct;
    lv::Gfx on, off;
};

std::string all_glyphs() {
    std::string s;
    for (int c = 32; c < 127; ++c) s += char(c);
    return s + "\xC3\xA9\t";  // bytes past ASCII draw as "?"
}

TEST(TextRuns, CachedLinesKeepEveryPixelOfTheGlyphCopies) {
    // Both fonts at many sizes, fractional and off-window positions, glyphs that touch
    // ("fj", "ff", "AV"), spacing that makes them overlap, clips through glyphs, colours
    // of every alpha, on windows with and without alpha.
    media_test::sdl_up();
    const std::vector<std::string> texts = {"fj ff fi ffl", "AVAWAY Type Wolf", "Hello, World!", "ij", "W", "  ",
                                            "|/\\|",        all_glyphs(),       "READY"};
    const double sizes[] = {5, 6.4, 9.3, 11, 14, 17.5, 22.5, 24, 31.7, 46};
    const double fractions[] = {0, 0.25, 0.5, 0.4999, 0.999, 1.0 / 3, 0.75, 0.0625};
    const double spacings[] = {0, 1, 1.5, 2.67, -1, -3.3};
    const std::uint32_t colours[] = {0xFFFFFFFFu, 0x80FF8040u, 0x01FFFFFFu, 0x00FFFFFFu,
                                     0xFE102030u, 0xFF000000u, 0x33FFFFFFu};
    for (std::uint32_t format : {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)}) {
        Pair p(format);
        std::uint32_t seed = 11;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % std::uint32_t(n));
        };
        int cached = 0, overlapping = 0, overlapping_cached = 0, clipped_cached = 0;
        const int cases = 1000;
        for (int k = 0; k < cases; ++k) {
            Line l;
            l.font = next(2);
            l.size = sizes[next(10)];
            l.text = texts[std::size_t(next(int(texts.size())))];
            l.spacing = spacings[next(6)];
            l.colour = colours[next(7)];
            l.align = next(3);
            // The line's box mostly inside, some across the window's edges.
            const int w = int(p.off.text_width(l.font, l.size, l.text, l.spacing)), h = int(l.size);
            const int where = next(8);
            const int left = where == 0 ? -w / 2 : where == 1 ? Pair::W - w / 2 : next(std::max(1, Pair::W - w));
            const int top = where == 2 ? -h / 2 : where == 3 ? Pair::H - h / 2 : next(std::max(1, Pair::H - h));
            l.x = left + (l.align == 1 ? w / 2 : l.align == 2 ? w : 0) + fractions[next(8)];
            l.y = top + fractions[next(8)];
            // Clips with edges through the line, or holding it whole.
            const bool clip = next(3) == 0;
            SDL_Rect c{left + next(w + 1) - 2, top + next(h + 1) - 2, 1 + next(w + 4), 1 + next(h + 4)};
            if (next(4) == 0) c = SDL_Rect{left - 3, top - 3, w + 6, h + 8};
            const std::uint64_t before = p.on.text_runs_drawn();
            ASSERT_EQ(p.draw(l, clip ? &c : nullptr), 0)
                << "font " << l.font << " size " << l.size << " at " << l.x << ", " << l.y << " \"" << l.text
                << "\" spacing " << l.spacing << " colour " << std::hex << l.colour << std::dec << " align " << l.align
                << (clip ? " clipped" : "") << " format " << format;
            const bool from_cache = p.on.text_runs_drawn() > before;
            cached += from_cache;
            clipped_cached += clip && from_cache;
            if (l.spacing < 0 && l.text.size() > 1) {
                ++overlapping;
                overlapping_cached += from_cache;
            }
        }
        // The cache did most of the drawing, overlapping glyphs (in layers) and clips included.
        EXPECT_GT(cached, cases * 3 / 5) << format;
        EXPECT_GT(overlapping_cached, overlapping / 2) << format;
        EXPECT_GT(clipped_cached, cases / 10) << format;
        EXPECT_LE(p.on.text_run_bytes(), p.on.text_run_budget);
    }
}

TEST(TextRuns, CachedLinesOnARenderTargetAndAtEveryFraction) {
    // A texture target (the layer's paint draws text so), and one line moved by every
    // sixteenth of a pixel and by whole pixels: each of its pictures is exact.
    media_test::sdl_up();
    Pair p(SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* targets[2];
    for (int side = 0; side < 2; ++side)
        targets[side] = SDL_CreateTexture(side == 0 ? p.cached.renderer : p.direct.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_TARGET, Pair::W, Pair::H);
    ASSERT_TRUE(targets[0] && targets[1]);
    for (int font : {0, 1})
        for (int i = 0; i < 48; ++i) {
            const Line l{font,
                         20 + i % 3 * 3.3,
                         10 + i / 16 * 7 + (i % 16) / 16.0,
                         20 + (i % 16) / 16.0 - i / 16,
                         "Office jiffy Waffle",
                         i % 2 * 0.75,
                         0xC0E0A060u,
                         0};
            ASSERT_EQ(p.draw(l, nullptr, i % 2 ? targets : nullptr), 0) << font << " " << i;
        }
    for (SDL_Texture* t : targets) SDL_DestroyTexture(t);
}

TEST(TextRuns, CpuBlendedLinesMatchTheRenderersCopies) {
    // The cached lines blended on the CPU against the renderer's copies of the same
    // pieces: colours of alpha 0, 1, 128, 254 and 255, white (blended otherwise) and
    // off-white, both fonts, lines across each window edge and far outside, clips
    // cutting them, over a background of every byte value.
    media_test::sdl_up();
    const std::string texts[] = {"Hello, World!", "fj ff AVAWAY |/\\|", all_glyphs()};
    const double sizes[] = {6.4, 11, 17.5, 24, 46};
    const std::uint32_t colours[] = {0xFFFFFFFFu, 0xFEFFFFFFu, 0x80FF8040u, 0x01FFFFFFu, 0x00FFFFFFu,
                                     0x00102030u, 0xFF102030u, 0xFF000000u, 0x01E0A060u, 0xFFFFFFFEu};
    for (std::uint32_t format : {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)}) {
        Pair p(format, Direct::renderer_blend);
        p.noise = true;
        int i = 0, cuts = 0;
        for (std::uint32_t colour : colours)
            for (int where = 0; where < 8; ++where)
                for (int clip = 0; clip < 5; ++clip, ++i) {
                    Line l{i % 2, sizes[i / 2 % 5], 0, 0, texts[std::size_t(i / 10 % 3)], i % 3 == 0 ? 1.5 : 0, colour,
                           0};
                    const int w = int(p.off.text_width(l.font, l.size, l.text, l.spacing)), h = int(l.size);
                    const double at[8][2] = {{10.25, 20.5},       {0.999, 0.4999},
                                             {-w / 2.0, 40.75},   {Pair::W - w / 2.0 + 0.5, 60},
                                             {30.0625, -h / 2.0}, {50, Pair::H - h / 2.0 + 0.25},
                                             {-5000.5, 30},       {Pair::W + 10.5, 30}};
                    l.x = at[where][0];
                    l.y = at[where][1];
                    const int x = int(l.x), y = int(l.y);
                    const SDL_Rect clips[5] = {{0, 0, Pair::W, Pair::H},
                                               {x + w / 3, y + h / 4, w / 3 + 1, h / 2 + 1},
                                               {x + w / 2, y + h / 2, 1, 1},
                                               {x - 2, y - 2, w + 4, h + 4},
                                               {x - 40, y - 40, 30, 30}};
                    const std::uint64_t before = p.on.text_runs_blended();
                    ASSERT_EQ(p.draw(l, &clips[clip]), 0)
                        << "font " << l.font << " size " << l.size << " at " << l.x << ", " << l.y << " \"" << l.text
                        << "\" colour " << std::hex << colour << std::dec << " clip " << clip << " format " << format;
                    cuts += clip == 1 && p.on.text_runs_blended() > before;
                }
        // The CPU did the drawing, clipped lines included; the other side never.
        EXPECT_GT(p.on.text_runs_blended(), std::uint64_t(i / 3)) << format;
        EXPECT_GT(cuts, 20) << format;
        EXPECT_EQ(p.off.text_runs_blended(), 0u);
        EXPECT_GT(p.off.text_runs_drawn(), std::uint64_t(i / 3));
    }
}

TEST(TextRuns, BudgetEvictsOldLinesAndReleaseFreesThem) {
    media_test::sdl_up();
    Pair p(SDL_PIXELFORMAT_ARGB8888);
    p.on.text_run_budget = 64 * 1024;
    for (int frame = 0; frame < 12; ++frame) {
        for (lv::Gfx* g : {&p.on, &p.off}) g->begin_frame();
        // A line of its own each frame, and one every frame.
        const Line lines[] = {{1, 30, 12.5, 10, "Frame " + std::to_string(frame) + " of many", 0, 0xFFFFFFFFu, 0},
                              {1, 24, 40.25, 60, "Always here", 0, 0xFFFFFFFFu, 0}};
        for (const Line& l : lines) ASSERT_EQ(p.draw(l, nullptr), 0) << frame;
        ASSERT_LE(p.on.text_run_bytes(), p.on.text_run_budget) << frame;
    }
    EXPECT_GT(p.on.text_run_bytes(), 0u);
    // Lines larger than the whole budget are drawn glyph by glyph.
    p.on.text_run_budget = 100;
    const std::uint64_t drawn = p.on.text_runs_drawn();
    ASSERT_EQ(p.draw({1, 40, 5, 50, "Too large to keep", 0, 0xFFFFFFFFu, 0}, nullptr), 0);
    EXPECT_EQ(p.on.text_runs_drawn(), drawn);
    p.on.drop_layer();  // the renderer's targets were lost
    EXPECT_EQ(p.on.text_run_bytes(), 0u);
    p.on.text_run_budget = 1 << 20;
    ASSERT_EQ(p.draw({1, 24, 40.25, 60, "Always here", 0, 0xFFFFFFFFu, 0}, nullptr), 0);
    EXPECT_GT(p.on.text_run_bytes(), 0u);
    p.on.release();
    EXPECT_EQ(p.on.text_run_bytes(), 0u);
}

TEST(TextRuns, TextThatChangesEveryFrameHoldsOnlyTheRecentFrames) {
    // A score that changes every frame, drawn twice in it (a shadow and the text, so it
    // is built each frame), a clock that changes every 30 frames and a caption drawn
    // every frame, for three idle windows: the cache holds what the last window drew,
    // far below its budget, and when the changing lines stop only the caption stays.
    media_test::sdl_up();
    Canvas canvas(400, 120);
    lv::Gfx gfx;
    gfx.init(canvas.renderer, canvas.surface);
    const std::uint64_t idle = gfx.text_run_idle_frames, clock_frames = 30;
    const std::string caption = "PLAY TIME";
    auto draw_caption = [&] { gfx.draw_text(1, 18, 10, 5, caption, 0xFFFFFFFFu, 0, 0); };
    for (int k = 0; k < 2; ++k) {
        gfx.begin_frame();
        draw_caption();
    }
    const std::size_t caption_bytes = gfx.text_run_bytes();
    ASSERT_GT(caption_bytes, 0u);
    std::size_t largest_line = 0, most = 0;
    for (std::uint64_t frame = 0; frame < 3 * idle; ++frame) {
        gfx.begin_frame();
        const std::size_t before = gfx.text_run_bytes();
        draw_caption();
        const std::string score = "SCORE " + std::to_string(1000000 + frame * 37);
        for (int k = 0; k < 2; ++k) gfx.draw_text(1, 30, 10 + k, 30 + k, score, 0xFFFFFFFFu, 0, 0);
        gfx.draw_text(1, 30, 10, 75, "12:" + std::to_string(10 + frame / clock_frames), 0xFFFFFFFFu, 0, 0);
        // What this frame built: expiry runs when a frame begins, not while it draws.
        if (gfx.text_run_bytes() > before) largest_line = std::max(largest_line, gfx.text_run_bytes() - before);
        most = std::max(most, gfx.text_run_bytes());
    }
    ASSERT_GT(largest_line, 0u) << "the score is built each frame";
    // A line held now was drawn in the last window, so built at most a clock's time before it.
    EXPECT_LE(most, caption_bytes + (idle + clock_frames + 1) * largest_line)
        << "no more than one window of changing lines";
    EXPECT_LT(most, gfx.text_run_budget / 2);
    for (std::uint64_t frame = 0; frame <= idle; ++frame) {
        gfx.begin_frame();
        draw_caption();
    }
    EXPECT_EQ(gfx.text_run_bytes(), caption_bytes) << "the caption, drawn every frame, is all that is left";
    gfx.release();
}

}  // namespace
