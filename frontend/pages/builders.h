// Private to frontend/pages: builders that more than one page file uses.
#pragma once

#include <memory>
#include <string>

#include "frontend/application.h"
#include "frontend/files.h"
#include "frontend/pages/pages.h"

namespace lv {

// Every change a settings page makes is saved at once, here: `set` runs,
// then the settings are written.
template <class Set>
auto saving(Frontend& fe, Set set) {
    return [&fe, set](auto&&... value) {
        set(value...);
        fe.save_settings();
    };
}

// The page row of a settings key, made from its entry in the settings-keys
// table (label, help, kind, choices, range, step and value format).
MenuItem setting_row(Frontend& fe, const std::string& key);

// The file browser; `pick_folder` offers "[ Use this folder ]".
std::unique_ptr<Page> browser_page(Frontend& fe, const std::string& start, const std::vector<std::string>& extensions,
                                   const std::string& title, std::function<void(const std::string&)> on_pick,
                                   bool pick_folder);
// Picks an image file, which becomes the wallpaper with the border set to "image".
std::unique_ptr<Page> wallpaper_browser(Frontend& fe, const std::string& start);

}  // namespace lv
