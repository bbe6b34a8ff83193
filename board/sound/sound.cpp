// Sound board time base: the sound side runs lazily and is caught up to the
// main processor's cycle count whenever the frame runner or the main bus
// needs it in step.
#include "board/sound/sound.h"

#include <cstring>
#include <optional>

#include "cpu/cpu.h"
#include "board/cpu_guard.h"
#include "board/sound/duart.h"
#include "board/sound/es5505.h"
#include "board/sound/mb87078.h"
#include "board/sound/es5510.h"
#include "board/state_stream.h"

SoundClock sound_clock;

std::int64_t sound_now() {
    if (sound_clock.sound_cpu_running) return sound_clock.sound_run_start + cpu_cycles_run();
    return sound_clock.sound_time;
}

void sound_catch_up(std::int64_t main_cycles) {
    SoundClock& c = sound_clock;
    const std::int64_t target = main_cycles * SOUND_CYCLES_PER_FRAME / CYCLES_PER_FRAME + c.sound_frame_base;
    // The sound processor's context is switched in at the first slice it
    // runs and out after the last, not once a slice.
    std::optional<SoundContextSwap> swap;
    while (c.sound_time < target) {
        const std::int64_t t = c.sound_time;
        std::int64_t end = t + SOUND_SLICE < target ? t + SOUND_SLICE : target;
        if (c.sound_in_reset) {
            c.sound_time = end;
            es5505_catch_up(end);
            continue;
        }
        // Overdue expiries (only a restored machine has them) come first,
        // so the cut below never lies behind the slice's start.
        duart_catch_up(t);
        // Cut the slice at the timer's expiry so its interrupt is raised
        // between slices at the right sound time.
        if (duart.duart_timer_running && duart.duart_next_event < end) end = duart.duart_next_event;
        c.sound_run_start = t;
        c.sound_cpu_running = 1;
        if (!swap && sound_cpu_ready()) swap.emplace();
        const std::int32_t n = swap ? cpu_run(static_cast<std::int32_t>(end - t)) : 0;
        c.sound_cpu_running = 0;
        if (n > 0) end = t + n;  // the last instruction may overshoot the slice
        c.sound_time = end;
        es5505_catch_up(end);
        if (!c.sound_in_reset) duart_catch_up(c.sound_time);
    }
}

void sound_frame_advance() { sound_clock.sound_frame_base += SOUND_CYCLES_PER_FRAME; }

void sound_reset() {
    std::memset(sound_ram, 0, sizeof sound_ram);
    if (sound_roms.program && sound_roms.program_size >= 8)
        std::memcpy(sound_ram, sound_roms.program, 8);  // reset stack pointer and pc
    es5505_reset();
    mb87078_reset();
    duart_reset();
    es5510_reset();
    sound_clock.sound_frame_base = 0;
    sound_clock.sound_time = 0;
    sound_clock.es5505_next_sample = 0;
    sound_clock.sound_run_start = 0;
    sound_clock.sound_cpu_running = 0;
    sound_cpu_reset();
    sound_cpu_set_irq(0);
    sound_clock.sound_in_reset = 1;
}

void sound_reset_line(int hold) {
    if (hold) {
        sound_clock.sound_in_reset = 1;
        return;
    }
    if (!sound_clock.sound_in_reset) return;
    sound_clock.sound_in_reset = 0;
    duart_reset_line();
    sound_cpu_set_irq(0);
    sound_cpu_reset();  // fetches the stack pointer and pc from sound RAM
}

void sound_clock_state(StateStream& s) {
    SoundClock& c = sound_clock;
    // Grows 258519 cycles a frame from 0: 2^60 is millions of years away
    // and keeps every sum of times below far from overflow.
    constexpr std::int64_t max_sound_time = std::int64_t(1) << 60;
    s.number(c.sound_time, "sound time");
    s.check(c.sound_time >= 0 && c.sound_time <= max_sound_time);
    // Between frames the sound side stands at the frame base plus what the
    // main processor's overshoot and the last slice added; a base ahead of
    // it would make the next frame run the difference, one far behind
    // would silence the sound for as long.
    constexpr std::int64_t max_sound_lead = 5 * SOUND_CYCLES_PER_FRAME;
    s.number(c.sound_frame_base, "frame base");
    s.check(c.sound_frame_base <= c.sound_time && c.sound_frame_base >= c.sound_time - max_sound_lead);
    s.number(c.sound_in_reset, "reset line");
}
