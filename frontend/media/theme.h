// Colours and themes: the built-in catalogue, theme files and the accent setting.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lv {

using u32 = std::uint32_t;

// The theme of an edition that chose none, and the base of a theme file that names none.
inline constexpr char default_theme_id[] = "arcade_gold";

// The backdrop patterns, as theme files name them; any other name draws stars.
inline constexpr char backdrop_grid[] = "grid";
inline constexpr char backdrop_stripes[] = "stripes";
inline constexpr char backdrop_stars[] = "stars";

// Colours: bytes R, G, B, A in memory (A << 24 | B << 16 | G << 8 | R).
u32 rgba(u32 rgb, std::uint8_t alpha);
u32 with_alpha(u32 colour, double f);

struct Theme {
    std::string id;
    std::string name;
    u32 background = 0, background2 = 0, panel = 0, panel_edge = 0, accent = 0, accent2 = 0, accent3 = 0, text = 0,
        text_dim = 0, highlight_text = 0;
    u32 error = 0xFF4A4AFFu;  // #FF4A4A, not settable by theme files
    std::string backdrop = backdrop_grid;

    Theme() = default;
    Theme(std::string id, std::string name, u32 background, u32 background2, u32 panel, u32 panel_edge, u32 accent,
          u32 accent2, u32 accent3, u32 text, u32 text_dim, u32 highlight_text, std::string backdrop);
};

// The accent setting's names, as stored and as the display page shows them.
struct AccentColor {
    const char* name;
    const char* label;
    u32 rgb;
};
inline constexpr char accent_from_theme[] = "theme";  // the theme's own accent
inline constexpr std::array<AccentColor, 6> ACCENT_COLORS = {{{"cyan", "Cyan", 0x3FD8FF},
                                                              {"amber", "Amber", 0xFFB02E},
                                                              {"magenta", "Magenta", 0xFF4FD8},
                                                              {"lime", "Lime", 0x9CFF4A},
                                                              {"red", "Red", 0xFF4A5A},
                                                              {"white", "White", 0xF2F2F2}}};

const Theme& find_theme(const std::vector<Theme>& catalogue, const std::string& id);
std::string theme_name(const std::vector<Theme>& catalogue, const std::string& id);
std::vector<std::string> theme_ids(const std::vector<Theme>& catalogue);
void put_theme(std::vector<Theme>& catalogue, Theme&& theme);
u32 theme_color(const nlohmann::json& value, u32 fallback);
void load_themes(std::vector<Theme>& catalogue, const std::string& folder);
// The theme with the accent setting applied ("theme" or an accent name).
Theme effective_theme(const std::vector<Theme>& catalogue, const std::string& theme_id, const std::string& accent);

}  // namespace lv
