// 68000 sound programs on the real interpreter: the DUART's timer and
// counter modes, measured by the times the processor takes its level-6
// interrupts, and busy sound that the program drives itself.
#include <cstring>

#include "board/byte_order.h"
#include "tests/sound/cpu_harness.h"
#include "tests/sound/sound_fixture.h"

extern const unsigned char sound_duart_timer_bin[];
extern const std::size_t sound_duart_timer_bin_size;
extern const unsigned char sound_duart_counter_bin[];
extern const std::size_t sound_duart_counter_bin_size;
extern const unsigned char sound_voices_busy_bin[];
extern const std::size_t sound_voices_busy_bin_size;

namespace {

class SoundProgram : public SoundFixture {
protected:
    void start(const unsigned char* bin, std::size_t size, std::uint8_t acr, std::uint16_t preload) {
        harness_init();
        std::fill(program.begin(), program.end(), 0);
        std::memcpy(program.data(), bin, size);
        load();
        sound_ram[0x3000] = acr;
        sound_ram[0x3001] = static_cast<std::uint8_t>(preload >> 8);
        sound_ram[0x3002] = static_cast<std::uint8_t>(preload);
        sound_reset_line(0);
    }

    static std::uint32_t count() {
        return std::uint32_t(sound_ram[0x2000]) << 24 | sound_ram[0x2001] << 16 | sound_ram[0x2002] << 8 |
               sound_ram[0x2003];
    }

    static std::vector<std::int64_t> level6() {
        std::vector<std::int64_t> t;
        for (const HarnessAck& a : harness_acks)
            if (a.level == 6) t.push_back(a.time);
        return t;
    }
};

struct ProgramCase {
    const char* name;
    bool counter;
    std::uint8_t acr;
    std::uint16_t preload;
    int frames;
    std::int64_t first;  // sound time of the first interrupt
    std::int64_t period;
    std::int64_t slack;
    // A timer started inside a slice does not cut that slice, so an expiry
    // due before the slice ends is served at its end: the first interrupts
    // can come up to a slice late and are left out of the period check.
    std::int64_t first_late;
    std::size_t settle;
};

class SoundDuartProgram : public SoundProgram, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(SoundDuartProgram, LevelSixInterruptPeriod) {
    const ProgramCase& c = GetParam();
    if (c.counter)
        start(sound_duart_counter_bin, sound_duart_counter_bin_size, c.acr, c.preload);
    else
        start(sound_duart_timer_bin, sound_duart_timer_bin_size, c.acr, c.preload);
    run_frames(c.frames);
    const auto t = level6();
    const std::int64_t total = std::int64_t(c.frames) * 258519;
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(count(), t.size()) << "every interrupt reached the handler";
    // The program's start-up runs before the timer is started: a few
    // hundred cycles at most.
    EXPECT_GE(t[0], c.first);
    EXPECT_LE(t[0], c.first + 400 + c.first_late);
    for (std::size_t i = 1 + c.settle; i < t.size(); ++i) {
        ASSERT_GE(t[i] - t[i - 1], c.period - c.slack) << "interrupt " << i;
        ASSERT_LE(t[i] - t[i - 1], c.period + c.slack) << "interrupt " << i;
    }
    const double expected = double(total - t[0]) / double(c.period) + 1;
    EXPECT_NEAR(double(t.size()), expected, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundDuartProgram,
                         ::testing::Values(
                             // timer mode: a full square wave per interrupt, 2 * R(preload * clock / clk)
                             ProgramCase{"timer_4mhz", false, 0x60, 1000, 10, 7620, 7620, 0, 0, 0},
                             ProgramCase{"timer_250khz", false, 0x70, 100, 10, 12190, 12190, 0, 0, 0},
                             // 50 ticks: 190 cycles per half, still longer than the handler
                             ProgramCase{"timer_short", false, 0x60, 50, 2, 380, 380, 0, 2048, 2},
                             // counter mode: 65536 ticks per expiry whatever the preload
                             // counter mode: 65536 ticks per expiry whatever the preload. The poll
                             // unmasks in the middle of a slice, and the interpreter acts on a new
                             // level at its next run, so each interrupt may wait up to a slice.
                             ProgramCase{"counter_4mhz", true, 0x00, 1000, 30, 3810, 249657, 2100, 2048, 0},
                             ProgramCase{"counter_4mhz_preload0", true, 0x00, 0, 30, 4, 249657, 2100, 4096, 1},
                             ProgramCase{"counter_250khz", true, 0x30, 100, 60, 6095, 3994513, 2100, 2048, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundProgram, HeldInResetTheProgramDoesNotRun) {
    start(sound_duart_timer_bin, sound_duart_timer_bin_size, 0x60, 1000);
    sound_reset_line(1);
    run_frames(3);
    EXPECT_TRUE(level6().empty());
    EXPECT_EQ(count(), 0u);
    EXPECT_GT(audio_ring.count, 0) << "the chip still plays while held";
    sound_reset_line(0);  // restarts from the vectors in RAM
    run_frames(1);
    EXPECT_NEAR(double(count()), 258519.0 / 7620, 1.0);
}

// Register writes and reads in the middle of slices, at the times the
// interrupt handler makes them: every sample of the output and the chip's
// state, frame by frame, against digests of a known-good build.
TEST_F(SoundProgram, BusySoundFrameByFrame) {
    for (std::uint32_t w = 0; w < samples.size() / 2; ++w)
        put_sample(w, static_cast<std::int16_t>((w * 2654435761u) >> 14 ^ w << 4));
    start(sound_voices_busy_bin, sound_voices_busy_bin_size, 0, 0);
    static const std::uint64_t expect[] = {0x7e819ea4f9976296, 0xcdbd470813585f8c, 0x4606c535347bf65a,
                                           0xdcae261f3ee2bf11, 0x9dba56f8fde63190, 0x28067a334fc6a495,
                                           0x1f5aab2c1a9f6ce6, 0xf71e9325b91e42cb};
    std::vector<std::uint64_t> got;
    for (int f = 0; f < 8; ++f) {
        run_frames(1);
        got.push_back(frame_digest());
    }
    EXPECT_GT(be16(sound_ram + 0x2000), 200u) << "the handler ran";
    const std::uint64_t log = fnv(FNV_BASIS, sound_ram + 0x2100, 512);  // the handler's register reads
    EXPECT_EQ(log, 0x16af44c361c409e7u) << std::hex << log;
    for (std::size_t f = 0; f < got.size(); ++f)
        EXPECT_EQ(got[f], expect[f]) << "frame " << f << ": 0x" << std::hex << got[f];
}

}  // namespace
