// ES5505 voices, filter, loops, mixer, resampler and the audio ring, driven
// through the sound processor's bus with the processor held in reset.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "board/sound/mb87078.h"
#include "tests/sound/sound_fixture.h"

namespace {

constexpr double CHIP_RATE_32 = 15238090.0 / 512.0;  // all 32 voices active

// Frames the resampler should give for `frames` main frames.
double frames_for(int frames) { return frames * 258519.0 / 15238090.0 * 44100.0; }

int zero_crossings(const std::vector<std::int16_t>& stereo, std::size_t first_frame, int channel) {
    int n = 0;
    bool neg = stereo[2 * first_frame + channel] < 0;
    for (std::size_t i = first_frame + 1; 2 * i < stereo.size(); ++i) {
        const bool s = stereo[2 * i + channel] < 0;
        n += s != neg;
        neg = s;
    }
    return n;
}

using Es5505Chip = SoundFixture;

TEST_F(Es5505Chip, AllVoicesStoppedGiveExactSilence) {
    for (std::uint32_t w = 0; w < 0x10000; ++w)
        put_sample(w, static_cast<std::int16_t>(w * 7919));  // noise the voices must not play
    run_frames(10);
    const auto out = drain();
    EXPECT_NEAR(out.size() / 2.0, frames_for(10), 2.0);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
}

struct LevelCase {
    const char* name;
    std::int16_t sample;
    std::uint32_t left_volume, right_volume;
    std::uint32_t ch2_select, ch2_data;  // MB87078 channel 2 (left) programming, 0: keep reset
    std::uint32_t ch3_select, ch3_data;
    double left, right;  // expected ring values
};

class Es5505Level : public SoundFixture, public ::testing::WithParamInterface<LevelCase> {};

// Open filter: each low-pass pole settles one below its input (truncation),
// so a constant 0x4000 leaves the fourth pole at 16380. Volume entry 0xF0 is
// 0x4000 and 0xE8 is 0x3000, so the channels hold 16380 * 8 and 16380 * 6;
// then a / 2^19 * 0.18 * gain * 0.5 * gain * 32767 (gain 3.125 after reset,
// 1.0 at data 43, 0 when disabled).
TEST_P(Es5505Level, ConstantSampleThroughOpenFilter) {
    const LevelCase& c = GetParam();
    for (std::uint32_t w = 0; w < 0x10000; ++w) put_sample(w, c.sample);
    if (c.ch2_select) {
        snd_write16(0x340000, c.ch2_select << 8);
        snd_write16(0x340002, c.ch2_data << 8);
    }
    if (c.ch3_select) {
        snd_write16(0x340000, c.ch3_select << 8);
        snd_write16(0x340002, c.ch3_data << 8);
    }
    Voice v;
    v.end = 0x7FFFFFFF;  // frequency 0: the accumulator never moves
    v.left = c.left_volume;
    v.right = c.right_volume;
    set_voice(0, v);
    run_frames(3);
    const auto out = drain();
    ASSERT_GT(out.size(), 2000u);
    for (std::size_t i = out.size() - 2000; i < out.size(); i += 2) {
        ASSERT_NEAR(out[i], c.left, 1.0) << "frame " << i / 2;
        ASSERT_NEAR(out[i + 1], c.right, 1.0) << "frame " << i / 2;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sound, Es5505Level,
    ::testing::Values(LevelCase{"positive", 0x4000, 0xF0, 0xE8, 0, 0, 0, 0, 7198.02, 5398.52},
                      LevelCase{"negative", -0x4000, 0xF0, 0xE8, 0, 0, 0, 0, -7198.02, -5398.52},
                      // channel 2 at -10 dB (gain 1.0), channel 3 disabled (control 3, no enable bit)
                      LevelCase{"gains", 0x4000, 0xF0, 0xE8, 0x06, 43, 0x03, 63, 737.08, 0.0},
                      // volume entry 0 is silent
                      LevelCase{"volume0", 0x4000, 0x00, 0x00, 0, 0, 0, 0, 0.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct PitchCase {
    const char* name;
    bool bidirectional;
    std::uint32_t period_words;  // loop length in sample words
    std::uint32_t frequency;     // register value; the step is value * 2
    double tone_hz;
};

class Es5505Pitch : public SoundFixture, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(Es5505Pitch, LoopedSquareWaveByZeroCrossings) {
    const PitchCase& c = GetParam();
    const std::uint32_t p = c.period_words;
    // Forward: words 1..p are played, word p standing in for word 0.
    // Bidirectional: 0..p and back, so the tone period is twice the loop.
    // The loop sits above word 0: a backwards accumulator below 0 would wrap
    // to the top of its 31 bits instead of passing start.
    const std::uint32_t base = 16;
    for (std::uint32_t w = 0; w <= p; ++w) put_sample(base + w, (w % p) < p / 2 ? 0x3000 : -0x3000);
    if (c.bidirectional) put_sample(base + p, -0x3000);
    Voice v;
    v.control = 0x0C00 | (c.bidirectional ? 0x18 : 0x08);
    v.frequency = c.frequency;
    v.start = std::uint64_t(base) << 11;
    v.end = std::uint64_t(base + p) << 11;
    v.accumulator = v.start;
    set_voice(0, v);
    run_frames(62);
    const auto out = drain();
    ASSERT_GE(out.size() / 2, 44100u);
    const std::size_t first = out.size() / 2 - 44100;  // the last second
    EXPECT_NEAR(zero_crossings(out, first, 0), 2.0 * c.tone_hz, 3.0);
    EXPECT_NEAR(zero_crossings(out, first, 1), 2.0 * c.tone_hz, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Sound, Es5505Pitch,
                         ::testing::Values(
                             // one word per sample over 64 words
                             PitchCase{"forward", false, 64, 0x400, CHIP_RATE_32 / 64},
                             // 2.5 words per sample over 100 words
                             PitchCase{"forward_fraction", false, 100, 0xA00, CHIP_RATE_32 * 2.5 / 100},
                             // 4 words per sample, 64 words out and back
                             PitchCase{"bidirectional", true, 64, 0x1000, CHIP_RATE_32 * 4 / 128}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LoopCase {
    const char* name;
    std::uint32_t control;
    std::uint64_t start, end, accumulator;
    std::uint32_t frequency;  // register value (step = value * 2)
    std::uint64_t after_one;  // accumulator after one sample
    std::uint64_t after_two;
    std::uint32_t control_after_two;  // bits 0-6 of the control register
};

class Es5505Loop : public SoundFixture, public ::testing::WithParamInterface<LoopCase> {};

static std::uint64_t accumulator_of(int n) { return es5505.es5505_voices.accumulator[n]; }

TEST_P(Es5505Loop, LoopEndBoundary) {
    const LoopCase& c = GetParam();
    Voice v;
    v.control = c.control;
    v.start = c.start;
    v.end = c.end;
    v.accumulator = c.accumulator;
    v.frequency = c.frequency;
    set_voice(5, v);
    es5505_sample();
    EXPECT_EQ(accumulator_of(5), c.after_one);
    EXPECT_EQ(reg_read(0) & 3, 0u) << "exactly at the boundary the voice plays on";
    es5505_sample();
    EXPECT_EQ(accumulator_of(5), c.after_two);
    EXPECT_EQ(reg_read(0) & 0x7F, c.control_after_two);
}

INSTANTIATE_TEST_SUITE_P(
    Sound, Es5505Loop,
    ::testing::Values(
        // no loop: at end it plays on, one step past it stops
        LoopCase{"stop", 0x0000, 0, 0x1000, 0x1000 - 4, 2, 0x1000, 0x1004, 0x01},
        // forward loop wraps by the loop length
        LoopCase{"forward", 0x0008, 0x800, 0x1000, 0x1000 - 4, 2, 0x1000, 0x1004 - 0x1000 + 0x800, 0x08},
        // backwards loop: at start it plays on, below it wraps upwards
        LoopCase{"backward", 0x0048, 0x800, 0x1000, 0x800 + 4, 2, 0x800, 0x800 - 4 + 0x800, 0x48},
        // bidirectional: reflected at end, direction turns
        LoopCase{"bidirectional", 0x0018, 0x800, 0x1000, 0x1000 - 4, 2, 0x1000, 0x1000 - 4, 0x58},
        LoopCase{"bidirectional_back", 0x0058, 0x800, 0x1000, 0x800 + 4, 2, 0x800, 0x800 + 4, 0x18}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Es5505Chip, LoopEndInterruptIsLatchedOnceInIrqv) {
    Voice v;
    v.control = 0x0020;  // interrupt enable, no loop
    v.end = 0x1000;
    v.accumulator = 0x1000 - 4;
    v.frequency = 4;  // step 8: one sample goes past end
    set_voice(5, v);
    set_voice(9, v);
    EXPECT_EQ(reg_read(14), 0x80u);
    es5505_sample();
    EXPECT_EQ(reg_read(14), 5u) << "lowest voice first";
    EXPECT_EQ(reg_read(14), 0x80u) << "reading it clears it";
    es5505_sample();
    EXPECT_EQ(reg_read(14), 9u) << "the second voice's interrupt waited";
    reg(15, 5);
    EXPECT_EQ(reg_read(0) & 0x81, 0x01u) << "stopped, pending cleared";
}

// With every voice stopped a sample is silence and the stopped voices keep
// their filters: the same, down to the interrupts, the filter state and the
// output, as when a voice that adds nothing keeps the whole mix running.
TEST_F(Es5505Chip, EveryVoiceStoppedIsTheSameAsAVoicePlayingNothing) {
    struct Run {
        std::vector<std::uint32_t> irqv;
        std::vector<std::int32_t> state;
        std::vector<std::int16_t> out;
    };
    auto run = [&](bool idle_voice) {
        samples.assign(samples.size(), 0);
        for (std::uint32_t w = 0; w < 0x100; ++w) put_sample(w, 12000);
        load();
        Voice v;
        v.control = 0x0C20;  // low-pass, interrupt enable, no loop
        v.end = std::uint64_t(8) << 11;
        v.frequency = 1024;  // a word a sample: both pass their end together
        set_voice(3, v);
        set_voice(9, v);
        if (idle_voice) {
            Voice idle;  // on a silent word, without moving, at volume 0
            idle.accumulator = std::uint64_t(0x1000) << 11;
            idle.end = std::uint64_t(0x2000) << 11;
            idle.left = idle.right = 0;
            set_voice(20, idle);
        }
        Run r;
        for (int i = 0; i < 40; ++i) {
            if (i == 30) {
                reg(15, 3);
                reg(0, 0x0C00);  // voice 3 again, from its held filters
            }
            es5505_sample();
            if (i % 5 == 4) r.irqv.push_back(reg_read(14));
        }
        const Es5505Voices& f = es5505.es5505_voices;
        for (int n : {3, 9})
            r.state.insert(r.state.end(), {f.o1n1[n], f.o2n1[n], f.o2n2[n], f.o3n1[n], f.o3n2[n], f.o4n1[n]});
        r.out = drain();
        return r;
    };
    const Run silent = run(false), mixed = run(true);
    EXPECT_EQ(silent.irqv, mixed.irqv);
    EXPECT_EQ(silent.state, mixed.state);
    EXPECT_EQ(silent.out, mixed.out);
    EXPECT_NE(std::find(silent.irqv.begin(), silent.irqv.end(), 9u), silent.irqv.end())
        << "voice 9's interrupt waited for the silence";
    EXPECT_NE(silent.state[0], 0) << "voice 3's filters held something";
}

// The chip's state read back from a snapshot plays with the volumes it
// holds, not with those written since it was saved.
TEST_F(Es5505Chip, RestoredVolumesAreHeard) {
    for (std::uint32_t w = 0; w < 0x100; ++w) put_sample(w, 12000);
    Voice v;
    v.control = 0x0C08;  // loop
    v.frequency = 0x200;
    v.end = std::uint64_t(0xF0) << 11;
    v.left = 0xE0;
    v.right = 0x90;
    set_voice(0, v);
    reg(13, 0);
    drain();
    StateStream saved;
    es5505_state(saved);
    sound_mixer_state(saved);
    for (int i = 0; i < 4096; ++i) es5505_sample();
    const auto want = drain();

    reg(15, 0);
    reg(8, 0x4000);
    reg(9, 0xF000);
    StateStream back;
    back.buffer = saved.buffer;
    back.capacity = saved.position;
    back.loading = true;
    es5505_state(back);
    sound_mixer_state(back);
    ASSERT_FALSE(back.error);
    audio_ring_clear();
    for (int i = 0; i < 4096; ++i) es5505_sample();
    const auto got = drain();
    std::free(saved.buffer);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got, want);
}

TEST_F(Es5505Chip, RingKeepsTheNewest44100Frames) {
    // A deterministic signal that changes over time: two voices, one of them
    // switched on after some frames.
    for (std::uint32_t w = 0; w < 0x10000; ++w) put_sample(w, static_cast<std::int16_t>((w * 2654435761u) >> 16));
    Voice a;
    a.control = 0x0C08;
    a.frequency = 0x333;
    a.end = std::uint64_t(5000) << 11;
    Voice b = a;
    b.frequency = 0x1111;
    b.control = 0x0018;

    auto script = [&](bool drain_each, std::vector<std::int16_t>* history) {
        load();
        set_voice(0, a);
        for (int f = 0; f < 70; ++f) {
            if (f == 40) set_voice(1, b);
            run_frames(1);
            if (drain_each) {
                const auto part = drain();
                history->insert(history->end(), part.begin(), part.end());
            }
        }
    };

    std::vector<std::int16_t> history;
    script(true, &history);
    ASSERT_GT(history.size() / 2, 44100u + 1000u);
    script(false, nullptr);
    EXPECT_EQ(audio_ring.count, 44100);

    std::int16_t none[2] = {111, 222};
    EXPECT_EQ(audio_read(none, 0), 0);
    EXPECT_EQ(none[0], 111);
    EXPECT_EQ(audio_ring.count, 44100) << "max 0 changes nothing";

    const auto kept = drain();
    ASSERT_EQ(kept.size(), 2u * 44100);
    const std::vector<std::int16_t> newest(history.end() - 2 * 44100, history.end());
    EXPECT_TRUE(kept == newest);
    EXPECT_EQ(audio_read(none, 10), 0);
}

TEST_F(Es5505Chip, ActiveVoiceCountSetsTheChipRateNotTheOutputRate) {
    for (int active : {31, 7, 0}) {
        load();
        reg(13, active);
        EXPECT_EQ(reg_read(13), std::uint32_t(active));
        run_frames(50);  // under the ring's one second
        EXPECT_NEAR(drain().size() / 2.0, frames_for(50), 2.0) << "active " << active;
        const double samples = 50 * 258519.0 / ((active + 1) * 16);
        EXPECT_NEAR(double(sound_clock.es5505_next_sample) / ((active + 1) * 16), samples, 2.0);
    }
}

// The chip computes the voices up to the active count in vectors of 8, with
// loops of their own for each count: voices past the count, though
// playing, neither sound nor move, and the ones up to it mix, filter, loop
// and interrupt as they do when every voice is computed and the rest are
// stopped. The counts sit on each side of a vector's edge.
TEST_F(Es5505Chip, VoicesPastTheActiveCountNeitherSoundNorMove) {
    struct Run {
        std::vector<float> mix;
        std::vector<std::uint32_t> irqv, control;
        std::vector<std::int32_t> state;
    };
    auto run = [&](int last, bool rest_stopped) {
        load();
        std::uint32_t seed = 99;
        for (std::uint32_t w = 0; w < 0x10000; ++w)
            put_sample(w, static_cast<std::int16_t>((seed = seed * 1103515245u + 12345u) >> 16));
        for (int n = 0; n < 32; ++n) {
            Voice v;
            static const std::uint32_t loops[4] = {0x08, 0x18, 0x28, 0x20};  // loop, bidir, loop irq, one-shot irq
            v.control = std::uint32_t(n & 3) << 8 | std::uint32_t((n >> 2) & 3) << 10 | loops[(n >> 3) & 3];
            v.frequency = 0x0400 + std::uint32_t(n) * 0x0130;
            v.start = std::uint64_t(n * 0x400) << 11;
            v.end = v.start + (std::uint64_t(40 + n * 3) << 11);
            v.accumulator = v.start + (std::uint64_t(n) << 11);
            v.k1 = 0x1000 + std::uint32_t(n) * 0x0700;
            v.k2 = 0xF000 - std::uint32_t(n) * 0x0500;
            v.left = 0x90 + std::uint32_t(n);
            v.right = 0xB0 - std::uint32_t(n);
            if (rest_stopped && n > last) v.control |= 0x03;
            set_voice(n, v);
            if (n % 16 == 4) {  // state past the 32-bit lanes' bound
                reg(15, 32 + n);
                for (int r = 1; r <= 6; ++r) reg(r, 0x7FFF);
            }
        }
        reg(13, rest_stopped ? 31 : std::uint32_t(last));
        Run r;
        for (int i = 0; i < 300; ++i) {
            es5505_sample();
            r.mix.insert(r.mix.end(), sound_mixer.resample_prev, sound_mixer.resample_prev + 2);
            if (i % 10 == 9) r.irqv.push_back(reg_read(14));
        }
        const Es5505Voices& f = es5505.es5505_voices;
        for (int n = 0; n < 32; ++n) {
            if (n <= last) r.control.push_back(f.control[n]);
            r.state.insert(r.state.end(), {std::int32_t(f.accumulator[n]), f.o1n1[n], f.o2n1[n], f.o2n2[n], f.o3n1[n],
                                           f.o3n2[n], f.o4n1[n]});
        }
        return r;
    };
    for (int last : {0, 7, 8, 15, 16, 23, 24, 30}) {
        const Run few = run(last, false), all = run(last, true);
        EXPECT_EQ(few.mix, all.mix) << "active up to voice " << last;
        EXPECT_EQ(few.irqv, all.irqv) << "active up to voice " << last;
        EXPECT_EQ(few.control, all.control) << "active up to voice " << last;
        EXPECT_EQ(few.state, all.state) << "active up to voice " << last;
    }
    const std::vector<std::uint32_t> irqv = run(30, false).irqv;
    EXPECT_NE(std::count(irqv.begin(), irqv.end(), 0x80u), std::ptrdiff_t(irqv.size())) << "interrupts were taken";
}

TEST_F(Es5505Chip, RegisterReadBack) {
    reg(15, 3);
    EXPECT_EQ(reg_read(15), 3u);
    EXPECT_EQ(reg_read(0), 0xF003u) << "reset: stopped, high bits read as 1";
    reg(1, 0x1235);
    EXPECT_EQ(reg_read(1), 0x1234u);
    EXPECT_EQ(es5505.es5505_voices.frequency[3], 0x1234u << 1);
    position(2, 0x12345680);
    EXPECT_EQ(reg_read(2), 0x12345680u >> 18);
    EXPECT_EQ(reg_read(3), (0x12345680u >> 2) & 0xFFE0);
    position(10, 0x7654321C);
    EXPECT_EQ(es5505.es5505_voices.accumulator[3], 0x7654321Cu & 0x7FFFFFFC);
    reg(7, 0xABCD);
    EXPECT_EQ(reg_read(7), 0xABC0u);
    reg(8, 0x9911);
    EXPECT_EQ(reg_read(8), 0x9900u);
    // Byte lanes: a low-lane write of the control register keeps bits 8-11.
    reg(0, 0x0A00);
    snd_write8(0x200001, 0x48);
    EXPECT_EQ(reg_read(0), 0xFA48u);
    snd_write8(0x200000, 0x03);
    EXPECT_EQ(reg_read(0), 0xF348u);
    // Pages 32-63 hold the filter state as signed 16-bit values.
    reg(15, 32 + 3);
    reg(2, 0x8001);
    EXPECT_EQ(es5505.es5505_voices.o3n1[3], -32767);
    EXPECT_EQ(reg_read(2), 0x8001u);
    // Serial mode (page 64 and up) always reads bits 3-10 as set.
    reg(15, 64);
    EXPECT_EQ(reg_read(8), 0x07F8u);
    reg(8, 0xFFFF);
    EXPECT_EQ(reg_read(8), 0xFFFFu);
    reg(13, 0xFF);
    EXPECT_EQ(reg_read(13), 31u);
    reg(15, 0xFF);
    EXPECT_EQ(reg_read(15), 0x7Fu);
}

TEST_F(Es5505Chip, StoppedVoiceLoadsSampleWordUnsignedIntoO1n1) {
    put_sample(0x40, static_cast<std::int16_t>(0x8000));
    reg(15, 7);
    position(10, std::uint64_t(0x40) << 11);
    reg(15, 32 + 7);
    EXPECT_EQ(reg_read(6), 0x8000u);
    EXPECT_EQ(es5505.es5505_voices.o1n1[7], 32768);
}

TEST_F(Es5505Chip, BankWordSelectsTheMegawordBank) {
    samples.assign(0x800000, 0);  // the board's 4 M words: four banks
    put_sample((1u << 20) + 0x100, 0x2000);
    put_sample((3u << 20) + 0x100, -0x2000);
    load();
    Voice v;
    v.accumulator = std::uint64_t(0x100) << 11;
    v.end = 0x7FFFFFFF;
    set_voice(2, v);
    es5505_sample();
    EXPECT_EQ(es5505.es5505_voices.o1n1[2], 0) << "bank 0 is silent there";
    snd_write16(0x300000 + 2 * 2, 1);
    es5505_sample();
    EXPECT_GT(es5505.es5505_voices.o1n1[2], 0);
    snd_write16(0x300000 + 2 * 2, 7);  // only bits 0-1 select
    for (int i = 0; i < 4; ++i) es5505_sample();
    EXPECT_LT(es5505.es5505_voices.o1n1[2], 0);
    EXPECT_EQ(snd_read16(0x300004), 0xFFFFu) << "bank words are write-only";
}

TEST_F(Es5505Chip, ExtremeFilterStateStaysDefined) {
    // Filter mode 0 (high-pass) with the largest state the registers allow
    // and an alternating full-scale input: the sanitizer build checks that
    // nothing overflows.
    for (std::uint32_t w = 0; w < 0x10000; ++w) put_sample(w, (w & 1) ? 32767 : -32768);
    for (int n = 0; n < 32; ++n) {
        Voice v;
        v.control = 0x0300 | (n & 3) << 10 | 0x08;
        v.frequency = 0x400;
        v.end = std::uint64_t(0xFFFF) << 11;
        v.left = v.right = 0xFF;
        set_voice(n, v);
        reg(15, 32 + n);
        for (int r = 1; r <= 6; ++r) reg(r, 0x8000);
    }
    run_frames(5);
    const auto out = drain();
    EXPECT_FALSE(out.empty());
}

enum Access { WORD, EVEN_BYTE, ODD_BYTE };

struct RegCase {
    const char* name;
    std::uint32_t page, r;
    Access access;
    std::uint32_t value;  // word, or the byte of a byte write
    std::uint32_t read;   // the register read back (same page)
};

class Es5505Registers : public SoundFixture, public ::testing::WithParamInterface<RegCase> {};

TEST_P(Es5505Registers, WriteThenRead) {
    const RegCase& c = GetParam();
    reg(15, c.page);
    const std::uint32_t a = 0x200000 + 2 * c.r;
    switch (c.access) {
    case WORD: snd_write16(a, c.value); break;
    case EVEN_BYTE: snd_write8(a, c.value); break;
    case ODD_BYTE: snd_write8(a + 1, c.value); break;
    }
    EXPECT_EQ(reg_read(c.r), c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Sound, Es5505Registers,
    ::testing::Values(
        RegCase{"end_high", 3, 4, WORD, 0xFFFF, 0x1FFF}, RegCase{"end_low", 3, 5, WORD, 0xFFFF, 0xFFE0},
        RegCase{"k2", 3, 6, WORD, 0xABCD, 0xABC0}, RegCase{"right_volume", 3, 9, WORD, 0x55AA, 0x5500},
        RegCase{"acc_high", 3, 10, WORD, 0xFFFF, 0x1FFF}, RegCase{"acc_low", 3, 11, WORD, 0xFFFF, 0xFFFF},
        RegCase{"reg12_reads_0", 3, 12, WORD, 0xFFFF, 0}, RegCase{"freq_even_byte", 3, 1, EVEN_BYTE, 0x12, 0x1200},
        RegCase{"freq_odd_byte", 3, 1, ODD_BYTE, 0x35, 0x0034}, RegCase{"start_high_odd", 3, 2, ODD_BYTE, 0xFF, 0x00FF},
        RegCase{"start_high_even", 3, 2, EVEN_BYTE, 0xFF, 0x1F00}, RegCase{"k1_odd_byte", 3, 7, ODD_BYTE, 0xFF, 0x00F0},
        RegCase{"volume_low_lane_ignored", 3, 8, ODD_BYTE, 0xFF, 0x8000},  // reset value kept
        RegCase{"control_page_40", 40, 0, WORD, 0x0A48, 0xFA48}, RegCase{"state_other_reads_0", 35, 7, WORD, 0xFFFF, 0},
        // The filter state takes the written value whole, whatever the lane.
        RegCase{"state_even_byte", 35, 1, EVEN_BYTE, 0x80, 0x8000},
        RegCase{"state_odd_byte", 35, 2, ODD_BYTE, 0x80, 0x0080},
        RegCase{"page64_other_reads_0", 64, 1, WORD, 0xFFFF, 0},
        RegCase{"page64_control_reads_0", 64, 0, WORD, 0xFFFF, 0},
        RegCase{"sermode_high_lane", 100, 8, EVEN_BYTE, 0xFF, 0xFFF8},
        RegCase{"sermode_low_lane", 100, 8, ODD_BYTE, 0xFF, 0x07FF},
        RegCase{"active_high_lane_ignored", 3, 13, EVEN_BYTE, 0x05, 31},
        RegCase{"irqv_write_ignored", 3, 14, WORD, 0x0005, 0x80}),
    [](const auto& info) { return std::string(info.param.name); });

// A byte write of a filter-state register stores the bus value as such: the
// other byte does not survive from the old state.
TEST_F(Es5505Chip, FilterStateByteWriteReplacesTheWholeWord) {
    reg(15, 32 + 3);
    reg(2, 0x8001);
    snd_write8(0x200005, 0x80);
    EXPECT_EQ(es5505.es5505_voices.o3n1[3], 128);
    reg(6, 0x00FF);
    snd_write8(0x20000C, 0x80);
    EXPECT_EQ(es5505.es5505_voices.o1n1[3], -32768);
}

struct FilterCase {
    const char* name;
    std::uint32_t mode;  // control bits 10-11
    std::int32_t o3, o4;
};

class Es5505FilterMode : public SoundFixture, public ::testing::WithParamInterface<FilterCase> {};

// Input 4096, c1 = 2048, c2 = 1024; state o1n1 100, o2n1 200, o2n2 50,
// o3n1 300, o4n1 -401. Poles 1 and 2 give 2098 and 1149 in every mode; the
// odd o4n1 checks that the high-pass divisions truncate toward zero
// (-50.125 -> -50, -200.5 -> -200).
TEST_P(Es5505FilterMode, OneSampleByHand) {
    const FilterCase& c = GetParam();
    for (std::uint32_t w = 0x20; w < 0x22; ++w) put_sample(w, 4096);
    Voice v;
    v.control = c.mode << 10;
    v.accumulator = std::uint64_t(0x20) << 11;
    v.end = 0x7FFFFFFF;
    v.k1 = 0x8000;
    v.k2 = 0x4000;
    set_voice(4, v);
    reg(15, 32 + 4);
    const std::uint32_t state[6] = {std::uint32_t(-401) & 0xFFFF, 300, 0, 200, 50, 100};
    for (int r = 1; r <= 6; ++r) reg(r, state[r - 1]);
    es5505_sample();
    const Es5505Voices& s = es5505.es5505_voices;
    EXPECT_EQ(s.o1n1[4], 2098);
    EXPECT_EQ(s.o2n1[4], 1149);
    EXPECT_EQ(s.o2n2[4], 200);
    EXPECT_EQ(s.o3n1[4], c.o3);
    EXPECT_EQ(s.o3n2[4], 300);
    EXPECT_EQ(s.o4n1[4], c.o4);
}

INSTANTIATE_TEST_SUITE_P(Sound, Es5505FilterMode,
                         ::testing::Values(
                             // high-pass c2 over (o2, o2n2 = 200), then over (o3, o3n1 = 300)
                             FilterCase{"hp_hp", 0, 949 + 37 + 150, 836 - 50 - 200},
                             FilterCase{"lp1_hp", 1, 300 + 424, 424 - 50 - 200},
                             FilterCase{"lp2_lp2", 2, 300 + 212, -401 + 228},
                             FilterCase{"lp1_lp2", 3, 300 + 424, -401 + 281}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
