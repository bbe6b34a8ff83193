// lv::AudioOut: a callback-less SDL device fed from the main thread, with a queue cap.
#include <SDL.h>

#include <algorithm>

#include "frontend/media/audio.h"

namespace lv {

// Plays 16-bit stereo samples by queueing them on an SDL device, with no callback. The device is
// opened paused; push fills the queue, starts playback at start_level() and drops chunks while
// more than queue_limit() is waiting. follow reacts to devices coming and going by closing and
// reopening, and the choice in device outlives a fallback to the system default.
AudioOut::~AudioOut() { close(); }

int AudioOut::buffer_frames() const {
    switch (latency) {
    case 0: return 512;
    case 2: return 2048;
    default: return 1024;
    }
}

// A stereo 16-bit frame takes 4 bytes: at 48000 Hz and 1024 buffer frames this is (1600 + 1024) *
// 4 = 10496 bytes.
std::uint32_t AudioOut::start_level() const { return std::uint32_t(rate / 30 + buffer_frames()) * 4; }

std::uint32_t AudioOut::queue_limit() const { return std::uint32_t(rate / 20 + 2 * buffer_frames()) * 4; }

bool AudioOut::open(int sample_rate) {
    rate = sample_rate;
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = Uint16(buffer_frames());
    SDL_AudioSpec have{};
    // Allowed changes are 0, so SDL converts to the hardware's format itself and push can keep
    // queueing this one.
    device_id = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &have, 0);
    opened_device = device;
    if (device_id == 0 && !device.empty()) {
        device_id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        opened_device.clear();
    }
    if (device_id == 0) return false;
    priming = true;  // opened paused: it plays once the queue holds the start level
    return true;
}

void AudioOut::close() {
    if (device_id) SDL_CloseAudioDevice(device_id);
    device_id = 0;
    opened_device.clear();
}

AudioFollow AudioOut::follow(const SDL_AudioDeviceEvent& e) {
    if (e.iscapture) return AudioFollow::none;
    if (e.type == SDL_AUDIODEVICEREMOVED) {
        if (!device_id || e.which != device_id) return AudioFollow::none;
        // Must come before close(), which empties opened_device. A fallback that goes away is not
        // recorded as the lost choice.
        if (opened_device == device) lost = device;
        const std::string chosen = device;
        close();
        device.clear();  // the default only, for this open
        open(rate);
        device = chosen;
        return device_id ? AudioFollow::to_default : AudioFollow::no_device;
    }
    if (e.type != SDL_AUDIODEVICEADDED) return AudioFollow::none;
    if (device_id && !fallen_back()) return AudioFollow::none;
    const std::vector<std::string> names = audio_device_names();
    // While the fallback plays, an unrelated new device must not interrupt it; with nothing open,
    // any added device is worth a try.
    if (device_id && std::find(names.begin(), names.end(), device) == names.end()) return AudioFollow::none;
    close();
    open(rate);
    if (!device_id || fallen_back()) return AudioFollow::none;
    // A chosen one missing since the start never left: no news.
    const bool again = lost == device;
    lost.reset();
    return again ? AudioFollow::back : AudioFollow::none;
}

void AudioOut::clear() {
    if (!device_id) return;
    SDL_PauseAudioDevice(device_id, 1);
    SDL_ClearQueuedAudio(device_id);
    priming = true;
}

void AudioOut::pause(bool on) {
    if (device_id) SDL_PauseAudioDevice(device_id, on ? 1 : 0);
}

void AudioOut::push(const std::int16_t* frames, std::size_t count) {
    if (!device_id || count == 0 || !frames) return;
    const std::uint32_t queued = SDL_GetQueuedAudioSize(device_id);
    // Checked before queueing, so the queue can pass the limit by up to one chunk.
    if (queued > queue_limit()) return;  // drop the chunk whole
    if (queued == 0 && !priming) {
        // Ran dry (after fast-forward, or a stall): refill before it plays on.
        SDL_PauseAudioDevice(device_id, 1);
        priming = true;
    }
    scratch.resize(count * 2);
    const int vol = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    if (mute) {
        std::fill(scratch.begin(), scratch.end(), 0);
    } else if (vol == 100) {
        std::copy(frames, frames + count * 2, scratch.begin());
    } else {
        // The product is computed as int, so it cannot overflow 16 bits: volume 50 turns -32768
        // into -1638400 / 100 = -16384.
        for (std::size_t i = 0; i < count * 2; ++i) scratch[i] = std::int16_t(vol * frames[i] / 100);
    }
    SDL_QueueAudio(device_id, scratch.data(), Uint32(count * 4));
    // Measured after queueing, so the chunk that reaches the start level also starts playback.
    if (priming && SDL_GetQueuedAudioSize(device_id) >= start_level()) {
        SDL_PauseAudioDevice(device_id, 0);
        priming = false;
    }
}

std::string audio_driver_name() {
    const char* n = SDL_GetCurrentAudioDriver();
    return n ? n : "none";
}

std::vector<std::string> audio_device_names() {
    std::vector<std::string> names;
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i)
        if (const char* s = SDL_GetAudioDeviceName(i, 0); s && *s) names.emplace_back(s);
    return names;
}

}  // namespace lv
