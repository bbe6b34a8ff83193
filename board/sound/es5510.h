// ES5510 host registers (the effects processor itself is not run).
#pragma once

#include <cstdint>

struct Es5510Host {
    std::uint32_t gpr_latch;    // 24 bits
    std::uint64_t instr_latch;  // 48 bits
    std::uint32_t dil_latch;    // data in, 24 bits
    std::uint32_t dol_latch;    // data out, 24 bits
    std::uint32_t dadr_latch;   // address, 24 bits
    std::uint8_t ctrl_24;       // control bytes at 0x260024, 0x260028, 0x260030
    std::uint8_t ctrl_28;
    std::uint8_t ctrl_30;
    std::uint32_t gpr[192];
    std::uint64_t instr[160];
    // Every member: a snapshot's round trip must give back an equal one.
    bool operator==(const Es5510Host&) const = default;
};
extern Es5510Host es5510;

struct StateStream;

void es5510_reset();
// Host registers at 0x260000 + `offset`, one byte a word.
std::uint32_t es5510_read(std::uint32_t offset);
void es5510_write(std::uint32_t offset, std::uint32_t v);
// The chip's fields in the machine snapshot.
void es5510_state(StateStream& s);
