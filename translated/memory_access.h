// The six memory-access routines of translated code, included by every
// generated code unit. The unnamed namespace gives each unit its own
// private copies, which its page functions call or which the compiler
// expands in place; the decisions are those of the interpreter's memory
// callbacks, so a location reads the same natively and interpreted.
//
// Main RAM answers when address bits 18-23 are 0x10 (bits 24-31 ignored;
// the 128 KB appear twice), unless a word or long would run past its last
// byte. ROM reads answer when every byte lies below 0x200000. Everything
// else, every write outside RAM included, goes to the bus accessor with
// the address cut to 24 bits, which splits unaligned and wrapping
// accesses itself. No alignment test: odd addresses are served directly.
#pragma once

#include <cstdint>

#include "board/byte_order.h"
#include "board/runtime.h"  // bus accessors, dispatch_step, cycle counters, memories
#include "translated/page_tables.h"

namespace {

inline bool mem_in_ram(std::uint32_t address) { return (address & 0xFC0000) == 0x400000; }

inline std::uint32_t mem_read8(std::uint32_t address) {
    if (mem_in_ram(address)) return main_ram[address & 0x1FFFF];
    if ((address & 0xE00000) == 0) return program_rom[address & 0x1FFFFF];
    return bus_read8(address & 0xFFFFFF);
}

inline std::uint32_t mem_read16(std::uint32_t address) {
    std::uint32_t index = address & 0x1FFFF;
    if (mem_in_ram(address) && index != 0x1FFFF) return be16(main_ram + index);
    std::uint32_t a24 = address & 0xFFFFFF;
    if (a24 <= 0x1FFFFE) return be16(program_rom + a24);
    return bus_read16(a24);
}

inline std::uint32_t mem_read32(std::uint32_t address) {
    std::uint32_t index = address & 0x1FFFF;
    if (mem_in_ram(address) && index <= 0x1FFFC) return be32(main_ram + index);
    std::uint32_t a24 = address & 0xFFFFFF;
    if (a24 <= 0x1FFFFC) return be32(program_rom + a24);
    return bus_read32(a24);
}

// Writes never touch program_rom: a ROM address reaches the bus, which
// ignores it.
inline void mem_write8(std::uint32_t address, std::uint32_t value) {
    if (mem_in_ram(address)) {
        main_ram[address & 0x1FFFF] = std::uint8_t(value);
        return;
    }
    bus_write8(address & 0xFFFFFF, value);
}

inline void mem_write16(std::uint32_t address, std::uint32_t value) {
    std::uint32_t index = address & 0x1FFFF;
    if (mem_in_ram(address) && index != 0x1FFFF) {
        put_be16(main_ram + index, value);
        return;
    }
    bus_write16(address & 0xFFFFFF, value);
}

// One long access, even where the interpreter writes a long to -(An) as
// two words: the RAM bytes are the same, and the bus sees one write.
inline void mem_write32(std::uint32_t address, std::uint32_t value) {
    std::uint32_t index = address & 0x1FFFF;
    if (mem_in_ram(address) && index <= 0x1FFFC) {
        put_be32(main_ram + index, value);
        return;
    }
    bus_write32(address & 0xFFFFFF, value);
}

}  // namespace
