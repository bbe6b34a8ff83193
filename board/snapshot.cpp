// Machine snapshots: the whole board in one self-checking little-endian
// buffer, restored all or nothing.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "board/board.h"
#include "board/duart.h"
#include "board/eeprom.h"
#include "board/es5505.h"
#include "board/mb87078.h"
#include "board/runtime.h"
#include "board/sound.h"
#include "board/sound_bus.h"
#include "board/video.h"
#include "board/archive.h"

namespace {

constexpr std::uint32_t snapshot_magic = 0x5A4B4131;  // "1AKZ" in memory
constexpr std::uint32_t snapshot_version = 1;
constexpr std::uint32_t end_marker = 0x454E4421;       // "!DNE" in memory
constexpr std::size_t initial_capacity = 1048576;

// Bounds of restored times (see the checks where the fields are read).
constexpr std::int64_t max_main_overshoot = 4 * CYCLES_PER_FRAME;
constexpr std::int64_t max_sound_lead = 5 * SOUND_CYCLES_PER_FRAME;
constexpr std::int64_t max_sound_time = std::int64_t(1) << 60;
constexpr std::int64_t max_sample_period = 32 * 16;
const double max_resample_step = 15238090.0 / 16 / 44100.0;

// One cursor for both directions. Writing grows the buffer; reading past
// the capacity, or a failed allocation, sets the error flag, after which
// every field is skipped.
struct StateStream {
    std::uint8_t* buffer = nullptr;
    std::size_t position = 0;
    std::size_t capacity = 0;
    bool loading = false;
    bool error = false;
    // Restored values are checked as they are read; the rollback to the
    // backup, which the running machine wrote, skips the checks.
    bool checking = false;

    void check(bool ok) {
        if (loading && checking && !error && !ok) error = true;
    }

    bool room(std::size_t n) {
        if (error) return false;
        if (position + n <= capacity) return true;
        if (loading) {
            error = true;
            return false;
        }
        std::size_t c = capacity ? capacity : initial_capacity;
        while (c < position + n) c *= 2;
        void* p = std::realloc(buffer, c);
        if (!p) {
            error = true;
            return false;
        }
        buffer = static_cast<std::uint8_t*>(p);
        capacity = c;
        return true;
    }

    void bytes(void* data, std::size_t n) {
        if (!room(n)) return;
        if (loading) std::memcpy(data, buffer + position, n);
        else std::memcpy(buffer + position, data, n);
        position += n;
    }

    template <class T> void number(T& v) {
        static_assert(std::is_integral_v<T>);
        constexpr std::size_t n = sizeof(T);
        if (!room(n)) return;
        using U = std::make_unsigned_t<T>;
        if (loading) {
            U u = 0;
            for (std::size_t i = 0; i < n; ++i) u = static_cast<U>(u | (U(buffer[position + i]) << (8 * i)));
            v = static_cast<T>(u);
        } else {
            U u = static_cast<U>(v);
            for (std::size_t i = 0; i < n; ++i) buffer[position + i] = static_cast<std::uint8_t>(u >> (8 * i));
        }
        position += n;
    }

    // A value kept in a wider or differently typed variable, stored as N bytes.
    template <class Stored, class T> void as(T& v) {
        Stored s = static_cast<Stored>(v);
        number(s);
        if (loading && !error) v = static_cast<T>(s);
    }

    void real(double& v) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        number(u);
        if (loading && !error) std::memcpy(&v, &u, 8);
    }
    void real(float& v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        number(u);
        if (loading && !error) std::memcpy(&v, &u, 4);
    }

    template <class T, std::size_t N> void words(T (&w)[N]) {
        for (auto& x : w) number(x);
    }
};

template <class S> void board_section(S& s) {
    s.bytes(main_ram, sizeof main_ram);
    s.bytes(palette_ram, sizeof palette_ram);
    s.bytes(sprite_ram, sizeof sprite_ram);
    s.bytes(playfield_ram, sizeof playfield_ram);
    s.bytes(text_ram, sizeof text_ram);
    s.bytes(char_ram, sizeof char_ram);
    s.bytes(line_ram, sizeof line_ram);
    s.bytes(pivot_ram, sizeof pivot_ram);
    s.words(video_regs_a);
    s.words(video_regs_b);
    s.bytes(shared_ram, sizeof shared_ram);
    s.words(eeprom.eeprom_words);
    // Between frames this is how far the last slice ran past the frame's
    // end; more than a few frames of it would make the next frame's sound
    // catch-up run for minutes, and its products overflow long before 2^63.
    s.number(main_cycles);
    s.check(main_cycles >= 0 && main_cycles <= max_main_overshoot);
    // The budget, the sync point and the interrupt flag are set afresh when
    // the next frame starts; the bounds only refuse what no frame leaves.
    s.number(main_cycle_budget);
    s.check(main_cycle_budget >= 0 && main_cycle_budget <= max_main_overshoot + CYCLES_PER_FRAME);
    // Counted one by one from 0: 2^63 frames are never reached.
    s.number(frame_count);
    s.check(frame_count >= 0);
    s.template as<std::int32_t>(irq3_raised);
    s.check(irq3_raised == 0 || irq3_raised == 1);
    // Kicks set it to 0 and the frame runner resets the machine at the limit.
    s.number(watchdog_frames);
    s.check(watchdog_frames >= 0 && watchdog_frames <= WATCHDOG_FRAMES);
    s.number(next_sound_sync);
    s.check(next_sound_sync >= 0 && next_sound_sync <= max_main_overshoot + CYCLES_PER_FRAME + SOUND_SYNC_STEP);
    s.number(io_latch_a);
    s.number(io_latch_b);
    s.number(reg_4c0000);
    eeprom_regs& e = eeprom;
    s.number(e.eeprom_state);
    s.check(e.eeprom_state >= 0 && e.eeprom_state <= 5);  // idle .. done
    s.number(e.eeprom_cs);
    s.number(e.eeprom_clk);
    s.number(e.eeprom_di);
    // Reading out counts every clock (saturating), and other states keep
    // what a read left; only receiving states count up to a fixed limit,
    // and their increment must not overflow.
    s.number(e.eeprom_bit_count);
    s.check(e.eeprom_bit_count >= 0 && (e.eeprom_state != 2 || e.eeprom_bit_count < 8) &&
            (e.eeprom_state != 4 || e.eeprom_bit_count < 16));
    s.number(e.eeprom_shift_in);
    s.number(e.eeprom_write_disabled);
    s.number(e.eeprom_command);
    s.number(e.eeprom_address);
    s.check(e.eeprom_address >= 0 && e.eeprom_address <= 63);  // decoded from 6 bits
    s.number(e.eeprom_shift);
}

template <class S> void sound_section(S& s) {
    SoundClock& c = sound_clock;
    s.bytes(sound_ram, sizeof sound_ram);
    // Grows 258519 cycles a frame from 0: 2^60 is millions of years away
    // and keeps every sum of times below far from overflow.
    s.number(c.sound_time);
    s.check(c.sound_time >= 0 && c.sound_time <= max_sound_time);
    // Between frames the sound side stands at the frame base plus what the
    // main processor's overshoot and the last slice added; a base ahead of
    // it would make the next frame run the difference, one far behind
    // would silence the sound for as long.
    s.number(c.sound_frame_base);
    s.check(c.sound_frame_base <= c.sound_time && c.sound_frame_base >= c.sound_time - max_sound_lead);
    s.number(c.sound_in_reset);
    for (Es5505Voice& v : es5505.es5505_voices) {
        s.number(v.control);
        s.number(v.frequency);
        s.number(v.start);
        s.number(v.end);
        s.number(v.accumulator);
        s.number(v.left_volume);
        s.number(v.right_volume);
        // Register writes keep the coefficients to 16 bits, and the filter's
        // 64-bit products hold only for coefficients of that size.
        s.number(v.k1);
        s.check(v.k1 >= 0 && v.k1 <= 0xFFFF);
        s.number(v.k2);
        s.check(v.k2 >= 0 && v.k2 <= 0xFFFF);
        s.number(v.o4n1);
        s.number(v.o3n1);
        s.number(v.o3n2);
        s.number(v.o2n1);
        s.number(v.o2n2);
        s.number(v.o1n1);
    }
    s.number(es5505.es5505_page);
    s.check(es5505.es5505_page <= 0x7F);  // written as 7 bits
    s.number(es5505.es5505_active);
    s.check(es5505.es5505_active <= 31);  // written as 5 bits
    s.number(es5505.es5505_irqv);
    s.number(es5505.es5505_sermode);
    s.words(es5505.es5505_bank);
    // Every catch-up leaves the next sample just after sound time, at most
    // one sample period of 32 voices on; one behind would make the next
    // frame generate every sample in between.
    s.number(c.es5505_next_sample);
    s.check(c.es5505_next_sample >= c.sound_time && c.es5505_next_sample <= c.sound_time + max_sample_period);
    Mb87078& m = mb87078;
    for (auto& d : m.volume_data) {
        s.number(d);
        s.check(d <= 63);  // 6-bit attenuation
    }
    for (auto& x : m.volume_control) {
        s.number(x);
        s.check(x <= 31);  // 5-bit control
    }
    s.number(m.volume_channel);
    s.check(m.volume_channel <= 3);  // an index into the channels
    s.number(duart.duart_acr);
    s.number(duart.duart_imr);
    s.number(duart.duart_isr);
    s.number(duart.duart_ivr);
    s.number(duart.duart_ctur);
    s.number(duart.duart_ctlr);
    s.number(duart.duart_opcr);
    s.number(duart.duart_half_period);
    s.check(duart.duart_half_period <= 1);  // toggled between 0 and 1
    s.number(duart.duart_timer_running);
    s.check(duart.duart_timer_running == 0 || duart.duart_timer_running == 1);
    // Any event time is safe: a stopped timer never looks at it, and a
    // running one catches up overdue expiries by arithmetic.
    s.number(duart.duart_next_event);
    s.words(es5510.gpr);
    s.number(es5510.gpr_latch);
    s.number(es5510.dadr_latch);
    s.number(es5510.dil_latch);
    s.number(es5510.dol_latch);
    s.words(es5510.instr);
    s.number(es5510.instr_latch);
    s.number(es5510.ctrl_24);
    s.number(es5510.ctrl_28);
    s.number(es5510.ctrl_30);
    // After a sample the phase lies below the resampling step, which is
    // largest with one voice (about 21.6; 1 more allows for rounding); one
    // far below 0 would keep the resampler adding steps for ever.
    s.real(sound_mixer.phase);
    s.check(sound_mixer.phase >= 0.0 && sound_mixer.phase < max_resample_step + 1.0);
    for (float* pair : {sound_mixer.resample_prev2, sound_mixer.resample_prev})
        for (int i = 0; i < 2; ++i) {
            s.real(pair[i]);
            s.check(std::isfinite(pair[i]));  // mixes of clamped channels
        }
}

template <class S> void video_section(S& s) {
    SpriteEngine& e = sprite_engine;
    s.number(e.sprite_count);
    // The list holds SPRITE_LIST_MAX records; this one check is not skipped
    // even for the backup, since the records below are read into the list.
    if (s.loading && !s.error && (e.sprite_count < 0 || e.sprite_count > SPRITE_LIST_MAX)) {
        s.error = true;
        return;
    }
    for (std::int32_t i = 0; i < e.sprite_count && !s.error; ++i) {
        SpriteRecord& r = e.sprite_list[i];
        s.number(r.tile);
        s.number(r.colour);
        s.number(r.flip_x);
        s.number(r.flip_y);
        s.number(r.group);
        s.number(r.x);
        s.number(r.y);
        s.number(r.x_step);
        s.number(r.y_step);
    }
    for (auto& row : e.sprite_framebuffer) s.words(row);
    // Flags, and the extra planes with the pen mask they imply.
    s.number(e.sprite_flip);
    s.check(e.sprite_flip <= 1);
    s.number(e.sprite_bank);
    s.check(e.sprite_bank <= 1);
    s.number(e.sprite_no_erase);
    s.check(e.sprite_no_erase <= 1);
    s.number(e.sprite_pen_mask);
    s.number(e.sprite_extra_planes);
    s.check(e.sprite_extra_planes <= 3 && e.sprite_pen_mask == e.sprite_extra_planes * 16 + 15);
}

// `model` is the processor's fixed model; the other checked fields are
// ones the interpreter indexes with or tests bit by bit.
template <class S> void context_fields(S& s, std::uint8_t* image, std::uint32_t model) {
    cpu_record r;
    std::memcpy(&r, image, sizeof r);
    for (auto& x : r.cpu_regs) s.number(x);
    for (auto& x : r.saved_regs) s.number(x);
    s.number(r.prev_pc);
    s.number(r.pc);
    for (auto& x : r.stack_ptrs) s.number(x);
    s.number(r.vbr);
    s.number(r.sfc);
    s.number(r.dfc);
    s.number(r.cacr);
    s.number(r.caar);
    s.number(r.opcode);
    s.number(r.trace1);
    s.number(r.trace0);
    s.number(r.supervisor);
    s.number(r.master);
    s.number(r.flag_x);
    s.number(r.flag_n);
    s.number(r.flag_not_z);
    s.number(r.flag_v);
    s.number(r.flag_c);
    s.number(r.int_mask);
    s.number(r.int_level);
    s.number(r.stop_state);
    s.number(r.prefetch_addr);
    s.number(r.prefetch_data);
    s.number(r.int_level);
    s.number(r.nmi_pending);
    s.number(r.stop_state);
    s.number(r.cpu_model);
    s.check((r.supervisor == 0 || r.supervisor == 4) && (r.master == 0 || r.master == 2) && r.opcode <= 0xFFFF &&
            r.sfc <= 7 && r.dfc <= 7 && (r.int_mask & ~0x700u) == 0 && (r.int_level & ~0x700u) == 0 &&
            r.nmi_pending <= 1 && r.stop_state <= 3 && r.cpu_model == model);
    if (s.loading && !s.error) std::memcpy(image, &r, sizeof r);
}

template <class S> void cpu_section(S& s) {
    if (!s.loading) cpu_save_context(main_context_image);
    context_fields(s, main_context_image, CPU_68EC020);
    context_fields(s, sound_context_image, CPU_68000);
    if (s.loading && !s.error) cpu_load_context(main_context_image);
    s.number(pending_irqs);
}

template <class S> void machine_sections(S& s) {
    board_section(s);
    sound_section(s);
    if (s.loading && !s.error)
        for (int c = 0; c < 4; ++c) mb87078_update(c);
    video_section(s);
    cpu_section(s);
}

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

std::size_t build_snapshot(std::uint8_t** out) {
    StateStream s;
    std::uint32_t magic = snapshot_magic, version = snapshot_version, hash = board_rom_hash();
    s.number(magic);
    s.number(version);
    s.number(hash);
    machine_sections(s);
    std::uint32_t marker = end_marker;
    s.number(marker);
    if (!s.error) {
        std::uint32_t crc = crc32_of(s.buffer, s.position);
        s.number(crc);
    }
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
    s.capacity = length - 4;
    s.position = 12;
    s.loading = true;
    machine_sections(s);
    std::uint32_t marker = 0;
    if (!s.error) s.number(marker);
    return !s.error && marker == end_marker && length == s.position + 4;
}

}  // namespace

std::size_t board_snapshot(std::uint8_t** buffer) {
    if (!buffer) return 0;
    return build_snapshot(buffer);
}

int board_restore(const std::uint8_t* data, std::size_t length) {
    if (!data || length < 16) return 0;
    if (le32(data) != snapshot_magic || le32(data + 4) != snapshot_version || le32(data + 8) != board_rom_hash())
        return 0;
    if (le32(data + length - 4) != crc32_of(data, length - 4)) return 0;
    std::uint8_t* backup = nullptr;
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

namespace {
constexpr std::uint32_t fnv_basis = 0x811C9DC5, fnv_prime = 16777619;
std::uint32_t fnv_bytes(std::uint32_t h, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * fnv_prime;
    return h;
}
std::uint32_t fnv_word(std::uint32_t h, std::uint32_t w) { return (h ^ w) * fnv_prime; }
}  // namespace

std::uint32_t sound_state_hash(std::uint32_t h) {
    h = fnv_bytes(h, sound_ram, sizeof sound_ram);
    for (const Es5505Voice& v : es5505.es5505_voices)
        h = fnv_word(h, v.control ^ static_cast<std::uint32_t>(v.accumulator));
    return fnv_word(h, static_cast<std::uint32_t>(sound_clock.sound_time));
}

std::uint32_t cpu_state_hash(std::uint32_t h) {
    for (std::uint32_t r : cpu_context.cpu_regs) h = fnv_word(h, r);
    h = fnv_word(h, cpu_context.pc);
    h = fnv_word(h, assemble_sr());
    cpu_record snd;
    std::memcpy(&snd, sound_context_image, sizeof snd);
    for (std::uint32_t r : snd.cpu_regs) h = fnv_word(h, r);
    return fnv_word(h, snd.pc);
}

std::uint32_t board_state_hash() {
    std::uint32_t h = fnv_basis;
    h = fnv_bytes(h, main_ram, sizeof main_ram);
    h = fnv_bytes(h, sprite_ram, sizeof sprite_ram);
    h = fnv_bytes(h, palette_ram, sizeof palette_ram);
    h = fnv_bytes(h, playfield_ram, sizeof playfield_ram);
    h = fnv_bytes(h, line_ram, sizeof line_ram);
    h = fnv_bytes(h, text_ram, sizeof text_ram);
    h = fnv_bytes(h, shared_ram, sizeof shared_ram);
    h = fnv_word(h, static_cast<std::uint32_t>(main_cycles));
    return cpu_state_hash(sound_state_hash(h));
}
