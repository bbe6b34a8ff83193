// Translated against interpreted on the same synthetic program, each way
// timed in one run and reported as a ratio: the main processor alone, and
// whole board frames; the busy-board program translated in times real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "board/board.h"
#include "board/byte_order.h"
#include "board/memory.h"
#include "board/runtime.h"
#include "tests/common/board_boot.h"

extern const unsigned char tr_bench_mix_bin[];
extern const std::size_t tr_bench_mix_bin_size;
extern const unsigned char tr_bench_busy_bin[];
extern const std::size_t tr_bench_busy_bin_size;
extern page_fn bench_mix_page_table[PAGE_COUNT];
extern page_fn bench_busy_page_table[PAGE_COUNT];

namespace {

constexpr int FRAMES = 30;

// Seconds for FRAMES frames from power-on.
double time_frames(const unsigned char* bin, std::size_t size, page_fn* table) {
    boot_program(bin, size, table);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < FRAMES; ++i) board_run_frame(0);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

// Seconds for `slices` slices of 4096 cycles of the main processor alone,
// run as the dispatcher runs them (no frames, no devices).
double time_cpu(const unsigned char* bin, std::size_t size, page_fn* table, int slices) {
    boot_program(bin, size, table);
    std::uint32_t pc = cpu_context.pc & PC_MASK;
    main_cycles = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < slices; ++s) {
        main_cycle_budget = main_cycles + 4096;
        for (;;) {
            std::uint32_t r = dispatch_page(table ? table : empty_page_table, pc);
            pc = r & PC_MASK;
            if ((r & PC_CHECKPOINT) && main_cycles >= main_cycle_budget) break;
        }
    }
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

// The main processor's share only: what translation speeds up.
void cpu_ratio(benchmark::State& state, const unsigned char* bin, std::size_t size, page_fn* table) {
    constexpr int SLICES = 2000;
    double interpreted = 0, translated = 0;
    for (auto _ : state) {
        interpreted += time_cpu(bin, size, nullptr, SLICES);
        translated += time_cpu(bin, size, table, SLICES);
    }
    dispatch_install_table(nullptr);
    const double cycles = double(state.iterations()) * SLICES * 4096;
    state.counters["interpreted_Mcycles_per_s"] = cycles / interpreted / 1e6;
    state.counters["translated_Mcycles_per_s"] = cycles / translated / 1e6;
    state.counters["speedup"] = interpreted / translated;
}

void BM_MixCpuTranslatedVsInterpreted(benchmark::State& state) {
    cpu_ratio(state, tr_bench_mix_bin, tr_bench_mix_bin_size, bench_mix_page_table);
}
BENCHMARK(BM_MixCpuTranslatedVsInterpreted)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Its inner loop is a bitwise CRC: a shift, then a branch over one
// instruction that the data sends either way.
void BM_BusyCpuTranslatedVsInterpreted(benchmark::State& state) {
    cpu_ratio(state, tr_bench_busy_bin, tr_bench_busy_bin_size, bench_busy_page_table);
}
BENCHMARK(BM_BusyCpuTranslatedVsInterpreted)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Whole frames: the display and the sound board cost the same either way.
void ratio(benchmark::State& state, const unsigned char* bin, std::size_t size, page_fn* table) {
    double interpreted = 0, translated = 0;
    for (auto _ : state) {
        interpreted += time_frames(bin, size, nullptr);
        translated += time_frames(bin, size, table);
    }
    dispatch_install_table(nullptr);
    const double frames = double(state.iterations()) * FRAMES;
    state.counters["interpreted_x_real_time"] = frames / interpreted / BOARD_FRAME_RATE;
    state.counters["translated_x_real_time"] = frames / translated / BOARD_FRAME_RATE;
    state.counters["speedup"] = interpreted / translated;
}

void BM_MixTranslatedVsInterpreted(benchmark::State& state) {
    ratio(state, tr_bench_mix_bin, tr_bench_mix_bin_size, bench_mix_page_table);
    // Work done, so a broken translation cannot look fast.
    state.counters["rounds_per_frame"] = double(be32(&main_ram[0x204])) / FRAMES;
}
BENCHMARK(BM_MixTranslatedVsInterpreted)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BusyBoardTranslatedVsInterpreted(benchmark::State& state) {
    ratio(state, tr_bench_busy_bin, tr_bench_busy_bin_size, bench_busy_page_table);
}
BENCHMARK(BM_BusyBoardTranslatedVsInterpreted)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
