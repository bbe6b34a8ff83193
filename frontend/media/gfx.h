// The drawing context: shapes, ramps, fonts and fitted text, and the cached layers.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontend/media/lru_cache.h"
#include "frontend/media/theme.h"

namespace lv {

namespace soft {
class Target;
enum class Draw;
struct Output;
struct Tint;
class QuadRows;
}  // namespace soft

// The CPU's side of a renderer, made with it and shared by the drawing context and the
// picture output. onto: the surface a renderer made by SDL_CreateSoftwareRenderer draws
// on, so the CPU blends can work in place (a window's renderer needs none).
std::shared_ptr<soft::Target> cpu_target(SDL_Renderer* r, SDL_Surface* onto = nullptr);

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
    std::int32_t height = 0;  // packing height the quads are computed for
    std::size_t bytes = 0;    // texture memory (rows past the last glyph are not kept)
    // The glyphs' coverage, one byte a texel, kept on a software renderer to build cached lines.
    std::vector<std::uint8_t> coverage;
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
    bool cut = false;  // shortened to fit: it ends in "..." that the text does not have
    u32 colour = 0;
};

class Gfx {
public:
    SDL_Renderer* renderer = nullptr;
    std::int32_t width = 1280, height = 800;
    double scale = 1.0;
    // A tall narrow window: the menus stack their picture over the page there.
    bool tall() const { return height > 1.3 * width; }
    LruCache<std::pair<std::int32_t, std::int32_t>, FontAtlas> atlases{clock_, drop_atlas};
    std::array<std::vector<std::uint8_t>, 2> font_data;

    // Texture memory the atlases may hold before the least recently used go; the
    // atlases of the frame being drawn always stay, so a large window cannot thrash.
    std::size_t atlas_budget = 8u << 20;

    Gfx() = default;
    Gfx(const Gfx&) = delete;
    Gfx& operator=(const Gfx&) = delete;

    // Destroys the atlas textures; call before the renderer goes (it frees them anyway).
    void release();

    // With a target of its own (onto as cpu_target takes it).
    bool init(SDL_Renderer* r, SDL_Surface* onto = nullptr);
    bool init(std::shared_ptr<soft::Target> target);
    // Reads the output size and the UI scale from it.
    void update_scale();
    // Starts a frame (once, before anything of it is drawn or measured): what the frame
    // uses stays cached until it ends; the scale is refreshed.
    void begin_frame();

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
    // Quads drawn in their order as fill_quad draws each; on the CPU in one pass down the
    // window, so each row is worked while it is at hand rather than once per quad.
    struct Quad {
        SDL_FPoint corners[4];
        u32 colours[4];
    };
    void fill_quads(const std::vector<Quad>& quads);
    // Colours along one axis (top to bottom, or left to right when horizontal), one per
    // step of ramp.size() equal steps, stretched over the box.
    void fill_ramp(double x, double y, double w, double h, const std::vector<u32>& ramp, bool horizontal);
    // One-pixel lines over a ramp's box: a column at each left edge, its colours running
    // down it as `column` does, then a row of its own colour at each top edge.
    struct GridLines {
        std::vector<double> columns;
        std::vector<u32> column;
        std::vector<std::pair<double, u32>> rows;  // top edge, colour
    };
    // The ramp with the lines over it, as fill_ramp, a fill_ramp of each column and a
    // fill_rect of each row give them; on a software renderer in one pass over the box.
    void fill_ramp(double x, double y, double w, double h, const std::vector<u32>& ramp, bool horizontal,
                   const GridLines& lines);
    // The ramp with quads over it, as fill_ramp and then fill_quads give them; on a
    // software renderer in one pass over the box.
    void fill_ramp(double x, double y, double w, double h, const std::vector<u32>& ramp, bool horizontal,
                   const std::vector<Quad>& quads);
    // Whether a ramp over a w x h box is a texel per pixel (else a strip stretched over it, which a clip
    // rectangle samples otherwise).
    static bool ramp_texel_per_pixel(double w, double h);

    FontAtlas& font_atlas(std::int32_t font, std::int32_t size);
    double text_width(std::int32_t font, double size, const std::string& text, double spacing = 0);
    std::vector<std::string> wrap_text(std::int32_t font, double size, const std::string& text, double max_width);
    double draw_text(std::int32_t font, double size, double x, double y, const std::string& text, u32 colour,
                     std::int32_t align = 0, double spacing = 0);
    // The least sizes at which a font's capitals stand 7 px tall (the pixel
    // font's fill 0.85 of its size, the proportional font's 0.6): smaller is not read.
    static constexpr double least_size[2] = {9, 12};
    // The program's least window; one below it (a tiling window manager's) shrinks the least sizes alike.
    static constexpr int least_width = 640, least_height = 400;
    double least_text(std::int32_t font) const {
        return least_size[font == 0 ? 0 : 1] *
               std::min({1.0, width / double(least_width), height / double(least_height)});
    }
    // A text size of `base` times a scale (the UI scale unless given), not below its font's least size.
    double text_size(std::int32_t font, double base) const { return text_size(font, base, scale); }
    double text_size(std::int32_t font, double base, double at_scale) const {
        return std::max(base * at_scale, least_text(font));
    }
    // The smallest size a fit shrinks text to, about 14 px at UI scale 1:
    // smaller is not read; past it the text is cut.
    double legible_size(std::int32_t font = 1) const { return text_size(font, 14); }
    // The text cut to max_width: its longest start (one character at least) that fits with "..." after it.
    std::string cut_text(std::int32_t font, double size, const std::string& text, double max_width, double spacing = 0);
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
    // Off: texts are measured and logged but not drawn, to see what lies under them.
    bool ink = true;
    // On a software renderer, large translucent boxes and circles are blended, and large
    // ramps written, on the CPU with the renderer's arithmetic (off: the renderer draws
    // them, for tests and measuring).
    bool cpu_blend = true;
    // Ramps drawn on the CPU so far, for tests and measuring.
    std::uint64_t cpu_ramps() const { return cpu_ramps_; }
    // Forgets the layer's picture: the renderer lost its targets' contents.
    void drop_layer();
    // Layer pictures painted so far (rebuilds), for tests and measuring.
    std::uint64_t layer_paints() const { return layer_paints_; }
    // On a software renderer a line drawn again is one copy of a cached picture of its
    // glyphs, where that gives every pixel the glyph copies give (off: each glyph is
    // copied, for tests and measuring).
    bool text_runs = true;
    // Texture memory the cached lines may hold; the lines of the frame being drawn stay.
    std::size_t text_run_budget = 16u << 20;
    // Frames a cached line (or one seen once) stays undrawn before it goes: text that
    // changes (a clock, a score) then holds two seconds' pictures, not the whole budget.
    std::uint64_t text_run_idle_frames = 120;
    std::size_t text_run_bytes() const { return text_cache_.bytes(); }
    // Lines drawn from the cache so far, for tests and measuring.
    std::uint64_t text_runs_drawn() const { return text_runs_drawn_; }
    // Cached lines are blended on the CPU with the renderer's arithmetic for a tinted
    // copy, where it draws straight onto its output (off: the renderer copies them).
    bool cpu_text = true;
    // Cached lines the CPU blended so far, for tests and measuring.
    std::uint64_t text_runs_blended() const { return text_runs_blended_; }
    // Circles and small rounded boxes (triangle fans) blended on the CPU so far, for
    // tests and measuring.
    std::uint64_t fans_blended() const { return fans_blended_; }
    std::uint64_t cpu_quads() const { return cpu_quads_; }

private:
    SDL_Texture* layer_ = nullptr;
    int layer_w_ = 0, layer_h_ = 0;
    std::uint64_t layer_key_ = 0;
    bool layer_valid_ = false;
    std::uint64_t layer_paints_ = 0;
    static void drop_atlas(FontAtlas& a);
    static void drop_texture(SDL_Texture*& t);
    // Colour ramps as cached textures, one texel per output pixel when that is small
    // enough, else a one-pixel strip stretched across the box: far cheaper than
    // interpolating triangles on a software renderer, and the same picture.
    LruCache<std::tuple<std::uint64_t, int, int, bool>, SDL_Texture*> ramps_{clock_, drop_texture};
    // Rounded rectangles drawn once per size and colour (a tinted copy is slow in software).
    LruCache<std::tuple<int, int, int, u32>, SDL_Texture*> masks_{clock_, drop_texture};
    SDL_Texture* round_mask(int w, int h, double r, u32 colour);
    bool fill_round_runs(double x, double y, double w, double h, double r, u32 colour);
    std::shared_ptr<soft::Target> target_;
    // Whether the CPU may draw here for a draw of `kind`, onto `out`.
    bool cpu(soft::Draw kind, soft::Output& out) const;
    std::uint64_t cpu_ramps_ = 0;
    std::vector<SDL_Rect> runs_;
    std::vector<u32> texels_;
    // A ramp's texture: tw x th texels of n steps.
    struct RampShape {
        int tw = 0, th = 0, n = 0;
        bool opaque = true;
    };
    static RampShape ramp_shape(double w, double h, const std::vector<u32>& ramp, bool horizontal);
    bool soft_ramp(double x, double y, double w, double h, const std::vector<u32>& ramp, const RampShape& shape,
                   bool horizontal, const GridLines* lines, const std::vector<Quad>* quads = nullptr);
    std::vector<int> line_columns_;               // in the ramp's part
    std::vector<std::pair<int, u32>> line_rows_;  // row in the ramp's part, ARGB colour
    // A fan's pixels as the renderer's triangles cover them, learnt once for its exact
    // shape and colour (the triangles' corners are rounded where they lie): the covered
    // run of each row of `box`, or none when the renderer must draw it.
    struct FanRuns {
        SDL_Rect box{};
        std::vector<std::pair<int, int>> rows;  // first column (from box.x) and count
        bool cpu = false;
    };
    // The shape: a circle (centre, radius) or a rounded box (box, radius), then the colour.
    enum class Fan { circle, round_box };
    using FanKey = std::tuple<Fan, double, double, double, double, double, u32>;
    LruCache<FanKey, FanRuns> fans_{clock_};
    std::uint64_t fans_blended_ = 0;
    std::uint64_t cpu_quads_ = 0;
    bool blend_fan(const FanKey& key, const SDL_Vertex* v, int nv, const int* idx, int ni);
    bool soft_quads(const std::array<SDL_Vertex, 4>* v, std::size_t n);
    static std::vector<std::array<SDL_Vertex, 4>> quad_vertices(const std::vector<Quad>& quads);
    std::shared_ptr<soft::QuadRows> quad_rows_;  // kept for its buffers, made at first use
    soft::QuadRows& quad_rows();
    void draw_gradient(double x, double y, double w, double h, u32 first, u32 second, bool horizontal);
    struct Metrics {
        bool ok = false;
        int ascent = 0, descent = 0;
        std::array<int, 95> advance{};
    };
    std::array<Metrics, 2> metrics_;
    UseClock clock_;

    struct GlyphCopy {
        SDL_Rect src;
        SDL_FRect dst;
    };
    struct RunGlyph {
        SDL_Rect src, dst;  // dst in whole pixels, as the renderer cuts it
    };
    struct RunPiece {
        SDL_Rect box;          // in the line's picture
        int col = 0, row = 0;  // where it lies in the texture
    };
    // A line's glyphs composed as the copies would leave them, in pieces copied in order
    // (glyphs whose ink overlaps in later layers).
    struct TextRun {
        SDL_Texture* texture = nullptr;  // none when nothing is visible
        bool glyphs = false;             // drawn glyph by glyph all the same
        std::vector<RunPiece> pieces;
        // The texture's alphas, a row of `width` bytes each, when every visible texel is
        // white: the CPU blends from these, as no texture is read back.
        std::vector<std::uint8_t> alpha;
        int width = 0;
    };
    static void drop_run(TextRun& run);
    std::vector<GlyphCopy> glyph_copies_;
    std::vector<RunGlyph> run_glyphs_;
    std::vector<u32> run_texels_;
    std::string run_key_;
    LruCache<std::string, TextRun, std::unordered_map> text_cache_{clock_, drop_run};
    LruCache<std::size_t, bool, std::unordered_map> runs_seen_{clock_};  // lines drawn once, by key hash
    std::uint64_t text_runs_drawn_ = 0;
    std::uint64_t text_runs_blended_ = 0;
    // By colour and output kind.
    LruCache<std::uint64_t, std::shared_ptr<soft::Tint>, std::unordered_map> tints_{clock_};
    bool draw_text_run(const FontAtlas& a, int slot, SDL_Color c);
    bool blend_text_run(const TextRun& run, int x0, int y0, SDL_Color c);
    bool compose_text_run(const FontAtlas& a, int ox, int oy, int w, int h, TextRun& run, int& tw, int& th);
    void drop_text_runs();
};

// Pixel size of a text size: max(6, size rounded).
std::int32_t text_px(double size);

}  // namespace lv
