// DBcc's loop counter, as the interpreter's handler and translated code
// both count it.
#pragma once

#include "cpu/core.h"

namespace m68k::loop {

// The low word of `r` counts down by one and the high word stays; the loop
// goes on (true) unless the count ran out, to -1.
inline bool dbcc_count(u32& r) {
    const u32 low = (r - 1) & 0xFFFF;
    r = (r & 0xFFFF0000) | low;
    return low != 0xFFFF;
}

}  // namespace m68k::loop
