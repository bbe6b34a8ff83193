// lv::VideoOut: picture conversion, viewport, filters, the CRT chain and the wallpaper.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "frontend/frontend.h"
#include "frontend/media/media.h"
#include "frontend/media/stb_private.h"

namespace lv {

namespace {

// Values from a settings file may be anything a JSON number holds, NaN aside.
void fit(double& v, double lo, double hi) {
    if (!(v >= lo)) v = lo;
    if (v > hi) v = hi;
}

constexpr int max_target_side = 16384;
// Decoded wallpapers stay within 128 MiB (an 8K picture fits).
constexpr std::uint64_t wallpaper_max_pixels = 1u << 25;

SDL_Texture* make_target(SDL_Renderer* r, int w, int h) {
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (t) SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

void destroy(SDL_Texture*& t) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
}

}  // namespace

int orientation_degrees(const std::string& orientation, int game_rotation) {
    if (orientation == "yoko") return 0;
    if (orientation == "tate") return game_rotation == 0 ? 270 : game_rotation;
    return game_rotation;
}

void DisplaySettings::clamp() {
    fit(zoom, 0.5, 1.0);
    fit(scanlines, 0.0, 1.0);
    fit(curvature, 0.0, 1.0);
    fit(mask_strength, 0.0, 1.0);
    fit(glow, 0.0, 1.0);
    fit(brightness, 0.5, 1.5);
    fit(gamma, 0.6, 1.6);
}

bool VideoOut::set_renderer(SDL_Renderer* r) {
    renderer = r;
    SDL_RendererInfo info{};
    crt_one_pass = r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    crt_pass.reset();
    return true;
}

void VideoOut::recreate_texture() {
    destroy(game_texture);
    game_texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, native_width, native_height);
    destroy(glow_texture);
}

void VideoOut::upload_frame(const VideoFrame& frame, int game_rotation, DisplaySettings& settings) {
    const std::int32_t w = std::int32_t(frame.width), h = std::int32_t(frame.height);
    if (!frame.pixels || w <= 0 || h <= 0) return;
    settings.clamp();
    const DisplaySettings& s = settings;
    aspect = frame.aspect;
    rotation = orientation_degrees(s.orientation, game_rotation);
    rotated = rotation == 90 || rotation == 270;
    source_lines = h;
    const std::int32_t nw = rotated ? h : w, nh = rotated ? w : h;
    if (nw != native_width || nh != native_height) {
        native_width = nw;
        native_height = nh;
        pixels.assign(std::size_t(nw) * nh, 0);
        recreate_texture();
    }
    if (!gamma_lut_valid || s.brightness != lut_brightness || s.gamma != lut_gamma) {
        for (int i = 0; i < 256; ++i) {
            double v = std::pow(i / 255.0, 1.0 / s.gamma) * s.brightness * 255.0 + 0.5;
            gamma_lut[i] = std::uint8_t(std::clamp(v, 0.0, 255.0));
        }
        lut_brightness = s.brightness;
        lut_gamma = s.gamma;
        gamma_lut_valid = true;
    }
    const bool bypass = s.brightness == 1.0 && s.gamma == 1.0;
    const std::uint32_t pitch = std::uint32_t(frame.pitch);
    const auto* base = reinterpret_cast<const std::uint8_t*>(frame.pixels);
    for (std::int32_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const u32*>(base + std::size_t(y) * pitch);
        for (std::int32_t x = 0; x < w; ++x) {
            std::int32_t X = x, Y = y;
            switch (rotation) {
            case 90:
                X = h - 1 - y;
                Y = x;
                break;
            case 180:
                X = w - 1 - x;
                Y = h - 1 - y;
                break;
            case 270:
                X = y;
                Y = w - 1 - x;
                break;
            default: break;
            }
            u32 p = row[x];
            u32 out = bypass ? (0xFF000000u | (p & 0xFFFFFFu))
                             : (0xFF000000u | u32(gamma_lut[(p >> 16) & 0xFF]) << 16 |
                                u32(gamma_lut[(p >> 8) & 0xFF]) << 8 | gamma_lut[p & 0xFF]);
            pixels[std::size_t(Y) * native_width + X] = out;
        }
    }
    if (game_texture) SDL_UpdateTexture(game_texture, nullptr, pixels.data(), native_width * 4);
}

SDL_Rect VideoOut::viewport(int W, int H, const DisplaySettings& settings) {
    if (W <= 0 || H <= 0) return SDL_Rect{0, 0, 0, 0};  // minimised: nothing to fit into
    if (native_width <= 0 || native_height <= 0) return SDL_Rect{0, 0, W, H};
    DisplaySettings s = settings;
    s.clamp();
    const bool square = s.aspect_mode == "square";
    double r;
    if (square) {
        r = double(native_width) / native_height;
    } else if (s.aspect_mode == "stretch") {
        return SDL_Rect{0, 0, W, int(W / (double(W) / H))};
    } else {
        double a = aspect > 0 && std::isfinite(aspect) ? aspect : 4.0 / 3.0;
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
        int k = square ? std::min(W / native_width, H / native_height) : int(std::floor(h / native_height));
        if (k >= 1) {
            h = double(native_height) * k;
            w = square ? double(native_width) * k : r * h;
            w = std::min(w, double(W));
        }
    } else {
        w *= s.zoom;
        h *= s.zoom;
    }
    return SDL_Rect{int((W - w) / 2), int((H - h) / 2), int(w), int(h)};
}

void VideoOut::draw(const SDL_Rect& dst, double opacity, const DisplaySettings& settings) {
    if (!game_texture || dst.w <= 0 || dst.h <= 0) return;
    DisplaySettings s = settings;
    s.clamp();
    SDL_Texture* prev = SDL_GetRenderTarget(renderer);
    SDL_SetTextureScaleMode(game_texture, s.filter == "linear" ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    const std::uint8_t alpha = std::uint8_t(std::clamp(opacity, 0.0, 1.0) * 255);
    if (s.crt && crt_one_pass && draw_crt_one_pass(dst, alpha, s)) return;
    SDL_Texture* source = game_texture;
    if (s.filter == "sharp") {
        double k = std::ceil(std::max(double(dst.h) / native_height, double(dst.w) / native_width));
        int ki = int(std::clamp(k, 1.0, 6.0));
        int sw = native_width * ki, sh = native_height * ki;
        if (sw != sharp_w || sh != sharp_h || !sharp_texture) {
            destroy(sharp_texture);
            sharp_texture = make_target(renderer, sw, sh);
            sharp_w = sharp_texture ? sw : 0;
            sharp_h = sharp_texture ? sh : 0;
        }
        if (sharp_texture) {
            SDL_SetRenderTarget(renderer, sharp_texture);
            SDL_SetTextureBlendMode(game_texture, SDL_BLENDMODE_NONE);
            SDL_RenderCopy(renderer, game_texture, nullptr, nullptr);
            SDL_SetRenderTarget(renderer, prev);
            source = sharp_texture;
        }
    }
    if (!s.crt) {
        SDL_SetTextureBlendMode(source, opacity < 1 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_SetTextureAlphaMod(source, alpha);
        SDL_RenderCopy(renderer, source, nullptr, &dst);
        SDL_SetTextureAlphaMod(source, 255);
        return;
    }
    if (dst.w != composite_w || dst.h != composite_h || !composite_texture) {
        destroy(composite_texture);
        if (dst.w <= max_target_side && dst.h <= max_target_side)
            composite_texture = make_target(renderer, dst.w, dst.h);
        composite_w = composite_texture ? dst.w : 0;
        composite_h = composite_texture ? dst.h : 0;
        mask_w = -1;
    }
    if (!composite_texture) {
        SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer, source, nullptr, &dst);
        return;
    }
    SDL_SetRenderTarget(renderer, composite_texture);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, source, nullptr, nullptr);

    if (s.glow > 0.01) {
        if (!glow_texture)
            glow_texture = make_target(renderer, native_width > 7 ? native_width >> 2 : 1,
                                       native_height > 7 ? native_height >> 2 : 1);
        if (glow_texture) {
            SDL_SetRenderTarget(renderer, glow_texture);
            SDL_SetTextureScaleMode(game_texture, SDL_ScaleModeLinear);
            SDL_SetTextureBlendMode(game_texture, SDL_BLENDMODE_NONE);
            SDL_RenderCopy(renderer, game_texture, nullptr, nullptr);
            SDL_SetRenderTarget(renderer, composite_texture);
            SDL_SetTextureBlendMode(glow_texture, SDL_BLENDMODE_ADD);
            SDL_SetTextureAlphaMod(glow_texture, std::uint8_t(int(140 * s.glow)));
            SDL_RenderCopy(renderer, glow_texture, nullptr, nullptr);
        }
    }

    if (s.scanlines > 0.01 && source_lines > 0) {
        if (!scanline_texture || scanline_lines != source_lines || scanline_strength != s.scanlines ||
            scanline_rotated != rotated || scanline_w != dst.w || scanline_h != dst.h) {
            destroy(scanline_texture);
            // Four texels per picture line, smoothed across the output as a linear filter
            // would; made at the output size so that drawing is a plain copy.
            const int n = 4 * source_lines;
            std::vector<double> texel(static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k) {
                double v = std::cos((((k % 4) + 0.5) * 0.25 - 0.5) * 2 * M_PI);
                texel[std::size_t(k)] =
                    double(int(std::clamp((1 - (1 - (v * 0.5 + 0.5)) * s.scanlines) * 255, 0.0, 255.0)));
            }
            const int across = rotated ? dst.w : dst.h;
            std::vector<u32> grey(static_cast<std::size_t>(across));
            for (int p = 0; p < across; ++p) {
                double v = std::clamp((p + 0.5) * n / across - 0.5, 0.0, double(n - 1));
                int i0 = int(v);
                int i1 = std::min(i0 + 1, n - 1);
                double g = texel[std::size_t(i0)] + (texel[std::size_t(i1)] - texel[std::size_t(i0)]) * (v - i0);
                grey[std::size_t(p)] = 0xFF000000u | u32(std::lround(g)) * 0x010101u;
            }
            std::vector<u32> tex(std::size_t(dst.w) * dst.h);
            for (int y = 0; y < dst.h; ++y)
                for (int x = 0; x < dst.w; ++x) tex[std::size_t(y) * dst.w + x] = grey[std::size_t(rotated ? x : y)];
            scanline_texture =
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, dst.w, dst.h);
            if (scanline_texture) {
                SDL_UpdateTexture(scanline_texture, nullptr, tex.data(), dst.w * 4);
                SDL_SetTextureBlendMode(scanline_texture, SDL_BLENDMODE_MOD);
            }
            scanline_lines = source_lines;
            scanline_strength = s.scanlines;
            scanline_rotated = rotated;
            scanline_w = dst.w;
            scanline_h = dst.h;
        }
        if (scanline_texture) SDL_RenderCopy(renderer, scanline_texture, nullptr, nullptr);
    }

    if (s.mask != "none" && s.mask_strength > 0.01) {
        if (!mask_texture || mask_w != dst.w || mask_h != dst.h || mask_name != s.mask ||
            mask_built_strength != s.mask_strength) {
            destroy(mask_texture);
            const std::uint8_t t = std::uint8_t(std::clamp((1 - s.mask_strength) * 255, 0.0, 255.0));
            const bool aperture = s.mask == "aperture", shadow = s.mask == "shadow";
            std::vector<u32> tex(std::size_t(dst.w) * dst.h);
            for (int i = 0; i < dst.h; ++i) {
                for (int j = 0; j < dst.w; ++j) {
                    int m = aperture ? j % 3 : ((i & 2) + j) % 3;
                    u32 r = m == 0 ? 255 : t, g = m == 1 ? 255 : t, b = m == 2 ? 255 : t;
                    if (shadow && (i & 1)) {
                        r = r * 9 / 10;
                        g = g * 9 / 10;
                        b = b * 9 / 10;
                    }
                    tex[std::size_t(i) * dst.w + j] = 0xFF000000u | r << 16 | g << 8 | b;
                }
            }
            mask_texture =
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, dst.w, dst.h);
            if (mask_texture) {
                SDL_UpdateTexture(mask_texture, nullptr, tex.data(), dst.w * 4);
                SDL_SetTextureBlendMode(mask_texture, SDL_BLENDMODE_MOD);
            }
            mask_w = dst.w;
            mask_h = dst.h;
            mask_name = s.mask;
            mask_built_strength = s.mask_strength;
        }
        if (mask_texture) {
            SDL_RenderCopy(renderer, mask_texture, nullptr, nullptr);
            const std::uint8_t g = std::uint8_t(int(28 * s.mask_strength));
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_ADD);
            SDL_SetRenderDrawColor(renderer, g, g, g, 255);
            SDL_RenderFillRect(renderer, nullptr);
        }
    }
    SDL_SetRenderTarget(renderer, prev);

    SDL_SetTextureBlendMode(composite_texture, SDL_BLENDMODE_BLEND);
    if (!(s.curvature > 0)) {
        // A flat grid without vignette is the composite copied whole; renderers that draw
        // meshes as rectangles would leave seams between the cells. The composite is
        // opaque, so at full opacity blending changes nothing.
        if (alpha == 255) SDL_SetTextureBlendMode(composite_texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(composite_texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(composite_texture, alpha);
        SDL_RenderCopy(renderer, composite_texture, nullptr, &dst);
        SDL_SetTextureAlphaMod(composite_texture, 255);
        return;
    }
    static std::vector<SDL_Vertex> verts(33 * 25);
    static std::vector<int> idx = [] {
        std::vector<int> v;
        v.reserve(4608);
        for (int i = 0; i < 24; ++i)
            for (int j = 0; j < 32; ++j) {
                int a = i * 33 + j;
                v.insert(v.end(), {a, a + 1, a + 34, a, a + 34, a + 33});
            }
        return v;
    }();
    const double k = 0.12 * s.curvature;
    for (int i = 0; i <= 24; ++i) {
        for (int j = 0; j <= 32; ++j) {
            double u = j / 32.0 * 2 - 1, v = i / 24.0 * 2 - 1;
            double uu = u, vv = v;
            if (k > 0) {
                double s = (k + 1) / ((u * u + v * v) * k + 1);
                uu = u * s;
                vv = v * s;
            }
            std::uint8_t grey = 255;
            if (s.curvature > 0) {
                double m = std::pow(std::max(std::fabs(u), std::fabs(v)), 6);
                grey = std::uint8_t(std::clamp((1 - s.curvature * 0.35 * m) * 255, 0.0, 255.0));
            }
            SDL_Vertex& vx = verts[i * 33 + j];
            vx.position = {float(dst.x + dst.w * 0.5 + uu * dst.w * 0.5),
                           float(dst.y + dst.h * 0.5 + vv * dst.h * 0.5)};
            vx.color = SDL_Color{grey, grey, grey, alpha};
            vx.tex_coord = {float(j / 32.0), float(i / 24.0)};
        }
    }
    SDL_RenderGeometry(renderer, composite_texture, verts.data(), int(verts.size()), idx.data(), int(idx.size()));
}

SDL_Texture* VideoOut::wallpaper_for(SDL_Renderer* r, const DisplaySettings& settings) {
    if (settings.wallpaper == wallpaper_path) return wallpaper_texture;
    destroy(wallpaper_texture);
    wallpaper_path = settings.wallpaper;
    if (wallpaper_path.empty()) return nullptr;
    // Only a regular file of sane size is read: a FIFO or a device would block or never end.
    if (!is_regular_file(wallpaper_path)) {
        wallpaper_error = "Wallpaper is not a readable file";
        return nullptr;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(to_path(wallpaper_path), ec);
    if (ec || size > wallpaper_max_bytes) {
        wallpaper_error = "Wallpaper file is too large";
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    if (!read_file(wallpaper_path, bytes) || bytes.empty() || bytes.size() > wallpaper_max_bytes) {
        wallpaper_error = "Wallpaper could not be read";
        return nullptr;
    }
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp)) {
        wallpaper_error = "Wallpaper is not a PNG or JPEG image";
        return nullptr;
    }
    SDL_RendererInfo info{};
    int max_w = wallpaper_max_side, max_h = wallpaper_max_side;
    if (r && SDL_GetRendererInfo(r, &info) == 0) {
        if (info.max_texture_width > 0) max_w = std::min(max_w, info.max_texture_width);
        if (info.max_texture_height > 0) max_h = std::min(max_h, info.max_texture_height);
    }
    if (w <= 0 || h <= 0 || w > max_w || h > max_h || std::uint64_t(w) * std::uint64_t(h) > wallpaper_max_pixels) {
        wallpaper_error = "Wallpaper image is too large";
        return nullptr;
    }
    unsigned char* px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp, 4);
    if (!px) {
        wallpaper_error = "Wallpaper image is damaged";
        return nullptr;
    }
    wallpaper_texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (wallpaper_texture) {
        SDL_UpdateTexture(wallpaper_texture, nullptr, px, w * 4);
        SDL_SetTextureScaleMode(wallpaper_texture, SDL_ScaleModeLinear);
    } else {
        wallpaper_error = "Wallpaper image is too large";
    }
    stbi_image_free(px);
    return wallpaper_texture;
}

}  // namespace lv
