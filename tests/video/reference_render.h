// A plain, column-by-column model of the display renderer, written straight
// from the chip's rules without any of the renderer's shortcuts. Tests compare
// the fast renderer with it on random scenes.
#pragma once

#include <cstdint>

// Composes the picture from the current memories, using `framebuffer` as the
// sprite framebuffer and `flip` as the screen flip (both as they stood before
// the frame's render).
void reference_compose(const std::uint16_t (*framebuffer)[432], bool flip, std::uint32_t* picture);
