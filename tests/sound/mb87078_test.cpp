// MB87078 gains, programmed through the sound processor's bus.
#include "board/sound/mb87078.h"
#include "tests/sound/sound_fixture.h"

namespace {

struct GainRow {
    std::uint32_t control;  // bits 2-4 of the select byte
    std::uint32_t data;
    double gain;
};

class Mb87078Gain : public SoundFixture, public ::testing::WithParamInterface<GainRow> {};

// Gains worked out by hand: round(10^(dB/20) * 100) / 32, 0.5 dB per step.
TEST_P(Mb87078Gain, GainTable) {
    const GainRow& row = GetParam();
    for (std::uint32_t ch = 0; ch < 4; ++ch) {
        load();
        snd_write16(0x340000, (row.control | ch) << 8);
        snd_write16(0x340002, row.data << 8);
        EXPECT_DOUBLE_EQ(mb87078.volume_gain[ch], row.gain) << "channel " << ch;
        for (std::uint32_t other = 0; other < 4; ++other) {
            if (other != ch) {
                EXPECT_DOUBLE_EQ(mb87078.volume_gain[other], 3.125) << "untouched channel " << other;
            }
        }
        EXPECT_EQ(mb87078.volume_channel, ch);
    }
}

INSTANTIATE_TEST_SUITE_P(Sound, Mb87078Gain,
                         ::testing::Values(GainRow{0x04, 63, 3.125},    // 0 dB
                                           GainRow{0x04, 62, 2.9375},   // -0.5 dB: 94 / 32
                                           GainRow{0x04, 43, 1.0},      // -10 dB: 32 / 32
                                           GainRow{0x04, 23, 0.3125},   // -20 dB: 10 / 32
                                           GainRow{0x04, 0, 0.09375},   // -31.5 dB: 3 / 32
                                           GainRow{0x0C, 63, 0.09375},  // -32 dB fixed
                                           GainRow{0x14, 0, 3.125},     // 0 dB fixed
                                           GainRow{0x1C, 0, 3.125},     // 0 dB wins over -32 dB
                                           GainRow{0x18, 63, 0.0},      // not enabled
                                           GainRow{0x00, 63, 0.0}));

using Mb87078Chip = SoundFixture;

TEST_F(Mb87078Chip, ResetAndLanes) {
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(mb87078.volume_data[ch], 63);
        EXPECT_EQ(mb87078.volume_control[ch], 4);
        EXPECT_DOUBLE_EQ(mb87078.volume_gain[ch], 3.125);
    }
    snd_write16(0x340000, 0x0600);  // channel 2
    snd_write8(0x340003, 0);        // the chip is on the high lane: ignored
    EXPECT_EQ(mb87078.volume_data[2], 63);
    snd_write8(0x340002, 0xEB);  // data keeps 6 bits: 43
    EXPECT_EQ(mb87078.volume_data[2], 43);
    EXPECT_DOUBLE_EQ(mb87078.volume_gain[2], 1.0);
    EXPECT_EQ(snd_read16(0x340000), 0xFFFFu);
}

}  // namespace
