// Scoped helpers around the one interpreter both processors share (private
// to board/): a nested run that leaves the outer run's state alone, and the
// sound processor's context swapped in for a call.
#pragma once

#include <csetjmp>
#include <cstring>

#include "board/memories.h"
#include "cpu/cpu.h"

// Keeps the running processor's cycle counters and bus-error recovery point
// across a nested run of the interpreter, such as a sound catch-up from
// inside a main-processor bus access.
class RunGuard {
public:
    RunGuard() : left_(cycles_left), granted_(cycles_granted) { std::memcpy(&jmp_, &bus_error_jmp, sizeof jmp_); }
    ~RunGuard() {
        std::memcpy(&bus_error_jmp, &jmp_, sizeof jmp_);
        cycles_left = left_;
        cycles_granted = granted_;
    }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    i32 left_, granted_;
    std::jmp_buf jmp_;
};

// The sound processor's record in the interpreter for the guard's lifetime;
// the main processor's comes back after it, with the sound one saved, and
// so do the main processor's cycle counters and bus-error recovery point
// (a sound reset or run from inside a main-processor bus access must not
// end the main processor's instruction or slice). A reset asks for the
// sound record to stay instead (After::sound_record): the main processor's
// new record is made from it.
class SoundContextSwap {
public:
    enum class After { main_record, sound_record };

    explicit SoundContextSwap(After after = After::main_record) : main_back_(after == After::main_record) {
        if (main_back_) cpu_save_context(&main_context_image);
        sound_context_active = 1;
        cpu_load_context(&sound_context_image);
    }
    ~SoundContextSwap() {
        cpu_save_context(&sound_context_image);
        sound_context_active = 0;
        if (main_back_) cpu_load_context(&main_context_image);
    }
    SoundContextSwap(const SoundContextSwap&) = delete;
    SoundContextSwap& operator=(const SoundContextSwap&) = delete;

private:
    RunGuard run_;  // first in, last out
    bool main_back_;
};
