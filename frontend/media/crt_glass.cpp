// The curved glass's scanline and mask gains per output pixel, from the
// picture position under each pixel, for the one pass and the texture steps.
#include <cmath>
#include <complex>

#include "frontend/media/crt_effects.h"
#include "frontend/media/video.h"

namespace lv::crt {

namespace {

using cplx = std::complex<double>;

// cos(2 pi t) from a table, linearly between entries (within 5e-6): a table
// of a million pixels is rebuilt while a slider moves.
constexpr int turn_steps = 2048;
double cos_turns(double t) {
    static const std::vector<double> table = [] {
        std::vector<double> c(turn_steps + 1);
        for (int i = 0; i <= turn_steps; ++i) c[std::size_t(i)] = std::cos(2 * M_PI * i / turn_steps);
        return c;
    }();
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
    t.on = name != "none" && strength > effect_floor;
    if (!t.on) return t;
    const std::uint32_t dim = mask_dim(strength);
    const bool aperture = name == "aperture", shadow = name == "shadow";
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

}  // namespace

void glass_gains(const GlassKey& key, std::vector<std::uint32_t>& gains) {
    const int W = key.w, H = key.h;
    gains.assign(std::size_t(W) * std::size_t(H), 0xFF000000u);
    if (W <= 0 || H <= 0) return;
    const double k = curvature_k(key.curvature);
    const int across = key.rotated ? W : H;
    const double lines_per_pixel = key.lines > 0 ? double(key.lines) / across : 0;
    const ScanProfile scan = scan_profile(key.lines > 0 ? key.scanlines : 0, lines_per_pixel);
    const MaskTerms mask = mask_terms(key.mask, key.mask_strength);
    for (int y = 0; y < H; ++y) {
        const double vv = (y + 0.5) / H * 2 - 1;
        for (int x = 0; x < W; ++x) {
            const double uu = (x + 0.5) / W * 2 - 1;
            const double f = unwarp_scale(k, uu * uu + vv * vv);
            // Also just outside the glass, as the mesh's triangles may cover a
            // pixel more than the glass does: there the lines run on.
            const double u = uu * f, v = vv * f;
            // The composite's continuous position, its pixel centres at i + 0.5.
            const double cx = (u + 1) * 0.5 * W, cy = (v + 1) * 0.5 * H;
            const double line = (key.rotated ? cx : cy) * lines_per_pixel;
            const double s = (scan.mean - scan.amplitude * cos_turns(line)) / 255;
            double g[3] = {s, s, s};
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
            for (int ch = 0; ch < 3; ++ch)
                p |= std::uint32_t(std::lround(std::clamp(g[ch], 0.0, 1.0) * 255)) << (16 - 8 * ch);
            gains[std::size_t(y) * std::size_t(W) + std::size_t(x)] = p;
        }
    }
}

}  // namespace lv::crt
