// Private to frontend/media: what the drawing context's parts share.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "frontend/media/gfx.h"

namespace lv {

constexpr int atlas_width = 1024;

inline SDL_Color sdl_colour(u32 c) {
    return SDL_Color{std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), std::uint8_t(c >> 24)};
}

inline int font_slot(std::int32_t font) { return font == 0 ? 0 : 1; }

// ARGB8888 like the usual targets, so opaque copies need no conversion.
inline u32 argb(u32 c) { return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF); }

// Texture memory the ramps may hold, and as much again the rounded boxes' masks.
constexpr std::size_t ramp_budget = 24u << 20;
constexpr std::size_t ramp_full_max = 8u << 20;  // larger boxes use a stretched strip
// Below this a box's fill costs less than reading its pixels back.
constexpr std::int64_t cpu_blend_min_pixels = 4096;

// What a software renderer's copy of a w x h texture to the box at (x0, y0) of the
// truncated size wd x hd takes and where it lands, under the clip rectangle `clip`:
// the texture part `src` stretched to `dst`. Its own arithmetic: unscaled copies
// clip plainly, scaled ones clip in doubles and round both rectangles. False when
// nothing lands.
bool copied_part(int x0, int y0, int wd, int hd, int w, int h, const SDL_Rect& clip, SDL_Rect& src, SDL_Rect& dst);

}  // namespace lv
