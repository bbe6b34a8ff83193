// Drawing the top page: title, rows with their values, selection bar,
// scrolling and help text; the hit rectangles for the pointer come from here.
#include <algorithm>
#include <cmath>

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

}  // namespace

void PageStack::draw(Gfx& gfx, const Theme& T, double x, double y, double w, double h, double t) {
    hits.clear();
    if (pages.empty()) return;
    Page& p = *pages.back();
    const double s = gfx.scale;
    const double e = ease(anim);
    const double a = 0.75 * e + 0.25;
    const double x0 = x + (1 - e) * 40 * s * anim_dir;

    gfx.draw_text(0, 22 * s, x0, y, p.title, with_alpha(T.accent, a), 0, 2 * s);
    double yy = y + 22 * s + 10 * s;
    if (!p.subtitle.empty()) {
        gfx.draw_text(1, 22 * s, x0, yy, p.subtitle, with_alpha(T.text_dim, a), 0);
        yy += 26 * s;
    }
    gfx.fill_gradient_h(x0, yy + 4 * s, w, 2 * s, with_alpha(T.accent, 0.8 * a), with_alpha(T.accent, 0));
    if (p.items.empty()) return;

    const double R = 40 * s;
    const double L = yy + 18 * s;
    const double H = y + h - L - 64 * s;
    std::vector<double> offsets(p.items.size(), -1.0);
    double total = 0;
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        const MenuItem& m = p.items[i];
        if (m.visible && !m.visible()) continue;
        offsets[i] = total;
        if (m.kind == ItemKind::section)
            total += 30 * s + (i != 0 ? 8 * s : 0);
        else
            total += R;
    }

    const bool sel_in = p.selected >= 0 && std::size_t(p.selected) < p.items.size();
    const double o = sel_in && offsets[std::size_t(p.selected)] >= 0 ? offsets[std::size_t(p.selected)] : 0;
    double g = p.scroll;
    if (o - g < R) g = o - R;
    if (o + R - g > H - 0.5 * R) g = o + 1.5 * R - H;
    g = clamp(g, 0, std::max(0.0, total - H));
    p.scroll += (g - p.scroll) * 0.35;

    SDL_Rect clip{int(x0 - 20 * s), int(L), int(w + 40 * s), int(H)};
    SDL_RenderSetClipRect(gfx.renderer, &clip);

    const double yt = o + L - p.scroll;
    if (p.highlight_y < 0) p.highlight_y = yt;
    p.highlight_y += (yt - p.highlight_y) * 0.4;
    const double hy = p.highlight_y;
    gfx.draw_glow(x0 - 10 * s, hy + 2 * s, w + 20 * s, R - 4 * s, T.accent, 0.75 + 0.25 * std::sin(4 * t));
    gfx.fill_round_rect(x0 - 10 * s, hy + 2 * s, w + 20 * s, R - 4 * s, 6 * s, with_alpha(T.accent, 0.92 * a));
    gfx.fill_rect(x0 - 10 * s, hy + 2 * s, 5 * s, R - 4 * s, with_alpha(T.accent2, a));

    for (std::size_t i = 0; i < p.items.size(); ++i) {
        if (offsets[i] < 0) continue;
        const double ry = offsets[i] + L - p.scroll;
        if (!(L <= ry + R && ry <= L + H)) continue;
        MenuItem& m = p.items[i];
        if (m.kind == ItemKind::section) {
            gfx.draw_text(0, 11 * s, x0, ry + (i == 0 ? 8 : 16) * s, m.label, with_alpha(T.accent3, a), 0, 1.5 * s);
            continue;
        }
        const bool sel = int(i) == p.selected;
        const bool on = row_enabled(m);
        u32 label_c = sel ? T.highlight_text : m.error ? T.error : on ? T.text : T.text_dim;
        label_c = with_alpha(label_c, on ? a : 0.55 * a);
        const u32 vc_theme = sel ? T.highlight_text : T.accent;
        const u32 vc = with_alpha(vc_theme, on ? a : 0.5 * a);
        hits.push_back({x0 - 10 * s, ry, w + 20 * s, R, std::int32_t(i)});
        const double lw = m.kind == ItemKind::choice ? 0.42 * w : m.kind == ItemKind::slider ? 0.55 * w : 0.62 * w;
        gfx.draw_text_fit(1, 26 * s, x0 + 8 * s, ry + (R - 26 * s) / 2 - 2 * s, lw, m.label, label_c, 0);
        double rx = x0 + w - 6 * s;
        switch (m.kind) {
        case ItemKind::toggle: {
            const bool v = m.get_bool && m.get_bool();
            const double px = rx - 46 * s, py = ry + (R - 22 * s) / 2;
            gfx.fill_round_rect(px, py, 46 * s, 22 * s, 11 * s, v ? vc_theme : with_alpha(T.text_dim, 0.5));
            if (v)
                gfx.fill_circle(rx - 11 * s, py + 11 * s, 8 * s, sel ? T.accent : T.highlight_text);
            else
                gfx.fill_circle(px + 11 * s, py + 11 * s, 8 * s, T.text);
            gfx.draw_text(1, 20 * s, rx - 46 * s - 10 * s, ry + (R - 20 * s) / 2 - 1, v ? "ON" : "OFF", vc, 2);
            break;
        }
        case ItemKind::choice: {
            const std::string shown = choice_text(m);
            const double room = w - lw - 30 * s;
            gfx.draw_text_fit(1, 24 * s, rx - 18 * s, ry + (R - 24 * s) / 2 - 1, room - 36 * s, shown, vc, 2);
            if (sel) {
                const double ty = ry + (R - 24 * s) / 2 - 1;
                gfx.draw_text(1, 24 * s, rx, ty, ">", vc, 2);
                const double tw = std::min(room - 36 * s, gfx.text_width(1, 24 * s, shown, 0));
                gfx.draw_text(1, 24 * s, rx - 30 * s - tw, ty, "<", vc, 2);
            }
            break;
        }
        case ItemKind::slider: {
            const double v = m.get_value ? m.get_value() : 0.0;
            const double f = clamp((v - m.min) / (m.max - m.min), 0, 1);
            const double bw = 0.3 * w, bx = rx - bw - 70 * s, by = ry + R / 2 - 3 * s;
            gfx.fill_round_rect(bx, by, bw, 6 * s, 3 * s, with_alpha(sel ? T.highlight_text : T.text_dim, 0.35));
            gfx.fill_round_rect(bx, by, f * bw, 6 * s, 3 * s, vc_theme);
            gfx.fill_circle(bx + f * bw, by + 3 * s, 8 * s, sel ? T.highlight_text : T.text);
            const std::string text = m.format ? m.format(v) : format("%.2f", v);
            gfx.draw_text(1, 22 * s, rx, ry + (R - 22 * s) / 2 - 1, text, vc, 2);
            break;
        }
        default: {
            const std::string text = m.get_text ? m.get_text() : std::string();
            if (m.opens_page) {
                gfx.draw_text(1, 26 * s, rx, ry + (R - 26 * s) / 2 - 2, ">", vc, 2);
                rx -= 24 * s;
            }
            if (!text.empty()) {
                const u32 c = (m.kind == ItemKind::info && !sel) ? with_alpha(T.text_dim, a) : vc;
                gfx.draw_text_fit(1, 22 * s, rx, ry + (R - 22 * s) / 2 - 1, w - lw - 30 * s, text, c, 2);
            }
            break;
        }
        }
    }
    SDL_RenderSetClipRect(gfx.renderer, nullptr);

    if (p.scroll > 2) gfx.draw_text(1, 20 * s, x0 + w / 2, L - 22 * s, "^", with_alpha(T.text_dim, a), 1);
    if (total - p.scroll > H + 2)
        gfx.draw_text(1, 20 * s, x0 + w / 2, L + H - 4 * s, "v", with_alpha(T.text_dim, a), 1);

    if (sel_in && !p.items[std::size_t(p.selected)].help.empty()) {
        const double hb = y + h - 64 * s + 8 * s;
        gfx.fill_rect(x0, hb - 6 * s, w, 1, with_alpha(T.panel_edge, a));
        const auto lines = gfx.wrap_text(1, 21 * s, p.items[std::size_t(p.selected)].help, w);
        for (std::size_t k = 0; k < lines.size() && k < 2; ++k)
            gfx.draw_text(1, 21 * s, x0, hb + 24 * s * double(k), lines[k], with_alpha(T.text_dim, a), 0);
    }
}

FramePage frame_page(PageStack& stack) {
    FramePage fp;
    Page* p = stack.top();
    if (!p) return fp;
    fp.wide = p->wide;
    fp.draw = [&stack](Gfx& g, const Theme& T, const SDL_FRect& r, double t) {
        stack.draw(g, T, r.x, r.y, r.w, r.h, t);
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
