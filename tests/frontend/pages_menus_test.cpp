// The main menu and the pause menu over fake editions: rows, values, help
// texts that follow the settings, confirmations and what back does.
#include "pages_fixture.h"

namespace {

using lv::FrontendMode;
using lv::UiEventKind;
using pages_test::App;
using Labels = std::vector<std::string>;

// A second edition adds the Select Edition row, turns ROM Selection into ROM Configuration and
// fills the subtitle. Each form is checked on an App of its own, because the edition count is
// given to start().
TEST(PagesMainMenu, OneAndTwoEditionForms) {
    {
        App app;
        ASSERT_TRUE(app.start(1, true));
        EXPECT_EQ(app.fe->mode, FrontendMode::main_menu);
        EXPECT_EQ(app.top().title, "MAIN MENU");
        EXPECT_EQ(app.top().subtitle, "");
        EXPECT_EQ(app.labels(),
                  (Labels{"Start Game", "Load State", "Display Settings", "Audio Settings", "Controller Settings",
                          "Gameplay Settings", "Gadgets", "ROM Selection", "Extras", "About", "Exit"}));
        // Walks the page's items rather than labels(), so rows the page holds but does not show
        // are checked too: with a single edition no row carries a value.
        for (const lv::MenuItem& m : app.top().items) EXPECT_FALSE(m.get_text) << m.label;
        EXPECT_EQ(app.item("ROM Selection").help,
                  "Choose which copy of fake.zip (or unzipped folder) to use. Current: " + app.fe->content_path);
        EXPECT_EQ(app.item("Start Game").help, "Boot Fake - Original from power-on, just like the arcade board.");
    }
    App app;
    ASSERT_TRUE(app.start(2, true));
    EXPECT_EQ(app.top().subtitle, "Edition: Fake - Original");
    EXPECT_EQ(app.labels(), (Labels{"Start Game", "Select Edition", "Load State", "Display Settings", "Audio Settings",
                                    "Controller Settings", "Gameplay Settings", "Gadgets", "ROM Configuration",
                                    "Extras", "About", "Exit"}));
    // With two editions, the rows that depend on which one is active show its short name,
    // "Original", without the game's name that the subtitle has.
    for (const char* l : {"Start Game", "Select Edition", "Load State"}) EXPECT_EQ(app.value(l), "Original") << l;
    EXPECT_EQ(app.item("Load State").help, "Load an Original save state from a slot.");
    app.on("Select Edition");
    EXPECT_EQ(app.top().title, "SELECT EDITION");
    app.send(UiEventKind::back);
    app.on("ROM Configuration");
    EXPECT_EQ(app.top().title, "ROM CONFIGURATION");
}

// Follows one autosave through its life: absent on a new start, written by Return to Main Menu,
// then loaded by Continue. The steps share one App and must stay in this order.
TEST(PagesMainMenu, ContinueFollowsTheAutosaveAndTheFeature) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    EXPECT_EQ(app.row("Continue"), -1);
    app.on("Start Game");
    EXPECT_EQ(app.fe->mode, FrontendMode::playing);
    app.play(3);
    app.fe->open_pause_menu();
    EXPECT_EQ(app.item("Return to Main Menu").help, "Your progress is saved for Continue.");
    app.on("Return to Main Menu");
    EXPECT_EQ(app.fe->mode, FrontendMode::main_menu);
    ASSERT_GE(app.row("Continue"), 0);
    EXPECT_EQ(app.item("Continue").help, "Pick up the last Original session (saved automatically when you leave).");
    app.fe->features.save_states = false;  // read at every draw and step
    // Nothing rebuilds the page between the flag's change and this check, so a row whose
    // visibility was settled when the menu was built would fail here.
    EXPECT_EQ(app.row("Continue"), -1);
    EXPECT_EQ(app.row("Load State"), -1);
    // The autosave still exists, so the flag alone brings Continue back; the next step needs the
    // row to be shown.
    app.fe->features.save_states = true;
    app.on("Continue");
    EXPECT_EQ(app.fe->mode, FrontendMode::playing);
    // The mode alone would look the same after a plain boot. One state load shows that Continue
    // restored the session, and did so once.
    EXPECT_EQ(app.adapter().state_loads, 1);
}

// Either switch alone is enough to stop the autosave: first autosave is off with save states on,
// then the reverse. The help text has to warn of the loss in both cases.
TEST(PagesMainMenu, ReturnWithoutAutosaveSavesNothing) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.fe->autosave = false;
    app.on("Start Game");
    app.fe->open_pause_menu();
    EXPECT_EQ(app.item("Return to Main Menu").help, "Unsaved progress is lost.");
    app.on("Return to Main Menu");
    // save_states is still on here, so the missing row means that no autosave was written, not
    // that the feature hides it.
    EXPECT_EQ(app.row("Continue"), -1);
    app.fe->autosave = true;
    app.fe->features.save_states = false;
    app.on("Start Game");
    app.fe->open_pause_menu();
    EXPECT_EQ(app.item("Return to Main Menu").help, "Unsaved progress is lost.");
}

TEST(PagesMainMenu, BackAsksToQuit) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    // On the root page both events ask to quit instead of popping it. The refusal closes the
    // dialog and leaves that one page in place, which gives the second pass the same starting
    // point.
    for (int kind : {UiEventKind::back, UiEventKind::menu}) {
        app.send(kind);
        EXPECT_EQ(app.fe->dialog.title, "Exit");
        EXPECT_EQ(app.fe->dialog.text, "Quit Fake Program?");
        EXPECT_EQ(app.fe->dialog.buttons[0], "Quit");
        app.answer(false);
        EXPECT_TRUE(app.fe->running);
        EXPECT_EQ(app.fe->pages.pages.size(), 1u);
    }
    app.send(UiEventKind::back);
    app.answer(true);
    EXPECT_FALSE(app.fe->running);
    // A main-menu quit saves nothing.
    EXPECT_EQ(app.adapter().saves, 0);
}

TEST(PagesPauseMenu, RowsOfOneAndTwoEditions) {
    struct Case {
        int editions;
        Labels rows;
    };
    // Rows are listed in display order. With two editions the restart row takes the edition's
    // name, and Switch Edition comes just before Return to Main Menu.
    const Case cases[] = {
        {1,
         {"Resume Game", "Restart Game", "Save State", "Load State", "Quick Save", "Display Settings", "Audio Settings",
          "Controller Configuration", "Gadgets", "Gameplay Settings", "Screenshot", "Service Coin",
          "Return to Main Menu", "Exit Game"}},
        {2,
         {"Resume Game", "Restart Original", "Save State", "Load State", "Quick Save", "Display Settings",
          "Audio Settings", "Controller Configuration", "Gadgets", "Gameplay Settings", "Screenshot", "Service Coin",
          "Switch Edition", "Return to Main Menu", "Exit Game"}},
    };
    for (const Case& c : cases) {
        App app;
        // The fourth field decides whether a command gets a row in the pause menu: Service Coin
        // has true and is in both lists above, Factory Reset has false and is in neither.
        for (auto& cfg : app.cfg)
            cfg.commands = {{"coin", "Service Coin", "Adds a credit.", true, false},
                            {"factory", "Factory Reset", "Clears the EEPROM.", false, true}};
        ASSERT_TRUE(app.start(c.editions, true));
        app.on("Start Game");
        app.fe->open_pause_menu();
        EXPECT_EQ(app.fe->mode, FrontendMode::paused);
        // Pausing writes the edition's persistent files.
        ASSERT_FALSE(app.adapter().persistent_saves.empty());
        // The newest write must go to the running edition's own folder. The assertion before this
        // guards back(), which is undefined on an empty vector.
        EXPECT_EQ(app.adapter().persistent_saves.back(), app.fe->edition_dir);
        EXPECT_EQ(app.top().subtitle, "Fake - Original  -  00:00");
        EXPECT_EQ(app.labels(), c.rows) << c.editions;
        for (const char* l : {"Display Settings", "Audio Settings", "Controller Configuration", "Gameplay Settings"})
            EXPECT_EQ(app.item(l).help, "") << l;
        // The row exists only in the two-edition form, so its value is looked up only there.
        if (c.editions == 2) {
            EXPECT_EQ(app.value("Switch Edition"), "Original");
        }
    }
}

// Success closes the whole page stack and returns to play; failure keeps the pause menu open under
// an error toast. The two Apps have the same commands and differ only in commands_fail.
TEST(PagesPauseMenu, CommandsResumeOnSuccessAndStayOnFailure) {
    App app;
    app.cfg[0].commands = {{"coin", "Service Coin", "Adds a credit.", true, true}};
    ASSERT_TRUE(app.start(1, true));
    app.on("Start Game");
    app.fe->open_pause_menu();
    app.on("Service Coin");  // no confirmation here, whatever the flag says
    EXPECT_FALSE(app.fe->dialog.open);
    // Comparing the whole list also catches a command that runs twice for one press.
    EXPECT_EQ(app.adapter().ran_commands, std::vector<std::string>{"coin"});
    EXPECT_EQ(app.last_toast(), "ran coin");
    EXPECT_FALSE(app.last_toast_error());
    EXPECT_EQ(app.fe->mode, FrontendMode::playing);
    EXPECT_TRUE(app.fe->pages.pages.empty());
    EXPECT_TRUE(app.fe->input.wait_release);

    App failing;
    failing.cfg[0].commands = app.cfg[0].commands;
    failing.commands_fail = true;
    ASSERT_TRUE(failing.start(1, true));
    failing.on("Start Game");
    failing.fe->open_pause_menu();
    failing.on("Service Coin");
    EXPECT_EQ(failing.last_toast(), "failed coin");
    EXPECT_TRUE(failing.last_toast_error());
    EXPECT_EQ(failing.fe->mode, FrontendMode::paused);
    EXPECT_EQ(failing.top().title, "PAUSED");
}

// One session runs through all the steps, each starting from the mode the last one left, so a step
// moved or removed changes what the later ones see.
TEST(PagesPauseMenu, BackResumesQuickSaveResumesAndRestartAsksFirst) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.on("Start Game");
    app.play();
    app.fe->open_pause_menu();
    app.on("Display Settings");
    app.send(UiEventKind::back);  // a sub-page goes back to the pause menu
    EXPECT_EQ(app.top().title, "PAUSED");
    app.send(UiEventKind::back);
    EXPECT_EQ(app.fe->mode, FrontendMode::playing);
    EXPECT_TRUE(app.fe->pages.pages.empty());

    app.fe->open_pause_menu();
    // Has to come before the Quick Save below: Quick Load stays hidden until there is a quick save
    // to load.
    EXPECT_EQ(app.row("Quick Load"), -1);
    app.on("Quick Save");
    EXPECT_EQ(app.fe->mode, FrontendMode::playing);
    app.fe->open_pause_menu();
    EXPECT_GE(app.row("Quick Load"), 0);

    // Counts from here, so resets made while starting the game do not matter. The single check
    // after both answers covers the refusal too: had Cancel also reset, the count would be resets
    // + 2.
    const int resets = app.adapter().resets;
    app.on("Restart Game");
    EXPECT_EQ(app.fe->dialog.title, "Restart");
    EXPECT_EQ(app.fe->dialog.text, "Reset Fake - Original? Unsaved progress will be lost.");
    app.answer(false);
    EXPECT_EQ(app.fe->mode, FrontendMode::paused);
    app.on("Restart Game");
    app.answer(true);
    EXPECT_EQ(app.fe->mode, FrontendMode::playing);
    EXPECT_EQ(app.adapter().resets, resets + 1);
    app.play();

    app.fe->open_pause_menu();
    app.on("Exit Game");
    EXPECT_EQ(app.fe->dialog.text, "Quit Fake Program?");
    app.answer(true);
    EXPECT_FALSE(app.fe->running);
    // Autosave was left at its default, so quitting from a paused game writes the "auto" slot,
    // whereas a quit from the main menu saves nothing.
    EXPECT_TRUE(lv::is_regular_file(app.fe->saves.slot_path("auto")));  // autosaved on the way out
}

// A refused open_pause_menu() leaves the mode as it was, both at the main menu and in a running
// game whose edition has can_pause off.
TEST(PagesPauseMenu, NothingOutsidePlayOrWithoutPause) {
    App app;
    app.cfg[0].features.can_pause = false;
    ASSERT_TRUE(app.start(1, true));
    app.fe->open_pause_menu();
    EXPECT_EQ(app.fe->mode, FrontendMode::main_menu);
    app.on("Start Game");
    app.fe->open_pause_menu();
    EXPECT_EQ(app.fe->mode, FrontendMode::playing);
}

// The autotest's screenshots draw a frame a second time: that drawing must show
// the same picture and move nothing on (pause zoom, scroll, bar, toasts, hits).
TEST(FrameDrawing, DrawingAFrameAgainChangesNothing) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    lv::Frontend& fe = *app.fe;
    fe.start_game();
    fe.open_pause_menu();
    auto page = std::make_unique<lv::Page>();
    page->title = "LONG";
    // Forty rows make the list taller than the view, so that selecting the last one has to scroll.
    // The empty action is enough, as no row is activated.
    for (int i = 0; i < 40; ++i) page->items.push_back(lv::MenuItem::button("row " + std::to_string(i), "help", {}));
    fe.pages.push(std::move(page));
    app.draw();
    // The frame before this was drawn with the selection still at the top, so the jump to the last
    // row starts a scroll that one advance does not finish.
    app.top().selected = 39;
    fe.toast("a toast");
    // Runs before the expired toast is added, since this advance would already have removed it.
    fe.advance_frame();  // the zoom and the scroll are on their way
    // Past its time: the next advance takes it, drawing must not.
    fe.toasts.push_back(lv::Toast{"old", fe.ui_time - lv::toast_seconds - 1, false});
    const int w = fe.gfx.width, h = fe.gfx.height;
    // Draws without advancing, with shot_pending set only for that draw, then reads the whole
    // target back. ARGB8888 takes 4 bytes a pixel, so the pitch is w * 4: a width of 100 gives
    // rows of 400 bytes.
    auto shot = [&] {
        std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
        fe.shot_pending = true;
        fe.draw_frame();
        fe.shot_pending = false;
        EXPECT_EQ(SDL_RenderReadPixels(fe.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4), 0);
        return px;
    };
    const std::vector<std::uint32_t> first = shot();
    const double zoom = fe.pause_zoom, scroll = app.top().scroll, bar = app.top().highlight_y;
    // A copy, not a reference, so the second draw cannot alter the values it is compared with.
    const std::vector<lv::RowHit> hits = fe.pages.layout.hits;
    // These assertions keep the test meaningful: with the zoom already at 0 or 1, or the scroll at
    // 0, a draw that wrongly moved things on could go unnoticed.
    ASSERT_GT(zoom, 0.0);
    ASSERT_LT(zoom, 1.0);
    ASSERT_GT(scroll, 0.0);
    ASSERT_FALSE(hits.empty());
    EXPECT_TRUE(first == shot());
    // Exact equality of doubles is intended: a repeated draw must not write these values at all,
    // so there is no rounding to allow for.
    EXPECT_EQ(fe.pause_zoom, zoom);
    EXPECT_EQ(app.top().scroll, scroll);
    EXPECT_EQ(app.top().highlight_y, bar);
    EXPECT_EQ(fe.toasts.size(), 2u);
    // Stops the test on a different count, because the loop below indexes the new hits by the old
    // size.
    ASSERT_EQ(fe.pages.layout.hits.size(), hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(fe.pages.layout.hits[i].row, hits[i].row);
        EXPECT_EQ(fe.pages.layout.hits[i].y, hits[i].y);
    }
    // The next frame moves on.
    app.draw();
    EXPECT_GT(fe.pause_zoom, zoom);
    EXPECT_GT(app.top().scroll, scroll);
    // The advance drops the toast that was one second past its time and keeps "a toast", so two
    // become one.
    EXPECT_EQ(fe.toasts.size(), 1u);
}

// The first letter picks the article, as in the help text "Load an Original save state from a
// slot." An empty name still gets the article and its space, "a ".
TEST(PagesMenus, TheArticleFollowsTheName) {
    const std::pair<const char*, const char*> cases[] = {{"Original", "an Original"},
                                                         {"Extra Edition", "an Extra Edition"},
                                                         {"Zephra Kalvex", "a Zephra Kalvex"},
                                                         {"", "a "}};
    for (const auto& [name, text] : cases) EXPECT_EQ(lv::with_article(name), text) << name;
}

}  // namespace
