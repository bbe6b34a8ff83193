// Small texts the page builders share: sizes, percentages, folder URLs, slot
// labels and the licences.
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "frontend/files.h"
#include "frontend/pages/pages.h"
#include "frontend/save_states.h"
#include "host/paths.h"

namespace lv {

// Turns values into the short strings that menu rows, help texts and the system's URL handler
// need. The functions change no shared state and can be called in any order.
std::string format_size(std::uint64_t bytes) {
    constexpr std::uint64_t kb = 1024, mb = 1024 * kb;
    // Whole kilobytes, rounded down: 1536 bytes give "1 KB" and 500 give "0 KB". Exactly 1 MB
    // still reads "1024 KB"; 1572864 bytes give "1.5 MB".
    if (bytes <= mb) return format("%llu KB", static_cast<unsigned long long>(bytes / kb));
    return format("%.1f MB", double(bytes) / double(mb));
}

std::string with_article(const std::string& name) {
    // The cast matters because tolower is undefined for negative char values. An empty name takes
    // the consonant branch.
    const char c = name.empty() ? 'x' : char(std::tolower(static_cast<unsigned char>(name[0])));
    // Goes by the first letter, not by the sound.
    const bool vowel = c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
    return (vowel ? "an " : "a ") + name;
}

// A hand-edited settings file may hold any number.
std::string format_percent(double v) { return format("%d%%", clamp_to_int(std::round(v * 100))); }

std::string file_url(const std::string& path) {
    // UTF-8 on every system: on Windows generic_string() is in the ANSI code page.
    const std::u8string text = to_path(zkhost::absolute_path(path)).generic_u8string();
    // char8_t is a type of its own, so the bytes are copied over one by one.
    const std::string abs(text.begin(), text.end());
    std::string url = "file://";
    if (abs.empty() || abs[0] != '/') url += '/';  // a drive letter comes after the third slash
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : abs) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
        if (plain) {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

const std::string& licences_text() {
    // Built once on first use, so the returned reference stays valid. The line breaks matter:
    // page_text makes one row of each line.
    static const std::string text =
        "Lumivane frontend: menus, settings, save states and picture output, new work of this project.\n"
        "68000-family interpreter: this project's own work.\n"
        "Board logic (memory map, display, sound board, ES5505 voices, 68681 DUART, EEPROM): this project's own work.\n"
        "SDL2 (zlib licence), zlib (zlib licence), libzip (BSD-3-Clause), stb_truetype and stb_image_write "
        "(public domain).\n"
        "libpng (libpng licence) and libjpeg-turbo (IJG licence, BSD-3-Clause): this software is based in part on "
        "the work of the Independent JPEG Group.\n"
        "nlohmann/json (MIT).\n"
        "Fonts: C64 from the Homecomputer fonts by Jens Kutilek, and Inter by Rasmus Andersson, both under the "
        "SIL Open Font Licence 1.1.\n"
        "The game data is not included and is the property of its owners.";
    return text;
}

// Any name other than the two reserved ones is shown as it is.
std::string slot_label(const std::string& name) {
    if (name == autosave_slot) return "Continue (autosave)";
    if (name == quick_slot) return "Quick slot";
    return "Slot " + name;
}

}  // namespace lv
