// lv::Gfx's cached lines: on a software renderer a line drawn again is one copy of a
// picture of its glyphs, or one tinted pass of the CPU over it.
#include <algorithm>
#include <climits>
#include <string>

#include "frontend/media/gfx.h"
#include "frontend/media/gfx_parts.h"
#include "frontend/media/soft_blend.h"
#include "frontend/media/stb_private.h"

namespace lv {

// A software renderer cuts a copy's float rectangle to whole pixels (each of x, y, w
// and h truncated) and blends each pixel from its texel alone; a texel of alpha 0 leaves
// the pixel as it was. So a line's copies can be replaced by copies of one picture of the
// texels they read, laid out by those whole rectangles, as long as no two glyphs put
// visible texels on one pixel (the later goes to a later layer) and each glyph's texels
// are those the renderer reads: the atlas's when unstretched, else its smooth stretch of
// the whole glyph, which it makes unless a clip edge cuts the glyph inside the surface.
bool Gfx::draw_text_run(const FontAtlas& a, int slot, SDL_Color c) {
    soft::Output out;  // the surface drawn on
    if (!text_runs || glyph_copies_.empty() || a.coverage.empty() || !cpu(soft::Draw::layout, out)) return false;
    const int sw = out.w, sh = out.h;
    const SDL_Rect& clip = out.clip;
    run_glyphs_.clear();
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const GlyphCopy& g : glyph_copies_) {
        const SDL_Rect d{int(g.dst.x), int(g.dst.y), int(g.dst.w), int(g.dst.h)};
        if (d.w <= 0 || d.h <= 0) continue;  // nothing drawn
        if (d.w != g.src.w || d.h != g.src.h) {
            // Only smooth stretches of at least two texels each way are made here.
            if (slot == 0 || g.src.w < 2 || g.src.h < 2) return false;
            const bool off_surface = d.x < 0 || d.y < 0 || d.x + d.w > sw || d.y + d.h > sh;
            const bool inside =
                d.x >= clip.x && d.y >= clip.y && d.x + d.w <= clip.x + clip.w && d.y + d.h <= clip.y + clip.h;
            if (!off_surface && !inside && SDL_HasIntersection(&d, &clip)) return false;
        }
        run_glyphs_.push_back(RunGlyph{g.src, d});
        x0 = std::min(x0, d.x);
        y0 = std::min(y0, d.y);
        x1 = std::max(x1, d.x + d.w);
        y1 = std::max(y1, d.y + d.h);
    }
    if (run_glyphs_.empty() || std::int64_t(x1) - x0 > 16384 || std::int64_t(y1) - y0 > 16384) return false;
    // The key: the atlas and every glyph's texels and whole rectangle within the line.
    run_key_.clear();
    auto put = [&](int v) {
        const std::int32_t u = v;
        run_key_.append(reinterpret_cast<const char*>(&u), sizeof u);
    };
    put(slot);
    put(a.px);
    for (const RunGlyph& g : run_glyphs_) {
        put(g.src.x | g.src.w << 16);
        put(g.src.y);
        put(g.src.h);
        put((g.dst.x - x0) | (g.dst.y - y0) << 16);
        put(g.dst.w | g.dst.h << 16);
    }
    TextRun* cached = text_cache_.find(run_key_);
    if (!cached) {
        // Built when drawn again: a moving line would build a picture every frame.
        const std::size_t hash = std::hash<std::string>{}(run_key_);
        if (!runs_seen_.find(hash)) {
            runs_seen_.make_room(1, 4096);
            runs_seen_.insert(hash, true, 1);
            return false;
        }
        const int w = x1 - x0, h = y1 - y0;
        if (!text_cache_.make_room(std::size_t(w) * std::size_t(h) * 4 + run_key_.size(), text_run_budget))
            return false;
        std::size_t kept = 0;  // texture memory
        TextRun run;
        int tw = 0, th = 0;
        if (compose_text_run(a, x0, y0, w, h, run, tw, th)) {
            const std::size_t n = std::size_t(tw) * std::size_t(th);
            const bool white = std::all_of(run_texels_.begin(), run_texels_.end(),
                                           [](u32 t) { return (t >> 24) == 0 || (t & 0xFFFFFFu) == 0xFFFFFFu; });
            const std::size_t bytes = n * 4 + (white ? n : 0);
            if (!text_cache_.make_room(bytes + run_key_.size(), text_run_budget)) return false;
            if (tw > 0) {
                run.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, tw, th);
                if (run.texture) {
                    SDL_UpdateTexture(run.texture, nullptr, run_texels_.data(), tw * 4);
                    SDL_SetTextureScaleMode(run.texture, SDL_ScaleModeNearest);
                    kept = bytes;
                    if (white) {
                        run.alpha.resize(n);
                        for (std::size_t i = 0; i < n; ++i) run.alpha[i] = std::uint8_t(run_texels_[i] >> 24);
                        run.width = tw;
                    }
                } else {
                    run.glyphs = true;
                }
            }
        } else {
            run.glyphs = true;
        }
        // The key is kept too.
        cached = &text_cache_.insert(run_key_, std::move(run), kept + run_key_.size());
    }
    const TextRun& run = *cached;
    if (run.glyphs) return false;
    ++text_runs_drawn_;
    if (!run.texture) return true;  // no visible texel
    if (blend_text_run(run, x0, y0, c)) return true;
    SDL_SetTextureColorMod(run.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(run.texture, c.a);
    SDL_SetTextureBlendMode(run.texture, SDL_BLENDMODE_BLEND);
    for (const RunPiece& l : run.pieces) {
        const SDL_Rect src{l.col, l.row, l.box.w, l.box.h};
        const SDL_FRect dst{float(x0 + l.box.x), float(y0 + l.box.y), float(l.box.w), float(l.box.h)};
        SDL_RenderCopyF(renderer, run.texture, &src, &dst);
    }
    return true;
}

// The pieces' copies blended on the CPU, clipped as the renderer clips an unscaled copy,
// in one pass over the rows they cover (in order, so later layers blend over earlier).
bool Gfx::blend_text_run(const TextRun& run, int x0, int y0, SDL_Color c) {
    soft::Output out;
    if (!cpu_text || run.alpha.empty() || !cpu(soft::Draw::tint, out)) return false;
    const SDL_Rect& clip = out.clip;
    SDL_Rect box{};
    for (const RunPiece& p : run.pieces) {
        const SDL_Rect d{x0 + p.box.x, y0 + p.box.y, p.box.w, p.box.h};
        SDL_Rect part{};
        if (SDL_IntersectRect(&d, &clip, &part)) SDL_UnionRect(&box, &part, &box);
    }
    if (box.w <= 0 || box.h <= 0) return true;  // nothing lands
    const u32 colour = u32(c.a) << 24 | u32(c.r) << 16 | u32(c.g) << 8 | c.b;
    const bool output_alpha = out.format == SDL_PIXELFORMAT_ARGB8888;
    const std::uint64_t key = std::uint64_t(colour) | std::uint64_t(output_alpha) << 32;
    std::shared_ptr<soft::Tint>* tint = tints_.find(key);
    if (!tint) {
        tints_.make_room(1, 64);  // fading text makes a colour a frame
        auto made = std::make_shared<soft::Tint>();
        soft::make_tint(*made, colour, output_alpha);
        tint = &tints_.insert(key, std::move(made), 1);
    }
    const soft::Tint& t = **tint;
    const bool done = target_->paint(box, [&](int j, u32* row) {
        const int y = box.y + j;
        for (const RunPiece& p : run.pieces) {
            const int top = y0 + p.box.y, left = x0 + p.box.x;
            if (y < top || y >= top + p.box.h) continue;
            const int from = std::max(left, box.x), to = std::min(left + p.box.w, box.x + box.w);
            if (from >= to) continue;
            const std::size_t at =
                std::size_t(p.row + y - top) * std::size_t(run.width) + std::size_t(p.col + from - left);
            soft::tint_span(row + (from - box.x), run.alpha.data() + at, to - from, t);
        }
    });
    text_runs_blended_ += done;
    return done;
}

// Composes the line's layers into run_texels_ (tw x th, empty when nothing is visible);
// false when the line can't be drawn so.
bool Gfx::compose_text_run(const FontAtlas& a, int ox, int oy, int w, int h, TextRun& run, int& tw, int& th) {
    constexpr int max_layers = 4;
    const int rows = int(a.coverage.size() / atlas_width);
    const std::size_t n = std::size_t(w) * std::size_t(h);
    std::vector<std::vector<u32>> layers;
    std::vector<SDL_Rect> boxes;
    std::vector<std::int8_t> top(n, -1);  // the last layer with a visible texel on each pixel
    std::vector<u32> texels, window;
    for (const RunGlyph& g : run_glyphs_) {
        if (g.src.x < 0 || g.src.y < 0 || g.src.x + g.src.w > atlas_width || g.src.y + g.src.h > rows) return false;
        const int dw = g.dst.w, dh = g.dst.h;
        texels.assign(std::size_t(dw) * dh, 0);
        if (dw == g.src.w && dh == g.src.h) {
            for (int j = 0; j < dh; ++j)
                for (int i = 0; i < dw; ++i)
                    texels[std::size_t(j) * dw + i] =
                        u32(a.coverage[std::size_t(g.src.y + j) * atlas_width + g.src.x + i]) << 24 | 0xFFFFFFu;
        } else {
            // The renderer's own stretch, of the atlas texels around the glyph.
            const int wx = std::max(0, g.src.x - 2), wy = std::max(0, g.src.y - 2);
            const int ww = std::min(atlas_width, g.src.x + g.src.w + 2) - wx;
            const int wh = std::min(rows, g.src.y + g.src.h + 2) - wy;
            window.resize(std::size_t(ww) * wh);
            for (int j = 0; j < wh; ++j)
                for (int i = 0; i < ww; ++i)
                    window[std::size_t(j) * ww + i] =
                        u32(a.coverage[std::size_t(wy + j) * atlas_width + wx + i]) << 24 | 0xFFFFFFu;
            SDL_Surface* from =
                SDL_CreateRGBSurfaceWithFormatFrom(window.data(), ww, wh, 32, ww * 4, SDL_PIXELFORMAT_ARGB8888);
            SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, dw, dh, 32, SDL_PIXELFORMAT_ARGB8888);
            SDL_Rect r{g.src.x - wx, g.src.y - wy, g.src.w, g.src.h};
            const bool ok = from && to && SDL_SoftStretchLinear(from, &r, to, nullptr) == 0;
            if (ok)
                for (int j = 0; j < dh; ++j) {
                    const auto* row = reinterpret_cast<const u32*>(static_cast<const std::uint8_t*>(to->pixels) +
                                                                   std::size_t(j) * to->pitch);
                    std::copy(row, row + dw, texels.begin() + std::ptrdiff_t(j) * dw);
                }
            SDL_FreeSurface(from);
            SDL_FreeSurface(to);
            if (!ok) return false;
        }
        const int gx = g.dst.x - ox, gy = g.dst.y - oy;
        int layer = -1;
        for (int j = 0; j < dh; ++j)
            for (int i = 0; i < dw; ++i)
                if (texels[std::size_t(j) * dw + i] >> 24)
                    layer = std::max(layer, top[std::size_t(gy + j) * w + gx + i] + 1);
        if (layer < 0) continue;  // nothing visible
        if (layer >= max_layers) return false;
        while (int(layers.size()) <= layer) {
            layers.emplace_back(n, 0);
            boxes.push_back(SDL_Rect{gx, gy, 0, 0});
        }
        SDL_Rect& box = boxes[std::size_t(layer)];
        for (int j = 0; j < dh; ++j)
            for (int i = 0; i < dw; ++i) {
                const u32 t = texels[std::size_t(j) * dw + i];
                if (!(t >> 24)) continue;
                const std::size_t p = std::size_t(gy + j) * w + gx + i;
                layers[std::size_t(layer)][p] = t;
                top[p] = std::int8_t(layer);
                if (box.w == 0) box = SDL_Rect{gx + i, gy + j, 1, 1};
                const int bx1 = std::max(box.x + box.w, gx + i + 1), by1 = std::max(box.y + box.h, gy + j + 1);
                box.x = std::min(box.x, gx + i);
                box.y = std::min(box.y, gy + j);
                box.w = bx1 - box.x;
                box.h = by1 - box.y;
            }
    }
    // Each layer cut into pieces between empty columns, each as tall as its ink: a copy
    // costs its every pixel, visible or not. Neighbours close enough stay one piece.
    constexpr int piece_cost = 96;                 // pixels a copy of its own must save
    std::vector<std::pair<int, SDL_Rect>> pieces;  // layer, box
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const SDL_Rect& b = boxes[l];
        const std::vector<u32>& layer = layers[l];
        int i = b.x;
        while (i < b.x + b.w) {
            int r0 = INT_MAX, r1 = INT_MIN, i1 = i;
            for (; i1 < b.x + b.w; ++i1) {
                int c0 = INT_MAX, c1 = INT_MIN;
                for (int j = b.y; j < b.y + b.h; ++j)
                    if (layer[std::size_t(j) * w + i1] >> 24) {
                        c0 = std::min(c0, j);
                        c1 = j + 1;
                    }
                if (c1 == INT_MIN) break;
                r0 = std::min(r0, c0);
                r1 = std::max(r1, c1);
            }
            if (r1 != INT_MIN) {
                const SDL_Rect piece{i, r0, i1 - i, r1 - r0};
                if (!pieces.empty() && pieces.back().first == int(l)) {
                    SDL_Rect& last = pieces.back().second;
                    const int y0 = std::min(last.y, piece.y), y1 = std::max(last.y + last.h, piece.y + piece.h);
                    const int merged = (piece.x + piece.w - last.x) * (y1 - y0);
                    if (merged - last.w * last.h - piece.w * piece.h < piece_cost) {
                        last = SDL_Rect{last.x, y0, piece.x + piece.w - last.x, y1 - y0};
                        i = i1;
                        continue;
                    }
                }
                pieces.emplace_back(int(l), piece);
            }
            i = i1 + 1;
        }
    }
    // The layers' boxes stacked in one texture, each piece where it lies in its layer.
    tw = th = 0;
    std::vector<int> shelf(layers.size());
    for (std::size_t l = 0; l < layers.size(); ++l) {
        shelf[l] = th;
        tw = std::max(tw, boxes[l].w);
        th += boxes[l].h;
    }
    std::vector<u32>& px = run_texels_;
    px.assign(std::size_t(tw) * th, 0);
    for (const auto& [l, b] : pieces) {
        const SDL_Rect& lb = boxes[std::size_t(l)];
        const RunPiece piece{b, b.x - lb.x, shelf[std::size_t(l)] + b.y - lb.y};
        for (int j = 0; j < b.h; ++j)
            std::copy_n(layers[std::size_t(l)].begin() + std::ptrdiff_t(b.y + j) * w + b.x, b.w,
                        px.begin() + std::ptrdiff_t(piece.row + j) * tw + piece.col);
        run.pieces.push_back(piece);
    }
    return true;
}

void Gfx::drop_text_runs() {
    text_cache_.clear();
    runs_seen_.clear();
}

}  // namespace lv
