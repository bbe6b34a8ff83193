// Fuzz target for the ROM-set loader: the input is a zip archive's bytes,
// written to a file, checked and then loaded. The check and the load must
// agree, a check must change nothing, a failed load must leave the loaded
// machine as it was, and a set that loads must run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/process.h"
#include "board/board.h"
#include "tests/game/machine_set.h"

namespace {
std::string dir, path;

void remove_dir() { std::filesystem::remove_all(dir); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dir = machine_set::temp_dir("romset_fuzz");
    path = dir + "/input.zip";
    std::atexit(remove_dir);
    // ZK_FUZZ_SEED=<folder> writes a complete set and one holding only the
    // program files there, to start a corpus.
    if (std::string seed; zkhost::get_env("ZK_FUZZ_SEED", seed)) {
        machine_set::write_set(seed, 0);
        const machine_set::files& f = machine_set::generated();
        std::vector<romgen::Member> program;
        for (int k = 0; k < 4; ++k) program.push_back({PROGRAM_ROMS[0][k].name, &f.program[0][k]});
        romgen::write_zip(std::string(seed) + "/program_only.zip", program);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
    const int edition = board_loaded_edition();
    const std::uint32_t hash = board_rom_hash();
    const int verified = board_verify(0, path.c_str());
    if (board_loaded_edition() != edition || board_rom_hash() != hash) std::abort();
    const int loaded = board_load(0, path.c_str());
    if (loaded != verified) std::abort();
    if (!loaded && (board_loaded_edition() != edition || board_rom_hash() != hash)) std::abort();
    if (loaded) {
        board_reset();
        board_run_frame(0);
    }
    return 0;
}
