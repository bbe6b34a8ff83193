// The board's glue registers: the two I/O latches and the write-only long
// at 0x4C0000, which the main bus reads and writes (bus.cpp).
#pragma once

#include <cstdint>

struct Glue {
    std::uint16_t io_latch_a;  // 0x4A0004
    std::uint16_t io_latch_b;  // 0x4A0014
    std::uint32_t reg_4c0000;
    // Every member: a snapshot's round trip must give back an equal one.
    bool operator==(const Glue&) const = default;
};
extern Glue glue;

struct StateStream;

// What the watchdog's reset clears; power-on clears the same.
void glue_watchdog_reset();
void glue_power_on();
// The registers in the machine snapshot.
void glue_state(StateStream& s);
