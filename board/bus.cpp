// The main processor's memory map: board memories, input ports, watchdog
// kick, EEPROM lines and the sound processor's shared RAM and reset lines.
// Everything is decoded on the long-aligned address, the plain memories by
// a page map and the rest exactly; the sized accessors are built from one
// aligned read and one masked write.
#include <cstring>

#include "board/byte_order.h"
#include "board/eeprom.h"
#include "board/glue.h"
#include "board/runtime.h"
#include "board/sound/sound.h"

std::uint16_t input_words[2];

std::uint32_t board_main_ram32(std::uint32_t offset) {
    const std::uint32_t i = offset & (MAIN_RAM_SIZE - 4);
    return be32(main_ram + i);
}
const std::uint8_t* board_program_rom() { return program_rom; }

namespace {

using u32 = std::uint32_t;

inline void store_masked(std::uint8_t* p, u32 v, u32 mask) {
    if (mask & 0xFF000000u) p[0] = std::uint8_t(v >> 24);
    if (mask & 0x00FF0000u) p[1] = std::uint8_t(v >> 16);
    if (mask & 0x0000FF00u) p[2] = std::uint8_t(v >> 8);
    if (mask & 0x000000FFu) p[3] = std::uint8_t(v);
}

// Port bits are active low: a pressed input reads 0. Bit `port_bit` of a
// port is pressed while `bit` is set in `word`.
constexpr u32 pressed_at(u32 word, u32 bit, int port_bit) { return (word & bit) ? 1u << port_bit : 0; }

u32 system_byte() {
    u32 p1 = input_words[0], p2 = input_words[1];
    u32 pressed = pressed_at(p1 | p2, INPUT_AUX, 1) | pressed_at(p1, INPUT_COIN, 4) | pressed_at(p2, INPUT_COIN, 5);
    return (0xFE | u32(eeprom_data_out() & 1)) & ~pressed;
}

u32 button_word() {
    u32 p1 = input_words[0], p2 = input_words[1];
    u32 pressed =
        pressed_at(p1, INPUT_BUTTON_A, 0) | pressed_at(p1, INPUT_BUTTON_B, 1) | pressed_at(p1, INPUT_BUTTON_C, 2) |
        pressed_at(p1, INPUT_BUTTON_D, 3) | pressed_at(p2, INPUT_BUTTON_A, 4) | pressed_at(p2, INPUT_BUTTON_B, 5) |
        pressed_at(p2, INPUT_BUTTON_C, 6) | pressed_at(p2, INPUT_BUTTON_D, 7) | pressed_at(p1 | p2, INPUT_EXTRA, 8) |
        pressed_at(p1 | p2, INPUT_SERVICE, 9) | pressed_at(p1, INPUT_START, 12) | pressed_at(p2, INPUT_START, 13);
    return 0xFFFF & ~pressed;
}

// Player 1's four directions in bits 0-3, player 2's in bits 4-7.
u32 joystick_word() {
    u32 pressed = (input_words[0] & INPUT_JOYSTICK) | (input_words[1] & INPUT_JOYSTICK) << 4;
    return 0xFFFF & ~pressed;
}

u32 io_read(u32 offset) {
    switch (offset) {
    case 0x00: {
        u32 s = system_byte();
        return s << 24 | s << 16 | button_word();
    }
    case 0x04: return u32(glue.io_latch_a) << 16 | joystick_word();
    case 0x08:
    case 0x0C: return 0xFFFF0000u;
    case 0x14: return u32(glue.io_latch_b) << 16 | 0xFFFF;
    default: return 0xFFFFFFFFu;
    }
}

void io_write(u32 offset, u32 v, u32 mask) {
    switch (offset) {
    case 0x00: watchdog_frames = 0; break;
    case 0x04:
        if (mask & 0xFF000000u) glue.io_latch_a = std::uint16_t(v >> 16);
        break;
    case 0x10:
        if (mask & 0xFFu) eeprom_set_lines(int(v >> 2 & 1), int(v >> 4 & 1), int(v >> 3 & 1));
        break;
    case 0x14:
        if (mask & 0xFF000000u) glue.io_latch_b = std::uint16_t(v >> 16);
        break;
    default: break;
    }
}

void video_reg_write(u32 offset, u32 v, u32 mask) {
    std::uint16_t* bank = (offset & 0x10) ? video_regs_b : video_regs_a;
    u32 k = (offset >> 2) & 3;
    u32 mh = mask >> 16, ml = mask & 0xFFFF;
    bank[2 * k] = std::uint16_t((bank[2 * k] & ~mh) | (v >> 16 & mh));
    bank[2 * k + 1] = std::uint16_t((bank[2 * k + 1] & ~ml) | (v & ml));
}

// Plain memories by 8 KB page of the 24-bit space: the array behind each
// page, for reads and for writes. A null page (ROM writes, the ports and
// registers, shared RAM with its catch-up, unmapped space) is decoded
// exactly below. Main RAM's pages repeat its 128 KB over its window.
constexpr int MAP_SHIFT = 13;
constexpr int MAP_PAGES = 1 << (24 - MAP_SHIFT);

struct PageMap {
    std::uint8_t* read[MAP_PAGES];
    std::uint8_t* write[MAP_PAGES];
};

constexpr void map_region(PageMap& m, u32 base, std::uint8_t* mem, u32 size, u32 window, bool writable) {
    for (u32 a = base; a < base + window; a += 1u << MAP_SHIFT) {
        std::uint8_t* p = mem + ((a - base) % size);
        m.read[a >> MAP_SHIFT] = p;
        if (writable) m.write[a >> MAP_SHIFT] = p;
    }
}

constexpr PageMap make_page_map() {
    PageMap m{};
    map_region(m, 0x000000, program_rom, PROGRAM_ROM_SIZE, PROGRAM_ROM_SIZE, false);
    map_region(m, MAIN_RAM_BASE, main_ram, MAIN_RAM_SIZE, 2 * MAIN_RAM_SIZE, true);
    map_region(m, 0x440000, palette_ram, sizeof palette_ram, sizeof palette_ram, true);
    map_region(m, 0x600000, sprite_ram, sizeof sprite_ram, sizeof sprite_ram, true);
    map_region(m, 0x610000, playfield_ram, sizeof playfield_ram, sizeof playfield_ram, true);
    map_region(m, 0x61C000, text_ram, sizeof text_ram, sizeof text_ram, true);
    map_region(m, 0x61E000, char_ram, sizeof char_ram, sizeof char_ram, true);
    map_region(m, 0x620000, line_ram, sizeof line_ram, sizeof line_ram, true);
    map_region(m, 0x630000, pivot_ram, sizeof pivot_ram, sizeof pivot_ram, true);
    return m;
}

constinit const PageMap page_map = make_page_map();

inline std::uint8_t* page_at(std::uint8_t* const* pages, u32 c) {
    std::uint8_t* p = pages[c >> MAP_SHIFT];
    return p ? p + (c & ((1u << MAP_SHIFT) - 1)) : nullptr;
}

}  // namespace

// The sound processor runs in the same interpreter; every way into it swaps
// the processors with their counters (cpu_guard.h).
void sound_sync_to(std::int64_t cycles) { sound_catch_up(cycles); }

u32 bus_read_aligned32(u32 address) {
    u32 c = address & 0xFFFFFC;
    if (const std::uint8_t* p = page_at(page_map.read, c)) return be32(p);
    switch (c >> 16) {
    case 0x4A:
        if (c < 0x4A0020) return io_read(c - 0x4A0000);
        break;
    case 0xC0:
        if (c < 0xC00800) {
            sound_sync_to(main_cycles);
            return be32(shared_ram + (c - 0xC00000));
        }
        break;
    default: break;
    }
    return 0xFFFFFFFFu;
}

void bus_write_masked32(u32 address, u32 v, u32 mask) {
    u32 c = address & 0xFFFFFC;
    if (std::uint8_t* p = page_at(page_map.write, c)) return store_masked(p, v, mask);
    switch (c >> 16) {
    case 0x4A:
        if (c < 0x4A0020) io_write(c - 0x4A0000, v, mask);
        break;
    case 0x4C:
        if (c == 0x4C0000) glue.reg_4c0000 = (v & mask) | (glue.reg_4c0000 & ~mask);
        break;
    case 0x66:
        if (c < 0x660020) video_reg_write(c - 0x660000, v, mask);
        break;
    case 0xC0:
        if (c < 0xC00800) {
            sound_sync_to(main_cycles);
            store_masked(shared_ram + (c - 0xC00000), v, mask);
        }
        break;
    case 0xC8:
        if (c == 0xC80000) {
            sound_sync_to(main_cycles);
            sound_reset_line(0);
        } else if (c == 0xC80100) {
            sound_sync_to(main_cycles);
            sound_reset_line(1);
        }
        break;
    default: break;  // ROM and unmapped space ignore writes
    }
}

u32 bus_read8(u32 a) { return bus_read_aligned32(a) >> ((3 - (a & 3)) * 8) & 0xFF; }

u32 bus_read16(u32 a) {
    if (a & 1) return bus_read8(a) << 8 | bus_read8(a + 1);
    u32 l = bus_read_aligned32(a);
    return (a & 2) ? (l & 0xFFFF) : (l >> 16);
}

u32 bus_read32(u32 a) {
    if ((a & 3) == 0) return bus_read_aligned32(a);
    return bus_read16(a) << 16 | bus_read16(a + 2);
}

void bus_write8(u32 a, u32 v) {
    u32 s = (3 - (a & 3)) * 8;
    bus_write_masked32(a, (v & 0xFF) << s, 0xFFu << s);
}

void bus_write16(u32 a, u32 v) {
    if (a & 1) {
        bus_write8(a, v >> 8);
        bus_write8(a + 1, v);
        return;
    }
    u32 s = (a & 2) ? 0 : 16;
    bus_write_masked32(a, (v & 0xFFFF) << s, 0xFFFFu << s);
}

void bus_write32(u32 a, u32 v) {
    if (a & 3) {
        bus_write16(a, v >> 16);
        bus_write16(a + 2, v);
        return;
    }
    bus_write_masked32(a, v, 0xFFFFFFFFu);
}

void board_clear_memories() {
    std::memset(main_ram, 0, sizeof main_ram);
    std::memset(palette_ram, 0, sizeof palette_ram);
    std::memset(sprite_ram, 0, sizeof sprite_ram);
    std::memset(playfield_ram, 0, sizeof playfield_ram);
    std::memset(text_ram, 0, sizeof text_ram);
    std::memset(char_ram, 0, sizeof char_ram);
    std::memset(line_ram, 0, sizeof line_ram);
    std::memset(pivot_ram, 0, sizeof pivot_ram);
    std::memset(video_regs_a, 0, sizeof video_regs_a);
    std::memset(video_regs_b, 0, sizeof video_regs_b);
    std::memset(shared_ram, 0, sizeof shared_ram);
}
