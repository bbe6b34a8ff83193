// Collects SDL log lines for one test instead of printing them.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

// Replaces SDL's log output function with one that appends each message to this object, and puts
// the previous function back on destruction.
class SdlLogCapture {
public:
    SdlLogCapture() {
        SDL_LogGetOutputFunction(&old_fn_, &old_data_);
        // SDL holds this raw pointer until the destructor runs, so the object must stay at its
        // address.
        SDL_LogSetOutputFunction(&SdlLogCapture::collect, this);
    }
    ~SdlLogCapture() { SDL_LogSetOutputFunction(old_fn_, old_data_); }
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(const std::string& text) const {
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

private:
    static void collect(void* self, int, SDL_LogPriority, const char* message) {
        static_cast<SdlLogCapture*>(self)->lines_.push_back(message);
    }
    SDL_LogOutputFunction old_fn_ = nullptr;
    void* old_data_ = nullptr;
    std::vector<std::string> lines_;
};
