// Machine snapshots of the running test machine: size, round trip,
// determinism after a restore, and damaged or crafted snapshots refused
// with the machine unchanged.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <climits>
#include <functional>

#include "board/board.h"
#include "board/sound/duart.h"
#include "board/eeprom.h"
#include "board/sound/es5505.h"
#include "board/sound/mb87078.h"
#include "board/runtime.h"
#include "board/video/video.h"
#include "game/game.h"
#include "tests/game/machine_set.h"
#include "tests/common/watchdog.h"
#include "tests/game/snapshot_bytes.h"

namespace {

using namespace snapshot_bytes;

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
    const auto n = static_cast<std::uint32_t>(sprite_engine.sprite_count);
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

constexpr std::int64_t min64 = INT64_MIN;
constexpr std::int64_t far = std::int64_t(1) << 40;

// Damage to the bytes themselves.
struct crafted {
    const char* name;
    std::function<void(Bytes&)> change;
    bool reseal;
};

// A field set in the live machine, which then saves it.
struct live {
    const char* name;
    std::function<void()> set;
};

// The snapshot of the machine with `set` applied; the machine is put back.
Bytes saved_with(const std::function<void()>& set) {
    const Bytes good = snapshot();
    set();
    Bytes changed = snapshot();
    EXPECT_EQ(board_restore(good.data(), good.size()), 1);
    return changed;
}

// The sound processor's record, changed in place.
void sound_record(const std::function<void(cpu_record&)>& change) { change(sound_context_image); }

// Where the sprite count sits: the first byte two saves differ in when only
// the count does. A count above the list's size cannot be saved.
std::size_t sprite_count_at() {
    const std::int32_t n = sprite_engine.sprite_count;
    sprite_engine.sprite_count = 0;
    const Bytes none = snapshot();
    sprite_engine.sprite_count = 1;
    const Bytes one = snapshot();
    sprite_engine.sprite_count = n;
    std::size_t at = 0;
    while (at < none.size() && none[at] == one[at]) ++at;
    return at;
}

TEST_F(Snapshots, DamagedAndCraftedSnapshotsAreRefused) {
    const Bytes good = snapshot();
    const std::size_t count_at = sprite_count_at();
    ASSERT_LT(count_at, good.size());
    const crafted damaged[] = {
        {"appended byte", [](Bytes& v) { v.push_back(0); }, false},
        {"dropped byte", [](Bytes& v) { v.pop_back(); }, false},
        {"flipped byte", [](Bytes& v) { v[5000] ^= 1; }, false},
        {"too short", [](Bytes& v) { v.resize(15); }, false},
        {"wrong magic", [](Bytes& v) { put32(v, 0, 0x5A4B4132); }, true},
        {"wrong version", [](Bytes& v) { put32(v, 4, 2); }, true},
        {"wrong fingerprint", [](Bytes& v) { put32(v, 8, board_rom_hash() + 1); }, true},
        {"bytes before the checksum", [](Bytes& v) { v.insert(v.end() - 4, 8, 0); }, true},
        {"marker", [](Bytes& v) { v[v.size() - 8] ^= 0xFF; }, true},
        // More records than the list holds cannot be saved from a machine.
        {"sprite count", [count_at](Bytes& v) { put32(v, count_at, 1025); }, true},
    };
    SoundClock& c = sound_clock;
    eeprom_regs& e = eeprom;
    const live fields[] = {
        {"main cycles", [] { main_cycles = INT64_MAX; }},
        {"main cycles at INT64_MIN", [] { main_cycles = min64; }},
        {"cycle budget at INT64_MIN", [] { main_cycle_budget = min64; }},
        {"sound sync point at INT64_MIN", [] { next_sound_sync = min64; }},
        {"watchdog count", [] { watchdog_frames = 0x7FFFFFFF; }},
        {"frame count", [] { frame_count = min64; }},
        {"eeprom address", [&] { e.eeprom_address = 64; }},
        {"sound time", [&] { c.sound_time = min64; }},
        {"frame base far from sound time", [&] { c.sound_frame_base = std::int64_t(1) << 50; }},
        {"frame base at INT64_MIN", [&] { c.sound_frame_base = min64; }},
        {"frame base 2^40 behind", [&] { c.sound_frame_base = c.sound_time - far; }},
        {"frame base ahead of sound time", [&] { c.sound_frame_base = c.sound_time + 1; }},
        {"next sample at INT64_MIN", [&] { c.es5505_next_sample = min64; }},
        {"next sample 2^40 behind", [&] { c.es5505_next_sample = c.sound_time - far; }},
        {"next sample 2^40 ahead", [&] { c.es5505_next_sample = c.sound_time + far; }},
        {"k1 above 16 bits", [] { es5505.es5505_voices.k1[0] = 0x10000; }},
        {"k2 above 16 bits", [] { es5505.es5505_voices.k2[5] = 0x10000; }},
        {"negative k1", [] { es5505.es5505_voices.k1[0] = -1; }},
        {"accumulator past 31 bits", [] { es5505.es5505_voices.accumulator[3] = 0x80000000; }},
        {"loop end past 31 bits", [] { es5505.es5505_voices.end[7] = 0x80000000; }},
        {"pitch step past 17 bits", [] { es5505.es5505_voices.frequency[0] = 0x20000; }},
        {"eeprom receiving at the bit count's limit", [&] { e.eeprom_state = 2, e.eeprom_bit_count = 0x7FFFFFFF; }},
        {"eeprom taking data at the bit count's limit", [&] { e.eeprom_state = 4, e.eeprom_bit_count = 0x7FFFFFFF; }},
        {"negative eeprom bit count", [&] { e.eeprom_bit_count = INT32_MIN; }},
        {"eeprom state", [&] { e.eeprom_state = 6; }},
        {"resampler phase far below 0", [] { sound_mixer.phase = -1e300; }},
        {"resampler phase far above a step", [] { sound_mixer.phase = 1e300; }},
        {"active voices", [] { es5505.es5505_active = 32; }},
        {"page", [] { es5505.es5505_page = 0x80; }},
        {"volume data", [] { mb87078.volume_data[0] = 64; }},
        {"volume channel", [] { mb87078.volume_channel = 4; }},
        {"resampler phase", [] { sound_mixer.phase = std::nan(""); }},
        {"sprite flip", [] { sprite_engine.sprite_flip = 2; }},
        {"sprite bank", [] { sprite_engine.sprite_bank = 2; }},
        {"extra planes", [] { sprite_engine.sprite_extra_planes = 4; }},
        {"master bit", [] { cpu_context.master = 1; }},
        {"supervisor bit", [] { cpu_context.supervisor = 6; }},
        {"sound supervisor bit", [] { sound_record([](cpu_record& r) { r.supervisor = 12; }); }},
        {"opcode", [] { cpu_context.opcode = 0x10000; }},
        {"main model", [] { cpu_context.cpu_model = 0x001; }},
        {"sound model", [] { sound_record([](cpu_record& r) { r.cpu_model = 0x008; }); }},
    };
    auto refused = [](const char* name, const Bytes& bad) {
        Bytes before = snapshot();
        EXPECT_EQ(board_restore(bad.data(), bad.size()), 0) << name;
        EXPECT_EQ(snapshot(), before) << name << ": the machine changed";
    };
    for (const crafted& c : damaged) {
        Bytes bad = good;
        c.change(bad);
        if (c.reseal) reseal(bad);
        refused(c.name, bad);
    }
    for (const live& f : fields) refused(f.name, saved_with(f.set));
    EXPECT_EQ(board_restore(nullptr, 0), 0);

    // A refused restore keeps the queued audio too.
    const Bytes bad = saved_with([] { sound_clock.es5505_next_sample = min64; });
    adapter->run_frame(std::vector<std::uint8_t>(19, 0));
    EXPECT_EQ(board_restore(bad.data(), bad.size()), 0);
    EXPECT_FALSE(drain_audio().empty());
}

// Values the machine reaches, or that the code using them survives, restore;
// the frame after them does one frame's work.
// With one active voice the chip samples 32 times as often as with all 32:
// a sample must compute only the active voices (in vectors of 8), so that
// a save with few of them costs a few frames' work of all 32, not the 32
// times that made its first frame take seconds.
TEST_F(Snapshots, FewActiveVoicesAreComputedAsFew) {
    const Bytes good = snapshot();
    Es5505Voices& v = es5505.es5505_voices;
    constexpr std::uint32_t looping = 0x08;  // playing (stop bits clear), looped
    auto voice_work_of_a_frame = [](const Bytes& saved) {
        EXPECT_EQ(board_restore(saved.data(), saved.size()), 1);
        const std::uint64_t before = es5505_voice_work;
        adapter->run_frame(std::vector<std::uint8_t>(19, 0));
        return es5505_voice_work - before;
    };
    const std::uint64_t all = voice_work_of_a_frame(saved_with([&] {
        for (std::uint32_t& c : v.control) c = looping;
        es5505.es5505_active = 31;
    }));
    const std::uint64_t one = voice_work_of_a_frame(saved_with([&] {
        v.control[0] = looping;
        es5505.es5505_active = 0;
    }));
    EXPECT_GT(all, 0u);
    // 32 times the samples, 8 voices each.
    EXPECT_LE(one, 8 * all + 8) << "all voices: " << all;
    ASSERT_EQ(board_restore(good.data(), good.size()), 1);
}

TEST_F(Snapshots, FarAndOddValuesThatAreSafeRestoreAndRunAFrame) {
    const Bytes good = snapshot();
    SoundClock& c = sound_clock;
    const std::int64_t now = c.sound_time;
    auto running = [](std::int64_t event) {
        duart.duart_timer_running = 1;
        duart.duart_next_event = event;
    };
    auto stopped = [](std::int64_t event) {
        duart.duart_timer_running = 0;
        duart.duart_next_event = event;
    };
    const live rows[] = {
        {"running timer, event at INT64_MIN", [&] { running(min64); }},
        {"running timer, event 2^40 behind", [&] { running(now - far); }},
        {"running timer, event at INT64_MAX", [&] { running(INT64_MAX); }},
        {"stopped timer, event at INT64_MIN", [&] { stopped(min64); }},
        {"stopped timer, event 2^40 ahead", [&] { stopped(now + far); }},
        {"eeprom read after 2^31 clocks", [] { eeprom.eeprom_state = 3, eeprom.eeprom_bit_count = 0x7FFFFFFF; }},
        {"resampler phase of one voice", [] { sound_mixer.phase = 21.5; }},
        {"sound clock far advanced",
         [&] {
             for (std::int64_t* t : {&c.sound_time, &c.sound_frame_base, &c.es5505_next_sample})
                 *t += std::int64_t(1) << 59;
         }},
    };
    // A loop over far times would run for hours: let that fail the test.
    const Watchdog watchdog(120, "a restored machine's far times ran a loop for hours");
    for (const live& row : rows) {
        const Bytes odd = saved_with(row.set);
        ASSERT_EQ(board_restore(odd.data(), odd.size()), 1) << row.name;
        const std::int64_t base = c.sound_frame_base;
        const std::int64_t event = duart.duart_next_event;
        adapter->run_frame(std::vector<std::uint8_t>(19, 0));
        // One frame of sound, and a running timer's next event just ahead.
        EXPECT_EQ(c.sound_frame_base, base + 258519) << row.name;
        EXPECT_LE(c.sound_time - c.sound_frame_base, 4096) << row.name;
        if (duart.duart_timer_running) {
            const bool was_due = event <= c.sound_time;
            const std::int64_t ahead = duart.duart_next_event - c.sound_time;
            EXPECT_GT(ahead, 0) << row.name;
            if (was_due) {
                EXPECT_LE(ahead, 3994513) << row.name;  // the longest period
            }
        }
        ASSERT_EQ(board_restore(good.data(), good.size()), 1);
    }
}

// The digest of the numbers follows every field held as a number and no
// memory: each field of a snapshot changed in turn and restored changes the
// digest exactly when the machine's numbers changed, except in the field
// the digest is told to leave out.
bool skip_frame_count(const char* section, const char* name) {
    return !*section && name && !std::strcmp(name, "frame count");
}

TEST_F(Snapshots, DigestOfTheNumbersFollowsTheNumbersAlone) {
    std::vector<BoardSnapshotField> fields;
    std::uint8_t* p = nullptr;
    const std::size_t n = board_snapshot(&p, &fields);
    const Bytes original(p, p + n);
    std::free(p);
    const std::uint64_t digest = board_snapshot_digest(skip_frame_count);
    EXPECT_EQ(board_snapshot_digest(skip_frame_count), digest);
    EXPECT_NE(board_snapshot_digest(), digest);  // the frame count is not 0 here
    int changed_numbers = 0, changed_memories = 0;
    for (const BoardSnapshotField& f : fields) {
        if (f.name == "checksum" || f.name == "magic" || f.name == "version" || f.name == "ROM hash") continue;
        Bytes s = original;
        s[f.offset + f.size / 2] ^= 0x01;
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, s.data(), static_cast<uInt>(n - 4)));
        for (int k = 0; k < 4; ++k) s[n - 4 + k] = std::uint8_t(crc >> (8 * k));
        if (board_restore(s.data(), s.size()) != 1) continue;  // refused by the restore's checks
        const bool numbers_differ = snapshot() != original && f.element != 0 && f.name != "frame count";
        EXPECT_EQ(board_snapshot_digest(skip_frame_count) != digest, numbers_differ) << f.name;
        (f.element ? changed_numbers : changed_memories) += 1;
        ASSERT_EQ(board_restore(original.data(), original.size()), 1);
    }
    EXPECT_GT(changed_numbers, 700);
    EXPECT_GE(changed_memories, 10);
}

}  // namespace
