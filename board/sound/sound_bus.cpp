// The sound processor's memory map and its context switch in the shared
// interpreter.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "cpu/cpu.h"

#include "board/byte_order.h"
#include "board/sound/duart.h"
#include "board/cpu_guard.h"
#include "board/sound/es5505.h"
#include "board/sound/mb87078.h"
#include "board/memory.h"
#include "board/sound/sound.h"
#include "board/sound/es5510.h"

// Routes each access by address range: RAM and program ROM are served from byte arrays, high byte
// at the even address, and the device ranges go to the chip handlers. Byte writes become
// lane-masked word writes, so snd_write holds the write decoding. Accesses to the es5505
// registers, its banks and the mb87078 also call es5505_catch_up, and their order against it
// decides which samples see a change. Running, interrupts and reset do nothing until the context
// image is set up.
std::uint8_t sound_ram[0x10000];

namespace {

constexpr std::uint32_t PROGRAM_BASE = SND_PROGRAM_BASE, PROGRAM_WINDOW = 0x80000;

}  // namespace

SndProgramView snd_program;

// Copies the pointer and the limits, so it has to run again whenever sound_roms changes.
void snd_map_program() {
    const std::uint32_t size =
        static_cast<std::uint32_t>(std::min<std::size_t>(sound_roms.program_size, PROGRAM_WINDOW));
    snd_program.data = sound_roms.program;
    // Limits for even offsets: a 5-byte program gives words_end 4 and longs_end 2, so a long fits
    // only at offset 0. An empty program gives 0 for both, without the subtraction wrapping.
    snd_program.words_end = size & ~1u;
    snd_program.longs_end = snd_program.words_end >= 2 ? snd_program.words_end - 2 : 0;
}

// The interpreter's reset reads a null charge pointer from an image that was
// never set up; before the first ROM load there is no sound processor to run.
bool sound_cpu_ready() { return sound_context_image.exception_cycles != nullptr; }

std::uint32_t snd_read16_device(std::uint32_t a) {
    // Unsigned subtraction: an address below the base wraps to a huge offset and fails the single
    // comparison.
    const std::uint32_t offset = a - PROGRAM_BASE;
    if (offset < PROGRAM_WINDOW)
        return offset + 1 < sound_roms.program_size ? be16(sound_roms.program + offset) : 0xFFFF;
    // Shared RAM has one byte per word, in the high lane: 0x140006 reads shared_ram[3], with 0xFF
    // below it.
    if (a >= 0x140000 && a < 0x141000) return std::uint32_t(shared_ram[(a - 0x140000) / 2]) << 8 | 0xFF;
    if (a >= 0x200000 && a < 0x200020) {
        es5505_catch_up(sound_now());
        return es5505_read((a >> 1) & 15);
    }
    if (a >= 0x260000 && a < 0x260200) return es5510_read(a - 0x260000);
    if (a >= 0x280000 && a < 0x280020) return duart_read((a - 0x280000) / 2);
    return 0xFFFF;
}

std::uint32_t snd_read32_split(std::uint32_t a) { return snd_read16(a) << 16 | snd_read16(a + 2); }

// High word first: 0x12345678 puts 0x1234 at a, then 0x5678 at a + 2.
void snd_write32_split(std::uint32_t a, std::uint32_t value) {
    snd_write16(a, value >> 16);
    snd_write16(a + 2, value & 0xFFFF);
}

std::uint32_t snd_read8(std::uint32_t address) {
    const std::uint32_t a = address & 0xFFFFFF;
    const std::uint32_t offset = a - PROGRAM_BASE;
    if (offset < PROGRAM_WINDOW) return offset < sound_roms.program_size ? sound_roms.program[offset] : 0xFF;
    if (snd_in_ram(a)) return sound_ram[a & 0xFFFF];
    // A device byte read costs a whole word read, side effects included.
    const std::uint32_t w = snd_read16(a);
    return (a & 1) ? (w & 0xFF) : (w >> 8);
}

void snd_write(std::uint32_t address, std::uint32_t value, std::uint32_t lanes) {
    const std::uint32_t a = address & 0xFFFFFE;
    value &= 0xFFFF;
    if (snd_in_ram(a)) {
        if (lanes & 0xFF00) sound_ram[a & 0xFFFF] = static_cast<std::uint8_t>(value >> 8);
        if (lanes & 0x00FF) sound_ram[(a & 0xFFFF) | 1] = static_cast<std::uint8_t>(value);
        return;
    }
    if (a >= 0x140000 && a < 0x141000) {
        if (lanes & 0xFF00) shared_ram[(a - 0x140000) / 2] = static_cast<std::uint8_t>(value >> 8);
        return;
    }
    if (a >= 0x200000 && a < 0x200020) {
        es5505_catch_up(sound_now());
        es5505_write((a >> 1) & 15, value, lanes);
        return;
    }
    if (a >= 0x260000 && a < 0x260200) {
        if (lanes & 0x00FF) es5510_write(a - 0x260000, value);
        return;
    }
    if (a >= 0x280000 && a < 0x280020) {
        if (lanes & 0x00FF) duart_write((a - 0x280000) / 2, value);
        return;
    }
    if (a >= 0x300000 && a < 0x300040) {
        std::uint16_t& bank = es5505.es5505_bank[(a - 0x300000) / 2];
        // Only the selected lanes change: bank 0x1234 written with 0xAB00 on lanes 0xFF00 becomes
        // 0xAB34.
        bank = static_cast<std::uint16_t>((bank & ~lanes) | (value & lanes));
        // The new bank already applies to the samples up to now.
        es5505_catch_up(sound_now());
        return;
    }
    if (a >= 0x340000 && a < 0x340004) {
        // Catching up before the write keeps the previous setting for the samples up to now.
        es5505_catch_up(sound_now());
        if (lanes & 0xFF00) mb87078_write(a - 0x340000, value >> 8);
        return;
    }
}

void snd_write8(std::uint32_t address, std::uint32_t value) {
    value &= 0xFF;
    if (address & 1)
        snd_write(address, value, 0x00FF);
    else
        snd_write(address, value << 8, 0xFF00);
}

int snd_iack_vector(int level) { return level == 6 ? duart.duart_ivr : -1; }

std::int32_t sound_cpu_run(std::int32_t cycles) {
    if (!sound_cpu_ready()) return 0;
    SoundContextSwap swap;
    return cpu_run(cycles);
}

void sound_cpu_set_irq(int level) {
    // With the sound context already live, the call goes straight to the interpreter; a second
    // swap would be wrong here.
    if (sound_context_active)
        cpu_set_irq(level);
    else if (sound_cpu_ready()) {
        SoundContextSwap swap;
        cpu_set_irq(level);
    }
}

void sound_cpu_reset() {
    if (sound_context_active)
        cpu_reset();
    else if (sound_cpu_ready()) {
        SoundContextSwap swap;
        cpu_reset();
    }
}

// Reads the stored image, not the interpreter's live registers.
std::uint32_t sound_cpu_pc() { return sound_context_image.pc; }

std::uint32_t sound_cpu_stop_state() { return sound_context_image.stop_state; }
