// Fuzz target for theme files: the input is cut at its NUL bytes into up to
// four files of a themes folder (one may name another as its base), which
// is loaded into the catalogue; every theme is then looked up and made
// effective with every accent, as the display page and the menus do.
#include <cstdlib>

#include "frontend/frontend.h"
#include "frontend/media/media.h"
#include "tests/common/fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_env::home("theme");
    const std::string theme = R"({"id": "night", "name": "Night Shift", "base": "azure", "backdrop": "stripes", )"
                              R"("colors": {"background": "#000010", "accent": "#FFCC0080", "text": "#fff", )"
                              R"("panel": 5, "highlight_text": "#GG0000"}})";
    fuzz_env::write_seeds({
        {"one", theme},
        {"based_on_another",
         theme + std::string(1, '\0') + R"({"id": "late", "base": "night", "colors": {"accent2": "#123456"}})"},
        {"replaces_builtin", R"({"id": "mono", "name": 3})" + std::string(1, '\0') + R"({"id": "arcade_gold"})"},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string dir = fuzz_env::fresh("themes");
    fuzz_env::Halves rest{.second = std::string(reinterpret_cast<const char*>(data), size), .has_second = true};
    for (char name = 'a'; name < 'e' && rest.has_second; ++name) {
        rest = fuzz_env::split(reinterpret_cast<const std::uint8_t*>(rest.second.data()), rest.second.size());
        fuzz_env::write(dir + "/" + name + ".json", rest.first);
    }
    std::vector<lv::Theme> catalogue;
    lv::load_themes(catalogue, dir);
    if (catalogue.empty() || catalogue.front().id != lv::default_theme_id) std::abort();
    for (const std::string& id : lv::theme_ids(catalogue)) {
        if (lv::find_theme(catalogue, id).id != id) std::abort();
        lv::theme_name(catalogue, id);
        lv::effective_theme(catalogue, id, lv::accent_from_theme);
        for (const lv::AccentColor& a : lv::ACCENT_COLORS) lv::effective_theme(catalogue, id, a.name);
    }
    return 0;
}
