// The host clock: a wait to a point on the monotonic clock, finer than the
// whole milliseconds SDL_Delay sleeps in.
#pragma once

namespace zkhost {

// Sleeps `seconds` (nothing when not positive). The wake-up is aimed at an
// absolute time, so an interruption or a late start does not stretch it.
void sleep_seconds(double seconds);

}  // namespace zkhost

#include <ctime>

namespace zkhost {

// The local time of `t`; false when the system cannot tell it.
bool local_time(std::time_t t, std::tm& out);

}  // namespace zkhost
