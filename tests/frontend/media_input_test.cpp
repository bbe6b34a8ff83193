// Input mapper: action bytes, autofire, dead zone, UI events and repeat, capture, binding JSON, presets.
#include <gtest/gtest.h>

#include "tests/common/virtual_pad.h"
#include "tests/frontend/media_fixture.h"

namespace {

using lv::Binding;
using K = lv::UiEventKind;

// The position of a row is the action's index everywhere in these tests: in the polled bytes, in
// mapper.bindings and in mapper.turbo. The enum below names those positions, so a row added or
// moved here needs the same change there.
std::vector<lv::InputAction> test_actions() {
    return {
        {"p1_up", "Up", 0, 1, ""},
        {"p1_down", "Down", 0, 2, ""},
        {"p1_left", "Left", 0, 3, ""},
        {"p1_right", "Right", 0, 4, ""},
        {"p1_a", "Shot", 0, 0, "A"},
        {"p1_start", "Start", 0, 5, ""},
        {"p1_coin", "Coin", 0, 6, ""},
        {"p2_up", "Up", 1, 1, ""},
        {"p2_down", "Down", 1, 2, ""},
        {"fe.quicksave", "Quick save", 0, 0, ""},
        {"fe.ffwd", "Fast-forward (hold)", 0, 0, ""},
    };
}
// Must stay in step with the rows of test_actions; nothing checks it, and a shift would make a
// test read another action's byte.
enum { P1_UP, P1_DOWN, P1_LEFT, P1_RIGHT, P1_A, P1_START, P1_COIN, P2_UP, P2_DOWN, FE_SAVE, FE_FFWD };

using VirtualPad = virtual_pad::Pad;

// Each test gets a fresh mapper with a hand-driven clock and the built-in bindings. Keys are held
// through lv::inject_key and UI events are handed straight to the mapper, so no test waits for
// real time or real input.
struct InputTest : ::testing::Test {
    void SetUp() override {
        media_test::sdl_up();
        // The lambda reads the member at each call, so assigning to now moves the mapper's clock
        // at once and time-outs can be tested to the millisecond.
        mapper.ticks = [this] { return now; };
        mapper.reset(actions);
        // An empty profile holds no presets, so this loads the built-in bindings. Later tests
        // count on them: the first player's up, for instance, starts as key 82, button 11 and the
        // negative side of axis 1.
        mapper.apply_preset(nlohmann::json::object(), "default");
    }
    void TearDown() override {
        // Injected keys are not part of the mapper, so one left down could be read by the next
        // test. Keys already released in the test are released a second time here.
        for (int sc : held) lv::inject_key(sc, false);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        mapper.close_pads();
    }
    // Keys held as the autotest script holds them.
    void hold(int scancode, bool down) {
        // Only presses are remembered; a release does not take the key off the list, which serves
        // just for the cleanup in TearDown.
        lv::inject_key(scancode, down);
        if (down) held.push_back(scancode);
    }
    std::vector<int> held;
    // Returns one byte per action. The default frame 0 is an "on" frame for each period in the
    // autofire test, so a test that passes no frame sees a held key as pressed.
    std::vector<std::uint8_t> poll(std::uint64_t frame = 0) {
        std::vector<std::uint8_t> out;
        mapper.poll_actions(out, frame);
        return out;
    }
    static SDL_Event key(int scancode, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_Scancode(scancode);
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }
    // The instance id in cbutton.which stays 0 here. The menu shortcut test fills it in, because
    // there the controller that sent the event matters.
    static SDL_Event pad_button(int b) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = std::uint8_t(b);
        return e;
    }
    static SDL_Event pad_axis(int a, int v) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = std::uint8_t(a);
        e.caxis.value = Sint16(v);
        return e;
    }
    std::vector<lv::InputAction> actions = test_actions();
    lv::InputMapper mapper;
    std::uint32_t now = 0;
};

TEST_F(InputTest, KeysAndOppositeDirections) {
    // The second player has no built-in bindings, so it needs a key of its own before the two
    // players can be compared.
    mapper.bindings[P2_DOWN] = {{1, SDL_SCANCODE_S}};
    EXPECT_EQ(poll(), std::vector<std::uint8_t>(actions.size(), 0));
    hold(SDL_SCANCODE_UP, true);
    hold(SDL_SCANCODE_DOWN, true);
    auto out = poll();
    EXPECT_EQ(out[P1_UP], 0);  // the first player's up and down cancel
    EXPECT_EQ(out[P1_DOWN], 0);
    hold(SDL_SCANCODE_DOWN, false);
    hold(SDL_SCANCODE_S, true);
    // Up has been held since the first press. Its byte returns as soon as the first player's down
    // is released, although the second player's down is now active: opposites cancel only within
    // one player.
    out = poll();
    EXPECT_EQ(out[P1_UP], 1);  // different players do not
    EXPECT_EQ(out[P2_DOWN], 1);
    hold(SDL_SCANCODE_LEFT, true);
    hold(SDL_SCANCODE_RIGHT, true);
    out = poll();
    EXPECT_EQ(out[P1_LEFT] + out[P1_RIGHT], 0);
    // Start and coin have their built-in keys.
    hold(SDL_SCANCODE_1, true);
    hold(SDL_SCANCODE_5, true);
    out = poll();
    EXPECT_EQ(out[P1_START], 1);
    EXPECT_EQ(out[P1_COIN], 1);
    // Out-of-range codes are never held.
    EXPECT_FALSE(mapper.binding_active(Binding{1, 600}, 0));
    EXPECT_FALSE(mapper.binding_active(Binding{1, -1}, 0));
    EXPECT_FALSE(mapper.binding_active(Binding{2, 0}, 0));  // no controller
}

// The phase comes from the frame number passed to poll, not from the moment the key went down, so
// each period starts again at frame 0 while the key stays held throughout.
TEST_F(InputTest, AutofireRatesByFrame) {
    mapper.bindings[P1_A] = {{1, SDL_SCANCODE_Z}};
    hold(SDL_SCANCODE_Z, true);
    // Periods 0 and 1 mean a steady press. From 2 up, the action is on for the first half of the
    // period, rounded down: period 3 gives 3 / 2 = 1 frame on and 2 off, so frames 0 and 3 fire;
    // period 4 gives 2 on and 2 off.
    struct Case {
        int period;
        std::vector<int> want;
    } cases[] = {{0, {1, 1, 1, 1, 1, 1}}, {1, {1, 1, 1, 1, 1, 1}}, {2, {1, 0, 1, 0, 1, 0}},
                 {3, {1, 0, 0, 1, 0, 0}}, {4, {1, 1, 0, 0, 1, 1}}, {6, {1, 1, 1, 0, 0, 0}}};
    for (const Case& c : cases) {
        mapper.turbo[P1_A] = c.period;
        std::vector<int> got;
        for (std::uint64_t f = 0; f < 6; ++f) got.push_back(poll(f)[P1_A]);
        EXPECT_EQ(got, c.want) << "period " << c.period;
    }
}

TEST_F(InputTest, WaitForReleaseAndCaptureSilenceTheGame) {
    hold(SDL_SCANCODE_UP, true);
    mapper.wait_release = true;
    EXPECT_EQ(poll()[P1_UP], 0);
    // A second poll with the key still down shows that the flag outlives a call; only a poll that
    // finds nothing held clears it.
    EXPECT_EQ(poll()[P1_UP], 0);
    hold(SDL_SCANCODE_UP, false);
    hold(SDL_SCANCODE_5, false);
    EXPECT_EQ(poll()[P1_UP], 0);
    EXPECT_FALSE(mapper.wait_release);  // cleared in the same call once nothing is held
    hold(SDL_SCANCODE_UP, true);
    EXPECT_EQ(poll()[P1_UP], 1);
    mapper.start_capture();
    // Up is still held from the line above, so the 0 comes from the capture alone. A key pressed
    // to be bound must not also move the player.
    EXPECT_EQ(poll()[P1_UP], 0);
}

TEST_F(InputTest, KeyboardUiEventsAndRepeat) {
    // Directions and paging let key repeats through; accept, back and menu drop them, so a held
    // Return accepts once. The repeat flag is set for directions only: a repeated Q gives
    // page_prev with the flag false.
    struct Case {
        int scancode;
        bool repeat;
        std::vector<std::int32_t> kinds;
        bool repeat_flag;
    } cases[] = {
        {SDL_SCANCODE_UP, false, {K::up}, false},        {SDL_SCANCODE_UP, true, {K::up}, true},
        {SDL_SCANCODE_RIGHT, true, {K::right}, true},    {SDL_SCANCODE_RETURN, false, {K::accept}, false},
        {SDL_SCANCODE_RETURN, true, {}, false},          {SDL_SCANCODE_KP_ENTER, false, {K::accept}, false},
        {SDL_SCANCODE_X, false, {K::back}, false},       {SDL_SCANCODE_BACKSPACE, true, {}, false},
        {SDL_SCANCODE_Q, true, {K::page_prev}, false},   {SDL_SCANCODE_PAGEDOWN, false, {K::page_next}, false},
        {SDL_SCANCODE_ESCAPE, false, {K::menu}, false},  {SDL_SCANCODE_ESCAPE, true, {}, false},
        {SDL_SCANCODE_DELETE, false, {K::clear}, false}, {SDL_SCANCODE_F, false, {}, false},
    };
    for (const Case& c : cases) {
        // Set to the opposite value first, so the check below proves that the event changed it.
        // Even a key that makes no UI event, such as F or a repeated Return, marks the keyboard as
        // the last device used.
        mapper.last_from_pad = true;
        std::vector<lv::UiEvent> out;
        mapper.translate_event(key(c.scancode, c.repeat), out);
        EXPECT_FALSE(mapper.last_from_pad);
        ASSERT_EQ(out.size(), c.kinds.size()) << c.scancode << " repeat " << c.repeat;
        if (!out.empty()) {
            EXPECT_EQ(out[0].kind, c.kinds[0]);
            EXPECT_EQ(out[0].repeat, c.repeat_flag) << c.scancode;
            EXPECT_FALSE(out[0].from_pad);
        }
    }
    // Controller buttons: menu events from the pad; directions are not events here.
    std::pair<int, std::int32_t> pads[] = {{0, K::accept},    {1, K::back},       {2, K::clear}, {6, K::menu},
                                           {9, K::page_prev}, {10, K::page_next}, {11, 0},       {3, 0}};
    // A kind of 0 stands for no event. Button 11 is D-pad up, whose menu movement comes from
    // pad_navigation; an event from here as well would move the menu twice.
    for (auto [button, kind] : pads) {
        std::vector<lv::UiEvent> out;
        mapper.translate_event(pad_button(button), out);
        // The keyboard loop left this false, so the first button is what turns it back to true.
        EXPECT_TRUE(mapper.last_from_pad);
        ASSERT_EQ(out.size(), kind ? 1u : 0u) << button;
        if (kind) {
            EXPECT_EQ(out[0].kind, kind);
            EXPECT_TRUE(out[0].from_pad);
        }
    }
    EXPECT_EQ(lv::InputMapper::event_caption(K::accept), "Accept");
    EXPECT_EQ(lv::InputMapper::event_caption(K::menu), "");
}

TEST_F(InputTest, CaptureTakesTheFirstSuitableInput) {
    // The first number of a binding is its kind: 1 a key, 2 a controller button, 3 the positive
    // side of an axis, 4 the negative side. The value -32768 has no positive counterpart in 16
    // bits, so the size of a deflection must be worked out in a wider type.
    struct Case {
        SDL_Event event;
        Binding want;
    } cases[] = {
        {key(SDL_SCANCODE_K), {1, SDL_SCANCODE_K}},
        {pad_button(SDL_CONTROLLER_BUTTON_Y), {2, SDL_CONTROLLER_BUTTON_Y}},
        {pad_axis(SDL_CONTROLLER_AXIS_LEFTY, -32768), {4, SDL_CONTROLLER_AXIS_LEFTY}},
        {pad_axis(SDL_CONTROLLER_AXIS_RIGHTX, 26001), {3, SDL_CONTROLLER_AXIS_RIGHTX}},
        {pad_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768),
         {3, SDL_CONTROLLER_AXIS_TRIGGERLEFT}},  // a trigger is positive
    };
    for (const Case& c : cases) {
        // The clock stands still through each round, so the capture cannot end by time-out and
        // only the event can finish it.
        now = 100000;
        mapper.start_capture();
        std::vector<lv::UiEvent> ui;
        // Ignored while capturing: Guide and a small stick motion.
        mapper.translate_event(pad_button(SDL_CONTROLLER_BUTTON_GUIDE), ui);
        mapper.translate_event(pad_axis(SDL_CONTROLLER_AXIS_LEFTX, 26000), ui);
        // A value no case wants, so the comparison further down proves that poll_capture wrote the
        // result.
        Binding got{9, 9};
        EXPECT_FALSE(mapper.poll_capture(got));
        mapper.translate_event(c.event, ui);
        EXPECT_TRUE(ui.empty());  // no UI events during a capture
        EXPECT_TRUE(mapper.poll_capture(got));
        EXPECT_EQ(got, c.want);
        EXPECT_FALSE(mapper.capturing);
        // The input just caught is probably still held. Waiting for its release keeps it from
        // acting in the game at once, and a new capture can start in the next round with this flag
        // still set.
        EXPECT_TRUE(mapper.wait_release);
    }
    Binding untouched{7, 7};
    // A return of true means only that no capture is running any more. A caller must therefore not
    // take it as proof that the binding was written.
    EXPECT_TRUE(mapper.poll_capture(untouched));  // not capturing: out left alone
    EXPECT_EQ(untouched, (Binding{7, 7}));
}

TEST_F(InputTest, CaptureEndsOnEscapeAtOnceOrAfterSixSeconds) {
    // Escape in the program's first seconds (ticks below 6000) still ends the capture.
    now = 1500;
    mapper.start_capture();
    std::vector<lv::UiEvent> ui;
    mapper.translate_event(key(SDL_SCANCODE_ESCAPE), ui);
    Binding got{1, 1};
    EXPECT_TRUE(mapper.poll_capture(got));
    // A cancelled capture writes an empty binding over the old {1, 1}, unlike a call with no
    // capture running, which leaves its argument alone.
    EXPECT_EQ(got, Binding{});
    // Escape is the menu key outside a capture; here it must only cancel, or the menu would react
    // to the same press.
    EXPECT_TRUE(ui.empty());
    // Time-out: exactly 6000 ms still waits, one more ends with nothing.
    now = 20000;
    mapper.start_capture();
    now = 26000;
    EXPECT_FALSE(mapper.poll_capture(got));
    now = 26001;
    EXPECT_TRUE(mapper.poll_capture(got));
    EXPECT_EQ(got, Binding{});
    // A new capture starts clean after a cancelled one.
    mapper.start_capture();
    // The start time is taken afresh, so 0 ms have passed, not the 6001 of the capture before it.
    EXPECT_FALSE(mapper.poll_capture(got));
}

TEST_F(InputTest, CommitRulesMoveBindingsBetweenActions) {
    // Up's key goes to up in place of its old key; down of the same player loses it.
    mapper.bindings[P1_DOWN] = {{1, SDL_SCANCODE_W}, {2, 12}};
    mapper.bindings[P2_UP] = {{1, SDL_SCANCODE_W}};
    mapper.assign_binding(P1_UP, Binding{1, SDL_SCANCODE_W});
    // Only bindings of the same sort are replaced: key 82 goes, the button and the axis stay, and
    // the new key is added at the end. The comparison depends on that order.
    EXPECT_EQ(mapper.bindings[P1_UP], (std::vector<Binding>{{2, 11}, {4, 1}, {1, SDL_SCANCODE_W}}));
    EXPECT_EQ(mapper.bindings[P1_DOWN], (std::vector<Binding>{{2, 12}}));
    EXPECT_EQ(mapper.bindings[P2_UP], (std::vector<Binding>{{1, SDL_SCANCODE_W}}));  // other player keeps it
    // A new axis direction replaces every axis binding.
    mapper.assign_binding(P1_UP, Binding{3, 3});
    // Both signs of an axis count as one sort, so {3, 3} removes {4, 1} although kind and axis
    // number differ.
    EXPECT_EQ(mapper.bindings[P1_UP], (std::vector<Binding>{{2, 11}, {1, SDL_SCANCODE_W}, {3, 3}}));
    // This is the value a cancelled or timed-out capture hands back, so its result can be passed
    // on without a check.
    mapper.assign_binding(P1_UP, Binding{});  // nothing caught: nothing changes
    EXPECT_EQ(mapper.bindings[P1_UP].size(), 3u);
}

TEST_F(InputTest, BindingJsonRoundTripsAndRefusals) {
    const Binding all[] = {{1, SDL_SCANCODE_UP},
                           {1, SDL_SCANCODE_LCTRL},
                           {2, SDL_CONTROLLER_BUTTON_DPAD_UP},
                           {2, SDL_CONTROLLER_BUTTON_START},
                           {3, SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
                           {4, SDL_CONTROLLER_AXIS_LEFTY}};
    // Bindings are stored by name, so each kind has to survive the way to text and back.
    for (const Binding& b : all) EXPECT_EQ(lv::binding_from_json(lv::binding_to_json(b)), b) << b.kind << " " << b.code;
    // The member's name carries the kind. For an axis the leading sign does the rest: "+" is kind
    // 3 and "-" is kind 4.
    EXPECT_EQ(lv::binding_to_json(all[1]), (nlohmann::json{{"key", "Left Ctrl"}}));
    EXPECT_EQ(lv::binding_to_json(all[4]), (nlohmann::json{{"axis", "+righttrigger"}}));
    EXPECT_EQ(lv::binding_to_json(all[5]), (nlohmann::json{{"axis", "-lefty"}}));
    EXPECT_TRUE(lv::binding_to_json(Binding{}).is_null());
    const Binding unnamed{1, SDL_SCANCODE_NONUSBACKSLASH};
    EXPECT_EQ(lv::binding_to_json(unnamed), (nlohmann::json{{"key", "#100"}}));
    EXPECT_EQ(lv::binding_from_json(lv::binding_to_json(unnamed)), unnamed);
    // Unreadable input gives an empty binding, never an error. The first character of an axis is
    // taken off as its sign and anything but "-" counts as positive, so "xleftx" reads as axis 0.
    // Key numbers 0 and 512 lie just outside the accepted range, and the twenty-digit one would
    // overflow a 64-bit integer.
    struct Case {
        const char* json;
        Binding want;
    } cases[] = {
        {R"({"axis": "+"})", {}},
        {R"({"axis": "xleftx"})", {3, 0}},
        {R"({"key": "No Such Key", "button": "a"})", {}},  // the other members are not consulted
        {R"({"key": 5})", {}},
        {R"({"button": "dpdown"})", {2, 12}},
        {R"({"button": "bogus"})", {}},
        {R"(["key", "Up"])", {}},
        {R"({"other": 1})", {}},
        // A key SDL has no name for is kept by its number; only "#" and digits read so.
        {R"({"key": "#100"})", {1, SDL_SCANCODE_NONUSBACKSLASH}},
        {R"({"key": "#"})", {1, SDL_SCANCODE_NONUSHASH}},  // SDL's own name of that key
        {R"({"key": "#0"})", {}},
        {R"({"key": "#512"})", {}},
        {R"({"key": "#99999999999999999999"})", {}},
        {R"({"key": "#10a"})", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(lv::binding_from_json(nlohmann::json::parse(c.json)), c.want) << c.json;
}

TEST_F(InputTest, MapperJsonRoundTripAndWrongTypes) {
    mapper.deadzone = 0.45;
    mapper.menu_combo = "l3+r3";
    mapper.turbo[P1_A] = 3;
    mapper.bindings[FE_SAVE] = {{1, SDL_SCANCODE_F5}};
    nlohmann::json j = mapper.to_json();
    EXPECT_EQ(j["turbo"], (nlohmann::json{{"p1_a", 3}}));  // only nonzero periods
    // An action with nothing bound is written as an empty array and not left out, which is why the
    // count below equals the number of actions.
    EXPECT_EQ(j["bindings"]["fe.ffwd"], nlohmann::json::array());
    EXPECT_EQ(j["bindings"].size(), actions.size());

    lv::InputMapper other;
    other.ticks = [] { return 0u; };
    // The action ids have to be in place before from_json, which finds its entries by those ids.
    other.reset(actions);
    other.from_json(j);
    EXPECT_EQ(other.bindings, mapper.bindings);
    EXPECT_EQ(other.turbo, mapper.turbo);
    EXPECT_EQ(other.deadzone, 0.45);
    EXPECT_EQ(other.menu_combo, "l3+r3");
    EXPECT_EQ(other.to_json(), j);

    // Wrong types leave values; unknown names are dropped; numbers are brought into range.
    other.from_json(nlohmann::json::parse(R"({"deadzone": "big", "menu_combo": 7,
        "bindings": {"p1_up": "Up", "p1_down": [{"key": "Nope"}, {"key": "S"}, 3]},
        "turbo": {"p1_a": "fast", "p2_up": 1e300, "p2_down": -4}})"));
    EXPECT_EQ(other.deadzone, 0.45);
    EXPECT_EQ(other.menu_combo, "l3+r3");
    // A value that is not an array leaves the whole list as it was.
    EXPECT_EQ(other.bindings[P1_UP], mapper.bindings[P1_UP]);
    // An array replaces the list, and elements that cannot be read are skipped one by one: the
    // unknown key and the number 3 go, S remains.
    EXPECT_EQ(other.bindings[P1_DOWN], (std::vector<Binding>{{1, SDL_SCANCODE_S}}));
    // Autofire does not keep its value on a wrong type: the first load had set 3 here, and "fast"
    // turns it into 0.
    EXPECT_EQ(other.turbo[P1_A], 0);
    // Periods are kept within 0 to 6. The limit has to be applied before the conversion to an
    // integer, since converting 1e300 to int is undefined in C++.
    EXPECT_EQ(other.turbo[P2_UP], 6);
    EXPECT_EQ(other.turbo[P2_DOWN], 0);
    other.from_json(nlohmann::json::parse(R"({"deadzone": 5})"));
    // The dead zone is kept within 0.05 to 0.9, so a bad file can neither switch it off nor make
    // the stick useless.
    EXPECT_EQ(other.deadzone, 0.9);
    other.from_json(nlohmann::json::parse(R"({"deadzone": 0})"));
    EXPECT_EQ(other.deadzone, 0.05);
    other.from_json(nlohmann::json::array());  // not an object: nothing
    EXPECT_EQ(other.deadzone, 0.05);
}

TEST_F(InputTest, PresetsFromTheProfile) {
    nlohmann::json profile = nlohmann::json::parse(R"({"control_presets": {
        "default": {"p1_a": [{"key": "Z"}]},
        "triggers": {"p1_a": [{"axis": "+righttrigger"}, {"key": "Bogus"}], "p1_up": "not an array",
                     "fe.quicksave": [{"key": "F1"}]}}})");
    EXPECT_EQ(lv::preset_names(profile), (std::vector<std::string>{"default", "triggers"}));
    // Without a non-empty object of presets there is still one name to offer, which apply_preset
    // answers with the built-in bindings.
    for (const char* bad : {"[]", "{}", R"({"control_presets": 3})", R"({"control_presets": {}})"})
        EXPECT_EQ(lv::preset_names(nlohmann::json::parse(bad)), (std::vector<std::string>{"default"})) << bad;

    mapper.turbo[P1_A] = 4;
    mapper.apply_preset(profile, "triggers");
    // The unknown key is dropped without spoiling the valid entry beside it.
    EXPECT_EQ(mapper.bindings[P1_A], (std::vector<Binding>{{3, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}}));
    EXPECT_EQ(mapper.bindings[P1_UP], (std::vector<Binding>{{1, 82}, {2, 11}, {4, 1}}));  // built in
    // The preset does not mention start or coin, so each falls back on its own. Scancodes 30 and
    // 34 are the keys 1 and 5; buttons 6 and 4 are Start and Back.
    EXPECT_EQ(mapper.bindings[P1_START], (std::vector<Binding>{{1, 30}, {2, 6}}));
    EXPECT_EQ(mapper.bindings[P1_COIN], (std::vector<Binding>{{1, 34}, {2, 4}}));
    EXPECT_TRUE(mapper.bindings[P2_UP].empty());  // second player: nothing built in
    EXPECT_EQ(mapper.bindings[FE_SAVE], (std::vector<Binding>{{1, SDL_SCANCODE_F1}}));
    EXPECT_TRUE(mapper.bindings[FE_FFWD].empty());
    EXPECT_EQ(mapper.turbo[P1_A], 4);         // untouched
    mapper.apply_preset(profile, "unknown");  // falls back to "default"
    EXPECT_EQ(mapper.bindings[P1_A], (std::vector<Binding>{{1, SDL_SCANCODE_Z}}));
    // Applying a preset replaces the bindings of actions it does not name too: the F1 set by
    // "triggers" is gone.
    EXPECT_TRUE(mapper.bindings[FE_SAVE].empty());
}

TEST_F(InputTest, PresetChosenLaterKeepsTheHotkeys) {
    nlohmann::json profile = nlohmann::json::parse(R"({"control_presets": {
        "stick": {"p1_a": [{"button": "a"}], "fe.quicksave": [{"key": "F1"}]}}})");
    mapper.give_default_hotkeys();
    EXPECT_EQ(mapper.bindings[FE_SAVE], (std::vector<Binding>{{1, SDL_SCANCODE_F5}}));
    EXPECT_EQ(mapper.bindings[FE_FFWD], (std::vector<Binding>{{1, SDL_SCANCODE_TAB}}));
    mapper.bindings[FE_FFWD] = {{2, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}};
    // The player's own shoulder button and the F5 from the defaults must both survive, while the
    // game actions take the new preset.
    mapper.apply_preset_keeping_hotkeys(profile, "stick");
    EXPECT_EQ(mapper.bindings[P1_A], (std::vector<Binding>{{2, SDL_CONTROLLER_BUTTON_A}}));
    EXPECT_EQ(mapper.bindings[FE_SAVE], (std::vector<Binding>{{1, SDL_SCANCODE_F5}}));  // not the preset's F1
    EXPECT_EQ(mapper.bindings[FE_FFWD], (std::vector<Binding>{{2, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}}));
    // Defaults go only where nothing is bound.
    mapper.apply_preset(profile, "stick");
    // The plain apply_preset has just put F1 on quick save and emptied fast-forward, so only the
    // second gets its default back.
    mapper.give_default_hotkeys();
    EXPECT_EQ(mapper.bindings[FE_SAVE], (std::vector<Binding>{{1, SDL_SCANCODE_F1}}));
    EXPECT_EQ(mapper.bindings[FE_FFWD], (std::vector<Binding>{{1, SDL_SCANCODE_TAB}}));
}

TEST(BindingLabels, NamesForDisplay) {
    media_test::sdl_up();
    // Kinds other than 1 to 4 show "-". Buttons without a display name of their own fall back to
    // SDL's name, as with "misc1", then to "?". The triggers read the same for either sign, and an
    // axis number SDL does not have becomes "Axis".
    struct Case {
        Binding b;
        const char* label;
    } cases[] = {{{0, 0}, "-"},
                 {{9, 1}, "-"},
                 {{1, SDL_SCANCODE_UP}, "Key Up"},
                 {{1, SDL_SCANCODE_NONUSBACKSLASH}, "Key #100"},
                 {{2, 0}, "Pad A"},
                 {{2, 6}, "Menu/Start"},
                 {{2, 14}, "D-Pad Right"},
                 {{2, 17}, "Paddle 2"},
                 {{2, 15}, "misc1"},
                 {{2, 99}, "?"},
                 {{3, 0}, "L-Stick Right"},
                 {{4, 1}, "L-Stick Up"},
                 {{4, 3}, "R-Stick Up"},
                 {{3, 4}, "LT/L2"},
                 {{4, 5}, "RT/R2"},
                 {{3, 9}, "Axis"}};
    for (const Case& c : cases) EXPECT_EQ(lv::binding_label(c.b), c.label) << c.b.kind << " " << c.b.code;
}

// Adds one virtual controller in slot 0, whose buttons and sticks the tests set directly.
struct PadTest : InputTest {
    void SetUp() override {
        // Comes first because SDL must be running before a virtual controller can be made; the
        // controller in turn must exist before open_pads looks for it. A failed ASSERT here makes
        // gtest skip the test body.
        InputTest::SetUp();
        pad = std::make_unique<VirtualPad>();
        ASSERT_TRUE(pad->ok()) << SDL_GetError();
        mapper.open_pads();
        ASSERT_EQ(mapper.pad_count(), 1);
    }
    void TearDown() override {
        // The mapper lets go of its handle before the virtual device disappears. The base class
        // closes the pads once more, so close_pads must cope with having none open.
        mapper.close_pads();
        pad.reset();
        InputTest::TearDown();
    }
    std::unique_ptr<VirtualPad> pad;
};

TEST_F(PadTest, OpensControllersAndNamesThem) {
    EXPECT_EQ(mapper.pad_name(0), "Media Test Pad");
    EXPECT_EQ(mapper.first_pad_name, "Media Test Pad");
    EXPECT_TRUE(mapper.last_from_pad);
    // An empty slot and a number far past the slots in use both give "-", so a caller need not
    // check pad_count first.
    EXPECT_EQ(mapper.pad_name(1), "-");
    EXPECT_EQ(mapper.pad_name(7), "-");
    mapper.rumble(10);  // accepted without a motor
}

TEST_F(PadTest, DeadZoneAndTriggers) {
    mapper.deadzone = 0.3;
    const Binding down{3, SDL_CONTROLLER_AXIS_LEFTY}, trig{3, SDL_CONTROLLER_AXIS_TRIGGERLEFT};
    // With a dead zone of 0.3 the limit is a little over 9830 of the 16-bit range, so 9830 is
    // still idle and 9831 is held. A kind 4 binding answers only to negative values. Triggers have
    // a fixed limit, which 8000 does not pass and 8001 does.
    struct Case {
        Binding b;
        int value;
        bool held;
    } cases[] = {{down, 9830, false},   {down, 9831, true},  {{4, 1}, -9831, true},
                 {{4, 1}, 9831, false}, {trig, 8000, false}, {trig, 8001, true}};
    for (const Case& c : cases) {
        pad->axis(c.b.code, c.value);
        EXPECT_EQ(mapper.binding_active(c.b, 0), c.held) << c.b.code << " " << c.value;
    }
    mapper.deadzone = 0.9;
    pad->axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 8001);
    EXPECT_TRUE(mapper.binding_active(trig, 0));  // triggers ignore the dead zone
    // Player 2 uses slot 1, which is empty.
    EXPECT_FALSE(mapper.binding_active(trig, 1));
    // Buttons through the preset: the D-pad drives the first player's up.
    pad->button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    EXPECT_EQ(poll()[P1_UP], 1);
}

TEST_F(PadTest, NavigationRepeatsAt380ThenEvery90) {
    pad->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    std::vector<std::uint32_t> fired;
    // The loop variable is the fixture's clock, so each step of 10 ms also moves the mapper's
    // time. Both delays are multiples of 10, so the firing times come out exact.
    for (now = 1000; now <= 1600; now += 10) {
        std::vector<lv::UiEvent> out;
        mapper.pad_navigation(out);
        for (const auto& e : out) {
            EXPECT_EQ(e.kind, K::down);
            EXPECT_TRUE(e.from_pad);
            EXPECT_EQ(e.repeat, now != 1000);
            fired.push_back(now - 1000);
        }
    }
    // The first press fires at 0, the next at 380, then 380 + 90 = 470 and 560. The following one,
    // at 650, lies past the end of the loop.
    EXPECT_EQ(fired, (std::vector<std::uint32_t>{0, 380, 470, 560}));
    // Release, then press again: at once.
    pad->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    std::vector<lv::UiEvent> out;
    // The release is noticed only by a call made while nothing is held. Without this one the next
    // press would look like the same hold and wait for its repeat.
    mapper.pad_navigation(out);
    EXPECT_TRUE(out.empty());
    pad->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    mapper.pad_navigation(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].repeat);
    // The stick wins over the D-pad, the larger deflection decides the axis.
    pad->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    // When both axes are far enough out, the larger one wins: with 25000 and -21000 the x axis
    // gives right. A deflection of 15000 is too small for menu movement, so the last case gives
    // nothing.
    struct Case {
        int x, y;
        std::int32_t kind;
    } cases[] = {{0, -30000, K::up},
                 {25000, -21000, K::right},
                 {-21000, 25000, K::down},
                 {-30000, 100, K::left},
                 {15000, 15000, 0}};
    for (const Case& c : cases) {
        // Centring the stick, with a call in between, makes each case a fresh press. The clock
        // does not move here, so a direction taken for a continued hold would not fire.
        pad->axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
        pad->axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
        out.clear();
        mapper.pad_navigation(out);  // released
        pad->axis(SDL_CONTROLLER_AXIS_LEFTX, c.x);
        pad->axis(SDL_CONTROLLER_AXIS_LEFTY, c.y);
        mapper.pad_navigation(out);
        ASSERT_EQ(out.size(), c.kind ? 1u : 0u) << c.x << "," << c.y;
        if (c.kind) {
            EXPECT_EQ(out[0].kind, c.kind);
        }
    }
    // Silent during a capture.
    pad->axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);
    // The stick already points up and would give an event on the next call, so the silence comes
    // from the capture.
    mapper.start_capture();
    out.clear();
    mapper.pad_navigation(out);
    EXPECT_TRUE(out.empty());
}

TEST_F(PadTest, MenuComboFiresOncePerHold) {
    mapper.menu_combo = "l3+r3";
    pad->button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true);
    EXPECT_FALSE(mapper.menu_combo_held());
    pad->button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);
    EXPECT_TRUE(mapper.menu_combo_held());
    // The answer is true once, on the first call that finds both buttons down, so a caller asking
    // on each frame does not open and close the menu over and over.
    EXPECT_FALSE(mapper.menu_combo_held());
    pad->button(SDL_CONTROLLER_BUTTON_LEFTSTICK, false);
    // This call has to see the shortcut incomplete before it can fire again; one button let go is
    // enough.
    EXPECT_FALSE(mapper.menu_combo_held());
    pad->button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true);
    EXPECT_TRUE(mapper.menu_combo_held());
    mapper.menu_combo = "Back+Start";  // not one of the four: never matches
    pad->button(SDL_CONTROLLER_BUTTON_BACK, true);
    pad->button(SDL_CONTROLLER_BUTTON_START, true);
    // The flag may still be set from the hold above and would itself make the answer false.
    // Clearing it leaves the unknown name as the only reason.
    mapper.combo_was_held = false;
    EXPECT_FALSE(mapper.menu_combo_held());
}

// The press that makes the shortcut held on its controller is the shortcut's
// and makes no UI event; any other press, and one that leaves the shortcut
// incomplete, makes its usual one.
TEST_F(PadTest, ThePressCompletingTheMenuShortcutMakesNoUiEvent) {
    using Btn = SDL_GameControllerButton;
    // What counts is the state after the press. Any button of the shortcut may be the last one, so
    // the right shoulder completes "lb+rb+start"; A pressed while the shortcut is already held is
    // not part of it and still accepts.
    struct Case {
        const char* combo;
        std::vector<Btn> held;
        Btn pressed;
        std::int32_t kind;  // 0: no event
    } cases[] = {
        {"back+start", {SDL_CONTROLLER_BUTTON_BACK}, SDL_CONTROLLER_BUTTON_START, 0},
        {"back+start", {}, SDL_CONTROLLER_BUTTON_START, K::menu},
        {"back+start", {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START}, SDL_CONTROLLER_BUTTON_A, K::accept},
        {"l3+r3", {SDL_CONTROLLER_BUTTON_BACK}, SDL_CONTROLLER_BUTTON_START, K::menu},
        {"lb+rb+start",
         {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_START},
         SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
         0},
        {"lb+rb+start", {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, K::page_prev},
        {"none", {SDL_CONTROLLER_BUTTON_BACK}, SDL_CONTROLLER_BUTTON_START, K::menu},
    };
    // The shortcut is judged on the controller that sent the event, so the event needs the real
    // instance id of the pad in slot 0.
    const SDL_JoystickID which = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(mapper.pads[0]));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.combo) + " pressing " + std::to_string(c.pressed));
        // The cases share one virtual pad, so a button left down by the case before could complete
        // a shortcut by accident.
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) pad->button(b, false);
        mapper.menu_combo = c.combo;
        for (Btn b : c.held) pad->button(b, true);
        // The pad's state is set before the event is translated. The event names just one button,
        // so whether the others are down has to be read from the controller itself.
        pad->button(c.pressed, true);
        SDL_Event e = pad_button(c.pressed);
        e.cbutton.which = which;
        std::vector<lv::UiEvent> out;
        mapper.translate_event(e, out);
        ASSERT_EQ(out.size(), c.kind ? 1u : 0u);
        if (c.kind) {
            EXPECT_EQ(out[0].kind, c.kind);
        }
    }
}

}  // namespace
