// The page engine: row builders, the page stack's selection, value changes,
// event and pointer routing.
#include <algorithm>
#include <cmath>

#include "frontend/files.h"
#include "frontend/pages/pages.h"

namespace lv {

// Fills in menu rows, keeps the stack of open pages and turns UI events and pointer input into
// selection moves, value changes and actions. An event goes to the page at the back of the stack:
// its hook sees it first, then the stack handles back, navigation and the selected row. The
// pointer finds rows through the rectangles in layout.hits, so these have to match the page on
// top. Rows hold no current value of their own; change_value and slide reach it through the row's
// callbacks. Such a callback may change the stack, so several are copied before the call.
MenuItem MenuItem::button(std::string label, std::string help, std::function<void()> action, bool opens_page) {
    MenuItem m;
    m.kind = ItemKind::button;
    m.label = std::move(label);
    m.help = std::move(help);
    m.action = std::move(action);
    m.opens_page = opens_page;
    return m;
}

MenuItem MenuItem::toggle(std::string label, std::string help, std::function<bool()> get,
                          std::function<void(bool)> set) {
    MenuItem m;
    m.kind = ItemKind::toggle;
    m.label = std::move(label);
    m.help = std::move(help);
    m.get_bool = std::move(get);
    m.set_bool = std::move(set);
    return m;
}

MenuItem MenuItem::choice(std::string label, std::string help, std::vector<std::pair<std::string, std::string>> choices,
                          std::function<std::string()> get, std::function<void(const std::string&)> set) {
    MenuItem m;
    m.kind = ItemKind::choice;
    m.label = std::move(label);
    m.help = std::move(help);
    m.choices = std::move(choices);
    m.get_choice = std::move(get);
    m.set_choice = std::move(set);
    return m;
}

// step must not be zero, because change_value and slide divide by it. Both snap to multiples of
// step counted from zero, not from min.
MenuItem MenuItem::slider(std::string label, std::string help, double min, double max, double step,
                          std::function<double()> get, std::function<void(double)> set,
                          std::function<std::string(double)> format) {
    MenuItem m;
    m.kind = ItemKind::slider;
    m.label = std::move(label);
    m.help = std::move(help);
    m.min = min;
    m.max = max;
    m.step = step;
    m.get_value = std::move(get);
    m.set_value = std::move(set);
    m.format = std::move(format);
    return m;
}

MenuItem MenuItem::section(std::string label) {
    MenuItem m;
    m.kind = ItemKind::section;
    m.label = std::move(label);
    return m;
}

MenuItem MenuItem::info(std::string label, std::function<std::string()> get_text, std::string help) {
    MenuItem m;
    m.kind = ItemKind::info;
    m.label = std::move(label);
    m.get_text = std::move(get_text);
    m.help = std::move(help);
    return m;
}

namespace {

// A row without an enabled callback counts as enabled.
bool is_enabled(const MenuItem& m) { return !m.enabled || m.enabled(); }

int first_selectable(const Page& p) {
    for (std::size_t i = 0; i < p.items.size(); ++i)
        if (PageStack::is_selectable(p.items[i])) return int(i);
    return -1;
}

// The selected row, or none while the selection points past the rows (a
// page without selectable rows keeps whatever its builder preset).
MenuItem* selected_item(Page& p) {
    if (p.selected < 0 || std::size_t(p.selected) >= p.items.size()) return nullptr;
    return &p.items[std::size_t(p.selected)];
}

}  // namespace

// Info rows and disabled rows stay selectable: disabling blocks the action or value change, not
// the selection.
bool PageStack::is_selectable(const MenuItem& item) {
    return item.kind != ItemKind::section && (!item.visible || item.visible());
}

void PageStack::push(std::unique_ptr<Page> page) {
    if (!page) return;
    const int first = first_selectable(*page);
    if (first >= 0) {
        // A preset selection survives only on a selectable row. As first is not negative here, s
        // >= first also keeps a negative preset away from the index.
        const int s = page->selected;
        const bool keep =
            s >= first && std::size_t(s) < page->items.size() && is_selectable(page->items[std::size_t(s)]);
        if (!keep) page->selected = first;
    }
    pages.push_back(std::move(page));
    anim = 0;
    anim_dir = 1;
    ++shown;
}

void PageStack::pop() {
    if (pages.empty()) return;
    Page* closing = pages.back().get();
    if (closing->on_close) {
        // The copy keeps the function alive if on_close removes its own page. After the call,
        // closing is only compared as an address, never dereferenced.
        auto on_close = closing->on_close;
        on_close();
    }
    // on_close may have changed the stack: remove the page it closed, wherever it is now.
    for (auto it = pages.end(); it != pages.begin();) {
        --it;
        // If on_close already removed the page, no entry matches and nothing more is erased.
        if (it->get() == closing) {
            pages.erase(it);
            break;
        }
    }
    anim = 0;
    anim_dir = -1;
    ++shown;
}

// Goes through pop so that on_close runs for the pages, from the top one down.
void PageStack::pop_all() {
    while (!pages.empty()) pop();
}

// Swaps the top page without running its on_close. With keep_selection the new page takes over row
// and scroll, and neither the animation nor shown is touched, so a rebuilt page does not count as
// newly opened.
void PageStack::replace_top(std::unique_ptr<Page> page, bool keep_selection) {
    if (!page) return;
    std::int32_t sel = 0;
    double scroll = 0.0;
    if (!pages.empty()) {
        if (keep_selection) {
            sel = pages.back()->selected;
            scroll = pages.back()->scroll;
        }
        pages.pop_back();
    }
    if (!keep_selection) ++shown;
    // An empty page has no last index to clamp to, so it goes in before the row handling.
    if (page->items.empty()) {
        pages.push_back(std::move(page));
        return;
    }
    const int last = int(page->items.size()) - 1;
    page->scroll = scroll;
    // The new page may be shorter: selection 7 on a page of 5 rows becomes 4.
    page->selected = sel < 0 ? 0 : sel > last ? last : sel;
    Page& p = *page;
    pages.push_back(std::move(page));
    if (!is_selectable(p.items[std::size_t(p.selected)])) move_selection(p, +1);
    if (!keep_selection) {
        anim = 0;
        anim_dir = 1;
    }
}

void PageStack::move_selection(Page& page, int delta) {
    const int n = int(page.items.size());
    if (n == 0) return;
    // Brings an out-of-range selection into range before stepping: with 5 rows, -1 becomes 4 and 7
    // becomes 2.
    int c = ((page.selected % n) + n) % n;
    // With a delta of one, the last of the n steps lands on the starting row again, so a sole
    // selectable row stays selected. If no row qualifies, selected is left as it was.
    for (int tries = 0; tries < n; ++tries) {
        c = (c + delta + n) % n;
        if (is_selectable(page.items[std::size_t(c)])) {
            page.selected = c;
            return;
        }
    }
}

void PageStack::change_value(MenuItem& item, int dir) {
    if (!is_enabled(item)) return;
    switch (item.kind) {
    case ItemKind::toggle:
        if (item.get_bool && item.set_bool) item.set_bool(!item.get_bool());
        break;
    case ItemKind::choice: {
        const int count = int(item.choices.size());
        if (count == 0 || !item.get_choice || !item.set_choice) break;
        const std::string v = item.get_choice();
        // A current value missing from the list counts as index 0. With three choices, +1 then
        // gives index 1, and -1 gives (0 - 1 + 3) % 3 = 2, the last one.
        int index = 0;
        for (int i = 0; i < count; ++i)
            if (item.choices[std::size_t(i)].first == v) index = i;
        index = (index + dir + count) % count;
        // A copy: the setter may rebuild the page that holds this row.
        const std::string value = item.choices[std::size_t(index)].first;
        item.set_choice(value);
        break;
    }
    case ItemKind::slider: {
        if (!item.get_value || !item.set_value) break;
        double v = clamp(item.get_value() + dir * item.step, item.min, item.max);
        // With step 0.05, a value of 0.52 first moves to 0.57 and then snaps to 0.55. Snapping can
        // leave the range: with a maximum of 0.98 it turns 0.98 into 1.0, hence the second clamp.
        v = std::round(v / item.step) * item.step;
        item.set_value(clamp(v, item.min, item.max));
        break;
    }
    default: break;
    }
}

bool PageStack::handle_event(const UiEvent& e, bool& back_on_root) {
    back_on_root = false;
    if (pages.empty()) return false;
    Page& p = *pages.back();
    if (p.event_hook) {
        // The hook may close its page and so destroy itself, hence the copy. A hook that removes
        // the page must return true, because p is used again after false.
        auto hook = p.event_hook;
        if (hook(e)) return true;
    }
    const bool is_back = e.kind == UiEventKind::back || e.kind == UiEventKind::menu;
    if (is_back) {
        // The last page is not closed here; back_on_root leaves that decision to the caller.
        if (pages.size() > 1)
            pop();
        else
            back_on_root = true;
        return true;
    }
    if (p.items.empty()) return true;
    MenuItem* row = selected_item(p);
    switch (e.kind) {
    case UiEventKind::up: move_selection(p, -1); return true;
    case UiEventKind::down: move_selection(p, +1); return true;
    case UiEventKind::left:
    case UiEventKind::right:
        // Left and right do not press a button. On a toggle both flip the value, as change_value
        // ignores dir there.
        if (row && row->kind != ItemKind::button) change_value(*row, e.kind == UiEventKind::left ? -1 : +1);
        return true;
    case UiEventKind::accept:
        if (!row || !is_enabled(*row)) return true;
        if (row->kind == ItemKind::button) {
            if (row->action) {
                auto action = row->action;
                action();
            }
        } else if (row->kind == ItemKind::toggle || row->kind == ItemKind::choice) {
            change_value(*row, +1);
        }
        return true;
    case UiEventKind::page_prev:
        // Six single moves, so each one skips unselectable rows and wraps at the ends.
        for (int i = 0; i < 6; ++i) move_selection(p, -1);
        return true;
    case UiEventKind::page_next:
        for (int i = 0; i < 6; ++i) move_selection(p, +1);
        return true;
    default: return false;
    }
}

void PageStack::handle_pointer(int x, int y, bool click, int wheel) {
    if (pages.empty()) return;
    if (wheel != 0) {
        move_selection(*pages.back(), wheel > 0 ? -1 : +1);
        return;
    }
    // Hovering alone already moves the selection; the click only decides whether the row is used.
    const int row = hover(x, y);
    if (row < 0 || !click) return;
    if (pages.back()->items[std::size_t(row)].kind == ItemKind::slider)
        slide(row, x);
    else
        click_row(row);
}

int PageStack::hover(int x, int y) {
    if (pages.empty()) return -1;
    Page& p = *pages.back();
    const double px = x, py = y;
    for (const RowHit& h : layout.hits) {
        // The right and bottom edges are excluded, so two touching rows never both match.
        if (!(h.x <= px && px < h.x + h.w && h.y <= py && py < h.y + h.h)) continue;
        if (h.row < 0 || std::size_t(h.row) >= p.items.size() || !is_selectable(p.items[std::size_t(h.row)])) return -1;
        p.selected = h.row;
        return h.row;
    }
    return -1;
}

void PageStack::click_row(int row) {
    if (pages.empty()) return;
    Page& p = *pages.back();
    if (row < 0 || std::size_t(row) >= p.items.size()) return;
    MenuItem& m = p.items[std::size_t(row)];
    if (!is_selectable(m) || !is_enabled(m)) return;
    switch (m.kind) {
    case ItemKind::button:
        if (m.action) {
            auto action = m.action;
            action();
        }
        break;
    case ItemKind::slider: break;
    // Info rows also end up here, and change_value does nothing for them.
    default: change_value(m, +1); break;
    }
}

// Only x counts: the row is given, so the pointer may be above or below it.
void PageStack::slide(int row, int x) {
    if (pages.empty()) return;
    Page& p = *pages.back();
    if (row < 0 || std::size_t(row) >= p.items.size()) return;
    MenuItem& m = p.items[std::size_t(row)];
    if (m.kind != ItemKind::slider || !m.set_value || !is_enabled(m)) return;
    for (const RowHit& h : layout.hits) {
        if (h.row != row || h.track.w <= 0) continue;
        // With a track at x 200, 300 wide, and a range of 0 to 1 in steps of 0.05, x = 270 gives f
        // = 0.233, which snaps to 0.25. Beyond the track's ends, f stays at 0 or 1.
        const double f = clamp((x - h.track.x) / h.track.w, 0, 1);
        const double v = clamp(std::round((m.min + f * (m.max - m.min)) / m.step) * m.step, m.min, m.max);
        m.set_value(v);
        return;
    }
}

void PageStack::animate(double dt) {
    // Runs from 0 to 1 over a total dt of 1 / 5.5, about 0.18.
    anim = std::min(1.0, anim + dt * 5.5);
    if (pages.empty()) return;
    Page& p = *pages.back();
    // help_time measures how long the selection has rested on one row, so a change of row restarts
    // it.
    if (p.help_row != p.selected) {
        p.help_row = p.selected;
        p.help_time = 0;
    } else {
        p.help_time += dt;
    }
}

}  // namespace lv
