// Helpers shared by the logic, shift, bit and bit-field families.
#pragma once

#include "cpu/core.h"

namespace m68k::bits {

// fn(std::integral_constant<int, S>) for S = 1, 2, 4.
template <class F>
inline void each_size(F&& fn) {
    each_int<1, 2, 4>(fn);
}

}  // namespace m68k::bits
