// The orders of memory accesses that both the interpreter's handlers and
// translated code follow: the two word writes of a long to -(An), and the
// register order of MOVEM to -(An) (the step of (An)+ and -(An) is
// `an_step` in cpu/core.h). The translator applies them when it writes
// code, or has the generated code call them.
#pragma once

#include "cpu/core.h"

namespace m68k::order {

// A long written to -(An) goes out as two words, low word first.
template <class Write16>
inline void long_to_predec(u32 a, u32 v, Write16&& write16) {
    write16(a + 2, v & 0xFFFF);
    write16(a, v >> 16);
}

// MOVEM to -(An): the registers of the list from A7 down to D0, each
// stored below the one before; calls each(register number 0-15).
template <class F>
inline void movem_predec_registers(u32 list, F&& each) {
    for (int i = 0; i < 16; ++i)
        if (list & (1u << i)) each(15 - i);
}

}  // namespace m68k::order
