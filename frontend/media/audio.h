// The audio queue the game's samples go to, and the device lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lv {

class AudioOut {
public:
    int volume = 100;
    bool mute = false;
    int latency = 1;
    std::string device;
    std::uint32_t device_id = 0;
    int rate = 48000;
    std::vector<std::int16_t> scratch;

    AudioOut() = default;
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;
    ~AudioOut();

    bool open(int sample_rate);
    void close();
    void clear();
    void pause(bool on);
    void push(const std::int16_t* frames, std::size_t count);
    int buffer_frames() const;
    std::uint32_t queue_limit() const;
};

std::string audio_driver_name();
std::vector<std::string> audio_device_names();

}  // namespace lv
