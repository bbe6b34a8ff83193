// The game picture on the CPU for a software renderer: translucent, which SDL
// stretches and blends at some 80 instructions a pixel, blended over what the
// renderer has drawn with SDL's own arithmetic; opaque, stretched as SDL
// stretches it.
#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontend/media/soft_blend.h"
#include "frontend/media/video.h"

namespace lv {

struct SoftBlend {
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
using soft::stretch_index;
#if defined(__SSE2__)
using soft::div255x8;
#endif

void blend_row(const u32* src, const std::int32_t* columns, u32* row, int w, u32 a) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    const __m128i sa = _mm_set1_epi16(short(a)), da = _mm_set1_epi16(short(255 - a));
    auto mix = [&](__m128i s, __m128i d) {
        return _mm_add_epi16(div255x8(_mm_mullo_epi16(s, sa)), div255x8(_mm_mullo_epi16(d, da)));
    };
    for (; x + 4 <= w; x += 4) {
        const __m128i s = _mm_set_epi32(int(src[columns[x + 3]]), int(src[columns[x + 2]]), int(src[columns[x + 1]]),
                                        int(src[columns[x]]));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i lo = mix(_mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(d, z));
        const __m128i hi = mix(_mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(d, z));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < w; ++x) row[x] = blend(src[columns[x]], row[x], a);
}

}  // namespace

// On outputs with alpha and without: upward by a whole factor and not, downward
// and turned, each texel its own value.
bool soft::stretch_matches_renderer() {
    static const bool same = [] {
        constexpr int w = 240, h = 180;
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
                for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | u32(i + 1);
                SDL_Texture* t = p.texture(c.tw, c.th, texels.data(), SDL_BLENDMODE_NONE);
                ok = t && SDL_RenderCopy(p.renderer, t, nullptr, &c.dst) == 0;
                if (ok) SDL_RenderFlush(p.renderer);
                // The alpha byte is the texel's on an output with alpha; below the picture stays as it was.
                const u32 kept = format == SDL_PIXELFORMAT_ARGB8888 ? 0xFFFFFFFFu : 0xFFFFFFu;
                for (int y = 0; ok && y < h; ++y) {
                    const u32* row = p.row(y);
                    for (int x = 0; ok && x < w; ++x) {
                        const SDL_Point at{x, y};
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

SoftBlend* VideoOut::picture_under(const SDL_Rect& dst, soft::Draw kind) {
    soft::Output out;
    if (!soft_blend || !target_ || native_width <= 0 || native_height <= 0 ||
        pixels.size() < std::size_t(native_width) * native_height || !target_->allows(kind, out))
        return nullptr;
    // Only wholly on the output with no clip.
    if (out.clipped || out.clip.w != out.w || out.clip.h != out.h || dst.w <= 0 || dst.h <= 0 || dst.x < 0 ||
        dst.y < 0 || dst.x > out.w - dst.w || dst.y > out.h - dst.h)
        return nullptr;
    if (!blend) blend = std::make_shared<SoftBlend>();
    SoftBlend& b = *blend;
    if (b.w != dst.w || b.h != dst.h || b.nw != native_width || b.nh != native_height) {
        b.columns.resize(std::size_t(dst.w));
        for (int x = 0; x < dst.w; ++x) b.columns[std::size_t(x)] = stretch_index(x, dst.w, native_width);
        b.runs.clear();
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
    return &b;
}

bool VideoOut::draw_translucent(const SDL_Rect& dst, std::uint8_t alpha) {
    SoftBlend* b = picture_under(dst, soft::Draw::fill);
    if (!b) return false;
    return target_->paint(dst, [&](int y, u32* row) {
        blend_row(pixels.data() + std::size_t(b->rows[std::size_t(y)]) * std::size_t(native_width), b->columns.data(),
                  row, dst.w, alpha);
    });
}

// Each of the picture's rows is stretched once and copied to every output row it covers.
bool VideoOut::draw_opaque(const SDL_Rect& dst) {
    SoftBlend* b = picture_under(dst, soft::Draw::stretch);
    if (!b) return false;
    b->line.resize(std::size_t(dst.w) + 4);
    u32* line = b->line.data();
    std::int32_t last = -1;
    return target_->paint(dst, [&](int y, u32* row) {
        const std::int32_t sy = b->rows[std::size_t(y)];
        if (sy != last) {
            const u32* src = pixels.data() + std::size_t(sy) * std::size_t(native_width);
            u32* out = line;
#if defined(__SSE2__)
            // Four texels at a time; the next run writes over what passes this one.
            if (b->widest <= 4) {
                for (const SoftBlend::Run& run : b->runs) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi32(int(src[run.column])));
                    out += run.length;
                }
            } else {
                for (const SoftBlend::Run& run : b->runs) {
                    const __m128i v = _mm_set1_epi32(int(src[run.column]));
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
        std::memcpy(row, line, std::size_t(dst.w) * 4);
    });
}

}  // namespace lv
