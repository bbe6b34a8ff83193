// draw_frame at 1280 x 800 on a software renderer: playing with the CRT chain
// off and on, and the main menu with a page and the attract preview.
#include <benchmark/benchmark.h>

#include <memory>

#include "frontend/frontend.h"
#include "frontend/media/media.h"

namespace {

struct Scene {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 800, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    lv::Gfx gfx;
    lv::VideoOut video;
    lv::InputMapper input;
    std::vector<lv::Theme> themes;
    std::vector<lv::Toast> toasts;
    lv::Dialog dialog;
    std::vector<std::uint32_t> picture = std::vector<std::uint32_t>(320 * 232);
    lv::FramePage page;
    lv::FrameView view;

    Scene() {
        gfx.init(renderer);
        video.set_renderer(renderer);
        lv::load_themes(themes, "");
        for (int i = 0; i < 320 * 232; ++i) picture[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFF;
        page.draw = [](lv::Gfx& g, const lv::Theme& T, const SDL_FRect& r, double) {
            const char* rows[] = {"Continue", "Save State", "Load State", "Display", "Controls", "Quit"};
            for (int i = 0; i < 6; ++i) {
                const double y = r.y + i * 48 * g.scale;
                g.fill_round_rect(r.x, y, r.w, 42 * g.scale, 8 * g.scale, i == 0 ? T.accent : T.panel);
                g.draw_text(1, 24 * g.scale, r.x + 18 * g.scale, y + 8 * g.scale, rows[i], T.text);
            }
        };
        view.theme = lv::effective_theme(themes, "arcade_gold", "theme");
        view.video = &video;
        view.input = &input;
        view.toasts = &toasts;
        view.dialog = &dialog;
        view.program_title = "Zephra Kalvex";
        view.game_info.title = "Zephra Kalvex";
        view.multi_edition = true;
        view.edition_short_name = "Original";
        view.loaded = true;
        view.attract_preview_feature = true;
        upload();
    }
    ~Scene() {
        gfx.release();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    void upload() {
        lv::VideoFrame f{picture.data(), 320, 232, 320 * 4, 4.0 / 3.0, 0};
        video.upload_frame(f, 0);
    }
};

void run(benchmark::State& state, Scene& scene) {
    for (auto _ : state) {
        scene.upload();
        scene.view.ui_time += 1.0 / 60;
        lv::draw_frame(scene.gfx, scene.view);
        SDL_RenderFlush(scene.renderer);
    }
}

void BM_PlayCrtOff(benchmark::State& state) {
    Scene scene;
    scene.view.mode = lv::FrameMode::playing;
    run(state, scene);
}
BENCHMARK(BM_PlayCrtOff)->Unit(benchmark::kMillisecond);

void BM_PlayCrtOffBlackBorder(benchmark::State& state) {
    Scene scene;
    scene.view.mode = lv::FrameMode::playing;
    scene.video.border = "black";
    run(state, scene);
}
BENCHMARK(BM_PlayCrtOffBlackBorder)->Unit(benchmark::kMillisecond);

void BM_PlayCrtOn(benchmark::State& state) {
    Scene scene;
    scene.view.mode = lv::FrameMode::playing;
    scene.video.crt = true;
    scene.video.mask = "aperture";
    scene.video.glow = 0.3;
    scene.video.curvature = 0.5;
    run(state, scene);
}
BENCHMARK(BM_PlayCrtOn)->Unit(benchmark::kMillisecond);

void BM_MainMenuPage(benchmark::State& state) {
    Scene scene;
    scene.view.mode = lv::FrameMode::main_menu;
    scene.view.page = &scene.page;
    scene.view.page_count = 1;
    run(state, scene);
}
BENCHMARK(BM_MainMenuPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
