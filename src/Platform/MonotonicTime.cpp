/*
 * Reads the monotonic clock in microseconds and reports it relative to a base stored at start-up.
 * Waits add that base back to get an absolute deadline.
 */
#include "Platform/MonotonicTime.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

namespace {
std::atomic<int64_t> g_base{0};

int64_t MonotonicMicros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
} // namespace

void Timing_Init()
{
    g_base.store(MonotonicMicros());
}

int64_t Timing_Time()
{
    return MonotonicMicros() - g_base.load(std::memory_order_relaxed);
}

int64_t Timing_StartValue()
{
    return g_base.load(std::memory_order_relaxed);
}

void Timing_WaitUntil(int64_t due)
{
    const int64_t absolute = due + g_base.load(std::memory_order_relaxed);
    timespec ts;
    // A due time of 1500000 on a base of 2000000 becomes 3 s and 500000000 ns.
    ts.tv_sec = static_cast<time_t>(absolute / 1000000);
    ts.tv_nsec = static_cast<long>(absolute % 1000000 * 1000);
    // The deadline is absolute, so resuming after a signal does not lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void Timing_Wait(int64_t microseconds)
{
    if (microseconds > 0)
        Timing_WaitUntil(Timing_Time() + std::min(microseconds, kLongestWait));
}
