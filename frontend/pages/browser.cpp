// The file browser (ROM sets and wallpapers): one folder per page, moving
// replaces the page, picking pops it and hands the path over.
#include <filesystem>
#include <system_error>

#include "frontend/pages/builders.h"
#include "host/paths.h"

namespace lv {

namespace {

// Absolute, without "." or ".." and without trailing separators, so that
// its parent is really the folder above ("/root/" has the parent "/").
std::string normal_folder(const std::string& folder) {
    // Made absolute first, because lexically_normal works on the text alone: "/roms/a/../b/"
    // becomes "/roms/b/", and the loop below then drops the last separator.
    std::string s = zkhost::path_text(to_path(zkhost::absolute_path(folder)).lexically_normal());
    // "C:\" and "/" keep theirs: the root's separator is part of it.
    while (s.size() > 1 && zkhost::is_separator(s.back()) && to_path(s).has_relative_path()) s.pop_back();
    return s;
}

}  // namespace

std::unique_ptr<Page> browser_page(Frontend& fe, const std::string& start, const std::vector<std::string>& extensions,
                                   const std::string& title, std::function<void(const std::string&)> on_pick,
                                   bool pick_folder) {
    // A start that is not a folder, such as a remembered one since deleted, opens the home folder
    // instead.
    const std::string folder = normal_folder(is_directory(start) ? start : home_dir());
    auto p = std::make_unique<Page>();
    p->title = title;
    p->subtitle = folder;
    p->wide = true;
    // The row callbacks outlive this call and keep this pointer, so the frontend must outlive the
    // page.
    Frontend* f = &fe;
    // Works in two stages: the outer call fixes the folder for a row, and the inner one runs on
    // the press. The new page gets the same filter, title and callback, so these survive any
    // number of moves.
    auto move_to = [f, extensions, title, on_pick, pick_folder](const std::string& dir) {
        return [f, dir, extensions, title, on_pick, pick_folder] {
            f->pages.replace_top(browser_page(*f, dir, extensions, title, on_pick, pick_folder), false);
        };
    };
    // Two stages as in move_to. The browser is popped before the callback runs, so a page the
    // callback pushes lands on top of the one that opened the browser.
    auto pick = [f, on_pick](const std::string& path) {
        return [f, on_pick, path] {
            auto callback = on_pick;  // the page that holds it goes first
            f->pages.pop();
            if (callback) callback(path);
        };
    };
    auto& rows = p->items;
    const std::string parent = path_parent(folder);
    // An empty parent, or one equal to the folder, means there is nothing above, so the row is
    // left out.
    if (!parent.empty() && parent != folder)
        rows.push_back(MenuItem::button("..  (up one folder)", parent, move_to(parent)));
    if (pick_folder)
        rows.push_back(
            MenuItem::button("[ Use this folder ]", "Load the game files directly from " + folder, pick(folder)));
    const std::vector<DirEntry> entries = list_directory(folder, extensions);
    for (const DirEntry& e : entries) {
        if (e.is_dir) {
            rows.push_back(MenuItem::button("[" + e.name + "]", e.path, move_to(e.path), true));
        } else {
            MenuItem m = MenuItem::button(e.name, e.path, pick(e.path));
            // Formatted once while the page is built; the row then returns the kept text.
            const std::string size = format_size(e.size);
            m.get_text = [size] { return size; };
            rows.push_back(std::move(m));
        }
    }
    // Subfolders count as entries too, so this row shows only when there is neither a folder nor a
    // matching file.
    if (entries.empty()) rows.push_back(MenuItem::info("(no matching files here)", [] { return std::string(); }));
    rows.push_back(MenuItem::section("PLACES"));
    for (const std::string& place : browser_places())
        if (is_directory(place)) rows.push_back(MenuItem::button(place, "", move_to(place), true));
    return p;
}

std::unique_ptr<Page> wallpaper_browser(Frontend& fe, const std::string& start) {
    return browser_page(fe, start, {".png", ".jpg", ".jpeg"}, "SELECT WALLPAPER",
                        saving(fe,
                               [v = &fe.display](const std::string& path) {
                                   // Both fields change before saving() writes the settings, so
                                   // one save stores the image together with the border mode that
                                   // uses it.
                                   v->wallpaper = path;
                                   v->border = border_image;
                               }),
                        false);
}

std::unique_ptr<Page> Frontend::page_browser(const std::string& start, const std::vector<std::string>& extensions,
                                             const std::string& title,
                                             std::function<void(const std::string&)> on_pick) {
    // The final true adds the "[ Use this folder ]" row, since an unzipped folder will do as well
    // as a file; the wallpaper browser passes false.
    return browser_page(*this, start, extensions, title, std::move(on_pick), true);
}

}  // namespace lv
