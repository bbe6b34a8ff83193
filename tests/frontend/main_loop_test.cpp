// The main loop run pass by pass over a fake edition, as a player meets it:
// the pad's pause shortcut in play.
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

}  // namespace
