// The gadget list: rebuilding from the adapter and profile, all-or-nothing
// JSON with clamps, the written form, and each panel's value text.
#include <gtest/gtest.h>

#include "frontend/frontend.h"
#include "tests/common/fake_adapter.h"

namespace {

using nlohmann::json;

// The starting list for these tests: the features of fake edition 0 with an optional profile on
// top. Each call builds a new list, so nothing carries over from one test to another.
lv::Gadgets fresh(const json& profile = json::object()) {
    lv::Gadgets g;
    g.reset(fake::edition(0).features, profile);
    return g;
}

TEST(Gadgets, ResetBuildsBuiltInsAndAdapterValues) {
    lv::Gadgets g = fresh();
    EXPECT_TRUE(g.enabled);
    struct Row {
        const char* id;
        const char* title;
        double x, y;
        bool adapter;
    } rows[] = {
        {"input", "INPUT", 0.02, 0.55, false},          {"fps", "FPS", 0.02, 0.06, false},
        {"frametime", "FRAME TIME", 0.02, 0.17, false}, {"playtime", "PLAY TIME", 0.02, 0.30, false},
        {"score", "1P Score", 0.8, 0.06, true},         {"lives", "Lives", 0.8, 0.17, true},
    };
    // Stops the test on a wrong size, as the loop below indexes g.list by the rows. The order
    // counts too: built-in gadgets first, then the adapter's values.
    ASSERT_EQ(g.list.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const lv::Gadget& x = g.list[i];
        EXPECT_EQ(x.id, rows[i].id);
        EXPECT_EQ(x.title, rows[i].title);
        EXPECT_FALSE(x.on);
        EXPECT_DOUBLE_EQ(x.x, rows[i].x);
        EXPECT_DOUBLE_EQ(x.y, rows[i].y);
        EXPECT_DOUBLE_EQ(x.scale, 1.0);
        EXPECT_EQ(x.from_adapter, rows[i].adapter);
    }
    // find returns a pointer into the list itself, not to a copy, so the addresses are compared.
    EXPECT_EQ(g.find("lives"), &g.list[5]);
    EXPECT_EQ(g.find("nothing"), nullptr);

    // The profile's layout is applied; enabled survives a rebuild.
    g.enabled = false;
    // The profile below has no entry for this gadget, so the rebuild must turn it off again, while
    // enabled keeps its value.
    g.list[0].on = true;
    g.reset(fake::edition(0).features,
            json::parse(R"({"gadgets": {"items": {"score": {"on": true, "x": 0.82, "y": 0.08}}}})"));
    EXPECT_FALSE(g.enabled);
    EXPECT_FALSE(g.list[0].on);
    EXPECT_TRUE(g.find("score")->on);
    EXPECT_DOUBLE_EQ(g.find("score")->x, 0.82);
    // Here "gadgets" is an array, not an object, and is ignored. Score is off again because a
    // rebuild starts from the defaults and not from the layout applied before.
    g.reset(fake::edition(0).features, json::parse(R"({"gadgets": [1]})"));
    EXPECT_FALSE(g.find("score")->on);
}

TEST(Gadgets, JsonClampsAndKeepsWhatIsMissing) {
    lv::Gadgets g = fresh();
    // Numbers out of range are clamped, not refused: x 1.5 becomes 0.98, y -3 becomes 0, scale 0.1
    // becomes 0.5 and 9 becomes 2.5. The unknown "ghost" and the non-object "lives" are passed
    // over without spoiling the rest, although ghost's "on" has a wrong type.
    g.from_json(json::parse(R"({"items": {
        "fps": {"on": true, "x": 1.5, "y": -3, "scale": 0.1},
        "frametime": {"scale": 9},
        "playtime": {"x": 0.5},
        "ghost": {"on": "anything"},
        "lives": 5}})"));
    const lv::Gadget& fps = *g.find("fps");
    EXPECT_TRUE(fps.on);
    EXPECT_DOUBLE_EQ(fps.x, 0.98);
    EXPECT_DOUBLE_EQ(fps.y, 0.0);
    EXPECT_DOUBLE_EQ(fps.scale, 0.5);
    EXPECT_DOUBLE_EQ(g.find("frametime")->scale, 2.5);
    EXPECT_DOUBLE_EQ(g.find("playtime")->x, 0.5);
    // Only x was given, so y stays at its default.
    EXPECT_DOUBLE_EQ(g.find("playtime")->y, 0.30);
    EXPECT_TRUE(g.enabled);
    EXPECT_FALSE(g.find("ghost"));
}

TEST(Gadgets, WrongTypesIgnoreTheWholeObject) {
    // Each text pairs valid values with one of a wrong type, for example a number for "on" or a
    // string for "x". A reader that applied values as it met them would keep the valid ones, such
    // as enabled false, and fail the comparison.
    const char* bad[] = {
        R"({"enabled": "yes", "items": {"fps": {"on": true}}})",
        R"({"enabled": false, "items": {"fps": {"on": 1}}})",
        R"({"enabled": false, "items": {"fps": {"on": true}, "score": {"x": "0.5"}}})",
        R"({"enabled": false, "items": {"input": {"scale": null}}})",
    };
    for (const char* text : bad) {
        lv::Gadgets g = fresh();
        json before = g.to_json();
        g.from_json(json::parse(text));
        EXPECT_EQ(g.to_json(), before) << text;
    }
    lv::Gadgets g = fresh();
    json before = g.to_json();
    // Settings that are no object at all, an array or a string, change nothing; an object without
    // "items" still applies its "enabled".
    g.from_settings(json::array());
    g.from_settings("gadgets");
    EXPECT_EQ(g.to_json(), before);
    g.from_settings(json::parse(R"({"enabled": false})"));
    EXPECT_FALSE(g.enabled);
}

TEST(Gadgets, WrittenFormHoldsExactlyTheList) {
    lv::Gadgets g = fresh();
    g.from_settings(json::parse(R"({"enabled": true, "items": {"fps": {"on": true}, "unknown": {"on": true}}})"));
    json j = g.to_json();
    EXPECT_EQ(j["enabled"], true);
    ASSERT_EQ(j["items"].size(), 6u);
    EXPECT_FALSE(j["items"].contains("unknown"));
    EXPECT_EQ(j["items"]["fps"], json::parse(R"({"on": true, "x": 0.02, "y": 0.06, "scale": 1.0})"));
    lv::Gadgets back = fresh();
    // Set against the stored value, so the final comparison holds only if from_settings really
    // brings enabled back to true.
    back.enabled = false;
    back.from_settings(j);
    EXPECT_EQ(back.to_json(), j);
}

// In the smallest picture (309 x 232 at UI scale 0.5) the default column
// would overlap: later panels stand just clear of earlier ones, the stored
// places stay, and arrange mode shows the shown panels where play draws them,
// with a hidden one being arranged (FPS above FRAME TIME) clear of them too.
TEST(Gadgets, PlacedClearOfEachOtherAsInPlay) {
    fake::Adapter a;
    lv::GadgetContext ctx;
    ctx.adapter = &a;
    // The area does not start at 0, 0, so expected places are its origin plus a fraction of its
    // size.
    ctx.area = SDL_FRect{95, 334, 309, 232};
    lv::Gadgets g = fresh();
    for (lv::Gadget& x : g.list) x.on = x.id != "fps" && x.id != "lives";  // "lives" has no reading
    const json stored = g.to_json();
    // Strict comparisons, so panels that merely touch do not count as overlapping.
    auto meet = [](const lv::PlacedGadget& p, const lv::PlacedGadget& q) {
        return p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h;
    };
    // With -1 no gadget is being arranged, so the result holds the shown panels alone and serves
    // as the reference below.
    const auto play = g.place(ctx, 500, 900, 0.5, -1);
    ASSERT_EQ(play.size(), 4u);  // input, frametime, playtime, score
    // FRAME TIME at 0.17 of the picture's height is 33 high, past where PLAY TIME (0.30) would start.
    EXPECT_DOUBLE_EQ(play[1].y, 334 + 0.17 * 232);
    EXPECT_DOUBLE_EQ(play[2].y, play[1].y + play[1].h + 4);
    EXPECT_DOUBLE_EQ(play[2].x, play[1].x);
    for (int selected = 0; selected < int(g.list.size()); ++selected) {
        SCOPED_TRACE(g.list[std::size_t(selected)].id);
        // A selected gadget that is off is placed too, so this list may be one longer than play's.
        const auto arranged = g.place(ctx, 500, 900, 0.5, selected);
        std::size_t k = 0;
        for (const lv::PlacedGadget& p : arranged) {
            for (const lv::PlacedGadget& q : arranged) EXPECT_TRUE(&p == &q || !meet(p, q));
            // Skips the hidden panel being arranged. The shown ones must come in play's order with
            // play's exact boxes, k walking play alongside; the check after the loop catches any
            // left out.
            if (!g.list[p.index].on) continue;
            ASSERT_LT(k, play.size());
            EXPECT_EQ(p.index, play[k].index);
            EXPECT_EQ((std::vector<double>{p.x, p.y, p.w, p.h}),
                      (std::vector<double>{play[k].x, play[k].y, play[k].w, play[k].h}));
            ++k;
        }
        EXPECT_EQ(k, play.size());
    }
    // Panels were moved only in the results of place; the fractions in the list must be untouched.
    EXPECT_EQ(g.to_json(), stored);
}

TEST(Gadgets, ValueTexts) {
    fake::Adapter a;
    lv::GadgetContext ctx;
    ctx.fps = 59.94;
    ctx.emu_ms = 3.456;
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, hence 1:02:05 below.
    ctx.play_time = 3725;
    ctx.adapter = &a;
    lv::Gadgets g = fresh();
    // Neither a built-in nor an adapter value: it still counts as shown, with an empty text.
    g.add({"custom", "CUSTOM", true, 0.1, 0.1, 1.0, false});
    struct Row {
        const char* id;
        bool shown;
        const char* text;
    } rows[] = {
        {"fps", true, "59.9"},   {"frametime", true, "3.46 ms"}, {"playtime", true, "1:02:05"}, {"input", true, ""},
        {"score", true, "1200"}, {"lives", false, "--"},         {"custom", true, ""},
    };
    for (const Row& r : rows) {
        // Filled beforehand to prove that gadget_value overwrites the text even when the result is
        // empty.
        std::string text = "stale";
        EXPECT_EQ(lv::gadget_value(*g.find(r.id), ctx, text), r.shown) << r.id;
        EXPECT_EQ(text, r.text) << r.id;
    }
    a.cfg.values["lives"] = {"", 0, false};  // supported, but no value now
    std::string text;
    EXPECT_FALSE(lv::gadget_value(*g.find("lives"), ctx, text));
    EXPECT_EQ(text, "--");
    // Without an adapter, a gadget that has a value otherwise reads as one without.
    ctx.adapter = nullptr;
    EXPECT_FALSE(lv::gadget_value(*g.find("score"), ctx, text));
    EXPECT_EQ(text, "--");
}

}  // namespace
