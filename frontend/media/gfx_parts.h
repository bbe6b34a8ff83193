// Private to frontend/media: what the drawing context's parts share.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "frontend/media/gfx.h"

namespace lv::gfx_parts {

constexpr int atlas_width = 1024;

inline SDL_Color sdl_colour(u32 c) {
    return SDL_Color{std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), std::uint8_t(c >> 24)};
}

inline int font_slot(std::int32_t font) { return font == 0 ? 0 : 1; }

}  // namespace lv::gfx_parts
