// Audio output under the dummy driver: device fallback, the queue cap, the
// start of play and a queue that ran dry, volume and mute.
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

// The device is held locked: its thread cannot pull from the queue while the
// test counts it, and plays nothing the test did not see.
struct AudioQueue : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        reopen(1);
    }
    void TearDown() override { unlock(); }
    void reopen(int latency) {
        unlock();
        audio.close();
        audio.latency = latency;
        ASSERT_TRUE(audio.open(48000));
        SDL_LockAudioDevice(audio.device_id);
        locked = audio.device_id;
        audio.clear();
    }
    void unlock() {
        if (locked) SDL_UnlockAudioDevice(locked);
        locked = 0;
    }
    bool playing() const { return SDL_GetAudioDeviceStatus(audio.device_id) == SDL_AUDIO_PLAYING; }
    std::uint32_t queued() const { return SDL_GetQueuedAudioSize(audio.device_id); }
    lv::AudioOut audio;
    SDL_AudioDeviceID locked = 0;
};

TEST_F(AudioQueue, CapDropsWholeChunks) {
    struct Case {
        int latency;
        std::uint32_t limit;
    } cases[] = {{0, (2400 + 1024) * 4}, {1, 17792}, {2, (2400 + 4096) * 4}, {7, 17792}};
    for (const Case& c : cases) {
        audio.latency = c.latency;
        EXPECT_EQ(audio.queue_limit(), c.limit) << c.latency;
    }
    audio.latency = 1;
    std::vector<std::int16_t> chunk(17792 / 2, 100);  // 4448 frames: exactly the limit
    audio.push(chunk.data(), chunk.size() / 2);
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device_id), 17792u);
    audio.push(chunk.data(), 1);  // at the limit: still queued
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device_id), 17796u);
    audio.push(chunk.data(), chunk.size() / 2);  // above it: the whole chunk goes
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device_id), 17796u);
    audio.clear();
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device_id), 0u);
    audio.push(chunk.data(), 0);
    EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device_id), 0u);
}

// At play start (after a clear) and after the queue ran dry (fast-forward is
// silent, so the device drains it), the device waits until the queue holds
// one whole pull and two game frames more, so the tone it then plays has no
// hole; the cap leaves more room above one pull the larger the buffer.
TEST_F(AudioQueue, PlayWaitsForAWholePullAndTwoFramesAtStartAndWhenDry) {
    const std::size_t frame = 800;  // one game frame at 48000 Hz and 60 Hz
    const std::vector<std::int16_t> tone(frame * 2, 3000);
    std::uint32_t room_above_pull = 0;
    for (int latency : {0, 1, 2}) {
        SCOPED_TRACE(latency);
        reopen(latency);
        const std::uint32_t pull = std::uint32_t(audio.buffer_frames()) * 4;
        const std::uint32_t level = pull + std::uint32_t(2 * frame) * 4;
        for (const char* when : {"play start", "ran dry"}) {
            SCOPED_TRACE(when);
            if (std::string(when) == "ran dry") SDL_ClearQueuedAudio(audio.device_id);  // what the device did
            bool started = false;
            for (int k = 0; k < 8 && !started; ++k) {
                audio.push(tone.data(), frame);
                started = playing();
                EXPECT_EQ(started, queued() >= level) << queued() << " bytes queued";
            }
            EXPECT_TRUE(started);
        }
        audio.clear();
        EXPECT_FALSE(playing());
        EXPECT_EQ(queued(), 0u);
        // Pushes at the start level fit under the cap: one pull and a frame above it.
        EXPECT_GE(audio.queue_limit(), level + pull + std::uint32_t(frame) * 4);
        EXPECT_GT(audio.queue_limit() - pull, room_above_pull) << "Safe at least as safe as Normal";
        room_above_pull = audio.queue_limit() - pull;
    }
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
