// ES5505 sample player, mixer, resampler and the audio ring (private to the
// sound board).
#pragma once

#include <cstddef>
#include <cstdint>

// The 32 voices, by field, so that the sample loop computes them side by
// side.
struct Es5505Voices {
    std::uint32_t control[32];  // bits 0-1 stop, 3 loop, 4 bidir, 5 irq enable, 6 backwards,
                                // 7 irq pending, 8-9 channel pair, 10-11 filter mode
    // Positions and the step, 31 bits used: 32-bit lanes give the pitch
    // step twice the voices a vector of 64-bit ones would.
    std::uint32_t frequency[32];  // accumulator step, 11 fraction bits
    std::uint32_t start[32];
    std::uint32_t end[32];
    std::uint32_t accumulator[32];
    std::uint32_t left_volume[32];
    std::uint32_t right_volume[32];
    // The volume table's entries for the two volumes, kept with them so
    // that the mix needs no look-up.
    std::int32_t left_gain[32];
    std::int32_t right_gain[32];
    std::int32_t k1[32];
    std::int32_t k2[32];
    std::int32_t o4n1[32];
    std::int32_t o3n1[32], o3n2[32];
    std::int32_t o2n1[32], o2n2[32];
    std::int32_t o1n1[32];
    // Every member: a snapshot's round trip must give back an equal one.
    bool operator==(const Es5505Voices&) const = default;
};

struct Es5505 {
    Es5505Voices es5505_voices;
    std::uint8_t es5505_page;    // 7 bits
    std::uint8_t es5505_active;  // highest voice processed, 5 bits
    std::uint8_t es5505_irqv;    // 0x80: no voice pending
    std::uint16_t es5505_sermode;
    std::uint16_t es5505_bank[32];
    // Every member: a snapshot's round trip must give back an equal one.
    bool operator==(const Es5505&) const = default;
};
extern Es5505 es5505;

// Resampler from the chip rate to 44100 Hz.
struct SoundMixer {
    double phase;             // 0 to 1
    float resample_prev[2];   // previous output pair, left then right
    float resample_prev2[2];  // the pair before it, kept for snapshots
    // Every member: a snapshot's round trip must give back an equal one.
    bool operator==(const SoundMixer&) const = default;
};
extern SoundMixer sound_mixer;

constexpr std::int32_t AUDIO_RING_FRAMES = 44100;
struct AudioRing {
    std::int16_t frames[AUDIO_RING_FRAMES][2];
    std::int32_t count;
    std::int32_t read_index;
    std::int32_t write_index;
};
extern AudioRing audio_ring;

// ROM data as handed over by the loader.
struct SoundRoms {
    const std::uint8_t* program;
    std::size_t program_size;
    const std::uint8_t* samples;
    std::uint32_t sample_mask;  // in 16-bit words; 0 with no samples
    std::uint32_t volume_table[256];
};
extern SoundRoms sound_roms;

struct StateStream;

void es5505_reset();
// The chip's fields in the machine snapshot: voices, registers and the time
// of the next sample.
void es5505_state(StateStream& s);
// The resampler's fields in the machine snapshot.
void sound_mixer_state(StateStream& s);
void es5505_build_volume_table();
// One chip sample of every active voice, resampled into the audio ring.
void es5505_sample();
// Voices computed by the samples so far (one a playing sample's active
// voice), for checks that the work follows the active voices.
extern std::uint64_t es5505_voice_work;
// Generates every sample due up to sound time `now`.
void es5505_catch_up(std::int64_t now);
std::uint32_t es5505_read(std::uint32_t reg);
void es5505_write(std::uint32_t reg, std::uint32_t value, std::uint32_t lane_mask);
void audio_ring_clear();
