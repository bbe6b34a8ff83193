// Windows side of the host clock: a waitable timer, high-resolution where
// the system has one, aimed at a point on the performance counter.
#include <windows.h>

#include "host/clock.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace zkhost {

void sleep_seconds(double seconds) {
    if (!(seconds > 0)) return;
    LARGE_INTEGER frequency{}, now{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    const long long at = now.QuadPart + static_cast<long long>(seconds * double(frequency.QuadPart));
    thread_local HANDLE timer = [] {
        HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        return t ? t : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }();
    // Each wake-up aims at what is left, so an early or late one does not
    // stretch the whole.
    while (QueryPerformanceCounter(&now), now.QuadPart < at) {
        const long long left_100ns = (at - now.QuadPart) * 10000000LL / frequency.QuadPart;
        if (left_100ns <= 0) break;
        LARGE_INTEGER due{};
        due.QuadPart = -left_100ns;
        if (!timer || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            Sleep(DWORD(left_100ns / 10000));
            break;
        }
        WaitForSingleObject(timer, INFINITE);
    }
}

bool local_time(std::time_t t, std::tm& out) { return localtime_s(&out, &t) == 0; }

}  // namespace zkhost
