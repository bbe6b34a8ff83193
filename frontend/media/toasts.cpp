// The toasts: their lines, their places clear of what the user reads, and their drawing.
#include <algorithm>

#include "frontend/dialogs.h"
#include "frontend/files.h"
#include "frontend/media/compose.h"
#include "frontend/media/compose_parts.h"

namespace lv {

using namespace compose_parts;

namespace {

bool rects_meet(const SDL_FRect& a, const SDL_FRect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
           b.y < a.y + a.h;
}

constexpr double TOAST_SIZE = 24, TOAST_PITCH = 26;  // text size and line pitch, times s
// Lines at full width, and in the narrower room a small window leaves.
constexpr std::size_t TOAST_LINES = 4, NARROW_LINES = 6;
constexpr int NARROW_STEPS = 12;  // rooms tried from the narrowest to the widest

// The toast's text in lines of at most `room`, the last one cut when more than `most` were needed.
ToastPlace toast_shape(Gfx& gfx, const std::string& text, double room, std::size_t most = TOAST_LINES) {
    const double s = gfx.scale, size = gfx.text_size(1, TOAST_SIZE);
    ToastPlace out;
    out.size = size;
    out.lines = gfx.wrap_text(1, size, text, room);
    if (out.lines.empty()) out.lines.push_back(text);
    if (out.lines.size() > most) {
        std::string last = out.lines[most - 1];
        for (std::size_t i = most; i < out.lines.size(); ++i) last += " " + out.lines[i];
        out.lines.resize(most);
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

// The width of the text's longest word: narrower lines would cut it.
double widest_word(Gfx& gfx, const std::string& text) {
    const double size = gfx.text_size(1, TOAST_SIZE);
    double most = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        most = std::max(most, gfx.text_width(1, size, text.substr(at, end - at)));
        at = end + 1;
    }
    return most;
}

bool meets_any(const SDL_FRect& box, const std::vector<SDL_FRect>& clear, double gap) {
    const float g = float(gap);
    const SDL_FRect grown{box.x - g, box.y - g, box.w + 2 * g, box.h + 2 * g};
    for (const SDL_FRect& k : clear)
        if (rects_meet(grown, k)) return true;
    return false;
}

// The lowest free spot for `box` no higher than `least_y`, scanning up from
// the footer's bottom: at the right margin, then centred, at the left margin,
// then beside each box in its way.
bool free_spot(const Gfx& gfx, SDL_FRect& box, const std::vector<SDL_FRect>& clear, double least_y) {
    const double W = gfx.width, H = gfx.height, s = gfx.scale, gap = 4 * s;
    std::vector<double> xs;
    for (double y = H - 10 * s - box.h; y >= least_y; y -= 2 * s) {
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

std::vector<ToastPlace> toast_places(Gfx& gfx, const FrameView& f, const std::vector<SDL_FRect>& keep_clear,
                                     const ToastBand& band) {
    std::vector<ToastPlace> places;
    if (!f.toasts) return places;
    const double W = gfx.width, s = gfx.scale, gap = 4 * s;
    const std::size_t n = f.toasts->size();
    places.resize(n);
    std::vector<std::size_t> live;
    for (std::size_t i = 0; i < n; ++i)
        if (f.ui_time - (*f.toasts)[i].time <= toast_seconds) live.push_back(i);  // else gone at the next advance_frame
    const double widest = std::max(0.88 * W - 50 * s, 0.0), narrowest = std::max(0.4 * W - 50 * s, 0.0);
    // The toasts stand together in the band: each next one beside or right
    // above those before it. When they do not all find room the oldest give
    // way, so the newest are the ones read; a failure is said before any
    // ordinary news, so the ordinary ones give way first.
    std::vector<std::size_t> shown = live;
    while (!shown.empty()) {
        std::vector<SDL_FRect> clear = keep_clear;
        double stack_top = 0;
        bool all = true;
        for (std::size_t k = 0; k < shown.size() && all; ++k) {
            const std::string& text = (*f.toasts)[shown[k]].text;
            // One line where it has room, else the same text in narrower lines.
            ToastPlace place = toast_shape(gfx, text, widest);
            auto least = [&](const ToastPlace& p) {
                return k == 0 ? band.top : std::max(band.top, stack_top - 3 * gap - p.box.h);
            };
            if (!free_spot(gfx, place.box, clear, least(place))) {
                // Narrower, in more lines, but no narrower than its longest word (a path, say):
                // the narrowest that holds it whole where it finds a free spot. A text of many
                // short words would not fit whole in the narrowest lines alone.
                all = false;
                const double from = std::max(narrowest, std::min(widest, widest_word(gfx, text)));
                for (int step = 0; step <= NARROW_STEPS && !all; ++step) {
                    const double room = from + (widest - from) * step / NARROW_STEPS;
                    ToastPlace narrow = toast_shape(gfx, text, room, NARROW_LINES);
                    if (!narrow.cut && free_spot(gfx, narrow.box, clear, least(narrow))) {
                        place = std::move(narrow);
                        all = true;
                    }
                }
            }
            if (!all) break;
            stack_top = k == 0 ? place.box.y : std::min(stack_top, double(place.box.y));
            clear.push_back(place.box);
            places[shown[k]] = std::move(place);
        }
        if (all) return places;
        for (ToastPlace& p : places) p = ToastPlace{};
        if (shown.size() == 1) break;
        auto ordinary =
            std::find_if(shown.begin(), shown.end(), [&](std::size_t i) { return !(*f.toasts)[i].is_error; });
        shown.erase(ordinary != shown.end() ? ordinary : shown.begin());
    }
    // Not even the one left finds a free spot: it stands right above the
    // hints, over the page's lowest part.
    if (!shown.empty()) {
        ToastPlace place = toast_shape(gfx, (*f.toasts)[shown.back()].text, widest);
        place.box.x = float(std::max(0.0, 0.94 * W - place.box.w));
        place.box.y = float(std::max(band.top, band.bottom - place.box.h));
        places[shown.back()] = std::move(place);
    }
    return places;
}

std::vector<SDL_FRect> draw_toasts(Gfx& gfx, const FrameView& f, const std::vector<SDL_FRect>& keep_clear,
                                   const ToastBand& band) {
    std::vector<SDL_FRect> drawn;
    if (!f.toasts) return drawn;
    const Theme& T = f.theme;
    const double s = gfx.scale;
    const std::vector<ToastPlace> places = toast_places(gfx, f, keep_clear, band);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Toast& t = (*f.toasts)[i];
        const double age = f.ui_time - t.time;
        if (age > toast_seconds || places[i].lines.empty()) continue;  // gone, or given way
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

}  // namespace lv
