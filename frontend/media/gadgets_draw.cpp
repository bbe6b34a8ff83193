// Placing and drawing of the gadget panels over the game picture.
#include <algorithm>

#include "frontend/files.h"
#include "frontend/gadgets.h"
#include "frontend/media/gfx.h"

namespace lv {

namespace {

void draw_input_display(Gfx& gfx, const Theme& T, const GadgetContext& ctx, double px, double py, double g) {
    const auto& bytes = *ctx.game_inputs;
    const auto& actions = *ctx.actions;
    int up = 0, down = 0, left = 0, right = 0;
    std::vector<std::pair<std::string, bool>> buttons;
    for (std::size_t j = 0; j < actions.size() && j < bytes.size(); ++j) {
        const InputAction& a = actions[j];
        if (a.player != 0) continue;
        const bool pressed = bytes[j] != 0;
        switch (a.kind) {
        case InputKind::up: up = pressed; break;
        case InputKind::down: down = pressed; break;
        case InputKind::left: left = pressed; break;
        case InputKind::right: right = pressed; break;
        case InputKind::button:
            buttons.emplace_back(!a.key_hint.empty() ? a.key_hint : a.label.substr(0, 1), pressed);
            break;
        default: break;
        }
    }
    const double r = 26 * g;
    gfx.fill_circle(px + 44 * g, py + 72 * g, r, with_alpha(T.background2, 0.9));
    const bool any = up || down || left || right;
    gfx.fill_circle(px + 44 * g + (right - left) * r * 0.55, py + 72 * g + (down - up) * r * 0.55, r * 0.42,
                    any ? T.accent : T.text_dim);
    for (std::size_t b = 0; b < buttons.size(); ++b) {
        const double cx = px + 92 * g + 30 * g * double(b);
        const bool on = buttons[b].second;
        gfx.fill_circle(cx + 12 * g, py + 72 * g, 12 * g, on ? T.accent2 : with_alpha(T.text_dim, 0.6));
        gfx.draw_text(1, gfx.text_size(1, 14, g), cx + 12 * g, py + 63 * g, buttons[b].first,
                      on ? T.highlight_text : T.text, 1);
    }
}

// Panel sizes at size factor 1.
constexpr double panel_width = 200, value_height = 66, input_height = 118;

struct Box {
    double x, y, w, h;
};

bool meet(const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool within(const Box& b, const Box& area) {
    constexpr double e = 1e-6;
    return b.x >= area.x - e && b.y >= area.y - e && b.x + b.w <= area.x + area.w + e &&
           b.y + b.h <= area.y + area.h + e;
}

bool clear_of(const Box& b, const Box& area, const std::vector<Box>& placed) {
    if (!within(b, area)) return false;
    for (const Box& p : placed)
        if (meet(b, p)) return false;
    return true;
}

// Leaves b where it is when it is inside the picture and clear of the placed
// boxes, else moves it to the nearest such spot whose edges stand a gap from
// a placed box or on the picture's edges; of spots as near, one straight
// above or below comes first (down before up), so a panel of a column slides
// along its edge of the picture. False when there is none (b then stays).
bool clear_spot(Box& b, const Box& area, const std::vector<Box>& placed, double gap) {
    if (clear_of(b, area, placed)) return true;
    std::vector<double> xs{b.x}, ys{b.y};
    for (const Box& p : placed) {
        ys.push_back(p.y + p.h + gap);
        ys.push_back(p.y - b.h - gap);
        xs.push_back(p.x + p.w + gap);
        xs.push_back(p.x - b.w - gap);
    }
    xs.insert(xs.end(), {area.x, area.x + area.w - b.w});
    ys.insert(ys.end(), {area.y, area.y + area.h - b.h});
    bool found = false;
    Box best = b;
    double least = 0;
    for (double x : xs)
        for (double y : ys) {
            const Box c{x, y, b.w, b.h};
            const double d = (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y);
            if ((found && d >= least) || !clear_of(c, area, placed)) continue;
            best = c;
            least = d;
            found = true;
        }
    b = best;
    return found;
}

}  // namespace

std::vector<PlacedGadget> Gadgets::place(const GadgetContext& ctx, double width, double height, double s,
                                         int selected) const {
    std::vector<PlacedGadget> out;
    if (!enabled && selected < 0) return out;
    const bool whole = ctx.area.w <= 0 || ctx.area.h <= 0;
    const Box area = whole ? Box{0, 0, width, height} : Box{ctx.area.x, ctx.area.y, ctx.area.w, ctx.area.h};
    // The panels play shows come first and one shown only while it is arranged
    // last, so the others stand where play shows them.
    std::vector<std::size_t> order;
    std::size_t arranged_only = list.size();
    std::vector<std::string> values(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Gadget& gd = list[i];
        const bool is_selected = int(i) == selected;
        if (!gd.on && !is_selected) continue;
        const bool reads = gadget_value(gd, ctx, values[i]);
        if (!reads && !is_selected) continue;
        if (gd.on && reads)
            order.push_back(i);
        else
            arranged_only = i;
    }
    if (arranged_only < list.size()) order.push_back(arranged_only);
    const double gap = std::max(4.0, 4 * s);
    std::vector<Box> boxes;
    // A picture without room for every panel at its size shrinks them all alike, a tenth at a time.
    for (double k = 1;; k *= 0.9) {
        boxes.clear();
        out.clear();
        bool fits = true;
        for (std::size_t i : order) {
            const Gadget& gd = list[i];
            const double g = s * gd.scale * k;
            Box b{0, 0, panel_width * g, (gd.id == "input" ? input_height : value_height) * g};
            // Inside the picture where it has room: a panel near its right or bottom edge
            // does not hang over into the border.
            b.x = std::max(area.x, std::min(area.x + area.w * gd.x, area.x + area.w - b.w));
            b.y = std::max(area.y, std::min(area.y + area.h * gd.y, area.y + area.h - b.h));
            fits = clear_spot(b, area, boxes, gap) && fits;
            boxes.push_back(b);
            out.push_back({i, b.x, b.y, b.w, b.h, g, values[i]});
        }
        if (fits || k < 0.2) break;
    }
    std::sort(out.begin(), out.end(), [](const PlacedGadget& a, const PlacedGadget& b) { return a.index < b.index; });
    return out;
}

std::vector<PlacedGadget> Gadgets::draw(Gfx& gfx, const Theme& T, const GadgetContext& ctx, int selected) const {
    std::vector<PlacedGadget> placed = place(ctx, gfx.width, gfx.height, gfx.scale, selected);
    for (const PlacedGadget& p : placed) {
        const Gadget& gd = list[p.index];
        const double g = p.g, px = p.x, py = p.y, height = p.h;
        gfx.fill_round_rect(px, py, p.w, height, 8 * g, with_alpha(T.panel, 0.82));
        gfx.fill_rect(px, py + 8 * g, 3 * g, height - 16 * g, T.accent);
        if (int(p.index) == selected) gfx.stroke_rect(px - 2, py - 2, p.w + 4, height + 4, T.accent2, 2);
        // A small panel cuts its title rather than let it run out of the panel.
        gfx.draw_text_fit(0, gfx.text_size(0, 9, g), px + 14 * g, py + 10 * g, p.w - 20 * g, gd.title, T.accent, 0,
                          1.0);
        if (gd.id == "input") {
            if (ctx.game_inputs && ctx.actions) draw_input_display(gfx, T, ctx, px, py, g);
        } else {
            gfx.draw_text_fit(1, gfx.text_size(1, 30, g), px + 14 * g, py + 24 * g, p.w - 24 * g, p.value, T.text, 0);
        }
    }
    return placed;
}

}  // namespace lv
