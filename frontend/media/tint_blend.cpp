// Tinted copies on the CPU: a cached line of text is white texels under its colour,
// which SDL blends through its generic modulating blitter at some 40 instructions a
// pixel. Tables by texel alpha and four pixels a step give the same bytes.
#include <cstring>
#include <vector>

#include "frontend/media/soft_blend.h"

namespace lv {

namespace {

using soft::Tint;
using soft::u32;

// Packs four 16-bit multipliers into one word, the three colour channels in the low lanes and
// alpha in the top one. That is the order a pixel's bytes take once widened to 16 bits, so one
// multiply serves all four channels. Each value must fit in 16 bits; 256 does, which a byte could
// not hold.
std::uint64_t lanes(u32 rgb, u32 a) {
    return std::uint64_t(rgb) | std::uint64_t(rgb) << 16 | std::uint64_t(rgb) << 32 | std::uint64_t(a) << 48;
}

// Works out source[a] + destination * below[a] for each pixel, where a is its texel alpha. The
// product is scaled back by a shift of 8 or by div255, fixed at compile time so that the loop does
// not test it.
template <bool by_shift>
void tint_pixels(u32* row, const std::uint8_t* alpha, int n, const Tint& t) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128(), clear = _mm_set1_epi32(int(t.under_clear));
    const bool opaque_is_source = t.below[255] == 0;
    const __m128i opaque = _mm_set1_epi32(int(t.source[255]));
    auto four_pixels = [&](u32* px, const std::uint8_t* a) {
        std::uint32_t four = 0;
        std::memcpy(&four, a, 4);
        auto* at = reinterpret_cast<__m128i*>(px);
        // Four transparent texels add nothing, so at most the top bytes are cleared, and with a
        // mask of all ones the row is not even written.
        if (four == 0) {
            if (t.under_clear != ~0u) _mm_storeu_si128(at, _mm_and_si128(_mm_loadu_si128(at), clear));
            return;
        }
        // Holds only when the multipliers for alpha 255 are all zero. Under a modulation alpha of
        // 254 they are 1, and the destination still counts.
        if (four == ~0u && opaque_is_source) {
            _mm_storeu_si128(at, opaque);
            return;
        }
        const __m128i d = _mm_loadu_si128(at);
        // The set intrinsics take the highest lane first, so the indices run backwards to put
        // pixel 0 in the lowest lane.
        const __m128i s =
            _mm_set_epi32(int(t.source[a[3]]), int(t.source[a[2]]), int(t.source[a[1]]), int(t.source[a[0]]));
        const __m128i klo =
            _mm_set_epi64x(static_cast<long long>(t.below[a[1]]), static_cast<long long>(t.below[a[0]]));
        const __m128i khi =
            _mm_set_epi64x(static_cast<long long>(t.below[a[3]]), static_cast<long long>(t.below[a[2]]));
        // The largest product is 255 * 256 = 65280, which still fits an unsigned 16-bit lane, so
        // the low half of the multiply is the whole result. The shift below must be the logical
        // one, as the top bit may be set.
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, z), klo);
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, z), khi);
        if (by_shift) {
            lo = _mm_srli_epi16(lo, 8);
            hi = _mm_srli_epi16(hi, 8);
        } else {
            lo = soft::div255x8(lo);
            hi = soft::div255x8(hi);
        }
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(s, z));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(s, z));
        _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
    };
    for (; x + 4 <= n; x += 4) four_pixels(row + x, alpha + x);
    if (x < n) {
        // The last one to three through a step of four: narrow pieces end so often.
        u32 px[4] = {};
        std::uint8_t a[4] = {};
        // Only the pixels that remain are copied in and out, so nothing past the end of the row is
        // touched. The spare lanes keep alpha 0 and are dropped.
        std::memcpy(px, row + x, std::size_t(n - x) * 4);
        std::memcpy(a, alpha + x, std::size_t(n - x));
        four_pixels(px, a);
        std::memcpy(row + x, px, std::size_t(n - x) * 4);
        return;
    }
#endif
    // Does the whole span where SSE2 is absent; with SSE2, x has already reached n here.
    for (; x < n; ++x) {
        const u32 a = alpha[x];
        if (a == 0) {
            row[x] &= t.under_clear;
            continue;
        }
        const u32 d = row[x];
        u32 out = 0;
        for (int lane = 0; lane < 4; ++lane) {
            const u32 k = u32(t.below[a] >> (16 * lane)) & 0xFFFF, dc = (d >> (8 * lane)) & 0xFF;
            const u32 part = by_shift ? dc * k >> 8 : soft::div255(dc * k);
            // The tables keep source plus scaled destination within 255, so no lane carries into
            // the next one.
            out |= (((t.source[a] >> (8 * lane)) & 0xFF) + part) << (8 * lane);
        }
        row[x] = out;
    }
}

// Every texel alpha under a set of modulations, over destinations of every shade
// (their top bytes set, so an output without alpha shows what it keeps there).
bool tint_check(std::uint32_t format) {
    constexpr int w = 256, h = 6;
    const u32 mods[] = {0xFFFFFFFFu, 0xFEFFFFFFu, 0x80FFFFFFu, 0x01FFFFFFu, 0x00FFFFFFu, 0xFFFFFFFEu, 0xFF102030u,
                        0x80FF8040u, 0xFF000000u, 0x01E0A060u, 0x00123456u, 0xC0FFFFFFu, 0xFE7F80FFu, 0x40000000u};
    soft::Probe p(w, h, format);
    SDL_Renderer* r = p.renderer;
    std::vector<u32> texels(std::size_t(w) * h), below(texels.size()), want(texels.size());
    std::vector<std::uint8_t> alpha(texels.size());
    for (int i = 0; i < w * h; ++i) {
        // A row is 256 wide, so each one runs through all texel alphas from 0 to 255 once.
        alpha[std::size_t(i)] = std::uint8_t(i % w);
        texels[std::size_t(i)] = u32(i % w) << 24 | 0xFFFFFFu;
        const int y = i / w;
        below[std::size_t(i)] = y == 0 ? 0u : y == 1 ? ~0u : u32(i * 29 + y * 71) * 0x01030507u;
    }
    SDL_Texture* t = p.texture(w, h, texels.data(), SDL_BLENDMODE_BLEND);
    bool ok = t != nullptr;
    const bool output_alpha = format == SDL_PIXELFORMAT_ARGB8888;
    Tint tint;
    for (const u32 m : mods) {
        if (!ok) break;
        for (int y = 0; y < h; ++y) std::memcpy(p.row(y), below.data() + std::size_t(y) * w, std::size_t(w) * 4);
        ok = SDL_SetTextureColorMod(t, std::uint8_t(m >> 16), std::uint8_t(m >> 8), std::uint8_t(m)) == 0 &&
             SDL_SetTextureAlphaMod(t, std::uint8_t(m >> 24)) == 0 && SDL_RenderCopy(r, t, nullptr, nullptr) == 0;
        // SDL queues its draw calls. Without the flush the comparison would read rows that the
        // copy had not reached yet.
        SDL_RenderFlush(r);
        soft::make_tint(tint, m, output_alpha);
        // Starts again from the same destination as the renderer's rows, so that one modulation's
        // result does not feed the next.
        want = below;
        for (int y = 0; ok && y < h; ++y) {
            soft::tint_span(want.data() + std::size_t(y) * w, alpha.data() + std::size_t(y) * w, w, tint);
            ok = std::memcmp(p.row(y), want.data() + std::size_t(y) * w, std::size_t(w) * 4) == 0;
        }
    }
    return ok;
}

}  // namespace

// Fills both tables for one colour. With 0x80FF8040, texel alpha 255 and an output with alpha, sa
// is 128, the source is 0x80804020 and each multiplier is 127.
void soft::make_tint(Tint& t, u32 colour, bool output_alpha) {
    const u32 m = colour >> 24, rgb = colour & 0xFFFFFFu;
    t.by_shift = rgb == 0xFFFFFFu && m == 255;
    t.under_clear = t.by_shift || output_alpha ? ~0u : 0xFFFFFFu;
    for (u32 a = 0; a < 256; ++a) {
        if (t.by_shift) {
            // copy_blend of a white texel: 0 leaves d, 255 is white, else (255 a >> 8) + (d (255 - a) >> 8).
            const u32 s = 255 * a >> 8;
            t.source[a] = a == 255 ? ~0u : a == 0 ? 0u : s * 0x01010101u;
            t.below[a] = a == 255 ? 0 : a == 0 ? lanes(256, 256) : lanes(255 - a, 255 - a);
            continue;
        }
        const u32 sa = div255(a * m);
        u32 s = output_alpha ? sa << 24 : 0;
        for (int sh = 0; sh < 24; sh += 8) {
            const u32 c = (rgb >> sh) & 0xFF;
            // The colour is premultiplied by the combined alpha; at 255 it is taken as it stands.
            s |= (sa < 255 ? div255(c * sa) : c) << sh;
        }
        t.source[a] = s;
        // Without output alpha the top multiplier is 0, so the top byte comes out as 0, the same
        // as under_clear gives for transparent texels.
        t.below[a] = lanes(255 - sa, output_alpha ? 255 - sa : 0);
    }
}

// Needs a tint already filled by make_tint. The choice of rounding is made once per span; a length
// of 0 changes nothing.
void soft::tint_span(u32* row, const std::uint8_t* alpha, int n, const Tint& tint) {
    if (tint.by_shift)
        tint_pixels<true>(row, alpha, n, tint);
    else
        tint_pixels<false>(row, alpha, n, tint);
}

// Runs the comparison once per format, on the first call, and keeps the answer for the life of the
// process. Formats other than these two get false without a test.
bool soft::tint_matches_renderer(std::uint32_t format) {
    if (format == SDL_PIXELFORMAT_ARGB8888) {
        static const bool same = tint_check(format);
        return same;
    }
    if (format == SDL_PIXELFORMAT_RGB888) {
        static const bool same = tint_check(format);
        return same;
    }
    return false;
}

}  // namespace lv
