// Start-up and shut-down of lv::Frontend, the two entries into the
// frontend, the command line, edition matching and the window size.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontend/application.h"
#include "frontend/files.h"
#include "host/files.h"
#include "host/hash.h"

namespace lv {

namespace {

// Beside the settings: what the last quit could not write, said at the next start.
constexpr char unsaved_note_name[] = "unsaved.txt";
constexpr std::size_t unsaved_note_max = 64 * 1024;
constexpr char lock_name[] = "running.lock";
// Knocked on by a later start that cannot write the lock file (one that a
// start as root left): the holder watches both.
constexpr char knock_name[] = "running.knock";

// The temporary folder is shared by every data folder of the user (another
// HOME, another XDG_DATA_HOME): there a note goes under a name of its data
// folder's, so that only that folder's next start takes it, by whatever
// spelling (a link, "//", "/./") it is reached.
std::string unsaved_note(const std::string& folder, const std::string& data_dir, const std::string& temporary) {
    if (folder != temporary || folder == data_dir) return path_join(folder, unsaved_note_name);
    const std::string place = zkhost::resolved_path(data_dir);
    return path_join(folder, format("unsaved-%016llx.txt", static_cast<unsigned long long>(zkhost::fnv1a_bytes(
                                                               zkhost::FNV64_BASIS, place.data(), place.size()))));
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A path as its owner reads it, "~" standing for the home folder: a toast has room for few words.
std::string from_home(const std::string& path) {
    std::string home = home_dir();
    while (home.size() > 1 && (home.back() == '/' || home.back() == '\\')) home.pop_back();
    if (home.size() < 2 || path.compare(0, home.size(), home) != 0) return path;
    if (path.size() == home.size()) return "~";
    return path[home.size()] == '/' || path[home.size()] == '\\' ? "~" + path.substr(home.size()) : path;
}

std::int64_t size_at(const std::string& path) { return std::max<std::int64_t>(zkhost::size_at(path), 0); }

// A later instance adds a byte to the lock file or, where it cannot write
// that, to the knock file beside it; the holder sees one of them grow.
void knock(const std::string& data_dir) {
    const char mark = '+';
    const std::string lock = path_join(data_dir, lock_name), knocks = path_join(data_dir, knock_name);
    if (zkhost::append_to_file(lock, &mark, 1)) return;
    if (errno != EACCES && errno != EPERM) {
        if (errno != ENOENT && errno != ELOOP && errno != ENODEV)
            SDL_Log("%s: %s", lock.c_str(), zkhost::error_text(errno).c_str());
        return;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (zkhost::append_to_file(knocks, &mark, 1)) return;
        if (errno != ENOENT) break;
        if (zkhost::create_new_file(knocks, &mark, 1)) return;
        if (errno != EEXIST) break;  // else another start made it first: added to
    }
    SDL_Log("%s: %s", knocks.c_str(), zkhost::error_text(errno).c_str());
}

std::string sentences(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : " ") + sentence(l);
    return out;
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

namespace {

// Start-up's steps in their order, with what one step finds out for a later one.
class StartUp {
public:
    StartUp(Frontend& fe, int argc, char** argv) : fe(fe), cl(parse_command_line(argc, argv)) {}

    bool init_sdl() {
        SDL_SetHint("SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "0");
        SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "0");
        // Closing the window is a quit that can ask first; SDL_QUIT is then left to signals.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER) != 0) {
            report_error(fe.title, SDL_GetError());
            return false;
        }
        return true;
    }

    // The data folder with its settings and lock, and the themes.
    void open_data() {
        fe.multi_edition = fe.editions.size() > 1;
        fe.data_dir = lv::data_dir(fe.game_id, &data_fallback, &data_temporary);
        fe.settings.load(path_join(fe.data_dir, "settings.json"));
        const std::string lock = path_join(fe.data_dir, lock_name);
        // Taken before the lock, so that no later start's byte is counted as already seen.
        fe.lock_size_seen = size_at(lock) + size_at(path_join(fe.data_dir, knock_name));
        errno = 0;
        fe.instance_lock = zkhost::lock_file(lock, shared);
        const int lock_error = errno ? errno : EIO;
        const bool lock_link = zkhost::is_link(lock);
        if (fe.instance_lock < 0 && !shared)
            lock_problem = lock_error == ENODEV ? "not a regular file"
                           : lock_link          ? "it is a link"
                                                : zkhost::error_text(lock_error);
        if (shared) knock(fe.data_dir);
        fe.lock_size_taken = fe.lock_size_seen;
        // What writes cut short by a crash or a kill left; never another running instance's.
        if (fe.alone())
            zkhost::remove_stale_temporaries(
                fe.data_dir,
                [](const std::string& name) { return name == "settings.json" || name == unsaved_note_name; }, true);
        load_themes(fe.themes, path_join(base_dir(), "themes"));
        fe.content_status.assign(fe.editions.size(), ContentStatus{});
    }

    // The edition last played, or the one the command line names.
    bool activate_edition() {
        int start = 0;
        const std::string last = fe.settings.get_string("editions.last", "");
        for (std::size_t i = 0; i < fe.editions.size(); ++i)
            if (!last.empty() && fe.editions[i].id == last) start = int(i);
        if (!cl.edition.empty()) {
            const int m = match_edition(fe.editions, cl.edition);
            if (m >= 0)
                start = m;
            else
                SDL_Log("unknown edition '%s' - using %s", cl.edition.c_str(),
                        fe.editions[std::size_t(start)].id.c_str());
        }
        fe.activate_edition(start);
        if (!fe.adapter) {
            report_error(fe.title, "The edition " + fe.editions[std::size_t(start)].id + " has no game adapter.");
            return false;
        }
        return true;
    }

    void choose_fullscreen() {
        const bool handheld = is_steam_deck() || is_gamescope_session();
        if (cl.fullscreen) fe.display.fullscreen = true;
        if (cl.windowed)
            fe.display.fullscreen = false;
        else if (handheld && !json_find(fe.settings.user, "display.fullscreen"))
            fe.display.fullscreen = true;
    }

    bool open_window() {
        SDL_Rect usable{};
        const bool have_bounds = SDL_GetDisplayUsableBounds(0, &usable) == 0;
        int w = 0, h = 0;
        initial_window_size(have_bounds, usable.w, usable.h, w, h);
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (fe.display.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        fe.window = SDL_CreateWindow(fe.title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                                     SDL_WINDOWPOS_CENTERED_DISPLAY(0), w, h, flags);
        if (!fe.window) {
            report_error(fe.title, SDL_GetError());
            return false;
        }
        return true;
    }

    bool open_renderer() {
        // When only the software renderer works, SDL would otherwise show its
        // window surface through a GL texture: without a GPU that is a second
        // software renderer per frame. The window system's own framebuffer is
        // cheaper. An environment setting still wins.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const Uint32 first = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE |
                             (fe.display.vsync ? Uint32(SDL_RENDERER_PRESENTVSYNC) : 0u);
        for (Uint32 f : {first, Uint32(SDL_RENDERER_TARGETTEXTURE), Uint32(0)}) {
            fe.renderer = SDL_CreateRenderer(fe.window, -1, f);
            if (fe.renderer) break;
        }
        if (!fe.renderer) {
            report_error(fe.title, SDL_GetError());
            return false;
        }
        // Only now: for a GL renderer SDL makes the window anew, and the new
        // one has none of the least size set on the first.
        SDL_SetWindowMinimumSize(fe.window, Gfx::least_width, Gfx::least_height);
        SDL_RendererInfo info{};
        fe.render_targets = SDL_GetRendererInfo(fe.renderer, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE);
        if (!fe.render_targets) {
            fe.features.crt_shader = false;
            fe.fit_settings();
        }
        return true;
    }

    void open_media() {
        // One CPU side of the renderer for everything that draws through it.
        const std::shared_ptr<soft::Target> target = cpu_target(fe.renderer);
        fe.gfx.init(target);
        fe.video.set_target(target);
        fe.audio.open(fe.game_info.sample_rate);  // no sound is not fatal
    }

    void open_first_page() {
        if (fe.ensure_content(cl.content_path)) {
            fe.show_main_menu();
        } else {
            fe.mode = FrontendMode::no_content;
            fe.pages.push(fe.page_nocontent());
        }
        // The search passes over a path that is not there; the user asked for it, so it is said.
        if (const std::string& asked = cl.content_path;
            !asked.empty() && !is_directory(asked) && !is_regular_file(asked)) {
            std::string text = "The ROM set given on the command line, " + from_home(asked) + ", does not exist";
            // Where the one used lies, so that the user can tell which copy plays.
            text += fe.loaded ? "; " + path_filename(fe.content_path) + " in " +
                                    from_home(path_parent(fe.content_path)) + " is used instead."
                              : ".";
            SDL_Log("%s", text.c_str());
            fe.toast(text, true);
        }
    }

    // What start-up found that the user should know: a settings file not read,
    // another data folder, the lock, what the last quit could not write.
    void tell_findings() {
        // What start-up itself chose (the window mode, a renderer's limits) is no change of the user's:
        // the next save stores it only where no other instance has changed the file since.
        fe.settings.hold(fe.held_settings());
        if (!fe.settings.load_problem.empty()) {
            const std::string name = path_filename(fe.settings.path);
            const std::string kept = !fe.settings.kept_as.empty()   ? "kept as " + path_filename(fe.settings.kept_as)
                                     : fe.settings.kept_why.empty() ? "not written over"
                                                                    : "not written over (" + fe.settings.kept_why + ")";
            fe.toast(name + " could not be read (" + fe.settings.load_problem + "): " + kept +
                         "; built-in settings are used",
                     true);
        }
        if (data_fallback)
            fe.toast("The usual data folder cannot be used: settings and saves go to " + fe.data_dir +
                     (data_temporary ? ", and will not survive a restart" : ""));
        if (!lock_problem.empty())
            fe.toast(std::string(lock_name) + " could not be taken (" + lock_problem +
                         "): another instance on this folder would go unnoticed",
                     true);
        if (shared) fe.toast("Another " + fe.title + " is running: settings and saves are shared");
        // The note of the last quit, in the data folder or, where that could
        // not take it, in the temporary one.
        std::string unsaved_text;
        const std::string temporary = temporary_dir(fe.game_id, false);
        for (const std::string& folder : {fe.data_dir, temporary == fe.data_dir ? std::string() : temporary}) {
            const std::string note = unsaved_note(folder, fe.data_dir, temporary);
            std::vector<std::uint8_t> unsaved;
            if (folder.empty() || !zkhost::read_regular_file(note, unsaved, unsaved_note_max)) continue;
            unsaved_text += (unsaved_text.empty() ? "" : " ") + std::string(unsaved.begin(), unsaved.end());
            zkhost::remove_file(note);
        }
        if (!unsaved_text.empty()) fe.show_message("Not saved when last closed", unsaved_text);
    }

private:
    Frontend& fe;
    const CommandLine cl;
    bool data_fallback = false;
    bool data_temporary = false;  // the fallback is a temporary folder
    bool shared = false;          // another instance holds the data folder's lock
    std::string lock_problem;
};

}  // namespace

int Frontend::init(int argc, char** argv) {
    StartUp start(*this, argc, argv);
    if (!start.init_sdl()) return 1;
    start.open_data();
    if (!start.activate_edition()) return 1;
    start.choose_fullscreen();
    if (!start.open_window() || !start.open_renderer()) return 1;
    start.open_media();
    start.open_first_page();
    start.tell_findings();
    frame_stats.start = SDL_GetPerformanceCounter();
    return 0;
}

void Frontend::shutdown() {
    if (!quit_written) {
        save_persistent();
        save_settings();
    }
    if (!settings.save_error.empty() && settings.dirty())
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

std::vector<std::string> Frontend::write_for_quit() {
    std::vector<std::string> failed;
    const auto check = [&](auto&& write) {
        last_failure.clear();
        write();
        if (!last_failure.empty()) failed.push_back(last_failure);
    };
    if (loaded && autosave && features.save_states && in_session()) check([this] { save_state(autosave_slot); });
    check([this] { save_persistent(); });
    check([this] { save_settings(); });
    quit_written = true;
    return failed;
}

void Frontend::request_quit() {
    const std::vector<std::string> failed = write_for_quit();
    if (failed.empty()) {
        running = false;
        return;
    }
    if (mode == FrontendMode::playing) open_pause_menu();
    show_dialog("Not saved", sentences(failed) + " Quitting now loses it.", {"Quit anyway", "Back"}, 1,
                [this](int choice) {
                    if (choice == 0) running = false;
                });
}

void Frontend::quit_now() {
    const std::vector<std::string> failed = write_for_quit();
    running = false;
    if (failed.empty()) return;
    const std::string text = sentences(failed);
    // The note is the program's own: a link at its name is replaced, never
    // followed. A data folder that is full or read-only cannot take it;
    // the temporary folder, when it can, keeps it until the next start.
    const std::string temporary = temporary_dir(game_id, true);
    for (const std::string& folder : {data_dir, temporary})
        if (!folder.empty() && zkhost::replace_file(unsaved_note(folder, data_dir, temporary), text.data(), text.size(),
                                                    {}, zkhost::AtLink::replace))
            return;
    SDL_Log("not saved at quit, and no note of it kept: %s", text.c_str());
}

std::int64_t Frontend::knock_count() const {
    return std::max<std::int64_t>(zkhost::file_size(instance_lock), 0) + size_at(path_join(data_dir, knock_name));
}

bool Frontend::alone() const {
    return instance_lock >= 0 && zkhost::file_size(instance_lock) >= 0 && knock_count() <= lock_size_taken;
}

void Frontend::notice_other_instances() {
    if (instance_lock < 0) return;
    const std::int64_t knocks = knock_count();
    if (knocks <= lock_size_seen) return;
    lock_size_seen = knocks;
    toast("Another " + title + " has started: settings and saves are shared");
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
