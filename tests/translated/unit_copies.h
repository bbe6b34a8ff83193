// Two stand-in code units, each including the memory routines the way a
// generated unit does, hand out their own copies for the tests.
#pragma once

#include <cstdint>

struct routine_set {
    std::uint32_t (*read8)(std::uint32_t);
    std::uint32_t (*read16)(std::uint32_t);
    std::uint32_t (*read32)(std::uint32_t);
    void (*write8)(std::uint32_t, std::uint32_t);
    void (*write16)(std::uint32_t, std::uint32_t);
    void (*write32)(std::uint32_t, std::uint32_t);
};

routine_set unit_a_routines();
routine_set unit_b_routines();
routine_set board_unit_routines();  // a unit linked with the real board
