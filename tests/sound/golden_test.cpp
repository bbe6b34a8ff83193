// Busy sound pinned bit for bit: every output sample and the chip's saved
// state, frame by frame, compared with digests recorded from a known-good
// build, so that a faster voice loop, mixer or resampler cannot drift.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/sound/sound_fixture.h"

namespace {

class SoundGolden : public SoundFixture {
protected:
    std::uint32_t seed = 12345;
    std::uint32_t next() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }

    // Four banks of noise of varied loudness, with full-scale squares at
    // the start of each bank to drive the high-pass poles hard.
    void fill_samples() {
        samples.assign(0x800000, 0);
        for (std::uint32_t w = 0; w < 0x400000; ++w) {
            std::int32_t v = static_cast<std::int16_t>((w * 2654435761u) >> 15);
            v >>= (w >> 14) & 3;
            if ((w & 0xFFFFF) < 0x400) v = (w & 0x20) ? 32767 : -32768;
            put_sample(w, static_cast<std::int16_t>(v));
        }
        load();
    }

    void start_voices() {
        for (int n = 0; n < 32; ++n) {
            Voice v;
            static const std::uint32_t loops[4] = {0x08, 0x18, 0x20, 0x28};  // loop, bidir, one-shot irq, loop irq
            v.control = std::uint32_t(n & 3) << 8 | std::uint32_t((n >> 2) & 3) << 10 | loops[(n >> 4 ^ n) & 3];
            if (n % 7 == 3) v.control |= 0x18 | 0x40;  // bidirectional, starting backwards
            v.frequency = (0x0040 + std::uint32_t(n) * 0x0731) & 0xFFFE;
            const std::uint64_t base = std::uint64_t(n & 3) << 29 | std::uint64_t(n * 0x2345 & 0xFFFF) << 11;
            v.start = base;
            v.end = base + (std::uint64_t(0x80 + n * 53) << 11) + 0x3FF;
            v.accumulator = base + (std::uint64_t(n * 11) << 11) + std::uint64_t(n * 77);
            static const std::uint32_t ks[8] = {0xFFF0, 0x8000, 0x1230, 0x0000, 0x4560, 0xF000, 0x0010, 0xC350};
            v.k1 = ks[n & 7];
            v.k2 = ks[(n * 3 + 1) & 7];
            v.left = (0x90 + std::uint32_t(n) * 5) & 0xFF;
            v.right = (0xFF - std::uint32_t(n) * 3) & 0xFF;
            set_voice(n, v);
            snd_write16(0x300000 + 2 * n, std::uint32_t(n >> 2) & 3);
            if (n % 5 == 0) {  // extreme filter state
                reg(15, 32 + n);
                for (int r = 1; r <= 6; ++r) reg(r, (r & 1) ? 0x8000 : 0x7FFF);
            }
        }
    }

    // A few register writes at a point within a frame, in the ways the
    // sound program makes them: word and byte lanes, volumes, filter
    // modes, pitch, loop points, restarts, banks, the volume chip, the
    // active voice count, interrupt and filter-state reads.
    void poke() {
        const std::uint32_t r = next();
        const int n = static_cast<int>(r & 31);
        reg(15, n);
        switch ((r >> 5) & 15) {
        case 0: reg(8, next() << 8); break;
        case 1: snd_write8(0x200000 + 2 * 9, next() & 0xFF); break;
        case 2: reg(0, (reg_read(0) & 0xF3FF) ^ ((next() & 3) << 10)); break;
        case 3: reg(1, next() & 0xFFFF); break;
        case 4: reg(7, next() & 0xFFFF); break;
        case 5: snd_write8(0x200000 + 2 * 6 + 1, next() & 0xFF); break;
        case 6: reg(0, (reg_read(0) & ~0x3u & 0xFFFF) | 0x08); break;  // restart, looping
        case 7: snd_write16(0x300000 + 2 * n, next() & 3); break;
        case 8: {
            const std::uint32_t c = next() & 3;
            snd_write16(0x340000, (0x04 | c) << 8);  // channel c, enabled
            snd_write16(0x340002, (44 + next() % 20) << 8);
            break;
        }
        case 9: reg(13, 15 + next() % 17); break;
        case 10: reg_read(14); break;
        case 11:
            reg(15, 32 + n);
            reg_read(6);
            break;
        case 12: reg(0, reg_read(0) ^ 0x40); break;  // turn round
        case 13: position(10, std::uint64_t(next() & 0x7FFFF) << 11); break;
        case 14: reg(0, (reg_read(0) & 0xFCFF) | (next() & 3) << 8); break;
        default:
            reg(15, 32 + n);
            {
                // The value first, then the register: the order the digests were recorded in.
                const auto value = next() & 0xFFFF;
                reg(1 + next() % 6, value);
            }
            break;
        }
    }
};

TEST_F(SoundGolden, HostDrivenVoicesFrameByFrame) {
    fill_samples();
    start_voices();
    static const std::uint64_t expect[] = {0xed93cf2a323ac74d, 0x20a5b1df53f62f33, 0xf2001f9752ddaa3b,
                                           0xf7cb03b1456d383e, 0xe975a8a2f7e74a52, 0x46064fa5fc79da7b,
                                           0x94c0b29bfe8f99e9, 0x0e0f46919f0180e6, 0x4c1cb5402c5bbef5,
                                           0x1cad0cda16e415c2, 0x9c71b511c279a8f0, 0x6e3817da74acc321};
    std::vector<std::uint64_t> got;
    for (int f = 0; f < 12; ++f) {
        // Uneven points in the frame, so writes land between any samples.
        for (std::int64_t at = 9973; at < 271445; at += 9973 + next() % 20000) {
            sound_catch_up(at);
            for (int k = 0; k < 3; ++k) poke();
        }
        sound_catch_up(271445);
        sound_frame_advance();
        got.push_back(frame_digest());
    }
    int playing = 0;
    for (std::uint32_t c : es5505.es5505_voices.control) playing += (c & 3) == 0;
    EXPECT_GE(playing, 8) << "the piece stays busy";
    for (std::size_t f = 0; f < got.size(); ++f)
        EXPECT_EQ(got[f], expect[f]) << "frame " << f << ": 0x" << std::hex << got[f];
}

// Filter state rewritten before every sample pumps pole 4's high-pass far
// past 16 bits (towards 2^29); once the writes stop it decays back. Both
// ways across the bound where the filters change from 32-bit to 64-bit
// arithmetic, and the clamped mix, stay bit for bit.
TEST_F(SoundGolden, PumpedHighPassStateFrameByFrame) {
    for (std::uint32_t w = 0; w < 0x10000; ++w) put_sample(w, 32767);
    for (int n = 0; n < 8; ++n) {
        Voice v;
        v.control = std::uint32_t(n & 3) << 8 | std::uint32_t(n & 1) << 10 | 0x08;  // modes 0 and 1
        v.frequency = 0x0400;
        v.end = std::uint64_t(0xFFFF) << 11;
        v.k2 = n < 4 ? 0xFFF0 : 0x8000;
        v.left = 0x10 + n;  // volume entries of 1 to 2: the wide outputs still reach the mix unclamped
        v.right = 0x14 + n;
        set_voice(n, v);
    }
    reg(13, 7);
    std::vector<std::uint64_t> got;
    for (int step = 0; step < 4; ++step) {
        for (int i = 0; i < 4000; ++i) {
            for (int n = 0; n < 8; ++n) {
                reg(15, 32 + n);
                reg(4, 0x8000);  // o2n1
                reg(2, 0x8000);  // o3n1
            }
            es5505_sample();
        }
        got.push_back(frame_digest());
    }
    std::int32_t peak = 0;
    for (int n = 0; n < 8; ++n) peak = std::max(peak, std::abs(es5505.es5505_voices.o4n1[n]));
    EXPECT_GT(peak, 1 << 24);
    for (int f = 0; f < 4; ++f) {
        run_frames(1);
        got.push_back(frame_digest());
    }
    for (int n = 4; n < 8; ++n)  // the faster poles are back below the bound
        EXPECT_LT(std::abs(es5505.es5505_voices.o4n1[n]), 1 << 17) << "voice " << n;
    static const std::uint64_t expect[] = {0xac3005ac1e662008, 0xc52a111750313f34, 0x3c7cd6c4efb28b73,
                                           0x860914f6a69a5761, 0x41eb40204bb2cee3, 0x8be646c76667f004,
                                           0xa0fcd25bba2c5d90, 0xc998530c0ad35a0b};
    for (std::size_t f = 0; f < got.size(); ++f)
        EXPECT_EQ(got[f], expect[f]) << "step " << f << ": 0x" << std::hex << got[f];
}

}  // namespace
