// Machine snapshots: the whole board in one self-checking little-endian
// buffer, restored all or nothing.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "board/board.h"
#include "board/byte_order.h"
#include "board/sound/duart.h"
#include "board/eeprom.h"
#include "board/glue.h"
#include "board/sound/es5505.h"
#include "board/sound/mb87078.h"
#include "board/runtime.h"
#include "board/sound/sound.h"
#include "board/sound/es5510.h"
#include "board/state_stream.h"
#include "board/video/video.h"
#include "board/loader/crc32.h"
#include "host/hash.h"

namespace {

// One walk over the machine, machine_sections, serves saving, restoring and digesting; the stream
// it is handed decides which way each field moves. A saved buffer holds magic, version and ROM
// hash in bytes 0-11, then the sections, the end marker and a CRC-32 of all bytes before it.
// Restoring checks header and checksum first, saves the current machine as a backup, then reads
// straight into the live state and puts the backup back if that fails. The plain FNV hashes at the
// end go their own way and don't use the stream.
constexpr std::uint32_t SNAPSHOT_MAGIC = 0x5A4B4131;  // "1AKZ" in memory
constexpr std::uint32_t SNAPSHOT_VERSION = 1;
constexpr std::uint32_t END_MARKER = 0x454E4421;  // "!DNE" in memory

// Bound of the restored main-side times (see the checks where they are read).
constexpr std::int64_t max_main_overshoot = 4 * CYCLES_PER_FRAME;

// The order of calls is the format: fields are found by position, and the names are not part of
// the data. Adding, dropping or moving one changes the layout, which SNAPSHOT_VERSION has to
// reflect. The program ROM and the decoded graphics are left out; the ROM hash in the header ties
// a snapshot to its set instead.
void board_section(StateStream& s) {
    s.bytes(main_ram, sizeof main_ram, "main RAM");
    s.bytes(palette_ram, sizeof palette_ram, "palette RAM");
    s.bytes(sprite_ram, sizeof sprite_ram, "sprite RAM");
    s.bytes(playfield_ram, sizeof playfield_ram, "playfield RAM");
    s.bytes(text_ram, sizeof text_ram, "text RAM");
    s.bytes(char_ram, sizeof char_ram, "character RAM");
    s.bytes(line_ram, sizeof line_ram, "line RAM");
    s.bytes(pivot_ram, sizeof pivot_ram, "pivot RAM");
    s.begin("display");
    video_regs_state(s);
    s.begin("");
    s.bytes(shared_ram, sizeof shared_ram, "shared sound RAM");
    s.begin("EEPROM");
    eeprom_memory_state(s);
    s.begin("");
    // Between frames this is how far the last slice ran past the frame's
    // end; more than a few frames of it would make the next frame's sound
    // catch-up run for minutes, and its products overflow long before 2^63.
    s.number(main_cycles, "cycle count");
    s.check(main_cycles >= 0 && main_cycles <= max_main_overshoot);
    // The budget, the sync point and the interrupt flag are set afresh when
    // the next frame starts; the bounds only refuse what no frame leaves.
    s.number(main_cycle_budget, "cycle budget");
    s.check(main_cycle_budget >= 0 && main_cycle_budget <= max_main_overshoot + CYCLES_PER_FRAME);
    // Counted one by one from 0: 2^63 frames are never reached.
    s.number(frame_count, "frame count");
    s.check(frame_count >= 0);
    // The flag is a plain int, so it passes through a fixed 32-bit type to keep its place in the
    // layout the same size everywhere.
    s.as<std::int32_t>(irq3_raised, "interrupt 3 raised");
    s.check(irq3_raised == 0 || irq3_raised == 1);
    // Kicks set it to 0 and the frame runner resets the machine at the limit.
    s.number(watchdog_frames, "watchdog frames");
    s.check(watchdog_frames >= 0 && watchdog_frames <= WATCHDOG_FRAMES);
    s.number(next_sound_sync, "next sound sync");
    // The sync point may lie one step beyond the largest budget accepted above: five frames of
    // cycles plus 4096.
    s.check(next_sound_sync >= 0 && next_sound_sync <= max_main_overshoot + CYCLES_PER_FRAME + SOUND_SYNC_STEP);
    glue_state(s);
    s.begin("EEPROM");
    eeprom_state(s);
}

void sound_section(StateStream& s) {
    s.begin("");
    s.bytes(sound_ram, sizeof sound_ram, "sound RAM");
    s.begin("sound");
    sound_clock_state(s);
    s.begin("ES5505");
    es5505_state(s);
    s.begin("MB87078");
    mb87078_state(s);
    s.begin("DUART");
    duart_state(s);
    s.begin("ES5510");
    es5510_state(s);
    s.begin("sound mixer");
    sound_mixer_state(s);
}

void video_section(StateStream& s) {
    s.begin("sprite engine");
    sprite_state(s);
}

// `model` is the processor's fixed model; the other checked fields are
// ones the interpreter indexes with or tests bit by bit. Of the main
// processor, which runs translated code too, the fields only the
// interpreter's loop writes are scratch.
void context_fields(StateStream& s, cpu_record& image, std::uint32_t model, bool translated) {
    // Fields are read into a copy, and the image is replaced at the end if the stream has no
    // error, so a refused record never leaves a half-filled image.
    cpu_record r = image;
    static const char* const regs[16] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                                         "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"};
    static const char* const saved[16] = {"saved D0", "saved D1", "saved D2", "saved D3", "saved D4", "saved D5",
                                          "saved D6", "saved D7", "saved A0", "saved A1", "saved A2", "saved A3",
                                          "saved A4", "saved A5", "saved A6", "saved A7"};
    static const char* const stacks[] = {"USP", "stack slot 1", "stack slot 2", "stack slot 3",
                                         "ISP", "stack slot 5", "MSP"};
    // A stack slot added to cpu_record without a name here stops the build; otherwise the loop
    // over the names would silently leave it out of the snapshot.
    static_assert(std::size(stacks) == std::size(cpu_record{}.stack_ptrs));
    for (int k = 0; k < 16; ++k) s.number(r.cpu_regs[k], regs[k]);
    const auto loop_field = [&](std::uint32_t& v, const char* name) {
        if (translated)
            s.scratch(v, name);
        else
            s.number(v, name);
    };
    for (int k = 0; k < 16; ++k) loop_field(r.saved_regs[k], saved[k]);
    loop_field(r.prev_pc, "previous PC");
    s.number(r.pc, "PC");
    for (std::size_t k = 0; k < std::size(stacks); ++k) s.number(r.stack_ptrs[k], stacks[k]);
    s.number(r.vbr, "VBR");
    s.number(r.sfc, "SFC");
    s.number(r.dfc, "DFC");
    s.number(r.cacr, "CACR");
    s.number(r.caar, "CAAR");
    loop_field(r.opcode, "opcode");
    s.number(r.trace1, "trace bit T1");
    s.number(r.trace0, "trace bit T0");
    s.number(r.supervisor, "supervisor bit");
    s.number(r.master, "master bit");
    s.number(r.flag_x, "X flag word");
    s.number(r.flag_n, "N flag word");
    s.number(r.flag_not_z, "not-Z flag word");
    s.number(r.flag_v, "V flag word");
    s.number(r.flag_c, "C flag word");
    s.number(r.int_mask, "interrupt mask");
    s.number(r.int_level, "interrupt level");
    s.number(r.stop_state, "stop state");
    s.number(r.prefetch_addr, "prefetch address");
    s.number(r.prefetch_data, "prefetch data");
    // The interrupt level, and below it the stop state, take two places in the layout. On loading,
    // the second value overwrites the first, so the checks below see the second.
    s.number(r.int_level, "interrupt level (again)");
    s.number(r.nmi_pending, "NMI pending");
    s.number(r.stop_state, "stop state (again)");
    s.number(r.cpu_model, "model");
    // Supervisor 4 and master 2 add up to stack slots: 0 is USP, 4 is ISP and 6 is MSP in the
    // table above. Mask and level keep their number in bits 8-10, so level 3 is 0x300.
    s.check((r.supervisor == 0 || r.supervisor == 4) && (r.master == 0 || r.master == 2) && r.opcode <= 0xFFFF &&
            r.sfc <= 7 && r.dfc <= 7 && (r.int_mask & ~0x700u) == 0 && (r.int_level & ~0x700u) == 0 &&
            r.nmi_pending <= 1 && r.stop_state <= 3 && r.cpu_model == model);
    if (s.loading && !s.error) image = r;
}

void cpu_section(StateStream& s) {
    // The main processor's registers live in the loaded context, so its image is stale until saved
    // here. The sound processor's image is taken as it stands, which requires that the main
    // context is the loaded one. A digest takes this path too and so also refreshes the image.
    if (!s.loading) cpu_save_context(&main_context_image);
    s.begin("");
    context_fields(s, main_context_image, CPU_68EC020, true);
    s.begin("sound processor");
    context_fields(s, sound_context_image, CPU_68000, false);
    // Without this the machine would run on with its old registers, as the fields were read into
    // the image alone.
    if (s.loading && !s.error) cpu_load_context(&main_context_image);
    s.begin("");
    s.number(pending_irqs, "pending interrupts");
}

void machine_sections(StateStream& s) {
    board_section(s);
    sound_section(s);
    video_section(s);
    cpu_section(s);
}

// Returns the length and hands the malloc'ed buffer to the caller, who frees it; on any stream
// error it frees the buffer itself, sets *out to null and returns 0.
std::size_t build_snapshot(std::uint8_t** out, std::vector<BoardSnapshotField>* fields = nullptr) {
    StateStream s;
    s.fields = fields;
    std::uint32_t magic = SNAPSHOT_MAGIC, version = SNAPSHOT_VERSION, hash = board_rom_hash();
    s.number(magic, "magic");
    s.number(version, "version");
    s.number(hash, "ROM hash");
    machine_sections(s);
    s.begin("");
    std::uint32_t marker = END_MARKER;
    s.number(marker, "end marker");
    if (!s.error) {
        std::uint32_t crc = crc32_of(s.buffer, s.position);
        s.number(crc, "checksum");
    }
    // Tested again after the checksum, because writing that can fail as well.
    if (s.error) {
        std::free(s.buffer);
        *out = nullptr;
        return 0;
    }
    *out = s.buffer;
    return s.position;
}

bool read_snapshot(const std::uint8_t* data, std::size_t length, bool checking) {
    StateStream s;
    s.checking = checking;
    s.buffer = const_cast<std::uint8_t*>(data);  // only read while loading
    // Leaves the checksum out of the readable range, so that a section running too long cannot
    // take it for state.
    s.capacity = length - 4;
    // The 12 header bytes were already compared by board_restore.
    s.position = 12;
    s.loading = true;
    machine_sections(s);
    std::uint32_t marker = 0;
    if (!s.error) s.number(marker);
    // The marker must be the last thing before the checksum: in a 1000-byte snapshot, reading has
    // to stop at exactly 996. Leftover bytes are refused as much as missing ones.
    return !s.error && marker == END_MARKER && length == s.position + 4;
}

}  // namespace

// A null `buffer` returns before `fields` is cleared, so an old list survives that call.
std::size_t board_snapshot(std::uint8_t** buffer, std::vector<BoardSnapshotField>* fields) {
    if (!buffer) return 0;
    if (fields) fields->clear();
    return build_snapshot(buffer, fields);
}

// Covers the machine sections alone: header, ROM hash, end marker and checksum do not enter the
// digest.
std::uint64_t board_snapshot_digest(bool (*skip)(const char* section, const char* name), bool with_scratch) {
    StateDigest d;
    StateStream s;
    s.digest = &d;
    s.skip = skip;
    s.digest_scratch = with_scratch;
    machine_sections(s);
    return d.value();
}

int board_restore(const std::uint8_t* data, std::size_t length) {
    // 16 bytes are the header and the checksum; anything shorter would make the reads below leave
    // the buffer and length - 4 wrap around.
    if (!data || length < 16) return 0;
    if (le32(data) != SNAPSHOT_MAGIC || le32(data + 4) != SNAPSHOT_VERSION || le32(data + 8) != board_rom_hash())
        return 0;
    // Up to here the machine is untouched, so a damaged buffer is refused at no cost.
    if (le32(data + length - 4) != crc32_of(data, length - 4)) return 0;
    std::uint8_t* backup = nullptr;
    // The sections overwrite live memory as they are read, and a bad field may turn up late, for
    // example in the processor records after all RAM is replaced. Without a backup there is no way
    // back, so a failed one refuses the restore.
    std::size_t backup_length = build_snapshot(&backup);
    if (!backup_length) return 0;
    if (read_snapshot(data, length, true)) {
        std::free(backup);
        // Only a restore that took empties the queued audio.
        audio_ring_clear();
        return 1;
    }
    read_snapshot(backup, backup_length, false);
    std::free(backup);
    return 0;
}

// ---------------------------------------------------------------------------
// Dormant digests of the machine state.

std::uint32_t sound_state_hash(std::uint32_t h) {
    h = zkhost::fnv1a_bytes(h, sound_ram, sizeof sound_ram);
    const Es5505Voices& v = es5505.es5505_voices;
    // Each voice folds in as one word, control XOR the low 32 bits of the accumulator: 3 and 5
    // give 6, and so do 5 and 3.
    for (int n = 0; n < 32; ++n) h = zkhost::fnv1a(h, v.control[n] ^ static_cast<std::uint32_t>(v.accumulator[n]));
    return zkhost::fnv1a(h, static_cast<std::uint32_t>(sound_clock.sound_time));
}

// The main processor is read from the live context and the sound processor from its saved image,
// so the main context must be loaded when this runs.
std::uint32_t cpu_state_hash(std::uint32_t h) {
    for (std::uint32_t r : cpu_context.cpu_regs) h = zkhost::fnv1a(h, r);
    h = zkhost::fnv1a(h, cpu_context.pc);
    h = zkhost::fnv1a(h, assemble_sr());
    const cpu_record& snd = sound_context_image;
    for (std::uint32_t r : snd.cpu_regs) h = zkhost::fnv1a(h, r);
    return zkhost::fnv1a(h, snd.pc);
}

// The hash is chained through the sound and processor parts, so the order of the calls matters.
// Character RAM, pivot RAM and the display registers are not folded in; board_snapshot_digest
// covers those.
std::uint32_t board_state_hash() {
    std::uint32_t h = zkhost::FNV32_BASIS;
    h = zkhost::fnv1a_bytes(h, main_ram, sizeof main_ram);
    h = zkhost::fnv1a_bytes(h, sprite_ram, sizeof sprite_ram);
    h = zkhost::fnv1a_bytes(h, palette_ram, sizeof palette_ram);
    h = zkhost::fnv1a_bytes(h, playfield_ram, sizeof playfield_ram);
    h = zkhost::fnv1a_bytes(h, line_ram, sizeof line_ram);
    h = zkhost::fnv1a_bytes(h, text_ram, sizeof text_ram);
    h = zkhost::fnv1a_bytes(h, shared_ram, sizeof shared_ram);
    h = zkhost::fnv1a(h, static_cast<std::uint32_t>(main_cycles));
    return cpu_state_hash(sound_state_hash(h));
}
