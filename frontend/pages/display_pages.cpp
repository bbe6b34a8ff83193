// The display and CRT settings pages and the wallpaper picker; every setter
// writes the settings at once.
#include "frontend/pages/builders.h"

namespace lv {

namespace {

using Choices = std::vector<std::pair<std::string, std::string>>;

struct CrtPreset {
    const char* label;
    const char* help;
    double scanlines, curvature;
    const char* mask;
    double mask_strength;  // negative: unchanged
    double glow;
};
const CrtPreset crt_presets[] = {
    {"Preset: Clean Arcade Monitor", "Light scanlines, no curvature.", 0.35, 0.0, "none", -1, 0.15},
    {"Preset: Consumer TV", "Curved glass, shadow mask, glow.", 0.5, 0.6, "shadow", 0.35, 0.35},
    {"Preset: PVM", "Strong scanlines and aperture grille.", 0.7, 0.15, "aperture", 0.3, 0.1},
};

std::string two_decimals(double v) { return format("%.2f", v); }

}  // namespace

std::unique_ptr<Page> Frontend::page_display() {
    auto p = std::make_unique<Page>();
    p->title = "DISPLAY SETTINGS";
    auto& rows = p->items;
    DisplaySettings* v = &display;
    auto flag = [this](bool DisplaySettings::*field) {
        return std::make_pair(std::function<bool()>([this, field] { return display.*field; }),
                              std::function<void(bool)>([this, field](bool b) {
                                  display.*field = b;
                                  save_settings();
                              }));
    };
    auto text_field = [this](std::string DisplaySettings::*field) {
        return std::make_pair(std::function<std::string()>([this, field] { return display.*field; }),
                              std::function<void(const std::string&)>([this, field](const std::string& s) {
                                  display.*field = s;
                                  save_settings();
                              }));
    };
    auto number_field = [this](double DisplaySettings::*field) {
        return std::make_pair(std::function<double()>([this, field] { return display.*field; }),
                              std::function<void(double)>([this, field](double x) {
                                  display.*field = x;
                                  save_settings();
                              }));
    };
    // Fullscreen and vsync go to the window together.
    auto window_flag = [this](bool DisplaySettings::*field) {
        return std::make_pair(std::function<bool()>([this, field] { return display.*field; }),
                              std::function<void(bool)>([this, field](bool b) {
                                  display.*field = b;
                                  if (field == &DisplaySettings::fullscreen) fullscreen_from_command_line = false;
                                  if (window) SDL_SetWindowFullscreen(window, display.fullscreen ? 0x1001 : 0);
                                  if (renderer) SDL_RenderSetVSync(renderer, display.vsync ? 1 : 0);
                                  video.gamma_lut_valid = false;
                                  save_settings();
                              }));
    };

    rows.push_back(MenuItem::section("SCREEN"));
    {
        auto [g, s] = window_flag(&DisplaySettings::fullscreen);
        rows.push_back(MenuItem::toggle(
            "Fullscreen", "Fullscreen uses the desktop resolution (no mode switch). F11 toggles it any time.", g, s));
    }
    {
        auto [g, s] = window_flag(&DisplaySettings::vsync);
        rows.push_back(MenuItem::toggle("V-Sync", "Synchronise to the display to avoid tearing.", g, s));
    }
    const bool rotated = game_info.rotation != 0;
    {
        auto [g, s] = text_field(&DisplaySettings::orientation);
        MenuItem m = MenuItem::choice("Orientation",
                                      "Vertical games: TATE shows the picture upright like the cabinet; YOKO keeps it "
                                      "sideways for a rotated monitor.",
                                      {{"auto", rotated ? "Cabinet (TATE)" : "Original"},
                                       {"tate", "TATE (vertical)"},
                                       {"yoko", "YOKO (sideways)"}},
                                      g, s);
        m.visible = [this] { return game_info.rotation != 0; };
        rows.push_back(std::move(m));
    }
    {
        auto [g, s] = text_field(&DisplaySettings::aspect_mode);
        rows.push_back(MenuItem::choice(
            "Aspect Ratio",
            "Original shows the shape of the arcade monitor. Stretch fills the screen and distorts the picture.",
            {{"original", "Original (4:3)"}, {"square", "Square pixels"}, {"stretch", "Stretch to fill"}}, g, s));
    }
    {
        auto [g, s] = flag(&DisplaySettings::integer_scaling);
        rows.push_back(MenuItem::toggle(
            "Integer Scaling", "Scale by whole numbers only: every pixel the same size, may leave a border.", g, s));
    }
    {
        auto [g, s] = number_field(&DisplaySettings::zoom);
        MenuItem m = MenuItem::slider("Picture Size", "Shrink the picture inside the screen.", 0.5, 1.0, 0.05, g, s,
                                      format_percent);
        m.visible = [v] { return !v->integer_scaling && v->aspect_mode != "stretch"; };
        rows.push_back(std::move(m));
    }
    {
        auto [g, s] = text_field(&DisplaySettings::filter);
        rows.push_back(MenuItem::choice(
            "Filter",
            "Nearest: sharp pixels. Bilinear: soft. Sharp bilinear: crisp pixels without uneven sizes at non-integer "
            "scales.",
            {{"nearest", "Nearest neighbour"}, {"linear", "Bilinear"}, {"sharp", "Sharp bilinear"}}, g, s));
    }
    {
        MenuItem m = MenuItem::button(
            "CRT Effects", "Scanlines, screen curvature, shadow mask and phosphor glow.",
            [this] { pages.push(page_crt()); }, true);
        m.get_text = [v] { return std::string(v->crt ? "On" : "Off"); };
        m.visible = [this] { return features.crt_shader; };
        rows.push_back(std::move(m));
    }
    rows.push_back(MenuItem::section("COLOUR"));
    {
        auto [g, s] = number_field(&DisplaySettings::brightness);
        rows.push_back(MenuItem::slider("Brightness", "", 0.5, 1.5, 0.05, g, s, format_percent));
    }
    {
        auto [g, s] = number_field(&DisplaySettings::gamma);
        rows.push_back(MenuItem::slider("Gamma", "Raise to brighten dark areas without washing out highlights.", 0.6,
                                        1.6, 0.05, g, s, two_decimals));
    }
    rows.push_back(MenuItem::section("BORDER & INTERFACE"));
    {
        auto [g, s] = text_field(&DisplaySettings::border);
        rows.push_back(MenuItem::choice("Border", "What fills the screen around the game picture.",
                                        {{"theme", "Animated theme"}, {"black", "Black"}, {"image", "Custom image"}}, g,
                                        s));
    }
    {
        MenuItem m = MenuItem::button(
            "Choose Wallpaper Image...", "PNG or JPG used when Border is set to Custom image.",
            [this] {
                const std::string start =
                    display.wallpaper.empty() ? path_join(home_dir(), "Pictures") : path_parent(display.wallpaper);
                pages.push(wallpaper_browser(*this, start));
            },
            true);
        m.get_text = [v] { return v->wallpaper.empty() ? std::string("none") : path_filename(v->wallpaper); };
        rows.push_back(std::move(m));
    }
    {
        Choices themes_list;
        for (const std::string& id : theme_ids(themes)) themes_list.emplace_back(id, theme_name(themes, id));
        rows.push_back(MenuItem::choice(
            "Interface Theme",
            multi_edition ? "Colours of menus and gadgets for this edition (each edition remembers its own). Add your "
                            "own in themes/*.json."
                          : "Colours of menus and gadgets. Add your own in themes/*.json.",
            std::move(themes_list), [this] { return theme_id; },
            [this](const std::string& id) {
                theme_id = id;
                save_settings();
            }));
    }
    rows.push_back(MenuItem::choice(
        "Accent Colour", "Highlight colour used for focus, bars and gadgets.",
        {{"theme", "Theme default"},
         {"cyan", "Cyan"},
         {"amber", "Amber"},
         {"magenta", "Magenta"},
         {"lime", "Lime"},
         {"red", "Red"},
         {"white", "White"}},
        [this] { return accent; },
        [this](const std::string& a) {
            accent = a;
            save_settings();
        }));
    rows.push_back(MenuItem::button("Reset Display Settings", "Back to this game's recommended settings.", [this] {
        confirm(
            "Reset", "Restore the default display settings?", [this] { reset_display_settings(); }, "Yes");
    }));
    return p;
}

std::unique_ptr<Page> Frontend::page_crt() {
    auto p = std::make_unique<Page>();
    p->title = "CRT EFFECTS";
    auto& rows = p->items;
    DisplaySettings* v = &display;
    auto crt_on = [v] { return v->crt; };
    auto number = [this, crt_on](const char* label, const char* help, double DisplaySettings::*field) {
        MenuItem m = MenuItem::slider(
            label, help, 0.0, 1.0, 0.05, [this, field] { return display.*field; },
            [this, field](double x) {
                display.*field = x;
                save_settings();
            },
            format_percent);
        m.enabled = crt_on;
        return m;
    };
    rows.push_back(MenuItem::toggle(
        "CRT Effects", "Simulate a 1990s arcade monitor. Scanlines follow the tube, so they run vertically in TATE.",
        crt_on, [this](bool b) {
            display.crt = b;
            save_settings();
        }));
    rows.push_back(number("Scanlines", "", &DisplaySettings::scanlines));
    rows.push_back(number("Screen Curvature", "Curved glass with darker corners.", &DisplaySettings::curvature));
    MenuItem mask = MenuItem::choice(
        "Mask", "Aperture grille: vertical RGB stripes (Trinitron-style). Shadow mask: staggered RGB triads.",
        {{"none", "None"}, {"aperture", "Aperture grille"}, {"shadow", "Shadow mask"}}, [v] { return v->mask; },
        [this](const std::string& m) {
            display.mask = m;
            save_settings();
        });
    mask.enabled = crt_on;
    rows.push_back(std::move(mask));
    rows.push_back(number("Mask Strength", "", &DisplaySettings::mask_strength));
    rows.push_back(number("Phosphor Glow", "Soft light bleeding around bright pixels.", &DisplaySettings::glow));
    for (const CrtPreset& pr : crt_presets) {
        rows.push_back(MenuItem::button(pr.label, pr.help, [this, &pr] {
            display.crt = true;
            display.scanlines = pr.scanlines;
            display.curvature = pr.curvature;
            display.mask = pr.mask;
            if (pr.mask_strength >= 0) display.mask_strength = pr.mask_strength;
            display.glow = pr.glow;
            save_settings();
        }));
    }
    return p;
}

}  // namespace lv
