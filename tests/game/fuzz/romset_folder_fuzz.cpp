// Fuzz target for ROM-set folders: the input describes a folder, checked
// and then loaded. Its first byte picks the edition (bit 0) and whether the
// path ends in a separator (bit 1); then each entry puts one file of the
// manifest in one of the places searched (the folder, zephrak/, zephrakx/):
//   byte: file (value % 14) and place (value / 14 % 3)
//   byte: kind (value % 7):
//     0 the generated file        1 it cut or grown to a 3-byte length
//     2 it with up to 7 bytes changed (3-byte offset, value each)
//     3 bytes of the input (2-byte length)   4 a folder in its place
//     5 a link to the generated file         6 a link to nowhere
// A later entry replaces an earlier one of the same file and place. The
// check and the load must agree, a check must change nothing, a failed load
// must leave the loaded machine as it was, and a set that loads must run.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "board/board.h"
#include "tests/common/fuzz_env.h"
#include "tests/game/machine_set.h"

namespace fs = std::filesystem;

namespace {

constexpr int file_count = 14;
const char* const places[3] = {"", "zephrak/", "zephrakx/"};
std::string cache;

// File f of the manifest, edition 0's program files standing for either
// edition's: the entry's edition byte picks which names they take.
struct Entry {
    const RomEntry* rom;
    const romgen::Bytes* bytes;
};
Entry entry(int edition, int f) {
    const machine_set::files& g = machine_set::generated();
    if (f < 4) return {&PROGRAM_ROMS[edition][f], &g.program[edition][f]};
    return {&SHARED_ROMS[f - 4], &g.shared[f - 4]};
}

struct Reader {
    const std::uint8_t* p;
    std::size_t left;
    bool more() const { return left > 0; }
    unsigned byte() {
        if (!left) return 0;
        --left;
        return *p++;
    }
    unsigned number(int bytes) {
        unsigned v = 0;
        for (int i = 0; i < bytes; ++i) v |= byte() << (8 * i);
        return v;
    }
};

void put(const std::string& path, const romgen::Bytes& b) { fuzz_env::write(path, b.data(), b.size()); }

void build(Reader& in, int edition, const std::string& dir) {
    std::error_code ec;
    while (in.more()) {
        const unsigned at = in.byte();
        const Entry e = entry(edition, int(at % file_count));
        const std::string folder = dir + "/" + places[at / file_count % 3];
        fs::create_directories(folder, ec);
        const std::string path = folder + e.rom->name;
        fs::remove_all(path, ec);
        const std::string original = cache + "/" + std::to_string(edition) + "_" + e.rom->name;
        switch (in.byte() % 7) {
        case 0:
            fs::create_hard_link(original, path, ec);
            if (ec) put(path, *e.bytes);
            break;
        case 1: {
            romgen::Bytes b = *e.bytes;
            b.resize(in.number(3) % (b.size() + 2));
            put(path, b);
            break;
        }
        case 2: {
            romgen::Bytes b = *e.bytes;
            for (unsigned n = in.byte() % 8; n > 0; --n) {
                const unsigned offset = in.number(3) % b.size();
                b[offset] = std::uint8_t(in.byte());
            }
            put(path, b);
            break;
        }
        case 3: {
            romgen::Bytes b;
            for (unsigned n = in.number(2); n > 0 && in.more(); --n) b.push_back(std::uint8_t(in.byte()));
            put(path, b);
            break;
        }
        case 4: fs::create_directories(path, ec); break;
        case 5: fs::create_symlink(original, path, ec); break;
        case 6: fs::create_symlink(dir + "/nowhere", path, ec); break;
        }
    }
}

// A seed: the edition byte, then (file + 14 * place, kind) pairs of generated files.
std::string whole_set(int edition, int program_place, int shared_place) {
    std::string s(1, char(edition));
    for (int f = 0; f < file_count; ++f) {
        s += char(f + file_count * (f < 4 ? program_place : shared_place));
        s += char(0);
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string home = fuzz_env::home("romset_folder");
    cache = home + "/generated";
    fs::create_directories(cache);
    for (int edition = 0; edition < 2; ++edition)
        for (int f = 0; f < file_count; ++f) {
            const Entry e = entry(edition, f);
            put(cache + "/" + std::to_string(edition) + "_" + e.rom->name, *e.bytes);
        }
    const std::string original = whole_set(0, 0, 0);
    std::string patched = original + char(5) + char(2) + char(1) + std::string("\x10\x00\x00\x7F", 4);
    std::string cut = original + char(9) + char(1) + std::string("\x00\x10\x00", 3);
    std::string linked = whole_set(3, 0, 1) + char(4 + file_count) + char(5) + char(0) + char(4);
    fuzz_env::write_seeds({{"original", original},
                           {"extra_with_parent", whole_set(1, 2, 1)},
                           {"patched", patched},
                           {"cut", cut},
                           {"linked_and_folder", linked},
                           {"program_only", whole_set(0, 0, 0).substr(0, 9)}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Reader in{data + 1, size - 1};
    const int edition = data[0] & 1;
    const std::string dir = fuzz_env::fresh("set");
    build(in, edition, dir);
    const std::string path = data[0] & 2 ? dir + "/" : dir;

    const int loaded_edition = board_loaded_edition();
    const std::uint32_t hash = board_rom_hash();
    const int verified = board_verify(edition, path.c_str());
    if (board_loaded_edition() != loaded_edition || board_rom_hash() != hash) std::abort();
    const int loaded = board_load(edition, path.c_str());
    if (loaded != verified) std::abort();
    if (!loaded && (board_loaded_edition() != loaded_edition || board_rom_hash() != hash)) std::abort();
    if (loaded) {
        board_reset();
        board_run_frame(0);
    }
    return 0;
}
