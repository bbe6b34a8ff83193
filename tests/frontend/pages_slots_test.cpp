// Save and load slot pages over real slot files written by the save-slot
// code, a damaged one among them; thumbnails drawn by the page's hook.
#include "pages_fixture.h"

namespace {

using lv::FrontendMode;
using lv::UiEventKind;
using pages_test::App;
using Labels = std::vector<std::string>;

class PagesSlots : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.start(1, true));
        app.on("Start Game");
        app.play(2);
        app.fe->open_pause_menu();
    }
    App app;
};

TEST_F(PagesSlots, SavePageNeverListsTheAutosaveAndAsksBeforeOverwriting) {
    app.on("Save State");
    EXPECT_EQ(app.top().title, "SAVE STATE");
    EXPECT_EQ(app.top().subtitle, "Choose a slot");
    EXPECT_TRUE(app.top().wide);
    EXPECT_EQ(app.labels(),
              (Labels{"Quick slot", "Slot 1", "Slot 2", "Slot 3", "Slot 4", "Slot 5", "Slot 6", "Slot 7", "Slot 8"}));
    EXPECT_EQ(app.value("Slot 3"), "empty");
    EXPECT_EQ(app.item("Slot 3").help, "Empty");
    const int saves = app.adapter().saves;
    app.on("Slot 3");  // empty: saved at once
    EXPECT_FALSE(app.fe->dialog.open);
    EXPECT_EQ(app.adapter().saves, saves + 1);
    EXPECT_EQ(app.top().title, "SAVE STATE");
    EXPECT_EQ(app.top().selected, app.row("Slot 3"));  // rebuilt in place
    const std::string date = app.value("Slot 3");
    EXPECT_NE(date, "empty");
    EXPECT_EQ(app.item("Slot 3").help, "Saved " + date + "  -  play time 00:00");
    app.draw();  // the thumbnail beside the list

    app.on("Slot 3");
    EXPECT_EQ(app.fe->dialog.title, "Overwrite");
    EXPECT_EQ(app.fe->dialog.text, "Replace the save in this slot?");
    EXPECT_EQ(app.fe->dialog.buttons[0], "Overwrite");
    app.answer(false);
    EXPECT_EQ(app.adapter().saves, saves + 1);
    app.on("Slot 3");
    app.answer(true);
    EXPECT_EQ(app.adapter().saves, saves + 2);
}

TEST_F(PagesSlots, LoadPageListsSavesOnlyAndDeletesOnClear) {
    app.on("Load State");
    EXPECT_EQ(app.top().title, "LOAD STATE");
    EXPECT_EQ(app.top().subtitle, "Choose a save");
    EXPECT_EQ(app.labels(), Labels{"No saves yet"});
    app.send(UiEventKind::clear);
    EXPECT_FALSE(app.fe->dialog.open);
    app.draw();  // nothing beside the list
    app.send(UiEventKind::back);

    app.fe->save_state("auto");
    app.fe->save_state("5");
    app.on("Load State");
    EXPECT_EQ(app.labels(), (Labels{"Continue (autosave)", "Slot 5"}));
    app.draw();

    app.top().selected = 1;
    app.send(UiEventKind::clear);
    EXPECT_EQ(app.fe->dialog.title, "Delete");
    EXPECT_EQ(app.fe->dialog.text, "Delete this save?");
    app.answer(false);
    EXPECT_TRUE(lv::is_regular_file(app.fe->saves.slot_path("5")));
    app.send(UiEventKind::clear);
    app.answer(true);
    EXPECT_FALSE(lv::is_regular_file(app.fe->saves.slot_path("5")));
    EXPECT_EQ(app.labels(), Labels{"Continue (autosave)"});
    EXPECT_EQ(app.top().selected, 0);  // clamped to the rows left
    app.send(UiEventKind::clear);
    EXPECT_EQ(app.fe->dialog.text, "Delete this save?");
    app.answer(true);
    EXPECT_EQ(app.labels(), Labels{"No saves yet"});
    EXPECT_EQ(app.top().selected, 0);
}

// A file in a slot is never shown as empty: a damaged one is listed as such on
// both pages, can be deleted, and is overwritten only after the question.
TEST_F(PagesSlots, ADamagedSlotIsShownAsDamaged) {
    pages_test::touch(app.fe->saves.slot_path("2"), 40);
    const std::string junk = pages_test::slurp(app.fe->saves.slot_path("2"));
    app.on("Load State");
    EXPECT_EQ(app.labels(), Labels{"Slot 2"});
    EXPECT_EQ(app.value("Slot 2"), "damaged");
    EXPECT_EQ(app.item("Slot 2").help, "Damaged: this file cannot be loaded");
    app.draw();
    app.on("Slot 2");
    EXPECT_EQ(app.last_toast(), "Save file is damaged.");
    EXPECT_TRUE(app.last_toast_error());
    EXPECT_EQ(app.fe->mode, FrontendMode::paused);
    app.send(UiEventKind::back);

    app.on("Save State");
    EXPECT_EQ(app.value("Slot 2"), "damaged");
    const int saves = app.adapter().saves;
    app.on("Slot 2");
    EXPECT_EQ(app.fe->dialog.title, "Overwrite");
    app.answer(false);
    EXPECT_EQ(pages_test::slurp(app.fe->saves.slot_path("2")), junk);
    app.on("Slot 2");
    app.answer(true);
    EXPECT_EQ(app.adapter().saves, saves + 1);
    EXPECT_NE(app.value("Slot 2"), "damaged");
    app.send(UiEventKind::back);

    pages_test::touch(app.fe->saves.slot_path("4"), 40);
    app.on("Load State");
    app.on("Slot 4", UiEventKind::clear);
    EXPECT_EQ(app.fe->dialog.title, "Delete");
    app.answer(true);
    EXPECT_FALSE(lv::is_regular_file(app.fe->saves.slot_path("4")));
    EXPECT_EQ(app.labels(), Labels{"Slot 2"});
}

// A folder where a slot's file belongs is listed as unreadable, and loading
// it, from its row or by the quick load, says why rather than "damaged".
TEST_F(PagesSlots, AFolderInASlotsPlaceIsShownAsUnreadable) {
    std::filesystem::create_directories(app.fe->saves.slot_path("2") + "/inside");
    std::filesystem::create_directories(app.fe->saves.slot_path(lv::quick_slot));
    app.on("Load State");
    EXPECT_EQ(app.value("Slot 2"), "unreadable");
    EXPECT_EQ(app.item("Slot 2").help, "Could not be read: not a file");
    app.draw();
    app.on("Slot 2");
    EXPECT_EQ(app.last_toast(), "Slot 2 could not be read: not a file");
    EXPECT_TRUE(app.last_toast_error());
    app.send(UiEventKind::back);
    app.on("Quick Load");
    EXPECT_EQ(app.last_toast(), "The quick slot could not be read: not a file");
    EXPECT_EQ(app.fe->mode, FrontendMode::paused);
}

// Another instance saves into a slot that this one's page still shows empty.
TEST_F(PagesSlots, ASlotSavedBehindThePageIsOverwrittenOnlyAfterTheQuestion) {
    app.on("Save State");
    ASSERT_EQ(app.value("Slot 2"), "empty");
    lv::SaveStates other;
    other.init(app.fe->edition_dir, app.fe->game_info.id);
    std::string message;
    ASSERT_TRUE(other.save(*app.fe->adapter, "2", app.fe->video.pixels.data(), app.fe->video.native_width,
                           app.fe->video.native_height, 7, message))
        << message;
    const std::string theirs = pages_test::slurp(app.fe->saves.slot_path("2"));
    const int saves = app.adapter().saves;
    app.on("Slot 2");
    ASSERT_TRUE(app.fe->dialog.open);
    EXPECT_EQ(app.fe->dialog.title, "Overwrite");
    app.answer(false);
    EXPECT_EQ(app.adapter().saves, saves);
    EXPECT_EQ(pages_test::slurp(app.fe->saves.slot_path("2")), theirs);
}

TEST_F(PagesSlots, LoadingLeavesTheMenus) {
    app.fe->save_state("quick");
    app.on("Load State");
    app.on("Quick slot");
    EXPECT_EQ(app.fe->mode, FrontendMode::playing);
    EXPECT_TRUE(app.fe->pages.pages.empty());
    EXPECT_EQ(app.adapter().state_loads, 1);
}

TEST_F(PagesSlots, ThumbnailIsDrawnBesideTheList) {
    app.fe->save_state("1");
    app.on("Load State");
    ASSERT_EQ(app.labels(), Labels{"Slot 1"});
    const lv::SlotInfo* slot = nullptr;
    for (const lv::SlotInfo& s : app.fe->saves.slots)
        if (s.name == "1") slot = &s;
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->texture, nullptr);
    // The hook into a known rectangle of a fresh target: the picture's frame is drawn in panel_edge.
    SDL_Renderer* r = app.fe->renderer;
    SDL_Texture* target = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 400, 400);
    ASSERT_NE(target, nullptr);
    SDL_SetRenderTarget(r, target);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    lv::Theme T = app.fe->theme;
    T.panel_edge = 0xFF0000FFu;  // red
    app.top().draw_hook(app.fe->gfx, T, 50, 50, 300, 300);
    std::uint32_t px[4] = {};
    SDL_Rect at{50 + 150, 50 - 2, 1, 1};  // inside the 4-pixel frame above the picture
    SDL_RenderReadPixels(r, &at, SDL_PIXELFORMAT_ARGB8888, px, 4);
    SDL_SetRenderTarget(r, nullptr);
    SDL_DestroyTexture(target);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFF0000u);
}

}  // namespace
