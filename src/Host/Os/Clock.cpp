#include "Host/Os/Clock.h"

#include "Host/Os/MessagePump.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

namespace {
constexpr int64_t kMaxSleep = 3000000;
// The end of a precise sleep that is spun, and the longest nap between two pumps before it.
constexpr int64_t kSpinTail = 500;
constexpr int64_t kPumpInterval = 4000;

std::atomic<int64_t> g_base{0};
std::atomic<int32_t> g_sleepMargin{10};

int64_t MonotonicMicros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// One blocking wait on the monotonic clock; signals do not cut it short.
void Wait(int64_t microseconds)
{
    timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    int64_t ns = due.tv_nsec + (microseconds % 1000000) * 1000;
    due.tv_sec += static_cast<time_t>(microseconds / 1000000 + ns / 1000000000);
    due.tv_nsec = static_cast<long>(ns % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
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

int32_t Timing_GetSleepMargin()
{
    return g_sleepMargin.load(std::memory_order_relaxed);
}

void Timing_SetSleepMargin(int32_t milliseconds)
{
    g_sleepMargin.store(milliseconds, std::memory_order_relaxed);
}

int64_t host::PreciseSleepCoarseWait(int64_t d, int32_t marginMilliseconds)
{
    int64_t ms = (d - static_cast<int64_t>(marginMilliseconds) * 1000) / 1000;
    // A negative margin must not make the wait longer than asked.
    return std::clamp<int64_t>(ms * 1000, 0, d);
}

int64_t host::PreciseSleepNap(int64_t left)
{
    return std::clamp<int64_t>(left - kSpinTail, 0, kPumpInterval);
}

void Timing_Sleep(int64_t microseconds, bool precise)
{
    if (microseconds <= 0)
        return;
    int64_t d = std::min(microseconds, kMaxSleep);
    if (!precise) {
        Wait(d);
        return;
    }
    int64_t t0 = Timing_Time();
    int64_t end = t0 + d;
    int64_t coarse = host::PreciseSleepCoarseWait(d, Timing_GetSleepMargin());
    if (coarse > 0)
        Wait(coarse);
    int64_t now;
    do {
        host::PumpMessages();
        now = Timing_Time();
        const int64_t nap = host::PreciseSleepNap(end - now);
        if (nap > 0 && now >= t0) {
            Wait(nap);
            now = Timing_Time();
        }
    } while (now >= t0 && now < end);
}
