// Colours, built-in themes, theme files and the accent setting.
#include <gtest/gtest.h>

#include <fstream>

#include "frontend/frontend.h"
#include "frontend/media/media.h"
#include "tests/common/frontend_env.h"

namespace {

using lv::rgba;

// The stream is a temporary, so the file is flushed and closed by the end of the statement, before
// a test hands the folder to load_themes. Binary mode keeps the bytes as given. A file that can't
// be opened isn't reported here; it shows up as a theme missing from the list.
void spit(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

TEST(Colour, BytesAreRgbaInMemory) {
    // The colour goes in as 0xRRGGBB plus an alpha, and the checks read it back byte by byte. On a
    // little-endian machine the word itself is 0x44332211.
    std::uint32_t c = rgba(0x112233, 0x44);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&c);
    EXPECT_EQ(b[0], 0x11);
    EXPECT_EQ(b[1], 0x22);
    EXPECT_EQ(b[2], 0x33);
    EXPECT_EQ(b[3], 0x44);
    // The alpha is replaced, not multiplied: 0.5 * 255 = 127.5 is cut to 127 whatever the old 0x44
    // was. Factors outside 0..1 are clamped, so 2.0 gives 255 and -1.0 gives 0.
    EXPECT_EQ(lv::with_alpha(c, 0.5), rgba(0x112233, 127));
    EXPECT_EQ(lv::with_alpha(c, 2.0), rgba(0x112233, 255));
    EXPECT_EQ(lv::with_alpha(c, -1.0), rgba(0x112233, 0));
}

// Of "#" and the right length, the hex digits up to the first other character
// are the number; anything else keeps the fallback.
TEST(Colour, ThemeColourReadsHexDigitsUpToTheFirstOther) {
    // The fallback differs from each expected parsed colour, so a case that falls back by mistake
    // can't pass.
    const std::uint32_t base = rgba(0x010203, 4);
    // With seven characters the number is the colour and alpha is 255; with nine its lowest byte
    // is the alpha. The split comes after the parse: "#ABCDEFZZ" reads as 0xABCDEF, so the colour
    // is 0x00ABCD and the alpha 0xEF, and "#12ZZZZ" reads as 0x12, a dark blue.
    struct Case {
        nlohmann::json value;
        std::uint32_t want;
    } cases[] = {
        {"#FF0000", rgba(0xFF0000, 255)},
        {"#ff000080", rgba(0xFF0000, 0x80)},
        {"#12345678", rgba(0x123456, 0x78)},
        {"#GGGGGG", rgba(0x000000, 255)},
        {"#12ZZZZ", rgba(0x000012, 255)},
        {"#ABCDEFZZ", rgba(0x00ABCD, 0xEF)},
        {"#-00001", rgba(0x000000, 255)},
        {"# 12345", rgba(0x000000, 255)},
        {"#0x1234", rgba(0x000000, 255)},
        {"#+12345", rgba(0x000000, 255)},
        {"FF0000", base},
        {"#FFF", base},
        {"#FF00000", base},
        {42, base},
        {nullptr, base},
    };
    for (const Case& c : cases) EXPECT_EQ(lv::theme_color(c.value, base), c.want) << c.value.dump();
}

TEST(Themes, BuiltInsInOrderWithTheirColours) {
    std::vector<lv::Theme> cat;
    // This test creates no such folder, so the list holds the built-in themes alone, and a folder
    // that can't be listed is no error.
    lv::load_themes(cat, frontend_env::scratch() + "/none");
    ASSERT_EQ(lv::theme_ids(cat),
              (std::vector<std::string>{"arcade_gold", "crimson", "azure", "abyss", "ember", "mono"}));
    const lv::Theme& gold = cat[0];
    EXPECT_EQ(gold.name, "Arcade Gold");
    EXPECT_EQ(gold.panel, rgba(0x10111C, 215));
    EXPECT_EQ(gold.accent, rgba(0xE8B33A, 255));
    EXPECT_EQ(gold.error, rgba(0xFF4A4A, 255));
    EXPECT_EQ(cat[1].backdrop, "stripes");
    EXPECT_EQ(cat[2].backdrop, "stars");
    // An id that isn't in the list falls back to arcade_gold, the first entry.
    EXPECT_EQ(lv::find_theme(cat, "nothing").id, "arcade_gold");
    EXPECT_EQ(lv::theme_name(cat, "ember"), "Ember Extra");
}

TEST(Themes, AccentSettingReplacesOnlyExactNames) {
    std::vector<lv::Theme> cat;
    lv::load_themes(cat, "");
    EXPECT_EQ(lv::effective_theme(cat, "crimson", "lime").accent, rgba(0x9CFF4A, 255));
    // Names are compared by case, so "Lime" is as unknown as any other word and crimson keeps its
    // own accent.
    EXPECT_EQ(lv::effective_theme(cat, "crimson", "Lime").accent, rgba(0xFF3B4E, 255));
    EXPECT_EQ(lv::effective_theme(cat, "crimson", "theme").accent, rgba(0xFF3B4E, 255));
    EXPECT_EQ(lv::effective_theme(cat, "nope", "").name, "Arcade Gold");
}

TEST(Themes, FilesBuildOnEarlierThemesAndBadOnesAreSkipped) {
    std::string dir = frontend_env::scratch();
    // Listed in name order: a_ first, then b_, ... so later files see earlier ones.
    spit(dir + "/a_only_id.json", R"({"id": "plain"})");
    // This file mixes good and bad colours on purpose: each bad one is judged alone and doesn't
    // cost the theme its good ones.
    spit(dir + "/b_mono_red.json",
         R"({"id": "redmono", "base": "mono", "colors": {"accent": "#FF0000", "panel": "#10203080",
             "text": "#FFF", "accent2": "#GGGGGG", "bogus": "#FFFFFF"}})");
    // The base is itself a theme from a file. It is found only because b_mono_red.json sorts first
    // and is already in the list.
    spit(dir + "/c_on_user.json", R"({"id": "derived", "base": "redmono", "name": "Derived", "backdrop": "stars"})");
    spit(dir + "/d_numeric_id.json", R"({"id": 5})");
    spit(dir + "/e_colors_string.json", R"({"id": "bad", "colors": "red"})");
    spit(dir + "/f_broken.json", R"({"id": "x",)");
    spit(dir + "/g_array.json", R"([1, 2])");
    spit(dir + "/h_no_id.json", R"({"name": "nameless"})");
    spit(dir + "/i_dup.json", R"({"id": "mono", "name": "Second Mono"})");
    spit(dir + "/j_name_number.json", R"({"id": "n", "name": 3})");
    spit(dir + "/k_opaque_panel.json", R"({"id": "opaque", "colors": {"panel": "#112233"}})");
    spit(dir + "/notes.txt", R"({"id": "text_file"})");

    std::vector<lv::Theme> cat;
    lv::load_themes(cat, dir);
    auto ids = lv::theme_ids(cat);
    // Six built-ins plus five from files. The twelve files lose d, e, f, g, h and j to bad
    // contents and notes.txt to its extension.
    ASSERT_EQ(ids.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(ids.begin() + 6, ids.end()),
              (std::vector<std::string>{"plain", "redmono", "derived", "mono", "opaque"}));

    // These references point into the vector, so they are taken after load_themes has finished
    // growing it.
    const lv::Theme& plain = cat[6];
    const lv::Theme& gold = cat[0];
    EXPECT_EQ(plain.name, "plain");
    EXPECT_EQ(plain.backdrop, "grid");
    EXPECT_EQ(plain.accent, gold.accent);
    EXPECT_EQ(plain.highlight_text, gold.highlight_text);

    const lv::Theme& red = cat[7];
    const lv::Theme& mono = cat[5];
    EXPECT_EQ(red.accent, rgba(0xFF0000, 255));
    EXPECT_EQ(red.panel, rgba(0x102030, 0x80));
    EXPECT_EQ(red.text, mono.text);               // a colour of the wrong length keeps the base
    EXPECT_EQ(red.accent2, rgba(0x000000, 255));  // no hex digit at all: black
    EXPECT_EQ(red.background, mono.background);
    EXPECT_EQ(red.name, "redmono");

    // The accent came through two steps, from redmono's file into derived, while the name and
    // backdrop are its own.
    const lv::Theme& derived = cat[8];
    EXPECT_EQ(derived.accent, rgba(0xFF0000, 255));
    EXPECT_EQ(derived.name, "Derived");
    EXPECT_EQ(derived.backdrop, "stars");

    EXPECT_EQ(cat[10].panel, rgba(0x112233, 255));  // seven characters: opaque
    // A duplicate id is listed but never selected.
    EXPECT_EQ(lv::theme_name(cat, "mono"), "Monochrome");
}

}  // namespace
