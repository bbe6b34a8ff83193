// Colours, the built-in themes, theme files and the effective theme.
#include <SDL.h>

#include <cctype>
#include <utility>

#include "frontend/files.h"
#include "frontend/media/theme.h"
#include "frontend/settings.h"
#include "host/files.h"

namespace lv {

// Turns 0xRRGGBB into a word with alpha on top and red in the lowest byte, so red and blue change
// places: 0xE8B33A at alpha 255 becomes 0xFF3AB3E8. Bits of `rgb` above the low 24 are dropped.
u32 rgba(u32 rgb, std::uint8_t alpha) {
    u32 r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return u32(alpha) << 24 | b << 16 | g << 8 | r;
}

// Replaces the alpha the colour had and does not scale it: f = 0.5 gives 127.5, cut to 127.
u32 with_alpha(u32 colour, double f) {
    double a = f * 255.0;
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined.
    int alpha = a >= 255.0 ? 255 : a > 0.0 ? int(a) : 0;  // NaN counts as transparent
    return (colour & 0x00FFFFFFu) | u32(alpha) << 24;
}

// Takes colours as 0xRRGGBB and stores them in rgba()'s order. The panel alone gets an alpha below
// 255.
Theme::Theme(std::string id_, std::string name_, u32 bg, u32 bg2, u32 pan, u32 edge, u32 acc, u32 acc2, u32 acc3,
             u32 txt, u32 dim, u32 hi, std::string backdrop_)
    : id(std::move(id_)),
      name(std::move(name_)),
      background(rgba(bg, 255)),
      background2(rgba(bg2, 255)),
      panel(rgba(pan, 215)),
      panel_edge(rgba(edge, 255)),
      accent(rgba(acc, 255)),
      accent2(rgba(acc2, 255)),
      accent3(rgba(acc3, 255)),
      text(rgba(txt, 255)),
      text_dim(rgba(dim, 255)),
      highlight_text(rgba(hi, 255)),
      backdrop(std::move(backdrop_)) {}

namespace {

// Run first on an empty catalogue, this puts the default theme at the front, where find_theme()
// looks when an id is unknown.
void add_builtins(std::vector<Theme>& c) {
    c.emplace_back(default_theme_id, "Arcade Gold", 0x07080D, 0x161523, 0x10111C, 0x3A3326, 0xE8B33A, 0xFF5C39,
                   0x4FA3FF, 0xF3EFE4, 0x8D8A99, 0x1A1408, backdrop_grid);
    c.emplace_back("crimson", "Crimson Cabinet", 0x0B0507, 0x24090F, 0x170A0E, 0x4A1A22, 0xFF3B4E, 0xFFB347, 0x6FD0FF,
                   0xF7E9EA, 0x9A8186, 0x1C0408, backdrop_stripes);
    c.emplace_back("azure", "Azure Circuit", 0x04070D, 0x0B1830, 0x0B1222, 0x1D3555, 0x48B6FF, 0xFFD34A, 0xFF5C8A,
                   0xE8F1FF, 0x7D8CA6, 0x03101F, backdrop_stars);
    c.emplace_back("abyss", "Abyss Teal", 0x02070A, 0x06202A, 0x07141B, 0x16404C, 0x3FE0D0, 0xF2C14E, 0x7AA7FF,
                   0xE6F6F5, 0x7C9AA0, 0x021614, backdrop_stars);
    c.emplace_back("ember", "Ember Extra", 0x0A0604, 0x2A1206, 0x170C06, 0x553015, 0xFF9A2E, 0x46D7FF, 0xFF5F6D,
                   0xFBEFE3, 0xA08A7A, 0x1F0D02, backdrop_stripes);
    c.emplace_back("mono", "Monochrome", 0x050505, 0x141414, 0x0E0E0E, 0x333333, 0xE6E6E6, 0xBBBBBB, 0x888888, 0xF2F2F2,
                   0x8A8A8A, 0x080808, backdrop_grid);
}

// The ten keyed colours in the order of their file keys.
constexpr const char* colour_keys[10] = {"background", "background2", "panel", "panel_edge", "accent",
                                         "accent2",    "accent3",     "text",  "text_dim",   "highlight_text"};

// Paired by index with colour_keys: a colour added or moved in one must be in the other, and
// load_themes() loops over the same ten.
u32 Theme::*const colour_fields[10] = {&Theme::background, &Theme::background2,   &Theme::panel,   &Theme::panel_edge,
                                       &Theme::accent,     &Theme::accent2,       &Theme::accent3, &Theme::text,
                                       &Theme::text_dim,   &Theme::highlight_text};

// A member that is present but not a string (or object for "colors") makes the file invalid.
bool wrong_type(const nlohmann::json& j, const char* key, bool object) {
    auto it = j.find(key);
    // A missing key is fine, since every key but "id" is optional; a JSON null is present and so
    // counts as wrong.
    if (it == j.end()) return false;
    return object ? !it->is_object() : !it->is_string();
}

}  // namespace

// The first match wins, so a later theme with an id already taken is listed but not found. The
// catalogue must not be empty, and the reference dies once the vector reallocates.
const Theme& find_theme(const std::vector<Theme>& catalogue, const std::string& id) {
    for (const Theme& t : catalogue)
        if (t.id == id) return t;
    return catalogue.front();
}

std::string theme_name(const std::vector<Theme>& catalogue, const std::string& id) {
    return find_theme(catalogue, id).name;
}

std::vector<std::string> theme_ids(const std::vector<Theme>& catalogue) {
    std::vector<std::string> ids;
    for (const Theme& t : catalogue) ids.push_back(t.id);
    return ids;
}

void put_theme(std::vector<Theme>& catalogue, Theme&& theme) { catalogue.push_back(std::move(theme)); }

u32 theme_color(const nlohmann::json& value, u32 fallback) {
    if (!value.is_string()) return fallback;
    const std::string& s = value.get_ref<const std::string&>();
    // The lengths count the '#': six digits for RRGGBB, eight for RRGGBBAA.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return fallback;
    // The digits up to the first that is not one make the number, as strtoul
    // reads them; no sign, space or "0x" is taken before them.
    u32 v = 0;
    // A bad digit ends the number without bringing in the fallback: "#12x456" reads as 0x12, a
    // dark blue.
    for (std::size_t i = 1; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i) {
        int c = static_cast<unsigned char>(s[i]);
        // Setting bit 0x20 folds capitals to lower case, so 'F' and 'f' both give 15.
        int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        v = v << 4 | u32(d);
    }
    if (s.size() == 7) return rgba(v, 255);
    // Alpha is the last pair: "#FF9A2E80" splits into 0xFF9A2E and 0x80.
    return rgba(v >> 8, std::uint8_t(v & 0xFF));
}

// A theme is a few colours: a file far larger is no theme, and not read.
constexpr std::size_t theme_file_max = 1u << 20;

void load_themes(std::vector<Theme>& catalogue, const std::string& folder) {
    add_builtins(catalogue);
    for (const DirEntry& e : list_directory(folder, {".json"})) {
        if (e.is_dir) continue;
        std::vector<std::uint8_t> bytes;
        const zkhost::ReadResult r = zkhost::read_file_within(e.path, bytes, theme_file_max);
        if (r.status == zkhost::ReadStatus::too_large)
            SDL_Log("theme %s is %s - ignored", e.path.c_str(), zkhost::size_text(r.size).c_str());
        if (!r.ok()) continue;
        nlohmann::json j = parse_user_json(bytes.data(), bytes.size(), e.path);
        if (j.is_discarded() || !j.is_object() || !j.contains("id")) continue;
        // Checked before any value is read, because the json library throws when a string is asked
        // of another type.
        if (wrong_type(j, "id", false) || wrong_type(j, "base", false) || wrong_type(j, "name", false) ||
            wrong_type(j, "backdrop", false) || wrong_type(j, "colors", true))
            continue;
        std::string base = j.value("base", std::string(default_theme_id));
        // A copy, as appending may move the catalogue's themes. The base can be a built-in or a
        // file theme loaded earlier in this loop; an unknown one gives the first theme.
        Theme t = find_theme(catalogue, base);
        t.id = j["id"].get<std::string>();
        // Without a name the theme shows its own id, not the name of its base.
        t.name = j.value("name", t.id);
        if (auto it = j.find("colors"); it != j.end()) {
            for (int k = 0; k < 10; ++k) {
                auto c = it->find(colour_keys[k]);
                // A malformed colour keeps the base's. Six digits mean opaque even for the panel;
                // its built-in alpha of 215 has to be written out as D7.
                if (c != it->end()) t.*colour_fields[k] = theme_color(*c, t.*colour_fields[k]);
            }
        }
        t.backdrop = j.value("backdrop", t.backdrop);
        put_theme(catalogue, std::move(t));
    }
}

// Works on a copy, so the catalogue keeps the theme's own accent. An accent name that matches
// nothing leaves that accent in place, and accent2 and accent3 are not touched.
Theme effective_theme(const std::vector<Theme>& catalogue, const std::string& theme_id, const std::string& accent) {
    Theme t = find_theme(catalogue, theme_id);
    for (const AccentColor& a : ACCENT_COLORS)
        if (accent == a.name) t.accent = rgba(a.rgb, 255);
    return t;
}

}  // namespace lv
