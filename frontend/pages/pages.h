// Frontend menus and pages: the page engine (rows, pages, the page stack
// with its navigation, pointer hits and drawing) and the helpers the page
// builders of lv::Frontend share. The builders themselves are members of
// lv::Frontend, defined in this folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/media/compose.h"
#include "frontend/media/gfx.h"
#include "frontend/media/input.h"
#include "frontend/media/theme.h"

namespace lv {

enum class ItemKind : std::int32_t { button = 0, toggle = 1, choice = 2, slider = 3, section = 4, info = 5 };

struct MenuItem {
    ItemKind kind = ItemKind::button;
    std::string label;
    std::string help;
    std::function<bool()> visible;  // empty: shown
    std::function<bool()> enabled;  // empty: enabled
    std::function<void()> action;
    std::function<bool()> get_bool;
    std::function<void(bool)> set_bool;
    std::vector<std::pair<std::string, std::string>> choices;  // value, label
    std::function<std::string()> get_choice;
    std::function<void(const std::string&)> set_choice;
    double min = 0.0;
    double max = 1.0;
    double step = 0.05;
    std::function<double()> get_value;
    std::function<void(double)> set_value;
    std::function<std::string(double)> format;  // empty: "%.2f"
    std::function<std::string()> get_text;
    bool opens_page = false;
    bool error = false;

    static MenuItem button(std::string label, std::string help, std::function<void()> action, bool opens_page = false);
    static MenuItem toggle(std::string label, std::string help, std::function<bool()> get,
                           std::function<void(bool)> set);
    static MenuItem choice(std::string label, std::string help,
                           std::vector<std::pair<std::string, std::string>> choices, std::function<std::string()> get,
                           std::function<void(const std::string&)> set);
    static MenuItem slider(std::string label, std::string help, double min, double max, double step,
                           std::function<double()> get, std::function<void(double)> set,
                           std::function<std::string(double)> format = {});
    static MenuItem section(std::string label);
    static MenuItem info(std::string label, std::function<std::string()> get_text, std::string help = "");
};

struct Page {
    std::string title;
    std::string subtitle;
    std::vector<MenuItem> items;
    std::int32_t selected = 0;
    double scroll = 0.0;
    double highlight_y = -1.0;  // negative: the bar is placed at once
    std::function<void(Gfx&, const Theme&, double x, double y, double w, double h)> draw_hook;
    std::function<bool(const UiEvent&)> event_hook;  // true: consumed
    std::function<void()> on_close;
    // Brings texts that follow live state (the device in use, a hotkey's key)
    // up to date before each frame.
    std::function<void(Page&)> refresh;
    bool wide = false;
    // How long the selected row's help has shown, for a help longer than its lines.
    std::int32_t help_row = -1;
    double help_time = 0.0;
};

class PageStack {
public:
    std::vector<std::unique_ptr<Page>> pages;
    double anim = 0.0;
    std::int32_t anim_dir = 1;
    // Counts the pages brought to the top (push, pop, replace_top without the
    // kept selection), so that a click pressed on one page never lands on another.
    std::uint64_t shown = 0;
    // The top page as last drawn, which the pointer hits; its drawer sets it.
    PageLayout layout;

    static bool is_selectable(const MenuItem& item);

    Page* top() const { return pages.empty() ? nullptr : pages.back().get(); }
    void push(std::unique_ptr<Page> page);
    // Runs the top page's on_close, then destroys it.
    void pop();
    // Pops every page, each on_close running.
    void pop_all();
    // Destroys the top page without its on_close and puts `page` there.
    void replace_top(std::unique_ptr<Page> page, bool keep_selection);
    bool handle_event(const UiEvent& e, bool& back_on_root);
    void handle_pointer(int x, int y, bool click, int wheel);
    // The selectable row drawn at (x, y), which becomes selected; -1 for none.
    int hover(int x, int y);
    // A click on a row: a button runs, a toggle or choice steps on; a slider
    // takes its value from the pointer instead (slide).
    void click_row(int row);
    // A slider row set to where x falls on its drawn track.
    void slide(int row, int x);
    void animate(double dt);
    // Eases the top page's scroll and selection bar one frame towards the
    // selected row, for a page drawn in a band from y, w wide and h high.
    void advance(Gfx& gfx, double y, double w, double h);
    // The height from its title to its help in which every row of the top page
    // shows, for the page drawn w wide in a tall narrow window.
    double height_for_all(Gfx& gfx, double w) const;
    // Draws the top page; changes nothing.
    PageLayout draw(Gfx& gfx, const Theme& theme, double x, double y, double w, double h, double t) const;

    static void move_selection(Page& page, int delta);
    static void change_value(MenuItem& item, int dir);

    // The top page's row plan with what it was made from, so that easing and
    // drawing lay the rows out once a frame; only the drawing code knows it.
    struct PlanCache;

private:
    mutable std::shared_ptr<PlanCache> plan_cache_;
};

// The top page as the frame composition takes it (empty draw and hook when
// the stack is empty); it reads the stack when it is called.
FramePage frame_page(PageStack& stack);

// The part of a help in `parts` parts shown after `shown_for` seconds: a
// longer help moves on a part at a time, then starts again.
std::size_t help_part(std::size_t parts, double shown_for);

// ---- helpers of the page builders ------------------------------------------

// "%llu B" below 1 KB, "%llu KB" below 1 MB, else "%.1f MB".
std::string format_size(std::uint64_t bytes);
// The name after "a", or "an" when it starts with a vowel: "an Original".
std::string with_article(const std::string& name);
// Value times 100, halves away from zero, "%d%%".
std::string format_percent(double v);
// "file://" URL of an absolute path, percent-encoding what a URL may not hold.
std::string file_url(const std::string& path);
// Hands a URL to the system's handler (SDL_OpenURL: the file manager for a
// folder's); tests take it instead, so that none starts a program of the desktop.
extern void (*open_url)(const std::string& url);
// The licences page's text, seven lines.
const std::string& licences_text();
// "auto" gives "Continue (autosave)", "quick" "Quick slot", n "Slot " + n.
std::string slot_label(const std::string& name);

}  // namespace lv
