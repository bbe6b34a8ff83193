// Frame composition: layout of every mode, borders, pause zoom, badges, overlays, gadgets; window shots.
#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/media/crt_effects.h"
#include "frontend/pages/pages.h"
#include "tests/common/contrast.h"
#include "tests/common/frontend_env.h"
#include "tests/frontend/media_fixture.h"

namespace {

using media_test::Canvas;
using Mode = lv::FrontendMode;

// A game without content, picture or sound that serves nothing but value readings. It answers
// "score" and refuses other keys unless every_value is set, so a test can have one panel with a
// reading beside one without.
class ValueAdapter : public lv::GameAdapter {
public:
    lv::GameInfo game_info() override { return {}; }
    lv::GameFeatures features() override { return {}; }
    lv::ContentRequirements content_requirements() override { return {}; }
    const std::vector<lv::InputAction>& inputs() override { return actions_; }
    bool load_content(const std::string&, std::string&) override { return false; }
    void reset() override {}
    void run_frame(const std::vector<std::uint8_t>&) override {}
    lv::VideoFrame video_frame() override { return {}; }
    std::size_t read_audio(std::int16_t*, std::size_t) override { return 0; }
    bool read_value(const std::string& key, lv::ValueReading& out) override {
        if (key != "score" && !every_value) return false;
        out = {"12345", 12345, true};
        return true;
    }
    bool every_value = false;  // else only "score" reads

private:
    std::vector<lv::InputAction> actions_;
};

// Holds what one composed frame needs. make() must come first, then picture() if the test wants
// one, because make() builds a new video output; after that draw() runs whole frames. The view
// refers to the members by pointer, so changes to display, toasts, dialog or gadgets show in the
// next frame without being assigned again.
struct FrameTest : ::testing::Test {
    void SetUp() override { media_test::sdl_up(); }
    // A frame on a fresh canvas of w x h, with a solid picture of the given colour.
    void make(int w, int h) {
        canvas = std::make_unique<Canvas>(w, h);
        gfx = std::make_unique<lv::Gfx>();
        gfx->init(canvas->renderer, canvas->surface);
        video = std::make_unique<lv::VideoOut>();
        video->set_renderer(canvas->renderer, canvas->surface);
        lv::load_themes(themes, "");
        // Starts the view over, so mode, page and the pause zoom set before a second make() are
        // gone and must be set again. The display settings, toasts, dialog and gadgets are not
        // touched and carry over from one make() to the next.
        view = lv::FrameView{};
        view.theme = lv::effective_theme(themes, "arcade_gold", "theme");
        view.video = video.get();
        view.display = &display;
        view.input = &input;
        view.toasts = &toasts;
        view.dialog = &dialog;
        view.gadgets = &gadgets;
        view.program_title = "Zephra Kalvex";
        view.game_info = {"zephrak", "Zephra Kalvex", "Arcade board", "1994", "Lumivane", 59.0, 44100, 0};
        view.multi_edition = true;
        view.edition_short_name = "Original";
        view.edition_description = "The first release";
        view.ui_time = 10.0;
    }
    void picture(std::uint32_t colour, int w = 320, int h = 232, int rotation = 0) {
        // The pixels live in the member px, so the pointer given to the frame stays good after
        // this function returns. The pitch is in bytes: a picture 320 wide has rows of 1280.
        px.assign(std::size_t(w) * h, colour);
        lv::VideoFrame f;
        f.pixels = px.data();
        f.width = std::uint32_t(w);
        f.height = std::uint32_t(h);
        f.pitch = std::uint64_t(w) * 4;
        video->upload_frame(f, rotation, display);
    }
    // One frame as the application makes it: moved on, then drawn.
    void draw() {
        // Advancing comes first, so a toast that has run out is gone before the frame is drawn.
        // Tests that need the layout draw_frame returns, or that compare two outputs, call the
        // steps themselves.
        lv::advance_frame(*gfx, view, toasts);
        lv::draw_frame(*gfx, view);
    }
    void TearDown() override {
        // A test that fails before make() has no drawing context to release.
        if (gfx) gfx->release();
        input.close_pads();
    }

    // Declared ahead of gfx and video, and so destroyed after them: the renderer they were given
    // outlives both.
    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<lv::Gfx> gfx;
    std::unique_ptr<lv::VideoOut> video;
    lv::DisplaySettings display;
    std::vector<lv::Theme> themes;
    lv::InputMapper input;
    std::vector<lv::Toast> toasts;
    lv::Dialog dialog;
    lv::Gadgets gadgets;
    lv::FrameView view;
    std::vector<std::uint32_t> px;
};

// Full in the channel at shift 8 and empty in the other two, so a test can recognise the picture
// by one high and one low channel even where it is drawn translucent or scaled.
constexpr std::uint32_t green = 0x00FF00;

TEST_F(FrameTest, PreviewRectangleFollowsTheWindowAndRotation) {
    make(1100, 720);
    // The rectangle depends on the window's size and scale, and no frame has been drawn yet to
    // bring these up to date.
    gfx->update_scale();
    SDL_Rect q = lv::preview_rect(*gfx, view);
    // At 1100 wide the preview starts at 0.5 x 1100 = 550 and is 0.46 x 1100 = 506 wide; 506 at
    // 4:3 is 379 high.
    EXPECT_EQ((std::vector<int>{q.x, q.y, q.w, q.h}), (std::vector<int>{550, 155, 506, 379}));
    make(1600, 900);
    gfx->update_scale();
    video->rotation = 90;
    q = lv::preview_rect(*gfx, view);
    // On its side the picture is 3:4, so the height sets the limit: 0.8 x 900 = 720 high and 540
    // wide. It stays centred in the slot that starts at 800 and is 736 wide: 800 + (736 - 540) / 2
    // = 898.
    EXPECT_EQ((std::vector<int>{q.x, q.y, q.w, q.h}), (std::vector<int>{898, 72, 540, 720}));
}

TEST_F(FrameTest, MainMenuPreviewShowsThePictureOnlyWhenAllowed) {
    make(1100, 720);
    view.mode = Mode::main_menu;
    view.loaded = true;
    picture(green);
    gfx->update_scale();
    const SDL_Rect q = lv::preview_rect(*gfx, view);
    // A quarter of the way in, away from the centre where the lettering stands: 550 + 506 / 4 =
    // 676 and 155 + 379 / 4 = 249.
    const int cx = q.x + q.w / 4, cy = q.y + q.h / 4;
    draw();
    EXPECT_NE(canvas->at(cx, cy), green);  // feature off: "READY" on the gradient
    view.attract_preview_feature = true;
    draw();
    EXPECT_GT(canvas->channel(cx, cy, 8), 200);
    EXPECT_LT(canvas->channel(cx, cy, 16), 40);
    // A wide page leaves no room for the preview.
    SDL_FRect page_rect{}, hook_rect{};
    lv::FramePage page;
    page.wide = true;
    // The callbacks draw nothing and just record the rectangles they are handed, which are checked
    // below. The view keeps a pointer to this page, so later changes to it apply from the next
    // draw().
    page.draw = [&](lv::Gfx&, const lv::Theme&, const SDL_FRect& r, double) {
        page_rect = r;
        return lv::PageLayout{};
    };
    page.hook = [&](lv::Gfx&, const lv::Theme&, const SDL_FRect& r) { hook_rect = r; };
    view.page = &page;
    view.page_count = 1;
    draw();
    EXPECT_NE(canvas->at(cx, cy), green);
    // In numbers: top = 50.4 + 158 = 208.4 and pw = 946. The page is then 567.6 wide and 720 -
    // 208.4 - 70 = 441.6 high, and the hook starts at 66 + 605.44 = 671.44.
    const double W = 1100, H = 720, top = 0.07 * H + 158, pw = 0.86 * W;
    EXPECT_NEAR(page_rect.x, 0.06 * W, 0.01);
    EXPECT_NEAR(page_rect.y, top, 0.01);
    EXPECT_NEAR(page_rect.w, pw * 0.6, 0.01);
    EXPECT_NEAR(page_rect.h, H - top - 70, 0.01);
    EXPECT_NEAR(hook_rect.x, 0.06 * W + 0.64 * pw, 0.01);
    // A narrow page beside the preview.
    page.wide = false;
    page.hook = nullptr;
    // Without several editions the header is 38 shorter, so the page starts at 0.07 H + 120 where
    // it was 0.07 H + 158. Its width is the smaller of 540 and 0.4 x 1100, here 440.
    view.multi_edition = false;
    draw();
    EXPECT_NEAR(page_rect.w, std::min(540.0, 0.4 * W), 0.01);
    EXPECT_NEAR(page_rect.y, 0.07 * H + 120, 0.01);
    EXPECT_GT(canvas->channel(cx, cy, 8), 200);
}

// A tall narrow window stacks the picture over the page, both across the
// width: the picture takes what the page's rows leave, between half its full
// size and its full size, and a page too long for the rest fills it down to
// the footer.
TEST_F(FrameTest, TallWindowStacksThePictureOverThePage) {
    // The three heights stand for the three outcomes: 100 leaves the picture its full width, 450
    // makes it shrink to what is left, and 5000 pushes it down to half its full width. Cases with
    // a hook use a wide page, whose hook goes where the picture would be.
    struct Case {
        std::int32_t mode;
        bool hook;
        double need;  // the page's height for all its rows
    };
    const Case cases[] = {{Mode::main_menu, false, 100}, {Mode::main_menu, false, 450}, {Mode::main_menu, false, 5000},
                          {Mode::main_menu, true, 450},  {Mode::paused, false, 100},    {Mode::paused, false, 450},
                          {Mode::paused, false, 5000},   {Mode::paused, true, 450}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " hook " << c.hook << " need " << c.need);
        make(500, 900);
        picture(green);
        view.multi_edition = false;
        view.loaded = true;
        view.attract_preview_feature = true;
        view.mode = c.mode;
        SDL_FRect page_rect{}, hook_rect{};
        lv::FramePage page;
        page.wide = c.hook;
        page.draw = [&](lv::Gfx&, const lv::Theme&, const SDL_FRect& r, double) {
            page_rect = r;
            return lv::PageLayout{};
        };
        page.height_for_all = [&](lv::Gfx&, double) { return c.need; };
        if (c.hook) page.hook = [&](lv::Gfx&, const lv::Theme&, const SDL_FRect& r) { hook_rect = r; };
        view.page = &page;
        view.page_count = 1;
        // The pause zoom needs nine frames to bring the picture into the preview rectangle, so the
        // tenth shows it at rest. The menu cases need no such wait but run the same loop.
        for (int i = 0; i < 10; ++i) draw();
        // The full width is 0.88 x 500 = 440, so the page too long to fit leaves a picture 220
        // wide.
        const double W = 500, H = 900, s = gfx->scale, full = 0.88 * W;
        const SDL_Rect q = lv::preview_rect(*gfx, view);
        EXPECT_NEAR(page_rect.x, 0.06 * W, 0.01);
        EXPECT_NEAR(page_rect.w, full, 0.01);
        EXPECT_LT(q.y + q.h + 10 * s, page_rect.y);
        EXPECT_NEAR(q.x + q.w / 2.0, W / 2, 1.0);
        // A page that can fit must get the height it asked for, less half a pixel of rounding. The
        // one of 5000 cannot, so its height is checked from the footer upwards further down.
        EXPECT_GE(page_rect.h, c.need > 1000 ? 0 : c.need - 0.5);
        if (c.need <= 100) {
            EXPECT_NEAR(q.w, full, 1.0);
        }
        if (c.need == 450) {
            EXPECT_NEAR(page_rect.h, 450, 1.5);  // the picture takes the rest
        }
        if (c.need > 1000) {
            EXPECT_NEAR(q.w, full / 2, 1.0);
            EXPECT_LE(H - 46 * s - (page_rect.y + page_rect.h), 40);  // down to the footer's hints and a toast
        }
        if (!c.hook) {  // the preview or the paused picture where it goes
            // The limit is 150 and not near 255 because the paused picture is drawn at 0.85
            // opacity: green alone then gives about 217.
            EXPECT_GT(canvas->channel(q.x + q.w / 2, q.y + q.h / 2, 8), 150);
        } else {
            EXPECT_EQ((std::vector<float>{hook_rect.x, hook_rect.y, hook_rect.w}),
                      (std::vector<float>{float(q.x), float(q.y), float(q.w)}));
            // The hook shares the picture's left, top and width but is taller, the picture being
            // hook_picture_share of its height.
            EXPECT_NEAR(hook_rect.h, q.h / lv::hook_picture_share, 0.01);
        }
    }
}

// A wider window lays its page out at a smaller scale so that it has the
// height in units of a 640 x 480 one: ten rows under a subtitle, which fill
// that window's list to within the half pixel it may overrun, show whole in
// the larger windows too.
TEST_F(FrameTest, RowsThatFitA640x480WindowFitTheLargerOnes) {
    // One stack serves the four windows, while the view and its page pointer are set up again for
    // each size, since make() clears them.
    lv::PageStack stack;
    auto p = std::make_unique<lv::Page>();
    p->title = "PLAYER 1 CONTROLS";
    p->subtitle = "Map a button";
    p->wide = true;
    for (int i = 0; i < 10; ++i) p->items.push_back(lv::MenuItem::button("Row " + std::to_string(i), "", {}));
    stack.push(std::move(p));
    for (const auto& [w, h] : {std::pair{640, 480}, {984, 708}, {1280, 800}, {1920, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        make(w, h);
        view.mode = Mode::main_menu;
        lv::FramePage page = lv::frame_page(stack);
        lv::PageLayout layout;
        // Replaces the page's drawing with a call that draws the same stack and also keeps the
        // layout, which the checks below need and draw() does not return.
        page.draw = [&stack, &layout](lv::Gfx& g, const lv::Theme& T, const SDL_FRect& r, double t) {
            return layout = stack.draw(g, T, r.x, r.y, r.w, r.h, t);
        };
        view.page = &page;
        view.page_count = 1;
        stack.anim = 1;
        for (int i = 0; i < 4; ++i) draw();
        EXPECT_EQ(layout.rows.size(), 10u);
        // No height for the mark below the list means that no row is left out underneath. Counting
        // the rows alone would not show that the last one is whole.
        EXPECT_EQ(layout.down_mark.h, 0);
    }
}

TEST_F(FrameTest, BordersInPlayAndMenus) {
    make(800, 500);
    picture(green);
    view.mode = Mode::playing;
    display.border = "black";
    draw();
    // A 4:3 picture in a window 500 high is at most 667 wide, so at least 66 pixels are left on
    // each side: column 5 is border and column 400 is the middle of the picture.
    EXPECT_EQ(canvas->at(5, 250), 0u);
    EXPECT_EQ(canvas->at(400, 250), green);
    display.border = "theme";
    draw();
    EXPECT_NE(canvas->at(5, 5), 0u);
    view.mode = Mode::main_menu;
    display.border = "black";  // no effect in the menus
    draw();
    EXPECT_NE(canvas->at(5, 5), 0u);
}

TEST_F(FrameTest, RefusedWallpaperFallsBackAndToastsOnce) {
    make(800, 500);
    picture(green);
    display.border = "image";
    // A path with no file behind it, so loading is refused. The toast reports it once; the second
    // draw() below must not add another, or a bad path would bring one each frame.
    display.wallpaper = frontend_env::scratch() + "/missing.png";
    view.mode = Mode::playing;
    draw();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(toasts[0].is_error);
    const std::uint32_t backdrop = canvas->at(5, 5);
    EXPECT_NE(backdrop, 0u);  // themed backdrop at 0.55 darkness
    draw();
    EXPECT_EQ(toasts.size(), 1u);
    // In the menus the plain themed backdrop, as with the "theme" border.
    view.mode = Mode::main_menu;
    draw();
    const std::uint32_t menu_corner = canvas->at(5, 5);
    display.border = "theme";
    draw();
    // An exact match is possible because ui_time stands still at 10.0 throughout the test, so the
    // moving backdrop is the same in both frames. The same standstill keeps the toast from running
    // out between draws.
    EXPECT_EQ(canvas->at(5, 5), menu_corner);
    EXPECT_GT(canvas->channel(5, 5, 0), int(backdrop & 0xFF));  // brighter than at 0.55 darkness
    display.border = "image";
    view.mode = Mode::playing;
    // A good wallpaper covers the window without a veil while playing.
    std::vector<std::uint32_t> red(16, 0xFF0000);
    std::string path = frontend_env::scratch() + "/red.png";
    ASSERT_TRUE(lv::write_png_rgb(path, red.data(), 4, 4, 4));
    display.wallpaper = path;
    toasts.clear();
    draw();
    EXPECT_EQ(canvas->at(5, 5), 0xFF0000u);
    view.mode = Mode::main_menu;  // in the menus under a veil of 150
    draw();
    // A black veil of alpha 150 leaves 255 x (1 - 150 / 255) = 105 of the red. The play frame
    // above had the full 255, so this also shows that the veil follows the mode.
    EXPECT_NEAR(canvas->channel(5, 5, 16), 255 - 150, 3);
    view.mode = Mode::paused;  // behind the pause menu too, right of its shade
    draw();
    EXPECT_NEAR(canvas->channel(795, 5, 16), 255 - 150, 3);
    view.mode = Mode::playing;
    draw();
    EXPECT_EQ(canvas->at(795, 5), 0xFF0000u);
}

// Eight frames must fall short and the ninth must land on exactly 1.0, so the last step may not
// overshoot or stop a rounding error below. Leaving the pause drops the zoom to 0.0 in a single
// frame, with no way back through the steps.
TEST_F(FrameTest, PauseZoomsInNineFrames) {
    make(1100, 720);
    picture(green);
    view.mode = Mode::paused;
    for (int i = 1; i <= 8; ++i) draw();
    EXPECT_LT(view.pause_zoom, 1.0);
    draw();
    EXPECT_EQ(view.pause_zoom, 1.0);
    // At the end the picture sits in the preview rectangle, at 0.85 opacity.
    const SDL_Rect q = lv::preview_rect(*gfx, view);
    // Five pixels inside the right edge, so a picture still too far left or too small would not
    // reach the point. Green at 0.85 opacity is about 217 plus a little of the backdrop; the upper
    // limit of 250 tells it from an opaque picture.
    EXPECT_GT(canvas->channel(q.x + q.w - 5, q.y + q.h / 2, 8), 150);
    EXPECT_LT(canvas->channel(q.x + q.w - 5, q.y + q.h / 2, 8), 250);
    view.mode = Mode::playing;
    draw();
    EXPECT_EQ(view.pause_zoom, 0.0);
}

TEST_F(FrameTest, PauseFooterSaysResumeOnTheFirstPage) {
    make(1100, 720);
    picture(green);
    view.mode = Mode::paused;
    lv::FramePage page;
    view.page = &page;
    // Finds where the footer's text ends: the rightmost column with strong red in the 25 rows from
    // 674. Columns are visited from left to right, so the last hit wins. The green picture has no
    // red and cannot be taken for text.
    auto footer_right = [&] {
        draw();
        int right = 0;
        for (int x = 0; x < 1100; ++x)
            for (int y = 720 - 46; y < 720 - 46 + 25; ++y)
                if (canvas->channel(x, y, 16) > 200) right = x + 1;
        return right;
    };
    const double c = 20, x0 = 0.06 * 1100;
    // Works out the same end from the hint's parts: the first hint's width, then the key cap, a
    // gap of 0.35 x 20 = 7 and the word. The cap is at least 1.25 x 20 = 25 wide, so a short key
    // name does not make it narrow.
    auto end_of = [&](const std::string& second) {
        // Drawn far outside the window for the sake of the width it returns, so it leaves no ink
        // for footer_right() to find.
        double first = gfx->draw_button_hint(-1000, -1000, c, "Enter", "Select", view.theme, false);
        double kw = std::max(0.7 * c + gfx->text_width(1, 0.8 * c, "Esc"), 1.25 * c);
        return x0 + first + kw + 0.35 * c + gfx->text_width(1, c, second);
    };
    view.page_count = 1;
    EXPECT_NEAR(footer_right(), end_of("Resume"), 3);
    view.page_count = 2;
    EXPECT_NEAR(footer_right(), end_of("Back"), 3);
}

TEST_F(FrameTest, RewindBadgeWinsOverFastForward) {
    make(1100, 720);
    // A black picture inside a black border makes the badge the sole ink in the window, so the
    // ink's bounding box is the badge's panel.
    picture(0);
    view.mode = Mode::playing;
    display.border = "black";
    view.rewinding = true;
    view.fast_forward_held = true;
    draw();
    // Ink only in the badge's panel, 10 px around "<< REWIND", in the picture's
    // top right corner, 20 px in.
    const SDL_Rect r = video->viewport(1100, 720, display);
    // The picture spans 86 to 1014, so the badge's text ends at min(1070, 994) = 994 and its panel
    // at 1004. In a window with wide borders it is thus the picture's edge that counts and not the
    // window's.
    const double right = std::min(1100.0 - 30, double(r.x + r.w) - 20);
    auto box = canvas->ink_box(0);
    ASSERT_GE(box[0], 0);
    EXPECT_NEAR(box[2], right + 10, 2);
    EXPECT_LE(box[2], r.x + r.w);
    EXPECT_NEAR(box[0], right - 10 - gfx->text_width(0, 16, "<< REWIND", 1.0), 3);
    view.rewinding = false;
    draw();
    box = canvas->ink_box(0);
    // With rewinding off, the fast forward that was held all along shows. Its text is shorter and
    // the right end is fixed, so the change is seen at the left edge.
    EXPECT_NEAR(box[0], right - 10 - gfx->text_width(0, 16, ">> x3", 1.0), 3);
}

// On a white picture each badge's colour stands out from what lies under its line.
TEST_F(FrameTest, BadgesReadOnABrightPicture) {
    make(1100, 720);  // s = 1
    picture(0xFFFFFF);
    view.mode = Mode::playing;
    display.border = "black";
    for (bool rewind : {false, true}) {
        view.rewinding = rewind;
        view.fast_forward_held = !rewind;
        draw();
        const std::string text = rewind ? "<< REWIND" : ">> x3";
        const lv::u32 ink = rewind ? view.theme.accent2 : view.theme.accent;
        // Theme colours keep red in the lowest byte, while the canvas gives 0xRRGGBB. Red and blue
        // change places here and green stays, or the contrast would be worked out for another
        // colour.
        const std::uint32_t letters = (ink & 0xFF) << 16 | (ink & 0xFF00) | (ink >> 16 & 0xFF);
        const SDL_Rect r = video->viewport(1100, 720, display);
        const double right = std::min(1100.0 - 30, double(r.x + r.w) - 20), top = std::max(24.0, r.y + 20.0);
        // The samples lie 3 pixels left of the first letter, inside the panel's padding of 10,
        // near the top, middle and bottom of the 16 pixel line. They show what lies behind the
        // text without touching a letter.
        const int x0 = int(right - gfx->text_width(0, 16, text, 1.0)), y0 = int(top);
        for (int y : {y0 + 2, y0 + 8, y0 + 14})
            EXPECT_GE(contrast::ratio(letters, canvas->at(x0 - 3, y)), 3.0) << text << " " << y;
    }
}

// With the screen curved, panels in the picture's corners stay on the glass:
// every corner of each box shows a point of the flat picture.
TEST_F(FrameTest, GadgetsStayOnTheCurvedGlass) {
    make(1100, 720);
    picture(0);
    display.border = "black";
    display.crt = true;
    lv::GameFeatures features;
    features.values = {{"score", "SCORE"}};
    gadgets.reset(features, nlohmann::json::object());
    for (lv::Gadget& g : gadgets.list) g.on = g.id == "fps" || g.id == "score";
    // 0 and 1 are the ends of the stored range, so the panels are sent to the top left and bottom
    // right corners, where a curved screen cuts off most.
    gadgets.find("fps")->x = gadgets.find("fps")->y = 0;
    gadgets.find("score")->x = gadgets.find("score")->y = 1;
    view.gadget_context.fps = 59.9;
    for (double curvature : {0.0, 0.5, 1.0}) {
        display.curvature = curvature;
        const SDL_Rect pic = video->viewport(1100, 720, display);
        lv::GadgetContext ctx = view.gadget_context;
        // Placement is given the area the glass leaves and not the whole picture; the loop then
        // proves that this area is small enough.
        ctx.area = lv::glass_rect(pic, display);
        const double k = lv::crt::curvature_k(curvature);
        for (const lv::PlacedGadget& p : gadgets.place(ctx, 1100, 720, 1.0, -1))
            for (const double x : {p.x, p.x + p.w})
                for (const double y : {p.y, p.y + p.h}) {
                    // Corners are turned into half sides from the centre: with the picture at 86
                    // and 928 wide, x = 550 gives u = 0 and x = 1014 gives u = 1. Multiplied by
                    // the unwarp scale, they give the point of the flat picture shown there, which
                    // exists while neither coordinate exceeds 1. A k of 0 is a flat screen, with
                    // scale 1.
                    const double u = (x - pic.x) / pic.w * 2 - 1, v = (y - pic.y) / pic.h * 2 - 1;
                    const double back = k > 0 ? lv::crt::unwarp_scale(k, u * u + v * v) : 1.0;
                    EXPECT_LE(std::max(std::fabs(u * back), std::fabs(v * back)), 1.0 + 1e-4)
                        << "curvature " << curvature << " at " << x << "," << y;
                }
    }
    EXPECT_EQ(lv::glass_rect(SDL_Rect{10, 20, 300, 200}, lv::DisplaySettings{}).w, 300.0f);  // flat: the picture
}

TEST_F(FrameTest, GadgetsInPlayAndArrangeMode) {
    make(1100, 720);
    picture(0);
    display.border = "black";
    lv::GameFeatures features;
    features.values = {{"score", "SCORE"}, {"lives", "LIVES"}};
    gadgets.reset(features, nlohmann::json::object());
    gadgets.find("fps")->on = true;
    // Switched on although the adapter refuses its key: while playing, a panel without a reading
    // must stay away, and the width check below would notice it.
    gadgets.find("lives")->on = true;  // no reading: invisible while playing
    ValueAdapter adapter;
    view.gadget_context.fps = 59.9;
    view.gadget_context.adapter = &adapter;
    view.gadgets_feature = true;
    view.mode = Mode::playing;
    draw();
    // Placed against the picture, 928 x 696 at (86, 12): the FPS panel at (0.02, 0.06) of it.
    const SDL_Rect pic = video->viewport(1100, 720, display);
    ASSERT_EQ((std::vector<int>{pic.x, pic.y, pic.w, pic.h}), (std::vector<int>{86, 12, 928, 696}));
    auto box = canvas->ink_box(0);
    // 86 + 0.02 x 928 = 104.56, cut to 104. The top is 12 + 0.06 x 696 = 53.76, which may round
    // either way, hence the tolerance of 1.
    EXPECT_EQ(box[0], int(86 + 0.02 * 928));
    EXPECT_NEAR(box[1], 12 + 0.06 * 696, 1);
    // The limit is 104 + 200 + 1 = 305. A panel at x 0.8 would begin near 86 + 742 = 828 and
    // stretch the ink's box far beyond it.
    EXPECT_LE(box[2], int(86 + 0.02 * 928) + 200 + 1);  // nothing at x 0.8 (the "lives" panel)
    view.mode = Mode::paused;                           // not drawn while paused
    draw();
    EXPECT_EQ(canvas->at(30, 60), canvas->at(30, 200));
    // Arrange mode: the selected gadget is drawn even when off, with its name in the panel.
    view.mode = Mode::arrange_gadgets;
    gadgets.find("lives")->on = false;
    // 11 modulo 6 is 5, the last of the six, so an index that has run past the end wraps round and
    // does not select nothing.
    view.arrange_index = 5 + 6;  // modulo the six gadgets: "lives"
    draw();
    EXPECT_NE(canvas->ink_box(0)[2], -1);
    // At x 0.8 it would hang over the picture's right edge: kept inside it.
    bool lives_drawn = false, outside = false;
    // The panel's top is at 12 + 0.17 x 696 = 130, so row 160 runs through it. The first loop
    // looks for ink in the picture's last 200 columns, the second for ink from 3 pixels beyond its
    // right edge.
    const int lives_y = int(12 + 0.17 * 696) + 30;
    for (int x = 86 + 928 - 200; x < 86 + 928 && !lives_drawn; ++x) lives_drawn = canvas->at(x, lives_y) != 0;
    for (int x = 86 + 928 + 3; x < 1100; ++x) outside = outside || canvas->at(x, lives_y) != 0;  // past its outline
    EXPECT_TRUE(lives_drawn);
    EXPECT_FALSE(outside);
    // The panel names the selected gadget, marked when it is hidden.
    // The panel stands above the footer's shade (62 + 8 + 56 from the bottom), its text 12 below its top.
    auto text_extent = [&] {
        int x0 = 1100, x1 = -1;
        for (int y = 720 - 126 + 12; y < 720 - 126 + 36; ++y)
            for (int x = 275; x < 825; ++x)
                if (canvas->channel(x, y, 16) > 200 && canvas->channel(x, y, 0) > 200) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x + 1);
                }
        return x1 - x0;
    };
    EXPECT_NEAR(text_extent(), gfx->text_width(1, 24, "Arrange: LIVES (hidden)"), 6);  // glyph bearings
    view.arrange_index = 1;
    draw();
    EXPECT_NEAR(text_extent(), gfx->text_width(1, 24, "Arrange: FPS"), 6);
    // The master switch wins over each gadget's own: the FPS panel is still on here, yet the
    // window must stay black.
    gadgets.enabled = false;
    view.mode = Mode::playing;
    draw();
    EXPECT_EQ(canvas->ink_box(0)[0], -1);  // master switch off
}

// Every panel shown at once, at the defaults, all at one stored spot, and all
// at the largest scale, in windows from the smallest to 4K, portrait and
// landscape, with the picture rotated or not and scaled by whole steps or
// not: no two drawn panel boxes meet, each lies inside the picture, and
// nothing is drawn outside them.
TEST_F(FrameTest, GadgetPanelsNeverMeet) {
    struct Window {
        int w, h, rotation;
    };
    const Window windows[] = {{640, 400, 0},   {640, 480, 0},   {500, 900, 0},   {984, 708, 0},   {1100, 720, 0},
                              {1280, 800, 0},  {1280, 900, 0},  {1920, 1080, 0}, {1080, 1920, 0}, {2560, 1440, 0},
                              {3440, 1440, 0}, {3840, 2160, 0}, {640, 400, 90},  {500, 900, 90},  {1920, 1080, 90}};
    const char* layouts[] = {"defaults", "one spot", "largest"};
    lv::GameFeatures features;
    features.values = {{"score", "1P SCORE"}, {"lives", "LIVES"}, {"stage", "STAGE"}};
    ValueAdapter adapter;
    adapter.every_value = true;
    // 15 windows, 2 scalings and 3 layouts make 90 arrangements, so the trace names the one that
    // failed.
    for (const Window& win : windows)
        for (bool integer : {true, false})
            for (const char* layout : layouts) {
                const std::string where = std::to_string(win.w) + "x" + std::to_string(win.h) + " rotated " +
                                          std::to_string(win.rotation) + (integer ? " integer " : " ") + layout;
                SCOPED_TRACE(where);
                make(win.w, win.h);
                // make() keeps the display settings, so they are put back to their defaults for
                // each arrangement. This comes before picture(), which hands them to upload_frame.
                display = lv::DisplaySettings{};
                display.border = "black";
                display.integer_scaling = integer;
                picture(0, 320, 232, win.rotation);
                gadgets.reset(features, nlohmann::json::object());
                for (lv::Gadget& g : gadgets.list) {
                    g.on = true;
                    // Compares pointers, not text. That works because the loop variable walks over
                    // the array itself, so it holds the very pointer stored there; a name from
                    // elsewhere would not match.
                    if (layout == layouts[1]) g.x = g.y = 0.4;
                    if (layout == layouts[2]) g.scale = 2.5;
                }
                view.gadget_context.fps = 59.9;
                view.gadget_context.emu_ms = 1.25;
                view.gadget_context.play_time = 754;
                view.gadget_context.adapter = &adapter;
                view.gadgets_feature = true;
                view.mode = Mode::playing;
                draw();
                const SDL_Rect pic = video->viewport(win.w, win.h, display);
                lv::GadgetContext ctx = view.gadget_context;
                // The default settings are a flat screen, for which the glass is the whole
                // picture, so the area is simply the viewport. With the same area, size and scale
                // as the frame just drawn, place() gives the boxes to hold against the drawn
                // pixels.
                ctx.area = SDL_FRect{float(pic.x), float(pic.y), float(pic.w), float(pic.h)};
                const auto placed = gadgets.place(ctx, win.w, win.h, gfx->scale, -1);
                ASSERT_EQ(placed.size(), gadgets.list.size());
                for (std::size_t i = 0; i < placed.size(); ++i) {
                    const lv::PlacedGadget& a = placed[i];
                    EXPECT_TRUE(a.x >= pic.x && a.y >= pic.y && a.x + a.w <= pic.x + pic.w + 1e-3 &&
                                a.y + a.h <= pic.y + pic.h + 1e-3)
                        << gadgets.list[a.index].id << " leaves the picture";
                    for (std::size_t j = i + 1; j < placed.size(); ++j) {
                        const lv::PlacedGadget& b = placed[j];
                        // Two boxes meet when they overlap both across and down. The comparisons
                        // are strict, so touching is allowed: a box from 10 to 50 and one starting
                        // at 50 do not meet.
                        EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
                            << gadgets.list[a.index].id << " meets " << gadgets.list[b.index].id;
                    }
                }
                // The boxes are where the panels are drawn: ink inside each, none outside them.
                SDL_RenderFlush(canvas->renderer);
                const SDL_Surface* sf = canvas->surface;
                // Reads the surface directly after one flush. Canvas::at() would flush for each
                // pixel, and a window of 3840 x 2160 has more than eight million, for each of its
                // six arrangements.
                auto ink = [&](int x, int y) {
                    const auto* row = static_cast<const std::uint8_t*>(sf->pixels) + std::size_t(y) * sf->pitch;
                    return (reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF) != 0;
                };
                for (const lv::PlacedGadget& a : placed)
                    EXPECT_TRUE(ink(int(a.x + 1.5 * a.g), int(a.y + a.h / 2))) << gadgets.list[a.index].id;
                int stray = 0;
                for (int y = 0; y < win.h; ++y)
                    for (int x = 0; x < win.w; ++x) {
                        if (!ink(x, y)) continue;
                        bool in = false;
                        // One pixel of margin on each side, because the boxes have fractional
                        // edges that drawing rounds or softens. Ink beyond that belongs to no
                        // panel and counts as stray.
                        for (const lv::PlacedGadget& a : placed)
                            in = in || (x >= a.x - 1 && x < a.x + a.w + 1 && y >= a.y - 1 && y < a.y + a.h + 1);
                        stray += !in;
                    }
                EXPECT_EQ(stray, 0);
            }
}

TEST_F(FrameTest, ToastsExpireAndCloseTheGap) {
    make(1100, 720);
    view.mode = Mode::no_content;
    // The view's time is 10.0, so the ages are 2.9, 0.5 and 0.2 seconds. The first is past its
    // life and goes; the others keep their order, so "one" moves up to the front.
    lv::add_toast(toasts, "old", false, 10.0 - 2.9);
    lv::add_toast(toasts, "one", false, 9.5);
    lv::add_toast(toasts, "two", true, 9.8);
    draw();
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].text, "one");
}

TEST_F(FrameTest, DialogBoxGrowsWithItsLines) {
    make(1100, 720);  // s = 1
    view.mode = Mode::no_content;
    // A blue panel on a black backdrop makes the box's edges visible to single pixel samples,
    // whatever the theme's own colours are.
    view.theme.panel = lv::rgba(0x2040A0, 255);
    view.theme.background = view.theme.background2 = lv::rgba(0, 255);
    lv::message_dialog(dialog, "NOTE", "");
    const double dw = 620;
    // Three lines of one word each.
    const std::string word(30, 'W');
    // Thirty wide letters nearly fill the 560 pixels of text width, so two words cannot share a
    // line. The check below confirms the three lines on which the expected height rests.
    dialog.text = word + " " + word + " " + word;
    ASSERT_EQ(gfx->wrap_text(1, 24, dialog.text, dw - 60).size(), 3u);
    draw();
    // The height is 28 x 3 + 120 + 50 = 254 and the top (720 - 254) / 2 = 233, so the box ends at
    // 487. The samples 5 pixels inside both ends must match each other, and those 3 pixels outside
    // must differ from them.
    const int dh = (28 * 3 + 120) + 50, dy = (720 - dh) / 2;
    EXPECT_EQ(canvas->at(550, dy + 5), canvas->at(550, dy + dh - 5));
    EXPECT_NE(canvas->at(550, dy - 3), canvas->at(550, dy + 5));
    EXPECT_NE(canvas->at(550, dy + dh + 3), canvas->at(550, dy + dh - 5));
    // One button, 30s from the right edge of the box, selected in the accent colour.
    const int right = int((1100 + dw) / 2 - 30);
    EXPECT_GT(canvas->channel(right - 3, dy + dh - 62 + 3, 16), 200);
    EXPECT_LT(canvas->channel(right + 3, dy + dh - 62 + 3, 16), 100);
}

// The title is drawn whole: in the box the scale gives where it fits there,
// and where the least text size makes it wider, in a box as wide as it needs.
TEST_F(FrameTest, DialogTitleIsDrawnWhole) {
    struct Case {
        int w, h;
        const char* title;
        bool fits;  // in the box the scale gives
    } cases[] = {
        {1100, 720, "Could not load", true},
        {640, 400, "Could not load", true},
        {1100, 720, "Reset High Scores & Game Settings", false},  // wider than the box leaves it, even at 16
        {640, 400, "Reset High Scores & Game Settings", false},
        {640, 400, "Could not use this file for Zephra Kalvex - Extra Edition", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.title);
        make(c.w, c.h);
        lv::confirm_dialog(
            dialog, c.title, "Erases the high scores and game settings.", [] {}, "Yes");
        std::vector<lv::DrawnText> log;
        // draw_dialog is called without a whole frame around it, so the scale must be brought up
        // to date for the new window first.
        gfx->update_scale();
        // The log is a local of this loop pass. The pointer is set back to null right after the
        // drawing, so the context does not go on writing to a vector that has ended.
        gfx->text_log = &log;
        const SDL_FRect box = lv::draw_dialog(*gfx, view);
        gfx->text_log = nullptr;
        // The usual width: at scale 1 and 1100 pixels it is min(620, 880) = 620. In a narrow
        // window the second term holds the box to 0.8 of the width, 512 of 640.
        const double s = gfx->scale, dw = std::min(620 * s, 0.8 * c.w);
        // The title is found as the first logged text in font 0.
        const auto title = std::find_if(log.begin(), log.end(), [](const lv::DrawnText& t) { return t.font == 0; });
        ASSERT_NE(title, log.end());
        EXPECT_EQ(title->text, c.title);
        EXPECT_FALSE(title->cut);
        EXPECT_GE(title->x, box.x + 30 * s - 0.5);
        EXPECT_LE(title->x + title->w, box.x + box.w - 30 * s + 0.5);
        EXPECT_GE(box.x, 0);
        EXPECT_LE(box.x + box.w, c.w);
        if (c.fits) {
            EXPECT_NEAR(box.w, dw, 0.01);
        } else {
            // Here the title exceeds the usual box less its two margins of 30 s, so the box must
            // be exactly the title and those margins. The checks above still demand that it stays
            // inside the window.
            EXPECT_GT(title->w, dw - 60 * s);
            EXPECT_NEAR(box.w, title->w + 60 * s, 0.5);
        }
    }
}

TEST_F(FrameTest, KeyCaptureDrawsOverEverything) {
    make(1100, 720);
    view.mode = Mode::playing;
    picture(green);
    // The overlay depends on this flag and the label, not on the mode, which stays at playing.
    input.capturing = true;
    view.capture_label = "Player 1 Up";
    draw();
    EXPECT_LT(canvas->channel(20, 360, 8), 100);  // the picture under a dark veil
    const std::uint32_t panel = canvas->at(550 - 300, 360);
    EXPECT_NE(panel, canvas->at(20, 360));
}

TEST_F(FrameTest, ToastBlendsNormallyAfterACrtFrame) {
    make(1100, 720);
    picture(0xFFFFFF);
    display.crt = true;
    display.mask = "aperture";
    display.scanlines = 0;
    display.border = "black";
    view.mode = Mode::playing;
    view.theme.panel = lv::rgba(0x000000, 255);
    // One second old: well into its time on screen, yet younger than the 2.9 seconds at which a
    // toast is gone.
    lv::add_toast(toasts, "Saved", false, view.ui_time - 1.0);
    // The two steps are called separately here to get the layout, which tells where the toast was
    // drawn.
    lv::advance_frame(*gfx, view, toasts);
    const lv::PageLayout laid = lv::draw_frame(*gfx, view);
    ASSERT_EQ(laid.toasts.size(), 1u);
    // The toast panel, black at 0.95, over the white picture: nearly black, not lifted.
    const SDL_FRect& b = laid.toasts[0];
    const int cx = int(b.x + b.w / 2), y = int(b.y + 4);
    int brightest = 0;
    // The aperture mask repeats every three columns, so three neighbours cover each of its stripes
    // and the brightest counts. Black at 0.95 over white leaves 255 x 0.05, about 13; a blend mode
    // left over from the CRT passes that adds light or multiplies would not give this panel.
    for (int x = cx - 1; x <= cx + 1; ++x) brightest = std::max(brightest, canvas->channel(x, y, 16));
    EXPECT_LT(brightest, 30);
}

// The backdrop in its plain layer order, with triangles for gradients and a final veil.
void reference_backdrop(lv::Gfx& g, const lv::Theme& T, double time, double fade) {
    SDL_Renderer* r = g.renderer;
    const double W = g.width, H = g.height, s = g.scale;
    auto grad = [&](double x, double y, double w, double h, std::uint32_t a, std::uint32_t b) {
        // Theme colours have red in the low byte, then green, blue and alpha, so they are taken
        // apart from the bottom up.
        auto col = [](std::uint32_t c) {
            return SDL_Color{std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), std::uint8_t(c >> 24)};
        };
        SDL_Vertex v[4] = {{{float(x), float(y)}, col(a), {0, 0}},
                           {{float(x + w), float(y)}, col(a), {0, 0}},
                           {{float(x + w), float(y + h)}, col(b), {0, 0}},
                           {{float(x), float(y + h)}, col(b), {0, 0}}};
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        // The last two gradients fade to or from alpha 0, so they must blend over the layers below
        // and not replace them.
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(r, nullptr, v, 4, idx, 6);
    };
    grad(0, 0, W, H, T.background2, T.background);
    if (T.backdrop == "grid") {
        // The offset moves through one cell and starts again. At scale 1 and time 3.7 it is 66.6
        // mod 48 = 18.6; the first line starts at -29.4, one cell to the left, so no gap opens at
        // the edge while the grid moves.
        const double c = 48 * s, o = std::fmod(time * 18 * s, c);
        for (double x = o - c; x < W; x += c) g.fill_rect(x, 0, 1, H, lv::with_alpha(T.accent, 0.05));
        for (double y = o - c; y < H; y += c) g.fill_rect(0, y, W, 1, lv::with_alpha(T.accent, 0.05));
    } else if (T.backdrop == "stripes") {
        const double c = 70 * s, o = std::fmod(time * 25 * s, c);
        // A stripe leans to the right by the window's height, from e at the bottom to e + H at the
        // top. Starting H further left fills the upper left corner. Each stripe covers 0.45 of its
        // period.
        for (double e = o - c - H; e < W; e += c) {
            const SDL_FPoint q[4] = {{float(e), float(H)},
                                     {float(e + 0.45 * c), float(H)},
                                     {float(e + 0.45 * c + H), 0.f},
                                     {float(e + H), 0.f}};
            g.fill_quad(q, (T.accent & 0xFFFFFFu) | 14u << 24);
        }
    } else {
        // The positions come from fractional parts of fixed products, so they are the same on each
        // run. The depth d, from 0.2 to below 1.2, sets speed, size and opacity together: for i =
        // 1 it is 0.818, which gives alpha 0.2.
        for (int i = 0; i < 90; ++i) {
            const double d = std::fmod(i * 0.618, 1.0) + 0.2;
            const double x = std::fmod(time * 30 * d * s + std::fmod(i * 7919 * 0.37, 1.0) * W, W);
            const double y = std::fmod(i * 104729 * 0.0137, 1.0) * H;
            g.fill_rect(x, y, 2 * s * d, 2 * s * d, lv::with_alpha(i % 3 == 0 ? T.accent : T.text, 0.25 * d));
        }
    }
    grad(0, 0, W, 0.35 * H, lv::with_alpha(T.accent, 0.06), lv::with_alpha(T.accent, 0));
    grad(0, 0.7 * H, W, 0.3 * H, lv::with_alpha(T.background, 0), lv::with_alpha(T.background, 0.85));
    // The veil comes last because it must darken the glow and the lower shade too: a fade of 0.55
    // is alpha 140 over the finished backdrop.
    if (fade > 0) g.fill_rect(0, 0, W, H, lv::rgba(0, std::uint8_t(int(255 * fade))));
}

TEST_F(FrameTest, BackdropMatchesItsLayersDrawnInOrder) {
    make(640, 400);
    gfx->update_scale();
    // A second canvas of the same size with its own context, whose scale is updated as well: both
    // sides must work from the same scale, or the patterns would not line up.
    Canvas reference(640, 400);
    lv::Gfx rgfx;
    rgfx.init(reference.renderer, reference.surface);
    rgfx.update_scale();
    for (const char* id : {"arcade_gold", "crimson", "azure"}) {
        view.theme = lv::effective_theme(themes, id, "theme");
        for (double fade : {0.0, 0.55}) {
            // Time stands still for both drawings, since the patterns drift with it. Both canvases
            // are cleared to the same black first.
            view.ui_time = 3.7;
            canvas->clear(0, 0, 0);
            lv::draw_background(*gfx, view, fade);
            reference.clear(0, 0, 0);
            reference_backdrop(rgfx, view.theme, view.ui_time, fade);
            // Rounding moves a channel by a few levels; an edge pixel of a stripe may fall
            // to the other side, which only a few pixels may show.
            int worst = 0, off = 0;
            // The outermost ring of pixels is not compared. Inside it no channel may be more than
            // 16 levels off, and differences above 4 levels must stay under 256000 / 50 = 5120
            // pixels, 2 per cent of the window.
            for (int y = 1; y < 399; ++y)
                for (int x = 1; x < 639; ++x) {
                    int d = 0;
                    for (int sh : {0, 8, 16})
                        d = std::max(d, std::abs(canvas->channel(x, y, sh) - reference.channel(x, y, sh)));
                    worst = std::max(worst, d);
                    off += d > 4;
                }
            EXPECT_LE(worst, 16) << id << " fade " << fade;
            EXPECT_LT(off, 640 * 400 / 50) << id << " fade " << fade;
        }
    }
    rgfx.release();
}

// One window with its own drawing context and picture output, drawing layers or not.
struct Window : media_test::DrawingWindow {
    // With layers off the backdrop is drawn afresh in each frame, which gives the cached drawing
    // something to be compared with.
    Window(int w, int h, std::uint32_t format, bool layers) : DrawingWindow(w, h, format) { gfx.layers = layers; }
    // Rows of 0xRRGGBB, the window's alpha aside.
    std::vector<std::uint32_t> pixels() {
        SDL_RenderFlush(canvas.renderer);
        std::vector<std::uint32_t> out;
        for (int y = 0; y < canvas.surface->h; ++y)
            for (int x = 0; x < canvas.surface->w; ++x) out.push_back(canvas.at(x, y));
        return out;
    }
};

// A picture with detail in both directions, so any difference in scaling shows.
std::string detailed_png(const char* name, int w, int h, std::uint32_t seed) {
    std::vector<std::uint32_t> img(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img[std::size_t(y) * w + x] = std::uint32_t(x * 2654435761u ^ y * 40503u ^ seed) & 0xFFFFFF;
    const std::string path = frontend_env::scratch() + "/" + name;
    EXPECT_TRUE(lv::write_png_rgb(path, img.data(), w, h, w));
    return path;
}

TEST_F(FrameTest, CachedWallpaperIsTheDirectlyDrawnPicture) {
    // Sets up the theme and the view. Its small canvas is not looked at; the drawing goes to the
    // two windows below.
    make(16, 16);
    const std::string path = detailed_png("detail.png", 97, 61, 0);
    for (std::uint32_t format : {std::uint32_t(SDL_PIXELFORMAT_ARGB8888), std::uint32_t(SDL_PIXELFORMAT_RGB888)}) {
        Window cached(900, 500, format, true), direct(900, 500, format, false);
        // The menu comes twice, with play between, so the layer is also tested when it returns to
        // an earlier state. It holds one state at a time, so that return is the third paint.
        for (int mode : {int(Mode::main_menu), int(Mode::playing), int(Mode::main_menu)}) {
            for (Window* w : {&cached, &direct}) {
                w->display.border = "image";
                w->display.wallpaper = path;
                view.video = &w->video;
                view.display = &w->display;
                view.mode = mode;
                view.shot_pending = true;  // no present: the pictures are read back
                lv::draw_frame(w->gfx, view);
            }
            EXPECT_EQ(cached.pixels(), direct.pixels()) << "mode " << mode << " format " << format;
        }
        EXPECT_EQ(cached.gfx.layer_paints(), 3u);  // the veil differs between menus and play
        EXPECT_EQ(direct.gfx.layer_paints(), 0u);
    }
    // The windows have ended with the loop, so the view is pointed back at the fixture's own
    // members.
    view.video = video.get();
    view.display = &display;
}

TEST_F(FrameTest, WallpaperLayerRepaintsWhenItsInputsChange) {
    make(16, 16);
    auto w = std::make_unique<Window>(640, 400, SDL_PIXELFORMAT_ARGB8888, true);
    const std::string first = detailed_png("first.png", 40, 30, 0), second = detailed_png("second.png", 40, 30, 77);
    view.mode = Mode::main_menu;
    view.shot_pending = true;
    auto draw_with = [&](const std::string& path) {
        w->display.border = "image";
        w->display.wallpaper = path;
        view.video = &w->video;
        view.display = &w->display;
        view.ui_time += 1.0 / 60;  // the themed backdrop would move
        lv::draw_frame(w->gfx, view);
        return w->gfx.layer_paints();
    };
    EXPECT_EQ(draw_with(first), 1u);
    // The second frame has another ui_time but the same wallpaper, so the layer is copied and the
    // count stays at 1.
    EXPECT_EQ(draw_with(first), 1u);
    const std::uint32_t corner = w->canvas.at(3, 3);
    EXPECT_EQ(draw_with(second), 2u);  // another picture
    EXPECT_NE(w->canvas.at(3, 3), corner);
    // Going back to the first picture paints again, as the layer kept just the second. The corner
    // must then have its first colour, which shows that the new paint used the right picture.
    EXPECT_EQ(draw_with(first), 3u);
    EXPECT_EQ(w->canvas.at(3, 3), corner);
    w->gfx.drop_layer();  // the renderer lost its targets' contents
    EXPECT_EQ(draw_with(first), 4u);
    EXPECT_EQ(w->canvas.at(3, 3), corner);
    // A resized window gets a layer of its new size.
    w->video.set_renderer(nullptr);
    w->gfx.release();
    w.reset();
    SDL_Window* win = SDL_CreateWindow("layer", 0, 0, 640, 400, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    ASSERT_NE(r, nullptr) << SDL_GetError();
    lv::Gfx g;
    g.init(r);
    lv::VideoOut v;
    lv::DisplaySettings vd;
    v.set_renderer(r);
    vd.border = "image";
    vd.wallpaper = first;
    view.video = &v;
    view.display = &vd;
    lv::draw_frame(g, view);
    // Taller than before but narrower, so a layer kept at 640 x 400 could not cover it. The next
    // frame must take up the new size by itself and paint a second time.
    SDL_SetWindowSize(win, 500, 700);
    lv::draw_frame(g, view);
    EXPECT_EQ(g.width, 500);
    EXPECT_EQ(g.layer_paints(), 2u);
    std::vector<std::uint32_t> px(500 * 700);
    ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 500 * 4), 0);
    // The last pixel is the bottom right corner at (499, 699), which lies below the window's first
    // height of 400.
    EXPECT_NE(px.back() & 0xFFFFFF, 0u);  // copied over the whole window
    // Without a wallpaper the themed backdrop is drawn directly.
    vd.border = "theme";
    lv::draw_frame(g, view);
    EXPECT_EQ(g.layer_paints(), 2u);
    // Taken down from the users to the owner: picture output, context, renderer, window.
    v.set_renderer(nullptr);
    g.release();
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    view.video = video.get();
    view.display = &display;
}

// A window's software renderer has its pixels blended in place; a renderer on a
// surface it is not told of reads them back and copies them: the same picture.
TEST_F(FrameTest, WindowPixelsBlendedInPlaceAsThroughACopy) {
    SDL_Window* win = SDL_CreateWindow("in place", 0, 0, 900, 600, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    ASSERT_NE(r, nullptr) << SDL_GetError();
    SDL_Surface* ws = SDL_GetWindowSurface(win);
    ASSERT_NE(ws, nullptr);
    // The reference canvas is made in the window's own pixel format, so both sides round colours
    // alike and can be compared exactly.
    const std::uint32_t format = ws->format->format;
    lv::Gfx wg;
    wg.init(r);
    lv::VideoOut wv;
    wv.set_renderer(r);
    lv::FramePage page;
    // A glow, a translucent panel and text: three kinds of drawing that mix with the pixels
    // already there, which is where blending in place and through a copy could differ.
    page.draw = [](lv::Gfx& g, const lv::Theme& T, const SDL_FRect& box, double) {
        g.draw_glow(box.x, box.y + 40, box.w, 44, T.accent, 0.8);
        g.fill_round_rect(box.x, box.y + 100, box.w, 200, 12, lv::with_alpha(T.panel, 0.8));
        g.draw_text(1, 22, box.x + 10, box.y + 50, "Start Game", T.text);
        return lv::PageLayout{};
    };
    struct Step {
        std::int32_t mode;
        int w, h;
    };
    // One window goes through both modes and three sizes, narrower and taller, then wider and
    // lower, so buffers sized for an earlier step would show up.
    for (const Step& st : {Step{Mode::main_menu, 900, 600}, Step{Mode::paused, 900, 600},
                           Step{Mode::main_menu, 700, 820}, Step{Mode::paused, 1200, 500}}) {
        SCOPED_TRACE(std::to_string(st.mode) + " " + std::to_string(st.w) + "x" + std::to_string(st.h));
        SDL_SetWindowSize(win, st.w, st.h);
        SDL_PumpEvents();
        make(st.w, st.h);
        // The reference: a surface of the window's format the renderer is not told of.
        canvas = std::make_unique<Canvas>(st.w, st.h, format);
        gfx = std::make_unique<lv::Gfx>();
        gfx->init(canvas->renderer);
        video = std::make_unique<lv::VideoOut>();
        video->set_renderer(canvas->renderer);
        px.resize(320 * 232);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFF;
        const lv::VideoFrame f{px.data(), 320, 232, 320 * 4, 4.0 / 3.0, 0};
        video->upload_frame(f, 0, display);
        wv.upload_frame(f, 0, display);
        view.mode = st.mode;
        view.loaded = true;
        view.attract_preview_feature = true;
        view.page = &page;
        view.page_count = 1;
        // Both outputs are drawn from one view at the same ui_time, so motion that follows the
        // time is equal on both sides. Three frames let what is kept from one frame to the next
        // take part in the comparison.
        for (int n = 0; n < 3; ++n) {
            view.ui_time = 10.0 + n * 0.3;
            view.video = video.get();
            lv::draw_frame(*gfx, view);
            view.video = &wv;
            lv::draw_frame(wg, view);
        }
        // Makes sure the resize has taken effect before the pixels are compared, which would
        // otherwise fail for the wrong reason.
        ASSERT_EQ(wg.width, st.w);
        SDL_RenderFlush(r);
        std::vector<std::uint32_t> got(std::size_t(st.w) * st.h);
        ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, got.data(), st.w * 4), 0);
        int differ = 0;
        for (int y = 0; y < st.h; ++y)
            for (int x = 0; x < st.w; ++x) differ += (got[std::size_t(y) * st.w + x] & 0xFFFFFF) != canvas->at(x, y);
        EXPECT_EQ(differ, 0);
    }
    view.video = video.get();
    wv.set_renderer(nullptr);
    wg.release();
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
}

TEST(FrameOutput, MinimisedWindowDrawsNothing) {
    media_test::sdl_up();
    // A surface of 0 x 0 stands for the minimised window. Where SDL refuses to make one, or a
    // renderer on it, the test is skipped and does not fail.
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, 0, 0, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surf) GTEST_SKIP() << "no empty surface";
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    if (!r) {
        SDL_FreeSurface(surf);
        GTEST_SKIP() << "no renderer on an empty surface";
    }
    lv::Gfx gfx;
    gfx.init(r);
    lv::VideoOut video;
    lv::DisplaySettings display;
    video.set_renderer(r);
    std::vector<std::uint32_t> px(320 * 232, 0xFF);
    lv::VideoFrame fr{px.data(), 320, 232, 320 * 4, 4.0 / 3.0, 0};
    video.upload_frame(fr, 0, display);
    // With a picture uploaded and the CRT on, a normal frame would need its intermediate stage.
    // That its texture is still null at the end shows that drawing stopped before it.
    display.crt = true;
    std::vector<lv::Toast> toasts;
    lv::add_toast(toasts, "hello", false, 0);
    lv::FrameView view;
    view.video = &video;
    view.display = &display;
    view.toasts = &toasts;
    for (int mode = 0; mode <= 4; ++mode) {
        view.mode = mode;
        lv::draw_frame(gfx, view);
    }
    EXPECT_EQ(gfx.width, 0);
    EXPECT_EQ(video.composite_stage.texture, nullptr);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surf);
}

// Whole-window pictures for a person to look at, in media_shots/ beside the test's working folder.
TEST_F(FrameTest, WindowShotsOfEachMode) {
    make(1280, 800);
    std::filesystem::create_directories("media_shots");
    // A stand-in picture: bands of colour with a checker, so scaling and effects show.
    px.assign(320 * 232, 0);
    const std::uint32_t bands[] = {0xE04040, 0x40E040, 0x4040E0, 0xE0E040, 0x40E0E0};
    for (int y = 0; y < 232; ++y)
        for (int x = 0; x < 320; ++x) {
            // Five bands of 64 columns fill the 320.
            const std::uint32_t band = bands[(x / 64) % 5];
            // Squares of 8 x 8 alternate between full and half brightness. Halving shifts the
            // three channels at once, and the mask clears bits that would cross into the next
            // channel: 0xE04040 becomes 0x702020.
            px[std::size_t(y) * 320 + x] = ((x / 8 + y / 8) & 1) ? band : (band >> 1) & 0x7F7F7F;
        }
    lv::VideoFrame fr{px.data(), 320, 232, 320 * 4, 4.0 / 3.0, 0};
    video->upload_frame(fr, 0, display);
    lv::FramePage page;
    page.draw = [](lv::Gfx& g, const lv::Theme& T, const SDL_FRect& r, double) {
        const double s = g.scale;
        const char* rows[] = {"Continue", "Save State", "Load State", "Display", "Controls", "Quit"};
        for (int i = 0; i < 6; ++i) {
            double y = r.y + i * 48 * s;
            if (i == 0)
                g.fill_round_rect(r.x, y, r.w, 42 * s, 8 * s, lv::with_alpha(T.accent, 0.9));
            else
                g.fill_round_rect(r.x, y, r.w, 42 * s, 8 * s, T.panel);
            g.draw_text(1, 24 * s, r.x + 18 * s, y + 8 * s, rows[i], i == 0 ? T.highlight_text : T.text);
        }
        return lv::PageLayout{};
    };
    view.page = &page;
    view.page_count = 1;
    view.loaded = true;
    view.attract_preview_feature = true;
    view.mode = Mode::main_menu;
    lv::add_toast(toasts, "ROM set loaded", false, view.ui_time - 0.5);
    draw();
    EXPECT_TRUE(canvas->save("media_shots/main_menu.png"));
    toasts.clear();

    view.mode = Mode::playing;
    view.fast_forward_held = true;
    draw();
    EXPECT_TRUE(canvas->save("media_shots/play_crt_off.png"));
    display.crt = true;
    display.mask = "aperture";
    display.curvature = 0.5;
    display.glow = 0.3;
    draw();
    EXPECT_TRUE(canvas->save("media_shots/play_crt_on.png"));
    display.crt = false;
    view.fast_forward_held = false;

    view.mode = Mode::paused;
    // Nine frames finish the pause zoom, so the dialog is shot over the picture at rest in its
    // preview place.
    for (int i = 0; i < 9; ++i) draw();
    lv::confirm_dialog(
        dialog, "QUIT", "Leave the game? Progress since the last save is lost.", [] {}, "Quit");
    draw();
    EXPECT_TRUE(canvas->save("media_shots/pause_dialog.png"));
    dialog.open = false;

    view.mode = Mode::playing;
    input.capturing = true;
    view.capture_label = "Player 1: Shot";
    draw();
    EXPECT_TRUE(canvas->save("media_shots/key_capture.png"));
    input.capturing = false;
}

}  // namespace
