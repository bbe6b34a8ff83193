// Main and sound processor together on the board runtime: command bytes
// through the shared RAM, and the main processor releasing and holding the
// sound processor's reset.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/memory.h"
#include "board/runtime.h"
#include "board/sound/sound.h"

extern const unsigned char sound_pair_main_bin[];
extern const std::size_t sound_pair_main_bin_size;
extern const unsigned char sound_pair_sound_bin[];
extern const std::size_t sound_pair_sound_bin_size;

namespace {

TEST(SoundPair, CommandsThroughSharedRamAndTheResetLine) {
    static std::vector<std::uint8_t> program(0x80000, 0);
    static std::vector<std::uint8_t> samples(0x20000, 0);
    std::memcpy(program.data(), sound_pair_sound_bin, sound_pair_sound_bin_size);
    std::memset(program_rom, 0, sizeof program_rom);
    std::memcpy(program_rom, sound_pair_main_bin, sound_pair_main_bin_size);
    sound_set_roms(program.data(), program.size(), samples.data(), samples.size());
    core_init_once();
    board_reset();
    EXPECT_EQ(sound_clock.sound_in_reset, 1);

    for (int f = 0; f < 20 && main_ram[3] != 1; ++f) board_run_frame(0);
    ASSERT_EQ(main_ram[3], 1) << "the main program did not finish";
    EXPECT_EQ(main_ram[0], main_ram[1]) << "the sound processor ran while held";
    EXPECT_EQ(main_ram[2], 2) << "started once per release";
    EXPECT_EQ(shared_ram[1], 0xCC);
    EXPECT_EQ(sound_clock.sound_in_reset, 0);

    // The sound side keeps running with the main processor stopped.
    const std::uint8_t alive = shared_ram[2];
    board_run_frame(0);
    EXPECT_NE(shared_ram[2], alive);
    std::int16_t buf[2 * 2048];
    int frames = 0;
    while (int n = audio_read(buf, 2048)) frames += n;
    EXPECT_GT(frames, 0);
}

}  // namespace
