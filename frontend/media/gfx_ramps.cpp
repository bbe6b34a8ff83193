// lv::Gfx's ramps: gradients and colour ramps as cached textures, on a software renderer
// written on the CPU as the renderer's copies land; and the cached whole-window layer.
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontend/media/gfx.h"
#include "frontend/media/gfx_parts.h"
#include "frontend/media/soft_blend.h"
#include "host/hash.h"

namespace lv {

namespace {

// The limit is inclusive: 4096 x 4096 pixels at four bytes each come to exactly 64 MiB and still
// get a layer.
constexpr std::size_t layer_max_bytes = 64u << 20;  // 4K windows and a little more

// Samples at entry centres, so the ends stay a little short of a and b: from 0 to 255 with n = 2,
// t is 0.25 and 0.75 and the entries are 64 and 191. Each byte is mixed on its own, so the result
// keeps the byte order of a and b. n must not be negative.
std::vector<u32> linear_ramp(u32 a, u32 b, int n) {
    std::vector<u32> ramp(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = (i + 0.5) / n;
        u32 c = 0;
        for (int sh = 0; sh < 32; sh += 8) {
            const double ca = (a >> sh) & 0xFF, cb = (b >> sh) & 0xFF;
            // t lies between 0 and 1, so the rounded value stays within 0..255 and cannot spill
            // into the next byte.
            c |= u32(std::lround(ca + (cb - ca) * t)) << sh;
        }
        ramp[std::size_t(i)] = c;
    }
    return ramp;
}

// How the renderer lands a ramp's texels: an opaque copy stores them, a translucent one
// blends with the unscaled copy's arithmetic, or, stretched, with a fill's.
enum class Landing { store, copy, stretch };

// Opacity is asked first: once the texels are picked, storing them is the same whether or not the
// copy is stretched.
Landing landing(bool opaque, bool stretched) {
    return opaque ? Landing::store : stretched ? Landing::stretch : Landing::copy;
}

// `n` pixels of a row under texels of their own.
void land_texels(u32* row, const u32* texels, int n, Landing how) {
    switch (how) {
    case Landing::store: std::copy_n(texels, n, row); break;
    case Landing::copy:
        for (int i = 0; i < n; ++i) row[i] = soft::copy_blend(texels[i], row[i]);
        break;
    case Landing::stretch:
        for (int i = 0; i < n; ++i) row[i] = soft::blend(texels[i] | 0xFF000000u, row[i], texels[i] >> 24);
        break;
    }
}

// `n` pixels of a row under one texel.
void land_texel(u32* row, u32 texel, int n, Landing how) {
    // ramp_copies_match_renderer tries land_texels alone, so each span call here has to leave the
    // same pixels as the per-pixel blend of the same case there.
    switch (how) {
    case Landing::store: soft::store_span(row, n, texel); break;
    case Landing::copy: soft::copy_span(row, n, texel); break;
    case Landing::stretch: soft::fill_span(row, n, texel & 0xFFFFFFu, texel >> 24); break;
    }
}

}  // namespace

// Shows paint's picture from a window-sized texture and runs paint again only when the key or the
// window size changes. The key must therefore change with everything paint draws from. False means
// that paint has not run and nothing was copied, so the caller still has to draw.
bool Gfx::draw_layer(std::uint64_t key, const std::function<void()>& paint) {
    // Negative sizes become 0 before the cast, where they would turn into huge unsigned numbers;
    // the test below then turns 0 bytes away.
    const std::size_t bytes = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 4;
    if (!layers || !renderer || bytes == 0 || bytes > layer_max_bytes || !SDL_RenderTargetSupported(renderer))
        return false;
    SDL_Texture* prev = SDL_GetRenderTarget(renderer);
    // The code below goes back to the window by setting a null target, which is right only because
    // no other target was set here. It also turns away a draw_layer call made from inside paint.
    if (prev) return false;  // only the window gets a layer
    if (!layer_ || layer_w_ != width || layer_h_ != height) {
        if (layer_) SDL_DestroyTexture(layer_);
        layer_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
        layer_w_ = layer_ ? width : 0;
        layer_h_ = layer_ ? height : 0;
        // A new texture holds no picture yet, so it must be painted even if the key is the one
        // painted last.
        layer_valid_ = false;
        if (!layer_) return false;
    }
    if (!layer_valid_ || layer_key_ != key) {
        if (SDL_SetRenderTarget(renderer, layer_) != 0) {
            // The layer's picture, key and valid flag stay as they were: a later call with the old
            // key can still show it, and one with a new key tries to paint again.
            SDL_SetRenderTarget(renderer, nullptr);
            return false;
        }
        // Nothing clears the layer beforehand, so paint has to cover or clear all of it; pixels it
        // leaves alone keep what the texture held before.
        paint();
        SDL_SetRenderTarget(renderer, nullptr);
        layer_key_ = key;
        layer_valid_ = true;
        ++layer_paints_;
    }
    // The layer replaces the window's pixels instead of blending with them, whatever alpha paint
    // left in it.
    SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, layer_, nullptr, nullptr);
    return true;
}

// Tells whether a box's ramp gets a full-size texture. The limit of 8 MiB is 2,097,152 texels:
// 1920 x 1080 fits with 2,073,600, while 2560 x 1440 does not and gets a strip.
bool Gfx::ramp_texel_per_pixel(double w, double h) {
    const int tw = int(std::clamp(std::round(w), 1.0, 16384.0)), th = int(std::clamp(std::round(h), 1.0, 16384.0));
    return std::size_t(tw) * std::size_t(th) * 4 <= ramp_full_max;
}

// Chooses the texture's size for both the renderer's copy and soft_ramp, which must agree on it.
// Sizes are rounded here but truncated where the copy lands, so a box 12.9 high has 13 texture
// rows for 12 pixel rows. Beyond the limit the strip has one texel per ramp entry: 1440 entries
// down a large box make it 1 x 1440. Entries past 16384 are ignored.
Gfx::RampShape Gfx::ramp_shape(double w, double h, const std::vector<u32>& ramp, bool horizontal) {
    RampShape r;
    r.tw = int(std::clamp(std::round(w), 1.0, 16384.0));
    r.th = int(std::clamp(std::round(h), 1.0, 16384.0));
    r.n = int(std::min<std::size_t>(ramp.size(), 16384));
    if (!ramp_texel_per_pixel(w, h)) {
        r.tw = horizontal ? r.n : 1;
        r.th = horizontal ? 1 : r.n;
    }
    // Stops at the first translucent entry; r.opaque has to start out true, or no entry would be
    // looked at.
    for (int i = 0; i < r.n && r.opaque; ++i) r.opaque = (ramp[std::size_t(i)] >> 24) == 0xFF;
    return r;
}

void Gfx::fill_ramp(double x, double y, double w, double h, const std::vector<u32>& ramp, bool horizontal,
                    const GridLines& lines) {
    if (!(w > 0) || !(h > 0) || ramp.empty()) return;
    if (soft_ramp(x, y, w, h, ramp, ramp_shape(w, h, ramp, horizontal), horizontal, &lines)) return;
    // The plain overload asks soft_ramp again without the lines, so a ramp refused only because of
    // its lines can still be drawn on the CPU. Columns and then rows follow, the order soft_ramp
    // keeps too, so a row lies over a column where they cross.
    fill_ramp(x, y, w, h, ramp, horizontal);
    for (const double cx : lines.columns) fill_ramp(cx, y, 1, h, lines.column, false);
    for (const auto& [ry, colour] : lines.rows) fill_rect(x, ry, w, 1, colour);
}

void Gfx::fill_ramp(double x, double y, double w, double h, const std::vector<u32>& ramp, bool horizontal,
                    const std::vector<Quad>& quads) {
    if (w > 0 && h > 0 && !ramp.empty() &&
        soft_ramp(x, y, w, h, ramp, ramp_shape(w, h, ramp, horizontal), horizontal, nullptr, &quads))
        return;
    // With an empty box or ramp this call draws nothing, but the quads are still drawn.
    fill_ramp(x, y, w, h, ramp, horizontal);
    fill_quads(quads);
}

// Draws on the CPU if soft_ramp agrees, otherwise copies a cached texture. The cache knows nothing
// of the position, so equal ramps of equal shape share one texture wherever they are drawn.
void Gfx::fill_ramp(double x, double y, double w, double h, const std::vector<u32>& ramp, bool horizontal) {
    if (!(w > 0) || !(h > 0) || ramp.empty()) return;
    const RampShape shape = ramp_shape(w, h, ramp, horizontal);
    if (soft_ramp(x, y, w, h, ramp, shape, horizontal, nullptr)) return;
    const int tw = shape.tw, th = shape.th, n = shape.n;
    const bool opaque = shape.opaque;
    std::uint64_t hash = zkhost::FNV64_BASIS;
    for (int i = 0; i < n; ++i) hash = zkhost::fnv1a(hash, ramp[std::size_t(i)]);
    hash = zkhost::fnv1a(hash, std::uint64_t(n));
    // The direction belongs in the key: on a square box the same colours and size give two
    // different pictures.
    const auto key = std::make_tuple(hash, tw, th, horizontal);
    SDL_Texture* t = nullptr;
    if (SDL_Texture** cached = ramps_.find(key)) {
        t = *cached;
    } else {
        const std::size_t bytes = std::size_t(tw) * std::size_t(th) * 4;
        ramps_.make_room(bytes, ramp_budget);
        std::vector<u32> px(bytes / 4);
        const int along = horizontal ? tw : th;
        for (int yy = 0; yy < th; ++yy)
            for (int xx = 0; xx < tw; ++xx) {
                // Spreads n entries over the texture's length: 3 entries over 5 texels give 0, 0,
                // 1, 1, 2. The index stays below n because the position stays below along.
                // soft_ramp's texel uses the same formula, and the two must change together.
                const int i = int(std::int64_t(horizontal ? xx : yy) * n / along);
                px[std::size_t(yy) * tw + xx] = argb(ramp[std::size_t(i)]);
            }
        t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, tw, th);
        if (t) {
            SDL_UpdateTexture(t, nullptr, px.data(), tw * 4);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
        }
        // A failed texture is kept as null at no cost, so while the entry lasts the same ramp
        // returns early instead of trying again on each draw.
        ramps_.insert(key, t, t ? bytes : 0);
    }
    if (!t) return;
    // This choice has to match landing(), which stores opaque texels and blends the others.
    SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_FRect dst{float(x), float(y), float(w), float(h)};
    SDL_RenderCopyF(renderer, t, nullptr, &dst);
}

// Makes one ramp entry per rounded pixel along the gradient, at least one: a box 0.3 high gets a
// single entry halfway between the two colours.
void Gfx::draw_gradient(double x, double y, double w, double h, u32 first, u32 second, bool horizontal) {
    if (!(w > 0) || !(h > 0)) return;
    if (first == second) {
        fill_rect(x, y, w, h, first);
        return;
    }
    const double along = horizontal ? w : h;
    fill_ramp(x, y, w, h, linear_ramp(first, second, int(std::clamp(std::round(along), 1.0, 16384.0))), horizontal);
}

void Gfx::fill_gradient(double x, double y, double w, double h, u32 top, u32 bottom) {
    draw_gradient(x, y, w, h, top, bottom, false);
}

void Gfx::fill_gradient_h(double x, double y, double w, double h, u32 left, u32 right) {
    draw_gradient(x, y, w, h, left, right, true);
}

// On outputs with alpha and without: opaque and translucent, unstretched and stretched
// one or both ways, whole and cut by a clip rectangle.
bool soft::ramp_copies_match_renderer() {
    // The static runs the trial once, at the first call; later calls return the kept answer.
    static const bool same = [] {
        if (!soft::copy_matches_renderer()) return false;
        constexpr int w = 160, h = 100;
        struct Copy {
            int tw, th;
            SDL_FRect box;
        };
        // The boxes lie inside the output, as soft_ramp demands of stretched copies. The last
        // one's 40.3 x 30.9 truncates to 40 x 30, its texture's own size, so it is the unstretched
        // case.
        const Copy copies[] = {
            {160, 13, {0, 86.46f, 160, 12.9f}},    // a footer: one row short of its texture
            {97, 5, {3.7f, 2.2f, 150.6f, 7.9f}},   // stretched both ways
            {1, 90, {0, 0, 160, 90}},              // a strip across
            {120, 1, {20.5f, 10.2f, 120.8f, 80}},  // a strip down
            {40, 30, {10.5f, 20.2f, 40.3f, 30.9f}},
        };
        // The first two boxes miss this clip entirely and check that nothing lands; the other
        // three are cut by it. The last keeps columns 23 to 49 of its 10 to 49.
        const SDL_Rect cut{23, 17, 101, 61};
        bool ok = true;
        for (const std::uint32_t format :
             {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)}) {
            soft::Probe p(w, h, format);
            SDL_Renderer* r = p.renderer;
            ok = ok && r;
            // Without an alpha channel the top byte means nothing and is left out of the
            // comparison.
            const u32 keep = format == SDL_PIXELFORMAT_ARGB8888 ? 0xFFFFFFFFu : 0xFFFFFFu;
            std::vector<u32> texels, want(std::size_t(w) * h), row;
            for (const Copy& c : copies)
                for (const bool opaque : {true, false})
                    for (const bool clipped : {false, true}) {
                        if (!ok) break;
                        texels.resize(std::size_t(c.tw) * std::size_t(c.th));
                        // 37 shares no factor with 256, so a translucent texture of 256 texels or
                        // more holds every alpha, 0 and 255 included.
                        for (std::size_t i = 0; i < texels.size(); ++i)
                            texels[i] =
                                (opaque ? 0xFF000000u : u32(i * 37 % 256) << 24) | (u32(i) * 0x00A7C3E1u & 0xFFFFFFu);
                        SDL_Texture* t =
                            p.texture(c.tw, c.th, texels.data(), opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                        ok = t != nullptr;
                        for (int y = 0; ok && y < h; ++y)
                            for (int x = 0; x < w; ++x)
                                want[std::size_t(y) * w + std::size_t(x)] = p.row(y)[x] =
                                    u32(x * 29 + y * 71) * 0x01030507u;
                        ok = ok && SDL_RenderSetClipRect(r, clipped ? &cut : nullptr) == 0 &&
                             SDL_RenderCopyF(r, t, nullptr, &c.box) == 0;
                        // SDL may queue its drawing; the flush makes sure the pixels are written
                        // before they are compared.
                        SDL_RenderFlush(r);
                        SDL_RenderSetClipRect(r, nullptr);
                        const int x0 = int(c.box.x), y0 = int(c.box.y), wd = int(c.box.w), hd = int(c.box.h);
                        SDL_Rect src{}, dst{};
                        if (ok &&
                            copied_part(x0, y0, wd, hd, c.tw, c.th, clipped ? cut : SDL_Rect{0, 0, w, h}, src, dst)) {
                            const Landing how = landing(opaque, wd != c.tw || hd != c.th);
                            row.resize(std::size_t(dst.w));
                            for (int j = 0; j < dst.h; ++j) {
                                const int ty = src.y + soft::stretch_index(j, dst.h, src.h);
                                for (int i = 0; i < dst.w; ++i)
                                    row[std::size_t(i)] =
                                        texels[std::size_t(ty) * std::size_t(c.tw) +
                                               std::size_t(src.x + soft::stretch_index(i, dst.w, src.w))];
                                land_texels(&want[std::size_t(dst.y + j) * w + std::size_t(dst.x)], row.data(), dst.w,
                                            how);
                            }
                        }
                        for (int y = 0; ok && y < h; ++y)
                            for (int x = 0; ok && x < w; ++x)
                                ok = ((p.row(y)[x] ^ want[std::size_t(y) * w + std::size_t(x)]) & keep) == 0;
                    }
        }
        return ok;
    }();
    return same;
}

// A ramp drawn on the CPU as the renderer's copy of its texture lands, clipped as that
// copy is: onto a window without alpha the renderer converts every pixel of an opaque
// copy, and blends a wide translucent one at some 30 instructions a pixel.
bool Gfx::soft_ramp(double x, double y, double w, double h, const std::vector<u32>& ramp, const RampShape& shape,
                    bool horizontal, const GridLines* lines, const std::vector<Quad>* quads) {
    const int tw = shape.tw, th = shape.th, n = shape.n;
    const float fx = float(x), fy = float(y), fw = float(w), fh = float(h);
    // The tests are negated so that NaN is refused as well, and the limit keeps the conversions to
    // int within range.
    if (!(std::fabs(fx) < 1e6f) || !(std::fabs(fy) < 1e6f) || !(fw < 1e6f) || !(fh < 1e6f)) return false;
    // Truncated from float, not double, because the renderer gets floats: 99.99999999 becomes
    // 100.0f and so 100, where the double would give 99.
    const int x0 = int(fx), y0 = int(fy), wd = int(fw), hd = int(fh);
    soft::Output out;
    if (!cpu_blend || wd < 1 || hd < 1 || !cpu(soft::Draw::ramp, out)) return false;
    const SDL_Rect& clip = out.clip;
    const bool stretched = wd != tw || hd != th;
    // A stretched copy past the output's edges goes through a picture of its own.
    if (stretched && (x0 < 0 || y0 < 0 || x0 + wd > out.w || y0 + hd > out.h)) return false;
    if (clip.w <= 0 || clip.h <= 0) return true;
    SDL_Rect src{}, dst{};
    // Where the ramp lands nothing its lines may still land: they are drawn as they come.
    if (!copied_part(x0, y0, wd, hd, tw, th, clip, src, dst)) return !lines && !quads;
    // Reading back a narrow box costs more per pixel than the renderer's copy.
    if (dst.w < 64 || std::int64_t(dst.w) * dst.h < cpu_blend_min_pixels) return false;
    // The lines as their own draws would leave them: unscaled copies of a column's texture and
    // fills, cut by the same clip; each must land inside the ramp's part or not at all.
    line_columns_.clear();
    line_rows_.clear();
    const int column_n = lines ? int(std::min<std::size_t>(lines->column.size(), 16384)) : 0;
    bool column_opaque = true;
    if (lines && column_n > 0) {
        const RampShape column = ramp_shape(1, h, lines->column, false);
        // The column's texture must land unscaled. Its height is rounded and hd truncated, so h =
        // 12.4 passes with 12 and 12, while h = 12.9 is refused with 13 and 12.
        if (column.tw != 1 || column.th != hd) return false;
        column_opaque = column.opaque;
        for (const double cx : lines->columns) {
            if (!(std::fabs(float(cx)) < 1e6f)) return false;
            const SDL_Rect box{int(float(cx)), y0, 1, hd};
            SDL_Rect part{};
            if (!SDL_IntersectRect(&box, &clip, &part)) continue;
            if (part.x < dst.x || part.x >= dst.x + dst.w || part.y != dst.y || part.h != dst.h) return false;
            // Kept relative to the ramp's part, as paint's rows start at dst.x. Two lines on one
            // pixel are both kept and blend twice, as separate draws would.
            line_columns_.push_back(part.x - dst.x);
        }
    }
    if (lines)
        for (const auto& [ry, colour] : lines->rows) {
            if (!(std::fabs(float(ry)) < 1e6f)) return false;
            const SDL_Rect box{x0, int(float(ry)), wd, 1};
            SDL_Rect part{};
            if (!SDL_IntersectRect(&box, &clip, &part)) continue;
            if (part.y < dst.y || part.y >= dst.y + dst.h || part.x != dst.x || part.w != dst.w) return false;
            line_rows_.emplace_back(part.y - dst.y, argb(colour));
        }
    // The quads as fill_quads would blend them after the ramp: each must land inside the ramp's part.
    soft::QuadRows* over = nullptr;
    if (quads && !quads->empty()) {
        soft::Output tri;
        if (!cpu(soft::Draw::triangle, tri)) return false;
        const std::vector<std::array<SDL_Vertex, 4>> v = quad_vertices(*quads);
        over = &quad_rows();
        if (!over->set(v.data(), v.size(), clip)) return false;
        SDL_Rect box = over->box(), inside{};
        if (!SDL_RectEmpty(&box) && !(SDL_IntersectRect(&box, &dst, &inside) && SDL_RectEquals(&inside, &box)))
            return false;
        if (SDL_RectEmpty(&box)) over = nullptr;
    }
    const Landing how = landing(shape.opaque, stretched);
    // A vertical opaque ramp leaves each row one value, which the quads' runs blend once.
    const bool alike = !horizontal && how == Landing::store && !lines;
    auto texel = [&](int at, int along) { return argb(ramp[std::size_t(std::int64_t(at) * n / along)]); };
    if (horizontal) {
        // A horizontal ramp has the same texels in each row, so they are picked once here.
        texels_.resize(std::size_t(dst.w));
        for (int i = 0; i < dst.w; ++i)
            texels_[std::size_t(i)] = texel(src.x + soft::stretch_index(i, dst.w, src.w), tw);
    }
    ++cpu_ramps_;
    const bool ok = target_->paint(dst, [&](int j, u32* row) {
        if (horizontal)
            land_texels(row, texels_.data(), dst.w, how);
        else
            land_texel(row, texel(src.y + soft::stretch_index(j, dst.h, src.h), th), dst.w, how);
        if (!line_columns_.empty()) {
            // Counted from the top of the whole box, not of its clipped part: with y0 = 10 and
            // dst.y = 17 the first row is 7, and for 100 entries over 50 rows it takes entry 14.
            const int at = dst.y - y0 + j;
            const u32 t = argb(lines->column[std::size_t(std::int64_t(at) * column_n / hd)]);
            // Pixels of a row under a vertical ramp are mostly alike: one blend serves them.
            u32 under = row[line_columns_.front()], over = column_opaque ? t : soft::copy_blend(t, under);
            for (const int i : line_columns_) {
                // The blend is worked out again only when the pixel beneath differs from the last
                // one.
                if (row[i] != under) {
                    under = row[i];
                    over = column_opaque ? t : soft::copy_blend(t, under);
                }
                row[i] = over;
            }
        }
        // Rows come after the columns and the quads after both, since each blends over what is
        // already there.
        for (const auto& [at, c] : line_rows_)
            if (at == j) soft::fill_span(row, dst.w, c & 0xFFFFFFu, c >> 24);
        if (over) over->paint(dst.y + j, row, dst.x, alike);
    });
    if (ok && over) cpu_quads_ += quads->size();
    return ok;
}

}  // namespace lv
