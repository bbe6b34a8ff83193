// Save slots and the rewind ring of the active edition (through
// frontend/frontend.h): the .lvs slot files with their thumbnails, the slot
// list for the slot pages, and in-memory snapshots for rewinding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/game.h"
#include "host/files.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace lv {

// Largest decompressed blobs a slot file may claim, checked before anything
// is allocated: a full-size thumbnail, and a game state with ample room (the
// machine's is about half a megabyte).
constexpr int thumbnail_max_side = 192;
constexpr std::size_t thumbnail_blob_max = thumbnail_max_side * thumbnail_max_side * 4;
constexpr std::size_t state_blob_max = 8u << 20;
// Largest slot file read: both blobs at their largest (compressed data may
// be a little longer than the data) and room for the metadata.
constexpr std::size_t slot_file_max = state_blob_max + thumbnail_blob_max + (1u << 20);

// Reads a slot file whole within slot_file_max; a larger one is not read.
zkhost::ReadResult read_slot_file(const std::string& path, std::vector<std::uint8_t>& out);

// The slots beside the numbered ones, named as their files are.
inline constexpr char autosave_slot[] = "auto";
inline constexpr char quick_slot[] = "quick";

struct SlotInfo {
    std::string name;
    bool exists = false;     // a file lies at the slot's path
    bool damaged = false;    // ... and its bytes are no save of this program
    bool newer = false;      // ... or it is a newer program's
    std::string unreadable;  // ... or why it could not be read at all ("not a file", the system's words)
    std::string date;
    double playtime = 0;
    std::int32_t tw = 0;
    std::int32_t th = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, tw x th, or empty
    SDL_Texture* texture = nullptr;
};

class SaveStates {
public:
    std::string saves_dir;
    std::string game_id;
    std::int32_t numbered_slots = 8;
    std::vector<SlotInfo> slots;

    bool rewind_enabled = false;
    std::int32_t rewind_interval = 3;
    std::uint64_t rewind_budget = 0x6000000;
    std::deque<std::vector<std::uint8_t>> ring;  // compressed, oldest first
    // The memory the snapshots hold: their buffers and their records.
    std::uint64_t ring_bytes = 0;
    std::size_t ring_slot = 0;  // the buffer size snapshots are held in
    std::vector<std::uint8_t> scratch;
    std::vector<std::uint8_t> packing;  // the worst-case buffer each capture compresses into

    // Saves go to <edition folder>/saves (created here).
    void init(const std::string& edition_folder, const std::string& id);
    // "auto", "quick" and "1".."numbered_slots" are slots; nothing else.
    bool valid_slot(const std::string& name) const;
    // Empty for a name that is not a slot, so it never reaches a file name.
    std::string slot_path(const std::string& name) const;

    // The last save failed in writing its file; its message is then the system's reason.
    bool write_failed = false;

    // The picture is the output's last converted one (0x..RRGGBB).
    bool save(GameAdapter& adapter, const std::string& name, const std::uint32_t* pixels, int width, int height,
              double play_time, std::string& message);
    bool load(GameAdapter& adapter, const std::string& name, double* play_time, std::string& message);
    // A save whose picture alone is damaged is listed without one: its state may still load.
    SlotInfo slot_info(const std::string& name) const;
    // Whether anything lies at the slot's path now (another instance may have saved since a list was read).
    bool occupied(const std::string& name) const;
    // Rebuilds `slots` ("auto", "quick", "1".."numbered_slots") with textures.
    void refresh(SDL_Renderer* renderer);
    void release_thumbnails();
    bool remove(const std::string& name);

    // A snapshot when rewinding is on and frame_count is a multiple of the
    // interval; the oldest go while the ring is over budget.
    void rewind_capture(GameAdapter& adapter, std::uint64_t frame_count);
    // Restores the newest snapshot and drops it; false when none is left or
    // it cannot be restored.
    bool rewind_step_back(GameAdapter& adapter);
    void rewind_clear();
};

// Splits a slot file; false means damaged. Blobs are decompressed only into
// the outputs given.
bool parse_save_file(const std::vector<std::uint8_t>& file, nlohmann::json& meta, std::vector<std::uint8_t>* thumbnail,
                     std::vector<std::uint8_t>* state);

// Box-averaged reduction by the smallest integer factor that fits 192 x 192;
// 0xFFRRGGBB pixels.
std::vector<std::uint32_t> make_thumbnail(const std::uint32_t* pixels, int width, int height, int& tw, int& th);

// "mm:ss" below an hour, else "h:mm:ss".
std::string format_play_time(double seconds);

// The toasts of a successful save and load of a slot.
std::string saved_toast_text(const std::string& name);
std::string loaded_toast_text(const std::string& name);
// What a toast says before the reason when a slot's file could not be written.
std::string failed_save_text(const std::string& name);

}  // namespace lv
