// Fuzz target for board_restore: the input is a snapshot body whose header
// and checksum are put right, so that mutations reach the parser and the
// range checks. A refused snapshot must leave the machine as it was. Each
// input starts from the same machine, so that it runs the same alone as
// after others.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "host/process.h"
#include "board/board.h"
#include "game/game.h"
#include "tests/game/machine_set.h"
#include "tests/game/snapshot_bytes.h"

namespace {
lv::GameAdapter* adapter;
std::vector<std::uint8_t> start;
using snapshot_bytes::snapshot;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    adapter = make_zephra_adapter(0).release();
    std::string error;
    const std::string dir = machine_set::temp_dir("fuzz");
    const bool loaded = adapter->load_content(machine_set::write_set(dir, 0), error);
    std::filesystem::remove_all(dir);
    if (!loaded) std::abort();
    adapter->reset();
    for (int i = 0; i < 3; ++i) adapter->run_frame(std::vector<std::uint8_t>(19, 0));
    start = snapshot();
    // ZK_FUZZ_SEED=<folder> writes a valid snapshot there to start a corpus.
    if (std::string seed; zkhost::get_env("ZK_FUZZ_SEED", seed)) {
        std::vector<std::uint8_t> s = snapshot();
        if (std::FILE* f = std::fopen((std::string(seed) + "/snapshot").c_str(), "wb")) {
            std::fwrite(s.data(), 1, s.size(), f);
            std::fclose(f);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return 0;
    std::vector<std::uint8_t> s(data, data + size);
    const std::uint32_t head[3] = {0x5A4B4131, 1, board_rom_hash()};
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < 4; ++i) s[4 * f + i] = static_cast<std::uint8_t>(head[f] >> (8 * i));
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, s.data(), static_cast<uInt>(s.size() - 4)));
    for (int i = 0; i < 4; ++i) s[s.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    if (!board_restore(start.data(), start.size())) std::abort();
    if (!board_restore(s.data(), s.size()) && snapshot() != start) std::abort();
    // Whatever was restored must run.
    adapter->run_frame(std::vector<std::uint8_t>(19, 0));
    return 0;
}
