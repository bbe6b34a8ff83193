// Fuzz target for save-slot files: the input is a slot's .lvs file. The slot
// list is read with its thumbnails (into textures of a software renderer),
// then the slot is loaded into the real adapter running the generated ROM
// set. A slot listed as sound must say so consistently, a refused load must
// leave the machine as it was, and whatever loaded must run. Each input
// starts from the same machine.
#include <SDL.h>

#include <cstdlib>

#include "board/board.h"
#include "frontend/frontend.h"
#include "tests/common/fuzz_env.h"
#include "tests/game/machine_set.h"
#include "tests/game/snapshot_bytes.h"

namespace {
lv::GameAdapter* adapter;
SDL_Surface* surface;
SDL_Renderer* renderer;
std::string edition_dir, game_id;
std::vector<std::uint8_t> start, start_state;
using snapshot_bytes::snapshot;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string home = fuzz_env::home("slots");
    lv::wall_clock = [] { return std::time_t(1700000000); };
    adapter = make_zephra_adapter(0).release();
    std::string error;
    if (!adapter->load_content(machine_set::write_set(home + "/set", 0), error)) std::abort();
    adapter->reset();
    for (int i = 0; i < 3; ++i) adapter->run_frame(std::vector<std::uint8_t>(19, 0));
    start = snapshot();
    if (!adapter->save_state(start_state)) std::abort();
    game_id = adapter->game_info().id;
    edition_dir = home + "/edition";
    surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) std::abort();

    // A save as the program writes it, of the machine now.
    lv::SaveStates saves;
    saves.init(fuzz_env::fresh("seed"), game_id);
    std::vector<std::uint32_t> picture(320 * 232);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFF;
    std::string message;
    if (!saves.save(*adapter, "1", picture.data(), 320, 232, 754.25, message)) std::abort();
    const std::vector<std::uint8_t> file = fuzz_env::read(saves.slot_path("1"));
    fuzz_env::write_seeds({{"save", std::string(file.begin(), file.end())}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    std::filesystem::remove_all(edition_dir, ec);
    lv::SaveStates saves;
    saves.init(edition_dir, game_id);
    fuzz_env::write(saves.slot_path("1"), data, size);

    saves.refresh(renderer);
    const lv::SlotInfo& slot = saves.slots.at(2);
    if (slot.name != "1" || !slot.exists) std::abort();
    if (!slot.pixels.empty() && (slot.damaged || slot.pixels.size() != std::size_t(slot.tw) * slot.th)) std::abort();
    saves.release_thumbnails();

    if (!adapter->load_state(start_state.data(), start_state.size())) std::abort();
    double play_time = -1;
    std::string message;
    const bool loaded = saves.load(*adapter, "1", &play_time, message);
    if (!loaded && message.empty()) std::abort();
    if (!loaded && snapshot() != start) std::abort();
    if (loaded && slot.damaged) std::abort();
    adapter->run_frame(std::vector<std::uint8_t>(19, 0));
    return 0;
}
