// The chrome around the pages: the title block, the footer's hints, the key
// capture and the dialog.
#include <algorithm>
#include <cctype>

#include "frontend/media/compose.h"
#include "frontend/media/compose_parts.h"

namespace lv {

using namespace compose_parts;

namespace {

using Hints = std::vector<std::pair<std::string, std::string>>;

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

// The word beside the badge, left out where the badge's name says it already ("EXTRA EDITION").
std::string head_beside(const std::string& badge) {
    const std::string word = "EDITION";
    const bool said = badge.size() >= word.size() && badge.compare(badge.size() - word.size(), word.size(), word) == 0;
    return said ? std::string() : std::string(edition_head);
}

// The edition's header in lines: the first beside the badge (bw wide), the
// others under it across the block's width w.
std::vector<std::string> header_lines(Gfx& gfx, double size, const std::string& head, const std::string& description,
                                      double bw, double w) {
    const double s = gfx.scale;
    const double first_room = w - bw - 14 * s - gfx.text_width(1, size, head);
    // One that is too long beside the badge but fits under it goes there whole
    // rather than broken mid-phrase.
    const double whole = gfx.text_width(1, size, description);
    if (whole > first_room && whole <= w) return {"", description};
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
            b.need = std::max(b.need, int(header_lines(gfx, size, head_beside(upper(name)), description,
                                                       badge_width(gfx, upper(name)), w)
                                              .size()));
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
    const std::string head = head_beside(upper(f.edition_short_name));
    std::vector<std::string> lines = header_lines(gfx, size, head, f.edition_description, bw, w);
    while (int(lines.size()) > std::max(most, 1)) {
        std::string& before = lines[lines.size() - 2];
        before += (before.empty() ? "" : " ") + lines.back();
        lines.pop_back();
    }
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (n == 0)
            gfx.draw_text_fit(1, size, x + bw + 14 * s, yy + 2 * s, w - bw - 14 * s, head + lines[0], c, 0);
        else
            gfx.draw_text_fit(1, size, x, yy + 10 * s + 26 * s * double(n), w, lines[n], c, 0);
    }
    return int(lines.size());
}

}  // namespace

double compose_parts::menu_top(Gfx& gfx, const FrameView& f) {
    const double H = gfx.height, s = gfx.scale;
    double top = 0.07 * H + (f.multi_edition ? 158 : 120) * s;
    if (f.multi_edition) {
        const TitleBlock b = title_block(gfx, f, block_title(f), 0.42 * gfx.width);
        top += 26 * s * std::max(0, b.need - b.room);
        // The maker line keeps its gap above the page with the header's lines under a smaller title.
        top += std::max(0.0, b.fs - 46 * s + 26 * s * (b.need - 1 - std::max(0, b.need - b.room)));
    }
    return top;
}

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
        // Every edition's maker line where the longest header puts it.
        yy += 8 * s + 30 * s + 26 * s * (std::max(lines, block.need) - 1);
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
    // The title is never cut: where the least text size makes it wider than
    // the box leaves it, the box takes its width, within the window.
    const double ts = gfx.text_size(0, 16), tw = gfx.text_width(0, ts, d.title, 1.5 * s);
    const double dw = std::min(std::max(std::min(620 * s, 0.8 * W), tw + 60 * s), W);
    const auto lines = gfx.wrap_text(1, 24 * s, d.text, dw - 60 * s);
    const double n = double(lines.size());
    const double dh = (28 * n + 120) * s + 50 * s, dx = (W - dw) / 2, dy = (H - dh) / 2;
    gfx.fill_round_rect(dx, dy, dw, dh, 12 * s, with_alpha(T.panel, 0.98));
    gfx.fill_rect(dx, dy, dw, 4 * s, T.accent);
    // Its right margin as its left, narrower only where the window is.
    gfx.draw_text(0, ts, dx + std::max(0.0, std::min(30 * s, (dw - tw) / 2)), dy + 26 * s, d.title, T.accent, 0,
                  1.5 * s);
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

}  // namespace lv
