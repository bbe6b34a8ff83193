// lv::InputMapper: action bytes, UI events, pad navigation, binding capture.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "frontend/autotest.h"
#include "frontend/files.h"
#include "frontend/media/input.h"

namespace lv {

namespace {

using K = UiEventKind;
using B = BindingKind;

// A capture that has taken nothing ends once more than this many milliseconds have passed;
// poll_capture still waits at exactly 6000.
constexpr std::uint32_t capture_timeout_ms = 6000;
// A direction pressed at 1000 ms gives an event at once, the next from 1380 ms on, then one every
// 90 ms or slower, as often as pad_navigation is called.
constexpr std::uint32_t nav_first_repeat_ms = 380;
constexpr std::uint32_t nav_repeat_ms = 90;
constexpr int nav_threshold = 20000;
// About four fifths of an axis's range, well above the default deadzone of 0.3, so a stick that
// drifts or is only brushed is not taken as the new binding.
constexpr int capture_axis_threshold = 26001;
// Triggers are compared with this fixed value and ignore the deadzone setting, which applies to
// the sticks only.
constexpr int trigger_threshold = 8000;
// The largest period in frames that from_json lets into the turbo list; larger numbers are cut
// down to it.
constexpr int max_turbo = 6;                // the slowest autofire the gameplay page offers
constexpr Uint16 rumble_strength = 0x4000;  // both motors, a quarter of full

bool is_trigger(int axis) {
    return axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
}

bool button_held(SDL_GameController* pad, int button) {
    return SDL_GameControllerGetButton(pad, SDL_GameControllerButton(button)) != 0;
}

// Bindings that the presets give a first-player action without its own entry.
std::vector<Binding> builtin_bindings(int kind) {
    // Only directions, start and coin have built-in bindings. Any other kind gets an empty list,
    // so such an action stays unbound unless a preset or the saved settings name it.
    switch (kind) {
    case InputKind::up:
        return {{B::key, SDL_SCANCODE_UP},
                {B::button, SDL_CONTROLLER_BUTTON_DPAD_UP},
                {B::axis_negative, SDL_CONTROLLER_AXIS_LEFTY}};
    case InputKind::down:
        return {{B::key, SDL_SCANCODE_DOWN},
                {B::button, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
                {B::axis_positive, SDL_CONTROLLER_AXIS_LEFTY}};
    case InputKind::left:
        return {{B::key, SDL_SCANCODE_LEFT},
                {B::button, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
                {B::axis_negative, SDL_CONTROLLER_AXIS_LEFTX}};
    case InputKind::right:
        return {{B::key, SDL_SCANCODE_RIGHT},
                {B::button, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
                {B::axis_positive, SDL_CONTROLLER_AXIS_LEFTX}};
    case InputKind::start: return {{B::key, SDL_SCANCODE_1}, {B::button, SDL_CONTROLLER_BUTTON_START}};
    case InputKind::coin: return {{B::key, SDL_SCANCODE_5}, {B::button, SDL_CONTROLLER_BUTTON_BACK}};
    default: return {};
    }
}

// A key by SDL's name for it, or by "#" and its number where SDL has none
// (the "<>" key of German and French keyboards): an empty name would be lost.
std::string key_name(int code) {
    // A code outside SDL's range is looked up as scancode 0, which has no name, so it too comes
    // out as "#" and its number instead of going to SDL as an invalid value.
    const char* name = SDL_GetScancodeName(SDL_Scancode(code >= 0 && code < SDL_NUM_SCANCODES ? code : 0));
    return name && *name ? std::string(name) : "#" + std::to_string(code);
}

// The scancode of a key_name made of "#" and digits, else SDL's for the name.
SDL_Scancode key_from_name(const std::string& name) {
    // The length limit allows one to three digits, so atoi cannot overflow. "#100" gives scancode
    // 100, "#600" is past SDL's range and gives unknown, and a lone "#" or "#1000" goes to SDL's
    // name lookup.
    if (name.size() > 1 && name.size() <= 4 && name[0] == '#' &&
        std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int code = std::atoi(name.c_str() + 1);
        return code < SDL_NUM_SCANCODES ? SDL_Scancode(code) : SDL_SCANCODE_UNKNOWN;
    }
    return SDL_GetScancodeFromName(name.c_str());
}

// Appends to whatever the list holds, so callers that mean to replace bindings clear it first.
// Entries that do not parse are dropped one by one and the rest are kept.
void append_json_bindings(std::vector<Binding>& list, const nlohmann::json& arr) {
    for (const auto& e : arr) {
        Binding b = binding_from_json(e);
        if (b.kind != B::none) list.push_back(b);
    }
}

}  // namespace

// Both directions of an axis share one class. That is why assign_binding, which keeps one binding
// per class, replaces "left" on a stick when "right" is assigned to the same action.
int binding_class(const Binding& b) {
    switch (b.kind) {
    case B::key: return 1;
    case B::button: return 2;
    case B::axis_positive:
    case B::axis_negative: return 3;
    default: return 0;
    }
}

KeptKey kept_key(SDL_Scancode key) {
    if (key == SDL_SCANCODE_F11) return KeptKey::fullscreen;
    if (key == SDL_SCANCODE_ESCAPE || key == SDL_SCANCODE_PAUSE) return KeptKey::pause_menu;
    return KeptKey::none;
}

std::string binding_label(const Binding& b) { return b.kind == B::key ? "Key " + binding_name(b) : binding_name(b); }

std::string binding_name(const Binding& b) {
    // Indexed directly by SDL's button number, so the order must follow SDL's enum from A to D-Pad
    // Right. Later buttons are handled separately below.
    static const char* const buttons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1] = {
        "Pad A", "Pad B", "Pad X", "Pad Y",    "View/Select", "Guide",      "Menu/Start", "L3",
        "R3",    "LB/L1", "RB/R1", "D-Pad Up", "D-Pad Down",  "D-Pad Left", "D-Pad Right"};
    // The first index is SDL's axis number; the second is 0 for the positive direction and 1 for
    // the negative. On SDL's vertical axes positive means down. A trigger moves one way only, so
    // both its entries read the same.
    static const char* const axes[SDL_CONTROLLER_AXIS_MAX][2] = {{"L-Stick Right", "L-Stick Left"},
                                                                 {"L-Stick Down", "L-Stick Up"},
                                                                 {"R-Stick Right", "R-Stick Left"},
                                                                 {"R-Stick Down", "R-Stick Up"},
                                                                 {"LT/L2", "LT/L2"},
                                                                 {"RT/R2", "RT/R2"}};
    switch (b.kind) {
    case B::key: return key_name(b.code);
    case B::button:
        if (b.code >= 0 && b.code <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) return buttons[b.code];
        if (b.code >= SDL_CONTROLLER_BUTTON_PADDLE1 && b.code <= SDL_CONTROLLER_BUTTON_PADDLE4)
            return "Paddle " + std::to_string(b.code - SDL_CONTROLLER_BUTTON_PADDLE1 + 1);
        if (const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(b.code))) return n;
        return "?";
    case B::axis_positive:
    case B::axis_negative:
        if (b.code >= 0 && b.code < SDL_CONTROLLER_AXIS_MAX) return axes[b.code][b.kind == B::axis_positive ? 0 : 1];
        return "Axis";
    default: return "-";
    }
}

// The inverse of binding_from_json. A binding of kind none becomes a JSON null, which to_json
// leaves out of the saved array.
nlohmann::json binding_to_json(const Binding& b) {
    // SDL returns null for a number it has no string for, and building a std::string from null is
    // undefined behaviour.
    auto name = [](const char* s) { return std::string(s ? s : ""); };
    switch (b.kind) {
    case B::key: return {{"key", key_name(b.code)}};
    case B::button: return {{"button", name(SDL_GameControllerGetStringForButton(SDL_GameControllerButton(b.code)))}};
    case B::axis_positive:
        return {{"axis", "+" + name(SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(b.code)))}};
    case B::axis_negative:
        return {{"axis", "-" + name(SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(b.code)))}};
    default: return nullptr;
    }
}

// Every malformed or unknown input yields a binding of kind none rather than an exception;
// append_json_bindings relies on this to skip bad entries. If an object has several of the fields,
// "key" wins over "button" and "button" over "axis", even when the winning field is invalid.
Binding binding_from_json(const nlohmann::json& j) {
    if (!j.is_object()) return {};
    if (auto it = j.find("key"); it != j.end()) {
        if (!it->is_string()) return {};
        const SDL_Scancode sc = key_from_name(it->get_ref<const std::string&>());
        return sc != SDL_SCANCODE_UNKNOWN ? Binding{B::key, sc} : Binding{};
    }
    if (auto it = j.find("button"); it != j.end()) {
        if (!it->is_string()) return {};
        SDL_GameControllerButton bt = SDL_GameControllerGetButtonFromString(it->get_ref<const std::string&>().c_str());
        return bt != SDL_CONTROLLER_BUTTON_INVALID ? Binding{B::button, bt} : Binding{};
    }
    if (auto it = j.find("axis"); it != j.end()) {
        if (!it->is_string()) return {};
        const std::string& s = it->get_ref<const std::string&>();
        // The first character is the sign and the rest is SDL's axis name, so at least two
        // characters are needed. "-leftx" becomes the negative direction of the left stick's X
        // axis; any sign other than "-" counts as positive.
        if (s.size() < 2) return {};
        SDL_GameControllerAxis ax = SDL_GameControllerGetAxisFromString(s.c_str() + 1);
        if (ax == SDL_CONTROLLER_AXIS_INVALID) return {};
        return Binding{s[0] == '-' ? B::axis_negative : B::axis_positive, ax};
    }
    return {};
}

// The result is never empty: without a usable "control_presets" object, or with an empty one, it
// holds just the default name.
std::vector<std::string> preset_names(const nlohmann::json& profile) {
    std::vector<std::string> names;
    if (profile.is_object()) {
        auto it = profile.find("control_presets");
        if (it != profile.end() && it->is_object())
            for (auto p = it->begin(); p != it->end(); ++p) names.push_back(p.key());
    }
    if (names.empty()) names.push_back(default_input_preset);
    return names;
}

// Keeps a pointer to the caller's list, not a copy, so the list must outlive its use here.
// Bindings and turbo are parallel to it by index and start out empty; apply_preset or from_json
// fills them afterwards.
void InputMapper::reset(const std::vector<InputAction>& list) {
    actions = &list;
    bindings.assign(list.size(), {});
    turbo.assign(list.size(), 0);
    open_pads();
}

void InputMapper::close_pads() {
    // Taken by reference so that the slot itself becomes null. The other methods test slots for
    // null, and a second call finds nothing left to close.
    for (auto& p : pads) {
        if (p) SDL_GameControllerClose(p);
        p = nullptr;
    }
}

// Reopens everything from scratch, filling slots from 0 in SDL's device order without gaps. When
// the controller in slot 0 is unplugged, the one from slot 1 moves down and then serves player 0.
void InputMapper::open_pads() {
    close_pads();
    int slot = 0;
    // SDL_NumJoysticks is negative on failure, in which case the loop does not run and all slots
    // stay null.
    for (int i = 0; i < SDL_NumJoysticks() && slot < 4; ++i) {
        if (!SDL_IsGameController(i)) continue;
        if (SDL_GameController* c = SDL_GameControllerOpen(i)) pads[slot++] = c;
    }
    if (slot > 0) {
        const char* n = SDL_GameControllerName(pads[0]);
        first_pad_name = n ? n : "Controller";
        last_from_pad = true;
    }
}

int InputMapper::pad_count() const {
    int n = 0;
    for (auto* p : pads) n += p != nullptr;
    return n;
}

std::string InputMapper::pad_name(int slot) const {
    if (slot < 0 || slot > 3 || !pads[slot]) return "-";
    const char* n = SDL_GameControllerName(pads[slot]);
    return n ? n : "Controller";
}

void InputMapper::rumble(std::uint32_t ms) {
    if (pads[0]) SDL_GameControllerRumble(pads[0], rumble_strength, rumble_strength, ms);
}

// Reads the current device state, not events. The player picks the controller slot modulo 4, so
// players 0 and 4 share slot 0; keys ignore the player altogether.
bool InputMapper::binding_active(const Binding& b, int player) const {
    SDL_GameController* pad = pads[player & 3];
    switch (b.kind) {
    case B::key: {
        if (b.code < 0 || b.code >= SDL_NUM_SCANCODES) return false;
        int n = 0;
        const Uint8* state = SDL_GetKeyboardState(&n);
        // Keys injected through scripted_key count as held even when the real keyboard reports
        // them up.
        return (state && b.code < n && state[b.code]) || scripted_key(b.code);
    }
    case B::button: return pad && button_held(pad, b.code);
    case B::axis_positive:
    case B::axis_negative: {
        if (!pad) return false;
        int v = SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(b.code));
        // With the default deadzone of 0.3 a stick must pass int(32767 * 0.3) = 9830. The
        // comparison is strict, so exactly 9830 is still at rest.
        int t = is_trigger(b.code) ? trigger_threshold : int(32767 * deadzone);
        return b.kind == B::axis_positive ? v > t : v < -t;
    }
    default: return false;
    }
}

// Looks at bound inputs only; an unbound key or button that is held does not count. poll_actions
// uses it to decide when wait_release may end.
bool InputMapper::any_held() const {
    if (!actions) return false;
    for (std::size_t i = 0; i < bindings.size() && i < actions->size(); ++i)
        for (const Binding& b : bindings[i])
            if (binding_active(b, (*actions)[i].player)) return true;
    return false;
}

void InputMapper::poll_actions(std::vector<std::uint8_t>& out, std::uint64_t frame) {
    const std::size_t n = actions ? std::min(actions->size(), bindings.size()) : 0;
    // The output is sized to the action list and zeroed before any early return, so a caller gets
    // a full set of released actions during capture or while waiting for release.
    out.assign(actions ? actions->size() : 0, 0);
    if (capturing) return;
    // After a capture the new input is usually still down. Nothing is reported until every bound
    // input has been let go, so that press does not also act in the game.
    if (wait_release) {
        if (any_held()) return;
        wait_release = false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        bool pressed = false;
        for (const Binding& b : bindings[i]) pressed = pressed || binding_active(b, (*actions)[i].player);
        if (!pressed) continue;
        std::int32_t p = i < turbo.size() ? turbo[i] : 0;
        // Periods 0 and 1 mean a plain held press. Otherwise the action is on for the first p / 2
        // frames of each period: with 6, frames 0 to 2 are on and 3 to 5 off; with 3, one frame in
        // three is on. The phase comes from the frame number, not from the moment of the press.
        out[i] = p <= 1 ? 1 : (frame % std::uint64_t(p) < std::uint64_t(p / 2));
    }
    // Opposite directions of one player that are both on cancel each other out. Only down and
    // right start a search, so each pair is handled once. This must follow the loop above, since
    // it works on the finished bytes.
    for (std::size_t i = 0; i < n; ++i) {
        const InputAction& a = (*actions)[i];
        if (a.kind != InputKind::down && a.kind != InputKind::right) continue;
        const std::int32_t opposite = a.kind == InputKind::down ? InputKind::up : InputKind::left;
        for (std::size_t k = 0; k < n; ++k) {
            const InputAction& o = (*actions)[k];
            if (o.player == a.player && o.kind == opposite && out[i] && out[k]) out[i] = out[k] = 0;
        }
    }
}

void InputMapper::translate_event(const SDL_Event& e, std::vector<UiEvent>& out) {
    switch (e.type) {
    case SDL_KEYDOWN: {
        const int sc = e.key.keysym.scancode;
        // While capturing, a key press goes to the capture alone and produces no UI event. Escape
        // is the one key that cannot be captured.
        if (capturing) {
            if (sc == SDL_SCANCODE_ESCAPE) {
                capture_start = 0;
                capture_cancelled = true;  // at once, whatever the tick count
            } else {
                captured = Binding{B::key, sc};
            }
            return;
        }
        last_from_pad = false;
        const bool rep = e.key.repeat != 0;
        // On the keyboard's own auto-repeat, kinds with repeats false are dropped, so holding
        // Return accepts once. The flag decides whether a repeat is marked as such: directions
        // are, while page keys repeat but arrive looking like fresh presses.
        auto push = [&](std::int32_t kind, bool repeats, bool flag) {
            if (rep && !repeats) return;
            out.push_back(UiEvent{kind, rep && flag, false});
        };
        switch (sc) {
        case SDL_SCANCODE_UP: push(K::up, true, true); break;
        case SDL_SCANCODE_DOWN: push(K::down, true, true); break;
        case SDL_SCANCODE_LEFT: push(K::left, true, true); break;
        case SDL_SCANCODE_RIGHT: push(K::right, true, true); break;
        case SDL_SCANCODE_Z:
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_SPACE:
        case SDL_SCANCODE_KP_ENTER: push(K::accept, false, false); break;
        case SDL_SCANCODE_X:
        case SDL_SCANCODE_BACKSPACE: push(K::back, false, false); break;
        case SDL_SCANCODE_Q:
        case SDL_SCANCODE_PAGEUP: push(K::page_prev, true, false); break;
        case SDL_SCANCODE_E:
        case SDL_SCANCODE_PAGEDOWN: push(K::page_next, true, false); break;
        case SDL_SCANCODE_ESCAPE: push(K::menu, false, false); break;
        case SDL_SCANCODE_C:
        case SDL_SCANCODE_DELETE: push(K::clear, false, false); break;
        default: break;
        }
        return;
    }
    case SDL_CONTROLLERAXISMOTION:
        // Triggers are recorded as positive whatever the sign, because they travel in one
        // direction only; small movements below the threshold leave the capture waiting.
        if (capturing && std::abs(int(e.caxis.value)) >= capture_axis_threshold)
            captured = Binding{(e.caxis.value > 0 || is_trigger(e.caxis.axis)) ? B::axis_positive : B::axis_negative,
                               e.caxis.axis};
        return;
    case SDL_CONTROLLERBUTTONDOWN: {
        const int b = e.cbutton.button;
        if (capturing) {
            // The Guide button is ignored here and the capture goes on waiting.
            if (b != SDL_CONTROLLER_BUTTON_GUIDE) captured = Binding{B::button, b};
            return;
        }
        last_from_pad = true;
        // The press that completes the menu shortcut is the shortcut's alone: Start
        // would otherwise be "menu" to the pause page it opens, and resume at once.
        if (completes_menu_combo(e.cbutton.which, b)) return;
        std::int32_t kind = 0;
        // The D-pad is absent because pad_navigation reads it by polling and makes its events,
        // with repeat; handling it here too would move twice per press.
        switch (b) {
        case SDL_CONTROLLER_BUTTON_A: kind = K::accept; break;
        case SDL_CONTROLLER_BUTTON_B: kind = K::back; break;
        case SDL_CONTROLLER_BUTTON_X: kind = K::clear; break;
        case SDL_CONTROLLER_BUTTON_START: kind = K::menu; break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: kind = K::page_prev; break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: kind = K::page_next; break;
        default: break;
        }
        // Zero is free to mean "no event" because the UI kinds start at 1.
        if (kind) out.push_back(UiEvent{kind, false, true});
        return;
    }
    case SDL_CONTROLLERDEVICEADDED:
    // Either change rebuilds all slots, so controller pointers taken from them earlier must not be
    // kept across this call.
    case SDL_CONTROLLERDEVICEREMOVED: open_pads(); return;
    default: return;
    }
}

// Returns the direction of the first controller that has one, or 0. On each controller the left
// stick is tried before the D-pad.
int InputMapper::pad_direction() const {
    for (SDL_GameController* pad : pads) {
        if (!pad) continue;
        int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        // The axis pushed further decides, so a diagonal gives one direction; equal amounts count
        // as horizontal. If Y is further but within the threshold, X is too, and the tests below
        // it fall through to the D-pad.
        if (std::abs(x) < std::abs(y)) {
            if (y < -nav_threshold) return K::up;
            if (y > nav_threshold) return K::down;
        }
        if (x < -nav_threshold) return K::left;
        if (x > nav_threshold) return K::right;
        if (button_held(pad, SDL_CONTROLLER_BUTTON_DPAD_UP)) return K::up;
        if (button_held(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) return K::down;
        if (button_held(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) return K::left;
        if (button_held(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) return K::right;
    }
    return 0;
}

// Has to be called regularly, since it turns the polled direction into a first event and timed
// repeats. It keeps its state in nav_dir, nav_held and nav_next.
void InputMapper::pad_navigation(std::vector<UiEvent>& out) {
    if (capturing) return;
    const std::uint32_t now = ticks();
    const int dir = pad_direction();
    if (dir == 0) {
        if (nav_held) nav_dir = 0;
        nav_held = false;
        return;
    }
    if (nav_held && dir == nav_dir) {
        // The signed difference stays correct when the 32-bit tick count wraps: with nav_next at
        // 0xFFFFFFF0 and now at 5 it is 21, so the repeat is due.
        if (std::int32_t(now - nav_next) >= 0) {
            out.push_back(UiEvent{dir, true, true});
            // Counted from now rather than from the old deadline, so a long stall gives one repeat
            // and not a burst of them.
            nav_next = now + nav_repeat_ms;
        }
        return;
    }
    // Reached by a new press and also by rolling from one direction to another without letting go;
    // both send a fresh event and start the longer first delay again.
    out.push_back(UiEvent{dir, false, true});
    nav_dir = dir;
    nav_held = true;
    nav_next = now + nav_first_repeat_ms;
    last_from_pad = true;
}

// Fills the unused places in a combination. combo_held_on skips it, so combinations of one or two
// buttons fit the same three-element array.
constexpr SDL_GameControllerButton no_button = SDL_CONTROLLER_BUTTON_INVALID;
const std::array<MenuCombo, 4> menu_combos = {{
    {"back+start",
     "View + Menu (Select + Start)",
     {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START, no_button}},
    {"l3+r3", "L3 + R3", {SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK, no_button}},
    {"lb+rb+start",
     "LB + RB + Start",
     {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_START}},
    {"guide", "Guide / Home", {SDL_CONTROLLER_BUTTON_GUIDE, no_button, no_button}},
}};

const MenuCombo* find_menu_combo(const std::string& id) {
    for (const MenuCombo& c : menu_combos)
        if (id == c.id) return &c;
    return nullptr;
}

namespace {

// The pad must not be null; both callers check that. All the buttons have to be down on this one
// controller, so two players cannot make the combination between them.
bool combo_held_on(SDL_GameController* pad, const MenuCombo& combo) {
    for (SDL_GameControllerButton b : combo.buttons)
        if (b != no_button && !button_held(pad, b)) return false;
    return true;
}

}  // namespace

// Button membership is tested as well as the held state, so pressing A while Back and Start are
// down still gives its own event. With "back+start", Back held and Start then pressed returns true
// and Start's menu event is withheld.
bool InputMapper::completes_menu_combo(SDL_JoystickID which, int button) const {
    const MenuCombo* combo = find_menu_combo(menu_combo);
    if (!combo || std::find(combo->buttons.begin(), combo->buttons.end(), button) == combo->buttons.end()) return false;
    // Events carry SDL's joystick instance id, not a slot number, so the slot has to be found by
    // comparing ids.
    for (SDL_GameController* pad : pads)
        if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == which)
            return combo_held_on(pad, *combo);
    return false;
}

// Reports the moment the combination becomes held, not the time it stays held. It must be polled
// regularly, because a release is noticed only by a call made while the buttons are up, and each
// call uses up the change it reports.
bool InputMapper::menu_combo_held() {
    const MenuCombo* combo = find_menu_combo(menu_combo);
    bool held = false;
    for (SDL_GameController* pad : pads)
        if (pad && combo) held = held || combo_held_on(pad, *combo);
    const bool fired = held && !combo_was_held;
    combo_was_held = held;
    return fired;
}

// Clears the last result and the cancel mark, so an earlier capture cannot finish this one. From
// here translate_event fills captured or sets capture_cancelled, and poll_capture ends it.
void InputMapper::start_capture() {
    capturing = true;
    captured = Binding{};
    capture_cancelled = false;
    capture_start = ticks();
}

// Returns false while still waiting. On true, out holds the captured binding, or kind none after
// Escape or the timeout; if no capture is running, out is left untouched.
bool InputMapper::poll_capture(Binding& out) {
    if (!capturing) return true;
    // The unsigned subtraction gives the right elapsed time even across a wrap of the tick count.
    if (!capture_cancelled && captured.kind == B::none && ticks() - capture_start <= capture_timeout_ms) return false;
    // Cancelling wins over an input captured before the same poll.
    out = capture_cancelled ? Binding{} : captured;
    capturing = false;
    capture_cancelled = false;
    wait_release = true;
    return true;
}

// A binding of kind none changes nothing, so the result of a cancelled or timed-out capture can be
// passed straight in.
void InputMapper::assign_binding(std::size_t action, const Binding& b) {
    if (!actions || action >= bindings.size() || action >= actions->size() || b.kind == B::none) return;
    const int player = (*actions)[action].player;
    auto& own = bindings[action];
    // Only the same class is replaced: with Z and Pad A bound, assigning Pad B leaves Z and Pad B.
    std::erase_if(own, [&](const Binding& x) { return binding_class(x) == binding_class(b); });
    // An input serves one action per player, so the same player's other actions lose it. Other
    // players keep theirs; sharing lists those actions.
    for (std::size_t i = 0; i < bindings.size() && i < actions->size(); ++i)
        if (i != action && (*actions)[i].player == player)
            std::erase_if(bindings[i], [&](const Binding& x) { return x == b; });
    own.push_back(b);
}

std::vector<std::size_t> InputMapper::sharing(std::size_t action, const Binding& b) const {
    std::vector<std::size_t> out = holders(action, b);
    // holders returns an empty list for a null action list or a bad index, so this test runs only
    // when both are valid.
    std::erase_if(out, [&](std::size_t i) { return (*actions)[i].player == (*actions)[action].player; });
    return out;
}

std::vector<std::size_t> InputMapper::holders(std::size_t action, const Binding& b) const {
    std::vector<std::size_t> out;
    if (!actions || action >= actions->size() || b.kind == B::none) return out;
    const int player = (*actions)[action].player;
    for (std::size_t i = 0; i < bindings.size() && i < actions->size(); ++i) {
        const int other = (*actions)[i].player;
        if (i == action) continue;
        // Uses the same modulo-4 slot rule as binding_active: Pad A for players 0 and 1 is two
        // different buttons, while for players 0 and 4 it is one.
        if (b.kind != B::key && (other & 3) != (player & 3)) continue;  // another controller
        for (const Binding& x : bindings[i])
            if (x == b) {
                out.push_back(i);
                break;
            }
    }
    return out;
}

// Replaces all bindings, those of the frontend actions included, and leaves turbo alone. An
// unknown preset name falls back to the default preset, and if that is absent too, only the
// built-in bindings apply.
void InputMapper::apply_preset(const nlohmann::json& profile, const std::string& name) {
    for (auto& list : bindings) list.clear();
    if (!actions) return;
    const nlohmann::json* preset = nullptr;
    if (profile.is_object()) {
        auto presets = profile.find("control_presets");
        if (presets != profile.end() && presets->is_object()) {
            auto it = presets->find(name);
            if (it == presets->end()) it = presets->find(default_input_preset);
            if (it != presets->end()) preset = &*it;
        }
    }
    for (std::size_t i = 0; i < bindings.size() && i < actions->size(); ++i) {
        const InputAction& a = (*actions)[i];
        if (preset && preset->is_object()) {
            auto it = preset->find(a.id);
            // An array in the preset is final even when empty, which lets a preset leave an action
            // unbound. An action with no array gets the built-in bindings if it is player 0's,
            // else none.
            if (it != preset->end() && it->is_array()) {
                append_json_bindings(bindings[i], *it);
                continue;
            }
        }
        if (a.player == 0) bindings[i] = builtin_bindings(a.kind);
    }
}

// Entries are matched to actions by id, so each id here must equal the one in the action list for
// the default key to reach it.
const FrontendHotkey frontend_hotkeys[frontend_hotkey_count] = {
    {"fe.quicksave", "Quick save", SDL_SCANCODE_F5, HotkeyAction::quick_save},
    {"fe.quickload", "Quick load", SDL_SCANCODE_F8, HotkeyAction::quick_load},
    {"fe.screenshot", "Screenshot", SDL_SCANCODE_F12, HotkeyAction::screenshot},
    {"fe.ffwd", "Fast-forward (hold)", SDL_SCANCODE_TAB, HotkeyAction::fast_forward},
    {"fe.rewind", "Rewind (hold)", SDL_SCANCODE_BACKSPACE, HotkeyAction::rewind}};

void InputMapper::apply_preset_keeping_hotkeys(const nlohmann::json& profile, const std::string& name) {
    // The snapshot has to be taken before apply_preset clears the lists. It goes through the saved
    // form, so hotkeys come back just as they would from the settings.
    const nlohmann::json saved = to_json();
    apply_preset(profile, name);
    if (!actions) return;
    for (std::size_t i = 0; i < bindings.size() && i < actions->size(); ++i) {
        const std::string& id = (*actions)[i].id;
        for (const FrontendHotkey& h : frontend_hotkeys) {
            if (id != h.id) continue;
            bindings[i].clear();
            // Indexing a const JSON object requires the key to exist; it does, because to_json
            // writes an array for every action, even an unbound one.
            append_json_bindings(bindings[i], saved["bindings"][id]);
        }
    }
}

void InputMapper::give_default_hotkeys() {
    if (!actions) return;
    // An empty list counts as never set, so a hotkey loaded with no bindings gets its default key
    // here as well. Other actions that use the same key are not changed.
    for (std::size_t i = 0; i < bindings.size() && i < actions->size(); ++i)
        for (const FrontendHotkey& h : frontend_hotkeys)
            if ((*actions)[i].id == h.id && bindings[i].empty()) bindings[i].push_back(Binding{B::key, h.scancode});
}

// Merges into the current state: absent or wrongly typed fields keep their values. Actions are
// matched by id, so reset must have supplied the list before bindings and turbo can load.
void InputMapper::from_json(const nlohmann::json& j) {
    if (!j.is_object()) return;
    if (auto it = j.find("deadzone"); it != j.end() && it->is_number()) deadzone = it->get<double>();
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // 0.05.
    if (!(deadzone >= 0.05)) deadzone = 0.05;
    if (deadzone > 0.9) deadzone = 0.9;
    if (auto it = j.find("menu_combo"); it != j.end() && it->is_string()) menu_combo = it->get<std::string>();
    if (!actions) return;
    if (auto it = j.find("bindings"); it != j.end() && it->is_object()) {
        for (std::size_t i = 0; i < bindings.size() && i < actions->size(); ++i) {
            auto b = it->find((*actions)[i].id);
            // No array leaves the action as it was, while an empty array clears it.
            if (b == it->end() || !b->is_array()) continue;
            bindings[i].clear();
            append_json_bindings(bindings[i], *b);
        }
    }
    if (auto it = j.find("turbo"); it != j.end() && it->is_object()) {
        for (std::size_t i = 0; i < turbo.size() && i < actions->size(); ++i) {
            auto t = it->find((*actions)[i].id);
            // Unlike the bindings, an action missing from a present turbo object is set back to 0;
            // to_json omits zeros, so absence means off.
            double p = (t != it->end() && t->is_number()) ? t->get<double>() : 0.0;
            // The limit is applied while the value is still a double: 1e300 becomes 6 and 2.9
            // becomes 2, while negatives and NaN become 0.
            turbo[i] = p >= 0 ? std::int32_t(std::fmin(p, max_turbo)) : 0;  // never an out-of-range cast
        }
    }
}

nlohmann::json InputMapper::to_json() const {
    nlohmann::json j = nlohmann::json::object();
    j["deadzone"] = deadzone;
    j["menu_combo"] = menu_combo;
    nlohmann::json b = nlohmann::json::object(), t = nlohmann::json::object();
    if (actions) {
        for (std::size_t i = 0; i < actions->size(); ++i) {
            nlohmann::json arr = nlohmann::json::array();
            if (i < bindings.size())
                for (const Binding& x : bindings[i]) {
                    nlohmann::json e = binding_to_json(x);
                    if (!e.is_null()) arr.push_back(std::move(e));
                }
            // Written even when empty, so an action left unbound stays unbound after from_json
            // instead of keeping a preset's bindings.
            b[(*actions)[i].id] = std::move(arr);
            if (i < turbo.size() && turbo[i] != 0) t[(*actions)[i].id] = turbo[i];
        }
    }
    j["bindings"] = std::move(b);
    j["turbo"] = std::move(t);
    return j;
}

std::string InputMapper::event_caption(std::int32_t kind) {
    if (kind == K::accept) return "Accept";
    if (kind == K::back) return "Back";
    return "";
}

}  // namespace lv
