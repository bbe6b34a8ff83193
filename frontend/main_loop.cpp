// The main loop of lv::Frontend: events, frame pacing, game frames, hotkeys,
// screenshots, the periodic EEPROM write, drawing and the autotest step.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "frontend/application.h"
#include "frontend/autotest.h"
#include "frontend/files.h"
#include "host/clock.h"

namespace lv {

PacingResult pace_steps(double due, double period, double now) {
    PacingResult r{0, due};
    if (now - r.due > restart_after_periods * period) r.due = now;  // lost time is not caught up
    r.first = r.due;
    while (r.steps < max_steps_per_pass && now >= r.due) {
        ++r.steps;
        r.due += period;
    }
    return r;
}

int frames_per_step(bool fast_forward_held, int ff_speed) { return fast_forward_held ? std::clamp(ff_speed, 2, 8) : 1; }

bool presents_in_step_with_display(const SDL_RendererInfo& info) {
    return (info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE);
}

void PresentWatch::pass(double busy_seconds, double refresh_seconds) {
    if (busy_seconds < 0.5 * refresh_seconds)
        early = std::min(early + 1, 8);
    else
        early = std::max(early - 1, 0);
}

double rest_seconds(double due, double now, double period, double freq) {
    if (!(now < due) || freq <= 0) return 0;
    return std::min(due - now, period) / freq;
}

void count_frame(FrameStats& s, std::uint64_t at, double ms) {
    if (s.opened) {
        ++s.frames;
    } else {
        s.opened = true;
        s.start = at;
    }
    s.last = at;
    ++s.timed;
    s.ms += ms;
}

bool read_frame_rate(FrameStats& s, std::uint64_t now, std::uint64_t freq, double& fps, double& emu_ms) {
    if (s.opened && s.frames > 0 && s.last - s.start >= freq) {
        fps = s.frames / (double(s.last - s.start) / double(freq));
        emu_ms = s.ms / s.timed;
        s.start = s.last;  // the latest frame opens the next window
        s.frames = s.timed = 0;
        s.ms = 0;
        return true;
    }
    const std::uint64_t since = s.opened ? s.last : s.start;
    if (now < since || now - since < freq) return false;
    // Paused or arranging, the figures stay those of the last frames run; the
    // window starts again so that the gap is not counted.
    s = FrameStats{};
    s.start = now;
    return false;
}

namespace {

bool renderer_has_vsync(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    return r && SDL_GetRendererInfo(r, &info) == 0 && presents_in_step_with_display(info);
}

constexpr std::uint32_t eeprom_flush_ms = 60000;
constexpr std::uint32_t cursor_hide_ms = 2500;
constexpr std::uint32_t instance_look_ms = 1000;
constexpr char load_failed_title[] = "Could not load";

// The whole window, drawn again and read back before it is presented.
void shoot_window(Frontend& fe, const std::string& path) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(fe.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
    std::vector<std::uint32_t> buf(std::size_t(w) * std::size_t(h), 0);
    fe.shot_pending = true;
    fe.draw_frame();
    fe.shot_pending = false;
    if (SDL_RenderReadPixels(fe.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, buf.data(), w * 4) == 0)
        write_png_rgb(path, buf.data(), w, h, w);
}

AutotestStatus autotest_status(const Frontend& fe) {
    AutotestStatus s;
    s.mode = fe.mode;
    s.edition = fe.editions[std::size_t(fe.active_edition)].id;
    s.loaded = fe.loaded;
    if (!fe.pages.pages.empty()) {
        s.page = fe.pages.pages.back()->title;
        s.selection = fe.pages.pages.back()->selected;
    }
    for (std::size_t i = 0; i < fe.editions.size(); ++i)
        s.editions.emplace_back(fe.editions[i].id, fe.content_status[i].code);
    if (fe.dialog.open) s.dialog = fe.dialog.title;
    return s;
}

// The state `run` keeps from pass to pass, and the steps of one pass.
class MainLoop {
public:
    explicit MainLoop(Frontend& fe)
        : fe(fe),
          freq(double(SDL_GetPerformanceFrequency())),
          rate(fe.game_info.frame_rate > 0 ? fe.game_info.frame_rate : 60.0),
          period(freq / rate),
          prev(SDL_GetPerformanceCounter()),
          due(double(prev)),
          last_flush(SDL_GetTicks()),
          scripted(autotest_begin()),
          hooks{[&fe](const std::string& path) { shoot_window(fe, path); }, [&fe] { fe.quit_now(); },
                [&fe] { return autotest_status(fe); }} {}

    void advance_time() {
        const std::uint64_t now = SDL_GetPerformanceCounter();
        const double dt = double(now - prev) / freq;
        prev = now;
        fe.ui_time += dt;
        fe.pages.animate(dt);
    }

    // Every pending SDL event; true when there was one.
    bool route_events() {
        events.clear();
        bool had_events = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            had_events = true;
            if (route_event(e)) fe.input.translate_event(e, events);
        }
        keep_selections_shown();
        return had_events;
    }

    // A row that hid under the selection (a pad unplugged under its own row)
    // gives the selection to the nearest shown row above it.
    void keep_selections_shown() {
        for (auto& page : fe.pages.pages) {
            const std::size_t s = std::size_t(page->selected);
            if (page->selected >= 0 && s < page->items.size() && !PageStack::is_selectable(page->items[s]))
                PageStack::move_selection(*page, -1);
        }
    }

    // A capture that ended takes this pass's UI events with it: they were the captured input.
    void finish_capture() {
        Binding b;
        if (!fe.input.capturing || !fe.input.poll_capture(b)) return;
        events.clear();
        if (b.kind == BindingKind::none) return;
        fe.commit_binding(std::size_t(fe.capture_action), b);
    }

    void navigate_and_poll_combo() {
        if (fe.mode != FrontendMode::playing) {
            fe.input.pad_navigation(events);
            fe.input.menu_combo_held();  // polled all the same, so a combination held into play does not fire
        } else if (fe.input.menu_combo_held()) {
            fe.open_pause_menu();  // the press that completed it made no UI event
        }
    }

    void deliver_ui_events() {
        for (const UiEvent& ev : events) fe.handle_ui_event(ev);
    }

    void hide_idle_cursor() {
        if (fe.cursor_visible && SDL_GetTicks() - fe.last_mouse_ticks > cursor_hide_ms &&
            (fe.mode == FrontendMode::playing || fe.display.fullscreen)) {
            SDL_ShowCursor(0);
            fe.cursor_visible = false;
        }
    }

    // The steps due by the clock; returns how many ran.
    int run_due_steps() {
        const PacingResult pace = pace_steps(due, period, double(SDL_GetPerformanceCounter()));
        due = pace.due;
        for (int step = 0; step < pace.steps; ++step) {
            fe.step_time = std::uint64_t(pace.first + step * period);
            if (fe.mode == FrontendMode::playing) {
                if (fe.rewinding)
                    rewind_step();
                else
                    play_step();
            } else if (fe.mode == FrontendMode::main_menu) {
                attract_step();
            }
        }
        return pace.steps;
    }

    void update_statistics() {
        read_frame_rate(fe.frame_stats, SDL_GetPerformanceCounter(), SDL_GetPerformanceFrequency(), fe.fps, fe.emu_ms);
    }

    void flush_eeprom() {
        if (SDL_GetTicks() - last_flush <= eeprom_flush_ms) return;
        fe.save_persistent();
        last_flush = SDL_GetTicks();
    }

    void watch_instances() {
        if (SDL_GetTicks() - last_instance_look <= instance_look_ms) return;
        fe.notice_other_instances();
        last_instance_look = SDL_GetTicks();
    }

    // A software renderer presents at once: without real vsync a pass with
    // neither a step nor an event keeps the picture already shown (it is
    // redrawn at the frame rate, which also moves the animations on).
    void present(int steps, bool had_events) {
        watch.claimed = fe.display.vsync && renderer_has_vsync(fe.renderer);
        if (watch.waits() || steps > 0 || had_events) {
            fe.advance_frame();
            fe.draw_frame();
        }
        watch.pass(double(SDL_GetPerformanceCounter() - prev) / freq, refresh_seconds());
    }

    void autotest() {
        if (scripted) autotest_step(hooks);
    }

    // When presenting returned at once, the loop sleeps until the next step is
    // due instead of passing again and again. The sleep is aimed at the due time
    // itself (not rounded to milliseconds), and the last stretch below the
    // timer's grain is counted out, so steps keep their spacing.
    void rest() {
        if (watch.waits()) return;
        for (;;) {
            const double wait = rest_seconds(due, double(SDL_GetPerformanceCounter()), period, freq);
            if (wait <= 0) return;
            if (wait > spin_seconds) zkhost::sleep_seconds(wait - spin_seconds);
        }
    }

private:
    static constexpr double spin_seconds = 0.0001;  // above the kernel timer's usual slack of 50 us

    // The display's refresh period; 60 Hz when SDL does not know it.
    double refresh_seconds() const {
        SDL_DisplayMode m{};
        const int hz = SDL_GetWindowDisplayMode(fe.window, &m) == 0 && m.refresh_rate > 0 ? m.refresh_rate : 60;
        return 1.0 / hz;
    }

    // False when the event is the frontend's alone and the input mapper must not see it.
    bool route_event(SDL_Event& e) {
        const bool playing = fe.mode == FrontendMode::playing;
        switch (e.type) {
        // Closing the window asks; SDL_QUIT comes from a signal or the session, which do not wait.
        case SDL_QUIT: fe.quit_now(); break;
        // Target contents are gone after either; a lost device also loses every texture.
        case SDL_RENDER_TARGETS_RESET: fe.gfx.drop_layer(); break;
        case SDL_RENDER_DEVICE_RESET: fe.gfx.release(); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && playing && fe.pause_on_focus_loss) fe.open_pause_menu();
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) fe.request_quit();
            break;
        case SDL_KEYDOWN: return route_key(e.key, playing);
        case SDL_MOUSEMOTION:
            // SDL's first placement of the pointer has no relative movement: the
            // window appeared under a still pointer, which is no use of the mouse.
            if (e.motion.xrel == 0 && e.motion.yrel == 0) break;
            show_cursor();
            fe.route_mouse(e);
            fe.input.last_from_pad = false;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL: fe.route_mouse(e); break;
        case SDL_DROPFILE: route_drop(e.drop); break;
        case SDL_AUDIODEVICEADDED:
        case SDL_AUDIODEVICEREMOVED: follow_audio_device(e.adevice); break;
        default: break;
        }
        return true;
    }

    bool route_key(const SDL_KeyboardEvent& key, bool playing) {
        if (key.repeat) return true;
        const KeptKey kept = kept_key(key.keysym.scancode);
        if (kept == KeptKey::fullscreen) {
            fe.display.fullscreen = !fe.display.fullscreen;
            fe.apply_window_mode();
            fe.save_settings();
        } else if (playing && kept == KeptKey::pause_menu) {
            fe.open_pause_menu();
            return false;
        }
        return true;
    }

    void show_cursor() {
        fe.last_mouse_ticks = SDL_GetTicks();
        if (!fe.cursor_visible) {
            SDL_ShowCursor(1);
            fe.cursor_visible = true;
        }
    }

    void route_drop(SDL_DropEvent& drop) {
        const std::string path = drop.file ? drop.file : "";
        SDL_free(drop.file);
        drop.file = nullptr;  // the input mapper sees the event after this
        if (path.empty()) return;
        if (fe.mode != FrontendMode::no_content && fe.mode != FrontendMode::main_menu) return;
        if (fe.load_content(path)) {
            // What an earlier drop's failure showed is stale now.
            if (fe.dialog.open && fe.dialog.title == load_failed_title) fe.dialog.open = false;
            fe.toast("Loaded " + path_filename(path));
            fe.show_main_menu();
        } else {
            fe.show_message(load_failed_title, fe.content_error);
        }
    }

    void follow_audio_device(const SDL_AudioDeviceEvent& e) {
        const std::string lost = fe.audio.opened_device.empty() ? "" : fe.audio.opened_device + " ";
        switch (fe.audio.follow(e)) {
        case AudioFollow::none: break;
        case AudioFollow::to_default:
            fe.toast("Audio output " + lost + "disconnected: using the system default");
            break;
        case AudioFollow::no_device: fe.toast("Audio output " + lost + "disconnected: no sound", true); break;
        case AudioFollow::back:
            fe.toast("Audio output " + (fe.audio.device.empty() ? "" : fe.audio.device + " ") + "connected again");
            break;
        }
    }

    void rewind_step() {
        if (fe.saves.rewind_step_back(*fe.adapter))
            fe.run_frame(false, false);
        else
            fe.rewinding = false;
        fe.input.poll_actions(fe.action_state, fe.frame_count);
        fe.poll_hotkeys();
    }

    void play_step() {
        const int frames = frames_per_step(fe.fast_forward_held, fe.ff_speed);
        fe.run_frame(true, !fe.fast_forward_held);
        for (int k = 1; k < frames; ++k) fe.run_frame(true, false);
        fe.play_time += 1.0 / rate;
        fe.saves.rewind_capture(*fe.adapter, fe.frame_count);
        fe.poll_hotkeys();
    }

    void attract_step() {
        if (fe.loaded && fe.features.attract_preview) fe.run_frame(false, fe.menu_preview_audio);
    }

    Frontend& fe;
    const double freq;
    const double rate;
    const double period;  // counter ticks per frame
    std::uint64_t prev;   // counter at the previous pass
    double due;           // counter value at which the next step is due
    std::uint32_t last_flush;
    std::uint32_t last_instance_look = 0;
    const bool scripted;
    std::vector<UiEvent> events;  // this pass's UI events
    const AutotestHooks hooks;
    PresentWatch watch;
};

}  // namespace

void Frontend::run() { run_passes(-1); }

void Frontend::run_passes(int count) {
    MainLoop loop(*this);
    for (int n = 0; running && n != count; ++n) {
        loop.advance_time();
        const bool had_events = loop.route_events();
        loop.finish_capture();
        loop.navigate_and_poll_combo();
        loop.deliver_ui_events();
        loop.hide_idle_cursor();
        const int steps = loop.run_due_steps();
        loop.update_statistics();
        loop.flush_eeprom();
        loop.watch_instances();
        loop.present(steps, had_events);
        loop.autotest();
        loop.rest();
    }
}

void Frontend::run_frame(bool with_input, bool audible) {
    const std::size_t n = std::size_t(game_input_count);
    if (with_input) {
        input.poll_actions(action_state, frame_count);
        game_inputs.assign(action_state.begin(), action_state.begin() + std::min(n, action_state.size()));
        game_inputs.resize(n, 0);
    } else {
        game_inputs.assign(n, 0);
    }
    const std::uint64_t t0 = SDL_GetPerformanceCounter();
    adapter->run_frame(game_inputs);
    const std::uint64_t t1 = SDL_GetPerformanceCounter();
    count_frame(frame_stats, step_time ? step_time : t0,
                double(t1 - t0) * 1000.0 / double(SDL_GetPerformanceFrequency()));
    video.upload_frame(adapter->video_frame(), game_info.rotation, display);
    std::int16_t buf[8192 * 2];
    for (;;) {
        const std::size_t got = adapter->read_audio(buf, 8192);
        if (got == 0) break;
        if (audible) audio.push(buf, std::min<std::size_t>(got, 8192));
        if (got > 8192) break;  // an adapter that claims more than it was given
    }
    ++frame_count;
}

void Frontend::start_game() {
    adapter->reset();
    play_time = 0;
    frame_count = 0;
    saves.rewind_clear();
    audio.clear();
    resume_game();
}

void Frontend::start_if_loaded() {
    if (loaded) start_game();
}

void Frontend::resume_game() {
    drop_earlier_toasts(toasts, ui_time);
    pages.pop_all();
    input.wait_release = true;
    mode = FrontendMode::playing;
}

bool Frontend::in_session() const {
    const auto game_mode = [](std::int32_t m) { return m == FrontendMode::playing || m == FrontendMode::paused; };
    return game_mode(mode) || (mode == FrontendMode::arrange_gadgets && game_mode(arrange_from));
}

void Frontend::take_screenshot() {
    if (video.native_width <= 0 || video.native_height <= 0 || video.pixels.empty()) return;
    const std::string dir = path_join(edition_dir, "screenshots");
    std::string why;
    const bool folder = make_directories(dir, &why);
    // A second shot within the same second gets "-2", and so on: a name is
    // claimed, never replaced.
    const std::vector<std::uint8_t> png =
        png_rgb(video.pixels.data(), video.native_width, video.native_height, video.native_width);
    errno = 0;
    const bool ok =
        folder && !png.empty() &&
        !write_new_file(dir, game_info.id + "-" + timestamp_filename(), ".png", png.data(), png.size()).empty();
    const int error = errno;
    if (ok) {
        toast("Screenshot saved");
        return;
    }
    // The toast is short; the log says why.
    const std::string reason = !folder       ? "the folder could not be made (" + why + ")"
                               : png.empty() ? std::string("the picture could not be encoded")
                                             : zkhost::error_text(error);
    SDL_Log("screenshot not saved in %s: %s", dir.c_str(), reason.c_str());
    toast("Could not save screenshot", true);
}

void Frontend::poll_hotkeys() {
    if (action_state.size() < actions.size() || hotkey_prev.size() < frontend_hotkey_count) return;
    for (std::size_t k = 0; k < frontend_hotkey_count; ++k) {
        const bool pressed = action_state[std::size_t(game_input_count) + k] != 0;
        const bool press = pressed && hotkey_prev[k] == 0;
        switch (frontend_hotkeys[k].action) {
        case HotkeyAction::quick_save:
            if (press) save_state(quick_slot);
            break;
        case HotkeyAction::quick_load:
            if (press && saves.occupied(quick_slot))
                load_state(quick_slot);
            else if (press)
                toast("Quick slot is empty", true);
            break;
        case HotkeyAction::screenshot:
            if (press) take_screenshot();
            break;
        case HotkeyAction::fast_forward: fast_forward_held = pressed && features.fast_forward; break;
        case HotkeyAction::rewind: rewinding = pressed && saves.rewind_enabled; break;
        }
        hotkey_prev[k] = pressed;
    }
}

void Frontend::handle_ui_event(const UiEvent& e) {
    if (dialog.open) {
        switch (e.kind) {
        case UiEventKind::up:
        case UiEventKind::down:
        case UiEventKind::right: answer_dialog(dialog, DialogInput::next); break;
        case UiEventKind::left: answer_dialog(dialog, DialogInput::previous); break;
        case UiEventKind::accept: answer_dialog(dialog, DialogInput::accept); break;
        case UiEventKind::back:
        case UiEventKind::menu: answer_dialog(dialog, DialogInput::back); break;
        default: break;
        }
        return;
    }
    if (mode == FrontendMode::arrange_gadgets) {
        arrange_event(e);
        return;
    }
    if (mode == FrontendMode::playing) return;
    bool back_on_root = false;
    pages.handle_event(e, back_on_root);
    if (back_on_root && mode == FrontendMode::paused) resume_game();
}

namespace {

// This frame as the composition draws it; `top` is the page stack's face for it.
FrameView frame_view(Frontend& fe, const FramePage& top) {
    FrameView f;
    f.mode = fe.mode;
    f.loaded = fe.loaded;
    f.multi_edition = fe.multi_edition;
    f.program_title = fe.title;
    f.game_info = fe.game_info;
    if (fe.active_edition >= 0) {
        f.edition_short_name = fe.editions[std::size_t(fe.active_edition)].short_name;
        f.edition_description = fe.editions[std::size_t(fe.active_edition)].description;
    }
    for (const Edition& e : fe.editions) f.edition_headers.emplace_back(e.short_name, e.description);
    f.gadgets_feature = fe.features.gadgets;
    f.attract_preview_feature = fe.features.attract_preview;
    f.rewinding = fe.rewinding;
    f.fast_forward_held = fe.fast_forward_held;
    f.ff_speed = fe.ff_speed;
    f.gadgets = &fe.gadgets;
    f.arrange_index = fe.arrange_index;
    f.gadget_context = GadgetContext{fe.fps, fe.emu_ms, fe.play_time, &fe.game_inputs, &fe.actions, fe.adapter.get()};
    f.ui_time = fe.ui_time;
    f.dialog = &fe.dialog;
    f.toasts = &fe.toasts;
    f.capture_label = fe.input.capturing ? fe.capture_label : "";
    f.shot_pending = fe.shot_pending;
    f.page_count = fe.pages.pages.size();
    f.page = fe.pages.top() ? &top : nullptr;
    f.theme = fe.theme;
    f.video = &fe.video;
    f.display = &fe.display;
    f.input = &fe.input;
    f.pause_zoom = fe.pause_zoom;
    return f;
}

}  // namespace

void Frontend::advance_frame() {
    theme = effective_theme(themes, theme_id, accent);
    const FramePage top = frame_page(pages);
    FrameView f = frame_view(*this, top);
    lv::advance_frame(gfx, f, toasts);
    pause_zoom = f.pause_zoom;
}

void Frontend::draw_frame() {
    const FramePage top = frame_page(pages);
    pages.layout = lv::draw_frame(gfx, frame_view(*this, top));
}

}  // namespace lv
