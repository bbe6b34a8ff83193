// The glue registers' resets and their piece of the machine snapshot.
#include "board/glue.h"

#include "board/state_stream.h"

Glue glue;

void glue_watchdog_reset() { glue = Glue{}; }

void glue_power_on() { glue_watchdog_reset(); }

void glue_state(StateStream& s) {
    s.number(glue.io_latch_a, "I/O latch A");
    s.number(glue.io_latch_b, "I/O latch B");
    s.number(glue.reg_4c0000, "register 0x4C0000");
}
