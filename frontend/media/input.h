// Input mapping: bindings, the frontend hotkeys, pads, UI events and key capture.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/game.h"

namespace lv {

// The numbers stored for a binding's kind.
struct BindingKind {
    enum : std::int32_t { none = 0, key = 1, button = 2, axis_positive = 3, axis_negative = 4 };
};

struct Binding {
    std::int32_t kind = BindingKind::none;
    std::int32_t code = 0;
    bool operator==(const Binding&) const = default;
};

// Scoped names that still convert to the event's int32 kind.
struct UiEventKind {
    enum : std::int32_t {
        up = 1,
        down = 2,
        left = 3,
        right = 4,
        accept = 5,
        back = 6,
        page_prev = 7,
        page_next = 8,
        menu = 9,
        clear = 10
    };
};

struct UiEvent {
    std::int32_t kind = 0;
    bool repeat = false;
    bool from_pad = false;
};

std::string binding_label(const Binding& b);
// The label without the "Key " before a key's name ("F5", "Pad X").
std::string binding_name(const Binding& b);
// The keys the program keeps for itself, whatever the bindings say.
enum class KeptKey { none, fullscreen, pause_menu };
KeptKey kept_key(SDL_Scancode key);
nlohmann::json binding_to_json(const Binding& b);
Binding binding_from_json(const nlohmann::json& j);
// The control preset chosen when none is, and the one offered when the game's profile names none.
inline constexpr char default_input_preset[] = "default";
std::vector<std::string> preset_names(const nlohmann::json& profile);
// The class of a binding: 1 key, 2 button, 3 axis, 0 none.
int binding_class(const Binding& b);

// What a frontend action does; each table entry names its own, so the
// behaviour follows the id whatever the table's order.
enum class HotkeyAction { quick_save, quick_load, screenshot, fast_forward, rewind };

// The five frontend actions that follow the game's own, in order, with
// their labels and default keys.
struct FrontendHotkey {
    const char* id;
    const char* label;
    int scancode;
    HotkeyAction action;
};
constexpr std::size_t frontend_hotkey_count = 5;
extern const FrontendHotkey frontend_hotkeys[frontend_hotkey_count];

// The controller combinations that open the pause menu during play: the
// settings value, the name the controls page shows, and the buttons held
// together (SDL_CONTROLLER_BUTTON_INVALID after the last).
struct MenuCombo {
    const char* id;
    const char* label;
    std::array<SDL_GameControllerButton, 3> buttons;
};
extern const std::array<MenuCombo, 4> menu_combos;
// The entry of a settings value, or null (a combination that never matches).
const MenuCombo* find_menu_combo(const std::string& id);

class InputMapper {
public:
    const std::vector<InputAction>* actions = nullptr;
    std::vector<std::vector<Binding>> bindings;
    std::vector<std::int32_t> turbo;
    double deadzone = 0.3;
    std::string menu_combo = "back+start";
    bool last_from_pad = false;
    std::string first_pad_name;
    bool capturing = false;
    std::array<SDL_GameController*, 4> pads{};
    bool wait_release = false;
    Binding captured;
    std::uint32_t capture_start = 0;
    bool combo_was_held = false;
    std::int32_t nav_dir = 0;
    std::uint32_t nav_next = 0;
    bool nav_held = false;
    bool capture_cancelled = false;

    // Milliseconds for navigation repeat and the capture timeout; tests set it.
    std::function<std::uint32_t()> ticks = [] { return SDL_GetTicks(); };

    InputMapper() = default;
    InputMapper(const InputMapper&) = delete;
    InputMapper& operator=(const InputMapper&) = delete;

    void reset(const std::vector<InputAction>& list);
    void open_pads();
    void close_pads();
    int pad_count() const;
    std::string pad_name(int slot) const;
    void rumble(std::uint32_t ms);
    bool binding_active(const Binding& b, int player) const;
    bool any_held() const;
    void poll_actions(std::vector<std::uint8_t>& out, std::uint64_t frame);
    void translate_event(const SDL_Event& e, std::vector<UiEvent>& out);
    void pad_navigation(std::vector<UiEvent>& out);
    bool menu_combo_held();
    void start_capture();
    bool poll_capture(Binding& out);
    // Gives action i the captured binding under the commit rules.
    void assign_binding(std::size_t action, const Binding& b);
    // Every other action bound to the same input as b on `action`: a key is
    // one for everybody, a button or an axis only on one controller.
    std::vector<std::size_t> holders(std::size_t action, const Binding& b) const;
    // Those of them that belong to other players.
    std::vector<std::size_t> sharing(std::size_t action, const Binding& b) const;
    void apply_preset(const nlohmann::json& profile, const std::string& name);
    // A preset chosen on the controls page: the game's bindings from the preset, the
    // five frontend actions keep theirs.
    void apply_preset_keeping_hotkeys(const nlohmann::json& profile, const std::string& name);
    // F5, F8, F12, Tab and Backspace for the frontend actions left without a binding.
    void give_default_hotkeys();
    void from_json(const nlohmann::json& j);
    nlohmann::json to_json() const;
    static std::string event_caption(std::int32_t kind);

private:
    int pad_direction() const;
    // True when this press on controller `which` makes the menu combination held there.
    bool completes_menu_combo(SDL_JoystickID which, int button) const;
};

}  // namespace lv
