// The main processor's direct memory paths: the six routines that serve
// main RAM and the program ROM in place and hand every other access to the
// bus accessors. The interpreter's callbacks and every generated code unit
// use them, so a location reads the same natively and interpreted; the
// unnamed namespace gives each including file its own private copies,
// which its callers call or which the compiler expands in place.
//
// Main RAM answers in its window (board.h) unless a word or long would run
// past its last byte. ROM reads answer when every byte lies below
// PROGRAM_ROM_SIZE. Everything else, every write outside RAM included,
// goes to the bus accessor with the address cut to 24 bits, which splits
// unaligned and wrapping accesses itself. No alignment test: odd addresses
// are served directly.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/byte_order.h"
#include "board/memory.h"
#include "board/runtime.h"  // bus accessors

namespace {

// Each routine takes the state `m` that its caller keeps in locals: it is
// written out before a bus accessor runs and read back after it. Without
// one, nothing is kept aside.
struct no_locals {
    void store() const {}
    void load() {}
};

constexpr std::uint32_t RAM_INDEX = MAIN_RAM_SIZE - 1;
constexpr std::uint32_t RAM_LAST_LONG = MAIN_RAM_SIZE - 4;
constexpr std::uint32_t ROM_LAST_WORD = PROGRAM_ROM_SIZE - 2;
constexpr std::uint32_t ROM_LAST_LONG = PROGRAM_ROM_SIZE - 4;

template <class L>
inline std::uint32_t mem_read8(L& m, std::uint32_t address) {
    if (in_main_ram(address)) return main_ram[address & RAM_INDEX];
    if ((address & BUS_ADDRESS_MASK) < PROGRAM_ROM_SIZE) return program_rom[address & (PROGRAM_ROM_SIZE - 1)];
    m.store();
    const std::uint32_t v = bus_read8(address & BUS_ADDRESS_MASK);
    m.load();
    return v;
}

template <class L>
inline std::uint32_t mem_read16(L& m, std::uint32_t address) {
    std::uint32_t index = address & RAM_INDEX;
    if (in_main_ram(address) && index != RAM_INDEX) return be16(main_ram + index);
    std::uint32_t a24 = address & BUS_ADDRESS_MASK;
    if (a24 <= ROM_LAST_WORD) return be16(program_rom + a24);
    m.store();
    const std::uint32_t v = bus_read16(a24);
    m.load();
    return v;
}

template <class L>
inline std::uint32_t mem_read32(L& m, std::uint32_t address) {
    std::uint32_t index = address & RAM_INDEX;
    if (in_main_ram(address) && index <= RAM_LAST_LONG) return be32(main_ram + index);
    std::uint32_t a24 = address & BUS_ADDRESS_MASK;
    if (a24 <= ROM_LAST_LONG) return be32(program_rom + a24);
    m.store();
    const std::uint32_t v = bus_read32(a24);
    m.load();
    return v;
}

// Writes never touch program_rom: a ROM address reaches the bus, which
// ignores it.
template <class L>
inline void mem_write8(L& m, std::uint32_t address, std::uint32_t value) {
    if (in_main_ram(address)) {
        main_ram[address & RAM_INDEX] = std::uint8_t(value);
        return;
    }
    m.store();
    bus_write8(address & BUS_ADDRESS_MASK, value);
    m.load();
}

template <class L>
inline void mem_write16(L& m, std::uint32_t address, std::uint32_t value) {
    std::uint32_t index = address & RAM_INDEX;
    if (in_main_ram(address) && index != RAM_INDEX) {
        put_be16(main_ram + index, value);
        return;
    }
    m.store();
    bus_write16(address & BUS_ADDRESS_MASK, value);
    m.load();
}

// One long access, even where the interpreter writes a long to -(An) as
// two words: the RAM bytes are the same, and the bus sees one write.
template <class L>
inline void mem_write32(L& m, std::uint32_t address, std::uint32_t value) {
    std::uint32_t index = address & RAM_INDEX;
    if (in_main_ram(address) && index <= RAM_LAST_LONG) {
        put_be32(main_ram + index, value);
        return;
    }
    m.store();
    bus_write32(address & BUS_ADDRESS_MASK, value);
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
