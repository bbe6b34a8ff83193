// A stand-in interpreter for the sound board's own tests: the sound
// processor idles through every run, and the calls it receives are logged.
#pragma once

#include <cstdint>
#include <vector>

struct StubIrq {
    std::int64_t time;  // sound time of the call
    int level;
};

extern std::vector<StubIrq> stub_irq_log;
extern int stub_reset_count;
// Makes the sound image look set up, so the sound side drives the stub.
void stub_cpu_prepare();
