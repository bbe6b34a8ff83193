// The mouse on the pages and dialogs: what a click acts on, double-clicks
// on every row and dialog button, and sliders that follow a held button.
// Events carry chosen times, so every moment is made by construction.
#include <algorithm>
#include <map>
#include <set>

#include "pages_fixture.h"

namespace {

using lv::FrontendMode;
using lv::UiEventKind;
using pages_test::App;

std::string settings_bytes() {
    std::ifstream f(lv::path_join(lv::data_dir("fake_game"), "settings.json"), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Feeds the mouse to a started App as the main loop would, at chosen times.
class Mouse {
public:
    explicit Mouse(App& app) : app(app) {}

    // Window coordinates of a point in the drawing surface's pixels.
    SDL_Point window_point(double x, double y) const {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(app.fe->window, &ww, &wh);
        return {int(x * ww / std::max(app.fe->gfx.width, 1)), int(y * wh / std::max(app.fe->gfx.height, 1))};
    }

    void button(bool down, SDL_Point p, std::uint32_t at, std::uint8_t clicks, std::uint8_t which = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.timestamp = at;
        e.button.button = which;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = p.x;
        e.button.y = p.y;
        route(e);
    }
    void motion(SDL_Point p, std::uint32_t at, bool left_held) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.timestamp = at;
        e.motion.state = left_held ? SDL_BUTTON_LMASK : 0;
        e.motion.x = p.x;
        e.motion.y = p.y;
        route(e);
    }
    // Press and release 40 ms apart, then a frame drawn.
    void click(SDL_Point p, std::uint32_t at, std::uint8_t clicks = 1) {
        button(true, p, at, clicks);
        button(false, p, at + 40, clicks);
        app.draw();
    }
    // Two clicks within 150 ms at one point, with the frames a 60 Hz display draws between them.
    void double_click(SDL_Point p, std::uint32_t at) {
        click(p, at, 1);
        click(p, at + 80, 2);
    }

    // The middle of row `row` of the top page as drawn, once the list has
    // scrolled it into view and come to rest.
    bool row_point(int row, SDL_Point& out) {
        app.top().selected = row;
        for (int i = 0; i < 16; ++i) app.draw();
        for (const lv::RowHit& h : app.fe->pages.layout.hits)
            if (h.row == row) {
                out = window_point(h.x + h.w * 0.3, h.y + h.h / 2);
                return true;
            }
        return false;
    }

private:
    void route(const SDL_Event& e) { app.fe->route_mouse(e); }
    App& app;
};

// What the user sees: the pages, the top page's rows with their values and
// the selection, and the dialog.
struct Shown {
    std::int32_t mode = 0;
    std::size_t depth = 0;
    std::string title, subtitle;
    std::int32_t selected = 0;
    std::vector<std::string> rows;
    bool dialog = false;
    std::string dialog_title;
    std::int32_t dialog_selection = 0;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Shown& s) {
    o << "mode " << s.mode << ", " << s.depth << " pages, " << s.title << " (" << s.subtitle << ") at row "
      << s.selected;
    if (s.dialog) o << ", dialog " << s.dialog_title << " at button " << s.dialog_selection;
    for (const std::string& r : s.rows) o << "\n  " << r;
    return o;
}

Shown shown(App& app) {
    Shown s;
    s.mode = app.fe->mode;
    s.depth = app.fe->pages.pages.size();
    if (lv::Page* p = app.fe->pages.top()) {
        s.title = p->title;
        s.subtitle = p->subtitle;
        s.selected = p->selected;
        for (const lv::MenuItem& m : p->items)
            if (App::shown(m)) s.rows.push_back(m.label + " = " + app.value(m.label));
    }
    s.dialog = app.fe->dialog.open;
    if (s.dialog) {
        s.dialog_title = app.fe->dialog.title;
        s.dialog_selection = app.fe->dialog.selection;
    }
    return s;
}

// Rows that open a dialog rather than a page (in pause, another edition asks first).
bool opens_dialog(App& app, const lv::MenuItem& m) {
    static const std::set<std::string> labels = {"Exit Game",          "Restart Original",       "Restart Game",
                                                 "Reset All Controls", "Reset Display Settings", "Clear Memory"};
    if (labels.count(m.label)) return true;
    const lv::Page& p = app.top();
    if (p.title == "SAVE STATE") return m.get_text && m.get_text() != "empty";
    return p.title == "SELECT EDITION" && app.fe->mode == FrontendMode::paused && m.label == "Fake - Extra";
}

// Every row of the top page that opens a page or a dialog, clicked once and
// then double-clicked: the second click must leave what the first opened as
// it opened. Pages reached are toured in turn, down to `depth` levels.
void tour(App& app, Mouse& mouse, std::uint32_t& now, std::set<std::string>& seen, int depth, int& checked) {
    const std::string title = app.top().title;
    seen.insert(title);
    const std::size_t rows = app.top().items.size();
    for (std::size_t r = 0; r < rows; ++r) {
        const lv::MenuItem& m = app.top().items[r];
        if (m.kind != lv::ItemKind::button || !App::shown(m) || (m.enabled && !m.enabled())) continue;
        if (!m.opens_page && !opens_dialog(app, m)) continue;
        const std::string label = m.label;
        SDL_Point at{};
        ASSERT_TRUE(mouse.row_point(int(r), at)) << title << ": " << label;
        const Shown before = shown(app);
        auto back_here = [&] {
            for (int i = 0; i < 8 && !(shown(app) == before); ++i) app.send(UiEventKind::back);
            ASSERT_EQ(shown(app), before) << "could not go back from " << label;
            app.draw();
        };

        mouse.click(at, now += 2000);
        const Shown opened = shown(app);
        ASSERT_TRUE(opened.dialog || opened.depth > before.depth || opened.title != before.title ||
                    opened.subtitle != before.subtitle)
            << title << ": " << label << " opened nothing";
        back_here();

        const std::string file_before = settings_bytes();
        ASSERT_TRUE(mouse.row_point(int(r), at));
        mouse.double_click(at, now += 2000);
        EXPECT_EQ(shown(app), opened) << title << ": double-click on " << label;
        EXPECT_EQ(settings_bytes(), file_before) << title << ": double-click on " << label;
        ++checked;
        // A browser moves from folder to folder in place, so back leaves it: its rows are not toured.
        const bool browser = opened.title.rfind("SELECT ROM SET", 0) == 0 || opened.title == "SELECT WALLPAPER";
        if (!opened.dialog && !browser && depth > 1 && !seen.count(opened.title))
            tour(app, mouse, now, seen, depth - 1, checked);
        back_here();
    }
}

TEST(PagesPointer, ADoubleClickOnARowThatOpensAPageOrADialogDoesOneThing) {
    App app;
    app.cfg[0].commands = {{"clear", "Clear Memory", "Clears the EEPROM.", false, true}};
    ASSERT_TRUE(app.start(2, true));
    Mouse mouse(app);
    std::uint32_t now = 100000;
    int checked = 0;
    std::set<std::string> seen;
    tour(app, mouse, now, seen, 3, checked);
    EXPECT_GE(checked, 20);

    // In pause, with a slot to overwrite.
    app.on("Start Game");
    ASSERT_EQ(app.fe->mode, FrontendMode::playing);
    app.play(2);
    app.fe->save_state("1");
    app.fe->open_pause_menu();
    ASSERT_EQ(app.top().title, "PAUSED");
    seen.clear();
    const int menus = checked;
    tour(app, mouse, now, seen, 3, checked);
    EXPECT_GE(checked - menus, 10);
    EXPECT_TRUE(seen.count("SELECT EDITION"));
    EXPECT_EQ(app.fe->mode, FrontendMode::paused);
}

// What a click may leave behind besides the screen: the settings, the
// files of the home and data folders, the toasts and a key capture.
struct Trace {
    Shown screen;
    bool capturing = false;
    bool running = true;
    std::vector<std::string> toasts;
    std::map<std::string, std::uintmax_t> files;
    std::string settings;
    bool operator==(const Trace&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Trace& t) {
    o << t.screen << "\n  capturing " << t.capturing << ", running " << t.running << ", " << t.files.size()
      << " files, settings " << t.settings.size() << " B";
    for (const std::string& s : t.toasts) o << "\n  toast " << s;
    return o;
}

Trace trace(App& app) {
    Trace t;
    t.screen = shown(app);
    t.capturing = app.fe->input.capturing;
    t.running = app.fe->running;
    for (const lv::Toast& toast : app.fe->toasts) t.toasts.push_back(toast.text);
    const std::filesystem::path home(frontend_env::home());
    std::error_code ec;
    for (const std::filesystem::path& top : {home, home.parent_path() / "data"})
        for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) t.files[it->path().string()] = it->file_size();
    t.settings = settings_bytes();
    return t;
}

// Where each edition's ROM set is, the active one's first: picking a set or a
// folder moves where the ROM set browser starts.
std::vector<std::string> sets_of(App& app) {
    std::vector<std::string> sets{app.fe->content_path};
    for (std::size_t e = 0; e < app.fe->editions.size(); ++e)
        sets.push_back(app.fe->settings.get_string(app.fe->edition_key(int(e), "content_path"), ""));
    return sets;
}

// A page reached from a root menu by the rows of `path`, opened from the
// keyboard, with the ROM sets where they were when the tour began.
struct Place {
    bool paused = false;
    std::vector<std::string> path;
    std::vector<std::string> sets;
};

// Brings up `place` afresh, whatever the last click did.
void enter(App& app, const Place& place) {
    if (!place.sets.empty() && sets_of(app) != place.sets) {
        app.fe->content_path = place.sets[0];
        for (std::size_t e = 0; e + 1 < place.sets.size(); ++e)
            app.fe->settings.set(app.fe->edition_key(int(e), "content_path"), place.sets[e + 1]);
        app.fe->save_settings();
    }
    app.fe->running = true;
    app.fe->input.capturing = false;
    app.fe->dialog.open = false;
    if (place.paused) {
        if (app.fe->mode != FrontendMode::playing && app.fe->mode != FrontendMode::paused) app.fe->start_game();
        app.fe->mode = FrontendMode::playing;
        app.fe->open_pause_menu();
    } else {
        app.fe->show_main_menu();
    }
    for (const std::string& label : place.path) app.on(label);
    app.fe->toasts.clear();
    app.draw();
}

// The second and third press of a double- or triple-click at `at` after a
// click that acted at `t`: one SDL counts as a further click, one it does
// not (another driver, or a pointer moved a little), within the double-click
// time. Neither changes anything.
void further_clicks(App& app, Mouse& mouse, SDL_Point at, std::uint32_t t, const std::string& what) {
    const Trace once = trace(app);
    mouse.click(at, t + 80, 2);
    EXPECT_EQ(trace(app), once) << what << ": a second click counted by SDL acted";
    mouse.click(at, t + 160, 1);
    EXPECT_EQ(trace(app), once) << what << ": a second click within the double-click time acted";
}

// Every selectable row of the page at `place`, double-clicked on a fresh
// page, and every button of a dialog that a row opens; pages reached are
// toured in turn.
void tour_rows(App& app, Mouse& mouse, std::uint32_t& now, const Place& place, std::set<std::string>& seen,
               int& checked) {
    enter(app, place);
    const std::string title = app.top().title;
    if (!seen.insert(title).second) return;
    const std::size_t rows = app.top().items.size();
    const std::vector<std::string> labels = app.labels();
    for (std::size_t r = 0; r < rows; ++r) {
        enter(app, place);
        ASSERT_EQ(app.top().title, title);
        ASSERT_EQ(app.top().items.size(), rows)
            << title << ": " << testing::PrintToString(app.labels()) << ", was " << testing::PrintToString(labels);
        const lv::MenuItem& m = app.top().items[r];
        if (!lv::PageStack::is_selectable(m)) continue;
        const std::string what = title + ": " + m.label;
        SDL_Point at{};
        ASSERT_TRUE(mouse.row_point(int(r), at)) << what;
        const Shown before = shown(app);
        const std::uint32_t t = now += 2000;
        mouse.click(at, t);
        const Shown opened = shown(app);
        further_clicks(app, mouse, at, t, what);
        ++checked;

        if (opened.dialog && opened.mode == before.mode) {
            for (std::size_t b = 0; b < app.fe->dialog.buttons.size(); ++b) {
                enter(app, place);
                ASSERT_TRUE(mouse.row_point(int(r), at));
                mouse.click(at, now += 2000);
                ASSERT_TRUE(app.fe->dialog.open) << what;
                const std::vector<SDL_FRect> rects = app.fe->pages.layout.dialog_buttons;
                ASSERT_EQ(rects.size(), app.fe->dialog.buttons.size()) << what;
                const SDL_Point p = mouse.window_point(rects[b].x + rects[b].w / 2, rects[b].y + rects[b].h / 2);
                const std::string button = what + ", dialog button " + app.fe->dialog.buttons[b];
                const std::uint32_t tb = now += 2000;
                mouse.click(p, tb);
                further_clicks(app, mouse, p, tb, button);
                ++checked;
            }
        }
        if (!opened.dialog && opened.mode == before.mode && opened.depth > before.depth && !seen.count(opened.title)) {
            Place next = place;
            next.path.push_back(m.label);
            tour_rows(app, mouse, now, next, seen, checked);
        }
    }
}

TEST(PagesPointer, ADoubleClickOnAnyRowOrDialogButtonActsOnce) {
    App app;
    app.cfg[0].commands = {{"clear", "Clear Memory", "Clears the EEPROM.", false, true}};
    ASSERT_TRUE(app.start(2, true));
    Mouse mouse(app);
    std::uint32_t now = 100000;
    int checked = 0;
    std::set<std::string> seen;
    tour_rows(app, mouse, now, Place{false, {}, sets_of(app)}, seen, checked);
    const int menus = checked;
    EXPECT_GE(menus, 150);

    // In pause, with a slot to overwrite.
    app.on("Start Game");
    ASSERT_EQ(app.fe->mode, FrontendMode::playing);
    app.play(2);
    app.fe->save_state("1");
    tour_rows(app, mouse, now, Place{true, {}, sets_of(app)}, seen, checked);
    EXPECT_TRUE(seen.count("PAUSED"));
    EXPECT_TRUE(seen.count("SAVE STATE"));
    EXPECT_GE(checked - menus, 20);
}

}  // namespace

namespace {

TEST(PagesPointer, AClickActsOnlyOnWhatItsPressAndReleaseBothHit) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    Mouse mouse(app);
    std::uint32_t now = 50000;
    SDL_Point audio{}, display{};
    ASSERT_TRUE(mouse.row_point(app.row("Audio Settings"), audio));
    ASSERT_TRUE(mouse.row_point(app.row("Display Settings"), display));
    // Pressed on one row and released on another: nothing runs.
    mouse.button(true, audio, now += 1000, 1);
    mouse.button(false, display, now += 40, 1);
    EXPECT_EQ(app.top().title, "MAIN MENU");
    mouse.click(display, now += 1000);
    ASSERT_EQ(app.top().title, "DISPLAY SETTINGS");

    // A press held while another page comes up does nothing on release.
    SDL_Point reset{};
    ASSERT_TRUE(mouse.row_point(app.row("Reset Display Settings"), reset));
    mouse.button(true, reset, now += 1000, 1);
    app.send(UiEventKind::back);
    app.send(UiEventKind::accept);  // Display Settings again, from the keyboard
    ASSERT_EQ(app.top().title, "DISPLAY SETTINGS");
    mouse.button(false, reset, now += 40, 1);
    EXPECT_FALSE(app.fe->dialog.open);

    // The dialog's buttons: each takes a click of its own; a click beside them,
    // or pressed on one and released on the other, answers nothing.
    app.fe->display.integer_scaling = false;
    ASSERT_TRUE(mouse.row_point(app.row("Reset Display Settings"), reset));
    mouse.click(reset, now += 1000);
    ASSERT_TRUE(app.fe->dialog.open);
    const std::vector<SDL_FRect> buttons = app.fe->pages.layout.dialog_buttons;
    ASSERT_EQ(buttons.size(), 2u);
    auto middle = [&](const SDL_FRect& r) { return mouse.window_point(r.x + r.w / 2, r.y + r.h / 2); };
    const SDL_Point yes = middle(buttons[0]), cancel = middle(buttons[1]);
    mouse.button(true, yes, now += 1000, 1);
    mouse.button(false, cancel, now += 40, 1);
    mouse.click(mouse.window_point(buttons[0].x, buttons[0].y - 60), now += 1000);
    EXPECT_TRUE(app.fe->dialog.open);
    EXPECT_FALSE(app.fe->display.integer_scaling);
    // Hovering shows which button a click takes.
    mouse.motion(yes, now += 1000, false);
    EXPECT_EQ(app.fe->dialog.selection, 0);
    mouse.motion(cancel, now += 40, false);
    EXPECT_EQ(app.fe->dialog.selection, 1);
    mouse.click(yes, now += 1000);
    EXPECT_FALSE(app.fe->dialog.open);
    EXPECT_TRUE(app.fe->display.integer_scaling);  // reset to the game's choice

    // The right button answers Cancel, and backs out of a page once per click.
    app.fe->display.integer_scaling = false;
    ASSERT_TRUE(mouse.row_point(app.row("Reset Display Settings"), reset));
    mouse.click(reset, now += 1000);
    ASSERT_TRUE(app.fe->dialog.open);
    mouse.button(true, yes, now += 1000, 1, SDL_BUTTON_RIGHT);
    mouse.button(false, yes, now += 40, 1, SDL_BUTTON_RIGHT);
    EXPECT_FALSE(app.fe->dialog.open);
    EXPECT_FALSE(app.fe->display.integer_scaling);
    for (std::uint32_t t : {0u, 80u}) {
        mouse.button(true, yes, now + 1000 + t, 1 + t / 80, SDL_BUTTON_RIGHT);
        mouse.button(false, yes, now + 1040 + t, 1 + t / 80, SDL_BUTTON_RIGHT);
    }
    EXPECT_EQ(app.top().title, "MAIN MENU");
    EXPECT_FALSE(app.fe->dialog.open);  // the second click does not ask to quit
}

TEST(PagesPointer, ASliderFollowsThePointerWhileTheButtonIsHeld) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    Mouse mouse(app);
    app.on("Audio Settings");
    const int row = app.row("Master Volume");
    SDL_Point any{};
    ASSERT_TRUE(mouse.row_point(row, any));
    const lv::RowHit* hit = nullptr;
    for (const lv::RowHit& h : app.fe->pages.layout.hits)
        if (h.row == row) hit = &h;
    ASSERT_TRUE(hit);
    const lv::SliderTrack k = hit->track;
    ASSERT_GT(k.w, 0);
    const double y = hit->y + hit->h / 2;
    auto on_track = [&](double f) { return mouse.window_point(k.x + f * k.w, y); };
    const int& volume = app.fe->audio.volume;
    std::uint32_t now = 50000;

    mouse.button(true, on_track(0.25), now, 1);  // on the track: the knob jumps there
    EXPECT_EQ(volume, 25);
    for (double f : {0.4, 0.6, 1.3}) mouse.motion(on_track(f), now += 16, true);
    EXPECT_EQ(volume, 100);  // past the end: held at the end
    // Off the row, the knob still follows until the button comes up.
    mouse.motion(mouse.window_point(k.x + 0.7 * k.w, y + 200), now += 16, true);
    EXPECT_EQ(volume, 70);
    mouse.button(false, on_track(0.7), now += 16, 1);
    EXPECT_EQ(volume, 70);
    mouse.motion(on_track(0.1), now += 16, false);  // released: moving only hovers
    EXPECT_EQ(volume, 70);
    EXPECT_EQ(app.top().selected, row);
}

}  // namespace
