// The gadgets page and the arrange mode: moves, steps, toggles, scale steps
// and where leaving the mode lands.
#include <algorithm>

#include "pages_fixture.h"

namespace {

using lv::FrontendMode;
using lv::UiEventKind;
using pages_test::App;

TEST(PagesGadgets, RowsHelpAndTheMasterSwitch) {
    App app;
    // Chosen so that the help text has a budget worth rounding: 1000 / 58.94 is 16.97, shown as
    // 17.0 ms below.
    app.cfg[0].info.frame_rate = 58.94;
    ASSERT_TRUE(app.start(1, true));
    app.on("Gadgets");
    EXPECT_EQ(app.top().title, "GADGETS");
    EXPECT_EQ(app.top().subtitle, "Information panels around the game picture");
    const auto labels = app.labels();
    // One row for each gadget, plus three that belong to no gadget: the master switch at the top,
    // the arrange row and the note at the bottom.
    ASSERT_EQ(labels.size(), app.fe->gadgets.list.size() + 3);
    EXPECT_EQ(labels.front(), "Show Gadgets");
    EXPECT_EQ(labels[labels.size() - 2], "Arrange Gadgets...");
    // A note, not a panel of its own; the game's panels are the rows above it.
    const std::string note = "Score / lives / stage panels";
    const std::string why =
        "Game-data panels appear only when the runtime exposes verified values. This release has no documented "
        "memory map for them, so none are guessed.";
    EXPECT_EQ(labels.back(), note);
    EXPECT_EQ(app.value(note), "see above");
    EXPECT_EQ(app.item(note).help, why);
    // The adapter's values titled as the adapter labels them.
    EXPECT_EQ(labels[5], "1P Score");
    // Row 0 is the master switch, so indexes 5 and 6 are the fifth and sixth panel rows.
    EXPECT_EQ(labels[6], "Lives");
    for (const lv::Gadget& g : app.fe->gadgets.list) {
        // Looked up by title, and row() returns the first shown match, so gadget titles must
        // differ from each other and from the page's other rows.
        const std::string help = app.item(g.title).help;
        if (g.from_adapter) {
            EXPECT_EQ(help, "Supplied by the game runtime.");
        }
        if (g.id == "frametime") {
            EXPECT_EQ(help, "Time spent emulating each frame (lower is better; budget is 17.0 ms).");
        }
        if (g.id == "input") {
            EXPECT_EQ(help, "Shows what the game receives from player 1, after remapping and autofire.");
        }
    }
    const lv::Gadget& first = app.fe->gadgets.list.front();
    // Copied out so that the later checks can find the gadget afresh by id instead of relying on
    // the reference while events are handled.
    const std::string id = first.id, title = first.title;
    app.on(title);
    // One accept flips the gadget, so this also relies on the first gadget starting switched off.
    EXPECT_TRUE(app.fe->gadgets.find(id)->on);
    app.on("Show Gadgets");
    EXPECT_FALSE(app.fe->gadgets.enabled);
    app.on(title);  // dimmed and inert
    EXPECT_TRUE(app.fe->gadgets.find(id)->on);
    // The switch reaches the settings at once, without leaving the page.
    EXPECT_EQ(app.fe->settings.user["gadgets"]["enabled"], false);

    // start() removes the HOME and data folders that both instances share, so the checks on the
    // first app have to come before this one starts.
    App plain;
    // Without adapter values there are no panels above for the note to point to, so its value
    // changes while its help stays the same.
    plain.cfg[0].features.values.clear();
    ASSERT_TRUE(plain.start(1, true));
    plain.on("Gadgets");
    EXPECT_EQ(plain.value(note), "not available");
    EXPECT_EQ(plain.item(note).help, why);
}

// The page must have at least one row, since the selection is used as an index unchecked.
std::string selected_label(const lv::Page& p) { return p.items[std::size_t(p.selected)].label; }

// Leaving the mode shows the row that started it, and back goes on to the
// menu's row that opened the page.
void expect_back_where_it_started(App& app) {
    // Ends on the Gadgets page again, reopened from the menu, so a caller can go straight on to
    // its arrange row. A failed assertion in here returns only from this helper and the calling
    // test carries on.
    EXPECT_EQ(selected_label(app.top()), "Arrange Gadgets...");
    app.send(UiEventKind::back);
    ASSERT_EQ(app.fe->pages.pages.size(), 1u);
    EXPECT_EQ(selected_label(app.top()), "Gadgets");
    app.send(UiEventKind::accept);
    EXPECT_EQ(app.top().title, "GADGETS");
}

TEST(PagesGadgets, ArrangeModeMovesStepsAndLeavesToTheMainMenuBeforeAGame) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.on("Gadgets");
    app.on("Arrange Gadgets...");
    EXPECT_EQ(app.fe->mode, FrontendMode::arrange_gadgets);
    EXPECT_TRUE(app.fe->pages.pages.empty());
    EXPECT_EQ(app.fe->arrange_index, 0);
    // The gadget at arrange_index 0, which the events below act on. The reference holds only as
    // long as the list is not resized.
    lv::Gadget& g = app.fe->gadgets.list[0];
    g.x = 0.5;
    app.send(UiEventKind::right);
    // A single press moves by 0.006 and a repeated one by 0.012, hence 0.5, 0.506, 0.518.
    EXPECT_NEAR(g.x, 0.506, 1e-12);
    app.send(UiEventKind::right, true);
    EXPECT_NEAR(g.x, 0.518, 1e-12);
    g.x = 0.95;
    app.send(UiEventKind::right);
    // The upper limit: 0.95 + 0.006 would be 0.956, which is clamped back.
    EXPECT_DOUBLE_EQ(g.x, 0.95);
    // Outside the range, either move brings it back inside.
    g.y = 0.98;
    app.send(UiEventKind::up);
    // One step up from 0.98 gives 0.974, still beyond the limit, so the result is the limit itself
    // and not a plain step.
    EXPECT_DOUBLE_EQ(g.y, 0.95);
    g.y = 0.5;
    app.send(UiEventKind::up);
    EXPECT_NEAR(g.y, 0.494, 1e-12);
    g.y = 0.98;
    app.send(UiEventKind::down);
    EXPECT_DOUBLE_EQ(g.y, 0.95);
    const bool on = g.on;
    app.send(UiEventKind::accept);
    EXPECT_NE(g.on, on);
    struct Step {
        double from, to;
    };
    // Scale climbs through fixed steps and wraps from 2.0 to 0.75. A value that is not one of the
    // steps, such as 2.5 or 0.5, goes to 1.0.
    for (const Step& s : {Step{1.25, 1.5}, Step{2.0, 0.75}, Step{2.5, 1.0}, Step{0.5, 1.0}, Step{0.755, 1.0}}) {
        g.scale = s.from;
        app.send(UiEventKind::clear);
        EXPECT_DOUBLE_EQ(g.scale, s.to) << s.from;
    }
    app.send(UiEventKind::page_prev);
    // Stepping back from index 0 wraps to the last gadget, and the next step forward wraps to 0
    // again.
    EXPECT_EQ(app.fe->arrange_index, int(app.fe->gadgets.list.size()) - 1);
    app.send(UiEventKind::page_next);
    EXPECT_EQ(app.fe->arrange_index, 0);
    app.draw();

    app.send(UiEventKind::back);
    EXPECT_EQ(app.fe->mode, FrontendMode::main_menu);
    // The stack was emptied on entering the mode, so leaving has to rebuild both levels: the menu
    // below and the Gadgets page on top.
    ASSERT_EQ(app.fe->pages.pages.size(), 2u);
    EXPECT_EQ(app.fe->pages.pages[0]->title, "MAIN MENU");
    EXPECT_EQ(app.top().title, "GADGETS");
    expect_back_where_it_started(app);
    // Kept in the settings when the mode ends.
    const nlohmann::json saved = app.fe->settings.user["gadgets"];
    EXPECT_TRUE(saved.is_object());
}

TEST(PagesGadgets, LeavingWhileTheAttractPreviewRanReturnsToTheMainMenu) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    for (int i = 0; i < 3; ++i) app.fe->run_frame(false, false);  // the preview behind the main menu
    // The preview leaves a frame count and a picture size just as a game does, so neither can tell
    // the frontend which menu to return to. These assertions make sure the test really sets up
    // that case.
    ASSERT_GT(app.fe->frame_count, 0u);
    ASSERT_GT(app.fe->video.native_width, 0);
    app.on("Gadgets");
    app.on("Arrange Gadgets...");
    app.send(UiEventKind::back);
    EXPECT_EQ(app.fe->mode, FrontendMode::main_menu);
    ASSERT_EQ(app.fe->pages.pages.size(), 2u);
    EXPECT_EQ(app.fe->pages.pages[0]->title, "MAIN MENU");
    EXPECT_EQ(app.top().title, "GADGETS");

    // With nothing to arrange, the first event of whatever kind ends the mode, here an up, and
    // lands on the menu itself instead of the Gadgets page.
    app.fe->gadgets.list.clear();
    app.on("Arrange Gadgets...");
    app.send(UiEventKind::up);
    EXPECT_EQ(app.fe->mode, FrontendMode::main_menu);
    EXPECT_EQ(app.top().title, "MAIN MENU");
}

TEST(PagesGadgets, LeavingAfterAGameReturnsToThePauseMenu) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.on("Start Game");
    app.play(2);
    app.fe->open_pause_menu();
    app.on("Gadgets");
    app.on("Arrange Gadgets...");
    app.draw();
    // The menu event leaves the mode just as back does in the other tests.
    app.send(UiEventKind::menu);
    EXPECT_EQ(app.fe->mode, FrontendMode::paused);
    ASSERT_EQ(app.fe->pages.pages.size(), 2u);
    EXPECT_EQ(app.fe->pages.pages[0]->title, "PAUSED");
    EXPECT_EQ(app.top().title, "GADGETS");
    expect_back_where_it_started(app);
    // Going back from Gadgets and opening it again stays within the pause menu and does not resume
    // the game.
    EXPECT_EQ(app.fe->mode, FrontendMode::paused);

    // Without any gadget the mode ends at once in the pause menu.
    app.fe->gadgets.list.clear();
    app.on("Arrange Gadgets...");
    app.send(UiEventKind::up);
    EXPECT_EQ(app.fe->mode, FrontendMode::paused);
    EXPECT_EQ(app.top().title, "PAUSED");
}

TEST(PagesGadgets, QuittingWhileArrangingAutosavesOnlyOverAGame) {
    {
        // Scoped so that this instance is gone before the next one starts. The second start()
        // clears the data folder, so the autosave written here cannot be mistaken for one made by
        // the preview.
        App app;
        ASSERT_TRUE(app.start(1, true));
        app.on("Start Game");
        app.play(2);
        app.fe->open_pause_menu();
        app.on("Gadgets");
        app.on("Arrange Gadgets...");
        // The mode is arranging and not paused at this moment, so the autosave must depend on
        // whether a game lies underneath.
        app.fe->request_quit();
        EXPECT_TRUE(lv::is_regular_file(app.fe->saves.slot_path("auto"))) << "arranged over a paused game";
    }
    App app;
    ASSERT_TRUE(app.start(1, true));
    for (int i = 0; i < 3; ++i) app.fe->run_frame(false, false);  // the attract preview
    app.on("Gadgets");
    app.on("Arrange Gadgets...");
    app.fe->request_quit();
    EXPECT_FALSE(lv::is_regular_file(app.fe->saves.slot_path("auto"))) << "the preview is no game to continue";
}

}  // namespace
