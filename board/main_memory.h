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
#include "board/page_runtime.h"  // bus accessors

namespace {

// Each routine takes the state `m` that its caller keeps in locals: it is
// written out before a bus accessor runs and read back after it. Without
// one, nothing is kept aside.
struct no_locals {
    void store() const {}
    void load() {}
};

constexpr std::uint32_t RAM_INDEX = MAIN_RAM_SIZE - 1;
constexpr std::uint32_t ROM_LAST_WORD = PROGRAM_ROM_SIZE - 2;
constexpr std::uint32_t ROM_LAST_LONG = PROGRAM_ROM_SIZE - 4;

// An access of N bytes: how main RAM and the ROM hold it (big-endian) and
// which bus accessor serves it elsewhere.
template <int N>
struct access_width;
template <>
struct access_width<1> {
    static std::uint32_t get(const std::uint8_t* p) { return *p; }
    static void put(std::uint8_t* p, std::uint32_t v) { *p = std::uint8_t(v); }
    static std::uint32_t bus_read(std::uint32_t a) { return bus_read8(a); }
    static void bus_write(std::uint32_t a, std::uint32_t v) { bus_write8(a, v); }
};
template <>
struct access_width<2> {
    static std::uint32_t get(const std::uint8_t* p) { return be16(p); }
    static void put(std::uint8_t* p, std::uint32_t v) { put_be16(p, v); }
    static std::uint32_t bus_read(std::uint32_t a) { return bus_read16(a); }
    static void bus_write(std::uint32_t a, std::uint32_t v) { bus_write16(a, v); }
};
template <>
struct access_width<4> {
    static std::uint32_t get(const std::uint8_t* p) { return be32(p); }
    static void put(std::uint8_t* p, std::uint32_t v) { put_be32(p, v); }
    static std::uint32_t bus_read(std::uint32_t a) { return bus_read32(a); }
    static void bus_write(std::uint32_t a, std::uint32_t v) { bus_write32(a, v); }
};

template <int N, class L>
inline std::uint32_t mem_read(L& m, std::uint32_t address) {
    const std::uint32_t index = address & RAM_INDEX;
    if (in_main_ram(address) && index <= MAIN_RAM_SIZE - N) return access_width<N>::get(main_ram + index);
    const std::uint32_t a24 = address & BUS_ADDRESS_MASK;
    if (a24 <= PROGRAM_ROM_SIZE - N) return access_width<N>::get(program_rom + a24);
    m.store();
    const std::uint32_t v = access_width<N>::bus_read(a24);
    m.load();
    return v;
}

// Writes never touch program_rom: a ROM address reaches the bus, which
// ignores it. A long is one access, even where the interpreter writes a
// long to -(An) as two words: the RAM bytes are the same, and the bus sees
// one write.
// The running hash of the stores folds each store's 24-bit address, size and
// value in turn, so the same stores in another order give another hash. A
// long folds as its two words in the order a long to -(An) writes them (low
// word first), so that a long written as two words counts the same either
// way.
inline std::uint64_t store_fold(std::uint64_t hash, std::uint32_t address, std::uint32_t size, std::uint32_t value) {
    std::uint64_t x = hash ^ (std::uint64_t(address & BUS_ADDRESS_MASK) << 32 | std::uint64_t(size) << 16 | value);
    x *= 0x9E3779B97F4A7C15ull;
    return x ^ x >> 29;
}
template <int N>
inline void sum_store(std::uint32_t address, std::uint32_t value) {
    if (std::uint64_t* sum = main_store_sum) [[unlikely]] {
        if constexpr (N == 4)
            *sum = store_fold(store_fold(*sum, address + 2, 2, value & 0xFFFF), address, 2, value >> 16);
        else
            *sum = store_fold(*sum, address, N, value & (N == 1 ? 0xFF : 0xFFFF));
    }
}

template <int N, class L>
inline void mem_write(L& m, std::uint32_t address, std::uint32_t value) {
    sum_store<N>(address, value);
    const std::uint32_t index = address & RAM_INDEX;
    if (in_main_ram(address) && index <= MAIN_RAM_SIZE - N) {
        access_width<N>::put(main_ram + index, value);
        return;
    }
    m.store();
    access_width<N>::bus_write(address & BUS_ADDRESS_MASK, value);
    m.load();
}

template <class L>
inline std::uint32_t mem_read8(L& m, std::uint32_t address) {
    return mem_read<1>(m, address);
}
template <class L>
inline std::uint32_t mem_read16(L& m, std::uint32_t address) {
    return mem_read<2>(m, address);
}
template <class L>
inline std::uint32_t mem_read32(L& m, std::uint32_t address) {
    return mem_read<4>(m, address);
}
template <class L>
inline void mem_write8(L& m, std::uint32_t address, std::uint32_t value) {
    mem_write<1>(m, address, value);
}
template <class L>
inline void mem_write16(L& m, std::uint32_t address, std::uint32_t value) {
    mem_write<2>(m, address, value);
}
template <class L>
inline void mem_write32(L& m, std::uint32_t address, std::uint32_t value) {
    mem_write<4>(m, address, value);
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
