// lv::VideoOut: picture conversion, viewport, filters, the CRT chain and the wallpaper.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "frontend/files.h"
#include "frontend/media/crt_effects.h"
#include "frontend/media/gfx.h"
#include "frontend/media/soft_blend.h"
#include "frontend/media/picture_decode.h"
#include "frontend/media/video.h"
#include "host/files.h"

namespace lv {

namespace {

// compose_crt refuses a larger output before asking SDL for a texture, and draw then falls back to
// a plain copy.
constexpr int max_target_side = 16384;
// Decoded wallpapers stay within 128 MiB (an 8K picture fits).
constexpr std::uint64_t wallpaper_max_pixels = 1u << 25;

// Gives null when SDL cannot make the texture, which the callers take as leaving their step out or
// falling back. Linear scaling matters wherever the texture is later drawn at another size.
SDL_Texture* make_target(SDL_Renderer* r, int w, int h) {
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (t) SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

// The renderer's draw blend mode and colour as they were found, put back on leaving:
// the chain's steps change them, and what is drawn next must not inherit that.
class KeptDrawState {
public:
    explicit KeptDrawState(SDL_Renderer* r) : r_(r) {
        SDL_GetRenderDrawBlendMode(r_, &mode_);
        SDL_GetRenderDrawColor(r_, &c_[0], &c_[1], &c_[2], &c_[3]);
    }
    ~KeptDrawState() {
        SDL_SetRenderDrawBlendMode(r_, mode_);
        SDL_SetRenderDrawColor(r_, c_[0], c_[1], c_[2], c_[3]);
    }
    // A copy would put the state back a second time, at the wrong moment.
    KeptDrawState(const KeptDrawState&) = delete;
    KeptDrawState& operator=(const KeptDrawState&) = delete;

private:
    SDL_Renderer* r_;
    SDL_BlendMode mode_ = SDL_BLENDMODE_NONE;
    std::uint8_t c_[4] = {};
};

// Takes the pointer by reference and nulls it, so that a second call does nothing.
void destroy(SDL_Texture*& t) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
}

}  // namespace

// Yoko ignores the game's own rotation. Tate keeps it when there is one and otherwise turns the
// picture by 270; any other setting follows the game.
int orientation_degrees(const std::string& orientation, int game_rotation) {
    if (orientation == orientation_yoko) return 0;
    if (orientation == orientation_tate) return game_rotation == 0 ? 270 : game_rotation;
    return game_rotation;
}

bool VideoOut::set_renderer(SDL_Renderer* r, SDL_Surface* surface) {
    return set_target(r ? cpu_target(r, surface) : nullptr);
}

// The renderer pointer is borrowed from target_ and lives only as long as the target is held. The
// one-pass and blend helpers are dropped so that none made for the earlier target is used with
// this one. A null target leaves the renderer null.
bool VideoOut::set_target(std::shared_ptr<soft::Target> target) {
    target_ = std::move(target);
    renderer = target_ ? target_->renderer() : nullptr;
    crt_pass.reset();
    blend.reset();
    return true;
}

// Called when the native size changes. Creation may fail and leave the texture null, which
// upload_frame and draw both check.
void VideoOut::recreate_texture() {
    destroy(game_texture);
    game_texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, native_width, native_height);
    // The glow's size is derived from the native size, so its texture goes together with the old
    // picture.
    destroy(glow_stage.texture);
}

// Turns the frame upright, applies brightness and gamma and sends the result to game_texture. An
// empty frame returns at once, and the last picture stays.
void VideoOut::upload_frame(const VideoFrame& frame, int game_rotation, const DisplaySettings& s) {
    const std::int32_t w = std::int32_t(frame.width), h = std::int32_t(frame.height);
    if (!frame.pixels || w <= 0 || h <= 0) return;
    aspect = frame.aspect;
    rotation = orientation_degrees(s.orientation, game_rotation);
    rotated = rotation == 90 || rotation == 270;
    // Counted before the turn: scanlines follow the game's own lines, whichever way these run on
    // the screen.
    source_lines = h;
    // A quarter turn swaps the sides: a 320x240 frame at 90 degrees is stored as 240x320.
    const std::int32_t nw = rotated ? h : w, nh = rotated ? w : h;
    if (nw != native_width || nh != native_height) {
        native_width = nw;
        native_height = nh;
        // Allocated only on a change of size; the loops below overwrite every pixel, so nothing
        // needs clearing between frames.
        pixels.assign(std::size_t(nw) * nh, 0);
        recreate_texture();
    }
    // The table is worked out again only when a setting moved. The flag covers the first frame,
    // when there is nothing yet to compare with.
    if (!gamma_lut_valid || s.brightness != lut_brightness || s.gamma != lut_gamma) {
        for (int i = 0; i < 256; ++i) gamma_lut[i] = crt::tone_level(i, s.brightness, s.gamma);
        lut_brightness = s.brightness;
        lut_gamma = s.gamma;
        gamma_lut_valid = true;
    }
    const bool bypass = s.brightness == 1.0 && s.gamma == 1.0;
    const std::uint32_t pitch = std::uint32_t(frame.pitch);
    const auto* base = reinterpret_cast<const std::uint8_t*>(frame.pixels);
    // Each frame row lands on a line of the output, walked by one step per pixel.
    const std::ptrdiff_t nwp = native_width;
    std::ptrdiff_t step = 1;
    auto start = [&](std::int32_t y) -> std::ptrdiff_t {
        // Gives the place of a row's first pixel. For a 3x2 frame at 90 degrees the output is 2
        // wide, so row 0 starts at index 1, the top right, and goes down in steps of 2 through 3
        // and 5; row 1 starts at 0.
        switch (rotation) {
        case 90: return h - 1 - y;
        case 180: return (h - 1 - y) * nwp + (w - 1);
        case 270: return (w - 1) * nwp + y;
        default: return y * nwp;
        }
    };
    switch (rotation) {
    case 90: step = nwp; break;
    case 180: step = -1; break;
    case 270: step = -nwp; break;
    default: break;
    }
    for (std::int32_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const u32*>(base + std::size_t(y) * pitch);
        u32* out = pixels.data() + start(y);
        // Same result as the next branch, but with neighbouring writes, which can be done several
        // at a time.
        if (bypass && step == 1) {
            // The frame's top byte is not relied on; each pixel is made opaque here.
            for (std::int32_t x = 0; x < w; ++x) out[x] = 0xFF000000u | row[x];
        } else if (bypass) {
            for (std::int32_t x = 0; x < w; ++x) out[x * step] = 0xFF000000u | row[x];
        } else {
            for (std::int32_t x = 0; x < w; ++x) {
                const u32 p = row[x];
                out[x * step] = 0xFF000000u | u32(gamma_lut[(p >> 16) & 0xFF]) << 16 |
                                u32(gamma_lut[(p >> 8) & 0xFF]) << 8 | gamma_lut[p & 0xFF];
            }
        }
    }
    if (game_texture) SDL_UpdateTexture(game_texture, nullptr, pixels.data(), native_width * 4);
}

// Fits the picture into W x H and centres it. With an aspect of 4:3 in 1920x1080 the window is the
// wider one, so the height is 1080 and the width 1440, at x = 240 before any zoom.
SDL_Rect VideoOut::viewport(int W, int H, const DisplaySettings& s) {
    if (W <= 0 || H <= 0) return SDL_Rect{0, 0, 0, 0};  // minimised: nothing to fit into
    if (native_width <= 0 || native_height <= 0) return SDL_Rect{0, 0, W, H};
    const bool square = s.aspect_mode == aspect_square;
    double r;
    if (square) {
        r = double(native_width) / native_height;
    } else if (s.aspect_mode == aspect_stretch) {
        // Leaves here, so neither integer scaling nor zoom has a say in a stretched picture.
        return SDL_Rect{0, 0, W, int(W / (double(W) / H))};
    } else {
        // A zero, negative, infinite or NaN aspect would spoil the divisions below, so 4:3 stands
        // in for it.
        double a = aspect > 0 && std::isfinite(aspect) ? aspect : 4.0 / 3.0;
        // The frame's aspect describes the unturned picture, so a quarter turn inverts it.
        r = (rotation == 90 || rotation == 270) ? 1.0 / a : a;
    }
    double w, h;
    if (double(W) / H > r) {
        h = H;
        w = r * H;
    } else {
        w = W;
        h = W / r;
    }
    if (s.integer_scaling) {
        // Square pixels need a factor that fits both ways: 320x240 in 1920x1080 gives min(6, 4) =
        // 4, so 1280x960. Otherwise only the height is a whole multiple, and the width follows
        // from the aspect.
        int k = square ? std::min(W / native_width, H / native_height) : int(std::floor(h / native_height));
        // A picture larger than the window gives 0; it then keeps the fitted size instead of
        // vanishing.
        if (k >= 1) {
            h = double(native_height) * k;
            w = square ? double(native_width) * k : r * h;
            w = std::min(w, double(W));
        }
    } else {
        w *= crt::zoom_scale(s.zoom);
        h *= crt::zoom_scale(s.zoom);
    }
    return SDL_Rect{int((W - w) / 2), int((H - h) / 2), int(w), int(h)};
}

// Tries the one-pass CRT first, then the plain copy when the CRT is off, and last the chain of
// stages: compose_crt builds the picture, and draw_flat or draw_curved puts it in place. A step
// that cannot run falls through to the next.
void VideoOut::draw(const SDL_Rect& dst, double opacity, const DisplaySettings& s) {
    const KeptDrawState kept(renderer);
    if (!game_texture || dst.w <= 0 || dst.h <= 0) return;
    // Set on each draw because add_glow leaves the texture on linear. The sharp filter also needs
    // nearest here, for its enlarged copy.
    SDL_SetTextureScaleMode(game_texture, s.filter == filter_linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    const std::uint8_t alpha = std::uint8_t(std::clamp(opacity, 0.0, 1.0) * 255);
    if (s.crt && crt_one_pass && draw_crt_one_pass(dst, alpha, s)) return;
    SDL_Texture* source = s.filter == filter_sharp ? sharp_prescale(dst) : game_texture;
    if (!s.crt) {
        // Both direct routes may decline by returning false, and the SDL copy below then does the
        // work.
        if (s.filter == filter_nearest && (opacity < 1 ? draw_translucent(dst, alpha) : draw_opaque(dst))) return;
        SDL_SetTextureBlendMode(source, opacity < 1 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_SetTextureAlphaMod(source, alpha);
        SDL_RenderCopy(renderer, source, nullptr, &dst);
        // Put back because the same texture is later copied by steps that do not set its alpha,
        // such as sharp_prescale and add_glow.
        SDL_SetTextureAlphaMod(source, 255);
        return;
    }
    if (!compose_crt(source, dst, s)) {
        SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer, source, nullptr, &dst);
        return;
    }
    if (s.curvature > 0)
        draw_curved(dst, alpha, s);
    else
        draw_flat(dst, alpha);
}

// Tells which part of dst the draw covers completely. It has to follow the same choices as draw: a
// rectangle reported too large would claim pixels through which the background still shows.
SDL_Rect VideoOut::opaque_rect(const SDL_Rect& dst, double opacity, const DisplaySettings& s) const {
    const SDL_Rect none{0, 0, 0, 0};
    // Written as a negated comparison so that a NaN opacity also counts as not opaque.
    if (!report_opaque || !game_texture || dst.w <= 0 || dst.h <= 0 || !(opacity >= 1)) return none;
    // Flat, every way draw takes ends in an unblended copy over dst.
    if (!s.crt || !(s.curvature > 0)) return dst;
    // The curved glass blends its edges; only the one pass has a rectangle inside it.
    SDL_Rect inner{};
    // The inner rectangle is relative to dst and is moved to output coordinates here.
    if (crt_one_pass && one_pass_inner(dst, s, inner))
        return SDL_Rect{dst.x + inner.x, dst.y + inner.y, inner.w, inner.h};
    return none;
}

// Enlarges the picture by a whole factor with hard pixel edges; the copy to the screen then scales
// this texture linearly, so that only the edges soften. The texture is kept between frames, its
// content is drawn anew each time.
SDL_Texture* VideoOut::sharp_prescale(const SDL_Rect& dst) {
    const int k = crt::sharp_factor(dst.w, dst.h, native_width, native_height);
    const CrtSizeKey want{native_width * k, native_height * k};
    if (!sharp_stage.rebuild(want, [&] { return make_target(renderer, want.w, want.h); })) return game_texture;
    // The target in force may be something other than the window, so it is remembered and put
    // back.
    SDL_Texture* prev = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, sharp_stage.texture);
    SDL_SetTextureBlendMode(game_texture, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, game_texture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, prev);
    return sharp_stage.texture;
}

// Leaves the finished picture in composite_stage.texture and returns false only when there is
// none. The order counts: the glow is added before the scanlines and mask, so that they darken it
// too.
bool VideoOut::compose_crt(SDL_Texture* source, const SDL_Rect& dst, const DisplaySettings& s) {
    const CrtSizeKey want{dst.w, dst.h};
    const bool made = composite_stage.rebuild(want, [&]() -> SDL_Texture* {
        // A new composite needs a new mask.
        mask_stage.key = MaskKey{};
        if (dst.w > max_target_side || dst.h > max_target_side) return nullptr;
        return make_target(renderer, dst.w, dst.h);
    });
    if (!made) return false;
    SDL_Texture* prev = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, composite_stage.texture);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, source, nullptr, nullptr);
    if (s.glow > crt::effect_floor) add_glow(s.glow);
    // The curved glass takes its own scanlines and mask.
    const bool flat = !(s.curvature > 0);
    if (flat && s.scanlines > crt::effect_floor && source_lines > 0) apply_scanlines(dst, s.scanlines);
    if (flat && crt::mask_shown(s.mask, s.mask_strength)) apply_mask(dst, s.mask, s.mask_strength);
    SDL_SetRenderTarget(renderer, prev);
    return true;
}

// Expects the composite as the current target and leaves it so, also on the early return. The
// picture goes through a texture of its own size with linear scaling and is added back over the
// whole composite; sums stop at full brightness.
void VideoOut::add_glow(double glow) {
    const CrtSizeKey want{crt::glow_side(native_width), crt::glow_side(native_height)};
    if (!glow_stage.rebuild(want, [&] { return make_target(renderer, want.w, want.h); })) return;
    SDL_SetRenderTarget(renderer, glow_stage.texture);
    SDL_SetTextureScaleMode(game_texture, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(game_texture, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, game_texture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, composite_stage.texture);
    SDL_SetTextureBlendMode(glow_stage.texture, SDL_BLENDMODE_ADD);
    SDL_SetTextureAlphaMod(glow_stage.texture, crt::glow_alpha(glow));
    SDL_RenderCopy(renderer, glow_stage.texture, nullptr, nullptr);
}

// A texture at the output size multiplied over the composite, so that drawing is a plain copy.
SDL_Texture* VideoOut::modulating_texture(const std::vector<u32>& texels, int w, int h) {
    // Multiplying by white changes nothing and by black blanks the pixel. Null means that the
    // effect is left out.
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (t) {
        SDL_UpdateTexture(t, nullptr, texels.data(), w * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_MOD);
    }
    return t;
}

void VideoOut::apply_scanlines(const SDL_Rect& dst, double strength) {
    // The key holds everything the texture is made from. A value left out of it would keep old
    // scanlines on screen after a change.
    const ScanlineKey want{source_lines, strength, rotated, dst.w, dst.h};
    SDL_Texture* t = scanline_stage.rebuild(want, [&] {
        const std::vector<int> grey = crt::scanline_greys(source_lines, strength, rotated ? dst.w : dst.h);
        // On a turned picture the game's lines run down the screen, so the grey is looked up by x
        // instead of y. The multiplication copies it into all three channels: 0x80 becomes
        // 0x808080.
        std::vector<u32> tex(std::size_t(dst.w) * dst.h);
        for (int y = 0; y < dst.h; ++y)
            for (int x = 0; x < dst.w; ++x)
                tex[std::size_t(y) * dst.w + x] = 0xFF000000u | u32(grey[std::size_t(rotated ? x : y)]) * 0x010101u;
        return modulating_texture(tex, dst.w, dst.h);
    });
    if (t) SDL_RenderCopy(renderer, t, nullptr, nullptr);
}

void VideoOut::apply_mask(const SDL_Rect& dst, const std::string& name, double strength) {
    const MaskKey want{dst.w, dst.h, name, strength};
    SDL_Texture* t = mask_stage.rebuild(want, [&] {
        const std::uint32_t dim = crt::mask_dim(strength);
        const bool aperture = name == mask_aperture, shadow = name == mask_shadow;
        std::vector<u32> tex(std::size_t(dst.w) * dst.h);
        for (int i = 0; i < dst.h; ++i)
            for (int j = 0; j < dst.w; ++j)
                tex[std::size_t(i) * dst.w + j] = 0xFF000000u | crt::mask_level(aperture, shadow, i, j, 0, dim) << 16 |
                                                  crt::mask_level(aperture, shadow, i, j, 1, dim) << 8 |
                                                  crt::mask_level(aperture, shadow, i, j, 2, dim);
        return modulating_texture(tex, dst.w, dst.h);
    });
    // Without the mask the lift below is skipped as well, since alone it would only wash out the
    // picture.
    if (!t) return;
    SDL_RenderCopy(renderer, t, nullptr, nullptr);
    const std::uint8_t g = crt::mask_lift(strength);
    // The lift is added after the multiplication; before it, the mask would darken the lift too.
    // The draw state changed here is put back by the guard in draw.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_ADD);
    SDL_SetRenderDrawColor(renderer, g, g, g, 255);
    SDL_RenderFillRect(renderer, nullptr);
}

// A flat glass without vignette is the composite copied whole: renderers that draw
// meshes as rectangles would leave seams between the cells. The composite is
// opaque, so at full opacity blending changes nothing.
void VideoOut::draw_flat(const SDL_Rect& dst, std::uint8_t alpha) {
    SDL_Texture* t = composite_stage.texture;
    SDL_SetTextureBlendMode(t, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, alpha);
    SDL_RenderCopy(renderer, t, nullptr, &dst);
    SDL_SetTextureAlphaMod(t, 255);
}

// The curved glass is drawn at the output size first: the composite through
// the mesh, then its own scanlines and mask, the lift and the vignette; then
// blended into place, so that outside it what lies below shows.
void VideoOut::draw_curved(const SDL_Rect& dst, std::uint8_t alpha, const DisplaySettings& s) {
    constexpr int cols = crt::grid_columns, rows = crt::grid_rows, stride = cols + 1;
    CurveMesh& m = curve_mesh;
    // The cell layout does not depend on size or curvature, so the indices are made once.
    if (m.indices.empty()) {
        m.indices.reserve(std::size_t(cols) * rows * 6);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                const int a = i * stride + j;
                // Two triangles per cell, sharing the diagonal from its top left to its bottom
                // right corner. One row down is stride further on.
                m.indices.insert(m.indices.end(), {a, a + 1, a + stride + 1, a, a + stride + 1, a + stride});
            }
    }
    const CurveKey want{dst.w, dst.h, s.curvature};
    if (m.stale(want)) {
        m.vertices.resize(std::size_t(stride) * (rows + 1));
        m.vignette.resize(m.vertices.size());
        const double k = crt::curvature_k(s.curvature);
        for (int i = 0; i <= rows; ++i)
            for (int j = 0; j <= cols; ++j) {
                // Grid position from -1 to 1 with 0 in the middle, so that the warp moves points
                // along lines through the centre.
                const double u = j / double(cols) * 2 - 1, v = i / double(rows) * 2 - 1;
                const double scale = crt::warp_scale(k, u * u + v * v);
                const std::uint8_t grey =
                    std::uint8_t(crt::vignette_grey(s.curvature, std::max(std::fabs(u), std::fabs(v))));
                SDL_Vertex& vx = m.vertices[std::size_t(i) * stride + j];
                // With a scale of 1 the grid's corners fall exactly on the corners of the output;
                // the texture coordinates stay regular, and the shift between the two bends the
                // picture.
                vx.position = {float(dst.w * 0.5 + u * scale * dst.w * 0.5),
                               float(dst.h * 0.5 + v * scale * dst.h * 0.5)};
                vx.color = SDL_Color{255, 255, 255, 255};
                vx.tex_coord = {float(j / double(cols)), float(i / double(rows))};
                // Same positions as the picture's mesh, so the shading ends exactly where the
                // glass does.
                m.vignette[std::size_t(i) * stride + j] = SDL_Vertex{vx.position, SDL_Color{grey, grey, grey, 255}, {}};
            }
        m.key = want;
        m.built = true;
    }
    SDL_Texture* glass = glass_stage.rebuild({dst.w, dst.h}, [&] { return make_target(renderer, dst.w, dst.h); });
    const bool masked = crt::mask_shown(s.mask, s.mask_strength);
    const bool shaded = masked || (s.scanlines > crt::effect_floor && source_lines > 0);
    const GlassKey gains{dst.w, dst.h, source_lines, s.curvature, s.scanlines, s.mask_strength, s.mask, rotated};
    SDL_Texture* gain = nullptr;
    // Scanlines and mask are joined in one texture here, built only when one of them shows.
    if (shaded)
        gain = glass_gain_stage.rebuild(gains, [&] {
            std::vector<u32> tex;
            crt::glass_gains(gains, tex);
            return modulating_texture(tex, dst.w, dst.h);
        });
    if (!glass) {
        // Without room for the glass it is drawn in place, unshaded.
        std::vector<SDL_Vertex> placed = m.vertices;
        // The mesh is laid out from the glass's own corner, so drawing it straight to the output
        // needs the offset of dst.
        for (std::size_t i = 0; i < placed.size(); ++i) {
            placed[i].position.x += float(dst.x);
            placed[i].position.y += float(dst.y);
            // SDL_RenderGeometry ignores a texture's colour and alpha modulation, so the vignette
            // and the opacity travel in the vertex colours.
            placed[i].color = SDL_Color{m.vignette[i].color.r, m.vignette[i].color.g, m.vignette[i].color.b, alpha};
        }
        SDL_SetTextureBlendMode(composite_stage.texture, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(renderer, composite_stage.texture, placed.data(), int(placed.size()), m.indices.data(),
                           int(m.indices.size()));
        return;
    }
    SDL_Texture* prev = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, glass);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    // Alpha 0 is what keeps the area outside the mesh invisible in the final blend. The additive
    // and multiplying steps leave the alpha as it is, so only the composite's mesh makes pixels
    // opaque.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderClear(renderer);
    SDL_SetTextureBlendMode(composite_stage.texture, SDL_BLENDMODE_NONE);
    const int n = int(m.vertices.size()), ni = int(m.indices.size());
    SDL_RenderGeometry(renderer, composite_stage.texture, m.vertices.data(), n, m.indices.data(), ni);
    if (gain) SDL_RenderCopy(renderer, gain, nullptr, nullptr);
    const std::uint8_t lift = masked ? crt::mask_lift(s.mask_strength) : 0;
    if (lift) {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_ADD);
        SDL_SetRenderDrawColor(renderer, lift, lift, lift, 255);
        // This also brightens the corners outside the glass, but their alpha is still 0, so it
        // does not show.
        SDL_RenderFillRect(renderer, nullptr);
    }
    // Geometry without a texture takes the renderer's draw blend mode. Coming last, the vignette
    // darkens the lift along with the picture.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_MOD);
    SDL_RenderGeometry(renderer, nullptr, m.vignette.data(), n, m.indices.data(), ni);
    SDL_SetRenderTarget(renderer, prev);
    SDL_SetTextureBlendMode(glass, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(glass, alpha);
    SDL_RenderCopy(renderer, glass, nullptr, &dst);
    SDL_SetTextureAlphaMod(glass, 255);
}

// Loads the picture once per path and afterwards returns the kept texture, or null. A file
// replaced under the same path is not read again until the setting changes.
SDL_Texture* VideoOut::wallpaper_for(SDL_Renderer* r, const DisplaySettings& settings) {
    if (settings.wallpaper == wallpaper_path) return wallpaper_texture;
    destroy(wallpaper_texture);
    // Noted before the loading starts, so that a file that fails is not tried again on each call.
    wallpaper_path = settings.wallpaper;
    if (wallpaper_path.empty()) return nullptr;
    // Only a regular file of sane size is read: a FIFO or a device would block or never end.
    if (!is_regular_file(wallpaper_path)) {
        wallpaper_error = "Wallpaper is not a readable file";
        return nullptr;
    }
    const std::int64_t size = zkhost::size_at(wallpaper_path);
    if (size < 0 || std::uint64_t(size) > wallpaper_max_bytes) {
        wallpaper_error = "Wallpaper file is too large";
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    // The limit is passed again because the file may have grown since its size was taken.
    if (!zkhost::read_regular_file(wallpaper_path, bytes, wallpaper_max_bytes) || bytes.empty()) {
        wallpaper_error = "Wallpaper could not be read";
        return nullptr;
    }
    SDL_RendererInfo info{};
    PictureLimits limits{wallpaper_max_side, wallpaper_max_side, wallpaper_max_pixels};
    if (r && SDL_GetRendererInfo(r, &info) == 0) {
        // SDL gives 0 where a renderer states no limit; taken as a maximum, that would refuse
        // every picture.
        if (info.max_texture_width > 0) limits.max_width = std::min(limits.max_width, info.max_texture_width);
        if (info.max_texture_height > 0) limits.max_height = std::min(limits.max_height, info.max_texture_height);
    }
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    switch (decode_picture(bytes.data(), bytes.size(), limits, px, w, h)) {
    case PictureStatus::ok: break;
    case PictureStatus::not_picture: wallpaper_error = "Wallpaper is not a PNG or JPEG image"; return nullptr;
    case PictureStatus::too_large: wallpaper_error = "Wallpaper image is too large"; return nullptr;
    case PictureStatus::damaged: wallpaper_error = "Wallpaper image is damaged"; return nullptr;
    }
    wallpaper_texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (wallpaper_texture) {
        SDL_UpdateTexture(wallpaper_texture, nullptr, px.data(), w * 4);
        SDL_SetTextureScaleMode(wallpaper_texture, SDL_ScaleModeLinear);
    } else {
        // The decoder accepted the picture, but the renderer could not make a texture for it.
        wallpaper_error = "Wallpaper image is too large";
    }
    return wallpaper_texture;
}

}  // namespace lv
