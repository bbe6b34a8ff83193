// draw_frame on a software renderer: at 1280 x 800 playing with the CRT chain
// off and on, a CRT slider step on the curved glass (and its gains rebuilt
// alone) and the main menu with a simple page; at the default window size
// the idle menus as the program draws them, through the page engine.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "frontend/frontend.h"
#include "frontend/media/crt_effects.h"
#include "frontend/media/media.h"
#include "frontend/pages/pages.h"

namespace {

struct Scene {
    explicit Scene(int w = 1280, int h = 800);
    SDL_Surface* surface;
    SDL_Renderer* renderer;
    lv::Gfx gfx;
    lv::VideoOut video;
    lv::DisplaySettings display;
    lv::InputMapper input;
    std::vector<lv::Theme> themes;
    std::vector<lv::Toast> toasts;
    lv::Dialog dialog;
    std::vector<std::uint32_t> picture = std::vector<std::uint32_t>(320 * 232);
    lv::FramePage page;
    lv::FrameView view;

    void init() {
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
            return lv::PageLayout{};
        };
        view.theme = lv::effective_theme(themes, "arcade_gold", "theme");
        view.video = &video;
        view.display = &display;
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
        video.upload_frame(f, 0, display);
    }
};

Scene::Scene(int w, int h)
    : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)),
      renderer(SDL_CreateSoftwareRenderer(surface)) {
    init();
}

void run(benchmark::State& state, Scene& scene) {
    for (auto _ : state) {
        scene.upload();
        scene.view.ui_time += 1.0 / 60;
        lv::advance_frame(scene.gfx, scene.view, scene.toasts);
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
    scene.display.border = "black";
    run(state, scene);
}
BENCHMARK(BM_PlayCrtOffBlackBorder)->Unit(benchmark::kMillisecond);

void BM_PlayCrtOn(benchmark::State& state) {
    Scene scene;
    scene.view.mode = lv::FrameMode::playing;
    scene.display.crt = true;
    scene.display.mask = "aperture";
    scene.display.glow = 0.3;
    scene.display.curvature = 0.5;
    run(state, scene);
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
    Scene scene;
    scene.view.mode = lv::FrameMode::playing;
    scene.display.crt = true;
    scene.display.mask = "aperture";
    scene.display.curvature = 0.15;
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
    scene.view.mode = lv::FrameMode::main_menu;
    scene.view.page = &scene.page;
    scene.view.page_count = 1;
    run(state, scene);
}
BENCHMARK(BM_MainMenuPage)->Unit(benchmark::kMillisecond);

// The main menu's rows as the page engine lays them out, with help text.
std::unique_ptr<lv::Page> menu_page() {
    auto p = std::make_unique<lv::Page>();
    p->title = "MAIN MENU";
    p->subtitle = "Edition: Zephra Kalvex - Original";
    const char* rows[] = {"Start Game", "Select Edition", "Continue", "Load State", "Display",
                          "Audio",      "Controls",       "Options",  "About",      "Quit"};
    for (const char* r : rows) {
        lv::MenuItem m = lv::MenuItem::button(
            r, "Boot the game from power-on, just like the arcade board.", [] {}, true);
        m.get_text = [] { return std::string("Original"); };
        p->items.push_back(std::move(m));
    }
    return p;
}

// One idle menu frame at 984 x 708, the window's first size on a 1280 x 800 display:
// arg 1 with the game loaded and its attract preview, arg 0 without content.
void BM_MenuFrame(benchmark::State& state) {
    Scene scene(984, 708);
    const bool loaded = state.range(0) != 0;
    lv::PageStack stack;
    stack.push(menu_page());
    stack.anim = 1;
    const lv::FramePage page = lv::frame_page(stack);
    scene.view.mode = loaded ? lv::FrameMode::main_menu : lv::FrameMode::no_content;
    scene.view.loaded = loaded;
    scene.view.page = &page;
    scene.view.page_count = 1;
    run(state, scene);
}
BENCHMARK(BM_MenuFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same with a 1920 x 1080 wallpaper as the border: arg 1 from the cached layer,
// arg 0 drawn directly every frame.
void BM_MenuFrameWallpaper(benchmark::State& state) {
    char tmpl[] = "/tmp/zk-media-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(tmpl) + "/wallpaper.png";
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
        stack.push(menu_page());
        stack.anim = 1;
        const lv::FramePage page = lv::frame_page(stack);
        scene.view.mode = lv::FrameMode::main_menu;
        scene.view.page = &page;
        scene.view.page_count = 1;
        run(state, scene);
    }
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
}
BENCHMARK(BM_MenuFrameWallpaper)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
