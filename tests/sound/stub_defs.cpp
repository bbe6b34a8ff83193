// Board memories and context images for the sound tests that run without
// the board runtime.
#include <cstdint>

std::uint8_t shared_ram[0x800];
std::uint8_t main_context_image[592];
std::uint8_t sound_context_image[592];
