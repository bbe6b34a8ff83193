/*
 * Composes a 320-column picture one raster line at a time, with a plain loop over layers and
 * pixels. For each line, latch() folds that line's line-RAM words into a State that lives for the
 * whole picture. The layers are then sorted by priority, and their pixels reduce to two palette
 * entries and two weights per column, which are mixed at the end of the line. Lines must run in
 * order from 0, because both the latched values and the Y accumulators carry over. The first 24
 * lines update this state but are not drawn.
 */
#include "reference_render.h"

#include "board/memory.h"
#include "board/video/video.h"

#include <algorithm>
#include <vector>

namespace {

// Reads big-endian, high byte first, whatever the host's byte order.
unsigned rd16(const std::uint8_t* m, unsigned at) { return unsigned(m[at]) << 8 | m[at + 1]; }
std::uint32_t rd32(const std::uint8_t* m, unsigned at) { return std::uint32_t(rd16(m, at)) << 16 | rd16(m, at + 2); }

struct Layer {
    unsigned control = 0, priority = 0, blend = 0, mosaic = 0, select = 0;
};
// Steps, scrolls and accumulators count 1/256 pixel, so an x_step of 0x100 samples one source
// column per raster column. The default 0x80 applies until a line enables a zoom section.
struct Playfield : Layer {
    unsigned y_offset = 0, bank = 0, palette_add = 0;
    int x_step = 0x80, y_step = 0, row_scroll = 0, x_base = 0, y_acc = 0, x_origin = 0;
};

// Holds values from line to line: a field changes only when a line enables its section. All alpha
// weights start at 0, so layers add nothing until a section sets them.
struct State {
    unsigned win[4][2] = {};
    unsigned alpha[4] = {};
    unsigned mosaic_size = 16, background = 0, pivot = 0, text_select = 0;
    Layer text, sprite[4];
    Playfield pf[4];
};

// Value of section b of group a on line g, or -1 when not enabled.
int section(int a, int b, int g) {
    static const unsigned base[8] = {0x4000, 0x5000, 0x6000, 0x7000, 0x8000, 0xA000, 0xC000, 0xE000};
    const unsigned w = rd16(line_ram, unsigned(a) * 0x200 + 2 * unsigned(g));
    unsigned at = base[a] + 0x200 * unsigned(b);
    // The upper copy, 0x800 further on, wins when both enable bits are set. With group 0, b = 2
    // and word 0x44, the section is 0x4C00; word 0x04 alone gives 0x4400.
    if (w & (0x10u << b))
        at += 0x800;
    else if (!(w & (1u << b)))
        return -1;
    return int(rd16(line_ram, at + 2 * unsigned(g)));
}

void latch(State& st, int g) {
    int v;
    // Each of these words also carries bit 8 of the edges of two windows: k = 2 serves windows 0
    // and 1, k = 3 windows 2 and 3. The masks keep the low bytes, which group 1 sets separately.
    for (int k = 2; k < 4; ++k)
        if ((v = section(0, k, g)) >= 0) {
            st.pf[k].y_offset = unsigned(v) & 0x1FF;
            st.pf[k].bank = (unsigned(v) >> 9) & 1;
            const int w = (k - 2) * 2;
            st.win[w][0] = (st.win[w][0] & 0xFF) | ((unsigned(v) >> 12) & 1) << 8;
            st.win[w][1] = (st.win[w][1] & 0xFF) | ((unsigned(v) >> 13) & 1) << 8;
            st.win[w + 1][0] = (st.win[w + 1][0] & 0xFF) | ((unsigned(v) >> 14) & 1) << 8;
            st.win[w + 1][1] = (st.win[w + 1][1] & 0xFF) | ((unsigned(v) >> 15) & 1) << 8;
        }
    for (int b = 0; b < 4; ++b)
        if ((v = section(1, b, g)) >= 0) {
            st.win[b][0] = (st.win[b][0] & 0x100) | (unsigned(v) & 0xFF);
            st.win[b][1] = (st.win[b][1] & 0x100) | (unsigned(v) >> 8);
        }
    // The Y steps of sections 1 and 3 are crossed: section 1 zooms playfield index 1 in X but
    // index 3 in Y.
    static const int y_of[4] = {0, 3, 2, 1};
    for (int b = 0; b < 4; ++b) {
        if ((v = section(4, b, g)) >= 0) {
            // High byte 0 gives 256 (no zoom) and 0x80 gives 128. A low byte of 0x80 gives a Y
            // step of 256, one source row per line.
            st.pf[b].x_step = 256 - (v >> 8);
            st.pf[y_of[b]].y_step = (v & 0xFF) * 2;
        }
        if ((v = section(5, b, g)) >= 0) st.pf[b].palette_add = (unsigned(v) * 16) & 0xFFFF;
        // The XOR turns the fraction f into 255 - f, so after the subtraction whole pixels add
        // while the fraction counts backwards. 0x0040 becomes 0x100 ^ 0xFF = 511, less 255 = 256:
        // one pixel. 0x0010 gives 191 - 255 = -64.
        if ((v = section(6, b, g)) >= 0) st.pf[b].row_scroll = ((v * 4) ^ 0xFF) - 255;
        if ((v = section(7, b, g)) >= 0) {
            st.pf[b].control = unsigned(v);
            st.pf[b].priority = unsigned(v) & 0xF;
            st.pf[b].blend = unsigned(v) >> 14;
        }
    }
    if ((v = section(2, 0, g)) >= 0) {
        for (int i = 0; i < 4; ++i) {
            st.sprite[i].blend = (unsigned(v) >> (2 * i)) & 3;
            st.sprite[i].control = (st.sprite[i].control & 0x3FFF) | st.sprite[i].blend << 14;
        }
        st.pivot = (v & 0xA000) != 0;
        st.text_select = (unsigned(v) >> 9) & 1;
    }
    // Nibbles 0 to 7 all give the full weight 8; 0xB gives 4 and 0xF gives 0.
    if ((v = section(2, 1, g)) >= 0)
        for (int i = 0; i < 4; ++i) st.alpha[i] = std::min(8u, 15 - ((unsigned(v) >> (4 * i)) & 0xF));
    if ((v = section(2, 2, g)) >= 0) {
        // The size stays within 1 to 16, so the modulo in the sampling code never divides by zero.
        st.mosaic_size = 16 - ((unsigned(v) >> 4) & 0xF);
        for (int k = 0; k < 4; ++k) st.pf[k].mosaic = (unsigned(v) >> k) & 1;
        for (int i = 0; i < 4; ++i) st.sprite[i].mosaic = (unsigned(v) >> 8) & 1;
        st.text.mosaic = (unsigned(v) >> 9) & 1;
    }
    if ((v = section(2, 3, g)) >= 0) st.background = unsigned(v);
    if ((v = section(3, 1, g)) >= 0) {
        st.text.control = unsigned(v);
        st.text.priority = unsigned(v) & 0xF;
        st.text.blend = unsigned(v) >> 14;
    }
    if ((v = section(3, 2, g)) >= 0)
        for (int i = 0; i < 4; ++i) {
            // A sprite group's control word is pieced together from three sections: blend in bits
            // 14-15, these ten bits in 4-13, priority in 0-3. Each mask preserves the other two
            // parts, which may have been latched on an earlier line. Bit 9 here lands on the
            // enable bit 0x2000.
            st.sprite[i].control = (st.sprite[i].control & 0xC00F) | (unsigned(v) & 0x3FF) << 4;
            st.sprite[i].select = (unsigned(v) >> (12 + i)) & 1;
        }
    if ((v = section(3, 3, g)) >= 0)
        for (int i = 0; i < 4; ++i) {
            st.sprite[i].priority = (unsigned(v) >> (4 * i)) & 0xF;
            st.sprite[i].control = (st.sprite[i].control & 0xFFF0) | st.sprite[i].priority;
        }
    // Recomputed on every line because either the scroll or the step may have changed. The last
    // term is zero at step 256 and -1280 at step 128.
    for (Playfield& p : st.pf) p.x_origin = p.row_scroll + p.x_base + 10 * (p.x_step - 256);
}

// Columns [46, 366) that the layer's windows leave, as a flag per column.
std::vector<bool> visible(const State& st, unsigned control) {
    std::vector<bool> on(432, false);
    for (int x = 46; x < 366; ++x) on[std::size_t(x)] = true;
    unsigned en = (control >> 8) & 0xF, inv = (control >> 4) & 0xF;
    // A window in `in` keeps only its inside, one in `out` only its outside; bit 12 of the control
    // word exchanges the two sets.
    unsigned in = en & inv, out = en & ~inv;
    if (control & 0x1000) std::swap(in, out);
    for (int i = 0; i < 4; ++i) {
        // The cast turns the wrapped 0 - 1 into -1. Edges 101 and 202 give columns [100, 200).
        const int l = std::int16_t(st.win[i][0] - 1), r = std::int16_t(st.win[i][1] - 2);
        for (int x = 46; x < 366; ++x) {
            const bool inside = l <= x && x < r;
            if ((in >> i) & 1) {
                // A reversed window (l > r) hides the whole layer when its inside is wanted, and
                // has no effect when its outside is.
                if (!(l <= r) || !inside) on[std::size_t(x)] = false;
            } else if (((out >> i) & 1) && l <= r && inside) {
                on[std::size_t(x)] = false;
            }
        }
    }
    return on;
}

}  // namespace

void reference_compose(const std::uint16_t (*fb)[432], bool flip, std::uint32_t* picture) {
    std::uint32_t palette[8192];
    for (unsigned i = 0; i < 8192; ++i) palette[i] = rd32(palette_ram, i * 4) & 0xFFFFFF;
    // Marks map rows holding at least one non-zero code. Other rows are skipped even if tile or
    // character 0 has visible pixels; attributes alone do not mark a row.
    bool tile_used[8][32] = {}, text_used[64] = {};
    for (unsigned b = 0; b < 8; ++b)
        for (unsigned r = 0; r < 32; ++r)
            for (unsigned c = 0; c < 32; ++c)
                if (rd16(playfield_ram, b * 4096 + (r * 32 + c) * 4 + 2)) tile_used[b][r] = true;
    for (unsigned r = 0; r < 64; ++r)
        for (unsigned c = 0; c < 64; ++c)
            if (text_ram[(r * 64 + c) * 2 + 1]) text_used[r] = true;

    State st;
    for (int k = 0; k < 4; ++k) {
        const int x = std::int16_t(video_regs_a[k] + 0x0A00 - 0x0100 * k);
        st.pf[k].x_base = ((x * 4) ^ 0xFC) - 0x2E00;
        // A register of 0 gives 256, so sampling starts at source row 1.
        st.pf[k].y_acc = 2 * (std::int16_t(video_regs_a[4 + k]) + 0x80);
    }
    const unsigned tsx = std::uint16_t(flip ? video_regs_b[4] - 12 : -5 - video_regs_b[4]);
    const unsigned tsy = std::uint16_t(flip ? video_regs_b[5] : -video_regs_b[5]);

    for (int e = 0; e < 256; ++e) {
        // Flip reverses only which line-RAM line is read; `e` still selects the framebuffer row
        // and the output row.
        latch(st, flip ? 255 - e : e);
        if (e >= 24) {
            unsigned c1[432], c2[432], w1[432], w2[432], pr[432], pr1[432], md[432];
            for (int x = 0; x < 432; ++x) {
                c1[x] = st.background;
                w1[x] = 8;
                c2[x] = w2[x] = pr[x] = pr1[x] = 0;
                // 0xFF equals no blend mode, so the first layer is never blocked by the mode test
                // below.
                md[x] = 0xFF;
            }
            // 0 text, 1-4 sprite groups 0-3, 5-8 playfields 1-4.
            int order[9] = {0, 1, 5, 4, 8, 3, 7, 2, 6};
            auto prio = [&](int id) {
                return id == 0 ? st.text.priority : id <= 4 ? st.sprite[id - 1].priority : st.pf[id - 5].priority;
            };
            // Must be stable: equal priorities keep the sequence of the array above, so text comes
            // before everything else at its level.
            std::stable_sort(order, order + 9, [&](int a, int b) { return prio(a) > prio(b); });
            for (int id : order) {
                const Layer& L = id == 0   ? st.text
                                 : id <= 4 ? static_cast<const Layer&>(st.sprite[id - 1])
                                           : st.pf[id - 5];
                if (!(L.control & 0x2000)) continue;
                // Sprite groups are off in mode 0, the other layers in mode 3. A sprite group's
                // mode 3 takes the same opaque path as mode 0 elsewhere.
                if (id <= 4 && id >= 1 ? L.blend == 0 : L.blend == 3) continue;
                if (id >= 5) {
                    const Playfield& p = st.pf[id - 5];
                    const unsigned y = unsigned((p.y_acc >> 8) + int(p.y_offset)) & 0x1FF;
                    if (!tile_used[(id - 5) + 2 * p.bank][(flip ? 511 - y : y) >> 4]) continue;
                }
                // The pivot layer is exempt, since it draws without regard to character codes.
                if (id == 0 && !st.pivot) {
                    const unsigned v = (unsigned(e) + tsy) & 0x1FF;
                    if (!text_used[(flip ? 511 - v : v) >> 3]) continue;
                }
                const std::vector<bool> on = visible(st, L.control);
                for (int x = 46; x < 366; ++x) {
                    // Once a layer has claimed a pixel, later layers of the same blend mode cannot
                    // touch it.
                    if (!on[std::size_t(x)] || md[x] == L.blend) continue;
                    int s = x;
                    if (L.mosaic) {
                        // Blocks are counted from column 364, wrapping at 432. With size 16,
                        // column 59 gives t = 127, remainder 15, and samples 44; column 364 gives
                        // t = 0 and samples itself.
                        const int t = x + 68 > 431 ? x - 364 : x + 68;
                        s = x - t % int(st.mosaic_size);
                    }
                    unsigned n = 0, sel = 0, add = 0;
                    if (id >= 5) {
                        const Playfield& p = st.pf[id - 5];
                        unsigned y = unsigned((p.y_acc >> 8) + int(p.y_offset)) & 0x1FF;
                        if (flip) y = 511 - y;
                        unsigned u = unsigned((((s - 46) * p.x_step + p.x_origin) >> 8) + 46) & 0x1FF;
                        if (flip) u = 511 - u;
                        const unsigned at =
                            unsigned((id - 5) + 2 * int(p.bank)) * 4096 + ((y >> 4) * 32 + (u >> 4)) * 4;
                        const unsigned attr = rd16(playfield_ram, at), code = rd16(playfield_ram, at + 2);
                        const unsigned col = attr & 0x4000 ? 15 - (u & 15) : u & 15;
                        const unsigned row = attr & 0x8000 ? 15 - (y & 15) : y & 15;
                        // The two extra pen planes are masked by the colour's own low bits. For
                        // attr 0x805, colour 5 leaves plane bit 2 open, the mask is 0x2F, and pen
                        // 0x2F yields 5 * 16 + 47 = 0x7F.
                        const unsigned pen = tile_gfx[(code % unsigned(tile_count)) * 256 + row * 16 + col] &
                                             (((((attr >> 10) & 3) & ~(attr & 0x1FF)) << 4) | 0xF);
                        n = pen ? (attr & 0x1FF) * 16 + pen : 0;
                        sel = (attr >> 9) & 1;
                        add = p.palette_add;
                    } else if (id == 0 && !st.pivot) {
                        unsigned v = (unsigned(e) + tsy) & 0x1FF, u = (unsigned(s) + tsx) & 0x1FF;
                        if (flip) v = 511 - v, u = 511 - u;
                        const unsigned entry = rd16(text_ram, ((v >> 3) * 64 + (u >> 3)) * 2);
                        const unsigned col = entry & 0x100 ? 7 - (u & 7) : u & 7;
                        const unsigned row = entry & 0x8000 ? 7 - (v & 7) : v & 7;
                        const unsigned pen = (rd32(char_ram, ((entry & 0xFF) * 8 + row) * 4) >> (4 * col)) & 0xF;
                        n = pen ? ((entry >> 9) & 0x3F) * 16 + pen : 0;
                        sel = st.text_select;
                    } else if (id == 0) {
                        const unsigned v = (unsigned(e) + tsy) & 0xFF;
                        unsigned u = (unsigned(s) + tsx) & 0x1FF, cy, prow, bank;
                        if (!flip) {
                            cy = v >> 3, prow = v & 7, bank = ((video_regs_b[5] + (v & 0x3F8)) >> 8) & 1;
                        } else {
                            u = 511 - u;
                            cy = (255 - v) >> 3, prow = (255 - v) & 7;
                            bank = ((((255 - v) & ~7u) + video_regs_b[5] + 0x100) >> 8) & 1;
                        }
                        const unsigned cx = u >> 3;
                        const unsigned entry = rd16(text_ram, ((cy + 32 * bank) * 64 + cx) * 2);
                        const unsigned col = entry & 0x100 ? 7 - (u & 7) : u & 7;
                        const unsigned row = entry & 0x8000 ? 7 - prow : prow;
                        // Pivot cells are stored column by column, 32 to a column, so cell (6, 4)
                        // is number 196. The text entry supplies only palette and flips.
                        const unsigned pen =
                            (rd32(pivot_ram, (((cx * 32 + cy) * 8 + row) * 4) & 0xFFFF) >> (4 * col)) & 0xF;
                        n = pen ? ((entry >> 9) & 0x3F) * 16 + pen : 0;
                        sel = st.text_select;
                    } else {
                        n = fb[e][s];
                        // All groups share one framebuffer; bits 10-11 of an entry name its group,
                        // so each pass takes only its own pixels.
                        if (((n >> 10) & 3) != unsigned(id - 1)) continue;
                        sel = L.select;
                    }
                    const unsigned P = L.priority, K = L.blend;
                    // Priorities arrive in descending order, so this branch serves the frontmost
                    // layer that shows here. A skipped transparent or zero-weight pixel leaves
                    // `pr` alone and the next layer gets its chance.
                    if (pr[x] < P) {
                        if (n == 0) continue;
                        // Added after the transparency test, so an offset cannot make pen 0
                        // visible.
                        n = (n + add) & 0xFFFF;
                        if (K == 1 || K == 2) {
                            const unsigned w = st.alpha[K == 1 ? sel + 2 : sel];
                            if (w == 0) continue;
                            w2[x] = w;
                            c2[x] = n;
                        } else {
                            const unsigned A = st.alpha[sel], B = st.alpha[sel + 2];
                            if (A + B == 0) continue;
                            // An opaque pixel fills both colours, and raising `pr1` shuts out
                            // every layer of lower priority.
                            pr1[x] = P, w2[x] = B, w1[x] = A, c1[x] = n, c2[x] = n;
                        }
                        md[x] = K, pr[x] = P;
                    } else {
                        if (n == 0 || P < pr1[x]) continue;
                        n = (n + add) & 0xFFFF;
                        // A second layer at the same priority as colour 1 replaces it with entry 0
                        // rather than its own colour.
                        c1[x] = P == pr1[x] ? 0 : n;
                        pr1[x] = P;
                        // The back layer takes the weight the front one did not use. With weights
                        // 0 and 2 at 2 and 4, a mode 1 front 0xC00000 over 0x002000 gives 0x600000
                        // + 0x000800.
                        w1[x] = md[x] == 1 ? st.alpha[sel] : st.alpha[sel + 2];
                    }
                }
            }
            for (int x = 46; x < 366; ++x) {
                const std::uint32_t a = palette[c1[x] & 0x1FFF], b = palette[c2[x] & 0x1FFF];
                std::uint32_t px = 0;
                // Weights are eighths and may sum to 16, hence the clamp: 0xC0 at 8 + 8 is 384,
                // stored as 255.
                for (int sh = 0; sh < 24; sh += 8)
                    px |= std::min(255u, (((a >> sh) & 0xFF) * w1[x] + ((b >> sh) & 0xFF) * w2[x]) >> 3) << sh;
                picture[(e - 24) * 320 + (x - 46)] = px;
            }
        }
        if (e != 0)
            for (Playfield& p : st.pf) p.y_acc += p.y_step;
    }
}
