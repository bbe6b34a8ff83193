// 68681 DUART: only its counter/timer, which interrupts the sound processor.
#pragma once

#include <cstdint>

struct Duart {
    std::uint8_t duart_acr;
    std::uint8_t duart_imr;
    std::uint8_t duart_isr;  // only bit 3, counter ready
    std::uint8_t duart_ivr;
    std::uint8_t duart_ctur;
    std::uint8_t duart_ctlr;
    std::uint8_t duart_opcr;         // kept, not used
    std::uint8_t duart_half_period;  // timer mode's square-wave phase
    std::int32_t duart_timer_running;
    std::int64_t duart_next_event;  // sound time of the next expiry
    // Every member: a snapshot's round trip must give back an equal one.
    bool operator==(const Duart&) const = default;
};
extern Duart duart;

struct StateStream;

void duart_reset();
// What the sound processor's reset line clears: the timer stops, interrupts
// are masked and the vector returns to its reset value.
void duart_reset_line();
std::uint32_t duart_read(std::uint32_t reg);
void duart_write(std::uint32_t reg, std::uint32_t value);
// Runs every timer expiry due at sound time `now` (between slices).
void duart_catch_up(std::int64_t now);
void duart_stop();
// The chip's fields in the machine snapshot.
void duart_state(StateStream& s);
