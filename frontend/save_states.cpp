// Save-slot files: writing, checking and reading the .lvs format, the slot
// list with thumbnail textures, and the play-time text.
#include <SDL.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "frontend/files.h"
#include "frontend/save_states.h"
#include "frontend/settings.h"
#include "host/files.h"

using nlohmann::json;

namespace lv {

namespace {
// The last character is the format's digit; newer_magic compares the first three and reads that
// digit by itself.
const char magic[4] = {'L', 'V', 'S', '1'};

// Writes the low 32 bits, lowest byte first, whatever the machine's byte order: 0x01020304 becomes
// 04 03 02 01.
void put_u32(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The top byte is widened before its shift, since a value of 0x80 or more would otherwise reach
// the sign bit of an int.
std::uint64_t get_u32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint64_t>(p[3]) << 24;
}

// An absent key passes; just a present one of the wrong type fails. Readers of the metadata
// therefore supply fallbacks.
bool is_type(const json& meta, const char* key, bool (json::*test)() const noexcept) {
    auto it = meta.find(key);
    return it == meta.end() || ((*it).*test)();
}

// A thumbnail side as the metadata gives it, 0 when absent or beyond what a
// thumbnail can be (the picture is then left out, the save is not).
int side(const json& meta, const char* key) {
    auto it = meta.find(key);
    if (it == meta.end() || !it->is_number_integer()) return 0;
    std::int64_t v = it->get<std::int64_t>();
    return (v >= 1 && v <= thumbnail_max_side) ? static_cast<int>(v) : 0;
}

// Gives the fallback for a key of another type as well as for an absent one, so get cannot throw
// here.
std::string text_or(const json& meta, const char* key, const char* fallback) {
    auto it = meta.find(key);
    return it != meta.end() && it->is_string() ? it->get<std::string>() : fallback;
}

double number_or(const json& meta, const char* key, double fallback) {
    auto it = meta.find(key);
    return it != meta.end() && it->is_number() ? it->get<double>() : fallback;
}

// The slot as a message names it.
std::string slot_words(const std::string& name) {
    if (name == autosave_slot) return "the autosave";
    if (name == quick_slot) return "the quick slot";
    return "slot " + name;
}

const char damaged_text[] = "Save file is damaged.";
const char rejected_text[] = "The game rejected this save (different version?).";

// A message's text with its first letter made a capital.
std::string capitalized(std::string text) {
    if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// Why the file at an occupied slot's path gave no bytes to look at, or empty
// when it did. One too large to be a save is a matter of its bytes, not of reading.
std::string read_failure(const zkhost::ReadResult& r) {
    switch (r.status) {
    case zkhost::ReadStatus::ok:
    case zkhost::ReadStatus::too_large: return "";
    case zkhost::ReadStatus::not_regular: return "not a file";
    case zkhost::ReadStatus::no_memory: return "out of memory";
    case zkhost::ReadStatus::missing:  // a link that leads nowhere
    case zkhost::ReadStatus::unreadable: break;
    }
    // Missing and unreadable files are described by the system's own error text.
    return zkhost::error_text(r.error);
}

// "LVS2" and up, or metadata of a later format: a newer program's save,
// not a damaged one.
bool newer_magic(const std::vector<std::uint8_t>& file) {
    // True for "LVS2" to "LVS9". It has to be asked before parse_save_file, which takes any magic
    // but its own for damage.
    return file.size() >= 4 && std::memcmp(file.data(), magic, 3) == 0 && file[3] > '1' && file[3] <= '9';
}
// Catches a later format that kept the magic. An absent or non-numeric format counts as the
// present one.
bool newer_format(const json& meta) {
    auto it = meta.find("format");
    return it != meta.end() && it->is_number() && it->get<double>() > 1;
}
}  // namespace

zkhost::ReadResult read_slot_file(const std::string& path, std::vector<std::uint8_t>& out) {
    return zkhost::read_file_within(path, out, slot_file_max);
}

// Reads the magic, then three blocks each led by a 32-bit length: JSON metadata, packed thumbnail,
// packed state. A null thumbnail or state skips that unpacking, but the lengths are still checked,
// so the slot list can test a file cheaply. Bytes after the state are ignored. On false, meta and
// the outputs may already have been changed.
bool parse_save_file(const std::vector<std::uint8_t>& file, json& meta, std::vector<std::uint8_t>* thumbnail,
                     std::vector<std::uint8_t>* state) {
    // Offsets in 64 bits: no stated length can wrap the sums below.
    const std::uint64_t size = file.size();
    const std::uint8_t* d = file.data();
    // The magic and three lengths take 16 bytes even with empty blocks, so anything shorter is
    // refused before a length is read.
    if (size <= 15 || std::memcmp(d, magic, 4) != 0) return false;
    const std::uint64_t j = get_u32(d + 4);
    // Each length is compared with the file's size before its block is touched. With j at 100 the
    // metadata ends at 108, and the next check needs 112 bytes for the thumbnail's length.
    if (size < 8 + j) return false;
    meta = parse_user_json(d + 8, static_cast<std::size_t>(j), "slot metadata");
    if (!meta.is_object()) return false;
    if (!is_type(meta, "game", &json::is_string) || !is_type(meta, "date", &json::is_string) ||
        !is_type(meta, "playtime", &json::is_number) || !is_type(meta, "tw", &json::is_number_integer) ||
        !is_type(meta, "th", &json::is_number_integer))
        return false;

    const std::uint64_t t_at = 8 + j;
    if (size < t_at + 4) return false;
    const std::uint64_t t = get_u32(d + t_at);
    if (size < t_at + 4 + t) return false;
    // Whether the picture fits its sides is the slot list's matter: the state loads either way.
    if (thumbnail && !decompress_blob(d + t_at + 4, t, *thumbnail, thumbnail_blob_max)) return false;

    const std::uint64_t s_at = t_at + 4 + t;
    if (size < s_at + 4) return false;
    const std::uint64_t s = get_u32(d + s_at);
    if (size < s_at + 4 + s) return false;
    // The cap bounds what a small packed block may grow to; save keeps to the same cap.
    if (state && !decompress_blob(d + s_at + 4, s, *state, state_blob_max)) return false;
    return true;
}

// Shrinks by a whole factor f, the smallest that brings both sides within thumbnail_max_side, and
// averages each f by f block into one pixel. Without usable pixels it returns an empty vector and
// sets both sides to 0.
std::vector<std::uint32_t> make_thumbnail(const std::uint32_t* pixels, int width, int height, int& tw, int& th) {
    tw = th = 0;
    if (!pixels || width <= 0 || height <= 0) return {};
    int f = 1;
    while (width / f > thumbnail_max_side || height / f > thumbnail_max_side) ++f;
    // Leftover columns and rows are dropped: at f 2, a width of 641 gives 320 and the last column
    // is not used.
    tw = width / f;
    th = height / f;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(tw) * th);
    const std::uint64_t area = static_cast<std::uint64_t>(f) * f;
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            std::uint64_t r = 0, g = 0, b = 0;
            for (int j = 0; j < f; ++j) {
                // Row j of the block, starting at its left edge in the source picture.
                const std::uint32_t* row = pixels + static_cast<std::size_t>(y * f + j) * width + x * f;
                for (int i = 0; i < f; ++i) {
                    r += (row[i] >> 16) & 0xFF;
                    g += (row[i] >> 8) & 0xFF;
                    b += row[i] & 0xFF;
                }
            }
            // Alpha is forced to opaque, and the averages round down: 10, 11, 11 and 11 sum to 43
            // and give 10.
            out[static_cast<std::size_t>(y) * tw + x] = 0xFF000000u | static_cast<std::uint32_t>(r / area) << 16 |
                                                        static_cast<std::uint32_t>(g / area) << 8 |
                                                        static_cast<std::uint32_t>(b / area);
        }
    return out;
}

// Shows minutes and seconds below an hour, and hours in front from there on: 125 gives "02:05" and
// 3725 gives "1:02:05". Fractions of a second are dropped. NaN counts as 0, because clamping would
// not remove it.
std::string format_play_time(double seconds) {
    // Clamped so that a damaged file's number cannot overflow the conversion.
    double c = std::isnan(seconds) ? 0 : clamp(seconds, -9.0e18, 9.0e18);
    long long s = static_cast<long long>(c);
    if (s < 3600) return format("%02lld:%02lld", s / 60, s % 60);
    long long h = s / 3600;
    return format("%lld:%02lld:%02lld", h, s / 60 - h * 60, s % 60);
}

std::string saved_toast_text(const std::string& name) {
    if (name == autosave_slot) return "Progress saved";
    if (name == quick_slot) return "Quick save";
    return "Saved to slot " + name;
}

std::string loaded_toast_text(const std::string& name) {
    if (name == autosave_slot) return "Continuing";
    if (name == quick_slot) return "Quick load";
    return "Loaded slot " + name;
}

std::string failed_save_text(const std::string& name) {
    if (name == autosave_slot) return "Autosave failed";
    if (name == quick_slot) return "Quick save failed";
    return "Save to slot " + name + " failed";
}

void SaveStates::init(const std::string& edition_folder, const std::string& id) {
    game_id = id;
    saves_dir = path_join(edition_folder, "saves");
    // A failure is not reported here; save makes the folder again and gives the reason then.
    make_directories(saves_dir);
}

// Accepts the two named slots and plain decimal numbers from 1 to numbered_slots. A leading zero
// is refused so that "7" and "07" cannot both name a slot, and as just digits pass, no path
// separator gets into a file name.
bool SaveStates::valid_slot(const std::string& name) const {
    if (name == autosave_slot || name == quick_slot) return true;
    // Nine digits come to at most 999999999, which fits even a 32-bit long, so the sum below
    // cannot overflow.
    if (name.empty() || name.size() > 9 || name[0] == '0') return false;
    long n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= numbered_slots;
}

// An empty path means there is no such slot; callers test for it before touching the disk.
std::string SaveStates::slot_path(const std::string& name) const {
    if (!valid_slot(name)) return "";
    return path_join(saves_dir, "slot_" + name + ".lvs");
}

// Builds the whole file in memory and goes to the disk last, so a failed snapshot or compression
// leaves the slot's earlier save as it was. message is set on failure only, and write_failed tells
// a failed disk write from the other failures.
bool SaveStates::save(GameAdapter& adapter, const std::string& name, const std::uint32_t* pixels, int width, int height,
                      double play_time, std::string& message) {
    write_failed = false;
    const std::string path = slot_path(name);
    if (path.empty()) {
        // No slot of that name is ever written.
        message = "Could not write " + path_join(saves_dir, "slot_" + name + ".lvs");
        return false;
    }
    std::vector<std::uint8_t> state;
    int tw = 0, th = 0;
    std::vector<std::uint32_t> thumb = make_thumbnail(pixels, width, height, tw, th);
    // A save needs both a snapshot and a picture: without usable pixels nothing is written.
    if (!adapter.save_state(state) || thumb.empty()) {
        message = "The game could not create a snapshot.";
        return false;
    }
    json meta = {{"created", static_cast<std::int64_t>(wall_clock())},
                 {"date", timestamp_display()},
                 {"format", 1},
                 {"game", game_id},
                 {"playtime", play_time},
                 {"th", th},
                 {"tw", tw}};
    // Invalid UTF-8 in a text is replaced; by default dump would throw on it.
    std::string meta_text = meta.dump(-1, ' ', false, json::error_handler_t::replace);

    std::vector<std::uint8_t> thumb_bytes;
    thumb_bytes.reserve(thumb.size() * 4);
    // Stored through put_u32 so that slot_info can read the pixels back with get_u32 on any
    // machine.
    for (std::uint32_t p : thumb) put_u32(thumb_bytes, p);
    std::vector<std::uint8_t> thumb_blob = compress_blob(thumb_bytes, 6);
    // A state over the reader's cap could be written but never loaded.
    std::vector<std::uint8_t> state_blob;
    if (state.size() <= state_blob_max) state_blob = compress_blob(state, 6);
    if (state_blob.empty() || thumb_blob.empty()) {
        message = "Compression failed.";
        return false;
    }
    // The order of the blocks here must match the order parse_save_file reads them in.
    std::vector<std::uint8_t> file(magic, magic + 4);
    put_u32(file, meta_text.size());
    file.insert(file.end(), meta_text.begin(), meta_text.end());
    put_u32(file, thumb_blob.size());
    file.insert(file.end(), thumb_blob.begin(), thumb_blob.end());
    put_u32(file, state_blob.size());
    file.insert(file.end(), state_blob.begin(), state_blob.end());

    // The user is told the one message for a slot that cannot be written;
    // why is logged. The folder made at activation may be gone, or never
    // have been made: then that is the reason, not the missing file it causes.
    const auto not_written = [&](const std::string& why) {
        SDL_Log("%s: %s", path.c_str(), why.c_str());
        message = "Could not write " + path;
        write_failed = true;
        return false;
    };
    std::string why;
    if (!make_directories(saves_dir, &why)) return not_written("the saves folder could not be made (" + why + ")");
    // errno is read straight after the failed write, before another call can change it.
    if (!write_file_atomic(path, file.data(), file.size())) return not_written(zkhost::error_text(errno));
    return true;
}

// Runs every check on the file before the adapter sees the state, so a save refused by those
// checks leaves the running game alone. play_time may be null and is written only on success.
bool SaveStates::load(GameAdapter& adapter, const std::string& name, double* play_time, std::string& message) {
    std::vector<std::uint8_t> file;
    std::string path = slot_path(name);
    const zkhost::ReadResult r = path.empty() ? zkhost::ReadResult{} : read_slot_file(path, file);
    if (r.status == zkhost::ReadStatus::too_large) {
        // Far over any save: its bytes are no save, and are not read.
        SDL_Log("%s is %s, over %s: not read", path.c_str(), zkhost::size_text(r.size).c_str(),
                zkhost::size_text(slot_file_max).c_str());
        message = damaged_text;
        return false;
    }
    if (!r.ok()) {
        // A slot counts as empty when nothing is at its path. A link that leads nowhere also reads
        // as missing, but occupied finds it, so it is reported as unreadable.
        message = r.status == zkhost::ReadStatus::missing && !occupied(name)
                      ? "No save in this slot."
                      : capitalized(slot_words(name) + " could not be read: " + read_failure(r));
        return false;
    }
    json meta;
    std::vector<std::uint8_t> state;
    // A newer program's save is no damaged one, and goes to no adapter of this version.
    if (newer_magic(file)) {
        message = rejected_text;
        return false;
    }
    // The thumbnail is not needed to play, so it is not unpacked and a bad one does not stop the
    // load.
    if (!parse_save_file(file, meta, nullptr, &state)) {
        message = damaged_text;
        return false;
    }
    if (newer_format(meta)) {
        message = rejected_text;
        return false;
    }
    // A save that names no game is refused as well, and the message shows "?" in place of the
    // name.
    if (text_or(meta, "game", "") != game_id) {
        message = "This save belongs to a different edition or game (" + text_or(meta, "game", "?") + ").";
        return false;
    }
    if (!adapter.load_state(state.data(), state.size())) {
        // The adapter's own reason is preferred; the general text stands in when it gives none.
        std::string why = adapter.last_error();
        message = why.empty() ? rejected_text : why;
        return false;
    }
    if (play_time) *play_time = number_or(meta, "playtime", 0);
    return true;
}

// Describes a slot without touching the game. It returns at the first thing that stops it, so at
// most one of unreadable, newer and damaged is set, and exists is already true by then. Date, play
// time and picture are filled in just for a file that parses.
SlotInfo SaveStates::slot_info(const std::string& name) const {
    SlotInfo info;
    info.name = name;
    std::vector<std::uint8_t> file, thumb;
    json meta;
    std::string path = slot_path(name);
    if (path.empty()) return info;
    info.exists = occupied(name);
    if (!info.exists) return info;
    const zkhost::ReadResult r = read_slot_file(path, file);
    // A file over the size cap gives an empty text here, fails r.ok() and so ends up as damaged
    // below.
    info.unreadable = read_failure(r);
    if (!info.unreadable.empty()) return info;
    const bool read = r.ok();
    if (read && newer_magic(file)) {
        info.newer = true;
        return info;
    }
    if (!read || !parse_save_file(file, meta, nullptr, nullptr)) {
        info.damaged = true;
        return info;
    }
    if (newer_format(meta)) {
        info.newer = true;
        return info;
    }
    info.date = text_or(meta, "date", "?");
    info.playtime = number_or(meta, "playtime", 0);
    info.tw = side(meta, "tw");
    info.th = side(meta, "th");
    // Unpacks the thumbnail in a second pass, once the sides are known to be in range. The byte
    // count must fit them exactly: 160 by 90 needs 57600. Otherwise pixels stays empty and the
    // slot is still listed as a good save.
    if (info.tw > 0 && info.th > 0 && parse_save_file(file, meta, &thumb, nullptr) &&
        thumb.size() == static_cast<std::size_t>(info.tw) * info.th * 4) {
        info.pixels.resize(thumb.size() / 4);
        for (std::size_t i = 0; i < info.pixels.size(); ++i)
            info.pixels[i] = static_cast<std::uint32_t>(get_u32(thumb.data() + 4 * i));
    }
    return info;
}

// Asks whether something is at the path, not whether it can be loaded, so a damaged save counts as
// occupied and is not overwritten without a question.
bool SaveStates::occupied(const std::string& name) const {
    const std::string path = slot_path(name);
    return !path.empty() && zkhost::exists_at(path);
}

void SaveStates::refresh(SDL_Renderer* renderer) {
    // Must come before the clear: the slots hold raw texture pointers, which would be lost with
    // them.
    release_thumbnails();
    slots.clear();
    slots.push_back(slot_info(autosave_slot));
    slots.push_back(slot_info(quick_slot));
    for (int i = 1; i <= numbered_slots; ++i) slots.push_back(slot_info(std::to_string(i)));
    for (SlotInfo& s : slots) {
        // Without a renderer the list is still complete, just without textures.
        if (s.pixels.empty() || !renderer) continue;
        // This format matches the pixels' layout, with alpha in the top byte of each 32-bit value
        // and blue in the lowest. The pitch below is in bytes, hence tw times 4.
        s.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, s.tw, s.th);
        if (!s.texture) continue;
        SDL_UpdateTexture(s.texture, nullptr, s.pixels.data(), s.tw * 4);
        SDL_SetTextureScaleMode(s.texture, SDL_ScaleModeLinear);
    }
}

void SaveStates::release_thumbnails() {
    for (SlotInfo& s : slots) {
        if (s.texture) SDL_DestroyTexture(s.texture);
        // Cleared so that a second call does not destroy the same texture twice.
        s.texture = nullptr;
    }
}

// Deletes the file only; slots keeps its old entry until the next refresh. An invalid name gives
// false.
bool SaveStates::remove(const std::string& name) {
    std::string path = slot_path(name);
    if (path.empty()) return false;
    return zkhost::remove_file(path);
}

}  // namespace lv
