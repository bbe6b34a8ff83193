// On-screen information panels (through frontend/frontend.h): the gadget
// list rebuilt from the adapter and the profile, its settings JSON, and the
// value each panel shows. Drawing them is the media side's.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/game.h"

namespace lv {

class Gfx;
struct Theme;

struct Gadget {
    std::string id;
    std::string title;
    bool on = false;
    double x = 0;  // fractions of the game picture's rectangle
    double y = 0;
    double scale = 1.0;
    bool from_adapter = false;
};

// A panel as it is drawn: its box in window pixels, its size factor (the UI
// scale times its own scale, less when a small picture has no room for all
// at full size) and its value text.
struct PlacedGadget {
    std::size_t index = 0;  // in the list
    double x = 0, y = 0, w = 0, h = 0;
    double g = 1;
    std::string value;
};

// What the frame composition hands to the drawing.
struct GadgetContext {
    double fps = 0;
    double emu_ms = 0;  // average milliseconds of the adapter's frame
    double play_time = 0;
    const std::vector<std::uint8_t>* game_inputs = nullptr;
    const std::vector<InputAction>* actions = nullptr;
    GameAdapter* adapter = nullptr;
    // The game picture's rectangle: panels are placed in fractions of it and
    // kept inside it. Empty: the whole drawing surface.
    SDL_FRect area{};
};

class Gadgets {
public:
    std::vector<Gadget> list;
    bool enabled = true;  // "Show Gadgets"

    Gadget* find(const std::string& id);
    void add(Gadget g);
    // The four built-ins and one gadget per watchable value, all off, then
    // the profile's "gadgets"; `enabled` is kept.
    void reset(const GameFeatures& features, const nlohmann::json& profile);
    // Applies "enabled" and "items", clamping positions and scales; an
    // object with a wrongly typed value is ignored whole.
    void from_json(const nlohmann::json& j);
    void from_settings(const nlohmann::json& j);
    nlohmann::json to_json() const;
    // The panels draw() shows on a width x height surface at UI scale s, in
    // list order: each at its place inside the picture or, where it would meet
    // a panel placed before it (those play shows, in list order, then one shown
    // only while it is arranged), at the nearest spot just clear of them. A
    // picture without room for all shrinks them alike. The list is not changed.
    std::vector<PlacedGadget> place(const GadgetContext& ctx, double width, double height, double s,
                                    int selected) const;
    // Draws the panels (frontend/media); selected is the gadget being arranged, or -1.
    // The panels as placed, which nothing else drawn may cover.
    std::vector<PlacedGadget> draw(Gfx& gfx, const Theme& theme, const GadgetContext& ctx, int selected) const;
};

// The text a panel shows. False for an adapter value without a reading
// ("--"), which is drawn only while it is being arranged.
bool gadget_value(const Gadget& g, const GadgetContext& ctx, std::string& text);

}  // namespace lv
