// Shared set-up for the sound board tests: a generated sample memory, an
// empty sound program, and helpers that drive the chips through the bus.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/sound/es5505.h"
#include "board/sound/sound.h"
#include "board/state_stream.h"

class SoundFixture : public ::testing::Test {
protected:
    std::vector<std::uint8_t> program = std::vector<std::uint8_t>(0x80000, 0);
    std::vector<std::uint8_t> samples = std::vector<std::uint8_t>(0x20000, 0);

    void SetUp() override { load(); }

    void load() {
        sound_set_roms(program.data(), program.size(), samples.data(), samples.size());
        sound_reset();
    }

    void put_sample(std::uint32_t word, std::int16_t v) {
        samples[2 * word] = static_cast<std::uint8_t>(std::uint16_t(v) >> 8);
        samples[2 * word + 1] = static_cast<std::uint8_t>(v);
    }

    static void reg(int r, std::uint32_t v) { snd_write16(0x200000 + 2 * r, v); }
    static std::uint32_t reg_read(int r) { return snd_read16(0x200000 + 2 * r); }

    // Start, end and accumulator as accumulator-scale values.
    static void position(int high_reg, std::uint64_t x) {
        reg(high_reg, static_cast<std::uint32_t>(x >> 18) & 0x1FFF);
        reg(high_reg + 1, static_cast<std::uint32_t>(x >> 2) & 0xFFFF);
    }

    struct Voice {
        std::uint32_t control = 0x0C00;  // running, low-pass filter mode 3
        std::uint32_t frequency = 0;     // register value
        std::uint64_t start = 0, end = 0, accumulator = 0;
        std::uint32_t left = 0xF0, right = 0xF0;
        std::uint32_t k1 = 0xFFF0, k2 = 0xFFF0;  // filter fully open
    };

    static void set_voice(int n, const Voice& v) {
        reg(15, n);
        reg(0, 0x0003);  // stop while programming
        reg(1, v.frequency);
        position(2, v.start);
        position(4, v.end);
        position(10, v.accumulator);
        reg(7, v.k1);
        reg(6, v.k2);
        reg(8, v.left << 8);
        reg(9, v.right << 8);
        reg(0, v.control);
    }

    static void run_frames(int n) {
        for (int i = 0; i < n; ++i) {
            sound_catch_up(271445);
            sound_frame_advance();
        }
    }

    static std::vector<std::int16_t> drain() {
        std::vector<std::int16_t> all;
        std::int16_t buf[2 * 8192];
        for (;;) {
            const std::int32_t n = audio_read(buf, 8192);
            if (n == 0) break;
            all.insert(all.end(), buf, buf + 2 * n);
        }
        return all;
    }

    static constexpr std::uint64_t FNV_BASIS = 0xCBF29CE484222325ull;
    static std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
        return h;
    }

    // Drains the audio ring and digests it with the voices, registers and
    // resampler as the snapshot writes them.
    static std::uint64_t frame_digest() {
        const auto audio = drain();
        std::uint64_t h = fnv(FNV_BASIS, audio.data(), audio.size() * sizeof(std::int16_t));
        StateStream s;
        es5505_state(s);
        sound_mixer_state(s);
        h = fnv(h, s.buffer, s.position);
        std::free(s.buffer);
        return h;
    }
};
