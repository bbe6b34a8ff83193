// A configurable lv::GameAdapter for frontend tests: a counter machine whose
// picture and state follow its frame count, with every optional operation
// switchable, and two edition configurations for multi-edition tests.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/game.h"

namespace fake {

// The adapter reads these settings on each call, so a test can change most of them midway through
// cfg; width and height must stay as constructed, since the picture is sized once.
struct Config {
    lv::GameInfo info;
    lv::GameFeatures features;
    lv::ContentRequirements content;
    std::vector<lv::InputAction> inputs;
    int width = 320;
    int height = 232;
    bool save_states = true;                         // false: the base class's save_state and load_state
    std::string load_error;                          // when set, load_state fails with this last_error
    bool silent_reject = false;                      // load_state fails with an empty last_error
    std::size_t state_padding = 64;                  // incompressible bytes added to each state
    std::map<std::string, lv::ValueReading> values;  // read_value answers
    std::vector<lv::AdapterCommand> commands;
    lv::InfoRows info_rows;
    std::string content_error;  // when set, load_content and check_content fail with it
};

// The two editions of a made-up game; they differ in ids, titles and sets.
inline Config edition(int e) {
    Config c;
    c.info.id = e == 0 ? "fake_original" : "fake_extra";
    c.info.title = e == 0 ? "Fake - Original" : "Fake - Extra";
    c.info.system = "Fake board";
    c.info.year = "2001";
    c.info.manufacturer = "Nobody";
    c.info.frame_rate = 60.0;
    c.info.sample_rate = 44100;
    c.features = {true, true, true, true, true, true, {{"score", "1P Score"}, {"lives", "Lives"}}};
    c.content.description = "A fake set.";
    // The second edition also lists fake.zip, so that one file name fits both editions.
    c.content.file_names =
        e == 0 ? std::vector<std::string>{"fake.zip"} : std::vector<std::string>{"fakex.zip", "fake.zip"};
    c.content.extensions = {".zip"};
    const char* dirs[] = {"up", "down", "left", "right"};
    // Eight inputs per player, sixteen in all: directions carry 1 to 4, start 5 and coin 6, while
    // the two buttons carry 0 and a label instead.
    for (int p = 0; p < 2; ++p) {
        std::string pre = p == 0 ? "p1." : "p2.";
        for (int k = 0; k < 4; ++k) c.inputs.push_back({pre + dirs[k], dirs[k], p, k + 1, ""});
        c.inputs.push_back({pre + "a", "Button A", p, 0, "A"});
        c.inputs.push_back({pre + "b", "Button B", p, 0, "B"});
        c.inputs.push_back({pre + "start", "Start", p, 5, ""});
        c.inputs.push_back({pre + "coin", "Coin", p, 6, ""});
    }
    // Only score has a reading; lives is listed among the features, but read_value returns false
    // for it until a test adds a value.
    c.values["score"] = {"1200", 1200, true};
    return c;
}

class Adapter : public lv::GameAdapter {
public:
    // picture takes its size from cfg, not from c, which has been moved from by then.
    explicit Adapter(Config c = edition(0)) : cfg(std::move(c)), picture(size_t(cfg.width) * cfg.height) { draw(); }

    lv::GameInfo game_info() override { return cfg.info; }
    lv::GameFeatures features() override { return cfg.features; }
    lv::ContentRequirements content_requirements() override { return cfg.content; }
    const std::vector<lv::InputAction>& inputs() override { return cfg.inputs; }
    bool load_content(const std::string& path, std::string& error) override {
        // Counts attempts, failed ones too; loaded_path changes only on success.
        ++loads;
        if (!cfg.content_error.empty()) {
            error = cfg.content_error;
            return false;
        }
        loaded_path = path;
        return true;
    }
    // Gives the same verdict as load_content but leaves the counter and loaded_path untouched.
    bool check_content(const std::string& path, std::string& error) override {
        if (cfg.content_error.empty()) return true;
        error = cfg.content_error;
        return false;
    }
    void reset() override {
        // frame restarts at 0 while frames_run keeps counting across resets.
        ++resets;
        frame = 0;
        draw();
    }
    void run_frame(const std::vector<std::uint8_t>& pressed) override {
        ++frame;
        ++frames_run;
        last_pressed = pressed;
        draw();
    }
    lv::VideoFrame video_frame() override {
        // The frame points into picture, so the next draw changes what the caller sees. The row
        // pitch is in bytes: 320 pixels give 1280.
        return {picture.data(),
                std::uint32_t(cfg.width),
                std::uint32_t(cfg.height),
                std::uint64_t(cfg.width) * 4,
                4.0 / 3.0,
                0};
    }
    std::size_t read_audio(std::int16_t* out, std::size_t max_frames) override { return 0; }

    // State: "FAKE", the frame count, then padding derived from the frame.
    bool save_state(std::vector<std::uint8_t>& out) override {
        if (!cfg.save_states) return false;
        ++saves;
        // Four bytes of tag and eight of frame count make 12; with the default padding a state is
        // 76 bytes.
        out.assign(12 + cfg.state_padding, 0);
        std::memcpy(out.data(), "FAKE", 4);
        std::memcpy(out.data() + 4, &frame, 8);
        // The seed depends on the frame alone, so saving the same frame twice gives identical
        // bytes. Frame 0 seeds with 1, because the xorshift below would turn a seed of 0 into
        // nothing but zeros.
        std::uint32_t x = std::uint32_t(frame) * 2654435761u + 1;
        for (std::size_t i = 12; i < out.size(); ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            out[i] = std::uint8_t(x);
        }
        return true;
    }
    bool load_state(const std::uint8_t* data, std::size_t size) override {
        if (!cfg.save_states) return false;
        // Cleared first so that an earlier failure's message does not outlive a later success.
        error.clear();
        // A load_error wins over silent_reject, which yields an empty message only when load_error
        // is empty. Either way the frame stays as it was.
        if (!cfg.load_error.empty() || cfg.silent_reject) {
            error = cfg.load_error;
            return false;
        }
        // Only the 12-byte header is checked, so a state with different padding, or none, still
        // loads.
        if (size < 12 || std::memcmp(data, "FAKE", 4) != 0) {
            error = "Not a fake state.";
            return false;
        }
        std::memcpy(&frame, data + 4, 8);
        ++state_loads;
        // Redrawn at once, so the picture matches the restored frame without running another.
        draw();
        return true;
    }
    std::string last_error() override { return error; }
    void load_persistent(const std::string& folder) override { persistent_loads.push_back(folder); }
    bool save_persistent(const std::string& folder, std::string& reason) override {
        // The folder is recorded even when the save is set to fail.
        persistent_saves.push_back(folder);
        reason = persistent_failure;
        return persistent_failure.empty();
    }
    bool read_value(const std::string& key, lv::ValueReading& out) override {
        auto it = cfg.values.find(key);
        // An unknown key leaves out untouched.
        if (it == cfg.values.end()) return false;
        out = it->second;
        return true;
    }
    std::vector<lv::AdapterCommand> commands() override { return cfg.commands; }
    bool run_command(const std::string& id, std::string& message) override {
        // Every id is accepted, listed in commands or not, and kept in call order.
        ran_commands.push_back(id);
        message = "ran " + id;
        return true;
    }
    // Appends, keeping rows the caller already has.
    void system_info(lv::InfoRows& out) override { out.insert(out.end(), cfg.info_rows.begin(), cfg.info_rows.end()); }

    // Every pixel carries the frame count, so a picture tells which frame it is.
    void draw() {
        // Frame 5 at x 300, y 2 gives 0x052C02, since 300 & 0xFF is 0x2C. The frame count wraps
        // too, so frames 1 and 257 look the same.
        for (int y = 0; y < cfg.height; ++y)
            for (int x = 0; x < cfg.width; ++x)
                picture[size_t(y) * cfg.width + x] = std::uint32_t((frame & 0xFF) << 16 | (x & 0xFF) << 8 | (y & 0xFF));
    }

    // Must stay declared before picture, whose initializer reads its width and height.
    Config cfg;
    std::vector<std::uint32_t> picture;
    std::uint64_t frame = 0;
    std::string error;
    std::string loaded_path;
    std::vector<std::uint8_t> last_pressed;
    std::vector<std::string> persistent_loads, persistent_saves, ran_commands;
    std::string persistent_failure;  // the reason a persistent save fails with, empty: it succeeds
    int loads = 0, resets = 0, frames_run = 0, saves = 0, state_loads = 0;
};

}  // namespace fake
