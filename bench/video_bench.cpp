// One frame of the display renderer with everything busy (four playfields,
// the text layer, line-RAM effects on every line, a full sprite list), and
// one with nothing to draw.
#include "board/board.h"
#include "board/memory.h"
#include "board/runtime.h"
#include "board/video/video.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr double kFrameMs = 1000.0 / BOARD_FRAME_RATE;

std::vector<std::uint8_t> bench_sprites(32768 * 256);
std::vector<std::uint8_t> bench_tiles(32768 * 256);
std::vector<std::uint32_t> bench_picture(PICTURE_WIDTH* PICTURE_HEIGHT);

void put16(std::uint8_t* m, unsigned at, unsigned v) {
    m[at] = std::uint8_t(v >> 8);
    m[at + 1] = std::uint8_t(v);
}

void line_set(int group, int b, int line, unsigned value) {
    static constexpr unsigned base[8] = {0x4000, 0x5000, 0x6000, 0x7000, 0x8000, 0xA000, 0xC000, 0xE000};
    const unsigned en = unsigned(group) * 0x200 + 2 * unsigned(line);
    put16(line_ram, en, (unsigned(line_ram[en]) << 8 | line_ram[en + 1]) | 1u << b);
    put16(line_ram, base[group] + 0x200 * unsigned(b) + 2 * unsigned(line), value);
}

void build_scene() {
    std::mt19937 rng(2001);
    // Graphics like drawn art: each tile an opaque blob of varying size on a
    // transparent ground, with 6-bit pens inside.
    for (auto* g : {&bench_sprites, &bench_tiles})
        for (std::size_t t = 0; t < g->size() / 256; ++t) {
            const int radius2 = 20 + int(rng() % 50);
            const unsigned base = rng() & 0x3F;
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 16; ++c) {
                    const int dr = 2 * r - 15, dc = 2 * c - 15;
                    const bool inside = dr * dr + dc * dc < 4 * radius2;
                    (*g)[t * 256 + std::size_t(r) * 16 + std::size_t(c)] =
                        inside ? std::uint8_t(((base + unsigned(r / 4 + c / 4)) & 0x3F) | 1) : 0;
                }
        }
    sprite_gfx = bench_sprites.data();
    tile_gfx = bench_tiles.data();
    sprite_tile_count = tile_count = 32768;

    for (unsigned i = 0; i < sizeof palette_ram; ++i) palette_ram[i] = std::uint8_t(rng());
    for (unsigned e = 0; e < 8 * 1024; ++e) {  // every tile entry of the eight blocks
        put16(playfield_ram, e * 4, rng() & 0xCDFF);
        put16(playfield_ram, e * 4 + 2, 1 + rng() % 32767);
    }
    for (unsigned e = 0; e < 64 * 64; ++e) put16(text_ram, e * 2, (rng() & 0xFF00) | (1 + rng() % 255));
    for (unsigned i = 0; i < sizeof char_ram; ++i) char_ram[i] = std::uint8_t(rng());
    for (unsigned i = 0; i < sizeof pivot_ram; ++i) pivot_ram[i] = std::uint8_t(rng());
    for (int k = 0; k < 4; ++k) {
        video_regs_a[k] = std::uint16_t(rng());
        video_regs_a[4 + k] = std::uint16_t(rng());
    }

    std::memset(line_ram, 0, sizeof line_ram);
    for (int g = 0; g < 256; ++g) {
        // Line Y offsets; windows 0 [150, 160) and 1 [50, 360), whose right edge
        // takes bit 8 from the playfield-3 section.
        line_set(0, 2, g, unsigned(g & 0x1FF) | 0x8000);
        line_set(0, 3, g, unsigned((g * 3) & 0x1FF));
        line_set(1, 0, g, 151 | 162u << 8);
        line_set(1, 1, g, 51 | 0x6Au << 8);
        for (int b = 0; b < 4; ++b) {
            line_set(4, b, g, unsigned((g * 7 + b * 16) & 0x3F) << 8 | 0x80);  // mild per-line zoom
            line_set(5, b, g, unsigned(b));
            line_set(6, b, g, unsigned(g * 4 + b));
            // Playfields 1 and 3 opaque, 2 and 4 blended; playfield 3 outside
            // window 0, playfield 4 inside window 1.
            const unsigned control =
                0x2000 | unsigned(b + 2) | (b & 1 ? 1u << 14 : 0) | (b == 2 ? 0x100u : 0) | (b == 3 ? 0x220u : 0);
            line_set(7, b, g, control);
        }
        line_set(2, 0, g, 0x00E7);         // sprite modes 3, 1, 2, 3
        line_set(2, 1, g, 0x4320);         // weights
        line_set(2, 2, g, 0x0C1 | 0x200);  // mosaic size 4 on playfield 1 and text
        line_set(2, 3, g, unsigned(g));    // backdrop
        line_set(3, 1, g, 0x2000 | 7);     // text on top
        line_set(3, 2, g, 0x200 | 0x5000);
        line_set(3, 3, g, 0x6453);
    }

    // 1024 sprites, a few zoomed, spread over the visible area.
    for (int j = 0; j < 1024; ++j) {
        const unsigned at = unsigned(j) * 16;
        put16(sprite_ram, at, 1 + rng() % 32767);
        put16(sprite_ram, at + 2, j % 8 == 0 ? 0x4040 : 0);
        put16(sprite_ram, at + 4, 30 + rng() % 340);
        put16(sprite_ram, at + 6, j == 0 ? 0x8000 : 10 + rng() % 250);
        put16(sprite_ram, at + 8, rng() & 0x03FF);
        put16(sprite_ram, at + 10, j == 0 ? 0x0300 : 0);  // control: extra planes 3
        put16(sprite_ram, at + 12, 0);
    }
    video_reset();
    video_render(bench_picture.data());  // the list of this scene is drawn from the next frame on
}

void BM_VideoRenderFullFrame(benchmark::State& state) {
    build_scene();
    std::int32_t sprites = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        sprites = video_render(bench_picture.data());
        benchmark::DoNotOptimize(bench_picture.data());
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["sprites"] = sprites;
    state.counters["ms_per_frame"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
    state.counters["pct_of_frame"] = benchmark::Counter(ms / kFrameMs * 100.0, benchmark::Counter::kAvgIterations);
}
// Nothing to draw: cleared memories, no sprites, only the backdrop.
void BM_VideoRenderEmptyFrame(benchmark::State& state) {
    board_clear_memories();
    video_reset();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        video_render(bench_picture.data());
        benchmark::DoNotOptimize(bench_picture.data());
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["ms_per_frame"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
    state.counters["pct_of_frame"] = benchmark::Counter(ms / kFrameMs * 100.0, benchmark::Counter::kAvgIterations);
}

// The minimum over repetitions is the figure least disturbed by other load.
double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(BM_VideoRenderFullFrame)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);
BENCHMARK(BM_VideoRenderEmptyFrame)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

}  // namespace

BENCHMARK_MAIN();
