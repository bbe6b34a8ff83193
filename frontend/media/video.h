// The game picture's output: orientation, scaling, filters, the CRT chain and the wallpaper.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/media/theme.h"
#include "game/game.h"

namespace lv {

int orientation_degrees(const std::string& orientation, int game_rotation);

struct CrtPass;
struct SoftBlend;
namespace soft {
class Target;
enum class Draw;
}  // namespace soft

// The display settings' values, as the settings file stores them, the
// settings-keys table offers them and the picture output tells them apart.
inline constexpr char orientation_auto[] = "auto";  // the game's own rotation
inline constexpr char orientation_tate[] = "tate";
inline constexpr char orientation_yoko[] = "yoko";
inline constexpr char aspect_original[] = "original";
inline constexpr char aspect_square[] = "square";
inline constexpr char aspect_stretch[] = "stretch";
inline constexpr char filter_nearest[] = "nearest";
inline constexpr char filter_linear[] = "linear";
inline constexpr char filter_sharp[] = "sharp";
inline constexpr char mask_none[] = "none";
inline constexpr char mask_aperture[] = "aperture";
inline constexpr char mask_shadow[] = "shadow";
inline constexpr char border_theme[] = "theme";
inline constexpr char border_black[] = "black";
inline constexpr char border_image[] = "image";

// The user's display settings: what the display pages show and the settings
// file stores. The application owns them beside its VideoOut.
struct DisplaySettings {
    std::string orientation = orientation_auto;
    std::string aspect_mode = aspect_original;
    bool integer_scaling = true;
    std::string filter = filter_nearest;
    bool vsync = true;
    bool fullscreen = false;
    bool crt = false;
    double scanlines = 0.45;
    double curvature = 0.0;
    std::string mask = mask_none;
    double mask_strength = 0.35;
    double glow = 0.0;
    double brightness = 1.0;
    double gamma = 1.0;
    double zoom = 1.0;
    std::string border = border_theme;
    std::string wallpaper;
};

// A working texture of the CRT chain and the key it was built for: rebuilt
// only when the key wanted differs, or when it could not be made.
template <class Key>
struct CrtStage {
    SDL_Texture* texture = nullptr;
    Key key{};
    bool stale(const Key& want) const { return !texture || !(key == want); }
    // The texture for `want`: when stale, the old one is destroyed and
    // `make` () -> SDL_Texture* makes it again (null when it cannot).
    template <class Make>
    SDL_Texture* rebuild(const Key& want, Make&& make) {
        if (stale(want)) {
            if (texture) SDL_DestroyTexture(texture);
            texture = make();
            key = texture ? want : Key{};
        }
        return texture;
    }
};
struct CrtSizeKey {
    std::int32_t w = 0, h = 0;
    bool operator==(const CrtSizeKey&) const = default;
};
struct ScanlineKey {
    std::int32_t lines = 0;
    double strength = -1.0;
    bool rotated = false;
    std::int32_t w = 0, h = 0;  // built at the output size
    bool operator==(const ScanlineKey&) const = default;
};
struct MaskKey {
    std::int32_t w = 0, h = 0;
    std::string name;
    double strength = -1.0;
    bool operator==(const MaskKey&) const = default;
};
// The curved glass's own scanline and mask gains at the output size.
struct GlassKey {
    std::int32_t w = 0, h = 0, lines = 0;
    double curvature = -1.0, scanlines = -1.0, mask_strength = -1.0;
    std::string mask;
    bool rotated = false;
    bool operator==(const GlassKey&) const = default;
};
// The curved glass as a mesh over the composite at the output size, rebuilt
// when its size or its curvature changes: once textured in white, once in
// the vignette's greys.
struct CurveKey {
    std::int32_t w = 0, h = 0;
    double curvature = -1.0;
    bool operator==(const CurveKey&) const = default;
};
struct CurveMesh {
    CurveKey key;
    bool built = false;
    std::vector<SDL_Vertex> vertices, vignette;
    std::vector<int> indices;
    bool stale(const CurveKey& want) const { return !built || !(key == want); }
};

class VideoOut {
public:
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* game_texture = nullptr;
    // The texture steps of the CRT chain, in their order.
    CrtStage<CrtSizeKey> sharp_stage;      // the integer prescale of the sharp filter
    CrtStage<CrtSizeKey> composite_stage;  // the chain's picture at the output size
    CrtStage<CrtSizeKey> glow_stage;       // the picture shrunk for the glow
    CrtStage<ScanlineKey> scanline_stage;
    CrtStage<MaskKey> mask_stage;
    CurveMesh curve_mesh;
    CrtStage<CrtSizeKey> glass_stage;     // the curved glass before it is blended into place
    CrtStage<GlassKey> glass_gain_stage;  // its scanlines and mask
    std::int32_t native_width = 0, native_height = 0;
    std::int32_t rotation = 0;
    std::int32_t source_lines = 0;
    std::vector<u32> pixels;
    std::array<std::uint8_t, 256> gamma_lut{};
    bool gamma_lut_valid = false;
    double lut_brightness = -1.0, lut_gamma = -1.0;
    bool rotated = false;
    SDL_Texture* wallpaper_texture = nullptr;
    std::string wallpaper_path;
    double aspect = 4.0 / 3.0;

    // Why the last wallpaper path was refused; the caller shows it once and clears it.
    std::string wallpaper_error;

    // On a software renderer every texture step of the CRT chain is a full
    // blit, so there the chain runs as one CPU pass (crt_pass.cpp); cleared
    // to draw through the texture steps.
    bool crt_one_pass = true;
    std::shared_ptr<CrtPass> crt_pass;
    // False when the pass cannot run; the texture steps draw instead.
    bool draw_crt_one_pass(const SDL_Rect& dst, std::uint8_t alpha, const DisplaySettings& settings);
    // The rectangle (in dst) inside the curved glass the pass copies unblended,
    // when its tables and frame for dst are already built; else false.
    bool one_pass_inner(const SDL_Rect& dst, const DisplaySettings& settings, SDL_Rect& inner) const;
    // A software renderer stretches a picture slowly and blends a translucent
    // one more slowly still, so there the nearest picture is copied, or blended
    // over what lies below, on the CPU with the renderer's own sampling and
    // arithmetic (picture_pass.cpp); cleared to let the renderer draw it.
    bool soft_blend = true;
    std::shared_ptr<SoftBlend> blend;
    // False when the picture is not wholly on the plain output; the renderer draws it instead.
    bool draw_translucent(const SDL_Rect& dst, std::uint8_t alpha);
    bool draw_opaque(const SDL_Rect& dst);

    // onto: the surface a renderer made by SDL_CreateSoftwareRenderer draws on, so the
    // CPU blends can work in place (a window's renderer needs none).
    bool set_renderer(SDL_Renderer* r, SDL_Surface* onto = nullptr);
    // The renderer with the CPU's side of it, shared with the drawing context.
    bool set_target(std::shared_ptr<soft::Target> target);
    // The settings' numbers are whatever a settings file held: each is
    // brought into what its maths takes where it is used.
    void upload_frame(const VideoFrame& frame, int game_rotation, const DisplaySettings& settings);
    SDL_Rect viewport(int width, int height, const DisplaySettings& settings);
    void draw(const SDL_Rect& dst, double opacity, const DisplaySettings& settings);
    // The part of dst that draw() with the same arguments, next, covers with
    // an unblended copy, so that nothing drawn under it there shows; empty
    // where that is not known before drawing (the curved glass's tables not
    // built yet).
    SDL_Rect opaque_rect(const SDL_Rect& dst, double opacity, const DisplaySettings& settings) const;
    bool report_opaque = true;  // off: opaque_rect is always empty (for tests and measuring)
    SDL_Texture* wallpaper_for(SDL_Renderer* r, const DisplaySettings& settings);
    void recreate_texture();

private:
    std::shared_ptr<soft::Target> target_;
    // The CPU's tables for the nearest picture over dst, when it may draw it there.
    SoftBlend* picture_under(const SDL_Rect& dst, soft::Draw kind);
    SDL_Texture* sharp_prescale(const SDL_Rect& dst);
    // False when no composite can be made; the picture is then copied plain.
    bool compose_crt(SDL_Texture* source, const SDL_Rect& dst, const DisplaySettings& s);
    void add_glow(double glow);
    void apply_scanlines(const SDL_Rect& dst, double strength);
    void apply_mask(const SDL_Rect& dst, const std::string& name, double strength);
    SDL_Texture* modulating_texture(const std::vector<u32>& texels, int w, int h);
    void draw_flat(const SDL_Rect& dst, std::uint8_t alpha);
    void draw_curved(const SDL_Rect& dst, std::uint8_t alpha, const DisplaySettings& s);
};

// Largest wallpaper file read, and the side limit when the renderer gives none.
constexpr std::uint64_t wallpaper_max_bytes = 64u << 20;
constexpr int wallpaper_max_side = 16384;

}  // namespace lv
