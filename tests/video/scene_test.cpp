// Composed scenes: a 68020 program draws playfields, text, sprites and line
// effects through the real bus, the board runs whole frames, and the picture
// is pinned by a checksum. A picture that differs is written as a PNG beside
// the test so that a person can look at it.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "board/board.h"
#include "board/memory.h"
#include "board/runtime.h"
#include "tests/common/board_boot.h"
#include "board/video/video.h"
#include "reference_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Each case installs small generated 16x16 tile and sprite graphics, boots the embedded program,
// picks a scene through main RAM and runs frames until the program reports completion. The
// resulting picture is then judged twice: pixel by pixel against the reference model, and by hash
// against the value stored with the scene. The graphics pointers are globals shared with the
// board, so the fixture must install them before the boot and put them back afterwards.
extern const unsigned char video_scenes_bin[];
extern const std::size_t video_scenes_bin_size;

namespace {

// Reads a big-endian long. The mask folds a bus address into the 128 KiB array, so 0x400108 reads
// main_ram[0x108] to main_ram[0x10B].
std::uint32_t ram32(std::uint32_t address) {
    const std::uint8_t* p = main_ram + (address & 0x1FFFF);
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Returns the pen at row r, column c, both 0 to 15. Tile 0 and numbers from 9 up are entirely pen
// 0.
std::uint8_t tile_pen(int t, int r, int c) {
    switch (t) {
    case 1: return std::uint8_t(((r / 4 + c / 4) & 1) ? 3 + (r & 3) : 10 + (c & 3));
    case 2: {
        // Doubling the coordinates puts the centre at 7.5 without fractions: d < 120 is a radius
        // of about 5.5 pixels, d < 200 about 7.1.
        const int d = (2 * r - 15) * (2 * r - 15) + (2 * c - 15) * (2 * c - 15);
        return std::uint8_t(d < 120 ? 12 : d < 200 ? 15 : 0);
    }
    case 3: return std::uint8_t(((r + c) / 3) & 1 ? 5 : 0);
    case 4: return std::uint8_t(r == 0 || r == 15 || c == 0 || c == 15 ? 14 : 2);
    case 5: return std::uint8_t(c <= (r < 8 ? r : 15 - r) * 2 ? 9 : 0);  // points right
    case 6: return std::uint8_t(c == 0 ? 0 : 1 + (r < 14 ? r : 14));
    case 7: return std::uint8_t(r % 4 < 2 ? 7 : 0);
    case 8: return std::uint8_t(c == 0 ? 0 : 0x10 | c);  // reaches into the extra planes
    default: return 0;
    }
}

std::uint8_t sprite_pen(int t, int r, int c) {
    const int dr = 2 * r - 15, dc = 2 * c - 15;
    switch (t) {
    case 1: {
        // d is at least 2 and below 225 inside the disc, so the pens run from 15 at the centre
        // down to 1 and never hit 0.
        const int d = dr * dr + dc * dc;
        return std::uint8_t(d < 225 ? 15 - d / 16 : 0);  // bright centre
    }
    case 2: return std::uint8_t(r == 0 || r == 15 || c == 0 || c == 15 || r == c || r == 15 - c ? 6 : 0);
    case 3: return std::uint8_t((dr < 0 ? -dr : dr) + (dc < 0 ? -dc : dc) < 16 ? 4 + (r & 7) : 0);
    case 4: return std::uint8_t(c < 4 || (r < 4 && c < 14) || (r >= 7 && r < 10 && c < 11) ? 13 : 0);  // an F
    default: return 0;
    }
}

// Hashes each pixel low byte first by shifting, so the sum does not depend on the host's byte
// order. Bits 24-31 count too, although write_png drops them.
std::uint32_t fnv1a(const std::uint32_t* p, std::size_t n) {
    std::uint32_t h = 0x811C9DC5;
    for (std::size_t i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) h = (h ^ ((p[i] >> (8 * b)) & 0xFF)) * 16777619u;
    return h;
}

void write_png(const std::string& path, const std::uint32_t* picture) {
    std::vector<std::uint8_t> rgb(std::size_t(BOARD_SCREEN_WIDTH) * BOARD_SCREEN_HEIGHT * 3);
    for (std::size_t i = 0; i < std::size_t(BOARD_SCREEN_WIDTH) * BOARD_SCREEN_HEIGHT; ++i) {
        rgb[3 * i] = std::uint8_t(picture[i] >> 16);
        rgb[3 * i + 1] = std::uint8_t(picture[i] >> 8);
        rgb[3 * i + 2] = std::uint8_t(picture[i]);
    }
    stbi_write_png(path.c_str(), BOARD_SCREEN_WIDTH, BOARD_SCREEN_HEIGHT, 3, rgb.data(), BOARD_SCREEN_WIDTH * 3);
}

struct Scene {
    const char* name;
    int number;
    std::uint32_t checksum;
};

class SceneTest : public ::testing::TestWithParam<Scene> {
protected:
    void SetUp() override {
        // Order must match the members of saved: sprite pointer, tile pointer, sprite count, tile
        // count.
        saved = {sprite_gfx, tile_gfx, sprite_tile_count, tile_count};
        for (int t = 0; t < 16; ++t)
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 16; ++c) {
                    // One byte per pixel, 256 per tile: tile 2, row 3, column 4 lands at 512 + 48
                    // + 4 = 564.
                    tiles[std::size_t(t) * 256 + std::size_t(r) * 16 + std::size_t(c)] = tile_pen(t, r, c);
                    sprites[std::size_t(t) * 256 + std::size_t(r) * 16 + std::size_t(c)] = sprite_pen(t, r, c);
                }
        sprite_gfx = sprites.data();
        tile_gfx = tiles.data();
        sprite_tile_count = tile_count = 16;
    }
    // The globals point into this fixture's vectors, which die with it, so they must be restored
    // here.
    void TearDown() override {
        sprite_gfx = saved.sg;
        tile_gfx = saved.tg;
        sprite_tile_count = saved.sc;
        tile_count = saved.tc;
    }

    struct {
        std::uint8_t *sg, *tg;
        std::int32_t sc, tc;
    } saved{};
    std::vector<std::uint8_t> tiles = std::vector<std::uint8_t>(16 * 256);
    std::vector<std::uint8_t> sprites = std::vector<std::uint8_t>(16 * 256);
};

TEST_P(SceneTest, Picture) {
    const Scene& s = GetParam();
    boot_program(video_scenes_bin, video_scenes_bin_size);
    main_ram[0x100] = 0;
    // The scene number is a big-endian word at 0x100, written before the first frame runs; only
    // the low byte is filled, which limits it to 255.
    main_ram[0x101] = std::uint8_t(s.number);
    int frames = 0;
    // Any nonzero value ends the wait, but only 1 passes the assertion below. The limit of 120
    // frames keeps a stuck program from hanging the test.
    while (ram32(0x400108) == 0 && frames < 120) {
        board_run_frame(0);
        ++frames;
    }
    ASSERT_EQ(ram32(0x400108), 1u) << "the scene program did not finish";
    // The sprite list is drawn a frame after it is built and shown a frame
    // after that.
    for (int f = 0; f < 2; ++f) board_run_frame(0);
    // The program only idles now: the last frame must also match the plain
    // model composing the same memories.
    static std::uint16_t framebuffer[RASTER_HEIGHT][RASTER_WIDTH];
    // Sprite pixels and flip state are captured before the next frame runs, because that frame
    // shows them and may then replace the buffer.
    std::memcpy(framebuffer, sprite_engine.sprite_framebuffer, sizeof framebuffer);
    const bool flip = sprite_engine.sprite_flip != 0;
    board_run_frame(0);
    const std::uint32_t* picture = board_framebuffer();
    std::vector<std::uint32_t> model(std::size_t(BOARD_SCREEN_WIDTH) * BOARD_SCREEN_HEIGHT);
    reference_compose(framebuffer, flip, model.data());
    // A mismatch here does not stop the test, so the checksum is still compared and the picture
    // can still be written.
    EXPECT_TRUE(std::equal(model.begin(), model.end(), picture)) << "differs from the model";

    const std::uint32_t sum = fnv1a(picture, std::size_t(BOARD_SCREEN_WIDTH) * BOARD_SCREEN_HEIGHT);
    if (sum != s.checksum) {
        const std::string path = std::string("video_scene_") + s.name + ".png";
        write_png(path, picture);
        ADD_FAILURE() << "picture checksum 0x" << std::hex << sum << ", expected 0x" << s.checksum << "; written to "
                      << path;
    }
}

// The name serves as test suffix and PNG file name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Video, SceneTest,
                         ::testing::Values(Scene{"playfields_and_text", 1, 0xf64f3679}, Scene{"sprites", 2, 0xbb31c516},
                                           Scene{"line_effects", 3, 0x2de068e5},
                                           Scene{"flip_and_pivot", 4, 0xe503ce5a}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
