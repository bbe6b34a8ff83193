// Private to frontend/media: the CRT effects' figures and profiles, stated once
// for the texture steps (video.cpp) and the software renderer's one pass (crt_pass.cpp).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontend/media/video.h"

namespace lv::crt {

// A strength at or below this leaves its effect out.
constexpr double effect_floor = 0.01;

// A level of 0..255 as a byte, truncated; below 0 (and NaN) is 0, above 255 is 255.
inline std::uint8_t byte_level(double v) { return v >= 255 ? 255 : v > 0 ? std::uint8_t(v) : 0; }

// The picture's tone: brightness times channel^(1 / gamma). A gamma below
// this floor (zero and negative ones included) is taken as the floor.
constexpr double gamma_floor = 0.01;
inline std::uint8_t tone_level(int channel, double brightness, double gamma) {
    const double g = gamma >= gamma_floor ? gamma : gamma_floor;
    return byte_level(std::pow(channel / 255.0, 1.0 / g) * brightness * 255.0 + 0.5);
}

// The fitted picture is scaled by the zoom within these: not above 0 it is
// empty, and past the top its rectangle would outgrow what the renderer takes.
constexpr double zoom_max = 16;
inline double zoom_scale(double zoom) { return zoom >= zoom_max ? zoom_max : zoom > 0 ? zoom : 0; }

// The sharp filter's integer prescale: enough to cover the output, at most six.
constexpr double sharp_max_factor = 6;
inline int sharp_factor(int dst_w, int dst_h, int native_w, int native_h) {
    return int(
        std::clamp(std::ceil(std::max(double(dst_h) / native_h, double(dst_w) / native_w)), 1.0, sharp_max_factor));
}

// Glow: the picture shrunk by four, added back at up to this alpha.
constexpr int glow_shift = 2;
constexpr double glow_alpha_full = 140;
inline int glow_side(int native) { return native > 7 ? native >> glow_shift : 1; }
inline std::uint8_t glow_alpha(double glow) { return byte_level(glow_alpha_full * glow); }

// Scanlines: a cosine profile of four texels a picture line, brightest at its centre.
constexpr int scanline_texels = 4;
// The grey (0..255) of texel k.
inline double scanline_texel(int k, double strength) {
    const double c = std::cos((((k % scanline_texels) + 0.5) / scanline_texels - 0.5) * 2 * M_PI);
    return double(byte_level((1 - (1 - (c * 0.5 + 0.5)) * strength) * 255));
}
// The grey (0..255) at each of `across` output positions, the texels smoothed
// across the output as the renderer's linear filter places them.
inline std::vector<int> scanline_greys(int lines, double strength, int across) {
    const int n = scanline_texels * lines;
    std::vector<double> texel(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) texel[std::size_t(k)] = scanline_texel(k, strength);
    std::vector<int> grey(static_cast<std::size_t>(across));
    for (int p = 0; p < across; ++p) {
        const double q = std::clamp((p + 0.5) * n / across - 0.5, 0.0, double(n - 1));
        const int i0 = int(q), i1 = std::min(i0 + 1, n - 1);
        const double g = texel[std::size_t(i0)] + (texel[std::size_t(i1)] - texel[std::size_t(i0)]) * (q - i0);
        grey[std::size_t(p)] = int(std::lround(g));
    }
    return grey;
}

// Mask: each pixel passes its own channel of the triad and dims the others;
// the shadow mask also darkens odd rows. A grey lift keeps it from only darkening.
constexpr double mask_lift_full = 28;
// A mask named and strong enough to draw.
inline bool mask_shown(const std::string& name, double strength) {
    return name != mask_none && strength > effect_floor;
}
inline std::uint8_t mask_lift(double strength) { return byte_level(mask_lift_full * strength); }
inline std::uint32_t mask_dim(double strength) { return byte_level((1 - strength) * 255); }
inline std::uint32_t mask_level(bool aperture, bool shadow, int row, int col, int channel, std::uint32_t dim) {
    std::uint32_t m = (aperture ? col % 3 : ((row & 2) + col) % 3) == channel ? 255 : dim;
    if (shadow && (row & 1)) m = m * 9 / 10;
    return m;
}

// Curvature: a point at radius r from the centre (the output's half sides
// being 1) moves to r (k + 1) / (r^2 k + 1), with k this factor times the
// setting. Past its top the vignette has long left only the centre, and the
// inverse's squares would overflow: a larger one is taken as the top.
constexpr double curvature_factor = 0.12;
constexpr double curvature_max = 100;
inline double curvature_used(double curvature) { return curvature > curvature_max ? curvature_max : curvature; }
inline double curvature_k(double curvature) { return curvature_factor * curvature_used(curvature); }
inline double warp_scale(double k, double r2) { return (k + 1) / (r2 * k + 1); }
// The inverse, as undistorted / distorted radius; 2 (outside) where no point lands.
inline double unwarp_scale(double k, double r2) {
    if (!(r2 > 0)) return 1;
    const double r1 = std::sqrt(r2);
    const double disc = (k + 1) * (k + 1) - 4 * k * r2;
    return disc < 0 ? 2 : ((k + 1) - std::sqrt(disc)) / (2 * k * r1) / r1;
}
// The vignette's grey (0..255) at `edge`, the larger of |u| and |v| of the undistorted position.
constexpr double vignette_depth = 0.35;
constexpr int vignette_power = 6;
inline double vignette_grey(double curvature, double edge) {
    const double g = (1 - curvature_used(curvature) * vignette_depth * std::pow(edge, vignette_power)) * 255;
    return g >= 255 ? 255 : g > 0 ? g : 0;
}
// unwarp_scale of each pixel of a w x h output, a row at a time (rows in no
// set order, the scale of pixel x at scale[x]): the warp is symmetric about
// both centre lines, so most of each row and most rows are mirrored copies.
void unwarp_rows(double k, int w, int h, const std::function<void(int y, const double* scale)>& row);
// The curved mesh's cells, across and down.
constexpr int grid_columns = 32, grid_rows = 24;

// The curved glass cannot take the flat scanlines and mask through its warp:
// both are a few output pixels across, so the warp's uneven stretch beats
// against them in rings. Under the glass they are smooth functions of the
// picture position each output pixel shows instead (scanlines at the flat
// ones' mean and fundamental, the mask's tile without its row-Nyquist terms),
// so nothing above the pixel rate is left to alias.
// Per output pixel, 0xFF000000 | red << 16 | green << 8 | blue: the scanline and
// mask gains (255 for 1) of the picture position under it, or, outside the
// glass, where it would be. Scanlines at or below the floor, or no mask,
// leave their gain at 1.
void glass_gains(const GlassKey& key, std::vector<std::uint32_t>& gains);

}  // namespace lv::crt
