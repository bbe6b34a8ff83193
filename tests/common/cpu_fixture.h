// Shared helpers of the interpreter tests on the flat test bus: register and
// flag access, the CCR bits, booting with an own handler per exception
// vector, running loaded programs to their STOP, and the data accesses of
// the bus log.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tests/common/test_bus.h"

namespace testbus {
// Accesses in failure messages as kind, size, address and value.
void PrintTo(const access& x, std::ostream* os);
}  // namespace testbus

namespace cputest {

inline cpu_record& C = cpu_context;
inline u32& d(int n) { return cpu_context.cpu_regs[n]; }
inline u32& a(int n) { return cpu_context.cpu_regs[8 + n]; }
inline u32 sr() { return assemble_sr(); }
inline u8 ccr() { return static_cast<u8>(assemble_sr() & 0x1F); }

// CCR bits, apart from the names above: C is also the record.
namespace ccr_bits {
constexpr u8 X = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;
}  // namespace ccr_bits
// A CCR value from its five bits.
constexpr u32 ccr_of(bool x, bool n, bool z, bool v, bool c) { return x << 4 | n << 3 | z << 2 | v << 1 | c; }

// The five flag words exactly as the record keeps them.
struct flag_words {
    u32 x, n, z, v, c;
    bool operator==(const flag_words&) const = default;
};
flag_words flags();
void set_flags(const flag_words& f);
std::string show(const flag_words& f);
std::ostream& operator<<(std::ostream& os, const flag_words& f);
// Junk in every flag word, so a word that is left alone shows.
constexpr flag_words junk_words{0x5A5A5A5A, 0xA5A5A5A5, 0x5A5A0000, 0x3C3C3C3C, 0xC3C3C3C3};

// Where exception `vector` lands once boot_with_handlers has run: each of
// vectors 2-47 has its own address, so a test sees which one was taken.
constexpr u32 handler(int vector) { return 0x5000 + 0x10 * static_cast<u32>(vector); }
// testbus::boot, then vectors 2-47 pointed at their handler addresses.
void boot_with_handlers(int model, u32 ssp, u32 code);
// A program image at address 0 (its first two longs the reset vectors) on a
// fresh interpreter, reset into it.
void boot_program(int model, const unsigned char* bin, std::size_t size);

// Writes `ops` at `at` as big-endian words.
void put_words(u32 at, const std::vector<u16>& ops);

// Single steps until STOP, at most `max_steps`: the steps taken and their
// summed cost.
struct stop_run {
    long steps, cycles;
};
stop_run run_to_stop(long max_steps);

// The bus log without the accesses to [code, code + span): the data side of
// an instruction placed at `code`.
std::vector<testbus::access> data_log(u32 code, u32 span = 0x40);
// The bus log without the opcode fetch at `code`.
std::vector<testbus::access> after_opcode(u32 code);

}  // namespace cputest
