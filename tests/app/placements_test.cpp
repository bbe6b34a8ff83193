// Where the real program puts what lies over its pages and its picture:
// toasts clear of the logo and the page titles, none of the menus' carried
// into play, the paused picture and a save's thumbnail as one rectangle,
// arrange mode over the last game frame with its hints clear of its panel,
// and the gadgets on the picture in a portrait window. Each case is shot
// into PAGE_SHOTS_DIR/placements for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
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

// The title block reads each edition's name once, and lays every edition out
// alike: the maker line as far above the page's title in both.
TEST_F(Placements, TheTitleBlockKeepsItsGapAndSaysEditionOnce) {
    resize(1920, 1080);
    double gap[2] = {0, 0};
    for (const int edition : {0, 1}) {
        SCOPED_TRACE(edition);
        if (edition == 1) fe->switch_edition(1, false);
        ASSERT_TRUE(fe->loaded);
        fe->show_main_menu();
        settle();
        const auto log = logged_frame();
        shoot("title_block_" + std::to_string(edition));
        const auto title = lines_of(log, "MAIN MENU");
        ASSERT_EQ(title.size(), 1u);
        const lv::DrawnText* maker = nullptr;
        int editions_said = 0;
        for (const lv::DrawnText& t : log) {
            if (t.text.find("   |   ") != std::string::npos) maker = &t;
            for (std::size_t at = t.text.find("EDITION"); at != std::string::npos; at = t.text.find("EDITION", at + 1))
                ++editions_said;
        }
        ASSERT_NE(maker, nullptr);
        EXPECT_EQ(editions_said, 1);
        gap[edition] = title[0].y - (maker->y + maker->size);
    }
    EXPECT_GE(gap[0], 26 * fe->gfx.scale);  // the block's own gap under a one-line header
    EXPECT_NEAR(gap[1], gap[0], 1.0);
}

// Where the original edition's header takes one line beside its badge, the
// extra edition's longer one is one line too (under its wider badge), not
// broken between its version and its set's name.
TEST_F(Placements, EveryEditionsHeaderTakesOneLineInALargeWindow) {
    const std::pair<int, int> sizes[] = {{1280, 800}, {1920, 1080}};
    for (const auto& [w, h] : sizes) {
        resize(w, h);
        for (const int edition : {0, 1}) {
            const std::string at = std::to_string(w) + "x" + std::to_string(h) + " edition " + std::to_string(edition);
            fe->switch_edition(edition, false);
            ASSERT_TRUE(fe->loaded) << at;
            fe->show_main_menu();
            settle();
            const auto log = logged_frame();
            shoot("header_" + std::to_string(w) + "x" + std::to_string(h) + "_" + std::to_string(edition));
            const std::string& description = fe->editions[std::size_t(fe->active_edition)].description;
            ASSERT_FALSE(description.empty()) << at;
            const bool whole = std::any_of(log.begin(), log.end(), [&](const lv::DrawnText& t) {
                return t.text.size() >= description.size() &&
                       t.text.compare(t.text.size() - description.size(), description.size(), description) == 0;
            });
            EXPECT_TRUE(whole) << at << ": \"" << description << "\" is broken into lines";
        }
    }
}

// The fast-forward and rewind badges stand on the picture, with their panel.
TEST_F(Placements, TheFastForwardAndRewindBadgesStayOnThePicture) {
    play();
    for (const auto& [w, h] : {std::pair{984, 708}, {1280, 800}, {640, 480}, {500, 900}})
        for (const bool rewind : {false, true}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (rewind ? " rewind" : " fast-forward"));
            resize(w, h);
            fe->rewinding = rewind;
            fe->fast_forward_held = !rewind;
            settle(2);
            const auto log = logged_frame();
            const auto badge = std::find_if(log.begin(), log.end(), [](const lv::DrawnText& t) {
                return t.text.rfind("<< ", 0) == 0 || t.text.rfind(">> ", 0) == 0;
            });
            ASSERT_NE(badge, log.end());
            const SDL_Rect r = fe->video.viewport(fe->gfx.width, fe->gfx.height, fe->display);
            const double pad = 10 * fe->gfx.scale;  // the panel around the text
            EXPECT_GE(badge->x - pad, r.x - 0.5);
            EXPECT_LE(badge->x + badge->w + pad, r.x + r.w + 0.5);
            EXPECT_GE(badge->y - pad, r.y - 0.5);
        }
}

// A dialog's title keeps the margin on its right that it has on its left,
// the longest title the program gives at the least window.
TEST_F(Placements, ADialogTitleHasTheSameMarginBothSides) {
    for (const auto& [w, h] : {std::pair{640, 400}, {1280, 800}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        resize(w, h);
        fe->show_message("Could not use this file for Zephra Kalvex - Extra Edition", "The file is not a ROM set.");
        settle(2);
        const auto log = logged_frame();
        shoot("dialog_title_" + std::to_string(w));
        const auto title = std::find_if(log.begin(), log.end(),
                                        [](const lv::DrawnText& t) { return t.text.rfind("Could not use", 0) == 0; });
        ASSERT_NE(title, log.end());
        // The dialog is centred: its right margin is the window's right less the title's end.
        const double left = title->x, right = fe->gfx.width - (title->x + title->w);
        EXPECT_GE(right, left - 0.5) << title->text;
        fe->dialog = lv::Dialog{};
    }
}

// A section's header keeps its gap above the next row (the selected one's bar
// included) where the least text size makes the header larger than its scale's.
TEST_F(Placements, SectionHeadersKeepTheirGapAboveTheNextRow) {
    for (const auto& [w, h] : {std::pair{640, 400}, {984, 708}, {1280, 800}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        resize(w, h);
        fe->show_main_menu();
        fe->pages.push(fe->page_roms());
        fe->pages.top()->selected = 1;  // the first edition's first row, under its header
        settle();
        const auto log = logged_frame();
        shoot("rom_configuration_" + std::to_string(w));
        const lv::Page& p = *fe->pages.top();
        const std::vector<lv::DrawnRow>& rows = fe->pages.layout.rows;
        int checked = 0;
        for (std::size_t n = 0; n + 1 < rows.size(); ++n) {
            if (p.items[std::size_t(rows[n].row)].kind != lv::ItemKind::section) continue;
            const SDL_FRect& next = rows[n + 1].box;
            for (const lv::DrawnText& t : log)
                if (t.text == rows[n].label.text && real_program::rects_meet(box(t), rows[n].box)) {
                    EXPECT_GE(next.y - (t.y + t.size), 0.6 * 11 * fe->gfx.scale) << t.text;
                    ++checked;
                }
        }
        EXPECT_GE(checked, 1);
    }
}

}  // namespace

// Three long toasts on the main menu, and start-up's toast with no ROM set:
// stacked together above the footer's hints and below the header, the newest
// always shown (older ones give way when the band is full).
TEST_F(Placements, ToastsStayTogetherInTheirBand) {
    const std::vector<std::string> three{
        "Settings not saved: No space left on device while writing the settings file",
        "The screenshot could not be written to the screenshots folder: permission denied",
        "Zephra Kalvex - Original selected and its EEPROM read from the data folder"};
    const std::vector<std::string> cmdline{
        "The ROM set given on the command line, /nowhere/zephrak.zip, does not exist."};
    const std::pair<int, int> sizes[] = {{640, 400}, {640, 480}, {984, 708}, {1280, 800}, {1920, 1080}};
    for (const auto& [w, h] : sizes) {
        resize(w, h);
        for (const bool rom : {true, false}) {
            const std::string at = std::to_string(w) + "x" + std::to_string(h) + (rom ? "_main_menu" : "_no_rom_set");
            if (rom) {
                fe->show_main_menu();
            } else {
                fe->pages.pop_all();
                fe->mode = lv::FrontendMode::no_content;
                fe->pages.push(fe->page_nocontent());
            }
            settle();
            fe->toasts.clear();
            for (const std::string& t : rom ? three : cmdline) lv::add_toast(fe->toasts, t, true, fe->ui_time - 1.0);
            const auto log = logged_frame();
            shoot("toast_band_" + at);
            const double s = fe->gfx.scale;
            // The header ends with its maker line; the footer holds the hints.
            double header = 0;
            std::vector<SDL_FRect> hints;
            for (const lv::DrawnText& t : log) {
                if (t.text.find("   |   ") != std::string::npos) header = std::max(header, t.y + t.size);
                if (t.text == "Select" || t.text == "Back" || t.text == "Navigate / adjust") hints.push_back(box(t));
            }
            ASSERT_GT(header, 0) << at;
            ASSERT_FALSE(hints.empty()) << at;
            const std::vector<SDL_FRect>& toasts = fe->pages.layout.toasts;
            // The newest is the one drawn last; it is always there.
            ASSERT_FALSE(toasts.empty()) << at;
            const std::string& newest = (rom ? three : cmdline).back();
            bool shown = false;
            for (const lv::DrawnText& t : log)
                for (const SDL_FRect& b : toasts)
                    shown = shown || (t.text.size() >= 8 && newest.compare(0, 8, t.text, 0, 8) == 0 &&
                                      real_program::rects_meet(box(t), b));
            EXPECT_TRUE(shown) << at << ": the newest toast is not shown";
            for (const SDL_FRect& b : toasts) {
                EXPECT_GE(b.y, header) << at << ": a toast at y " << b.y << " above the header's bottom " << header;
                for (const SDL_FRect& k : hints)
                    EXPECT_FALSE(real_program::rects_meet(b, k)) << at << ": a toast at y " << b.y << " on the hints";
                // Together: each lies next to another one, above or beside it.
                if (toasts.size() < 2) continue;
                double nearest = 1e9;
                for (const SDL_FRect& o : toasts)
                    if (&o != &b) nearest = std::min(nearest, double(std::max(o.y - (b.y + b.h), b.y - (o.y + o.h))));
                EXPECT_LE(nearest, 16 * s) << at << ": a toast at y " << b.y << " far from the others";
            }
        }
    }
}

// A failure outlasts newer ordinary news while the band is full: the
// ordinary toasts give way first.
TEST_F(Placements, AFailureToastOutlastsNewerNewsInAFullBand) {
    const std::string failure = "Settings not saved: No space left on device while writing the settings file";
    const std::vector<std::string> news{"Zephra Kalvex - Original selected and its EEPROM read from the data folder",
                                        "Screenshot saved as zephrak-20261217-101500.png in the screenshots folder"};
    const std::pair<int, int> sizes[] = {{640, 400}, {640, 480}, {984, 708}, {1280, 800}, {1920, 1080}};
    for (const auto& [w, h] : sizes) {
        resize(w, h);
        const std::string at = std::to_string(w) + "x" + std::to_string(h);
        fe->show_main_menu();
        settle();
        fe->toasts.clear();
        lv::add_toast(fe->toasts, failure, true, fe->ui_time - 1.0);
        for (const std::string& t : news) lv::add_toast(fe->toasts, t, false, fe->ui_time - 1.0);
        const auto log = logged_frame();
        bool shown = false;
        for (const lv::DrawnText& t : log)
            for (const SDL_FRect& b : fe->pages.layout.toasts)
                shown = shown || (t.text.size() >= 8 && failure.compare(0, 8, t.text, 0, 8) == 0 &&
                                  real_program::rects_meet(box(t), b));
        EXPECT_TRUE(shown) << at << ": the failure gave way to newer news";
    }
}
