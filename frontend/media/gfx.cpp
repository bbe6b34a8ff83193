// lv::Gfx: primitives over the SDL renderer, glyph atlases and text.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontend/media/fonts.h"
#include "frontend/files.h"
#include "frontend/media/gfx.h"
#include "frontend/media/soft_blend.h"
#include "frontend/media/stb_private.h"
#include "host/hash.h"

namespace lv {

namespace {

constexpr int atlas_width = 1024;

SDL_Color sdl_colour(u32 c) {
    return SDL_Color{std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), std::uint8_t(c >> 24)};
}

int glyph_index(unsigned char c) { return (c >= 32 && c <= 126) ? c - 32 : '?' - 32; }

int font_slot(std::int32_t font) { return font == 0 ? 0 : 1; }

// Untextured geometry blends with the draw blend mode, which the CRT chain may have left additive.
void draw_triangles(SDL_Renderer* r, const SDL_Vertex* v, int nv, const int* idx, int ni) {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(r, nullptr, v, nv, idx, ni);
}

SDL_Vertex vertex(float x, float y, SDL_Color c) { return SDL_Vertex{{x, y}, c, {0, 0}}; }

}  // namespace

namespace {
constexpr std::size_t ramp_budget = 24u << 20;
constexpr std::size_t ramp_full_max = 8u << 20;     // larger boxes use a stretched strip
constexpr std::size_t layer_max_bytes = 64u << 20;  // 4K windows and a little more
// Below this a box's fill costs less than reading its pixels back.
constexpr std::int64_t cpu_blend_min_pixels = 4096;

// ARGB8888 like the usual targets, so opaque copies need no conversion.
u32 argb(u32 c) { return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF); }

std::vector<u32> linear_ramp(u32 a, u32 b, int n) {
    std::vector<u32> ramp(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = (i + 0.5) / n;
        u32 c = 0;
        for (int sh = 0; sh < 32; sh += 8) {
            const double ca = (a >> sh) & 0xFF, cb = (b >> sh) & 0xFF;
            c |= u32(std::lround(ca + (cb - ca) * t)) << sh;
        }
        ramp[std::size_t(i)] = c;
    }
    return ramp;
}
}  // namespace

std::int32_t text_px(double size) { return std::max(6, int(size + 0.5)); }

bool Gfx::init(SDL_Renderer* r, SDL_Surface* onto) {
    renderer = r;
    onto_ = onto;
    if (blend_canvas_) blend_canvas_->onto = onto;
    SDL_RendererInfo info{};
    software_ = r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    const std::pair<const unsigned char*, std::size_t> fonts[2] = {{zk_font_pixel_bin, zk_font_pixel_bin_size},
                                                                   {zk_font_sans_bin, zk_font_sans_bin_size}};
    for (int f = 0; f < 2; ++f) {
        font_data[f].assign(fonts[f].first, fonts[f].first + fonts[f].second);
        Metrics& m = metrics_[f];
        stbtt_fontinfo info;
        m.ok = stbtt_InitFont(&info, font_data[f].data(), 0) != 0;
        if (!m.ok) continue;
        int gap = 0;
        stbtt_GetFontVMetrics(&info, &m.ascent, &m.descent, &gap);
        if (m.ascent - m.descent <= 0) m.ok = false;
        for (int i = 0; i < 95; ++i) {
            int adv = 0, lsb = 0;
            stbtt_GetCodepointHMetrics(&info, 32 + i, &adv, &lsb);
            m.advance[i] = adv;
        }
    }
    return true;
}

void Gfx::release() {
    for (auto& [key, a] : atlases)
        if (a.texture) SDL_DestroyTexture(a.texture);
    atlases.clear();
    for (auto& [key, r] : ramps_)
        if (r.texture) SDL_DestroyTexture(r.texture);
    ramps_.clear();
    for (auto& [key, r] : masks_)
        if (r.texture) SDL_DestroyTexture(r.texture);
    masks_.clear();
    fans_.clear();
    drop_text_runs();
    if (layer_) SDL_DestroyTexture(layer_);
    layer_ = nullptr;
    if (blend_canvas_ && blend_canvas_->texture) SDL_DestroyTexture(blend_canvas_->texture);
    blend_canvas_.reset();
    layer_w_ = layer_h_ = 0;
    layer_valid_ = false;
}

void Gfx::drop_layer() {
    layer_valid_ = false;
    drop_text_runs();
}

bool Gfx::draw_layer(std::uint64_t key, const std::function<void()>& paint) {
    const std::size_t bytes = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 4;
    if (!layers || !renderer || bytes == 0 || bytes > layer_max_bytes || !SDL_RenderTargetSupported(renderer))
        return false;
    SDL_Texture* prev = SDL_GetRenderTarget(renderer);
    if (prev) return false;  // only the window gets a layer
    if (!layer_ || layer_w_ != width || layer_h_ != height) {
        if (layer_) SDL_DestroyTexture(layer_);
        layer_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
        layer_w_ = layer_ ? width : 0;
        layer_h_ = layer_ ? height : 0;
        layer_valid_ = false;
        if (!layer_) return false;
    }
    if (!layer_valid_ || layer_key_ != key) {
        if (SDL_SetRenderTarget(renderer, layer_) != 0) {
            SDL_SetRenderTarget(renderer, nullptr);
            return false;
        }
        paint();
        SDL_SetRenderTarget(renderer, nullptr);
        layer_key_ = key;
        layer_valid_ = true;
        ++layer_paints_;
    }
    SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, layer_, nullptr, nullptr);
    return true;
}

void Gfx::update_scale() {
    int w = 0, h = 0;
    if (renderer && SDL_GetRendererOutputSize(renderer, &w, &h) == 0) {
        width = w;
        height = h;
    }
    scale = std::max(0.5, std::min(width / 1100.0, height / 720.0));
    ++frame_;
}

void Gfx::fill_rect(double x, double y, double w, double h, u32 colour) {
    SDL_Color c = sdl_colour(colour);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
    SDL_FRect r{float(x), float(y), float(w), float(h)};
    SDL_RenderFillRectF(renderer, &r);
}

void Gfx::stroke_rect(double x, double y, double w, double h, u32 colour, double t) {
    fill_rect(x, y, w, t, colour);
    fill_rect(x, y + h - t, w, t, colour);
    fill_rect(x, y + t, t, h - 2 * t, colour);
    fill_rect(x + w - t, y + t, t, h - 2 * t, colour);
}

bool Gfx::ramp_texel_per_pixel(double w, double h) {
    const int tw = int(std::clamp(std::round(w), 1.0, 16384.0)), th = int(std::clamp(std::round(h), 1.0, 16384.0));
    return std::size_t(tw) * std::size_t(th) * 4 <= ramp_full_max;
}

Gfx::RampShape Gfx::ramp_shape(double w, double h, const std::vector<u32>& ramp, bool horizontal) {
    RampShape r;
    r.tw = int(std::clamp(std::round(w), 1.0, 16384.0));
    r.th = int(std::clamp(std::round(h), 1.0, 16384.0));
    r.n = int(std::min<std::size_t>(ramp.size(), 16384));
    if (!ramp_texel_per_pixel(w, h)) {
        r.tw = horizontal ? r.n : 1;
        r.th = horizontal ? 1 : r.n;
    }
    for (int i = 0; i < r.n && r.opaque; ++i) r.opaque = (ramp[std::size_t(i)] >> 24) == 0xFF;
    return r;
}

void Gfx::fill_ramp(double x, double y, double w, double h, const std::vector<u32>& ramp, bool horizontal,
                    const GridLines& lines) {
    if (!(w > 0) || !(h > 0) || ramp.empty()) return;
    if (soft_ramp(x, y, w, h, ramp, ramp_shape(w, h, ramp, horizontal), horizontal, &lines)) return;
    fill_ramp(x, y, w, h, ramp, horizontal);
    for (const double cx : lines.columns) fill_ramp(cx, y, 1, h, lines.column, false);
    for (const auto& [ry, colour] : lines.rows) fill_rect(x, ry, w, 1, colour);
}

void Gfx::fill_ramp(double x, double y, double w, double h, const std::vector<u32>& ramp, bool horizontal) {
    if (!(w > 0) || !(h > 0) || ramp.empty()) return;
    const RampShape shape = ramp_shape(w, h, ramp, horizontal);
    if (soft_ramp(x, y, w, h, ramp, shape, horizontal, nullptr)) return;
    const int tw = shape.tw, th = shape.th, n = shape.n;
    const bool opaque = shape.opaque;
    std::uint64_t hash = zkhost::FNV64_BASIS;
    for (int i = 0; i < n; ++i) hash = zkhost::fnv1a(hash, ramp[std::size_t(i)]);
    hash = zkhost::fnv1a(hash, std::uint64_t(n));
    const auto key = std::make_tuple(hash, tw, th, horizontal);
    SDL_Texture* t = nullptr;
    if (auto it = ramps_.find(key); it != ramps_.end()) {
        it->second.last_used = ++use_clock_;
        t = it->second.texture;
    } else {
        const std::size_t bytes = std::size_t(tw) * std::size_t(th) * 4;
        make_room(ramps_, bytes);
        std::vector<u32> px(bytes / 4);
        const int along = horizontal ? tw : th;
        for (int yy = 0; yy < th; ++yy)
            for (int xx = 0; xx < tw; ++xx) {
                const int i = int(std::int64_t(horizontal ? xx : yy) * n / along);
                px[std::size_t(yy) * tw + xx] = argb(ramp[std::size_t(i)]);
            }
        t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, tw, th);
        if (t) {
            SDL_UpdateTexture(t, nullptr, px.data(), tw * 4);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
        }
        ramps_[key] = RampTexture{t, t ? bytes : 0, ++use_clock_};
    }
    if (!t) return;
    SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_FRect dst{float(x), float(y), float(w), float(h)};
    SDL_RenderCopyF(renderer, t, nullptr, &dst);
}

soft::Canvas& Gfx::blend_canvas() {
    if (!blend_canvas_) {
        blend_canvas_ = std::make_shared<soft::Canvas>();
        blend_canvas_->onto = onto_;
    }
    return *blend_canvas_;
}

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

void Gfx::fill_quad(const SDL_FPoint (&p)[4], u32 colour) {
    const u32 c[4] = {colour, colour, colour, colour};
    fill_quad(p, c);
}

void Gfx::fill_quad(const SDL_FPoint (&p)[4], const u32 (&c)[4]) {
    SDL_Vertex v[4] = {vertex(p[0].x, p[0].y, sdl_colour(c[0])), vertex(p[1].x, p[1].y, sdl_colour(c[1])),
                       vertex(p[2].x, p[2].y, sdl_colour(c[2])), vertex(p[3].x, p[3].y, sdl_colour(c[3]))};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    draw_triangles(renderer, v, 4, idx, 6);
}

template <class Map>
void Gfx::make_room(Map& cache, std::size_t bytes) {
    std::size_t total = bytes;
    for (const auto& [k, r] : cache) total += r.bytes;
    while (total > ramp_budget && !cache.empty()) {
        auto oldest = cache.begin();
        for (auto i = cache.begin(); i != cache.end(); ++i)
            if (i->second.last_used < oldest->second.last_used) oldest = i;
        total -= oldest->second.bytes;
        if (oldest->second.texture) SDL_DestroyTexture(oldest->second.texture);
        cache.erase(oldest);
    }
}

SDL_Texture* Gfx::round_mask(int w, int h, double r, u32 colour) {
    const auto key = std::make_tuple(w, h, int(std::lround(r * 4)), colour);
    if (auto it = masks_.find(key); it != masks_.end()) {
        it->second.last_used = ++use_clock_;
        return it->second.texture;
    }
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
    make_room(masks_, bytes);
    // A pixel is covered when its centre lies inside: the straight parts, or within r of a corner's centre.
    std::vector<u32> px(bytes / 4);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const double cx = i + 0.5, cy = j + 0.5;
            const double dx = cx < r ? r - cx : cx > w - r ? cx - (w - r) : 0;
            const double dy = cy < r ? r - cy : cy > h - r ? cy - (h - r) : 0;
            px[std::size_t(j) * w + i] = (dx * dx + dy * dy <= r * r) ? argb(colour) : argb(colour) & 0xFFFFFFu;
        }
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (t) {
        SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    }
    masks_[key] = RampTexture{t, t ? bytes : 0, ++use_clock_};
    return t;
}

namespace {

// What a software renderer's copy of a w x h texture to the box at (x0, y0) of the
// truncated size wd x hd takes and where it lands, under the clip rectangle `clip`:
// the texture part `src` stretched to `dst`. Its own arithmetic: unscaled copies
// clip plainly, scaled ones clip in doubles and round both rectangles. False when
// nothing lands.
bool copied_part(int x0, int y0, int wd, int hd, int w, int h, const SDL_Rect& clip, SDL_Rect& src, SDL_Rect& dst) {
    const SDL_Rect box{x0, y0, wd, hd}, whole{0, 0, w, h};
    if (wd == w && hd == h) {
        if (!SDL_IntersectRect(&box, &clip, &dst)) return false;
        src = SDL_Rect{dst.x - x0, dst.y - y0, dst.w, dst.h};
        return true;
    }
    const double kw = double(wd) / w, kh = double(hd) / h;
    double dx0 = x0 - clip.x, dy0 = y0 - clip.y, dx1 = dx0 + wd, dy1 = dy0 + hd;
    double sx0 = 0, sy0 = 0, sx1 = w, sy1 = h;
    if (dx0 < 0) {
        sx0 -= dx0 / kw;
        dx0 = 0;
    }
    if (dx1 > clip.w) {
        sx1 -= (dx1 - clip.w) / kw;
        dx1 = clip.w;
    }
    if (dy0 < 0) {
        sy0 -= dy0 / kh;
        dy0 = 0;
    }
    if (dy1 > clip.h) {
        sy1 -= (dy1 - clip.h) / kh;
        dy1 = clip.h;
    }
    dx0 += clip.x;
    dx1 += clip.x;
    dy0 += clip.y;
    dy1 += clip.y;
    const SDL_Rect s{int(std::round(sx0)), int(std::round(sy0)), int(std::round(sx1 - sx0)),
                     int(std::round(sy1 - sy0))};
    const SDL_Rect d{int(std::round(dx0)), int(std::round(dy0)), int(std::round(dx1 - dx0)),
                     int(std::round(dy1 - dy0))};
    SDL_IntersectRect(&whole, &s, &src);
    SDL_IntersectRect(&clip, &d, &dst);
    return dst.w > 0 && dst.h > 0 && src.w > 0 && src.h > 0;
}

// How the renderer lands a ramp's texels: an opaque copy stores them, a translucent one
// blends with the unscaled copy's arithmetic, or, stretched, with a fill's.
enum class Landing { store, copy, stretch };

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
    switch (how) {
    case Landing::store: {
        // A window's width a row: the plain loop stores a pixel at a time.
        int i = 0;
#if defined(__SSE2__)
        const __m128i v = _mm_set1_epi32(int(texel));
        for (; i + 8 <= n; i += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i + 4), v);
        }
#endif
        std::fill(row + i, row + n, texel);
        break;
    }
    case Landing::copy: soft::copy_span(row, n, texel); break;
    case Landing::stretch: soft::fill_span(row, n, texel & 0xFFFFFFu, texel >> 24); break;
    }
}

// Whether this SDL's copies of a ramp texture land as Gfx::soft_ramp draws them, on outputs
// with and without alpha: opaque and translucent, unstretched and stretched one or both
// ways, whole and cut by a clip rectangle. Checked once; an SDL that samples or rounds
// otherwise keeps its own copies.
bool ramp_copies_match_renderer() {
    static const bool same = [] {
        if (!soft::copy_matches_renderer()) return false;
        constexpr int w = 160, h = 100;
        struct Copy {
            int tw, th;
            SDL_FRect box;
        };
        const Copy copies[] = {
            {160, 13, {0, 86.46f, 160, 12.9f}},    // a footer: one row short of its texture
            {97, 5, {3.7f, 2.2f, 150.6f, 7.9f}},   // stretched both ways
            {1, 90, {0, 0, 160, 90}},              // a strip across
            {120, 1, {20.5f, 10.2f, 120.8f, 80}},  // a strip down
            {40, 30, {10.5f, 20.2f, 40.3f, 30.9f}},
        };
        const SDL_Rect cut{23, 17, 101, 61};
        bool ok = true;
        for (const std::uint32_t format :
             {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)}) {
            soft::Probe p(w, h, format);
            SDL_Renderer* r = p.renderer;
            ok = ok && r;
            const u32 keep = format == SDL_PIXELFORMAT_ARGB8888 ? 0xFFFFFFFFu : 0xFFFFFFu;
            std::vector<u32> texels, want(std::size_t(w) * h), row;
            for (const Copy& c : copies)
                for (const bool opaque : {true, false})
                    for (const bool clipped : {false, true}) {
                        if (!ok) break;
                        texels.resize(std::size_t(c.tw) * std::size_t(c.th));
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

}  // namespace

// A ramp drawn on the CPU as the renderer's copy of its texture lands, clipped as that
// copy is: onto a window without alpha the renderer converts every pixel of an opaque
// copy, and blends a wide translucent one at some 30 instructions a pixel.
bool Gfx::soft_ramp(double x, double y, double w, double h, const std::vector<u32>& ramp, const RampShape& shape,
                    bool horizontal, const GridLines* lines) {
    const int tw = shape.tw, th = shape.th, n = shape.n;
    if (!software_ || !cpu_blend || SDL_GetRenderTarget(renderer)) return false;
    const float fx = float(x), fy = float(y), fw = float(w), fh = float(h);
    if (!(std::fabs(fx) < 1e6f) || !(std::fabs(fy) < 1e6f) || !(fw < 1e6f) || !(fh < 1e6f)) return false;
    const int x0 = int(fx), y0 = int(fy), wd = int(fw), hd = int(fh);
    if (wd < 1 || hd < 1 || !ramp_copies_match_renderer()) return false;
    int ow = 0, oh = 0;
    SDL_Rect clip{};
    if (!soft::plain_output(renderer, ow, oh, clip)) return false;
    const bool stretched = wd != tw || hd != th;
    // A stretched copy past the output's edges goes through a picture of its own.
    if (stretched && (x0 < 0 || y0 < 0 || x0 + wd > ow || y0 + hd > oh)) return false;
    if (clip.w <= 0 || clip.h <= 0) return true;
    SDL_Rect src{}, dst{};
    // Where the ramp lands nothing its lines may still land: they are drawn as they come.
    if (!copied_part(x0, y0, wd, hd, tw, th, clip, src, dst)) return !lines;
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
        if (column.tw != 1 || column.th != hd) return false;
        column_opaque = column.opaque;
        for (const double cx : lines->columns) {
            if (!(std::fabs(float(cx)) < 1e6f)) return false;
            const SDL_Rect box{int(float(cx)), y0, 1, hd};
            SDL_Rect part{};
            if (!SDL_IntersectRect(&box, &clip, &part)) continue;
            if (part.x < dst.x || part.x >= dst.x + dst.w || part.y != dst.y || part.h != dst.h) return false;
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
    const Landing how = landing(shape.opaque, stretched);
    auto texel = [&](int at, int along) { return argb(ramp[std::size_t(std::int64_t(at) * n / along)]); };
    if (horizontal) {
        texels_.resize(std::size_t(dst.w));
        for (int i = 0; i < dst.w; ++i)
            texels_[std::size_t(i)] = texel(src.x + soft::stretch_index(i, dst.w, src.w), tw);
    }
    ++cpu_ramps_;
    return soft::blend_rows(renderer, blend_canvas(), dst, [&](int j, u32* row) {
        if (horizontal)
            land_texels(row, texels_.data(), dst.w, how);
        else
            land_texel(row, texel(src.y + soft::stretch_index(j, dst.h, src.h), th), dst.w, how);
        if (!line_columns_.empty()) {
            const int at = dst.y - y0 + j;
            const u32 t = argb(lines->column[std::size_t(std::int64_t(at) * column_n / hd)]);
            // Pixels of a row under a vertical ramp are mostly alike: one blend serves them.
            u32 under = row[line_columns_.front()], over = column_opaque ? t : soft::copy_blend(t, under);
            for (const int i : line_columns_) {
                if (row[i] != under) {
                    under = row[i];
                    over = column_opaque ? t : soft::copy_blend(t, under);
                }
                row[i] = over;
            }
        }
        for (const auto& [at, c] : line_rows_)
            if (at == j) soft::fill_span(row, dst.w, c & 0xFFFFFFu, c >> 24);
    });
}

// A software renderer draws the cached mask at the truncated size although it is made at
// the rounded one. Stretched by that pixel, its nearest copy blends exactly as a fill does,
// and an opaque mask is a plain fill: runs of fills give those pictures at half the cost.
// Unstretched, it blends with the copy's own arithmetic, which only the CPU repeats. The
// runs follow the renderer's clipping of the copy, so a clip rectangle may cut the box.
bool Gfx::fill_round_runs(double x, double y, double w, double h, double r, u32 colour) {
    if (!software_ || SDL_GetRenderTarget(renderer)) return false;
    const float fx = float(x), fy = float(y);
    if (!(std::fabs(fx) < 1e6f) || !(std::fabs(fy) < 1e6f)) return false;
    const int x0 = int(fx), y0 = int(fy), wd = int(float(w)), hd = int(float(h));
    const int wm = int(std::lround(w)), hm = int(std::lround(h));
    const bool opaque = (colour >> 24) == 0xFF, stretched = wm != wd || hm != hd;
    if (wd < 1 || hd < 1) return false;
    if (!opaque && !stretched && !(cpu_blend && soft::copy_matches_renderer())) return false;
    int ow = 0, oh = 0;
    SDL_Rect clip{};
    if (!soft::plain_output(renderer, ow, oh, clip)) return false;
    // A stretched copy past the window's edges goes through a picture of its own.
    if (stretched && (x0 < 0 || y0 < 0 || x0 + wd > ow || y0 + hd > oh)) return false;
    if (clip.w <= 0 || clip.h <= 0) return true;
    SDL_Rect src{}, dst{};
    if (!copied_part(x0, y0, wd, hd, wm, hm, clip, src, dst) || (colour >> 24) == 0) return true;
    // The copy samples the mask as the renderer stretches; the coverage test is round_mask's.
    auto covered = [&](int i, int my) {
        const double cx = src.x + soft::stretch_index(i, dst.w, src.w) + 0.5, cy = my + 0.5;
        const double dx = cx < r ? r - cx : cx > wm - r ? cx - (wm - r) : 0;
        const double dy = cy < r ? r - cy : cy > hm - r ? cy - (hm - r) : 0;
        return dx * dx + dy * dy <= r * r;
    };
    runs_.clear();
    for (int j = 0; j < dst.h; ++j) {
        const int my = src.y + soft::stretch_index(j, dst.h, src.h);
        int a = 0, b = dst.w;  // a row's coverage is one run
        while (a < dst.w && !covered(a, my)) ++a;
        while (b > a && !covered(b - 1, my)) --b;
        if (a == b) continue;
        if (!runs_.empty()) {
            SDL_Rect& last = runs_.back();
            if (last.x == dst.x + a && last.w == b - a && last.y + last.h == dst.y + j) {
                ++last.h;
                continue;
            }
        }
        runs_.push_back(SDL_Rect{dst.x + a, dst.y + j, b - a, 1});
    }
    if (runs_.empty()) return true;
    // A translucent box is blended on the CPU: the renderer's fill spends some 30 instructions a pixel.
    if (!opaque && cpu_blend && (!stretched || std::int64_t(dst.w) * dst.h >= cpu_blend_min_pixels)) {
        std::size_t run = 0;
        const u32 rgb = argb(colour) & 0xFFFFFFu, a = colour >> 24;
        const bool done = soft::blend_rows(renderer, blend_canvas(), dst, [&](int j, u32* row) {
            while (run < runs_.size() && runs_[run].y + runs_[run].h <= dst.y + j) ++run;
            if (run == runs_.size() || runs_[run].y > dst.y + j) return;
            u32* at = row + (runs_[run].x - dst.x);
            if (stretched)
                soft::fill_span(at, runs_[run].w, rgb, a);
            else
                soft::copy_span(at, runs_[run].w, rgb | a << 24);
        });
        if (done) return true;
        if (!stretched) return false;
    }
    const SDL_Color c = sdl_colour(colour);
    SDL_SetRenderDrawBlendMode(renderer, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
    SDL_RenderFillRects(renderer, runs_.data(), int(runs_.size()));
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    return true;
}

void Gfx::fill_round_rect(double x, double y, double w, double h, double radius, u32 colour) {
    double r = std::min(std::min(w, h) * 0.5, radius);
    if (!(r >= 1)) {
        fill_rect(x, y, w, h, colour);
        return;
    }
    // Large boxes come from a cached mask: a software renderer fills triangles slowly.
    const double area = std::round(w) * std::round(h);
    if (area >= 4096 && area * 4 <= double(ramp_full_max)) {
        if (fill_round_runs(x, y, w, h, r, colour)) return;
        if (SDL_Texture* t = round_mask(int(std::lround(w)), int(std::lround(h)), r, colour)) {
            SDL_FRect dst{float(x), float(y), float(w), float(h)};
            SDL_RenderCopyF(renderer, t, nullptr, &dst);
            return;
        }
    }
    SDL_Color c = sdl_colour(colour);
    SDL_Vertex v[29];
    int idx[28 * 3];
    v[0] = vertex(float(x + w / 2), float(y + h / 2), c);
    const double cx[4] = {x + w - r, x + w - r, x + r, x + r};
    const double cy[4] = {y + r, y + h - r, y + h - r, y + r};
    int n = 1;
    for (int corner = 0; corner < 4; ++corner) {
        double a0 = -M_PI / 2 + corner * (M_PI / 2);  // up, right, down, left: clockwise on screen
        for (int k = 0; k <= 6; ++k) {
            double a = a0 + k * (M_PI / 2) / 6;
            v[n++] = vertex(float(cx[corner] + r * std::cos(a)), float(cy[corner] + r * std::sin(a)), c);
        }
    }
    int ni = 0;
    for (int k = 2; k < n; ++k) {
        idx[ni++] = 0;
        idx[ni++] = k - 1;
        idx[ni++] = k;
    }
    idx[ni++] = 0;
    idx[ni++] = n - 1;
    idx[ni++] = 1;
    if (blend_fan(FanKey{Fan::round_box, x, y, w, h, r, colour}, v, n, idx, ni)) return;
    draw_triangles(renderer, v, n, idx, ni);
}

void Gfx::fill_circle(double cx, double cy, double r, u32 colour) {
    SDL_Color c = sdl_colour(colour);
    SDL_Vertex v[22];
    int idx[60];
    v[0] = vertex(float(cx), float(cy), c);
    for (int k = 0; k <= 20; ++k) {
        double a = k * 2 * M_PI / 20;
        v[k + 1] = vertex(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)), c);
    }
    for (int k = 0; k < 20; ++k) {
        idx[3 * k] = 0;
        idx[3 * k + 1] = k + 1;
        idx[3 * k + 2] = k + 2;
    }
    if (blend_fan(FanKey{Fan::circle, cx, cy, r, 0, 0, colour}, v, 22, idx, 60)) return;
    draw_triangles(renderer, v, 22, idx, 60);
}

// A software renderer blends each triangle through a picture of its own, some
// 7000 instructions a triangle. Its triangles blend as its unscaled copies do,
// so a fan (a circle, a small rounded box) drawn where it was learnt is each
// row's run blended on the CPU. Learning draws the triangles once on a surface
// as large, over colours the fan changes everywhere it covers, and keeps the
// runs only when every covered pixel got that blend once and each row's cover
// is one run.
bool Gfx::blend_fan(const FanKey& key, const SDL_Vertex* v, int nv, const int* idx, int ni) {
    const u32 colour = std::get<6>(key);
    const u32 a = colour >> 24;
    if (!software_ || !cpu_blend || a < 2 || SDL_GetRenderTarget(renderer) || !soft::copy_matches_renderer())
        return false;
    float x0 = v[0].position.x, y0 = v[0].position.y, x1 = x0, y1 = y0;
    for (int i = 1; i < nv; ++i) {
        x0 = std::min(x0, v[i].position.x);
        y0 = std::min(y0, v[i].position.y);
        x1 = std::max(x1, v[i].position.x);
        y1 = std::max(y1, v[i].position.y);
    }
    if (!(x0 > -1e6f) || !(y0 > -1e6f) || !(x1 < 1e6f) || !(y1 < 1e6f)) return false;
    // The triangles' pixels lie within a pixel of their corners' box.
    const SDL_Rect box{int(std::floor(x0)) - 1, int(std::floor(y0)) - 1, int(std::ceil(x1)) - int(std::floor(x0)) + 3,
                       int(std::ceil(y1)) - int(std::floor(y0)) + 3};
    int ow = 0, oh = 0;
    SDL_Rect clip{}, inside{};
    if (!soft::plain_output(renderer, ow, oh, clip) || !SDL_IntersectRect(&box, &clip, &inside) ||
        !SDL_RectEquals(&inside, &box))
        return false;
    const u32 texel = argb(colour);
    auto it = fans_.find(key);
    if (it == fans_.end()) {
        // A fan per place and colour: a moving one leaves a few behind, the least recently used go.
        constexpr std::size_t kept = 128;
        if (fans_.size() >= kept) {
            auto oldest = fans_.begin();
            for (auto i = fans_.begin(); i != fans_.end(); ++i)
                if (i->second.last_used < oldest->second.last_used) oldest = i;
            fans_.erase(oldest);
        }
        FanRuns learnt;
        learnt.box = box;
        // Below: every channel far from the fan's, so that a blend changes it.
        u32 below = 0;
        for (int sh = 0; sh < 32; sh += 8) below |= (((texel >> sh) & 0xFF) < 128 ? 0xFFu : 0u) << sh;
        const u32 want = soft::copy_blend(texel, below);
        // Zeroed lazily, so that only the box's rows of a window-sized surface are ever touched.
        const int sw = box.x + box.w, sh = box.y + box.h;
        void* memory = std::calloc(std::size_t(sw) * std::size_t(sh), 4);
        SDL_Surface* surface =
            memory ? SDL_CreateRGBSurfaceWithFormatFrom(memory, sw, sh, 32, sw * 4, SDL_PIXELFORMAT_ARGB8888) : nullptr;
        SDL_Renderer* scratch = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        bool ok = scratch != nullptr;
        if (ok) {
            SDL_FillRect(surface, &box, below);
            ok = SDL_SetRenderDrawBlendMode(scratch, SDL_BLENDMODE_BLEND) == 0 &&
                 SDL_RenderGeometry(scratch, nullptr, v, nv, idx, ni) == 0;
            SDL_RenderFlush(scratch);
        }
        for (int j = 0; ok && j < box.h; ++j) {
            const auto* row = reinterpret_cast<const u32*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                           std::size_t(box.y + j) * std::size_t(surface->pitch)) +
                              box.x;
            int first = -1, count = 0;
            for (int i = 0; ok && i < box.w; ++i) {
                if (row[i] == below) continue;
                ok = row[i] == want && (first < 0 || first + count == i);
                if (first < 0) first = i;
                ++count;
            }
            learnt.rows.emplace_back(first, count);
        }
        if (scratch) SDL_DestroyRenderer(scratch);
        if (surface) SDL_FreeSurface(surface);
        std::free(memory);
        learnt.cpu = ok;
        it = fans_.emplace(key, std::move(learnt)).first;
    }
    FanRuns& c = it->second;
    c.last_used = ++use_clock_;
    if (!c.cpu || !SDL_RectEquals(&c.box, &box)) return false;
    const bool done = soft::blend_rows(renderer, blend_canvas(), box, [&](int j, u32* row) {
        const auto [first, count] = c.rows[std::size_t(j)];
        if (count > 0) soft::copy_span(row + first, count, texel);
    });
    fans_blended_ += done;
    return done;
}

void Gfx::draw_glow(double x, double y, double w, double h, u32 colour, double strength) {
    for (int n = 3; n >= 1; --n) {
        double g = 3 * n * scale;
        double a = 0.06 * strength * (4 - n) * 255;
        int alpha = a >= 255 ? 255 : a > 0 ? int(a) : 0;
        fill_round_rect(x - g, y - g, w + 2 * g, h + 2 * g, h / 2 + g, (colour & 0xFFFFFFu) | u32(alpha) << 24);
    }
}

FontAtlas& Gfx::font_atlas(std::int32_t font, std::int32_t size) {
    int f = font_slot(font);
    std::pair<std::int32_t, std::int32_t> key{f, std::max(6, size)};
    auto it = atlases.find(key);
    if (it != atlases.end()) {
        it->second.last_used = ++use_clock_;
        it->second.last_frame = frame_;
        return it->second;
    }
    FontAtlas a;
    a.px = key.second;
    a.last_used = ++use_clock_;
    a.last_frame = frame_;
    const Metrics& m = metrics_[f];
    if (m.ok && renderer) {
        const double px = a.px;
        int h = 1024;
        while (1024.0 * h < px * px * 140 && h < (1 << 16)) h *= 2;
        a.height = h;
        std::vector<unsigned char> bitmap(std::size_t(atlas_width) * h, 0);
        stbtt_pack_context spc;
        if (stbtt_PackBegin(&spc, bitmap.data(), atlas_width, h, 0, 1, nullptr)) {
            stbtt_PackSetOversampling(&spc, f == 0 ? 1 : 2, 1);
            stbtt_pack_range range{};
            range.font_size = float(a.px);
            range.first_unicode_codepoint_in_range = 32;
            range.num_chars = 95;
            range.chardata_for_range = reinterpret_cast<stbtt_packedchar*>(a.glyphs.data());
            stbtt_PackFontRanges(&spc, font_data[f].data(), 0, &range, 1);
            stbtt_PackEnd(&spc);
        }
        float sc = float(a.px) / float(m.ascent - m.descent);
        a.ascent = m.ascent * sc;
        // Only the rows that hold glyphs become texture memory.
        int rows = 1;
        for (const PackedGlyph& g : a.glyphs) rows = std::max(rows, int(g.y1) + 1);
        rows = std::min(rows, h);
        std::vector<u32> texels(std::size_t(atlas_width) * rows);
        for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = u32(bitmap[i]) << 24 | 0xFFFFFFu;
        a.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, atlas_width, rows);
        if (a.texture) {
            SDL_UpdateTexture(a.texture, nullptr, texels.data(), atlas_width * 4);
            SDL_SetTextureBlendMode(a.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(a.texture, f == 0 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
            a.bytes = std::size_t(atlas_width) * rows * 4;
            if (software_) a.coverage.assign(bitmap.begin(), bitmap.begin() + std::ptrdiff_t(atlas_width) * rows);
        }
    }
    atlases.emplace(key, std::move(a));
    evict_atlases(key);
    return atlases.at(key);
}

std::size_t Gfx::atlas_bytes() const {
    std::size_t total = 0;
    for (const auto& [key, a] : atlases) total += a.bytes;
    return total;
}

void Gfx::evict_atlases(std::pair<std::int32_t, std::int32_t> keep) {
    std::size_t total = atlas_bytes();
    while (total > atlas_budget && atlases.size() > 1) {
        auto victim = atlases.end();
        for (auto it = atlases.begin(); it != atlases.end(); ++it)
            if (it->first != keep && it->second.last_frame != frame_ &&
                (victim == atlases.end() || it->second.last_used < victim->second.last_used))
                victim = it;
        if (victim == atlases.end()) break;
        total -= victim->second.bytes;
        if (victim->second.texture) SDL_DestroyTexture(victim->second.texture);
        atlases.erase(victim);
    }
}

double Gfx::text_width(std::int32_t font, double size, const std::string& text, double spacing) {
    if (text.empty()) return 0;
    // Same arithmetic as the packer's advances, so no atlas is needed to measure.
    const Metrics& m = metrics_[font_slot(font)];
    double w = 0;
    if (m.ok) {
        float sc = float(text_px(size)) / float(m.ascent - m.descent);
        for (unsigned char c : text) w += double(sc * float(m.advance[glyph_index(c)]));
    }
    return w + spacing * double(text.size()) - spacing;
}

std::vector<std::string> Gfx::wrap_text(std::int32_t font, double size, const std::string& text, double max_width) {
    std::vector<std::string> lines;
    std::string line, word;
    auto end_word = [&] {
        if (word.empty()) return;
        std::string candidate = line.empty() ? word : line + " " + word;
        if (text_width(font, size, candidate, 0) > max_width && !line.empty()) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    };
    for (char c : text) {
        if (c == ' ') {
            end_word();
        } else if (c == '\n') {
            end_word();
            lines.push_back(line);
            line.clear();
        } else {
            word += c;
        }
    }
    end_word();
    if (!line.empty()) lines.push_back(line);
    return lines;
}

double Gfx::draw_text(std::int32_t font, double size, double x, double y, const std::string& text, u32 colour,
                      std::int32_t align, double spacing) {
    FontAtlas& a = font_atlas(font, text_px(size));
    double w = text_width(font, size, text, spacing);
    if (align == 1) x -= w / 2;
    if (align == 2) x -= w;
    if (text_log && !text.empty()) {
        DrawnText d{font, size, x, y, w, text, SDL_RenderIsClipEnabled(renderer) == SDL_TRUE, {}};
        if (d.clipped) SDL_RenderGetClipRect(renderer, &d.clip);
        d.colour = colour;
        text_log->push_back(std::move(d));
    }
    if (!a.texture || text.empty() || !ink) return w;
    bool pixel = font_slot(font) == 0;
    float px = float(x), py = float(y + a.ascent);
    if (pixel) {
        px = std::floor(px);
        py = std::floor(py);
    }
    const auto* glyphs = reinterpret_cast<const stbtt_packedchar*>(a.glyphs.data());
    glyph_copies_.clear();
    for (unsigned char ch : text) {
        stbtt_aligned_quad q;
        stbtt_GetPackedQuad(glyphs, atlas_width, a.height, glyph_index(ch), &px, &py, &q, pixel ? 1 : 0);
        SDL_Rect src{int(std::lround(q.s0 * atlas_width)), int(std::lround(q.t0 * a.height)),
                     int(std::lround((q.s1 - q.s0) * atlas_width)), int(std::lround((q.t1 - q.t0) * a.height))};
        SDL_FRect dst{q.x0, q.y0, q.x1 - q.x0, q.y1 - q.y0};
        if (src.w > 0 && src.h > 0) glyph_copies_.push_back(GlyphCopy{src, dst});
        px += float(spacing);
    }
    SDL_Color c = sdl_colour(colour);
    if (draw_text_run(a, font_slot(font), c)) return w;
    SDL_SetTextureColorMod(a.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(a.texture, c.a);
    SDL_SetTextureBlendMode(a.texture, SDL_BLENDMODE_BLEND);
    for (const GlyphCopy& g : glyph_copies_) SDL_RenderCopyF(renderer, a.texture, &g.src, &g.dst);
    return w;
}

// A software renderer cuts a copy's float rectangle to whole pixels (each of x, y, w
// and h truncated) and blends each pixel from its texel alone; a texel of alpha 0 leaves
// the pixel as it was. So a line's copies can be replaced by copies of one picture of the
// texels they read, laid out by those whole rectangles, as long as no two glyphs put
// visible texels on one pixel (the later goes to a later layer) and each glyph's texels
// are those the renderer reads: the atlas's when unstretched, else its smooth stretch of
// the whole glyph, which it makes unless a clip edge cuts the glyph inside the surface.
bool Gfx::draw_text_run(const FontAtlas& a, int slot, SDL_Color c) {
    if (!text_runs || !software_ || glyph_copies_.empty() || a.coverage.empty()) return false;
    float sx = 0, sy = 0;
    SDL_Rect view{};
    SDL_RenderGetScale(renderer, &sx, &sy);
    SDL_RenderGetViewport(renderer, &view);
    if (sx != 1 || sy != 1 || view.x != 0 || view.y != 0) return false;
    int sw = 0, sh = 0;  // the surface drawn on
    if (SDL_Texture* target = SDL_GetRenderTarget(renderer)) {
        if (SDL_QueryTexture(target, nullptr, nullptr, &sw, &sh) != 0) return false;
    } else if (SDL_GetRendererOutputSize(renderer, &sw, &sh) != 0) {
        return false;
    }
    SDL_Rect clip{0, 0, view.w, view.h};
    if (SDL_RenderIsClipEnabled(renderer)) {
        SDL_Rect r{};
        SDL_RenderGetClipRect(renderer, &r);
        if (!SDL_IntersectRect(&clip, &r, &clip)) clip = SDL_Rect{0, 0, 0, 0};
    }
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
    auto it = text_cache_.find(run_key_);
    if (it == text_cache_.end()) {
        // Built when drawn again: a moving line would build a picture every frame.
        const std::size_t hash = std::hash<std::string>{}(run_key_);
        if (runs_seen_.size() >= 4096)
            for (auto s = runs_seen_.begin(); s != runs_seen_.end();)
                s = s->second + 1 < frame_ ? runs_seen_.erase(s) : std::next(s);
        if (runs_seen_.size() >= 4096) runs_seen_.clear();
        if (runs_seen_.try_emplace(hash, frame_).second) return false;
        const int w = x1 - x0, h = y1 - y0;
        if (!make_text_room(std::size_t(w) * std::size_t(h) * 4 + run_key_.size())) return false;
        TextRun run;
        int tw = 0, th = 0;
        if (compose_text_run(a, x0, y0, w, h, run, tw, th)) {
            const std::size_t n = std::size_t(tw) * std::size_t(th);
            const bool white = std::all_of(run_texels_.begin(), run_texels_.end(),
                                           [](u32 t) { return (t >> 24) == 0 || (t & 0xFFFFFFu) == 0xFFFFFFu; });
            const std::size_t bytes = n * 4 + (white ? n : 0);
            if (!make_text_room(bytes + run_key_.size())) return false;
            if (tw > 0) {
                run.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, tw, th);
                if (run.texture) {
                    SDL_UpdateTexture(run.texture, nullptr, run_texels_.data(), tw * 4);
                    SDL_SetTextureScaleMode(run.texture, SDL_ScaleModeNearest);
                    run.bytes = bytes;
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
        run.bytes += run_key_.size();  // the key is kept too
        it = text_cache_.emplace(run_key_, std::move(run)).first;
        text_run_bytes_ += it->second.bytes;
    }
    TextRun& run = it->second;
    run.last_used = ++use_clock_;
    run.last_frame = frame_;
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
    if (!cpu_text || run.alpha.empty() || SDL_GetRenderTarget(renderer)) return false;
    // The pixels blended are the output's own, or read back as ARGB.
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    const SDL_Surface* out = window ? SDL_GetWindowSurface(window) : onto_;
    const std::uint32_t format = out ? out->format->format : std::uint32_t(SDL_PIXELFORMAT_ARGB8888);
    if (!soft::tint_matches_renderer(format)) return false;
    int ow = 0, oh = 0;
    SDL_Rect clip{};
    if (!soft::plain_output(renderer, ow, oh, clip)) return false;
    SDL_Rect box{};
    for (const RunPiece& p : run.pieces) {
        const SDL_Rect d{x0 + p.box.x, y0 + p.box.y, p.box.w, p.box.h};
        SDL_Rect part{};
        if (SDL_IntersectRect(&d, &clip, &part)) SDL_UnionRect(&box, &part, &box);
    }
    if (box.w <= 0 || box.h <= 0) return true;  // nothing lands
    const u32 colour = u32(c.a) << 24 | u32(c.r) << 16 | u32(c.g) << 8 | c.b;
    const bool output_alpha = format == SDL_PIXELFORMAT_ARGB8888;
    const std::uint64_t key = std::uint64_t(colour) | std::uint64_t(output_alpha) << 32;
    auto tint = tints_.find(key);
    if (tint == tints_.end()) {
        if (tints_.size() >= 64) tints_.clear();  // fading text makes a colour a frame
        auto made = std::make_shared<soft::Tint>();
        soft::make_tint(*made, colour, output_alpha);
        tint = tints_.emplace(key, std::move(made)).first;
    }
    const soft::Tint& t = *tint->second;
    const bool done = soft::blend_rows(renderer, blend_canvas(), box, [&](int j, u32* row) {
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

// Least recently used lines go first, never one of the frame being drawn.
bool Gfx::make_text_room(std::size_t bytes) {
    while (text_run_bytes_ + bytes > text_run_budget) {
        auto victim = text_cache_.end();
        for (auto it = text_cache_.begin(); it != text_cache_.end(); ++it)
            if (it->second.last_frame != frame_ &&
                (victim == text_cache_.end() || it->second.last_used < victim->second.last_used))
                victim = it;
        if (victim == text_cache_.end()) return false;
        text_run_bytes_ -= victim->second.bytes;
        if (victim->second.texture) SDL_DestroyTexture(victim->second.texture);
        text_cache_.erase(victim);
    }
    return true;
}

void Gfx::drop_text_runs() {
    for (auto& [key, run] : text_cache_)
        if (run.texture) SDL_DestroyTexture(run.texture);
    text_cache_.clear();
    runs_seen_.clear();
    text_run_bytes_ = 0;
}

FittedText Gfx::fit_text(std::int32_t font, double size, double max_width, const std::string& text, double spacing,
                         double least) {
    const double floor = std::min(size, std::max(legible_size(font), least));
    FittedText out{size, text, false};
    while (out.size - 1 >= floor && text_width(font, out.size, text, spacing) > max_width) out.size -= 1;
    if (text_width(font, out.size, text, spacing) <= max_width) return out;
    std::string cut = text;
    while (cut.size() > 1 && text_width(font, out.size, cut + "...", spacing) > max_width) cut.pop_back();
    out.text = cut + "...";
    out.cut = true;
    return out;
}

double Gfx::draw_fitted(std::int32_t font, double size, double x, double y, const FittedText& fitted, u32 colour,
                        std::int32_t align, double spacing) {
    const std::size_t logged = text_log ? text_log->size() : 0;
    const double w = draw_text(font, fitted.size, x, y + (size - fitted.size) / 2, fitted.text, colour, align, spacing);
    if (text_log && text_log->size() > logged) text_log->back().cut = fitted.cut;
    return w;
}

double Gfx::draw_text_fit(std::int32_t font, double size, double x, double y, double max_width, const std::string& text,
                          u32 colour, std::int32_t align, double spacing) {
    return draw_fitted(font, size, x, y, fit_text(font, size, max_width, text, spacing), colour, align, spacing);
}

double Gfx::draw_button_hint(double x, double y, double c, const std::string& label, const std::string& caption,
                             const Theme& theme, bool from_pad) {
    double lw = text_width(1, 0.8 * c, label, 0);
    double kw = std::max(0.7 * c + lw, 1.25 * c);
    double gw;
    if (from_pad && label.size() == 1) {
        u32 rgb = theme.text & 0xFFFFFFu;
        switch (label[0]) {
        case 'A': rgb = rgba(0x5FD35F, 0); break;
        case 'B': rgb = rgba(0xFF5050, 0); break;
        case 'X': rgb = rgba(0x4FA3FF, 0); break;
        case 'Y': rgb = rgba(0xFFD23A, 0); break;
        default: break;
        }
        fill_circle(x + 0.62 * c, y + 0.62 * c, 0.62 * c, rgb | 242u << 24);
        draw_text(1, 0.85 * c, x + 0.62 * c, y + 0.12 * c, label, rgba(0x101010, 255), 1, 0);
        gw = 1.25 * c;
    } else {
        fill_round_rect(x, y, kw, 1.25 * c, 0.25 * c, (theme.text & 0xFFFFFFu) | 229u << 24);
        draw_text(1, 0.8 * c, x + kw / 2, y + 0.2 * c, label, rgba(0x101010, 255), 1, 0);
        gw = kw;
    }
    double cw = draw_text(1, c, x + gw + 0.35 * c, y + 0.05 * c, caption, theme.text, 0, 0);
    return gw + 0.35 * c + cw + c;
}

}  // namespace lv
