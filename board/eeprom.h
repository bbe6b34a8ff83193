// 93C46-type serial EEPROM: 64 16-bit words behind a bit-serial protocol.
#pragma once

#include <cstdint>

#include "board/board.h"

struct eeprom_regs {
    std::uint16_t eeprom_words[64];  // host order
    std::int32_t eeprom_state;       // an EepromPhase
    std::int32_t eeprom_cs;
    std::int32_t eeprom_clk;
    std::int32_t eeprom_di;
    std::int32_t eeprom_bit_count;
    std::int32_t eeprom_shift_in;
    std::int32_t eeprom_address;
    std::int32_t eeprom_command;  // EEPROM_WRITE or EEPROM_WRAL
    std::uint32_t eeprom_shift;   // data-out is bit 31 while reading
    std::int32_t eeprom_write_disabled;
    // Every member: a snapshot's round trip must give back an equal one.
    bool operator==(const eeprom_regs&) const = default;
};
extern eeprom_regs eeprom;

// Protocol phases: deselected; selected, waiting for the start bit;
// receiving opcode and address; reading out; receiving data; done.
enum EepromPhase : std::int32_t {
    EEPROM_IDLE = 0,
    EEPROM_STARTING = 1,
    EEPROM_COMMAND = 2,
    EEPROM_READING = 3,
    EEPROM_DATA = 4,
    EEPROM_DONE = 5,
};
// The data-taking command in progress.
enum : std::int32_t { EEPROM_WRITE = 1, EEPROM_WRAL = 2 };

enum : int { EEPROM_SELECT = 0, EEPROM_DESELECT = 1, EEPROM_CLOCK = 2 };

struct StateStream;
// The chip's memory and its protocol state: two runs of fields in the machine
// snapshot, which stores them apart.
void eeprom_memory_state(StateStream& s);
void eeprom_state(StateStream& s);

void eeprom_set_lines(int data_in, int chip_select, int clock);
void eeprom_step(int event);
int eeprom_data_out();
void eeprom_reset_lines();
