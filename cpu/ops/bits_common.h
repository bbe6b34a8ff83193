// Helpers shared by the logic, shift, bit and bit-field families.
#pragma once

#include "cpu/core.h"

namespace m68k::bits {

// Size field (bits 7-6) of a size in bytes.
constexpr u32 size_field(int s) { return s == 4 ? 2u : static_cast<u32>(s - 1); }

// fn(std::integral_constant<int, S>) for S = 1, 2, 4.
template <class F> inline void each_size(F&& fn) { each_int<1, 2, 4>(fn); }

}  // namespace m68k::bits
