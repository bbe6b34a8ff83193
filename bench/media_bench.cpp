// draw_frame on a software renderer: at 1280 x 800 playing with the CRT chain
// off and on, a CRT slider step on the curved glass (and its gains rebuilt
// alone) and the main menu with a simple page; at the default window size
// the idle menus as the program draws them, through the page engine, and at
// 1280 x 800 in each backdrop; the
// idle menu and play also on the window's own format; one cached line of
// text, blended on the CPU or by the renderer. And the picture decoder on
// files at its limits, plain and crafted.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "host/testing.h"
#include "frontend/frontend.h"
#include "frontend/media/crt_effects.h"
#include "frontend/media/media.h"
#include "frontend/media/picture_decode.h"
#include "frontend/pages/pages.h"
#include "media_scene.h"
#include "tests/common/crafted_png.h"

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
    std::string why;
    zkhost::test::remove_tree(folder, why);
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

// One file a case, made once: 0 a 1024 x 1024 noisy PNG; 1 the same with 1 GB
// of zeros more in its stream (a file 1 MB larger); 2 with 20 zTXt chunks of
// 8 MB text in front; 3 a PNG of zeros at the pixel limit (5792 x 5792);
// 4 a JPEG of that size.
const std::string& picture_file(std::int64_t kind) {
    static std::string files[5];
    std::string& f = files[kind];
    if (!f.empty()) return f;
    using namespace crafted_png;
    const std::uint32_t side = kind >= 3 ? 5792 : 1024;
    if (kind == 4) {
        std::vector<std::uint8_t> rgb(std::size_t(side) * side * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = std::uint8_t(i % 3 * 80 + i / 3 % side / 23 + i / 3 / side / 17);
        stbi_write_jpg_to_func(
            [](void* to, void* data, int n) {
                static_cast<std::string*>(to)->append(static_cast<char*>(data), std::size_t(n));
            },
            &f, int(side), int(side), 3, rgb.data(), 90);
        return f;
    }
    const std::string rows = crafted_png::rows(side, side, 3, false, [kind](std::uint32_t x, std::uint32_t y, int c) {
        return kind == 3 ? 0 : (x * 2654435761u ^ y * 40503u ^ std::uint32_t(c) * 977u) >> 7;
    });
    const std::string zeros(1 << 16, '\0');
    std::string text;
    if (kind == 2)
        for (int i = 0; i < 20; ++i)
            text += chunk("zTXt", std::string("Comment\0\0", 9) + zlib_stream({{std::string(1 << 16, 'a'), 120}}));
    f = head(side, side, 2) + text + idat(zlib_stream({{rows}, {zeros, kind == 1 ? 16384u : 0u}}), 1 << 20) + iend();
    return f;
}

void BM_DecodePicture(benchmark::State& state) {
    const std::string& file = picture_file(state.range(0));
    const lv::PictureLimits limits{16384, 16384, 1u << 25};
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    for (auto _ : state) {
        if (lv::decode_picture(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), limits, rgba, w, h) !=
            lv::PictureStatus::ok)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(rgba.data());
    }
    state.counters["file_kib"] = double(file.size()) / 1024;
}
BENCHMARK(BM_DecodePicture)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
