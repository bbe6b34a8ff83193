// The display and CRT settings pages: their rows come from the settings-keys
// table, and every change is saved at once.
#include "frontend/pages/builders.h"

namespace lv {

namespace {

// Builds the display page from sections that append to one row list, so the order of the calls is
// the order on screen, and the CRT page from settings rows followed by preset buttons. Row
// callbacks work on the frontend's live DisplaySettings through a pointer or reference, so the
// frontend must outlive the pages. Visibility and enabling are predicates, which lets one row
// react to a change made in another without a rebuild. A preset holds a set of CRT values that its
// button copies into those settings before they are saved.
struct CrtPreset {
    const char* label;
    const char* help;
    double scanlines, curvature;
    const char* mask;
    double mask_strength;  // negative: unchanged
    double glow;
};
// The preset buttons keep references to these entries, so the table must live as long as the
// program. The -1 in the first entry leaves the user's mask strength alone.
const CrtPreset crt_presets[] = {
    {"Preset: Clean Arcade Monitor", "Light scanlines, no curvature.", 0.35, 0.0, mask_none, -1, 0.15},
    {"Preset: Consumer TV", "Curved glass, shadow mask, glow.", 0.5, 0.6, mask_shadow, 0.35, 0.35},
    {"Preset: PVM", "Strong scanlines and aperture grille.", 0.7, 0.15, mask_aperture, 0.3, 0.1},
};

// The screen section: window, orientation, shape, scaling and filter.
void display_screen_rows(Frontend& fe, std::vector<MenuItem>& rows) {
    rows.push_back(MenuItem::section("SCREEN"));
    rows.push_back(setting_row(fe, "display.fullscreen"));
    rows.push_back(setting_row(fe, "display.vsync"));
    MenuItem orientation = setting_row(fe, "display.orientation");
    // The row shows only for a rotated game; the label of "auto" says so.
    const bool rotated = fe.game_info.rotation != 0;
    // Relies on "auto" being the first choice in the settings table. Only the shown text changes;
    // the stored id stays the same.
    if (!rotated) orientation.choices[0].second = "Original";
    orientation.visible = [&fe] { return fe.game_info.rotation != 0; };
    rows.push_back(std::move(orientation));
    rows.push_back(setting_row(fe, "display.aspect_mode"));
    rows.push_back(setting_row(fe, "display.integer_scaling"));
    MenuItem size = setting_row(fe, "display.zoom");
    // The size row shows only when neither integer scaling nor stretching is on, and comes back as
    // soon as both are off.
    size.visible = [v = &fe.display] { return !v->integer_scaling && v->aspect_mode != aspect_stretch; };
    rows.push_back(std::move(size));
    rows.push_back(setting_row(fe, "display.filter"));
    MenuItem crt = MenuItem::button(
        "CRT Effects", "Scanlines, screen curvature, shadow mask and phosphor glow.",
        [&fe] { fe.pages.push(fe.page_crt()); }, true);
    // The button shows the state of the switch on the page it opens, read live so that it is right
    // on return.
    crt.get_text = [v = &fe.display] { return std::string(v->crt ? "On" : "Off"); };
    crt.visible = [&fe] { return fe.features.crt_shader; };
    rows.push_back(std::move(crt));
}

// The border, the wallpaper, the theme and the accent, and the reset.
void display_border_rows(Frontend& fe, std::vector<MenuItem>& rows) {
    rows.push_back(MenuItem::section("BORDER & INTERFACE"));
    rows.push_back(setting_row(fe, "display.border"));
    MenuItem wallpaper = MenuItem::button(
        "Choose Wallpaper Image...", "PNG or JPG used when Border is set to Custom image.",
        [&fe] {
            const std::string& current = fe.display.wallpaper;
            // Begins in the folder of the current wallpaper, or in Pictures under the home folder
            // if none is set. If that folder doesn't exist, browser_page opens the home folder.
            const std::string start = current.empty() ? path_join(home_dir(), "Pictures") : path_parent(current);
            fe.pages.push(wallpaper_browser(fe, start));
        },
        true);
    wallpaper.get_text = [v = &fe.display] {
        return v->wallpaper.empty() ? std::string("none") : path_filename(v->wallpaper);
    };
    rows.push_back(std::move(wallpaper));
    // The key is made per edition, so this row reads and writes the active edition's own theme.
    MenuItem theme = setting_row(fe, fe.edition_key("theme"));
    // Themes are appended, so choices that come with the settings table stay in front of them.
    for (const std::string& id : theme_ids(fe.themes)) theme.choices.emplace_back(id, theme_name(fe.themes, id));
    if (fe.multi_edition)
        theme.help =
            "Colours of menus and gadgets for this edition (each edition remembers its own). Add your own in "
            "themes/*.json.";
    rows.push_back(std::move(theme));
    rows.push_back(setting_row(fe, "ui.accent"));
    // The press only opens the question; the reset itself is in the callback handed to confirm.
    rows.push_back(MenuItem::button("Reset Display Settings", "Back to this game's recommended settings.", [&fe] {
        fe.confirm(
            "Reset", "Restore the default display settings?", [&fe] { fe.reset_display_settings(); }, "Yes");
    }));
}

}  // namespace

std::unique_ptr<Page> Frontend::page_display() {
    auto p = std::make_unique<Page>();
    p->title = "DISPLAY SETTINGS";
    // The helpers add to the same list, which puts the COLOUR rows between the screen and border
    // sections.
    display_screen_rows(*this, p->items);
    p->items.push_back(MenuItem::section("COLOUR"));
    p->items.push_back(setting_row(*this, "display.brightness"));
    p->items.push_back(setting_row(*this, "display.gamma"));
    display_border_rows(*this, p->items);
    return p;
}

std::unique_ptr<Page> Frontend::page_crt() {
    auto p = std::make_unique<Page>();
    p->title = "CRT EFFECTS";
    auto& rows = p->items;
    DisplaySettings* v = &display;
    rows.push_back(setting_row(*this, "display.crt"));
    // The effects wait for the switch: dimmed and inert while it is off.
    for (const char* key :
         {"display.scanlines", "display.curvature", "display.mask", "display.mask_strength", "display.glow"}) {
        rows.push_back(setting_row(*this, key));
        // Asked again on each call, so the rows wake when the switch above or a preset turns CRT
        // on.
        rows.back().enabled = [v] { return v->crt; };
    }
    for (const CrtPreset& pr : crt_presets) {
        // `pr` refers to an entry of the static table, not to a copy local to the loop, so the
        // reference stays valid after the loop ends.
        rows.push_back(MenuItem::button(pr.label, pr.help, saving(*this, [v, &pr] {
                                            // Choosing a preset turns the effects on as well; with
                                            // the switch off, the new values would have no effect.
                                            v->crt = true;
                                            v->scanlines = pr.scanlines;
                                            v->curvature = pr.curvature;
                                            v->mask = pr.mask;
                                            // A negative strength means "keep": after "Clean
                                            // Arcade Monitor" (-1) a strength of 0.5 is still 0.5,
                                            // while "Consumer TV" sets it to 0.35.
                                            if (pr.mask_strength >= 0) v->mask_strength = pr.mask_strength;
                                            v->glow = pr.glow;
                                        })));
    }
    return p;
}

}  // namespace lv
