// Machine snapshots of the running test machine: size, round trip,
// determinism after a restore, and damaged or crafted snapshots refused
// with the machine unchanged.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "board/board.h"
#include "game/game.h"
#include "tests/game/machine_set.h"
#include "tests/game/snapshot_layout.h"

namespace {

using namespace snapshot_layout;

std::uint32_t picture_hash() {
    const std::uint32_t* px = board_framebuffer();
    std::uint32_t h = 0x811C9DC5;
    for (int i = 0; i < BOARD_SCREEN_WIDTH * BOARD_SCREEN_HEIGHT; ++i) h = (h ^ px[i]) * 16777619u;
    return h;
}

Bytes drain_audio() {
    Bytes all;
    std::int16_t buf[2 * 1024];
    for (;;) {
        std::int32_t n = audio_read(buf, 1024);
        if (n <= 0) break;
        const auto* b = reinterpret_cast<const std::uint8_t*>(buf);
        all.insert(all.end(), b, b + 4 * n);
    }
    return all;
}

class Snapshots : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string dir = machine_set::temp_dir("snapshot");
        adapter = make_zephra_adapter(0).release();
        std::string error;
        const bool loaded = adapter->load_content(machine_set::write_set(dir, 0), error);
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(loaded) << error;
    }
    void SetUp() override {
        adapter->reset();
        for (int i = 0; i < 5; ++i) adapter->run_frame(std::vector<std::uint8_t>(19, 0));
        drain_audio();
    }
    static inline lv::GameAdapter* adapter;
};

TEST_F(Snapshots, SizeAndRoundTrip) {
    Bytes s = snapshot();
    std::uint32_t n = s[video_at] | (s[video_at + 1] << 8);
    EXPECT_EQ(s.size(), 725394u + 24 * n);
    EXPECT_EQ(std::memcmp(s.data(), "1AKZ", 4), 0);
    EXPECT_EQ(std::memcmp(s.data() + s.size() - 8, "!DNE", 4), 0);
    ASSERT_EQ(board_restore(s.data(), s.size()), 1);
    EXPECT_EQ(snapshot(), s);
    std::int16_t buf[8];
    EXPECT_EQ(audio_read(buf, 4), 0);  // the ring was emptied by the restore
}

TEST_F(Snapshots, RestoredMachineRepeatsItself) {
    Bytes s = snapshot();
    std::vector<std::uint32_t> pictures;
    Bytes audio;
    for (int i = 0; i < 8; ++i) {
        adapter->run_frame(std::vector<std::uint8_t>(19, 0));
        pictures.push_back(picture_hash());
        Bytes a = drain_audio();
        audio.insert(audio.end(), a.begin(), a.end());
    }
    // The test machine changes its picture and plays a voice.
    EXPECT_NE(pictures.front(), pictures.back());
    bool any_sound = false;
    for (std::uint8_t b : audio) any_sound |= b != 0;
    EXPECT_TRUE(any_sound);

    ASSERT_EQ(board_restore(s.data(), s.size()), 1);
    std::vector<std::uint32_t> again;
    Bytes audio_again;
    for (int i = 0; i < 8; ++i) {
        adapter->run_frame(std::vector<std::uint8_t>(19, 0));
        again.push_back(picture_hash());
        Bytes a = drain_audio();
        audio_again.insert(audio_again.end(), a.begin(), a.end());
    }
    EXPECT_EQ(again, pictures);
    EXPECT_EQ(audio_again, audio);
}

constexpr std::uint64_t min64 = 0x8000000000000000ull;
constexpr std::int64_t far = std::int64_t(1) << 40;

struct crafted {
    const char* name;
    std::function<void(Bytes&)> change;
    bool reseal;
};

TEST_F(Snapshots, DamagedAndCraftedSnapshotsAreRefused) {
    const Bytes good = snapshot();
    const crafted rows[] = {
        {"appended byte", [](Bytes& v) { v.push_back(0); }, false},
        {"dropped byte", [](Bytes& v) { v.pop_back(); }, false},
        {"flipped byte", [](Bytes& v) { v[5000] ^= 1; }, false},
        {"too short", [](Bytes& v) { v.resize(15); }, false},
        {"wrong magic", [](Bytes& v) { put32(v, 0, 0x5A4B4132); }, true},
        {"wrong version", [](Bytes& v) { put32(v, 4, 2); }, true},
        {"wrong fingerprint", [](Bytes& v) { put32(v, 8, board_rom_hash() + 1); }, true},
        {"bytes before the checksum", [](Bytes& v) { v.insert(v.end() - 4, 8, 0); }, true},
        {"marker", [](Bytes& v) { v[v.size() - 8] ^= 0xFF; }, true},
        {"main cycles", [](Bytes& v) { put64(v, board_times, 0x7FFFFFFFFFFFFFFFull); }, true},
        {"main cycles at INT64_MIN", [](Bytes& v) { put64(v, main_cycles_at, min64); }, true},
        {"cycle budget at INT64_MIN", [](Bytes& v) { put64(v, budget_at, min64); }, true},
        {"sound sync point at INT64_MIN", [](Bytes& v) { put64(v, sync_at, min64); }, true},
        {"watchdog count", [](Bytes& v) { put32(v, board_times + 28, 0x7FFFFFFF); }, true},
        {"frame count", [](Bytes& v) { put64(v, board_times + 16, 0x8000000000000000ull); }, true},
        {"eeprom address", [](Bytes& v) { put32(v, eeprom_address_at, 64); }, true},
        {"sound time", [](Bytes& v) { put64(v, sound_time_at, 0x8000000000000000ull); }, true},
        {"frame base far from sound time", [](Bytes& v) { put64(v, sound_time_at + 8, 1ull << 50); }, true},
        {"frame base at INT64_MIN", [](Bytes& v) { put64(v, frame_base_at, min64); }, true},
        {"frame base 2^40 behind", [](Bytes& v) { put64(v, frame_base_at, get64(v, sound_time_at) - far); }, true},
        {"frame base ahead of sound time", [](Bytes& v) { put64(v, frame_base_at, get64(v, sound_time_at) + 1); },
         true},
        {"next sample at INT64_MIN", [](Bytes& v) { put64(v, next_sample_at, min64); }, true},
        {"next sample 2^40 behind", [](Bytes& v) { put64(v, next_sample_at, get64(v, sound_time_at) - far); }, true},
        {"next sample 2^40 ahead", [](Bytes& v) { put64(v, next_sample_at, get64(v, sound_time_at) + far); }, true},
        {"k1 above 16 bits", [](Bytes& v) { put32(v, voices_at + voice_k1, 0x10000); }, true},
        {"k2 above 16 bits", [](Bytes& v) { put32(v, voices_at + 76 * 5 + voice_k2, 0x10000); }, true},
        {"negative k1", [](Bytes& v) { put32(v, voices_at + voice_k1, 0xFFFFFFFF); }, true},
        {"eeprom receiving at the bit count's limit",
         [](Bytes& v) { put32(v, eeprom_state_at, 2), put32(v, eeprom_bits_at, 0x7FFFFFFF); }, true},
        {"eeprom taking data at the bit count's limit",
         [](Bytes& v) { put32(v, eeprom_state_at, 4), put32(v, eeprom_bits_at, 0x7FFFFFFF); }, true},
        {"negative eeprom bit count", [](Bytes& v) { put32(v, eeprom_bits_at, 0x80000000); }, true},
        {"eeprom state", [](Bytes& v) { put32(v, eeprom_state_at, 6); }, true},
        {"resampler phase far below 0", [](Bytes& v) { put_double(v, phase_at, -1e300); }, true},
        {"resampler phase far above a step", [](Bytes& v) { put_double(v, phase_at, 1e300); }, true},
        {"active voices", [](Bytes& v) { v[chip_regs_at + 1] = 32; }, true},
        {"page", [](Bytes& v) { v[chip_regs_at] = 0x80; }, true},
        {"volume data", [](Bytes& v) { v[volume_at] = 64; }, true},
        {"volume channel", [](Bytes& v) { v[volume_at + 8] = 4; }, true},
        {"resampler phase", [](Bytes& v) { double p = std::nan(""); std::memcpy(&v[phase_at], &p, 8); }, true},
        {"sprite count", [](Bytes& v) { put32(v, video_at, 1025); }, true},
        {"sprite flip", [](Bytes& v) { v[sprite_tail(v)] = 2; }, true},
        {"sprite bank", [](Bytes& v) { v[sprite_tail(v) + 1] = 2; }, true},
        {"extra planes", [](Bytes& v) { v[sprite_tail(v) + 4] = 4; }, true},
        {"master bit", [](Bytes& v) { put32(v, cpu_at(v) + 4 * 50, 1); }, true},
        {"supervisor bit", [](Bytes& v) { put32(v, cpu_at(v) + 4 * 49, 6); }, true},
        {"sound supervisor bit", [](Bytes& v) { put32(v, cpu_at(v) + 260 + 4 * 49, 12); }, true},
        {"opcode", [](Bytes& v) { put32(v, cpu_at(v) + 4 * 46, 0x10000); }, true},
        {"main model", [](Bytes& v) { put32(v, cpu_at(v) + 4 * 64, 0x001); }, true},
        {"sound model", [](Bytes& v) { put32(v, cpu_at(v) + 260 + 4 * 64, 0x008); }, true},
    };
    for (const crafted& c : rows) {
        Bytes bad = good;
        c.change(bad);
        if (c.reseal) reseal(bad);
        Bytes before = snapshot();
        EXPECT_EQ(board_restore(bad.data(), bad.size()), 0) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name << ": the machine changed";
    }
    EXPECT_EQ(board_restore(nullptr, 0), 0);

    // A refused restore keeps the queued audio too.
    adapter->run_frame(std::vector<std::uint8_t>(19, 0));
    Bytes bad = snapshot();
    put64(bad, next_sample_at, min64);
    reseal(bad);
    EXPECT_EQ(board_restore(bad.data(), bad.size()), 0);
    EXPECT_FALSE(drain_audio().empty());
}

// Values the machine reaches, or that the code using them survives, restore;
// the frame after them does one frame's work.
TEST_F(Snapshots, FarAndOddValuesThatAreSafeRestoreAndRunAFrame) {
    const Bytes good = snapshot();
    const std::int64_t now = get64(good, sound_time_at);
    auto running = [](Bytes& v, std::int64_t event) {
        put32(v, duart_running_at, 1);
        put64(v, duart_event_at, static_cast<std::uint64_t>(event));
    };
    const crafted rows[] = {
        {"running timer, event at INT64_MIN", [&](Bytes& v) { running(v, min64); }, true},
        {"running timer, event 2^40 behind", [&](Bytes& v) { running(v, now - far); }, true},
        {"running timer, event at INT64_MAX", [&](Bytes& v) { running(v, INT64_MAX); }, true},
        {"stopped timer, event at INT64_MIN",
         [&](Bytes& v) { put32(v, duart_running_at, 0), put64(v, duart_event_at, min64); }, true},
        {"stopped timer, event 2^40 ahead",
         [&](Bytes& v) { put32(v, duart_running_at, 0), put64(v, duart_event_at, now + far); }, true},
        {"eeprom read after 2^31 clocks",
         [](Bytes& v) { put32(v, eeprom_state_at, 3), put32(v, eeprom_bits_at, 0x7FFFFFFF); }, true},
        {"resampler phase of one voice", [](Bytes& v) { put_double(v, phase_at, 21.5); }, true},
        {"sound clock far advanced", [](Bytes& v) {
             for (std::size_t at : {sound_time_at, frame_base_at, next_sample_at})
                 put64(v, at, static_cast<std::uint64_t>(get64(v, at) + (std::int64_t(1) << 59)));
         }, true},
    };
    // A loop over far times would run for hours: let that fail the test.
    alarm(120);
    for (const crafted& c : rows) {
        Bytes odd = good;
        c.change(odd);
        reseal(odd);
        ASSERT_EQ(board_restore(odd.data(), odd.size()), 1) << c.name;
        const std::int64_t base = get64(odd, frame_base_at);
        adapter->run_frame(std::vector<std::uint8_t>(19, 0));
        const Bytes after = snapshot();
        // One frame of sound, and a running timer's next event just ahead.
        EXPECT_EQ(get64(after, frame_base_at), base + 258519) << c.name;
        EXPECT_LE(get64(after, sound_time_at) - get64(after, frame_base_at), 4096) << c.name;
        if (get32(after, duart_running_at)) {
            const bool was_due = get64(odd, duart_event_at) <= get64(after, sound_time_at);
            const std::int64_t ahead = get64(after, duart_event_at) - get64(after, sound_time_at);
            EXPECT_GT(ahead, 0) << c.name;
            if (was_due) {
                EXPECT_LE(ahead, 3994513) << c.name;  // the longest period
            }
        }
        ASSERT_EQ(board_restore(good.data(), good.size()), 1);
    }
    alarm(0);
}

}  // namespace
