// One emulated frame of the sound board: all 32 voices playing, the DUART
// timer interrupting and the sound processor never idle; and the voices
// alone with few of them active.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/runtime.h"
#include "board/sound/es5505.h"
#include "board/sound/sound.h"

extern const unsigned char sound_busy_bin[];
extern const std::size_t sound_busy_bin_size;

static void init_interpreter() { core_init_once(); }

namespace {

constexpr double FRAME_SECONDS = 1.0 / BOARD_FRAME_RATE;

void sound_frame() {
    static std::int16_t drain[2 * 8192];
    sound_catch_up(CYCLES_PER_FRAME);
    sound_frame_advance();
    while (audio_read(drain, 8192) > 0) {}
}

// The sound board with the busy program past its start, every voice playing.
void start_board() {
    static std::vector<std::uint8_t> program(0x80000, 0);
    static std::vector<std::uint8_t> samples(0x800000, 0);
    std::memcpy(program.data(), sound_busy_bin, sound_busy_bin_size);
    for (std::size_t w = 0; w < samples.size() / 2; ++w) {
        const auto v = static_cast<std::uint16_t>((w * 2654435761u) >> 13);
        samples[2 * w] = static_cast<std::uint8_t>(v >> 8);
        samples[2 * w + 1] = static_cast<std::uint8_t>(v);
    }
    init_interpreter();
    sound_set_roms(program.data(), program.size(), samples.data(), samples.size());
    sound_reset();
    sound_reset_line(0);
    for (int i = 0; i < 10; ++i)  // let the program start every voice
        sound_frame();
}

void measure_frames(benchmark::State& state) {
    int playing = 0;  // of the active voices
    for (int n = 0; n <= es5505.es5505_active; ++n) playing += (es5505.es5505_voices.control[n] & 3) == 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        sound_frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double per_frame = seconds / double(state.iterations());
    state.counters["voices"] = playing;
    state.counters["us_per_frame"] = per_frame * 1e6;
    state.counters["pct_of_frame"] = 100.0 * per_frame / FRAME_SECONDS;
}

// state.range(0): 1 runs the sound processor, 0 holds it in reset so that
// only the voices, mixer and resampler are measured.
void BM_SoundFrame(benchmark::State& state) {
    start_board();
    if (state.range(0) == 0) sound_reset_line(1);
    measure_frames(state);
}

BENCHMARK(BM_SoundFrame)->Arg(1)->Arg(0)->ArgName("cpu")->Unit(benchmark::kMicrosecond);

// state.range(0) voices active, the sound processor held in reset: fewer
// voices make the chip sample more often, 32 times with one.
void BM_SoundFrameFewVoices(benchmark::State& state) {
    start_board();
    sound_reset_line(1);
    es5505.es5505_active = static_cast<std::uint8_t>(state.range(0) - 1);
    measure_frames(state);
}

BENCHMARK(BM_SoundFrameFewVoices)->Arg(1)->Arg(8)->ArgName("voices")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
