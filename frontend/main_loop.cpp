// The main loop of lv::Frontend: events, frame pacing, game frames, hotkeys,
// screenshots, the periodic EEPROM write, drawing and the autotest step.
#include <algorithm>
#include <cstring>

#include "frontend/frontend.h"

namespace lv {

PacingResult pace_steps(double due, double period, double now) {
    PacingResult r{0, due};
    if (now - r.due > restart_after_periods * period) r.due = now;  // lost time is not caught up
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

namespace {

bool renderer_has_vsync(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    return r && SDL_GetRendererInfo(r, &info) == 0 && presents_in_step_with_display(info);
}

constexpr std::uint32_t eeprom_flush_ms = 60000;
constexpr std::uint32_t cursor_hide_ms = 2500;

}  // namespace

void Frontend::run() {
    const double freq = double(SDL_GetPerformanceFrequency());
    const double rate = game_info.frame_rate > 0 ? game_info.frame_rate : 60.0;
    const double period = freq / rate;
    std::uint64_t prev = SDL_GetPerformanceCounter();
    double due = double(prev);
    std::uint32_t last_flush = SDL_GetTicks();
    const bool scripted = autotest_begin();
    std::vector<UiEvent> events;
    const AutotestHooks hooks{
        [this](const std::string& path) {
            int w = 0, h = 0;
            if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
            std::vector<std::uint32_t> buf(std::size_t(w) * std::size_t(h), 0);
            shot_pending = true;
            draw_frame();
            shot_pending = false;
            if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, buf.data(), w * 4) == 0)
                write_png_rgb(path, buf.data(), w, h, w);
        },
        [this] { request_quit(); },
        [this] {
            AutotestStatus s;
            s.mode = mode;
            s.edition = editions[std::size_t(active_edition)].id;
            s.loaded = loaded;
            if (!pages.pages.empty()) {
                s.page = pages.pages.back()->title;
                s.selection = pages.pages.back()->selected;
            }
            for (std::size_t i = 0; i < editions.size(); ++i)
                s.editions.emplace_back(editions[i].id, content_status[i].code);
            if (dialog.open) s.dialog = dialog.title;
            return s;
        }};

    while (running) {
        const std::uint64_t now_ticks = SDL_GetPerformanceCounter();
        const double dt = double(now_ticks - prev) / freq;
        prev = now_ticks;
        ui_time += dt;
        pages.animate(dt);

        events.clear();
        bool had_events = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            had_events = true;
            const bool playing = mode == FrontendMode::playing;
            bool to_mapper = true;
            switch (e.type) {
            case SDL_QUIT: request_quit(); break;
            // Target contents are gone after either; a lost device also loses every texture.
            case SDL_RENDER_TARGETS_RESET: gfx.drop_layer(); break;
            case SDL_RENDER_DEVICE_RESET: gfx.release(); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && playing && pause_on_focus_loss) open_pause_menu();
                break;
            case SDL_KEYDOWN:
                if (e.key.repeat) break;
                if (e.key.keysym.scancode == SDL_SCANCODE_F11) {
                    video.fullscreen = !video.fullscreen;
                    fullscreen_from_command_line = false;
                    apply_window_mode();
                    save_settings();
                } else if (playing && (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE ||
                                       e.key.keysym.scancode == SDL_SCANCODE_PAUSE)) {
                    open_pause_menu();
                    to_mapper = false;
                }
                break;
            case SDL_MOUSEMOTION: {
                last_mouse_ticks = SDL_GetTicks();
                if (!cursor_visible) {
                    SDL_ShowCursor(1);
                    cursor_visible = true;
                }
                if (!playing && !dialog.open) {
                    int ww = 1, wh = 1;
                    SDL_GetWindowSize(window, &ww, &wh);
                    pages.handle_pointer(e.motion.x * gfx.width / std::max(ww, 1),
                                         e.motion.y * gfx.height / std::max(wh, 1), false, 0);
                }
                input.last_from_pad = false;
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                if (dialog.open) {
                    events.push_back(UiEvent{
                        e.button.button == SDL_BUTTON_LEFT ? UiEventKind::accept : UiEventKind::back, false, false});
                } else if (!playing) {
                    if (e.button.button == SDL_BUTTON_RIGHT) {
                        events.push_back(UiEvent{UiEventKind::back, false, false});
                    } else if (e.button.button == SDL_BUTTON_LEFT) {
                        int ww = 1, wh = 1;
                        SDL_GetWindowSize(window, &ww, &wh);
                        pages.handle_pointer(e.button.x * gfx.width / std::max(ww, 1),
                                             e.button.y * gfx.height / std::max(wh, 1), true, 0);
                    }
                }
                break;
            case SDL_MOUSEWHEEL:
                if (!playing && !dialog.open) pages.handle_pointer(0, 0, false, e.wheel.y);
                break;
            case SDL_DROPFILE: {
                const std::string path = e.drop.file ? e.drop.file : "";
                SDL_free(e.drop.file);
                if (path.empty()) break;
                if (mode == FrontendMode::no_content || mode == FrontendMode::main_menu) {
                    if (load_content(path)) {
                        toast("Loaded " + path_filename(path));
                        show_main_menu();
                    } else {
                        show_message("Could not load", content_error);
                    }
                }
                break;
            }
            default: break;
            }
            if (to_mapper) input.translate_event(e, events);
        }

        if (input.capturing) {
            Binding b;
            if (input.poll_capture(b)) {
                events.clear();
                if (b.kind != 0) {
                    input.assign_binding(std::size_t(capture_action), b);
                    save_settings();
                }
            }
        }

        if (mode != FrontendMode::playing) {
            input.pad_navigation(events);
            input.menu_combo_held();
        } else if (input.menu_combo_held()) {
            open_pause_menu();
        }

        for (const UiEvent& ev : events) handle_ui_event(ev);

        if (cursor_visible && SDL_GetTicks() - last_mouse_ticks > cursor_hide_ms &&
            (mode == FrontendMode::playing || video.fullscreen)) {
            SDL_ShowCursor(0);
            cursor_visible = false;
        }

        const double now = double(SDL_GetPerformanceCounter());
        const PacingResult pace = pace_steps(due, period, now);
        due = pace.due;
        for (int step = 0; step < pace.steps; ++step) {
            if (mode == FrontendMode::playing) {
                if (rewinding) {
                    if (saves.rewind_step_back(*adapter))
                        run_frame(false, false);
                    else
                        rewinding = false;
                    input.poll_actions(action_state, frame_count);
                    poll_hotkeys();
                } else {
                    const int frames = frames_per_step(fast_forward_held, ff_speed);
                    run_frame(true, !fast_forward_held);
                    for (int k = 1; k < frames; ++k) run_frame(true, false);
                    play_time += 1.0 / rate;
                    saves.rewind_capture(*adapter, frame_count);
                    poll_hotkeys();
                }
            } else if (mode == FrontendMode::main_menu) {
                if (loaded && features.attract_preview) run_frame(false, menu_preview_audio);
            }
        }

        const std::uint64_t stat_now = SDL_GetPerformanceCounter();
        if (stat_now - stat_start > SDL_GetPerformanceFrequency() / 2) {
            fps = stat_frames / (double(stat_now - stat_start) / freq);
            emu_ms = stat_frames ? stat_ms / stat_frames : 0.0;
            stat_frames = 0;
            stat_ms = 0;
            stat_start = stat_now;
        }

        if (SDL_GetTicks() - last_flush > eeprom_flush_ms) {
            if (loaded) adapter->save_persistent(edition_dir);
            last_flush = SDL_GetTicks();
        }

        // A software renderer presents at once: without real vsync the loop
        // would spin, so it sleeps whenever no step was due, and a pass with
        // neither a step nor an event keeps the picture already shown (it is
        // redrawn at the frame rate, which also moves the animations on).
        const bool real_vsync = video.vsync && renderer_has_vsync(renderer);
        if (real_vsync || pace.steps > 0 || had_events) draw_frame();
        if (scripted) autotest_step(hooks);

        if (pace.steps == 0 && !real_vsync) SDL_Delay(1);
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
    ++stat_frames;
    stat_ms += double(t1 - t0) * 1000.0 / double(SDL_GetPerformanceFrequency());
    video.upload_frame(adapter->video_frame(), game_info.rotation);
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
    pages.pop_all();
    input.wait_release = true;
    mode = FrontendMode::playing;
}

bool Frontend::in_session() const {
    const auto game_mode = [](std::int32_t m) { return m == FrontendMode::playing || m == FrontendMode::paused; };
    return game_mode(mode) || (mode == FrontendMode::arrange_gadgets && game_mode(arrange_from));
}

void Frontend::request_quit() {
    if (loaded && autosave && features.save_states && in_session()) save_state("auto");
    running = false;
}

void Frontend::take_screenshot() {
    if (video.native_width <= 0 || video.native_height <= 0 || video.pixels.empty()) return;
    const std::string dir = path_join(edition_dir, "screenshots");
    make_directories(dir);
    const std::string path = path_join(dir, game_info.id + "-" + timestamp_filename() + ".png");
    if (write_png_rgb(path, video.pixels.data(), video.native_width, video.native_height, video.native_width))
        toast("Screenshot saved");
    else
        toast("Could not save screenshot", true);
}

void Frontend::poll_hotkeys() {
    if (action_state.size() < actions.size() || hotkey_prev.size() < 5) return;
    for (std::size_t k = 0; k < 5; ++k) {
        const bool pressed = action_state[std::size_t(game_input_count) + k] != 0;
        const bool before = hotkey_prev[k] != 0;
        switch (k) {
        case 0:
            if (pressed && !before) save_state("quick");
            break;
        case 1:
            if (pressed && !before) {
                if (is_regular_file(saves.slot_path("quick")))
                    load_state("quick");
                else
                    toast("Quick slot is empty", true);
            }
            break;
        case 2:
            if (pressed && !before) take_screenshot();
            break;
        case 3: fast_forward_held = pressed && features.fast_forward; break;
        case 4: rewinding = pressed && saves.rewind_enabled; break;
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

void Frontend::draw_frame() {
    FrameView& f = view;
    f.mode = mode;
    f.loaded = loaded;
    f.multi_edition = multi_edition;
    f.program_title = title;
    f.game_info = game_info;
    if (active_edition >= 0) {
        f.edition_short_name = editions[std::size_t(active_edition)].short_name;
        f.edition_description = editions[std::size_t(active_edition)].description;
    }
    f.gadgets_feature = features.gadgets;
    f.attract_preview_feature = features.attract_preview;
    f.rewinding = rewinding;
    f.fast_forward_held = fast_forward_held;
    f.ff_speed = ff_speed;
    f.gadgets = &gadgets;
    f.arrange_index = arrange_index;
    f.gadget_context = GadgetContext{fps, emu_ms, play_time, &game_inputs, &actions, adapter.get()};
    f.ui_time = ui_time;
    f.dialog = &dialog;
    f.toasts = &toasts;
    f.capture_label = input.capturing ? capture_label : "";
    f.shot_pending = shot_pending;
    f.page_count = pages.pages.size();
    FramePage top = frame_page(pages);
    f.page = pages.top() ? &top : nullptr;
    theme = effective_theme(themes, theme_id, accent);
    f.theme = theme;
    f.video = &video;
    f.input = &input;
    expire_toasts(toasts, ui_time);
    lv::draw_frame(gfx, f);
    f.page = nullptr;
}

}  // namespace lv
