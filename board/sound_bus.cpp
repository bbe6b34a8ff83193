// The sound processor's memory map and its context switch in the shared
// interpreter.
#include <cstddef>
#include <cstring>

#include "cpu/cpu.h"

#include "board/duart.h"
#include "board/es5505.h"
#include "board/mb87078.h"
#include "board/memory.h"
#include "board/sound.h"
#include "board/sound_bus.h"

// Decodes the sound processor's 24-bit bus and lends it the interpreter that the main processor
// also uses. Reads and writes pick a target by address range; byte writes are turned into word
// writes with a lane mask, and unmapped reads give 0xFFFF. The es5510 host port works through
// latches: bytes are gathered there, and a select write moves them to or from the instruction and
// register arrays. Running, interrupts and reset go through with_sound_context, which parks the
// main processor's state in its image and puts it back afterwards.
std::uint8_t sound_ram[0x10000];
// Nonzero only while with_sound_context has the sound processor's state loaded, which tells the
// entry points below that they must not swap again.
int sound_context_active;
Es5510Host es5510;

namespace {

inline std::uint32_t byte_of(std::uint64_t v, int shift) { return (v >> shift) & 0xFF; }

inline void set_byte(std::uint32_t& x, int shift, std::uint32_t v)
{
    x = (x & ~(0xFFu << shift)) | ((v & 0xFF) << shift);
}

// The mask and value are widened before the shift, because instr_latch needs shifts up to 40,
// beyond a 32-bit operand.
inline void set_byte(std::uint64_t& x, int shift, std::uint32_t v)
{
    x = (x & ~(std::uint64_t(0xFF) << shift)) | (std::uint64_t(v & 0xFF) << shift);
}

// The port is eight bits wide on the low lane, so the high byte reads as 0xFF. Offsets arrive
// even, since snd_read16 clears bit 0.
std::uint32_t es5510_read(std::uint32_t offset)
{
    const Es5510Host& e = es5510;
    switch (offset) {
    case 0x00: return 0xFF00 | byte_of(e.gpr_latch, 16);
    case 0x02: return 0xFF00 | byte_of(e.gpr_latch, 8);
    case 0x04: return 0xFF00 | byte_of(e.gpr_latch, 0);
    case 0x06: case 0x08: case 0x0A: case 0x0C: case 0x0E: case 0x10:
        // Six bytes, most significant first: offset 0x06 gives shift 40, 0x08 gives 32, and 0x10
        // gives 0.
        return 0xFF00 | byte_of(e.instr_latch, 40 - 8 * int((offset - 0x06) / 2));
    case 0x12: return 0xFF00 | byte_of(e.dadr_latch, 16);
    case 0x14: return 0xFF00 | byte_of(e.dadr_latch, 8);
    case 0x18: return 0xFF00 | byte_of(e.dil_latch, 16);
    case 0x1A: return 0xFF00 | byte_of(e.dil_latch, 8);
    case 0x1C: return 0xFFFF;
    case 0x1E: return 0xFF00 | byte_of(e.dol_latch, 16);
    case 0x20: return 0xFF00 | byte_of(e.dol_latch, 8);
    case 0x22: return 0xFF00 | byte_of(e.dol_latch, 0);
    case 0x2C: return 0xFF27;
    default: return 0xFF00;
    }
}

void es5510_write(std::uint32_t offset, std::uint32_t v)
{
    Es5510Host& e = es5510;
    v &= 0xFF;
    switch (offset) {
    case 0x00: set_byte(e.gpr_latch, 16, v); break;
    case 0x02: set_byte(e.gpr_latch, 8, v); break;
    case 0x04: set_byte(e.gpr_latch, 0, v); break;
    case 0x06: case 0x08: case 0x0A: case 0x0C: case 0x0E: case 0x10:
        set_byte(e.instr_latch, 40 - 8 * int((offset - 0x06) / 2), v);
        break;
    case 0x18: set_byte(e.dil_latch, 16, v); break;
    case 0x1A: set_byte(e.dil_latch, 8, v); break;
    case 0x1C: set_byte(e.dil_latch, 0, v); break;
    case 0x1E:
        set_byte(e.dol_latch, 16, v);
        // ctrl_28 holds only bit 7 of its last write, so this clears the address latch just when
        // that bit was set.
        if (e.ctrl_28)
            e.dadr_latch = 0;
        break;
    case 0x20: set_byte(e.dol_latch, 8, v); break;
    case 0x22: set_byte(e.dol_latch, 0, v); break;
    // Bit 0 comes from the write and bit 2 keeps its old value; the other bits drop to 0.
    case 0x24: e.ctrl_24 = static_cast<std::uint8_t>((e.ctrl_24 & 0x04) | (v & 0x01)); break;
    case 0x28: e.ctrl_28 = static_cast<std::uint8_t>(v & 0x80); break;
    case 0x30: e.ctrl_30 = static_cast<std::uint8_t>(v); break;
    case 0x100:
        // The written byte is an index, and each array has its own limit: 170 loads gpr_latch but
        // leaves instr_latch alone, and 200 does nothing.
        if (v < 160) e.instr_latch = e.instr[v];
        if (v < 192) e.gpr_latch = e.gpr[v];
        break;
    case 0x140:
        // Stores what the latch holds now, so the host has to fill the latch bytes before it
        // writes the index here.
        if (v < 192) e.gpr[v] = e.gpr_latch;
        break;
    case 0x180:
        if (v < 160) e.instr[v] = e.instr_latch;
        break;
    case 0x1C0:
        if (v < 160) e.instr[v] = e.instr_latch;
        if (v < 192) e.gpr[v] = e.gpr_latch;
        break;
    default:
        break;
    }
}

std::uint32_t program_word(std::uint32_t offset)
{
    // Both bytes must lie inside the image. With an odd size the last byte is still readable
    // through snd_read8, while the word holding it reads 0xFFFF.
    if (offset + 1 >= sound_roms.program_size)
        return 0xFFFF;
    return std::uint32_t(sound_roms.program[offset]) << 8 | sound_roms.program[offset + 1];
}

// Expects an address already cut to 24 bits. The 64 KB repeat four times from 0 and appear again
// at the top: 0x012344 and 0xFF2344 both reach sound_ram[0x2344].
bool in_ram(std::uint32_t a) { return a <= 0x03FFFF || a >= 0xFF0000; }

// The interpreter's reset reads a null charge pointer from an image that was
// never set up; before the first ROM load there is no sound processor to run.
bool sound_image_ready()
{
    const std::uint8_t* p = nullptr;
    // The image is raw bytes, so the field is copied out at its offset instead of being read
    // through a cast pointer.
    std::memcpy(&p, sound_context_image + offsetof(cpu_record, exception_cycles), sizeof p);
    return p != nullptr;
}

// Runs call with the sound processor's state in the interpreter. It must not nest: a second entry
// would save the sound state over main_context_image and lose the main processor's. The call also
// has to return normally, because the swap back is plain code after it.
template <class F>
void with_sound_context(F call)
{
    cpu_save_context(main_context_image);
    sound_context_active = 1;
    cpu_load_context(sound_context_image);
    call();
    // The results of the call go into the image before the main state overwrites the live
    // registers.
    cpu_save_context(sound_context_image);
    sound_context_active = 0;
    cpu_load_context(main_context_image);
}

}  // namespace

void es5510_reset() { es5510 = Es5510Host{}; }

std::uint32_t snd_read16(std::uint32_t address)
{
    // Drops bit 0 and everything above bit 23, so an odd address reads the word that contains it.
    const std::uint32_t a = address & 0xFFFFFE;
    if (in_ram(a))
        return std::uint32_t(sound_ram[a & 0xFFFF]) << 8 | sound_ram[(a & 0xFFFF) | 1];
    if (a >= 0x140000 && a < 0x141000)
        return std::uint32_t(shared_ram[(a - 0x140000) / 2]) << 8 | 0xFF;
    if (a >= 0x200000 && a < 0x200020) {
        // The chip is brought up to the present first, so the register read reflects this moment.
        // The index is the word number: 0x200006 is register 3.
        es5505_catch_up(sound_now());
        return es5505_read((a >> 1) & 15);
    }
    if (a >= 0x260000 && a < 0x260200)
        return es5510_read(a - 0x260000);
    if (a >= 0x280000 && a < 0x280020)
        return duart_read((a - 0x280000) / 2);
    if (a >= 0xC00000 && a < 0xC80000)
        return program_word(a - 0xC00000);
    return 0xFFFF;
}

std::uint32_t snd_read8(std::uint32_t address)
{
    const std::uint32_t a = address & 0xFFFFFF;
    if (in_ram(a))
        return sound_ram[a & 0xFFFF];
    if (a >= 0xC00000 && a < 0xC80000) {
        const std::uint32_t offset = a - 0xC00000;
        return offset < sound_roms.program_size ? sound_roms.program[offset] : 0xFF;
    }
    // Devices are read as whole words even for one byte, so a byte read has the same side effects
    // as a word read. Even addresses take the high byte.
    const std::uint32_t w = snd_read16(a);
    return (a & 1) ? (w & 0xFF) : (w >> 8);
}

// lanes marks the bytes being written: 0xFF00 for the even address, 0x00FF for the odd one, 0xFFFF
// for both. Value must already sit in the matching lane. Writes that match no range, program ROM
// included, are dropped.
void snd_write(std::uint32_t address, std::uint32_t value, std::uint32_t lanes)
{
    const std::uint32_t a = address & 0xFFFFFE;
    value &= 0xFFFF;
    if (in_ram(a)) {
        if (lanes & 0xFF00)
            sound_ram[a & 0xFFFF] = static_cast<std::uint8_t>(value >> 8);
        if (lanes & 0x00FF)
            sound_ram[(a & 0xFFFF) | 1] = static_cast<std::uint8_t>(value);
        return;
    }
    if (a >= 0x140000 && a < 0x141000) {
        if (lanes & 0xFF00)
            shared_ram[(a - 0x140000) / 2] = static_cast<std::uint8_t>(value >> 8);
        return;
    }
    if (a >= 0x200000 && a < 0x200020) {
        es5505_catch_up(sound_now());
        es5505_write((a >> 1) & 15, value, lanes);
        return;
    }
    if (a >= 0x260000 && a < 0x260200) {
        if (lanes & 0x00FF)
            es5510_write(a - 0x260000, value);
        return;
    }
    if (a >= 0x280000 && a < 0x280020) {
        if (lanes & 0x00FF)
            duart_write((a - 0x280000) / 2, value);
        return;
    }
    if (a >= 0x300000 && a < 0x300040) {
        std::uint16_t& bank = es5505.es5505_bank[(a - 0x300000) / 2];
        // The bank is merged by lane, so a byte write keeps the other half: 0x1234 with 0xAB00 on
        // 0xFF00 becomes 0xAB34.
        bank = static_cast<std::uint16_t>((bank & ~lanes) | (value & lanes));
        // The new bank already applies to the samples up to now.
        es5505_catch_up(sound_now());
        return;
    }
    if (a >= 0x340000 && a < 0x340004) {
        // Unlike the bank above, the samples up to now are finished before this write takes
        // effect.
        es5505_catch_up(sound_now());
        if (lanes & 0xFF00)
            mb87078_write(a - 0x340000, value >> 8);
        return;
    }
}

void snd_write16(std::uint32_t address, std::uint32_t value) { snd_write(address, value, 0xFFFF); }

void snd_write8(std::uint32_t address, std::uint32_t value)
{
    value &= 0xFF;
    // A byte of 0x5A goes to an even address as 0x5A00 on the high lane, and to an odd one as
    // 0x005A on the low lane.
    if (address & 1)
        snd_write(address, value, 0x00FF);
    else
        snd_write(address, value << 8, 0xFF00);
}

int snd_iack_vector(int level) { return level == 6 ? duart.duart_ivr : -1; }

// Returns what cpu_run reports, or 0 before the image is set up. It does not test
// sound_context_active, so it must be called with the main context live.
std::int32_t sound_cpu_run(std::int32_t cycles)
{
    if (!sound_image_ready())
        return 0;
    // A run from inside a main-processor bus access must leave the main
    // processor's counters and its bus-error recovery point as they were.
    const std::int32_t left = cycles_left, granted = cycles_granted;
    std::jmp_buf saved_jmp;
    // A jmp_buf is an array type and can't be assigned, hence the byte copies.
    std::memcpy(&saved_jmp, &bus_error_jmp, sizeof saved_jmp);
    std::int32_t n = 0;
    with_sound_context([&] { n = cpu_run(cycles); });
    // These restores come after the swap back, so they have the last word over whatever the run
    // and the context loads left in the globals.
    std::memcpy(&bus_error_jmp, &saved_jmp, sizeof saved_jmp);
    cycles_left = left;
    cycles_granted = granted;
    return n;
}

void sound_cpu_set_irq(int level)
{
    // While the sound processor is running, its state is the live one and the level must go there;
    // a change to the image would be overwritten when the run ends. Before the image is set up,
    // the request is dropped.
    if (sound_context_active)
        cpu_set_irq(level);
    else if (sound_image_ready())
        with_sound_context([&] { cpu_set_irq(level); });
}

void sound_cpu_reset()
{
    // A reset from within the sound processor's own run acts on the live state, for the same
    // reason as an interrupt change.
    if (sound_context_active)
        cpu_reset();
    else if (sound_image_ready())
        with_sound_context([] { cpu_reset(); });
}

// Gives the counter as last saved; during a run it still shows the value from before that run.
std::uint32_t sound_cpu_pc()
{
    std::uint32_t pc;
    std::memcpy(&pc, sound_context_image + offsetof(cpu_record, pc), sizeof pc);
    return pc;
}

// Also taken from the image, so it lags behind the live state while the sound context is active.
std::uint32_t sound_cpu_stop_state()
{
    std::uint32_t s;
    std::memcpy(&s, sound_context_image + offsetof(cpu_record, stop_state), sizeof s);
    return s;
}
