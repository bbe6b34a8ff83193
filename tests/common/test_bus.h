// A flat-memory bus for interpreter tests: 16 MB of RAM, an optional log of
// every access in order, a configurable interrupt acknowledge and a hook
// that runs on chosen accesses (for nested-run tests).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cpu/cpu.h"

namespace testbus {

struct access {
    char kind;  // 'r' read, 'w' write, 'i' interrupt acknowledge
    int size;   // 1, 2, 4 (0 for acknowledge)
    u32 address;
    u32 value;
    bool operator==(const access&) const = default;
};

constexpr u32 ram_size = 0x1000000;
extern u8 ram[ram_size];
extern bool logging;
extern std::vector<access> log;
// Answer of cpu_int_ack; called with the level.
extern std::function<int(int)> int_ack;
// Called after every data access (not while logging is off); may run
// another processor.
extern std::function<void(const access&)> on_access;

void clear();  // zero RAM, clear the log and hooks
void load(u32 address, const void* data, size_t size);
void poke8(u32 a, u32 v);
void poke16(u32 a, u32 v);
void poke32(u32 a, u32 v);
u32 peek8(u32 a);
u32 peek16(u32 a);
u32 peek32(u32 a);

// Writes `words` at `address` (big-endian).
void words(u32 address, std::initializer_list<u16> w);

// Fresh interpreter on a cleared bus: builds the tables, selects the model
// and resets (vectors: SSP at 0, PC at 4 as given).
void boot(int model, u32 ssp, u32 pc);

// Executes exactly one instruction the way the board runtime's single step
// does and returns its cost (table byte plus the handler's extra charges).
int step();

std::string hex(u32 v);

}  // namespace testbus
