// The window image of every mode: backdrop, picture, bars, page, gadgets and overlays.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "frontend/dialogs.h"
#include "frontend/files.h"
#include "frontend/media/compose.h"
#include "frontend/media/crt_effects.h"
#include "host/hash.h"

namespace lv {

namespace {

using Hints = std::vector<std::pair<std::string, std::string>>;

enum class Role { accept, back, navigate, next_prev, size };

std::string caption(Role r, bool pad) {
    switch (r) {
    case Role::accept: return pad ? "A" : "Enter";
    case Role::back: return pad ? "B" : "Esc";
    case Role::navigate: return pad ? "D-Pad" : "Arrows";
    case Role::next_prev: return pad ? "LB/RB" : "Q/E";
    case Role::size: return pad ? "X" : "C";
    }
    return "";
}

double frac(double v) { return std::fmod(v, 1.0); }

SDL_FRect frect(double x, double y, double w, double h) { return SDL_FRect{float(x), float(y), float(w), float(h)}; }

bool rects_meet(const SDL_FRect& a, const SDL_FRect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
           b.y < a.y + a.h;
}

bool in_menus(const FrameView& f) { return f.mode == FrameMode::no_content || f.mode == FrameMode::main_menu; }

// A wide page without a picture of its own needs the width for its rows, in
// the pause menu too: it gets the page width of the menus and the paused
// picture hides behind it.
bool full_width_in_pause(const FramePage* p) { return p && p->wide && !p->hook; }

double menu_top(Gfx& gfx, const FrameView& f);

// Where the page engine draws the top page in this mode, if it is drawn.
bool page_rect(Gfx& gfx, const FrameView& f, SDL_FRect& out) {
    const FramePage* p = f.page;
    if (!p) return false;
    const double W = gfx.width, H = gfx.height, s = gfx.scale;
    if (in_menus(f)) {
        const double top = menu_top(gfx, f);
        const double pw = 0.86 * W;
        const double w = p->wide ? (p->hook ? pw * 0.6 : pw) : std::min(540 * s, 0.4 * W);
        out = frect(0.06 * W, top, w, H - top - 70 * s);
        return true;
    }
    if (f.mode != FrameMode::paused) return false;
    if (full_width_in_pause(p)) {
        out = frect(0.06 * W, 0.07 * H, 0.86 * W, 0.8 * H);
        return true;
    }
    const double pw = p->wide ? 0.4 * W : std::min(0.4 * W, 560 * s);
    out = frect(0.06 * W, 0.07 * H, pw, 0.8 * H);
    return true;
}

// A 4:3 window's scale is limited by its width, so its page is the tallest
// for its size in units; a wider window is limited by its height and would
// show fewer rows than a smaller 4:3 one. The page is laid out at a scale
// that gives its rectangle at least the height in units it has in a 640 x 480
// window (the header and footer as there).
double least_page_units(const FrameView& f) {
    const double H = 480 / (640.0 / 1100);
    if (in_menus(f)) return 0.93 * H - (f.multi_edition ? 158 : 120) - 70;
    return f.mode == FrameMode::paused ? 0.8 * H : 0.0;
}

class PageScale {
public:
    PageScale(Gfx& gfx, const FrameView& f, const SDL_FRect& page) : gfx_(gfx), keep_(gfx.scale) {
        const double units = least_page_units(f);
        if (units > 0) gfx.scale = std::min(gfx.scale, std::max(0.5, page.h / units));
    }
    ~PageScale() { gfx_.scale = keep_; }
    PageScale(const PageScale&) = delete;
    PageScale& operator=(const PageScale&) = delete;

private:
    Gfx& gfx_;
    double keep_;
};

void draw_page(Gfx& gfx, const FrameView& f, PageLayout& laid) {
    SDL_FRect r{};
    if (!f.page || !f.page->draw || !page_rect(gfx, f, r)) return;
    const PageScale scale(gfx, f, r);
    laid = f.page->draw(gfx, f.theme, r, f.ui_time);
}

void draw_hook(Gfx& gfx, const FrameView& f, double x, double y, double w, double h) {
    if (f.page && f.page->hook) f.page->hook(gfx, f.theme, frect(x, y, w, h));
}

// The wallpaper when the border asks for it and it loads (advance_frame has loaded it).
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

// Where what lies under the picture shows: the whole window, or only the
// bars around the part the picture covers (none when it covers it all).
struct Bars {
    bool whole = true;
    std::vector<SDL_Rect> rects;
};

// The themed backdrop, over the whole window or only in the bars.
void paint_background(Gfx& gfx, const FrameView& f, double fade, const Bars& bars);

// The bars above and below `hole` across the window and those beside it;
// the whole window when there is no hole or a clip is already set (the bars
// are drawn through clips).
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

// The wallpaper cover, darkened in the menus, is still: a layer keyed by the picture and the window.
// A clip cuts the layer's copy cleanly but not the direct paint's scaled one,
// so without the layer the bars are painted whole.
void draw_wallpaper_backdrop(Gfx& gfx, const FrameView& f, SDL_Texture* wp, bool darkened, const Bars& bars = {}) {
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

// Draws the preview; keeps its frame and label clear of toasts.
void draw_preview(Gfx& gfx, const FrameView& f, std::vector<SDL_FRect>& keep_clear) {
    const Theme& T = f.theme;
    const double s = gfx.scale;
    const SDL_Rect q = preview_rect(gfx, f);
    gfx.fill_round_rect(q.x - 10 * s, q.y - 10 * s, q.w + 20 * s, q.h + 20 * s, 10 * s, with_alpha(T.panel, 0.9));
    gfx.stroke_rect(q.x - 2, q.y - 2, q.w + 4, q.h + 4, with_alpha(T.accent, 0.55), 2);
    keep_clear.push_back(frect(q.x - 10 * s, q.y - 10 * s, q.w + 20 * s, q.h + 20 * s));
    if (f.attract_preview_feature && f.video && f.video->native_width > 0) {
        f.video->draw(q, 0.92, *f.display);
        const double size = gfx.text_size(0, 9), ly = q.y + q.h + 16 * s;
        const double lw = gfx.draw_text(0, size, q.x + 8 * s, ly, "ATTRACT MODE PREVIEW", T.text_dim, 0, 1.0);
        keep_clear.push_back(frect(q.x + 8 * s, ly, lw, size));
    } else {
        gfx.fill_gradient(q.x, q.y, q.w, q.h, T.background2, T.background);
        gfx.draw_text(0, gfx.text_size(0, 18), q.x + q.w / 2, q.y + q.h / 2, "READY", T.accent, 1, 2.0);
    }
}

void draw_menus(Gfx& gfx, const FrameView& f, PageLayout& laid, std::vector<SDL_FRect>& keep_clear) {
    const double W = gfx.width, H = gfx.height, s = gfx.scale;
    if (SDL_Texture* wp = border_wallpaper(gfx, f)) {
        draw_wallpaper_backdrop(gfx, f, wp, true);
    } else {
        draw_background(gfx, f, 0);
    }
    keep_clear.push_back(draw_status_bar(gfx, f, 0.06 * W, 0.07 * H, 0.42 * W));
    const double top = menu_top(gfx, f);
    const FramePage* p = f.page;
    if (p && p->wide) {
        const double pw = 0.86 * W;
        draw_page(gfx, f, laid);
        draw_hook(gfx, f, 0.06 * W + 0.64 * pw, top + 20 * s, 0.34 * pw, 0.55 * H);
        if (p->hook) keep_clear.push_back(frect(0.06 * W + 0.64 * pw, top + 20 * s, 0.34 * pw, 0.55 * H));
    } else {
        if (f.mode == FrameMode::main_menu && f.loaded) draw_preview(gfx, f, keep_clear);
        if (p) {
            draw_page(gfx, f, laid);
            draw_hook(gfx, f, 0.52 * W, 0.3 * H, 0.42 * W, 0.55 * H);
            if (p->hook) keep_clear.push_back(frect(0.52 * W, 0.3 * H, 0.42 * W, 0.55 * H));
        }
    }
    keep_clear.push_back(
        draw_footer(gfx, f,
                    {{caption(Role::accept, f.input && f.input->last_from_pad), "Select"},
                     {caption(Role::back, f.input && f.input->last_from_pad), "Back"},
                     {caption(Role::navigate, f.input && f.input->last_from_pad), "Navigate / adjust"}}));
}

void draw_play(Gfx& gfx, const FrameView& f, PageLayout& laid, std::vector<SDL_FRect>& keep_clear) {
    const Theme& T = f.theme;
    const double W = gfx.width, H = gfx.height, s = gfx.scale;
    const bool pad = f.input && f.input->last_from_pad;
    const std::string border = f.video ? f.display->border : border_black;
    const bool paused = f.mode == FrameMode::paused;
    const double opacity = paused ? 0.85 : 1.0;
    SDL_Rect r = f.video ? f.video->viewport(gfx.width, gfx.height, *f.display) : SDL_Rect{0, 0, gfx.width, gfx.height};
    const SDL_Rect picture = r;  // before the pause zoom moves it
    // Under the picture's opaque part nothing shows: the backdrop is drawn around it.
    const Bars bars = bars_around(gfx, f.video && !paused ? f.video->opaque_rect(r, opacity, *f.display) : SDL_Rect{});
    // The window's ramp stretched from a strip would be sampled otherwise through a clip.
    auto backdrop = [&] { paint_background(gfx, f, 0.55, Gfx::ramp_texel_per_pixel(W, H) ? bars : Bars{}); };
    if (border == border_theme) {
        backdrop();
    } else if (border == border_image) {
        if (SDL_Texture* wp = border_wallpaper(gfx, f)) {
            // Veiled behind the pause menu as behind the main menu, so its text stays readable.
            draw_wallpaper_backdrop(gfx, f, wp, paused, bars);
        } else {
            backdrop();
        }
    } else {
        clear_black(gfx, bars);
    }
    // A page that takes the whole width hides the paused picture.
    const bool hidden = paused && full_width_in_pause(f.page);
    if (paused && !hidden) {
        const SDL_Rect q = preview_rect(gfx, f);
        const double e = ease_out_cubic(f.pause_zoom);
        r.x = int((q.x - r.x) * e + r.x);
        r.y = int((q.y - r.y) * e + r.y);
        r.w = int((q.w - r.w) * e + r.w);
        r.h = int((q.h - r.h) * e + r.h);
        gfx.fill_round_rect(r.x - 10 * s, r.y - 10 * s, r.w + 20 * s, r.h + 20 * s, 10 * s,
                            with_alpha(T.panel, 0.9 * e));
        gfx.stroke_rect(r.x - 2, r.y - 2, r.w + 4, r.h + 4, with_alpha(T.accent, 0.55 * e), 2);
        keep_clear.push_back(frect(r.x - 10 * s, r.y - 10 * s, r.w + 20 * s, r.h + 20 * s));
    }
    if (f.video && !hidden) f.video->draw(r, opacity, *f.display);
    if (f.rewinding || f.fast_forward_held) {
        // On a panel of its own, so it reads on any picture.
        const std::string badge = f.rewinding ? std::string("<< REWIND") : format(">> x%d", f.ff_speed);
        const double size = gfx.text_size(0, 16), bw = gfx.text_width(0, size, badge, 1.0), pad = 10 * s;
        const SDL_FRect panel = frect(W - 30 * s - bw - pad, 24 * s - pad, bw + 2 * pad, size + 2 * pad);
        gfx.fill_round_rect(panel.x, panel.y, panel.w, panel.h, 8 * s, with_alpha(T.panel, 0.92));
        gfx.draw_text(0, size, W - 30 * s, 24 * s, badge, f.rewinding ? T.accent2 : T.accent, 2, 1.0);
        keep_clear.push_back(panel);
    }
    const std::size_t count = f.gadgets ? f.gadgets->list.size() : 0;
    const int selected_arrange = count ? int(std::size_t(std::max(f.arrange_index, 0)) % count) : 0;
    if (f.gadgets_feature && !paused && f.gadgets) {
        int selected = -1;
        if (f.mode == FrameMode::arrange_gadgets) selected = count < 2 ? 0 : selected_arrange;
        GadgetContext ctx = f.gadget_context;
        ctx.area = glass_rect(picture, *f.display);
        for (const PlacedGadget& g : f.gadgets->draw(gfx, T, ctx, selected))
            keep_clear.push_back(frect(g.x, g.y, g.w, g.h));
    }
    if (paused) {
        if (hidden)
            gfx.fill_rect(0, 0, W, H, with_alpha(T.background, 0.85));
        else  // it ends at the picture's frame, not on the picture
            gfx.fill_gradient_h(0, 0, std::clamp(r.x - 10 * s, 0.0, 0.55 * W), H, with_alpha(T.background, 0.7),
                                with_alpha(T.background, 0));
        draw_page(gfx, f, laid);
        if (f.page && f.page->hook) {
            // The page's picture (a save's thumbnail) takes the paused picture's
            // place, so the two make one rectangle.
            gfx.fill_rect(r.x, r.y, r.w, r.h, with_alpha(T.background, 0.85));
            draw_hook(gfx, f, r.x, r.y, r.w, r.h / hook_picture_share);
            keep_clear.push_back(frect(r.x, r.y, r.w, r.h / hook_picture_share));
        }
        keep_clear.push_back(draw_footer(gfx, f,
                                         {{caption(Role::accept, pad), "Select"},
                                          {caption(Role::back, pad), f.page_count > 1 ? "Back" : "Resume"}}));
    } else if (f.mode == FrameMode::arrange_gadgets) {
        // Above the footer's shade, so the hints stay clear of it.
        const double py = H - 62 * s - 8 * s - 56 * s;
        gfx.fill_round_rect(0.25 * W, py, 0.5 * W, 56 * s, 10 * s, with_alpha(T.panel, 0.95));
        keep_clear.push_back(frect(0.25 * W, py, 0.5 * W, 56 * s));
        std::string text = "Arrange: ";
        if (count) {
            const Gadget& g = f.gadgets->list[std::size_t(selected_arrange)];
            text += g.title;
            if (!g.on) text += " (hidden)";
        }
        gfx.draw_text(1, gfx.text_size(1, 24), std::floor(W / 2), py + 12 * s, text, T.text, 1);
        keep_clear.push_back(draw_footer(gfx, f,
                                         {{caption(Role::next_prev, pad), "Next gadget"},
                                          {caption(Role::navigate, pad), "Move"},
                                          {caption(Role::size, pad), "Size"},
                                          {caption(Role::accept, pad), "Show/Hide"},
                                          {caption(Role::back, pad), "Done"}}));
    }
}

}  // namespace

void draw_wallpaper_cover(Gfx& gfx, SDL_Texture* t) {
    int tw = 0, th = 0;
    if (SDL_QueryTexture(t, nullptr, nullptr, &tw, &th) != 0 || tw <= 0 || th <= 0) return;
    const float k = std::max(float(gfx.height) / float(th), float(gfx.width) / float(tw));
    const float w = tw * k, h = th * k;
    SDL_FRect dst{(gfx.width - w) / 2, (gfx.height - h) / 2, w, h};
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_RenderCopyF(gfx.renderer, t, nullptr, &dst);
}

double picture_aspect(const VideoOut* video, const DisplaySettings* display) {
    if (video && display && video->native_width > 0 && display->aspect_mode == aspect_square)
        return double(video->native_width) / video->native_height;
    return (video && video->rotation != 0) ? 0.75 : 4.0 / 3.0;
}

SDL_FRect glass_rect(const SDL_Rect& picture, const DisplaySettings& display) {
    // The curved glass pulls the picture's corners in to this share of its half
    // sides and bows the edges between them outwards, so the box through the
    // corners lies inside it.
    const double k = display.crt && display.curvature > 0 ? crt::curvature_k(display.curvature) : 0.0;
    const double share = crt::warp_scale(k, 2);
    const double w = picture.w * share, h = picture.h * share;
    return frect(picture.x + (picture.w - w) / 2, picture.y + (picture.h - h) / 2, w, h);
}

SDL_Rect preview_rect(const Gfx& gfx, const FrameView& f) {
    const double W = gfx.width, H = gfx.height;
    const double a = picture_aspect(f.video, f.display);
    const int mh = int(0.8 * H), mw = int(0.46 * W), hw = int(mw / a), x0 = int(0.5 * W), y0 = int(0.08 * H);
    if (mh < hw) {
        const int w = int(mh * a);
        return SDL_Rect{x0 + (mw - w) / 2, y0, w, mh};
    }
    return SDL_Rect{x0, y0 + (mh - hw) / 2, mw, hw};
}

namespace {

// std::round and std::lround of a value not below 0, without a call: a frame's backdrop
// rounds some ten values a row.
double round_up_half(double v) {
    const double whole = double(std::int64_t(v));
    return v - whole >= 0.5 ? whole + 1 : whole;
}
u32 rounded(double v) { return u32(round_up_half(v)); }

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
            gfx.fill_ramp(0, 0, W, H, rows, false);
            const double c = 70 * s, o = std::fmod(t * 25 * s, c);
            const u32 col = dim((T.accent & 0xFFFFFFu) | 14u << 24);
            auto keep_c = [&](double y) {
                u32 unused = 0;
                return 1 - overlay(y, unused) / 255;
            };
            const double bands[4] = {H, 0.7 * H, 0.35 * H, 0};
            for (double e = o - c - H; e < W; e += c) {
                for (int b = 0; b < 3; ++b) {
                    const double yb = bands[b], yt = bands[b + 1];
                    const float xb = float(e + (H - yb)), xt = float(e + (H - yt)), wb = float(0.45 * c);
                    const SDL_FPoint q[4] = {
                        {xb, float(yb)}, {xb + wb, float(yb)}, {xt + wb, float(yt)}, {xt, float(yt)}};
                    const u32 cb = faded(col, keep_c(std::min(yb, H - 0.5))), ct = faded(col, keep_c(yt));
                    const u32 cols[4] = {cb, cb, ct, ct};
                    gfx.fill_quad(q, cols);
                }
            }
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

}  // namespace

void draw_background(Gfx& gfx, const FrameView& f, double fade) { paint_background(gfx, f, fade, Bars{}); }

namespace {

// The description's words as its header breaks them: a word starting with a
// digit stays with the short word before it ("Ver 1.4B"), a bracketed part whole.
std::vector<std::string> header_words(const std::string& text) {
    std::vector<std::string> words;
    bool open = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        const bool label = !words.empty() && words.back().size() <= 4 &&
                           std::all_of(words.back().begin(), words.back().end(),
                                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        if (open || (label && std::isdigit(static_cast<unsigned char>(word[0]))))
            words.back() += " " + word;
        else
            words.push_back(word);
        if (word.find('(') != std::string::npos) open = true;
        if (word.find(')') != std::string::npos) open = false;
    }
    return words;
}

const char* const edition_head = "EDITION   ";

// The edition's header in lines: the first beside the badge (bw wide), the
// others under it across the block's width w.
std::vector<std::string> header_lines(Gfx& gfx, double size, const std::string& description, double bw, double w) {
    const double s = gfx.scale;
    const double first_room = w - bw - 14 * s - gfx.text_width(1, size, edition_head);
    std::vector<std::string> lines(1);
    for (const std::string& word : header_words(description)) {
        const double room = lines.size() == 1 ? first_room : w;
        const std::string with = lines.back().empty() ? word : lines.back() + " " + word;
        if (!lines.back().empty() && gfx.text_width(1, size, with) > room)
            lines.push_back(word);
        else
            lines.back() = with;
    }
    return lines;
}

std::string upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The badge of an edition's short name, given in capitals.
double badge_width(Gfx& gfx, const std::string& name) {
    return 24 * gfx.scale + gfx.text_width(0, gfx.text_size(0, 13), name, 1.5 * gfx.scale);
}

// Lines the title block can give the header with the title at size fs.
int header_room(double fs, double s) { return 1 + std::max(0, int((66 * s - fs) / (26 * s) + 1e-9)); }

// The title's size and the header's lines: the lines the longest header
// needs, and those the block has room for beside a title of that size.
struct TitleBlock {
    double fs = 0;
    int need = 1, room = 1;
};

TitleBlock title_block(Gfx& gfx, const FrameView& f, const std::string& title, double w) {
    const double s = gfx.scale;
    TitleBlock b;
    // Every edition lays out alike: the title leaves the header the lines the longest needs.
    if (f.multi_edition) {
        const double size = gfx.text_size(1, 20);
        for (const auto& [name, description] : f.edition_headers)
            b.need =
                std::max(b.need, int(header_lines(gfx, size, description, badge_width(gfx, upper(name)), w).size()));
    }
    b.fs = 46 * s;
    while (b.fs > 18 * s && (gfx.text_width(0, b.fs, title, 2 * s) > w || header_room(b.fs, s) < b.need)) b.fs -= 2 * s;
    b.room = header_room(b.fs, s);
    return b;
}

std::string block_title(const FrameView& f) { return upper(f.multi_edition ? f.program_title : f.game_info.title); }

// "EDITION" and the edition's description beside its badge, going on in
// lines under it at the same size, at most `most` lines (the last shrinks,
// then is cut); returns the lines drawn.
int draw_edition_line(Gfx& gfx, const FrameView& f, double x, double yy, double bw, double w, int most) {
    const double s = gfx.scale, size = gfx.text_size(1, 20);
    const u32 c = f.theme.text_dim;
    std::vector<std::string> lines = header_lines(gfx, size, f.edition_description, bw, w);
    while (int(lines.size()) > std::max(most, 1)) {
        lines[lines.size() - 2] += " " + lines.back();
        lines.pop_back();
    }
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (n == 0)
            gfx.draw_text_fit(1, size, x + bw + 14 * s, yy + 2 * s, w - bw - 14 * s, edition_head + lines[0], c, 0);
        else
            gfx.draw_text_fit(1, size, x, yy + 10 * s + 26 * s * double(n), w, lines[n], c, 0);
    }
    return int(lines.size());
}

}  // namespace

namespace {

// The menus' page starts below the title block, which a narrow window makes taller.
double menu_top(Gfx& gfx, const FrameView& f) {
    const double H = gfx.height, s = gfx.scale;
    double top = 0.07 * H + (f.multi_edition ? 158 : 120) * s;
    if (f.multi_edition) {
        const TitleBlock b = title_block(gfx, f, block_title(f), 0.42 * gfx.width);
        top += 26 * s * std::max(0, b.need - b.room);
    }
    return top;
}

}  // namespace

SDL_FRect draw_status_bar(Gfx& gfx, const FrameView& f, double x, double y, double w) {
    const Theme& T = f.theme;
    const double s = gfx.scale;
    const std::string title = block_title(f);
    const TitleBlock block = title_block(gfx, f, title, w);
    const double fs = block.fs;
    gfx.draw_text(0, fs, x + 4 * s, y + 4 * s, title, with_alpha(T.accent2, 0.9), 0, 2 * s);
    const double tw = gfx.draw_text(0, fs, x, y, title, T.text, 0, 2 * s);
    gfx.fill_gradient_h(x, y + fs + 12 * s, tw, 4 * s, T.accent, with_alpha(T.accent2, 0.6));
    gfx.fill_rect(x + tw * frac(0.35 * f.ui_time), y + fs + 11 * s, 30 * s, 6 * s, with_alpha(T.text, 0.5));
    double yy = y + fs + 26 * s;
    if (f.multi_edition) {
        const std::string name = upper(f.edition_short_name);
        const double ns = gfx.text_size(0, 13), bw = badge_width(gfx, name);
        gfx.fill_round_rect(x, yy, bw, 30 * s, 6 * s, T.accent);
        gfx.draw_text(0, ns, x + 12 * s, yy + (30 * s - ns) / 2 - s, name, T.highlight_text, 0, 1.5 * s);
        // The title block has room under the badge for more lines while the title is not at its
        // largest; a narrow window moves the page down for the rest (menu_top).
        const int lines = draw_edition_line(gfx, f, x, yy, bw, w, std::max(block.room, block.need));
        yy += 8 * s + 30 * s + 26 * s * (lines - 1);
    }
    const GameInfo& g = f.game_info;
    gfx.draw_text_fit(1, gfx.text_size(1, 22), x, yy, w, g.manufacturer + "  " + g.year + "   |   " + g.system,
                      T.text_dim, 0);
    return frect(x, y, w, yy + gfx.text_size(1, 22) - y);
}

SDL_FRect draw_footer(Gfx& gfx, const FrameView& f, const Hints& hints) {
    const Theme& T = f.theme;
    const double W = gfx.width, H = gfx.height, s = gfx.scale;
    gfx.fill_gradient(0, H - 62 * s, W, 62 * s, with_alpha(T.background, 0), with_alpha(T.background, 0.9));
    double x = 0.06 * W;
    const bool pad = f.input && f.input->last_from_pad;
    // The key caps' letters are 0.8 of the size.
    const double c = std::max(20 * s, gfx.least_text(1) / 0.8);
    for (const auto& [label, text] : hints) x += gfx.draw_button_hint(x, H - 46 * s, c, label, text, T, pad);
    return frect(0.06 * W, H - 46 * s, x - 0.06 * W - c, 1.25 * c);
}

SDL_FRect draw_key_capture(Gfx& gfx, const FrameView& f) {
    if (!f.input || !f.input->capturing) return SDL_FRect{};
    const Theme& T = f.theme;
    const double W = gfx.width, H = gfx.height, s = gfx.scale;
    gfx.fill_rect(0, 0, W, H, rgba(0x000000, 190));
    const double bw = 640 * s, bh = 200 * s, bx = (W - bw) / 2, by = (H - bh) / 2, cx = bx + bw / 2;
    gfx.fill_round_rect(bx, by, bw, bh, 12 * s, T.panel);
    gfx.fill_rect(bx, by, bw, 4 * s, T.accent2);
    gfx.draw_text(0, gfx.text_size(0, 14), cx, by + 30 * s, "PRESS A BUTTON", T.accent, 1, 1.5 * s);
    gfx.draw_text_fit(1, 30 * s, cx, by + 74 * s, bw - 40 * s, f.capture_label, T.text, 1);
    gfx.draw_text(1, gfx.text_size(1, 21), cx, by + 130 * s,
                  "Key, controller button, stick or trigger.  Esc or wait 6 s to cancel.", T.text_dim, 1);
    return frect(bx, by, bw, bh);
}

SDL_FRect draw_dialog(Gfx& gfx, const FrameView& f, std::vector<SDL_FRect>* buttons) {
    if (!f.dialog || !f.dialog->open) return SDL_FRect{};
    const Dialog& d = *f.dialog;
    const Theme& T = f.theme;
    const double W = gfx.width, H = gfx.height, s = gfx.scale;
    gfx.fill_rect(0, 0, W, H, rgba(0x000000, 170));
    const double dw = std::min(620 * s, 0.8 * W);
    const auto lines = gfx.wrap_text(1, 24 * s, d.text, dw - 60 * s);
    const double n = double(lines.size());
    const double dh = (28 * n + 120) * s + 50 * s, dx = (W - dw) / 2, dy = (H - dh) / 2;
    gfx.fill_round_rect(dx, dy, dw, dh, 12 * s, with_alpha(T.panel, 0.98));
    gfx.fill_rect(dx, dy, dw, 4 * s, T.accent);
    gfx.draw_text(0, gfx.text_size(0, 16), dx + 30 * s, dy + 26 * s, d.title, T.accent, 0, 1.5 * s);
    for (std::size_t i = 0; i < lines.size(); ++i)
        gfx.draw_text(1, 24 * s, dx + 30 * s, dy + 64 * s + 28 * s * double(i), lines[i], T.text, 0);
    const double m = double(d.buttons.size());
    double bx = dx + dw - 30 * s - 160 * s * m - 14 * s * (m - 1);
    const double by = dy + dh - 62 * s;
    for (std::size_t i = 0; i < d.buttons.size(); ++i) {
        const bool sel = std::int32_t(i) == d.selection;
        gfx.fill_round_rect(bx, by, 160 * s, 40 * s, 6 * s, sel ? T.accent : with_alpha(T.text_dim, 0.25));
        if (buttons) buttons->push_back(frect(bx, by, 160 * s, 40 * s));
        gfx.draw_text(1, 24 * s, bx + 80 * s, by + 6 * s, d.buttons[i], sel ? T.highlight_text : T.text, 1);
        bx += 160 * s + 14 * s;
    }
    return frect(dx, dy, dw, dh);
}

namespace {

constexpr double TOAST_SIZE = 24, TOAST_PITCH = 26;  // text size and line pitch, times s
constexpr std::size_t TOAST_LINES = 3;

// The toast's text in lines of at most `room`, the last one cut when more were needed.
ToastPlace toast_shape(Gfx& gfx, const std::string& text, double room) {
    const double s = gfx.scale, size = gfx.text_size(1, TOAST_SIZE);
    ToastPlace out;
    out.size = size;
    out.lines = gfx.wrap_text(1, size, text, room);
    if (out.lines.empty()) out.lines.push_back(text);
    if (out.lines.size() > TOAST_LINES) {
        std::string last = out.lines[TOAST_LINES - 1];
        for (std::size_t i = TOAST_LINES; i < out.lines.size(); ++i) last += " " + out.lines[i];
        out.lines.resize(TOAST_LINES);
        out.lines.back() = last;
    }
    double tw = 0;
    for (std::string& line : out.lines) {
        if (gfx.text_width(1, size, line) > room) {
            line = gfx.cut_text(1, size, line, room);
            out.cut = true;
        }
        tw = std::max(tw, gfx.text_width(1, size, line));
    }
    out.box = frect(0, 0, 50 * s + tw, 42 * s + TOAST_PITCH * s * double(out.lines.size() - 1));
    return out;
}

bool meets_any(const SDL_FRect& box, const std::vector<SDL_FRect>& clear, double gap) {
    const float g = float(gap);
    const SDL_FRect grown{box.x - g, box.y - g, box.w + 2 * g, box.h + 2 * g};
    for (const SDL_FRect& k : clear)
        if (rects_meet(grown, k)) return true;
    return false;
}

// The lowest free spot for `box`, scanning up from the footer's bottom: at
// the right margin, then centred, at the left margin, then beside each box in
// its way.
bool free_spot(const Gfx& gfx, SDL_FRect& box, const std::vector<SDL_FRect>& clear) {
    const double W = gfx.width, H = gfx.height, s = gfx.scale, gap = 4 * s;
    std::vector<double> xs;
    for (double y = H - 10 * s - box.h; y >= gap; y -= 2 * s) {
        xs = {0.94 * W - box.w, (W - box.w) / 2, 0.06 * W};
        for (const SDL_FRect& k : clear)
            if (k.y < y + box.h + gap && y - gap < k.y + k.h) {
                xs.push_back(k.x - 2 * gap - box.w);
                xs.push_back(k.x + k.w + 2 * gap);
            }
        for (double x : xs) {
            if (x < 0 || x + box.w > W) continue;
            const SDL_FRect at{float(x), float(y), box.w, box.h};
            if (!meets_any(at, clear, gap)) {
                box = at;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::vector<ToastPlace> toast_places(Gfx& gfx, const FrameView& f, const std::vector<SDL_FRect>& keep_clear) {
    std::vector<ToastPlace> places;
    if (!f.toasts) return places;
    const double W = gfx.width, H = gfx.height, s = gfx.scale;
    std::vector<SDL_FRect> clear = keep_clear, toasts;
    for (const Toast& t : *f.toasts) {
        const double age = f.ui_time - t.time;
        if (age > toast_seconds) {  // gone at the next advance_frame
            places.emplace_back();
            continue;
        }
        // One line where it has room, else the same text in narrower lines;
        // where neither finds a free spot it stands clear of the other toasts only.
        const double widest = std::max(0.88 * W - 50 * s, 0.0);
        ToastPlace place = toast_shape(gfx, t.text, widest);
        if (!free_spot(gfx, place.box, clear)) {
            ToastPlace narrow = toast_shape(gfx, t.text, std::max(0.4 * W - 50 * s, 0.0));
            if (free_spot(gfx, narrow.box, clear)) {
                place = std::move(narrow);
            } else if (!free_spot(gfx, place.box, toasts)) {
                place.box.x = float(std::max(0.0, 0.94 * W - place.box.w));
                place.box.y = float(H - 10 * s - place.box.h);
            }
        }
        clear.push_back(place.box);
        toasts.push_back(place.box);
        places.push_back(std::move(place));
    }
    return places;
}

std::vector<SDL_FRect> draw_toasts(Gfx& gfx, const FrameView& f, const std::vector<SDL_FRect>& keep_clear) {
    std::vector<SDL_FRect> drawn;
    if (!f.toasts) return drawn;
    const Theme& T = f.theme;
    const double s = gfx.scale;
    const std::vector<ToastPlace> places = toast_places(gfx, f, keep_clear);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Toast& t = (*f.toasts)[i];
        const double age = f.ui_time - t.time;
        if (age > toast_seconds) continue;
        const double slide = ease_out_cubic(std::min(5 * age, 1.0));
        const double l = std::min({(toast_seconds - age) * 3, 6 * age, 1.0});
        const ToastPlace& p = places[i];
        // It rises 20s into its place.
        const double bx = p.box.x, by = p.box.y + (1 - slide) * 20 * s;
        gfx.fill_round_rect(bx, by, p.box.w, p.box.h, 21 * s, with_alpha(T.panel, 0.95 * l));
        gfx.fill_rect(bx + 16 * s, by + 12 * s, 4 * s, 18 * s, with_alpha(t.is_error ? T.error : T.accent, l));
        const double ty = by + 7 * s + (TOAST_SIZE * s - p.size) / 2;
        for (std::size_t n = 0; n < p.lines.size(); ++n) {
            const std::size_t logged = gfx.text_log ? gfx.text_log->size() : 0;
            gfx.draw_text(1, p.size, bx + 30 * s, ty + TOAST_PITCH * s * double(n), p.lines[n], with_alpha(T.text, l),
                          0);
            if (p.cut && gfx.text_log && gfx.text_log->size() > logged) gfx.text_log->back().cut = true;
        }
        drawn.push_back(frect(bx, by, p.box.w, p.box.h));
    }
    return drawn;
}

void advance_frame(Gfx& gfx, FrameView& f, std::vector<Toast>& toasts) {
    expire_toasts(toasts, f.ui_time);
    gfx.begin_frame();
    if (gfx.width <= 0 || gfx.height <= 0) return;  // nothing is drawn, so nothing moves
    if (f.video && f.display->border == border_image) {
        f.video->wallpaper_for(gfx.renderer, *f.display);
        if (!f.video->wallpaper_error.empty()) {
            add_toast(toasts, f.video->wallpaper_error, true, f.ui_time);
            f.video->wallpaper_error.clear();
        }
    }
    if (!in_menus(f)) f.pause_zoom = f.mode == FrameMode::paused ? std::min(f.pause_zoom + 0.12, 1.0) : 0.0;
    SDL_FRect r{};
    if (f.page && f.page->advance && f.page->draw && page_rect(gfx, f, r)) {
        const PageScale scale(gfx, f, r);
        f.page->advance(gfx, r);
    }
}

PageLayout draw_frame(Gfx& gfx, const FrameView& f) {
    PageLayout laid;
    gfx.update_scale();
    // A minimised window has no pixels to lay out.
    if (gfx.width <= 0 || gfx.height <= 0) {
        clear_black(gfx);
    } else {
        // The logo, the page's title, panels and boxes: what a toast must not cover.
        std::vector<SDL_FRect> keep_clear;
        if (in_menus(f))
            draw_menus(gfx, f, laid, keep_clear);
        else
            draw_play(gfx, f, laid, keep_clear);
        // What the user reads of the page: its head, its rows with their values, the marks and the help.
        for (const SDL_FRect& b : {laid.head, laid.up_mark, laid.down_mark, laid.help}) keep_clear.push_back(b);
        for (const DrawnRow& r : laid.rows) keep_clear.push_back(r.box);
        keep_clear.push_back(draw_key_capture(gfx, f));
        keep_clear.push_back(draw_dialog(gfx, f, &laid.dialog_buttons));
        laid.toasts = draw_toasts(gfx, f, keep_clear);
    }
    if (!f.shot_pending) SDL_RenderPresent(gfx.renderer);
    return laid;
}

}  // namespace lv
