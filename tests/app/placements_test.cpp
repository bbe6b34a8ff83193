// Where the real program puts what lies over its pages and its picture:
// toasts clear of the logo and the page titles, none of the menus' carried
// into play, the paused picture and a save's thumbnail as one rectangle,
// arrange mode over the last game frame with its hints clear of its panel,
// and the gadgets on the picture in a portrait window. Each case is shot
// into PAGE_SHOTS_DIR/placements for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "frontend/frontend.h"
#include "tests/common/real_program.h"

namespace fs = std::filesystem;

namespace {

SDL_FRect box(const lv::DrawnText& t) { return SDL_FRect{float(t.x), float(t.y), float(t.w), float(t.size)}; }

class Placements : public ::testing::Test {
protected:
    void SetUp() override {
        fe = real_program::start();
        ASSERT_TRUE(fe);
        dir = std::string(PAGE_SHOTS_DIR) + "/placements";
        fs::create_directories(dir);
        resize(1280, 800);
    }
    void TearDown() override {
        if (!fe) return;
        fe->shutdown();
        fe.reset();
    }
    void resize(int w, int h) {
        SDL_SetWindowMinimumSize(fe->window, 1, 1);
        SDL_SetWindowSize(fe->window, w, h);
        SDL_PumpEvents();
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(fe->renderer, &ow, &oh);
        ASSERT_EQ(ow, w);
        ASSERT_EQ(oh, h);
    }
    void settle(int frames = 24) { real_program::settle(*fe, frames); }
    // A game started and run for a while, so the picture holds a frame.
    void play(int frames = 120) {
        fe->show_main_menu();
        fe->start_game();
        for (int i = 0; i < frames; ++i) fe->run_frame(false, false);
    }
    std::vector<lv::DrawnText> logged_frame() { return real_program::logged_frame(*fe); }
    std::vector<std::uint32_t> shoot(const std::string& name) {
        return real_program::shoot(*fe, dir + "/" + name + ".png");
    }
    // The drawn lines that carry the given text.
    static std::vector<SDL_FRect> lines_of(const std::vector<lv::DrawnText>& log, const std::string& text) {
        std::vector<SDL_FRect> out;
        for (const lv::DrawnText& t : log)
            if (t.text == text) out.push_back(box(t));
        return out;
    }
    // A toast made now, shown fully once it has slid in.
    void toast_now(const std::string& text) {
        fe->toast(text);
        fe->ui_time += 0.5;
    }

    std::unique_ptr<lv::Frontend> fe;
    std::string dir;
};

TEST_F(Placements, ToastsStandClearOfTheLogoAndThePageTitle) {
    fe->show_main_menu();
    settle();
    toast_now("Zephra Kalvex - Original selected");
    auto log = logged_frame();
    shoot("toast_main_menu");
    const auto toast = lines_of(log, "Zephra Kalvex - Original selected");
    ASSERT_EQ(toast.size(), 1u);
    for (const std::string& title : {std::string("ZEPHRA KALVEX"), std::string("MAIN MENU")})
        for (const SDL_FRect& t : lines_of(log, title)) EXPECT_FALSE(real_program::rects_meet(toast[0], t)) << title;

    play();
    fe->open_pause_menu();
    fe->pages.push(fe->page_slots(true));
    settle();
    toast_now("Quick save");
    log = logged_frame();
    shoot("toast_save_state");
    const auto quick = lines_of(log, "Quick save");
    ASSERT_EQ(quick.size(), 1u);
    for (const SDL_FRect& t : lines_of(log, "SAVE STATE")) EXPECT_FALSE(real_program::rects_meet(quick[0], t));
}

TEST_F(Placements, PlayStartsWithoutTheMenusToasts) {
    fe->show_main_menu();
    fe->toast("Preset applied");
    fe->ui_time += 0.5;
    fe->start_game();
    EXPECT_TRUE(fe->toasts.empty());
    // An outcome of the step that starts play stays.
    for (int i = 0; i < 10; ++i) fe->run_frame(false, false);
    fe->open_pause_menu();
    fe->toast("Preset applied");
    fe->ui_time += 0.5;
    fe->save_state("quick");
    fe->resume_game();
    ASSERT_EQ(fe->toasts.size(), 1u);
    EXPECT_EQ(fe->toasts[0].text, "Quick save");
}

TEST_F(Placements, PausedPictureAndSaveThumbnailAreOneRectangle) {
    play();
    fe->save_state("1");
    fe->open_pause_menu();
    auto p = fe->page_slots(true);
    p->selected = 1;  // "Slot 1"
    fe->pages.push(std::move(p));
    settle();
    shoot("pause_save_slot");
}

TEST_F(Placements, ArrangeModeFromTheMainMenuShowsTheLastFrame) {
    fe->show_main_menu();
    fe->pages.push(fe->page_gadgets());
    fe->gadgets.find("fps")->on = true;
    std::function<void()> arrange;  // a copy: the action pops the page that holds it
    for (const lv::MenuItem& m : fe->pages.top()->items)
        if (m.label == "Arrange Gadgets...") arrange = m.action;
    ASSERT_TRUE(arrange);
    arrange();
    ASSERT_EQ(fe->mode, lv::FrontendMode::arrange_gadgets);
    EXPECT_GT(fe->video.native_width, 0);  // a picture to arrange against
    fe->arrange_index = 1;
    settle();
    const auto log = logged_frame();
    shoot("arrange_from_main_menu");
    const auto panel = lines_of(log, "Arrange: FPS");
    ASSERT_EQ(panel.size(), 1u);
    for (const char* hint : {"Next gadget", "Move", "Size", "Show/Hide", "Done"})
        for (const SDL_FRect& t : lines_of(log, hint)) EXPECT_FALSE(real_program::rects_meet(panel[0], t)) << hint;
}

TEST_F(Placements, GadgetsStandOnThePictureInAPortraitWindow) {
    resize(500, 900);
    play();
    fe->gadgets.enabled = true;
    for (lv::Gadget& g : fe->gadgets.list) g.on = true;
    settle(4);
    const auto log = logged_frame();
    shoot("gadgets_500x900");
    const SDL_Rect r = fe->video.viewport(fe->gfx.width, fe->gfx.height, fe->display);
    const SDL_FRect picture{float(r.x), float(r.y), float(r.w), float(r.h)};
    for (const lv::Gadget& g : fe->gadgets.list)
        for (const SDL_FRect& t : lines_of(log, g.title)) {
            EXPECT_GE(t.y, picture.y) << g.title;
            EXPECT_LE(t.y + t.h, picture.y + picture.h) << g.title;
        }
}

}  // namespace
