// The smallest page engine the main loop needs until the page engine and
// its pages land in frontend/pages/ (which then replace this file and
// page_standin.cpp): rows of buttons and information, a page stack that
// moves the selection, runs actions and draws titles and labels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/media/media.h"

namespace lv {

enum class ItemKind : std::int32_t { button = 0, toggle = 1, choice = 2, slider = 3, section = 4, info = 5 };

struct MenuItem {
    ItemKind kind = ItemKind::button;
    std::string label;
    std::string help;
    std::function<bool()> visible;
    std::function<bool()> enabled;
    std::function<void()> action;
    std::function<std::string()> get_text;
    bool opens_page = false;
    bool error = false;

    static MenuItem button(std::string label, std::string help, std::function<void()> action, bool opens_page);
    static MenuItem info(std::string label, std::function<std::string()> get_text, std::string help);
};

struct Page {
    std::string title;
    std::string subtitle;
    std::vector<MenuItem> items;
    std::int32_t selected = 0;
    double scroll = 0;
    double highlight_y = -1.0;
    std::function<void(Gfx&, const Theme&, double x, double y, double w, double h)> draw_hook;
    std::function<bool(const UiEvent&)> event_hook;
    std::function<void()> on_close;
    bool wide = false;
};

struct RowHit {
    double x = 0, y = 0, w = 0, h = 0;
    std::int32_t row = 0;
};

class PageStack {
public:
    std::vector<std::unique_ptr<Page>> pages;
    double anim = 1.0;
    std::int32_t anim_dir = 1;
    std::vector<RowHit> hits;

    bool is_selectable(const Page& p, int i) const;
    void push(std::unique_ptr<Page> page);
    void pop();
    void replace_top(std::unique_ptr<Page> page, bool keep_selection);
    bool handle_event(const UiEvent& e, bool& back_on_root);
    void handle_pointer(int x, int y, bool click, int wheel);
    void animate(double dt);
    void draw(Gfx& gfx, const Theme& theme, double x, double y, double w, double h, double t);
    void move_selection(Page& p, int delta);
};

}  // namespace lv
