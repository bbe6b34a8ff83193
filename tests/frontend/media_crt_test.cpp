// The CRT chain's curved glass on a flat colour: averaged over two scanlines
// and two mask triads it is as even as the colour, with no rings, on the
// software renderer's one pass and through the texture steps alike; the
// glass's unwarp scales, shared between mirrored pixels, are each pixel's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "frontend/media/crt_effects.h"
#include "tests/frontend/media_fixture.h"

namespace {

using media_test::Canvas;

constexpr int picture_w = 320, picture_h = 232;
constexpr std::uint32_t background = 0x3C4650;

// The curved glass's undistorted position of an output pixel (the output's
// half sides being 1), from the radius r (k + 1) / (r^2 k + 1) it is drawn at.
void undistort(double k, double& u, double& v) {
    const double rd = std::sqrt(u * u + v * v);
    if (rd == 0) return;
    const double ru = ((k + 1) - std::sqrt((k + 1) * (k + 1) - 4 * k * rd * rd)) / (2 * k * rd);
    u *= ru / rd;
    v *= ru / rd;
}

// One pass of a box filter `len` samples long (the last one weighted by the
// fraction) along rows (step 1) or columns (step w), in place; the last
// samples, whose box would leave the picture, are left alone.
void box(std::vector<double>& v, int w, int h, double len, bool down) {
    const int n = int(len), count = down ? h : w, lanes = down ? w : h;
    const double frac = len - n;
    const std::size_t step = down ? std::size_t(w) : 1, lane_step = down ? 1 : std::size_t(w);
    std::vector<double> line(static_cast<std::size_t>(count));
    for (int l = 0; l < lanes; ++l) {
        double* p = v.data() + std::size_t(l) * lane_step;
        for (int i = 0; i < count; ++i) line[std::size_t(i)] = p[std::size_t(i) * step];
        for (int i = 0; i + n < count; ++i) {
            double sum = frac * line[std::size_t(i + n)];
            for (int k = 0; k < n; ++k) sum += line[std::size_t(i + k)];
            p[std::size_t(i) * step] = sum / len;
        }
    }
}

// The measure: each pixel's brightness divided by the vignette there, averaged
// over two scanline periods down and two mask triads across (each a box of one
// period applied twice, so that the glass's slightly longer or shorter
// periods still average out); over the pixels the vignette leaves above 90%
// whose window lies inside the glass, (max - min) / mean of those averages.
double unevenness(Canvas& canvas, int w, int h, double curvature) {
    const double line = double(h) / picture_h;
    const int reach_down = 2 * int(line) + 2, reach_across = 6;
    std::vector<double> b(std::size_t(w) * h), outside(b.size());
    std::vector<bool> bright(b.size());
    SDL_RenderFlush(canvas.renderer);
    auto row = [&](int y) {
        return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(canvas.surface->pixels) +
                                                      std::size_t(y) * canvas.surface->pitch);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double u = (x + 0.5) / w * 2 - 1, v = (y + 0.5) / h * 2 - 1;
            undistort(0.12 * curvature, u, v);
            const double vignette = 1 - curvature * 0.35 * std::pow(std::max(std::fabs(u), std::fabs(v)), 6);
            const std::size_t i = std::size_t(y) * w + x;
            bright[i] = vignette > 0.9;
            const std::uint32_t p = row(y)[x] & 0xFFFFFF;
            b[i] = ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0 / vignette;
            outside[i] = p == background;
        }
    for (std::vector<double>* v : {&b, &outside})
        for (int pass = 0; pass < 2; ++pass) {
            box(*v, w, h, line, true);
            box(*v, w, h, 3, false);
        }
    double lo = 1e9, hi = 0, total = 0;
    int n = 0;
    for (int y = 0; y + reach_down <= h; ++y)
        for (int x = 0; x + reach_across <= w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (outside[i] > 0 || !bright[std::size_t(y + reach_down / 2) * w + x + reach_across / 2]) continue;
            lo = std::min(lo, b[i]);
            hi = std::max(hi, b[i]);
            total += b[i];
            ++n;
        }
    EXPECT_GT(n, w * h / 2) << "most of the glass is measured";
    return n ? (hi - lo) / (total / n) : 1;
}

// The PVM preset: strong scanlines, an aperture grille and slight curvature.
TEST(CrtCurvedGlass, FlatColourStaysEven) {
    media_test::sdl_up();
    struct Case {
        int w, h;
        std::uint32_t colour;
        bool texture_steps;
    } cases[] = {
        {984, 708, 0x909090, false},  {1280, 800, 0x909090, false}, {984, 708, 0xE08020, false},
        {1280, 800, 0xE08020, false}, {984, 708, 0x909090, true},   {1280, 800, 0x909090, true},
        {984, 708, 0xE08020, true},   {1280, 800, 0xE08020, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " colour " << std::hex << c.colour
                                          << (c.texture_steps ? " texture steps" : " one pass"));
        const std::vector<std::uint32_t> px(std::size_t(picture_w) * picture_h, c.colour);
        lv::VideoFrame frame{px.data(), picture_w, picture_h, picture_w * 4, 4.0 / 3.0, 0};
        Canvas canvas(c.w, c.h);
        lv::VideoOut video;
        lv::DisplaySettings d;
        d.crt = true;
        d.scanlines = 0.7;
        d.curvature = 0.15;
        d.mask = "aperture";
        d.mask_strength = 0.3;
        d.glow = 0.1;
        video.set_renderer(canvas.renderer, canvas.surface);
        video.crt_one_pass = !c.texture_steps;
        video.upload_frame(frame, 0, d);
        canvas.clear(background >> 16, background >> 8 & 0xFF, background & 0xFF);
        video.draw(SDL_Rect{0, 0, c.w, c.h}, 1.0, d);
        EXPECT_LT(unevenness(canvas, c.w, c.h, d.curvature), 0.03);
    }
}

// Odd sizes have a centre pixel (scale 1); a strong curvature leaves the
// corners where no point lands (scale 2).
TEST(CrtCurvedGlass, UnwarpRowsGiveEachPixelItsOwnScale) {
    const std::pair<int, int> sizes[] = {{984, 708}, {333, 251}, {7, 5}, {2, 3}, {1, 1}};
    for (const auto& size : sizes)
        for (double curvature : {0.05, 1.0, 8.0}) {
            const int w = size.first, h = size.second;
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " curvature " << curvature);
            const double k = lv::crt::curvature_k(curvature);
            std::vector<int> visits(static_cast<std::size_t>(h));
            int wrong = 0, outside = 0;
            lv::crt::unwarp_rows(k, w, h, [&](int y, const double* scale) {
                ++visits[std::size_t(y)];
                const double vv = (y + 0.5) / h * 2 - 1;
                for (int x = 0; x < w; ++x) {
                    const double uu = (x + 0.5) / w * 2 - 1;
                    const double want = lv::crt::unwarp_scale(k, uu * uu + vv * vv);
                    wrong += scale[x] != want;
                    outside += want == 2;
                }
            });
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), h) << "each row once";
            if (curvature > 1 && w > 100) {
                EXPECT_GT(outside, 0);
            }
        }
}

}  // namespace
