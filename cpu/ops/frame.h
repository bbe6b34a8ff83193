// LINK, UNLK and PEA: the stack frame a routine opens and closes, and an
// address pushed, in the order of their register updates and memory
// accesses. The interpreter's handlers
// and translated code both call these, on the sixteen registers D0-D7,
// A0-A7 (`regs`) and with their own memory access.
#pragma once

#include "cpu/core.h"

namespace m68k::frame {

// LINK An,#d: the old An goes on the stack, An takes the lowered A7, then
// A7 moves by the displacement, which `disp()` gives only after the push.
// LINK A7 pushes the lowered A7 itself.
template <bool a7, class Write32, class Disp>
inline void link(u32* regs, u32 an, Write32&& write32, Disp&& disp) {
    u32& sp = regs[15];
    if constexpr (a7) {
        sp -= 4;
        write32(sp, sp);
    } else {
        u32& a = regs[8 + (an & 7)];
        const u32 v = a;
        sp -= 4;
        write32(sp, v);
        a = sp;
    }
    sp += disp();
}

// UNLK An: A7 takes An + 4 before the old An is read back from the stack
// at An; UNLK A7 reads A7 from where it points.
template <bool a7, class Read32>
inline void unlk(u32* regs, u32 an, Read32&& read32) {
    u32& sp = regs[15];
    if constexpr (a7) {
        sp = read32(sp);
    } else {
        u32& a = regs[8 + (an & 7)];
        const u32 old = a;
        sp = old + 4;
        a = read32(old);
    }
}

// PEA: the address, formed before A7 moves (so PEA (A7) pushes the old A7),
// goes on the stack.
template <class Write32>
inline void pea(u32* regs, u32 address, Write32&& write32) {
    u32& sp = regs[15];
    sp -= 4;
    write32(sp, address);
}

}  // namespace m68k::frame
