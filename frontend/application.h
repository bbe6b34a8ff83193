// The application object: lv::Frontend with its modes, the program
// description it is started with, start-up and shut-down, the main loop,
// editions and ROM-set discovery. The only shell header with the pages.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "frontend/dialogs.h"
#include "frontend/gadgets.h"
#include "frontend/media/media.h"
#include "frontend/pages/pages.h"
#include "frontend/save_states.h"
#include "frontend/settings.h"
#include "game/game.h"

namespace lv {

struct Edition {
    std::string id;
    std::string short_name;
    std::string title;
    std::string description;
    const char* profile = "{}";  // built-in game profile, JSON
    std::function<std::unique_ptr<GameAdapter>()> factory;
};

struct FrontendOptions {
    std::string game_id;
    std::string title;
    const char* version = "1.0";
    std::vector<Edition> editions;
};

struct GameOptions {
    const char* profile = "{}";
    const char* version = "1.0";
};

struct ContentStatus {
    enum : std::int32_t { not_checked = 0, ready = 1, problem = 2, needed = 3 };
    std::int32_t code = not_checked;
    std::string path;
    std::string text;
};

struct FeatureFlags {
    bool save_states = false;
    bool rewind = false;
    bool gadgets = false;
    bool crt_shader = true;
    bool attract_preview = false;
    bool fast_forward = true;
};

// What the command line asks for.
struct CommandLine {
    bool fullscreen = false;
    bool windowed = false;
    std::string edition;
    std::string content_path;
};
CommandLine parse_command_line(int argc, char** argv);

// Index of the first edition whose id equals the name, whose short name
// begins with it or whose id contains it (ASCII case ignored); -1 for none.
int match_edition(const std::vector<Edition>& editions, const std::string& name);

// min(usable - (40, 60), 1280 x 800); 1280 x 800 when the bounds are unknown.
void initial_window_size(bool have_bounds, int usable_w, int usable_h, int& w, int& h);

// Frame pacing over performance-counter ticks: how many steps run now (at
// most 3) and the due time after them; more than 6 periods behind, the
// schedule restarts from now.
struct PacingResult {
    int steps = 0;
    double due = 0;
    double first = 0;  // when the first step run was due; each further one a period later
};
constexpr int max_steps_per_pass = 3;
constexpr double restart_after_periods = 6.0;
PacingResult pace_steps(double due, double period, double now);
// Frames one playing step runs: 1, or ff_speed (held within 2..8) while fast-forward is held.
int frames_per_step(bool fast_forward_held, int ff_speed);
// Whether presenting waits for the display, so a pass without a step need not sleep.
// SDL's software renderer takes the vsync flag but presents at once.
bool presents_in_step_with_display(const SDL_RendererInfo& info);

// Whether presenting is seen to wait for the display. A renderer may take the
// vsync flag and still present at once (a driver or desktop that ignores it),
// so each pass's own time (the loop's rest left out) is watched: a pass under
// half a refresh is early, and once early passes outweigh the others by four
// the loop rests by itself; passes that wait again win it back.
struct PresentWatch {
    bool claimed = false;  // the renderer says presenting waits
    int early = 0;         // 0 .. 8
    void pass(double busy_seconds, double refresh_seconds);
    bool waits() const { return claimed && early < 4; }
};
// Seconds to rest before the step due at `due` (counter ticks): none when it is
// due, never more than one period.
double rest_seconds(double due, double now, double period, double freq);

// The frame-rate reading: frames counted over the time from the frame that
// opened the window to the latest one, renewed once that spans a second, so
// a pass that ends early or late does not move it (58.9 for this board).
struct FrameStats {
    std::uint64_t start = 0;  // the frame opening the window, or when a window without frames began
    std::uint64_t last = 0;   // the latest frame
    bool opened = false;      // a frame opened the window
    std::int32_t frames = 0;  // frames after the opening one
    std::int32_t timed = 0;   // frames whose emulation time is in `ms`
    double ms = 0;
};
void count_frame(FrameStats& s, std::uint64_t at, double ms);
// Renews fps and emu_ms once the window spans a second of frames (a second
// without any keeps them); true when it did.
bool read_frame_rate(FrameStats& s, std::uint64_t now, std::uint64_t freq, double& fps, double& emu_ms);

// The error message box, also written to SDL's log and standard error.
void report_error(const std::string& title, const std::string& text);

// What the screen shows as far as a click goes: a click pressed on one
// surface never acts on another.
struct PointerSurface {
    std::int32_t mode = 0;
    std::uint64_t pages = 0;   // PageStack::shown
    std::uint64_t dialog = 0;  // the open dialog's serial, 0 without one
    bool capturing = false;
    bool operator==(const PointerSurface&) const = default;
};

// The mouse buttons in the menus. A click acts on release, on the row or
// dialog button that its press hit too. The second click of a double-click
// does nothing: a press that SDL counts as one, or one within the
// double-click time after a click that acted, on the row it acted on or on
// any part of a surface that it brought up. A press held while another
// surface came up does nothing either.
struct PointerState {
    PointerSurface acted_on;  // the surface after the last click that acted, at `acted_at`
    std::uint32_t acted_at = 0;
    bool acted = false;
    std::int32_t acted_row = -1;  // the row it acted on, or -1 when it brought up `acted_on`
    bool down = false;            // a press that counts is held
    std::uint8_t button = 0;
    PointerSurface pressed_on;
    std::int32_t row = -1;     // the page row pressed, or -1
    std::int32_t choice = -1;  // the dialog button pressed, or -1
    bool sliding = false;      // the press was on a slider, which follows the pointer
};

class Frontend;
std::string content_status_text(const Frontend& fe, int index);
bool matches_content_name(const std::string& candidate, const ContentRequirements& requirements,
                          const std::string& remembered, const std::string& explicit_path);

int run_frontend(const FrontendOptions& options, int argc, char** argv);
// One edition from the adapter's game information; its factory hands the
// adapter out once and gives none afterwards.
FrontendOptions single_adapter_options(std::unique_ptr<GameAdapter> adapter, const GameOptions& options);
int run_frontend(std::unique_ptr<GameAdapter> adapter, const GameOptions& options, int argc, char** argv);

class Frontend {
public:
    std::unique_ptr<GameAdapter> adapter;
    GameOptions options;
    std::vector<Edition> editions;
    std::int32_t active_edition = -1;
    std::string game_id;
    std::string title;
    std::string data_dir;
    bool multi_edition = false;
    bool render_targets = true;
    std::vector<ContentStatus> content_status;
    std::string accent = accent_from_theme;
    Theme theme;
    GameInfo game_info;
    GameFeatures game_features;
    ContentRequirements requirements;
    std::vector<InputAction> actions;
    std::uint64_t game_input_count = 0;
    Settings settings;
    // The user files whose failed write has been reported, with what was
    // said, until one is written.
    std::map<std::string, std::string> write_failures;
    // "<what>: <why>" of the last user file that was not written.
    std::string last_failure;
    // A quit has written the user's files and said what failed: shut-down does not write them again.
    bool quit_written = false;
    // The advisory lock on the data folder, -1 when another instance holds it.
    int instance_lock = -1;
    // The knocks (knock_count) last seen: each later start on the folder adds a byte.
    std::int64_t lock_size_seen = 0;
    // The knocks when this instance started: more, and another has started since.
    std::int64_t lock_size_taken = 0;
    std::vector<Theme> themes;
    Gfx gfx;
    DisplaySettings display;
    VideoOut video;
    AudioOut audio;
    InputMapper input;
    SaveStates saves;
    Gadgets gadgets;
    PageStack pages;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::int32_t mode = FrontendMode::no_content;
    bool running = true;
    bool loaded = false;
    std::string edition_dir;
    std::string content_path;
    std::string content_error;
    std::string theme_id = default_theme_id;
    std::vector<std::uint8_t> action_state;
    std::vector<std::uint8_t> game_inputs;
    std::vector<std::uint8_t> hotkey_prev;
    std::uint64_t frame_count = 0;
    double play_time = 0;
    double ui_time = 0;
    FeatureFlags features;
    bool autosave = true;
    bool pause_on_focus_loss = true;
    bool menu_preview_audio = false;
    bool rewinding = false;
    bool fast_forward_held = false;
    std::int32_t ff_speed = 3;
    std::int32_t arrange_index = 0;
    std::int32_t arrange_from = FrontendMode::main_menu;  // the mode the arrange mode was entered from
    // A game is running behind the menus: playing, paused, or arranging gadgets over either.
    bool in_session() const;
    double fps = 0, emu_ms = 0;
    FrameStats frame_stats;
    // When the step being run was due (counter ticks, 0 outside the loop): frames
    // are counted at their schedule, so the reading does not follow when passes
    // happened to run (a 60 Hz display runs this board's steps on its refreshes).
    std::uint64_t step_time = 0;
    std::vector<Toast> toasts;
    Dialog dialog;
    std::uint32_t last_mouse_ticks = 0;
    PointerState pointer;
    bool cursor_visible = true;
    std::string capture_label;
    std::uint64_t capture_action = 0;
    bool shot_pending = false;

    // How far the paused picture has zoomed into the preview; advance_frame moves it.
    double pause_zoom = 0;

    Frontend();
    ~Frontend();
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    // Start-up and shut-down.
    int init(int argc, char** argv);
    void shutdown();
    void apply_window_mode();

    // Main loop.
    void run();
    // At most `count` passes of the loop (a negative count: until it ends); tests drive it pass by pass.
    void run_passes(int count);
    void run_frame(bool with_input, bool audible);
    void start_game();
    void start_if_loaded();
    void resume_game();
    // The user's quit: when the autosave, the EEPROM or the settings could
    // not be written, a dialog says so and asks first.
    void request_quit();
    // A quit that cannot wait for an answer (a signal, a script): what could
    // not be written is said at the next start.
    void quit_now();
    // What a quit writes; each failure as "<what>: <why>".
    std::vector<std::string> write_for_quit();
    // A toast when another instance has started on the data folder since the last look.
    void notice_other_instances();
    // This instance holds the lock and no other has started since: the
    // temporaries in its folders are no other running instance's.
    bool alone() const;
    // The bytes that later starts added to the lock file and, where they
    // could not write that, to the knock file beside it.
    std::int64_t knock_count() const;
    void take_screenshot();
    void poll_hotkeys();
    void handle_ui_event(const UiEvent& e);
    // Mouse motion, buttons and wheel outside play, for the pages and the dialog.
    void route_mouse(const SDL_Event& e);
    PointerSurface pointer_surface() const;
    // One frame's animation, toast expiry and wallpaper report, before it is drawn.
    void advance_frame();
    // Draws the window image; drawing it again shows the same and changes nothing.
    void draw_frame();

    // Settings.
    std::string edition_key(const std::string& name) const;
    std::string edition_key(int edition, const std::string& name) const;
    void apply_settings();
    // What this run cannot show gives way: a flag whose feature is off, a
    // value the renderer cannot draw.
    void fit_settings();
    void save_settings();
    // The settings file written with this instance's changes; a failure reported.
    bool write_settings();
    // The settings as the frontend holds them now, keyed as in the file.
    nlohmann::json held_settings();
    // The game's own files (the EEPROM), written when its game changed them.
    void save_persistent();
    // A failed write of a user file shows "<lead>: <reason>" once, until
    // that file (`file`) is written again; a write the user asked for
    // (`asked`: a save, a screenshot) gets its answer every time.
    void report_write(const std::string& file, bool ok, const std::string& lead, const std::string& reason,
                      bool asked = false);
    void reset_display_settings();
    void apply_input_preset(const std::string& name);
    // A captured binding given to an action, saved, and a toast when another
    // player's action keeps the same input.
    void commit_binding(std::size_t action, const Binding& b);
    // The inputs a frontend hotkey is bound to, for help texts: "F5", "F5 / Pad X", "" for none.
    std::string hotkey_inputs(HotkeyAction a) const;
    // The same as a help text puts it: "keyboard F5", "F5 / Pad X", "no hotkey set".
    std::string hotkey_hint(HotkeyAction a) const;

    // Toasts and dialogs.
    void toast(const std::string& text, bool is_error = false);
    void show_dialog(std::string title, std::string text, std::vector<std::string> buttons, int selection,
                     std::function<void(int)> on_choice);
    void confirm(std::string title, std::string text, std::function<void()> on_yes, std::string confirm_label);
    void show_message(std::string title, std::string text);

    // Save slots.
    void save_state(const std::string& name);
    void load_state(const std::string& name);

    // Editions and ROM sets.
    void activate_edition(int index);
    std::vector<std::string> content_search_dirs(const ContentRequirements& requirements, const nlohmann::json& profile,
                                                 const std::string& remembered, const std::string& explicit_path);
    bool load_content(const std::string& path);
    bool ensure_content(const std::string& explicit_path);
    void scan_edition(int index, bool search);
    // Every edition checked again (without a search), then the page `make` builds from the results.
    void push_after_scan(std::unique_ptr<Page> (Frontend::*make)());
    void pick_content_for(int index);
    void use_content_for(int index, const std::string& path);
    void request_switch(int index);
    void switch_edition(int index, bool save_first);

    // Menus and pages.
    void show_main_menu();
    void open_pause_menu();
    void return_to_main_menu();
    // The arrange-mode branch of handle_ui_event.
    void arrange_event(const UiEvent& e);
    std::unique_ptr<Page> page_main();
    std::unique_ptr<Page> page_quick();
    std::unique_ptr<Page> page_extras();
    std::unique_ptr<Page> page_about();
    std::unique_ptr<Page> page_text(const std::string& title, const std::string& text);
    std::unique_ptr<Page> page_display();
    std::unique_ptr<Page> page_crt();
    std::unique_ptr<Page> page_audio();
    std::unique_ptr<Page> page_gameplay();
    std::unique_ptr<Page> page_controls();
    std::unique_ptr<Page> page_bindings(int player, bool frontend_hotkeys);
    std::unique_ptr<Page> page_controls_reference();
    std::unique_ptr<Page> page_nocontent();
    std::unique_ptr<Page> page_editions();
    std::unique_ptr<Page> page_roms();
    std::unique_ptr<Page> page_browser(const std::string& start, const std::vector<std::string>& extensions,
                                       const std::string& title, std::function<void(const std::string&)> on_pick);
    std::unique_ptr<Page> page_slots(bool save);
    std::unique_ptr<Page> page_gadgets();
};

}  // namespace lv
