// draw_frame on a software renderer: at 1280 x 800 playing with the CRT chain
// off and on, a CRT slider step on the curved glass (and its gains rebuilt
// alone) and the main menu with a simple page; at the default window size
// the idle menus as the program draws them, through the page engine, and at
// 1280 x 800 in each backdrop; the
// idle menu and play also on the window's own format; one cached line of
// text, blended on the CPU or by the renderer.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/testing.h"
#include "frontend/frontend.h"
#include "frontend/media/crt_effects.h"
#include "frontend/media/media.h"
#include "frontend/pages/pages.h"
#include "media_scene.h"

namespace {

using bench_scene::Scene;
using bench_scene::show_menu;

void run(benchmark::State& state, Scene& scene) {
    for (auto _ : state) {
        scene.upload();
        scene.view.ui_time += 1.0 / 60;
        lv::advance_frame(scene.gfx, scene.view, scene.toasts);
        lv::draw_frame(scene.gfx, scene.view);
        SDL_RenderFlush(scene.renderer);
    }
}

// Playing at 1280 x 800 with the CRT chain on, this mask and this curvature.
std::unique_ptr<Scene> crt_scene(const char* mask, double curvature) {
    auto scene = std::make_unique<Scene>();
    scene->view.mode = lv::FrontendMode::playing;
    scene->display.crt = true;
    scene->display.mask = mask;
    scene->display.curvature = curvature;
    return scene;
}

void BM_PlayCrtOff(benchmark::State& state) {
    Scene scene;
    scene.view.mode = lv::FrontendMode::playing;
    run(state, scene);
}
BENCHMARK(BM_PlayCrtOff)->Unit(benchmark::kMillisecond);

// The same on the window's own format (XRGB8888, as X11 gives at depth 24).
void BM_PlayCrtOffXrgb(benchmark::State& state) {
    Scene scene(1280, 800, SDL_PIXELFORMAT_RGB888);
    scene.view.mode = lv::FrontendMode::playing;
    run(state, scene);
}
BENCHMARK(BM_PlayCrtOffXrgb)->Unit(benchmark::kMillisecond);

void BM_PlayCrtOffBlackBorder(benchmark::State& state) {
    Scene scene;
    scene.view.mode = lv::FrontendMode::playing;
    scene.display.border = "black";
    run(state, scene);
}
BENCHMARK(BM_PlayCrtOffBlackBorder)->Unit(benchmark::kMillisecond);

// Playing in the 1240 x 740 window with the input display held and the FPS panel.
void BM_PlayGadgets(benchmark::State& state) {
    Scene scene(1240, 740);
    bench_scene::play_with_input_display(scene, true);
    run(state, scene);
}
BENCHMARK(BM_PlayGadgets)->Unit(benchmark::kMillisecond);

void BM_PlayCrtOn(benchmark::State& state) {
    const auto scene = crt_scene("aperture", 0.5);
    scene->display.glow = 0.3;
    run(state, *scene);
}
BENCHMARK(BM_PlayCrtOn)->Unit(benchmark::kMillisecond);

// The curved glass's scanline and mask gains rebuilt at 1280 x 800, as a
// window resize or each step of a CRT slider rebuilds them.
void BM_CrtGlassGains(benchmark::State& state) {
    const lv::GlassKey key{1280, 800, 232, 0.15, 0.7, 0.3, "aperture", false};
    std::vector<std::uint32_t> gains;
    for (auto _ : state) {
        lv::crt::glass_gains(key, gains);
        benchmark::DoNotOptimize(gains.data());
    }
}
BENCHMARK(BM_CrtGlassGains)->Unit(benchmark::kMillisecond);

// A scanline slider step while playing on the curved glass: the one pass
// rebuilds its tables, then draws the frame.
void BM_PlayCrtSliderStep(benchmark::State& state) {
    const auto owned = crt_scene("aperture", 0.15);
    Scene& scene = *owned;
    bool odd = false;
    for (auto _ : state) {
        scene.display.scanlines = (odd = !odd) ? 0.7 : 0.65;
        scene.upload();
        lv::draw_frame(scene.gfx, scene.view);
        SDL_RenderFlush(scene.renderer);
    }
}
BENCHMARK(BM_PlayCrtSliderStep)->Unit(benchmark::kMillisecond);

void BM_MainMenuPage(benchmark::State& state) {
    Scene scene;
    scene.view.mode = lv::FrontendMode::main_menu;
    scene.view.page = &scene.page;
    scene.view.page_count = 1;
    run(state, scene);
}
BENCHMARK(BM_MainMenuPage)->Unit(benchmark::kMillisecond);

// One idle menu frame at 984 x 708, the window's first size on a 1280 x 800 display:
// arg 1 with the game loaded and its attract preview, arg 0 without content.
void menu_frame(benchmark::State& state, std::uint32_t format) {
    Scene scene(984, 708, format);
    const bool loaded = state.range(0) != 0;
    lv::PageStack stack;
    lv::FramePage page;
    show_menu(scene, stack, page, loaded ? lv::FrontendMode::main_menu : lv::FrontendMode::no_content);
    scene.view.loaded = loaded;
    run(state, scene);
}
void BM_MenuFrame(benchmark::State& state) { menu_frame(state, SDL_PIXELFORMAT_ARGB8888); }
BENCHMARK(BM_MenuFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same on the window's own format.
void BM_MenuFrameXrgb(benchmark::State& state) { menu_frame(state, SDL_PIXELFORMAT_RGB888); }
BENCHMARK(BM_MenuFrameXrgb)->Arg(1)->Unit(benchmark::kMillisecond);

// The idle main menu at 1280 x 800 in each backdrop: the grid (Arcade Gold),
// the stripes (Crimson Cabinet, and Ember Extra, the extra edition's default)
// and the stars (Azure Circuit).
void BM_MenuTheme(benchmark::State& state) {
    static const char* const ids[] = {"arcade_gold", "crimson", "ember", "azure"};
    const char* id = ids[state.range(0)];
    state.SetLabel(id);
    Scene scene;
    scene.view.theme = lv::effective_theme(scene.themes, id, "theme");
    lv::PageStack stack;
    lv::FramePage page;
    show_menu(scene, stack, page);
    run(state, scene);
}
BENCHMARK(BM_MenuTheme)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The same with a 1920 x 1080 wallpaper as the border: arg 1 from the cached layer,
// arg 0 drawn directly every frame.
void BM_MenuFrameWallpaper(benchmark::State& state) {
    const std::string folder = zkhost::test::make_temp_folder("zk-media-bench-");
    if (folder.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = folder + "/wallpaper.png";
    std::vector<std::uint32_t> img(1920 * 1080);
    for (int i = 0; i < 1920 * 1080; ++i) img[std::size_t(i)] = std::uint32_t(i % 1920 * 3 + i / 1920 * 5) & 0xFFFFFF;
    if (!lv::write_png_rgb(path, img.data(), 1920, 1080, 1920)) {
        state.SkipWithError("no wallpaper");
        return;
    }
    {
        Scene scene(984, 708);
        scene.gfx.layers = state.range(0) != 0;
        scene.display.border = "image";
        scene.display.wallpaper = path;
        lv::PageStack stack;
        lv::FramePage page;
        show_menu(scene, stack, page);
        run(state, scene);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_MenuFrameWallpaper)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One cached line in a theme's text colour, of `size` px and `glyphs` letters,
// blended on the CPU (arg 2 = 1) or copied by the renderer: where the CPU pays.
void BM_TextLine(benchmark::State& state) {
    Scene scene(984, 708);
    scene.gfx.cpu_text = state.range(2) != 0;
    const double size = double(state.range(0));
    const std::string text = std::string("Continue Options").substr(0, std::size_t(state.range(1)));
    for (auto _ : state) {
        scene.gfx.begin_frame();
        scene.gfx.draw_text(1, size, 100.25, 100, text, 0xFFE8F1FFu);
        SDL_RenderFlush(scene.renderer);
    }
}
BENCHMARK(BM_TextLine)->ArgsProduct({{8, 14, 24, 46}, {1, 4, 16}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
