// Every snapshot a running machine makes restores: machines driven by
// pseudo-random inputs through voices, voice counts, the DUART timer in
// each mode and stopped, the sound processor held and released and the
// EEPROM in each of its states, are restored at every frame boundary (also
// through the adapter's save states, and with the sound clock moved far
// on), and must then repeat the pictures and audio of the same machine run
// without restores.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "board/board.h"
#include "board/sound/duart.h"
#include "board/eeprom.h"
#include "board/sound/es5505.h"
#include "board/sound/sound.h"
#include "game/game.h"
#include "tests/game/machine_set.h"
#include "tests/game/snapshot_bytes.h"

extern const unsigned char varied_main_bin[];
extern const std::size_t varied_main_bin_size;
extern const unsigned char varied_sound_bin[];
extern const std::size_t varied_sound_bin_size;

namespace {

using namespace snapshot_bytes;

std::uint32_t fnv(std::uint32_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// The picture and the audio of one frame, as two digests.
struct Frame {
    std::uint32_t picture, audio;
    bool operator==(const Frame&) const = default;
};

Frame frame_digest() {
    Frame f{fnv(0x811C9DC5, board_framebuffer(), 4u * BOARD_SCREEN_WIDTH * BOARD_SCREEN_HEIGHT), 0x811C9DC5};
    std::int16_t buf[2 * 1024];
    for (std::int32_t n; (n = audio_read(buf, 1024)) > 0;) f.audio = fnv(f.audio, buf, 4u * std::size_t(n));
    return f;
}

// Inputs of one frame: joysticks and buttons choose the EEPROM action and
// the sound command; coin (rarely) holds the sound processor in reset.
std::vector<std::uint8_t> inputs(std::uint32_t seed, int frame) {
    std::uint32_t s = seed * 2654435761u ^ std::uint32_t(frame) * 40503u;
    std::vector<std::uint8_t> in(19, 0);
    for (int i = 0; i < 18; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        const bool coin = i == 8 || i == 17;
        in[i] = coin ? (s % 64 == 0) : (s % 3 == 0);
    }
    return in;
}

// The machine's snapshot after `shift` more cycles of running: every time
// moves on, but a stopped timer keeps its old event.
Bytes advanced(std::int64_t shift) {
    SoundClock& c = sound_clock;
    for (std::int64_t* t : {&c.sound_time, &c.sound_frame_base, &c.es5505_next_sample}) *t += shift;
    if (duart.duart_timer_running) duart.duart_next_event += shift;
    return snapshot();
}

// What the snapshots showed, so the test can tell that it reached the
// states that matter.
struct Seen {
    std::set<std::uint32_t> eeprom_states;
    std::uint32_t max_read_clocks = 0;
    std::set<int> voice_counts;
    bool phase_above_one = false, timer_mode = false, counter_mode = false, stopped_far_behind = false;
    bool held_with_timer = false, voice_running = false, voice_stopped_after_running = false;

    // The machine just restored from a snapshot.
    void note() {
        const auto state = static_cast<std::uint32_t>(eeprom.eeprom_state);
        eeprom_states.insert(state);
        if (state == 3)
            max_read_clocks = std::max(max_read_clocks, static_cast<std::uint32_t>(eeprom.eeprom_bit_count));
        voice_counts.insert(es5505.es5505_active + 1);
        phase_above_one |= sound_mixer.phase > 1.0;
        const bool running = duart.duart_timer_running != 0;
        const bool timer = (duart.duart_acr & 0x40) != 0;
        timer_mode |= running && timer;
        counter_mode |= running && !timer;
        stopped_far_behind |= !running && duart.duart_next_event < sound_clock.sound_time - (std::int64_t(1) << 41);
        held_with_timer |= running && sound_clock.sound_in_reset != 0;
        bool any = false;
        for (int v = 1; v < 32; ++v) any |= (es5505.es5505_voices.control[v] & 3) == 0;
        voice_stopped_after_running |= voice_running && !any;
        voice_running |= any;
    }
};

class SnapshotProperty : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string dir = machine_set::temp_dir("property");
        static const machine_set::files set =
            machine_set::build(varied_main_bin, varied_main_bin_size, varied_sound_bin, varied_sound_bin_size);
        adapter = make_zephra_adapter(0).release();
        std::string error;
        const bool loaded = adapter->load_content(machine_set::write_set(dir, 0, set), error);
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(loaded) << error;
    }
    static void TearDownTestSuite() {
        delete adapter;
        adapter = nullptr;
    }

    // The machine of `seed` run for `frames` frames without restores.
    std::vector<Frame> reference(std::uint32_t seed, int frames) {
        start();
        frame_digest();
        std::vector<Frame> out;
        for (int f = 0; f < frames; ++f) {
            adapter->run_frame(inputs(seed, f));
            out.push_back(frame_digest());
        }
        return out;
    }

    // The same start for both runs: the EEPROM's words outlive a reset.
    static void start() {
        eeprom_erase();
        adapter->reset();
        frame_digest();
    }

    static inline lv::GameAdapter* adapter;
};

TEST_F(SnapshotProperty, EverySnapshotRestoresAndTheMachineRunsOnAsBefore) {
    constexpr int cases = 8, frames = 48, advance_at = 24;
    // Far beyond the 20 hours (2^40 cycles) after which stale events lay
    // outside the old window; odd cases run their second half there.
    constexpr std::int64_t far = (std::int64_t(1) << 44) + 12345;
    Seen seen;
    for (std::uint32_t seed = 1; seed <= cases; ++seed) {
        const std::vector<Frame> expect = reference(seed, frames);
        start();
        for (int f = 0; f < frames; ++f) {
            Bytes s = snapshot();
            ASSERT_FALSE(s.empty());
            if (f == advance_at && seed % 2) {
                const Bytes later = advanced(far);
                ASSERT_EQ(board_restore(later.data(), later.size()), 1) << "case " << seed << " frame " << f;
                s = snapshot();
                ASSERT_EQ(s, later);
            } else if (f % 4 == 3) {
                // Through the adapter's save state, header and pulses included.
                std::vector<std::uint8_t> state, again;
                ASSERT_TRUE(adapter->save_state(state));
                ASSERT_TRUE(adapter->load_state(state.data(), state.size()))
                    << "case " << seed << " frame " << f << ": " << adapter->last_error();
                ASSERT_TRUE(adapter->save_state(again));
                ASSERT_EQ(again, state) << "case " << seed << " frame " << f;
            } else {
                ASSERT_EQ(board_restore(s.data(), s.size()), 1) << "case " << seed << " frame " << f;
                ASSERT_EQ(snapshot(), s) << "case " << seed << " frame " << f;
            }
            seen.note();
            adapter->run_frame(inputs(seed, f));
            ASSERT_EQ(frame_digest(), expect[f]) << "case " << seed << " frame " << f;
        }
    }
    // The cases reached the states that matter.
    for (std::uint32_t state = 0; state <= 5; ++state)
        EXPECT_TRUE(seen.eeprom_states.count(state)) << "EEPROM state " << state;
    EXPECT_GT(seen.max_read_clocks, 200u);
    EXPECT_TRUE(seen.phase_above_one);
    EXPECT_GE(seen.voice_counts.size(), 4u);
    EXPECT_TRUE(*seen.voice_counts.begin() <= 20);
    EXPECT_TRUE(seen.timer_mode);
    EXPECT_TRUE(seen.counter_mode);
    EXPECT_TRUE(seen.stopped_far_behind);
    EXPECT_TRUE(seen.held_with_timer);
    EXPECT_TRUE(seen.voice_running);
    EXPECT_TRUE(seen.voice_stopped_after_running);
}

}  // namespace
