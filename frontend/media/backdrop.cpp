// The backdrop: the themes' animated patterns, the wallpaper and black, over
// the whole window or only in the bars the picture leaves.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frontend/media/compose.h"
#include "frontend/media/compose_parts.h"
#include "host/hash.h"

namespace lv {

namespace compose_parts {

SDL_Texture* border_wallpaper(Gfx& gfx, const FrameView& f) {
    if (!f.video || f.display->border != border_image) return nullptr;
    return f.video->wallpaper_for(gfx.renderer, *f.display);
}

// The opaque themed backdrop covers the whole window, so only the other borders need it.
void clear_black(Gfx& gfx) {
    SDL_SetRenderDrawBlendMode(gfx.renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(gfx.renderer, 0, 0, 0, 255);
    SDL_RenderClear(gfx.renderer);
}

Bars bars_around(const Gfx& gfx, const SDL_Rect& hole) {
    const SDL_Rect window{0, 0, gfx.width, gfx.height};
    SDL_Rect h{};
    if (!SDL_IntersectRect(&hole, &window, &h) || SDL_RenderIsClipEnabled(gfx.renderer)) return {};
    const int W = gfx.width, H = gfx.height, right = h.x + h.w, bottom = h.y + h.h;
    Bars out{false, {}};
    for (const SDL_Rect& b : {SDL_Rect{0, 0, W, h.y}, SDL_Rect{0, bottom, W, H - bottom}, SDL_Rect{0, h.y, h.x, h.h},
                              SDL_Rect{right, h.y, W - right, h.h}})
        if (b.w > 0 && b.h > 0) out.rects.push_back(b);
    return out;
}

// Runs `paint` once, or clipped to each bar in turn. What the backdrops draw
// (fills, unscaled copies, triangles) a clip only cuts, so the bars come out
// as under the whole drawing. False when paint could not draw (it stops there).
bool paint_bars(Gfx& gfx, const Bars& bars, const std::function<bool()>& paint) {
    if (bars.whole) return paint();
    bool ok = true;
    for (const SDL_Rect& b : bars.rects) {
        SDL_RenderSetClipRect(gfx.renderer, &b);
        if (!(ok = paint())) break;
    }
    SDL_RenderSetClipRect(gfx.renderer, nullptr);
    return ok;
}

void clear_black(Gfx& gfx, const Bars& bars) {
    if (bars.whole) return clear_black(gfx);
    SDL_SetRenderDrawBlendMode(gfx.renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(gfx.renderer, 0, 0, 0, 255);
    for (const SDL_Rect& b : bars.rects) SDL_RenderFillRect(gfx.renderer, &b);
}

void draw_wallpaper_backdrop(Gfx& gfx, const FrameView& f, SDL_Texture* wp, bool darkened, const Bars& bars) {
    auto paint = [&] {
        clear_black(gfx);
        draw_wallpaper_cover(gfx, wp);
        if (darkened) gfx.fill_rect(0, 0, gfx.width, gfx.height, rgba(0x000000, 150));
    };
    std::uint64_t key = zkhost::FNV64_BASIS;
    auto mix = [&key](std::uint64_t v) { key = zkhost::fnv1a(key, v); };
    for (unsigned char ch : f.video->wallpaper_path) mix(ch);
    for (std::uint64_t v : {std::uint64_t(reinterpret_cast<std::uintptr_t>(wp)), std::uint64_t(gfx.width),
                            std::uint64_t(gfx.height), std::uint64_t(darkened)})
        mix(v);
    if (!paint_bars(gfx, bars, [&] { return gfx.draw_layer(key, paint); })) paint();
}

}  // namespace compose_parts

void draw_wallpaper_cover(Gfx& gfx, SDL_Texture* t) {
    int tw = 0, th = 0;
    if (SDL_QueryTexture(t, nullptr, nullptr, &tw, &th) != 0 || tw <= 0 || th <= 0) return;
    const float k = std::max(float(gfx.height) / float(th), float(gfx.width) / float(tw));
    const float w = tw * k, h = th * k;
    SDL_FRect dst{(gfx.width - w) / 2, (gfx.height - h) / 2, w, h};
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_RenderCopyF(gfx.renderer, t, nullptr, &dst);
}

namespace {

// std::round and std::lround of a value not below 0, without a call: a frame's backdrop
// rounds some ten values a row.
double round_up_half(double v) {
    const double whole = double(std::int64_t(v));
    return v - whole >= 0.5 ? whole + 1 : whole;
}
u32 rounded(double v) { return u32(round_up_half(v)); }

}  // namespace

namespace compose_parts {

void paint_background(Gfx& gfx, const FrameView& f, double fade, const Bars& bars) {
    const Theme& T = f.theme;
    const int Wi = gfx.width, Hi = gfx.height;
    if (Wi <= 0 || Hi <= 0) return;
    const double W = Wi, H = Hi, s = gfx.scale, t = f.ui_time;
    // The black veil of `fade` scales every layer's colour by one factor, so the layers
    // are drawn darkened instead of covering the window once more.
    const int veil = fade > 0 ? int(255 * fade) & 0xFF : 0;
    const double k = 1.0 - veil / 255.0;
    auto dim = [k](u32 c) {
        u32 out = c & 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8) out |= rounded(((c >> sh) & 0xFF) * k) << sh;
        return out;
    };
    auto channel = [](u32 c, int sh) { return double((c >> sh) & 0xFF); };

    // The gradient with the top glow and the bottom shade over it, one colour per row,
    // composed here and drawn as one opaque copy.
    const u32 top = dim(T.background2), bottom = dim(T.background), glow = dim(T.accent), shade = dim(T.background);
    const double glow_alpha = with_alpha(T.accent, 0.06) >> 24, shade_alpha = with_alpha(T.background, 0.85) >> 24;
    auto overlay = [&](double y, u32& colour) {  // alpha (0-255) of the glow or shade at height y
        if (y < 0.35 * H) {
            colour = glow;
            return glow_alpha * (1 - y / (0.35 * H));
        }
        if (y >= 0.7 * H) {
            colour = shade;
            return shade_alpha * (y - 0.7 * H) / (0.3 * H);
        }
        return 0.0;
    };
    std::vector<u32> rows(static_cast<std::size_t>(Hi));
    std::vector<double> keep(static_cast<std::size_t>(Hi));  // how much of a pattern shows through at a row
    for (int y = 0; y < Hi; ++y) {
        const double yc = y + 0.5, tt = yc / H;
        u32 oc = 0;
        const double a = round_up_half(overlay(yc, oc));
        u32 c = 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8) {
            const double base = round_up_half(channel(top, sh) + (channel(bottom, sh) - channel(top, sh)) * tt);
            c |= rounded((channel(oc, sh) * a + base * (255 - a)) / 255) << sh;
        }
        rows[std::size_t(y)] = c;
        keep[std::size_t(y)] = 1 - a / 255;
    }
    // The pattern lies under the glow and shade: its alpha is scaled by what they let through.
    auto keep_at = [&](double y) { return keep[std::size_t(std::clamp(int(std::floor(y)), 0, Hi - 1))]; };
    auto faded = [](u32 c, double f) { return (c & 0xFFFFFFu) | rounded((c >> 24) * f) << 24; };
    // The grid's lines go with the gradient: one pass over the window draws both.
    Gfx::GridLines grid;
    if (T.backdrop == backdrop_grid) {
        const double c = 48 * s, o = std::fmod(t * 18 * s, c);
        const u32 col = dim(with_alpha(T.accent, 0.05));
        grid.column.resize(static_cast<std::size_t>(Hi));
        for (int y = 0; y < Hi; ++y) grid.column[std::size_t(y)] = faded(col, keep[std::size_t(y)]);
        for (double x = o - c; x < W; x += c) grid.columns.push_back(x);
        for (double y = o - c; y < H; y += c) grid.rows.emplace_back(y, faded(col, keep_at(y + 0.5)));
    }
    // The rows above are the same for every bar: worked out once, painted through each clip.
    auto paint = [&] {
        if (T.backdrop == backdrop_grid) {
            gfx.fill_ramp(0, 0, W, H, rows, false, grid);
        } else if (T.backdrop == backdrop_stripes) {
            const double c = 70 * s, o = std::fmod(t * 25 * s, c);
            const u32 col = dim((T.accent & 0xFFFFFFu) | 14u << 24);
            auto keep_c = [&](double y) {
                u32 unused = 0;
                return 1 - overlay(y, unused) / 255;
            };
            const double bands[4] = {H, 0.7 * H, 0.35 * H, 0};
            std::vector<Gfx::Quad> quads;
            for (double e = o - c - H; e < W; e += c) {
                for (int b = 0; b < 3; ++b) {
                    const double yb = bands[b], yt = bands[b + 1];
                    const float xb = float(e + (H - yb)), xt = float(e + (H - yt)), wb = float(0.45 * c);
                    const u32 cb = faded(col, keep_c(std::min(yb, H - 0.5))), ct = faded(col, keep_c(yt));
                    quads.push_back(
                        Gfx::Quad{{{xb, float(yb)}, {xb + wb, float(yb)}, {xt + wb, float(yt)}, {xt, float(yt)}},
                                  {cb, cb, ct, ct}});
                }
            }
            gfx.fill_ramp(0, 0, W, H, rows, false, quads);
        } else {
            gfx.fill_ramp(0, 0, W, H, rows, false);
            for (int i = 0; i < 90; ++i) {
                const double d = frac(i * 0.618) + 0.2;
                const double x = std::fmod(t * 30 * d * s + frac(i * 7919 * 0.37) * W, W);
                const double y = frac(i * 104729 * 0.0137) * H;
                const u32 col = dim(with_alpha(i % 3 == 0 ? T.accent : T.text, 0.25 * d));
                gfx.fill_rect(x, y, 2 * s * d, 2 * s * d, faded(col, keep_at(y + s * d)));
            }
        }
    };
    paint_bars(gfx, bars, [&] {
        paint();
        return true;
    });
}

}  // namespace compose_parts

void draw_background(Gfx& gfx, const FrameView& f, double fade) {
    compose_parts::paint_background(gfx, f, fade, compose_parts::Bars{});
}

}  // namespace lv
