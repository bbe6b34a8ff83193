// Stand-ins for the page engine and the root pages until frontend/pages/
// lands: enough to start a game, pause it, reach the ROM-set-needed state
// and quit, through keys, the mouse and autotest scripts.
#include <algorithm>

#include "frontend/frontend.h"

namespace lv {

// The button leaves visible and enabled unset, which the page stack reads as shown and enabled; a
// caller that wants conditions sets them afterwards, as page_main does for Continue.
MenuItem MenuItem::button(std::string label, std::string help, std::function<void()> action, bool opens_page) {
    MenuItem m;
    m.kind = ItemKind::button;
    m.label = std::move(label);
    m.help = std::move(help);
    m.action = std::move(action);
    m.opens_page = opens_page;
    return m;
}

// The text is a function because draw calls it each time the row is drawn, so the value stays
// current without rebuilding the page. Such a row can be selected, but accepting it does nothing.
MenuItem MenuItem::info(std::string label, std::function<std::string()> get_text, std::string help) {
    MenuItem m;
    m.kind = ItemKind::info;
    m.label = std::move(label);
    m.get_text = std::move(get_text);
    m.help = std::move(help);
    return m;
}

// An index outside the list gives false, so callers may pass one that no longer fits the page.
bool PageStack::is_selectable(const Page& p, int i) const {
    if (i < 0 || i >= int(p.items.size())) return false;
    const MenuItem& m = p.items[std::size_t(i)];
    return m.kind != ItemKind::section && (!m.visible || m.visible());
}

void PageStack::move_selection(Page& p, int delta) {
    const int n = int(p.items.size());
    int c = p.selected;
    for (int k = 0; k < n; ++k) {
        // The double modulo wraps in both directions: with 3 rows, going up from row 0 gives (-1 %
        // 3 + 3) % 3 = 2. The loop tries at most n rows, so it ends with the selection unchanged
        // when none can be selected.
        c = ((c + delta) % n + n) % n;
        if (is_selectable(p, c)) {
            p.selected = c;
            return;
        }
    }
}

void PageStack::push(std::unique_ptr<Page> page) {
    if (!page) return;
    if (!is_selectable(*page, page->selected)) {
        page->selected = std::max(0, page->selected);
        if (!page->items.empty()) move_selection(*page, 1);
    }
    pages.push_back(std::move(page));
    anim = 0;
    anim_dir = 1;
}

void PageStack::pop() {
    if (pages.empty()) return;
    // The callback runs while its page is still on the stack; the page is destroyed only
    // afterwards.
    if (pages.back()->on_close) pages.back()->on_close();
    pages.pop_back();
    anim = 0;
    anim_dir = -1;
}

// Unlike pop and push, this neither calls the old page's on_close nor restarts the animation. A
// null page just removes the top one.
void PageStack::replace_top(std::unique_ptr<Page> page, bool keep_selection) {
    int sel = 0;
    if (!pages.empty()) {
        if (keep_selection) sel = pages.back()->selected;
        pages.pop_back();
    }
    if (!page) return;
    if (!page->items.empty()) {
        // A kept selection may lie past the end of the new list: row 5 on a page of 3 rows becomes
        // row 2. The check for rows above matters, as clamp needs an upper bound that is not below
        // the lower.
        page->selected = std::clamp(sel, 0, int(page->items.size()) - 1);
        if (!is_selectable(*page, page->selected)) move_selection(*page, 1);
    }
    pages.push_back(std::move(page));
}

// Returns whether the event was used up. Back or menu on the last page leaves it in place and sets
// back_on_root, so that the caller decides what leaving means.
bool PageStack::handle_event(const UiEvent& e, bool& back_on_root) {
    back_on_root = false;
    if (pages.empty()) return false;
    Page& p = *pages.back();
    if (p.event_hook) {
        // Copied so that the hook outlives its page if it closes it. Such a hook must return true,
        // because p is used again below.
        auto hook = p.event_hook;
        if (hook(e)) return true;
    }
    if (e.kind == UiEventKind::back || e.kind == UiEventKind::menu) {
        if (pages.size() > 1)
            pop();
        else
            back_on_root = true;
        return true;
    }
    if (p.items.empty()) return true;
    switch (e.kind) {
        case UiEventKind::up: move_selection(p, -1); return true;
        case UiEventKind::down: move_selection(p, 1); return true;
        case UiEventKind::accept: {
            const MenuItem& m = p.items[std::size_t(p.selected)];
            if (m.kind == ItemKind::button && m.action && (!m.enabled || m.enabled())) {
                auto action = m.action;  // the action may pop its own page
                action();
            }
            return true;
        }
        // On a page with rows, clear is the one kind handed back as unused; other kinds stop here.
        default: return e.kind != UiEventKind::clear;
    }
}

void PageStack::handle_pointer(int x, int y, bool click, int wheel) {
    if (pages.empty()) return;
    Page& p = *pages.back();
    if (wheel != 0) {
        // A wheel event moves one row whatever its size, and any click passed with it is ignored.
        move_selection(p, wheel > 0 ? -1 : 1);
        return;
    }
    // The rectangles come from the last draw, so after a page change a row may not exist in the
    // new page; is_selectable turns that away. The far edges are excluded, so a point where two
    // rows meet belongs to the lower one.
    for (const RowHit& h : hits) {
        if (x < h.x || x >= h.x + h.w || y < h.y || y >= h.y + h.h) continue;
        if (!is_selectable(p, h.row)) return;
        // Hovering is enough to select; only the action needs a click.
        p.selected = h.row;
        const MenuItem& m = p.items[std::size_t(h.row)];
        if (click && m.kind == ItemKind::button && m.action && (!m.enabled || m.enabled())) {
            auto action = m.action;
            action();
        }
        return;
    }
}

// A dt total of about 0.18 (1 / 5.5) takes anim from 0 to 1, where it stays.
void PageStack::animate(double dt) { anim = std::min(1.0, anim + dt * 5.5); }

void PageStack::draw(Gfx& gfx, const Theme& theme, double x, double y, double w, double h, double t) {
    // Cleared before the empty check, so that no rows of a closed page remain clickable.
    hits.clear();
    if (pages.empty()) return;
    const Page& p = *pages.back();
    const double s = gfx.scale;
    gfx.draw_text(0, 22 * s, x, y, p.title, theme.accent, 0, 2 * s);
    double yy = y + 32 * s;
    if (!p.subtitle.empty()) {
        gfx.draw_text_fit(1, 22 * s, x, yy, w, p.subtitle, theme.text_dim);
        yy += 26 * s;
    }
    yy += 18 * s;
    const double R = 40 * s;
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        const MenuItem& m = p.items[i];
        if (m.visible && !m.visible()) continue;
        // Only rows that fit whole are drawn. With scale 1, y 0, h 200 and no subtitle, rows start
        // at 50, 90 and 130; the next would end at 210, so the list stops at three.
        if (yy + R > y + h) break;
        const bool sel = int(i) == p.selected;
        if (sel) gfx.fill_round_rect(x - 10 * s, yy + 2 * s, w + 20 * s, R - 4 * s, 6 * s, theme.accent);
        const u32 c = sel ? theme.highlight_text : theme.text;
        gfx.draw_text_fit(1, 26 * s, x + 8 * s, yy + (R - 26 * s) / 2 - 2 * s, 0.62 * w, m.label, c);
        if (m.get_text) gfx.draw_text_fit(1, 22 * s, x + w - 6 * s, yy + (R - 22 * s) / 2, 0.36 * w, m.get_text(), c, 2);
        // The item's index is stored, not its place on screen: with item 1 hidden, the second row
        // drawn records 2.
        hits.push_back({x - 10 * s, yy, w + 20 * s, R, std::int32_t(i)});
        yy += R;
    }
}

// ---- the root pages, in their smallest form ----

void Frontend::show_main_menu() {
    mode = FrontendMode::main_menu;
    while (!pages.pages.empty()) pages.pop();
    pages.push(page_main());
    if (loaded) adapter->reset();
    saves.rewind_clear();
    audio.clear();
}

void Frontend::open_pause_menu() {
    if (mode != FrontendMode::playing || !game_features.can_pause) return;
    mode = FrontendMode::paused;
    // Cleared so that a rewind or fast-forward held at the moment of pausing is not still on when
    // play resumes.
    rewinding = fast_forward_held = false;
    audio.clear();
    adapter->save_persistent(edition_dir);
    while (!pages.pages.empty()) pages.pop();
    pages.push(page_quick());
}

void Frontend::return_to_main_menu() {
    // The save must come first, because show_main_menu resets the game. It goes to the slot that
    // Continue loads.
    if (loaded && autosave && features.save_states) save_state("auto");
    show_main_menu();
}

void Frontend::arrange_event(const UiEvent& e) {
    if (e.kind == UiEventKind::back || e.kind == UiEventKind::menu) show_main_menu();
}

std::unique_ptr<Page> Frontend::page_main() {
    auto p = std::make_unique<Page>();
    p->title = "MAIN MENU";
    if (multi_edition) p->subtitle = "Edition: " + editions[std::size_t(active_edition)].title;
    p->items.push_back(MenuItem::button("Start Game", "", [this] { start_if_loaded(); }, false));
    MenuItem cont = MenuItem::button("Continue", "", [this] { load_state("auto"); }, false);
    // Checked at each draw and selection move, so the row appears as soon as the save file exists.
    cont.visible = [this] { return features.save_states && is_regular_file(saves.slot_path("auto")); };
    p->items.push_back(std::move(cont));
    p->items.push_back(MenuItem::button("Exit", "Quit to the desktop.", [this] { request_quit(); }, false));
    return p;
}

std::unique_ptr<Page> Frontend::page_quick() {
    auto p = std::make_unique<Page>();
    p->title = "PAUSED";
    // Built once with the page, so the play time shown is that of the moment of pausing.
    p->subtitle = (multi_edition ? editions[std::size_t(active_edition)].title : game_info.title) + "  -  " +
                  format_play_time(play_time);
    p->items.push_back(MenuItem::button("Resume Game", "Back to the game.", [this] { resume_game(); }, false));
    p->items.push_back(
        MenuItem::button("Return to Main Menu", "", [this] { return_to_main_menu(); }, false));
    return p;
}

std::unique_ptr<Page> Frontend::page_nocontent() {
    auto p = std::make_unique<Page>();
    p->title = multi_edition ? "ROM SET NEEDED" : "GAME FILES NEEDED";
    p->subtitle = multi_edition ? editions[std::size_t(active_edition)].title : requirements.description;
    p->items.push_back(MenuItem::button("Search Again", "", [this] {
        if (ensure_content(""))
            show_main_menu();
        else {
            toast("Not found", true);
            // This destroys the page whose button is running, which works because the page stack
            // runs a copy of the action.
            pages.replace_top(page_nocontent(), true);
        }
    }, false));
    p->items.push_back(MenuItem::button("Exit", "Quit to the desktop.", [this] { request_quit(); }, false));
    return p;
}

std::unique_ptr<Page> Frontend::page_display() {
    auto p = std::make_unique<Page>();
    p->title = "DISPLAY SETTINGS";
    return p;
}

std::unique_ptr<Page> Frontend::page_roms() {
    auto p = std::make_unique<Page>();
    p->title = "ROM CONFIGURATION";
    // The index is captured by value, as each row's function runs long after the loop has ended.
    for (std::size_t i = 0; i < editions.size(); ++i)
        p->items.push_back(MenuItem::info(editions[i].short_name, [this, i] { return content_status_text(*this, int(i)); }, ""));
    return p;
}

std::unique_ptr<Page> Frontend::page_browser(const std::string& start, const std::vector<std::string>& extensions,
                                             const std::string& title, std::function<void(const std::string&)> on_pick) {
    auto p = std::make_unique<Page>();
    p->title = title;
    p->subtitle = start;
    p->items.push_back(MenuItem::button("[ Use this folder ]", "", [this, start, on_pick] {
        // The browser closes before the callback runs, so a page that on_pick pushes is not the
        // one popped.
        pages.pop();
        on_pick(start);
    }, false));
    for (const DirEntry& e : list_directory(start, extensions)) {
        std::string path = e.path;
        p->items.push_back(MenuItem::button(e.is_dir ? e.name + "/" : e.name, "", [this, path, extensions, title, on_pick, e] {
            if (e.is_dir) {
                // Entering a folder replaces the page instead of stacking another, so a single
                // back leaves the browser however deep the user has gone.
                pages.replace_top(page_browser(path, extensions, title, on_pick), false);
            } else {
                pages.pop();
                on_pick(path);
            }
        }, e.is_dir));
    }
    return p;
}

}  // namespace lv
