// Board memories and context images for the sound tests that run without
// the board runtime.
#include <cstdint>

#include "board/sound/sound.h"

std::uint8_t shared_ram[0x800];
cpu_record main_context_image;
cpu_record sound_context_image;
