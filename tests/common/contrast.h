// How well a colour reads on another: relative luminance and the contrast
// ratio of two sRGB colours, as the web's accessibility guidelines define them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace contrast {

// Of 0xRRGGBB (a higher byte is ignored).
inline double luminance(std::uint32_t rgb) {
    auto lin = [](std::uint32_t v) {
        const double x = double(v & 0xFF) / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(rgb >> 16) + 0.7152 * lin(rgb >> 8) + 0.0722 * lin(rgb);
}

// From 1 (the same) to 21 (black on white).
inline double ratio(std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace contrast
