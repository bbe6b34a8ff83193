// The curved glass's scanline and mask gains per output pixel, from the
// picture position under each pixel, for the one pass and the texture steps.
#include <cmath>
#include <complex>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontend/media/crt_effects.h"
#include "frontend/media/video.h"

namespace lv::crt {

namespace {

using cplx = std::complex<double>;

// cos(2 pi t) from a table, linearly between entries (within 5e-6): a table
// of a million pixels is rebuilt while a slider moves.
constexpr int turn_steps = 2048;
const std::vector<double>& cos_table() {
    static const std::vector<double> table = [] {
        std::vector<double> c(turn_steps + 1);
        for (int i = 0; i <= turn_steps; ++i) c[std::size_t(i)] = std::cos(2 * M_PI * i / turn_steps);
        return c;
    }();
    return table;
}
const std::vector<double>& cos_steps() {
    static const std::vector<double> steps = [] {
        const std::vector<double>& c = cos_table();
        std::vector<double> d(turn_steps);
        for (int i = 0; i < turn_steps; ++i) d[std::size_t(i)] = c[std::size_t(i) + 1] - c[std::size_t(i)];
        return d;
    }();
    return steps;
}
double cos_turns(double t) {
    const std::vector<double>& table = cos_table();
    const double p = (t - std::floor(t)) * turn_steps;
    const int i = std::min(int(p), turn_steps - 1);
    return table[std::size_t(i)] + (table[std::size_t(i) + 1] - table[std::size_t(i)]) * (p - i);
}
cplx turn(double t) { return {cos_turns(t), cos_turns(t - 0.25)}; }
// Products without the library's checks for infinities, which cost a call each.
cplx mul(cplx a, cplx b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// The flat scanlines' texels joined by the linear filter, reduced to their
// mean and their fundamental (a cosine, brightest mid-line): the linear
// filter weighs that by sinc^2 of a texel's share of a line.
struct ScanProfile {
    double mean = 255, amplitude = 0;
};
ScanProfile scan_profile(double strength, double lines_per_pixel) {
    ScanProfile p;
    if (!(strength > effect_floor)) return p;
    double sum = 0, fundamental = 0;
    for (int k = 0; k < scanline_texels; ++k) {
        const double g = scanline_texel(k, strength);
        sum += g;
        fundamental += g * std::cos(((k + 0.5) / scanline_texels - 0.5) * 2 * M_PI);
    }
    const double x = M_PI / scanline_texels, sinc = std::sin(x) / x;
    p.mean = sum / scanline_texels;
    p.amplitude = fundamental * 2 / scanline_texels * sinc * sinc;
    // Lines closer than two pixels cannot be shown: they fade out from 2.5.
    p.amplitude *= std::clamp((0.5 - lines_per_pixel) / 0.1, 0.0, 1.0);
    return p;
}

// The mask's tile (rows by columns, each channel) as its Fourier terms;
// the row-Nyquist terms (odd rows against even) are left out.
constexpr int tile_rows = 4, tile_columns = 3;
struct MaskTerms {
    bool on = false, rows = false;  // rows: the tile changes down the rows
    cplx c[3][2][tile_columns];     // channel, row frequency 0 or 1, column frequency 0, 1, -1
};
MaskTerms mask_terms(const std::string& name, double strength) {
    MaskTerms t;
    t.on = mask_shown(name, strength);
    if (!t.on) return t;
    const std::uint32_t dim = mask_dim(strength);
    const bool aperture = name == mask_aperture, shadow = name == mask_shadow;
    for (int ch = 0; ch < 3; ++ch)
        for (int kr = 0; kr < 2; ++kr)
            for (int kc = 0; kc < tile_columns; ++kc) {
                cplx sum = 0;
                for (int r = 0; r < tile_rows; ++r)
                    for (int c = 0; c < tile_columns; ++c)
                        sum +=
                            double(mask_level(aperture, shadow, r, c, ch, dim)) *
                            std::polar(1.0, -2 * M_PI * (double(kr * r) / tile_rows + double(kc * c) / tile_columns));
                t.c[ch][kr][kc] = sum / double(tile_rows * tile_columns);
                if (kr == 1 && std::abs(t.c[ch][kr][kc]) > 1e-9) t.rows = true;
            }
    return t;
}

// The glass's scanline and mask terms, per output pixel.
struct Glass {
    int w = 0, h = 0;
    bool rotated = false;
    double lines_per_pixel = 0;
    ScanProfile scan;
    MaskTerms mask;
};

// A pixel as the SSE2 lanes below make it, at (uu, vv) with unwarp scale f.
std::uint32_t gain_pixel(const Glass& gl, double uu, double vv, double f) {
    // Also just outside the glass, as the mesh's triangles may cover a
    // pixel more than the glass does: there the lines run on.
    const double u = uu * f, v = vv * f;
    // The composite's continuous position, its pixel centres at i + 0.5.
    const double cx = (u + 1) * 0.5 * gl.w, cy = (v + 1) * 0.5 * gl.h;
    const double line = (gl.rotated ? cx : cy) * gl.lines_per_pixel;
    const double s = (gl.scan.mean - gl.scan.amplitude * cos_turns(line)) / 255;
    double g[3] = {s, s, s};
    const MaskTerms& mask = gl.mask;
    if (mask.on) {
        const cplx ex = turn((cx - 0.5) / tile_columns);
        const cplx ey = mask.rows ? turn((cy - 0.5) / tile_rows) : cplx(0);
        for (int ch = 0; ch < 3; ++ch) {
            const cplx* r0 = mask.c[ch][0];
            const cplx* r1 = mask.c[ch][1];
            const cplx a0 = r0[0] + mul(r0[1], ex) + mul(r0[2], std::conj(ex));
            const cplx a1 = r1[0] + mul(r1[1], ex) + mul(r1[2], std::conj(ex));
            g[ch] *= (a0.real() + 2 * mul(a1, ey).real()) / 255;
        }
    }
    std::uint32_t p = 0xFF000000u;
    for (int ch = 0; ch < 3; ++ch) p |= std::uint32_t(std::lround(std::clamp(g[ch], 0.0, 1.0) * 255)) << (16 - 8 * ch);
    return p;
}

#if defined(__SSE2__)
// Two pixels at a time, each lane taking the same operations in the same
// order as gain_pixel, so that they round alike.
struct Lanes {
    const double* table;
    const double* step;  // table[i + 1] - table[i]

    // floor(t) for |t| < 2^31.
    static __m128d floor2(__m128d t) {
        const __m128d n = _mm_cvtepi32_pd(_mm_cvttpd_epi32(t));
        return _mm_sub_pd(n, _mm_and_pd(_mm_cmpgt_pd(n, t), _mm_set1_pd(1)));
    }
    __m128d cos2(__m128d t) const {
        const __m128d p = _mm_mul_pd(_mm_sub_pd(t, floor2(t)), _mm_set1_pd(turn_steps));
        const __m128i n = _mm_cvttpd_epi32(p);
        const int i0 = std::min(_mm_cvtsi128_si32(n), turn_steps - 1);
        const int i1 = std::min(_mm_cvtsi128_si32(_mm_shuffle_epi32(n, 1)), turn_steps - 1);
        const __m128d at = _mm_set_pd(table[i1], table[i0]), by = _mm_set_pd(step[i1], step[i0]);
        return _mm_add_pd(at, _mm_mul_pd(by, _mm_sub_pd(p, _mm_set_pd(i1, i0))));
    }
    // lround(clamp(g, 0, 1) * 255).
    static __m128i round2(__m128d g) {
        const __m128d v = _mm_mul_pd(_mm_max_pd(_mm_min_pd(g, _mm_set1_pd(1)), _mm_setzero_pd()), _mm_set1_pd(255));
        const __m128i n = _mm_cvttpd_epi32(v);
        const __m128d half = _mm_cmpge_pd(_mm_sub_pd(v, _mm_cvtepi32_pd(n)), _mm_set1_pd(0.5));
        // The compare's lanes are all ones (-1) where the fraction reaches a half.
        return _mm_sub_epi32(n, _mm_shuffle_epi32(_mm_castpd_si128(half), 0x08));
    }
};

// gains[x] for x in [0, end), end even.
void gain_lanes(const Glass& gl, const double* uu, double vv, const double* f, int end, std::uint32_t* out) {
    const Lanes lanes{cos_table().data(), cos_steps().data()};
    auto set = [](double d) { return _mm_set1_pd(d); };
    const __m128d one = set(1), half = set(0.5), w = set(gl.w), h = set(gl.h), vvv = set(vv);
    const __m128d lpp = set(gl.lines_per_pixel), mean = set(gl.scan.mean), amp = set(gl.scan.amplitude);
    const __m128d c255 = set(255), two = set(2), cols = set(tile_columns), rows = set(1.0 / tile_rows);
    const __m128d quarter = set(0.25);
    const bool scanned = gl.scan.amplitude != 0;
    const MaskTerms& mask = gl.mask;
    __m128d r[3][2][tile_columns][2];  // as mask.c, each part broadcast
    for (int ch = 0; ch < 3; ++ch)
        for (int kr = 0; kr < 2; ++kr)
            for (int kc = 0; kc < tile_columns; ++kc) {
                r[ch][kr][kc][0] = set(mask.c[ch][kr][kc].real());
                r[ch][kr][kc][1] = set(mask.c[ch][kr][kc].imag());
            }
    for (int x = 0; x < end; x += 2) {
        const __m128d u = _mm_mul_pd(_mm_loadu_pd(uu + x), _mm_loadu_pd(f + x));
        const __m128d v = _mm_mul_pd(vvv, _mm_loadu_pd(f + x));
        const __m128d cx = _mm_mul_pd(_mm_mul_pd(_mm_add_pd(u, one), half), w);
        const __m128d cy = _mm_mul_pd(_mm_mul_pd(_mm_add_pd(v, one), half), h);
        // Without a fundamental the cosine's product is a zero.
        __m128d s = _mm_div_pd(mean, c255);
        if (scanned) {
            const __m128d line = _mm_mul_pd(gl.rotated ? cx : cy, lpp);
            s = _mm_div_pd(_mm_sub_pd(mean, _mm_mul_pd(amp, lanes.cos2(line))), c255);
        }
        __m128d g[3] = {s, s, s};
        if (mask.on) {
            const __m128d tx = _mm_div_pd(_mm_sub_pd(cx, half), cols);
            const __m128d exr = lanes.cos2(tx), exi = lanes.cos2(_mm_sub_pd(tx, quarter));
            const __m128d nexi = _mm_xor_pd(exi, set(-0.0));
            __m128d eyr = _mm_setzero_pd(), eyi = eyr;
            if (mask.rows) {
                static_assert((tile_rows & (tile_rows - 1)) == 0, "a power of two, whose reciprocal divides exactly");
                const __m128d ty = _mm_mul_pd(_mm_sub_pd(cy, half), rows);
                eyr = lanes.cos2(ty);
                eyi = lanes.cos2(_mm_sub_pd(ty, quarter));
            }
            // (a + b * c - d * e): the real and imaginary parts of a product.
            auto mul_sub = [](__m128d b, __m128d c, __m128d d, __m128d e) {
                return _mm_sub_pd(_mm_mul_pd(b, c), _mm_mul_pd(d, e));
            };
            auto mul_add = [](__m128d b, __m128d c, __m128d d, __m128d e) {
                return _mm_add_pd(_mm_mul_pd(b, c), _mm_mul_pd(d, e));
            };
            for (int ch = 0; ch < 3; ++ch) {
                const auto& r0 = r[ch][0];
                __m128d a = _mm_add_pd(_mm_add_pd(r0[0][0], mul_sub(r0[1][0], exr, r0[1][1], exi)),
                                       mul_sub(r0[2][0], exr, r0[2][1], nexi));
                if (mask.rows) {
                    const auto& r1 = r[ch][1];
                    const __m128d a1r = _mm_add_pd(_mm_add_pd(r1[0][0], mul_sub(r1[1][0], exr, r1[1][1], exi)),
                                                   mul_sub(r1[2][0], exr, r1[2][1], nexi));
                    const __m128d a1i = _mm_add_pd(_mm_add_pd(r1[0][1], mul_add(r1[1][0], exi, r1[1][1], exr)),
                                                   mul_add(r1[2][0], nexi, r1[2][1], exr));
                    a = _mm_add_pd(a, _mm_mul_pd(two, mul_sub(a1r, eyr, a1i, eyi)));
                }
                // Without row terms the product with zero adds only a zero.
                g[ch] = _mm_mul_pd(g[ch], _mm_div_pd(a, c255));
            }
        }
        const __m128i red = Lanes::round2(g[0]), green = Lanes::round2(g[1]), blue = Lanes::round2(g[2]);
        const __m128i p = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(red, 16), _mm_slli_epi32(green, 8)),
                                       _mm_or_si128(blue, _mm_set1_epi32(int(0xFF000000u))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), p);
    }
}
#endif

}  // namespace

void unwarp_rows(double k, int w, int h, const std::function<void(int y, const double* scale)>& row) {
    if (w <= 0 || h <= 0) return;
    std::vector<double> uu2(static_cast<std::size_t>(w)), f(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
        const double uu = (x + 0.5) / w * 2 - 1;
        uu2[std::size_t(x)] = uu * uu;
    }
    // The columns right of the centre whose square matches their mirror's
    // exactly take its scale; the others are worked out.
    const int half = (w + 1) / 2;
    std::vector<int> own;
    for (int x = half; x < w; ++x)
        if (uu2[std::size_t(x)] != uu2[std::size_t(w - 1 - x)]) own.push_back(x);
    auto build = [&](double vv2) {
        int x = 0;
#if defined(__SSE2__)
        const __m128d v2 = _mm_set1_pd(vv2), k1 = _mm_set1_pd(k + 1), kk = _mm_set1_pd((k + 1) * (k + 1));
        const __m128d k4 = _mm_set1_pd(4 * k), k2 = _mm_set1_pd(2 * k), zero = _mm_setzero_pd();
        for (; x + 2 <= half; x += 2) {
            const __m128d r2 = _mm_add_pd(_mm_loadu_pd(&uu2[std::size_t(x)]), v2);
            const __m128d r1 = _mm_sqrt_pd(r2);
            const __m128d disc = _mm_sub_pd(kk, _mm_mul_pd(k4, r2));
            const __m128d in = _mm_div_pd(_mm_div_pd(_mm_sub_pd(k1, _mm_sqrt_pd(disc)), _mm_mul_pd(k2, r1)), r1);
            // As unwarp_scale: 1 at the centre, 2 where no point lands.
            const __m128d outside = _mm_cmplt_pd(disc, zero), centre = _mm_cmpgt_pd(r2, zero);
            const __m128d scale = _mm_or_pd(_mm_and_pd(outside, _mm_set1_pd(2)), _mm_andnot_pd(outside, in));
            _mm_storeu_pd(&f[std::size_t(x)],
                          _mm_or_pd(_mm_and_pd(centre, scale), _mm_andnot_pd(centre, _mm_set1_pd(1))));
        }
#endif
        for (; x < half; ++x) f[std::size_t(x)] = unwarp_scale(k, uu2[std::size_t(x)] + vv2);
        for (x = half; x < w; ++x) f[std::size_t(x)] = f[std::size_t(w - 1 - x)];
        for (int o : own) f[std::size_t(o)] = unwarp_scale(k, uu2[std::size_t(o)] + vv2);
    };
    // Rows in pairs about the centre, sharing their scales where their squares match.
    for (int y = 0; y < (h + 1) / 2; ++y) {
        const int mirror = h - 1 - y;
        const double vy = (y + 0.5) / h * 2 - 1, vm = (mirror + 0.5) / h * 2 - 1;
        build(vy * vy);
        row(y, f.data());
        if (mirror == y) continue;
        if (vm * vm != vy * vy) build(vm * vm);
        row(mirror, f.data());
    }
}

void glass_gains(const GlassKey& key, std::vector<std::uint32_t>& gains) {
    const int W = key.w, H = key.h;
    gains.assign(std::size_t(W) * std::size_t(H), 0xFF000000u);
    if (W <= 0 || H <= 0) return;
    const double k = curvature_k(key.curvature);
    const int across = key.rotated ? W : H;
    Glass gl;
    gl.w = W;
    gl.h = H;
    gl.rotated = key.rotated;
    gl.lines_per_pixel = key.lines > 0 ? double(key.lines) / across : 0;
    gl.scan = scan_profile(key.lines > 0 ? key.scanlines : 0, gl.lines_per_pixel);
    gl.mask = mask_terms(key.mask, key.mask_strength);
    std::vector<double> uu(static_cast<std::size_t>(W));
    for (int x = 0; x < W; ++x) uu[std::size_t(x)] = (x + 0.5) / W * 2 - 1;
    unwarp_rows(k, W, H, [&](int y, const double* f) {
        const double vv = (y + 0.5) / H * 2 - 1;
        std::uint32_t* out = gains.data() + std::size_t(y) * std::size_t(W);
        int x = 0;
#if defined(__SSE2__)
        x = W & ~1;
        gain_lanes(gl, uu.data(), vv, f, x, out);
#endif
        for (; x < W; ++x) out[x] = gain_pixel(gl, uu[std::size_t(x)], vv, f[x]);
    });
}

}  // namespace lv::crt
