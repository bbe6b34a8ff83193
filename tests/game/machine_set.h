// A ROM set that passes the loader, built from the test machine's two
// programs: the main program de-interleaved into the four program files,
// the sound program split into even and odd bytes, and generated graphics
// and samples; each file's CRC-32 is forced to the manifest's value through
// its last four bytes, which neither program uses.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/process.h"
#include "tests/board/romset_fixture.h"

extern const unsigned char game_main_bin[];
extern const std::size_t game_main_bin_size;
extern const unsigned char game_sound_bin[];
extern const std::size_t game_sound_bin_size;

namespace machine_set {

using romgen::Bytes;

struct files {
    Bytes program[2][4];
    Bytes shared[10];
};

// The files of a set whose program rows hold `main` and whose sound rows
// hold `sound`.
inline files build(const unsigned char* main, std::size_t main_size, const unsigned char* sound,
                   std::size_t sound_size) {
    files out;
    Bytes image(0x200000, 0);
    std::copy(main, main + main_size, image.begin());
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 4; ++k) {
            Bytes& p = out.program[e][k];
            p.assign(PROGRAM_ROMS[e][k].size, 0);
            for (std::size_t j = 0; j < p.size(); ++j) p[j] = image[4 * j + k];
            romgen::force_crc(p, PROGRAM_ROMS[e][k].crc);
        }
    for (int s = 0; s < 10; ++s) {
        if (s == 6 || s == 7) {
            Bytes& p = out.shared[s];
            p.assign(SHARED_ROMS[s].size, 0);
            for (std::size_t j = 0; j < p.size() && 2 * j + (s - 6) < sound_size; ++j) p[j] = sound[2 * j + (s - 6)];
            romgen::force_crc(p, SHARED_ROMS[s].crc);
        } else {
            out.shared[s] = romgen::make_file(SHARED_ROMS[s], 100 + s);
        }
    }
    return out;
}

inline const files& generated() {
    static files f = build(game_main_bin, game_main_bin_size, game_sound_bin, game_sound_bin_size);
    return f;
}

// Writes the edition's complete set as "<dir>/<set name>.zip"; returns the path.
inline std::string write_set(const std::string& dir, int edition, const files& f = generated()) {
    std::vector<romgen::Member> members;
    for (int k = 0; k < 4; ++k) members.push_back({PROGRAM_ROMS[edition][k].name, &f.program[edition][k]});
    for (int s = 0; s < 10; ++s) members.push_back({SHARED_ROMS[s].name, &f.shared[s]});
    std::filesystem::create_directories(utf8_path(dir));
    std::string path = dir + "/" + SET_NAMES[edition] + ".zip";
    romgen::write_zip(path, members);
    return path;
}

// One folder per process: the test runner starts many at once.
inline std::string temp_dir(const std::string& name) {
    std::string d =
        (std::filesystem::temp_directory_path() / ("zk_game_" + name + "_" + std::to_string(zkhost::process_id())))
            .string();
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

}  // namespace machine_set
