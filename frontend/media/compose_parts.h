// Private to the frame composition: what its modes, backdrop, chrome and
// toasts share.
#pragma once

#include <SDL.h>

#include <cmath>
#include <functional>
#include <vector>

#include "frontend/media/compose.h"

namespace lv::compose_parts {

inline double frac(double v) { return std::fmod(v, 1.0); }

inline SDL_FRect frect(double x, double y, double w, double h) {
    return SDL_FRect{float(x), float(y), float(w), float(h)};
}

// The wallpaper when the border asks for it and it loads (advance_frame has loaded it).
SDL_Texture* border_wallpaper(Gfx& gfx, const FrameView& f);

// The opaque themed backdrop covers the whole window, so only the other borders need it.
void clear_black(Gfx& gfx);

// Where what lies under the picture shows: the whole window, or only the
// bars around the part the picture covers (none when it covers it all).
struct Bars {
    bool whole = true;
    std::vector<SDL_Rect> rects;
};

// The bars above and below `hole` across the window and those beside it;
// the whole window when there is no hole or a clip is already set (the bars
// are drawn through clips).
Bars bars_around(const Gfx& gfx, const SDL_Rect& hole);

// Runs `paint` once, or clipped to each bar in turn. What the backdrops draw
// (fills, unscaled copies, triangles) a clip only cuts, so the bars come out
// as under the whole drawing. False when paint could not draw (it stops there).
bool paint_bars(Gfx& gfx, const Bars& bars, const std::function<bool()>& paint);

void clear_black(Gfx& gfx, const Bars& bars);

// The themed backdrop, over the whole window or only in the bars.
void paint_background(Gfx& gfx, const FrameView& f, double fade, const Bars& bars);

// The wallpaper cover, darkened in the menus, is still: a layer keyed by the picture and the window.
// A clip cuts the layer's copy cleanly but not the direct paint's scaled one,
// so without the layer the bars are painted whole.
void draw_wallpaper_backdrop(Gfx& gfx, const FrameView& f, SDL_Texture* wp, bool darkened, const Bars& bars = {});

// The menus' page starts below the title block, which a narrow window makes taller.
double menu_top(Gfx& gfx, const FrameView& f);

}  // namespace lv::compose_parts
