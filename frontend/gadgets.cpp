// The gadget list: rebuilding, settings JSON in both directions, and the
// value text of each panel.
#include "frontend/files.h"
#include "frontend/gadgets.h"
#include "frontend/save_states.h"  // the play-time format

using nlohmann::json;

namespace lv {

// Keeps the panel list and moves its settings to and from JSON, with a gadget's id as the link
// between the two. reset must fill the list before settings are applied, because from_json changes
// only gadgets already in it and ignores ids it does not find. well_typed checks the input first,
// then number reads and limits the values. gadget_value turns a panel and the current frame's
// context into text.
Gadget* Gadgets::find(const std::string& id) {
    for (Gadget& g : list)
        if (g.id == id) return &g;
    return nullptr;
}

// Growing the vector can move its elements, so a pointer obtained from find must not be kept
// across add or reset.
void Gadgets::add(Gadget g) { list.push_back(std::move(g)); }

void Gadgets::reset(const GameFeatures& features, const json& profile) {
    list.clear();
    add({"input", "INPUT", false, 0.02, 0.55, 1.0, false});
    add({"fps", "FPS", false, 0.02, 0.06, 1.0, false});
    add({"frametime", "FRAME TIME", false, 0.02, 0.17, 1.0, false});
    add({"playtime", "PLAY TIME", false, 0.02, 0.30, 1.0, false});
    // Adapter values form a column near the right side, 0.11 apart: the first sits at 0.06, the
    // third at 0.06 + 0.22 = 0.28.
    for (std::size_t k = 0; k < features.values.size(); ++k)
        add({features.values[k].key, features.values[k].label, false, 0.8, 0.06 + 0.11 * double(k), 1.0, true});
    if (profile.is_object())
        if (auto it = profile.find("gadgets"); it != profile.end() && it->is_object()) from_json(*it);
}

namespace {
// True unless "enabled", or a value that would be applied to a gadget of
// the list, has the wrong type.
bool well_typed(const Gadgets& gadgets, const json& j) {
    if (auto e = j.find("enabled"); e != j.end() && !e->is_boolean()) return false;
    auto items = j.find("items");
    if (items == j.end() || !items->is_object()) return true;
    for (const Gadget& g : gadgets.list) {
        auto m = items->find(g.id);
        // Entries that are not objects pass, because from_json skips them as well.
        if (m == items->end() || !m->is_object()) continue;
        if (auto on = m->find("on"); on != m->end() && !on->is_boolean()) return false;
        for (const char* key : {"x", "y", "scale"})
            if (auto v = m->find(key); v != m->end() && !v->is_number()) return false;
    }
    return true;
}

// Relies on well_typed having run, since get<double> throws on a value that is not a number. A
// missing key keeps the current value, but that is clamped too; a scale of 3 becomes 2.5.
double number(const json& m, const char* key, double current, double lo, double hi) {
    auto v = m.find(key);
    return clamp(v != m.end() ? v->get<double>() : current, lo, hi);
}
}  // namespace

void Gadgets::from_json(const json& j) {
    // The whole input is checked before the first assignment, so a bad value in a late item cannot
    // leave earlier gadgets already changed.
    if (!j.is_object() || !well_typed(*this, j)) return;
    if (auto e = j.find("enabled"); e != j.end()) enabled = e->get<bool>();
    auto items = j.find("items");
    if (items == j.end() || !items->is_object()) return;
    for (Gadget& g : list) {
        auto m = items->find(g.id);
        if (m == items->end() || !m->is_object()) continue;
        if (auto on = m->find("on"); on != m->end()) g.on = on->get<bool>();
        g.x = number(*m, "x", g.x, 0, 0.98);
        g.y = number(*m, "y", g.y, 0, 0.98);
        g.scale = number(*m, "scale", g.scale, 0.5, 2.5);
    }
}

void Gadgets::from_settings(const json& j) {
    if (j.is_object()) from_json(j);
}

// Uses the keys from_json reads, so the result can be fed back to restore the same panels.
json Gadgets::to_json() const {
    json items = json::object();
    for (const Gadget& g : list) items[g.id] = {{"on", g.on}, {"x", g.x}, {"y", g.y}, {"scale", g.scale}};
    return {{"enabled", enabled}, {"items", items}};
}

// The text is cleared first, so the "input" panel returns true with an empty string. An adapter
// gadget needs an adapter, a successful read and has_value together; otherwise it shows the
// placeholder.
bool gadget_value(const Gadget& g, const GadgetContext& ctx, std::string& text) {
    text.clear();
    if (g.id == "fps")
        text = format("%.1f", ctx.fps);
    else if (g.id == "frametime")
        text = format("%.2f ms", ctx.emu_ms);
    else if (g.id == "playtime")
        text = format_play_time(ctx.play_time);
    else if (g.id == "input")
        return true;
    else if (g.from_adapter) {
        ValueReading r;
        if (ctx.adapter && ctx.adapter->read_value(g.id, r) && r.has_value) {
            text = r.text;
            return true;
        }
        text = "--";
        return false;
    }
    return true;
}

}  // namespace lv
