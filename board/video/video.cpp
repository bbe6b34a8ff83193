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

// Per raster column, how far left mosaic moves the sample; the picture
// columns where the sample moves on, in order, with the picture column each
// run samples; and per picture column the run holding it (rebuilt only when
// the size changes).
std::uint8_t mosaic_shift[RASTER_WIDTH];
std::int16_t mosaic_starts[PICTURE_WIDTH + 1];
std::int16_t mosaic_samples[PICTURE_WIDTH];
std::uint16_t mosaic_run_of[PICTURE_WIDTH];
int mosaic_shift_size = -1;

// Tile counts are normally a power of two; avoid the division then.
inline unsigned tile_index(unsigned code, std::uint32_t tiles) {
    return (tiles & (tiles - 1)) == 0 ? code & (tiles - 1) : code % tiles;
}
inline unsigned line_word(unsigned word_index) { return be16(line_ram + (word_index & 0x7FFF) * 2); }

// Word index of the section value that enable word `enable` selects for
// section `index` of `group` on line `line`, or 0.
inline int section_word(int group, int index, unsigned enable, int line) {
    // Groups 5-7 sit at 0xA000, 0xC000 and 0xE000.
    unsigned section = group < 5 ? 0x4000 + unsigned(8 * group + index) * 0x200
                                 : 0xA000 + unsigned(group - 5) * 0x2000 + unsigned(index) * 0x200;
    if (enable & (0x10u << index))
        section += 0x800;
    else if (!(enable & (1u << index)))
        return 0;
    return int((section >> 1) + unsigned(line));
}

struct Span {
    int a, b;  // [a, b)
};

enum class Kind : std::uint8_t { text, sprite, playfield };
struct LayerRef {
    Kind kind;
    std::uint8_t index;
};

// The byte swaps vectorise with AVX2's byte shuffle.
__attribute__((target_clones("avx2", "default"))) void build_palette() {
    for (int i = 0; i < 8192; ++i) palette_cache[i] = be32(palette_ram + i * 4) & 0x00FFFFFF;
}

// Whether any byte of a row that `mask` selects (the same eight-byte pattern
// over the row) is set; `bytes` is a multiple of 8.
inline bool row_any(const std::uint8_t* p, int bytes, std::uint64_t mask) {
    std::uint64_t any = 0;
    for (int i = 0; i < bytes; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        any |= w;
    }
    return (any & mask) != 0;
}

// Byte patterns in the host's order: the code words of tilemap cells, the
// code bytes of text cells.
std::uint64_t byte_pattern(const std::uint8_t (&b)[8]) {
    std::uint64_t m;
    std::memcpy(&m, b, sizeof m);
    return m;
}
const std::uint64_t tile_code_bytes = byte_pattern({0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF});
const std::uint64_t text_code_bytes = byte_pattern({0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF});

void build_row_flags() {
    for (int b = 0; b < 8; ++b)
        for (int r = 0; r < 32; ++r)
            tile_row_used[b][r] = row_any(playfield_ram + b * 4096 + r * 32 * 4, 128, tile_code_bytes);
    for (int r = 0; r < 64; ++r) text_row_used[r] = row_any(text_ram + r * 128, 128, text_code_bytes);
}

void latch_sections(LayerState& st, int g, const unsigned* enables);

// Latches line-RAM line g into st.
void latch_line(LayerState& st, int g) {
    // Each group's enable word is read once.
    unsigned enables[8], any = 0;
    for (unsigned a = 0; a < 8; ++a) any |= enables[a] = line_word(a * 0x100 + unsigned(g));
    if (any) latch_sections(st, g, enables);
    for (PlayfieldRecord& pf : st.pf_layers) pf.x_origin = pf.row_scroll + pf.x_base + 10 * (pf.x_step - 256);
}

// The sections line g enables, by group's enable word.
void latch_sections(LayerState& st, int g, const unsigned* enables) {
    const auto enabled = [&](int group, int index) { return section_word(group, index, enables[group], g); };
    int w;
    for (int k = 2; k < 4; ++k)
        if ((w = enabled(0, k))) {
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
        if ((w = enabled(1, b))) {
            const unsigned v = line_word(unsigned(w));
            st.clip_windows[b][0] = std::uint16_t((st.clip_windows[b][0] & 0x100) | (v & 0xFF));
            st.clip_windows[b][1] = std::uint16_t((st.clip_windows[b][1] & 0x100) | (v >> 8));
        }
        if ((w = enabled(4, b))) {
            static constexpr int y_target[4] = {0, 3, 2, 1};
            const unsigned v = line_word(unsigned(w));
            st.pf_layers[b].x_step = 256 - std::int32_t(v >> 8);
            st.pf_layers[y_target[b]].y_step = std::int32_t(v & 0xFF) * 2;
        }
        if ((w = enabled(5, b))) st.pf_layers[b].palette_add = std::uint16_t(line_word(unsigned(w)) * 16);
        if ((w = enabled(6, b))) st.pf_layers[b].row_scroll = ((std::int32_t(line_word(unsigned(w))) * 4) ^ 0xFF) - 255;
        if ((w = enabled(7, b))) {
            const unsigned v = line_word(unsigned(w));
            PlayfieldRecord& pf = st.pf_layers[b];
            pf.control = std::uint16_t(v);
            pf.priority = v & 0xF;
            pf.blend_mode = std::uint8_t(v >> 14);
        }
    }
    if ((w = enabled(2, 0))) {
        const unsigned v = line_word(unsigned(w));
        for (int i = 0; i < 4; ++i) {
            LayerRecord& sg = st.sprite_groups[i];
            sg.blend_mode = (v >> (2 * i)) & 3;
            sg.control = std::uint16_t((sg.control & 0x3FFF) | sg.blend_mode << LAYER_BLEND_SHIFT);
        }
        st.pivot_mode = (v & 0xA000) != 0;
        st.text_blend_select = (v >> 9) & 1;
    }
    if ((w = enabled(2, 1))) {
        const unsigned v = line_word(unsigned(w));
        for (int i = 0; i < 4; ++i) {
            const int a = 15 - int((v >> (4 * i)) & 0xF);
            st.alpha_weights[i] = std::uint8_t(a > 8 ? 8 : a);
        }
    }
    if ((w = enabled(2, 2))) {
        const unsigned v = line_word(unsigned(w));
        st.mosaic_size = std::uint8_t(16 - ((v >> 4) & 0xF));
        for (int k = 0; k < 4; ++k) st.pf_layers[k].mosaic = (v >> k) & 1;
        for (int i = 0; i < 4; ++i) st.sprite_groups[i].mosaic = (v >> 8) & 1;
        st.text_layer.mosaic = (v >> 9) & 1;
    }
    if ((w = enabled(2, 3))) st.background_index = std::uint16_t(line_word(unsigned(w)));
    if ((w = enabled(3, 1))) {
        const unsigned v = line_word(unsigned(w));
        st.text_layer.control = std::uint16_t(v);
        st.text_layer.priority = v & 0xF;
        st.text_layer.blend_mode = std::uint8_t(v >> 14);
    }
    if ((w = enabled(3, 2))) {
        const unsigned v = line_word(unsigned(w));
        for (int i = 0; i < 4; ++i) {
            LayerRecord& sg = st.sprite_groups[i];
            sg.control = std::uint16_t((sg.control & 0xC00F) | (v & 0x3FF) << 4);
            sg.blend_select = (v >> (12 + i)) & 1;
        }
    }
    if ((w = enabled(3, 3))) {
        const unsigned v = line_word(unsigned(w));
        for (int i = 0; i < 4; ++i) {
            LayerRecord& sg = st.sprite_groups[i];
            sg.priority = (v >> (4 * i)) & 0xF;
            sg.control = std::uint16_t((sg.control & 0xFFF0) | sg.priority);
        }
    }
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
// Lines are merged in chunks of LANES columns.
constexpr int CHUNKS = PICTURE_WIDTH / LANES;
constexpr std::uint32_t ALL_CHUNKS = (1u << CHUNKS) - 1;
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
typedef std::uint16_t u16x16 __attribute__((vector_size(32)));
typedef std::uint32_t u32x8 __attribute__((vector_size(32)));
typedef std::uint64_t u64x4 __attribute__((vector_size(32)));

// Every layer hands the merge its line in one form, by picture column: 0
// where it leaves the pixel alone (transparent, clipped away, another sprite
// group), else the palette index with LIVE set and the blend select in
// SELECT. A playfield's palette add is already in the index.
constexpr unsigned COLOUR_INDEX = 0x1FFF;
constexpr unsigned COLOUR_LIVE = 0x4000;
constexpr unsigned COLOUR_SELECT = 0x8000;

// The layer being merged; a chunk longer than the line for the mosaic
// fill's last store.
alignas(32) std::uint16_t layer_line[PICTURE_WIDTH + LANES];

// A layer's constants for the merge: priority and
// blend mode; the mode that marks a pixel no layer has written in front yet
// (0xFF), or one no pixel holds when priority 0 keeps the layer behind
// everything; whether it is opaque (modes 0 and 3); and by blend select the
// weights it writes and their sum (or the single weight when it blends).
struct MergeLayer {
    std::int16_t priority, mode, front_mode, opaque;
    std::int16_t weight_a[2], weight_b[2], weight_front2[2], weight_front[2];
};
MergeLayer merging;

// The line's merge state by chunk of columns, one layer merged at a time: the
// two colours and their weights, the priority of the colour-1 layer, and the
// mode of the layer written in front (0xFF while none is).
struct ChunkState {
    std::int16_t c1[LANES], w1[LANES], c2[LANES], w2[LANES], prio1[LANES], mode[LANES];
};
alignas(32) ChunkState merge_state[CHUNKS];

void update_mosaic(int size) {
    if (size == mosaic_shift_size) return;
    mosaic_shift_size = size;
    for (int x = 0; x < RASTER_WIDTH; ++x) {
        const int t = x + 68 > RASTER_WIDTH - 1 ? x - 364 : x + 68;
        mosaic_shift[x] = std::uint8_t(t % size);
    }
    // The sample moves on where the shift starts again from 0.
    int runs = 0;
    for (int i = 0; i < PICTURE_WIDTH; ++i) {
        if (i == 0 || mosaic_shift[LEFT + i] == 0) {
            mosaic_starts[runs] = std::int16_t(i);
            mosaic_samples[runs++] = std::int16_t(i - mosaic_shift[LEFT + i]);
        }
        mosaic_run_of[i] = std::uint16_t(runs - 1);
    }
    mosaic_starts[runs] = PICTURE_WIDTH;
}

// Calls f(a, b) for each run [a, b) of picture columns whose chunks are set
// in `bits`.
template <class F>
inline void for_chunk_runs(std::uint32_t bits, F f) {
    while (bits) {
        const int a = __builtin_ctz(bits), len = __builtin_ctz(~(bits >> a));
        f(a * LANES, (a + len) * LANES);
        bits &= ~(((1u << len) - 1) << a);
    }
}

// Zeroes the columns of a layer line outside its spans (sorted, disjoint).
void clear_gaps(std::uint16_t* dst, const Span* spans, int n) {
    int at = LEFT;
    for (int k = 0; k < n; ++k) {
        if (spans[k].a > at) std::memset(dst + (at - LEFT), 0, std::size_t(spans[k].a - at) * 2);
        if (spans[k].b > at) at = spans[k].b;
    }
    if (at < RIGHT) std::memset(dst + (at - LEFT), 0, std::size_t(RIGHT - at) * 2);
}

// The parts of the spans (raster columns) that lie in chunks set in `open`;
// at most SPAN_MAX + CHUNKS / 2 of them.
int open_spans(std::uint32_t open, const Span* spans, int n, Span* out) {
    int m = 0;
    for_chunk_runs(open, [&](int a, int b) {
        a += LEFT;
        b += LEFT;
        for (int k = 0; k < n; ++k) {
            const int lo = spans[k].a > a ? spans[k].a : a, hi = spans[k].b < b ? spans[k].b : b;
            if (lo < hi) out[m++] = {lo, hi};
        }
    });
    return m;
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

// The run of 16-pixel cells, counted along the screen from the one under
// the furthest mosaic sample left of the first column to the one under the
// last column. X steps are 1-256, so at most 335 source columns: 23 cells.
struct CellRun {
    int first, count;
};
constexpr int CELLS_MAX = 24;
CellRun cell_run(const PlayfieldRecord& pf) {
    const std::int32_t lo = ((-15 * pf.x_step + pf.x_origin) >> 8) + LEFT;
    const std::int32_t hi = (((RIGHT - 1 - LEFT) * pf.x_step + pf.x_origin) >> 8) + LEFT;
    const int first = lo >> 4, count = (hi >> 4) - first + 1;
    return {first, count < CELLS_MAX ? count : CELLS_MAX};
}
// The tilemap column of the n-th cell of a run; a flipped screen reads the
// map right to left.
inline unsigned run_column(const CellRun& run, int n, bool flip) {
    return (unsigned(run.first + n) & 31) ^ (flip ? 31 : 0);
}

// The run's pixels in screen order, already in layer-line form; zoomed
// copies read up to seven entries past the last one they use.
alignas(32) std::uint16_t run_pixels[CELLS_MAX * 16 + 8];

// Decodes the cells of the run set in `need`.
__attribute__((target_clones("avx2", "default"))) void decode_cells(const std::uint8_t* row, unsigned yy, CellRun run,
                                                                    bool flip, unsigned add, std::uint32_t need) {
    const std::uint8_t* gfx = tile_gfx;
    const std::uint32_t tiles = std::uint32_t(tile_count);
    const lanes_t zero = lanes_t{};
    for (; need; need &= need - 1) {
        const int n = __builtin_ctz(need);
        const unsigned c = run_column(run, n, flip);
        const unsigned attr = be16(row + c * 4), code = be16(row + c * 4 + 2);
        const unsigned ry = (yy & 15) ^ (attr >> 15) * 15;
        u8x16 pens;
        std::memcpy(&pens, gfx + std::size_t(tile_index(code, tiles)) * 256 + ry * 16, sizeof pens);
        // A flipped screen reads the cell right to left, as flip X does.
        const std::uint8_t reverse = std::uint8_t(0 - (((attr >> 14) ^ unsigned(flip)) & 1));
        pens = (pens & std::uint8_t(~reverse)) | (ZK_REVERSE16(pens) & reverse);
        pens &= std::uint8_t((((attr >> 10) & 3) & ~(attr & 0x1FF)) << 4 | 0xF);
        const lanes_t p = __builtin_convertvector(pens, lanes_t);
        // Written out rather than through a helper: clang checks the vector
        // ABI of calls in a target_clones body before inlining them.
        const lanes_t base = lanes_t{} + std::uint16_t((attr & 0x1FF) * 16 + add);
        const lanes_t flags = lanes_t{} + std::uint16_t(COLOUR_LIVE | (attr & 0x200 ? COLOUR_SELECT : 0));
        const lanes_t out = p != zero ? ((p + base) & std::uint16_t(COLOUR_INDEX)) | flags : zero;
        std::memcpy(run_pixels + n * 16, &out, sizeof out);
    }
}

// Mosaic samples up to 15 columns left of the column it shows.
constexpr int MOSAIC_REACH = 15;

// Columns of a layer without mosaic, from MOSAIC_REACH left of the first.
alignas(32) std::uint16_t mosaic_source[MOSAIC_REACH + PICTURE_WIDTH];

// Each run of columns sharing a sample takes it from source (entry j is
// MOSAIC_REACH columns left of picture column j), over picture columns
// [a, b); writes up to LANES - 1 entries past b. The run holding a is drawn
// from a.
__attribute__((target_clones("avx2", "default"))) void mosaic_fill(std::uint16_t* dst, const std::uint16_t* source,
                                                                   int a, int b) {
    int r = mosaic_run_of[a];
    const lanes_t first = lanes_t{} + source[mosaic_samples[r] + MOSAIC_REACH];
    std::memcpy(dst + a, &first, sizeof first);
    for (++r; mosaic_starts[r] < b; ++r) {
        const lanes_t v = lanes_t{} + source[mosaic_samples[r] + MOSAIC_REACH];
        std::memcpy(dst + mosaic_starts[r], &v, sizeof v);
    }
}

// dst[i] = src[(p + i * step) >> 8] for steps of 1-256, so eight columns take
// at most eight consecutive entries: one load and one byte shuffle. Column k
// of eight is entry ((p & 255) + k * step) >> 8 of the window, which 16-bit
// lanes hold. Without a byte shuffle (SSSE3) one load per column is faster.
template <bool Shuffle>
__attribute__((always_inline)) inline void zoom_columns(std::uint16_t* dst, const std::uint16_t* src, std::int32_t p,
                                                        std::int32_t step, int n) {
    int i = 0;
    if (Shuffle) {
        const u16x8 steps = u16x8{0, 1, 2, 3, 4, 5, 6, 7} * std::uint16_t(step);
        for (; i + 8 <= n; i += 8, p += 8 * step) {
            const u16x8 d = ((u16x8{} + std::uint16_t(p & 255)) + steps) >> 8;
            // Byte pairs 2d, 2d + 1 of the window.
            const u16x8 pairs = d * std::uint16_t(0x202) + std::uint16_t(0x100);
            u8x16 window, mask;
            std::memcpy(&window, src + (p >> 8), sizeof window);
            std::memcpy(&mask, &pairs, sizeof mask);
            const u8x16 out = ZK_SHUFFLE_BYTES(window, mask);
            std::memcpy(dst + i, &out, sizeof out);
        }
    }
    for (; i < n; ++i, p += step) dst[i] = src[p >> 8];
}

__attribute__((target("avx2"))) void zoom_copy_avx2(std::uint16_t* dst, const std::uint16_t* src, std::int32_t p,
                                                    std::int32_t step, int n) {
    zoom_columns<true>(dst, src, p, step, n);
}
void zoom_copy_plain(std::uint16_t* dst, const std::uint16_t* src, std::int32_t p, std::int32_t step, int n) {
    zoom_columns<false>(dst, src, p, step, n);
}
bool have_avx2();
void zoom_copy(std::uint16_t* dst, const std::uint16_t* src, std::int32_t p, std::int32_t step, int n) {
    (have_avx2() ? zoom_copy_avx2 : zoom_copy_plain)(dst, src, p, step, n);
}

// Playfield columns are run_pixels[((i * step + origin) >> 8) + bias] for
// picture column i; unzoomed, that is a copy. Only the cells under the spans
// (or, with mosaic, under the open chunks and their samples) are decoded.
void draw_playfield(int k, bool flip, const Span* spans, int n, std::uint32_t open, std::uint16_t* dst) {
    const PlayfieldRecord& pf = layer_state.pf_layers[k];
    const unsigned yy = source_row(pf, flip);
    const CellRun run = cell_run(pf);
    const std::int32_t xs = pf.x_step, xo = pf.x_origin;
    const int bias = LEFT - run.first * 16;
    std::uint32_t need = 0;
    // Cells holding the samples of picture columns [a, b).
    const auto cells = [&](int a, int b) {
        const int lo = (((a * xs + xo) >> 8) + bias) >> 4, hi = ((((b - 1) * xs + xo) >> 8) + bias) >> 4;
        need |= (2u << hi) - (1u << lo);
    };
    if (pf.mosaic)
        for_chunk_runs(open, [&](int a, int b) { cells(a - MOSAIC_REACH, b); });
    else
        for (int s = 0; s < n; ++s) cells(spans[s].a - LEFT, spans[s].b - LEFT);
    decode_cells(tilemap_row(k, pf, yy), yy, run, flip, pf.palette_add, need & ((2u << (run.count - 1)) - 1));
    // Positions are taken into run_pixels (bias folded in), which they never
    // leave.
    const std::int32_t po = xo + bias * 256;
    if (pf.mosaic) {
        for_chunk_runs(open, [&](int a, int b) {
            zoom_copy(mosaic_source + a, run_pixels, po + (a - MOSAIC_REACH) * xs, xs, b - a + MOSAIC_REACH);
            mosaic_fill(dst, mosaic_source, a, b);
        });
        return;
    }
    for (int s = 0; s < n; ++s) {
        const int a = spans[s].a - LEFT, b = spans[s].b - LEFT;
        if (a >= b) continue;
        if (xs == 256)
            std::memcpy(dst + a, run_pixels + a + (po >> 8), std::size_t(b - a) * 2);
        else
            zoom_copy(dst + a, run_pixels, a * xs + po, xs, b - a);
    }
}

// The cells of the text or pivot line under the picture and the mosaic
// samples left of it, in screen order and layer-line form: at most 43 cells
// of 8 pixels hold any 335 columns.
constexpr int TEXT_CELLS = 43;
alignas(32) std::uint16_t text_line[TEXT_CELLS * 8];

// Character rows and entries of those cells, gathered before decoding.
std::uint32_t text_words[TEXT_CELLS];
std::uint16_t text_entries[TEXT_CELLS];

__attribute__((target_clones("avx2", "default"))) void decode_text_line(bool flip, unsigned select, int count) {
    const u32x8 shifts = {0, 4, 8, 12, 16, 20, 24, 28}, flipped = {28, 24, 20, 16, 12, 8, 4, 0};
    const u32x8 zero = u32x8{};
    for (int c = 0; c < count; ++c) {
        const unsigned entry = text_entries[c];
        const std::uint32_t reverse = 0 - (((entry >> 8) ^ unsigned(flip)) & 1);
        const u32x8 sh = (shifts & ~reverse) | (flipped & reverse);
        const u32x8 pens = ((u32x8{} + text_words[c]) >> sh) & 0xF;
        const u32x8 flags = u32x8{} + (((entry >> 9) & 0x3F) * 16 | COLOUR_LIVE | (select ? COLOUR_SELECT : 0));
        const u32x8 out = pens != zero ? pens + flags : zero;
        const u16x8 narrow = __builtin_convertvector(out, u16x8);
        std::memcpy(text_line + c * 8, &narrow, sizeof narrow);
    }
}

// Character rows as eight pens, pixel 0 in the low byte; decoded from
// character RAM once a frame, when the text layer first draws.
std::uint64_t char_pens[256 * 8];
bool char_pens_ready = false;

void decode_char_rows() {
    for (int i = 0; i < 256 * 8; ++i) {
        // Nibble p of the row to byte p.
        std::uint64_t pens = be32(char_ram + i * 4);
        pens = (pens | pens << 16) & 0x0000FFFF0000FFFFull;
        pens = (pens | pens << 8) & 0x00FF00FF00FF00FFull;
        pens = (pens | pens << 4) & 0x0F0F0F0F0F0F0F0Full;
        char_pens[i] = pens;
    }
    char_pens_ready = true;
}

typedef std::uint8_t u8x8 __attribute__((vector_size(8)));

// Text line `v` of the map (row of cells `row`), `count` cells from screen
// cell `first` on, into text_line.
__attribute__((target_clones("avx2", "default"))) void decode_char_line(const std::uint8_t* row, unsigned v,
                                                                        unsigned first, bool flip, unsigned select,
                                                                        int count) {
    const unsigned map_flip = flip ? 63 : 0;
    const u16x8 zero = u16x8{};
    for (int i = 0; i < count; ++i) {
        const unsigned c = ((first + unsigned(i)) & 63) ^ map_flip;
        const unsigned entry = be16(row + c * 2);
        const unsigned r = (v & 7) ^ (entry & 0x8000 ? 7 : 0);
        std::uint64_t pens = char_pens[(entry & 0xFF) * 8 + r];
        if (((entry >> 8) ^ unsigned(flip)) & 1) pens = __builtin_bswap64(pens);
        u8x8 bytes;
        std::memcpy(&bytes, &pens, sizeof bytes);
        const u16x8 p = __builtin_convertvector(bytes, u16x8);
        const u16x8 flags =
            u16x8{} + std::uint16_t(((entry >> 9) & 0x3F) * 16 | COLOUR_LIVE | (select ? COLOUR_SELECT : 0));
        const u16x8 out = p != zero ? p + flags : zero;
        std::memcpy(text_line + i * 8, &out, sizeof out);
    }
}

void draw_text(int e, bool flip, const Span* spans, int n, std::uint32_t open, unsigned sx, unsigned sy,
               std::uint16_t* dst) {
    const LayerRecord& t = layer_state.text_layer;
    const unsigned flip_mask = flip ? 511 : 0, map_flip = flip ? 63 : 0;
    // Screen position of the furthest mosaic sample left of the picture; the
    // line wraps at 512.
    const unsigned start = unsigned(LEFT - MOSAIC_REACH + int(sx)) & 0x1FF, first = start >> 3;
    const int count = int(((start & 7) + MOSAIC_REACH + PICTURE_WIDTH - 1) >> 3) + 1;
    if (!layer_state.pivot_mode) {
        const unsigned v = (unsigned(e + int(sy)) & 0x1FF) ^ flip_mask;
        if (!char_pens_ready) decode_char_rows();
        decode_char_line(text_ram + (v >> 3) * 128, v, first, flip, layer_state.text_blend_select & 1, count);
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
        for (int i = 0; i < count; ++i) {
            const unsigned c = ((first + unsigned(i)) & 63) ^ map_flip;
            const unsigned entry = be16(attr_row + c * 2);
            const unsigned r = pr ^ (entry & 0x8000 ? 7 : 0);
            text_entries[i] = std::uint16_t(entry);
            text_words[i] = be32(pivot_ram + ((((c * 32 + cy) * 8 + r) * 4) & 0xFFFF));
        }
        decode_text_line(flip, layer_state.text_blend_select & 1, count);
    }
    // Entry j of source is the sample MOSAIC_REACH columns left of picture column j.
    const std::uint16_t* source = text_line + (start & 7);
    if (t.mosaic) {
        for_chunk_runs(open, [&](int a, int b) { mosaic_fill(dst, source, a, b); });
        return;
    }
    for (int s = 0; s < n; ++s) {
        const int a = spans[s].a, b = spans[s].b;
        if (a < b) std::memcpy(dst + (a - LEFT), source + MOSAIC_REACH + (a - LEFT), std::size_t(b - a) * 2);
    }
}

// A sprite group keeps the framebuffer pixels of its own group.
inline void sprite_colours(std::uint16_t* dst, const std::uint16_t* fb, int n, unsigned group, unsigned flags) {
    int x = 0;
    const lanes_t zero = lanes_t{};
    for (; x + LANES <= n; x += LANES) {
        lanes_t v;
        std::memcpy(&v, fb + x, sizeof v);
        const lanes_t out = ((v != zero) & ((v & std::uint16_t(0xC00)) == std::uint16_t(group)))
                                ? (v & std::uint16_t(COLOUR_INDEX)) | std::uint16_t(flags)
                                : zero;
        std::memcpy(dst + x, &out, sizeof out);
    }
    for (; x < n; ++x) {
        const unsigned v = fb[x];
        dst[x] = std::uint16_t(v != 0 && (v & 0xC00) == group ? (v & COLOUR_INDEX) | flags : 0);
    }
}

__attribute__((target_clones("avx2", "default"))) void draw_sprite_group(int i, int e, const Span* spans, int n,
                                                                         std::uint32_t open, std::uint16_t* dst) {
    const LayerRecord& g = layer_state.sprite_groups[i];
    const std::uint16_t* fb = sprite_engine.sprite_framebuffer[e];
    const unsigned group = unsigned(i) << 10, flags = COLOUR_LIVE | (g.blend_select & 1 ? COLOUR_SELECT : 0);
    if (g.mosaic) {
        for_chunk_runs(open, [&](int a, int b) {
            sprite_colours(mosaic_source + a, fb + (LEFT - MOSAIC_REACH + a), b - a + MOSAIC_REACH, group, flags);
            mosaic_fill(dst, mosaic_source, a, b);
        });
        return;
    }
    for (int s = 0; s < n; ++s)
        if (spans[s].a < spans[s].b)
            sprite_colours(dst + (spans[s].a - LEFT), fb + spans[s].a, spans[s].b - spans[s].a, group, flags);
}

typedef std::int16_t i16x8 __attribute__((vector_size(16)));

// Per sprite group, which of the chunks in `open` of a framebuffer line
// (from the first picture column) hold any of its pixels.
__attribute__((target_clones("avx2", "default"))) void sprite_group_chunks(const std::uint16_t* fb, std::uint32_t open,
                                                                           std::uint32_t* chunks) {
    for (int g = 0; g < 4; ++g) chunks[g] = 0;
    const lanes_t zero = lanes_t{};
    for (; open; open &= open - 1) {
        const int c = __builtin_ctz(open);
        lanes_t v;
        std::memcpy(&v, fb + c * LANES, sizeof v);
        // One bit per group present.
        const lanes_t g = v & std::uint16_t(0xC00);
        lanes_t bit = (g == std::uint16_t(0)) & std::uint16_t(1);
        bit |= (g == std::uint16_t(0x400)) & std::uint16_t(2);
        bit |= (g == std::uint16_t(0x800)) & std::uint16_t(4);
        bit |= (g == std::uint16_t(0xC00)) & std::uint16_t(8);
        bit = v != zero ? bit : zero;
        u64x4 q;
        std::memcpy(&q, &bit, sizeof q);
        std::uint64_t x = q[0] | q[1] | q[2] | q[3];
        x |= x >> 32;
        x |= x >> 16;
        for (int g = 0; g < 4; ++g) chunks[g] |= std::uint32_t((x >> g) & 1) << c;
    }
}

// The layer's constants, each in every lane of a vector of V's width.
template <class V>
struct LayerLanes {
    V priority, mode, front_mode, opaque;
    V weight_a[2], weight_b[2], weight_front2[2], weight_front[2];
};
template <class V>
__attribute__((always_inline)) inline LayerLanes<V> lanes_of(const MergeLayer& m) {
    const V zero = V{};
    LayerLanes<V> l;
    l.priority = zero + m.priority;
    l.mode = zero + m.mode;
    l.front_mode = zero + m.front_mode;
    l.opaque = zero + m.opaque;
    for (int i = 0; i < 2; ++i) {
        l.weight_a[i] = zero + m.weight_a[i];
        l.weight_b[i] = zero + m.weight_b[i];
        l.weight_front2[i] = zero + m.weight_front2[i];
        l.weight_front[i] = zero + m.weight_front[i];
    }
    return l;
}

// One layer over a chunk of columns. The layers come highest priority first,
// so a layer is in front of a pixel exactly when no layer has written it in
// front yet (its mode is still 0xFF) and its own priority is above 0.
template <class V>
__attribute__((always_inline)) inline void merge_step(const LayerLanes<V>& m, const V& v, V& c1, V& w1, V& c2, V& w2,
                                                      V& prio1, V& mode) {
    const V zero = V{};
    const V p = m.priority, k = m.mode;
    const V sel = v < zero;
    const V wa = sel ? m.weight_a[1] : m.weight_a[0];
    const V wb = sel ? m.weight_b[1] : m.weight_b[0];
    const V wf = sel ? m.weight_front2[1] : m.weight_front2[0];
    const V ws = sel ? m.weight_front[1] : m.weight_front[0];
    const V colour = v & std::int16_t(COLOUR_INDEX);
    const V skip = (v == zero) | (mode == k);
    const V front = mode == m.front_mode;
    // Weights are 0-8; a layer in front writes only with some weight.
    const V fw = ~skip & front & (ws > zero);
    const V fo = fw & m.opaque;
    // Neither in front nor behind: behind needs a priority at least that
    // of the pixel's colour-1 layer.
    const V stay = skip | front | (prio1 > p);
    c2 = fw ? colour : c2;
    w2 = fw ? wf : w2;
    c1 = fo ? colour : c1;
    w1 = fo ? wa : w1;
    c1 = stay ? c1 : (prio1 == p ? zero : colour);
    w1 = stay ? w1 : (mode == std::int16_t(1) ? wa : wb);
    prio1 = (stay & ~fo) ? prio1 : p;
    mode = fw ? k : mode;
}

// Whether every lane of a comparison result is set.
template <class V>
__attribute__((always_inline)) inline bool all_set(const V& m) {
    std::uint64_t all = ~std::uint64_t(0);
    for (std::size_t q = 0; q < sizeof(V); q += 8) {
        std::uint64_t part;
        std::memcpy(&part, reinterpret_cast<const char*>(&m) + q, sizeof part);
        all &= part;
    }
    return all == ~std::uint64_t(0);
}

// Merges the layer in layer_line into the chunks set in `chunks`, a vector of
// columns at a time, passing over chunks where the layer shows nothing;
// `live` tells whether it showed anything. A chunk whose columns all end
// with a layer in front and a colour-1 priority of at least the layer's is
// settled for every layer below it: returns those chunks. V is sixteen
// lanes with AVX2, eight without.
template <class V>
__attribute__((always_inline)) inline std::uint32_t merge_chunks(std::uint32_t chunks, bool& live) {
    constexpr int width = int(sizeof(V) / 2);
    const LayerLanes<V> layer = lanes_of<V>(merging);
    const V p = layer.priority, none = V{} + 0xFF;
    std::uint32_t settled_chunks = 0;
    for (; chunks; chunks &= chunks - 1) {
        const int c = __builtin_ctz(chunks);
        u64x4 q;
        std::memcpy(&q, layer_line + c * LANES, sizeof q);
        if (!(q[0] | q[1] | q[2] | q[3])) continue;
        live = true;
        bool settled = true;
        ChunkState& s = merge_state[c];
        for (int i = c * LANES; i < (c + 1) * LANES; i += width) {
            V v, c1, w1, c2, w2, prio1, mode;
            std::memcpy(&v, layer_line + i, sizeof v);
            std::memcpy(&c1, s.c1 + (i - c * LANES), sizeof c1);
            std::memcpy(&w1, s.w1 + (i - c * LANES), sizeof w1);
            std::memcpy(&c2, s.c2 + (i - c * LANES), sizeof c2);
            std::memcpy(&w2, s.w2 + (i - c * LANES), sizeof w2);
            std::memcpy(&prio1, s.prio1 + (i - c * LANES), sizeof prio1);
            std::memcpy(&mode, s.mode + (i - c * LANES), sizeof mode);
            merge_step<V>(layer, v, c1, w1, c2, w2, prio1, mode);
            std::memcpy(s.c1 + (i - c * LANES), &c1, sizeof c1);
            std::memcpy(s.w1 + (i - c * LANES), &w1, sizeof w1);
            std::memcpy(s.c2 + (i - c * LANES), &c2, sizeof c2);
            std::memcpy(s.w2 + (i - c * LANES), &w2, sizeof w2);
            std::memcpy(s.prio1 + (i - c * LANES), &prio1, sizeof prio1);
            std::memcpy(s.mode + (i - c * LANES), &mode, sizeof mode);
            settled &= all_set<V>((mode != none) & (prio1 >= p));
        }
        settled_chunks |= std::uint32_t(settled) << c;
    }
    return settled_chunks;
}

// Blends each column's two colours: each channel min(255, (c1 * w1 + c2 *
// w2) >> 3). Weights are at most 8, so a channel's sum fits 16 bits and
// red with blue, then green alone, are done in 16-bit lanes.
template <class V>
__attribute__((always_inline)) inline void blend_columns(std::uint32_t* out) {
    constexpr int width = int(sizeof(V) / 2);
    const u32x8 pair = u32x8{} + 0x00FF00FFu;
    const V zero = V{};
    for (int i0 = 0; i0 < PICTURE_WIDTH; i0 += width) {
        const ChunkState& s = merge_state[i0 / LANES];
        V w1, w2;
        std::memcpy(&w1, s.w1 + i0 % LANES, sizeof w1);
        std::memcpy(&w2, s.w2 + i0 % LANES, sizeof w2);
        const std::int16_t* i1 = s.c1 + i0 % LANES;
        std::uint32_t* o = out + i0;
        if (all_set<V>((w2 == zero) & (w1 == std::int16_t(8)))) {
            // Colour 1 alone at full weight.
            for (int i = 0; i < width; ++i) o[i] = palette_cache[std::uint16_t(i1[i])];
            continue;
        }
        const std::int16_t* i2 = s.c2 + i0 % LANES;
        for (int h = 0; h < width; h += 8) {
            u32x8 a = u32x8{}, b = u32x8{};
            for (int i = 0; i < 8; ++i) a[i] = palette_cache[std::uint16_t(i1[h + i])];
            // An opaque layer in front left both colours the same.
            u16x8 k1, k2;
            std::memcpy(&k1, i1 + h, sizeof k1);
            std::memcpy(&k2, i2 + h, sizeof k2);
            if (all_set(k1 == k2))
                b = a;
            else
                for (int i = 0; i < 8; ++i) b[i] = palette_cache[std::uint16_t(i2[h + i])];
            u16x8 wa, wb;
            std::memcpy(&wa, s.w1 + i0 % LANES + h, sizeof wa);
            std::memcpy(&wb, s.w2 + i0 % LANES + h, sizeof wb);
            // Each weight in both halves of its pixel's lane.
            const u32x8 x1 = __builtin_convertvector(wa, u32x8) * 0x10001u,
                        x2 = __builtin_convertvector(wb, u32x8) * 0x10001u;
            u16x16 m1, m2, rb1, rb2, g1, g2;
            std::memcpy(&m1, &x1, sizeof m1);
            std::memcpy(&m2, &x2, sizeof m2);
            const u32x8 ra = a & pair, rb = b & pair, ga = (a >> 8) & pair, gb = (b >> 8) & pair;
            std::memcpy(&rb1, &ra, sizeof rb1);
            std::memcpy(&rb2, &rb, sizeof rb2);
            std::memcpy(&g1, &ga, sizeof g1);
            std::memcpy(&g2, &gb, sizeof g2);
            const u16x16 ff = u16x16{} + 0xFF;
            u16x16 t = (rb1 * m1 + rb2 * m2) >> 3, u = (g1 * m1 + g2 * m2) >> 3;
            t = t > ff ? ff : t;
            u = u > ff ? ff : u;
            const u16x16 px = t | u << 8;
            std::memcpy(o + h, &px, sizeof px);
        }
    }
}

// The wide forms need AVX2; whether the processor has it is asked once.
bool have_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

__attribute__((target("avx2"))) std::uint32_t merge_chunks_avx2(std::uint32_t chunks, bool& live) {
    return merge_chunks<mask_t>(chunks, live);
}
std::uint32_t merge_chunks_plain(std::uint32_t chunks, bool& live) { return merge_chunks<i16x8>(chunks, live); }
__attribute__((target("avx2"))) void blend_line_avx2(std::uint32_t* out) { blend_columns<mask_t>(out); }
void blend_line_plain(std::uint32_t* out) { blend_columns<i16x8>(out); }

// A picture line of one colour.
__attribute__((target_clones("avx2", "default"))) void fill_line(std::uint32_t* out, std::uint32_t rgb) {
    const u32x8 v = u32x8{} + rgb;
    static_assert(PICTURE_WIDTH % 32 == 0, "whole blocks of 32 columns");
    for (int i = 0; i < PICTURE_WIDTH; i += 32)
        for (int k = 0; k < 32; k += 8) std::memcpy(out + i + k, &v, sizeof v);
}

// Every column starts with the backdrop as colour 1 at full weight.
void start_merge(unsigned background) {
    const std::int16_t bg = std::int16_t(background & COLOUR_INDEX);
    for (ChunkState& s : merge_state)
        for (int i = 0; i < LANES; ++i) {
            s.c1[i] = bg;
            s.w1[i] = 8;
            s.c2[i] = 0;
            s.w2[i] = 0;
            s.prio1[i] = 0;
            s.mode[i] = 0xFF;
        }
}

// The layer order of the last line composed, and its priorities (4 bits
// each, the first layer highest).
LayerRef sorted_layers[9];
std::uint64_t sorted_key = ~std::uint64_t(0);

void compose_line(int e, bool flip, unsigned text_sx, unsigned text_sy, std::uint32_t* out) {
    const LayerState& st = layer_state;

    // Stable insertion sort by priority, highest first; lines mostly keep
    // the priorities of the line before, and with them its order.
    LayerRef order[9] = {{Kind::text, 0},      {Kind::sprite, 0},    {Kind::playfield, 0},
                         {Kind::sprite, 3},    {Kind::playfield, 3}, {Kind::sprite, 2},
                         {Kind::playfield, 2}, {Kind::sprite, 1},    {Kind::playfield, 1}};
    unsigned prio[9];
    std::uint64_t key = 0;
    for (int i = 0; i < 9; ++i) {
        const LayerRef r = order[i];
        prio[i] = r.kind == Kind::text     ? st.text_layer.priority
                  : r.kind == Kind::sprite ? st.sprite_groups[r.index].priority
                                           : st.pf_layers[r.index].priority;
        key = key << 4 | (prio[i] & 0xF);
    }
    if (key == sorted_key) {
        std::memcpy(order, sorted_layers, sizeof order);
    } else {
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
        sorted_key = key;
        std::memcpy(sorted_layers, order, sizeof order);
    }

    const std::uint8_t* alpha = st.alpha_weights;
    bool mosaic_ready = false, started = false, merged = false, sprite_chunks_ready = false;
    std::uint32_t sprite_chunks[4];
    Span spans[SPAN_MAX], draw[SPAN_MAX + CHUNKS / 2];
    // Chunks settled for layers below `recent_priority`, and those settled
    // for every layer still to come.
    std::uint32_t recent = 0, closed = 0;
    unsigned recent_priority = 0;
    const bool avx2 = have_avx2();
    for (const LayerRef r : order) {
        unsigned control, mosaic, priority, mode;
        if (r.kind == Kind::text) {
            const LayerRecord& t = st.text_layer;
            control = t.control;
            mosaic = t.mosaic;
            priority = t.priority;
            mode = t.blend_mode;
            if (!(control & LAYER_ENABLE) || t.blend_mode == 3) continue;
            if (!st.pivot_mode) {
                const unsigned v = ((unsigned(e) + text_sy) & 0x1FF) ^ (flip ? 511 : 0);
                if (!text_row_used[v >> 3]) continue;
            }
        } else if (r.kind == Kind::sprite) {
            const LayerRecord& g = st.sprite_groups[r.index];
            control = g.control;
            mosaic = g.mosaic;
            priority = g.priority;
            mode = g.blend_mode;
            if (!(control & LAYER_ENABLE) || g.blend_mode == 0) continue;
        } else {
            const PlayfieldRecord& pf = st.pf_layers[r.index];
            control = pf.control;
            mosaic = pf.mosaic;
            priority = pf.priority;
            mode = pf.blend_mode;
            if (!(control & LAYER_ENABLE) || pf.blend_mode == 3 || !tile_gfx || tile_count <= 0) continue;
            if (!tile_row_used[tilemap_index(r.index, pf)][source_row(pf, flip) >> 4]) continue;
        }
        // Chunks the layers in front have settled are left alone; the layers
        // come in falling priority, so once none is open the line is done.
        if (priority < recent_priority) {
            closed |= recent;
            recent = 0;
        }
        const std::uint32_t open = ALL_CHUNKS & ~closed;
        if (!open) break;
        // A sprite group matters only in the chunks holding its pixels (with
        // mosaic, samples come from further left).
        std::uint32_t layer_open = open;
        if (r.kind == Kind::sprite && !mosaic) {
            if (!sprite_chunks_ready)
                sprite_group_chunks(sprite_engine.sprite_framebuffer[e] + LEFT, open, sprite_chunks);
            sprite_chunks_ready = true;
            layer_open &= sprite_chunks[r.index];
            if (!layer_open) continue;
        }
        int n = layer_spans(control, spans);
        if (n == 0) continue;
        n = open_spans(layer_open, spans, n, draw);
        if (n == 0) continue;
        if (mosaic && !mosaic_ready) {
            update_mosaic(st.mosaic_size ? st.mosaic_size : 16);
            mosaic_ready = true;
        }
        // The merge reads only open chunks. Layers draw their spans alone, so
        // those chunks are cleared first; mosaic draws whole open chunks, and
        // is cleared outside its spans afterwards.
        std::uint16_t* dst = layer_line;
        if (!mosaic)
            for (std::uint32_t bits = layer_open; bits; bits &= bits - 1) {
                const lanes_t zero = lanes_t{};
                std::memcpy(dst + __builtin_ctz(bits) * LANES, &zero, sizeof zero);
            }
        switch (r.kind) {
        case Kind::text: draw_text(e, flip, draw, n, layer_open, text_sx, text_sy, dst); break;
        case Kind::sprite: draw_sprite_group(r.index, e, draw, n, layer_open, dst); break;
        case Kind::playfield: draw_playfield(r.index, flip, draw, n, layer_open, dst); break;
        }
        if (mosaic) clear_gaps(dst, draw, n);
        MergeLayer& m = merging;
        const bool opaque = mode == 0 || mode == 3;
        m.priority = std::int16_t(priority);
        m.mode = std::int16_t(mode);
        m.front_mode = priority > 0 ? 0xFF : 0x7FFF;
        m.opaque = opaque ? -1 : 0;
        // Only playfields carry a blend select per pixel.
        const bool per_pixel = r.kind == Kind::playfield;
        const unsigned fixed = r.kind == Kind::text     ? st.text_blend_select & 1u
                               : r.kind == Kind::sprite ? st.sprite_groups[r.index].blend_select & 1u
                                                        : 0;
        for (unsigned l = 0; l < 2; ++l) {
            const unsigned sel = per_pixel ? l : fixed;
            const std::int16_t a = alpha[sel], b = alpha[sel + 2], front2 = mode == 2 ? a : b;
            m.weight_a[l] = a;
            m.weight_b[l] = b;
            m.weight_front2[l] = front2;
            m.weight_front[l] = static_cast<std::int16_t>(opaque ? a + b : front2);
        }
        if (!started) start_merge(st.background_index);
        started = true;
        recent |= (avx2 ? merge_chunks_avx2 : merge_chunks_plain)(layer_open, merged);
        recent_priority = priority;
    }

    if (!merged) {
        // The backdrop alone, at full weight.
        fill_line(out, palette_cache[st.background_index & COLOUR_INDEX]);
        return;
    }
    (avx2 ? blend_line_avx2 : blend_line_plain)(out);
}

}  // namespace

void video_init() {}

int linefx_section_enabled(int group, int index, int line) {
    group &= 7;
    index &= 3;
    line &= 0xFF;
    return section_word(group, index, line_word(unsigned(group * 0x100 + line)), line);
}

std::int32_t video_render(std::uint32_t* picture) {
    build_palette();
    build_row_flags();
    char_pens_ready = false;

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

    // A line starts from what the line before it latched.
    st.line = 0;
    latch_line(st, flip ? 255 : 0);
    LayerState next;
    for (int e = 0; e < 256; ++e) {
        const bool last = e == 255;
        if (!last) {
            next = st;
            if (e != 0)
                for (PlayfieldRecord& pf : next.pf_layers) pf.y_accumulator += pf.y_step;
            next.line = e + 1;
            latch_line(next, flip ? 254 - e : e + 1);
        }
        if (e >= VISIBLE_TOP) compose_line(e, flip, text_sx, text_sy, picture + (e - VISIBLE_TOP) * PICTURE_WIDTH);
        if (!last) st = next;
    }

    sprite_draw_list();
    sprite_build_list();
    return sprite_engine.sprite_count;
}

void video_regs_state(StateStream& s) {
    s.words(video_regs_a, "register A");
    s.words(video_regs_b, "register B");
}
