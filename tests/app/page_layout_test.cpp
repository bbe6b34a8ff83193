// Every page of the real program laid out in one process at the window's
// first size on a 1280 x 800 screen (984 x 708) and at 1280 x 800: no text
// under the legible size, no text over another or out of the window, whole
// rows inside the list, the scroll marks in their own strips, a cut text
// whole in the help of its row; each window is written to PAGE_SHOTS_DIR
// for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "frontend/frontend.h"
#include "frontend/pages/pages.h"
#include "program/editions.h"
#include "tests/common/frontend_env.h"
#include "tests/game/machine_set.h"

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

bool meet(const SDL_FRect& a, const SDL_FRect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
           b.y < a.y + a.h;
}

SDL_FRect box(const lv::DrawnText& t) {
    // Line boxes of neighbours may touch: a pixel of slack on each side.
    return SDL_FRect{float(t.x + 1), float(t.y + 1), float(t.w - 2), float(t.size - 2)};
}

class RealPages : public ::testing::TestWithParam<Window> {
protected:
    void SetUp() override {
        const std::string home = frontend_env::home();
        std::error_code ec;
        fs::remove_all(home, ec);
        fs::remove_all(fs::path(home).parent_path() / "data", ec);
        fs::create_directories(fs::path(home).parent_path() / "data", ec);
        machine_set::write_set(home + "/roms", 0);
        machine_set::write_set(home + "/roms", 1);
        const lv::FrontendOptions o = zephra_options();
        fe = std::make_unique<lv::Frontend>();
        fe->editions = o.editions;
        fe->game_id = o.game_id;
        fe->title = o.title;
        fe->options.version = o.version;
        char prog[] = "zephra";
        char* argv[] = {prog, nullptr};
        ASSERT_EQ(fe->init(1, argv), 0);
        ASSERT_TRUE(fe->loaded);
        SDL_SetWindowSize(fe->window, GetParam().w, GetParam().h);
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(fe->renderer, &w, &h);
        ASSERT_EQ(w, GetParam().w);
        ASSERT_EQ(h, GetParam().h);
        dir = std::string(PAGE_SHOTS_DIR) + "/" + std::to_string(w) + "x" + std::to_string(h);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!fe) return;
        fe->shutdown();
        fe.reset();
    }

    void settle(int frames = 24) {
        fe->pages.anim = 1;
        for (int i = 0; i < frames; ++i) {
            fe->advance_frame();
            fe->draw_frame();
        }
    }

    // One frame with its texts recorded.
    std::vector<lv::DrawnText> logged_frame() {
        fe->toasts.clear();  // they stand over everything for a moment, by design
        std::vector<lv::DrawnText> log;
        fe->gfx.text_log = &log;
        fe->shot_pending = true;
        fe->draw_frame();
        fe->shot_pending = false;
        fe->gfx.text_log = nullptr;
        return log;
    }

    void shoot(const std::string& name) {
        const int w = fe->gfx.width, h = fe->gfx.height;
        std::vector<std::uint32_t> buf(std::size_t(w) * std::size_t(h));
        fe->shot_pending = true;
        fe->draw_frame();
        fe->shot_pending = false;
        ASSERT_EQ(SDL_RenderReadPixels(fe->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, buf.data(), w * 4), 0);
        EXPECT_TRUE(lv::write_png_rgb(dir + "/" + name + ".png", buf.data(), w, h, w));
    }

    void check_texts(const std::string& page, const std::vector<lv::DrawnText>& log) {
        const double s = fe->gfx.scale;
        const SDL_FRect window{0, 0, float(fe->gfx.width), float(fe->gfx.height)};
        for (std::size_t i = 0; i < log.size(); ++i) {
            const lv::DrawnText& t = log[i];
            // The pixel font's capitals fill its whole line: 9s of it stand as tall
            // as the capitals of the proportional font at the legible 14s.
            const double least = t.font == 0 ? 9 * s : fe->gfx.legible_size();
            EXPECT_GE(t.size, least - 0.01) << page << ": \"" << t.text << "\" at " << t.size;
            EXPECT_TRUE(inside(window, t.x, t.y, t.w, t.size)) << page << ": \"" << t.text << "\" leaves the window";
            if (t.clipped) {
                const SDL_FRect c{float(t.clip.x), float(t.clip.y), float(t.clip.w), float(t.clip.h)};
                EXPECT_TRUE(inside(c, t.x, t.y, t.w, t.size, 1.0))
                    << page << ": \"" << t.text << "\" is cut by the list";
            }
            for (std::size_t j = i + 1; j < log.size(); ++j) {
                if (log[j].text == t.text) continue;  // the title's shadow
                EXPECT_FALSE(meet(box(t), box(log[j])))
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
            EXPECT_FALSE(meet(*m, SDL_FRect{L.list.x, L.list.y + 1, L.list.w, L.list.h - 2})) << page;
            EXPECT_FALSE(meet(*m, SDL_FRect{L.help.x, L.help.y + 0.5f, L.help.w, L.help.h}))
                << page << ": a scroll mark on the help";
        }
        EXPECT_FALSE(L.title.cut) << page << ": title " << p.title << " cut";
    }

    // Every row cut in its row shows whole in the help once it is selected.
    void check_cut_rows(const std::string& page) {
        lv::Page& p = *fe->pages.top();
        std::vector<std::int32_t> cut;
        for (const lv::DrawnRow& r : fe->pages.layout.rows)
            if (r.label.cut || r.value.cut) cut.push_back(r.row);
        const std::int32_t keep = p.selected;
        for (std::int32_t row : cut) {
            p.selected = row;
            settle(12);
            const auto log = logged_frame();
            const lv::MenuItem& m = p.items[std::size_t(row)];
            std::string help;
            const SDL_FRect& area = fe->pages.layout.help;
            for (const lv::DrawnText& t : log)
                if (inside(area, t.x, t.y, t.w, t.size)) help += (help.empty() ? "" : " ") + t.text;
            const lv::DrawnRow* d = nullptr;
            for (const lv::DrawnRow& r : fe->pages.layout.rows)
                if (r.row == row) d = &r;
            ASSERT_NE(d, nullptr) << page << ": row " << row << " not drawn once selected";
            if (d->label.cut) {
                EXPECT_EQ(help.rfind(m.label, 0), 0u) << page << ": help \"" << help << "\"";
            }
            if (d->value.cut) {
                const std::string start = d->value.text.substr(0, d->value.text.size() - 3);
                EXPECT_NE(help.find(start), std::string::npos) << page << ": help \"" << help << "\"";
            }
        }
        p.selected = keep;
        settle(12);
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
        const auto log = logged_frame();
        check_texts(o.name, log);
        check_layout(o.name);
        shoot(o.name);
        check_cut_rows(o.name);
    }

    std::unique_ptr<lv::Frontend> fe;
    std::string dir;
};

void push(lv::Frontend& f, std::unique_ptr<lv::Page> p) { f.pages.push(std::move(p)); }

TEST_P(RealPages, EveryPageFitsItsWindow) {
    const Opener pages[] = {
        {"main_menu", false, [](lv::Frontend&) {}},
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
    };
    for (const Opener& o : pages) visit(o);
    // The extra edition's longer header and title.
    fe->switch_edition(1, false);
    ASSERT_TRUE(fe->loaded);
    visit({"extra_main_menu", false, [](lv::Frontend&) {}});
    visit({"extra_about", false, [](lv::Frontend& f) { push(f, f.page_about()); }});
    visit({"extra_browser", false, [](lv::Frontend& f) { f.pick_content_for(1); }});
}

INSTANTIATE_TEST_SUITE_P(PageLayout, RealPages, ::testing::Values(Window{984, 708}, Window{1280, 800}),
                         [](const ::testing::TestParamInfo<Window>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
