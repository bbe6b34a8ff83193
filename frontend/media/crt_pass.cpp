// The CRT chain of a software renderer as one CPU pass over the output
// pixels: there every texture step is a full blit and the curved mesh a slow
// triangle fill, so the picture, glow, scanlines, mask, lift, curvature and
// vignette are evaluated per output pixel from tables that change only with
// the output size and the settings, and the result is copied once.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontend/media/crt_effects.h"
#include "frontend/media/video.h"

namespace lv {

namespace {

// A bilinear tap along one axis: two indices and the weight of the second
// (0..256).
struct Tap {
    std::int32_t i0 = 0, i1 = 0;
    std::uint32_t w = 0;
};

// Per composite column or row: the picture and glow taps, the mask phase
// (column % 3, or (row & 3) * 3), the scanline grey (0..256) and the
// vignette (0..256) along this axis.
struct Axis {
    Tap src, glow;
    std::uint32_t phase = 0;
    std::uint32_t scan = 256;
    std::uint32_t vig = 256;
    // Rows: the taps' offsets into the picture and the glow rows. Both axes:
    // this axis's share of the index into the gains.
    std::uint32_t src_row0 = 0, src_row1 = 0, glow_row0 = 0, glow_row1 = 0;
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
    std::vector<u32> warp;  // per output pixel: row << 16 | column of the composite, ~0 outside
    // Scanline x mask gains (0..256) of line (the row, or the column when
    // rotated) and mask phase: gains[line * 12 + row phase + column phase].
    std::vector<Gains> gains;
    u32 lift = 0;
    bool nearest = true, masked = false, curved = false;
    // Inside the curved glass: copied without blending (the frame's edges
    // are blended so that what lies below shows).
    SDL_Rect inner{0, 0, 0, 0};

    int gw = 0, gh = 0;
    // Each glow row stretched to the composite's width, already weighted as
    // the additive copy weights it; rows are blended per pixel.
    std::vector<u32> glow_rows;
    std::vector<u32> glow_small;  // one shrunk row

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
        if (k.filter == "linear") {
            a.src = linear_tap(i, m, n);
        } else if (k.filter == "sharp") {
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
    for (int i = 0; i < k.w; ++i) {
        Axis& a = c.ax[std::size_t(i)];
        a.phase = std::uint32_t(i % 3);
        a.gain = (k.rotated ? std::uint32_t(i) * 12 : 0) + a.phase;
    }
    for (int i = 0; i < k.h; ++i) {
        Axis& a = c.ay[std::size_t(i)];
        a.phase = std::uint32_t(i & 3) * 3;
        a.gain = (k.rotated ? 0 : std::uint32_t(i) * 12) + a.phase;
        a.src_row0 = std::uint32_t(a.src.i0) * std::uint32_t(k.nw);
        a.src_row1 = std::uint32_t(a.src.i1) * std::uint32_t(k.nw);
        a.glow_row0 = std::uint32_t(a.glow.i0) * std::uint32_t(k.w);
        a.glow_row1 = std::uint32_t(a.glow.i1) * std::uint32_t(k.w);
    }
}

// Scanline x mask gains of each line and mask phase, and the mask's lift.
void build_gains(CrtPass& c, const CrtPassKey& k) {
    c.masked = k.mask != "none" && k.mask_strength > crt::effect_floor;
    const std::uint32_t dim = crt::mask_dim(k.mask_strength);
    const bool aperture = k.mask == "aperture", shadow = k.mask == "shadow";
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
    c.lift = c.masked ? crt::mask_lift(k.mask_strength) : 0;
}

// The curvature inverted per output pixel, and the rectangle inside the glass.
void build_warp(CrtPass& c, const CrtPassKey& key) {
    const int W = key.w, H = key.h;
    const double k = crt::curvature_k(key.curvature);
    c.warp.resize(std::size_t(W) * std::size_t(H));
    for (int y = 0; y < H; ++y) {
        const double vv = (y + 0.5) / H * 2 - 1;
        for (int x = 0; x < W; ++x) {
            const double uu = (x + 0.5) / W * 2 - 1;
            const double f = crt::unwarp_scale(k, uu * uu + vv * vv);
            const double u = uu * f, vq = vv * f;
            u32& e = c.warp[std::size_t(y) * std::size_t(W) + std::size_t(x)];
            if (!(std::fabs(u) <= 1) || !(std::fabs(vq) <= 1)) {
                e = ~0u;
                continue;
            }
            const int X = std::clamp(int((u + 1) * 0.5 * W), 0, W - 1);
            const int Y = std::clamp(int((vq + 1) * 0.5 * H), 0, H - 1);
            e = u32(Y) << 16 | u32(X);
        }
    }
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

void build_tables(CrtPass& c, const CrtPassKey& k) {
    c.key = k;
    c.nearest = k.filter != "linear" && k.filter != "sharp";
    c.gw = crt::glow_side(k.nw);
    c.gh = crt::glow_side(k.nh);
    c.curved = k.curvature > 0;
    build_axes(c, k);
    build_gains(c, k);
    c.warp.clear();
    if (c.curved) build_warp(c, k);
}

template <bool Nearest, bool Glow, bool Shade, bool Curved>
void run_pass(const CrtPass& c, const u32* src, u32* out, int pitch_px) {
    const int W = c.key.w, H = c.key.h;
    const std::uint16_t lift = std::uint16_t(c.lift);
    static const Gains unit{256, 256, 256, 0};
    for (int py = 0; py < H; ++py) {
        u32* row = out + std::size_t(py) * std::size_t(pitch_px);
        const u32* warp = Curved ? c.warp.data() + std::size_t(py) * std::size_t(W) : nullptr;
        for (int px = 0; px < W; ++px) {
            int X = px, Y = py;
            if constexpr (Curved) {
                const u32 e = warp[px];
                if (e == ~0u) {
                    row[px] = 0;  // outside the curved glass: what lies below shows
                    continue;
                }
                X = int(e & 0xFFFF);
                Y = int(e >> 16);
            }
            const Axis& ax = c.ax[std::size_t(X)];
            const Axis& ay = c.ay[std::size_t(Y)];
            u32 s;
            if constexpr (Nearest) {
                s = src[ay.src_row0 + std::uint32_t(ax.src.i0)];
            } else {
                const u32* r0 = src + ay.src_row0;
                const u32* r1 = src + ay.src_row1;
                s = lerp(lerp(r0[ax.src.i0], r0[ax.src.i1], ax.src.w), lerp(r1[ax.src.i0], r1[ax.src.i1], ax.src.w),
                         ay.src.w);
            }
            if constexpr (Glow) {
                const u32* g = c.glow_rows.data() + X;
                s = add_glow(s, lerp(g[ay.glow_row0], g[ay.glow_row1], ay.glow.w));
            }
            if constexpr (Shade || Curved) {
                const Gains& k = Shade ? c.gains[ax.gain + ay.gain] : unit;
                s = shade(s, k, Shade ? lift : 0, Curved ? std::uint16_t(std::min(ax.vig, ay.vig)) : 256);
            }
            row[px] = 0xFF000000u | s;
        }
    }
}

using PassFn = void (*)(const CrtPass&, const u32*, u32*, int);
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
    const int nw = c.key.nw, nh = c.key.nh, W = c.key.w;
    c.glow_small.resize(std::size_t(c.gw));
    c.glow_rows.resize(std::size_t(c.gh) * std::size_t(W));
    for (int y = 0; y < c.gh; ++y) {
        const Tap ty = linear_tap(y, c.gh, nh);
        for (int x = 0; x < c.gw; ++x) {
            const u32 s = sample(pixels, nw, linear_tap(x, c.gw, nw), ty);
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

bool run_into_frame(const CrtPass& c, const u32* pixels, bool glow, bool shade) {
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(c.frame, nullptr, &locked, &pitch) != 0) return false;
    const PassFn pass = c.nearest ? pick_glow<true>(glow, shade, c.curved) : pick_glow<false>(glow, shade, c.curved);
    pass(c, pixels, static_cast<u32*>(locked), pitch / 4);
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

}  // namespace

bool VideoOut::draw_crt_one_pass(const SDL_Rect& dst, std::uint8_t alpha, const DisplaySettings& d) {
    if (native_width <= 0 || native_height <= 0 || pixels.size() < std::size_t(native_width) * native_height)
        return false;
    // Composite coordinates are kept in 16 bits.
    if (dst.w > 0xFFFF || dst.h > 0xFFFF) return false;
    if (!crt_pass) crt_pass = std::make_shared<CrtPass>();
    CrtPass& c = *crt_pass;
    const int sharp_k = d.filter == "sharp" ? crt::sharp_factor(dst.w, dst.h, native_width, native_height) : 0;
    const CrtPassKey want{dst.w,    dst.h,  native_width, native_height, source_lines,    sharp_k,
                          d.filter, d.mask, d.curvature,  d.scanlines,   d.mask_strength, rotated};
    if (c.stale(want)) build_tables(c, want);
    if (!ensure_frame(c, renderer)) return false;
    const bool with_glow = d.glow > crt::effect_floor;
    if (with_glow) build_glow_rows(c, pixels.data(), crt::glow_alpha(d.glow));
    if (!run_into_frame(c, pixels.data(), with_glow, c.masked || d.scanlines > crt::effect_floor)) return false;
    present_frame(c, renderer, dst, alpha);
    if (c.masked) {
        // The texture steps leave the renderer so; callers set their own state.
        const std::uint8_t g = crt::mask_lift(d.mask_strength);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_ADD);
        SDL_SetRenderDrawColor(renderer, g, g, g, 255);
    } else {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    }
    return true;
}

}  // namespace lv
