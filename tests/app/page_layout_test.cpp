// Every page of the real program laid out in one process at the window's
// first size on a 1280 x 800 screen (984 x 708), at 1280 x 800, at 640 x 480,
// in a narrow portrait window (500 x 900), at 1920 x 1080 and at the
// program's least size (640 x 400): no capital under 7 px nor a text under
// 3:1 against what lies under it, no toast over the page, no text over
// another or out of the window, whole
// rows inside the list, the scroll marks in their own strips, a cut text
// whole in the help of its row; each window is written to PAGE_SHOTS_DIR
// for a person to look at.
#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "host/process.h"
#include "frontend/frontend.h"
#include "frontend/pages/pages.h"
#include "tests/common/contrast.h"
#include "tests/common/real_program.h"

namespace fs = std::filesystem;

namespace {

struct Window {
    int w, h;
};
void PrintTo(const Window& w, std::ostream* os) { *os << w.w << "x" << w.h; }

struct Opener {
    const char* name;
    bool paused;
    std::function<void(lv::Frontend&)> open;
};

bool inside(const SDL_FRect& outer, double x, double y, double w, double h, double slack = 0.5) {
    return x >= outer.x - slack && y >= outer.y - slack && x + w <= outer.x + outer.w + slack &&
           y + h <= outer.y + outer.h + slack;
}

SDL_FRect box(const lv::DrawnText& t) {
    // Line boxes of neighbours may touch: a pixel of slack on each side.
    return SDL_FRect{float(t.x + 1), float(t.y + 1), float(t.w - 2), float(t.size - 2)};
}

// The height of the capital "H" from the font's outline at the pixel size a
// text of this size is drawn at.
double capital_height(const lv::Gfx& g, std::int32_t font, double size) {
    const std::vector<std::uint8_t>& data = g.font_data[font == 0 ? 0 : 1];
    stbtt_fontinfo info{};
    if (!stbtt_InitFont(&info, data.data(), 0)) return 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, ascent = 0, descent = 0, gap = 0;
    stbtt_GetCodepointBox(&info, 'H', &x0, &y0, &x1, &y1);
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    return lv::text_px(size) * double(y1) / double(ascent - descent);
}

// A text's colour (bytes R, G, B, A) laid over a pixel (0xAARRGGBB) where its glyphs cover it whole.
std::uint32_t over(lv::u32 text, std::uint32_t under) {
    const double a = double(text >> 24) / 255.0;
    std::uint32_t out = 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
        const double t = double((text >> (8 * k)) & 0xFF), u = double((under >> (16 - 8 * k)) & 0xFF);
        out |= std::uint32_t(std::lround(t * a + u * (1 - a))) << (16 - 8 * k);
    }
    return out;
}

// The contrast of a text against what lies under its line box (drawn without
// the texts): the one that 90 % of the box's pixels reach, so that a star or a
// grid line of the backdrop does not decide it.
double text_contrast(const lv::DrawnText& t, const std::vector<std::uint32_t>& under, int w, int h) {
    double x0 = t.x, y0 = t.y, x1 = t.x + t.w, y1 = t.y + t.size;
    if (t.clipped) {
        x0 = std::max(x0, double(t.clip.x));
        y0 = std::max(y0, double(t.clip.y));
        x1 = std::min(x1, double(t.clip.x + t.clip.w));
        y1 = std::min(y1, double(t.clip.y + t.clip.h));
    }
    std::vector<double> seen;
    for (int y = std::max(0, int(y0)); y < std::min(h, int(std::ceil(y1))); ++y)
        for (int x = std::max(0, int(x0)); x < std::min(w, int(std::ceil(x1))); ++x) {
            const std::uint32_t u = under[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            seen.push_back(contrast::ratio(over(t.colour, u), u));
        }
    if (seen.empty()) return 21;
    std::sort(seen.begin(), seen.end());
    return seen[seen.size() / 10];
}

// The figures of one window over every page visited.
struct Figures {
    double least_cap = 1e9, least_contrast = 1e9;
    std::string least_cap_at, least_contrast_at;
    int toasts = 0, toasts_meeting = 0;
};

// Runs of spaces as one, as the help's wrapping leaves them.
std::string spaced(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    return out;
}

// The part a long help is on, as "2/3".
bool is_part_mark(const std::string& text) {
    const std::size_t slash = text.find('/');
    return slash != std::string::npos && slash > 0 && slash + 1 < text.size() &&
           text.find_first_not_of("0123456789/") == std::string::npos;
}

class RealPages : public ::testing::TestWithParam<Window> {
protected:
    void SetUp() override {
        fe = real_program::start();
        ASSERT_TRUE(fe);
        // A window manager need not keep the minimum size the program asks for
        // (a tiling one, or a narrow portrait screen), so the pages meet sizes below it.
        SDL_SetWindowMinimumSize(fe->window, 1, 1);
        SDL_SetWindowSize(fe->window, GetParam().w, GetParam().h);
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(fe->renderer, &w, &h);
        ASSERT_EQ(w, GetParam().w);
        ASSERT_EQ(h, GetParam().h);
        // PAGE_SHOTS in the environment sends the pictures elsewhere, e.g. to compare two builds.
        const std::string shots = zkhost::env_or("PAGE_SHOTS");
        dir = (shots.empty() ? std::string(PAGE_SHOTS_DIR) : shots) + "/" + std::to_string(w) + "x" + std::to_string(h);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!fe) return;
        fe->shutdown();
        fe.reset();
    }

    void settle(int frames = 24) { real_program::settle(*fe, frames); }

    // One frame with its texts recorded.
    std::vector<lv::DrawnText> logged_frame(bool with_toasts = false) {
        if (!with_toasts) fe->toasts.clear();
        return real_program::logged_frame(*fe);
    }

    // The window as drawn, with its texts or without them.
    std::vector<std::uint32_t> frame_pixels(bool ink) {
        const int w = fe->gfx.width, h = fe->gfx.height;
        std::vector<std::uint32_t> buf(std::size_t(w) * std::size_t(h));
        fe->gfx.ink = ink;
        fe->shot_pending = true;
        fe->draw_frame();
        fe->shot_pending = false;
        fe->gfx.ink = true;
        EXPECT_EQ(SDL_RenderReadPixels(fe->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, buf.data(), w * 4), 0);
        return buf;
    }

    // Two toasts as they stand once they have slid in: a long error and a short note.
    void add_toasts() {
        fe->toasts.clear();  // one still fading in draws nothing yet
        lv::add_toast(fe->toasts, "Settings not saved: No space left on device", true, fe->ui_time - 1.0);
        lv::add_toast(fe->toasts, "Preset applied", false, fe->ui_time - 1.0);
    }

    // The smallest capital and the lowest contrast of the frame's texts, and
    // the toasts' boxes against the rows, the page's head and help and the preview.
    void measure(const std::string& page, const std::vector<lv::DrawnText>& log, bool paused) {
        const std::vector<std::uint32_t> under = frame_pixels(false);
        for (const lv::DrawnText& t : log) {
            const double cap = capital_height(fe->gfx, t.font, t.size);
            if (cap < figures.least_cap) {
                figures.least_cap = cap;
                figures.least_cap_at = page + ": \"" + t.text + "\"";
            }
            // A window below the program's least size shrinks the least text with it.
            if (fe->gfx.width >= lv::Gfx::least_width && fe->gfx.height >= lv::Gfx::least_height) {
                EXPECT_GE(cap, 7.0) << page << ": \"" << t.text << "\" at " << t.size;
            }
            const double c = text_contrast(t, under, fe->gfx.width, fe->gfx.height);
            EXPECT_GE(c, 3.0) << page << ": \"" << t.text << "\"";
            if (c < figures.least_contrast) {
                figures.least_contrast = c;
                figures.least_contrast_at = page + ": \"" + t.text + "\"";
            }
        }
        const lv::PageLayout& L = fe->pages.layout;
        std::vector<SDL_FRect> clear{L.head, L.help};
        for (const lv::DrawnRow& r : L.rows) clear.push_back(r.box);
        const lv::Page& p = *fe->pages.top();
        lv::FrameView v;
        v.video = &fe->video;
        v.display = &fe->display;
        const bool menus = fe->mode == lv::FrontendMode::main_menu;
        if (L.picture.w > 0) clear.push_back(L.picture);
        // A tall window sizes the picture by the page, which this view lacks: the drawn one is checked there.
        if (!tall() && ((menus && !p.wide) || (paused && !(p.wide && !p.draw_hook)))) {
            const SDL_Rect q = lv::preview_rect(fe->gfx, v);
            const float e = float(10 * fe->gfx.scale);
            clear.push_back(SDL_FRect{q.x - e, q.y - e, q.w + 2 * e, q.h + 2 * e});
        }
        for (const lv::DrawnText& t : log)
            if (t.text == "ATTRACT MODE PREVIEW")
                clear.push_back(SDL_FRect{float(t.x), float(t.y), float(t.w), float(t.size)});
        for (const SDL_FRect& b : L.toasts) {
            ++figures.toasts;
            bool meets = false;
            for (const SDL_FRect& k : clear) meets = meets || real_program::rects_meet(b, k);
            figures.toasts_meeting += meets;
            EXPECT_FALSE(meets) << page << ": a toast at " << b.x << "," << b.y << " " << b.w << "x" << b.h
                                << " meets the page";
        }
    }

    void shoot(const std::string& name) { real_program::shoot(*fe, dir + "/" + name + ".png"); }

    void check_texts(const std::string& page, const std::vector<lv::DrawnText>& log) {
        const SDL_FRect window{0, 0, float(fe->gfx.width), float(fe->gfx.height)};
        for (std::size_t i = 0; i < log.size(); ++i) {
            const lv::DrawnText& t = log[i];
            EXPECT_TRUE(inside(window, t.x, t.y, t.w, t.size)) << page << ": \"" << t.text << "\" leaves the window";
            if (t.clipped) {
                const SDL_FRect c{float(t.clip.x), float(t.clip.y), float(t.clip.w), float(t.clip.h)};
                EXPECT_TRUE(inside(c, t.x, t.y, t.w, t.size, 1.0))
                    << page << ": \"" << t.text << "\" is cut by the list";
            }
            for (std::size_t j = i + 1; j < log.size(); ++j) {
                if (log[j].text == t.text) continue;  // the title's shadow
                EXPECT_FALSE(real_program::rects_meet(box(t), box(log[j])))
                    << page << ": \"" << t.text << "\" meets \"" << log[j].text << "\"";
            }
        }
    }

    void check_layout(const std::string& page) {
        const lv::PageLayout& L = fe->pages.layout;
        const lv::Page& p = *fe->pages.top();
        if (p.items.empty()) return;
        ASSERT_FALSE(L.rows.empty()) << page;
        double last_bottom = -1e9;
        for (const lv::DrawnRow& r : L.rows) {
            EXPECT_TRUE(r.box.y >= L.list.y - 0.5 && r.box.y + r.box.h <= L.list.y + L.list.h + 0.5)
                << page << ": row " << r.row << " is not whole inside the list";
            EXPECT_GE(r.box.y, last_bottom - 0.5) << page << ": rows overlap at " << r.row;
            last_bottom = r.box.y + r.box.h;
        }
        EXPECT_LE(L.list.y + L.list.h, L.help.y + 0.5) << page << ": the list runs into the help";
        for (const SDL_FRect* m : {&L.up_mark, &L.down_mark}) {
            if (m->h <= 0) continue;
            EXPECT_FALSE(real_program::rects_meet(*m, SDL_FRect{L.list.x, L.list.y + 1, L.list.w, L.list.h - 2}))
                << page;
            EXPECT_FALSE(real_program::rects_meet(*m, SDL_FRect{L.help.x, L.help.y + 0.5f, L.help.w, L.help.h}))
                << page << ": a scroll mark on the help";
        }
        EXPECT_FALSE(L.title.cut) << page << ": title " << p.title << " cut";
    }

    bool tall() const { return fe->gfx.height > 1.3 * fe->gfx.width; }

    // A tall narrow window stacks the page under its picture, both across the
    // width, and leaves no band of nothing under the help but where every row
    // shows with the picture at its full width.
    void check_stacked(const std::string& page, const std::vector<lv::DrawnText>& log) {
        const lv::PageLayout& L = fe->pages.layout;
        const lv::Page& p = *fe->pages.top();
        if (p.items.empty() || L.rows.empty()) return;
        const double W = fe->gfx.width;
        const bool with_picture = !(p.wide && !p.draw_hook);
        EXPECT_EQ(L.picture.w > 0, with_picture) << page << ": the picture";
        if (L.picture.w > 0) {
            EXPECT_LE(L.picture.y + L.picture.h, L.head.y + 0.5) << page << ": the picture is not above the page";
            EXPECT_NEAR(L.picture.x + L.picture.w / 2, W / 2, 2.0) << page << ": the picture is off the middle";
            EXPECT_GE(L.picture.w, 0.4 * W) << page << ": the picture";
        }
        for (const lv::DrawnRow& r : L.rows)
            if (!p.items[std::size_t(r.row)].label.empty() &&
                p.items[std::size_t(r.row)].kind != lv::ItemKind::section) {
                EXPECT_GE(r.box.w, 0.85 * W) << page << ": row " << r.row << " leaves the width unused";
            }
        double footer = fe->gfx.height;
        for (const lv::DrawnText& t : log)
            if (t.text == "Select") footer = std::min(footer, t.y);
        const double band = footer - (L.help.y + L.help.h);
        bands.push_back(page + " " + std::to_string(int(std::lround(band))));
        const bool all_rows = L.up_mark.h <= 0 && L.down_mark.h <= 0;
        if (!all_rows) {
            EXPECT_LE(band, 40) << page << ": room unused under the help while rows lie below";
        } else if (band > 40 && L.picture.w > 0) {
            EXPECT_GE(L.picture.w, 0.86 * W)
                << page << ": room unused under the help, the picture not at its full size";
        }
    }

    // The help of a row as it shows while the row stays selected: a help
    // longer than its lines moves on, so its lines are gathered over time.
    std::string shown_help(std::int32_t row) {
        lv::Page& p = *fe->pages.top();
        p.selected = row;
        settle(12);
        std::vector<std::string> seen;
        for (int step = 0; step < 80; ++step) {
            const auto log = logged_frame();
            const SDL_FRect& area = fe->pages.layout.help;
            for (const lv::DrawnText& t : log)
                if (inside(area, t.x, t.y, t.w, t.size) && !is_part_mark(t.text) &&
                    std::find(seen.begin(), seen.end(), t.text) == seen.end())
                    seen.push_back(t.text);
            fe->pages.animate(0.5);
        }
        std::string help;
        for (const std::string& l : seen) help += (help.empty() ? "" : " ") + l;
        return help;
    }

    // Every row cut in its row shows whole in the help once it is selected.
    void check_cut_rows(const std::string& page) {
        lv::Page& p = *fe->pages.top();
        std::vector<lv::DrawnRow> cut;
        for (const lv::DrawnRow& r : fe->pages.layout.rows)
            if (r.label.cut || r.value.cut) cut.push_back(r);
        const std::int32_t keep = p.selected;
        for (const lv::DrawnRow& d : cut) {
            const lv::MenuItem& m = p.items[std::size_t(d.row)];
            const std::string help = shown_help(d.row);
            if (d.label.cut) {
                EXPECT_EQ(help.rfind(spaced(m.label), 0), 0u) << page << ": help \"" << help << "\"";
            }
            if (d.value.cut) {
                const std::string start = d.value.text.substr(0, d.value.text.size() - 3);
                EXPECT_NE(help.find(spaced(start)), std::string::npos) << page << ": help \"" << help << "\"";
            }
        }
        p.selected = keep;
        settle(12);
    }

    // Texts shortened with "...": rows only, each in the help as above.
    void note_cuts(const std::string& page, const std::vector<lv::DrawnText>& log) {
        for (const lv::DrawnText& t : log) {
            if (!t.cut) continue;
            bool in_row = false;
            for (const lv::DrawnRow& r : fe->pages.layout.rows)
                in_row = in_row || (r.label.cut && inside(r.box, t.x, t.y, t.w, t.size)) ||
                         (r.value.cut && inside(r.box, t.x, t.y, t.w, t.size));
            EXPECT_TRUE(in_row) << page << ": \"" << t.text << "\" is cut outside the rows";
            cuts.push_back(page + ": " + t.text);
        }
    }

    void visit(const Opener& o) {
        SCOPED_TRACE(o.name);
        if (o.paused) {
            if (fe->mode != lv::FrontendMode::paused) {
                fe->show_main_menu();
                fe->start_game();
                for (int i = 0; i < 30; ++i) fe->run_frame(false, false);
                fe->open_pause_menu();
            }
            fe->pages.pop_all();
            fe->pages.push(fe->page_quick());
        } else if (fe->mode != lv::FrontendMode::main_menu || fe->pages.pages.size() != 1) {
            fe->show_main_menu();
        }
        o.open(*fe);
        settle();
        add_toasts();
        const auto log = logged_frame(true);
        measure(o.name, log, o.paused);
        check_texts(o.name, log);
        check_layout(o.name);
        note_cuts(o.name, log);
        if (tall()) check_stacked(o.name, log);
        shoot(o.name);
        check_cut_rows(o.name);
    }

    std::unique_ptr<lv::Frontend> fe;
    std::string dir;
    std::vector<std::string> cuts;   // "page: text as drawn"
    std::vector<std::string> bands;  // "page px": the room under the help in a tall window
    Figures figures;
};

void push(lv::Frontend& f, std::unique_ptr<lv::Page> p) { f.pages.push(std::move(p)); }

// Every text a window may shorten, as "page: text as drawn" (none at 1280 x 800).
// Rows wrap instead, so at these sizes no text is shortened at all.
struct AllowedCut {
    const char* window;
    std::string cut;
};
const std::vector<AllowedCut> allowed_cuts = {};

// Every page of both menus, as the user reaches it.
const std::vector<Opener>& openers() {
    static const std::vector<Opener> pages = {
        {"main_menu", false,
         [](lv::Frontend& f) {
             // The attract preview's picture and its label.
             for (int i = 0; i < 30; ++i) f.run_frame(false, false);
         }},
        {"edition_selection", false, [](lv::Frontend& f) { push(f, f.page_editions()); }},
        {"load_state_empty", false, [](lv::Frontend& f) { push(f, f.page_slots(false)); }},
        {"display", false, [](lv::Frontend& f) { push(f, f.page_display()); }},
        {"crt", false, [](lv::Frontend& f) { push(f, f.page_crt()); }},
        {"audio", false, [](lv::Frontend& f) { push(f, f.page_audio()); }},
        {"controls", false, [](lv::Frontend& f) { push(f, f.page_controls()); }},
        {"player1_bindings", false, [](lv::Frontend& f) { push(f, f.page_bindings(0, false)); }},
        {"player2_bindings", false, [](lv::Frontend& f) { push(f, f.page_bindings(1, false)); }},
        {"frontend_hotkeys", false, [](lv::Frontend& f) { push(f, f.page_bindings(0, true)); }},
        {"controls_reference", false, [](lv::Frontend& f) { push(f, f.page_controls_reference()); }},
        {"gameplay", false, [](lv::Frontend& f) { push(f, f.page_gameplay()); }},
        {"gadgets", false, [](lv::Frontend& f) { push(f, f.page_gadgets()); }},
        {"rom_configuration", false, [](lv::Frontend& f) { push(f, f.page_roms()); }},
        {"extras", false, [](lv::Frontend& f) { push(f, f.page_extras()); }},
        {"licences", false, [](lv::Frontend& f) { push(f, f.page_text("LICENCES", lv::licences_text())); }},
        {"about", false, [](lv::Frontend& f) { push(f, f.page_about()); }},
        {"browser", false, [](lv::Frontend& f) { f.pick_content_for(1); }},
        {"rom_set_needed", false,
         [](lv::Frontend& f) {
             f.mode = lv::FrontendMode::no_content;  // as without a set: no preview
             f.pages.pop_all();
             push(f, f.page_nocontent());
         }},
        {"pause_menu", true, [](lv::Frontend&) {}},
        {"save_state", true, [](lv::Frontend& f) { push(f, f.page_slots(true)); }},
        {"pause_display", true, [](lv::Frontend& f) { push(f, f.page_display()); }},
        {"pause_controls", true, [](lv::Frontend& f) { push(f, f.page_controls()); }},
        {"pause_gameplay", true, [](lv::Frontend& f) { push(f, f.page_gameplay()); }},
        {"pause_gadgets", true, [](lv::Frontend& f) { push(f, f.page_gadgets()); }},
        {"pause_audio", true, [](lv::Frontend& f) { push(f, f.page_audio()); }},
        {"pause_crt", true, [](lv::Frontend& f) { push(f, f.page_crt()); }},
        {"pause_load_state", true, [](lv::Frontend& f) { push(f, f.page_slots(false)); }},
        {"pause_player1_bindings", true, [](lv::Frontend& f) { push(f, f.page_bindings(0, false)); }},
        {"pause_player2_bindings", true, [](lv::Frontend& f) { push(f, f.page_bindings(1, false)); }},
        {"pause_frontend_hotkeys", true, [](lv::Frontend& f) { push(f, f.page_bindings(0, true)); }},
        {"pause_controls_reference", true, [](lv::Frontend& f) { push(f, f.page_controls_reference()); }},
        {"pause_switch_edition", true, [](lv::Frontend& f) { push(f, f.page_editions()); }},
    };
    return pages;
}

TEST_P(RealPages, EveryPageFitsItsWindow) {
    for (const Opener& o : openers()) visit(o);
    // The extra edition's longer header and title.
    fe->switch_edition(1, false);
    ASSERT_TRUE(fe->loaded);
    visit({"extra_main_menu", false, [](lv::Frontend&) {}});
    visit({"extra_about", false, [](lv::Frontend& f) { push(f, f.page_about()); }});
    visit({"extra_browser", false, [](lv::Frontend& f) { f.pick_content_for(1); }});

    // The fast-forward and rewind badges over a white picture.
    std::vector<std::uint32_t> white(320 * 232, 0xFFFFFFFFu);
    const lv::VideoFrame frame{white.data(), 320, 232, 320 * 4, 4.0 / 3.0, 0};
    fe->pages.pop_all();
    fe->mode = lv::FrontendMode::playing;
    fe->video.upload_frame(frame, 0, fe->display);
    for (const bool rewind : {false, true}) {
        fe->rewinding = rewind;
        fe->fast_forward_held = !rewind;
        settle(2);
        const auto log = logged_frame();
        const std::vector<std::uint32_t> under = frame_pixels(false);
        const auto badge = std::find_if(log.begin(), log.end(), [](const lv::DrawnText& t) {
            return t.text.rfind("<< ", 0) == 0 || t.text.rfind(">> ", 0) == 0;
        });
        ASSERT_NE(badge, log.end());
        const double c = text_contrast(*badge, under, fe->gfx.width, fe->gfx.height);
        EXPECT_GE(c, 3.0) << badge->text;
        if (c < figures.least_contrast) {
            figures.least_contrast = c;
            figures.least_contrast_at = "play: \"" + badge->text + "\"";
        }
        shoot(rewind ? "badge_rewind" : "badge_fast_forward");
    }

    // The only texts shortened, each a row whose whole text the help shows.
    const std::string size = std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h);
    std::cout << size << ": " << figures.toasts_meeting << " of " << figures.toasts
              << " toasts meet the page; smallest capital " << figures.least_cap << " px (" << figures.least_cap_at
              << "); lowest contrast " << figures.least_contrast << ":1 (" << figures.least_contrast_at << ")\n";
    if (!bands.empty()) {
        std::cout << size << " room under the help:";
        for (const std::string& b : bands) std::cout << " " << b;
        std::cout << "\n";
    }
    std::vector<std::string> allowed;
    for (const AllowedCut& c : allowed_cuts)
        if (size == c.window) allowed.push_back(c.cut);
    auto listed = [](const std::vector<std::string>& list, const std::string& c) {
        return std::find(list.begin(), list.end(), c) != list.end();
    };
    for (const std::string& c : cuts) EXPECT_TRUE(listed(allowed, c)) << size << " cuts " << c;
    for (const std::string& c : allowed) EXPECT_TRUE(listed(cuts, c)) << size << " no longer cuts " << c;
}

// A help longer than its two lines moves on until every line has shown.
TEST_P(RealPages, ALongHelpShowsWhole) {
    fe->show_main_menu();
    push(*fe, fe->page_gameplay());
    settle();
    lv::Page& p = *fe->pages.top();
    const auto it = std::find_if(p.items.begin(), p.items.end(),
                                 [](const lv::MenuItem& m) { return m.kind == lv::ItemKind::info && !m.help.empty(); });
    ASSERT_NE(it, p.items.end());
    EXPECT_EQ(shown_help(std::int32_t(it - p.items.begin())), spaced(it->help));
}

// Brings up the page of `o` as the user would and lets it settle.
void open_page(lv::Frontend& fe, const Opener& o) {
    if (o.paused) {
        if (fe.mode != lv::FrontendMode::paused) {
            fe.show_main_menu();
            fe.start_game();
            for (int i = 0; i < 30; ++i) fe.run_frame(false, false);
            fe.open_pause_menu();
        }
        fe.pages.pop_all();
        fe.pages.push(fe.page_quick());
    } else {
        fe.show_main_menu();
    }
    o.open(fe);
    real_program::settle(fe);
}

// The rows a page shows as it opens.
std::size_t rows_shown(lv::Frontend& fe, const Opener& o) {
    open_page(fe, o);
    real_program::logged_frame(fe);
    return fe.pages.layout.rows.size();
}

// A larger window shows every page with at least as many rows as a smaller
// one; a tall narrow one fills its height with rows before it scrolls.
TEST(PageLayout, LargerWindowsShowAsManyRows) {
    std::unique_ptr<lv::Frontend> fe = real_program::start();
    ASSERT_TRUE(fe);
    SDL_SetWindowMinimumSize(fe->window, 1, 1);
    const Window sizes[] = {{640, 400}, {640, 480}, {984, 708}, {1280, 800}, {1920, 1080}, {500, 900}};
    constexpr std::size_t n = std::size(sizes);
    std::vector<std::array<std::size_t, n>> rows(openers().size());
    std::vector<std::array<double, n>> gap(openers().size()), help_gap(openers().size());
    for (std::size_t k = 0; k < n; ++k) {
        SDL_SetWindowSize(fe->window, sizes[k].w, sizes[k].h);
        SDL_PumpEvents();
        for (std::size_t i = 0; i < openers().size(); ++i) {
            rows[i][k] = rows_shown(*fe, openers()[i]);
            // What the list leaves unused below its last row while rows lie beyond it.
            const lv::PageLayout& L = fe->pages.layout;
            gap[i][k] = 0;
            if (!L.rows.empty() && L.down_mark.h > 0) {
                const SDL_FRect& last = L.rows.back().box;
                gap[i][k] = L.list.y + L.list.h - (last.y + last.h);
            }
            // Or between its last row and the help while every row shows.
            if (!L.rows.empty() && L.down_mark.h <= 0 && L.up_mark.h <= 0) {
                const SDL_FRect& last = L.rows.back().box;
                help_gap[i][k] = L.help.y - (last.y + last.h);
            }
        }
    }
    std::cout << "rows shown      ";
    for (const Window& w : sizes) std::cout << " " << w.w << "x" << w.h;
    std::cout << "\n";
    for (std::size_t i = 0; i < openers().size(); ++i) {
        std::cout << openers()[i].name;
        for (std::size_t k = 0; k < n; ++k) std::cout << " " << rows[i][k];
        std::cout << "\n";
        for (std::size_t k = 1; k + 1 < n; ++k)
            EXPECT_GE(rows[i][k], rows[i][k - 1]) << openers()[i].name << " at " << sizes[k].w << "x" << sizes[k].h
                                                  << " against " << sizes[k - 1].w << "x" << sizes[k - 1].h;
        // A tall narrow window: at least the first window's rows, and no row's room unused while rows lie below.
        EXPECT_GE(rows[i][n - 1], rows[i][2]) << openers()[i].name << " at 500x900";
        EXPECT_LT(gap[i][n - 1], 80) << openers()[i].name << " leaves room unused at 500x900";
        EXPECT_LT(help_gap[i][n - 1], 40) << openers()[i].name << " leaves room unused above the help at 500x900";
    }
    fe->shutdown();
}

INSTANTIATE_TEST_SUITE_P(PageLayout, RealPages,
                         ::testing::Values(Window{984, 708}, Window{1280, 800}, Window{640, 480}, Window{500, 900},
                                           Window{1920, 1080}, Window{640, 400}),
                         [](const ::testing::TestParamInfo<Window>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
