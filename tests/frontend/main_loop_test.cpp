// The main loop run pass by pass over a fake edition, as a player meets it:
// the pad's pause shortcut in play, the output device going and coming back,
// files dropped on the window and the pointer under a window that opens.
#include <SDL.h>

#include "pages_fixture.h"
#include "tests/common/virtual_pad.h"

namespace {

using lv::FrontendMode;
using pages_test::App;

// A started game with one virtual pad that the frontend has opened.
struct PlayWithPad : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(app.start(1, true));
        // A headless window never has the focus: the pad's presses must count all the same.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        pad = std::make_unique<virtual_pad::Pad>();
        ASSERT_TRUE(pad->ok()) << SDL_GetError();
        app.fe->run_passes(2);  // the pad's arrival
        ASSERT_EQ(app.fe->input.pad_count(), 1);
        app.on("Start Game");
        ASSERT_EQ(app.fe->mode, FrontendMode::playing);
        app.fe->run_passes(2);
    }
    void TearDown() override {
        pad.reset();
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
    }
    App app;
    std::unique_ptr<virtual_pad::Pad> pad;
};

// Every shortcut the Controller Settings page offers, its buttons pressed one
// pass apart in their order and in the reverse order: the press that completes
// it opens the pause menu, and nothing else happens with it.
TEST_F(PlayWithPad, TheMenuShortcutPausesWhateverTheOrderOfItsButtons) {
    lv::Frontend& fe = *app.fe;
    for (const lv::MenuCombo& combo : lv::menu_combos) {
        std::vector<int> buttons;
        for (SDL_GameControllerButton b : combo.buttons)
            if (b != SDL_CONTROLLER_BUTTON_INVALID) buttons.push_back(b);
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(combo.id) + (reversed ? " reversed" : ""));
            if (reversed) std::reverse(buttons.begin(), buttons.end());
            fe.input.menu_combo = combo.id;
            for (int b : buttons) {
                ASSERT_EQ(fe.mode, FrontendMode::playing);
                pad->button(b, true);
                fe.run_passes(1);
            }
            fe.run_passes(3);
            EXPECT_EQ(fe.mode, FrontendMode::paused);
            EXPECT_EQ(fe.pages.top() ? fe.pages.top()->title : "no page", "PAUSED");
            EXPECT_EQ(fe.pages.pages.size(), 1u);
            for (int b : buttons) pad->button(b, false);
            fe.run_passes(1);
            if (fe.mode == FrontendMode::paused) fe.resume_game();
            fe.run_passes(2);
            ASSERT_EQ(fe.mode, FrontendMode::playing);
        }
    }
}

// A key pressed in the same pass as the button that completes the shortcut is
// not lost with that button's press: the pause page it opened takes it.
TEST_F(PlayWithPad, AKeyPressedWithTheShortcutsLastButtonReachesThePausePage) {
    lv::Frontend& fe = *app.fe;
    fe.input.menu_combo = "back+start";
    pad->button(SDL_CONTROLLER_BUTTON_BACK, true);
    fe.run_passes(1);
    ASSERT_EQ(fe.mode, FrontendMode::playing);
    pad->button(SDL_CONTROLLER_BUTTON_START, true);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = SDL_SCANCODE_DOWN;
    SDL_PushEvent(&key);
    fe.run_passes(1);
    ASSERT_EQ(fe.mode, FrontendMode::paused);
    ASSERT_NE(fe.pages.top(), nullptr);
    EXPECT_EQ(fe.pages.top()->selected, app.row("Restart Game")) << "the Down key moved the selection";
    pad->button(SDL_CONTROLLER_BUTTON_START, false);
    pad->button(SDL_CONTROLLER_BUTTON_BACK, false);
    fe.run_passes(2);
    EXPECT_EQ(fe.mode, FrontendMode::paused) << "releasing the shortcut resumes nothing";
}

// What the Audio page's Output Device row reads.
std::string device_row_text(lv::Frontend& fe) {
    std::unique_ptr<lv::Page> page = fe.page_audio();
    if (page->refresh) page->refresh(*page);
    for (const lv::MenuItem& m : page->items) {
        if (m.label != "Output Device") continue;
        const std::string v = m.get_choice();
        for (const auto& [value, label] : m.choices)
            if (value == v) return label;
        return v;
    }
    return "no row";
}

SDL_Event audio_device_event(Uint32 type, Uint32 which) {
    SDL_Event e{};
    e.type = type;
    e.adevice.which = which;
    e.adevice.iscapture = 0;
    return e;
}

// The chosen output device is removed in play: the system default plays at
// once, the toast and the Audio page say so, and the choice stays; when a
// device of that name appears again the sound goes back to it. The dummy
// driver's one named device stands for the chosen one.
TEST(AudioDevice, ALostOutputFallsBackToTheDefaultAndComesBack) {
    const std::string chosen = "System audio output device";
    App app;
    app.settings_text = R"({"audio": {"device": "System audio output device"}})";
    ASSERT_TRUE(app.start(1, true));
    lv::Frontend& fe = *app.fe;
    const std::vector<std::string> names = lv::audio_device_names();
    ASSERT_NE(std::find(names.begin(), names.end(), chosen), names.end()) << lv::audio_driver_name();
    app.on("Start Game");
    fe.run_passes(2);
    ASSERT_NE(fe.audio.device_id, 0u);
    EXPECT_EQ(device_row_text(fe), chosen);
    fe.save_settings();
    const std::string file = pages_test::slurp(fe.settings.path);

    SDL_Event removed = audio_device_event(SDL_AUDIODEVICEREMOVED, fe.audio.device_id);
    SDL_PushEvent(&removed);
    fe.run_passes(1);
    EXPECT_NE(fe.audio.device_id, 0u) << "the system default is open";
    EXPECT_NE(SDL_GetAudioDeviceStatus(fe.audio.device_id), SDL_AUDIO_STOPPED);
    EXPECT_EQ(app.last_toast(), "Audio output " + chosen + " disconnected: using the system default");
    EXPECT_EQ(device_row_text(fe), "System default (" + chosen + " disconnected)");
    EXPECT_EQ(fe.audio.device, chosen) << "the choice stays";
    // Another device's removal changes nothing.
    const std::size_t toasts = fe.toasts.size();
    SDL_Event other = audio_device_event(SDL_AUDIODEVICEREMOVED, fe.audio.device_id + 7);
    SDL_PushEvent(&other);
    fe.run_passes(1);
    EXPECT_EQ(fe.toasts.size(), toasts);

    SDL_Event added = audio_device_event(SDL_AUDIODEVICEADDED, 0);
    SDL_PushEvent(&added);
    fe.run_passes(1);
    EXPECT_NE(fe.audio.device_id, 0u);
    EXPECT_EQ(app.last_toast(), "Audio output " + chosen + " connected again");
    EXPECT_EQ(device_row_text(fe), chosen);
    fe.save_settings();
    EXPECT_EQ(pages_test::slurp(fe.settings.path), file) << "the settings file is unchanged";
}

// A chosen device that was missing at the start and appears later takes the
// sound without "connected again": it never left. Lost after that, its
// return is said so.
TEST(AudioDevice, AChosenDeviceMissingAtTheStartIsNotSaidToComeAgain) {
    const std::string chosen = "System audio output device";
    App app;
    ASSERT_TRUE(app.start(1, true));
    lv::Frontend& fe = *app.fe;
    // As a start whose chosen device fails to open leaves it: the default plays, the choice stays.
    fe.audio.close();
    fe.audio.open(fe.game_info.sample_rate);
    fe.audio.device = chosen;
    ASSERT_TRUE(fe.audio.fallen_back());
    app.on("Start Game");
    fe.run_passes(2);

    SDL_Event added = audio_device_event(SDL_AUDIODEVICEADDED, 0);
    SDL_PushEvent(&added);
    fe.run_passes(1);
    EXPECT_NE(fe.audio.device_id, 0u);
    EXPECT_FALSE(fe.audio.fallen_back()) << "the chosen device plays";
    EXPECT_EQ(device_row_text(fe), chosen);
    for (const lv::Toast& t : fe.toasts) EXPECT_EQ(t.text.find("connected again"), std::string::npos) << t.text;

    SDL_Event removed = audio_device_event(SDL_AUDIODEVICEREMOVED, fe.audio.device_id);
    SDL_PushEvent(&removed);
    fe.run_passes(1);
    EXPECT_EQ(app.last_toast(), "Audio output " + chosen + " disconnected: using the system default");
    SDL_PushEvent(&added);
    fe.run_passes(1);
    EXPECT_EQ(app.last_toast(), "Audio output " + chosen + " connected again");
}

void drop(const std::string& path) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(path.c_str());
    SDL_PushEvent(&e);
}

// A drop that loads closes the "Could not load" of an earlier one, whether it
// comes while the dialog is open or in the same pass; a path that is not
// there says so.
TEST(Drops, ADropThatLoadsClosesAnEarlierFailureAndAMissingFileIsNamed) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    lv::Frontend& fe = *app.fe;
    const std::string home = frontend_env::home();
    pages_test::touch(home + "/bad.zip", 10);
    pages_test::touch(home + "/good.zip", 10);
    app.adapter().cfg.content_error = "Not a set of this game.";
    drop(home + "/bad.zip");
    fe.run_passes(1);
    ASSERT_TRUE(fe.dialog.open);
    EXPECT_EQ(fe.dialog.title, "Could not load");
    EXPECT_EQ(fe.dialog.text, "bad.zip: Not a set of this game.");
    app.adapter().cfg.content_error.clear();
    drop(home + "/good.zip");
    fe.run_passes(1);
    EXPECT_EQ(app.last_toast(), "Loaded good.zip");
    EXPECT_FALSE(fe.dialog.open) << "the stale error is gone";
    EXPECT_EQ(fe.mode, FrontendMode::main_menu);

    // Two files in one drop, the first not there.
    drop(home + "/gone/x.zip");
    drop(home + "/good.zip");
    fe.run_passes(1);
    EXPECT_EQ(app.last_toast(), "Loaded good.zip");
    EXPECT_FALSE(fe.dialog.open);

    drop(home + "/gone/x.zip");
    fe.run_passes(1);
    ASSERT_TRUE(fe.dialog.open);
    EXPECT_EQ(fe.dialog.text, "x.zip: Not found. It may have been moved or deleted.");
}

// With a pad present at start, the motion SDL sends when the window appears
// under a still pointer (its first placement, without relative movement)
// keeps the pad's hints; moving the mouse then shows the keyboard's.
TEST(Pointer, AWindowOpeningUnderAStillPointerIsNoMouseUse) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    virtual_pad::Pad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    App app;
    ASSERT_TRUE(app.start(1, true));
    lv::Frontend& fe = *app.fe;
    ASSERT_EQ(fe.input.pad_count(), 1);
    ASSERT_TRUE(fe.input.last_from_pad);
    const std::size_t selected = std::size_t(app.top().selected);
    const Uint32 window = SDL_GetWindowID(fe.window);
    SDL_Event enter{};
    enter.type = SDL_WINDOWEVENT;
    enter.window.event = SDL_WINDOWEVENT_ENTER;
    enter.window.windowID = window;
    SDL_PushEvent(&enter);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = window;
    motion.motion.x = 300;
    motion.motion.y = 400;
    SDL_PushEvent(&motion);
    fe.run_passes(1);
    EXPECT_TRUE(fe.input.last_from_pad) << "the footer keeps the pad's hints";
    EXPECT_EQ(std::size_t(app.top().selected), selected);
    motion.motion.x += 4;
    motion.motion.xrel = 4;
    SDL_PushEvent(&motion);
    fe.run_passes(1);
    EXPECT_FALSE(fe.input.last_from_pad) << "a mouse that moves is in use";
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
}

}  // namespace
