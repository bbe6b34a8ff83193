// The window image of every mode: backdrop, picture, bars, page, gadgets and overlays.
#include <algorithm>
#include <cmath>

#include "frontend/dialogs.h"
#include "frontend/files.h"
#include "frontend/media/compose.h"
#include "frontend/media/compose_parts.h"
#include "frontend/media/crt_effects.h"

namespace lv {

using namespace compose_parts;

namespace {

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

bool in_menus(const FrameView& f) { return f.mode == FrontendMode::no_content || f.mode == FrontendMode::main_menu; }

// A wide page without a picture of its own needs the width for its rows, in
// the pause menu too: it gets the page width of the menus and the paused
// picture hides behind it.
bool full_width_in_pause(const FramePage* p) { return p && p->wide && !p->hook; }

double least_page_units(const FrameView& f);

// A tall narrow window (Gfx::tall) stacks the layout: under the header the
// picture across the width, under it the page across the width.

// Whether a picture goes with the page: the attract preview, the paused
// picture, or the page's own.
bool with_picture(const FrameView& f) {
    const FramePage* p = f.page;
    if (in_menus(f)) return (p && p->hook) || ((!p || !p->wide) && f.mode == FrontendMode::main_menu && f.loaded);
    return f.mode == FrontendMode::paused && !full_width_in_pause(p);
}

struct Stacked {
    SDL_Rect picture{};
    SDL_FRect page{};
};

// The stacked layout of a tall window. The page keeps at least the height a
// 640 x 480 window gives it and the picture half its size across the width;
// between them the picture takes what the page's rows leave.
Stacked stacked(Gfx& gfx, const FrameView& f, bool picture) {
    const double W = gfx.width, H = gfx.height, s = gfx.scale;
    const bool menus = in_menus(f);
    // The page ends above the footer's hints and a line of toasts over them.
    const double top = menus ? menu_top(gfx, f) : 0.07 * H, bottom = H - 96 * s;
    const double x = 0.06 * W, w = 0.88 * W;
    Stacked out;
    if (!picture) {
        out.page = frect(x, top, w, bottom - top);
        return out;
    }
    // The picture's frame above it; below, its frame and label (or a save's date).
    const double above = 10 * s, below = 34 * s + std::max(gfx.text_size(0, 9), gfx.text_size(1, 22));
    const double room = bottom - top - above - below;
    const double a = picture_aspect(f.video, f.display), full = w / a;
    const double most = std::max(0.0, std::min(full, room - least_page_units(f) * s));
    const double least = std::min(most, 0.5 * full);
    const double need = f.page && f.page->height_for_all ? f.page->height_for_all(gfx, w) : least_page_units(f) * s;
    const int ph = int(std::clamp(room - need, least, most)), pw = int(ph * a);
    out.picture = SDL_Rect{int(x + (w - pw) / 2), int(top + above), pw, ph};
    const double py = out.picture.y + ph + below;
    out.page = frect(x, py, w, std::max(0.0, bottom - py));
    return out;
}

// Where the page engine draws the top page in this mode, if it is drawn.
bool page_rect(Gfx& gfx, const FrameView& f, SDL_FRect& out) {
    const FramePage* p = f.page;
    if (!p) return false;
    const double W = gfx.width, H = gfx.height, s = gfx.scale;
    const bool stack = gfx.tall() && !(p->wide && !p->hook) && (in_menus(f) || f.mode == FrontendMode::paused);
    if (stack) {
        out = stacked(gfx, f, with_picture(f)).page;
        return true;
    }
    if (in_menus(f)) {
        const double top = menu_top(gfx, f);
        const double pw = 0.86 * W;
        const double w = p->wide ? (p->hook ? pw * 0.6 : pw) : std::min(540 * s, 0.4 * W);
        out = frect(0.06 * W, top, w, H - top - 70 * s);
        return true;
    }
    if (f.mode != FrontendMode::paused) return false;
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
// window (the header and footer as there), and the half pixel by which a list
// may overrun its band there, so that rows that fit there fit at any scale.
double least_page_units(const FrameView& f) {
    const double scale = 640.0 / 1100, H = 480 / scale, overrun = 0.5 / scale;
    if (in_menus(f)) return 0.93 * H - (f.multi_edition ? 158 : 120) - 70 + overrun;
    return f.mode == FrontendMode::paused ? 0.8 * H + overrun : 0.0;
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

// Draws the preview; keeps its frame and label clear of toasts. Returns its frame.
SDL_FRect draw_preview(Gfx& gfx, const FrameView& f, std::vector<SDL_FRect>& keep_clear) {
    const Theme& T = f.theme;
    const double s = gfx.scale;
    const SDL_Rect q = preview_rect(gfx, f);
    gfx.fill_round_rect(q.x - 10 * s, q.y - 10 * s, q.w + 20 * s, q.h + 20 * s, 10 * s, with_alpha(T.panel, 0.9));
    gfx.stroke_rect(q.x - 2, q.y - 2, q.w + 4, q.h + 4, with_alpha(T.accent, 0.55), 2);
    const SDL_FRect frame = frect(q.x - 10 * s, q.y - 10 * s, q.w + 20 * s, q.h + 20 * s);
    keep_clear.push_back(frame);
    if (f.attract_preview_feature && f.video && f.video->native_width > 0) {
        f.video->draw(q, 0.92, *f.display);
        const double size = gfx.text_size(0, 9), ly = q.y + q.h + 16 * s;
        const double lw = gfx.draw_text(0, size, q.x + 8 * s, ly, "ATTRACT MODE PREVIEW", T.text_dim, 0, 1.0);
        keep_clear.push_back(frect(q.x + 8 * s, ly, lw, size));
    } else {
        gfx.fill_gradient(q.x, q.y, q.w, q.h, T.background2, T.background);
        gfx.draw_text(0, gfx.text_size(0, 18), q.x + q.w / 2, q.y + q.h / 2, "READY", T.accent, 1, 2.0);
    }
    return frame;
}

void draw_menus(Gfx& gfx, const FrameView& f, PageLayout& laid, std::vector<SDL_FRect>& keep_clear, ToastBand& band) {
    const double W = gfx.width, H = gfx.height, s = gfx.scale;
    if (SDL_Texture* wp = border_wallpaper(gfx, f)) {
        draw_wallpaper_backdrop(gfx, f, wp, true);
    } else {
        draw_background(gfx, f, 0);
    }
    const SDL_FRect header = draw_status_bar(gfx, f, 0.06 * W, 0.07 * H, 0.42 * W);
    keep_clear.push_back(header);
    band.top = header.y + header.h + 4 * s;
    const double top = menu_top(gfx, f);
    const FramePage* p = f.page;
    SDL_FRect picture{};
    // A page's own picture: beside the page, or in a tall window where the
    // preview goes, its box sized as the paused picture's in pause.
    auto hook_at = [&](const SDL_FRect& box, const SDL_FRect& shown) {
        draw_hook(gfx, f, box.x, box.y, box.w, box.h);
        keep_clear.push_back(box);
        picture = shown;
    };
    auto hook_beside = [&](const SDL_FRect& box) {
        if (!gfx.tall()) return hook_at(box, box);
        const SDL_Rect q = preview_rect(gfx, f);
        hook_at(frect(q.x, q.y, q.w, q.h / hook_picture_share),
                frect(q.x - 10 * s, q.y - 10 * s, q.w + 20 * s, q.h + 20 * s));
    };
    if (p && p->wide) {
        const double pw = 0.86 * W;
        draw_page(gfx, f, laid);
        if (p->hook) hook_beside(frect(0.06 * W + 0.64 * pw, top + 20 * s, 0.34 * pw, 0.55 * H));
    } else {
        if (f.mode == FrontendMode::main_menu && f.loaded) picture = draw_preview(gfx, f, keep_clear);
        if (p) {
            draw_page(gfx, f, laid);
            if (p->hook) hook_beside(frect(0.52 * W, 0.3 * H, 0.42 * W, 0.55 * H));
        }
    }
    laid.picture = picture;
    const SDL_FRect hints =
        draw_footer(gfx, f,
                    {{caption(Role::accept, f.input && f.input->last_from_pad), "Select"},
                     {caption(Role::back, f.input && f.input->last_from_pad), "Back"},
                     {caption(Role::navigate, f.input && f.input->last_from_pad), "Navigate / adjust"}});
    keep_clear.push_back(hints);
    band.bottom = hints.y - 4 * s;
}

void draw_play(Gfx& gfx, const FrameView& f, PageLayout& laid, std::vector<SDL_FRect>& keep_clear, ToastBand& band) {
    const Theme& T = f.theme;
    const double W = gfx.width, H = gfx.height, s = gfx.scale;
    band = ToastBand{10 * s, H - 10 * s};  // play has no header nor hints
    const bool pad = f.input && f.input->last_from_pad;
    const std::string border = f.video ? f.display->border : border_black;
    const bool paused = f.mode == FrontendMode::paused;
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
        // In the picture's top right corner, inside the window's margin.
        const SDL_FRect glass = f.video ? glass_rect(picture, *f.display) : frect(0, 0, W, H);
        const double right = std::min(W - 30 * s, glass.x + glass.w - 20 * s);
        const double top = std::max(24 * s, glass.y + 20 * s);
        const SDL_FRect panel = frect(right - bw - pad, top - pad, bw + 2 * pad, size + 2 * pad);
        gfx.fill_round_rect(panel.x, panel.y, panel.w, panel.h, 8 * s, with_alpha(T.panel, 0.92));
        gfx.draw_text(0, size, right, top, badge, f.rewinding ? T.accent2 : T.accent, 2, 1.0);
        keep_clear.push_back(panel);
    }
    const std::size_t count = f.gadgets ? f.gadgets->list.size() : 0;
    const int selected_arrange = count ? int(std::size_t(std::max(f.arrange_index, 0)) % count) : 0;
    if (f.gadgets_feature && !paused && f.gadgets) {
        int selected = -1;
        if (f.mode == FrontendMode::arrange_gadgets) selected = count < 2 ? 0 : selected_arrange;
        GadgetContext ctx = f.gadget_context;
        ctx.area = glass_rect(picture, *f.display);
        for (const PlacedGadget& g : f.gadgets->draw(gfx, T, ctx, selected))
            keep_clear.push_back(frect(g.x, g.y, g.w, g.h));
    }
    if (paused) {
        if (hidden)
            gfx.fill_rect(0, 0, W, H, with_alpha(T.background, 0.85));
        else if (gfx.tall())  // the page is under the picture: veiled from the picture's frame down
            gfx.fill_rect(0, r.y + r.h + 10 * s, W, std::max(0.0, H - (r.y + r.h + 10 * s)),
                          with_alpha(T.background, 0.7));
        else  // it ends at the picture's frame, not on the picture
            gfx.fill_gradient_h(0, 0, std::clamp(r.x - 10 * s, 0.0, 0.55 * W), H, with_alpha(T.background, 0.7),
                                with_alpha(T.background, 0));
        draw_page(gfx, f, laid);
        if (!hidden) laid.picture = frect(r.x - 10 * s, r.y - 10 * s, r.w + 20 * s, r.h + 20 * s);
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
        band.bottom = keep_clear.back().y - 4 * s;
    } else if (f.mode == FrontendMode::arrange_gadgets) {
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
        band.bottom = keep_clear.back().y - 4 * s;
    }
}

}  // namespace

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

SDL_Rect preview_rect(Gfx& gfx, const FrameView& f) {
    if (gfx.tall()) return stacked(gfx, f, true).picture;
    const double W = gfx.width, H = gfx.height;
    const double a = picture_aspect(f.video, f.display);
    const int mh = int(0.8 * H), mw = int(0.46 * W), hw = int(mw / a), x0 = int(0.5 * W), y0 = int(0.08 * H);
    if (mh < hw) {
        const int w = int(mh * a);
        return SDL_Rect{x0 + (mw - w) / 2, y0, w, mh};
    }
    return SDL_Rect{x0, y0 + (mh - hw) / 2, mw, hw};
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
    if (!in_menus(f)) f.pause_zoom = f.mode == FrontendMode::paused ? std::min(f.pause_zoom + 0.12, 1.0) : 0.0;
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
        ToastBand band;
        if (in_menus(f))
            draw_menus(gfx, f, laid, keep_clear, band);
        else
            draw_play(gfx, f, laid, keep_clear, band);
        // What the user reads of the page: its head, its rows with their values, the marks and the help.
        for (const SDL_FRect& b : {laid.head, laid.up_mark, laid.down_mark, laid.help}) keep_clear.push_back(b);
        for (const DrawnRow& r : laid.rows) keep_clear.push_back(r.box);
        keep_clear.push_back(draw_key_capture(gfx, f));
        keep_clear.push_back(draw_dialog(gfx, f, &laid.dialog_buttons));
        laid.toasts = draw_toasts(gfx, f, keep_clear, band);
    }
    if (!f.shot_pending) SDL_RenderPresent(gfx.renderer);
    return laid;
}

}  // namespace lv
