// Play's backdrop drawn only in the bars around an opaque picture: the same window as drawn under it whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/common/frontend_env.h"
#include "tests/frontend/media_fixture.h"

namespace {

using Mode = lv::FrontendMode;

// A window with its own drawing context and picture output.
struct Window : media_test::DrawingWindow {
    // The flag is what sets a test's two windows apart: with it the video output reports which
    // part of the picture is opaque, so the backdrop can be left out there; without it the
    // backdrop is drawn whole.
    Window(int w, int h, std::uint32_t format, bool around) : DrawingWindow(w, h, format) {
        video.report_opaque = around;
    }
    // Returns the window's pixels row by row without padding, so index i is column i % w of row i
    // / w. It reads 32-bit pixels, which both formats used here have.
    std::vector<std::uint32_t> pixels() {
        // SDL may still hold draw calls in a queue; without the flush the surface could lack the
        // last of them.
        SDL_RenderFlush(canvas.renderer);
        // A window without alpha has a fourth byte that nothing reads, which paths fill differently.
        const std::uint32_t keep = canvas.surface->format->Amask ? 0xFFFFFFFFu : 0xFFFFFFu;
        std::vector<std::uint32_t> out;
        for (int y = 0; y < canvas.surface->h; ++y) {
            // Rows are found by pitch, in bytes, as a surface row may be longer than its w pixels.
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(canvas.surface->pixels) +
                                                       std::size_t(y) * std::size_t(canvas.surface->pitch));
            for (int x = 0; x < canvas.surface->w; ++x) out.push_back(row[x] & keep);
        }
        return out;
    }
    lv::FrameView view;  // its own, as advancing a frame moves the pause zoom on
};

// One comparison: a window size, a theme and a change to the defaults. The expectation in around
// is checked once, after the last frame.
struct Case {
    const char* name;
    int w, h;
    const char* theme;
    // Whether the backdrop is left out under the picture (by the last frame).
    bool around;
    // Runs once for each window before its first frame, after the mode was set to playing, so it
    // may replace the mode. It gets the window as well because some cases switch drawing paths in
    // video or gfx.
    std::function<void(lv::DisplaySettings&, lv::FrameView&, Window&)> set;
    std::uint32_t format = SDL_PIXELFORMAT_ARGB8888;  // a window without alpha too
};

// Turns the tube effect on with fixed mask and glow, so cases differ in curvature alone; 0 means
// flat glass.
void crt(lv::DisplaySettings& d, double curvature) {
    d.crt = true;
    d.curvature = curvature;
    d.mask = "shadow";
    d.glow = 0.3;
}

TEST(PlayBackdrop, BarsOnlyDrawTheWindowOfTheWholeBackdrop) {
    media_test::sdl_up();
    std::vector<lv::Theme> themes;
    lv::load_themes(themes, "");
    const std::string wallpaper = frontend_env::scratch() + "/bars-wallpaper.png";
    {
        std::vector<std::uint32_t> img(97 * 61);
        // Multiplying by a large odd number scatters the colours, so a wallpaper shifted or scaled
        // differently in one window gives different pixels.
        for (std::size_t i = 0; i < img.size(); ++i) img[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFF;
        ASSERT_TRUE(lv::write_png_rgb(wallpaper, img.data(), 97, 61, 97));
    }
    auto none = [](lv::DisplaySettings&, lv::FrameView&, Window&) {};
    // The lambdas for the image cases hold wallpaper by reference, so this list must not outlive
    // it.
    const std::vector<Case> cases = {
        // Bars beside, above and below, and on all four sides; each backdrop.
        {"landscape", 984, 708, "arcade_gold", true, none},
        {"portrait", 500, 900, "crimson", true, none},
        {"small", 640, 480, "azure", true, none},
        {"filled", 640, 480, "crimson", true,
         [](lv::DisplaySettings& d, lv::FrameView&, Window&) { d.integer_scaling = false; }},
        // A picture a row short of the window, and one covering it all.
        {"stretch one row short", 700, 456, "azure", true,
         [](lv::DisplaySettings& d, lv::FrameView&, Window&) { d.aspect_mode = "stretch"; }},
        {"stretch whole", 640, 480, "arcade_gold", true,
         [](lv::DisplaySettings& d, lv::FrameView&, Window&) { d.aspect_mode = "stretch"; }},
        // The ramp too large for a texel per pixel is a stretched strip.
        {"large", 1450, 1460, "crimson", true, none},
        {"square zoomed linear", 984, 708, "azure", true,
         [](lv::DisplaySettings& d, lv::FrameView&, Window&) {
             d.aspect_mode = "square";
             d.integer_scaling = false;
             d.zoom = 0.65;
             d.filter = "linear";
         }},
        {"tate sharp", 984, 708, "crimson", true,
         [](lv::DisplaySettings& d, lv::FrameView&, Window&) {
             d.orientation = "tate";
             d.filter = "sharp";
             d.integer_scaling = false;
         }},
        {"crt flat", 500, 900, "crimson", true, [](lv::DisplaySettings& d, lv::FrameView&, Window&) { crt(d, 0); }},
        // The curved glass blends its edges: the backdrop goes on under them once the glass is known.
        {"crt curved", 984, 708, "crimson", true, [](lv::DisplaySettings& d, lv::FrameView&, Window&) { crt(d, 0.5); }},
        {"crt curved portrait", 500, 900, "arcade_gold", true,
         [](lv::DisplaySettings& d, lv::FrameView&, Window&) { crt(d, 0.15); }},
        {"crt curved stretched", 640, 480, "azure", true,
         [](lv::DisplaySettings& d, lv::FrameView&, Window&) {
             crt(d, 0.3);
             d.aspect_mode = "stretch";
         }},
        {"crt curved texture steps", 640, 480, "azure", false,
         [](lv::DisplaySettings& d, lv::FrameView&, Window& w) {
             // The same curved glass without the single pass must report no opaque part, so the
             // backdrop stays whole; the flat glass in the next case still reports one.
             crt(d, 0.3);
             w.video.crt_one_pass = false;
         }},
        {"crt flat texture steps", 640, 480, "arcade_gold", true,
         [](lv::DisplaySettings& d, lv::FrameView&, Window& w) {
             crt(d, 0);
             w.video.crt_one_pass = false;
         }},
        {"black", 500, 900, "azure", true, [](lv::DisplaySettings& d, lv::FrameView&, Window&) { d.border = "black"; }},
        {"black curved", 984, 708, "azure", true,
         [](lv::DisplaySettings& d, lv::FrameView&, Window&) {
             d.border = "black";
             crt(d, 0.3);
         }},
        {"image", 984, 708, "azure", true,
         [&](lv::DisplaySettings& d, lv::FrameView&, Window&) {
             d.border = "image";
             d.wallpaper = wallpaper;
         }},
        {"image curved", 500, 900, "azure", true,
         [&](lv::DisplaySettings& d, lv::FrameView&, Window&) {
             d.border = "image";
             d.wallpaper = wallpaper;
             crt(d, 0.3);
         }},
        {"image without its layer", 640, 480, "azure", true,
         [&](lv::DisplaySettings& d, lv::FrameView&, Window& w) {
             d.border = "image";
             d.wallpaper = wallpaper;
             // Sends the image backdrop down the path that does without layers, which must give
             // the same window.
             w.gfx.layers = false;
         }},
        {"image missing", 640, 480, "crimson", true,
         [&](lv::DisplaySettings& d, lv::FrameView&, Window&) {
             d.border = "image";
             // Nothing writes this file, so both windows must also agree on what is drawn when the
             // wallpaper cannot be loaded.
             d.wallpaper = frontend_env::scratch() + "/no-such-wallpaper.png";
         }},
        {"arrange", 984, 708, "arcade_gold", true,
         [](lv::DisplaySettings&, lv::FrameView& v, Window&) {
             // Static because the view keeps only a pointer to it after the lambda returns. Both
             // windows share it, and the second call resets it to the same state before any frame
             // is drawn.
             static lv::Gadgets g;
             g.reset(lv::GameFeatures{}, nlohmann::json::object());
             g.list[0].on = true;
             v.mode = Mode::arrange_gadgets;
             v.gadgets_feature = true;
             v.gadgets = &g;
         }},
        {"no alpha", 984, 708, "azure", true, none, SDL_PIXELFORMAT_RGB888},
        {"no alpha black curved", 500, 900, "crimson", true,
         [](lv::DisplaySettings& d, lv::FrameView&, Window&) {
             d.border = "black";
             crt(d, 0.3);
         },
         SDL_PIXELFORMAT_RGB888},
        // Translucent or moving: the backdrop is drawn whole.
        {"paused", 984, 708, "crimson", false,
         [](lv::DisplaySettings&, lv::FrameView& v, Window&) { v.mode = Mode::paused; }},
        {"no picture", 640, 480, "arcade_gold", false,
         [](lv::DisplaySettings&, lv::FrameView& v, Window&) { v.mode = Mode::playing; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each window has its own context and textures, so nothing cached by one can reach the
        // other.
        Window around(c.w, c.h, c.format, true), whole(c.w, c.h, c.format, false);
        lv::InputMapper input;
        std::vector<lv::Toast> toasts;
        std::vector<std::uint32_t> px(320 * 232);
        // The case is recognised by its name: if it were renamed only in the table, a picture
        // would be uploaded and its expectation would fail.
        const bool uploaded = std::string(c.name) != "no picture";
        for (Window* w : {&around, &whole}) {
            w->view.mode = Mode::playing;
            c.set(w->display, w->view, *w);
        }
        // Several frames, because what is left out may change once the curved glass has been drawn
        // and is known, and every one of them must match.
        for (int frame = 0; frame < 3; ++frame) {
            // Filled once per frame and uploaded to both windows, so they show the same picture.
            // It changes with the frame, so a window still showing the previous one would differ.
            for (std::size_t i = 0; i < px.size(); ++i)
                px[i] = std::uint32_t(i * 2654435761u + frame * 40503u) & 0xFFFFFF;
            for (Window* w : {&around, &whole}) {
                lv::FrameView& view = w->view;
                view.theme = lv::effective_theme(themes, c.theme, "theme");
                view.video = &w->video;
                view.display = &w->display;
                view.input = &input;
                view.toasts = &toasts;
                // A fixed time (4.1, 4.47, 4.84) instead of the clock, so anything that moves
                // stands at the same point in both windows.
                view.ui_time = 4.1 + 0.37 * frame;
                view.shot_pending = true;  // no present: the window is read back
                if (uploaded) {
                    // The picture is 320 x 232 with 320 * 4 = 1280 bytes per row, shown at 4:3
                    // whatever its pixel count.
                    const lv::VideoFrame f{px.data(), 320, 232, 320 * 4, 4.0 / 3.0, 0};
                    w->video.upload_frame(f, 0, w->display);
                }
                // The list is shared, so it is emptied before each window's turn; otherwise the
                // second could draw what the first had added.
                toasts.clear();
                // State moves on before drawing, once per window and frame, which keeps both views
                // in step.
                lv::advance_frame(w->gfx, view, toasts);
                lv::draw_frame(w->gfx, view);
            }
            const std::vector<std::uint32_t> a = around.pixels(), b = whole.pixels();
            // off counts the differing pixels and first keeps the earliest. The post-increment is
            // 0 only at the first mismatch, so later ones leave first alone.
            std::size_t off = 0, first = a.size();
            for (std::size_t i = 0; i < a.size(); ++i)
                if (a[i] != b[i] && off++ == 0) first = i;
            // Turns the index back into a place: in a window 984 wide, index 2000 is column 32 of
            // row 2.
            ASSERT_EQ(off, 0u) << "frame " << frame << ", first at " << first % std::size_t(c.w) << ","
                               << first / std::size_t(c.w);
        }
        // Equal pixels alone would also pass if both windows drew the whole backdrop. This asks
        // the video output whether it reports an opaque part, a width of 0 meaning none.
        const SDL_Rect r = around.video.viewport(c.w, c.h, around.display);
        // The mode is tested separately because opaque_rect is not given it: paused play draws the
        // backdrop whole whatever the rectangle says.
        const bool skipped = around.view.mode != Mode::paused && around.video.opaque_rect(r, 1.0, around.display).w > 0;
        EXPECT_EQ(skipped, c.around);
        // Confirms that the reference window reported nothing opaque, so it did draw the backdrop
        // under the picture.
        EXPECT_EQ(whole.video.opaque_rect(r, 1.0, whole.display).w, 0);
    }
}

}  // namespace

namespace {

// Tells from the theme's backdrop whether stripes are drawn, which decides if quads are expected
// on the CPU below.
bool view_striped(const std::vector<lv::Theme>& themes, const char* id) {
    return lv::find_theme(themes, id).backdrop == lv::backdrop_stripes;
}

// Runs 2 formats, 2 sizes, 4 themes and 2 modes, 32 pairs of windows in all, each pair drawing one
// frame.
TEST(PlayBackdrop, DrawnOnTheCpuItIsTheRenderersPicture) {
    // Each theme's backdrop and footer in the menus and in play around the picture, with
    // the ramps and the stripes' triangles on the CPU and drawn by the renderer: at a size whose footer rounds up (its
    // texture a row taller than the box) and one whose footer rounds down, on windows with
    // and without alpha.
    media_test::sdl_up();
    std::vector<lv::Theme> themes;
    lv::load_themes(themes, "");
    std::vector<std::uint32_t> px(320 * 232);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFF;
    for (const std::uint32_t format : {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)})
        for (const auto& [w, h] : {std::pair{1240, 740}, {640, 480}})
            for (const char* theme : {"arcade_gold", "crimson", "azure", "ember"})
                for (const std::int32_t mode : {Mode::main_menu, Mode::playing}) {
                    SCOPED_TRACE(std::string(theme) + " " + std::to_string(w) + "x" + std::to_string(h) + " mode " +
                                 std::to_string(mode) + " format " + std::to_string(format));
                    // Both windows report the opaque part, unlike in the test above; cpu_blend is
                    // the only setting that differs, so a mismatch points to the CPU drawing.
                    Window cpu(w, h, format, true), renderer(w, h, format, true);
                    renderer.gfx.cpu_blend = false;
                    lv::InputMapper input;
                    std::vector<lv::Toast> toasts;
                    for (Window* win : {&cpu, &renderer}) {
                        lv::FrameView& view = win->view;
                        view.mode = mode;
                        view.loaded = true;
                        view.theme = lv::effective_theme(themes, theme, "theme");
                        view.video = &win->video;
                        view.display = &win->display;
                        view.input = &input;
                        view.toasts = &toasts;
                        // The same fixed time for both, so that moving stripes stand at the same
                        // place.
                        view.ui_time = 7.3;
                        view.shot_pending = true;  // no present: the window is read back
                        const lv::VideoFrame f{px.data(), 320, 232, 320 * 4, 4.0 / 3.0, 0};
                        // Uploaded in the menu mode as well, so both modes start from the same
                        // loaded picture.
                        win->video.upload_frame(f, 0, win->display);
                        lv::advance_frame(win->gfx, view, toasts);
                        lv::draw_frame(win->gfx, view);
                    }
                    const std::vector<std::uint32_t> a = cpu.pixels(), b = renderer.pixels();
                    const std::uint32_t keep = format == SDL_PIXELFORMAT_RGB888 ? 0xFFFFFFu : 0xFFFFFFFFu;
                    std::size_t off = 0, first = a.size();
                    // The exclusive or leaves the bits that differ, and keep drops those that
                    // carry no colour or alpha.
                    for (std::size_t i = 0; i < a.size(); ++i)
                        if (((a[i] ^ b[i]) & keep) && off++ == 0) first = i;
                    ASSERT_EQ(off, 0u) << "first at " << first % std::size_t(w) << "," << first / std::size_t(w);
                    // The counters prove that the windows took different paths. Without them the
                    // comparison would also pass if both had used the renderer.
                    EXPECT_GT(cpu.gfx.cpu_ramps(), 0u);
                    EXPECT_EQ(renderer.gfx.cpu_ramps(), 0u);
                    // The stripes' quads too.
                    const bool striped = view_striped(themes, theme);
                    // Quads must be counted exactly when the theme has stripes, so a striped theme
                    // that quietly went back to the renderer fails here.
                    EXPECT_EQ(cpu.gfx.cpu_quads() > 0, striped);
                    EXPECT_EQ(renderer.gfx.cpu_quads(), 0u);
                }
}

}  // namespace
