// The frontend's whole view of a game: the adapter interface, the records
// it exchanges, and the factories of this game's two editions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lv {

struct GameInfo {
    std::string id;
    std::string title;
    std::string system;
    std::string year;
    std::string manufacturer;
    double frame_rate = 60.0;
    std::int32_t sample_rate = 48000;
    std::int32_t rotation = 0;
};

struct ValueSlot {
    std::string key;
    std::string label;
};

struct GameFeatures {
    bool can_pause = false;
    bool can_reset = false;  // set by the adapter, not read by the frontend
    bool save_states = false;
    bool persistent = false;  // set by the adapter, not read by the frontend
    bool attract_preview = false;
    bool fast_forward = false;
    std::vector<ValueSlot> values;
};

struct ContentRequirements {
    std::string description;
    std::vector<std::string> file_names;
    std::vector<std::string> extensions;
};

// The numbers an input action's kind is given as.
struct InputKind {
    enum : std::int32_t { button = 0, up = 1, down = 2, left = 3, right = 4, start = 5, coin = 6, service = 7 };
};

struct InputAction {
    std::string id;
    std::string label;
    std::int32_t player = 0;
    std::int32_t kind = InputKind::button;
    std::string key_hint;
};

struct VideoFrame {
    const std::uint32_t* pixels = nullptr;  // 0x00RRGGBB
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t pitch = 0;
    double aspect = 4.0 / 3.0;
    std::uint64_t reserved = 0;
};

struct ValueReading {
    std::string text;
    double number = 0.0;
    bool has_value = false;
};

struct AdapterCommand {
    std::string id;
    std::string label;
    std::string description;
    bool in_pause_menu = false;
    bool confirm = false;
};

using InfoRows = std::vector<std::pair<std::string, std::string>>;

class GameAdapter {
public:
    virtual ~GameAdapter() = default;
    virtual GameInfo game_info() = 0;
    virtual GameFeatures features() = 0;
    virtual ContentRequirements content_requirements() = 0;
    virtual const std::vector<InputAction>& inputs() = 0;
    virtual bool load_content(const std::string& path, std::string& error) = 0;
    virtual bool check_content(const std::string& path, std::string& error) { return true; }
    virtual void reset() = 0;
    virtual void run_frame(const std::vector<std::uint8_t>& pressed) = 0;
    virtual VideoFrame video_frame() = 0;
    virtual std::size_t read_audio(std::int16_t* out, std::size_t max_frames) = 0;
    virtual bool save_state(std::vector<std::uint8_t>& out) { return false; }
    virtual bool load_state(const std::uint8_t* data, std::size_t size) { return false; }
    virtual std::string last_error() { return ""; }
    virtual void load_persistent(const std::string& folder) {}
    // The same, and when a file the game keeps is there but unusable, what
    // to tell the user about it in `problem` (empty otherwise).
    virtual void load_persistent(const std::string& folder, std::string& problem) {
        problem.clear();
        load_persistent(folder);
    }
    // Writes the files the game keeps (its EEPROM) when the game changed
    // them since they were loaded or written; false when a write failed,
    // with the system's reason.
    virtual bool save_persistent(const std::string& folder, std::string& reason) { return true; }
    // The names of those files in the folder, whether or not a set is loaded.
    virtual std::vector<std::string> persistent_files() { return {}; }
    void save_persistent(const std::string& folder) {
        std::string reason;
        save_persistent(folder, reason);
    }
    virtual bool read_value(const std::string& key, ValueReading& out) { return false; }
    virtual std::vector<AdapterCommand> commands() { return {}; }
    virtual bool run_command(const std::string& id, std::string& message) { return false; }
    virtual void system_info(InfoRows& out) {}
};

}  // namespace lv

// A new adapter for edition 0 (original) or 1 (extra edition).
std::unique_ptr<lv::GameAdapter> make_zephra_adapter(int edition);
