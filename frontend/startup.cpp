// Start-up and shut-down of lv::Frontend, the two entries into the
// frontend, the command line, edition matching and the window size.
#include <cctype>
#include <cstdio>

#include "frontend/application.h"
#include "frontend/files.h"
#include "host/files.h"

namespace lv {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void report_error(const std::string& title, const std::string& text) {
    // A dummy video driver or a session without a desktop shows no box.
    SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "%s: %s", title.c_str(), text.c_str());
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine c;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        const std::string a = argv[i];
        if (a == "--fullscreen") {
            c.fullscreen = true;
        } else if (a == "--windowed") {
            c.windowed = true;
        } else if (a == "--edition") {
            if (i + 1 < argc && argv[i + 1]) c.edition = argv[++i];
        } else if (a.rfind("--edition=", 0) == 0) {
            c.edition = a.substr(10);
        } else if (!a.empty() && a[0] != '-') {
            c.content_path = a;
        }
    }
    return c;
}

int match_edition(const std::vector<Edition>& editions, const std::string& name) {
    const std::string n = lower(name);
    for (std::size_t i = 0; i < editions.size(); ++i) {
        const std::string id = lower(editions[i].id);
        if (id == n || lower(editions[i].short_name).rfind(n, 0) == 0 || id.find(n) != std::string::npos) return int(i);
    }
    return -1;
}

void initial_window_size(bool have_bounds, int usable_w, int usable_h, int& w, int& h) {
    w = have_bounds ? std::min(usable_w - 40, 1280) : 1280;
    h = have_bounds ? std::min(usable_h - 60, 800) : 800;
}

Frontend::Frontend() {
    theme.backdrop = backdrop_grid;
    theme.background = theme.background2 = theme.panel = theme.panel_edge = theme.accent = theme.accent2 =
        theme.accent3 = theme.text = theme.text_dim = theme.highlight_text = 0xFFFFFFFFu;
    game_features.can_pause = game_features.can_reset = true;
    game_features.fast_forward = true;
}

// The adapter goes last, through its virtual destructor; SDL objects are
// shutdown's.
Frontend::~Frontend() {
    zkhost::unlock_file(instance_lock);
    pages.pages.clear();
    dialog = Dialog{};
}

int Frontend::init(int argc, char** argv) {
    SDL_SetHint("SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "0");
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER) != 0) {
        report_error(title, SDL_GetError());
        return 1;
    }
    multi_edition = editions.size() > 1;
    data_dir = lv::data_dir(game_id);
    settings.load(path_join(data_dir, "settings.json"));
    bool shared = false;
    instance_lock = zkhost::lock_file(path_join(data_dir, "running.lock"), shared);
    load_themes(themes, path_join(base_dir(), "themes"));
    content_status.assign(editions.size(), ContentStatus{});
    const bool handheld = is_steam_deck() || is_gamescope_session();

    const CommandLine cl = parse_command_line(argc, argv);
    int start = 0;
    const std::string last = settings.get_string("editions.last", "");
    for (std::size_t i = 0; i < editions.size(); ++i)
        if (!last.empty() && editions[i].id == last) start = int(i);
    if (!cl.edition.empty()) {
        const int m = match_edition(editions, cl.edition);
        if (m >= 0)
            start = m;
        else
            SDL_Log("unknown edition '%s' - using %s", cl.edition.c_str(), editions[std::size_t(start)].id.c_str());
    }
    activate_edition(start);
    if (!adapter) {
        report_error(title, "The edition " + editions[std::size_t(start)].id + " has no game adapter.");
        return 1;
    }

    fullscreen_from_command_line = cl.fullscreen || cl.windowed;
    if (cl.fullscreen) display.fullscreen = true;
    if (cl.windowed)
        display.fullscreen = false;
    else if (handheld && !json_find(settings.user, "display.fullscreen"))
        display.fullscreen = true;

    SDL_Rect usable{};
    const bool have_bounds = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    int w = 0, h = 0;
    initial_window_size(have_bounds, usable.w, usable.h, w, h);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (display.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0), w, h,
                              flags);
    if (!window) {
        report_error(title, SDL_GetError());
        return 1;
    }
    SDL_SetWindowMinimumSize(window, Gfx::least_width, Gfx::least_height);

    // When only the software renderer works, SDL would otherwise show its
    // window surface through a GL texture: without a GPU that is a second
    // software renderer per frame. The window system's own framebuffer is
    // cheaper. An environment setting still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const Uint32 first = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE |
                         (display.vsync ? Uint32(SDL_RENDERER_PRESENTVSYNC) : 0u);
    for (Uint32 f : {first, Uint32(SDL_RENDERER_TARGETTEXTURE), Uint32(0)}) {
        renderer = SDL_CreateRenderer(window, -1, f);
        if (renderer) break;
    }
    if (!renderer) {
        report_error(title, SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    render_targets = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE);
    if (!render_targets) {
        features.crt_shader = false;
        display.crt = false;
        if (display.filter == filter_sharp) display.filter = filter_nearest;
    }

    gfx.init(renderer);
    video.set_renderer(renderer);
    audio.open(game_info.sample_rate);  // no sound is not fatal

    if (ensure_content(cl.content_path)) {
        show_main_menu();
    } else {
        mode = FrontendMode::no_content;
        pages.push(page_nocontent());
    }
    // What start-up itself chose (a handheld's fullscreen, a renderer's limits) is not the user's change.
    settings_held = held_settings();
    if (!settings.load_problem.empty()) {
        const std::string name = path_filename(settings.path);
        toast(name + " could not be read (" + settings.load_problem + "): kept as " + name +
                  ".bad; built-in settings are used",
              true);
    }
    if (shared) toast("Another " + title + " is running: settings and saves are shared");
    frame_stats.start = SDL_GetPerformanceCounter();
    return 0;
}

void Frontend::shutdown() {
    save_persistent();
    save_settings();
    if (!settings.save_error.empty() && settings.dirty)
        SDL_Log("settings not saved at shut-down: %s", settings.save_error.c_str());
    saves.release_thumbnails();
    audio.close();
    input.close_pads();
    video.set_renderer(nullptr);
    gfx.release();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
}

void Frontend::apply_window_mode() {
    if (window) SDL_SetWindowFullscreen(window, display.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (renderer) SDL_RenderSetVSync(renderer, display.vsync ? 1 : 0);
    video.gamma_lut_valid = false;
}

int run_frontend(const FrontendOptions& options, int argc, char** argv) {
    if (options.editions.empty()) return 1;
    auto fe = std::make_unique<Frontend>();
    fe->editions = options.editions;
    fe->game_id = options.game_id;
    fe->title = options.title;
    fe->options.version = options.version;
    const int rc = fe->init(argc, argv);
    if (rc == 0) {
        fe->run();
        fe->shutdown();
    }
    fe.reset();
    return rc;
}

FrontendOptions single_adapter_options(std::unique_ptr<GameAdapter> adapter, const GameOptions& options) {
    FrontendOptions o;
    if (!adapter) return o;
    const GameInfo info = adapter->game_info();
    o.game_id = info.id;
    o.title = info.title;
    o.version = options.version;
    Edition e;
    e.id = info.id;
    e.short_name = e.title = info.title;
    e.profile = options.profile;
    // Later calls (checks and scans) get no adapter; every caller copes.
    auto held = std::make_shared<std::unique_ptr<GameAdapter>>(std::move(adapter));
    e.factory = [held]() -> std::unique_ptr<GameAdapter> { return std::move(*held); };
    o.editions.push_back(std::move(e));
    return o;
}

int run_frontend(std::unique_ptr<GameAdapter> adapter, const GameOptions& options, int argc, char** argv) {
    return run_frontend(single_adapter_options(std::move(adapter), options), argc, argv);
}

}  // namespace lv
