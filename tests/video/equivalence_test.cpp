// The renderer against the plain column-by-column model on random scenes:
// catches faults in the fast paths (decoded lines, vector merge, cell
// ranges) that hand-made scenes would not reach.
#include "reference_render.h"
#include "video_fixture.h"

#include <cstring>
#include <random>
#include <string>

namespace {

// Each case seeds one generator that fills the video memories, then thins them out and sets the
// control bits, registers, tiles and sprite framebuffer by hand. The reference composes its
// picture from that state first, render() draws from the same state second, and the two are
// compared pixel by pixel. The order of the draws is part of a case: adding or moving one changes
// every value drawn after it.
struct SceneCase {
    const char* name;
    unsigned seed;
    bool flip;
    int enable_percent;  // chance that a line-RAM enable bit is set
};

}  // namespace

class EquivalenceTest : public VideoTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(EquivalenceTest, MatchesModel) {
    const SceneCase& t = GetParam();
    std::mt19937 rng(t.seed);
    auto fill = [&](std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) p[i] = std::uint8_t(rng());
    };
    fill(palette_ram, sizeof palette_ram);
    fill(playfield_ram, sizeof playfield_ram);
    fill(text_ram, sizeof text_ram);
    fill(char_ram, sizeof char_ram);
    fill(pivot_ram, sizeof pivot_ram);
    fill(line_ram, sizeof line_ram);
    // Enable words sparse or dense; blank some tile rows and text rows so the
    // row skips matter.
    for (unsigned g = 0; g < 8; ++g)
        for (unsigned l = 0; l < 256; ++l) {
            // A bit is set when a draw from 0 to 99 falls below the percentage: at 5 about 66
            // words in 100 stay 0 (0.95 to the 8th), at 90 about 43 in 100 are 0xFF. The upper
            // eight bits stay clear.
            unsigned w = 0;
            for (int b = 0; b < 8; ++b)
                if (int(rng() % 100) < t.enable_percent) w |= 1u << b;
            put16(line_ram, g * 0x200 + 2 * l, w);
        }
    // Controls mostly enabled, so that layers actually draw.
    for (unsigned at :
         {0xE000u, 0xE200u, 0xE400u, 0xE600u, 0xE800u, 0xEA00u, 0xEC00u, 0xEE00u, 0x7200u, 0x7A00u, 0x7400u, 0x7C00u})
        for (unsigned l = 0; l < 256; ++l)
            if (rng() % 4) line_ram[at + 2 * l] |= (at & 0xF000) == 0x7000 && (at & 0x0E00) == 0x0400 ? 0x02 : 0x20;
    // A map is 32 rows of 32 four-byte cells, 4096 bytes. Only the second word of a cell is
    // cleared; the first keeps its random bits.
    for (unsigned b = 0; b < 8; ++b)
        for (unsigned r = 0; r < 32; ++r)
            if (rng() % 3 == 0)
                for (unsigned c = 0; c < 32; ++c) put16(playfield_ram, b * 4096 + (r * 32 + c) * 4 + 2, 0);
    for (unsigned r = 0; r < 64; ++r)
        if (rng() % 3 == 0)
            for (unsigned c = 0; c < 64; ++c) text_ram[(r * 64 + c) * 2 + 1] = 0;
    for (auto& w : video_regs_a) w = std::uint16_t(rng());
    for (auto& w : video_regs_b) w = std::uint16_t(rng());
    for (auto& p : tiles) p = rng() % 3 ? std::uint8_t(rng() & 0x3F) : 0;
    // Pixels go straight into the framebuffer, half of them 0 and the rest 0x1000 to 0x1FFF, so no
    // sprite list is needed.
    for (auto& row : sprite_engine.sprite_framebuffer)
        for (auto& px : row) px = rng() % 2 ? std::uint16_t(0x1000 + (rng() & 0xFFF)) : 0;
    sprite_engine.sprite_flip = t.flip;
    sprite_engine.sprite_count = 0;

    static std::uint16_t framebuffer[RASTER_HEIGHT][RASTER_WIDTH];
    // The model reads a copy taken before render(), so nothing render() does to the framebuffer
    // can reach the expected picture.
    std::memcpy(framebuffer, sprite_engine.sprite_framebuffer, sizeof framebuffer);
    std::vector<std::uint32_t> want(PICTURE_WIDTH * PICTURE_HEIGHT);
    reference_compose(framebuffer, t.flip, want.data());
    render();
    int first = -1, differing = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (picture[i] != want[i]) {
            if (first < 0) first = int(i);
            ++differing;
        }
    EXPECT_EQ(differing, 0) << "first at column " << first % PICTURE_WIDTH << ", row " << first / PICTURE_WIDTH;
}

// The names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Video, EquivalenceTest,
    ::testing::Values(SceneCase{"sparse_enables", 1, false, 5}, SceneCase{"sparse_enables_flipped", 2, true, 5},
                      SceneCase{"half_enables", 3, false, 50}, SceneCase{"half_enables_flipped", 4, true, 50},
                      SceneCase{"dense_enables", 5, false, 90}, SceneCase{"dense_enables_flipped", 6, true, 90},
                      SceneCase{"rare_enables", 7, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });
