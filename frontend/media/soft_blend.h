// Private to frontend/media: blending on the CPU for a software renderer,
// whose own blenders spend 30 to 80 instructions a pixel. The renderer's
// pixels are blended in place with its arithmetic where they can be reached
// (a window's surface, or the surface the target's owner names), else read
// back, blended and copied back plainly.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lv::soft {

using u32 = std::uint32_t;

// x / 255 rounded down, for x up to 255 * 255.
inline u32 div255(u32 x) { return (x + 1 + (x >> 8)) >> 8; }

#if defined(__SSE2__)
// div255 of eight 16-bit lanes: x / 255 rounded down is x * 0x8081 >> 23 for every 16-bit x.
inline __m128i div255x8(__m128i v) { return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(short(0x8081))), 7); }
#endif

// The renderer's blend of an opaque colour s over d under the alpha a (a
// translucent fill, or a texture's alpha modulation): every channel, alpha
// included, is s a / 255 + d (255 - a) / 255, each term rounded down.
inline u32 blend(u32 s, u32 d, u32 a) {
    u32 out = 0;
    for (int sh = 0; sh < 32; sh += 8)
        out |= (div255(((s >> sh) & 0xFF) * a) + div255(((d >> sh) & 0xFF) * (255 - a))) << sh;
    return out;
}

// The renderer's nearest stretch of n texels over m pixels: the texel pixel i takes,
// in 16.16 steps from half a step in.
inline int stretch_index(int i, int m, int n) {
    const std::uint64_t step = (std::uint64_t(n) << 16) / std::uint64_t(m);
    return int((step / 2 + step * std::uint64_t(i)) >> 16);
}

// Whether this SDL blends so, checked once against it; an SDL that rounds
// otherwise keeps its own blenders.
bool blend_matches_renderer();

// The renderer's unscaled copy of a texel s with its own alpha a over d:
// a = 0 leaves d, 255 gives s, else every channel is s m >> 8 plus
// d (255 - a) >> 8, where m is a for colour and 255 for alpha.
inline u32 copy_blend(u32 s, u32 d) {
    const u32 a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    u32 out = 0;
    for (int sh = 0; sh < 32; sh += 8)
        out |= ((((s >> sh) & 0xFF) * (sh == 24 ? 255 : a) >> 8) + (((d >> sh) & 0xFF) * (255 - a) >> 8)) << sh;
    return out;
}

// Whether this SDL's unscaled copies blend so, checked once like blend_matches_renderer.
bool copy_matches_renderer();

// A software renderer on a surface of its own, to check once how this SDL draws;
// the textures it makes go with it.
class Probe {
public:
    explicit Probe(int w, int h, std::uint32_t format = SDL_PIXELFORMAT_ARGB8888);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    bool ok() const { return renderer != nullptr; }
    // A static ARGB texture of w x h texels, sampled nearest, blending in `mode`; null when refused.
    SDL_Texture* texture(int w, int h, const u32* texels, SDL_BlendMode mode);
    u32* row(int y) const {
        return reinterpret_cast<u32*>(static_cast<std::uint8_t*>(surface->pixels) +
                                      std::size_t(y) * std::size_t(surface->pitch));
    }
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;

private:
    std::vector<SDL_Texture*> textures_;
};

// Whether this SDL's copies of a ramp texture land as the drawing context's ramps draw
// them, and whether its opaque nearest stretch takes the texels stretch_index names:
// checked once each, like blend_matches_renderer.
bool ramp_copies_match_renderer();
bool stretch_matches_renderer();

// An untextured triangle as the renderer's software rasteriser covers it: the corners
// cut to whole pixels, a pixel covered when its centre lies inside or on a top or left
// edge, its colour the corners' weighted by the edge values at its centre over the
// area, rounded down, landing as an unscaled copy's texel does (copy_blend).
struct Triangle {
    // False for a corner too far out to be drawn this way.
    bool set(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c);
    // Blends the span of row y; `span` is its first pixel.
    void blend_row(int y, int first, int end, u32* span) const;
    SDL_Rect box{};  // the box the renderer works through, before clipping
    bool empty = true;

    // The pixels each row covers, for rows taken one after another, stepped a row
    // at a time without dividing: a screen-tall triangle asks for hundreds of rows.
    class Rows {
    public:
        explicit Rows(const Triangle& t) : t_(t) {}
        // The pixels of row y the triangle covers, narrowed from [first, end); false when none.
        bool span(int y, int& first, int& end);
        // Whether one texel serves the whole row span() last gave.
        bool flat() const { return flat_; }
        // span() of n rows from y, each narrowed from [first, end): a run with first == end
        // where a row has none, and the row's texel when flat().
        struct Run {
            int first, end;
            u32 texel;
        };
        void walk(int y, int n, int first, int end, Run* out);

    private:
        void start(int y);
        const Triangle& t_;
        int y_ = 0;
        bool started_ = false;
        // Per edge: the edge value at x = 0 (a), as floor(a / |step_x|) with its remainder,
        // and what a row down adds to each.
        std::int64_t a_[3]{}, d_[3]{}, q_[3]{}, r_[3]{}, dq_[3]{}, dr_[3]{};
        // The edges that bound a row's run on the left and on the right; a level edge
        // bounds only which rows have one: [row_from_, row_to_).
        int left_[3]{}, right_[3]{}, n_left_ = 0, n_right_ = 0;
        int row_from_ = 0, row_to_ = 0;
        // When no channel changes along a row (colours running up or down only, as a
        // stripe's), each channel as floor(value / area) with its remainder, stepped alike.
        bool flat_ = false;
        std::int64_t cq_[4]{}, cr_[4]{}, cdq_[4]{}, cdr_[4]{};
        u32 texel_ = 0;                       // the last row's
        u32 same_mask_ = 0, same_texel_ = 0;  // the channels alike at every corner, and their values
        int varying_[4]{}, n_varying_ = 0;    // the other channels
    };

private:
    // Edge k's value at pixel (x, y) is at + step_x x + step_y y, in quarter pixels.
    std::int64_t at[3]{}, step_x[3]{}, step_y[3]{}, bias[3]{}, area = 0;
    std::uint8_t colour[3][4]{};  // B, G, R, A at each corner
    bool uniform = true;
};

// Quads (two triangles each, 0-1-2 and 0-2-3) blended in their order, a row at a time
// down the box they cover within a clip: a row works only the triangles it crosses.
class QuadRows {
public:
    // False for a corner too far out to be drawn this way.
    bool set(const std::array<SDL_Vertex, 4>* quads, std::size_t n, const SDL_Rect& clip);
    // Where the clipped triangles land; empty when nothing shows.
    const SDL_Rect& box() const { return box_; }
    // Blends row y, whose pixel x is row[x - x0]; rows come top to bottom. `alike`: the
    // row's pixels in the box hold one value, so a run over none drawn before blends once.
    void paint(int y, u32* row, int x0, bool alike);

private:
    std::vector<Triangle> triangles_;
    std::vector<SDL_Rect> parts_;            // each triangle's box as clipped
    std::vector<bool> flat_;                 // each triangle's: one texel a row
    std::vector<std::size_t> first_run_;     // each triangle's first row in runs_
    std::vector<Triangle::Rows::Run> runs_;  // every triangle's rows of its part, worked out at once
    std::vector<std::uint32_t> order_;       // the triangles by first row
    struct Active {
        std::uint32_t triangle;
        int end_row;              // past its part's last row
        std::ptrdiff_t row_zero;  // where row 0 would be in runs_
        bool flat;
    };
    std::vector<Active> active_;                // the triangles the row crosses, in drawing order
    std::vector<std::pair<int, int>> painted_;  // this row's runs drawn so far, apart and in order
    std::size_t next_ = 0;                      // in order_, the first not yet active
    int y_ = 0;
    SDL_Rect box_{};
};

// Whether this SDL's untextured triangles land so onto an output of `format` (ARGB8888
// or RGB888), checked once per format over triangles of either turn, cut and whole.
bool triangles_match_renderer(std::uint32_t format);

// What a draw on the CPU repeats of the renderer, so what this SDL must be seen to do
// alike before the CPU may do it in the renderer's place.
enum class Draw {
    whole,     // a picture made whole on the CPU and copied by the renderer: any software renderer
    layout,    // where the renderer's copies land, worked out on the CPU: unscaled from the origin
    shape,     // which pixels the renderer's fills cover, worked out on the CPU: also on the output
    fill,      // a translucent fill's blend (blend), painted on the output
    copy,      // an unscaled copy's blend (copy_blend) and fills
    ramp,      // a ramp texture's copies, cut and stretched
    tint,      // tinted copies of white texels, on the output's format
    stretch,   // the opaque picture's nearest stretch and fills
    triangle,  // untextured triangles' cover and colours (Triangle), blended as copies
};

// The surface a draw lands on: its size, the part a draw may touch (the clip rectangle's,
// empty when that leaves nothing), whether a clip is set, and the format of its pixels.
struct Output {
    int w = 0, h = 0;
    SDL_Rect clip{};
    bool clipped = false;
    std::uint32_t format = SDL_PIXELFORMAT_ARGB8888;
};

using RowPainter = std::function<void(int y, u32* row)>;

// The CPU's side of one renderer, made with it and shared by everything that draws
// through it: whether it is a software one, the surface it draws on, and a streaming
// texture as large as the largest box read back (released with the renderer).
class Target {
public:
    // onto: the surface a renderer made by SDL_CreateSoftwareRenderer draws on, as its
    // owner says (SDL does not tell); a window's renderer draws on the window's surface.
    explicit Target(SDL_Renderer* r = nullptr, SDL_Surface* onto = nullptr);
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    SDL_Renderer* renderer() const { return renderer_; }
    bool software() const { return software_; }
    // The one question: may the CPU draw here in the renderer's place for a draw of
    // `kind`? Then `out` is what it lands on: a render target for `whole` and `layout`,
    // else the output, which the renderer must draw straight onto (no target, viewport
    // or scale). The row painter for a box of it is `paint`.
    bool allows(Draw kind, Output& out) const;
    // Lets `paint` change each row of the pixels in `box` (ARGB, or XRGB whose top byte
    // nothing reads), in place where the output's pixels can be reached, else read back
    // and copied back; for a box `allows` gave, wholly inside its clip. False, with
    // nothing drawn, when a step fails.
    bool paint(const SDL_Rect& box, const RowPainter& paint);
    // The output's own pixels, when they are 32-bit with the channels where ARGB has them.
    SDL_Surface* surface() const;
    // Destroys the read-back texture; call before the renderer goes.
    void release();

private:
    // The window's surface, or the one the owner named.
    SDL_Surface* drawn_on() const;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* onto_ = nullptr;
    bool software_ = false;
    SDL_Texture* canvas_ = nullptr;
    int canvas_w_ = 0, canvas_h_ = 0;
};

// Stores one value in `n` pixels: a window's width a row, where the plain loop stores a pixel at a time.
inline void store_span(u32* row, int n, u32 value) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(int(value));
    for (; i + 8 <= n; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i + 4), v);
    }
    if (i + 4 <= n) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
        i += 4;
    }
#endif
    for (; i < n; ++i) row[i] = value;
}

// Fills `n` pixels with the colour (0xRRGGBB) at alpha a, as the renderer's translucent fill does.
void fill_span(u32* row, int n, u32 colour, u32 a);

// Blends `n` texels of one ARGB colour as the renderer's unscaled copy does.
void copy_span(u32* row, int n, u32 texel);

// The renderer's unscaled copy of white texels under a colour modulation (0xAARRGGBB:
// the colour mod and the alpha mod), by texel alpha t. A white opaque modulation is
// left out and the copy blends as copy_blend does. Otherwise every channel, alpha
// included, is s + d (255 - a) / 255 with a = t m / 255 (m the alpha mod), s the
// colour times a / 255 (the colour itself when a is 255) and a for alpha, each rounded
// down; an output without alpha gets 0 there, even under a texel of alpha 0.
struct Tint {
    u32 source[256];           // s, as a pixel
    std::uint64_t below[256];  // the factors of d, in four 16-bit lanes (B, G, R, A)
    bool by_shift = false;     // d's share is d * factor >> 8 (copy_blend's), else / 255
    u32 under_clear = ~0u;     // what a texel of alpha 0 keeps of the pixel
};
void make_tint(Tint& tint, u32 colour, bool output_alpha);

// Blends `n` pixels from their texels' alphas.
void tint_span(u32* row, const std::uint8_t* alpha, int n, const Tint& tint);

// Whether this SDL's tinted copies blend so onto an output of `format`, checked once
// per format over every texel alpha; false for formats other than ARGB8888 and RGB888.
bool tint_matches_renderer(std::uint32_t format);

}  // namespace lv::soft
