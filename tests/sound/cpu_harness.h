#pragma once

#include <cstdint>
#include <vector>

struct HarnessAck {
    std::int64_t time;  // sound time of the acknowledge
    int level;
};

extern std::vector<HarnessAck> harness_acks;
// Sets up the interpreter with a 68000 sound context.
void harness_init();
