// The two root menus (main menu and pause menu), their confirmations, and
// the operations that enter them.
#include "frontend/application.h"
#include "frontend/files.h"
#include "frontend/pages/pages.h"

namespace lv {

namespace {

// Builds the main menu and the pause menu and performs the switches into them. An entering
// operation sets the mode, empties the page stack and pushes a freshly built root page, so texts
// fixed at building are up to date. Rows act through callbacks on the frontend, and many open a
// further page on the same stack. Both root pages install an event hook that takes back and menu
// before the stack does: the main menu asks whether to quit, the pause menu resumes play. Leaving
// a session has to save before show_main_menu, which resets the adapter.
bool back_or_menu(const UiEvent& e) { return e.kind == UiEventKind::back || e.kind == UiEventKind::menu; }

std::string first_file_name(const ContentRequirements& r, const char* none) {
    return r.file_names.empty() ? std::string(none) : r.file_names.front();
}

}  // namespace

// Does not save anything itself: the reset and the cleared rewind data end the running session, so
// a caller that wants to keep it saves first.
void Frontend::show_main_menu() {
    mode = FrontendMode::main_menu;
    // The mode is already main_menu here, so that is what the on_close callbacks of the closing
    // pages see.
    pages.pop_all();
    pages.push(page_main());
    if (loaded) adapter->reset();
    saves.rewind_clear();
    audio.clear();
}

void Frontend::open_pause_menu() {
    // Does nothing outside play, so a second request while paused cannot rebuild the menu and lose
    // the open page.
    if (mode != FrontendMode::playing || !game_features.can_pause) return;
    mode = FrontendMode::paused;
    // Both are dropped so that neither is still in force when play resumes.
    rewinding = false;
    fast_forward_held = false;
    audio.clear();
    save_persistent();
    pages.pop_all();
    pages.push(page_quick());
}

void Frontend::return_to_main_menu() {
    // Has to come before show_main_menu: after the adapter's reset there would be no session left
    // to store. Without a session the existing autosave is not overwritten.
    if (autosave && features.save_states && in_session()) save_state(autosave_slot);
    save_persistent();
    show_main_menu();
}

std::unique_ptr<Page> Frontend::page_main() {
    auto p = std::make_unique<Page>();
    // Read for a single edition too, so the list must hold an entry at active_edition.
    const Edition& ed = editions[std::size_t(active_edition)];
    p->title = "MAIN MENU";
    if (multi_edition) p->subtitle = "Edition: " + ed.title;
    const std::string short_name = ed.short_name;
    // The helper refers to locals of this function and is used only while the page is built. The
    // getter it installs outlives them and therefore owns a copy of the short name.
    auto edition_value = [&](MenuItem& m) {
        if (multi_edition) m.get_text = [short_name] { return short_name; };
    };
    auto& rows = p->items;

    MenuItem start =
        MenuItem::button("Start Game", "Boot " + ed.title + " from power-on, just like the arcade board.", [this] {
            // Tested when the row is pressed, not when the page is built, as content may be loaded
            // in between.
            if (loaded) start_game();
        });
    edition_value(start);
    rows.push_back(std::move(start));

    if (multi_edition) {
        MenuItem sel = MenuItem::button(
            "Select Edition",
            "Choose which edition Start Game and Continue launch. Each edition keeps its own ROM set, saves and "
            "high scores.",
            [this] { push_after_scan(&Frontend::page_editions); }, true);
        edition_value(sel);
        rows.push_back(std::move(sel));
    }

    MenuItem cont = MenuItem::button(
        "Continue", "Pick up the last " + short_name + " session (saved automatically when you leave).",
        [this] { load_state(autosave_slot); });
    // Looked up on each test, so the row can appear or vanish with the autosave while the page
    // exists.
    cont.visible = [this] { return features.save_states && saves.occupied(autosave_slot); };
    edition_value(cont);
    rows.push_back(std::move(cont));

    MenuItem load = MenuItem::button(
        "Load State", "Load " + with_article(short_name) + " save state from a slot.",
        [this] { pages.push(page_slots(false)); }, true);
    load.visible = [this] { return features.save_states; };
    edition_value(load);
    rows.push_back(std::move(load));

    rows.push_back(MenuItem::button(
        "Display Settings", "Screen size, filtering, CRT effects, colour and borders.",
        [this] { pages.push(page_display()); }, true));
    rows.push_back(MenuItem::button(
        "Audio Settings", "Volume, output device and latency.", [this] { pages.push(page_audio()); }, true));
    rows.push_back(MenuItem::button(
        "Controller Settings", "Button mapping, presets, dead zone and the menu shortcut.",
        [this] { pages.push(page_controls()); }, true));
    rows.push_back(MenuItem::button(
        "Gameplay Settings", "Autofire, rewind, autosave and game options.", [this] { pages.push(page_gameplay()); },
        true));
    MenuItem gadgets_row = MenuItem::button(
        "Gadgets", "Score, input display, FPS and other on-screen panels: show, hide, move and resize.",
        [this] { pages.push(page_gadgets()); }, true);
    gadgets_row.visible = [this] { return features.gadgets; };
    rows.push_back(std::move(gadgets_row));

    if (multi_edition) {
        rows.push_back(MenuItem::button(
            "ROM Configuration", "Set and check the ROM set of every edition.",
            [this] { push_after_scan(&Frontend::page_roms); }, true));
    } else {
        // The current path is copied into the help text, so the page has to be rebuilt to show a
        // different file.
        rows.push_back(MenuItem::button(
            "ROM Selection",
            "Choose which copy of " + first_file_name(requirements, "the game") +
                " (or unzipped folder) to use. Current: " + (content_path.empty() ? std::string("none") : content_path),
            [this] { pick_content_for(active_edition); }, true));
    }
    // The help names what the page really holds: the game's commands first.
    std::string extras;
    // Each label brings its own comma: "Service" and "Test" lead to "Service, Test, screenshots,
    // data folders and more."
    for (const AdapterCommand& c : adapter->commands()) extras += c.label + ", ";
    rows.push_back(MenuItem::button(
        "Extras",
        extras.empty() ? "Screenshots, data folders and more." : extras + "screenshots, data folders and more.",
        [this] { pages.push(page_extras()); }, true));
    rows.push_back(MenuItem::button(
        "About", "About this game and this release.", [this] { pages.push(page_about()); }, true));
    // Choosing this row quits without a question; only the back and menu events below ask first.
    rows.push_back(MenuItem::button("Exit", "Quit to the desktop.", [this] { request_quit(); }));

    // Needs no check of the stack's size, because a hook is consulted only while its page is on
    // top. Returning false for other events leaves them to the normal row handling.
    p->event_hook = [this](const UiEvent& e) {
        if (!back_or_menu(e)) return false;
        confirm(
            "Exit", "Quit " + title + "?", [this] { request_quit(); }, "Quit");
        return true;
    };
    return p;
}

std::unique_ptr<Page> Frontend::page_quick() {
    auto p = std::make_unique<Page>();
    const Edition& ed = editions[std::size_t(active_edition)];
    p->title = "PAUSED";
    // The play time is formatted once, when the page is built.
    p->subtitle = (multi_edition ? ed.title : game_info.title) + "  -  " + format_play_time(play_time);
    auto& rows = p->items;
    auto states_on = [this] { return features.save_states; };

    rows.push_back(MenuItem::button("Resume Game", "Back to the game.", [this] { resume_game(); }));
    // The callback keeps its own copy of the title, as ed is only a reference into the edition
    // list.
    const std::string edition_title = ed.title;
    rows.push_back(MenuItem::button(multi_edition ? "Restart " + ed.short_name : std::string("Restart Game"),
                                    "Reset the board. Unsaved progress is lost.", [this, edition_title] {
                                        // The row itself resets nothing; start_game runs only from
                                        // the callback given to confirm.
                                        confirm(
                                            "Restart", "Reset " + edition_title + "? Unsaved progress will be lost.",
                                            [this] {
                                                if (loaded) start_game();
                                            },
                                            "Restart");
                                    }));
    MenuItem save = MenuItem::button(
        "Save State", "Save to a slot.", [this] { pages.push(page_slots(true)); }, true);
    save.visible = states_on;
    rows.push_back(std::move(save));
    MenuItem load = MenuItem::button(
        "Load State", "Load from a slot.", [this] { pages.push(page_slots(false)); }, true);
    load.visible = states_on;
    rows.push_back(std::move(load));
    MenuItem qs = MenuItem::button("Quick Save", "", [this] {
        // Play resumes whatever save_state reports.
        save_state(quick_slot);
        resume_game();
    });
    qs.visible = states_on;
    rows.push_back(std::move(qs));
    MenuItem ql = MenuItem::button("Quick Load", "", [this] { load_state(quick_slot); });
    // Hidden while the quick slot is empty, so the row cannot ask for a state that is not there.
    ql.visible = [this] { return features.save_states && saves.occupied(quick_slot); };
    rows.push_back(std::move(ql));
    // Must directly follow the two quick rows, since it counts back from the end. Indexes are kept
    // rather than pointers because later push_back calls may move the rows in memory.
    const std::size_t ql_row = rows.size() - 1, qs_row = ql_row - 1;

    rows.push_back(MenuItem::button(
        "Display Settings", "", [this] { pages.push(page_display()); }, true));
    rows.push_back(MenuItem::button(
        "Audio Settings", "", [this] { pages.push(page_audio()); }, true));
    rows.push_back(MenuItem::button(
        "Controller Configuration", "", [this] { pages.push(page_controls()); }, true));
    MenuItem gadgets_row = MenuItem::button(
        "Gadgets", "On-screen information panels.", [this] { pages.push(page_gadgets()); }, true);
    gadgets_row.visible = [this] { return features.gadgets; };
    rows.push_back(std::move(gadgets_row));
    rows.push_back(MenuItem::button(
        "Gameplay Settings", "", [this] { pages.push(page_gameplay()); }, true));
    rows.push_back(MenuItem::button("Screenshot", "Save the current frame as PNG.", [this] { take_screenshot(); }));

    for (const AdapterCommand& c : adapter->commands()) {
        // Commands without the flag are left out here; the extras page lists them all.
        if (!c.in_pause_menu) continue;
        const std::string id = c.id;
        rows.push_back(MenuItem::button(c.label, c.description, [this, id] {
            std::string message;
            const bool ok = adapter->run_command(id, message);
            if (!message.empty()) toast(message, !ok);
            // After a failure the menu stays open, below the message if there is one.
            if (ok) resume_game();
        }));
    }

    if (multi_edition) {
        MenuItem sw = MenuItem::button(
            "Switch Edition", "End this session and start another edition. You can save first.",
            [this] { push_after_scan(&Frontend::page_editions); }, true);
        const std::string short_name = ed.short_name;
        sw.get_text = [short_name] { return short_name; };
        rows.push_back(std::move(sw));
    }
    // The help makes the same promise return_to_main_menu acts on, but with the settings as they
    // were when the page was built.
    rows.push_back(MenuItem::button(
        "Return to Main Menu",
        autosave && features.save_states ? "Your progress is saved for Continue." : "Unsaved progress is lost.",
        [this] { return_to_main_menu(); }));
    rows.push_back(MenuItem::button("Exit Game", "Quit to the desktop.", [this] {
        confirm(
            "Exit", "Quit " + title + "?", [this] { request_quit(); }, "Quit");
    }));

    // The hotkeys' keys as bound now: they may change on a page above this one.
    p->refresh = [this, qs_row, ql_row](Page& self) {
        self.items[qs_row].help = "Save to the quick slot (" + hotkey_hint(HotkeyAction::quick_save) + ").";
        self.items[ql_row].help = "Load the quick slot (" + hotkey_hint(HotkeyAction::quick_load) + ").";
    };
    // The two quick rows were built with empty help, so it is filled in once before the page is
    // first shown.
    p->refresh(*p);
    p->event_hook = [this](const UiEvent& e) {
        // Back resumes the game only when this page is the sole one. With pages below it,
        // returning false lets the stack close it as usual.
        if (!back_or_menu(e) || pages.pages.size() != 1) return false;
        resume_game();
        return true;
    };
    return p;
}

}  // namespace lv
