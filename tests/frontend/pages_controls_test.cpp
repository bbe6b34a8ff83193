// Controller settings, binding pages with autofire and clearing, the hotkeys
// page, the controls reference and the controls reset.
#include "pages_fixture.h"
#include "tests/common/virtual_pad.h"

namespace {

using lv::UiEventKind;
using pages_test::App;
using Labels = std::vector<std::string>;

TEST(PagesControls, OverviewRows) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.on("Controller Settings");
    EXPECT_EQ(app.top().title, "CONTROLLER SETTINGS");
    EXPECT_EQ(app.labels(), (Labels{"Player 1 Controls", "Player 2 Controls", "Frontend Hotkeys", "Preset",
                                    "Stick Dead Zone", "Menu Shortcut (controller)", "Controls Reference", "CONNECTED",
                                    "Controller 1", "Reset All Controls"}));
    EXPECT_EQ(app.item("Player 2 Controls").help,
              "Remap player 2. Player 2 uses controller 2 plus their keyboard keys.");
    EXPECT_EQ(app.value("Controller 1"), "-");
    EXPECT_EQ(app.item("Reset All Controls").help, "");
    EXPECT_FALSE(app.item("Reset All Controls").opens_page);
    EXPECT_EQ(app.item("Menu Shortcut (controller)").choices,
              (std::vector<std::pair<std::string, std::string>>{{"back+start", "View + Menu (Select + Start)"},
                                                                {"l3+r3", "L3 + R3"},
                                                                {"lb+rb+start", "LB + RB + Start"},
                                                                {"guide", "Guide / Home"}}));
    EXPECT_EQ(app.value("Stick Dead Zone"), "30%");
    EXPECT_EQ(app.value("Preset"), "default");
    app.on("Menu Shortcut (controller)", UiEventKind::left);
    EXPECT_EQ(app.fe->input.menu_combo, "guide");

    // One player only: a single player row.
    App one;
    for (lv::InputAction& a : one.cfg[0].inputs) a.player = 0;
    ASSERT_TRUE(one.start(1, true));
    one.on("Controller Settings");
    EXPECT_EQ(one.row("Player 2 Controls"), -1);
    EXPECT_GE(one.row("Player 1 Controls"), 0);
}

// The pad whose row is selected goes: the selection moves to a row that is
// shown, before the page is drawn or takes an event.
TEST(PagesControls, APadUnpluggedTakesTheSelectionToAShownRow) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    virtual_pad::Pad one("Pad One"), two("Pad Two");
    ASSERT_TRUE(one.ok() && two.ok()) << SDL_GetError();
    app.fe->run_passes(2);
    ASSERT_EQ(app.fe->input.pad_count(), 2);
    app.on("Controller Settings");
    app.top().selected = app.row("Controller 2");
    ASSERT_GE(app.top().selected, 0);
    two.unplug();
    app.fe->run_passes(2);
    ASSERT_EQ(app.fe->input.pad_count(), 1);
    ASSERT_EQ(app.row("Controller 2"), -1);
    const lv::Page& p = app.top();
    EXPECT_TRUE(lv::PageStack::is_selectable(p.items[std::size_t(p.selected)]));
    EXPECT_EQ(p.items[std::size_t(p.selected)].label, "Controller 1") << "the shown row next to it";
    app.send(UiEventKind::up);
    EXPECT_EQ(app.top().items[std::size_t(app.top().selected)].label, "Controls Reference");
}

TEST(PagesControls, PresetsFromTheProfileWithTheirNames) {
    App app;
    app.profile[0] = R"({"control_presets": {"default": {}, "arcade": {}},
                         "control_preset_names": {"arcade": "Arcade stick", "default": 7}})";
    ASSERT_TRUE(app.start(1, true));
    app.on("Controller Settings");
    const auto& choices = app.item("Preset").choices;
    ASSERT_EQ(choices.size(), 2u);
    for (const auto& [id, label] : choices) EXPECT_EQ(label, id == "arcade" ? "Arcade stick" : id);
    app.on("Preset", UiEventKind::right);
    EXPECT_EQ(app.last_toast(), "Preset applied");
    // The choice is remembered, also after the mapper's "input" is saved again.
    const std::string chosen = app.value("Preset");
    app.fe->save_settings();
    EXPECT_EQ(app.value("Preset"), chosen);
    EXPECT_NE(app.fe->settings.get_string("input.preset", "default"), "default");
}

TEST(PagesBindings, ClearAutofireAndCapture) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.on("Controller Settings");
    app.on("Player 1 Controls");
    lv::Page& p = app.top();
    EXPECT_EQ(p.title, "PLAYER 1 CONTROLS");
    EXPECT_EQ(p.subtitle, "A / Enter: map a button     X / Del: clear     Left/Right: autofire");
    EXPECT_TRUE(p.wide);
    EXPECT_EQ(app.labels(), (Labels{"up", "down", "left", "right", "Button A", "Button B", "Start", "Coin"}));
    EXPECT_EQ(app.item("Button A").help, "Left/Right sets autofire for this button.");
    EXPECT_EQ(app.item("up").help, "");

    auto& bindings = app.fe->input.bindings;
    bindings[4] = {{1, SDL_SCANCODE_Z}, {2, SDL_CONTROLLER_BUTTON_A}};
    const std::string both = app.value("Button A");
    EXPECT_NE(both.find("  /  "), std::string::npos);
    // A key rebound goes to the list's end but reads first, as on every other row.
    app.fe->commit_binding(4, {1, SDL_SCANCODE_X});
    EXPECT_EQ(bindings[4].back(), (lv::Binding{1, SDL_SCANCODE_X}));
    EXPECT_EQ(app.value("Button A"),
              lv::binding_label({1, SDL_SCANCODE_X}) + "  /  " + lv::binding_label({2, SDL_CONTROLLER_BUTTON_A}));
    app.fe->commit_binding(4, {1, SDL_SCANCODE_Z});
    ASSERT_EQ(app.value("Button A"), both);
    // At 60 frames per second: periods 2 and 6 are 30 and 10 Hz.
    app.on("Button A", UiEventKind::right);
    EXPECT_EQ(app.fe->input.turbo[4], 2);
    EXPECT_EQ(app.value("Button A"), "[TURBO 30Hz] " + both);
    app.on("Button A", UiEventKind::left);
    app.on("Button A", UiEventKind::left);
    EXPECT_EQ(app.fe->input.turbo[4], 6);
    EXPECT_EQ(app.value("Button A").rfind("[TURBO 10Hz] ", 0), 0u);
    app.on("Button A", UiEventKind::clear);
    EXPECT_TRUE(bindings[4].empty());
    EXPECT_EQ(app.value("Button A"), "[TURBO 10Hz] (none)");

    // Direction rows: left/right belong to the engine, which leaves buttons alone.
    const int sel = app.row("up");
    app.on("up", UiEventKind::right);
    EXPECT_EQ(app.fe->input.turbo[0], 0);
    EXPECT_EQ(app.top().selected, sel);

    app.on("Coin");
    EXPECT_TRUE(app.fe->input.capturing);
    EXPECT_EQ(app.fe->capture_label, "Coin");
    EXPECT_EQ(app.fe->capture_action, 7u);
    app.draw();  // the capture prompt draws over the page
}

// The service switch has a page of its own, and a player's page names its
// rows alike whether the adapter's labels name the player or not.
// The "<>" key beside the left Shift of German and French keyboards has no
// name in SDL: captured, it is saved by its number and, after a restart,
// still bound in place of the key it replaced and named on its row.
TEST(PagesBindings, AKeySdlHasNoNameForIsKeptAcrossARestart) {
    const lv::Binding key{1, SDL_SCANCODE_NONUSBACKSLASH};
    std::string settings;
    {
        App app;
        ASSERT_TRUE(app.start(1, true));
        app.on("Controller Settings");
        app.on("Player 1 Controls");
        ASSERT_EQ(app.value("Start"), "Key 1  /  Menu/Start");
        app.on("Start");
        ASSERT_TRUE(app.fe->input.capturing);
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = SDL_SCANCODE_NONUSBACKSLASH;
        SDL_PushEvent(&e);
        app.fe->run_passes(1);
        ASSERT_FALSE(app.fe->input.capturing);
        EXPECT_EQ(app.value("Start"), "Key #100  /  Menu/Start");
        settings = pages_test::slurp(app.fe->settings.path);
        const nlohmann::json saved = nlohmann::json::parse(settings, nullptr, false);
        const nlohmann::json* bindings = lv::json_find(saved, "input.bindings");
        ASSERT_NE(bindings, nullptr) << settings;
        EXPECT_EQ(bindings->value("p1.start", nlohmann::json()),
                  nlohmann::json::parse(R"([{"button": "start"}, {"key": "#100"}])"))
            << settings;
    }
    App again;
    again.keep_files = true;
    ASSERT_TRUE(again.start(1, true));
    const std::vector<lv::Binding>& start = again.fe->input.bindings[6];
    EXPECT_EQ(start, (std::vector<lv::Binding>{{2, SDL_CONTROLLER_BUTTON_START}, key})) << settings;
    again.on("Controller Settings");
    again.on("Player 1 Controls");
    EXPECT_EQ(again.value("Start"), "Key #100  /  Menu/Start");
}

TEST(PagesBindings, TheServiceSwitchIsOnItsPlayersPageAndRowsReadAlike) {
    App app;
    app.cfg[0].inputs.push_back({"service", "Service Credit", 0, lv::InputKind::service, ""});
    for (std::size_t i = 8; i < 16; ++i) app.cfg[0].inputs[i].label = "P2 " + app.cfg[0].inputs[i].label;
    ASSERT_TRUE(app.start(1, true));
    app.on("Controller Settings");
    EXPECT_EQ(app.labels(), (Labels{"Player 1 Controls", "Player 2 Controls", "Frontend Hotkeys", "Preset",
                                    "Stick Dead Zone", "Menu Shortcut (controller)", "Controls Reference", "CONNECTED",
                                    "Controller 1", "Reset All Controls"}));
    const Labels player = {"up", "down", "left", "right", "Button A", "Button B", "Start", "Coin"};
    app.on("Player 2 Controls");
    EXPECT_EQ(app.labels(), player);
    app.send(UiEventKind::back);
    app.on("Player 1 Controls");
    Labels first = player;
    first.push_back("Service Credit");
    EXPECT_EQ(app.labels(), first);
    EXPECT_EQ(app.item("Service Credit").help, "");
    app.on("Service Credit", UiEventKind::clear);
    EXPECT_TRUE(app.fe->input.bindings[16].empty());
    app.send(UiEventKind::back);
    app.on("Controls Reference");
    EXPECT_EQ(app.labels()[16], "P1 Service Credit:  -");
}

TEST(PagesBindings, AKeyOfTheOtherPlayerIsKeptAndMarked) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    auto& bindings = app.fe->input.bindings;
    bindings[4] = {{1, SDL_SCANCODE_Z}, {2, SDL_CONTROLLER_BUTTON_A}};  // player 1's Button A
    // The same pad button on player 2 is another controller's: no clash.
    app.fe->commit_binding(12, {2, SDL_CONTROLLER_BUTTON_A});
    EXPECT_TRUE(app.fe->toasts.empty());
    // The same key is one key for both: both keep it, with a word when it is made.
    app.fe->commit_binding(12, {1, SDL_SCANCODE_Z});
    EXPECT_EQ(bindings[4].front(), (lv::Binding{1, SDL_SCANCODE_Z}));
    EXPECT_EQ(bindings[12].back(), (lv::Binding{1, SDL_SCANCODE_Z}));
    EXPECT_EQ(app.last_toast(), lv::binding_label({1, SDL_SCANCODE_Z}) + " is also bound to P1 Button A");
    // And on both players' pages.
    app.on("Controller Settings");
    app.on("Player 2 Controls");
    EXPECT_EQ(app.value("Button A").rfind("[SHARED: P1 Button A] ", 0), 0u) << app.value("Button A");
    EXPECT_EQ(app.value("Button B").find("SHARED"), std::string::npos);
    app.send(UiEventKind::back);
    app.on("Player 1 Controls");
    EXPECT_EQ(app.value("Button A").rfind("[SHARED: P2 Button A] ", 0), 0u) << app.value("Button A");
}

TEST(PagesBindings, AnInputAHotkeyOrTheProgramHoldsIsNeverTakenInSilence) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    auto& bindings = app.fe->input.bindings;
    const std::size_t hot = app.fe->game_input_count;  // Quick save, Quick load, Screenshot, ...
    const lv::Binding f5{1, SDL_SCANCODE_F5}, z{1, SDL_SCANCODE_Z}, pad_x{2, SDL_CONTROLLER_BUTTON_X};
    ASSERT_EQ(bindings[hot], std::vector<lv::Binding>{f5});
    bindings[4] = {z};               // P1 Button A
    bindings[hot].push_back(pad_x);  // Quick save on the first controller too
    const auto before = bindings;
    const std::string taken = "; clear it there first";
    struct Case {
        std::size_t action;
        lv::Binding b;
        std::string toast;
    } cases[] = {
        {4, f5, "Key F5 is taken by Quick save" + taken},
        {12, f5, "Key F5 is taken by Quick save" + taken},  // a key is one for every player
        {5, pad_x, "Pad X is taken by Quick save" + taken},
        {hot + 1, f5, "Key F5 is taken by Quick save" + taken},
        {hot + 1, z, "Key Z is taken by P1 Button A" + taken},
        {4, {1, SDL_SCANCODE_F11}, "Key F11 is kept for fullscreen"},
        {hot + 2, {1, SDL_SCANCODE_F11}, "Key F11 is kept for fullscreen"},
        {4, {1, SDL_SCANCODE_ESCAPE}, "Key Escape is kept for the pause menu"},
        {5, {1, SDL_SCANCODE_PAUSE}, "Key Pause is kept for the pause menu"},
    };
    for (const Case& c : cases) {
        app.fe->toasts.clear();
        app.fe->commit_binding(c.action, c.b);
        EXPECT_EQ(bindings, before) << c.toast;
        EXPECT_EQ(app.last_toast(), c.toast);
        EXPECT_TRUE(app.last_toast_error()) << c.toast;
    }
    // Another controller's button is another input.
    app.fe->toasts.clear();
    app.fe->commit_binding(13, pad_x);
    EXPECT_EQ(bindings[13].back(), pad_x);
    EXPECT_TRUE(app.fe->toasts.empty());
    // Within one player's game buttons a key still moves, with a word.
    app.fe->commit_binding(0, {1, SDL_SCANCODE_DOWN});
    EXPECT_EQ(bindings[0].back(), (lv::Binding{1, SDL_SCANCODE_DOWN}));
    EXPECT_TRUE(std::find(bindings[1].begin(), bindings[1].end(), lv::Binding{1, SDL_SCANCODE_DOWN}) ==
                bindings[1].end());
    EXPECT_EQ(app.last_toast(), "Key Down moved from P1 down");

    // A clash that a settings file brings is marked on both pages.
    bindings[4].push_back(f5);
    app.on("Controller Settings");
    app.on("Player 1 Controls");
    EXPECT_EQ(app.value("Button A").rfind("[SHARED: Quick save] ", 0), 0u) << app.value("Button A");
    app.send(UiEventKind::back);
    app.on("Frontend Hotkeys");
    EXPECT_EQ(app.value("Quick save").rfind("[SHARED: P1 Button A] ", 0), 0u) << app.value("Quick save");
}

TEST(PagesBindings, OneSubtitleAndHelpsThatNameTheHotkeysInUse) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    auto& bindings = app.fe->input.bindings;
    const std::size_t hot = app.fe->game_input_count;
    // One subtitle on every bindings page, whichever device was used last.
    const std::string subtitle = "A / Enter: map a button     X / Del: clear     Left/Right: autofire";
    app.on("Controller Settings");
    for (const char* page : {"Frontend Hotkeys", "Player 1 Controls"})
        for (const bool pad : {false, true}) {
            app.fe->input.last_from_pad = pad;
            app.on(page);
            app.draw();
            EXPECT_EQ(app.top().subtitle, subtitle) << page << " " << pad;
            app.send(UiEventKind::back);
        }
    app.fe->input.last_from_pad = false;
    app.fe->show_main_menu();

    // The fast-forward help names the key bound now; the rewind help keeps its words.
    const std::string rewind = "Hold Backspace (or your Rewind hotkey) to go back in time. Uses some memory and CPU.";
    app.on("Gameplay Settings");
    EXPECT_EQ(app.item("Fast-Forward Speed").help, "While holding the fast-forward hotkey (Tab).");
    EXPECT_EQ(app.item("Rewind").help, rewind);
    bindings[hot + 3] = {{1, SDL_SCANCODE_F7}, {2, SDL_CONTROLLER_BUTTON_Y}};
    bindings[hot + 4].clear();
    app.draw();
    EXPECT_EQ(app.item("Fast-Forward Speed").help, "While holding the fast-forward hotkey (F7 / Pad Y).");
    EXPECT_EQ(app.item("Rewind").help, rewind);
    app.fe->show_main_menu();

    // The pause menu's help follows a hotkey bound anew on a page opened above it.
    app.on("Start Game");
    app.play(2);
    app.fe->save_state(lv::quick_slot);
    app.fe->open_pause_menu();
    EXPECT_EQ(app.item("Quick Save").help, "Save to the quick slot (keyboard F5).");
    app.on("Controller Configuration");
    app.on("Frontend Hotkeys");
    app.fe->commit_binding(hot, {1, SDL_SCANCODE_F6});
    bindings[hot + 1] = {{2, SDL_CONTROLLER_BUTTON_B}};
    app.send(UiEventKind::back);
    app.send(UiEventKind::back);
    ASSERT_EQ(app.top().title, "PAUSED");
    app.draw();
    EXPECT_EQ(app.item("Quick Save").help, "Save to the quick slot (keyboard F6).");
    EXPECT_EQ(app.item("Quick Load").help, "Load the quick slot (Pad B).");
    bindings[hot].clear();
    app.draw();
    EXPECT_EQ(app.item("Quick Save").help, "Save to the quick slot (no hotkey set).");
}

TEST(PagesBindings, HotkeysPageListsTheFiveFrontendActions) {
    App app;
    app.cfg[0].info.frame_rate = 58.94;
    ASSERT_TRUE(app.start(1, true));
    app.on("Controller Settings");
    app.on("Frontend Hotkeys");
    EXPECT_EQ(app.top().title, "FRONTEND HOTKEYS");
    ASSERT_EQ(app.top().items.size(), 5u);
    for (const lv::MenuItem& m : app.top().items) EXPECT_EQ(m.help, "");
    // F5 by default; autofire does not apply.
    const std::string quick = app.top().items[0].label;
    EXPECT_EQ(app.value(quick), lv::binding_label({1, SDL_SCANCODE_F5}));
    app.on(quick, UiEventKind::right);
    EXPECT_EQ(app.value(quick), lv::binding_label({1, SDL_SCANCODE_F5}));
    app.send(UiEventKind::back);
    app.on("Player 1 Controls");
    app.on("Button A", UiEventKind::right);
    EXPECT_EQ(app.value("Button A").rfind("[TURBO 29Hz] ", 0), 0u);
}

TEST(PagesControls, ReferenceAndReset) {
    App app;
    app.cfg[0].inputs[13].label = "P2 Button B";  // labels may already name their player
    ASSERT_TRUE(app.start(1, true));
    app.fe->input.bindings[5].clear();
    app.fe->input.bindings[13].clear();
    app.on("Controller Settings");
    app.on("Controls Reference");
    EXPECT_EQ(app.top().title, "CONTROLS REFERENCE");
    const Labels lines = app.labels();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "P1 Button B:  -"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "P2 Button B:  -"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "P2 Button A:  -"), lines.end()) << "the others get their player";
    // The keys that always work, and the shortcut by its settings value.
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_EQ(lines[lines.size() - 2], "Always available: Esc = pause menu, F11 = fullscreen.");
    EXPECT_EQ(lines.back(), "Controller pause menu: back+start.");
    app.send(UiEventKind::back);

    app.fe->input.deadzone = 0.5;
    app.on("Reset All Controls");
    EXPECT_EQ(app.fe->dialog.text, "Restore the default controls for every player?");
    app.answer(true);
    EXPECT_EQ(app.last_toast(), "Controls reset");
    EXPECT_FALSE(app.last_toast_error());
    EXPECT_FALSE(app.fe->input.bindings[app.fe->game_input_count].empty());  // hotkeys have their keys
    EXPECT_DOUBLE_EQ(app.fe->input.deadzone, 0.5);
}

}  // namespace
