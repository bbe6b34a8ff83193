// Drawing the top page: title, rows with their values, selection bar,
// scroll marks and help text, returned with the hit rectangles for the
// pointer; the scroll and the bar ease in a step of their own before it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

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

constexpr double LABEL = 26, VALUE = 22, CHOICE = 24, SWITCH = 20, HELP = 21;  // text sizes, times s
// A page's labels shrink together only this far, so all its rows stay one
// size; a label longer than that wraps instead.
constexpr double EVEN = 0.85;
constexpr double PITCH = 28;  // from one line of a row to the next, times s
// Lines a control's label or a choice may take; past them it is cut and shown
// whole in the help. Information rows and button values take all they need.
constexpr std::size_t CONTROL_LINES = 2;
constexpr double HELP_PART = 5.0;  // seconds a longer help shows each part of its lines
constexpr double HELP_PITCH = 24;  // from one help line to the next, times s

// The text in lines of at most `room`: at spaces where it can, inside a
// word too long for a line of its own.
std::vector<std::string> wrap_whole(Gfx& gfx, double size, const std::string& text, double room) {
    std::vector<std::string> out;
    // A text that fits keeps its spacing, which wrapping would collapse.
    if (text.find('\n') == std::string::npos && gfx.text_width(1, size, text) <= room) {
        if (!text.empty()) out.push_back(text);
        return out;
    }
    for (std::string line : gfx.wrap_text(1, size, text, room)) {
        while (line.size() > 1 && gfx.text_width(1, size, line) > room) {
            std::size_t n = 1;
            while (n < line.size() && gfx.text_width(1, size, line.substr(0, n + 1)) <= room) ++n;
            // A path breaks after a separator when there is one near the end.
            const std::size_t sep = line.find_last_of("/\\-_.", n - 1);
            if (sep != std::string::npos && sep + 1 >= n * 2 / 3 && sep + 1 < n) n = sep + 1;
            out.push_back(line.substr(0, n));
            line.erase(0, n);
        }
        out.push_back(std::move(line));
    }
    return out;
}

// A choice in the lines of its room: broken before its bracket where both
// halves fit ("View + Menu" over "(Select + Start)"), else at its spaces.
std::vector<std::string> choice_lines(Gfx& gfx, double size, const std::string& text, double room) {
    if (gfx.text_width(1, size, text) <= room) return {text};
    const std::size_t open = text.rfind(" (");
    if (open != std::string::npos && open > 0) {
        std::vector<std::string> two{text.substr(0, open), text.substr(open + 1)};
        if (gfx.text_width(1, size, two[0]) <= room && gfx.text_width(1, size, two[1]) <= room) return two;
    }
    return wrap_whole(gfx, size, text, room);
}

// The longest start of the text that, with "...", fits the width; the size stays.
std::string cut_to(Gfx& gfx, double size, const std::string& text, double w) {
    return gfx.text_width(1, size, text) <= w ? text : gfx.cut_text(1, size, text, w);
}

// At most `most` lines; the last one kept ends in "..." when some were left out.
bool keep_lines(Gfx& gfx, double size, std::vector<std::string>& lines, std::size_t most, double room) {
    if (lines.size() <= most) return false;
    std::string last = lines[most - 1];
    for (std::size_t i = most; i < lines.size(); ++i) last += " " + lines[i];
    lines.resize(most);
    lines.back() = cut_to(gfx, size, last, room);
    return true;
}

// Draws one line of font 1; a line that was shortened says so in the text log.
double draw_line(Gfx& gfx, double size, double x, double y, const std::string& text, u32 colour, std::int32_t align,
                 bool cut) {
    const std::size_t logged = gfx.text_log ? gfx.text_log->size() : 0;
    const double w = gfx.draw_text(1, size, x, y, text, colour, align);
    if (cut && gfx.text_log && gfx.text_log->size() > logged) gfx.text_log->back().cut = true;
    return w;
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

// Where a row's parts go, from the page's left edge and the row's top;
// drawing, the pointer and the list's layout all read it. The value part
// gets the room it needs, the label what is left.
struct RowPlan {
    std::string value;
    double label_room = 0;  // from lx
    double rx = 0;          // the value part's right edge
    double value_room = 0;  // the value text's width at most
    SliderTrack track;      // its y from the row's top
    std::vector<std::string> label_lines, value_lines;
    bool label_cut = false, value_cut = false;
    double height = 0;
    std::string value_line() const { return value_lines.empty() ? std::string() : value_lines.front(); }
};

constexpr double LX = 8;  // the label's left edge, times s

// The least room in which the label, one_line wide on one line, takes two lines.
double two_line_room(Gfx& gfx, double size, const std::string& label, double one_line) {
    double room = one_line / 2;
    while (room < one_line && wrap_whole(gfx, size, label, room).size() > CONTROL_LINES) room += size / 2;
    return std::min(room, one_line);
}

// The label's room beside the value part, before the label is fitted.
void place_value(Gfx& gfx, const MenuItem& m, RowPlan& r, double w, double s) {
    const double gap = 16 * s;
    const double lx = LX * s;
    r.rx = w - 6 * s;
    switch (m.kind) {
    case ItemKind::toggle: {
        const double zone = 46 * s + 10 * s + gfx.text_width(1, gfx.text_size(1, SWITCH), "OFF");
        r.label_room = r.rx - zone - gap - lx;
        r.value_room = zone;
        break;
    }
    case ItemKind::slider: {
        const double knob = 8 * s, R = 40 * s;
        // The value's zone holds its widest text, so that a text kept at its
        // least size in a small window is not cut; the ends decide it, so the
        // track stays put while the value moves.
        const double size = gfx.text_size(1, VALUE);
        auto text = [&m](double v) { return m.format ? m.format(v) : format("%.2f", v); };
        const double widest = std::max({gfx.text_width(1, size, r.value), gfx.text_width(1, size, text(m.min)),
                                        gfx.text_width(1, size, text(m.max))});
        const double zone = std::max(70 * s, widest + knob + 10 * s);
        r.track = {r.rx - 0.3 * w - zone, R / 2 - 3 * s, 0.3 * w, 6 * s};
        r.label_room = r.track.x - knob - gap - lx;
        r.value_room = zone - knob - 10 * s;
        break;
    }
    case ItemKind::choice: {
        // Room for the widest choice, so that stepping through them moves
        // nothing; the label gives way down to its two lines, a long one
        // keeps half the row.
        const double choice = gfx.text_size(1, CHOICE), label = gfx.text_size(1, LABEL);
        double need = gfx.text_width(1, choice, r.value);
        for (const auto& c : m.choices) need = std::max(need, gfx.text_width(1, choice, c.second));
        const double arrows = 30 * s + gfx.text_width(1, choice, "<");
        const double avail = r.rx - lx - gap - arrows;
        const double one_line = gfx.text_width(1, label, m.label);
        double label_least = one_line;
        if (need > avail - one_line) label_least = two_line_room(gfx, label, m.label, one_line);
        r.value_room = std::min(need, std::max(avail - label_least, 0.5 * avail));
        r.label_room = avail - r.value_room;
        break;
    }
    default: {
        const double mark = m.opens_page ? 24 * s : 0;
        const double avail = r.rx - mark - lx;
        if (r.value.empty()) {
            r.label_room = avail;
        } else {
            // A long label keeps 40 % of the row, the value wraps in the rest.
            const double label_need = gfx.text_width(1, gfx.text_size(1, LABEL), m.label);
            const double need = gfx.text_width(1, gfx.text_size(1, VALUE), r.value);
            r.value_room = std::min(need, std::max(avail - gap - label_need, 0.6 * (avail - gap)));
            r.label_room = avail - gap - r.value_room;
        }
        break;
    }
    }
    r.label_room = std::max(r.label_room, 0.0);
    r.value_room = std::max(r.value_room, 0.0);
}

// One size for every label of the page: the largest down to EVEN at which
// each control's label fits its line; labels that need less than EVEN wrap.
double page_label_size(Gfx& gfx, const Page& p, const std::vector<RowPlan>& plans, const std::vector<double>& offsets,
                       double s) {
    const double full = gfx.text_size(1, LABEL), least = gfx.text_size(1, EVEN * LABEL);
    std::vector<std::size_t> tight;
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        const MenuItem& m = p.items[i];
        if (offsets[i] < 0 || m.kind == ItemKind::section || m.kind == ItemKind::info) continue;
        const double room = plans[i].label_room;
        if (gfx.text_width(1, full, m.label) > room && gfx.text_width(1, least, m.label) <= room) tight.push_back(i);
    }
    double size = full;
    auto fits = [&](double at) {
        for (std::size_t i : tight)
            if (gfx.text_width(1, at, p.items[i].label) > plans[i].label_room) return false;
        return true;
    };
    while (size - 1 >= least && !fits(size)) size -= 1;
    return fits(size) ? size : least;
}

void fit_row(Gfx& gfx, const MenuItem& m, RowPlan& r, double label_size, double s) {
    const bool info = m.kind == ItemKind::info;
    r.label_lines = wrap_whole(gfx, label_size, m.label, r.label_room);
    if (!info) r.label_cut = keep_lines(gfx, label_size, r.label_lines, CONTROL_LINES, r.label_room);
    if (!r.value.empty()) {
        if (m.kind == ItemKind::button || info) {
            r.value_lines = wrap_whole(gfx, gfx.text_size(1, VALUE), r.value, r.value_room);
        } else if (m.kind == ItemKind::choice) {
            const double size = gfx.text_size(1, CHOICE);
            r.value_lines = choice_lines(gfx, size, r.value, r.value_room);
            r.value_cut = keep_lines(gfx, size, r.value_lines, CONTROL_LINES, r.value_room);
        } else {
            const double size = m.kind == ItemKind::toggle ? gfx.text_size(1, SWITCH) : gfx.text_size(1, VALUE);
            std::vector<std::string> one{m.kind == ItemKind::toggle ? r.value
                                                                    : cut_to(gfx, size, r.value, r.value_room)};
            r.value_cut = one.front() != r.value;
            r.value_lines = std::move(one);
        }
    }
    const std::size_t n = std::max<std::size_t>({1, r.label_lines.size(), r.value_lines.size()});
    r.height = 40 * s + double(n - 1) * PITCH * s;
}

SDL_FRect frect(double x, double y, double w, double h) { return SDL_FRect{float(x), float(y), float(w), float(h)}; }

// The plan of a page in a band from y, w wide and h high: where the list
// goes, each visible row's offset in it and how its texts are laid out;
// both easing and drawing read it.
struct ListPlan {
    std::vector<std::string> subtitle;
    bool subtitle_cut = false;
    double top = 0;       // below the title, subtitle and rule
    double L = 0, H = 0;  // the list band
    double help_top = 0;
    double mark = 0;              // the strips of the scroll marks
    std::vector<double> offsets;  // -1 for a hidden row
    std::vector<RowPlan> rows;
    double label_size = 0;
    double total = 0;
    bool sel_in = false;
    double o = 0;    // the selected row's offset
    double o_h = 0;  // and its height
    std::size_t help_lines = 2;
};

constexpr std::size_t SUBTITLE_LINES = 2;

// A row as its plan reads it, the getters' answers included.
struct PlanRow {
    ItemKind kind = ItemKind::button;
    bool shown = false, opens_page = false;
    std::string label, value;
    std::vector<std::pair<std::string, std::string>> choices;
    bool operator==(const PlanRow&) const = default;
};

// Everything a page's plan is made from: the same key makes the same plan.
struct PlanKey {
    const Gfx* gfx = nullptr;
    double scale = 0;
    std::array<std::size_t, 2> fonts{};
    double y = 0, w = 0, h = 0;
    bool tall = false;  // the window: a tall narrow one keeps the help under the rows
    std::int32_t selected = 0;
    std::string subtitle;
    std::vector<PlanRow> rows;
    bool operator==(const PlanKey&) const = default;
};

// Reads the key of a page in a band into `key`, reusing its buffers; each
// row's getters run once, as for a plan.
void read_key(const Gfx& gfx, const Page& p, double y, double w, double h, PlanKey& key) {
    key.gfx = &gfx;
    key.scale = gfx.scale;
    key.fonts = {gfx.font_data[0].size(), gfx.font_data[1].size()};
    key.y = y;
    key.w = w;
    key.h = h;
    key.tall = gfx.tall();
    key.selected = p.selected;
    key.subtitle = p.subtitle;
    key.rows.resize(p.items.size());
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        const MenuItem& m = p.items[i];
        PlanRow& r = key.rows[i];
        r.kind = m.kind;
        r.shown = !m.visible || m.visible();
        r.opens_page = m.opens_page;
        r.label = m.label;
        r.choices = m.choices;
        if (r.shown && m.kind != ItemKind::section)
            r.value = row_value(m);
        else
            r.value.clear();
    }
}

// Whether a shown row's help takes more than two lines of the page's width.
bool long_help(Gfx& gfx, const Page& p, const PlanKey& key, double w) {
    const double size = gfx.text_size(1, HELP);
    for (std::size_t i = 0; i < p.items.size(); ++i)
        if (key.rows[i].shown && !p.items[i].help.empty() && gfx.text_width(1, size, p.items[i].help) > w &&
            wrap_whole(gfx, size, p.items[i].help, w).size() > 2)
            return true;
    return false;
}

ListPlan plan_list(Gfx& gfx, const Page& p, const PlanKey& key) {
    const double s = gfx.scale, y = key.y, w = key.w, h = key.h;
    ListPlan lp;
    if (!p.subtitle.empty()) {
        lp.subtitle = wrap_whole(gfx, gfx.text_size(1, 22), p.subtitle, w);
        lp.subtitle_cut = keep_lines(gfx, gfx.text_size(1, 22), lp.subtitle, SUBTITLE_LINES, w);
    }
    lp.top = y + 22 * s + 10 * s + 26 * s * double(lp.subtitle.size());
    lp.offsets.assign(p.items.size(), -1.0);
    lp.rows.resize(p.items.size());
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        const MenuItem& m = p.items[i];
        if (!key.rows[i].shown) continue;
        lp.offsets[i] = 0;
        if (m.kind == ItemKind::section) continue;
        lp.rows[i].value = key.rows[i].value;
        place_value(gfx, m, lp.rows[i], w, s);
    }
    lp.label_size = page_label_size(gfx, p, lp.rows, lp.offsets, s);
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        if (lp.offsets[i] < 0) continue;
        const MenuItem& m = p.items[i];
        RowPlan& r = lp.rows[i];
        if (m.kind == ItemKind::section)  // a header the least size makes larger keeps its gap below
            r.height = 30 * s + (i != 0 ? 8 * s : 0) + std::max(0.0, gfx.text_size(0, 11) - 11 * s);
        else
            fit_row(gfx, m, r, lp.label_size, s);
        lp.offsets[i] = lp.total;
        lp.total += r.height;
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
    // A list that leaves a line of its band unused gives it to a help that
    // needs more than two lines.
    if (lp.total + HELP_PITCH * s <= lp.H + 0.5 && long_help(gfx, p, key, w)) {
        lp.help_lines = 3;
        lp.help_top -= HELP_PITCH * s;
        lp.H -= HELP_PITCH * s;
    }
    // A tall narrow window has height to spare under rows that all fit: the
    // help follows the last row rather than leaving the room between them empty.
    if (key.tall && lp.total <= lp.H + 0.5) {
        lp.help_top -= lp.H - lp.total;
        lp.H = lp.total;
    }
    lp.H = std::max(lp.H, 0.0);
    lp.sel_in = p.selected >= 0 && std::size_t(p.selected) < p.items.size();
    if (lp.sel_in && lp.offsets[std::size_t(p.selected)] >= 0) {
        lp.o = lp.offsets[std::size_t(p.selected)];
        lp.o_h = lp.rows[std::size_t(p.selected)].height;
    } else {
        lp.o_h = 40 * s;
    }
    return lp;
}

// The scroll that keeps the selected row in view, at a row's top.
double wanted_scroll(const ListPlan& lp, double scroll, double s) {
    const double R = 40 * s;
    double g = scroll;
    if (lp.o - g < R) g = lp.o - R;
    if (lp.o + lp.o_h - g > lp.H - 0.5 * R) g = std::min(lp.o + lp.o_h + 0.5 * R - lp.H, lp.o);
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

void draw_title(Gfx& gfx, const Page& p, const ListPlan& lp, const RowPaint& k, double x0, double y, double w,
                PageLayout& out) {
    const double s = k.s;
    out.title = gfx.fit_text(0, 22 * s, w, p.title, 2 * s);
    gfx.draw_fitted(0, 22 * s, x0, y, out.title, with_alpha(k.T.accent, k.a), 0, 2 * s);
    const double yy = y + 22 * s + 10 * s;
    for (std::size_t n = 0; n < lp.subtitle.size(); ++n)
        draw_line(gfx, gfx.text_size(1, 22), x0, yy + 26 * s * double(n), lp.subtitle[n], with_alpha(k.T.text_dim, k.a),
                  0, lp.subtitle_cut && n + 1 == lp.subtitle.size());
    const double rule = yy + 26 * s * double(lp.subtitle.size()) + 4 * s;
    gfx.fill_gradient_h(x0, rule, w, 2 * s, with_alpha(k.T.accent, 0.8 * k.a), with_alpha(k.T.accent, 0));
    out.head = frect(x0, y, w, rule + 2 * s - y);
}

void draw_highlight(Gfx& gfx, const RowPaint& k, double x0, double hy, double w, double rh, double t) {
    const double s = k.s;
    gfx.draw_glow(x0 - 10 * s, hy + 2 * s, w + 20 * s, rh - 4 * s, k.T.accent, 0.75 + 0.25 * std::sin(4 * t));
    gfx.fill_round_rect(x0 - 10 * s, hy + 2 * s, w + 20 * s, rh - 4 * s, 6 * s, with_alpha(k.T.accent, 0.92 * k.a));
    gfx.fill_rect(x0 - 10 * s, hy + 2 * s, 5 * s, rh - 4 * s, with_alpha(k.T.accent2, k.a));
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
    return out;
}

// A row's value part right of its label, from x0 on a row whose top is ry.
void draw_value(Gfx& gfx, const MenuItem& m, const RowPaint& k, const RowPlan& rp, double x0, double ry, bool sel,
                u32 vc_theme, u32 vc) {
    const Theme& T = k.T;
    const double s = k.s, R = 40 * s, rx = x0 + rp.rx;
    switch (m.kind) {
    case ItemKind::toggle: {
        const bool v = m.get_bool && m.get_bool();
        const double px = rx - 46 * s, py = ry + (R - 22 * s) / 2;
        gfx.fill_round_rect(px, py, 46 * s, 22 * s, 11 * s, v ? vc_theme : with_alpha(T.text_dim, 0.5));
        if (v)
            gfx.fill_circle(rx - 11 * s, py + 11 * s, 8 * s, sel ? T.accent : T.highlight_text);
        else
            gfx.fill_circle(px + 11 * s, py + 11 * s, 8 * s, T.text);
        gfx.draw_text(1, gfx.text_size(1, SWITCH), rx - 46 * s - 10 * s, ry + (R - gfx.text_size(1, SWITCH)) / 2 - 1,
                      rp.value, vc, 2);
        break;
    }
    case ItemKind::choice: {
        // The arrows stand on the first line, outside the widest.
        const double size = gfx.text_size(1, CHOICE), ty = ry + (R - size) / 2 - 1;
        double tw = 0;
        for (std::size_t n = 0; n < rp.value_lines.size(); ++n)
            tw = std::max(tw, draw_line(gfx, size, rx - 18 * s, ty + PITCH * s * double(n), rp.value_lines[n], vc, 2,
                                        rp.value_cut && n + 1 == rp.value_lines.size()));
        if (sel) {
            gfx.draw_text(1, size, rx, ty, ">", vc, 2);
            gfx.draw_text(1, size, rx - 30 * s - tw, ty, "<", vc, 2);
        }
        break;
    }
    case ItemKind::slider: {
        const double v = m.get_value ? m.get_value() : 0.0;
        const double f = clamp((v - m.min) / (m.max - m.min), 0, 1);
        const SliderTrack tr{x0 + rp.track.x, ry + rp.track.y, rp.track.w, rp.track.h};
        gfx.fill_round_rect(tr.x, tr.y, tr.w, tr.h, 3 * s, with_alpha(sel ? T.highlight_text : T.text_dim, 0.35));
        gfx.fill_round_rect(tr.x, tr.y, f * tr.w, tr.h, 3 * s, vc_theme);
        gfx.fill_circle(tr.x + f * tr.w, tr.y + tr.h / 2, 8 * s, sel ? T.highlight_text : T.text);
        draw_line(gfx, gfx.text_size(1, VALUE), rx, ry + (R - gfx.text_size(1, VALUE)) / 2 - 1, rp.value_line(), vc, 2,
                  rp.value_cut);
        break;
    }
    default: {
        double vx = rx;
        if (m.opens_page) {
            gfx.draw_text(1, gfx.text_size(1, 26), rx, ry + (R - gfx.text_size(1, 26)) / 2 - 2, ">", vc, 2);
            vx -= 24 * s;
        }
        const u32 c = (m.kind == ItemKind::info && !sel) ? with_alpha(T.text_dim, k.a) : vc;
        for (std::size_t n = 0; n < rp.value_lines.size(); ++n)
            gfx.draw_text(1, gfx.text_size(1, VALUE), vx,
                          ry + (R - gfx.text_size(1, VALUE)) / 2 - 1 + PITCH * s * double(n), rp.value_lines[n], c, 2);
        break;
    }
    }
}

// One selectable row: its label and value, and the rectangle the pointer hits.
DrawnRow draw_row(Gfx& gfx, const MenuItem& m, std::size_t i, bool sel, const RowPaint& k, const RowPlan& rp,
                  double label_size, double x0, double w, double ry, PageLayout& out) {
    const Theme& T = k.T;
    const double s = k.s, R = 40 * s, a = k.a;
    const bool on = row_enabled(m);
    u32 label_c = sel ? T.highlight_text : m.error ? T.error : on ? T.text : T.text_dim;
    // Dimmed, yet still read against the backdrop.
    label_c = with_alpha(label_c, on ? a : 0.8 * a);
    const u32 vc_theme = sel ? T.highlight_text : T.accent;
    const u32 vc = with_alpha(vc_theme, on ? a : 0.7 * a);
    SliderTrack track = rp.track;
    track.x += x0;
    track.y += ry;
    out.hits.push_back({x0 - 10 * s, ry, w + 20 * s, rp.height, std::int32_t(i), track});
    DrawnRow d{std::int32_t(i), frect(x0 - 10 * s, ry, w + 20 * s, rp.height),
               FittedText{label_size, joined(rp.label_lines), rp.label_cut},
               FittedText{m.kind == ItemKind::choice ? gfx.text_size(1, CHOICE) : gfx.text_size(1, VALUE),
                          joined(rp.value_lines), rp.value_cut}};
    // Lines of a smaller page size stay centred on the line of the full size.
    const double ly = ry + (R - gfx.text_size(1, LABEL)) / 2 - 2 * s + (gfx.text_size(1, LABEL) - label_size) / 2;
    for (std::size_t n = 0; n < rp.label_lines.size(); ++n)
        draw_line(gfx, label_size, x0 + LX * s, ly + PITCH * s * double(n), rp.label_lines[n], label_c, 0,
                  rp.label_cut && n + 1 == rp.label_lines.size());
    draw_value(gfx, m, k, rp, x0, ry, sel, vc_theme, vc);
    return d;
}

// Where a text may end a part of the help: after a sentence or a clause, or
// before a bracket.
std::vector<std::string> clauses(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const bool after = text[i + 1] == ' ' && std::string_view(".;:,!?").find(text[i]) != std::string_view::npos;
        const bool before = text[i] == ' ' && text[i + 1] == '(';
        if (!after && !before) continue;
        const std::size_t end = after ? i + 1 : i;
        if (end > from) out.push_back(text.substr(from, end - from));
        from = end;
    }
    if (from < text.size()) out.push_back(text.substr(from));
    return out;
}

// The text in parts of at most `per` lines of `room`, each ending at a
// clause's end; a clause longer than a part is cut between its lines.
std::vector<std::vector<std::string>> help_parts(Gfx& gfx, double size, const std::string& text, double room,
                                                 std::size_t per) {
    std::vector<std::vector<std::string>> parts;
    std::string open;
    auto close = [&] {
        std::vector<std::string> lines = wrap_whole(gfx, size, open, room);
        for (std::size_t i = 0; i < lines.size(); i += per)
            parts.emplace_back(lines.begin() + std::ptrdiff_t(i),
                               lines.begin() + std::ptrdiff_t(std::min(lines.size(), i + per)));
        open.clear();
    };
    for (const std::string& c : clauses(text)) {
        if (!open.empty() && wrap_whole(gfx, size, open + c, room).size() > per) close();
        open += open.empty() && c.front() == ' ' ? c.substr(1) : c;
    }
    if (!open.empty()) close();
    return parts;
}

// The selected row's help, after a text its row had to cut, shown whole; a
// help longer than its lines shows them a part at a time, each ending where
// a sentence or clause does, with its number ("1/3") at the right so that
// the user knows more follows.
void draw_help(Gfx& gfx, const Page& p, const RowPaint& k, double x0, double w, const ListPlan& lp,
               const RowPlan* selected) {
    const double help_top = lp.help_top;
    const double s = k.s;
    const MenuItem& m = p.items[std::size_t(p.selected)];
    std::string whole;
    if (selected) {
        if (selected->label_cut) whole = m.label;
        if (selected->value_cut) whole += (whole.empty() ? "" : ": ") + selected->value;
    }
    if (whole.empty() && m.help.empty()) return;
    const u32 dim = with_alpha(k.T.text_dim, k.a);
    const double hb = help_top + 8 * s;
    gfx.fill_rect(x0, hb - 6 * s, w, 1, with_alpha(k.T.panel_edge, k.a));
    const double size = gfx.text_size(1, HELP);
    const std::size_t per = lp.help_lines;
    auto wrap = [&](double room) {
        std::vector<std::vector<std::string>> parts;
        std::vector<std::string> lines = wrap_whole(gfx, size, whole, room);
        for (std::size_t i = 0; i < lines.size(); i += per)
            parts.emplace_back(lines.begin() + std::ptrdiff_t(i),
                               lines.begin() + std::ptrdiff_t(std::min(lines.size(), i + per)));
        std::vector<std::vector<std::string>> rest = help_parts(gfx, size, m.help, room, per);
        // The help's first part joins the cut text's last one where it has the room.
        if (!parts.empty() && !rest.empty() && parts.back().size() + rest.front().size() <= per) {
            parts.back().insert(parts.back().end(), rest.front().begin(), rest.front().end());
            rest.erase(rest.begin());
        }
        parts.insert(parts.end(), rest.begin(), rest.end());
        return parts;
    };
    std::vector<std::vector<std::string>> parts = wrap(w);
    double mark = 0;
    if (parts.size() > 1) {
        mark = gfx.text_width(1, size, "00/00") + 16 * s;
        parts = wrap(w - mark);
    }
    const double shown_for = p.help_row == p.selected ? p.help_time : 0.0;
    const std::size_t part = help_part(parts.size(), shown_for);
    if (parts.empty()) return;
    for (std::size_t n = 0; n < parts[part].size(); ++n)
        gfx.draw_text(1, size, x0, hb + HELP_PITCH * s * double(n), parts[part][n], dim, 0);
    if (mark > 0) gfx.draw_text(1, size, x0 + w, hb, format("%zu/%zu", part + 1, parts.size()), dim, 2);
}

}  // namespace

struct PageStack::PlanCache {
    PlanKey key, next;  // next: this request's key, read into the buffers of an older one
    ListPlan plan;
    bool made = false;
    // The plan a page's height is measured with, kept apart from the drawn one
    // so that measuring and drawing in one frame do not make each other's plan anew.
    std::shared_ptr<PlanCache> measure;
};

namespace {

// The top page's plan: the cached one while its key holds, else made anew.
const ListPlan& plan_of(std::shared_ptr<PageStack::PlanCache>& cache, Gfx& gfx, const Page& p, double y, double w,
                        double h) {
    if (!cache) cache = std::make_shared<PageStack::PlanCache>();
    PageStack::PlanCache& c = *cache;
    read_key(gfx, p, y, w, h, c.next);
    if (!c.made || c.next != c.key) {
        c.plan = plan_list(gfx, p, c.next);
        c.made = true;
        std::swap(c.key, c.next);
    }
    return c.plan;
}

}  // namespace

std::size_t help_part(std::size_t parts, double shown_for) {
    if (parts <= 1 || shown_for <= 0) return 0;
    // One part at a time, long enough to read, and round again.
    return std::size_t(shown_for / HELP_PART) % parts;
}

double PageStack::height_for_all(Gfx& gfx, double w) const {
    if (pages.empty()) return 0;
    const Page& p = *pages.back();
    if (p.items.empty()) return 0;
    if (!plan_cache_) plan_cache_ = std::make_shared<PlanCache>();
    // A band taller than any page: its rows all fit and the help follows them.
    const ListPlan& lp = plan_of(plan_cache_->measure, gfx, p, 0, w, 1e6);
    return lp.L + lp.total + 64 * gfx.scale + HELP_PITCH * gfx.scale * (double(lp.help_lines) - 2);
}

void PageStack::advance(Gfx& gfx, double y, double w, double h) {
    if (pages.empty()) return;
    Page& p = *pages.back();
    // A refresh only rewrites the page's texts, so it runs in place.
    if (p.refresh) p.refresh(p);
    if (p.items.empty()) return;
    const double scale = gfx.scale;
    const ListPlan& lp = plan_of(plan_cache_, gfx, p, y, w, h);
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

    const ListPlan& lp = plan_of(plan_cache_, gfx, p, y, w, h);
    draw_title(gfx, p, lp, k, x0, y, w, out);
    if (p.items.empty()) return out;

    const double L = lp.L, H = lp.H;
    out.list = frect(x0 - 20 * s, L, w + 40 * s, H);
    out.help = frect(x0, lp.help_top, w, 64 * s + HELP_PITCH * s * (double(lp.help_lines) - 2));

    SDL_Rect clip{int(x0 - 20 * s), int(L), int(w + 40 * s), int(H)};
    SDL_RenderSetClipRect(gfx.renderer, &clip);
    // A page not yet eased puts the bar on its row at once.
    draw_highlight(gfx, k, x0, p.highlight_y < 0 ? lp.o + L - p.scroll : p.highlight_y, w, lp.o_h, t);

    bool above = false, below = false;
    const RowPlan* selected_plan = nullptr;
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        if (lp.offsets[i] < 0) continue;
        const double ry = lp.offsets[i] + L - p.scroll;
        const MenuItem& m = p.items[i];
        const RowPlan& rp = lp.rows[i];
        // Only whole rows: a row the band cuts waits until the list brings it in
        // (one taller than the band shows from its top).
        if (ry < L - 0.5) {
            above = true;
            continue;
        }
        if (ry + rp.height > L + H + 0.5 && ry > L + 0.5) {
            below = true;
            continue;
        }
        if (m.kind == ItemKind::section) {
            const double sy = ry + (i == 0 ? 8 : 16) * s;
            const double size = gfx.text_size(0, 11);
            DrawnRow d{std::int32_t(i), frect(x0, ry, w, rp.height), gfx.fit_text(0, size, w, m.label, 1.5 * s), {}};
            gfx.draw_fitted(0, size, x0, sy, d.label, with_alpha(T.accent3, k.a), 0, 1.5 * s);
            out.rows.push_back(std::move(d));
            continue;
        }
        const bool sel = int(i) == p.selected;
        out.rows.push_back(draw_row(gfx, m, i, sel, k, rp, lp.label_size, x0, w, ry, out));
        if (sel) selected_plan = &rp;
    }
    SDL_RenderSetClipRect(gfx.renderer, nullptr);

    const u32 dim = with_alpha(T.text_dim, k.a);
    if (above) {
        out.up_mark = frect(x0, L - lp.mark, w, lp.mark);
        gfx.draw_text(1, gfx.text_size(1, 20), x0 + w / 2, L - lp.mark + s, "^", dim, 1);
    }
    if (below) {
        out.down_mark = frect(x0, L + H, w, lp.mark);
        gfx.draw_text(1, gfx.text_size(1, 20), x0 + w / 2, L + H + s, "v", dim, 1);
    }
    if (lp.sel_in) draw_help(gfx, p, k, x0, w, lp, selected_plan);
    return out;
}

FramePage frame_page(PageStack& stack) {
    FramePage fp;
    Page* p = stack.top();
    if (!p) return fp;
    fp.wide = p->wide;
    fp.advance = [&stack](Gfx& g, const SDL_FRect& r) { stack.advance(g, r.y, r.w, r.h); };
    fp.draw = [&stack](Gfx& g, const Theme& T, const SDL_FRect& r, double t) {
        return stack.draw(g, T, r.x, r.y, r.w, r.h, t);
    };
    fp.height_for_all = [&stack](Gfx& g, double w) { return stack.height_for_all(g, w); };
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
