// The page engine: selection over hidden, disabled and header rows, value
// steps, replacement, back handling, hooks that close their own page, and
// pointer hits and scrolling after a real software-renderer draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "frontend/pages/pages.h"
#include "host/testing.h"
#include "media_fixture.h"

namespace {

using lv::MenuItem;
using lv::Page;
using lv::PageStack;
using lv::UiEvent;
using lv::UiEventKind;

std::unique_ptr<Page> page_of(std::vector<MenuItem> rows, int selected = 0) {
    auto p = std::make_unique<Page>();
    p->title = "TEST";
    p->items = std::move(rows);
    p->selected = selected;
    return p;
}

MenuItem btn(const std::string& label, std::function<void()> action = {}) {
    return MenuItem::button(label, "", std::move(action));
}
MenuItem hidden(MenuItem m) {
    m.visible = [] { return false; };
    return m;
}
MenuItem disabled(MenuItem m) {
    m.enabled = [] { return false; };
    return m;
}

bool send(PageStack& st, int kind) {
    bool root = false;
    return st.handle_event(UiEvent{kind, false, false}, root);
}

TEST(PageEngine, SelectionSkipsHeadersAndHiddenRowsAndWraps) {
    PageStack st;
    st.push(page_of({MenuItem::section("A"), MenuItem::section("B"), btn("one"), hidden(btn("gone")),
                     disabled(btn("dim")), MenuItem::section("C"), btn("last"), hidden(btn("gone too"))}));
    Page& p = *st.top();
    EXPECT_EQ(p.selected, 2);  // first non-header row
    struct Step {
        int kind;
        int expect;
    };
    // Disabled rows stay selectable; hidden rows and headers are passed over, both ways, wrapping.
    const Step steps[] = {{UiEventKind::up, 6},   {UiEventKind::down, 2}, {UiEventKind::down, 4},
                          {UiEventKind::down, 6}, {UiEventKind::down, 2}, {UiEventKind::up, 6},
                          {UiEventKind::up, 4}};
    for (const Step& s : steps) {
        EXPECT_TRUE(send(st, s.kind));
        EXPECT_EQ(p.selected, s.expect);
    }
    // Six rows at a time, wrapping over the three selectable ones.
    p.selected = 2;
    send(st, UiEventKind::page_next);
    EXPECT_EQ(p.selected, 2);
}

TEST(PageEngine, PushKeepsAValidPresetAndReplacesAnInvalidOne) {
    struct Case {
        int preset;
        int expect;
    };
    const Case cases[] = {{3, 3}, {0, 1}, {2, 1}, {9, 1}, {-1, 1}};
    for (const Case& c : cases) {
        PageStack st;
        st.push(page_of({MenuItem::section("S"), btn("a"), hidden(btn("h")), btn("b")}, c.preset));
        EXPECT_EQ(st.top()->selected, c.expect) << "preset " << c.preset;
        EXPECT_EQ(st.anim, 0.0);
        EXPECT_EQ(st.anim_dir, 1);
    }
}

TEST(PageEngine, HeaderOnlyPageIgnoresMovesAndBackStillPops) {
    PageStack st;
    st.push(page_of({btn("root")}));
    st.push(page_of({MenuItem::section("A"), MenuItem::section("B")}));
    EXPECT_EQ(st.top()->selected, 0);
    EXPECT_TRUE(send(st, UiEventKind::down));
    EXPECT_TRUE(send(st, UiEventKind::accept));
    EXPECT_EQ(st.top()->selected, 0);
    EXPECT_TRUE(send(st, UiEventKind::back));
    EXPECT_EQ(st.pages.size(), 1u);
    EXPECT_EQ(st.anim_dir, -1);
}

TEST(PageEngine, SelectionPresetPastARowlessListActsOnNothing) {
    PageStack st;
    st.push(page_of({MenuItem::section("only")}, 7));
    EXPECT_EQ(st.top()->selected, 7);
    EXPECT_TRUE(send(st, UiEventKind::accept));
    EXPECT_TRUE(send(st, UiEventKind::right));
    EXPECT_TRUE(send(st, UiEventKind::down));
}

TEST(PageEngine, ChoiceWrapsAndToggleFlipsEitherWay) {
    std::string v = "c";
    MenuItem ch = MenuItem::choice(
        "C", "", {{"a", "A"}, {"b", "B"}, {"c", "C"}}, [&] { return v; }, [&](const std::string& s) { v = s; });
    PageStack::change_value(ch, +1);
    EXPECT_EQ(v, "a");
    PageStack::change_value(ch, -1);
    EXPECT_EQ(v, "c");
    v = "unknown";  // steps from index 0
    PageStack::change_value(ch, +1);
    EXPECT_EQ(v, "b");
    v = "unknown";
    PageStack::change_value(ch, -1);
    EXPECT_EQ(v, "c");

    bool on = false;
    MenuItem t = MenuItem::toggle(
        "T", "", [&] { return on; }, [&](bool b) { on = b; });
    PageStack::change_value(t, -1);
    EXPECT_TRUE(on);
    PageStack::change_value(t, +1);
    EXPECT_FALSE(on);
    t.enabled = [] { return false; };
    PageStack::change_value(t, +1);
    EXPECT_FALSE(on);
}

TEST(PageEngine, SliderStepsSnapToMultiplesOfTheStep) {
    struct Case {
        double min, max, step, start;
        int dir;
        double expect;
    };
    const Case cases[] = {
        {0, 1, 0.05, 0.97, +1, 1.0},   // 1.02 clamped
        {0, 1, 0.05, 0.97, -1, 0.90},  // 0.92 / 0.05 = 18.4 rounds to 18
        {0, 1, 0.05, 1.0, +1, 1.0},
        {0.5, 1.5, 0.05, 0.5, -1, 0.5},
        {0, 100, 5, 52, +1, 55},
        {0.1, 0.8, 0.05, 0.3, +1, 0.35},
        {0, 1, 0.05, 3.0, -1, 1.0},  // out of range comes back in
        {0.6, 1.6, 0.05, 1.0, -1, 0.95},
        // A hand-edited value outside the row's range steps to the near end either way.
        {0, 1, 0.05, 3.0, +1, 1.0},
        {0, 1, 0.05, -2.0, -1, 0.0},
        {0, 1, 0.05, -2.0, +1, 0.0},
        {0.5, 1.0, 0.05, 1.7976931348623157e308, -1, 1.0},
        {0.6, 1.6, 0.05, -1.7976931348623157e308, +1, 0.6},
    };
    for (const Case& c : cases) {
        double v = c.start;
        MenuItem s = MenuItem::slider(
            "S", "", c.min, c.max, c.step, [&] { return v; }, [&](double x) { v = x; });
        PageStack::change_value(s, c.dir);
        EXPECT_NEAR(v, c.expect, 1e-9) << c.start << " dir " << c.dir;
    }
}

TEST(PageEngine, AcceptRunsEnabledButtonsOnlyAndLeftRightNeverRunButtons) {
    int ran = 0;
    PageStack st;
    st.push(page_of({btn("go", [&] { ++ran; }), disabled(btn("no", [&] { ran += 100; }))}));
    send(st, UiEventKind::left);
    send(st, UiEventKind::right);
    EXPECT_EQ(ran, 0);
    send(st, UiEventKind::accept);
    EXPECT_EQ(ran, 1);
    send(st, UiEventKind::down);
    EXPECT_EQ(st.top()->selected, 1);
    send(st, UiEventKind::accept);
    EXPECT_EQ(ran, 1);
}

TEST(PageEngine, BackOnRootIsReportedAndClearIsNeverConsumed) {
    int closed = 0;
    PageStack st;
    st.push(page_of({btn("root")}));
    auto sub = page_of({btn("sub")});
    sub->on_close = [&] {
        // Still on the stack while it closes.
        EXPECT_EQ(st.pages.size(), 2u);
        ++closed;
    };
    st.push(std::move(sub));
    bool root = true;
    EXPECT_FALSE(st.handle_event({UiEventKind::clear}, root));
    EXPECT_FALSE(root);
    EXPECT_TRUE(st.handle_event({UiEventKind::back}, root));
    EXPECT_FALSE(root);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(st.handle_event({UiEventKind::menu}, root));
    EXPECT_TRUE(root);
    EXPECT_EQ(st.pages.size(), 1u);

    // A page without rows consumes everything but still goes back.
    st.push(std::make_unique<Page>());
    EXPECT_TRUE(st.handle_event({UiEventKind::clear}, root));
    EXPECT_EQ(st.pages.size(), 2u);
    EXPECT_TRUE(st.handle_event({UiEventKind::back}, root));
    EXPECT_EQ(st.pages.size(), 1u);
    PageStack empty;
    EXPECT_FALSE(empty.handle_event({UiEventKind::accept}, root));
}

TEST(PageEngine, HooksAndActionsMayDestroyTheirOwnPage) {
    PageStack st;
    st.push(page_of({btn("root")}));
    // The action's captures outlive the row: a heap string makes a use-after-free visible to ASan.
    std::string tag(64, 'x');
    auto sub = page_of({btn("close", [&st, tag] {
        st.pop();
        EXPECT_EQ(tag.size(), 64u);
    })});
    st.push(std::move(sub));
    send(st, UiEventKind::accept);
    EXPECT_EQ(st.pages.size(), 1u);

    auto hooked = page_of({btn("x")});
    hooked->event_hook = [&st, tag](const UiEvent& e) {
        st.replace_top(page_of({btn("new")}), false);
        return tag.size() == 64u;
    };
    st.push(std::move(hooked));
    EXPECT_TRUE(send(st, UiEventKind::down));
    EXPECT_EQ(st.top()->items[0].label, "new");

    // An on_close that pops another page removes the right one.
    st.pop_all();
    st.push(page_of({btn("a")}));
    st.push(page_of({btn("b")}));
    st.top()->on_close = [&st] { st.pages.erase(st.pages.begin()); };
    st.pop();
    EXPECT_TRUE(st.pages.empty());
}

TEST(PageEngine, ReplaceTopClampsKeepsOrResetsTheSelection) {
    PageStack st;
    st.push(page_of({btn("0"), btn("1"), btn("2"), btn("3"), btn("4")}, 4));
    st.top()->scroll = 33;
    st.anim = 0.7;
    st.replace_top(page_of({btn("0"), btn("1")}), true);
    EXPECT_EQ(st.top()->selected, 1);  // clamped to the new last row
    EXPECT_EQ(st.top()->scroll, 33);
    EXPECT_EQ(st.top()->highlight_y, -1.0);
    EXPECT_EQ(st.anim, 0.7);  // untouched while kept

    st.replace_top(page_of({btn("0"), hidden(btn("1")), btn("2")}), true);
    EXPECT_EQ(st.top()->selected, 2);  // moved forward past the hidden row
    st.replace_top(page_of({btn("0"), btn("1"), hidden(btn("2"))}), true);
    EXPECT_EQ(st.top()->selected, 0);  // and wrapped

    st.replace_top(page_of({MenuItem::section("S"), btn("a"), btn("b")}), false);
    EXPECT_EQ(st.top()->selected, 1);
    EXPECT_EQ(st.top()->scroll, 0);
    EXPECT_EQ(st.anim, 0.0);
    EXPECT_EQ(st.anim_dir, 1);

    int closed = 0;
    st.top()->on_close = [&] { ++closed; };
    st.anim = 0.5;
    st.replace_top(std::make_unique<Page>(), false);  // no rows: pushed as it is
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(st.anim, 0.5);
    EXPECT_EQ(st.pages.size(), 1u);
}

class PageDraw : public ::testing::Test {
protected:
    void SetUp() override {
        media_test::sdl_up();
        ASSERT_TRUE(gfx.init(canvas.renderer, canvas.surface));
        gfx.update_scale();
        theme = lv::Theme("t", "T", 0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040, 0xFF00C0FF, 0xFFFF8000, 0xFF80FF00,
                          0xFFFFFFFF, 0xFF909090, 0xFF000000, "grid");
    }
    void draw(int times = 1) {
        for (int i = 0; i < times; ++i) {
            canvas.clear(0, 0, 0);
            stack.advance(gfx, 20, 500, 600);
            stack.layout = stack.draw(gfx, theme, 40, 20, 500, 600, 0.0);
        }
    }
    media_test::Canvas canvas{1100, 720};  // UI scale 1
    lv::Gfx gfx;
    lv::Theme theme;
    PageStack stack;
};

TEST_F(PageDraw, PointerHitsFollowTheDrawnRows) {
    int ran = 0;
    double v = 0.5;
    stack.push(page_of({MenuItem::section("HEAD"), btn("run", [&] { ++ran; }), hidden(btn("gone")),
                        disabled(btn("dim", [&] { ran += 100; })),
                        MenuItem::slider(
                            "vol", "", 0, 1, 0.05, [&] { return v; }, [&](double x) { v = x; })}));
    stack.anim = 1;
    draw();
    ASSERT_EQ(stack.layout.hits.size(), 3u);  // no rectangle for the header or the hidden row
    EXPECT_EQ(stack.layout.hits[0].row, 1);
    EXPECT_EQ(stack.layout.hits[1].row, 3);
    EXPECT_EQ(stack.layout.hits[2].row, 4);
    // Rows are 40 pixels high and stacked without gaps.
    EXPECT_DOUBLE_EQ(stack.layout.hits[1].y - stack.layout.hits[0].y, 40);
    EXPECT_DOUBLE_EQ(stack.layout.hits[0].x, 30);
    EXPECT_DOUBLE_EQ(stack.layout.hits[0].w, 520);
    // Something was drawn where the rows are.
    EXPECT_NE(canvas.ink_box(0)[0], -1);

    auto mid = [&](int i, double fx = 0.5) {
        const lv::RowHit& h = stack.layout.hits[std::size_t(i)];
        return std::pair<int, int>{int(h.x + fx * h.w), int(h.y + h.h / 2)};
    };
    auto [hx, hy] = mid(1);
    stack.handle_pointer(hx, hy, false, 0);  // hover selects without running
    EXPECT_EQ(stack.top()->selected, 3);
    stack.handle_pointer(hx, hy, true, 0);  // disabled: no click
    EXPECT_EQ(ran, 0);
    auto [bx, by] = mid(0);
    stack.handle_pointer(bx, by, true, 0);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(stack.top()->selected, 1);
    // The slider answers on the track it draws: a click on the knob leaves the
    // value where it is, one on the right end sets the maximum.
    const lv::SliderTrack k = stack.layout.hits[2].track;
    ASSERT_GT(k.w, 0);
    const int sy = int(stack.layout.hits[2].y + stack.layout.hits[2].h / 2);
    for (double at : {0.5, 0.25, 0.85, 0.0, 1.0}) {
        v = at;
        stack.handle_pointer(int(std::lround(k.x + at * k.w)), sy, true, 0);
        EXPECT_NEAR(v, at, 1e-9) << "knob at " << at;
    }
    v = 0.5;
    stack.handle_pointer(int(std::lround(k.x + k.w)), sy, true, 0);
    EXPECT_DOUBLE_EQ(v, 1.0);
    stack.handle_pointer(int(k.x + 0.25 * k.w), sy, true, 0);
    EXPECT_NEAR(v, 0.25, 1e-9);
    stack.handle_pointer(int(stack.layout.hits[2].x + 2), sy, true, 0);  // left of the track
    EXPECT_DOUBLE_EQ(v, 0.0);
    // Outside every row nothing happens; the wheel moves one row per step.
    stack.handle_pointer(5, 5, true, 0);
    EXPECT_EQ(stack.top()->selected, 4);
    stack.handle_pointer(5, 5, false, 1);
    EXPECT_EQ(stack.top()->selected, 3);
    stack.handle_pointer(5, 5, false, -1);
    EXPECT_EQ(stack.top()->selected, 4);
}

TEST_F(PageDraw, LongListsScrollByWholeRowsWithTheMarksInTheirOwnStrips) {
    std::vector<MenuItem> rows;
    for (int i = 0; i < 40; ++i) rows.push_back(MenuItem::button("row " + std::to_string(i), "help", {}));
    stack.push(page_of(std::move(rows)));
    draw();
    EXPECT_EQ(stack.top()->scroll, 0);
    // Title and rule take 50 of the 600, the help the last 64; a list that does
    // not fit gives 22 above and 22 below to its marks.
    const lv::PageLayout& L = stack.layout;
    EXPECT_FLOAT_EQ(L.list.y, 20 + 50 + 22);
    EXPECT_FLOAT_EQ(L.list.h, 600 - 50 - 64 - 44);
    EXPECT_FLOAT_EQ(L.help.y, 20 + 600 - 64);
    EXPECT_EQ(L.up_mark.h, 0);  // nothing above yet
    EXPECT_FLOAT_EQ(L.down_mark.y, L.list.y + L.list.h);
    EXPECT_LE(L.down_mark.y + L.down_mark.h, L.help.y);

    stack.top()->selected = 39;
    draw(60);  // eases 35 % of the way per frame
    // The end of the list, started at a row's top: 1600 - 442 rounded up to a row.
    EXPECT_DOUBLE_EQ(stack.top()->scroll, 1160);
    EXPECT_EQ(L.down_mark.h, 0);
    EXPECT_FLOAT_EQ(L.up_mark.y + L.up_mark.h, L.list.y);
    // Only whole rows are drawn and hit-tested.
    ASSERT_FALSE(stack.layout.hits.empty());
    for (const lv::RowHit& h : stack.layout.hits) {
        EXPECT_GE(h.y, L.list.y - 0.5) << h.row;
        EXPECT_LE(h.y + h.h, L.list.y + L.list.h + 0.5) << h.row;
    }
    EXPECT_EQ(stack.layout.hits.back().row, 39);
    EXPECT_EQ(stack.layout.hits.front().row, 29);
    auto [x, y] = std::pair<int, int>{int(stack.layout.hits.back().x + 10), int(stack.layout.hits.back().y + 20)};
    stack.top()->selected = 0;
    stack.handle_pointer(x, y, false, 0);
    EXPECT_EQ(stack.top()->selected, 39);

    // Three rows in ample height never scroll and have no mark strips.
    stack.replace_top(page_of({btn("a"), btn("b"), btn("c")}), false);
    stack.top()->selected = 2;
    draw(20);
    EXPECT_EQ(stack.top()->scroll, 0);
    EXPECT_FLOAT_EQ(L.list.y, 20 + 50);
    EXPECT_EQ(L.up_mark.h + L.down_mark.h, 0);
}

// The height a page reports for all its rows is the band in which they all
// show with its help and no room left; a pixel less scrolls a page whose help
// has two lines.
TEST_F(PageDraw, HeightForAllRowsShowsThemAllAndNoMore) {
    const std::string long_help =
        "A help long enough to need a third line of the page's width: it goes on, and on, about what the row does, "
        "why, and what the user may expect to see once it has been set.";
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Page>()> make;
        bool three_help_lines;
    };
    const Case cases[] = {
        {"plain",
         [] {
             return page_of({btn("a"), btn("b"), btn("c"), btn("d"), btn("e")});
         },
         false},
        {"sections, a subtitle and a wrapped label",
         [] {
             auto p = page_of({MenuItem::section("FIRST"), btn("a"),
                               MenuItem::info(
                                   "A label far too long to stand beside its value in a row of five hundred pixels",
                                   [] { return std::string("a value of its own"); }, ""),
                               MenuItem::section("SECOND"), btn("b")},
                              1);
             p->subtitle = "A subtitle";
             return p;
         },
         false},
        {"a long help",
         [&] {
             return page_of({MenuItem::button("a", long_help, {}), btn("b")});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stack.pop_all();
        stack.push(c.make());
        stack.anim = 1;
        const double need = stack.height_for_all(gfx, 500);
        ASSERT_GT(need, 0);
        auto draw_in = [&](double h) {
            for (int i = 0; i < 20; ++i) stack.advance(gfx, 20, 500, h);
            stack.layout = stack.draw(gfx, theme, 40, 20, 500, h, 0.0);
        };
        draw_in(need);
        const lv::PageLayout& L = stack.layout;
        std::size_t shown = 0;
        for (const MenuItem& m : stack.top()->items) shown += !m.visible || m.visible();
        EXPECT_EQ(L.rows.size(), shown);
        EXPECT_EQ(L.up_mark.h + L.down_mark.h, 0);
        EXPECT_NEAR(L.help.y + L.help.h, 20 + need, 0.01);  // the help ends where the band does
        EXPECT_NEAR(L.help.h, c.three_help_lines ? 64 + 24 : 64, 0.01);
        if (!c.three_help_lines) {
            draw_in(need - 1);
            EXPECT_GT(L.down_mark.h, 0);
        }
    }
}

TEST_F(PageDraw, RowsWrapAtOneSizeAndOnlyAControlsLabelIsCut) {
    const std::string long_label = "A label far too long to stand beside its value in a row of five hundred pixels";
    const std::string endless =
        "A control whose label goes on and on and on, past the two lines a control's label may "
        "take in a row of five hundred pixels, and on";
    stack.push(
        page_of({MenuItem::choice(
                     "Mode", "Its help.", {{"a", "Alpha"}}, [] { return std::string("a"); }, [](const std::string&) {}),
                 MenuItem::info(
                     long_label, [] { return std::string("value"); }, "Its help."),
                 MenuItem::info("Short", [] { return std::string(200, 'x'); }), btn(endless)}));
    stack.anim = 1;
    std::vector<lv::DrawnText> log;
    gfx.text_log = &log;
    draw();
    const lv::PageLayout& L = stack.layout;
    ASSERT_EQ(L.rows.size(), 4u);
    auto drawn_in = [&](const lv::DrawnRow& r) {
        std::string out;
        for (const lv::DrawnText& t : log)
            if (t.y >= r.box.y && t.y + t.size <= r.box.y + r.box.h && t.x < r.box.x + r.box.w / 2)
                out += (out.empty() ? "" : " ") + t.text;
        return out;
    };
    // One label size on the page; a row that fits is one line high.
    for (const lv::DrawnRow& r : L.rows) EXPECT_DOUBLE_EQ(r.label.size, 26) << r.label.text;
    EXPECT_DOUBLE_EQ(L.rows[0].box.h, 40);
    // Information rows take the lines they need, label and value alike, none cut.
    EXPECT_GT(L.rows[1].box.h, 40);
    EXPECT_EQ(drawn_in(L.rows[1]), long_label);
    EXPECT_GT(L.rows[2].box.h, 40);
    std::size_t xs = 0;
    for (const lv::DrawnText& t : log) {
        EXPECT_EQ(t.cut, t.text.size() > 3 && t.text.substr(t.text.size() - 3) == "...") << t.text;
        EXPECT_TRUE(!t.cut || t.y >= L.rows[3].box.y) << t.text;
        if (t.text.find_first_not_of('x') == std::string::npos) xs += t.text.size();
    }
    EXPECT_EQ(xs, 200u);
    // A control's label takes two lines at most, the rest in its help.
    EXPECT_DOUBLE_EQ(L.rows[3].box.h, 40 + 28);
    EXPECT_TRUE(L.rows[3].label.cut);
    EXPECT_GE(L.rows[3].box.y, L.rows[2].box.y + L.rows[2].box.h - 0.5);
    auto help_text = [&] {
        std::string out;
        for (const lv::DrawnText& t : log)
            if (t.y >= L.help.y) out += (out.empty() ? "" : " ") + t.text;
        return out;
    };
    EXPECT_EQ(help_text(), "Its help.");
    stack.top()->selected = 3;
    log.clear();
    draw(20);
    EXPECT_EQ(help_text().rfind(endless.substr(0, 40), 0), 0u) << help_text();
    gfx.text_log = nullptr;
}

// A choice's value keeps the room of its widest choice while the label can
// give way to two lines (an audio device's long name beside "Output Device").
TEST_F(PageDraw, AChoiceValueKeepsItsRoomWhileItsLabelTakesTwoLines) {
    const std::string device = "System audio output device, HDMI";
    std::string chosen = device;
    stack.push(
        page_of({MenuItem::choice(
                     "Output Device", "Takes effect immediately.", {{"", "System default"}, {device, device}},
                     [&] { return chosen; }, [&](const std::string& v) { chosen = v; }),
                 MenuItem::choice(
                     "Mode", "", {{"a", "Alpha"}}, [] { return std::string("a"); }, [](const std::string&) {})}));
    stack.anim = 1;
    draw();
    const lv::PageLayout& L = stack.layout;
    ASSERT_EQ(L.rows.size(), 2u);
    EXPECT_FALSE(L.rows[0].value.cut);
    EXPECT_EQ(L.rows[0].value.text, device);
    EXPECT_FALSE(L.rows[0].label.cut);
    EXPECT_EQ(L.rows[0].label.text, "Output Device");
    EXPECT_DOUBLE_EQ(L.rows[1].box.h, 40) << "a short choice stays one line";
    // Stepping to the short choice moves nothing.
    const SDL_FRect before = L.rows[0].box;
    chosen = "";
    draw();
    EXPECT_EQ(L.rows[0].value.text, "System default");
    EXPECT_DOUBLE_EQ(L.rows[0].box.h, before.h);
}

// A choice too long for the room beside its label goes on in a second line,
// broken before its bracket, rather than being cut; the arrows stand on the
// first line, outside the wider one.
TEST_F(PageDraw, AChoiceTooLongForItsRoomTakesASecondLine) {
    const std::string combo = "View + Menu (Select + Start)";
    stack.push(page_of({MenuItem::choice(
        "Menu Shortcut (controller)", "", {{"back+start", combo}, {"guide", "Guide / Home"}},
        [] { return std::string("back+start"); }, [](const std::string&) {})}));
    stack.anim = 1;
    std::vector<lv::DrawnText> log;
    gfx.text_log = &log;
    draw();
    gfx.text_log = nullptr;
    const lv::PageLayout& L = stack.layout;
    ASSERT_EQ(L.rows.size(), 1u);
    EXPECT_FALSE(L.rows[0].value.cut);
    EXPECT_EQ(L.rows[0].value.text, combo);
    EXPECT_DOUBLE_EQ(L.rows[0].box.h, 40 + 28);
    auto drawn = [&](const std::string& text) {
        const auto it = std::find_if(log.begin(), log.end(), [&](const lv::DrawnText& t) { return t.text == text; });
        EXPECT_NE(it, log.end()) << text;
        return it == log.end() ? lv::DrawnText{} : *it;
    };
    const lv::DrawnText first = drawn("View + Menu"), second = drawn("(Select + Start)"), left = drawn("<"),
                        right = drawn(">");
    EXPECT_DOUBLE_EQ(second.y - first.y, 28);
    EXPECT_NEAR(first.x + first.w, second.x + second.w, 0.5);  // both against the arrow's side
    EXPECT_DOUBLE_EQ(left.y, first.y);
    EXPECT_DOUBLE_EQ(right.y, first.y);
    EXPECT_LT(left.x + left.w, std::min(first.x, second.x));
    for (const lv::DrawnText& t : log) EXPECT_FALSE(t.cut) << t.text;
}

// The help's lines as drawn, and the part mark ("2/5") at the right of its first line.
std::vector<std::string> drawn_help(const std::vector<lv::DrawnText>& log, const lv::PageLayout& L, std::string& part) {
    std::vector<std::string> out;
    part.clear();
    for (const lv::DrawnText& t : log)
        if (t.y >= L.help.y) {
            EXPECT_LE(t.x + t.w, L.help.x + L.help.w + 0.5) << t.text;
            EXPECT_FALSE(t.cut) << t.text;
            if (t.text.find('/') != std::string::npos && t.text.find(' ') == std::string::npos)
                part = t.text;
            else
                out.push_back(t.text);
        }
    return out;
}

// Rows enough to fill the fixture's band, so that the help keeps its two lines.
std::vector<MenuItem> filled(std::vector<MenuItem> rows, bool full) {
    for (int i = 0; full && i < 20; ++i) rows.push_back(MenuItem::button("row " + std::to_string(i), "", {}));
    return rows;
}

TEST_F(PageDraw, AHelpLongerThanItsLinesMovesOnAndBreaksAWordTooWide) {
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
    MenuItem wide = btn("wide");
    wide.help = std::string(80, 'y');
    MenuItem wordy = btn("wordy");
    wordy.help = words;
    std::vector<lv::DrawnText> log;
    gfx.text_log = &log;
    // A list that leaves a line of its band free gives a long help a third line.
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full list" : "short list");
        const std::size_t per = full ? 2 : 3;
        stack.pop_all();
        stack.push(page_of(filled({wide, wordy}, full)));
        stack.anim = 1;
        std::string part;
        auto help_lines = [&] {
            log.clear();
            draw();
            return drawn_help(log, stack.layout, part);
        };
        // A word wider than the page goes on in the next line.
        std::size_t ys = 0;
        for (const std::string& l : help_lines()) ys += l.size();
        EXPECT_EQ(ys, 80u);
        // `per` lines at a time, each part for five seconds with its number shown, and round again.
        stack.top()->selected = 1;
        stack.animate(0.01);  // the new row's help starts
        std::vector<std::string> seen, parts;
        std::size_t most = 0;
        for (int step = 0; step < 200; ++step) {
            const auto lines = help_lines();
            most = std::max(most, lines.size());
            if (step < 20) {
                EXPECT_EQ(lines.front().rfind("word0 ", 0), 0u) << step;
            }
            if (parts.empty() || parts.back() != part) parts.push_back(part);
            for (const std::string& l : lines)
                if (std::find(seen.begin(), seen.end(), l) == seen.end()) seen.push_back(l);
            stack.animate(0.25);
        }
        EXPECT_EQ(most, per);
        std::string all;
        for (const std::string& l : seen) all += l + " ";
        EXPECT_EQ(all, words);
        const std::size_t count = (seen.size() + per - 1) / per;
        const std::string n = std::to_string(count);
        ASSERT_GE(parts.size(), 3u);
        EXPECT_EQ(parts[0], "1/" + n);
        EXPECT_EQ(parts[1], "2/" + n);
        EXPECT_EQ(parts[count], "1/" + n) << "round again";
        // Another row starts its help from the top.
        stack.top()->selected = 0;
        stack.animate(0.01);
        stack.top()->selected = 1;
        stack.animate(0.01);
        EXPECT_EQ(help_lines().front().rfind("word0 ", 0), 0u);
    }
    EXPECT_EQ(lv::help_part(1, 100), 0u);
    EXPECT_EQ(lv::help_part(3, 4.9), 0u);
    EXPECT_EQ(lv::help_part(3, 5.1), 1u);
    EXPECT_EQ(lv::help_part(3, 14.9), 2u);
    EXPECT_EQ(lv::help_part(3, 15.1), 0u);
    gfx.text_log = nullptr;
}

// A help in parts ends each part where a sentence or a clause ends, or
// before a bracket, never inside a phrase.
TEST_F(PageDraw, AHelpInPartsEndsEachAtASentenceOrAClause) {
    MenuItem m = btn("scores");
    m.help =
        "Keeps the high scores and the settings of every edition in its own EEPROM file (one per edition). "
        "It is written when you leave the game, and it is read again when the game starts; nothing else "
        "changes it or copies it.";
    std::vector<lv::DrawnText> log;
    gfx.text_log = &log;
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full list" : "short list");
        stack.pop_all();
        stack.push(page_of(filled({m}, full)));
        stack.anim = 1;
        stack.animate(0.01);
        std::vector<std::string> texts;
        std::string part, last;
        for (int step = 0; step < 120; ++step) {
            log.clear();
            draw();
            const std::vector<std::string> lines = drawn_help(log, stack.layout, part);
            EXPECT_LE(lines.size(), full ? 2u : 3u);
            if (part != last) {
                std::string text;
                for (const std::string& l : lines) text += (text.empty() ? "" : " ") + l;
                if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
                last = part;
            }
            stack.animate(0.25);
        }
        ASSERT_GE(texts.size(), 2u);
        std::string all;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const char end = texts[i].back();
            const bool bracket_next = i + 1 < texts.size() && texts[i + 1].front() == '(';
            EXPECT_TRUE(std::string(".;:,").find(end) != std::string::npos || bracket_next)
                << "part " << i + 1 << " ends inside a phrase: " << texts[i];
            all += (all.empty() ? "" : " ") + texts[i];
        }
        EXPECT_EQ(all, m.help);
    }
    gfx.text_log = nullptr;
}

// The rows' plan is kept from easing to drawing: whatever changes in
// between (a getter's text, a label, a hidden row, the selection, the band,
// the scale, the page on top) is drawn as a stack that never eased draws it.
TEST_F(PageDraw, WhatChangesBetweenEasingAndDrawingIsDrawn) {
    struct Band {
        double y, w, h;
    };
    struct State {
        std::string value = "short";
        bool shown = true;
    };
    auto lower = [](State& st) {
        auto p = page_of({MenuItem::info(
                              "Path", [&st] { return st.value; }, "Its help."),
                          btn("Second row"), btn("Third row"),
                          MenuItem::choice(
                              "Mode", "", {{"a", "Alpha"}, {"b", "Beta"}}, [] { return std::string("a"); },
                              [](const std::string&) {})},
                         1);
        p->items[2].visible = [&st] { return st.shown; };
        p->subtitle = "The subtitle";
        return p;
    };
    auto other = [] { return page_of({btn("Other page"), btn("Its second row")}); };
    auto build = [&](PageStack& st, State& state) {
        st.push(page_of({btn("Root page")}));
        st.push(lower(state));
        st.anim = 1;
    };
    // The window's texts and the layout, as one text to compare.
    auto drawn = [&](PageStack& st, const Band& b) {
        std::vector<lv::DrawnText> log;
        gfx.text_log = &log;
        const lv::PageLayout L = st.draw(gfx, theme, 40, b.y, b.w, b.h, 0.0);
        gfx.text_log = nullptr;
        std::ostringstream out;
        out.precision(17);
        for (const lv::DrawnText& t : log)
            out << t.text << " " << t.size << " " << t.x << " " << t.y << " " << t.w << " " << t.cut << "\n";
        for (const lv::DrawnRow& r : L.rows)
            out << "row " << r.row << " " << r.box.y << " " << r.box.h << " " << r.label.text << " " << r.value.text
                << "\n";
        for (const lv::RowHit& h : L.hits) out << "hit " << h.row << " " << h.y << " " << h.h << "\n";
        out << "list " << L.list.y << " " << L.list.h << " help " << L.help.y << "\n";
        return out.str();
    };
    struct Case {
        const char* name;
        std::function<void(PageStack&, State&, Band&)> change;
    };
    const std::string path(120, 'p');
    const Case cases[] = {
        {"a getter's text", [&](PageStack&, State& st, Band&) { st.value = path; }},
        {"a label",
         [](PageStack& s, State&, Band&) {
             s.top()->items[1].label =
                 "Second row, now long enough to wrap "
                 "in a row of five hundred pixels";
         }},
        {"a hidden row", [](PageStack&, State& st, Band&) { st.shown = false; }},
        {"the selection", [](PageStack& s, State&, Band&) { s.top()->selected = 3; }},
        {"the subtitle", [](PageStack& s, State&, Band&) { s.top()->subtitle = "Another subtitle"; }},
        {"the band",
         [](PageStack&, State&, Band& b) {
             b = {60, 320, 400};
         }},
        {"the scale", [&](PageStack&, State&, Band&) { gfx.scale = 1.25; }},
        {"a page pushed", [&](PageStack& s, State&, Band&) { s.push(other()); }},
        {"a page popped", [](PageStack& s, State&, Band&) { s.pop(); }},
        {"the top replaced", [&](PageStack& s, State&, Band&) { s.replace_top(other(), true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx.update_scale();
        State state, fresh_state;
        PageStack eased, fresh;
        build(eased, state);
        build(fresh, fresh_state);
        Band band{20, 500, 600};
        for (int i = 0; i < 3; ++i) {
            eased.advance(gfx, band.y, band.w, band.h);
            eased.draw(gfx, theme, 40, band.y, band.w, band.h, 0.0);
        }
        eased.advance(gfx, band.y, band.w, band.h);
        const std::string unchanged = drawn(eased, band);
        Band fresh_band = band;
        c.change(eased, state, band);
        c.change(fresh, fresh_state, fresh_band);
        // The fresh stack takes the eased one's motion, so only the plan can differ.
        fresh.anim = eased.anim;
        fresh.anim_dir = eased.anim_dir;
        fresh.top()->scroll = eased.top()->scroll;
        fresh.top()->highlight_y = eased.top()->highlight_y;
        const std::string after = drawn(eased, band);
        EXPECT_NE(after, unchanged);
        EXPECT_EQ(after, drawn(fresh, fresh_band));
    }
    gfx.update_scale();
}

TEST(PageHelpers, SizesPercentagesAndFolderUrls) {
    // Whole kilobytes, rounded down, up to one megabyte included.
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, "0 KB"},          {1000, "0 KB"},       {1023, "0 KB"},      {1024, "1 KB"},
        {1048575, "1023 KB"}, {1048576, "1024 KB"}, {1048577, "1.0 MB"}, {5u << 20, "5.0 MB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(lv::format_size(bytes), text) << bytes;
    EXPECT_EQ(lv::format_percent(0.85), "85%");
    EXPECT_EQ(lv::format_percent(0.005), "1%");
    // An absolute path: a drive's on Windows, whose URL has it after the third slash.
    if (zkhost::test::windows()) {
        EXPECT_EQ(lv::file_url("C:\\a b\\#1\\50%"), "file:///C:/a%20b/%231/50%25");
        EXPECT_EQ(lv::file_url("C:/Sp\xC3\xA4ter"), "file:///C:/Sp%C3%A4ter");
    } else {
        EXPECT_EQ(lv::file_url("/home/a b/#1/50%"), "file:///home/a%20b/%231/50%25");
        EXPECT_EQ(lv::file_url("/Sp\xC3\xA4ter"), "file:///Sp%C3%A4ter");
    }
    // A relative path becomes absolute.
    const std::string rel = lv::file_url("x y");
    EXPECT_EQ(rel.rfind("file:///", 0), 0u);
    EXPECT_NE(rel.find("/x%20y"), std::string::npos);
    EXPECT_EQ(rel.find(' '), std::string::npos);
}

}  // namespace
