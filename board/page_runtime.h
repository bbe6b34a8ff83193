// The board runtime as translated code sees it: the six bus accessors, the
// interpreter step, the two cycle counters and the straight-line count,
// beside the page function's contract. Nothing of the board's devices, so that a change inside one
// rebuilds no generated unit. Private to board/ and the translated units.
#pragma once

#include <cstdint>

#include "board/page_contract.h"

extern std::int64_t main_cycles;        // cycles into the current frame
extern std::int64_t main_cycle_budget;  // where the current slice ends

// Instructions a page function ran in a straight line, for the runaway
// bound that the dispatcher counts on results without PC_CHECKPOINT. It
// sets 1 before each call; a page that ran more before such a result
// leaves its count here, with PAGE_STEPS_RESTARTED where a block end
// inside the call began it (the count then replaces the dispatcher's).
extern std::uint32_t page_steps;
constexpr std::uint32_t PAGE_STEPS_RESTARTED = 0x80000000;

// While set, every main-processor store is folded, in order, into this
// running hash (board_sum_stores); null outside the checks that compare two
// runs.
extern std::uint64_t* main_store_sum;

// Runs one instruction in the interpreter; `unknown` is 1 for a program
// counter that no page function knows, 0 for one the translation leaves
// to the interpreter.
std::uint32_t dispatch_step(std::uint32_t pc, int unknown);

// ---- Main bus ---------------------------------------------------------------
std::uint32_t bus_read8(std::uint32_t address);
std::uint32_t bus_read16(std::uint32_t address);
std::uint32_t bus_read32(std::uint32_t address);
void bus_write8(std::uint32_t address, std::uint32_t value);
void bus_write16(std::uint32_t address, std::uint32_t value);
void bus_write32(std::uint32_t address, std::uint32_t value);
