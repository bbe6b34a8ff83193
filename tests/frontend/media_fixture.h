// A software renderer on a surface for the media tests, with pixel read-back.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend/media/media.h"

namespace media_test {

// SDL with the dummy drivers, started once per process.
inline void sdl_up() {
    // The static local runs its initialiser on the first call; later calls just look at the stored
    // result, so a failed start is reported again in each test that asks.
    static const bool up = [] {
        // Set before SDL_Init so that it holds when the controller subsystem starts: the events
        // then arrive without a focused window.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) == 0;
    }();
    ASSERT_TRUE(up) << SDL_GetError();
}

// Owns a surface and the software renderer that draws into its memory. The renderer must go first,
// which the destructor's order ensures; a copy would free both twice, hence no copying.
class Canvas {
public:
    // The format must be 32 bits wide with red, green and blue in the low 24 bits, because at()
    // reads a whole pixel and masks off the top byte.
    Canvas(int w, int h, std::uint32_t format = SDL_PIXELFORMAT_ARGB8888) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
        renderer = SDL_CreateSoftwareRenderer(surface);
    }
    ~Canvas() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void clear(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        // A texture may still be the target from earlier drawing. The target and the blend mode
        // set here stay in force afterwards.
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, r, g, b, 255);
        SDL_RenderClear(renderer);
    }
    // 0xRRGGBB of the window pixel.
    std::uint32_t at(int x, int y) {
        // SDL queues drawing commands, so the surface holds the finished picture after a flush.
        // The pitch counts bytes, so the row is found on a byte pointer. Coordinates must lie
        // inside the surface.
        SDL_RenderFlush(renderer);
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + std::size_t(y) * surface->pitch;
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    }
    int channel(int x, int y, int shift) { return int(at(x, y) >> shift) & 0xFF; }
    // Bounding box of pixels differing from the background colour: x0, y0, x1, y1 (exclusive), or all -1.
    std::vector<int> ink_box(std::uint32_t background) {
        SDL_RenderFlush(renderer);
        // A lone differing pixel at (3, 4) gives {3, 4, 4, 5}. The background must come without
        // alpha, since at() has none.
        int x0 = surface->w, y0 = surface->h, x1 = -1, y1 = -1;
        for (int y = 0; y < surface->h; ++y)
            for (int x = 0; x < surface->w; ++x)
                if (at(x, y) != background) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1);
                    y1 = std::max(y1, y + 1);
                }
        if (x1 < 0) return {-1, -1, -1, -1};
        return {x0, y0, x1, y1};
    }
    bool save(const std::string& path) {
        SDL_RenderFlush(renderer);
        return lv::write_png_rgb(path, static_cast<const std::uint32_t*>(surface->pixels), surface->w, surface->h,
                                 surface->pitch / 4);
    }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

// Peak resident memory since the last reset, in KiB (0 when the kernel gives none).
inline long peak_rss_kib() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    fclose(f);
    return kib;
}

inline bool reset_peak_rss() {
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    bool ok = fputs("5", f) >= 0;
    // fclose comes first so that the file is closed even when fputs failed; its result counts
    // because the buffered "5" may be refused just there.
    return fclose(f) == 0 && ok;
}

inline long current_rss_kib() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    fclose(f);
    return kib;
}

// A window with its own drawing context and picture output on a canvas.
struct DrawingWindow {
    DrawingWindow(int w, int h, std::uint32_t format) : canvas(w, h, format) {
        gfx.init(canvas.renderer, canvas.surface);
        video.set_renderer(canvas.renderer, canvas.surface);
    }
    ~DrawingWindow() {
        // Runs before the members are destroyed, so while the canvas's renderer still exists. The
        // canvas is declared first and therefore destroyed last.
        video.set_renderer(nullptr);
        gfx.release();
    }
    DrawingWindow(const DrawingWindow&) = delete;
    DrawingWindow& operator=(const DrawingWindow&) = delete;
    Canvas canvas;
    lv::Gfx gfx;
    lv::VideoOut video;
    lv::DisplaySettings display;
};

}  // namespace media_test
