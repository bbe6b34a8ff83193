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

class VideoOut {
public:
    std::string orientation = "auto";
    std::string aspect_mode = "original";
    bool integer_scaling = true;
    std::string filter = "nearest";
    bool vsync = true;
    bool fullscreen = false;
    bool crt = false;
    double scanlines = 0.45;
    double curvature = 0.0;
    std::string mask = "none";
    double mask_strength = 0.35;
    double glow = 0.0;
    double brightness = 1.0;
    double gamma = 1.0;
    double zoom = 1.0;
    std::string border = "theme";
    std::string wallpaper;

    SDL_Renderer* renderer = nullptr;
    SDL_Texture* game_texture = nullptr;
    SDL_Texture* sharp_texture = nullptr;
    SDL_Texture* composite_texture = nullptr;
    SDL_Texture* scanline_texture = nullptr;
    SDL_Texture* mask_texture = nullptr;
    SDL_Texture* glow_texture = nullptr;
    std::int32_t native_width = 0, native_height = 0;
    std::int32_t rotation = 0;
    std::int32_t source_lines = 0;
    std::vector<u32> pixels;
    std::array<std::uint8_t, 256> gamma_lut{};
    bool gamma_lut_valid = false;
    double lut_brightness = -1.0, lut_gamma = -1.0;
    std::int32_t sharp_w = 0, sharp_h = 0;
    std::int32_t composite_w = 0, composite_h = 0;
    std::int32_t scanline_lines = 0;
    std::int32_t scanline_w = 0, scanline_h = 0;  // the scanlines are built at the output size
    std::int32_t mask_w = 0, mask_h = 0;
    double scanline_strength = -1.0;
    std::string mask_name;
    double mask_built_strength = -1.0;
    bool rotated = false;
    bool scanline_rotated = false;
    SDL_Texture* wallpaper_texture = nullptr;
    std::string wallpaper_path;
    double aspect = 4.0 / 3.0;

    // Why the last wallpaper path was refused; the caller shows it once and clears it.
    std::string wallpaper_error;

    // On a software renderer every texture step of the CRT chain is a full
    // blit, so there the chain runs as one CPU pass (crt_pass.cpp); set by
    // set_renderer, cleared to draw through the texture steps.
    bool crt_one_pass = false;
    std::shared_ptr<CrtPass> crt_pass;
    // False when the pass cannot run; the texture steps draw instead.
    bool draw_crt_one_pass(const SDL_Rect& dst, std::uint8_t alpha);

    bool set_renderer(SDL_Renderer* r);
    void upload_frame(const VideoFrame& frame, int game_rotation);
    SDL_Rect viewport(int width, int height);
    void draw(const SDL_Rect& dst, double opacity);
    SDL_Texture* wallpaper_for(SDL_Renderer* r);
    void recreate_texture();
    // Brings the numbers into the ranges the display pages offer.
    void clamp_settings();
};

// Largest wallpaper file read, and the side limit when the renderer gives none.
constexpr std::uint64_t wallpaper_max_bytes = 64u << 20;
constexpr int wallpaper_max_side = 16384;

}  // namespace lv
