// ROM-set loader: checks a zip archive or folder file by file, explains
// every problem in one sentence, and on request decodes the set into the
// board and installs the edition. Nothing changes unless all succeeded.
#include <cstdarg>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "board/loader/archive.h"
#include "board/loader/crc32.h"
#include "board/board.h"
#include "board/eeprom.h"
#include "board/loader/rom_data.h"
#include "board/loader/rom_manifest.h"
#include "board/loader/romset.h"
#include "board/runtime.h"
#include "board/sound/sound.h"
#include "board/video/video.h"
#include "host/files.h"
#include "host/hash.h"

// Loads one edition's ROM set in stages: RomSource finds and checks each manifest file in a zip or
// folder, FileBuffers holds the checked bytes, and install decodes them into the board.
// board_load_romset drives this, taking program files from the given source alone, while shared
// files missing there may come from a parent set beside it. The machine is touched only after
// every file has passed and all the decode buffers exist. A failure leaves one sentence for the
// user in last_error.
std::uint8_t* sound_program = nullptr;
std::uint8_t* sample_memory = nullptr;
std::uint32_t rom_hash = 0;
int loaded_edition = -1;

namespace {

// Belongs to the latest load or verify: emptied when one starts, so it is empty after a success.
// board_last_error returns this buffer itself, and the next call overwrites the text.
char last_error[1024];

void set_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void set_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(last_error, sizeof last_error, fmt, ap);
    va_end(ap);
}

constexpr std::int64_t MAX_FOLDER_FILE = 0x4000000;

// The set's files are read through stdio, opened by the host layer, which
// never waits on a FIFO or a device; folders and other non-files give none.
std::FILE* fopen_regular(const char* path) { return zkhost::fopen_regular(path); }

// Size of an open regular file, or -1.
std::int64_t file_size(std::FILE* f) { return zkhost::file_size(f); }
// The folder itself comes first, then subfolders named after the two sets, so a folder holding
// both sets can be given for either edition.
const char* const PLACES[3] = {"", "zephrak/", "zephrakx/"};

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Joins folder, place and file name; false when it does not fit.
bool join(char* out, size_t size, const char* folder, const char* place, const char* name) {
    size_t n = std::strlen(folder);
    const char* sep = (n > 0 && is_sep(folder[n - 1])) ? "" : "/";
    int r = std::snprintf(out, size, "%s%s%s%s", folder, sep, place, name);
    return r >= 0 && size_t(r) < size;
}

// Looks for file `name` in each place of `folder`, in order, and hands every
// one that opens to `use`, which closes it and says whether the search is
// over. True when it was.
template <class Use>
bool search_places(const char* folder, const char* name, Use&& use) {
    for (const char* place : PLACES) {
        char full[4096];
        // A path too long for the buffer is skipped rather than cut, and the remaining places are
        // still tried.
        if (!join(full, sizeof full, folder, place, name)) continue;
        if (std::FILE* f = fopen_regular(full))
            if (use(f)) return true;
    }
    return false;
}

// The search callback for plain existence checks: any regular file that opens ends the search,
// whatever its size or contents.
bool close_found(std::FILE* f) {
    std::fclose(f);
    return true;
}

// The text after the last separator, ignoring trailing ones, for messages.
void last_component(const char* path, char* out, size_t size) {
    // For "/roms/set/" the end moves back from 10 to 9, the start stops at 6, and the result is
    // "set". A path of "/" alone gives an empty text, and a long name is cut to fit.
    size_t end = std::strlen(path);
    while (end > 1 && is_sep(path[end - 1])) --end;
    size_t start = end;
    while (start > 0 && !is_sep(path[start - 1])) --start;
    size_t len = end - start;
    if (len >= size) len = size - 1;
    std::memcpy(out, path + start, len);
    out[len] = 0;
}

// Members may be stored under folders, with either separator, so names are compared by what
// follows the last one.
const char* base_name(const char* name) {
    const char* b = name;
    for (const char* p = name; *p; ++p)
        if (is_sep(*p)) b = p + 1;
    return b;
}

enum { LOAD_OK = 0, LOAD_MISSING = 1, LOAD_WRONG_SIZE = 2, LOAD_BAD_CRC = 3 };

}  // namespace

int path_is_zip(const char* path) {
    size_t n = path ? std::strlen(path) : 0;
    // A bare ".zip" with nothing before it does not count as an archive name.
    if (n <= 4) return 0;
    const char* e = path + n - 4;
    // Setting bit 0x20 folds the case of ASCII letters: Z (0x5A) becomes z (0x7A).
    return e[0] == '.' && (e[1] | 0x20) == 'z' && (e[2] | 0x20) == 'i' && (e[3] | 0x20) == 'p';
}

// One source of ROM files, either an open zip or a folder. For a folder no handle is kept: only
// the path is stored, and has and load search the places again for each name. It can be opened
// repeatedly, as the parent search does, because open closes what was there before.
struct RomSource {
    int kind_zip = 0;
    archive* zip = nullptr;
    std::FILE* file = nullptr;  // handed to the zip reader, which closes it
    char path[2048] = {};
    int is_open = 0;

    int open(const char* p) {
        close();
        // A path that does not fit is refused rather than cut, so that a
        // shortened path can never name some other file; an empty one would
        // make the folder search look in the file-system root.
        if (!p || !*p || std::strlen(p) >= sizeof path) return 0;
        std::strcpy(path, p);
        if (path_is_zip(path)) {
            kind_zip = 1;
            file = fopen_regular(path);
            if (!file) return 0;
            zip = archive_open(file);
            // archive_open now owns the stream and closes it even on failure, so the member is
            // cleared before the result is tested. Otherwise close() would close the stream a
            // second time.
            file = nullptr;
            if (!zip) return 0;
            is_open = 1;
            return 1;
        }
        // One of these names is enough for a folder to be accepted: a shared file, or a program
        // file of either edition. A clone folder without the shared files thus still opens through
        // its program file. Sizes and checksums are left to load.
        const RomEntry* keys[3] = {&SHARED_ROMS[0], &PROGRAM_ROMS[1][3], &PROGRAM_ROMS[0][0]};
        for (const RomEntry* key : keys) {
            if (search_places(path, key->name, close_found)) {
                is_open = 1;
                return 1;
            }
        }
        return 0;
    }

    void close() {
        archive_close(zip);
        zip = nullptr;
        if (file) std::fclose(file);
        file = nullptr;
        is_open = 0;
        kind_zip = 0;
    }

    ~RomSource() { close(); }

    // First member by CRC-32 and size, else by file name; -1 when none.
    int find_member(const RomEntry& e, bool by_name) {
        // The whole archive is searched by CRC and size before a name counts, so a renamed file is
        // found, and an intact copy wins over a damaged one that bears the right name.
        int n = archive_member_count(zip);
        for (int i = 0; i < n; ++i) {
            archive_member m;
            if (!archive_member_info(zip, i, &m) || m.is_folder) continue;
            if (m.crc == e.crc && m.size == e.size) return i;
        }
        // has stops here, so a zip member counts as present only with the right contents. load
        // goes on to names, so that a damaged file is reported as damaged and not as missing.
        if (!by_name) return -1;
        for (int i = 0; i < n; ++i) {
            archive_member m;
            if (!archive_member_info(zip, i, &m) || m.is_folder) continue;
            if (std::strcmp(base_name(m.name), e.name) == 0) return i;
        }
        return -1;
    }

    // For a zip this means matching contents, for a folder only that a file of that name opens.
    int has(const RomEntry& e) {
        if (!is_open) return 0;
        if (kind_zip) return find_member(e, false) >= 0;
        return search_places(path, e.name, close_found) ? 1 : 0;
    }

    // On LOAD_OK the caller owns the buffer in *out and must free it; on any other result *out is
    // null. Running out of memory has no code of its own: it comes back as LOAD_BAD_CRC from a zip
    // and as LOAD_MISSING from a folder.
    int load(const RomEntry& e, std::uint8_t** out) {
        *out = nullptr;
        if (!is_open) return LOAD_MISSING;
        std::uint8_t* data = nullptr;
        std::int64_t size = 0;
        if (kind_zip) {
            int idx = find_member(e, true);
            if (idx < 0) return LOAD_MISSING;
            archive_member m;
            if (!archive_member_info(zip, idx, &m)) return LOAD_BAD_CRC;
            // Never inflate more than the entry may hold.
            if (m.size != e.size) return LOAD_WRONG_SIZE;
            data = static_cast<std::uint8_t*>(std::malloc(e.size));
            if (!data) return LOAD_BAD_CRC;
            if (!archive_extract(zip, idx, data, e.size)) {
                std::free(data);
                return LOAD_BAD_CRC;
            }
            size = e.size;
        } else {
            bool wrong_size = false;
            // The callback closes the file on each path. Returning false sends the search to the
            // next place, as for a file that is over the limit or cannot be read; a wrong size
            // returns true and settles the result at once.
            search_places(path, e.name, [&](std::FILE* f) {
                size = file_size(f);
                if (size < 0 || size > MAX_FOLDER_FILE) {
                    std::fclose(f);
                    return false;
                }
                // The size decides before anything is read.
                if (size != std::int64_t(e.size)) {
                    std::fclose(f);
                    wrong_size = true;
                    return true;
                }
                data = static_cast<std::uint8_t*>(std::malloc(size_t(size) + 1));
                if (data && std::fread(data, 1, size_t(size), f) != size_t(size)) {
                    std::free(data);
                    data = nullptr;
                }
                std::fclose(f);
                return data != nullptr;
            });
            if (wrong_size) return LOAD_WRONG_SIZE;
            if (!data) return LOAD_MISSING;
        }
        // Both ways in have checked the size already.
        if (crc32_of(data, size_t(size)) != e.crc) {
            std::free(data);
            return LOAD_BAD_CRC;
        }
        *out = data;
        return LOAD_OK;
    }
};

// Builds one byte per pixel, with values 0 to 63, for 32768 tiles of 16 x 16. `pixels` gives the
// low four bits at 128 bytes a tile and must hold 0x400000 bytes; `high` gives the top two bits at
// 64 bytes a tile and must hold 0x200000. The caller frees the result, which is null when memory
// ran out.
std::uint8_t* decode_gfx6(const std::uint8_t* pixels, const std::uint8_t* high, int layout) {
    auto* out = static_cast<std::uint8_t*>(std::malloc(GFX_BYTES));
    if (!out) return nullptr;
    for (std::uint32_t t = 0; t < std::uint32_t(GFX_TILES); ++t) {
        const std::uint8_t* px = pixels + 128 * t;
        const std::uint8_t* hi = high + 64 * t;
        std::uint8_t* o = out + 256 * t;
        for (int r = 0; r < 16; ++r) {
            for (int x = 0; x < 16; ++x) {
                std::uint8_t b = px[8 * r + x / 2];
                // The left pixel of each pair is in the low nibble: x = 5 reads the high nibble of
                // byte 2 in the row.
                int low = (x & 1) ? b >> 4 : b & 0xF;
                int h;
                if (layout == 1) {
                    // Layout 1 packs four pixels into a byte, lowest bits first: x = 6 reads bits
                    // 4 and 5 of the row's byte 1.
                    h = (hi[4 * r + x / 4] >> ((x & 3) * 2)) & 3;
                } else {
                    // Here each eight pixels have two one-bit planes side by side: x = 10 takes
                    // its lower bit from bit 2 of the row's byte 2 and its upper bit from bit 2 of
                    // byte 3.
                    const std::uint8_t* hp = hi + 4 * r + 2 * (x / 8);
                    h = ((hp[0] >> (x & 7)) & 1) | ((hp[1] >> (x & 7)) & 1) << 1;
                }
                // With h = 2 and low = 5 the pixel becomes 0x25.
                o[16 * r + x] = std::uint8_t(h << 4 | low);
            }
        }
    }
    return out;
}

// Hashes the edition and the manifest's CRCs without reading any file data. That is enough because
// install runs only after load has matched each file to its CRC. The order matters: reordering or
// changing table entries gives another hash.
std::uint32_t rom_fingerprint(int edition) {
    std::uint32_t h = zkhost::fnv1a(zkhost::FNV32_BASIS, std::uint32_t(edition + 1));
    for (const RomEntry& e : PROGRAM_ROMS[edition]) h = zkhost::fnv1a(h, e.crc);
    for (const RomEntry& e : SHARED_ROMS) h = zkhost::fnv1a(h, e.crc);
    return h;
}

namespace {

// Owns the checked files until they are decoded: slots 0 to 3 are the program files, 4 to 13 the
// shared ones in SHARED_ROMS order. The destructor frees them on every return from the loader, and
// unused slots are null, which free ignores.
struct FileBuffers {
    std::uint8_t* b[14] = {};
    ~FileBuffers() {
        for (auto*& p : b) {
            std::free(p);
            p = nullptr;
        }
    }
};

// The graphics pointers can still refer to blank_tile, which must not be passed to free.
void free_gfx(std::uint8_t* p) {
    if (p != blank_tile) std::free(p);
}

// Decodes the checked files into the board; false when memory ran out,
// with the machine left as it was.
bool install(int edition, FileBuffers& files) {
    std::uint8_t** prog = files.b;
    std::uint8_t** shared = files.b + 4;
    // This buffer serves the sprite and then the playfield decode, each of which reads 128 bytes
    // for each of 32768 tiles.
    auto* work = static_cast<std::uint8_t*>(std::malloc(0x400000));
    auto* snd = static_cast<std::uint8_t*>(std::calloc(SOUND_PROGRAM_BYTES, 1));
    auto* samples = static_cast<std::uint8_t*>(std::calloc(SAMPLE_BYTES, 1));
    std::uint8_t* sprites = nullptr;
    std::uint8_t* tiles = nullptr;
    if (work) {
        // Sprite pixel data alternates by single bytes between two files: work[6] and work[7] are
        // byte 3 of the first and of the second.
        for (std::uint32_t i = 0; i < 0x200000; ++i) {
            work[2 * i] = shared[0][i];
            work[2 * i + 1] = shared[1][i];
        }
        sprites = decode_gfx6(work, shared[2], 1);
        // Playfield data alternates by byte pairs instead: work[4] and work[5] are bytes 2 and 3
        // of the first file, work[6] and work[7] the same bytes of the second. The sprites already
        // have their own buffer, so `work` can be overwritten.
        for (std::uint32_t i = 0; i < 0x100000; ++i) {
            work[4 * i] = shared[3][2 * i];
            work[4 * i + 1] = shared[3][2 * i + 1];
            work[4 * i + 2] = shared[4][2 * i];
            work[4 * i + 3] = shared[4][2 * i + 1];
        }
        tiles = decode_gfx6(work, shared[5], 0);
    }
    // The last point where install can fail. Nothing in the machine has changed yet, so anything
    // new that can fail belongs above it.
    if (!work || !snd || !samples || !sprites || !tiles) {
        std::free(work);
        std::free(snd);
        std::free(samples);
        std::free(sprites);
        std::free(tiles);
        return false;
    }
    std::free(work);

    std::memset(program_rom, 0, sizeof program_rom);
    // Each program file supplies one byte of every 32-bit word: bytes 4 to 7 of program_rom are
    // byte 1 of files 0 to 3.
    for (std::uint32_t j = 0; j < 0x80000; ++j)
        for (int k = 0; k < 4; ++k) program_rom[4 * j + k] = prog[k][j];

    // The old buffers are released only now that their replacements exist, and the pointers are
    // overwritten before any other code can use them.
    free_gfx(sprite_gfx);
    free_gfx(tile_gfx);
    std::free(sound_program);
    std::free(sample_memory);
    sprite_gfx = sprites;
    tile_gfx = tiles;
    sprite_tile_count = tile_count = GFX_TILES;
    sound_program = snd;
    sample_memory = samples;

    for (std::uint32_t j = 0; j < 0x40000; ++j) {
        sound_program[2 * j] = shared[6][j];
        sound_program[2 * j + 1] = shared[7][j];
    }
    // Samples fill only the even offsets, one file in each 4 MiB half; the odd bytes keep the
    // zeros from calloc.
    for (std::uint32_t j = 0; j < 0x200000; ++j) {
        sample_memory[2 * j] = shared[8][j];
        sample_memory[0x400000 + 2 * j] = shared[9][j];
    }

    rom_hash = rom_fingerprint(edition);
    loaded_edition = edition;
    translation_info* t = edition_translation(edition);
    dispatch_install_table(t ? t->table : nullptr);
    // Installing a set blanks the EEPROM words, so saved contents have to be loaded after this,
    // not before.
    eeprom_erase();
    sound_set_roms(sound_program, SOUND_PROGRAM_BYTES, sample_memory, SAMPLE_BYTES);
    video_init();
    core_init_once();
    return true;
}

}  // namespace

// Returns 1 on success, or 0 with the reason in last_error. With `decode` 0 it reads and checks
// every file in the same way but stops before install, leaving the board alone.
int board_load_romset(int edition, const char* path, int decode) {
    last_error[0] = 0;
    if (edition != 0 && edition != 1) {
        set_error("Unknown edition.");
        return 0;
    }
    // A null path becomes an empty one, which open refuses, so it ends in the ordinary message.
    if (!path) path = "";
    const int other = 1 - edition;
    const char* set = SET_NAMES[edition];
    const char* version = VERSION_TEXTS[edition];

    RomSource src;
    if (!src.open(path)) {
        char name[1024];
        last_component(path, name, sizeof name);
        if (path_is_zip(path))
            set_error("Cannot open \"%s\" as a zip archive.", name);
        else
            set_error("\"%s\" does not contain Zephra Kalvex ROM files.", name);
        return 0;
    }

    // Counted up front so that a missing program file can be explained as the wrong edition when
    // the source holds program files of the other one.
    int other_count = 0;
    for (const RomEntry& e : PROGRAM_ROMS[other]) other_count += src.has(e);

    FileBuffers files;
    for (int k = 0; k < 4; ++k) {
        const RomEntry& e = PROGRAM_ROMS[edition][k];
        int r = src.load(e, &files.b[k]);
        if (r == LOAD_OK) continue;
        if (r == LOAD_MISSING && other_count > 0)
            set_error(
                "This is the %s romset ('%s'), not the %s set ('%s'). Choose it under the %s entry in ROM "
                "Configuration.",
                EDITION_TITLES[other], SET_NAMES[other], EDITION_TITLES[edition], set, EDITION_LABELS[other]);
        else if (r == LOAD_MISSING)
            set_error(
                "Missing program ROM %s. This edition needs the MAME '%s' set (%s). Other revisions (for "
                "example zephrakj or zephraku) have different program ROMs and are not supported.",
                e.name, set, version);
        else
            set_error(
                "%s %s. It is damaged or from a different revision; this edition needs the MAME '%s' set "
                "(%s).",
                e.name, r == LOAD_WRONG_SIZE ? "has the wrong size" : "has a bad checksum", set, version);
        return 0;
    }

    // Used only for the wording of an error: a zephrakx source with none of the ten shared files
    // is taken for a split set.
    int shared_count = 0;
    for (const RomEntry& e : SHARED_ROMS) shared_count += src.has(e);

    RomSource parent;
    bool parent_searched = false;
    const char* parent_name = "";
    for (int k = 0; k < 10; ++k) {
        const RomEntry& e = SHARED_ROMS[k];
        int r = src.load(e, &files.b[4 + k]);
        if (r == LOAD_MISSING) {
            // The parent is looked for once, at the first missing shared file, and then serves the
            // later ones too. A file that is present but damaged does not lead here; it ends the
            // load below.
            if (!parent_searched) {
                parent_searched = true;
                // The parent set is looked for beside the source.
                char dir[2048];
                // The copy fits because open refused any path of 2048 characters or more.
                std::strcpy(dir, src.path);
                size_t n = std::strlen(dir);
                while (n > 1 && is_sep(dir[n - 1])) dir[--n] = 0;
                char self[2048];
                std::strcpy(self, dir);
                size_t s = n;
                while (s > 0 && !is_sep(dir[s - 1])) --s;
                // Reduces the source to its containing folder: "/roms/zephrakx.zip" gives "/roms",
                // and a name without a separator gives ".". For "/zephrakx.zip" the text becomes
                // empty, and the "/" added below makes it the root again.
                if (s == 0)
                    std::strcpy(dir, ".");
                else
                    dir[s - 1] = 0;
                for (const char* cand : {"zephrak.zip", "zephrak"}) {
                    char full[4096];
                    int w = std::snprintf(full, sizeof full, "%s/%s", dir, cand);
                    if (w < 0 || size_t(w) >= sizeof full) continue;
                    // The source must not serve as its own parent. `self` has lost its trailing
                    // separators, so "/roms/zephrak/" is recognised as well.
                    if (std::strcmp(full, path) == 0 || std::strcmp(full, self) == 0) continue;
                    if (parent.open(full)) {
                        parent_name = cand;
                        break;
                    }
                }
            }
            if (!parent.is_open) {
                if (edition == 1 && shared_count == 0)
                    set_error(
                        "Missing %s. This looks like a split 'zephrakx' clone set, which keeps the shared "
                        "graphics and sound files in its parent set. Put zephrak.zip in the same folder, "
                        "or use a merged or non-merged zephrakx set.",
                        e.name);
                else
                    set_error("Missing %s (a shared graphics/sound ROM). The set is incomplete%s%s.", e.name, "", "");
                return 0;
            }
            r = parent.load(e, &files.b[4 + k]);
            if (r == LOAD_MISSING) {
                set_error("Missing %s (a shared graphics/sound ROM). The set is incomplete%s%s.", e.name,
                          "; it is also missing from the parent set ", parent_name);
                return 0;
            }
        }
        // By now r is the result from whichever source supplied the file, so parent files meet the
        // same size and checksum rules.
        if (r != LOAD_OK) {
            set_error("%s %s (corrupt, or not from the MAME '%s' set).", e.name,
                      r == LOAD_WRONG_SIZE ? "has the wrong size" : "has a bad checksum", set);
            return 0;
        }
    }
    // All the bytes are in `files` by now, so both sources can be released before the decoding
    // allocates its buffers.
    src.close();
    parent.close();
    if (!decode) return 1;
    if (!install(edition, files)) {
        set_error("Out of memory while decoding the graphics.");
        return 0;
    }
    return 1;
}

int board_load(int edition, const char* path) { return board_load_romset(edition, path, 1); }
int board_verify(int edition, const char* path) { return board_load_romset(edition, path, 0); }
const char* board_last_error() { return last_error; }
int board_loaded_edition() { return loaded_edition; }
const char* board_loaded_set_name() { return loaded_edition >= 0 ? SET_NAMES[loaded_edition] : ""; }
const char* board_set_name(int edition) { return edition == 0 || edition == 1 ? SET_NAMES[edition] : ""; }
const char* board_version_text(int edition) { return edition == 0 || edition == 1 ? VERSION_TEXTS[edition] : ""; }
std::uint32_t board_rom_hash() { return rom_hash; }
// Gives 0 when no translation is found for the loaded edition.
std::uint32_t board_native_count() {
    translation_info* t = edition_translation(loaded_edition);
    return t ? t->native_instructions : 0;
}
std::uint32_t board_interpreted_count() {
    translation_info* t = edition_translation(loaded_edition);
    return t ? t->interpreted_instructions : 0;
}
