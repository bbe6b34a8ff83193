// Private to frontend/media: blending on the CPU for a software renderer,
// whose own blenders spend 30 to 80 instructions a pixel. The renderer's
// pixels are blended in place with its arithmetic where they can be reached
// (a window's surface, or the surface the canvas's owner names), else read
// back, blended and copied back plainly.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>

namespace lv::soft {

using u32 = std::uint32_t;

// x / 255 rounded down, for x up to 255 * 255.
inline u32 div255(u32 x) { return (x + 1 + (x >> 8)) >> 8; }

// The renderer's blend of an opaque colour s over d under the alpha a (a
// translucent fill, or a texture's alpha modulation): every channel, alpha
// included, is s a / 255 + d (255 - a) / 255, each term rounded down.
inline u32 blend(u32 s, u32 d, u32 a) {
    u32 out = 0;
    for (int sh = 0; sh < 32; sh += 8)
        out |= (div255(((s >> sh) & 0xFF) * a) + div255(((d >> sh) & 0xFF) * (255 - a))) << sh;
    return out;
}

// Whether this SDL blends so, checked once against it; an SDL that rounds
// otherwise keeps its own blenders.
bool blend_matches_renderer();

// The renderer's unscaled copy of a texel s with its own alpha a over d:
// a = 0 leaves d, 255 gives s, else every channel is s m >> 8 plus
// d (255 - a) >> 8, where m is a for colour and 255 for alpha.
inline u32 copy_blend(u32 s, u32 d) {
    const u32 a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    u32 out = 0;
    for (int sh = 0; sh < 32; sh += 8)
        out |= ((((s >> sh) & 0xFF) * (sh == 24 ? 255 : a) >> 8) + (((d >> sh) & 0xFF) * (255 - a) >> 8)) << sh;
    return out;
}

// Whether this SDL's unscaled copies blend so, checked once like blend_matches_renderer.
bool copy_matches_renderer();

// A streaming texture as large as the largest box blended, released with the renderer.
struct Canvas {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    // The surface a renderer made by SDL_CreateSoftwareRenderer draws on, as its owner
    // says (SDL does not tell); a window's renderer draws on the window's surface.
    SDL_Surface* onto = nullptr;
};

// Lets `paint` change each row of the renderer's pixels in `box` (ARGB, or
// XRGB whose top byte nothing reads), in place where the output's pixels can
// be reached, else read back and copied back. Only for a renderer drawing straight onto its output
// (no target, viewport, scale or clip outside `box`), the box wholly inside;
// false, with nothing drawn, when a step fails.
bool blend_rows(SDL_Renderer* r, Canvas& canvas, const SDL_Rect& box,
                const std::function<void(int y, u32* row)>& paint);

// Fills `n` pixels with the colour (0xRRGGBB) at alpha a, as the renderer's translucent fill does.
void fill_span(u32* row, int n, u32 colour, u32 a);

// Blends `n` texels of one ARGB colour as the renderer's unscaled copy does.
void copy_span(u32* row, int n, u32 texel);

}  // namespace lv::soft
