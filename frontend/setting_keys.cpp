// The settings-keys table: each key with its type, built-in value, limits,
// the field that holds it, the page row that shows it, and the rules by
// which its value is applied (the filter names, the legacy aspect key and
// flags forced off by a feature).
#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

#include "frontend/application.h"
#include "frontend/files.h"

using nlohmann::json;

namespace lv {

namespace {

// Each member pointer makes its own plain function, so a table row can name a field of the
// settings without holding an object. The returned pointer leads into the DisplaySettings passed
// in and is good only while that object lives.
template <auto M>
SettingField display(DisplaySettings& v) {
    return &(v.*M);
}
// The same for a direct member of Frontend; the member's type must be one that SettingField can
// point to, or the row does not compile.
template <auto M>
SettingField member(Frontend& f) {
    return &(f.*M);
}
template <auto M>
SettingField audio(Frontend& f) {
    return &(f.audio.*M);
}
// Written out because the flag lies inside f.saves, and a pointer to member of Frontend cannot
// name a member of a member.
SettingField rewind_flag(Frontend& f) { return &f.saves.rewind_enabled; }

// Fullscreen and vsync go to the window together.
void apply_window(Frontend& f) { f.apply_window_mode(); }
// Closes and opens the output again, so that a changed latency or device is taken up. Neither is
// passed on, so the new value must already be in its f.audio field when this runs.
void reopen_audio(Frontend& f) {
    // Read before close, so the reopening does not depend on what close leaves in the field.
    const int rate = f.audio.rate;
    f.audio.close();
    f.audio.open(rate);
}
// Runs alike for switching on and off, as it is not told the new value. Snapshots from before the
// switch would otherwise stay in the ring, and a later step back could jump across the time
// between.
void clear_rewind(Frontend& f) { f.saves.rewind_clear(); }

// Sharp bilinear is drawn through a render target.
void sharp_needs_targets(Frontend& f) {
    // Changes the field in use, not the stored setting: without render targets "sharp" stays in
    // the settings while the picture is drawn with the nearest filter.
    if (!f.render_targets && f.display.filter == filter_sharp) f.display.filter = filter_nearest;
}
// Settings files from before the aspect modes said "4:3" for the original shape.
json legacy_aspect(const Settings& s, json fallback) {
    // The result serves as the default for display.aspect_mode, so a stored new key wins over the
    // old one. An old value other than "4:3" is ignored and the fallback passes through unchanged.
    return s.get_string("display.aspect", aspect_original) == "4:3" ? json(aspect_original) : fallback;
}
// An edition's theme falls back to the one theme of older settings files.
json theme_for_all(const Settings& s, json fallback) {
    // Null means that neither the caller nor the row's built-in value gave a theme; then the
    // shared "theme" key is asked, and after it the default theme. A fallback given by the caller
    // goes before the shared key.
    return fallback.is_null() ? json(s.get_string("theme", default_theme_id)) : fallback;
}

using C = SettingChoice;
// In each of these lists the first text is the value as stored and the second is what the page
// shows. Changing a first text orphans the values already in settings files.
constexpr C orientations[] = {
    {orientation_auto, "Cabinet (TATE)"}, {orientation_tate, "TATE (vertical)"}, {orientation_yoko, "YOKO (sideways)"}};
constexpr C aspect_modes[] = {
    {aspect_original, "Original (4:3)"}, {aspect_square, "Square pixels"}, {aspect_stretch, "Stretch to fill"}};
// The nearest filter must stay first: read_setting puts the first entry in place of a filter name
// it does not know.
constexpr C filters[] = {
    {filter_nearest, "Nearest neighbour"}, {filter_linear, "Bilinear"}, {filter_sharp, "Sharp bilinear"}};
constexpr C masks[] = {{mask_none, "None"}, {mask_aperture, "Aperture grille"}, {mask_shadow, "Shadow mask"}};
constexpr C borders[] = {{border_theme, "Animated theme"}, {border_black, "Black"}, {border_image, "Custom image"}};
constexpr C devices[] = {{"", "System default"}};  // the page adds the devices found then
// Choices are text even where the row is an integer, so these are the numbers 0 to 2 written out;
// they must agree with the row's lo and hi.
constexpr C latencies[] = {{"0", "Low (512 samples)"}, {"1", "Normal (1024)"}, {"2", "Safe (2048)"}};
// The theme's own accent, then the accent table's names.
constexpr auto accents = [] {
    // One place more than the accent table has, for the theme's own accent at the front; accent i
    // of that table therefore lands at i + 1.
    std::array<C, ACCENT_COLORS.size() + 1> out{};
    out[0] = {accent_from_theme, "Theme default"};
    for (std::size_t i = 0; i < ACCENT_COLORS.size(); ++i) out[i + 1] = {ACCENT_COLORS[i].name, ACCENT_COLORS[i].label};
    return out;
}();
// These are what the page offers, not a check: read_setting only clamps the speed to 2..8, so a 5
// written in the settings file is kept.
constexpr C ff_speeds[] = {{"2", "2x"}, {"3", "3x"}, {"4", "4x"}, {"8", "8x"}};

// A string's JSON text made at compile time, so that a built-in value named
// elsewhere is written once.
template <std::size_t N>
struct JsonString {
    // N counts the terminating zero, so N - 1 characters, two quotes and a new zero need N + 2.
    // For "abc" N is 4: the quotes go to 0 and 4, the letters to 1..3, and the zero stays at 5.
    char text[N + 2]{};
    // Nothing is escaped, so a value holding a quote or a backslash would not give the JSON text
    // meant for it.
    constexpr JsonString(const char (&s)[N]) {
        text[0] = '"';
        for (std::size_t i = 0; i + 1 < N; ++i) text[i + 1] = s[i];
        text[N] = '"';
    }
};
// These objects must outlive the table, whose rows keep bare pointers to their text; at namespace
// scope they last as long as it does.
constexpr JsonString theme_builtin{default_theme_id};
constexpr JsonString orientation_builtin{orientation_auto};
constexpr JsonString aspect_builtin{aspect_original};
constexpr JsonString filter_builtin{filter_nearest};
constexpr JsonString mask_builtin{mask_none};
constexpr JsonString border_builtin{border_theme};
constexpr JsonString accent_builtin{accent_from_theme};
constexpr JsonString input_preset_builtin{default_input_preset};

using T = SettingType;
using F = SettingFormat;
// A built-in value is JSON text, so a string carries its own quotes. Designated initialisers must
// follow the order in which SettingKey declares its members. "theme" stands here twice, told apart
// by per_edition, and a new row must likewise be unique in key and per_edition together, since the
// lookup stops at the first match.
const SettingKey table[] = {
    {.key = "display.orientation",
     .type = T::string,
     .builtin = orientation_builtin.text,
     .display_reset = true,
     .display_field = display<&DisplaySettings::orientation>,
     .label = "Orientation",
     .help = "Vertical games: TATE shows the picture upright like the cabinet; YOKO keeps it sideways for a rotated "
             "monitor.",
     .choices = orientations},
    {.key = "display.aspect_mode",
     .type = T::string,
     .builtin = aspect_builtin.text,
     .display_reset = true,
     .display_field = display<&DisplaySettings::aspect_mode>,
     .fallback = legacy_aspect,
     .label = "Aspect Ratio",
     .help = "Original shows the shape of the arcade monitor. Stretch fills the screen and distorts the picture.",
     .choices = aspect_modes},
    {.key = "display.integer_scaling",
     .type = T::boolean,
     .builtin = "true",
     .display_reset = true,
     .display_field = display<&DisplaySettings::integer_scaling>,
     .label = "Integer Scaling",
     .help = "Scale by whole numbers only: every pixel the same size, may leave a border."},
    {.key = "display.filter",
     .type = T::string,
     .builtin = filter_builtin.text,
     .display_reset = true,
     .display_field = display<&DisplaySettings::filter>,
     .choices_only = true,
     .fit = sharp_needs_targets,
     .label = "Filter",
     .help = "Nearest: sharp pixels. Bilinear: soft. Sharp bilinear: crisp pixels without uneven sizes at non-integer "
             "scales.",
     .choices = filters},
    {.key = "display.vsync",
     .type = T::boolean,
     .builtin = "true",
     .display_field = display<&DisplaySettings::vsync>,
     .apply = apply_window,
     .label = "V-Sync",
     .help = "Synchronise to the display to avoid tearing."},
    {.key = "display.fullscreen",
     .type = T::boolean,
     .builtin = "false",
     .display_field = display<&DisplaySettings::fullscreen>,
     .apply = apply_window,
     .label = "Fullscreen",
     .help = "Fullscreen uses the desktop resolution (no mode switch). F11 toggles it any time."},
    {.key = "display.crt",
     .type = T::boolean,
     .builtin = "false",
     .gate = &FeatureFlags::crt_shader,
     .display_reset = true,
     .display_field = display<&DisplaySettings::crt>,
     .label = "CRT Effects",
     .help = "Simulate a 1990s arcade monitor. Scanlines follow the tube, so they run vertically in TATE."},
    {.key = "display.scanlines",
     .type = T::number,
     .builtin = "0.45",
     .lo = 0.0,
     .hi = 1.0,
     .display_reset = true,
     .display_field = display<&DisplaySettings::scanlines>,
     .label = "Scanlines",
     .step = 0.05,
     .format = F::percent},
    {.key = "display.curvature",
     .type = T::number,
     .builtin = "0.0",
     .lo = 0.0,
     .hi = 1.0,
     .display_reset = true,
     .display_field = display<&DisplaySettings::curvature>,
     .label = "Screen Curvature",
     .help = "Curved glass with darker corners.",
     .step = 0.05,
     .format = F::percent},
    {.key = "display.mask",
     .type = T::string,
     .builtin = mask_builtin.text,
     .display_reset = true,
     .display_field = display<&DisplaySettings::mask>,
     .label = "Mask",
     .help = "Aperture grille: vertical RGB stripes (Trinitron-style). Shadow mask: staggered RGB triads.",
     .choices = masks},
    {.key = "display.mask_strength",
     .type = T::number,
     .builtin = "0.35",
     .lo = 0.0,
     .hi = 1.0,
     .display_reset = true,
     .display_field = display<&DisplaySettings::mask_strength>,
     .label = "Mask Strength",
     .step = 0.05,
     .format = F::percent},
    {.key = "display.glow",
     .type = T::number,
     .builtin = "0.0",
     .lo = 0.0,
     .hi = 1.0,
     .display_reset = true,
     .display_field = display<&DisplaySettings::glow>,
     .label = "Phosphor Glow",
     .help = "Soft light bleeding around bright pixels.",
     .step = 0.05,
     .format = F::percent},
    {.key = "display.brightness",
     .type = T::number,
     .builtin = "1.0",
     .lo = 0.5,
     .hi = 1.5,
     .display_reset = true,
     .display_field = display<&DisplaySettings::brightness>,
     .label = "Brightness",
     .step = 0.05,
     .format = F::percent},
    {.key = "display.gamma",
     .type = T::number,
     .builtin = "1.0",
     .lo = 0.6,
     .hi = 1.6,
     .display_reset = true,
     .display_field = display<&DisplaySettings::gamma>,
     .label = "Gamma",
     .help = "Raise to brighten dark areas without washing out highlights.",
     .step = 0.05,
     .format = F::two_decimals},
    {.key = "display.zoom",
     .type = T::number,
     .builtin = "1.0",
     .lo = 0.5,
     .hi = 1.0,
     .display_reset = true,
     .display_field = display<&DisplaySettings::zoom>,
     .label = "Picture Size",
     .help = "Shrink the picture inside the screen.",
     .step = 0.05,
     .format = F::percent},
    {.key = "display.border",
     .type = T::string,
     .builtin = border_builtin.text,
     .display_reset = true,
     .display_field = display<&DisplaySettings::border>,
     .label = "Border",
     .help = "What fills the screen around the game picture.",
     .choices = borders},
    // Set by the wallpaper picker, not by a row of its own.
    {.key = "display.wallpaper",
     .type = T::string,
     .builtin = R"("")",
     .display_field = display<&DisplaySettings::wallpaper>},
    {.key = "display.aspect", .type = T::string, .builtin = aspect_builtin.text, .written = false},
    {.key = "audio.volume",
     .type = T::integer,
     .builtin = "100",
     .lo = 0,
     .hi = 100,
     .field = audio<&AudioOut::volume>,
     .label = "Master Volume",
     .step = 5,
     .format = F::whole},
    {.key = "audio.mute", .type = T::boolean, .builtin = "false", .field = audio<&AudioOut::mute>, .label = "Mute"},
    {.key = "audio.latency",
     .type = T::integer,
     .builtin = "1",
     .lo = 0,
     .hi = 2,
     .field = audio<&AudioOut::latency>,
     .apply = reopen_audio,
     .label = "Latency",
     .help = "Low reacts fastest but may crackle on slow systems. The queue is capped, so audio never drifts behind "
             "the picture.",
     .choices = latencies},
    {.key = "audio.device",
     .type = T::string,
     .builtin = R"("")",
     .field = audio<&AudioOut::device>,
     .apply = reopen_audio,
     .label = "Output Device",
     .help = "Takes effect immediately.",
     .choices = devices},
    {.key = "theme", .type = T::string, .builtin = theme_builtin.text, .written = false},
    // Falls back to "theme"; the page offers the theme catalogue.
    {.key = "theme",
     .type = T::string,
     .builtin = "",
     .per_edition = true,
     .field = member<&Frontend::theme_id>,
     .fallback = theme_for_all,
     .label = "Interface Theme",
     .help = "Colours of menus and gadgets. Add your own in themes/*.json."},
    {.key = "ui.accent",
     .type = T::string,
     .builtin = accent_builtin.text,
     .field = member<&Frontend::accent>,
     .label = "Accent Colour",
     .help = "Highlight colour used for focus, bars and gadgets.",
     .choices = accents},
    {.key = "gameplay.autosave",
     .type = T::boolean,
     .builtin = "true",
     .field = member<&Frontend::autosave>,
     .label = "Autosave on Exit",
     .help = "Save automatically when you leave, so Continue picks up where you stopped."},
    {.key = "gameplay.pause_on_focus_loss",
     .type = T::boolean,
     .builtin = "true",
     .field = member<&Frontend::pause_on_focus_loss>,
     .label = "Pause When Window Loses Focus"},
    {.key = "gameplay.menu_preview_audio",
     .type = T::boolean,
     .builtin = "false",
     .field = member<&Frontend::menu_preview_audio>,
     .label = "Menu Preview Sound",
     .help = "Play the attract-mode sound behind the main menu."},
    {.key = "gameplay.ff_speed",
     .type = T::integer,
     .builtin = "3",
     .lo = 2,
     .hi = 8,
     .field = member<&Frontend::ff_speed>,
     .label = "Fast-Forward Speed",
     .help = "While holding the fast-forward hotkey (Tab).",
     .choices = ff_speeds},
    {.key = "gameplay.rewind",
     .type = T::boolean,
     .builtin = "false",
     .gate = &FeatureFlags::rewind,
     .field = rewind_flag,
     .apply = clear_rewind,
     .label = "Rewind",
     .help = "Hold Backspace (or your Rewind hotkey) to go back in time. Uses some memory and CPU."},
    {.key = "content_path",
     .type = T::string,
     .builtin = R"("")",
     .per_edition = true,
     .written_when_set = true,
     .field = member<&Frontend::content_path>},
    {.key = "editions.last", .type = T::string, .builtin = R"("")", .written = false},  // written at edition activation
    {.key = "input.preset", .type = T::string, .builtin = input_preset_builtin.text, .written = false},
    // Written whole from the input mapper; the chosen preset lives inside it.
    {.key = "input", .type = T::object, .builtin = "", .kept_member = "preset"},
    {.key = "gadgets", .type = T::object, .builtin = ""},
};

}  // namespace

// The id goes in as it is and must hold no dot: find_setting_key ends it at the next one, so an id
// "a.b" would make the name "b.theme", which matches no row.
std::string edition_key(const std::string& edition_id, const std::string& name) {
    return "editions." + edition_id + "." + name;
}

// The view and its rows live as long as the program, so callers may keep pointers to them.
std::span<const SettingKey> setting_keys() { return table; }

// Takes a full key as it stands in the settings: "editions.abc.theme" becomes the name "theme"
// with per_edition set and finds the second theme row, while plain "theme" finds the first. Null
// for an unknown key.
const SettingKey* find_setting_key(const std::string& key) {
    bool per_edition = false;
    std::string name = key;
    // "editions.last" shares the prefix but is an ordinary row, so it must not be split into an id
    // and a name.
    if (key.rfind("editions.", 0) == 0 && key != "editions.last") {
        // The search starts at 9, the length of "editions.", and so finds the dot that ends the
        // id.
        std::size_t dot = key.find('.', 9);
        if (dot == std::string::npos) return nullptr;
        // Everything after the id is the name, so a per-edition name may hold dots itself.
        name = key.substr(dot + 1);
        per_edition = true;
    }
    // Both parts must match: a per-edition name without its prefix, such as "content_path" alone,
    // finds nothing, and neither does a shared key behind an edition's prefix.
    for (const SettingKey& row : table)
        if (row.per_edition == per_edition && name == row.key) return &row;
    return nullptr;
}

json setting_builtin(const SettingKey& row) {
    // No built-in value at all is told as null, which differs from a built-in empty string and
    // lets a fallback rule step in.
    if (!*row.builtin) return nullptr;
    // Exceptions are off, so malformed text gives a discarded value; it passes none of the type
    // tests in read_setting, which then uses the type's zero.
    return json::parse(row.builtin, nullptr, false, false);
}

// The default is settled first: the caller's fallback, or the built-in value if that is null, then
// the row's fallback rule, which may replace either. Only then is the stored value read by the
// row's type. A key without a row returns the caller's fallback unread.
json read_setting(const Settings& settings, const std::string& key, const json& fallback, bool feature_on) {
    const SettingKey* row = find_setting_key(key);
    if (!row) return fallback;
    // The caller looks up the feature and passes the answer. The stored value is neither read nor
    // changed, so it counts again once the feature is on. The result is a plain false, which suits
    // the gated rows because they are boolean.
    if (row->gate && !feature_on) return false;
    json fb = fallback.is_null() ? setting_builtin(*row) : fallback;
    if (row->fallback) fb = row->fallback(settings, std::move(fb));
    switch (row->type) {
    case SettingType::boolean: return settings.get_bool(key, fb.is_boolean() ? fb.get<bool>() : false);
    case SettingType::integer: {
        // A fallback of another type counts as 0, and the limits below apply to it as well as to a
        // stored value.
        int v = settings.get_int(key, fb.is_number() ? clamp_to_int(fb.get<double>()) : 0);
        // Limits count only where lo lies below hi. With 0 and 100 a stored volume of 140 reads as
        // 100; a row with equal limits passes its number through.
        return row->lo < row->hi ? std::clamp(v, int(row->lo), int(row->hi)) : v;
    }
    // Taken as they come: the picture output brings each into what its maths takes.
    case SettingType::number: return settings.get_double(key, fb.is_number() ? fb.get<double>() : 0.0);
    case SettingType::string: {
        std::string v = settings.get_string(key, fb.is_string() ? fb.get<std::string>() : "");
        // The check covers the fallback too. A row with choices_only needs at least one choice,
        // since front() of an empty list is undefined.
        if (row->choices_only && std::none_of(row->choices.begin(), row->choices.end(),
                                              [&v](const SettingChoice& c) { return v == c.value; }))
            v = row->choices.front().value;
        return v;
    }
    case SettingType::object: {
        // Objects come from the user's settings alone, and the fallback is not used: a missing or
        // wrongly typed one gives null.
        const json* v = json_find(settings.user, key);
        return v && v->is_object() ? *v : json();
    }
    }
    return fallback;
}

// Takes out the user's own values key by key rather than the whole "display" object, so rows
// without display_reset, such as fullscreen, vsync and the wallpaper, are kept.
void remove_display_overrides(Settings& settings) {
    if (!settings.user.is_object()) return;
    auto display = settings.user.find("display");
    // Each row marked display_reset has a key under "display", so without that object there is
    // nothing to take out.
    if (display == settings.user.end() || !display->is_object()) return;
    for (const SettingKey& row : table)
        if (row.display_reset) settings.remove(row.key);
}

// The way back from find_setting_key: the per-edition theme row with the id "abc" gives
// "editions.abc.theme". Other rows ignore the id.
std::string setting_key_for(const SettingKey& row, const std::string& edition_id) {
    return row.per_edition ? edition_key(edition_id, row.key) : std::string(row.key);
}

// A row must name one of the two accessors. Rows with neither, such as "input", "gadgets" or the
// shared "theme", must not be passed here. The pointer returned leads into fe.
SettingField setting_field(const SettingKey& row, Frontend& fe) {
    return row.display_field ? row.display_field(fe.display) : row.field(fe);
}

bool setting_has_type(const SettingKey& row, const json& v) {
    switch (row.type) {
    case SettingType::boolean: return v.is_boolean();
    case SettingType::number:
    // A fraction passes for an integer row as well; set_setting_field cuts it when it is stored.
    case SettingType::integer: return v.is_number();
    case SettingType::string: return v.is_string();
    case SettingType::object: return v.is_object();
    }
    return false;
}

// For "input" this gives "input.preset" when the user's settings hold a string there, so that a
// caller replacing the whole object can carry that member over. The result is a key, not the
// value, and is empty when there is nothing to keep.
std::string kept_setting_member(const json& user, const std::string& key) {
    const SettingKey* row = find_setting_key(key);
    if (!row || !row->kept_member) return {};
    const std::string member = key + "." + row->kept_member;
    // The member needs a row of its own, which says what type it must have; without one it is not
    // kept.
    const SettingKey* member_row = find_setting_key(member);
    const json* v = json_find(user, member);
    return v && member_row && setting_has_type(*member_row, *v) ? member : std::string();
}

// Copies the value out, so the result stays good after the field changes or goes away.
json setting_field_value(const SettingField& field) {
    return std::visit([](auto* p) { return json(*p); }, field);
}

// A value of the wrong type does not leave the field as it was but sets it to empty, false or
// zero. Limits, choices and the row's fit and apply are not seen to here.
void set_setting_field(const SettingField& field, const json& v) {
    std::visit(
        [&](auto* p) {
            using V = std::remove_pointer_t<decltype(p)>;
            // The type comes from the pointer held, not from the JSON. The last branch takes the
            // remaining number types, where 2.7 put into an integer field becomes 2.
            if constexpr (std::is_same_v<V, std::string>)
                *p = v.is_string() ? v.get<std::string>() : std::string();
            else if constexpr (std::is_same_v<V, bool>)
                *p = v.is_boolean() && v.get<bool>();
            else if constexpr (std::is_same_v<V, double>)
                *p = v.is_number() ? v.get<double>() : 0.0;
            else
                *p = v.is_number() ? v.get<V>() : V{};
        },
        field);
}

}  // namespace lv
