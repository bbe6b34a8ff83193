// Audio output under the dummy driver: device fallback, the queue cap, volume and mute.
#include <gtest/gtest.h>

#include "frontend/media/media.h"

namespace {

TEST(Audio, DriverNameAndDeviceFallback) {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        EXPECT_EQ(lv::audio_driver_name(), "none");
    }
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    EXPECT_EQ(lv::audio_driver_name(), "dummy");
    for (const std::string& n : lv::audio_device_names()) EXPECT_FALSE(n.empty());

    lv::AudioOut audio;
    audio.device = "A device that is not there";
    ASSERT_TRUE(audio.open(44100));  // falls back to the default device
    EXPECT_NE(audio.device_id, 0u);
    EXPECT_EQ(audio.rate, 44100);
    audio.close();
    EXPECT_EQ(audio.device_id, 0u);
    // Closed: nothing happens and nothing breaks.
    std::int16_t s[4] = {1, 2, 3, 4};
    audio.push(s, 2);
    audio.clear();
    audio.pause(true);
}

struct AudioQueue : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_TRUE(audio.open(48000));
        audio.pause(true);  // nothing drains the queue while the test counts it
        audio.clear();
    }
    lv::AudioOut audio;
};

TEST_F(AudioQueue, CapDropsWholeChunks) {
    struct Case {
        int latency;
        std::uint32_t limit;
    } cases[] = {{0, (2400 + 512) * 4}, {1, 13696}, {2, (2400 + 2048) * 4}, {7, 13696}};
    for (const Case& c : cases) {
        audio.latency = c.latency;
        EXPECT_EQ(audio.queue_limit(), c.limit) << c.latency;
    }
    audio.latency = 1;
    std::vector<std::int16_t> chunk(13696 / 2, 100);  // 3424 frames: exactly the limit
    audio.push(chunk.data(), chunk.size() / 2);
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device_id), 13696u);
    audio.push(chunk.data(), 1);  // at the limit: still queued
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device_id), 13700u);
    audio.push(chunk.data(), chunk.size() / 2);  // above it: the whole chunk goes
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device_id), 13700u);
    audio.clear();
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device_id), 0u);
    audio.push(chunk.data(), 0);
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device_id), 0u);
}

TEST_F(AudioQueue, VolumeTruncatesAndMuteKeepsTheLength) {
    const std::int16_t in[6] = {-3, 3, 32767, -32768, 101, -101};
    struct Case {
        int volume;
        bool mute;
        std::vector<std::int16_t> want;
    } cases[] = {
        {100, false, {-3, 3, 32767, -32768, 101, -101}},
        {50, false, {-1, 1, 16383, -16384, 50, -50}},
        {0, false, {0, 0, 0, 0, 0, 0}},
        {100, true, {0, 0, 0, 0, 0, 0}},
        {250, false, {-3, 3, 32767, -32768, 101, -101}},  // a stored value past 100 cannot amplify
    };
    for (const Case& c : cases) {
        audio.volume = c.volume;
        audio.mute = c.mute;
        audio.clear();
        audio.push(in, 3);
        EXPECT_EQ(audio.scratch, c.want) << c.volume << " mute " << c.mute;
        EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device_id), 12u);
    }
}

}  // namespace
