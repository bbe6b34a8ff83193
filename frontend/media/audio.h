// The audio queue the game's samples go to, and the device lists.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lv {

// What an SDL audio device event did to the output: `back` is the return of
// the one lost in this run (a chosen one missing since the start is none).
enum class AudioFollow { none, to_default, no_device, back };

class AudioOut {
public:
    int volume = 100;
    bool mute = false;
    int latency = 1;
    std::string device;
    std::uint32_t device_id = 0;
    // The device open now: `device`, or "" for the system default when the
    // chosen one is gone (the choice itself stays).
    std::string opened_device;
    // The choice (`device`) that played in this run and went away, until it is back.
    std::optional<std::string> lost;
    // The device waits, paused, until the queue holds start_level(): at play
    // start and whenever the queue ran dry, so that its first pull is whole.
    bool priming = true;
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
    // A removed open device gives way to the system default at once; a
    // chosen device that appears again is taken back.
    AudioFollow follow(const SDL_AudioDeviceEvent& e);
    // The chosen device is not the one playing.
    bool fallen_back() const { return !device.empty() && opened_device != device; }
    int buffer_frames() const;
    // Bytes: one device pull and two game frames' worth (1/30 s) above it.
    std::uint32_t start_level() const;
    // Bytes: 1/20 s and two device pulls, so that a larger buffer leaves more above one pull.
    std::uint32_t queue_limit() const;
};

std::string audio_driver_name();
std::vector<std::string> audio_device_names();

}  // namespace lv
