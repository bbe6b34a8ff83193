// Drawing the top page: title, rows with their values, selection bar,
// scroll marks and help text, returned with the hit rectangles for the
// pointer; the scroll and the bar ease in a step of their own before it.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "frontend/files.h"
#include "frontend/pages/pages.h"

namespace lv {

namespace {

double ease(double p) {
    if (p < 0) return 0;
    if (p > 1) return 1;
    const double q = 1 - p;
    return 1 - q * q * q;
}

bool row_enabled(const MenuItem& m) { return !m.enabled || m.enabled(); }

std::string choice_text(const MenuItem& m) {
    const std::string v = m.get_choice ? m.get_choice() : std::string();
    const std::string* shown = nullptr;
    for (const auto& c : m.choices)
        if (c.first == v) shown = &c.second;
    return shown ? *shown : v;
}

// Where a row's parts go; drawing and the pointer both read it. The label
// takes what the value part does not need, so short values leave long labels
// their full size.
struct RowParts {
    double lx = 0, label_room = 0;  // the label's left edge and width
    double rx = 0, value_room = 0;  // the value part's right edge and its text's width
    SliderTrack track;
};

constexpr double LABEL = 26, VALUE = 22, CHOICE = 24, SWITCH = 20;  // text sizes, times s
// Row texts shrink only this far, so neighbouring rows stay one size; past it they are cut.
constexpr double EVEN = 0.85;

FittedText fit_row(Gfx& gfx, double size, double room, const std::string& text) {
    return gfx.fit_text(1, size, room, text, 0, EVEN * size);
}

RowParts row_parts(Gfx& gfx, const MenuItem& m, const std::string& value, double x0, double w, double ry, double s) {
    RowParts r;
    const double R = 40 * s, gap = 16 * s;
    r.lx = x0 + 8 * s;
    r.rx = x0 + w - 6 * s;
    const double label_need = gfx.text_width(1, LABEL * s, m.label);
    // Each side gets what it needs when both fit; else the one that needs less keeps it
    // up to half the room and the other takes the rest.
    auto split = [&](double avail, double value_need) {
        r.label_room = std::max(avail - value_need, std::min(label_need, avail / 2));
        r.value_room = avail - r.label_room;
    };
    switch (m.kind) {
    case ItemKind::toggle: {
        const double zone = 46 * s + 10 * s + gfx.text_width(1, SWITCH * s, "OFF");
        r.label_room = r.rx - zone - gap - r.lx;
        r.value_room = zone;
        break;
    }
    case ItemKind::slider: {
        const double knob = 8 * s;
        r.track = {r.rx - 0.3 * w - 70 * s, ry + R / 2 - 3 * s, 0.3 * w, 6 * s};
        r.label_room = r.track.x - knob - gap - r.lx;
        r.value_room = 70 * s - knob - 10 * s;
        break;
    }
    case ItemKind::choice: {
        const double arrows = 30 * s + gfx.text_width(1, CHOICE * s, "<");
        split(r.rx - r.lx - gap, arrows + gfx.text_width(1, CHOICE * s, value));
        r.value_room -= arrows;
        break;
    }
    default: {
        const double mark = m.opens_page ? 24 * s : 0;
        if (value.empty()) {
            r.label_room = r.rx - mark - r.lx;
        } else {
            split(r.rx - mark - r.lx - gap, gfx.text_width(1, VALUE * s, value));
        }
        break;
    }
    }
    r.label_room = std::max(r.label_room, 0.0);
    r.value_room = std::max(r.value_room, 0.0);
    return r;
}

std::string row_value(const MenuItem& m) {
    switch (m.kind) {
    case ItemKind::toggle: return m.get_bool && m.get_bool() ? "ON" : "OFF";
    case ItemKind::choice: return choice_text(m);
    case ItemKind::slider: {
        const double v = m.get_value ? m.get_value() : 0.0;
        return m.format ? m.format(v) : format("%.2f", v);
    }
    default: return m.get_text ? m.get_text() : std::string();
    }
}

double row_height(const MenuItem& m, std::size_t i, double s) {
    if (m.kind == ItemKind::section) return 30 * s + (i != 0 ? 8 * s : 0);
    return 40 * s;
}

// The longest start of the text that, with "...", fits the width; the size stays.
std::string cut_to(Gfx& gfx, double size, const std::string& text, double w) {
    if (gfx.text_width(1, size, text) <= w) return text;
    std::string cut = text;
    while (cut.size() > 1 && gfx.text_width(1, size, cut + "...") > w) cut.pop_back();
    return cut + "...";
}

SDL_FRect frect(double x, double y, double w, double h) { return SDL_FRect{float(x), float(y), float(w), float(h)}; }

// The vertical plan of a page in a band from y, h high: where the list goes
// and each visible row's offset in it; both easing and drawing read it.
struct ListPlan {
    double top = 0;       // below the title, subtitle and rule
    double L = 0, H = 0;  // the list band
    double help_top = 0;
    double mark = 0;              // the strips of the scroll marks
    std::vector<double> offsets;  // -1 for a hidden row
    double total = 0;
    bool sel_in = false;
    double o = 0;  // the selected row's offset
};

ListPlan plan_list(const Page& p, double y, double h, double s) {
    ListPlan lp;
    lp.top = y + 22 * s + 10 * s + (p.subtitle.empty() ? 0 : 26 * s);
    lp.offsets.assign(p.items.size(), -1.0);
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        const MenuItem& m = p.items[i];
        if (m.visible && !m.visible()) continue;
        lp.offsets[i] = lp.total;
        lp.total += row_height(m, i, s);
    }
    // The bottom 64s hold the help; a list that does not fit gives up a strip
    // above and below for its scroll marks.
    lp.help_top = y + h - 64 * s;
    lp.mark = 22 * s;
    lp.L = lp.top + 18 * s;
    lp.H = lp.help_top - lp.L;
    if (lp.total > lp.H + 0.5) {
        lp.L += lp.mark;
        lp.H -= 2 * lp.mark;
    }
    lp.H = std::max(lp.H, 0.0);
    lp.sel_in = p.selected >= 0 && std::size_t(p.selected) < p.items.size();
    lp.o = lp.sel_in && lp.offsets[std::size_t(p.selected)] >= 0 ? lp.offsets[std::size_t(p.selected)] : 0;
    return lp;
}

// The scroll that keeps the selected row in view, at a row's top.
double wanted_scroll(const ListPlan& lp, double scroll, double s) {
    const double R = 40 * s;
    double g = scroll;
    if (lp.o - g < R) g = lp.o - R;
    if (lp.o + R - g > lp.H - 0.5 * R) g = lp.o + 1.5 * R - lp.H;
    g = clamp(g, 0, std::max(0.0, lp.total - lp.H));
    // The band starts at a row's top, so it shows whole rows once the list settles.
    for (double off : lp.offsets)
        if (off >= g - 0.5) return off;
    return g;
}

// The colours and fade one page draws with.
struct RowPaint {
    const Theme& T;
    double a;  // the page's fade-in
    double s;
};

void draw_title(Gfx& gfx, const Page& p, const RowPaint& k, double x0, double y, double w, PageLayout& out) {
    const double s = k.s;
    out.title = gfx.fit_text(0, 22 * s, w, p.title, 2 * s);
    gfx.draw_fitted(0, 22 * s, x0, y, out.title, with_alpha(k.T.accent, k.a), 0, 2 * s);
    const double yy = y + 22 * s + 10 * s;
    if (!p.subtitle.empty()) gfx.draw_text_fit(1, 22 * s, x0, yy, w, p.subtitle, with_alpha(k.T.text_dim, k.a), 0);
    const double rule = yy + (p.subtitle.empty() ? 0 : 26 * s) + 4 * s;
    gfx.fill_gradient_h(x0, rule, w, 2 * s, with_alpha(k.T.accent, 0.8 * k.a), with_alpha(k.T.accent, 0));
}

void draw_highlight(Gfx& gfx, const RowPaint& k, double x0, double hy, double w, double t) {
    const double s = k.s, R = 40 * s;
    gfx.draw_glow(x0 - 10 * s, hy + 2 * s, w + 20 * s, R - 4 * s, k.T.accent, 0.75 + 0.25 * std::sin(4 * t));
    gfx.fill_round_rect(x0 - 10 * s, hy + 2 * s, w + 20 * s, R - 4 * s, 6 * s, with_alpha(k.T.accent, 0.92 * k.a));
    gfx.fill_rect(x0 - 10 * s, hy + 2 * s, 5 * s, R - 4 * s, with_alpha(k.T.accent2, k.a));
}

// A row's value part right of its label; the fitted value text goes into d.
void draw_value(Gfx& gfx, const MenuItem& m, const RowPaint& k, const RowParts& rp, const std::string& value, double ry,
                bool sel, u32 vc_theme, u32 vc, DrawnRow& d) {
    const Theme& T = k.T;
    const double s = k.s, R = 40 * s, rx = rp.rx;
    switch (m.kind) {
    case ItemKind::toggle: {
        const bool v = m.get_bool && m.get_bool();
        const double px = rx - 46 * s, py = ry + (R - 22 * s) / 2;
        gfx.fill_round_rect(px, py, 46 * s, 22 * s, 11 * s, v ? vc_theme : with_alpha(T.text_dim, 0.5));
        if (v)
            gfx.fill_circle(rx - 11 * s, py + 11 * s, 8 * s, sel ? T.accent : T.highlight_text);
        else
            gfx.fill_circle(px + 11 * s, py + 11 * s, 8 * s, T.text);
        d.value = FittedText{SWITCH * s, value, false};
        gfx.draw_text(1, SWITCH * s, rx - 46 * s - 10 * s, ry + (R - SWITCH * s) / 2 - 1, value, vc, 2);
        break;
    }
    case ItemKind::choice: {
        const double ty = ry + (R - CHOICE * s) / 2 - 1;
        d.value = fit_row(gfx, CHOICE * s, rp.value_room, value);
        const double tw = gfx.draw_fitted(1, CHOICE * s, rx - 18 * s, ty, d.value, vc, 2);
        if (sel) {
            gfx.draw_text(1, CHOICE * s, rx, ty, ">", vc, 2);
            gfx.draw_text(1, CHOICE * s, rx - 30 * s - tw, ty, "<", vc, 2);
        }
        break;
    }
    case ItemKind::slider: {
        const double v = m.get_value ? m.get_value() : 0.0;
        const double f = clamp((v - m.min) / (m.max - m.min), 0, 1);
        const SliderTrack& tr = rp.track;
        gfx.fill_round_rect(tr.x, tr.y, tr.w, tr.h, 3 * s, with_alpha(sel ? T.highlight_text : T.text_dim, 0.35));
        gfx.fill_round_rect(tr.x, tr.y, f * tr.w, tr.h, 3 * s, vc_theme);
        gfx.fill_circle(tr.x + f * tr.w, tr.y + tr.h / 2, 8 * s, sel ? T.highlight_text : T.text);
        d.value = fit_row(gfx, VALUE * s, rp.value_room, value);
        gfx.draw_fitted(1, VALUE * s, rx, ry + (R - VALUE * s) / 2 - 1, d.value, vc, 2);
        break;
    }
    default: {
        double vx = rx;
        if (m.opens_page) {
            gfx.draw_text(1, 26 * s, rx, ry + (R - 26 * s) / 2 - 2, ">", vc, 2);
            vx -= 24 * s;
        }
        if (!value.empty()) {
            const u32 c = (m.kind == ItemKind::info && !sel) ? with_alpha(T.text_dim, k.a) : vc;
            d.value = fit_row(gfx, VALUE * s, rp.value_room, value);
            gfx.draw_fitted(1, VALUE * s, vx, ry + (R - VALUE * s) / 2 - 1, d.value, c, 2);
        }
        break;
    }
    }
}

// One selectable row: its label and value, and the rectangle the pointer hits.
DrawnRow draw_row(Gfx& gfx, const MenuItem& m, std::size_t i, bool sel, const RowPaint& k, double x0, double w,
                  double ry, const std::string& value, PageLayout& out) {
    const Theme& T = k.T;
    const double s = k.s, R = 40 * s, a = k.a;
    const bool on = row_enabled(m);
    u32 label_c = sel ? T.highlight_text : m.error ? T.error : on ? T.text : T.text_dim;
    label_c = with_alpha(label_c, on ? a : 0.55 * a);
    const u32 vc_theme = sel ? T.highlight_text : T.accent;
    const u32 vc = with_alpha(vc_theme, on ? a : 0.5 * a);
    const RowParts rp = row_parts(gfx, m, value, x0, w, ry, s);
    out.hits.push_back({x0 - 10 * s, ry, w + 20 * s, R, std::int32_t(i), rp.track});
    DrawnRow d{
        std::int32_t(i), frect(x0 - 10 * s, ry, w + 20 * s, R), fit_row(gfx, LABEL * s, rp.label_room, m.label), {}};
    gfx.draw_fitted(1, LABEL * s, rp.lx, ry + (R - LABEL * s) / 2 - 2 * s, d.label, label_c, 0);
    draw_value(gfx, m, k, rp, value, ry, sel, vc_theme, vc, d);
    return d;
}

// The selected row's help, after a text its row had to cut, shown whole.
void draw_help(Gfx& gfx, const Page& p, const RowPaint& k, double x0, double w, double help_top,
               const DrawnRow* selected, const std::string& selected_value) {
    const double s = k.s;
    const MenuItem& m = p.items[std::size_t(p.selected)];
    std::string whole;
    if (selected) {
        if (selected->label.cut) whole = m.label;
        if (selected->value.cut) whole += (whole.empty() ? "" : ": ") + selected_value;
    }
    if (whole.empty() && m.help.empty()) return;
    const u32 dim = with_alpha(k.T.text_dim, k.a);
    const double hb = help_top + 8 * s;
    gfx.fill_rect(x0, hb - 6 * s, w, 1, with_alpha(k.T.panel_edge, k.a));
    std::vector<std::string> lines = gfx.wrap_text(1, 21 * s, whole, w);
    for (std::string& l : gfx.wrap_text(1, 21 * s, m.help, w)) lines.push_back(std::move(l));
    // Two lines show; more, or a word wider than the page, end in "...".
    if (lines.size() > 2) lines[1] += " " + lines[2];
    for (std::size_t n = 0; n < lines.size() && n < 2; ++n)
        gfx.draw_text(1, 21 * s, x0, hb + 24 * s * double(n), cut_to(gfx, 21 * s, lines[n], w), dim, 0);
}

}  // namespace

void PageStack::advance(double scale, double y, double h) {
    if (pages.empty()) return;
    Page& p = *pages.back();
    if (p.items.empty()) return;
    const ListPlan lp = plan_list(p, y, h, scale);
    const double g = wanted_scroll(lp, p.scroll, scale);
    p.scroll += (g - p.scroll) * 0.35;
    if (std::fabs(g - p.scroll) < 0.5) p.scroll = g;
    const double yt = lp.o + lp.L - p.scroll;
    if (p.highlight_y < 0) p.highlight_y = yt;
    p.highlight_y += (yt - p.highlight_y) * 0.4;
}

PageLayout PageStack::draw(Gfx& gfx, const Theme& T, double x, double y, double w, double h, double t) const {
    PageLayout out;
    if (pages.empty()) return out;
    const Page& p = *pages.back();
    const double s = gfx.scale;
    const double e = ease(anim);
    const RowPaint k{T, 0.75 * e + 0.25, s};
    const double x0 = x + (1 - e) * 40 * s * anim_dir;

    draw_title(gfx, p, k, x0, y, w, out);
    if (p.items.empty()) return out;

    const ListPlan lp = plan_list(p, y, h, s);
    const double L = lp.L, H = lp.H;
    out.list = frect(x0 - 20 * s, L, w + 40 * s, H);
    out.help = frect(x0, lp.help_top, w, 64 * s);

    SDL_Rect clip{int(x0 - 20 * s), int(L), int(w + 40 * s), int(H)};
    SDL_RenderSetClipRect(gfx.renderer, &clip);
    // A page not yet eased puts the bar on its row at once.
    draw_highlight(gfx, k, x0, p.highlight_y < 0 ? lp.o + L - p.scroll : p.highlight_y, w, t);

    bool above = false, below = false;
    std::size_t selected_row = SIZE_MAX;  // in out.rows
    std::string selected_value;
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        if (lp.offsets[i] < 0) continue;
        const double ry = lp.offsets[i] + L - p.scroll;
        const MenuItem& m = p.items[i];
        // Only whole rows: a row the band cuts waits until the list brings it in.
        if (ry < L - 0.5) {
            above = true;
            continue;
        }
        if (ry + row_height(m, i, s) > L + H + 0.5) {
            below = true;
            continue;
        }
        if (m.kind == ItemKind::section) {
            const double sy = ry + (i == 0 ? 8 : 16) * s;
            DrawnRow d{std::int32_t(i),
                       frect(x0, ry, w, row_height(m, i, s)),
                       gfx.fit_text(0, 11 * s, w, m.label, 1.5 * s),
                       {}};
            gfx.draw_fitted(0, 11 * s, x0, sy, d.label, with_alpha(T.accent3, k.a), 0, 1.5 * s);
            out.rows.push_back(std::move(d));
            continue;
        }
        const bool sel = int(i) == p.selected;
        const std::string value = row_value(m);
        out.rows.push_back(draw_row(gfx, m, i, sel, k, x0, w, ry, value, out));
        if (sel) {
            selected_row = out.rows.size() - 1;
            selected_value = value;
        }
    }
    SDL_RenderSetClipRect(gfx.renderer, nullptr);

    const u32 dim = with_alpha(T.text_dim, k.a);
    if (above) {
        out.up_mark = frect(x0, L - lp.mark, w, lp.mark);
        gfx.draw_text(1, 20 * s, x0 + w / 2, L - lp.mark + s, "^", dim, 1);
    }
    if (below) {
        out.down_mark = frect(x0, L + H, w, lp.mark);
        gfx.draw_text(1, 20 * s, x0 + w / 2, L + H + s, "v", dim, 1);
    }
    if (lp.sel_in)
        draw_help(gfx, p, k, x0, w, lp.help_top, selected_row < out.rows.size() ? &out.rows[selected_row] : nullptr,
                  selected_value);
    return out;
}

FramePage frame_page(PageStack& stack) {
    FramePage fp;
    Page* p = stack.top();
    if (!p) return fp;
    fp.wide = p->wide;
    fp.advance = [&stack](double scale, const SDL_FRect& r) { stack.advance(scale, r.y, r.h); };
    fp.draw = [&stack](Gfx& g, const Theme& T, const SDL_FRect& r, double t) {
        return stack.draw(g, T, r.x, r.y, r.w, r.h, t);
    };
    if (p->draw_hook)
        fp.hook = [&stack](Gfx& g, const Theme& T, const SDL_FRect& r) {
            Page* top = stack.top();
            if (!top || !top->draw_hook) return;
            auto hook = top->draw_hook;
            hook(g, T, r.x, r.y, r.w, r.h);
        };
    return fp;
}

}  // namespace lv
