// One video frame of the whole board: the main processor in slices, the
// two video interrupts at their cycle positions, the sound side kept in
// step, the picture rendered and the watchdog counted.
#include "board/board.h"
#include "board/eeprom.h"
#include "board/glue.h"
#include "board/runtime.h"
#include "board/sound/sound.h"
#include "board/video/video.h"

// Runs the board one video frame at a time. board_run_frame raises interrupt 2, lets the main
// processor run in slices, then brings the sound to the frame's end and renders the picture. At
// each slice end sched_slice_end compares main_cycles with the next sound sync, IRQ3_CYCLE and
// CYCLES_PER_FRAME, acts on those reached and sets main_cycle_budget for the next slice.
std::int64_t main_cycles;
std::int64_t main_cycle_budget;
int frame_done;
int irq3_raised;
std::int64_t next_sound_sync;
std::int64_t frame_count;
std::int32_t watchdog_frames;

namespace {

std::uint32_t picture[BOARD_SCREEN_WIDTH * BOARD_SCREEN_HEIGHT];
void (*slice_end_observer)();

}  // namespace

std::uint32_t* board_picture() { return picture; }
const std::uint32_t* board_framebuffer() { return picture; }

void board_observe_slice_ends(void (*observer)()) { slice_end_observer = observer; }

std::uint64_t* main_store_sum;
void board_sum_stores(std::uint64_t* sum) { main_store_sum = sum; }

void sched_slice_end() {
    if (slice_end_observer) slice_end_observer();
    if (main_cycles >= next_sound_sync) {
        sound_sync_to(main_cycles);
        // Skips all the sync points a long slice ran past and stays on the step grid: with a step
        // of 100, a sync due at 300 and 520 cycles run, it adds 200 + 100 and gives 600.
        if (main_cycles >= next_sound_sync)
            next_sound_sync += (main_cycles - next_sound_sync) / SOUND_SYNC_STEP * SOUND_SYNC_STEP + SOUND_SYNC_STEP;
    }
    if (!irq3_raised && main_cycles >= IRQ3_CYCLE) {
        irq3_raised = 1;
        main_irq_raise(3);
    }
    if (irq3_raised && main_cycles >= CYCLES_PER_FRAME) frame_done = 1;
    std::int64_t limit = irq3_raised ? CYCLES_PER_FRAME : IRQ3_CYCLE;
    main_cycle_budget = next_sound_sync < limit ? next_sound_sync : limit;
    if (!frame_done) main_irq_take();
}

void sched_end_slice_now() { main_cycle_budget = 0; }

void watchdog_reset() {
    watchdog_frames = 0;
    glue_watchdog_reset();
    main_cycles = 0;
    eeprom_reset_lines();
    cpu_reset_all();
    sound_reset();
}

void board_run_frame(int interp_only) {
    core_init_once();
    frame_done = 0;
    irq3_raised = 0;
    next_sound_sync = main_cycles / SOUND_SYNC_STEP * SOUND_SYNC_STEP + SOUND_SYNC_STEP;
    main_irq_raise(2);
    main_cycle_budget = next_sound_sync < IRQ3_CYCLE ? next_sound_sync : IRQ3_CYCLE;
    sched_slice_end();
    if (!frame_done) {
        if (interp_only)
            run_interpreted();
        else
            dispatch_run();
    }
    sound_sync_to(CYCLES_PER_FRAME);
    sound_frame_advance();
    // Cycles run past the frame's end stay in main_cycles and count towards the next frame.
    main_cycles -= CYCLES_PER_FRAME;
    video_render(picture);
    // Both counters may come from a restored machine: count without overflow.
    frame_count = std::int64_t(std::uint64_t(frame_count) + 1);
    // Must follow the subtraction above, since the reset sets main_cycles to 0. The test comes
    // before the count: with a limit of 3, the fourth frame end resets.
    if (watchdog_frames >= WATCHDOG_FRAMES)
        watchdog_reset();
    else
        watchdog_frames += 1;
    trace_frame_end();
}

void board_reset() {
    board_clear_memories();
    glue_power_on();
    watchdog_frames = 0;
    main_cycles = 0;
    frame_count = 0;
    eeprom_reset_lines();
    video_reset();
    cpu_reset_all();
    sound_reset();
}
