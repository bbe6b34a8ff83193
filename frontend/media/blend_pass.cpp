// Blending on the CPU for a software renderer: a translucent picture, which
// SDL stretches and blends at some 80 instructions a pixel, and translucent
// fills, blended over what the renderer has drawn with SDL's own arithmetic;
// and the opaque picture, stretched as SDL stretches it.
#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontend/media/soft_blend.h"
#include "frontend/media/video.h"

namespace lv {

// Blends and stretches on the CPU, using arithmetic that small offscreen probes compare with SDL's
// own pixel for pixel. Each probe result sits in a function-local static, so it is worked out
// once. Drawing the picture goes through picture_under, which keeps the column and row maps in
// SoftBlend, and then blend_rows, which flushes SDL's queue and hands a paint callback one row at
// a time, in the output's own memory or in a copy read back from it. The span functions work on
// plain memory and call no SDL. Drawing calls return false when this route can't be taken.
bool soft::plain_output(SDL_Renderer* r, int& ow, int& oh, SDL_Rect& clip) {
    SDL_Rect view{};
    float sx = 0, sy = 0;
    SDL_RenderGetViewport(r, &view);
    SDL_RenderGetScale(r, &sx, &sy);
    // An offset or scaled view would make the caller's coordinates differ from output pixels, so
    // it is refused.
    if (SDL_GetRendererOutputSize(r, &ow, &oh) != 0 || view.x != 0 || view.y != 0 || sx != 1 || sy != 1) return false;
    clip = SDL_Rect{0, 0, std::min(ow, view.w), std::min(oh, view.h)};
    if (SDL_RenderIsClipEnabled(r)) {
        SDL_Rect c{};
        SDL_RenderGetClipRect(r, &c);
        // An empty intersection is still a plain output: the clip becomes 0 by 0 and the result
        // stays true.
        if (!SDL_IntersectRect(&c, &clip, &clip)) clip = SDL_Rect{};
    }
    return true;
}

// The renderer's initialiser reads surface, so surface has to be declared before it in the class.
// If either can't be made, renderer stays null and texture() returns null.
soft::Probe::Probe(int w, int h, std::uint32_t format)
    : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)),
      renderer(surface ? SDL_CreateSoftwareRenderer(surface) : nullptr) {}

// The order matters: destroying a renderer also frees its textures, so they go first, and the
// surface goes last because the software renderer draws into it without owning it.
soft::Probe::~Probe() {
    for (SDL_Texture* t : textures_) SDL_DestroyTexture(t);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
}

SDL_Texture* soft::Probe::texture(int w, int h, const u32* texels, SDL_BlendMode mode) {
    SDL_Texture* t =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h) : nullptr;
    if (!t) return nullptr;
    // Recorded before it is set up, so the destructor frees it even when a later step fails and
    // the caller gets null.
    textures_.push_back(t);
    const bool made = SDL_UpdateTexture(t, nullptr, texels, w * 4) == 0 && SDL_SetTextureBlendMode(t, mode) == 0 &&
                      SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest) == 0;
    return made ? t : nullptr;
}

struct SoftBlend {
    soft::Canvas canvas;
    // The output and picture sizes the maps were built for. picture_under accepts no zero size, so
    // the first call always builds them.
    int w = 0, h = 0, nw = 0, nh = 0;
    std::vector<std::int32_t> columns, rows;  // the picture's column and row under each output one
    // Each run of output columns that shows one picture column: the column and the run's length.
    struct Run {
        std::int32_t column, length;
    };
    std::vector<Run> runs;
    std::int32_t widest = 0;  // the longest run
    std::vector<u32> line;    // the picture's row last stretched, with room for a wide store past its end
};

namespace {

using soft::blend;
using soft::div255;
using soft::stretch_index;
#if defined(__SSE2__)
using soft::div255x8;
#endif

// Every channel, alpha included, becomes s * a / 255 + d * (255 - a) / 255. With s = 200, d = 100
// and a = 216 that is 169 + 15 = 184. The texel's own alpha is not a weight; at 255 it contributes
// exactly a to the output's alpha.
void blend_row(const u32* src, const std::int32_t* columns, u32* row, int w, u32 a) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    // The largest product, 255 * 255 = 65025, still fits an unsigned 16-bit lane, so the low half
    // that mullo keeps is the whole product.
    const __m128i sa = _mm_set1_epi16(short(a)), da = _mm_set1_epi16(short(255 - a));
    auto mix = [&](__m128i s, __m128i d) {
        return _mm_add_epi16(div255x8(_mm_mullo_epi16(s, sa)), div255x8(_mm_mullo_epi16(d, da)));
    };
    for (; x + 4 <= w; x += 4) {
        // _mm_set_epi32 takes the highest lane first, so the columns are listed backwards to line
        // up with row[x] to row[x + 3].
        const __m128i s = _mm_set_epi32(int(src[columns[x + 3]]), int(src[columns[x + 2]]), int(src[columns[x + 1]]),
                                        int(src[columns[x]]));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i lo = mix(_mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(d, z));
        const __m128i hi = mix(_mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(d, z));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
    }
#endif
    // Finishes the last one to three pixels, or the whole row without SSE2; it must agree with the
    // wide loop or the right edge would show a seam.
    for (; x < w; ++x) row[x] = blend(src[columns[x]], row[x], a);
}

// Whether this SDL's unblended nearest stretch takes the texels stretch_index
// names, on outputs with alpha and without: upward by a whole factor and not,
// downward and turned, each texel its own value. Checked once; an SDL that
// samples otherwise keeps its own stretch.
bool stretch_matches_renderer() {
    static const bool same = [] {
        constexpr int w = 240, h = 180;
        // 53 by 37 into 159 by 111 is exactly three times; into 211 by 150 it is about 3.98 and
        // 4.05. 97 by 61 into 50 by 40 shrinks, and the last case is one to one.
        struct Case {
            int tw, th;
            SDL_Rect dst;
        } cases[] = {{53, 37, {13, 7, 159, 111}},
                     {53, 37, {0, 0, 211, 150}},
                     {97, 61, {5, 3, 50, 40}},
                     {37, 53, {1, 2, 230, 171}},
                     {240, 180, {0, 0, 240, 180}}};
        bool ok = true;
        for (const std::uint32_t format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888})
            for (const Case& c : cases) {
                soft::Probe p(w, h, format);
                std::vector<u32> texels(std::size_t(c.tw) * std::size_t(c.th));
                // Counting from 1 gives each texel its own colour and none the zero of untouched
                // surface; the largest, 43200, stays clear of the alpha byte.
                for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | u32(i + 1);
                SDL_Texture* t = p.texture(c.tw, c.th, texels.data(), SDL_BLENDMODE_NONE);
                ok = t && SDL_RenderCopy(p.renderer, t, nullptr, &c.dst) == 0;
                // SDL queues its drawing; without the flush the surface would be read before the
                // copy reached it.
                if (ok) SDL_RenderFlush(p.renderer);
                // The alpha byte is the texel's on an output with alpha; below the picture stays as it was.
                const u32 kept = format == SDL_PIXELFORMAT_ARGB8888 ? 0xFFFFFFFFu : 0xFFFFFFu;
                for (int y = 0; ok && y < h; ++y) {
                    const u32* row = p.row(y);
                    for (int x = 0; ok && x < w; ++x) {
                        const SDL_Point at{x, y};
                        // Outside dst the new surface must still hold its initial zero, so
                        // painting past the edges fails the check too.
                        u32 want = 0;
                        if (SDL_PointInRect(&at, &c.dst))
                            want = texels[std::size_t(stretch_index(y - c.dst.y, c.dst.h, c.th)) * std::size_t(c.tw) +
                                          std::size_t(stretch_index(x - c.dst.x, c.dst.w, c.tw))];
                        ok = ((row[x] ^ want) & kept) == 0;
                    }
                }
                if (!ok) return false;
            }
        return ok;
    }();
    return same;
}

// Whether the renderer draws straight onto its output with no clip, dst wholly inside it.
bool on_plain_output(SDL_Renderer* r, const SDL_Rect& dst) {
    int ow = 0, oh = 0;
    SDL_Rect clip{};
    if (SDL_GetRenderTarget(r) || SDL_RenderIsClipEnabled(r) || !soft::plain_output(r, ow, oh, clip) || clip.w != ow ||
        clip.h != oh)
        return false;
    // Compared by subtraction, so a large dst.x plus dst.w can't overflow.
    return dst.w > 0 && dst.h > 0 && dst.x >= 0 && dst.y >= 0 && dst.x <= ow - dst.w && dst.y <= oh - dst.h;
}

}  // namespace

// Stretching both ways, and a fill.
bool soft::blend_matches_renderer() {
    static const bool same = [] {
        constexpr int tw = 97, th = 5, w = 256, h = 8;
        const u32 alphas[] = {234, 216, 100};
        soft::Probe p(w, h);
        SDL_Renderer* r = p.renderer;
        std::vector<u32> texels(std::size_t(tw) * th);
        // The steps of 53, 7 and -1 are odd, so over 485 texels each colour channel passes through
        // all 256 values.
        for (int i = 0; i < tw * th; ++i)
            texels[std::size_t(i)] =
                0xFF000000u | u32(i * 53 & 0xFF) << 16 | u32(i * 7 & 0xFF) << 8 | u32(255 - i % 256);
        SDL_Texture* t = p.texture(tw, th, texels.data(), SDL_BLENDMODE_BLEND);
        bool ok = t != nullptr;
        // Computed from the position, so the comparison can work out the old pixel again after the
        // blend has replaced it. At x = 1, y = 0 it is 29 * 0x01030507 = 0x1D5791CB.
        auto below = [](int x, int y) { return u32(x * 29 + y * 71) * 0x01030507u; };
        // Run before each draw, since the previous one left its result in the surface.
        auto lay = [&] {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) p.row(y)[x] = below(x, y);
        };
        for (const u32 a : alphas) {
            if (!ok) break;
            lay();
            ok = SDL_SetTextureAlphaMod(t, std::uint8_t(a)) == 0 && SDL_RenderCopy(r, t, nullptr, nullptr) == 0;
            SDL_RenderFlush(r);
            for (int y = 0; ok && y < h; ++y)
                for (int x = 0; ok && x < w; ++x) {
                    const u32 s =
                        texels[std::size_t(stretch_index(y, h, th)) * tw + std::size_t(stretch_index(x, w, tw))];
                    ok = p.row(y)[x] == blend(s, below(x, y), a);
                }
            if (!ok) break;
            lay();
            // Gives each alpha a colour with three different channels; 100 gives 0x652EBC.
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

// Checks per-texel alpha at one to one. It needs its own probe because copy_span shifts by 8 where
// the other blends divide by 255.
bool soft::copy_matches_renderer() {
    static const bool same = [] {
        constexpr int w = 256, h = 4;
        soft::Probe p(w, h);
        std::vector<u32> texels(std::size_t(w) * h), below(texels.size());
        for (int i = 0; i < w * h; ++i) {
            // The column is the alpha, so each row of 256 tries every alpha from 0 to 255.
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

namespace {

// The pixels the renderer draws onto, when they are 32-bit with the channels where
// ARGB has them and `box` lies inside: painted there, nothing is read back or copied.
SDL_Surface* output_in_place(SDL_Renderer* r, const soft::Canvas& canvas, const SDL_Rect& box) {
    // With a texture as the target, the window's surface isn't what is being drawn onto.
    if (SDL_GetRenderTarget(r)) return nullptr;
    SDL_Window* window = SDL_RenderGetWindow(r);
    // After a resize the renderer takes the window's new surface at its next flush, as this does.
    SDL_Surface* s = window ? SDL_GetWindowSurface(window) : canvas.onto;
    int ow = 0, oh = 0;
    // A surface of another size than the renderer's output can't be addressed with its
    // coordinates; null sends blend_rows to the read-back route.
    if (!s || !s->pixels || SDL_GetRendererOutputSize(r, &ow, &oh) != 0 || ow != s->w || oh != s->h) return nullptr;
    const std::uint32_t f = s->format->format;
    if (f != SDL_PIXELFORMAT_ARGB8888 && f != SDL_PIXELFORMAT_RGB888) return nullptr;
    if (box.x < 0 || box.y < 0 || box.x > s->w - box.w || box.y > s->h - box.h) return nullptr;
    return s;
}

}  // namespace

// Calls paint for y from 0 to box.h - 1, counted from the box's top, with row at the box's left
// edge and holding what is drawn there. It may write box.w pixels and no more, since in place the
// pixels beyond belong to the rest of the output.
bool soft::blend_rows(SDL_Renderer* r, Canvas& canvas, const SDL_Rect& box,
                      const std::function<void(int y, u32* row)>& paint) {
    if (!blend_matches_renderer() || box.w <= 0 || box.h <= 0) return false;
    SDL_RenderFlush(r);  // what is queued lands first
    if (SDL_Surface* s = output_in_place(r, canvas, box)) {
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
        auto* base = static_cast<std::uint8_t*>(s->pixels) + std::size_t(box.y) * std::size_t(s->pitch);
        for (int y = 0; y < box.h; ++y)
            paint(y, reinterpret_cast<u32*>(base + std::size_t(y) * std::size_t(s->pitch)) + box.x);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        return true;
    }
    // Grown, never shrunk: boxes of several sizes a frame would otherwise make a texture each time.
    if (!canvas.texture || canvas.w < box.w || canvas.h < box.h) {
        // A 300 by 40 canvas asked for a 200 by 60 box becomes 300 by 60.
        const int w = std::max(canvas.w, box.w), h = std::max(canvas.h, box.h);
        if (canvas.texture) SDL_DestroyTexture(canvas.texture);
        canvas.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        // A failed creation leaves the size at zero and the texture null, so the next call tries
        // again.
        canvas.w = canvas.texture ? w : 0;
        canvas.h = canvas.texture ? h : 0;
        if (!canvas.texture) return false;
        // The rows come back already mixed with what was below; blending them again would apply
        // the alpha twice.
        SDL_SetTextureBlendMode(canvas.texture, SDL_BLENDMODE_NONE);
    }
    const SDL_Rect part{0, 0, box.w, box.h};
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(canvas.texture, &part, &locked, &pitch) != 0) return false;
    // Locked memory needn't hold the texture's earlier pixels, so the whole part is filled from
    // the output before paint reads it.
    if (SDL_RenderReadPixels(r, &box, SDL_PIXELFORMAT_ARGB8888, locked, pitch) != 0) {
        SDL_UnlockTexture(canvas.texture);
        return false;
    }
    for (int y = 0; y < box.h; ++y)
        paint(y, reinterpret_cast<u32*>(static_cast<std::uint8_t*>(locked) + std::size_t(y) * std::size_t(pitch)));
    // Unlocking hands the painted rows to the texture, so it has to come before the copy.
    SDL_UnlockTexture(canvas.texture);
    return SDL_RenderCopy(r, canvas.texture, &part, &box) == 0;
}

void soft::fill_span(u32* row, int n, u32 colour, u32 a) {
    const u32 s = colour | 0xFF000000u;
    int x = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128(), da = _mm_set1_epi16(short(255 - a));
    // All four pixels hold the same colour, so its product is worked out once and serves both the
    // low and the high half.
    const __m128i top =
        div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(int(s)), z), _mm_set1_epi16(short(a))));
    for (; x + 4 <= n; x += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i lo = _mm_add_epi16(top, div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(d, z), da)));
        const __m128i hi = _mm_add_epi16(top, div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(d, z), da)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x) row[x] = blend(s, row[x], a);
}

void soft::copy_span(u32* row, int n, u32 texel) {
    const u32 a = texel >> 24;
    // Leaving early keeps the pixel exact: the shift below would turn 200 into 200 * 255 >> 8 =
    // 199.
    if (a == 0) return;
    if (a == 255) {
        std::fill(row, row + n, texel);
        return;
    }
    int x = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128(), da = _mm_set1_epi16(short(255 - a));
    // Colour lanes are weighted by a, but alpha lanes by 255, or the texel's alpha would be
    // multiplied by itself. Both products are shifted before they are added: 200 over 100 at a =
    // 128 gives 100 + 49 = 149.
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

// Null means the picture can't be drawn this way. The result belongs to this object's blend
// member, and its maps hold until a call with other sizes.
SoftBlend* VideoOut::picture_under(const SDL_Rect& dst) {
    if (!soft_blend || !renderer || native_width <= 0 || native_height <= 0 ||
        pixels.size() < std::size_t(native_width) * native_height || !on_plain_output(renderer, dst))
        return nullptr;
    if (!blend) blend = std::make_shared<SoftBlend>();
    SoftBlend& b = *blend;
    // The maps count from dst's corner, so moving the picture without resizing it keeps them.
    if (b.w != dst.w || b.h != dst.h || b.nw != native_width || b.nh != native_height) {
        b.columns.resize(std::size_t(dst.w));
        for (int x = 0; x < dst.w; ++x) b.columns[std::size_t(x)] = stretch_index(x, dst.w, native_width);
        b.runs.clear();
        // Columns 0, 0, 0, 1, 1 become the runs {0, 3} and {1, 2}.
        for (int x = 0; x < dst.w; ++x)
            if (x > 0 && b.columns[std::size_t(x)] == b.runs.back().column)
                ++b.runs.back().length;
            else
                b.runs.push_back({b.columns[std::size_t(x)], 1});
        b.widest = 0;
        for (const SoftBlend::Run& run : b.runs) b.widest = std::max(b.widest, run.length);
        b.rows.resize(std::size_t(dst.h));
        for (int y = 0; y < dst.h; ++y) b.rows[std::size_t(y)] = stretch_index(y, dst.h, native_height);
        b.w = dst.w;
        b.h = dst.h;
        b.nw = native_width;
        b.nh = native_height;
    }
    // Set on every call, since the surface can change while the sizes stay the same.
    b.canvas.onto = onto;
    return &b;
}

// Needs no stretch_matches_renderer: the check inside blend_rows already compares a stretched,
// blended texture.
bool VideoOut::draw_translucent(const SDL_Rect& dst, std::uint8_t alpha) {
    SoftBlend* b = picture_under(dst);
    if (!b) return false;
    return soft::blend_rows(renderer, b->canvas, dst, [&](int y, u32* row) {
        blend_row(pixels.data() + std::size_t(b->rows[std::size_t(y)]) * std::size_t(native_width), b->columns.data(),
                  row, dst.w, alpha);
    });
}

// Each of the picture's rows is stretched once and copied to every output row it covers.
bool VideoOut::draw_opaque(const SDL_Rect& dst) {
    SoftBlend* b = stretch_matches_renderer() ? picture_under(dst) : nullptr;
    if (!b) return false;
    // A four-texel store may begin at the last column and so pass the end by three.
    b->line.resize(std::size_t(dst.w) + 4);
    u32* line = b->line.data();
    // No picture row is -1, so the first output row always stretches. Being local, it also keeps a
    // line from an earlier frame from being reused.
    std::int32_t last = -1;
    return soft::blend_rows(renderer, b->canvas, dst, [&](int y, u32* row) {
        const std::int32_t sy = b->rows[std::size_t(y)];
        if (sy != last) {
            const u32* src = pixels.data() + std::size_t(sy) * std::size_t(native_width);
            u32* out = line;
#if defined(__SSE2__)
            // Four texels at a time; the next run writes over what passes this one.
            if (b->widest <= 4) {
                // One store covers a run. A run of 3 at column 0 writes columns 0 to 3, and the
                // next run starts at 3 and overwrites the extra.
                for (const SoftBlend::Run& run : b->runs) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi32(int(src[run.column])));
                    out += run.length;
                }
            } else {
                for (const SoftBlend::Run& run : b->runs) {
                    const __m128i v = _mm_set1_epi32(int(src[run.column]));
                    // A run of 6 takes stores at 0 and 4, reaching column 7, while out moves on by
                    // only 6.
                    for (std::int32_t i = 0; i < run.length; i += 4)
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
                    out += run.length;
                }
            }
#else
            for (const SoftBlend::Run& run : b->runs) {
                std::fill_n(out, run.length, src[run.column]);
                out += run.length;
            }
#endif
            last = sy;
        }
        // Stretching into line and copying exactly dst.w pixels keeps the overshoot out of the
        // output to the picture's right.
        std::memcpy(row, line, std::size_t(dst.w) * 4);
    });
}

}  // namespace lv
