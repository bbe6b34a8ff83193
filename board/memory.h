// Board memories shared by the bus, the display, the sound board and the
// snapshot code. Private to board/: the adapter goes through board.h.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/memories.h"  // the RAMs

// Write-only display registers, host-order 16-bit words.
extern std::uint16_t video_regs_a[8];
extern std::uint16_t video_regs_b[8];
