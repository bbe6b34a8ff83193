// A stand-in for the board's memories and bus accessors that records every
// bus call, for tests of the translated code's memory routines.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace recbus {

struct call {
    char kind;  // 'r' read, 'w' write
    int size;   // 1, 2, 4
    std::uint32_t address;
    std::uint32_t value;  // what a write was given; 0 for reads
    bool operator==(const call&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const call& c) {
    return os << c.kind << c.size << " 0x" << std::hex << c.address << " = 0x" << c.value << std::dec;
}

extern std::vector<call> log;

// What the bus answers a read of each size (a value no RAM or ROM pattern
// gives at the addresses the tests use).
constexpr std::uint32_t answer(int size) { return size == 1 ? 0xA5u : size == 2 ? 0xB00Bu : 0xC0FFEE11u; }

// Fills main RAM and the program ROM with distinct patterns and clears the log.
void reset();

}  // namespace recbus
