// Fuzz target for the EEPROM file through the adapter: the input is the
// edition's EEPROM file, loaded as the edition starts over words another
// file left, run for a few frames, then changed and saved. A file of 128
// bytes gives the words; any other is reported and kept aside as .bad as it
// loads, and the save writes the words in full.
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "game/game.h"
#include "tests/common/fuzz_env.h"
#include "tests/game/machine_set.h"

namespace {
lv::GameAdapter* adapter;
std::string home, earlier;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home = fuzz_env::home("eeprom");
    adapter = make_zephra_adapter(0).release();
    std::string error;
    if (!adapter->load_content(machine_set::write_set(home + "/set", 0), error)) std::abort();
    adapter->reset();
    // The words the game had before this file: none of the file's.
    std::string words(128, '\0');
    for (int i = 0; i < 128; ++i) words[i] = char(i * 37 + 5);
    earlier = home + "/earlier.nv";
    fuzz_env::write(earlier, words);
    std::string factory(128, '\xFF'), scores = words;
    scores.replace(16, 12, "HIGH SCORES!");
    fuzz_env::write_seeds(
        {{"factory", factory}, {"scores", scores}, {"short", scores.substr(0, 100)}, {"long", scores + scores}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder = fuzz_env::fresh("edition") + "/";
    const std::string path = folder + "zephrak.nv";
    fuzz_env::write(path, data, size);
    if (eeprom_load_file(earlier.c_str()) != EEPROM_FILE_LOADED) std::abort();

    std::string problem;
    adapter->load_persistent(folder, problem);
    std::uint8_t words[128];
    eeprom_image(words);
    const bool usable = size == 128;
    if (usable && (!problem.empty() || std::memcmp(words, data, 128) != 0)) std::abort();
    if (!usable && problem.empty()) std::abort();
    const std::vector<std::uint8_t> input(data, data + size);
    if (!usable && (fuzz_env::read(path + ".bad") != input || !fuzz_env::read(path).empty())) std::abort();
    adapter->reset();
    for (int i = 0; i < 2; ++i) adapter->run_frame(std::vector<std::uint8_t>(19, 0));

    eeprom_image(words);
    const std::vector<std::uint8_t> erased(128, 0xFF);
    const bool changed = std::memcmp(words, erased.data(), 128) != 0;
    eeprom_erase();
    std::string reason;
    if (!adapter->save_persistent(folder, reason)) std::abort();
    // Words the game left as they were loaded are not written again.
    const std::vector<std::uint8_t> saved = fuzz_env::read(path);
    if (usable && saved != (changed ? erased : input)) std::abort();
    if (!usable && !saved.empty() && saved != erased) std::abort();
    if (!usable && fuzz_env::read(path + ".bad") != input) std::abort();
    return 0;
}
