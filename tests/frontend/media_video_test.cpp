// Picture output: rotation, gamma, viewport modes, filters, each CRT stage, and wallpapers.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <fstream>
#include <functional>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "host/testing.h"
#include "tests/common/frontend_env.h"
#include "tests/frontend/media_fixture.h"

namespace {

using media_test::Canvas;

// A test image of packed 32-bit pixels, row after row without padding. frame() only lends a
// pointer to px, so the Picture must outlive each use of the frame and px must not be resized
// meanwhile.
struct Picture {
    int w, h;
    std::vector<std::uint32_t> px;
    Picture(int w_, int h_, std::uint32_t fill = 0) : w(w_), h(h_), px(std::size_t(w_) * h_, fill) {}
    // The pitch is in bytes, not pixels: a picture 3 wide has a pitch of 12. The aspect is that of
    // the shown picture and is independent of width / height.
    lv::VideoFrame frame(double aspect = 4.0 / 3.0) const {
        lv::VideoFrame f;
        f.pixels = px.data();
        f.width = std::uint32_t(w);
        f.height = std::uint32_t(h);
        f.pitch = std::uint64_t(w) * 4;
        f.aspect = aspect;
        return f;
    }
};

// Each test gets a new fixture, so settings changed in one don't reach the next. video is declared
// after canvas and is therefore destroyed first, while the canvas it draws on still exists.
struct VideoTest : ::testing::Test {
    void SetUp() override {
        media_test::sdl_up();
        video.set_renderer(canvas.renderer, canvas.surface);
        canvas.clear(0, 0, 0);
    }
    Canvas canvas{200, 200};
    lv::VideoOut video;
    lv::DisplaySettings display;
};

// "auto" follows the game and "yoko" gives 0. "tate" keeps a game that is already turned by 90 as
// it is and turns an upright one by 270. Names match by case, so "TATE" and the empty name act
// like "auto".
TEST(VideoRules, OrientationChoice) {
    struct Case {
        const char* o;
        int game, want;
    } cases[] = {{"auto", 0, 0},   {"auto", 90, 90}, {"yoko", 90, 0}, {"yoko", 270, 0},
                 {"tate", 0, 270}, {"tate", 90, 90}, {"TATE", 0, 0},  {"", 180, 180}};
    for (const Case& c : cases) EXPECT_EQ(lv::orientation_degrees(c.o, c.game), c.want) << c.o << " " << c.game;
}

// With the source rows 1 2 3 and 4 5 6, a turn of 90 is clockwise: the left column read upwards, 4
// 1, becomes the first row. 270 goes the other way and starts with 3 6. Each pixel's value is its
// index plus one, so a misplaced pixel names itself.
TEST_F(VideoTest, UploadRotatesAndForcesAlpha) {
    Picture p(3, 2);
    for (int i = 0; i < 6; ++i) p.px[i] = 0xAB000000u | std::uint32_t(i + 1);  // top byte must be ignored
    struct Case {
        int game;
        int nw, nh;
        std::vector<std::uint32_t> order;  // source index + 1 at each native position
    } cases[] = {
        {0, 3, 2, {1, 2, 3, 4, 5, 6}},
        {90, 2, 3, {4, 1, 5, 2, 6, 3}},
        {180, 3, 2, {6, 5, 4, 3, 2, 1}},
        {270, 2, 3, {3, 6, 2, 5, 1, 4}},
    };
    for (const Case& c : cases) {
        video.upload_frame(p.frame(), c.game, display);
        ASSERT_EQ(video.native_width, c.nw) << c.game;
        ASSERT_EQ(video.native_height, c.nh) << c.game;
        EXPECT_EQ(video.rotated, c.game == 90 || c.game == 270);
        // This counts the lines of the frame as the game made it, so it stays 2 when the native
        // picture is turned to 3 rows.
        EXPECT_EQ(video.source_lines, 2);
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(video.pixels[i], 0xFF000000u | c.order[i]) << c.game << " " << i;
        // Through the gamma table the pixels land in the same places.
        display.brightness = 1.5;
        // A brightness other than 1 sends the upload through the table instead of the plain copy,
        // a second path that has to rotate the same way. Value 6 becomes 6 * 1.5 + 0.5 = 9.5, cut
        // to 9. Only blue is set in these pixels, so one table lookup gives the whole expected
        // colour.
        video.upload_frame(p.frame(), c.game, display);
        // Back to 1 so that the next case's first upload takes the copying path again.
        display.brightness = 1.0;
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(video.pixels[i], 0xFF000000u | video.gamma_lut[c.order[i]]) << c.game << " " << i;
    }
    // A frame without pixels or width changes nothing.
    lv::VideoFrame empty;
    // The last case was turned by 270 and left a native width of 2, which must survive the empty
    // frame.
    video.upload_frame(empty, 0, display);
    EXPECT_EQ(video.native_width, 2);
}

TEST_F(VideoTest, GammaTableAwayFromOne) {
    Picture p(2, 1);
    p.px = {0x00804020u, 0x00FFFFFFu};
    video.upload_frame(p.frame(), 0, display);
    EXPECT_EQ(video.pixels[0], 0xFF804020u);  // 1.0 / 1.0: copied
    display.brightness = 1.2;
    video.upload_frame(p.frame(), 0, display);
    // The expected table entry: apply the gamma, then the brightness, round by adding 0.5 and
    // cutting, and cap at 255. At brightness 1.2, 0x80 gives 153.6 + 0.5, cut to 154; 0x40 gives
    // 77 and 0x20 gives 38.
    auto lut = [](int i, double b, double g) {
        return int(std::min(255.0, std::pow(i / 255.0, 1 / g) * b * 255 + 0.5));
    };
    EXPECT_EQ(video.pixels[0],
              0xFF000000u | std::uint32_t(lut(0x80, 1.2, 1) << 16 | lut(0x40, 1.2, 1) << 8 | lut(0x20, 1.2, 1)));
    EXPECT_EQ(video.pixels[1], 0xFFFFFFFFu);  // clamped at 255
    display.brightness = 1.0;
    display.gamma = 1.5;
    // Changing the gamma alone must rebuild the table too. With gamma 1.5, 128 is raised to about
    // 161. lut_gamma holds the value the table was built for.
    video.upload_frame(p.frame(), 0, display);
    EXPECT_EQ((video.pixels[0] >> 16) & 0xFF, std::uint32_t(lut(0x80, 1, 1.5)));
    EXPECT_EQ(video.lut_gamma, 1.5);
}

// Fitting 4:3 into 1280 x 800 gives 1066.67 x 800. The left edge is (1280 - 1066.67) / 2 = 106.67,
// and position and size are cut separately to 106 and 1066; centring the already cut width would
// give 107. With whole scales k = floor(800 / 232) = 3, so the height is 696 and the width 696 * 4
// / 3 = 928.
TEST_F(VideoTest, ViewportModes) {
    Picture p(320, 232);
    struct Case {
        const char* mode;
        bool integer;
        double zoom;
        int game_rotation;
        int W, H;
        SDL_Rect want;
    } cases[] = {
        {"original", false, 1.0, 0, 1280, 800, {106, 0, 1066, 800}},   // fit by height
        {"original", false, 1.0, 0, 800, 1280, {0, 340, 800, 600}},    // fit by width
        {"original", true, 1.0, 0, 1280, 800, {176, 52, 928, 696}},    // k = 3
        {"original", true, 1.0, 0, 300, 200, {16, 0, 266, 200}},       // smaller than the picture: k = 0
        {"original", false, 0.5, 0, 1280, 800, {373, 200, 533, 400}},  // zoom
        {"square", true, 1.0, 0, 1280, 800, {160, 52, 960, 696}},      // native x min(4, 3)
        {"square", false, 1.0, 0, 1280, 800, {88, 0, 1103, 800}},
        {"stretch", true, 0.5, 0, 1280, 800, {0, 0, 1280, 800}},      // ignores both
        {"original", false, 1.0, 90, 1280, 800, {340, 0, 600, 800}},  // rotated: 1 / aspect
        {"original", true, 1.0, 90, 1280, 800, {400, 80, 480, 640}},  // k = floor(800 / 320)
    };
    for (const Case& c : cases) {
        display.aspect_mode = c.mode;
        display.integer_scaling = c.integer;
        display.zoom = c.zoom;
        // viewport() works from the size and rotation of the last upload, so the frame has to be
        // uploaded again for each rotation before asking.
        video.upload_frame(p.frame(), c.game_rotation, display);
        SDL_Rect r = video.viewport(c.W, c.H, display);
        // SDL_Rect has no equality operator; as vectors the four numbers are compared together and
        // printed on failure.
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{c.want.x, c.want.y, c.want.w, c.want.h}))
            << c.mode << " integer " << c.integer << " zoom " << c.zoom << " rot " << c.game_rotation << " " << c.W
            << "x" << c.H;
    }
    // A minimised window fits nothing and divides by nothing.
    SDL_Rect z = video.viewport(0, 0, display);
    EXPECT_EQ(z.w, 0);
    EXPECT_EQ(z.h, 0);
}

TEST_F(VideoTest, NoPictureYetFillsTheArea) {
    // Nothing has been uploaded in this test, so there is no aspect to fit and the whole area is
    // returned. The draw below must cope with the missing texture, and the canvas stays the black
    // that SetUp left.
    SDL_Rect r = video.viewport(640, 400, display);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{0, 0, 640, 400}));
    video.draw(SDL_Rect{0, 0, 100, 100}, 1.0, display);  // no texture: draws nothing
    EXPECT_EQ(canvas.at(50, 50), 0u);
}

// A 4 x 2 picture: left half red, right half blue.
Picture halves() {
    Picture p(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) p.px[y * 4 + x] = x < 2 ? 0xFF0000u : 0x0000FFu;
    return p;
}

TEST_F(VideoTest, PlainDrawScalesWithOpacity) {
    video.upload_frame(halves().frame(), 0, display);
    // Four texels over 80 columns are 20 columns each, so red ends at column 39 and blue starts at
    // 40. Testing both sides of that edge shows that nothing is smoothed by default.
    video.draw(SDL_Rect{0, 0, 80, 40}, 1.0, display);
    EXPECT_EQ(canvas.at(39, 20), 0xFF0000u);
    EXPECT_EQ(canvas.at(40, 20), 0x0000FFu);
    EXPECT_EQ(canvas.at(100, 20), 0u);
    canvas.clear(255, 255, 255);
    // Over white, half-opaque red leaves about 255 * 0.5 = 128 of green, while red stays at 255
    // because both layers have it in full. The tolerance allows for rounding of the opacity and
    // the blend.
    video.draw(SDL_Rect{0, 0, 80, 40}, 0.5, display);
    EXPECT_NEAR(canvas.channel(10, 10, 8), 128, 3);  // half white through half red
    EXPECT_EQ(canvas.channel(10, 10, 16), 255);
}

TEST_F(VideoTest, SharpPrescaleFactorIsOneToSix) {
    display.filter = "sharp";
    video.upload_frame(halves().frame(), 0, display);
    // The factor is the scale rounded up and held within 1..6. For the 4 x 2 picture, a box of 2 x
    // 1 is scale 0.5 and gives 1, 10 x 5 is 2.5 and gives 3, and 200 x 100 is 50 and is capped at
    // 6, a working texture of 24 x 12.
    struct Case {
        SDL_Rect dst;
        int k;
    } cases[] = {{{0, 0, 2, 1}, 1}, {{0, 0, 10, 5}, 3}, {{0, 0, 200, 100}, 6}};
    for (const Case& c : cases) {
        video.draw(c.dst, 1.0, display);
        EXPECT_EQ(video.sharp_stage.key.w, 4 * c.k);
        EXPECT_EQ(video.sharp_stage.key.h, 2 * c.k);
    }
    canvas.clear(0, 0, 0);
    video.draw(SDL_Rect{0, 0, 80, 40}, 1.0, display);
    // These points lie in the middle of each half, away from the border at column 40, where this
    // filter may mix the two colours.
    EXPECT_EQ(canvas.at(20, 20), 0xFF0000u);
    EXPECT_EQ(canvas.at(60, 20), 0x0000FFu);
}

// The texture steps; the software renderer's one pass is held against them below.
struct CrtTest : VideoTest {
    // The base SetUp must come first, since it hands video its renderer. After it the CRT chain is
    // on with every stage at zero, so each test raises just the stage it checks and sees its
    // effect alone.
    void SetUp() override {
        VideoTest::SetUp();
        video.crt_one_pass = false;
        display.crt = true;
        display.scanlines = 0;
        display.mask = "none";
        display.glow = 0;
        display.curvature = 0;
    }
    // The picture is kept in a member so that its pixels outlive this call; the scanline test
    // uploads white.frame() a second time after turning the display.
    void upload_white(int w, int h) {
        white = Picture(w, h, 0xFFFFFF);
        video.upload_frame(white.frame(), 0, display);
    }
    Picture white{1, 1};
};

TEST_F(CrtTest, AllStagesOffIsThePlainPicture) {
    video.upload_frame(halves().frame(), 0, display);
    // The box starts at 20, 20 and the colours meet at column 60. With all stages off the chain
    // must add nothing, neither inside the box nor at 10, 10 outside it.
    video.draw(SDL_Rect{20, 20, 80, 40}, 1.0, display);
    EXPECT_EQ(canvas.at(30, 30), 0xFF0000u);
    EXPECT_EQ(canvas.at(90, 50), 0x0000FFu);
    EXPECT_EQ(canvas.at(10, 10), 0u);
    EXPECT_EQ(SDL_GetRenderTarget(canvas.renderer), nullptr);  // the target is given back
}

TEST_F(CrtTest, ScanlinesFollowTheLinesAndTheRotation) {
    // Eight picture lines over 64 output rows make the scanline period exactly 8, so rows 16 to 23
    // cover one line from gap to gap.
    upload_white(8, 8);
    display.scanlines = 1.0;
    video.draw(SDL_Rect{0, 0, 64, 64}, 1.0, display);
    int hi = 0, lo = 255;
    for (int y = 16; y < 24; ++y) {  // one picture line is 8 output rows
        hi = std::max(hi, canvas.channel(32, y, 8));
        lo = std::min(lo, canvas.channel(32, y, 8));
    }
    // The bounds are loose on purpose: they ask for a clearly bright centre and a clearly dark
    // gap, not for an exact beam shape.
    EXPECT_GT(hi, 190);
    EXPECT_LT(lo, 110);
    for (int x = 1; x < 63; ++x) EXPECT_EQ(canvas.at(x, 20), canvas.at(32, 20)) << x;  // flat along a line
    // Off at strength 0.01.
    canvas.clear(0, 0, 0);
    display.scanlines = 0.01;
    // So weak a strength must switch the stage off altogether: the white stays exactly 0xFFFFFF
    // instead of losing a level or two.
    video.draw(SDL_Rect{0, 0, 64, 64}, 1.0, display);
    EXPECT_EQ(canvas.at(32, 16), 0xFFFFFFu);
    // Rotated: the texture is one row and the lines run vertically.
    display.orientation = "tate";
    display.scanlines = 1.0;
    // Rotation is applied during the upload, so changing the orientation alone would leave the
    // old, upright picture in place. From here the checks run down a column, because the lines now
    // do too.
    video.upload_frame(white.frame(), 0, display);
    canvas.clear(0, 0, 0);
    video.draw(SDL_Rect{0, 0, 64, 64}, 1.0, display);
    EXPECT_TRUE(video.scanline_stage.key.rotated);
    for (int y = 1; y < 63; ++y) EXPECT_EQ(canvas.at(20, y), canvas.at(20, 32)) << y;
}

TEST_F(CrtTest, MaskPatternsAndTheGreyLift) {
    upload_white(8, 8);
    // The mask belongs to output pixels, not to picture pixels: one texel is 7.5 columns wide
    // here, yet the colour changes at each column and repeats after three. Column 30 is red, 31
    // green and 32 blue.
    display.mask = "aperture";
    display.mask_strength = 1.0;
    video.draw(SDL_Rect{0, 0, 60, 60}, 1.0, display);
    // Full strength: columns of pure red, green and blue, each lifted by 28.
    EXPECT_EQ(canvas.at(30, 8), 0xFF1C1Cu);
    EXPECT_EQ(canvas.at(31, 8), 0x1CFF1Cu);
    EXPECT_EQ(canvas.at(32, 8), 0x1C1CFFu);
    EXPECT_EQ(canvas.at(30, 10), 0xFF1C1Cu);  // aperture: the same on every row
    display.mask = "shadow";
    // The canvas isn't cleared between these draws: the picture is opaque and covers its box
    // completely.
    video.draw(SDL_Rect{0, 0, 60, 60}, 1.0, display);
    EXPECT_EQ(canvas.at(30, 8), 0xFF1C1Cu);
    EXPECT_EQ(canvas.at(30, 10), 0x1C1CFFu);  // rows with bit 1 set are staggered
    // Half strength: t = 127, lift 14; odd rows of "shadow" at 9/10.
    display.mask_strength = 0.5;
    video.draw(SDL_Rect{0, 0, 60, 60}, 1.0, display);
    // The channels the mask dims fall to 127 and the lift brings them to 127 + 14 = 141, or 0x8D.
    // The full channel is already at 255 and stays clamped there.
    EXPECT_EQ(canvas.at(30, 8), 0xFF8D8Du);
    // Row 9 is odd, so "shadow" takes 9/10 before the lift: 255 becomes 229 + 14 = 243 (0xF3) and
    // 127 becomes 114 + 14 = 128 (0x80). Bit 1 of 9 is clear, so the row isn't staggered and
    // column 30 is still red.
    EXPECT_EQ(canvas.at(30, 9), 0xF38080u);
    display.mask = "stagger";  // any other name: staggered, no darker rows
    video.draw(SDL_Rect{0, 0, 60, 60}, 1.0, display);
    EXPECT_EQ(canvas.at(30, 9), 0xFF8D8Du);
    EXPECT_EQ(canvas.at(30, 10), 0x8D8DFFu);
    // None: no mask and no lift.
    display.mask = "none";
    canvas.clear(0, 0, 0);
    video.draw(SDL_Rect{0, 0, 60, 60}, 1.0, display);
    EXPECT_EQ(canvas.at(30, 10), 0xFFFFFFu);
}

TEST_F(CrtTest, GlowBrightensAroundLight) {
    Picture p(16, 16, 0);
    for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x) p.px[y * 16 + x] = 0xFFFFFF;
    // The lit square covers texels 6 to 9, so output pixels 60 to 99 at ten times the size. The
    // probe at 50, 80 is ten pixels to its left, in a texel that is black itself: light found
    // there can only come from the glow.
    video.upload_frame(p.frame(), 0, display);
    video.draw(SDL_Rect{0, 0, 160, 160}, 1.0, display);
    // Drawn with the glow still at 0, this is the baseline showing that the probe is black without
    // the stage.
    const std::uint32_t dark = canvas.at(50, 80);
    display.glow = 1.0;
    video.draw(SDL_Rect{0, 0, 160, 160}, 1.0, display);
    EXPECT_EQ(dark, 0u);
    EXPECT_GT(canvas.channel(50, 80, 8), 20);  // light bleeds into the black next to the square
    EXPECT_EQ(canvas.at(2, 2), 0u);            // far corners stay dark
}

TEST_F(CrtTest, CurvatureBendsAndDarkensTheCorners) {
    upload_white(16, 16);
    // The flat draw comes first to show that the corner is reached and white without curvature, so
    // the black corner afterwards is the work of the bend.
    video.draw(SDL_Rect{0, 0, 160, 160}, 1.0, display);
    EXPECT_EQ(canvas.at(1, 1), 0xFFFFFFu);  // flat grid, no vignette
    canvas.clear(0, 0, 0);
    display.curvature = 1.0;
    video.draw(SDL_Rect{0, 0, 160, 160}, 1.0, display);
    // The bend leaves the centre where it is and at nearly full light. The middle of the top edge,
    // three rows down, has to be darker than that.
    EXPECT_GE(canvas.channel(80, 80, 8), 254);
    EXPECT_EQ(canvas.at(1, 1), 0u);  // corners pulled inwards
    EXPECT_LT(canvas.channel(80, 3, 8), 255);
}

TEST_F(CrtTest, DrawingAfterAFrameBlendsNormally) {
    upload_white(8, 8);
    display.mask = "aperture";
    display.scanlines = 0.45;
    display.glow = 0.5;
    // The chain's steps add and multiply; the renderer is left as it was found, by the
    // texture steps and the one pass, flat and curved.
    for (const bool one_pass : {false, true})
        for (const double curvature : {0.0, 0.5}) {
            SCOPED_TRACE(std::string(one_pass ? "one pass" : "texture steps") + (curvature > 0 ? ", curved" : ""));
            video.crt_one_pass = one_pass;
            display.curvature = curvature;
            // A blend mode and a colour unlike what drawing a picture would leave behind, so state
            // that isn't put back shows up.
            SDL_SetRenderDrawBlendMode(canvas.renderer, SDL_BLENDMODE_MOD);
            SDL_SetRenderDrawColor(canvas.renderer, 1, 2, 3, 4);
            video.draw(SDL_Rect{0, 0, 60, 60}, 1.0, display);
            SDL_BlendMode mode;
            SDL_GetRenderDrawBlendMode(canvas.renderer, &mode);
            EXPECT_EQ(mode, SDL_BLENDMODE_MOD);
            std::uint8_t rgba[4] = {};
            SDL_GetRenderDrawColor(canvas.renderer, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
            // Each component gets its own decimal digit: 1 + 2 * 10 + 3 * 100 + 4 * 1000 = 4321.
            // One comparison covers all four, and a wrong digit tells which one changed.
            EXPECT_EQ(rgba[0] + rgba[1] * 10 + rgba[2] * 100 + rgba[3] * 1000, 4321);
        }
    video.crt_one_pass = false;
    display.curvature = 0;
    lv::Gfx gfx;
    gfx.init(canvas.renderer, canvas.surface);
    canvas.clear(255, 255, 255);
    // The CRT frame is drawn just before the interface shapes, which lie outside its box on plain
    // white. Half-opaque black must leave about 255 * (1 - 128 / 255) = 127; with an adding blend
    // left on, the white would stay at 255.
    video.draw(SDL_Rect{0, 0, 60, 60}, 1.0, display);
    gfx.fill_rect(100, 100, 20, 20, lv::rgba(0x000000, 128));
    gfx.fill_round_rect(130, 100, 30, 30, 8, lv::rgba(0x000000, 128));
    EXPECT_NEAR(canvas.channel(110, 110, 16), 127, 2);
    EXPECT_NEAR(canvas.channel(145, 115, 16), 127, 3);
    // Released while the canvas, and with it the renderer gfx was set up on, still exists.
    gfx.release();
}

TEST(CrtOnePass, SoftwareRenderersTakeIt) {
    media_test::sdl_up();
    Canvas canvas(8, 8);
    lv::VideoOut video;
    video.set_renderer(canvas.renderer, canvas.surface);
    Picture p(4, 4);
    lv::DisplaySettings display;
    display.crt = true;
    video.upload_frame(p.frame(), 0, display);
    // crt_one_pass is left at its default, and the pass object is looked for only after a draw
    // with the CRT chain on.
    video.draw(SDL_Rect{0, 0, 8, 8}, 1.0, display);
    EXPECT_NE(video.crt_pass, nullptr);
}

// The one pass against the texture steps on the same picture: hard edges,
// gradients and noise, drawn over a grey background at odd scales.
TEST(CrtOnePass, MatchesTheTextureSteps) {
    media_test::sdl_up();
    // The scales are picked from the 64 x 46 picture: 192 x 138 is exactly 3 times, while 211 x
    // 150 is about 3.30 by 3.26, so picture lines get unequal numbers of output rows. "tate" turns
    // the picture to 46 x 64 first.
    struct Case {
        const char* name;
        const char* filter;
        double scanlines, curvature;
        const char* mask;
        double mask_strength, glow, opacity;
        const char* orientation;
        SDL_Rect dst;
    } cases[] = {
        {"scanlines, 3x", "nearest", 0.45, 0, "none", 0.35, 0, 1, "auto", {10, 6, 192, 138}},
        {"all flat stages, odd scale", "nearest", 0.7, 0, "aperture", 0.3, 0.1, 1, "auto", {3, 5, 211, 150}},
        {"shadow mask, bilinear", "linear", 0.5, 0, "shadow", 0.35, 0.35, 1, "auto", {0, 0, 230, 170}},
        {"sharp bilinear, glow", "sharp", 0.35, 0, "none", 0.35, 0.15, 1, "auto", {7, 2, 200, 157}},
        {"tate", "nearest", 1.0, 0, "aperture", 1.0, 0, 1, "tate", {20, 0, 145, 190}},
        {"half opacity", "nearest", 0.45, 0, "shadow", 0.5, 0.3, 0.5, "auto", {5, 5, 192, 138}},
        {"consumer tv", "nearest", 0.5, 0.6, "shadow", 0.35, 0.35, 1, "auto", {6, 4, 211, 158}},
        {"curved glass only", "linear", 0, 1.0, "none", 0.35, 0, 1, "auto", {0, 0, 224, 168}},
        {"curved, faded", "nearest", 0.7, 0.15, "aperture", 0.3, 0.1, 0.6, "auto", {10, 10, 192, 138}},
    };
    Picture pic(64, 46);
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
            // Red and green are ramps that stay within a byte, up to 63 * 4 = 252 and 45 * 5 =
            // 225, and blue is a fine pattern. White blocks of 8 x 8 and single black columns go
            // on top; the columns come last and so cut through the white as well.
            std::uint32_t v =
                std::uint32_t(x * 4) << 16 | std::uint32_t(y * 5) << 8 | std::uint32_t((x ^ y) * 9 & 0xFF);
            if ((x / 8 + y / 8) % 3 == 0) v = 0xFFFFFF;
            if (x % 13 == 5) v = 0;
            pic.px[std::size_t(y) * std::size_t(pic.w) + std::size_t(x)] = v;
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas steps(240, 200), pass(240, 200);
        lv::VideoOut a, b;
        lv::DisplaySettings settings;
        // Both sides get the same settings and a first draw in one loop. At this point a still
        // uses the one pass too; its draw is thrown away below.
        for (auto [v, canvas] : {std::pair{&a, &steps}, std::pair{&b, &pass}}) {
            v->set_renderer(canvas->renderer, canvas->surface);
            settings.crt = true;
            settings.filter = c.filter;
            settings.scanlines = c.scanlines;
            settings.curvature = c.curvature;
            settings.mask = c.mask;
            settings.mask_strength = c.mask_strength;
            settings.glow = c.glow;
            settings.orientation = c.orientation;
            v->upload_frame(pic.frame(), 0, settings);
            canvas->clear(60, 70, 80);
            v->draw(c.dst, c.opacity, settings);
        }
        a.crt_one_pass = false;
        // The canvas is cleared again before a's real draw. Without that the cases with opacity
        // below 1 would blend over the first draw instead of the grey.
        steps.clear(60, 70, 80);
        a.draw(c.dst, c.opacity, settings);
        // Without these two checks the test could compare the texture steps with themselves and
        // pass.
        ASSERT_TRUE(b.crt_one_pass);
        ASSERT_EQ(b.composite_stage.texture, nullptr) << "the one pass makes no working textures";

        // Flat: every pixel within 3 of the texture steps (6 through the
        // linear filters, whose weights the renderer rounds its own way).
        // Curved: the renderer's triangles place texels up to two pixels off
        // (even on a flat mesh), which moves the mask's columns and the
        // scanlines on this picture of hard edges; so the mean over the glass
        // stays within 2, means over 20 x 20 blocks within 12, and the glass
        // covers the same pixels but along its outline.
        const bool curved = c.curvature > 0;
        const int tolerance = std::string(c.filter) == "nearest" ? 3 : 6;
        // 0x3C4650 is the background of 60, 70, 80, so a pixel still holding it counts as outside
        // the glass, and so does a position beyond the canvas, which near_outline may ask for at
        // the edges.
        auto covered = [](Canvas& k, int x, int y) {
            return x >= 0 && y >= 0 && x < 240 && y < 200 && k.at(x, y) != 0x3C4650u;
        };
        // True if within one pixel of x, y the canvas has the wanted state. It is asked whether
        // the one pass has, right next to this pixel, the coverage the texture steps have here,
        // which allows an outline shifted by a single pixel.
        auto near_outline = [&](Canvas& k, int x, int y, bool state) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (covered(k, x + dx, y + dy) == state) return true;
            return false;
        };
        int worst = 0, off = 0, worst_mean = 0, total[3] = {0, 0, 0};
        const int block = 20;
        for (int by = 0; by < 200; by += block)
            for (int bx = 0; bx < 240; bx += block) {
                bool outline = false;
                int sum[3] = {0, 0, 0};
                for (int y = by; y < by + block; ++y)
                    for (int x = bx; x < bx + block; ++x) {
                        const bool ca = covered(steps, x, y), cb = covered(pass, x, y);
                        // Where only one side drew, the other holds background and a colour
                        // difference would say nothing. The pixel is left out of the sums and its
                        // whole block is marked, since a mean over fewer pixels couldn't be held
                        // to the same bound.
                        if (ca != cb) {
                            outline = true;
                            EXPECT_TRUE(curved && near_outline(pass, x, y, ca)) << x << "," << y;
                            continue;
                        }
                        for (int k = 0; k < 3; ++k) {
                            // The difference keeps its sign in the sums, so a texel moved
                            // sideways, too bright here and too dark next to it, cancels out. The
                            // absolute value is used for the per-pixel bound of the flat cases.
                            const int d = steps.channel(x, y, 8 * k) - pass.channel(x, y, 8 * k);
                            worst = std::max(worst, std::abs(d));
                            off += std::abs(d) > tolerance;
                            sum[k] += d;
                        }
                    }
                for (int k = 0; k < 3; ++k) total[k] += sum[k];
                // A block has 20 * 20 = 400 pixels. The division is a whole-number one, so a sum
                // of 5199 still counts as a mean of 12.
                if (!outline)
                    for (int k = 0; k < 3; ++k) worst_mean = std::max(worst_mean, std::abs(sum[k]) / (block * block));
            }
        if (curved) {
            EXPECT_LE(worst_mean, 12);
            // The sums over the canvas are divided by the area of the box, each channel for
            // itself, so a slight overall tint or loss of brightness shows even if no block stands
            // out.
            for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(total[k]) / (c.dst.w * c.dst.h), 2) << k;
        } else {
            EXPECT_LE(worst, tolerance) << off << " channels off";
        }
    }
}

// The software renderer's translucent picture, blended on the CPU, against
// the renderer's own blender: every source and destination value of each
// channel at 1:1, then odd stretches, and places where the CPU must leave it
// to the renderer.
// A settings file may hold any number for the picture and the CRT chain; the
// picture output takes each where it is used as the nearest one its maths
// takes: no gamma below 0.01, a zoom within 0..16, a curvature up to 100 and
// the levels of glow, scanlines, mask and lift within a byte. So every wild
// value draws as its tame counterpart does, through the texture steps and the
// one pass alike (and, in the sanitizer build, without a report).
TEST(HandEditedNumbers, DrawAsTheNearestValueTheirMathsTakes) {
    media_test::sdl_up();
    // The largest finite double: scaling it by 255 or 100 already overflows to infinity, so it
    // reaches the maths as two kinds of bad number.
    constexpr double huge = 1.7976931348623157e308, inf = HUGE_VAL;
    // NaN compares false with everything, so a range check written as plain comparisons can let it
    // through. That is why it gets cases of its own.
    const double nan = std::nan("");
    using Field = double lv::DisplaySettings::*;
    // The pointer to member lets one drawing function set whichever setting a case names. The mask
    // and the curvature have defaults, so just the cases that need the curved path or another mask
    // spell them out.
    struct Case {
        const char* name;
        Field field;
        double wild, tame;  // tame: what it draws as (NaN: nothing drawn at all)
        const char* mask = "aperture";
        double curvature = 0;
    } cases[] = {
        {"gamma 0", &lv::DisplaySettings::gamma, 0, 0.01},
        {"gamma -2", &lv::DisplaySettings::gamma, -2, 0.01},
        {"gamma NaN", &lv::DisplaySettings::gamma, nan, 0.01},
        {"gamma huge", &lv::DisplaySettings::gamma, huge, 1e300},
        {"brightness huge", &lv::DisplaySettings::brightness, huge, 1000},
        {"brightness inf", &lv::DisplaySettings::brightness, inf, 1000},
        {"brightness -3", &lv::DisplaySettings::brightness, -3, 0},
        {"brightness -huge", &lv::DisplaySettings::brightness, -huge, 0},
        {"zoom huge", &lv::DisplaySettings::zoom, huge, 16},
        {"zoom 0", &lv::DisplaySettings::zoom, 0, nan},
        {"zoom -1", &lv::DisplaySettings::zoom, -1, nan},
        {"zoom NaN", &lv::DisplaySettings::zoom, nan, nan},
        {"curvature huge", &lv::DisplaySettings::curvature, huge, 100},
        {"curvature inf", &lv::DisplaySettings::curvature, inf, 100},
        {"curvature -1", &lv::DisplaySettings::curvature, -1, 0},
        {"glow huge", &lv::DisplaySettings::glow, huge, 2},
        {"glow -huge", &lv::DisplaySettings::glow, -huge, 0},
        {"scanlines huge", &lv::DisplaySettings::scanlines, huge, 100},
        {"scanlines -1", &lv::DisplaySettings::scanlines, -1, 0},
        {"scanlines huge, curved", &lv::DisplaySettings::scanlines, huge, 100, "aperture", 0.6},
        {"mask huge", &lv::DisplaySettings::mask_strength, huge, 10},
        {"mask -huge", &lv::DisplaySettings::mask_strength, -huge, 0},
        {"mask huge, curved", &lv::DisplaySettings::mask_strength, huge, 10, "shadow", 0.3},
    };
    // Scattered colours rather than a flat one, so that a difference in position or level shows in
    // the comparison.
    Picture pic(40, 30);
    for (std::size_t i = 0; i < pic.px.size(); ++i) pic.px[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFF;
    constexpr int W = 160, H = 120;
    // The window's pixels after the picture is drawn with `value` in the field.
    auto draw = [&](const Case& c, double value, bool one_pass) {
        // Canvas and video are new for each draw, so no table, texture or size left over from the
        // wild value can reach the tame one.
        Canvas canvas(W, H);
        lv::VideoOut video;
        video.set_renderer(canvas.renderer, canvas.surface);
        video.crt_one_pass = one_pass;
        lv::DisplaySettings s;
        s.crt = true;
        // With whole scales a zoom would be rounded to a step; without them the zoom cases act on
        // the box directly.
        s.integer_scaling = false;
        s.glow = 0.2;
        s.mask = c.mask;
        s.curvature = c.curvature;
        // Set last, so that a case about the glow, the curvature or another field replaces the
        // ordinary value given just above.
        s.*c.field = value;
        video.upload_frame(pic.frame(), 0, s);
        canvas.clear(60, 70, 80);
        // The viewport is asked from the same settings, so a wild zoom passes through the fitting
        // as well as the drawing.
        video.draw(video.viewport(W, H, s), 1.0, s);
        std::vector<std::uint32_t> out;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) out.push_back(canvas.at(x, y));
        return out;
    };
    // What the canvas holds if nothing is drawn: 60, 70, 80 in each pixel.
    const std::vector<std::uint32_t> nothing(std::size_t(W) * H, 0x3C4650u);
    for (const Case& c : cases)
        for (bool one_pass : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (one_pass ? ", one pass" : ", texture steps"));
            // A case whose tame value is NaN is compared with the bare background. isnan is needed
            // to spot it, because NaN isn't equal to itself.
            const std::vector<std::uint32_t> wild = draw(c, c.wild, one_pass);
            EXPECT_TRUE(wild == (std::isnan(c.tame) ? nothing : draw(c, c.tame, one_pass)));
            if (!std::isnan(c.tame)) {
                // Two blank canvases would also be equal, so the picture must really have been
                // drawn. Even brightness 0 passes this, as its black differs from the grey.
                EXPECT_NE(wild, nothing) << "the picture is drawn";
            }
        }
    // The percent a slider shows is held within an int.
    EXPECT_EQ(lv::format_percent(huge), "2147483647%");
    // An ordinary value isn't touched by the cap. The huge one above overflows when turned into a
    // percentage and is held at 2147483647, the largest 32-bit int.
    EXPECT_EQ(lv::format_percent(2.0), "200%");
}

TEST(TranslucentPicture, BlendsAsTheRendererDoes) {
    media_test::sdl_up();
    // One row with 256 different values in each channel: red rises, blue falls, and green steps by
    // 7, which meets each byte once because 7 is odd. Stretched to 256 x 256 over a background
    // that changes by row, each channel meets all 65536 pairs of source and destination.
    Picture values(256, 1);
    for (int x = 0; x < 256; ++x)
        values.px[std::size_t(x)] = std::uint32_t(x) << 16 | std::uint32_t(x * 7 & 0xFF) << 8 | std::uint32_t(255 - x);
    Picture noise(53, 37);
    for (std::size_t i = 0; i < noise.px.size(); ++i) noise.px[i] = std::uint32_t(i * 2654435761u);
    // cpu says whether the CPU blend is expected to take the draw. A box that leaves the canvas or
    // is cut by a clip goes to the renderer instead, and the pixels must agree there too.
    struct Case {
        const char* name;
        const Picture* picture;
        SDL_Rect dst;
        bool cpu;  // wholly on the plain output
        bool clip;
    } cases[] = {
        {"every pair of values", &values, {0, 0, 256, 256}, true, false},
        {"stretched", &noise, {13, 7, 211, 150}, true, false},
        {"shrunk", &values, {5, 9, 97, 31}, true, false},
        {"partly outside", &noise, {-20, 100, 150, 190}, false, false},
        {"clipped", &noise, {13, 7, 211, 150}, false, true},
    };
    for (const Case& c : cases)
        for (double opacity : {0.92, 0.85, 0.5, 0.01}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(opacity));
            Canvas renderer(260, 260), cpu(260, 260);
            lv::VideoOut a, b;
            lv::DisplaySettings settings;
            for (auto [v, canvas] : {std::pair{&a, &renderer}, std::pair{&b, &cpu}}) {
                v->set_renderer(canvas->renderer, canvas->surface);
                v->upload_frame(c.picture->frame(), 0, settings);
                // Below: every value down the rows, a different one per channel.
                auto* px = static_cast<std::uint32_t*>(canvas->surface->pixels);
                // The surface is filled directly, top byte included. The index counts rows of 260
                // words, so it relies on a pitch of 1040 bytes without padding, as does the
                // comparison below.
                for (int y = 0; y < 260; ++y)
                    for (int x = 0; x < 260; ++x)
                        px[std::size_t(y) * 260 + std::size_t(x)] = std::uint32_t(y & 0xFF) * 0x01000001u |
                                                                    std::uint32_t((y * 3 + x) & 0xFF) << 8 |
                                                                    std::uint32_t((255 - y) & 0xFF) << 16;
                // The box of the clipped case reaches to column 224, so a clip of 200 x 200 cuts
                // its right side.
                const SDL_Rect clip{0, 0, 200, 200};
                if (c.clip) SDL_RenderSetClipRect(canvas->renderer, &clip);
            }
            // Only a is kept off the CPU path; b keeps the default. Both then draw the same box
            // over the same background.
            a.soft_blend = false;
            a.draw(c.dst, opacity, settings);
            b.draw(c.dst, opacity, settings);
            // The blend object exists only where the CPU took the draw. Without this check a
            // fallback to the renderer would compare equal and hide that the path was not tested.
            EXPECT_EQ(b.blend != nullptr, c.cpu);
            // SDL may queue copies, and the surfaces are read directly below, so both renderers
            // have to be flushed first.
            SDL_RenderFlush(renderer.renderer);
            SDL_RenderFlush(cpu.renderer);
            int off = 0;
            // Whole words are compared, so the top byte counts as well as the colour.
            for (int i = 0; i < 260 * 260; ++i)
                off += static_cast<std::uint32_t*>(renderer.surface->pixels)[i] !=
                       static_cast<std::uint32_t*>(cpu.surface->pixels)[i];
            EXPECT_EQ(off, 0);
        }
}

// The opaque nearest picture stretched on the CPU against the renderer's own
// copy, every pixel on windows with alpha and without: the viewports play
// gives (whole and odd scales, each aspect, turned, shrunk), boxes that meet
// the window's edges, and the places the CPU leaves to the renderer.
TEST(OpaquePicture, StretchesAsTheRendererDoes) {
    media_test::sdl_up();
    // The sizes serve different cases: a game-sized picture, a small one of odd dimensions, and
    // one that is wide with just 7 lines, which turns 331 texels into 1499 columns and 7 lines
    // into 88 rows.
    Picture game(320, 232), odd(53, 37), wide(331, 7);
    for (Picture* p : {&game, &odd, &wide})
        for (std::size_t i = 0; i < p->px.size(); ++i) p->px[i] = std::uint32_t(i * 2654435761u) >> 8;
    struct Case {
        const char* name;
        const Picture* picture;
        int w, h;
        std::function<void(lv::DisplaySettings&)> set;
        SDL_Rect dst;  // empty: the viewport
        bool cpu;
        bool clip = false;
    };
    // For cases that keep the default display settings.
    auto same = [](lv::DisplaySettings&) {};
    const Case cases[] = {
        {"play, whole rows", &game, 1240, 740, same, {}, true},
        {"play, larger window", &game, 1280, 800, same, {}, true},
        {"play, small window", &game, 640, 480, same, {}, true},
        {"play, tall window", &game, 500, 900, same, {}, true},
        {"square, whole both ways",
         &game,
         1000,
         720,
         [](lv::DisplaySettings& d) { d.aspect_mode = "square"; },
         {},
         true},
        {"stretched over the window",
         &game,
         1003,
         611,
         [](lv::DisplaySettings& d) {
             d.aspect_mode = "stretch";
             d.integer_scaling = false;
         },
         {},
         true},
        {"zoomed, odd scale",
         &game,
         1211,
         777,
         [](lv::DisplaySettings& d) {
             d.integer_scaling = false;
             d.zoom = 0.85;
         },
         {},
         true},
        {"turned", &game, 1240, 740, [](lv::DisplaySettings& d) { d.orientation = "tate"; }, {}, true},
        {"turned, odd scale",
         &game,
         777,
         1011,
         [](lv::DisplaySettings& d) {
             d.orientation = "tate";
             d.integer_scaling = false;
         },
         {},
         true},
        {"odd picture", &odd, 300, 200, same, {0, 0, 300, 200}, true},
        {"shrunk", &game, 300, 200, same, {7, 3, 211, 97}, true},
        {"long runs and a short picture", &wide, 1500, 90, same, {1, 2, 1499, 88}, true},
        {"one pixel", &odd, 20, 20, same, {19, 19, 1, 1}, true},
        {"at the window's edges", &odd, 200, 150, same, {0, 0, 200, 150}, true},
        {"partly outside", &odd, 200, 150, same, {-13, 20, 190, 140}, false},
        {"clipped", &odd, 200, 150, same, {5, 5, 190, 140}, false, true},
        {"bilinear", &game, 640, 480, [](lv::DisplaySettings& d) { d.filter = "linear"; }, {}, false},
    };
    // The two formats have the same colour layout and differ in whether the top byte is alpha.
    for (const std::uint32_t format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (format == SDL_PIXELFORMAT_RGB888 ? " without alpha" : ""));
            Canvas renderer(c.w, c.h, format), cpu(c.w, c.h, format);
            lv::VideoOut a, b;
            lv::DisplaySettings settings;
            c.set(settings);
            SDL_Rect dst = c.dst;
            for (auto [v, canvas] : {std::pair{&a, &renderer}, std::pair{&b, &cpu}}) {
                // Only the renderer is handed over here, without the surface the translucent test
                // passes along, and the table still expects the CPU path where cpu is true.
                v->set_renderer(canvas->renderer);
                v->upload_frame(c.picture->frame(), 0, settings);
                // The viewport depends on the uploaded picture's size, so it can be asked only
                // after the upload. Both sides compute the same box, since they share picture and
                // settings.
                if (SDL_RectEmpty(&c.dst)) dst = v->viewport(c.w, c.h, settings);
                canvas->clear(60, 70, 80);  // what lies outside the picture stays
                // Ten pixels short on both sides: in the clipped case that is 190 x 140, while the
                // box reaches to 195 and 145, so the clip cuts it right and below.
                const SDL_Rect clip{0, 0, c.w - 10, c.h - 10};
                if (c.clip) SDL_RenderSetClipRect(canvas->renderer, &clip);
            }
            a.soft_blend = false;
            // Both draws are opaque, so unlike in the translucent test the background matters only
            // outside the box, where it must stay untouched.
            a.draw(dst, 1.0, settings);
            b.draw(dst, 1.0, settings);
            EXPECT_EQ(b.blend != nullptr, c.cpu);
            SDL_RenderFlush(renderer.renderer);
            SDL_RenderFlush(cpu.renderer);
            // The byte past the colour of a window without alpha means nothing.
            const std::uint32_t kept = format == SDL_PIXELFORMAT_ARGB8888 ? 0xFFFFFFFFu : 0xFFFFFFu;
            int off = 0;
            for (int y = 0; y < c.h; ++y) {
                // Rows are found through the pitch in bytes, so padding at the end of a row does
                // no harm.
                const auto* ra =
                    reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(renderer.surface->pixels) +
                                                           std::size_t(y) * renderer.surface->pitch);
                const auto* rb = reinterpret_cast<const std::uint32_t*>(
                    static_cast<const std::uint8_t*>(cpu.surface->pixels) + std::size_t(y) * cpu.surface->pitch);
                for (int x = 0; x < c.w; ++x) off += ((ra[x] ^ rb[x]) & kept) != 0;
            }
            EXPECT_EQ(off, 0);
        }
}

// ---- wallpaper ----

std::string png_header(std::uint32_t w, std::uint32_t h) {
    // PNG stores its integers with the highest byte first; each cast to char keeps the low 8 bits
    // of the shifted value.
    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // The length is given explicitly because the bytes contain zeros, at which a plain literal
    // would end. They say 8 bits per channel with colour type 6, RGBA.
    std::string ihdr = "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\x00\x00\x00", 5);
    // The checksum is written as zero rather than computed, and zeros follow instead of pixel
    // data. The tests still expect such a file to be called too large, so the size has to be
    // judged from the header before anything else about the file matters.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(0) + std::string(64, '\0');
}

// Writes a valid 2 x 2 picture, red and green above blue and white, and returns its path. A failed
// write is reported, but the path is returned all the same.
std::string small_png(const std::string& dir) {
    std::vector<std::uint32_t> px = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    std::string p = dir + "/ok.png";
    EXPECT_TRUE(lv::write_png_rgb(p, px.data(), 2, 2, 2));
    return p;
}

TEST_F(VideoTest, WallpaperLoadsOnceAndFollowsThePath) {
    std::string dir = frontend_env::scratch();
    display.wallpaper = small_png(dir);
    SDL_Texture* t = video.wallpaper_for(canvas.renderer, display);
    ASSERT_NE(t, nullptr);
    int w = 0, h = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    // The same pointer again means that the second call used the texture already loaded.
    EXPECT_EQ(video.wallpaper_for(canvas.renderer, display), t);
    EXPECT_TRUE(video.wallpaper_error.empty());
    // Without rectangles the copy fills the whole 200 x 200 canvas, so each of the four pixels
    // covers a quarter and 5, 5 is well inside the red one.
    SDL_RenderCopy(canvas.renderer, t, nullptr, nullptr);
    EXPECT_GT(canvas.channel(5, 5, 16), 200);  // top-left is red
    display.wallpaper.clear();
    EXPECT_EQ(video.wallpaper_for(canvas.renderer, display), nullptr);
}

TEST_F(VideoTest, WallpapersThatCannotBeShownAreRefusedQuickly) {
    std::string dir = frontend_env::scratch();
    // A FIFO would block a reader; Windows has none, and its counterpart, a
    // reserved device name, would wait on the console.
    std::string why;
    // This must stop the test on failure: without the FIFO the case would just be one more missing
    // file.
    if (!zkhost::test::windows()) ASSERT_TRUE(zkhost::test::make_fifo(dir + "/fifo.png", why)) << why;
    const char* device = zkhost::test::windows() ? "/CON.png" : "/fifo.png";
    std::ofstream(dir + "/huge.png", std::ios::binary) << png_header(100000, 100000);
    std::ofstream(dir + "/wide.png", std::ios::binary) << png_header(20000, 10);
    std::ofstream(dir + "/text.png", std::ios::binary) << "not an image";
    std::string ok = small_png(dir);
    {
        std::ifstream in(ok, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The closing IEND chunk of a PNG takes 12 bytes, so cutting 20 removes it and 8 bytes of
        // the chunk before it.
        std::ofstream(dir + "/truncated.png", std::ios::binary) << bytes.substr(0, bytes.size() - 20);
    }
    const char* cases[] = {device, "/huge.png", "/wide.png", "/text.png", "/truncated.png", "", "/missing.png"};
    // Both readings are needed for the memory check at the end: a peak counted from here on, and
    // the level the test started from. The peak means something only if resetting it worked.
    const bool measured = media_test::reset_peak_rss();
    const long before = media_test::current_rss_kib();
    for (const char* c : cases) {
        std::string path = std::string(c).empty() ? dir : dir + c;  // "" names the folder itself
        display.wallpaper = path;
        // Emptied by hand so that a message found afterwards must come from this case and not from
        // the one before.
        video.wallpaper_error.clear();
        EXPECT_EQ(video.wallpaper_for(canvas.renderer, display), nullptr) << path;
        EXPECT_FALSE(video.wallpaper_error.empty()) << path;
        // Not tried again until the path changes.
        video.wallpaper_error.clear();
        // Nothing is returned again, and the message stays empty: a second attempt at loading
        // would have written it anew.
        EXPECT_EQ(video.wallpaper_for(canvas.renderer, display), nullptr) << path;
        EXPECT_TRUE(video.wallpaper_error.empty()) << path;
    }
    // A file that never ends: a reader that asks for everything would fill the memory, which the
    // check below would notice.
    display.wallpaper = "/dev/zero";
    EXPECT_EQ(video.wallpaper_for(canvas.renderer, display), nullptr);
    EXPECT_FALSE(video.wallpaper_error.empty());
    const long peak = media_test::peak_rss_kib();
    if (measured && before > 0 && peak > 0) {
        // The bound is 32 MiB. Unpacked at 4 bytes a pixel, 100000 x 100000 would take about 40
        // GB, so memory has to be refused by the header's size and not by a failed allocation.
        EXPECT_LT(peak - before, 32 * 1024) << "KiB above the start";
    }
}

// A PNG chunk with its checksum.
std::string png_chunk(const std::string& type, const std::string& body) {
    auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // The checksum covers the type and the body but not the length in front of them, so these two
    // are joined first.
    const std::string tagged = type + body;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(tagged.data()), uInt(tagged.size()));
    return be32(std::uint32_t(body.size())) + tagged + be32(std::uint32_t(crc));
}

TEST_F(VideoTest, DamagedPicturesAreRefusedWithTheirReason) {
    // The size bytes are 0x0140 = 320 and 0xE8 = 232. With a correct checksum and a reasonable
    // size this header passes, so the cases built on it fail because of what follows it.
    const std::string ihdr_320x232 = png_chunk("IHDR", std::string("\0\0\x01\x40\0\0\0\xe8\x08\x06\0\0\0", 13));
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // The messages tell three kinds apart: contents that are no PNG or JPEG, whatever the file's
    // extension says, a picture that starts well but can't be decoded, and one whose header asks
    // for too much.
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        // Huffman code-length counts adding up to more than 256.
        {"bad_huffman.jpg", std::string("\xff\xd8\xff\xc4\x18\x10\x00\x3d\xd9", 9),
         "Wallpaper is not a PNG or JPEG image"},
        // An IDAT chunk of length 0 where the file ends.
        {"empty_idat.png", signature + ihdr_320x232 + std::string("\0\0\0\0IDAT", 8), "Wallpaper image is damaged"},
        {"no_idat.png", signature + ihdr_320x232 + png_chunk("IEND", ""), "Wallpaper image is damaged"},
        {"garbage_idat.png", signature + ihdr_320x232 + png_chunk("IDAT", std::string(40, '\x55')),
         "Wallpaper image is damaged"},
        {"text.jpg", "not an image", "Wallpaper is not a PNG or JPEG image"},
        {"soi_only.jpg", std::string("\xff\xd8", 2), "Wallpaper is not a PNG or JPEG image"},
        {"huge.png", png_header(100000, 100000), "Wallpaper image is too large"},
        // A header for 20000 x 10 (start of frame, start of scan) and no data.
        {"wide.jpg",
         std::string("\xff\xd8\xff\xc0\x00\x0b\x08\x00\x0a\x4e\x20\x01\x01\x11\x00"
                     "\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00",
                     25),
         "Wallpaper image is too large"},
    };
    const std::string dir = frontend_env::scratch();
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        // Binary mode matters here, since a text-mode stream could change the line-end bytes
        // inside the PNG signature. The temporary stream closes the file before it is loaded.
        std::ofstream(path, std::ios::binary) << c.bytes;
        // Each case has a file name of its own. That is what makes the loader try again, as a path
        // that failed once isn't retried.
        display.wallpaper = path;
        video.wallpaper_error.clear();
        EXPECT_EQ(video.wallpaper_for(canvas.renderer, display), nullptr) << c.name;
        EXPECT_EQ(video.wallpaper_error, c.message) << c.name;
    }
}

TEST_F(VideoTest, JpegWallpaperLoads) {
    // Red left half, blue right half, in 16 x 16 blocks: no colour bleeds far.
    const int w = 64, h = 32;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3, 0);
    // The buffer starts black and gets a single channel per pixel: red for x below 32, blue from
    // there on. In row 1, column 40 that is byte (64 + 40) * 3 + 2 = 314.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rgb[(std::size_t(y) * w + x) * 3 + (x < w / 2 ? 0 : 2)] = 255;
    const std::string path = frontend_env::scratch() + "/halves.jpg";
    ASSERT_NE(stbi_write_jpg(path.c_str(), w, h, 3, rgb.data(), 95), 0);
    display.wallpaper = path;
    SDL_Texture* t = video.wallpaper_for(canvas.renderer, display);
    ASSERT_NE(t, nullptr) << video.wallpaper_error;
    int tw = 0, th = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    EXPECT_EQ(tw, w);
    EXPECT_EQ(th, h);
    // Stretched to 200 columns, the border between the halves falls at 100, so 20 and 180 are far
    // from it. The bounds of 230 and 25 leave room for the loss in the JPEG coding while still
    // catching swapped channels.
    SDL_RenderCopy(canvas.renderer, t, nullptr, nullptr);
    EXPECT_GT(canvas.channel(20, 100, 16), 230);  // red
    EXPECT_LT(canvas.channel(20, 100, 0), 25);
    EXPECT_GT(canvas.channel(180, 100, 0), 230);  // blue
    EXPECT_LT(canvas.channel(180, 100, 16), 25);
}

}  // namespace
