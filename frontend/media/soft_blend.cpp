// Blending on the CPU for a software renderer: the renderer a draw may be taken
// from, the checks of how this SDL blends, the row painter that works in place or
// through a read-back texture, and the spans of fills and copies.
#include <algorithm>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontend/media/gfx.h"
#include "frontend/media/soft_blend.h"

namespace lv {

using soft::blend;
using soft::copy_blend;
using soft::stretch_index;
#if defined(__SSE2__)
using soft::div255x8;
#endif

// The surface is declared before the renderer in the class, so it is already set when the
// renderer's initialiser reads it. If either creation fails, `renderer` stays null and texture()
// returns null.
soft::Probe::Probe(int w, int h, std::uint32_t format)
    : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)),
      renderer(surface ? SDL_CreateSoftwareRenderer(surface) : nullptr) {}

// The order matters: destroying a renderer also frees its textures, so they go first, and the
// surface it draws on goes last.
soft::Probe::~Probe() {
    for (SDL_Texture* t : textures_) SDL_DestroyTexture(t);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
}

SDL_Texture* soft::Probe::texture(int w, int h, const u32* texels, SDL_BlendMode mode) {
    SDL_Texture* t =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h) : nullptr;
    if (!t) return nullptr;
    // Recorded before the set-up calls below, so a texture that fails one of them and is reported
    // as null is still destroyed with the probe.
    textures_.push_back(t);
    // Nearest sampling is set explicitly because a linear stretch would mix neighbouring texels,
    // while the checks expect exactly one texel for each pixel.
    const bool made = SDL_UpdateTexture(t, nullptr, texels, w * 4) == 0 && SDL_SetTextureBlendMode(t, mode) == 0 &&
                      SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest) == 0;
    return made ? t : nullptr;
}

// Stretching both ways, and a fill.
bool soft::blend_matches_renderer() {
    // The static is initialised on the first call only, so later calls cost nothing. A probe that
    // could not be made also counts as a mismatch for the rest of the run.
    static const bool same = [] {
        // Neither direction stretches by a whole factor. Across, the step is (97 << 16) / 256 =
        // 24832, so pixel 2 takes texel 0 (62080 >> 16) and pixel 3 takes texel 1 (86912 >> 16).
        constexpr int tw = 97, th = 5, w = 256, h = 8;
        const u32 alphas[] = {234, 216, 100};
        soft::Probe p(w, h);
        SDL_Renderer* r = p.renderer;
        std::vector<u32> texels(std::size_t(tw) * th);
        for (int i = 0; i < tw * th; ++i)
            texels[std::size_t(i)] =
                0xFF000000u | u32(i * 53 & 0xFF) << 16 | u32(i * 7 & 0xFF) << 8 | u32(255 - i % 256);
        SDL_Texture* t = p.texture(tw, th, texels.data(), SDL_BLENDMODE_BLEND);
        bool ok = t != nullptr;
        // The multiplier varies all four bytes, alpha included, and wraps harmlessly in unsigned
        // arithmetic. Being a pure function of x and y, it gives the old pixel again after the
        // draw has overwritten it.
        auto below = [](int x, int y) { return u32(x * 29 + y * 71) * 0x01030507u; };
        auto lay = [&] {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) p.row(y)[x] = below(x, y);
        };
        for (const u32 a : alphas) {
            // Tested before lay(), which writes through the probe's surface, and that may be null
            // when the texture could not be made.
            if (!ok) break;
            lay();
            ok = SDL_SetTextureAlphaMod(t, std::uint8_t(a)) == 0 && SDL_RenderCopy(r, t, nullptr, nullptr) == 0;
            // SDL may only have queued the copy. Without the flush the loop below could compare
            // pixels that have not been drawn yet.
            SDL_RenderFlush(r);
            for (int y = 0; ok && y < h; ++y)
                for (int x = 0; ok && x < w; ++x) {
                    const u32 s =
                        texels[std::size_t(stretch_index(y, h, th)) * tw + std::size_t(stretch_index(x, w, tw))];
                    ok = p.row(y)[x] == blend(s, below(x, y), a);
                }
            if (!ok) break;
            lay();
            // Gives three different channels, so a swapped one would show: a = 234 makes 0xECC466.
            const u32 colour = a * 0x010307u & 0xFFFFFFu;
            ok = SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND) == 0 &&
                 SDL_SetRenderDrawColor(r, std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour),
                                        std::uint8_t(a)) == 0 &&
                 SDL_RenderFillRect(r, nullptr) == 0;
            SDL_RenderFlush(r);
            for (int y = 0; ok && y < h; ++y)
                for (int x = 0; ok && x < w; ++x) ok = p.row(y)[x] == blend(colour | 0xFF000000u, below(x, y), a);
        }
        return ok;
    }();
    return same;
}

bool soft::copy_matches_renderer() {
    static const bool same = [] {
        // With 256 columns, i % w puts each possible texel alpha once in every row, over colours
        // that differ from row to row. Texture and output are the same size, so nothing is
        // stretched.
        constexpr int w = 256, h = 4;
        soft::Probe p(w, h);
        std::vector<u32> texels(std::size_t(w) * h), below(texels.size());
        for (int i = 0; i < w * h; ++i) {
            texels[std::size_t(i)] = u32(i % w) << 24 | (u32(i) * 0x00A7C3E1u & 0xFFFFFFu);
            below[std::size_t(i)] = u32(i * 29 + i / w * 71) * 0x01030507u;
        }
        SDL_Texture* t = p.texture(w, h, texels.data(), SDL_BLENDMODE_BLEND);
        bool ok = t != nullptr;
        for (int y = 0; ok && y < h; ++y)
            for (int x = 0; x < w; ++x) p.row(y)[x] = below[std::size_t(y * w + x)];
        ok = ok && SDL_RenderCopy(p.renderer, t, nullptr, nullptr) == 0;
        if (ok) SDL_RenderFlush(p.renderer);
        for (int y = 0; ok && y < h; ++y)
            for (int x = 0; ok && x < w; ++x) {
                const std::size_t i = std::size_t(y * w + x);
                ok = p.row(y)[x] == copy_blend(texels[i], below[i]);
            }
        return ok;
    }();
    return same;
}

// The kind of renderer is asked once here. A null renderer or a failed query leaves `software_`
// false, and allows() then refuses every draw.
soft::Target::Target(SDL_Renderer* r, SDL_Surface* onto) : renderer_(r), onto_(onto) {
    SDL_RendererInfo info{};
    software_ = r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

// Clearing the pointer and sizes makes a second call harmless and lets a later paint() create a
// new canvas.
void soft::Target::release() {
    if (canvas_) SDL_DestroyTexture(canvas_);
    canvas_ = nullptr;
    canvas_w_ = canvas_h_ = 0;
}

SDL_Surface* soft::Target::drawn_on() const {
    // After a resize the renderer takes the window's new surface at its next flush, as this does.
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    return window ? SDL_GetWindowSurface(window) : onto_;
}

// Null here does not rule out drawing: paint() then takes the read-back path, where SDL converts
// the pixels to ARGB.
SDL_Surface* soft::Target::surface() const {
    SDL_Surface* s = drawn_on();
    if (!s || !s->pixels) return nullptr;
    const std::uint32_t f = s->format->format;
    return f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888 ? s : nullptr;
}

bool soft::Target::allows(Draw kind, Output& out) const {
    if (!software_) return false;
    // The renderer itself copies a whole picture, so viewport, scale and target do not matter, and
    // `out` is left as the caller passed it.
    if (kind == Draw::whole) return true;
    SDL_Rect view{};
    float sx = 0, sy = 0;
    SDL_RenderGetViewport(renderer_, &view);
    SDL_RenderGetScale(renderer_, &sx, &sy);
    // With an offset or a scale, the caller's coordinates would no longer be pixel positions on
    // the surface.
    if (view.x != 0 || view.y != 0 || sx != 1 || sy != 1) return false;
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    if (target && kind != Draw::layout) return false;
    if (target ? SDL_QueryTexture(target, nullptr, nullptr, &out.w, &out.h) != 0
               : SDL_GetRendererOutputSize(renderer_, &out.w, &out.h) != 0)
        return false;
    // On an 800 x 600 output, a clip rectangle of {700, 500, 200, 200} is cut below to {700, 500,
    // 100, 100}; one that lies wholly outside becomes an empty rectangle.
    out.clip = SDL_Rect{0, 0, std::min(out.w, view.w), std::min(out.h, view.h)};
    out.clipped = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
    if (out.clipped) {
        SDL_Rect c{};
        SDL_RenderGetClipRect(renderer_, &c);
        if (!SDL_IntersectRect(&c, &out.clip, &out.clip)) out.clip = SDL_Rect{};
    }
    // The pixels blended are the output's own, or read back as ARGB.
    const SDL_Surface* s = drawn_on();
    out.format = s ? s->format->format : std::uint32_t(SDL_PIXELFORMAT_ARGB8888);
    // Each check draws on a probe of its own the first time its kind is asked for. The && skips
    // the second check when the basic blend already differs.
    switch (kind) {
    case Draw::whole:
    case Draw::layout:
    case Draw::shape: return true;
    case Draw::fill: return blend_matches_renderer();
    case Draw::copy: return blend_matches_renderer() && copy_matches_renderer();
    case Draw::ramp: return blend_matches_renderer() && ramp_copies_match_renderer();
    case Draw::tint: return blend_matches_renderer() && tint_matches_renderer(out.format);
    case Draw::stretch: return blend_matches_renderer() && stretch_matches_renderer();
    case Draw::triangle: return blend_matches_renderer() && triangles_match_renderer(out.format);
    }
    return false;
}

// The painter gets y counted from the top of the box and a pointer to the box's first pixel in
// that row, on both paths, so it never needs to know which one is used.
bool soft::Target::paint(const SDL_Rect& box, const RowPainter& paint) {
    if (box.w <= 0 || box.h <= 0) return false;
    SDL_Renderer* r = renderer_;
    SDL_RenderFlush(r);  // what is queued lands first
    // In place when the pixels drawn onto are the output's and `box` lies inside: nothing is read back or copied.
    SDL_Surface* s = SDL_GetRenderTarget(r) ? nullptr : surface();
    int ow = 0, oh = 0;
    // The bounds are tested by subtraction so that a large x plus width cannot overflow: on a
    // surface 800 wide, a box 300 wide may start at 0 to 500.
    if (s && SDL_GetRendererOutputSize(r, &ow, &oh) == 0 && ow == s->w && oh == s->h && box.x >= 0 && box.y >= 0 &&
        box.x <= s->w - box.w && box.y <= s->h - box.h) {
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
        // The pitch is in bytes and may exceed the row's pixels, so rows are stepped on a byte
        // pointer and box.x is added only after the cast to pixels.
        auto* base = static_cast<std::uint8_t*>(s->pixels) + std::size_t(box.y) * std::size_t(s->pitch);
        for (int y = 0; y < box.h; ++y)
            paint(y, reinterpret_cast<u32*>(base + std::size_t(y) * std::size_t(s->pitch)) + box.x);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        return true;
    }
    // Grown, never shrunk: boxes of several sizes a frame would otherwise make a texture each time.
    if (!canvas_ || canvas_w_ < box.w || canvas_h_ < box.h) {
        // Each side grows separately: 300 x 20 followed by 100 x 50 gives 300 x 50. If creation
        // fails the sizes return to 0, so the next call tries again.
        const int w = std::max(canvas_w_, box.w), h = std::max(canvas_h_, box.h);
        if (canvas_) SDL_DestroyTexture(canvas_);
        canvas_ = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        canvas_w_ = canvas_ ? w : 0;
        canvas_h_ = canvas_ ? h : 0;
        if (!canvas_) return false;
        // The canvas holds finished pixels, already blended with what was below, so blending them
        // again on the way back would apply alpha twice.
        SDL_SetTextureBlendMode(canvas_, SDL_BLENDMODE_NONE);
    }
    const SDL_Rect part{0, 0, box.w, box.h};
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(canvas_, &part, &locked, &pitch) != 0) return false;
    // A locked streaming texture need not hold its old contents, so the whole part is filled from
    // the output before the painter reads any of it.
    if (SDL_RenderReadPixels(r, &box, SDL_PIXELFORMAT_ARGB8888, locked, pitch) != 0) {
        SDL_UnlockTexture(canvas_);
        return false;
    }
    for (int y = 0; y < box.h; ++y)
        paint(y, reinterpret_cast<u32*>(static_cast<std::uint8_t*>(locked) + std::size_t(y) * std::size_t(pitch)));
    SDL_UnlockTexture(canvas_);
    // This copy may only be queued; the flush at the start of the next paint() lands it before the
    // canvas is reused.
    return SDL_RenderCopy(r, canvas_, &part, &box) == 0;
}

// Dropping the last reference does not destroy the canvas; release() does, and it must run while
// the renderer still exists.
std::shared_ptr<soft::Target> cpu_target(SDL_Renderer* r, SDL_Surface* onto) {
    return std::make_shared<soft::Target>(r, onto);
}

// The top byte of `colour` is ignored and taken as opaque. `a` must be 0 to 255, since 255 - a is
// unsigned.
void soft::fill_span(u32* row, int n, u32 colour, u32 a) {
    const u32 s = colour | 0xFF000000u;
    int x = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128(), da = _mm_set1_epi16(short(255 - a));
    // The colour's share is the same for every pixel, so it is worked out once, as two pixels that
    // serve both halves. For a channel of 200 over 50 at a = 100: 20000 / 255 = 78, plus 7750 /
    // 255 = 30, gives 108. Products reach at most 65025, which fits a 16-bit lane, and sums never
    // pass 255.
    const __m128i top =
        div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(int(s)), z), _mm_set1_epi16(short(a))));
    for (; x + 4 <= n; x += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i lo = _mm_add_epi16(top, div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(d, z), da)));
        const __m128i hi = _mm_add_epi16(top, div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(d, z), da)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
    }
#endif
    // Takes the last 0 to 3 pixels, or the whole span without SSE2, with the same rounding, so no
    // seam shows.
    for (; x < n; ++x) row[x] = blend(s, row[x], a);
}

void soft::copy_span(u32* row, int n, u32 texel) {
    const u32 a = texel >> 24;
    if (a == 0) return;
    // Opaque texels need their own path: the shift by 8 below would turn 255 into 255 * 255 >> 8 =
    // 254.
    if (a == 255) {
        std::fill(row, row + n, texel);
        return;
    }
    int x = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128(), da = _mm_set1_epi16(short(255 - a));
    // _mm_set_epi16 lists the highest lane first, so the two 255 factors fall on the alpha lanes.
    // With a = 128, a colour of 200 over 80 gives (25600 >> 8) + (10160 >> 8) = 100 + 39 = 139,
    // while the texel's alpha adds 128 * 255 >> 8 = 127.
    const __m128i top = _mm_srli_epi16(
        _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(int(texel)), z),
                        _mm_set_epi16(255, short(a), short(a), short(a), 255, short(a), short(a), short(a))),
        8);
    for (; x + 4 <= n; x += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i lo = _mm_add_epi16(top, _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, z), da), 8));
        const __m128i hi = _mm_add_epi16(top, _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, z), da), 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x) row[x] = copy_blend(texel, row[x]);
}

}  // namespace lv
