// Display renderer: four scrolling playfields, the text or pivot layer and
// four sprite groups, merged per line under line-RAM control.
#include "board/video/video.h"

#include "board/byte_order.h"
#include "board/memory.h"

#include <cstring>

#include "board/state_stream.h"

std::uint16_t video_regs_a[8];
std::uint16_t video_regs_b[8];
alignas(64) std::uint32_t palette_cache[8192];
std::uint8_t tile_row_used[8][32];
std::uint8_t text_row_used[64];
LayerState layer_state;

namespace {

constexpr int SPAN_MAX = 16;
constexpr int LEFT = VISIBLE_LEFT;
constexpr int RIGHT = VISIBLE_LEFT + PICTURE_WIDTH;  // exclusive

// Line buffers, indexed by raster column; all 16-bit so that the merge can
// take sixteen columns at a time.
alignas(32) std::uint16_t line_colour1[RASTER_WIDTH];
alignas(32) std::uint16_t line_colour2[RASTER_WIDTH];
alignas(32) std::uint16_t line_weight1[RASTER_WIDTH];
alignas(32) std::uint16_t line_weight2[RASTER_WIDTH];
alignas(32) std::uint16_t line_priority[RASTER_WIDTH];
alignas(32) std::uint16_t line_priority1[RASTER_WIDTH];
alignas(32) std::uint16_t line_mode[RASTER_WIDTH];
// One layer's colours for the line (0 = transparent).
alignas(32) std::uint16_t layer_colour[RASTER_WIDTH];

// Per raster column, how far left mosaic moves the sample for the current
// mosaic size (rebuilt only when the size changes).
std::uint8_t mosaic_shift[RASTER_WIDTH];
int mosaic_shift_size = -1;

// Tile counts are normally a power of two; avoid the division then.
inline unsigned tile_index(unsigned code, std::uint32_t tiles) {
    return (tiles & (tiles - 1)) == 0 ? code & (tiles - 1) : code % tiles;
}
inline unsigned line_word(unsigned word_index) { return be16(line_ram + (word_index & 0x7FFF) * 2); }

struct Span {
    int a, b;  // [a, b)
};

enum class Kind : std::uint8_t { text, sprite, playfield };
struct LayerRef {
    Kind kind;
    std::uint8_t index;
};

void build_palette() {
    for (int i = 0; i < 8192; ++i) palette_cache[i] = be32(palette_ram + i * 4) & 0x00FFFFFF;
}

void build_row_flags() {
    for (int b = 0; b < 8; ++b)
        for (int r = 0; r < 32; ++r) {
            const std::uint8_t* p = playfield_ram + b * 4096 + r * 32 * 4;
            unsigned any = 0;
            for (int c = 0; c < 32; ++c) any |= unsigned(p[c * 4 + 2]) | p[c * 4 + 3];
            tile_row_used[b][r] = any != 0;
        }
    for (int r = 0; r < 64; ++r) {
        const std::uint8_t* p = text_ram + r * 128;
        unsigned any = 0;
        for (int c = 0; c < 64; ++c) any |= p[c * 2 + 1];
        text_row_used[r] = any != 0;
    }
}

// Latches line-RAM line g into layer_state.
void latch_line(int g) {
    LayerState& st = layer_state;
    int w;
    for (int k = 2; k < 4; ++k)
        if ((w = linefx_section_enabled(0, k, g))) {
            const unsigned v = line_word(unsigned(w));
            PlayfieldRecord& pf = st.pf_layers[k];
            pf.line_y_offset = v & 0x1FF;
            pf.bank = (v >> 9) & 1;
            // Bit 8 of the edges of windows 0-1 (playfield 3) or 2-3 (playfield 4).
            for (int n = 0; n < 4; ++n) {
                std::uint16_t& edge = st.clip_windows[(k - 2) * 2 + n / 2][n & 1];
                edge = std::uint16_t((edge & 0xFF) | ((v >> (12 + n)) & 1) << 8);
            }
        }
    for (int b = 0; b < 4; ++b) {
        if ((w = linefx_section_enabled(1, b, g))) {
            const unsigned v = line_word(unsigned(w));
            st.clip_windows[b][0] = std::uint16_t((st.clip_windows[b][0] & 0x100) | (v & 0xFF));
            st.clip_windows[b][1] = std::uint16_t((st.clip_windows[b][1] & 0x100) | (v >> 8));
        }
        if ((w = linefx_section_enabled(4, b, g))) {
            static constexpr int y_target[4] = {0, 3, 2, 1};
            const unsigned v = line_word(unsigned(w));
            st.pf_layers[b].x_step = 256 - std::int32_t(v >> 8);
            st.pf_layers[y_target[b]].y_step = std::int32_t(v & 0xFF) * 2;
        }
        if ((w = linefx_section_enabled(5, b, g)))
            st.pf_layers[b].palette_add = std::uint16_t(line_word(unsigned(w)) * 16);
        if ((w = linefx_section_enabled(6, b, g)))
            st.pf_layers[b].row_scroll = ((std::int32_t(line_word(unsigned(w))) * 4) ^ 0xFF) - 255;
        if ((w = linefx_section_enabled(7, b, g))) {
            const unsigned v = line_word(unsigned(w));
            PlayfieldRecord& pf = st.pf_layers[b];
            pf.control = std::uint16_t(v);
            pf.priority = v & 0xF;
            pf.blend_mode = std::uint8_t(v >> 14);
        }
    }
    if ((w = linefx_section_enabled(2, 0, g))) {
        const unsigned v = line_word(unsigned(w));
        for (int i = 0; i < 4; ++i) {
            LayerRecord& sg = st.sprite_groups[i];
            sg.blend_mode = (v >> (2 * i)) & 3;
            sg.control = std::uint16_t((sg.control & 0x3FFF) | sg.blend_mode << LAYER_BLEND_SHIFT);
        }
        st.pivot_mode = (v & 0xA000) != 0;
        st.text_blend_select = (v >> 9) & 1;
    }
    if ((w = linefx_section_enabled(2, 1, g))) {
        const unsigned v = line_word(unsigned(w));
        for (int i = 0; i < 4; ++i) {
            const int a = 15 - int((v >> (4 * i)) & 0xF);
            st.alpha_weights[i] = std::uint8_t(a > 8 ? 8 : a);
        }
    }
    if ((w = linefx_section_enabled(2, 2, g))) {
        const unsigned v = line_word(unsigned(w));
        st.mosaic_size = std::uint8_t(16 - ((v >> 4) & 0xF));
        for (int k = 0; k < 4; ++k) st.pf_layers[k].mosaic = (v >> k) & 1;
        for (int i = 0; i < 4; ++i) st.sprite_groups[i].mosaic = (v >> 8) & 1;
        st.text_layer.mosaic = (v >> 9) & 1;
    }
    if ((w = linefx_section_enabled(2, 3, g))) st.background_index = std::uint16_t(line_word(unsigned(w)));
    if ((w = linefx_section_enabled(3, 1, g))) {
        const unsigned v = line_word(unsigned(w));
        st.text_layer.control = std::uint16_t(v);
        st.text_layer.priority = v & 0xF;
        st.text_layer.blend_mode = std::uint8_t(v >> 14);
    }
    if ((w = linefx_section_enabled(3, 2, g))) {
        const unsigned v = line_word(unsigned(w));
        for (int i = 0; i < 4; ++i) {
            LayerRecord& sg = st.sprite_groups[i];
            sg.control = std::uint16_t((sg.control & 0xC00F) | (v & 0x3FF) << 4);
            sg.blend_select = (v >> (12 + i)) & 1;
        }
    }
    if ((w = linefx_section_enabled(3, 3, g))) {
        const unsigned v = line_word(unsigned(w));
        for (int i = 0; i < 4; ++i) {
            LayerRecord& sg = st.sprite_groups[i];
            sg.priority = (v >> (4 * i)) & 0xF;
            sg.control = std::uint16_t((sg.control & 0xFFF0) | sg.priority);
        }
    }
    for (PlayfieldRecord& pf : st.pf_layers) pf.x_origin = pf.row_scroll + pf.x_base + 10 * (pf.x_step - 256);
}

// Clips [LEFT, RIGHT) by the layer's windows; returns the span count.
int layer_spans(unsigned control, Span* spans) {
    int n = 1;
    spans[0] = {LEFT, RIGHT};
    const unsigned enable = (control >> LAYER_WINDOW_ENABLE_SHIFT) & 0xF,
                   invert = (control >> LAYER_WINDOW_INVERT_SHIFT) & 0xF;
    unsigned inside = enable & invert, outside = enable & ~invert;
    if (control & LAYER_WINDOW_SWAP) {
        const unsigned t = inside;
        inside = outside;
        outside = t;
    }
    for (int i = 0; i < 4; ++i) {
        const int l = std::int16_t(layer_state.clip_windows[i][0] - 1);
        const int r = std::int16_t(layer_state.clip_windows[i][1] - 2);
        if (inside >> i & 1) {
            int m = 0;
            for (int k = 0; k < n; ++k) {
                const Span s = spans[k];
                if (l <= r && l <= s.b && r >= s.a) spans[m++] = {s.a > l ? s.a : l, s.b < r ? s.b : r};
            }
            n = m;
        } else if ((outside >> i & 1) && l <= r) {
            // Cut [l, r) out of every span; each cut adds at most one span.
            Span out[SPAN_MAX];
            int m = 0;
            for (int k = 0; k < n; ++k) {
                const Span s = spans[k];
                const int b1 = s.b < l ? s.b : l;
                const int a2 = s.a > r ? s.a : r;
                if (s.a < b1 && m < SPAN_MAX) out[m++] = {s.a, b1};
                if (a2 < s.b && m < SPAN_MAX) out[m++] = {a2, s.b};
            }
            std::memcpy(spans, out, sizeof(Span) * unsigned(m));
            n = m;
        }
    }
    return n;
}

// Sixteen 16-bit lanes: one AVX2 register, or two SSE2 registers in the
// default clone. The helpers are internal, so the vector ABI note of -Wpsabi
// does not matter here.
#pragma GCC diagnostic ignored "-Wpsabi"
constexpr int LANES = 16;
typedef std::uint16_t lanes_t __attribute__((vector_size(2 * LANES)));
// Unoptimised builds must inline the lane helpers: called out of line from
// the AVX2 clones they would pass their vectors under the other ABI.
// Optimised builds inline them anyway, and forcing it there costs speed.
#if defined(__OPTIMIZE__)
#define ZK_LANE_INLINE inline
#else
#define ZK_LANE_INLINE __attribute__((always_inline)) inline
#endif
typedef std::int16_t mask_t __attribute__((vector_size(2 * LANES)));  // comparison results
typedef std::uint8_t u8x16 __attribute__((vector_size(16)));
typedef std::uint16_t u16x8 __attribute__((vector_size(16)));
typedef std::uint32_t u32x8 __attribute__((vector_size(32)));

ZK_LANE_INLINE lanes_t load_lanes(const std::uint16_t* p) {
    lanes_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
ZK_LANE_INLINE void store_lanes(std::uint16_t* p, lanes_t v) { std::memcpy(p, &v, sizeof v); }
ZK_LANE_INLINE lanes_t splat(int v) { return lanes_t{} + std::uint16_t(v); }

struct MergeLayer {
    const std::uint16_t* colours;  // indexed by raster column
    int group;                     // sprite group to keep, or -1
    unsigned priority, mode, add;
    bool per_pixel_select;  // else `select` for every column
    unsigned select;
};

// Merges one layer's colours (0 = transparent) into the line buffers over
// the spans, sixteen columns per step with every case a select.
template <bool Opaque, bool PerPixelSelect, bool Group>
__attribute__((always_inline)) inline void merge_spans(const Span* spans, int n, const MergeLayer& m) {
    const std::uint8_t* alpha = layer_state.alpha_weights;
    const lanes_t p = splat(int(m.priority)), k = splat(int(m.mode)), addv = splat(int(m.add & 0xFFFF));
    const lanes_t zero = splat(0), one = splat(1);
    const lanes_t a0 = splat(alpha[0]), a1 = splat(alpha[1]), b0 = splat(alpha[2]), b1 = splat(alpha[3]);
    lanes_t iota;
    for (int i = 0; i < LANES; ++i) iota[i] = std::uint16_t(i);
    const lanes_t fixed_sel = splat(int(m.select & 1));
    const lanes_t group_bits = splat(Group ? m.group << 10 : 0);
    for (int s = 0; s < n; ++s) {
        const int a = spans[s].a, b = spans[s].b;
        const lanes_t va = splat(a), vb = splat(b);
        lanes_t lane = splat(a & ~(LANES - 1)) + iota;
        for (int x = a & ~(LANES - 1); x < b; x += LANES, lane += splat(LANES)) {
            const mask_t in_span = (lane >= va) & (lane < vb);
            const lanes_t raw = load_lanes(m.colours + x);
            // Playfield colours carry their blend select in bit 15.
            const lanes_t sel = PerPixelSelect ? (raw >> 15) & one : fixed_sel;
            const lanes_t colour = PerPixelSelect ? raw & splat(0x7FFF) : raw;
            const lanes_t old_mode = load_lanes(line_mode + x), old_prio = load_lanes(line_priority + x);
            const lanes_t old_prio1 = load_lanes(line_priority1 + x);
            lanes_t c1 = load_lanes(line_colour1 + x), c2 = load_lanes(line_colour2 + x);
            lanes_t w1 = load_lanes(line_weight1 + x), w2 = load_lanes(line_weight2 + x);

            const lanes_t wa = PerPixelSelect ? (sel == one ? a1 : a0) : (m.select & 1 ? a1 : a0);  // weight[L]
            const lanes_t wb = PerPixelSelect ? (sel == one ? b1 : b0) : (m.select & 1 ? b1 : b0);  // weight[L + 2]
            mask_t live = in_span & (old_mode != k) & (colour != zero);
            if (Group) live &= (colour & splat(0xC00)) == group_bits;
            const mask_t front = old_prio < p;
            const lanes_t n_add = colour + addv;
            // In front of what the pixel holds.
            const lanes_t wf = m.mode == 1 ? wb : wa;
            const mask_t fw = live & front & (Opaque ? (wa + wb) != zero : wf != zero);
            // Behind it, but not behind its colour-1 layer.
            const mask_t bw = live & ~front & (p >= old_prio1);

            c2 = fw ? n_add : c2;
            if (Opaque) {
                w2 = fw ? wb : w2;
                c1 = fw ? n_add : c1;
                w1 = fw ? wa : w1;
            } else {
                w2 = fw ? wf : w2;
            }
            c1 = bw ? (old_prio1 == p ? zero : n_add) : c1;
            w1 = bw ? (old_mode == one ? wa : wb) : w1;
            const lanes_t prio1 = (Opaque ? (bw | fw) : bw) ? p : old_prio1;

            store_lanes(line_colour1 + x, c1);
            store_lanes(line_colour2 + x, c2);
            store_lanes(line_weight1 + x, w1);
            store_lanes(line_weight2 + x, w2);
            store_lanes(line_priority1 + x, prio1);
            store_lanes(line_mode + x, fw ? k : old_mode);
            store_lanes(line_priority + x, fw ? p : old_prio);
        }
    }
    (void)fixed_sel;
}

__attribute__((target_clones("avx2", "default"))) void merge_layer(const Span* spans, int n, const MergeLayer& m) {
    const bool opaque = m.mode == 0 || m.mode == 3;
    if (m.per_pixel_select) {
        if (opaque)
            merge_spans<true, true, false>(spans, n, m);
        else
            merge_spans<false, true, false>(spans, n, m);
    } else if (m.group >= 0) {
        if (opaque)
            merge_spans<true, false, true>(spans, n, m);
        else
            merge_spans<false, false, true>(spans, n, m);
    } else {
        if (opaque)
            merge_spans<true, false, false>(spans, n, m);
        else
            merge_spans<false, false, false>(spans, n, m);
    }
}

void update_mosaic(int size) {
    if (size == mosaic_shift_size) return;
    mosaic_shift_size = size;
    for (int x = 0; x < RASTER_WIDTH; ++x) {
        const int t = x + 68 > RASTER_WIDTH - 1 ? x - 364 : x + 68;
        mosaic_shift[x] = std::uint8_t(t % size);
    }
}

// The tilemap line (0-511) a playfield samples on the current raster line;
// a flipped screen reads the map bottom up.
inline unsigned source_row(const PlayfieldRecord& pf, bool flip) {
    const unsigned y = unsigned((pf.y_accumulator >> 8) + pf.line_y_offset) & 0x1FF;
    return flip ? 511 - y : y;
}

// Playfield k's tilemap (one of eight) and the start of its row of cells holding line yy.
inline int tilemap_index(int k, const PlayfieldRecord& pf) { return k + 2 * (pf.bank & 1); }
inline const std::uint8_t* tilemap_row(int k, const PlayfieldRecord& pf, unsigned yy) {
    return playfield_ram + tilemap_index(k, pf) * 4096 + (yy >> 4) * 32 * 4;
}

// Colours of the whole 512-pixel tilemap line yy of a playfield (index u,
// 0 = transparent, blend select in bit 15), so that the column loops below
// need only one load per pixel whatever the zoom.
alignas(32) std::uint16_t tile_line[512];

// The cells (bit = index into the tilemap row) that the visible columns of
// a playfield can sample on the current line; X steps are always positive.
std::uint32_t visible_cells(const PlayfieldRecord& pf, bool flip) {
    // Mosaic samples up to 15 columns left of the first one.
    const std::int32_t lo = ((-15 * pf.x_step + pf.x_origin) >> 8) + LEFT;
    const std::int32_t hi = (((RIGHT - 1 - LEFT) * pf.x_step + pf.x_origin) >> 8) + LEFT;
    const std::int32_t first = lo >> 4, count = (hi >> 4) - first + 1;
    if (count >= 32) return 0xFFFFFFFFu;
    std::uint32_t mask = 0;
    for (std::int32_t c = first; c < first + count; ++c) mask |= 1u << ((unsigned(c) & 31) ^ (flip ? 31 : 0));
    return mask;
}

__attribute__((target_clones("avx2", "default"))) void decode_tile_line(const std::uint8_t* row, unsigned yy,
                                                                        std::uint32_t cells) {
    const std::uint8_t* gfx = tile_gfx;
    const std::uint32_t tiles = std::uint32_t(tile_count);
    for (; cells; cells &= cells - 1) {
        const unsigned c = unsigned(__builtin_ctz(cells));
        const unsigned attr = be16(row + c * 4), code = be16(row + c * 4 + 2);
        const unsigned ry = (yy & 15) ^ (attr & 0x8000 ? 15 : 0);
        u8x16 pens;
        std::memcpy(&pens, gfx + std::size_t(tile_index(code, tiles)) * 256 + ry * 16, sizeof pens);
        if (attr & 0x4000) pens = ZK_REVERSE16(pens);
        pens &= std::uint8_t((((attr >> 10) & 3) & ~(attr & 0x1FF)) << 4 | 0xF);
        const lanes_t p = __builtin_convertvector(pens, lanes_t);
        // Written out rather than through splat: clang checks the vector ABI
        // of calls in a target_clones body before inlining them.
        const lanes_t colour = lanes_t{} + std::uint16_t((attr & 0x1FF) * 16 | (attr & 0x200) << 6);
        const lanes_t zero = lanes_t{};
        const lanes_t out = p != zero ? p + colour : zero;
        std::memcpy(tile_line + c * 16, &out, sizeof out);
    }
}

void draw_playfield(int k, bool flip, const Span* spans, int n) {
    const PlayfieldRecord& pf = layer_state.pf_layers[k];
    const unsigned yy = source_row(pf, flip);
    decode_tile_line(tilemap_row(k, pf, yy), yy, visible_cells(pf, flip));
    const std::int32_t xs = pf.x_step, xo = pf.x_origin;
    const unsigned flip_mask = flip ? 511 : 0;
    if (pf.mosaic) {
        for (int i = 0; i < n; ++i)
            for (int x = spans[i].a; x < spans[i].b; ++x) {
                const std::int32_t p = (x - mosaic_shift[x] - LEFT) * xs + xo;
                layer_colour[x] = tile_line[(unsigned((p >> 8) + LEFT) & 0x1FF) ^ flip_mask];
            }
    } else {
        for (int i = 0; i < n; ++i) {
            std::int32_t p = (spans[i].a - LEFT) * xs + xo;
            for (int x = spans[i].a; x < spans[i].b; ++x, p += xs)
                layer_colour[x] = tile_line[(unsigned((p >> 8) + LEFT) & 0x1FF) ^ flip_mask];
        }
    }
    merge_layer(spans, n, {layer_colour, -1, pf.priority, pf.blend_mode, pf.palette_add, true, 0});
}

// The text or pivot line, 64 cells of 8 pixels, indexed by u like
// tile_line. Pen 0 is transparent whatever the colour.
alignas(32) std::uint16_t text_line[512];

// Character rows and entries of the 64 cells, gathered before decoding.
std::uint32_t text_words[64];
std::uint16_t text_entries[64];

__attribute__((target_clones("avx2", "default"))) void decode_text_line() {
    const u32x8 shifts = {0, 4, 8, 12, 16, 20, 24, 28}, flipped = {28, 24, 20, 16, 12, 8, 4, 0};
    const u32x8 zero = u32x8{};
    for (unsigned c = 0; c < 64; ++c) {
        const unsigned entry = text_entries[c];
        const u32x8 pens = ((u32x8{} + text_words[c]) >> (entry & 0x100 ? flipped : shifts)) & 0xF;
        const u32x8 out = pens != zero ? pens + ((entry >> 9) & 0x3F) * 16 : zero;
        const u16x8 narrow = __builtin_convertvector(out, u16x8);
        std::memcpy(text_line + c * 8, &narrow, sizeof narrow);
    }
}

void draw_text(int e, bool flip, const Span* spans, int n, unsigned sx, unsigned sy) {
    const LayerRecord& t = layer_state.text_layer;
    const unsigned flip_mask = flip ? 511 : 0;
    if (!layer_state.pivot_mode) {
        const unsigned v = (unsigned(e + int(sy)) & 0x1FF) ^ flip_mask;
        const std::uint8_t* row = text_ram + (v >> 3) * 128;
        for (unsigned c = 0; c < 64; ++c) {
            const unsigned entry = be16(row + c * 2);
            const unsigned r = (v & 7) ^ (entry & 0x8000 ? 7 : 0);
            text_entries[c] = std::uint16_t(entry);
            text_words[c] = be32(char_ram + ((entry & 0xFF) * 8 + r) * 4);
        }
    } else {
        const unsigned v = unsigned(e + int(sy)) & 0xFF;
        const unsigned regs = video_regs_b[5];
        unsigned cy, pr, bank;
        if (!flip) {
            cy = v >> 3;
            pr = v & 7;
            bank = ((regs + (v & 0x3F8)) >> 8) & 1;
        } else {
            cy = (255 - v) >> 3;
            pr = (255 - v) & 7;
            bank = ((((255 - v) & ~7u) + regs + 0x100) >> 8) & 1;
        }
        const std::uint8_t* attr_row = text_ram + (cy + 32 * bank) * 128;
        for (unsigned c = 0; c < 64; ++c) {
            const unsigned entry = be16(attr_row + c * 2);
            const unsigned r = pr ^ (entry & 0x8000 ? 7 : 0);
            text_entries[c] = std::uint16_t(entry);
            text_words[c] = be32(pivot_ram + ((((c * 32 + cy) * 8 + r) * 4) & 0xFFFF));
        }
    }
    decode_text_line();
    const bool mosaic = t.mosaic != 0;
    for (int i = 0; i < n; ++i)
        for (int x = spans[i].a; x < spans[i].b; ++x) {
            const int s = mosaic ? x - mosaic_shift[x] : x;
            layer_colour[x] = text_line[(unsigned(s + int(sx)) & 0x1FF) ^ flip_mask];
        }
    merge_layer(spans, n, {layer_colour, -1, t.priority, t.blend_mode, 0, false, layer_state.text_blend_select});
}

void draw_sprite_group(int i, int e, const Span* spans, int n) {
    const LayerRecord& g = layer_state.sprite_groups[i];
    const std::uint16_t* fb = sprite_engine.sprite_framebuffer[e];
    const std::uint16_t* colours = fb;
    if (g.mosaic) {
        for (int k = 0; k < n; ++k)
            for (int x = spans[k].a; x < spans[k].b; ++x) layer_colour[x] = fb[x - mosaic_shift[x]];
        colours = layer_colour;
    }
    merge_layer(spans, n, {colours, i, g.priority, g.blend_mode, 0, false, g.blend_select});
}

alignas(32) std::uint32_t line_rgb1[PICTURE_WIDTH];
alignas(32) std::uint32_t line_rgb2[PICTURE_WIDTH];

// Output: each channel min(255, (c1 * w1 + c2 * w2) >> 3).
__attribute__((target_clones("avx2", "default"))) void write_pixels(std::uint32_t* out) {
    for (int i = 0; i < PICTURE_WIDTH; ++i) {
        line_rgb1[i] = palette_cache[line_colour1[LEFT + i] & 0x1FFF];
        line_rgb2[i] = palette_cache[line_colour2[LEFT + i] & 0x1FFF];
    }
    const u32x8 ff = u32x8{} + 0xFFu;
    for (int i = 0; i < PICTURE_WIDTH; i += 8) {
        u32x8 c1, c2;
        std::memcpy(&c1, line_rgb1 + i, sizeof c1);
        std::memcpy(&c2, line_rgb2 + i, sizeof c2);
        u16x8 wa, wb;
        std::memcpy(&wa, line_weight1 + LEFT + i, sizeof wa);
        std::memcpy(&wb, line_weight2 + LEFT + i, sizeof wb);
        const u32x8 w1 = __builtin_convertvector(wa, u32x8), w2 = __builtin_convertvector(wb, u32x8);
        u32x8 px = u32x8{};
        for (int sh = 0; sh <= 16; sh += 8) {
            u32x8 v = (((c1 >> sh) & ff) * w1 + ((c2 >> sh) & ff) * w2) >> 3;
            v = v > ff ? ff : v;
            px |= v << sh;
        }
        std::memcpy(out + i, &px, sizeof px);
    }
}

// Tile codes scatter over megabytes of graphics: start fetching the rows the
// playfields will show on the next line while this one is composed.
void prefetch_tile_rows(bool flip) {
    if (!tile_gfx || tile_count <= 0) return;
    const LayerState& st = layer_state;
    for (int k = 0; k < 4; ++k) {
        const PlayfieldRecord& pf = st.pf_layers[k];
        if (!(pf.control & LAYER_ENABLE) || pf.blend_mode == 3) continue;
        const unsigned yy = source_row(pf, flip);
        const std::uint8_t* row = tilemap_row(k, pf, yy);
        for (std::uint32_t cells = visible_cells(pf, flip); cells; cells &= cells - 1) {
            const unsigned c = unsigned(__builtin_ctz(cells));
            const unsigned ry = (yy & 15) ^ (row[c * 4] & 0x80 ? 15 : 0);
            __builtin_prefetch(
                tile_gfx + std::size_t(tile_index(be16(row + c * 4 + 2), std::uint32_t(tile_count))) * 256 + ry * 16);
        }
    }
}

void compose_line(int e, bool flip, unsigned text_sx, unsigned text_sy, std::uint32_t* out) {
    const LayerState& st = layer_state;
    for (int x = LEFT; x < RIGHT; ++x) {
        line_colour1[x] = st.background_index;
        line_weight1[x] = 8;
        line_colour2[x] = 0;
        line_weight2[x] = 0;
        line_priority[x] = 0;
        line_priority1[x] = 0;
        line_mode[x] = 0xFF;
    }

    // Stable insertion sort by priority, highest first.
    LayerRef order[9] = {{Kind::text, 0},      {Kind::sprite, 0},    {Kind::playfield, 0},
                         {Kind::sprite, 3},    {Kind::playfield, 3}, {Kind::sprite, 2},
                         {Kind::playfield, 2}, {Kind::sprite, 1},    {Kind::playfield, 1}};
    unsigned prio[9];
    for (int i = 0; i < 9; ++i) {
        const LayerRef r = order[i];
        prio[i] = r.kind == Kind::text     ? st.text_layer.priority
                  : r.kind == Kind::sprite ? st.sprite_groups[r.index].priority
                                           : st.pf_layers[r.index].priority;
    }
    for (int i = 1; i < 9; ++i) {
        const LayerRef r = order[i];
        const unsigned p = prio[i];
        int j = i;
        for (; j > 0 && prio[j - 1] < p; --j) {
            order[j] = order[j - 1];
            prio[j] = prio[j - 1];
        }
        order[j] = r;
        prio[j] = p;
    }

    bool mosaic_ready = false;
    Span spans[SPAN_MAX];
    for (const LayerRef r : order) {
        unsigned control, mosaic;
        if (r.kind == Kind::text) {
            const LayerRecord& t = st.text_layer;
            control = t.control;
            mosaic = t.mosaic;
            if (!(control & LAYER_ENABLE) || t.blend_mode == 3) continue;
            if (!st.pivot_mode) {
                const unsigned v = ((unsigned(e) + text_sy) & 0x1FF) ^ (flip ? 511 : 0);
                if (!text_row_used[v >> 3]) continue;
            }
        } else if (r.kind == Kind::sprite) {
            const LayerRecord& g = st.sprite_groups[r.index];
            control = g.control;
            mosaic = g.mosaic;
            if (!(control & LAYER_ENABLE) || g.blend_mode == 0) continue;
        } else {
            const PlayfieldRecord& pf = st.pf_layers[r.index];
            control = pf.control;
            mosaic = pf.mosaic;
            if (!(control & LAYER_ENABLE) || pf.blend_mode == 3 || !tile_gfx || tile_count <= 0) continue;
            if (!tile_row_used[tilemap_index(r.index, pf)][source_row(pf, flip) >> 4]) continue;
        }
        const int n = layer_spans(control, spans);
        if (n == 0) continue;
        if (mosaic && !mosaic_ready) {
            update_mosaic(st.mosaic_size ? st.mosaic_size : 16);
            mosaic_ready = true;
        }
        switch (r.kind) {
        case Kind::text: draw_text(e, flip, spans, n, text_sx, text_sy); break;
        case Kind::sprite: draw_sprite_group(r.index, e, spans, n); break;
        case Kind::playfield: draw_playfield(r.index, flip, spans, n); break;
        }
    }

    write_pixels(out);
}

}  // namespace

void video_init() {}

int linefx_section_enabled(int group, int index, int line) {
    group &= 7;
    index &= 3;
    line &= 0xFF;
    const unsigned enable = line_word(unsigned(group * 0x100 + line));
    // Groups 5-7 sit at 0xA000, 0xC000 and 0xE000.
    unsigned section = group < 5 ? 0x4000 + unsigned(8 * group + index) * 0x200
                                 : 0xA000 + unsigned(group - 5) * 0x2000 + unsigned(index) * 0x200;
    if (enable & (0x10u << index))
        section += 0x800;
    else if (!(enable & (1u << index)))
        return 0;
    return int((section >> 1) + unsigned(line));
}

std::int32_t video_render(std::uint32_t* picture) {
    build_palette();
    build_row_flags();

    LayerState& st = layer_state;
    std::memset(&st, 0, sizeof st);
    st.mosaic_size = 16;
    for (int k = 0; k < 4; ++k) {
        st.pf_layers[k].index = std::uint8_t(k);
        st.pf_layers[k].x_step = 0x80;
        st.sprite_groups[k].index = std::uint8_t(k);
    }
    const bool flip = sprite_engine.sprite_flip != 0;
    for (int k = 0; k < 4; ++k) {
        PlayfieldRecord& pf = st.pf_layers[k];
        const std::int32_t x = std::int16_t(video_regs_a[k] + 0x0A00 - 0x0100 * k);
        pf.x_base = ((x * 4) ^ 0xFC) - 0x2E00;
        pf.y_accumulator = 2 * (std::int32_t(std::int16_t(video_regs_a[4 + k])) + 0x80);
    }
    const unsigned text_sx = std::uint16_t(flip ? video_regs_b[4] - 12 : -5 - video_regs_b[4]);
    const unsigned text_sy = std::uint16_t(flip ? video_regs_b[5] : -video_regs_b[5]);

    for (int e = 0; e < 256; ++e) {
        st.line = e;
        latch_line(flip ? 255 - e : e);
        if (e >= VISIBLE_TOP) compose_line(e, flip, text_sx, text_sy, picture + (e - VISIBLE_TOP) * PICTURE_WIDTH);
        if (e != 0)
            for (PlayfieldRecord& pf : st.pf_layers) pf.y_accumulator += pf.y_step;
        if (e + 1 >= VISIBLE_TOP && e + 1 < 256) prefetch_tile_rows(flip);
    }

    sprite_draw_list();
    sprite_build_list();
    return sprite_engine.sprite_count;
}

void video_regs_state(StateStream& s) {
    s.words(video_regs_a);
    s.words(video_regs_b);
}
