// DUART timer and counter against the sound time base. The stand-in
// interpreter idles through each slice and logs the interrupt level, so the
// times of the level-6 requests can be checked to the cycle.
#include <cstdint>

#include "board/sound/duart.h"
#include "tests/sound/sound_fixture.h"
#include "tests/sound/stub_cpu.h"

namespace {

class Duart68681 : public SoundFixture {
protected:
    void SetUp() override {
        stub_cpu_prepare();
        load();
        sound_reset_line(0);
        stub_irq_log.clear();
    }

    static void duart_reg(int n, std::uint32_t v) { snd_write16(0x280000 + 2 * n, v); }
    static std::uint32_t duart_get(int n) { return snd_read16(0x280000 + 2 * n); }

    // Times at which the level-6 request was (re)asserted.
    static std::vector<std::int64_t> level6_times() {
        std::vector<std::int64_t> t;
        for (const StubIrq& e : stub_irq_log)
            if (e.level == 6) t.push_back(e.time);
        return t;
    }
};

struct TimerCase {
    const char* name;
    std::uint32_t acr;
    std::uint32_t preload;
    bool start_by_command;  // read of register 14, else the ACR write starts it
    std::int64_t first;     // sound time of the first interrupt
    std::int64_t period;
    int frames;
};

class DuartPeriod : public Duart68681, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(DuartPeriod, InterruptTimes) {
    const TimerCase& c = GetParam();
    duart_reg(6, c.preload >> 8);
    duart_reg(7, c.preload & 0xFF);
    duart_reg(5, 0x08);
    duart_reg(4, c.acr);
    if (c.start_by_command) duart_get(14);
    run_frames(c.frames);
    const auto t = level6_times();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0], c.first);
    for (std::size_t i = 1; i < t.size(); ++i) ASSERT_EQ(t[i] - t[i - 1], c.period) << "interrupt " << i;
    EXPECT_EQ(duart.duart_timer_running, 1);
}

// Timer mode: a square wave of `preload` ticks per half; the interrupt
// comes once per full wave. R(x) rounds preload * 15238090 / clk.
INSTANTIATE_TEST_SUITE_P(Sound, DuartPeriod,
                         ::testing::Values(
                             // 1000 ticks at 4 MHz: 3810.02 -> 3810 cycles per half
                             TimerCase{"timer_4mhz", 0x60, 1000, false, 7620, 7620, 2},
                             // 100 ticks at 250 kHz: 6095.24 -> 6095 per half
                             TimerCase{"timer_250khz", 0x70, 100, false, 12190, 12190, 2},
                             // preload 0 counts as 1: 3.81 -> 4 per half
                             TimerCase{"timer_preload0", 0x60, 0, true, 8, 8, 1},
                             // counter mode: the first expiry after the preload, then every 65536
                             // ticks whatever the preload
                             TimerCase{"counter_4mhz", 0x00, 1000, true, 3810, 249657, 4},
                             TimerCase{"counter_250khz", 0x30, 100, true, 6095, 3994513, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Duart68681, StopCommandInTimerModeClearsTheFlagButKeepsRunning) {
    duart_reg(7, 200);
    duart_reg(5, 0x08);
    duart_reg(4, 0x60);
    sound_catch_up(2000);  // past the first full wave (2 * 762 cycles)
    EXPECT_EQ(duart_get(5) & 0x08, 0x08u);
    EXPECT_EQ(stub_irq_log.back().level, 6);
    duart_get(15);
    EXPECT_EQ(duart_get(5) & 0x08, 0u);
    EXPECT_EQ(stub_irq_log.back().level, 0) << "interrupt dropped";
    EXPECT_EQ(duart.duart_timer_running, 1);
    const auto before = level6_times().size();
    sound_catch_up(4000);
    EXPECT_GT(level6_times().size(), before) << "still interrupting";
}

TEST_F(Duart68681, StopCommandInCounterModeStops) {
    duart_reg(7, 200);
    duart_reg(5, 0x08);
    duart_get(14);
    sound_catch_up(1000);
    ASSERT_EQ(level6_times().size(), 1u);
    duart_get(15);
    EXPECT_EQ(duart.duart_timer_running, 0);
    run_frames(2);
    EXPECT_EQ(level6_times().size(), 1u);
    EXPECT_EQ(duart_get(6), 0xFF00u) << "a stopped counter reads 0";
}

TEST_F(Duart68681, MaskedFlagRaisesNoInterruptAndClearingAcrStops) {
    duart_reg(7, 50);
    duart_reg(4, 0x60);
    run_frames(1);
    EXPECT_TRUE(level6_times().empty());
    EXPECT_EQ(duart_get(5) & 0x08, 0x08u);
    duart_reg(5, 0x08);  // unmasking a set flag interrupts at once
    EXPECT_EQ(stub_irq_log.back().level, 6);
    duart_reg(4, 0x00);
    EXPECT_EQ(duart.duart_timer_running, 0);
}

TEST_F(Duart68681, CounterValueCountsDown) {
    duart_reg(6, 0x10);
    duart_reg(7, 0x00);  // 4096 ticks at 4 MHz
    duart_get(14);
    const std::int64_t half = (4096LL * 15238090 + 2000000) / 4000000;
    ASSERT_EQ(duart.duart_next_event, half);
    sound_catch_up(1000);  // 952 sound cycles in
    const std::int64_t left = 4000000LL * (half - sound_clock.sound_time) / 15238090;
    EXPECT_EQ(duart_get(6), 0xFF00u | std::uint32_t(left >> 8));
    EXPECT_EQ(duart_get(7), 0xFF00u | std::uint32_t(left & 0xFF));
}

TEST_F(Duart68681, HeldInResetTimeAndSamplesAdvanceButNotTheTimer) {
    duart_reg(7, 10);
    duart_reg(5, 0x08);
    duart_reg(4, 0x60);
    sound_reset_line(1);
    sound_catch_up(271445);
    EXPECT_EQ(sound_clock.sound_time, 258519);
    EXPECT_TRUE(level6_times().empty());
    EXPECT_GT(sound_clock.es5505_next_sample, 258519 - 512);
    EXPECT_NEAR(audio_ring.count, 258519.0 / 15238090 * 44100, 2.0);
    // Release: the DUART is cleared and the processor restarted.
    const int resets = stub_reset_count;
    sound_reset_line(0);
    EXPECT_EQ(stub_reset_count, resets + 1);
    EXPECT_EQ(duart.duart_timer_running, 0);
    EXPECT_EQ(duart.duart_ivr, 15);
    sound_reset_line(0);  // already running: nothing
    EXPECT_EQ(stub_reset_count, resets + 1);
}

TEST_F(Duart68681, CatchUpToThePastDoesNothing) {
    sound_catch_up(100000);
    const std::int64_t t = sound_clock.sound_time;
    const std::int32_t frames = audio_ring.count;
    sound_catch_up(50000);
    sound_catch_up(100000);
    EXPECT_EQ(sound_clock.sound_time, t);
    EXPECT_EQ(audio_ring.count, frames);
    EXPECT_EQ(t, 100000LL * 258519 / 271445);
}

// Expiries that are overdue (only a restored machine has them) are counted
// at once: the same flag, phase and next event as running them one by one,
// for any distance, and without overflow at the ends of the time range.
TEST_F(Duart68681, OverdueExpiriesAreCountedNotRun) {
    struct Case {
        const char* name;
        std::uint32_t acr;
        std::uint8_t half;
        std::uint64_t behind;  // of now; the event is now - behind
    };
    const std::int64_t now = 1000000;
    const Case cases[] = {
        {"timer, due now", 0x60, 0, 0},
        {"timer, due now, second half", 0x60, 1, 0},
        {"timer, two due", 0x60, 0, 40},
        {"timer, three due", 0x60, 1, 80},
        {"counter, one due", 0x00, 0, 5},
        {"counter 250 kHz, two due", 0x30, 0, 3994513},
        {"timer, far behind", 0x70, 0, now + (std::uint64_t(1) << 62)},
        {"counter, at INT64_MIN", 0x00, 0, now + (std::uint64_t(1) << 63)},
    };
    for (const Case& c : cases) {
        SetUp();
        duart_reg(7, 10);
        duart_reg(5, 0x08);
        duart_reg(4, c.acr);
        const std::int64_t event = static_cast<std::int64_t>(std::uint64_t(now) - c.behind);
        const std::int64_t period = c.acr & 0x40 ? (c.acr & 0x30) == 0x30 ? (10 * 15238090LL + 125000) / 250000
                                                                          : (10 * 15238090LL + 2000000) / 4000000
                                    : (c.acr & 0x30) == 0x30 ? 3994513
                                                             : 249657;
        // One by one, as far as that is practical.
        std::uint8_t half = c.half, isr = 0;
        std::int64_t next = event;
        const bool small = c.behind < std::uint64_t(100 * period);
        while (small && next <= now) {
            if (c.acr & 0x40) {
                half ^= 1;
                if (!half) isr = 8;
            } else {
                isr = 8;
            }
            next += period;
        }
        duart.duart_timer_running = 1;
        duart.duart_half_period = c.half;
        duart.duart_isr = 0;
        duart.duart_next_event = event;
        duart_catch_up(now);
        EXPECT_GT(duart.duart_next_event, now) << c.name;
        EXPECT_LE(duart.duart_next_event, now + period) << c.name;
        if (small) {
            EXPECT_EQ(duart.duart_next_event, next) << c.name;
            EXPECT_EQ(duart.duart_half_period, half) << c.name;
            EXPECT_EQ(duart.duart_isr & 8, isr) << c.name;
        } else {
            EXPECT_EQ(duart.duart_isr & 8, 8) << c.name;
        }
    }
    // A running timer's event far ahead reads back without overflow.
    duart.duart_next_event = INT64_MAX;
    duart_get(6);
    duart_get(7);
}

}  // namespace
