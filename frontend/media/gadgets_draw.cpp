// Drawing of the gadget panels over the game picture.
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
        gfx.draw_text(1, 14 * g, cx + 12 * g, py + 63 * g, buttons[b].first, on ? T.highlight_text : T.text, 1);
    }
}

}  // namespace

void Gadgets::draw(Gfx& gfx, const Theme& T, const GadgetContext& ctx, int selected) const {
    if (!enabled && selected < 0) return;
    const bool whole = ctx.area.w <= 0 || ctx.area.h <= 0;
    const double ax = whole ? 0 : ctx.area.x, ay = whole ? 0 : ctx.area.y;
    const double aw = whole ? gfx.width : ctx.area.w, ah = whole ? gfx.height : ctx.area.h, s = gfx.scale;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Gadget& gd = list[i];
        const bool is_selected = int(i) == selected;
        if (!gd.on && !is_selected) continue;
        std::string value;
        if (!gadget_value(gd, ctx, value) && !is_selected) continue;
        const double g = s * gd.scale, height = (gd.id == "input" ? 118 : 66) * g;
        // Inside the picture where it has room: a panel near its right or bottom edge
        // does not hang over into the border.
        const double px = std::max(ax, std::min(ax + aw * gd.x, ax + aw - 200 * g));
        const double py = std::max(ay, std::min(ay + ah * gd.y, ay + ah - height));
        gfx.fill_round_rect(px, py, 200 * g, height, 8 * g, with_alpha(T.panel, 0.82));
        gfx.fill_rect(px, py + 8 * g, 3 * g, height - 16 * g, T.accent);
        if (is_selected) gfx.stroke_rect(px - 2, py - 2, 200 * g + 4, height + 4, T.accent2, 2);
        gfx.draw_text(0, 9 * g, px + 14 * g, py + 10 * g, gd.title, T.accent, 0, 1.0);
        if (gd.id == "input") {
            if (ctx.game_inputs && ctx.actions) draw_input_display(gfx, T, ctx, px, py, g);
        } else {
            gfx.draw_text_fit(1, 30 * g, px + 14 * g, py + 24 * g, 200 * g - 24 * g, value, T.text, 0);
        }
    }
}

}  // namespace lv
