// Sprite engine: walks the list in sprite RAM and draws it into the sprite
// framebuffer one frame later.
#include "board/byte_order.h"
#include "board/clones.h"
#include "board/memory.h"
#include "board/video/video.h"

#include <cstring>

#include "board/state_stream.h"

SpriteEngine sprite_engine;

namespace {

// The internal vector helpers' ABI does not matter (-Wpsabi).
#pragma GCC diagnostic ignored "-Wpsabi"
typedef std::uint8_t u8x16 __attribute__((vector_size(16)));
typedef std::int16_t i16x16 __attribute__((vector_size(32)));

// Writes 16 pens where the framebuffer is still empty and the lane is in
// `keep`; branch-free so ragged sprite edges cost nothing extra.
__attribute__((always_inline)) inline void put_pens(std::uint16_t* dst, u8x16 pens, unsigned mask, unsigned base,
                                                    const i16x16& keep) {
    pens &= std::uint8_t(mask);
    const i16x16 p = __builtin_convertvector(pens, i16x16);
    i16x16 old;
    std::memcpy(&old, dst, sizeof old);
    const i16x16 zero = i16x16{};
    const i16x16 out = ((p != zero) & (old == zero) & keep) ? p + std::int16_t(base) : old;
    std::memcpy(dst, &out, sizeof out);
}

// One unscaled row of 16 pixels; `keep` holds the visible columns.
__attribute__((always_inline)) inline void draw_row(std::uint16_t* dst, const std::uint8_t* src, bool flip,
                                                    unsigned mask, unsigned base, const i16x16& keep) {
    u8x16 pens;
    std::memcpy(&pens, src, sizeof pens);
    if (flip) pens = ZK_REVERSE16(pens);
    put_pens(dst, pens, mask, base, keep);
}

// A shrunk row: lane j takes source column order[j].
__attribute__((always_inline)) inline void draw_row_mapped(std::uint16_t* dst, const std::uint8_t* src,
                                                           const u8x16& order, unsigned mask, unsigned base,
                                                           const i16x16& keep) {
    u8x16 row;
    std::memcpy(&row, src, sizeof row);
    u8x16 pens = ZK_SHUFFLE_BYTES(row, order);
    put_pens(dst, pens, mask, base, keep);
}

// Columns [from, to) that may hold pixels in each band of framebuffer rows:
// the clear before a draw covers only those. Only the engine and snapshot
// loads write the framebuffer; until the first reset and after a load every
// column counts.
constexpr int BAND_ROWS = 8;
constexpr int BANDS = (RASTER_HEIGHT + BAND_ROWS - 1) / BAND_ROWS;
struct DrawnColumns {
    std::int16_t from[BANDS], to[BANDS];
};
constexpr DrawnColumns every_column() {
    DrawnColumns d{};
    for (int b = 0; b < BANDS; ++b) {
        d.from[b] = 0;
        d.to[b] = RASTER_WIDTH;
    }
    return d;
}
DrawnColumns drawn_columns = every_column();

void mark_all_drawn() { drawn_columns = every_column(); }

void mark_none_drawn() {
    for (int b = 0; b < BANDS; ++b) {
        drawn_columns.from[b] = RASTER_WIDTH;
        drawn_columns.to[b] = 0;
    }
}

// Columns [a, b) of rows [top, bottom] (inside the raster) may be written.
inline void mark_drawn(std::int64_t top, std::int64_t bottom, std::int64_t a, std::int64_t b) {
    for (std::int64_t band = top / BAND_ROWS; band <= bottom / BAND_ROWS; ++band) {
        if (a < drawn_columns.from[band]) drawn_columns.from[band] = std::int16_t(a);
        if (b > drawn_columns.to[band]) drawn_columns.to[band] = std::int16_t(b);
    }
}

void clear_drawn() {
    SpriteEngine& s = sprite_engine;
    for (int band = 0; band < BANDS; ++band) {
        const int a = drawn_columns.from[band], b = drawn_columns.to[band];
        if (a < b)
            for (int l = band * BAND_ROWS; l < (band + 1) * BAND_ROWS && l < RASTER_HEIGHT; ++l)
                std::memset(s.sprite_framebuffer[l] + a, 0, std::size_t(b - a) * 2);
    }
    mark_none_drawn();
}

ZK_CLONES("avx2", "default") void draw_records() {
    SpriteEngine& s = sprite_engine;
    const std::uint8_t* gfx = sprite_gfx;
    const std::int32_t tiles = sprite_tile_count;
    // A restored snapshot may hold any values: clamp the count and keep the
    // position arithmetic in 64 bits.
    int count = s.sprite_count;
    if (count > SPRITE_LIST_MAX) count = SPRITE_LIST_MAX;
    const unsigned mask = s.sprite_pen_mask;
    const bool flip = s.sprite_flip != 0;

    // Tile counts are normally a power of two; avoid the division then.
    const std::uint32_t tile_mask = (tiles & (tiles - 1)) == 0 ? std::uint32_t(tiles) - 1 : 0;
    const auto tile_of = [&](const SpriteRecord& r) {
        return gfx + std::size_t(tile_mask ? r.tile & tile_mask : r.tile % std::uint32_t(tiles)) * 256;
    };
    // The tiles scatter over megabytes: fetch a few records ahead.
    constexpr int ahead = 16;
    for (int i = count - 1; i >= 0 && i >= count - ahead; --i)
        for (int l = 0; l < 256; l += 64) __builtin_prefetch(tile_of(s.sprite_list[i]) + l);

    // Last record first: with draw-only-into-empty, later entries stay on top.
    for (int i = count - 1; i >= 0; --i) {
        const SpriteRecord& r = s.sprite_list[i];
        const std::uint8_t* tile = tile_of(r);
        if (i >= ahead) {
            const std::uint8_t* next = tile_of(s.sprite_list[i - ahead]);
            for (int l = 0; l < 256; l += 64) __builtin_prefetch(next + l);
        }
        const unsigned fx = r.flip_x ? 15 : 0, fy = r.flip_y ? 15 : 0;
        const unsigned base = 0x1000 + unsigned(r.colour) * 16;
        const std::int64_t xs = r.x_step, ys = r.y_step;
        const std::int64_t x0 = std::int64_t(r.x) + 0x80;

        // Unscaled sprites: whole rows, clipped to the visible columns by a
        // lane mask (the 16 columns then lie inside the raster row). Shrunk
        // ones cover at most 16 columns from the first: each column takes the
        // last source column landing on it, the same for every row.
        const std::int64_t c0 = x0 >> 8;
        const bool plain = xs == 256, shrunk = xs > 0 && xs < 256;
        if ((plain || shrunk) && (((x0 + 15 * xs) >> 8) < VISIBLE_LEFT || c0 >= VISIBLE_LEFT + PICTURE_WIDTH)) continue;
        i16x16 keep = i16x16{};
        u8x16 order = u8x16{};
        if (plain || shrunk) {
            const i16x16 lane = i16x16{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} + std::int16_t(c0);
            keep = (lane >= std::int16_t(VISIBLE_LEFT)) & (lane <= std::int16_t(VISIBLE_LEFT + PICTURE_WIDTH - 1));
        }
        if (shrunk) {
            i16x16 drawn = i16x16{};
            for (unsigned k = 0; k < 16; ++k) {
                const std::int64_t col = (x0 + std::int64_t(k) * xs) >> 8;
                if (col == ((x0 + std::int64_t(k + 1) * xs) >> 8)) continue;
                order[col - c0] = std::uint8_t(k ^ fx);
                drawn[col - c0] = -1;
            }
            keep &= drawn;
        }

        std::int64_t ypos = std::int64_t(r.y) + (flip ? 0 : 0xFF);
        {
            // Rows and columns move monotonically with the row and column
            // counts, so the first and last bound what can be written.
            const std::int64_t l0 = ypos >> 8, l15 = (ypos + 15 * ys) >> 8;
            const std::int64_t k0 = x0 >> 8, k15 = (x0 + 15 * xs) >> 8;
            std::int64_t top = l0 < l15 ? l0 : l15, bottom = l0 < l15 ? l15 : l0;
            std::int64_t left = k0 < k15 ? k0 : k15, right = k0 < k15 ? k15 : k0;
            if (top < VISIBLE_TOP) top = VISIBLE_TOP;
            if (bottom > VISIBLE_TOP + PICTURE_HEIGHT - 1) bottom = VISIBLE_TOP + PICTURE_HEIGHT - 1;
            if (plain || shrunk) {
                left = c0;
                right = c0 + 15;
            } else {
                if (left < VISIBLE_LEFT) left = VISIBLE_LEFT;
                if (right > VISIBLE_LEFT + PICTURE_WIDTH - 1) right = VISIBLE_LEFT + PICTURE_WIDTH - 1;
            }
            if (top > bottom || left > right) continue;
            mark_drawn(top, bottom, left, right + 1);
        }
        for (unsigned j = 0; j < 16; ++j) {
            const std::int64_t line = ypos >> 8;
            ypos += ys;
            if (line < VISIBLE_TOP || line > VISIBLE_TOP + PICTURE_HEIGHT - 1) continue;
            const std::uint8_t* src = tile + (j ^ fy) * 16;
            std::uint16_t* dst = s.sprite_framebuffer[line];
            if (plain) {
                draw_row(dst + c0, src, fx != 0, mask, base, keep);
                continue;
            }
            if (shrunk) {
                draw_row_mapped(dst + c0, src, order, mask, base, keep);
                continue;
            }
            std::int64_t xpos = x0;
            for (unsigned k = 0; k < 16; ++k) {
                const std::int64_t col = xpos >> 8;
                xpos += xs;
                // Zero-width columns keep only the last source column.
                if (col < VISIBLE_LEFT || col > VISIBLE_LEFT + PICTURE_WIDTH - 1 || col == (xpos >> 8)) continue;
                const unsigned pen = src[k ^ fx] & mask;
                if (pen && dst[col] == 0) dst[col] = std::uint16_t(base + pen);
            }
        }
    }
}

}  // namespace

void video_reset() {
    SpriteEngine& s = sprite_engine;
    std::memset(s.sprite_framebuffer, 0, sizeof s.sprite_framebuffer);
    mark_none_drawn();
    s.sprite_count = 0;
    s.sprite_no_erase = 0;
    s.sprite_bank = 0;
    s.sprite_flip = 0;
    s.sprite_extra_planes = 0;
    s.sprite_pen_mask = 0x0F;
}

namespace {

// The list walk takes two steps per entry; inline there.
inline void axis_step(SpriteAxis& axis, unsigned flags, unsigned value, bool continues, unsigned type, unsigned zoom) {
    value &= 0xFFF;
    std::int16_t v = std::int16_t(value & 0x800 ? value | 0xF000 : value);
    if (flags & 1) axis.global_scroll = v;
    if (flags & 2) axis.local_scroll = v;
    if (!(flags & 8)) {
        v = std::int16_t(v + axis.local_scroll);
        if (!(flags & 4)) v = std::int16_t(v + axis.global_scroll);
    }
    switch (type & 3) {
    case 0:
        if (!continues) {
            axis.block_base = std::int32_t(v) * 256;
            axis.step = 256 - std::int32_t(zoom & 0xFF);
        }
        axis.position = axis.block_base;
        break;
    case 2: axis.position = axis.block_base; break;
    case 3:
        axis.position += axis.step * 16;  // next tile of the block
        break;
    default: break;
    }
}

}  // namespace

void sprite_axis_step(SpriteAxis& axis, unsigned flags, unsigned value, bool continues, unsigned type, unsigned zoom) {
    axis_step(axis, flags, value, continues, type, zoom);
}

namespace {

// Words 0-6 of a list entry all zero (word 7 is not read).
inline bool entry_empty(const std::uint8_t* e) {
    std::uint64_t a, b;
    std::memcpy(&a, e, 8);
    std::memcpy(&b, e + 6, 8);
    return (a | b) == 0;
}

}  // namespace

void sprite_build_list() {
    SpriteEngine& s = sprite_engine;
    SpriteAxis ax{256, 0, 0, 0, 0};
    SpriteAxis ay = ax;
    unsigned j = 0;
    int visited = 0;
    int count = 0;
    bool continues = false;
    unsigned latched = 0;
    for (;;) {
        ++visited;
        const unsigned bank = (s.sprite_bank & 1) * 0x8000;
        const std::uint8_t* e = sprite_ram + bank + j * 16;
        const unsigned w0 = be16(e), w1 = be16(e + 2), w2 = be16(e + 4), w3 = be16(e + 6);
        const unsigned w4 = be16(e + 8), w5 = be16(e + 10), w6 = be16(e + 12);
        if (w3 & 0x8000) {
            s.sprite_flip = (w5 >> 13) & 1;
            s.sprite_extra_planes = (w5 >> 8) & 3;
            s.sprite_pen_mask = std::uint8_t(s.sprite_extra_planes * 16 + 15);
            s.sprite_bank = w5 & 1;
            s.sprite_no_erase = (w5 >> 1) & 1;
        }
        unsigned next = j + 1;
        if (w6 & 0x8000) {
            const unsigned n = w6 & 0x3FF;
            if (n == j) break;  // a jump to itself ends the list unplaced
            next = n;
        }
        // After an empty entry, further empty ones change nothing but the
        // count of entries visited.
        if (!(w0 | w1 | w2 | w3 | w4 | w5 | w6)) {
            while (next <= 1023 && visited < SPRITE_LIST_MAX && entry_empty(sprite_ram + bank + next * 16)) {
                ++visited;
                j = next++;
            }
        }

        if (!(w4 & 0x400)) latched = w4;
        axis_step(ax, w2 >> 12, w2, continues, w4 >> 14, w1 & 0xFF);
        axis_step(ay, w2 >> 12, w3, continues, (w4 >> 12) & 3, w1 >> 8);
        continues = (w4 & 0x800) != 0;

        const std::uint32_t tile = (w5 & 1) << 16 | w0;
        if (tile != 0) {
            const std::int32_t xs = ax.step, ys = ay.step;
            std::int32_t x = ax.position, y = ay.position;
            if (s.sprite_flip) {
                x = 0x20000 - xs * 16 - x;
                y = 0x10000 - ys * 16 - y;
            }
            if (x + 16 * xs > 0x2E00 && x <= 0x16D00 && y + 16 * ys > 0x1800 && y <= 0xFF00) {
                // count < visited <= 1024, so the list cannot overflow.
                SpriteRecord& r = s.sprite_list[count++];
                r.tile = tile;
                r.colour = std::uint8_t(latched);
                r.flip_x = std::uint8_t(((w4 >> 8) & 1) ^ s.sprite_flip);
                r.flip_y = std::uint8_t(((w4 >> 9) & 1) ^ s.sprite_flip);
                r.group = r.colour >> 6;
                r.x = x;
                r.y = y;
                r.x_step = xs;
                r.y_step = ys;
            }
        }
        if (next > 1023 || visited >= SPRITE_LIST_MAX) break;
        j = next;
    }
    s.sprite_count = count;
}

void sprite_draw_list() {
    SpriteEngine& s = sprite_engine;
    if (!s.sprite_no_erase) clear_drawn();
    if (!sprite_gfx || sprite_tile_count <= 0) return;
    draw_records();
}

void sprite_state(StateStream& s) {
    SpriteEngine& e = sprite_engine;
    // A restored framebuffer may hold pixels anywhere.
    if (s.loading) mark_all_drawn();
    s.number(e.sprite_count);
    // The list holds SPRITE_LIST_MAX records; this one check is not skipped
    // even for the backup, since the records below are read into the list.
    if (s.loading && !s.error && (e.sprite_count < 0 || e.sprite_count > SPRITE_LIST_MAX)) {
        s.error = true;
        return;
    }
    for (std::int32_t i = 0; i < e.sprite_count && !s.error; ++i) {
        SpriteRecord& r = e.sprite_list[i];
        s.number(r.tile);
        s.number(r.colour);
        s.number(r.flip_x);
        s.number(r.flip_y);
        s.number(r.group);
        s.number(r.x);
        s.number(r.y);
        s.number(r.x_step);
        s.number(r.y_step);
    }
    for (auto& row : e.sprite_framebuffer) s.words(row);
    // Flags, and the extra planes with the pen mask they imply.
    s.number(e.sprite_flip);
    s.check(e.sprite_flip <= 1);
    s.number(e.sprite_bank);
    s.check(e.sprite_bank <= 1);
    s.number(e.sprite_no_erase);
    s.check(e.sprite_no_erase <= 1);
    s.number(e.sprite_pen_mask);
    s.number(e.sprite_extra_planes);
    s.check(e.sprite_extra_planes <= 3 && e.sprite_pen_mask == e.sprite_extra_planes * 16 + 15);
}
