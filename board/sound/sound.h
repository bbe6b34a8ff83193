// Sound board (private to board/): the sound processor's bus, its time base
// against the main processor, the reset line and the audio ring.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "board/byte_order.h"
#include "board/memories.h"  // the context images
#include "cpu/cpu.h"

// Sound processor and ES5505 share this clock.
constexpr std::int64_t SOUND_CLOCK = 15238090;
constexpr std::int64_t SOUND_CYCLES_PER_FRAME = 258519;
constexpr std::int32_t SOUND_SLICE = 2048;

// Time base, in sound cycles.
struct SoundClock {
    std::int64_t sound_time;         // how far the sound side has run
    std::int64_t sound_frame_base;   // sound time at the start of the main frame
    std::int64_t sound_run_start;    // sound_time when the current run began
    std::int32_t sound_cpu_running;  // a run is in progress: "now" moves with it
    std::int32_t sound_in_reset;     // the main processor holds the reset line
    std::int64_t es5505_next_sample;
    // Every member: a snapshot's round trip must give back an equal one.
    bool operator==(const SoundClock&) const = default;
};
extern SoundClock sound_clock;

// Sound processor memory that is not ROM.
extern std::uint8_t sound_ram[0x10000];

struct StateStream;
// The time base's fields in the machine snapshot.
void sound_clock_state(StateStream& s);

// Runs the sound side up to the sound time of `main_cycles` main cycles
// into the current frame.
void sound_catch_up(std::int64_t main_cycles);
// Moves the sound side's frame base on by one frame.
void sound_frame_advance();
// Resets the whole sound board; the sound processor stays held in reset.
void sound_reset();
// 1 holds the sound processor in reset (0xC80100), 0 releases it (0xC80000).
void sound_reset_line(int hold);
// Current sound time: mid-run it follows the interpreter's cycle count.
std::int64_t sound_now();

// Hands the decoded sound program and sample memory to the sound board.
// The buffers stay owned by the caller and must outlive their use here.
void sound_set_roms(const std::uint8_t* program, std::size_t program_size, const std::uint8_t* samples,
                    std::size_t samples_size);

// Whether the sound processor's interpreter image is set up, so that it
// can run.
bool sound_cpu_ready();
// Context-switching wrappers around the interpreter.
std::int32_t sound_cpu_run(std::int32_t cycles);
void sound_cpu_set_irq(int level);
void sound_cpu_reset();
std::uint32_t sound_cpu_pc();
std::uint32_t sound_cpu_stop_state();

// Sound processor bus, called by the memory callbacks while the sound
// context is loaded.
std::uint32_t snd_read8(std::uint32_t address);
// What snd_read16 finds outside the program's whole words and the RAM, for
// a word-aligned 24-bit address.
std::uint32_t snd_read16_device(std::uint32_t a);
void snd_write8(std::uint32_t address, std::uint32_t value);
void snd_write(std::uint32_t address, std::uint32_t value, std::uint32_t lane_mask);
int snd_iack_vector(int level);

// Sound RAM is mirrored through 0x000000-0x03FFFF and 0xFF0000-0xFFFFFF.
inline bool snd_in_ram(std::uint32_t a) { return a <= 0x03FFFF || a >= 0xFF0000; }

// Sets snd_program from the loaded program (sound_set_roms).
void snd_map_program();

// The program as the word and long reads see it from 0xC00000: the bytes
// below `words_end` (even, inside the window) hold whole words, those below
// `longs_end` whole longs.
struct SndProgramView {
    const std::uint8_t* data;
    std::uint32_t words_end;
    std::uint32_t longs_end;
};
extern SndProgramView snd_program;
constexpr std::uint32_t SND_PROGRAM_BASE = 0xC00000;

// Nearly every read of the sound processor is an instruction fetch from the
// program ROM or a read of its RAM, and most writes go to its RAM; those
// stay inline in the memory callbacks. Each is one load whose address waits
// for no other load: a fetch decides the next handler, so a page table
// looked up first would lengthen every instruction.
inline std::uint32_t snd_read16(std::uint32_t address) {
    const std::uint32_t a = address & 0xFFFFFE;
    const std::uint32_t offset = a - SND_PROGRAM_BASE;
    if (offset < snd_program.words_end) return be16(snd_program.data + offset);
    if (snd_in_ram(a)) return be16(sound_ram + (a & 0xFFFF));
    return snd_read16_device(a);
}

inline void snd_write16(std::uint32_t address, std::uint32_t value) {
    const std::uint32_t a = address & 0xFFFFFE;
    if (snd_in_ram(a))
        put_be16(sound_ram + (a & 0xFFFF), value);
    else
        snd_write(a, value, 0xFFFF);
}

// A long access is its two word accesses, high word first; one whose words
// lie in the same page of memory is made whole.
std::uint32_t snd_read32_split(std::uint32_t a);
void snd_write32_split(std::uint32_t a, std::uint32_t value);

inline std::uint32_t snd_read32(std::uint32_t address) {
    const std::uint32_t a = address & 0xFFFFFE;
    const std::uint32_t offset = a - SND_PROGRAM_BASE;
    if (offset < snd_program.longs_end) return be32(snd_program.data + offset);
    if (__builtin_expect(snd_in_ram(a) && (a & 0xFFFF) != 0xFFFE, 1)) return be32(sound_ram + (a & 0xFFFF));
    return snd_read32_split(a);
}

inline void snd_write32(std::uint32_t address, std::uint32_t value) {
    const std::uint32_t a = address & 0xFFFFFE;
    if (__builtin_expect(snd_in_ram(a) && (a & 0xFFFF) != 0xFFFE, 1))
        put_be32(sound_ram + (a & 0xFFFF), value);
    else
        snd_write32_split(a, value);
}
