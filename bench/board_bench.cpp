// Whole frames of a busy main-processor program (no STOP), run entirely
// in the interpreter: emulated frames per second and the multiple of the
// board's real frame rate.
#include <benchmark/benchmark.h>

#include <cstring>

#include "board/board.h"
#include "board/memory.h"
#include "board/runtime.h"
#include "tests/common/board_boot.h"

extern const unsigned char board_bench_busy_bin[];
extern const std::size_t board_bench_busy_bin_size;

namespace {

void BM_BoardBusyFrames(benchmark::State& state) {
    load_program(board_bench_busy_bin, board_bench_busy_bin_size);
    board_reset();
    for (auto _ : state) board_run_frame(0);
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_real_time"] =
        benchmark::Counter(double(state.iterations()) / BOARD_FRAME_RATE, benchmark::Counter::kIsRate);
    // Work done, so a broken program cannot look fast.
    std::uint32_t loops = std::uint32_t(main_ram[0x204]) << 24 | std::uint32_t(main_ram[0x205]) << 16 |
                          std::uint32_t(main_ram[0x206]) << 8 | main_ram[0x207];
    state.counters["loops_per_frame"] = double(loops) / double(frame_count ? frame_count : 1);
}
BENCHMARK(BM_BoardBusyFrames)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
