// Pages about ROM sets: the ROM-set-needed page, the edition selection and
// the ROM configuration of every edition.
#include "frontend/pages/builders.h"

namespace lv {

namespace {

// Builds the pages that lead from a missing ROM set to a usable one: search or browse, choose
// another edition, or manage the location of each. They share active_edition and content_status,
// which is indexed like `editions` but can be shorter, so each access here checks the index first.
// Short row texts are asked for live, while help texts and subtitles are copied when a page is
// built. That is why actions that stay on a page replace it with a newly built one.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

std::unique_ptr<Page> Frontend::page_nocontent() {
    auto p = std::make_unique<Page>();
    const Edition& ed = editions[std::size_t(active_edition)];
    // With a single edition there is none to name, so the title speaks of game files and the
    // subtitle describes them.
    p->title = multi_edition ? "ROM SET NEEDED" : "GAME FILES NEEDED";
    p->subtitle = multi_edition ? ed.title : requirements.description;
    const std::string names = joined(requirements.file_names);
    auto& rows = p->items;
    rows.push_back(MenuItem::button(
        "Browse for " + names + "...",
        "Pick the file with the controller, keyboard or mouse. You can also drag it onto "
        "this window.",
        [this] { pick_content_for(active_edition); }, true));
    rows.push_back(MenuItem::button(
        "Search Again", "Look in the usual places again: next to the program, Downloads, roms, Emulation/roms.",
        [this] {
            // Success leaves for the main menu and returns at once, so the failure steps below
            // don't run.
            if (ensure_content("")) {
                show_main_menu();
                return;
            }
            toast("Not found", true);
            // Built anew because the title, subtitle and file names were copied when the old page
            // was made.
            pages.replace_top(page_nocontent(), true);
        }));
    if (multi_edition) {
        // push_after_scan is given the builder, not a finished page. Both target pages copy status
        // texts while they are built, so the statuses must be filled in before that.
        MenuItem sel = MenuItem::button(
            "Select Edition", "Use another edition instead. Each edition needs its own ROM set.",
            [this] { push_after_scan(&Frontend::page_editions); }, true);
        sel.get_text = [this] { return editions[std::size_t(active_edition)].short_name; };
        rows.push_back(std::move(sel));
        rows.push_back(MenuItem::button(
            "ROM Configuration", "Set or check the ROM set of every edition.",
            [this] { push_after_scan(&Frontend::page_roms); }, true));
    }
    rows.push_back(MenuItem::button("Exit", "", [this] { running = false; }));

    // Returning true reports the event as handled, so back and menu don't close this page; the
    // user leaves it through its rows.
    p->event_hook = [](const UiEvent& e) { return e.kind == UiEventKind::back || e.kind == UiEventKind::menu; };
    // `names` is a copy from when the page was built, while the edition, the requirements and
    // content_error are read at each draw. A new error therefore shows without a rebuild.
    p->draw_hook = [this, names](Gfx& g, const Theme& T, double x, double y, double w, double h) {
        std::string text;
        if (multi_edition)
            text =
                sentence(editions[std::size_t(active_edition)].title + " needs " + requirements.description) + "\n\n";
        text +=
            "This program is a native recompilation. It does not include the game's data: you need your own copy "
            "of " +
            names +
            ".\n\nPut it next to the program or in your Downloads folder and it is found automatically, or "
            "browse for it here. The location is remembered.";
        if (!content_error.empty()) text += "\n\nLast error: " + content_error;
        const double s = g.scale;
        double yy = y;
        // Wrapping and drawing must use the same font and size, or lines would not fit the width
        // w.
        for (const std::string& line : g.wrap_text(1, g.text_size(1, 22), text, w)) {
            g.draw_text(1, g.text_size(1, 22), x, yy, line, T.text_dim, 0);
            // The line step follows the scale: 26 at scale 1, 52 at scale 2.
            yy += 26 * s;
        }
    };
    return p;
}

std::unique_ptr<Page> Frontend::page_editions() {
    auto p = std::make_unique<Page>();
    p->title = "SELECT EDITION";
    p->subtitle = "Current: " + editions[std::size_t(active_edition)].title;
    p->wide = true;
    for (int i = 0; i < int(editions.size()); ++i) {
        const Edition& ed = editions[std::size_t(i)];
        // An edition with no status entry yet is shown with a default ContentStatus.
        const ContentStatus st =
            std::size_t(i) < content_status.size() ? content_status[std::size_t(i)] : ContentStatus{};
        const std::string detail = st.code == ContentStatus::ready ? "ROM set: " + st.path : st.text;
        MenuItem m = MenuItem::button(ed.title, sentence(ed.description) + "  " + detail, [this, i] {
            // Choosing the current edition only closes the page with a message; request_switch is
            // for a real change.
            if (i == active_edition) {
                const std::string t = editions[std::size_t(i)].title;
                pages.pop();
                toast(t + " is already selected");
            } else {
                request_switch(i);
            }
        });
        // Asked for live, so both the status and the SELECTED mark follow changes while the page
        // is open, unlike the help text above.
        m.get_text = [this, i] {
            const std::string s = content_status_text(*this, i);
            return i == active_edition ? "SELECTED  -  " + s : s;
        };
        p->items.push_back(std::move(m));
    }
    p->items.push_back(MenuItem::button(
        "ROM Configuration", "Set or change where each edition's ROM set is.", [this] { pages.push(page_roms()); },
        true));
    return p;
}

std::unique_ptr<Page> Frontend::page_roms() {
    auto p = std::make_unique<Page>();
    p->title = "ROM CONFIGURATION";
    p->subtitle = "Each edition is checked file by file (CRC32). Nothing is copied or changed.";
    p->wide = true;
    auto& rows = p->items;
    for (int i = 0; i < int(editions.size()); ++i) {
        const Edition& ed = editions[std::size_t(i)];
        // Stays at its defaults when the edition has no factory or the factory returns null. The
        // file list is then empty and the Browse help says "the ROM set".
        ContentRequirements req;
        if (ed.factory) {
            // The adapter is made only to ask for its requirements, and is destroyed when this
            // statement ends.
            if (std::unique_ptr<GameAdapter> probe = ed.factory()) req = probe->content_requirements();
        }
        // Returns null for an edition without an entry. Callbacks call it each time and don't keep
        // the pointer, which a resize of content_status would leave dangling.
        auto status = [this, i]() -> const ContentStatus* {
            return std::size_t(i) < content_status.size() ? &content_status[std::size_t(i)] : nullptr;
        };
        const ContentStatus* st = status();
        rows.push_back(MenuItem::section(ed.title + (i == active_edition ? "  (selected)" : "")));
        rows.push_back(MenuItem::info(
            "Status", [this, i] { return content_status_text(*this, i); }, st ? st->text : std::string()));
        rows.push_back(MenuItem::info(
            "Location",
            [status] {
                // A null status and an empty path both read "not set".
                const ContentStatus* s = status();
                return s && !s->path.empty() ? s->path : std::string("not set");
            },
            req.description));
        rows.push_back(MenuItem::button(
            "Browse...",
            "Pick " + (req.file_names.empty() ? std::string("the ROM set") : req.file_names.front()) +
                " or an unzipped folder for this edition.",
            [this, i] { pick_content_for(i); }, true));
        rows.push_back(MenuItem::button(
            "Search Automatically", "Look next to the program, in Downloads, roms and Emulation/roms.", [this, i] {
                const std::string short_name = editions[std::size_t(i)].short_name;
                // The active edition with nothing loaded goes through ensure_content, as on the
                // ROM-set-needed page, so a find leads straight to the main menu. The order of the
                // tests keeps ensure_content from running for any other edition; a failed try goes
                // on to the scan below.
                if (i == active_edition && !loaded && ensure_content("")) {
                    toast(short_name + ": found");
                    show_main_menu();
                    return;
                }
                scan_edition(i, true);
                // The outcome is read back from content_status after the scan; an edition without
                // an entry counts as not found.
                const bool ready = std::size_t(i) < content_status.size() &&
                                   content_status[std::size_t(i)].code == ContentStatus::ready;
                toast(short_name + (ready ? ": ROM set found" : ": nothing found"), !ready);
                pages.replace_top(page_roms(), true);
            }));
        MenuItem forget =
            MenuItem::button("Forget Location", "Clears the remembered path for this edition.", [this, i] {
                // The path of a loaded ROM set is kept; the user has to switch editions before
                // forgetting it.
                if (i == active_edition && loaded) {
                    toast("This edition's ROM set is in use; switch editions first", true);
                    return;
                }
                // The path is held in up to three places: the stored settings, content_path for
                // the active edition, and the status entry. All are cleared, or the Location row
                // would go on showing the old path.
                settings.remove(edition_key(i, "content_path"));
                write_settings();
                if (i == active_edition) content_path.clear();
                if (std::size_t(i) < content_status.size())
                    content_status[std::size_t(i)] = {ContentStatus::needed, "", "Not configured"};
                // The Status help text was copied at build time, so only a new page shows "Not
                // configured" there.
                pages.replace_top(page_roms(), true);
            });
        // The same test as the Location row: there is something to forget exactly when that row
        // shows a path.
        forget.visible = [status] {
            const ContentStatus* s = status();
            return s && !s->path.empty();
        };
        rows.push_back(std::move(forget));
    }
    return p;
}

}  // namespace lv
