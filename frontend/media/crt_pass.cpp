// The CRT chain of a software renderer as one CPU pass over the output
// pixels: there every texture step is a full blit and the curved mesh a slow
// triangle fill, so the picture, glow, scanlines, mask, lift and vignette are
// evaluated a composite row at a time, four pixels at once, from tables that
// change only with the output size and the settings; the curvature then reads
// that flat composite through a table and shades it there with the glass's
// own scanlines, mask and vignette, and the result is copied once.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontend/media/crt_effects.h"
#include "frontend/media/soft_blend.h"
#include "frontend/media/video.h"

namespace lv {

namespace {

// A bilinear tap along one axis: two indices and the weight of the second
// (0..256).
struct Tap {
    std::int32_t i0 = 0, i1 = 0;
    std::uint32_t w = 0;
};

// Per composite column or row: the picture and glow taps, the scanline grey
// (0..256), the vignette (0..256) along this axis, and this axis's share of
// the index into the gains.
struct Axis {
    Tap src, glow;
    std::uint32_t scan = 256;
    std::uint32_t vig = 256;
    std::uint32_t gain = 0;
};

// The per-channel steps on one pixel: SSE2 where there is one (every
// x86-64), else one channel at a time. Gains and the vignette are 0..256.
struct Gains {
    std::uint16_t b, g, r, a;
};

#if defined(__SSE2__)
inline u32 add_glow(u32 s, u32 q) {
    return u32(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(s)), _mm_cvtsi32_si128(int(q)))));
}
inline u32 shade(u32 s, const Gains& k, std::uint16_t lift, std::uint16_t vig) {
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(s)), zero);
    __m128i gains;
    std::memcpy(&gains, &k, 8);  // the upper half is never read back
    v = _mm_srli_epi16(_mm_mullo_epi16(v, gains), 8);
    v = _mm_min_epi16(_mm_add_epi16(v, _mm_set1_epi16(short(lift))), _mm_set1_epi16(255));
    v = _mm_srli_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(short(vig))), 8);
    return u32(_mm_cvtsi128_si32(_mm_packus_epi16(v, zero)));
}
#else
inline u32 add_glow(u32 s, u32 q) {
    u32 out = 0;
    for (int sh = 0; sh < 24; sh += 8) out |= std::min<u32>(255, ((s >> sh) & 0xFF) + ((q >> sh) & 0xFF)) << sh;
    return out;
}
inline u32 shade(u32 s, const Gains& k, std::uint16_t lift, std::uint16_t vig) {
    const std::uint16_t g[3] = {k.b, k.g, k.r};
    u32 out = 0;
    for (int i = 0; i < 3; ++i) {
        const u32 c = std::min<u32>(255, (((s >> (8 * i)) & 0xFF) * g[i] >> 8) + lift);
        out |= (c * vig >> 8) << (8 * i);
    }
    return out;
}
#endif

// Linear sampling of n texels onto m outputs with the edges held, as the
// renderer's linear filter places them.
Tap linear_tap(int out, int m, int n) {
    double p = (out + 0.5) * n / m - 0.5;
    p = std::clamp(p, 0.0, double(n - 1));
    Tap t;
    t.i0 = int(p);
    t.i1 = std::min(t.i0 + 1, n - 1);
    t.w = std::uint32_t(std::lround((p - t.i0) * 256));
    return t;
}

// The renderer's nearest stretch: 16.16 steps starting half a step in.
Tap nearest_tap(int out, int m, int n) {
    const std::uint64_t inc = (std::uint64_t(n) << 16) / std::uint64_t(m);
    Tap t;
    t.i0 = t.i1 = std::min(int((inc / 2 + inc * std::uint64_t(out)) >> 16), n - 1);
    return t;
}

inline u32 lerp(u32 a, u32 b, u32 w) {
    const u32 rb = (((a & 0xFF00FFu) * (256 - w) + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    const u32 g = (((a & 0x00FF00u) * (256 - w) + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
    return rb | g;
}

inline u32 sample(const u32* img, std::int32_t stride, const Tap& x, const Tap& y) {
    const u32* r0 = img + std::size_t(y.i0) * std::size_t(stride);
    const u32* r1 = img + std::size_t(y.i1) * std::size_t(stride);
    return lerp(lerp(r0[x.i0], r0[x.i1], x.w), lerp(r1[x.i0], r1[x.i1], x.w), y.w);
}

}  // namespace

// What the one pass's tables were built for.
struct CrtPassKey {
    int w = 0, h = 0, nw = 0, nh = 0, lines = 0, sharp_k = 0;
    std::string filter, mask;
    double curvature = -1, scanlines = -1, mask_strength = -1;
    bool rotated = false;
    bool operator==(const CrtPassKey&) const = default;
};

struct CrtPass {
    CrtPassKey key;
    bool stale(const CrtPassKey& want) const { return !(key == want); }

    std::vector<Axis> ax, ay;
    std::vector<u32> warp;  // per output pixel: the composite pixel's index, ~0 outside
    // Per output pixel of the curved glass, each less one: the blue, green
    // and red gains and the vignette (0..256).
    std::vector<u32> glass;
    // Scanline x mask gains (0..256) of line (the row, or the column when
    // rotated) and mask phase: gains[line * 12 + row phase + column phase].
    std::vector<Gains> gains;
    // Rotated, the gains of each mask row phase along the columns:
    // column_gains[(row & 3) * width + column].
    std::vector<Gains> column_gains;
    u32 lift = 0;
    bool nearest = true, masked = false, curved = false;
    // Inside the curved glass: copied without blending (the frame's edges
    // are blended so that what lies below shows).
    SDL_Rect inner{0, 0, 0, 0};

    // Each picture row the composite samples, stretched to the composite's
    // width by the column taps: rows are then blended per pixel.
    std::vector<u32> stretched;
    std::vector<std::uint8_t> row_used;
    int gw = 0, gh = 0;
    // Each glow row stretched to the composite's width, already weighted as
    // the additive copy weights it; rows are blended per pixel.
    std::vector<u32> glow_rows;
    std::vector<u32> glow_small;  // one shrunk row
    std::vector<Tap> glow_tx, glow_ty;
    std::vector<u32> composite;  // curved: the flat picture the warp reads

    // Released with the renderer, like the other working textures.
    SDL_Texture* frame = nullptr;
    int frame_w = 0, frame_h = 0;
};

namespace {

// Per axis: the picture's and the glow's taps, the scanline grey where the
// lines cross this axis, and the vignette.
void build_axis(std::vector<Axis>& out, const CrtPassKey& k, int m, int n, int gn,
                const std::vector<std::uint32_t>& scan) {
    out.assign(std::size_t(m), Axis{});
    const double curve = k.curvature > 0 ? k.curvature : 0;
    for (int i = 0; i < m; ++i) {
        Axis& a = out[std::size_t(i)];
        if (k.filter == filter_linear) {
            a.src = linear_tap(i, m, n);
        } else if (k.filter == filter_sharp) {
            Tap t = linear_tap(i, m, n * k.sharp_k);
            t.i0 /= k.sharp_k;
            t.i1 /= k.sharp_k;
            a.src = t;
        } else {
            a.src = nearest_tap(i, m, n);
        }
        a.glow = linear_tap(i, m, gn);
        if (!scan.empty()) a.scan = scan[std::size_t(i)];
        // The mesh's vignette from the undistorted position; the corners take the darker axis.
        if (curve > 0)
            a.vig = std::uint32_t(int(crt::vignette_grey(curve, std::fabs((i + 0.5) / m * 2 - 1)))) * 256 / 255;
    }
}

void build_axes(CrtPass& c, const CrtPassKey& k) {
    std::vector<std::uint32_t> scan;
    if (k.scanlines > crt::effect_floor && k.lines > 0)
        for (int g : crt::scanline_greys(k.lines, k.scanlines, k.rotated ? k.w : k.h))
            scan.push_back(std::uint32_t(g) * 256 / 255);
    const std::vector<std::uint32_t> none;
    build_axis(c.ax, k, k.w, k.nw, c.gw, k.rotated ? scan : none);
    build_axis(c.ay, k, k.h, k.nh, c.gh, k.rotated ? none : scan);
    // Mask phases: column % 3, and (row & 3) * 3.
    for (int i = 0; i < k.w; ++i)
        c.ax[std::size_t(i)].gain = (k.rotated ? std::uint32_t(i) * 12 : 0) + std::uint32_t(i % 3);
    for (int i = 0; i < k.h; ++i)
        c.ay[std::size_t(i)].gain = (k.rotated ? 0 : std::uint32_t(i) * 12) + std::uint32_t(i & 3) * 3;
    c.row_used.assign(std::size_t(k.nh), 0);
    for (const Axis& a : c.ay) c.row_used[std::size_t(a.src.i0)] = c.row_used[std::size_t(a.src.i1)] = 1;
}

// Scanline x mask gains of each line and mask phase, and the mask's lift.
void build_gains(CrtPass& c, const CrtPassKey& k) {
    c.masked = crt::mask_shown(k.mask, k.mask_strength);
    const std::uint32_t dim = crt::mask_dim(k.mask_strength);
    const bool aperture = k.mask == mask_aperture, shadow = k.mask == mask_shadow;
    std::array<std::uint32_t, 36> mask256{};  // (row phase + column phase) * 3 + channel
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            for (int ch = 0; ch < 3; ++ch) {
                const std::uint32_t m = c.masked ? crt::mask_level(aperture, shadow, row, col, ch, dim) : 255;
                mask256[std::size_t((row * 3 + col) * 3 + ch)] = (m * 256 + 127) / 255;
            }
    const int lines_across = k.rotated ? k.w : k.h;
    const std::vector<Axis>& line_axis = k.rotated ? c.ax : c.ay;
    c.gains.resize(std::size_t(lines_across) * 12);
    for (int l = 0; l < lines_across; ++l) {
        const std::uint32_t sc = line_axis[std::size_t(l)].scan;
        for (int ph = 0; ph < 12; ++ph) {
            const std::uint32_t* m = &mask256[std::size_t(ph) * 3];
            c.gains[std::size_t(l) * 12 + std::size_t(ph)] =
                Gains{std::uint16_t(sc * m[2] >> 8), std::uint16_t(sc * m[1] >> 8), std::uint16_t(sc * m[0] >> 8), 0};
        }
    }
    c.column_gains.clear();
    if (k.rotated) {
        c.column_gains.resize(std::size_t(k.w) * 4);
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < k.w; ++x)
                c.column_gains[std::size_t(row) * std::size_t(k.w) + std::size_t(x)] =
                    c.gains[c.ax[std::size_t(x)].gain + std::uint32_t(row) * 3];
    }
    c.lift = c.masked ? crt::mask_lift(k.mask_strength) : 0;
}

// The curvature inverted per output pixel, and the rectangle inside the glass.
void build_warp(CrtPass& c, const CrtPassKey& key) {
    const int W = key.w, H = key.h;
    const double k = crt::curvature_k(key.curvature);
    c.warp.resize(std::size_t(W) * std::size_t(H));
    std::vector<double> uu(static_cast<std::size_t>(W));
    for (int x = 0; x < W; ++x) uu[std::size_t(x)] = (x + 0.5) / W * 2 - 1;
    crt::unwarp_rows(k, W, H, [&](int y, const double* f) {
        const double vv = (y + 0.5) / H * 2 - 1;
        u32* row = c.warp.data() + std::size_t(y) * std::size_t(W);
        for (int x = 0; x < W; ++x) {
            const double u = uu[std::size_t(x)] * f[x], vq = vv * f[x];
            if (!(std::fabs(u) <= 1) || !(std::fabs(vq) <= 1)) {
                row[x] = ~0u;
                continue;
            }
            const int X = std::clamp(int((u + 1) * 0.5 * W), 0, W - 1);
            const int Y = std::clamp(int((vq + 1) * 0.5 * H), 0, H - 1);
            row[x] = u32(Y) * u32(W) + u32(X);
        }
    });
    // The glass is convex and its corners lie on the diagonals at the
    // distortion's scale there, so the rectangle through them (a pixel in)
    // is covered when its border is.
    const double corner = crt::warp_scale(k, 2);
    const int x0 = int(std::ceil((1 - corner) * 0.5 * W)) + 1, y0 = int(std::ceil((1 - corner) * 0.5 * H)) + 1;
    SDL_Rect in{x0, y0, W - 2 * x0, H - 2 * y0};
    bool covered = in.w > 0 && in.h > 0;
    auto at = [&](int x, int y) { return c.warp[std::size_t(y) * std::size_t(W) + std::size_t(x)] != ~0u; };
    for (int x = in.x; covered && x < in.x + in.w; ++x) covered = at(x, in.y) && at(x, in.y + in.h - 1);
    for (int y = in.y; covered && y < in.y + in.h; ++y) covered = at(in.x, y) && at(in.x + in.w - 1, y);
    c.inner = covered ? in : SDL_Rect{0, 0, 0, 0};
}

// The glass's gains per output pixel, with the vignette of the composite
// pixel it shows; the corners take the darker axis.
void build_glass(CrtPass& c, const CrtPassKey& key) {
    crt::glass_gains(
        GlassKey{key.w, key.h, key.lines, key.curvature, key.scanlines, key.mask_strength, key.mask, key.rotated},
        c.glass);
    auto less_one = [](u32 g255) { return std::max<u32>((g255 * 256 + 127) / 255, 1) - 1; };
    const std::size_t W = std::size_t(key.w);
    for (std::size_t i = 0; i < c.glass.size(); ++i) {
        const u32 at = c.warp[i], g = c.glass[i];
        if (at == ~0u) continue;
        const u32 vig = std::min(c.ax[at % W].vig, c.ay[at / W].vig);
        c.glass[i] = less_one(g & 0xFF) | less_one(g >> 8 & 0xFF) << 8 | less_one(g >> 16 & 0xFF) << 16 |
                     (std::max<u32>(vig, 1) - 1) << 24;
    }
}

void build_tables(CrtPass& c, const CrtPassKey& k) {
    c.key = k;
    c.nearest = k.filter != filter_linear && k.filter != filter_sharp;
    c.gw = crt::glow_side(k.nw);
    c.gh = crt::glow_side(k.nh);
    c.curved = k.curvature > 0;
    build_axes(c, k);
    build_gains(c, k);
    c.glow_tx.resize(std::size_t(c.gw));
    for (int x = 0; x < c.gw; ++x) c.glow_tx[std::size_t(x)] = linear_tap(x, c.gw, k.nw);
    c.glow_ty.resize(std::size_t(c.gh));
    for (int y = 0; y < c.gh; ++y) c.glow_ty[std::size_t(y)] = linear_tap(y, c.gh, k.nh);
    c.stretched.resize(std::size_t(k.nh) * std::size_t(k.w));
    c.warp.clear();
    c.glass.clear();
    c.composite.clear();
    if (c.curved) {
        build_warp(c, k);
        build_glass(c, k);
        c.composite.resize(std::size_t(k.w) * std::size_t(k.h));
    }
}

// Each picture row the composite reads, sampled across by the column taps.
void stretch_rows(CrtPass& c, const u32* pixels) {
    const int nw = c.key.nw, nh = c.key.nh, W = c.key.w;
    for (int y = 0; y < nh; ++y) {
        if (!c.row_used[std::size_t(y)]) continue;
        const u32* in = pixels + std::size_t(y) * std::size_t(nw);
        u32* out = c.stretched.data() + std::size_t(y) * std::size_t(W);
        if (c.nearest) {
            for (int x = 0; x < W; ++x) out[x] = in[c.ax[std::size_t(x)].src.i0];
        } else {
            for (int x = 0; x < W; ++x) {
                const Tap& t = c.ax[std::size_t(x)].src;
                out[x] = lerp(in[t.i0], in[t.i1], t.w);
            }
        }
    }
}

// One composite row's inputs: its two picture rows and two glow rows with
// their weights and its gains along the row.
struct RowIn {
    const u32 *p0, *p1, *g0, *g1;
    std::uint32_t pw, gw;
    // Gains of column x: at[x] when rotated, else the period-3 pattern at[x % 3].
    const Gains* at;
    bool per_column;
    std::uint16_t lift;
};

#if defined(__SSE2__)
// Four pixels blended channel by channel as lerp does: a (256 - w) + b w, over 256.
inline __m128i lerp4(__m128i a, __m128i b, __m128i wa, __m128i wb) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo =
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, z), wa), _mm_mullo_epi16(_mm_unpacklo_epi8(b, z), wb));
    const __m128i hi =
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, z), wa), _mm_mullo_epi16(_mm_unpackhi_epi8(b, z), wb));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}
#endif

// The composite's row: the picture, its glow added, then the scanlines, mask
// and lift, each pixel as the single-pixel steps above make it.
template <bool Nearest, bool Glow, bool Shade>
void composite_row(const CrtPass& c, const RowIn& in, u32* out) {
    const int W = c.key.w;
    int x = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128(), opaque = _mm_set1_epi32(int(0xFF000000u));
    const __m128i pa = _mm_set1_epi16(short(256 - in.pw)), pb = _mm_set1_epi16(short(in.pw));
    const __m128i ga = _mm_set1_epi16(short(256 - in.gw)), gb = _mm_set1_epi16(short(in.gw));
    const __m128i lift = _mm_set1_epi16(short(in.lift)), top = _mm_set1_epi16(255);
    int phase = 0;  // x % 3
    auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    for (; x + 4 <= W; x += 4) {
        __m128i s = load(in.p0 + x);
        if constexpr (!Nearest) s = lerp4(s, load(in.p1 + x), pa, pb);
        if constexpr (Glow) s = _mm_adds_epu8(s, lerp4(load(in.g0 + x), load(in.g1 + x), ga, gb));
        if constexpr (Shade) {
            __m128i lo = _mm_unpacklo_epi8(s, z), hi = _mm_unpackhi_epi8(s, z);
            const Gains* k = in.per_column ? in.at + x : in.at + phase;
            lo = _mm_min_epi16(_mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(lo, load(k)), 8), lift), top);
            hi = _mm_min_epi16(_mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(hi, load(k + 2)), 8), lift), top);
            s = _mm_packus_epi16(lo, hi);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(s, opaque));
        phase = phase == 2 ? 0 : phase + 1;
    }
#endif
    for (; x < W; ++x) {
        u32 s = Nearest ? in.p0[x] : lerp(in.p0[x], in.p1[x], in.pw);
        if constexpr (Glow) s = add_glow(s, lerp(in.g0[x], in.g1[x], in.gw));
        if constexpr (Shade) s = shade(s, in.per_column ? in.at[x] : in.at[x % 3], in.lift, 256);
        out[x] = 0xFF000000u | s;
    }
}

// A row of the curved glass: each pixel reads its composite pixel, takes its
// own gains, the lift and its vignette; outside the glass what lies below shows.
void glass_row(const CrtPass& c, const u32* warp, const u32* glass, u32* out) {
    const int W = c.key.w;
    const u32* comp = c.composite.data();
    auto read = [comp](u32 at) { return at == ~0u ? 0u : comp[at]; };
    int x = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128(), one = _mm_set1_epi16(1), top = _mm_set1_epi16(255);
    const __m128i lift = _mm_set1_epi16(short(c.lift)), opaque = _mm_set1_epi32(int(0xFF000000u));
    const __m128i outside = _mm_set1_epi32(-1);
    auto step = [&](__m128i v, __m128i g) {
        g = _mm_add_epi16(g, one);
        const __m128i vig = _mm_shufflehi_epi16(_mm_shufflelo_epi16(g, 0xFF), 0xFF);
        v = _mm_min_epi16(_mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(v, g), 8), lift), top);
        return _mm_srli_epi16(_mm_mullo_epi16(v, vig), 8);
    };
    for (; x + 4 <= W; x += 4) {
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(warp + x));
        const __m128i s =
            _mm_set_epi32(int(read(warp[x + 3])), int(read(warp[x + 2])), int(read(warp[x + 1])), int(read(warp[x])));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glass + x));
        const __m128i lo = step(_mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(g, z));
        const __m128i hi = step(_mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(g, z));
        const __m128i v = _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_andnot_si128(_mm_cmpeq_epi32(at, outside), v));
    }
#endif
    for (; x < W; ++x) {
        if (warp[x] == ~0u) {
            out[x] = 0;
            continue;
        }
        const u32 s = read(warp[x]), g = glass[x];
        u32 v = 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8) {
            const u32 ch = std::min<u32>(255, (((s >> sh) & 0xFF) * (((g >> sh) & 0xFF) + 1) >> 8) + c.lift);
            v |= (ch * ((g >> 24) + 1) >> 8) << sh;
        }
        out[x] = v;
    }
}

template <bool Nearest, bool Glow, bool Shade, bool Curved>
void run_pass(CrtPass& c, u32* out, int pitch_px) {
    const int W = c.key.w, H = c.key.h;
    u32* const flat = Curved ? c.composite.data() : out;
    const std::size_t flat_pitch = Curved ? std::size_t(W) : std::size_t(pitch_px);
    Gains pattern[6];
    for (int y = 0; y < H; ++y) {
        const Axis& ay = c.ay[std::size_t(y)];
        RowIn in{};
        in.p0 = c.stretched.data() + std::size_t(ay.src.i0) * std::size_t(W);
        in.p1 = c.stretched.data() + std::size_t(ay.src.i1) * std::size_t(W);
        in.pw = ay.src.w;
        if constexpr (Glow) {
            in.g0 = c.glow_rows.data() + std::size_t(ay.glow.i0) * std::size_t(W);
            in.g1 = c.glow_rows.data() + std::size_t(ay.glow.i1) * std::size_t(W);
            in.gw = ay.glow.w;
        }
        in.per_column = c.key.rotated;
        if (c.key.rotated) {
            in.at = c.column_gains.data() + std::size_t(y & 3) * std::size_t(W);
        } else {
            for (int i = 0; i < 6; ++i) pattern[i] = c.gains[ay.gain + std::uint32_t(i % 3)];
            in.at = pattern;
        }
        in.lift = std::uint16_t(c.lift);
        // Under the curved glass the shading follows the warp.
        composite_row<Nearest, Glow, Shade && !Curved>(c, in, flat + std::size_t(y) * flat_pitch);
    }
    if constexpr (Curved) {
        for (int y = 0; y < H; ++y) {
            const std::size_t at = std::size_t(y) * std::size_t(W);
            glass_row(c, c.warp.data() + at, c.glass.data() + at, out + std::size_t(y) * std::size_t(pitch_px));
        }
    }
}

using PassFn = void (*)(CrtPass&, u32*, int);
template <bool N, bool G, bool S>
PassFn pick_curved(bool curved) {
    return curved ? run_pass<N, G, S, true> : run_pass<N, G, S, false>;
}
template <bool N, bool G>
PassFn pick_shaded(bool shade, bool curved) {
    return shade ? pick_curved<N, G, true>(curved) : pick_curved<N, G, false>(curved);
}
template <bool N>
PassFn pick_glow(bool glow, bool shade, bool curved) {
    return glow ? pick_shaded<N, true>(shade, curved) : pick_shaded<N, false>(shade, curved);
}

// The picture shrunk by four with the linear filter, weighted as the
// additive copy would weight it, then each row stretched across.
void build_glow_rows(CrtPass& c, const u32* pixels, std::uint32_t alpha) {
    const int nw = c.key.nw, W = c.key.w;
    c.glow_small.resize(std::size_t(c.gw));
    c.glow_rows.resize(std::size_t(c.gh) * std::size_t(W));
    for (int y = 0; y < c.gh; ++y) {
        const Tap& ty = c.glow_ty[std::size_t(y)];
        for (int x = 0; x < c.gw; ++x) {
            const u32 s = sample(pixels, nw, c.glow_tx[std::size_t(x)], ty);
            const u32 r = ((s >> 16) & 0xFF) * alpha / 255, g = ((s >> 8) & 0xFF) * alpha / 255,
                      b = (s & 0xFF) * alpha / 255;
            c.glow_small[std::size_t(x)] = r << 16 | g << 8 | b;
        }
        u32* out = c.glow_rows.data() + std::size_t(y) * std::size_t(W);
        for (int x = 0; x < W; ++x) {
            const Tap& tx = c.ax[std::size_t(x)].glow;
            out[x] = lerp(c.glow_small[std::size_t(tx.i0)], c.glow_small[std::size_t(tx.i1)], tx.w);
        }
    }
}

bool ensure_frame(CrtPass& c, SDL_Renderer* renderer) {
    const int w = c.key.w, h = c.key.h;
    if (c.frame && c.frame_w == w && c.frame_h == h) return true;
    if (c.frame) SDL_DestroyTexture(c.frame);
    c.frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    c.frame_w = c.frame ? w : 0;
    c.frame_h = c.frame ? h : 0;
    return c.frame != nullptr;
}

bool run_into_frame(CrtPass& c, bool glow, bool shade) {
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(c.frame, nullptr, &locked, &pitch) != 0) return false;
    const PassFn pass = c.nearest ? pick_glow<true>(glow, shade, c.curved) : pick_glow<false>(glow, shade, c.curved);
    pass(c, static_cast<u32*>(locked), pitch / 4);
    SDL_UnlockTexture(c.frame);
    return true;
}

// Inside the curved glass the frame is copied without blending; its edges
// are blended so that what lies below shows.
void present_frame(const CrtPass& c, SDL_Renderer* renderer, const SDL_Rect& dst, std::uint8_t alpha) {
    SDL_SetTextureAlphaMod(c.frame, alpha);
    const SDL_Rect& in = c.inner;
    if (c.curved && alpha == 255 && in.w > 0 && in.h > 0) {
        SDL_SetTextureBlendMode(c.frame, SDL_BLENDMODE_NONE);
        auto copy = [&](int x, int y, int w, int h) {
            if (w <= 0 || h <= 0) return;
            const SDL_Rect from{x, y, w, h}, to{dst.x + x, dst.y + y, w, h};
            SDL_RenderCopy(renderer, c.frame, &from, &to);
        };
        copy(in.x, in.y, in.w, in.h);
        SDL_SetTextureBlendMode(c.frame, SDL_BLENDMODE_BLEND);
        copy(0, 0, dst.w, in.y);
        copy(0, in.y + in.h, dst.w, dst.h - in.y - in.h);
        copy(0, in.y, in.x, in.h);
        copy(in.x + in.w, in.y, dst.w - in.x - in.w, in.h);
    } else {
        SDL_SetTextureBlendMode(c.frame, c.curved || alpha < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer, c.frame, nullptr, &dst);
    }
    SDL_SetTextureAlphaMod(c.frame, 255);
}

bool one_pass_fits(const VideoOut& v, const SDL_Rect& dst) {
    if (v.native_width <= 0 || v.native_height <= 0 ||
        v.pixels.size() < std::size_t(v.native_width) * std::size_t(v.native_height))
        return false;
    // Composite coordinates are kept in 16 bits.
    return dst.w <= 0xFFFF && dst.h <= 0xFFFF;
}

CrtPassKey pass_key(const VideoOut& v, const SDL_Rect& dst, const DisplaySettings& d) {
    const int sharp_k = d.filter == filter_sharp ? crt::sharp_factor(dst.w, dst.h, v.native_width, v.native_height) : 0;
    return CrtPassKey{dst.w,    dst.h,  v.native_width, v.native_height, v.source_lines,  sharp_k,
                      d.filter, d.mask, d.curvature,    d.scanlines,     d.mask_strength, v.rotated};
}

}  // namespace

bool VideoOut::one_pass_inner(const SDL_Rect& dst, const DisplaySettings& d, SDL_Rect& inner) const {
    if (!crt_pass || !one_pass_fits(*this, dst)) return false;
    const CrtPass& c = *crt_pass;
    if (c.stale(pass_key(*this, dst, d)) || !c.curved || !c.frame || c.frame_w != dst.w || c.frame_h != dst.h)
        return false;
    inner = c.inner;
    return inner.w > 0 && inner.h > 0;
}

bool VideoOut::draw_crt_one_pass(const SDL_Rect& dst, std::uint8_t alpha, const DisplaySettings& d) {
    soft::Output out;
    if (!target_ || !target_->allows(soft::Draw::whole, out) || !one_pass_fits(*this, dst)) return false;
    if (!crt_pass) crt_pass = std::make_shared<CrtPass>();
    CrtPass& c = *crt_pass;
    const CrtPassKey want = pass_key(*this, dst, d);
    if (c.stale(want)) build_tables(c, want);
    if (!ensure_frame(c, renderer)) return false;
    const bool with_glow = d.glow > crt::effect_floor;
    stretch_rows(c, pixels.data());
    if (with_glow) build_glow_rows(c, pixels.data(), crt::glow_alpha(d.glow));
    if (!run_into_frame(c, with_glow, c.masked || d.scanlines > crt::effect_floor)) return false;
    present_frame(c, renderer, dst, alpha);
    return true;
}

}  // namespace lv
