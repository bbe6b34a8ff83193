// lv::Gfx's shapes: boxes, quads, rounded boxes and circles, and glows; on a software
// renderer the CPU draws the large ones in its place.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "frontend/media/gfx.h"
#include "frontend/media/gfx_parts.h"
#include "frontend/media/soft_blend.h"

namespace lv {

namespace {

// Untextured geometry blends with the draw blend mode, which a primitive sets as a fill does.
void draw_triangles(SDL_Renderer* r, const SDL_Vertex* v, int nv, const int* idx, int ni) {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(r, nullptr, v, nv, idx, ni);
}

SDL_Vertex vertex(float x, float y, SDL_Color c) { return SDL_Vertex{{x, y}, c, {0, 0}}; }

}  // namespace

void Gfx::fill_rect(double x, double y, double w, double h, u32 colour) {
    SDL_Color c = sdl_colour(colour);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
    SDL_FRect r{float(x), float(y), float(w), float(h)};
    SDL_RenderFillRectF(renderer, &r);
}

void Gfx::stroke_rect(double x, double y, double w, double h, u32 colour, double t) {
    fill_rect(x, y, w, t, colour);
    fill_rect(x, y + h - t, w, t, colour);
    fill_rect(x, y + t, t, h - 2 * t, colour);
    fill_rect(x + w - t, y + t, t, h - 2 * t, colour);
}

void Gfx::fill_quad(const SDL_FPoint (&p)[4], u32 colour) {
    const u32 c[4] = {colour, colour, colour, colour};
    fill_quad(p, c);
}

void Gfx::fill_quad(const SDL_FPoint (&p)[4], const u32 (&c)[4]) {
    fill_quads({Quad{{p[0], p[1], p[2], p[3]}, {c[0], c[1], c[2], c[3]}}});
}

std::vector<std::array<SDL_Vertex, 4>> Gfx::quad_vertices(const std::vector<Quad>& quads) {
    std::vector<std::array<SDL_Vertex, 4>> v(quads.size());
    for (std::size_t i = 0; i < quads.size(); ++i)
        for (int k = 0; k < 4; ++k)
            v[i][k] = vertex(quads[i].corners[k].x, quads[i].corners[k].y, sdl_colour(quads[i].colours[k]));
    return v;
}

void Gfx::fill_quads(const std::vector<Quad>& quads) {
    const std::vector<std::array<SDL_Vertex, 4>> v = quad_vertices(quads);
    if (soft_quads(v.data(), v.size())) return;
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    for (const auto& one : v) draw_triangles(renderer, one.data(), 4, idx, 6);
}

// A software renderer works through each triangle's whole box, twice (cover, then
// blend): a stripe across the window costs a window's worth of pixels. On the CPU
// each row's covered run alone is blended, the triangles in their order.
bool Gfx::soft_quads(const std::array<SDL_Vertex, 4>* v, std::size_t n) {
    soft::Output out;
    if (n == 0 || !cpu_blend || !cpu(soft::Draw::triangle, out)) return false;
    soft::QuadRows& rows = quad_rows();
    if (!rows.set(v, n, out.clip)) return false;
    const SDL_Rect box = rows.box();
    if (SDL_RectEmpty(&box)) return true;
    cpu_quads_ += n;
    return target_->paint(box, [&](int j, u32* row) { rows.paint(box.y + j, row, box.x, false); });
}

soft::QuadRows& Gfx::quad_rows() {
    if (!quad_rows_) quad_rows_ = std::make_shared<soft::QuadRows>();
    return *quad_rows_;
}

namespace {
// A pixel of a w x h box with corners of radius r is covered when its centre
// (cx, cy) lies inside: the straight parts, or within r of a corner's centre.
bool in_round_box(double cx, double cy, double w, double h, double r) {
    const double dx = cx < r ? r - cx : cx > w - r ? cx - (w - r) : 0;
    const double dy = cy < r ? r - cy : cy > h - r ? cy - (h - r) : 0;
    return dx * dx + dy * dy <= r * r;
}
}  // namespace

SDL_Texture* Gfx::round_mask(int w, int h, double r, u32 colour) {
    const auto key = std::make_tuple(w, h, int(std::lround(r * 4)), colour);
    if (SDL_Texture** cached = masks_.find(key)) return *cached;
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
    masks_.make_room(bytes, ramp_budget);
    std::vector<u32> px(bytes / 4);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            px[std::size_t(j) * w + i] =
                in_round_box(i + 0.5, j + 0.5, w, h, r) ? argb(colour) : argb(colour) & 0xFFFFFFu;
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (t) {
        SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    }
    masks_.insert(key, t, t ? bytes : 0);
    return t;
}

bool copied_part(int x0, int y0, int wd, int hd, int w, int h, const SDL_Rect& clip, SDL_Rect& src, SDL_Rect& dst) {
    const SDL_Rect box{x0, y0, wd, hd}, whole{0, 0, w, h};
    if (wd == w && hd == h) {
        if (!SDL_IntersectRect(&box, &clip, &dst)) return false;
        src = SDL_Rect{dst.x - x0, dst.y - y0, dst.w, dst.h};
        return true;
    }
    const double kw = double(wd) / w, kh = double(hd) / h;
    double dx0 = x0 - clip.x, dy0 = y0 - clip.y, dx1 = dx0 + wd, dy1 = dy0 + hd;
    double sx0 = 0, sy0 = 0, sx1 = w, sy1 = h;
    // One axis: the destination held within 0..extent, its source cut alike.
    const auto cut = [](double& d0, double& d1, double& s0, double& s1, double k, int extent) {
        if (d0 < 0) {
            s0 -= d0 / k;
            d0 = 0;
        }
        if (d1 > extent) {
            s1 -= (d1 - extent) / k;
            d1 = extent;
        }
    };
    cut(dx0, dx1, sx0, sx1, kw, clip.w);
    cut(dy0, dy1, sy0, sy1, kh, clip.h);
    dx0 += clip.x;
    dx1 += clip.x;
    dy0 += clip.y;
    dy1 += clip.y;
    const SDL_Rect s{int(std::round(sx0)), int(std::round(sy0)), int(std::round(sx1 - sx0)),
                     int(std::round(sy1 - sy0))};
    const SDL_Rect d{int(std::round(dx0)), int(std::round(dy0)), int(std::round(dx1 - dx0)),
                     int(std::round(dy1 - dy0))};
    SDL_IntersectRect(&whole, &s, &src);
    SDL_IntersectRect(&clip, &d, &dst);
    return dst.w > 0 && dst.h > 0 && src.w > 0 && src.h > 0;
}

// A software renderer draws the cached mask at the truncated size although it is made at
// the rounded one. Stretched by that pixel, its nearest copy blends exactly as a fill does,
// and an opaque mask is a plain fill: runs of fills give those pictures at half the cost.
// Unstretched, it blends with the copy's own arithmetic, which only the CPU repeats. The
// runs follow the renderer's clipping of the copy, so a clip rectangle may cut the box.
bool Gfx::fill_round_runs(double x, double y, double w, double h, double r, u32 colour) {
    const float fx = float(x), fy = float(y);
    if (!(std::fabs(fx) < 1e6f) || !(std::fabs(fy) < 1e6f)) return false;
    const int x0 = int(fx), y0 = int(fy), wd = int(float(w)), hd = int(float(h));
    const int wm = int(std::lround(w)), hm = int(std::lround(h));
    const bool opaque = (colour >> 24) == 0xFF, stretched = wm != wd || hm != hd;
    soft::Output out;
    if (wd < 1 || hd < 1 || !cpu(soft::Draw::shape, out)) return false;
    // A translucent box is blended on the CPU: the renderer's fill spends some 30 instructions a pixel.
    // Unstretched, only the CPU repeats the copy's arithmetic; stretched, the renderer's fills can.
    soft::Output blended;
    const bool blend = !opaque && cpu_blend && cpu(stretched ? soft::Draw::fill : soft::Draw::copy, blended);
    if (!opaque && !stretched && !blend) return false;
    const SDL_Rect& clip = out.clip;
    // A stretched copy past the window's edges goes through a picture of its own.
    if (stretched && (x0 < 0 || y0 < 0 || x0 + wd > out.w || y0 + hd > out.h)) return false;
    if (clip.w <= 0 || clip.h <= 0) return true;
    SDL_Rect src{}, dst{};
    if (!copied_part(x0, y0, wd, hd, wm, hm, clip, src, dst) || (colour >> 24) == 0) return true;
    // The copy samples the mask as the renderer stretches; the coverage test is round_mask's.
    auto covered = [&](int i, int my) {
        return in_round_box(src.x + soft::stretch_index(i, dst.w, src.w) + 0.5, my + 0.5, wm, hm, r);
    };
    runs_.clear();
    for (int j = 0; j < dst.h; ++j) {
        const int my = src.y + soft::stretch_index(j, dst.h, src.h);
        int a = 0, b = dst.w;  // a row's coverage is one run
        while (a < dst.w && !covered(a, my)) ++a;
        while (b > a && !covered(b - 1, my)) --b;
        if (a == b) continue;
        if (!runs_.empty()) {
            SDL_Rect& last = runs_.back();
            if (last.x == dst.x + a && last.w == b - a && last.y + last.h == dst.y + j) {
                ++last.h;
                continue;
            }
        }
        runs_.push_back(SDL_Rect{dst.x + a, dst.y + j, b - a, 1});
    }
    if (runs_.empty()) return true;
    if (blend && (!stretched || std::int64_t(dst.w) * dst.h >= cpu_blend_min_pixels)) {
        std::size_t run = 0;
        const u32 rgb = argb(colour) & 0xFFFFFFu, a = colour >> 24;
        const bool done = target_->paint(dst, [&](int j, u32* row) {
            while (run < runs_.size() && runs_[run].y + runs_[run].h <= dst.y + j) ++run;
            if (run == runs_.size() || runs_[run].y > dst.y + j) return;
            u32* at = row + (runs_[run].x - dst.x);
            if (stretched)
                soft::fill_span(at, runs_[run].w, rgb, a);
            else
                soft::copy_span(at, runs_[run].w, rgb | a << 24);
        });
        if (done) return true;
        if (!stretched) return false;
    }
    const SDL_Color c = sdl_colour(colour);
    SDL_SetRenderDrawBlendMode(renderer, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
    SDL_RenderFillRects(renderer, runs_.data(), int(runs_.size()));
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    return true;
}

void Gfx::fill_round_rect(double x, double y, double w, double h, double radius, u32 colour) {
    double r = std::min(std::min(w, h) * 0.5, radius);
    if (!(r >= 1)) {
        fill_rect(x, y, w, h, colour);
        return;
    }
    // Large boxes come from a cached mask: a software renderer fills triangles slowly.
    const double area = std::round(w) * std::round(h);
    if (area >= 4096 && area * 4 <= double(ramp_full_max)) {
        if (fill_round_runs(x, y, w, h, r, colour)) return;
        if (SDL_Texture* t = round_mask(int(std::lround(w)), int(std::lround(h)), r, colour)) {
            SDL_FRect dst{float(x), float(y), float(w), float(h)};
            SDL_RenderCopyF(renderer, t, nullptr, &dst);
            return;
        }
    }
    SDL_Color c = sdl_colour(colour);
    SDL_Vertex v[29];
    int idx[28 * 3];
    v[0] = vertex(float(x + w / 2), float(y + h / 2), c);
    const double cx[4] = {x + w - r, x + w - r, x + r, x + r};
    const double cy[4] = {y + r, y + h - r, y + h - r, y + r};
    int n = 1;
    for (int corner = 0; corner < 4; ++corner) {
        double a0 = -M_PI / 2 + corner * (M_PI / 2);  // up, right, down, left: clockwise on screen
        for (int k = 0; k <= 6; ++k) {
            double a = a0 + k * (M_PI / 2) / 6;
            v[n++] = vertex(float(cx[corner] + r * std::cos(a)), float(cy[corner] + r * std::sin(a)), c);
        }
    }
    int ni = 0;
    for (int k = 2; k < n; ++k) {
        idx[ni++] = 0;
        idx[ni++] = k - 1;
        idx[ni++] = k;
    }
    idx[ni++] = 0;
    idx[ni++] = n - 1;
    idx[ni++] = 1;
    if (blend_fan(FanKey{Fan::round_box, x, y, w, h, r, colour}, v, n, idx, ni)) return;
    draw_triangles(renderer, v, n, idx, ni);
}

void Gfx::fill_circle(double cx, double cy, double r, u32 colour) {
    SDL_Color c = sdl_colour(colour);
    SDL_Vertex v[22];
    int idx[60];
    v[0] = vertex(float(cx), float(cy), c);
    for (int k = 0; k <= 20; ++k) {
        double a = k * 2 * M_PI / 20;
        v[k + 1] = vertex(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)), c);
    }
    for (int k = 0; k < 20; ++k) {
        idx[3 * k] = 0;
        idx[3 * k + 1] = k + 1;
        idx[3 * k + 2] = k + 2;
    }
    if (blend_fan(FanKey{Fan::circle, cx, cy, r, 0, 0, colour}, v, 22, idx, 60)) return;
    draw_triangles(renderer, v, 22, idx, 60);
}

// A software renderer blends each triangle through a picture of its own, some
// 7000 instructions a triangle. Its triangles blend as its unscaled copies do,
// so a fan (a circle, a small rounded box) drawn where it was learnt is each
// row's run blended on the CPU. Learning draws the triangles once on a surface
// as large, over colours the fan changes everywhere it covers, and keeps the
// runs only when every covered pixel got that blend once and each row's cover
// is one run.
bool Gfx::blend_fan(const FanKey& key, const SDL_Vertex* v, int nv, const int* idx, int ni) {
    const u32 colour = std::get<6>(key);
    const u32 a = colour >> 24;
    soft::Output out;
    if (!cpu_blend || a < 2 || !cpu(soft::Draw::copy, out)) return false;
    float x0 = v[0].position.x, y0 = v[0].position.y, x1 = x0, y1 = y0;
    for (int i = 1; i < nv; ++i) {
        x0 = std::min(x0, v[i].position.x);
        y0 = std::min(y0, v[i].position.y);
        x1 = std::max(x1, v[i].position.x);
        y1 = std::max(y1, v[i].position.y);
    }
    if (!(x0 > -1e6f) || !(y0 > -1e6f) || !(x1 < 1e6f) || !(y1 < 1e6f)) return false;
    // The triangles' pixels lie within a pixel of their corners' box.
    const SDL_Rect box{int(std::floor(x0)) - 1, int(std::floor(y0)) - 1, int(std::ceil(x1)) - int(std::floor(x0)) + 3,
                       int(std::ceil(y1)) - int(std::floor(y0)) + 3};
    SDL_Rect inside{};
    if (!SDL_IntersectRect(&box, &out.clip, &inside) || !SDL_RectEquals(&inside, &box)) return false;
    const u32 texel = argb(colour);
    FanRuns* learnt_before = fans_.find(key);
    if (!learnt_before) {
        // A fan per place and colour: a moving one leaves a few behind, the least recently used go.
        constexpr std::size_t kept = 128;
        fans_.make_room(1, kept);
        FanRuns learnt;
        learnt.box = box;
        // Below: every channel far from the fan's, so that a blend changes it.
        u32 below = 0;
        for (int sh = 0; sh < 32; sh += 8) below |= (((texel >> sh) & 0xFF) < 128 ? 0xFFu : 0u) << sh;
        const u32 want = soft::copy_blend(texel, below);
        // Zeroed lazily, so that only the box's rows of a window-sized surface are ever touched.
        const int sw = box.x + box.w, sh = box.y + box.h;
        void* memory = std::calloc(std::size_t(sw) * std::size_t(sh), 4);
        SDL_Surface* surface =
            memory ? SDL_CreateRGBSurfaceWithFormatFrom(memory, sw, sh, 32, sw * 4, SDL_PIXELFORMAT_ARGB8888) : nullptr;
        SDL_Renderer* scratch = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        bool ok = scratch != nullptr;
        if (ok) {
            SDL_FillRect(surface, &box, below);
            ok = SDL_SetRenderDrawBlendMode(scratch, SDL_BLENDMODE_BLEND) == 0 &&
                 SDL_RenderGeometry(scratch, nullptr, v, nv, idx, ni) == 0;
            SDL_RenderFlush(scratch);
        }
        for (int j = 0; ok && j < box.h; ++j) {
            const auto* row = reinterpret_cast<const u32*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                           std::size_t(box.y + j) * std::size_t(surface->pitch)) +
                              box.x;
            int first = -1, count = 0;
            for (int i = 0; ok && i < box.w; ++i) {
                if (row[i] == below) continue;
                ok = row[i] == want && (first < 0 || first + count == i);
                if (first < 0) first = i;
                ++count;
            }
            learnt.rows.emplace_back(first, count);
        }
        if (scratch) SDL_DestroyRenderer(scratch);
        if (surface) SDL_FreeSurface(surface);
        std::free(memory);
        learnt.cpu = ok;
        learnt_before = &fans_.insert(key, std::move(learnt), 1);
    }
    const FanRuns& c = *learnt_before;
    if (!c.cpu || !SDL_RectEquals(&c.box, &box)) return false;
    const bool done = target_->paint(box, [&](int j, u32* row) {
        const auto [first, count] = c.rows[std::size_t(j)];
        if (count > 0) soft::copy_span(row + first, count, texel);
    });
    fans_blended_ += done;
    return done;
}

void Gfx::draw_glow(double x, double y, double w, double h, u32 colour, double strength) {
    for (int n = 3; n >= 1; --n) {
        double g = 3 * n * scale;
        double a = 0.06 * strength * (4 - n) * 255;
        int alpha = a >= 255 ? 255 : a > 0 ? int(a) : 0;
        fill_round_rect(x - g, y - g, w + 2 * g, h + 2 * g, h / 2 + g, (colour & 0xFFFFFFu) | u32(alpha) << 24);
    }
}

}  // namespace lv
