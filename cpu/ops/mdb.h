// Helpers shared by the multiply/divide, bounds, decimal and
// read-modify-write families.
#pragma once

#include "cpu/core.h"

namespace m68k::mdb {

// Forms that only the 68020 class accepts keep 0 in the 68000 and 68010
// columns whatever their operand's add-on: the illegal-instruction entry
// replaces that cost anyway.
constexpr cycles5 only_020(cycles5 c) {
    c[0] = 0;
    c[1] = 0;
    return c;
}

constexpr bool is_pc_mode(M m) { return m == M::pcdisp || m == M::pcindex; }

// Flags of a compare of a sized operand `d` with a source register `s`
// (the whole register: only the flag bits of the words are read back).
// Returns the sized difference.
template <int S>
inline u32 compare_flags(u32 s, u32 d) {
    cpu_record& c = cpu_context;
    constexpr u32 mask = size_traits<S>::mask;
    u32 res = d - (s & mask);
    if constexpr (S == 4) {
        c.flag_n = res >> 24;
        c.flag_not_z = res;
        c.flag_v = ((d ^ s) & (d ^ res)) >> 24;
        c.flag_c = ((s & res) | (~d & (s | res))) >> 23;
    } else {
        constexpr int sh = size_traits<S>::nshift;
        c.flag_n = res >> sh;
        c.flag_not_z = res & mask;
        c.flag_v = ((d ^ s) & (res ^ d)) >> sh;
        c.flag_c = res >> sh;
    }
    return res & mask;
}

}  // namespace m68k::mdb
