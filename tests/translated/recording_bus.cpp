// The memories and bus accessors the memory-routine tests link against
// in place of the board runtime.
#include "tests/translated/recording_bus.h"

// Backs the memory routines with plain arrays and a call log. Bus accessors append to the log and
// leave the arrays alone, and reads return a fixed answer by size, so a test can tell which path
// an access took.
std::uint8_t main_ram[0x20000];
std::uint8_t program_rom[0x200000];
std::uint64_t* main_store_sum;

namespace recbus {

std::vector<call> log;

void reset() {
    // Byte 0 becomes 0x3C and byte 0x100 becomes 0x3D, so equal offsets in adjacent blocks differ.
    for (std::uint32_t i = 0; i < sizeof main_ram; ++i) main_ram[i] = std::uint8_t(i ^ (i >> 8) ^ 0x3C);
    for (std::uint32_t i = 0; i < sizeof program_rom; ++i) program_rom[i] = std::uint8_t(i * 13 + (i >> 9));
    log.clear();
}

}  // namespace recbus

using recbus::answer;
using recbus::log;

std::uint32_t bus_read8(std::uint32_t a) {
    log.push_back({'r', 1, a, 0});
    return answer(1);
}
std::uint32_t bus_read16(std::uint32_t a) {
    log.push_back({'r', 2, a, 0});
    return answer(2);
}
std::uint32_t bus_read32(std::uint32_t a) {
    log.push_back({'r', 4, a, 0});
    return answer(4);
}
void bus_write8(std::uint32_t a, std::uint32_t v) { log.push_back({'w', 1, a, v}); }
void bus_write16(std::uint32_t a, std::uint32_t v) { log.push_back({'w', 2, a, v}); }
void bus_write32(std::uint32_t a, std::uint32_t v) { log.push_back({'w', 4, a, v}); }
