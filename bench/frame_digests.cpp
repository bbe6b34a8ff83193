// Digests of whole window images drawn by the frame composition on a software
// renderer: the menus with their pages, play with each border and the CRT
// chain, pause, arrange mode and the overlays, in four themes and four window
// sizes, a few animated frames each. A change meant to keep the look is proved
// by the same output before and after:
//   frame_digests [--png DIR] [FILTER] > digests.txt
// FILTER keeps the scenes whose name holds it; --png writes each frame.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/process.h"
#include "host/spawn.h"
#include "host/testing.h"
#include "frontend/files.h"
#include "media_scene.h"

namespace {

using bench_scene::menu_page;
using bench_scene::Scene;
using bench_scene::show_menu;
using bench_scene::show_pages;

// Each case pairs a window size and pixel format with a function that dresses a fresh scene, and
// main draws it for a few frames and prints one hash line per frame. The case list is built first,
// and its functions run only later, just before their own frames, so what they capture must be
// held by value. Repeatable output rests on a clock advanced by a fixed step, a picture changed by
// a fixed pattern and figures typed in as constants, so nothing measured on the machine may enter
// a scene.
constexpr int frames_per_scene = 4;

// A page with every kind of row, selected on a slider.
std::unique_ptr<lv::Page> settings_page() {
    auto p = std::make_unique<lv::Page>();
    p->title = "DISPLAY";
    p->subtitle = "Picture, window and CRT simulation";
    // The row callbacks refer to these three values without capturing them. Being static, they
    // outlive the function and are shared by every settings page built in the run, so a row that
    // changed one would change the later cases too.
    static bool on = true;
    static double value = 0.45;
    static std::string choice = "aperture";
    p->items.push_back(lv::MenuItem::section("PICTURE"));
    p->items.push_back(lv::MenuItem::toggle(
        "Integer Scaling", "Scale by whole multiples only.", [] { return on; }, [](bool v) { on = v; }));
    p->items.push_back(lv::MenuItem::slider(
        "Scanlines", "How dark the lines between the picture's lines are.", 0, 1, 0.05, [] { return value; },
        [](double v) { value = v; }));
    p->items.push_back(lv::MenuItem::choice(
        "Mask", "The phosphor pattern.", {{"none", "None"}, {"aperture", "Aperture Grille"}, {"shadow", "Shadow Mask"}},
        [] { return choice; }, [](const std::string& v) { choice = v; }));
    p->items.push_back(lv::MenuItem::info(
        "Renderer", [] { return std::string("software"); }, "The renderer SDL chose."));
    p->items.push_back(lv::MenuItem::button("Back", "Return to the previous page.", [] {}));
    // The index counts the section heading: 0 is PICTURE, 1 the toggle and 2 the slider.
    p->selected = 2;
    return p;
}

// Every byte of the image; on a window without alpha the unused fourth byte is
// not part of the picture and is left out.
std::uint64_t digest(const SDL_Surface* s) {
    // An xor and a multiply for each byte, in the manner of FNV-1a, with the unsigned product
    // wrapping at 64 bits. The result depends on byte order as well as on byte values, so two
    // swapped pixels of different colours normally give another digest.
    std::uint64_t h = 1469598103934665603ull;
    const bool alpha = s->format->Amask != 0;
    for (int y = 0; y < s->h; ++y) {
        // Rows are found by the pitch, which may be larger than w * 4. The inner loop stops at w *
        // 4, so padding bytes at the end of a row never reach the digest. Both loops take four
        // bytes a pixel for granted.
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch);
        for (int x = 0; x < s->w * 4; ++x)
            if (alpha || x % 4 != 3) h = (h ^ row[x]) * 1099511628211ull;
    }
    return h;
}

// One line of work for main: the name is what the filter searches and what is printed, and `set`
// is called once on a newly made scene, before its first frame.
struct Case {
    std::string name;
    int w, h;
    std::function<void(Scene&, lv::PageStack&, lv::FramePage&)> set;
    std::uint32_t format = SDL_PIXELFORMAT_ARGB8888;
};

// Adds the same scene four times, once per window size, with the size put into the name:
// "azure/menu" becomes "azure/menu@984x708", "azure/menu@1280x800" and so on. The sizes include a
// narrow, tall window to exercise the layout in portrait.
void add_sizes(std::vector<Case>& out, const std::string& name,
               const std::function<void(Scene&, lv::PageStack&, lv::FramePage&)>& set,
               std::uint32_t format = SDL_PIXELFORMAT_ARGB8888) {
    // Only the first element spells out std::pair; the others take their type from it.
    for (auto [w, h] : {std::pair{984, 708}, {1280, 800}, {640, 480}, {500, 900}})
        out.push_back({name + "@" + std::to_string(w) + "x" + std::to_string(h), w, h, set, format});
}

std::vector<Case> cases(const std::string& wallpaper) {
    std::vector<Case> out;
    for (const char* theme : {"arcade_gold", "crimson", "azure", "ember"}) {
        const std::string t = theme;
        // The theme name is captured as a copy because the loop's string is gone by the time main
        // calls the setter.
        auto themed = [t](Scene& s) { s.view.theme = lv::effective_theme(s.themes, t, "theme"); };
        add_sizes(out, t + "/menu", [themed](Scene& s, lv::PageStack& st, lv::FramePage& fp) {
            themed(s);
            show_menu(s, st, fp, lv::FrontendMode::main_menu);
        });
        add_sizes(out, t + "/no-content", [themed](Scene& s, lv::PageStack& st, lv::FramePage& fp) {
            themed(s);
            show_menu(s, st, fp, lv::FrontendMode::no_content);
            // Set after show_menu, so this value is the one that is drawn whatever show_menu
            // leaves in the view.
            s.view.loaded = false;
        });
        add_sizes(out, t + "/settings", [themed](Scene& s, lv::PageStack& st, lv::FramePage& fp) {
            themed(s);
            // The settings page lies on top of the menu page here, a stack of two; the wide case
            // below shows the same page as the only one.
            st.push(menu_page());
            st.push(settings_page());
            show_pages(s, st, fp, lv::FrontendMode::main_menu);
        });
        add_sizes(out, t + "/wide", [themed](Scene& s, lv::PageStack& st, lv::FramePage& fp) {
            themed(s);
            auto p = settings_page();
            p->wide = true;
            st.push(std::move(p));
            show_pages(s, st, fp, lv::FrontendMode::main_menu);
        });
        add_sizes(out, t + "/paused", [themed](Scene& s, lv::PageStack& st, lv::FramePage& fp) {
            themed(s);
            show_menu(s, st, fp, lv::FrontendMode::paused);
        });
        for (const char* border : {"theme", "black", "image"}) {
            const std::string b = border;
            add_sizes(out, t + "/play-" + b, [themed, b, wallpaper](Scene& s, lv::PageStack&, lv::FramePage&) {
                themed(s);
                s.view.mode = lv::FrontendMode::playing;
                s.display.border = b;
                // The path is given for all three borders, so the cases differ in the border
                // setting alone.
                s.display.wallpaper = wallpaper;
            });
        }
    }
    auto play = [](Scene& s) { s.view.mode = lv::FrontendMode::playing; };
    add_sizes(out, "play-linear-stretch", [play](Scene& s, lv::PageStack&, lv::FramePage&) {
        play(s);
        s.display.filter = "linear";
        s.display.integer_scaling = false;
        s.display.aspect_mode = "stretch";
    });
    add_sizes(out, "play-crt-flat", [play](Scene& s, lv::PageStack&, lv::FramePage&) {
        play(s);
        s.display.crt = true;
        s.display.mask = "aperture";
        s.display.glow = 0.3;
    });
    add_sizes(out, "play-crt-curved", [play](Scene& s, lv::PageStack&, lv::FramePage&) {
        play(s);
        s.display.crt = true;
        s.display.mask = "shadow";
        s.display.curvature = 0.15;
        s.display.scanlines = 0.7;
    });
    // Where the picture leaves the backdrop showing: the CRT chain flat and
    // curved over each backdrop and border, the picture's other shapes and a
    // wallpaper that is missing or drawn without its layer.
    for (const char* theme : {"arcade_gold", "crimson", "azure"})
        for (const char* border : {"theme", "black", "image"})
            for (const bool curved : {false, true}) {
                const std::string t = theme, b = border;
                // Of the 18 combinations this keeps 10: six for arcade_gold and two each, flat and
                // curved, for crimson and azure.
                if (t != "arcade_gold" && b != "theme") continue;  // only the themed border differs by theme
                add_sizes(out, t + "/play-" + b + (curved ? "-crt-curved" : "-crt-flat"),
                          [t, b, curved, wallpaper](Scene& s, lv::PageStack&, lv::FramePage&) {
                              s.view.theme = lv::effective_theme(s.themes, t, "theme");
                              s.view.mode = lv::FrontendMode::playing;
                              s.display.border = b;
                              s.display.wallpaper = wallpaper;
                              s.display.crt = true;
                              s.display.glow = 0.2;
                              s.display.curvature = curved ? 0.3 : 0.0;
                          });
            }
    add_sizes(out, "play-square-zoom", [play](Scene& s, lv::PageStack&, lv::FramePage&) {
        play(s);
        s.view.theme = lv::effective_theme(s.themes, "crimson", "theme");
        s.display.aspect_mode = "square";
        s.display.integer_scaling = false;
        s.display.zoom = 0.85;
    });
    add_sizes(out, "play-tate-sharp", [play](Scene& s, lv::PageStack&, lv::FramePage&) {
        play(s);
        s.view.theme = lv::effective_theme(s.themes, "azure", "theme");
        s.display.orientation = "tate";
        s.display.filter = "sharp";
        s.display.integer_scaling = false;
    });
    add_sizes(out, "play-stretch-crt", [play](Scene& s, lv::PageStack&, lv::FramePage&) {
        play(s);
        s.view.theme = lv::effective_theme(s.themes, "crimson", "theme");
        s.display.aspect_mode = "stretch";
        s.display.crt = true;
    });
    add_sizes(out, "play-image-missing", [play](Scene& s, lv::PageStack&, lv::FramePage&) {
        play(s);
        s.display.border = "image";
        s.display.wallpaper = "/nonexistent/wallpaper.png";
    });
    add_sizes(out, "play-image-unlayered", [play, wallpaper](Scene& s, lv::PageStack&, lv::FramePage&) {
        play(s);
        s.gfx.layers = false;
        s.display.border = "image";
        s.display.wallpaper = wallpaper;
    });
    add_sizes(out, "menu-crt-curved", [](Scene& s, lv::PageStack& st, lv::FramePage& fp) {
        s.display.crt = true;
        s.display.curvature = 0.15;
        show_menu(s, st, fp, lv::FrontendMode::main_menu);
    });
    add_sizes(out, "play-gadgets", [play](Scene& s, lv::PageStack&, lv::FramePage&) {
        play(s);
        // The view keeps a pointer to the gadgets, and the frames are drawn after this setter has
        // returned, so they must outlive it. As the same object serves all four sizes, it is reset
        // on each call.
        static lv::Gadgets g;
        g.reset(lv::GameFeatures{}, nlohmann::json::object());
        for (lv::Gadget& x : g.list) x.on = true;
        s.view.gadgets_feature = true;
        s.view.gadgets = &g;
        // Constants in place of measured figures: real ones would give the panels other digits,
        // and so other digests, on every run.
        s.view.gadget_context.fps = 58.9;
        s.view.gadget_context.emu_ms = 1.25;
        s.view.gadget_context.play_time = 754;
    });
    for (const bool held : {false, true})
        add_sizes(out, held ? "play-input-held" : "play-input-idle",
                  [held](Scene& s, lv::PageStack&, lv::FramePage&) { bench_scene::play_with_input_display(s, held); });
    add_sizes(out, "arrange", [play](Scene& s, lv::PageStack&, lv::FramePage&) {
        play(s);
        static lv::Gadgets g;
        g.reset(lv::GameFeatures{}, nlohmann::json::object());
        g.list[0].on = true;
        // Replaces the playing mode that play() set just before.
        s.view.mode = lv::FrontendMode::arrange_gadgets;
        s.view.gadgets_feature = true;
        s.view.gadgets = &g;
    });
    add_sizes(out, "play-badge", [play](Scene& s, lv::PageStack&, lv::FramePage&) {
        play(s);
        s.view.fast_forward_held = true;
    });
    add_sizes(out, "menu-overlays", [](Scene& s, lv::PageStack& st, lv::FramePage& fp) {
        show_menu(s, st, fp, lv::FrontendMode::main_menu);
        lv::add_toast(s.toasts, "Preset applied", false, 0);
        lv::add_toast(s.toasts, "Screenshot not saved: No space left on device", true, 0);
        lv::confirm_dialog(
            s.dialog, "Quit", "Leave Zephra Kalvex?", [] {}, "Quit");
    });
    // On the window's own format (XRGB8888, as X11 gives at depth 24), where
    // every copy of an ARGB texture converts: each backdrop in the menus, in
    // pause and around the picture, and past the size a ramp texture may take.
    for (const char* theme : {"arcade_gold", "crimson", "azure", "ember"}) {
        const std::string t = theme;
        auto themed = [t](Scene& s) { s.view.theme = lv::effective_theme(s.themes, t, "theme"); };
        const std::uint32_t xrgb = SDL_PIXELFORMAT_RGB888;
        // Returns a setter for the given mode. The setter holds its own copies of the theme
        // function and the mode, since it runs long after this loop has ended.
        auto menus = [themed](std::int32_t mode) {
            return [themed, mode](Scene& s, lv::PageStack& st, lv::FramePage& fp) {
                themed(s);
                show_menu(s, st, fp, mode);
            };
        };
        auto playing = [themed](Scene& s, lv::PageStack&, lv::FramePage&) {
            themed(s);
            s.view.mode = lv::FrontendMode::playing;
        };
        add_sizes(out, t + "/xrgb/menu", menus(lv::FrontendMode::main_menu), xrgb);
        add_sizes(out, t + "/xrgb/paused", menus(lv::FrontendMode::paused), xrgb);
        add_sizes(out, t + "/xrgb/play", playing, xrgb);
        // The cast gives both list elements one type. These cases skip add_sizes because they need
        // a single size, so the size is written into the name by hand; ARGB gets no mark, as in
        // "azure/large-menu@2560x1440" beside "azure/xrgb/large-menu@2560x1440".
        for (const std::uint32_t format : {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), xrgb}) {
            const std::string f = format == xrgb ? "/xrgb" : "";
            out.push_back({t + f + "/large-menu@2560x1440", 2560, 1440, menus(lv::FrontendMode::main_menu), format});
            out.push_back({t + f + "/large-play@2560x1440", 2560, 1440, playing, format});
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before SDL_Init, which picks the video driver. A driver already named in the
    // environment is kept.
    if (std::string chosen; !zkhost::get_env("SDL_VIDEODRIVER", chosen)) zkhost::set_env("SDL_VIDEODRIVER", "dummy");
    std::string png_dir, filter;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--png" && i + 1 < argc)
            png_dir = argv[++i];
        else
            filter = a;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 2;
    }
    // A still wallpaper for the "image" border.
    const std::string folder = zkhost::test::make_temp_folder("zk-frame-digests-");
    if (folder.empty()) return 2;
    const std::string wallpaper = folder + "/wallpaper.png";
    {
        std::vector<std::uint32_t> img(400 * 300);
        // A diagonal ramp of 3 per column and 5 per row: pixel 401 is column 1, row 1 and gets 8.
        // The largest value is 399 * 3 + 299 * 5 = 2692, so the sum runs past the low byte into
        // the next one and gives bands of colour.
        for (int i = 0; i < 400 * 300; ++i) img[std::size_t(i)] = std::uint32_t(i % 400 * 3 + i / 400 * 5) & 0xFFFFFF;
        lv::write_png_rgb(wallpaper, img.data(), 400, 300, 400);
    }
    for (const Case& c : cases(wallpaper)) {
        // Tested before the scene is built, so a case left out costs no window or drawing.
        if (!filter.empty() && c.name.find(filter) == std::string::npos) continue;
        // A new scene for each case keeps one case's settings out of the next, and lets a filtered
        // run print the same digests as a full one.
        Scene scene(c.w, c.h, c.format);
        lv::PageStack stack;
        lv::FramePage page;
        c.set(scene, stack, page);
        stack.anim = 1;  // the pages as they stand once slid in
        for (int n = 0; n < frames_per_scene; ++n) {
            // The picture moves on, and the clock by a little more than a frame.
            for (std::size_t i = std::size_t(n); i < scene.picture.size(); i += 97) scene.picture[i] ^= 0x00FFFFFFu;
            // Comes after the pixels change, so this frame shows them. Frame 0 inverts pixels 0,
            // 97, 194 and so on, frame 1 pixels 1, 98, 195, so no frame undoes an earlier one.
            scene.upload();
            scene.view.ui_time += 0.37;
            lv::advance_frame(scene.gfx, scene.view, scene.toasts);
            lv::draw_frame(scene.gfx, scene.view);
            // SDL may hold drawing commands back in a batch; without the flush the digest could
            // read a surface that is not yet fully drawn.
            SDL_RenderFlush(scene.renderer);
            std::printf("%-36s %d %016llx\n", c.name.c_str(), n, (unsigned long long)digest(scene.surface));
            if (!png_dir.empty()) {
                std::string name = c.name + "-" + std::to_string(n) + ".png";
                // The slashes in a case name would be read as folders:
                // "azure/xrgb/menu@640x480-0.png" is written as "azure_xrgb_menu@640x480-0.png".
                for (char& ch : name)
                    if (ch == '/') ch = '_';
                // The last argument is the row stride in pixels, hence the pitch in bytes divided
                // by 4.
                lv::write_png_rgb(png_dir + "/" + name, static_cast<const std::uint32_t*>(scene.surface->pixels), c.w,
                                  c.h, scene.surface->pitch / 4);
            }
        }
    }
    std::string why;
    // The outcome is ignored on purpose: the digests are already printed, and a leftover folder
    // does not change them.
    zkhost::test::remove_tree(folder, why);
    // Every scene was destroyed at the end of its loop pass, so no renderer or surface of theirs
    // is left when SDL shuts down.
    SDL_Quit();
    return 0;
}
