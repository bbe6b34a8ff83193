// Machine snapshots of the running test machine: size, round trip,
// determinism after a restore, and damaged or crafted snapshots refused
// with the machine unchanged.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "board/board.h"
#include "game/game.h"
#include "tests/game/machine_set.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes snapshot() {
    std::uint8_t* p = nullptr;
    std::size_t n = board_snapshot(&p);
    Bytes b(p, p + n);
    std::free(p);
    return b;
}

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

void put32(Bytes& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}
void put64(Bytes& v, std::size_t at, std::uint64_t x) {
    for (int i = 0; i < 8; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}
void reseal(Bytes& v) {
    put32(v, v.size() - 4, static_cast<std::uint32_t>(crc32(0, v.data(), static_cast<uInt>(v.size() - 4))));
}

// Offsets of the snapshot layout.
constexpr std::size_t board_at = 12, sound_at = board_at + 428280, video_at = sound_at + 70193;
constexpr std::size_t board_times = board_at + 428192;
constexpr std::size_t eeprom_address_at = board_times + 48 + 32;
constexpr std::size_t sound_time_at = sound_at + 65536;
constexpr std::size_t chip_regs_at = sound_time_at + 20 + 32 * 76;
constexpr std::size_t volume_at = chip_regs_at + 5 + 64 + 8;
constexpr std::size_t phase_at = video_at - 24;
std::size_t sprite_tail(const Bytes& s) {
    std::uint32_t n = s[video_at] | (s[video_at + 1] << 8) | (s[video_at + 2] << 16) | (s[video_at + 3] << 24);
    return video_at + 4 + 24 * n + 226368;
}
std::size_t cpu_at(const Bytes& s) { return sprite_tail(s) + 5; }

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
        {"watchdog count", [](Bytes& v) { put32(v, board_times + 28, 0x7FFFFFFF); }, true},
        {"frame count", [](Bytes& v) { put64(v, board_times + 16, 0x8000000000000000ull); }, true},
        {"eeprom address", [](Bytes& v) { put32(v, eeprom_address_at, 64); }, true},
        {"sound time", [](Bytes& v) { put64(v, sound_time_at, 0x8000000000000000ull); }, true},
        {"frame base far from sound time", [](Bytes& v) { put64(v, sound_time_at + 8, 1ull << 50); }, true},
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
}

}  // namespace
