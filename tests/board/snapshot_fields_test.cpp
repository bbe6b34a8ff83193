// Every device struct the machine snapshot saves comes back whole from its
// serializer: a member added to a struct but not to its piece of the
// snapshot fails here, whichever device it belongs to.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "board/eeprom.h"
#include "board/glue.h"
#include "board/sound/duart.h"
#include "board/sound/es5505.h"
#include "board/sound/es5510.h"
#include "board/sound/mb87078.h"
#include "board/sound/sound.h"
#include "board/state_stream.h"
#include "board/video/video.h"

namespace {

// Bytes of a struct that the snapshot leaves out.
struct Span {
    std::size_t offset, size;
};

template <class T, class M>
Span member(const T& t, M T::*m) {
    const auto* base = reinterpret_cast<const unsigned char*>(&t);
    return {std::size_t(reinterpret_cast<const unsigned char*>(&(t.*m)) - base), sizeof(M)};
}

// Fills `live` byte by byte with a pattern in which no byte is 0 and no
// float a NaN, lets `settle` bring it into the shape a save expects (derived
// members, a count the serializer bounds), saves it through `state`, zeroes
// it, restores it through `state` and compares it member by member with what
// was saved, `left_out` aside. The struct's bytes are put back afterwards.
template <class T, class State, class Settle>
void expect_whole(const char* name, T& live, State&& state, Settle&& settle, std::vector<Span> left_out = {}) {
    static_assert(std::is_trivially_copyable_v<T>);
    SCOPED_TRACE(name);
    auto* bytes = reinterpret_cast<unsigned char*>(&live);
    const std::vector<unsigned char> before(bytes, bytes + sizeof(T));
    const auto put_back = [&] { std::memcpy(bytes, before.data(), sizeof(T)); };
    for (std::size_t k = 0; k < sizeof(T); ++k) bytes[k] = static_cast<unsigned char>(1 + k % 251);
    settle();
    StateStream out;
    state(out);
    // Taken after the save, which may bring derived members in line.
    const auto saved = std::make_unique<T>();
    std::memcpy(saved.get(), &live, sizeof(T));
    std::memset(bytes, 0, sizeof(T));
    StateStream in;
    in.buffer = out.buffer;
    in.capacity = out.position;
    in.loading = true;
    state(in);
    const auto restored = std::make_unique<T>();
    std::memcpy(restored.get(), &live, sizeof(T));
    std::free(out.buffer);
    put_back();
    ASSERT_FALSE(out.error || in.error);
    ASSERT_EQ(in.position, out.position);
    for (const Span& s : left_out)
        std::memcpy(reinterpret_cast<unsigned char*>(restored.get()) + s.offset,
                    reinterpret_cast<const unsigned char*>(saved.get()) + s.offset, s.size);
    EXPECT_TRUE(*restored == *saved) << "a member does not come back through the serializer";
}

template <class T, class State>
void expect_whole(const char* name, T& live, State&& state) {
    expect_whole(name, live, state, [] {});
}

TEST(SnapshotFields, TheBoardsDevicesComeBackWhole) {
    expect_whole("glue", glue, glue_state);
    expect_whole("EEPROM", eeprom, [](StateStream& s) {
        eeprom_memory_state(s);
        eeprom_state(s);
    });
}

TEST(SnapshotFields, TheSoundBoardsDevicesComeBackWhole) {
    // The next sample's time is the ES5505's piece; the run's start and its
    // flag hold only while the sound processor runs, never between frames.
    expect_whole(
        "sound clock", sound_clock,
        [](StateStream& s) {
            sound_clock_state(s);
            es5505_state(s);
        },
        [] {},
        {member(sound_clock, &SoundClock::sound_run_start), member(sound_clock, &SoundClock::sound_cpu_running)});
    expect_whole("ES5505", es5505, es5505_state);
    expect_whole("sound mixer", sound_mixer, sound_mixer_state);
    // The gains follow from the controls and data, saved or restored.
    expect_whole("MB87078", mb87078, mb87078_state, [] {
        for (int c = 0; c < 4; ++c) mb87078_update(c);
    });
    expect_whole("DUART", duart, duart_state);
    expect_whole("ES5510", es5510, es5510_state);
}

TEST(SnapshotFields, TheSpriteEngineComesBackWhole) {
    // A full list, so that no record lies past the count the snapshot keeps.
    expect_whole("sprite engine", sprite_engine, sprite_state, [] { sprite_engine.sprite_count = SPRITE_LIST_MAX; });
}

}  // namespace
