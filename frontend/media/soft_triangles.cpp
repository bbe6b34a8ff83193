// Untextured triangles on the CPU as a software renderer rasterises them: the
// renderer fills each triangle's whole bounding box into a picture of its own
// and blends that, which for a screen-tall triangle is hundreds of thousands
// of pixels; here each row's covered run alone is worked out and blended.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <limits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontend/media/soft_blend.h"

namespace lv::soft {

namespace {

// The least x with a + b x >= 0 (b > 0), or the greatest x + 1 with it (b < 0):
// estimated in doubles, which divide far faster, then made exact.
std::int64_t least_x(std::int64_t a, std::int64_t b) {
    auto x = std::int64_t(std::ceil(double(-a) / double(b)));
    while (a + b * (x - 1) >= 0) --x;
    while (a + b * x < 0) ++x;
    return x;
}
// Floor division with its remainder (den > 0), by way of doubles as above.
void floor_divide(std::int64_t num, std::int64_t den, std::int64_t& q, std::int64_t& r) {
    q = std::int64_t(std::floor(double(num) / double(den)));
    r = num - q * den;
    while (r < 0) {
        --q;
        r += den;
    }
    while (r >= den) {
        ++q;
        r -= den;
    }
}

std::int64_t past_x(std::int64_t a, std::int64_t b) {
    auto x = std::int64_t(std::floor(double(a) / double(-b)));
    while (a + b * (x + 1) >= 0) ++x;
    while (a + b * x < 0) --x;
    return x + 1;
}

// One texel blended over n pixels, as an unscaled copy: under a vertical ramp a
// row's pixels are mostly alike, so one blend serves each run of equal ones.
void blend_run(u32* px, int n, u32 texel) {
    u32 under = 0, over = 0;
    int i = 0;
    while (i < n) {
        if (i == 0 || px[i] != under) {
            under = px[i];
            over = copy_blend(texel, under);
        }
#if defined(__SSE2__)
        const __m128i u = _mm_set1_epi32(int(under)), o = _mm_set1_epi32(int(over));
        while (i + 4 <= n && _mm_movemask_epi8(_mm_cmpeq_epi32(
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i)), u)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), o);
            i += 4;
        }
#endif
        while (i < n && px[i] == under) px[i++] = over;
    }
}

}  // namespace

bool Triangle::set(const SDL_Vertex& v0, const SDL_Vertex& v1, const SDL_Vertex& v2) {
    const SDL_Vertex* v[3] = {&v0, &v1, &v2};
    // The corners in half pixels, cut towards zero to whole pixels first.
    std::int64_t px[3], py[3];
    for (int i = 0; i < 3; ++i) {
        const float x = v[i]->position.x, y = v[i]->position.y;
        if (!(std::abs(x) < 1e6f) || !(std::abs(y) < 1e6f)) return false;
        px[i] = std::int64_t(int(x)) * 2;
        py[i] = std::int64_t(int(y)) * 2;
    }
    auto cross = [&](int a, int b, std::int64_t cx, std::int64_t cy) {
        return (px[b] - px[a]) * (cy - py[a]) - (py[b] - py[a]) * (cx - px[a]);
    };
    area = cross(0, 1, px[2], py[2]);
    empty = area == 0;
    const bool clockwise = area > 0;
    const std::int64_t sign = clockwise ? 1 : -1;
    area = std::abs(area);
    // Edge k runs between the two corners other than k; a pixel's edge value is taken at its centre.
    const int from[3] = {1, 2, 0}, to[3] = {2, 0, 1};
    for (int k = 0; k < 3; ++k) {
        const int a = from[k], b = to[k];
        const std::int64_t dx = px[b] - px[a], dy = py[b] - py[a];
        at[k] = sign * (dx * (1 - py[a]) - dy * (1 - px[a]));
        step_x[k] = sign * -2 * dy;
        step_y[k] = sign * 2 * dx;
        // A pixel on an edge is drawn for top and left edges only.
        const bool top_left = clockwise ? (py[a] == py[b] && px[a] < px[b]) || py[b] < py[a]
                                        : (py[a] == py[b] && px[b] < px[a]) || py[a] < py[b];
        bias[k] = top_left ? 0 : -1;
    }
    uniform = true;
    for (int i = 0; i < 3; ++i) {
        const SDL_Color& c = v[i]->color;
        colour[i][0] = c.b;
        colour[i][1] = c.g;
        colour[i][2] = c.r;
        colour[i][3] = c.a;
        for (int ch = 0; ch < 4; ++ch) uniform = uniform && colour[i][ch] == colour[0][ch];
    }
    const std::int64_t x0 = std::min({px[0], px[1], px[2]}), x1 = std::max({px[0], px[1], px[2]});
    const std::int64_t y0 = std::min({py[0], py[1], py[2]}), y1 = std::max({py[0], py[1], py[2]});
    box = SDL_Rect{int(x0 >> 1), int(y0 >> 1), int((x1 - x0) >> 1), int((y1 - y0) >> 1)};
    return true;
}

void Triangle::Rows::start(int y) {
    y_ = y;
    started_ = true;
    n_left_ = n_right_ = 0;
    std::int64_t from = t_.box.y, to = std::int64_t(t_.box.y) + t_.box.h;
    if (t_.empty) to = from;
    for (int k = 0; k < 3; ++k) {
        a_[k] = t_.at[k] + t_.step_y[k] * y + t_.bias[k];
        const std::int64_t d = d_[k] = std::abs(t_.step_x[k]);
        if (d == 0) {
            // at + bias + step_y y >= 0, for whole rows
            const std::int64_t a0 = t_.at[k] + t_.bias[k], b = t_.step_y[k];
            if (b > 0)
                from = std::max(from, least_x(a0, b));
            else if (b < 0)
                to = std::min(to, past_x(a0, b));
            else if (a0 < 0)
                to = from;
            continue;
        }
        (t_.step_x[k] > 0 ? left_[n_left_++] : right_[n_right_++]) = k;
        floor_divide(a_[k], d, q_[k], r_[k]);
        floor_divide(t_.step_y[k], d, dq_[k], dr_[k]);
    }
    row_from_ = int(std::clamp<std::int64_t>(from, INT_MIN, INT_MAX));
    row_to_ = int(std::clamp<std::int64_t>(std::max(to, from), INT_MIN, INT_MAX));
    flat_ = true;
    same_mask_ = same_texel_ = 0;
    n_varying_ = 0;
    for (int ch = 0; ch < 4; ++ch) {
        if (t_.colour[0][ch] == t_.colour[1][ch] && t_.colour[0][ch] == t_.colour[2][ch]) {
            same_mask_ |= 0xFFu << (8 * ch);
            same_texel_ |= u32(t_.colour[0][ch]) << (8 * ch);
        } else {
            varying_[n_varying_++] = ch;
        }
        std::int64_t num = 0, down = 0, along = 0;
        for (int k = 0; k < 3; ++k) {
            num += (t_.at[k] + t_.step_y[k] * y) * t_.colour[k][ch];
            down += t_.step_y[k] * t_.colour[k][ch];
            along += t_.step_x[k] * t_.colour[k][ch];
        }
        flat_ = flat_ && along == 0;
        if (t_.empty) continue;
        floor_divide(num, t_.area, cq_[ch], cr_[ch]);
        floor_divide(down, t_.area, cdq_[ch], cdr_[ch]);
    }
    flat_ = flat_ && !t_.empty;
}

bool Triangle::Rows::span(int y, int& first, int& end) {
    if (!started_ || y != y_) start(y);
    const bool any = y >= row_from_ && y < row_to_;
    std::int64_t lo = t_.box.x, hi = std::int64_t(t_.box.x) + t_.box.w;  // [lo, hi)
    // a + b x >= 0: x >= -a / b = -floor(a / b) for b > 0, x <= floor(a / -b) for b < 0;
    // then a row down.
    auto down = [this](int k) {
        q_[k] += dq_[k];
        r_[k] += dr_[k];
        if (r_[k] >= d_[k]) {
            r_[k] -= d_[k];
            ++q_[k];
        }
    };
    if (n_left_ == 1 && n_right_ == 1) {  // a triangle with a level edge: most of them
        const int l = left_[0], r = right_[0];
        lo = std::max(lo, -q_[l]);
        hi = std::min(hi, q_[r] + 1);
        down(l);
        down(r);
    } else {
        for (int e = 0; e < n_left_; ++e) {
            const int k = left_[e];
            lo = std::max(lo, -q_[k]);
            down(k);
        }
        for (int e = 0; e < n_right_; ++e) {
            const int k = right_[e];
            hi = std::min(hi, q_[k] + 1);
            down(k);
        }
    }
    if (flat_) {
        // A channel alike at every corner is that value at every pixel: only the others step.
        auto step = [this](int ch) {
            const u32 value = u32(cq_[ch]) << (8 * ch);
            cq_[ch] += cdq_[ch];
            cr_[ch] += cdr_[ch];
            if (cr_[ch] >= t_.area) {
                cr_[ch] -= t_.area;
                ++cq_[ch];
            }
            return value;
        };
        u32 texel = 0;
        if (n_varying_ == 1)
            texel = step(varying_[0]);
        else
            for (int v = 0; v < n_varying_; ++v) texel |= step(varying_[v]);
        texel_ = (texel & ~same_mask_) | same_texel_;
    }
    ++y_;
    if (!any) return false;
    first = int(std::max<std::int64_t>(lo, first));
    end = int(std::min<std::int64_t>(hi, end));
    return first < end;
}

void Triangle::Rows::walk(int y, int n, int first, int end, Run* out) {
    if (n <= 0) return;
    if (!started_ || y != y_) start(y);
    if (!(n_left_ == 1 && n_right_ == 1 && (!flat_ || n_varying_ <= 1))) {
        for (int j = 0; j < n; ++j) {
            int f = first, e = end;
            out[j] = span(y + j, f, e) ? Run{f, e, texel_} : Run{first, first, texel_};
        }
        return;
    }
    // span()'s steps for a triangle with a level edge and at most one channel that
    // changes, held in locals: the rows of every stripe of a backdrop come this way.
    const int l = left_[0], r = right_[0], ch = flat_ && n_varying_ == 1 ? varying_[0] : -1;
    std::int64_t ql = q_[l], rl = r_[l], qr = q_[r], rr = r_[r];
    const std::int64_t dql = dq_[l], drl = dr_[l], dl = d_[l], dqr = dq_[r], drr = dr_[r], dr = d_[r];
    std::int64_t cq = ch >= 0 ? cq_[ch] : 0, cr = ch >= 0 ? cr_[ch] : 0;
    const std::int64_t cdq = ch >= 0 ? cdq_[ch] : 0, cdr = ch >= 0 ? cdr_[ch] : 0, area = t_.area;
    const std::int64_t x_lo = std::max<std::int64_t>(t_.box.x, first);
    const std::int64_t x_hi = std::min<std::int64_t>(std::int64_t(t_.box.x) + t_.box.w, end);
    const int shift = ch >= 0 ? 8 * ch : 0;
    // Members read once: `out` might alias them, which would reload them every row.
    const u32 keep = ch >= 0 ? ~same_mask_ : 0, same = same_texel_;
    const bool flat = flat_;
    const int row_from = row_from_, row_to = row_to_;
    u32 texel = texel_;
    for (int j = 0; j < n; ++j, ++y) {
        const std::int64_t lo = std::max(x_lo, -ql), hi = std::min(x_hi, qr + 1);
        ql += dql;
        rl += drl;
        if (rl >= dl) {
            rl -= dl;
            ++ql;
        }
        qr += dqr;
        rr += drr;
        if (rr >= dr) {
            rr -= dr;
            ++qr;
        }
        if (flat) {
            texel = ((u32(cq) << shift) & keep) | same;
            cq += cdq;
            cr += cdr;
            if (cr >= area) {
                cr -= area;
                ++cq;
            }
        }
        out[j] = y >= row_from && y < row_to && lo < hi ? Run{int(lo), int(hi), texel} : Run{first, first, texel};
    }
    q_[l] = ql;
    r_[l] = rl;
    q_[r] = qr;
    r_[r] = rr;
    if (ch >= 0) {
        cq_[ch] = cq;
        cr_[ch] = cr;
    }
    texel_ = texel;
    y_ = y;
}

void Triangle::blend_row(int y, int first, int end, u32* span) const {
    if (uniform) {
        const u32 texel = u32(colour[0][3]) << 24 | u32(colour[0][2]) << 16 | u32(colour[0][1]) << 8 | colour[0][0];
        blend_run(span, end - first, texel);
        return;
    }
    // Each channel is the corners' weighted by the raw edge values, over the area,
    // rounded down: kept as quotient and remainder, and a run of pixels goes by
    // until a channel that varies steps to its next value.
    const int n = end - first;
    std::int64_t q[4], r[4], d[4];
    int varying[4], nv = 0;
    for (int ch = 0; ch < 4; ++ch) {
        std::int64_t num = 0, dn = 0;
        bool same = true;
        for (int k = 0; k < 3; ++k) same = same && colour[k][ch] == colour[0][ch];
        if (same) {
            q[ch] = colour[0][ch];
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            num += (at[k] + step_y[k] * y + step_x[k] * first) * colour[k][ch];
            dn += step_x[k] * colour[k][ch];
        }
        floor_divide(num, area, q[ch], r[ch]);
        d[ch] = dn;
        if (dn != 0) varying[nv++] = ch;
    }
    for (int x = 0; x < n;) {
        int run = n - x;
        for (int v = 0; v < nv; ++v) {
            const int ch = varying[v];
            // The steps until the remainder leaves [0, area).
            std::int64_t steps = 0, unused = 0;
            if (d[ch] > 0) {
                floor_divide(area - r[ch] + d[ch] - 1, d[ch], steps, unused);
            } else {
                floor_divide(r[ch], -d[ch], steps, unused);
                ++steps;
            }
            run = int(std::min<std::int64_t>(run, steps));
        }
        const u32 texel = u32(q[3]) << 24 | u32(q[2]) << 16 | u32(q[1]) << 8 | u32(q[0]);
        blend_run(span + x, run, texel);
        x += run;
        for (int v = 0; v < nv; ++v) {
            const int ch = varying[v];
            std::int64_t whole = 0;
            floor_divide(r[ch] + d[ch] * run, area, whole, r[ch]);
            q[ch] += whole;
        }
    }
}

bool QuadRows::set(const std::array<SDL_Vertex, 4>* quads, std::size_t n, const SDL_Rect& clip) {
    triangles_.assign(2 * n, Triangle{});
    for (std::size_t i = 0; i < n; ++i)
        if (!triangles_[2 * i].set(quads[i][0], quads[i][1], quads[i][2]) ||
            !triangles_[2 * i + 1].set(quads[i][0], quads[i][2], quads[i][3]))
            return false;
    box_ = SDL_Rect{};
    parts_.assign(triangles_.size(), SDL_Rect{});
    flat_.assign(triangles_.size(), false);
    first_run_.assign(triangles_.size(), 0);
    order_.clear();
    std::size_t rows = 0;
    for (std::size_t i = 0; i < triangles_.size(); ++i) {
        const Triangle& t = triangles_[i];
        if (t.empty || !SDL_IntersectRect(&t.box, &clip, &parts_[i])) continue;
        order_.push_back(std::uint32_t(i));
        first_run_[i] = rows;
        rows += std::size_t(parts_[i].h);
        if (SDL_RectEmpty(&box_))
            box_ = parts_[i];
        else
            SDL_UnionRect(&box_, &parts_[i], &box_);
    }
    runs_.resize(rows);
    for (const std::uint32_t i : order_) {
        const SDL_Rect& part = parts_[i];
        Triangle::Rows walker(triangles_[i]);
        walker.walk(part.y, part.h, part.x, part.x + part.w, &runs_[first_run_[i]]);
        flat_[i] = walker.flat();
    }
    // A quad's two triangles come one after the other: where their runs of a row meet
    // in one texel, the first takes both and the second none.
    for (std::size_t q = 0; q < n; ++q) {
        const std::size_t a = 2 * q, b = a + 1;
        const SDL_Rect &pa = parts_[a], &pb = parts_[b];
        if (!flat_[a] || !flat_[b] || SDL_RectEmpty(&pa) || pa.y != pb.y || pa.h != pb.h) continue;
        Triangle::Rows::Run* ra = &runs_[first_run_[a]];
        Triangle::Rows::Run* rb = &runs_[first_run_[b]];
        for (int j = 0; j < pa.h; ++j) {
            Triangle::Rows::Run &x = ra[j], &y = rb[j];
            if (x.first >= x.end || y.first >= y.end || x.texel != y.texel) continue;
            if (y.end == x.first)
                x.first = y.first;
            else if (x.end == y.first)
                x.end = y.end;
            else
                continue;
            y.end = y.first;
        }
    }
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return parts_[a].y < parts_[b].y; });
    active_.clear();
    next_ = 0;
    y_ = box_.y;
    return true;
}

void QuadRows::paint(int y, u32* row, int x0, bool alike) {
    if (y < y_) {  // rows again from the top
        active_.clear();
        next_ = 0;
    }
    y_ = y;
    for (; next_ < order_.size() && parts_[order_[next_]].y <= y; ++next_) {
        const std::uint32_t i = order_[next_];
        const SDL_Rect& part = parts_[i];
        const Active one{i, part.y + part.h, std::ptrdiff_t(first_run_[i]) - part.y, flat_[i]};
        active_.insert(std::upper_bound(active_.begin(), active_.end(), i,
                                        [](std::uint32_t t, const Active& a) { return t < a.triangle; }),
                       one);
    }
    // Outside the runs drawn so far in this row every pixel still holds the row's one value.
    painted_.clear();
    std::size_t kept = 0;
    u32 texel = 0, under = 0, over = copy_blend(texel, under);
    for (std::size_t k = 0; k < active_.size(); ++k) {
        const Active& a = active_[k];
        if (y >= a.end_row) continue;
        if (kept != k) active_[kept] = a;
        const Active& kept_one = active_[kept++];
        const Triangle::Rows::Run& run = runs_[std::size_t(kept_one.row_zero + y)];
        int first = run.first, end = run.end;
        if (first >= end) continue;
        u32* at = row + (first - x0);
        if (!kept_one.flat) {
            triangles_[kept_one.triangle].blend_row(y, first, end, at);
            continue;
        }
        if (!alike) {
            blend_run(at, end - first, run.texel);
            continue;
        }
        // Kept apart and in order, runs that meet made one; the runs of a row come
        // mostly left to right, or just left of the last, so those are looked at first.
        const std::size_t n = painted_.size();
        bool clear = true;
        if (n == 0 || first > painted_[n - 1].second) {
            painted_.emplace_back(first, end);
        } else if (first == painted_[n - 1].second) {
            painted_[n - 1].second = end;
        } else if (end <= painted_[n - 1].first && (n == 1 || first >= painted_[n - 2].second)) {
            if (n >= 2 && first == painted_[n - 2].second) {
                painted_[n - 2].second = end;
                if (end == painted_[n - 1].first) {
                    painted_[n - 2].second = painted_[n - 1].second;
                    painted_.pop_back();
                }
            } else if (end == painted_[n - 1].first) {
                painted_[n - 1].first = first;
            } else {
                painted_.insert(painted_.end() - 1, {first, end});
            }
        } else {
            // The first run ending past `first`; the runs before it end at or before it.
            auto it = std::lower_bound(painted_.begin(), painted_.end(), first,
                                       [](const std::pair<int, int>& r, int x) { return r.second <= x; });
            clear = it == painted_.end() || it->first >= end;
            int lo = first, hi = end;
            while (it != painted_.end() && it->first <= hi) {
                lo = std::min(lo, it->first);
                hi = std::max(hi, it->second);
                it = painted_.erase(it);
            }
            if (it != painted_.begin() && std::prev(it)->second == lo)
                std::prev(it)->second = hi;
            else
                painted_.insert(it, {lo, hi});
        }
        if (!clear) {
            blend_run(at, end - first, run.texel);
            continue;
        }
        // Neighbouring stripes mostly share their colour: the last blend serves again.
        if (run.texel != texel || at[0] != under) {
            texel = run.texel;
            under = at[0];
            over = copy_blend(texel, under);
        }
        store_span(at, end - first, over);
    }
    active_.resize(kept);
}

bool triangles_match_renderer(std::uint32_t format) {
    auto check = [](std::uint32_t fmt) {
        if (!copy_matches_renderer()) return false;
        constexpr int w = 160, h = 120;
        Probe p(w, h, fmt);
        if (!p.ok()) return false;
        const u32 keep = fmt == SDL_PIXELFORMAT_ARGB8888 ? 0xFFFFFFFFu : 0xFFFFFFu;
        auto vtx = [](float x, float y, u32 c) {
            return SDL_Vertex{
                {x, y},
                SDL_Color{std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), std::uint8_t(c >> 24)},
                {0, 0}};
        };
        // Either turn, corners off the output and on fractions, flat tops and bottoms, one
        // colour and colours running every channel, and alphas of 0 and 255.
        const SDL_Vertex tris[][3] = {
            {vtx(10.3f, 5.7f, 0x80FF4020u), vtx(150.9f, 30.2f, 0x80FF4020u), vtx(40.5f, 110.6f, 0x80FF4020u)},
            {vtx(10.3f, 5.7f, 0x0E3A7FC0u), vtx(40.5f, 110.6f, 0x02FF0000u), vtx(150.9f, 30.2f, 0xF000FF77u)},
            {vtx(-30.7f, -12.2f, 0x0EFF9A2Eu), vtx(60.1f, -12.2f, 0x0EFF9A2Eu), vtx(120.8f, 130.4f, 0x02FF9A2Eu)},
            {vtx(5, 100, 0xFF102030u), vtx(100, 100, 0x00FFFFFFu), vtx(52.5f, 20, 0x7F808080u)},
            {vtx(155.2f, 2.1f, 0x30FFFFFFu), vtx(2.2f, 60.3f, 0x30FFFFFFu), vtx(155.2f, 118.4f, 0xD0000000u)},
            {vtx(20, 20, 0x90FF00FFu), vtx(20, 90, 0x90FF00FFu), vtx(21, 55, 0x90FF00FFu)},
        };
        const SDL_Rect cut{17, 23, 97, 71};
        auto below = [](int x, int y) { return u32(x * 29 + y * 71) * 0x01030507u | (x % 7 == 0 ? 0 : 0xFF000000u); };
        std::vector<u32> want(std::size_t(w) * h);
        bool ok = true;
        for (const auto& t : tris)
            for (const bool clipped : {false, true}) {
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) want[std::size_t(y) * w + x] = p.row(y)[x] = below(x, y);
                SDL_SetRenderDrawBlendMode(p.renderer, SDL_BLENDMODE_BLEND);
                SDL_RenderSetClipRect(p.renderer, clipped ? &cut : nullptr);
                ok = ok && SDL_RenderGeometry(p.renderer, nullptr, t, 3, nullptr, 0) == 0;
                SDL_RenderFlush(p.renderer);
                SDL_RenderSetClipRect(p.renderer, nullptr);
                // Through the quads' own drawing: a quad whose last corner is its first
                // is the one triangle (its second has no area).
                const std::array<SDL_Vertex, 4> quad = {t[0], t[1], t[2], t[0]};
                const SDL_Rect area = clipped ? cut : SDL_Rect{0, 0, w, h};
                QuadRows rows;
                ok = ok && rows.set(&quad, 1, area);
                for (int y = 0; ok && y < h; ++y) rows.paint(y, &want[std::size_t(y) * w], 0, false);
                for (int y = 0; ok && y < h; ++y)
                    for (int x = 0; ok && x < w; ++x) ok = ((p.row(y)[x] ^ want[std::size_t(y) * w + x]) & keep) == 0;
            }
        return ok;
    };
    if (format == SDL_PIXELFORMAT_ARGB8888) {
        static const bool argb = check(SDL_PIXELFORMAT_ARGB8888);
        return argb;
    }
    if (format == SDL_PIXELFORMAT_RGB888) {
        static const bool xrgb = check(SDL_PIXELFORMAT_RGB888);
        return xrgb;
    }
    return false;
}

}  // namespace lv::soft
