// Machine snapshots: the whole board in one self-checking little-endian
// buffer, restored all or nothing.
#include <cmath>
#include <cstdlib>
#include <cstring>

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

// One cursor for both directions. Writing grows the buffer; reading past
// the capacity, or a failed allocation, sets the error flag, after which
// every field is skipped.
struct StateStream {
    std::uint8_t* buffer = nullptr;
    std::size_t position = 0;
    std::size_t capacity = 0;
    bool loading = false;
    bool error = false;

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
    s.number(main_cycles);
    s.number(main_cycle_budget);
    s.number(frame_count);
    s.template as<std::int32_t>(irq3_raised);
    s.number(watchdog_frames);
    s.number(next_sound_sync);
    s.number(io_latch_a);
    s.number(io_latch_b);
    s.number(reg_4c0000);
    s.number(eeprom.eeprom_state);
    s.number(eeprom.eeprom_cs);
    s.number(eeprom.eeprom_clk);
    s.number(eeprom.eeprom_di);
    s.number(eeprom.eeprom_bit_count);
    s.number(eeprom.eeprom_shift_in);
    s.number(eeprom.eeprom_write_disabled);
    s.number(eeprom.eeprom_command);
    s.number(eeprom.eeprom_address);
    s.number(eeprom.eeprom_shift);
}

template <class S> void sound_section(S& s) {
    s.bytes(sound_ram, sizeof sound_ram);
    s.number(sound_clock.sound_time);
    s.number(sound_clock.sound_frame_base);
    s.number(sound_clock.sound_in_reset);
    for (Es5505Voice& v : es5505.es5505_voices) {
        s.number(v.control);
        s.number(v.frequency);
        s.number(v.start);
        s.number(v.end);
        s.number(v.accumulator);
        s.number(v.left_volume);
        s.number(v.right_volume);
        s.number(v.k1);
        s.number(v.k2);
        s.number(v.o4n1);
        s.number(v.o3n1);
        s.number(v.o3n2);
        s.number(v.o2n1);
        s.number(v.o2n2);
        s.number(v.o1n1);
    }
    s.number(es5505.es5505_page);
    s.number(es5505.es5505_active);
    s.number(es5505.es5505_irqv);
    s.number(es5505.es5505_sermode);
    s.words(es5505.es5505_bank);
    s.number(sound_clock.es5505_next_sample);
    for (auto& d : mb87078.volume_data) s.number(d);
    for (auto& c : mb87078.volume_control) s.number(c);
    s.number(mb87078.volume_channel);
    s.number(duart.duart_acr);
    s.number(duart.duart_imr);
    s.number(duart.duart_isr);
    s.number(duart.duart_ivr);
    s.number(duart.duart_ctur);
    s.number(duart.duart_ctlr);
    s.number(duart.duart_opcr);
    s.number(duart.duart_half_period);
    s.number(duart.duart_timer_running);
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
    s.real(sound_mixer.phase);
    s.real(sound_mixer.resample_prev2[0]);
    s.real(sound_mixer.resample_prev2[1]);
    s.real(sound_mixer.resample_prev[0]);
    s.real(sound_mixer.resample_prev[1]);
}

template <class S> void video_section(S& s) {
    SpriteEngine& e = sprite_engine;
    s.number(e.sprite_count);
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
    s.number(e.sprite_flip);
    s.number(e.sprite_bank);
    s.number(e.sprite_no_erase);
    s.number(e.sprite_pen_mask);
    s.number(e.sprite_extra_planes);
}

template <class S> void context_fields(S& s, std::uint8_t* image) {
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
    if (s.loading && !s.error) std::memcpy(image, &r, sizeof r);
}

template <class S> void cpu_section(S& s) {
    if (!s.loading) cpu_save_context(main_context_image);
    context_fields(s, main_context_image);
    context_fields(s, sound_context_image);
    if (s.loading && !s.error) cpu_load_context(main_context_image);
    s.number(pending_irqs);
}

template <class S> void machine_sections(S& s) {
    board_section(s);
    sound_section(s);
    if (s.loading && !s.error) {
        for (int c = 0; c < 4; ++c) mb87078_update(c);
        audio_ring_clear();
    }
    video_section(s);
    cpu_section(s);
}

// ---------------------------------------------------------------------------
// Range checks on a snapshot's bytes, before any of them reaches the machine.
// Every value that later serves as an index, a loop bound or a time must lie
// in what its field can hold.

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::int64_t le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

constexpr std::size_t header_bytes = 12;
constexpr std::size_t board_bytes = 428280;
constexpr std::size_t sound_bytes = 70193;
constexpr std::size_t board_at = header_bytes;
constexpr std::size_t sound_at = board_at + board_bytes;
constexpr std::size_t video_at = sound_at + sound_bytes;
constexpr std::size_t context_bytes = 260;
constexpr std::int64_t time_window = std::int64_t(1) << 40;

bool in_window(std::int64_t a, std::int64_t b, std::int64_t window) {
    // a and b are both known to be far from the 64-bit limits here.
    return a - b <= window && b - a <= window;
}

bool context_ok(const std::uint8_t* c, std::uint32_t model) {
    const std::uint32_t supervisor = le32(c + 4 * 47 + 8);
    const std::uint32_t master = le32(c + 4 * 47 + 12);
    const std::uint32_t opcode = le32(c + 4 * 46);
    const std::uint32_t sfc = le32(c + 4 * 42), dfc = le32(c + 4 * 43);
    const std::uint32_t int_mask = le32(c + 4 * 56);
    const std::uint32_t int_level = le32(c + 4 * 61);
    const std::uint32_t nmi = le32(c + 4 * 62);
    const std::uint32_t stop = le32(c + 4 * 63);
    const std::uint32_t cpu_model = le32(c + 4 * 64);
    return (supervisor == 0 || supervisor == 4) && (master == 0 || master == 2) && opcode <= 0xFFFF &&
           sfc <= 7 && dfc <= 7 && (int_mask & ~0x700u) == 0 && (int_level & ~0x700u) == 0 && nmi <= 1 &&
           stop <= 3 && cpu_model == model;
}

bool snapshot_ranges_ok(const std::uint8_t* d, std::size_t length) {
    if (length < video_at + 4) return false;
    // Board section.
    const std::uint8_t* b = d + board_at + 428192;
    const std::int64_t cycles = le64(b), budget = le64(b + 8);
    const std::int64_t frames = le64(b + 16);
    const std::int32_t watchdog = static_cast<std::int32_t>(le32(b + 28));
    const std::uint32_t irq3 = le32(b + 24);
    const std::int64_t sync = le64(b + 32);
    const std::uint8_t* ee = b + 48;
    const std::uint32_t ee_state = le32(ee), ee_bits = le32(ee + 16), ee_address = le32(ee + 32);
    const std::int64_t frame = CYCLES_PER_FRAME;
    if (cycles < 0 || cycles > 4 * frame || budget < 0 || budget > 4 * frame || sync < 0 || sync > 4 * frame ||
        irq3 > 1 || frames < 0 || watchdog < 0 || watchdog > WATCHDOG_FRAMES || ee_state > 16 || ee_bits > 64 ||
        ee_address > 63)
        return false;
    // Sound section.
    const std::uint8_t* s = d + sound_at + 65536;
    const std::int64_t sound_time = le64(s), frame_base = le64(s + 8);
    if (sound_time < 0 || sound_time > (std::int64_t(1) << 60) || !in_window(sound_time, frame_base, time_window))
        return false;
    const std::uint8_t* regs = s + 20 + 32 * 76;
    const std::uint8_t page = regs[0], active = regs[1];
    const std::int64_t next_sample = le64(regs + 5 + 64);
    const std::uint8_t* vol = regs + 5 + 64 + 8;
    if (page > 0x7F || active > 31 || !in_window(next_sample, sound_time, time_window)) return false;
    for (int c = 0; c < 4; ++c)
        if (vol[c] > 63 || vol[4 + c] > 31) return false;
    if (vol[8] > 3) return false;
    const std::uint8_t* du = vol + 9;
    const std::uint32_t running = le32(du + 8);
    const std::int64_t next_event = le64(du + 12);
    if (du[7] > 1 || running > 1 || !in_window(next_event, sound_time, time_window)) return false;
    double phase;
    std::memcpy(&phase, d + video_at - 24, 8);
    if (!(phase >= 0.0 && phase <= 1.0)) return false;
    for (int i = 0; i < 4; ++i) {
        float f;
        std::memcpy(&f, d + video_at - 16 + 4 * i, 4);
        if (!std::isfinite(f)) return false;
    }
    // Video section.
    const std::uint32_t count = le32(d + video_at);
    if (count > SPRITE_LIST_MAX) return false;
    const std::size_t tail = video_at + 4 + 24 * std::size_t(count) + 226368;
    const std::size_t cpu_at = tail + 5;
    if (length < cpu_at + 2 * context_bytes + 4 + 8) return false;
    const std::uint8_t flip = d[tail], bank = d[tail + 1], no_erase = d[tail + 2], pen_mask = d[tail + 3],
                       planes = d[tail + 4];
    if (flip > 1 || bank > 1 || no_erase > 1 || planes > 3 || pen_mask != planes * 16 + 15) return false;
    // Processors: the main one is the 68EC020, the sound one the 68000.
    return context_ok(d + cpu_at, CPU_68EC020) && context_ok(d + cpu_at + context_bytes, CPU_68000);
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

bool read_snapshot(const std::uint8_t* data, std::size_t length) {
    StateStream s;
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
    if (!snapshot_ranges_ok(data, length)) return 0;
    std::uint8_t* backup = nullptr;
    std::size_t backup_length = build_snapshot(&backup);
    if (!backup_length) return 0;
    if (read_snapshot(data, length)) {
        std::free(backup);
        return 1;
    }
    read_snapshot(backup, backup_length);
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
