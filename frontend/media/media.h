// Frontend media: drawing and fonts, themes, the game-picture output with
// its CRT chain, input mapping, the audio queue and the frame composition.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "frontend/autotest.h"
#include "frontend/dialogs.h"
#include "frontend/files.h"
#include "frontend/gadgets.h"
#include "frontend/save_states.h"
#include "frontend/settings.h"
#include "game/game.h"

namespace lv {

using u32 = std::uint32_t;

// ---- colours and themes ---------------------------------------------------

// Colours: bytes R, G, B, A in memory (A << 24 | B << 16 | G << 8 | R).
u32 rgba(u32 rgb, std::uint8_t alpha);
u32 with_alpha(u32 colour, double f);

struct Theme {
    std::string id;
    std::string name;
    u32 background = 0, background2 = 0, panel = 0, panel_edge = 0, accent = 0, accent2 = 0, accent3 = 0, text = 0,
        text_dim = 0, highlight_text = 0;
    u32 error = 0xFF4A4AFFu;  // #FF4A4A, not settable by theme files
    std::string backdrop = "grid";

    Theme() = default;
    Theme(std::string id, std::string name, u32 background, u32 background2, u32 panel, u32 panel_edge, u32 accent,
          u32 accent2, u32 accent3, u32 text, u32 text_dim, u32 highlight_text, std::string backdrop);
};

struct AccentColor {
    const char* name;
    u32 rgb;
};
extern const std::array<AccentColor, 6> ACCENT_COLORS;

const Theme& find_theme(const std::vector<Theme>& catalogue, const std::string& id);
std::string theme_name(const std::vector<Theme>& catalogue, const std::string& id);
std::vector<std::string> theme_ids(const std::vector<Theme>& catalogue);
void put_theme(std::vector<Theme>& catalogue, Theme&& theme);
u32 theme_color(const nlohmann::json& value, u32 fallback);
void load_themes(std::vector<Theme>& catalogue, const std::string& folder);
// The theme with the accent setting applied ("theme" or an accent name).
Theme effective_theme(const std::vector<Theme>& catalogue, const std::string& theme_id, const std::string& accent);

// ---- drawing context ------------------------------------------------------

// stb_truetype's packed-character record, mirrored so this header needs no stb.
struct PackedGlyph {
    unsigned short x0, y0, x1, y1;
    float xoff, yoff, xadvance;
    float xoff2, yoff2;
};

struct FontAtlas {
    SDL_Texture* texture = nullptr;
    std::int32_t px = 0;
    double ascent = 0;
    std::array<PackedGlyph, 95> glyphs{};
    std::int32_t height = 0;       // packing height the quads are computed for
    std::size_t bytes = 0;         // texture memory (rows past the last glyph are not kept)
    std::uint64_t last_used = 0;   // for least-recently-used eviction
    std::uint64_t last_frame = 0;  // atlases of the frame being drawn are kept
};

// A line of text as a fit leaves it: the size it is drawn at and the bytes
// drawn, which end in "..." when it was cut.
struct FittedText {
    double size = 0;
    std::string text;
    bool cut = false;
};

// One drawn line, for the tests that look at a whole window's text.
struct DrawnText {
    std::int32_t font = 0;
    double size = 0, x = 0, y = 0, w = 0;  // the line box's left, top and width; its height is size
    std::string text;
    bool clipped = false;  // drawn with a clip rectangle, which is `clip`
    SDL_Rect clip{};
};

class Gfx {
public:
    SDL_Renderer* renderer = nullptr;
    std::int32_t width = 1280, height = 800;
    double scale = 1.0;
    std::map<std::pair<std::int32_t, std::int32_t>, FontAtlas> atlases;
    std::array<std::vector<std::uint8_t>, 2> font_data;

    // Texture memory the atlases may hold before the least recently used go; the
    // atlases of the frame being drawn always stay, so a large window cannot thrash.
    std::size_t atlas_budget = 8u << 20;

    Gfx() = default;
    Gfx(const Gfx&) = delete;
    Gfx& operator=(const Gfx&) = delete;

    // Destroys the atlas textures; call before the renderer goes (it frees them anyway).
    void release();

    bool init(SDL_Renderer* r);
    void update_scale();

    void fill_rect(double x, double y, double w, double h, u32 colour);
    void stroke_rect(double x, double y, double w, double h, u32 colour, double t);
    void fill_gradient(double x, double y, double w, double h, u32 top, u32 bottom);
    void fill_gradient_h(double x, double y, double w, double h, u32 left, u32 right);
    void fill_round_rect(double x, double y, double w, double h, double radius, u32 colour);
    void fill_circle(double cx, double cy, double r, u32 colour);
    void draw_glow(double x, double y, double w, double h, u32 colour, double strength);
    // Untextured triangles in one colour (two per quad: 0-1-2, 0-2-3).
    void fill_quad(const SDL_FPoint (&corners)[4], u32 colour);
    void fill_quad(const SDL_FPoint (&corners)[4], const u32 (&colours)[4]);
    // Colours along one axis (top to bottom, or left to right when horizontal), one per
    // step of ramp.size() equal steps, stretched over the box.
    void fill_ramp(double x, double y, double w, double h, const std::vector<u32>& ramp, bool horizontal);

    FontAtlas& font_atlas(std::int32_t font, std::int32_t size);
    double text_width(std::int32_t font, double size, const std::string& text, double spacing = 0);
    std::vector<std::string> wrap_text(std::int32_t font, double size, const std::string& text, double max_width);
    double draw_text(std::int32_t font, double size, double x, double y, const std::string& text, u32 colour,
                     std::int32_t align = 0, double spacing = 0);
    // The smallest size a fit shrinks text to, about 14 px at UI scale 1:
    // smaller is not read; past it the text is cut.
    double legible_size() const { return 14 * scale; }
    // Shrinks the text to max_width, not below the legible size nor `least`, then cuts it with "...".
    FittedText fit_text(std::int32_t font, double size, double max_width, const std::string& text, double spacing = 0,
                        double least = 0);
    // Draws fit_text's result centred on the line the size was meant for.
    double draw_fitted(std::int32_t font, double size, double x, double y, const FittedText& fitted, u32 colour,
                       std::int32_t align = 0, double spacing = 0);
    double draw_text_fit(std::int32_t font, double size, double x, double y, double max_width, const std::string& text,
                         u32 colour, std::int32_t align = 0, double spacing = 0);
    double draw_button_hint(double x, double y, double size, const std::string& label, const std::string& caption,
                            const Theme& theme, bool from_pad);

    std::size_t atlas_bytes() const;

    // A still, opaque whole-window layer (the wallpaper border) drawn by `paint` into a
    // cached target and copied while `key` stays the same: scaling a large picture under
    // a veil costs a software renderer milliseconds every frame. False when the renderer
    // has no usable target; the caller then draws directly.
    bool draw_layer(std::uint64_t key, const std::function<void()>& paint);
    bool layers = true;  // off: layers are always drawn directly
    // When set, every drawn line is appended here.
    std::vector<DrawnText>* text_log = nullptr;
    // Forgets the layer's picture: the renderer lost its targets' contents.
    void drop_layer();
    // Layer pictures painted so far (rebuilds), for tests and measuring.
    std::uint64_t layer_paints() const { return layer_paints_; }

private:
    SDL_Texture* layer_ = nullptr;
    int layer_w_ = 0, layer_h_ = 0;
    std::uint64_t layer_key_ = 0;
    bool layer_valid_ = false;
    std::uint64_t layer_paints_ = 0;
    struct RampTexture {
        SDL_Texture* texture = nullptr;
        std::size_t bytes = 0;
        std::uint64_t last_used = 0;
    };
    // Colour ramps as cached textures, one texel per output pixel when that is small
    // enough, else a one-pixel strip stretched across the box: far cheaper than
    // interpolating triangles on a software renderer, and the same picture.
    std::map<std::tuple<std::uint64_t, int, int, bool>, RampTexture> ramps_;
    // Rounded rectangles drawn once per size and colour (a tinted copy is slow in software).
    std::map<std::tuple<int, int, int, u32>, RampTexture> masks_;
    SDL_Texture* round_mask(int w, int h, double r, u32 colour);
    bool fill_round_runs(double x, double y, double w, double h, double r, u32 colour);
    bool software_ = false;
    std::vector<SDL_Rect> runs_;
    template <class Map>
    void make_room(Map& cache, std::size_t bytes);
    void draw_gradient(double x, double y, double w, double h, u32 first, u32 second, bool horizontal);
    struct Metrics {
        bool ok = false;
        int ascent = 0, descent = 0;
        std::array<int, 95> advance{};
    };
    std::array<Metrics, 2> metrics_;
    std::uint64_t use_clock_ = 0;
    std::uint64_t frame_ = 1;  // counts update_scale calls
    void evict_atlases(std::pair<std::int32_t, std::int32_t> keep);
};

// Pixel size of a text size: max(6, size rounded).
std::int32_t text_px(double size);

// ---- game picture output --------------------------------------------------

int orientation_degrees(const std::string& orientation, int game_rotation);

struct CrtPass;

// The user's display settings: what the display pages show and the settings
// file stores. The application owns them beside its VideoOut.
struct DisplaySettings {
    std::string orientation = "auto";
    std::string aspect_mode = "original";
    bool integer_scaling = true;
    std::string filter = "nearest";
    bool vsync = true;
    bool fullscreen = false;
    bool crt = false;
    double scanlines = 0.45;
    double curvature = 0.0;
    std::string mask = "none";
    double mask_strength = 0.35;
    double glow = 0.0;
    double brightness = 1.0;
    double gamma = 1.0;
    double zoom = 1.0;
    std::string border = "theme";
    std::string wallpaper;

    // Brings the numbers into the ranges the display pages offer.
    void clamp();
};

// A working texture of the CRT chain and the key it was built for: rebuilt
// only when the key wanted differs, or when it could not be made.
template <class Key>
struct CrtStage {
    SDL_Texture* texture = nullptr;
    Key key{};
    bool stale(const Key& want) const { return !texture || !(key == want); }
};
struct CrtSizeKey {
    std::int32_t w = 0, h = 0;
    bool operator==(const CrtSizeKey&) const = default;
};
struct ScanlineKey {
    std::int32_t lines = 0;
    double strength = -1.0;
    bool rotated = false;
    std::int32_t w = 0, h = 0;  // built at the output size
    bool operator==(const ScanlineKey&) const = default;
};
struct MaskKey {
    std::int32_t w = 0, h = 0;
    std::string name;
    double strength = -1.0;
    bool operator==(const MaskKey&) const = default;
};
// The curved glass as a mesh over the composite, rebuilt when its place,
// its curvature or its opacity changes.
struct CurveKey {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    double curvature = -1.0;
    std::uint8_t alpha = 0;
    bool operator==(const CurveKey&) const = default;
};
struct CurveMesh {
    CurveKey key;
    bool built = false;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    bool stale(const CurveKey& want) const { return !built || !(key == want); }
};

class VideoOut {
public:
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* game_texture = nullptr;
    // The texture steps of the CRT chain, in their order.
    CrtStage<CrtSizeKey> sharp_stage;      // the integer prescale of the sharp filter
    CrtStage<CrtSizeKey> composite_stage;  // the chain's picture at the output size
    CrtStage<CrtSizeKey> glow_stage;       // the picture shrunk for the glow
    CrtStage<ScanlineKey> scanline_stage;
    CrtStage<MaskKey> mask_stage;
    CurveMesh curve_mesh;
    std::int32_t native_width = 0, native_height = 0;
    std::int32_t rotation = 0;
    std::int32_t source_lines = 0;
    std::vector<u32> pixels;
    std::array<std::uint8_t, 256> gamma_lut{};
    bool gamma_lut_valid = false;
    double lut_brightness = -1.0, lut_gamma = -1.0;
    bool rotated = false;
    SDL_Texture* wallpaper_texture = nullptr;
    std::string wallpaper_path;
    double aspect = 4.0 / 3.0;

    // Why the last wallpaper path was refused; the caller shows it once and clears it.
    std::string wallpaper_error;

    // On a software renderer every texture step of the CRT chain is a full
    // blit, so there the chain runs as one CPU pass (crt_pass.cpp); set by
    // set_renderer, cleared to draw through the texture steps.
    bool crt_one_pass = false;
    std::shared_ptr<CrtPass> crt_pass;
    // False when the pass cannot run; the texture steps draw instead.
    bool draw_crt_one_pass(const SDL_Rect& dst, std::uint8_t alpha, const DisplaySettings& settings);

    bool set_renderer(SDL_Renderer* r);
    // Clamps the settings first, as every picture is made from numbers in range.
    void upload_frame(const VideoFrame& frame, int game_rotation, DisplaySettings& settings);
    SDL_Rect viewport(int width, int height, const DisplaySettings& settings);
    void draw(const SDL_Rect& dst, double opacity, const DisplaySettings& settings);
    SDL_Texture* wallpaper_for(SDL_Renderer* r, const DisplaySettings& settings);
    void recreate_texture();

private:
    SDL_Texture* sharp_prescale(const SDL_Rect& dst);
    // False when no composite can be made; the picture is then copied plain.
    bool compose_crt(SDL_Texture* source, const SDL_Rect& dst, const DisplaySettings& s);
    void add_glow(double glow);
    void apply_scanlines(const SDL_Rect& dst, double strength);
    void apply_mask(const SDL_Rect& dst, const std::string& name, double strength);
    SDL_Texture* modulating_texture(const std::vector<u32>& texels, int w, int h);
    void draw_flat(const SDL_Rect& dst, std::uint8_t alpha);
    void draw_curved(const SDL_Rect& dst, std::uint8_t alpha, double curvature);
};

// Largest wallpaper file read, and the side limit when the renderer gives none.
constexpr std::uint64_t wallpaper_max_bytes = 64u << 20;
constexpr int wallpaper_max_side = 16384;

// ---- input ----------------------------------------------------------------

// The numbers stored for a binding's kind.
struct BindingKind {
    enum : std::int32_t { none = 0, key = 1, button = 2, axis_positive = 3, axis_negative = 4 };
};

struct Binding {
    std::int32_t kind = BindingKind::none;
    std::int32_t code = 0;
    bool operator==(const Binding&) const = default;
};

// Scoped names that still convert to the event's int32 kind.
struct UiEventKind {
    enum : std::int32_t {
        up = 1,
        down = 2,
        left = 3,
        right = 4,
        accept = 5,
        back = 6,
        page_prev = 7,
        page_next = 8,
        menu = 9,
        clear = 10
    };
};

struct UiEvent {
    std::int32_t kind = 0;
    bool repeat = false;
    bool from_pad = false;
};

std::string binding_label(const Binding& b);
nlohmann::json binding_to_json(const Binding& b);
Binding binding_from_json(const nlohmann::json& j);
std::vector<std::string> preset_names(const nlohmann::json& profile);
// The class of a binding: 1 key, 2 button, 3 axis, 0 none.
int binding_class(const Binding& b);

// What a frontend action does; each table entry names its own, so the
// behaviour follows the id whatever the table's order.
enum class HotkeyAction { quick_save, quick_load, screenshot, fast_forward, rewind };

// The five frontend actions that follow the game's own, in order, with
// their labels and default keys.
struct FrontendHotkey {
    const char* id;
    const char* label;
    int scancode;
    HotkeyAction action;
};
constexpr std::size_t frontend_hotkey_count = 5;
extern const FrontendHotkey frontend_hotkeys[frontend_hotkey_count];

class InputMapper {
public:
    const std::vector<InputAction>* actions = nullptr;
    std::vector<std::vector<Binding>> bindings;
    std::vector<std::int32_t> turbo;
    double deadzone = 0.3;
    std::string menu_combo = "back+start";
    bool last_from_pad = false;
    std::string first_pad_name;
    bool capturing = false;
    std::array<SDL_GameController*, 4> pads{};
    bool wait_release = false;
    Binding captured;
    std::uint32_t capture_start = 0;
    bool combo_was_held = false;
    std::int32_t nav_dir = 0;
    std::uint32_t nav_next = 0;
    bool nav_held = false;
    bool capture_cancelled = false;

    // Milliseconds for navigation repeat and the capture timeout; tests set it.
    std::function<std::uint32_t()> ticks = [] { return SDL_GetTicks(); };

    InputMapper() = default;
    InputMapper(const InputMapper&) = delete;
    InputMapper& operator=(const InputMapper&) = delete;

    void reset(const std::vector<InputAction>& list);
    void open_pads();
    void close_pads();
    int pad_count() const;
    std::string pad_name(int slot) const;
    void rumble(std::uint32_t ms);
    bool binding_active(const Binding& b, int player) const;
    bool any_held() const;
    void poll_actions(std::vector<std::uint8_t>& out, std::uint64_t frame);
    void translate_event(const SDL_Event& e, std::vector<UiEvent>& out);
    void pad_navigation(std::vector<UiEvent>& out);
    bool menu_combo_held();
    void start_capture();
    bool poll_capture(Binding& out);
    // Gives action i the captured binding under the commit rules.
    void assign_binding(std::size_t action, const Binding& b);
    void apply_preset(const nlohmann::json& profile, const std::string& name);
    // A preset chosen on the controls page: the game's bindings from the preset, the
    // five frontend actions keep theirs.
    void apply_preset_keeping_hotkeys(const nlohmann::json& profile, const std::string& name);
    // F5, F8, F12, Tab and Backspace for the frontend actions left without a binding.
    void give_default_hotkeys();
    void from_json(const nlohmann::json& j);
    nlohmann::json to_json() const;
    static std::string event_caption(std::int32_t kind);

private:
    int pad_direction() const;
};

// ---- audio ----------------------------------------------------------------

class AudioOut {
public:
    int volume = 100;
    bool mute = false;
    int latency = 1;
    std::string device;
    std::uint32_t device_id = 0;
    int rate = 48000;
    std::vector<std::int16_t> scratch;

    AudioOut() = default;
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;
    ~AudioOut();

    bool open(int sample_rate);
    void close();
    void clear();
    void pause(bool on);
    void push(const std::int16_t* frames, std::size_t count);
    int buffer_frames() const;
    std::uint32_t queue_limit() const;
};

std::string audio_driver_name();
std::vector<std::string> audio_device_names();

// ---- frame composition ----------------------------------------------------

// The frontend's modes as the composition lays them out.
struct FrameMode {
    enum : std::int32_t { no_content = 0, main_menu = 1, playing = 2, paused = 3, arrange_gadgets = 4 };
};

// The top page as the composition needs it: the page engine's drawing into a
// rectangle, and the page's own draw hook (either may be empty).
struct FramePage {
    bool wide = false;
    std::function<void(Gfx&, const Theme&, const SDL_FRect&, double ui_time)> draw;
    std::function<void(Gfx&, const Theme&, const SDL_FRect&)> hook;
};

// Everything one window image is made of; the application fills it before each frame.
struct FrameView {
    std::int32_t mode = FrameMode::no_content;
    bool loaded = false;
    bool multi_edition = false;
    std::string program_title;
    GameInfo game_info;
    std::string edition_short_name;
    std::string edition_description;
    bool gadgets_feature = false;
    bool attract_preview_feature = false;
    bool rewinding = false;
    bool fast_forward_held = false;
    int ff_speed = 3;
    const Gadgets* gadgets = nullptr;
    int arrange_index = 0;
    GadgetContext gadget_context;
    double ui_time = 0;
    Dialog* dialog = nullptr;
    std::vector<Toast>* toasts = nullptr;
    std::string capture_label;
    bool shot_pending = false;
    const FramePage* page = nullptr;  // top of the page stack, or none
    std::size_t page_count = 0;
    Theme theme;  // the effective theme of this frame
    VideoOut* video = nullptr;
    const DisplaySettings* display = nullptr;
    const InputMapper* input = nullptr;
    double pause_zoom = 0;  // kept between frames
};

// Draws and presents one window image.
void draw_frame(Gfx& gfx, FrameView& f);
void draw_background(Gfx& gfx, const FrameView& f, double fade);
void draw_status_bar(Gfx& gfx, const FrameView& f, double x, double y, double w);
SDL_Rect preview_rect(const Gfx& gfx, const FrameView& f);
void draw_footer(Gfx& gfx, const FrameView& f, const std::vector<std::pair<std::string, std::string>>& hints);
void draw_key_capture(Gfx& gfx, const FrameView& f);
void draw_dialog(Gfx& gfx, const FrameView& f);
void draw_toasts(Gfx& gfx, FrameView& f);
// The wallpaper copied to cover the whole output, cropped on one axis.
void draw_wallpaper_cover(Gfx& gfx, SDL_Texture* texture);

}  // namespace lv
