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
#include "translated/machine.h"
#include "translated/page_tables.h"

namespace {

// Each routine takes the state `m` that its caller keeps in locals: it is
// written out before a bus accessor runs and read back after it. Without
// one, nothing is kept aside.
struct no_locals {
    void store() const {}
    void load() {}
};

inline bool mem_in_ram(std::uint32_t address) { return (address & 0xFC0000) == 0x400000; }

template <class L>
inline std::uint32_t mem_read8(L& m, std::uint32_t address) {
    if (mem_in_ram(address)) return main_ram[address & 0x1FFFF];
    if ((address & 0xE00000) == 0) return program_rom[address & 0x1FFFFF];
    m.store();
    const std::uint32_t v = bus_read8(address & 0xFFFFFF);
    m.load();
    return v;
}

template <class L>
inline std::uint32_t mem_read16(L& m, std::uint32_t address) {
    std::uint32_t index = address & 0x1FFFF;
    if (mem_in_ram(address) && index != 0x1FFFF) return be16(main_ram + index);
    std::uint32_t a24 = address & 0xFFFFFF;
    if (a24 <= 0x1FFFFE) return be16(program_rom + a24);
    m.store();
    const std::uint32_t v = bus_read16(a24);
    m.load();
    return v;
}

template <class L>
inline std::uint32_t mem_read32(L& m, std::uint32_t address) {
    std::uint32_t index = address & 0x1FFFF;
    if (mem_in_ram(address) && index <= 0x1FFFC) return be32(main_ram + index);
    std::uint32_t a24 = address & 0xFFFFFF;
    if (a24 <= 0x1FFFFC) return be32(program_rom + a24);
    m.store();
    const std::uint32_t v = bus_read32(a24);
    m.load();
    return v;
}

// Writes never touch program_rom: a ROM address reaches the bus, which
// ignores it.
template <class L>
inline void mem_write8(L& m, std::uint32_t address, std::uint32_t value) {
    if (mem_in_ram(address)) {
        main_ram[address & 0x1FFFF] = std::uint8_t(value);
        return;
    }
    m.store();
    bus_write8(address & 0xFFFFFF, value);
    m.load();
}

template <class L>
inline void mem_write16(L& m, std::uint32_t address, std::uint32_t value) {
    std::uint32_t index = address & 0x1FFFF;
    if (mem_in_ram(address) && index != 0x1FFFF) {
        put_be16(main_ram + index, value);
        return;
    }
    m.store();
    bus_write16(address & 0xFFFFFF, value);
    m.load();
}

// One long access, even where the interpreter writes a long to -(An) as
// two words: the RAM bytes are the same, and the bus sees one write.
template <class L>
inline void mem_write32(L& m, std::uint32_t address, std::uint32_t value) {
    std::uint32_t index = address & 0x1FFFF;
    if (mem_in_ram(address) && index <= 0x1FFFC) {
        put_be32(main_ram + index, value);
        return;
    }
    m.store();
    bus_write32(address & 0xFFFFFF, value);
    m.load();
}

inline std::uint32_t mem_read8(std::uint32_t address) {
    no_locals n;
    return mem_read8(n, address);
}
inline std::uint32_t mem_read16(std::uint32_t address) {
    no_locals n;
    return mem_read16(n, address);
}
inline std::uint32_t mem_read32(std::uint32_t address) {
    no_locals n;
    return mem_read32(n, address);
}
inline void mem_write8(std::uint32_t address, std::uint32_t value) {
    no_locals n;
    mem_write8(n, address, value);
}
inline void mem_write16(std::uint32_t address, std::uint32_t value) {
    no_locals n;
    mem_write16(n, address, value);
}
inline void mem_write32(std::uint32_t address, std::uint32_t value) {
    no_locals n;
    mem_write32(n, address, value);
}

}  // namespace
