// POSIX side of the host clock: the wait over clock_nanosleep on the monotonic clock.
#include "host/clock.h"

#include <errno.h>
#include <time.h>

namespace zkhost {

void sleep_seconds(double seconds) {
    if (!(seconds > 0)) return;
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    const long long ns = static_cast<long long>(seconds * 1e9);
    at.tv_sec += static_cast<time_t>(ns / 1000000000);
    at.tv_nsec += static_cast<long>(ns % 1000000000);
    if (at.tv_nsec >= 1000000000) {
        at.tv_nsec -= 1000000000;
        ++at.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
}

bool local_time(std::time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }

}  // namespace zkhost
