// Pages that show information or reach outside the game: extras, about,
// read-only text pages and the licences.
#include "frontend/application.h"
#include "frontend/files.h"
#include "frontend/pages/pages.h"

namespace lv {

// The system's handler's verdict is not ours to report.
void (*open_url)(const std::string& url) = [](const std::string& url) { (void)SDL_OpenURL(url.c_str()); };

namespace {

// Goes through the open_url pointer, so a replaced handler also receives the folder requests.
void open_folder(const std::string& path) { open_url(file_url(path)); }

}  // namespace

std::unique_ptr<Page> Frontend::page_extras() {
    auto p = std::make_unique<Page>();
    p->title = "EXTRAS";
    auto& rows = p->items;

    for (const AdapterCommand& c : adapter->commands()) {
        // The row's callback outlives this loop, so it keeps copies of the id and the flag instead
        // of a reference to the command.
        const std::string id = c.id;
        const bool in_pause = c.in_pause_menu;
        auto run = [this, id, in_pause] {
            // A command that belongs to the pause menu needs a running game, so from the main menu
            // the game is started first. Without loaded content the command runs without that
            // step.
            if (in_pause && mode == FrontendMode::main_menu && loaded) start_game();
            std::string message;
            const bool ok = adapter->run_command(id, message);
            if (!message.empty()) toast(message, !ok);
            // The mode is read after the command has run, so play resumes only if the frontend is
            // still paused. A failed command leaves the menu open.
            if (in_pause && ok && mode == FrontendMode::paused) resume_game();
        };
        if (c.confirm) {
            const std::string label = c.label;
            // The same run callback is used, but it is handed to confirm instead of being called
            // by the row itself.
            rows.push_back(MenuItem::button(c.label, c.description,
                                            [this, label, run] { confirm(label, "Are you sure?", run, "Yes"); }));
        } else {
            rows.push_back(MenuItem::button(c.label, c.description, run));
        }
    }

    MenuItem g = MenuItem::button(
        "Gadgets", "Information panels shown during play.", [this] { pages.push(page_gadgets()); }, true);
    // Asked again whenever the row's visibility is tested, so a changed feature flag needs no
    // rebuilt page.
    g.visible = [this] { return features.gadgets; };
    rows.push_back(std::move(g));

    if (multi_edition) {
        rows.push_back(MenuItem::button(
            "ROM Configuration", "Set or check the ROM set of every edition.",
            [this] { push_after_scan(&Frontend::page_roms); }, true));
    } else {
        // The requirements may list no file names, and front() on an empty list is undefined.
        const std::string n = requirements.file_names.empty() ? "the game" : requirements.file_names.front();
        rows.push_back(MenuItem::button(
            "Change Game File...", "Pick a different copy of " + n + ".", [this] { pick_content_for(active_edition); },
            true));
    }
    const std::string shots = path_join(edition_dir, "screenshots");
    rows.push_back(MenuItem::button("Open Screenshots Folder", shots, [shots] {
        // The folder may not exist before the first screenshot, so it is created before it is
        // opened.
        make_directories(shots);
        open_folder(shots);
    }));
    // The row keeps the folder as it was when the page was built, matching the path in its help
    // text.
    const std::string dir = edition_dir;
    rows.push_back(
        MenuItem::button("Open Data Folder", "Settings, saves and high scores: " + dir, [dir] { open_folder(dir); }));
    rows.push_back(MenuItem::button(
        "Licences", "Open-source components used in this build.",
        [this] { pages.push(page_text("LICENCES", licences_text())); }, true));
    return p;
}

std::unique_ptr<Page> Frontend::page_about() {
    auto p = std::make_unique<Page>();
    p->title = "ABOUT";
    p->wide = true;
    auto& rows = p->items;
    // Wraps a text in a getter that owns a copy. Rows made with it keep showing what was true when
    // the page was built.
    auto fixed = [](std::string text) { return [text] { return text; }; };

    rows.push_back(
        MenuItem::info("Title", fixed(multi_edition ? editions[std::size_t(active_edition)].title : game_info.title)));
    rows.push_back(MenuItem::info("Original release", fixed(game_info.manufacturer + "  " + game_info.year)));
    rows.push_back(MenuItem::info("Hardware", fixed(game_info.system)));
    // The adapter adds its own label and text pairs, which appear in the order it supplies them.
    InfoRows info;
    adapter->system_info(info);
    for (const auto& [label, text] : info) rows.push_back(MenuItem::info(label, fixed(text)));
    // The file name is read afresh on each call, while the full path in the help is fixed at
    // building.
    rows.push_back(MenuItem::info(
        "Game file", [this] { return path_filename(content_path); }, content_path));
    rows.push_back(MenuItem::info("Frontend", fixed("Lumivane 1.0.0")));
    rows.push_back(MenuItem::info("Renderer", [this] {
        SDL_RendererInfo ri{};
        // The name stays empty if there is no renderer, the query fails or it reports no name, so
        // format never gets a null string.
        const char* name = renderer && SDL_GetRendererInfo(renderer, &ri) == 0 && ri.name ? ri.name : "";
        return format("%s  %dx%d", name, gfx.width, gfx.height);
    }));
    rows.push_back(MenuItem::info(
        "Platform", [] { return std::string(SDL_GetPlatform()) + (is_steam_deck() ? "  (Steam Deck)" : ""); }));
    return p;
}

// Splits the text at line breaks and makes one info row per line. Info rows are selectable, so the
// selection can walk through the text.
std::unique_ptr<Page> Frontend::page_text(const std::string& title_text, const std::string& text) {
    auto p = std::make_unique<Page>();
    p->title = title_text;
    p->wide = true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        // Blank lines are kept: "a\n\nb" gives three rows, the middle one empty. An empty text
        // still gives one empty row.
        const std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        p->items.push_back(MenuItem::info(line, [] { return std::string(); }));
        // Checked after the row is added, so a last line without a line break is not lost.
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return p;
}

}  // namespace lv
