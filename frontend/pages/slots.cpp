// The save and load slot pages, with the selected slot's thumbnail and date.
#include "frontend/pages/builders.h"

namespace lv {

namespace {

// Finds the slot by the row's label, because row and slot indexes differ: the save page leaves out
// the autosave and the load page leaves out empty slots. The result points into saves.slots and
// holds only until the next refresh, so callers look it up afresh.
const SlotInfo* slot_of_selected(const Frontend& fe, const Page& p) {
    if (p.selected < 0 || std::size_t(p.selected) >= p.items.size()) return nullptr;
    const std::string& label = p.items[std::size_t(p.selected)].label;
    for (const SlotInfo& s : fe.saves.slots)
        if (slot_label(s.name) == label) return &s;
    return nullptr;
}

}  // namespace

std::unique_ptr<Page> Frontend::page_slots(bool save) {
    // Reads the slot files again and replaces saves.slots with its textures, so pointers taken
    // from the old list end here.
    saves.refresh(renderer);
    auto p = std::make_unique<Page>();
    p->title = save ? "SAVE STATE" : "LOAD STATE";
    p->subtitle = save ? "Choose a slot" : "Choose a save";
    p->wide = true;
    // Builds the page anew after a save so that its row shows the new date and picture; the true
    // keeps the selection where it was.
    auto save_and_refresh = [this](const std::string& name) {
        save_state(name);
        pages.replace_top(page_slots(true), true);
    };
    for (const SlotInfo& s : saves.slots) {
        // Saving offers empty slots too but not the autosave. Loading lists whatever has a file,
        // including damaged, newer and unreadable ones, so that they can be seen and deleted.
        if (save ? s.name == autosave_slot : !s.exists) continue;
        // The callbacks run long after this loop and saves.slots may be refilled by then, so they
        // hold the name by value and not s.
        const std::string name = s.name;
        std::function<void()> action;
        if (!save) {
            action = [this, name] { load_state(name); };
        } else {
            // Looked at again when picked: another instance may have saved here since this page was built.
            action = [this, name, save_and_refresh] {
                if (!saves.occupied(name)) {
                    save_and_refresh(name);
                    return;
                }
                confirm(
                    "Overwrite", "Replace the save in this slot?", [name, save_and_refresh] { save_and_refresh(name); },
                    "Overwrite");
            };
        }
        std::string help = "Empty", value = "empty";
        // The order matters: exists is also true for unreadable, damaged and newer slots, so it
        // has to be tested last.
        if (!s.unreadable.empty()) {
            help = "Could not be read: " + s.unreadable;
            value = "unreadable";
        } else if (s.damaged) {
            help = "Damaged: this file cannot be loaded";
            value = "damaged";
        } else if (s.newer) {
            help = "Made by a newer version of the program: this one cannot load it";
            value = "newer version";
        } else if (s.exists) {
            help = "Saved " + s.date + "  -  play time " + format_play_time(s.playtime);
            value = s.date;
        }
        MenuItem m = MenuItem::button(slot_label(name), help, std::move(action));
        m.get_text = [value] { return value; };
        p->items.push_back(std::move(m));
    }
    // Keeps the page from being without a row; its label matches no slot, so the hooks find
    // nothing to draw or delete.
    if (p->items.empty()) p->items.push_back(MenuItem::info("No saves yet", [] { return std::string(); }));

    // The hooks are stored in the page they point to, and moving the unique_ptr leaves the page's
    // address as it is.
    Page* self = p.get();
    p->draw_hook = [this, self](Gfx& g, const Theme& T, double x, double y, double w, double h) {
        if (self->items.empty()) return;
        const SlotInfo* s = slot_of_selected(*this, *self);
        if (!s) return;
        const double sc = g.scale;
        if (s->texture && s->tw > 0 && s->th > 0) {
            // The shape the game's picture is shown in, so that in pause the
            // thumbnail covers the paused picture exactly.
            const double a = picture_aspect(&video, &display);
            // Starts from the full width and shrinks to the height share if the picture is too
            // tall. With w 400 and a 2 the height is 200; if hb is 150, the picture becomes 300 by
            // 150 and starts 50 to the right of x.
            double ph = w / a, pw = w;
            const double hb = hook_picture_share * h;
            if (hb < ph) {
                ph = hb;
                pw = a * hb;
            }
            const double x0 = x + (w - pw) / 2, y0 = y;
            // Drawn before the picture, which covers all of it but a border 4 pixels wide.
            g.fill_rect(x0 - 4, y0 - 4, pw + 8, ph + 8, T.panel_edge);
            const SDL_FRect dst{float(x0), float(y0), float(pw), float(ph)};
            SDL_RenderCopyF(g.renderer, s->texture, nullptr, &dst);
            g.draw_text(1, g.text_size(1, 22), x + w / 2, y0 + ph + 14 * sc, s->date, T.text, 1);
        } else {
            const char* what = !s->unreadable.empty() ? "UNREADABLE"
                               : s->damaged           ? "DAMAGED"
                               : s->exists            ? "NO PICTURE"
                                                      : "EMPTY";
            g.draw_text(1, g.text_size(1, 24), x + w / 2, y + h / 3, what, T.text_dim, 1);
        }
    };
    if (!save) {
        p->event_hook = [this, self](const UiEvent& e) {
            if (e.kind != UiEventKind::clear || self->items.empty()) return false;
            // The info row of an empty page matches no slot.
            if (const SlotInfo* s = slot_of_selected(*this, *self)) {
                // The dialog is answered later, and the refresh after the removal empties the list
                // s points into, so the name is copied.
                const std::string name = s->name;
                confirm(
                    "Delete", "Delete this save?",
                    [this, name] {
                        // The file goes first, since the rebuilt page lists what it finds on disk.
                        saves.remove(name);
                        pages.replace_top(page_slots(false), true);
                    },
                    "Delete");
            }
            // The event counts as consumed even when the selected row has no slot.
            return true;
        };
    }
    return p;
}

}  // namespace lv
