// A virtual controller that SDL treats as a game controller, attached for the
// life of the object; its buttons and axes are set as a player would.
#pragma once

#include <SDL.h>

#include <algorithm>

namespace virtual_pad {

class Pad {
public:
    explicit Pad(const char* name = "Media Test Pad") {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = name;
        index_ = SDL_JoystickAttachVirtualEx(&d);
        joy_ = SDL_JoystickOpen(index_);
    }
    ~Pad() {
        if (joy_) unplug();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // Detached as a cable pulled: SDL's removal events stay queued for the program.
    void unplug() {
        SDL_JoystickClose(joy_);
        SDL_JoystickDetachVirtual(index_);
        joy_ = nullptr;
    }
    Pad(const Pad&) = delete;
    Pad& operator=(const Pad&) = delete;

    bool ok() const { return joy_ != nullptr; }
    void button(int b, bool on) {
        SDL_JoystickSetVirtualButton(joy_, b, on ? 1 : 0);
        SDL_GameControllerUpdate();
    }
    // Sets the raw axis so that the controller reads v (triggers map the raw range onto 0..32767).
    void axis(int a, int v) {
        const bool trigger = a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        int raw = trigger ? 2 * v - 32768 : v;
        SDL_GameController* c = SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(joy_));
        for (int tries = 0; tries < 8; ++tries) {
            SDL_JoystickSetVirtualAxis(joy_, a, Sint16(std::clamp(raw, -32768, 32767)));
            SDL_GameControllerUpdate();
            int got = c ? SDL_GameControllerGetAxis(c, SDL_GameControllerAxis(a)) : v;
            if (got == v) break;
            raw += got < v ? 1 : -1;
        }
    }

private:
    int index_ = -1;
    SDL_Joystick* joy_ = nullptr;
};

}  // namespace virtual_pad
