#include "Host/Os/Clock.h"

#include "Host/Os/MessagePump.h"

#include <algorithm>
#include <atomic>
#include <sys/prctl.h>

namespace {
// The spun tail pumps when it starts, and again after each millisecond of it.
constexpr int64_t kSpinPumpInterval = 1000;

std::atomic<int32_t> g_sleepMargin{10};
// How late the system's sleeps wake: what nine wakes in ten stay within.
std::atomic<int64_t> g_wakeLateness{host::kLongestSpinTail};

// The system may let a sleep run on by its timer slack (50 us by default) to batch wake-ups; a
// precise sleep spins whatever its naps overrun, so its thread asks for none.
void AskForExactWakes()
{
    thread_local const bool asked = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)asked;
}

// A wait inside a precise sleep, which notes how late it woke; returns the clock after it.
int64_t TimedWait(int64_t now, int64_t microseconds)
{
    const int64_t due = now + microseconds;
    Timing_WaitUntil(due);
    const int64_t woke = Timing_Time();
    g_wakeLateness.store(host::NextWakeLateness(g_wakeLateness.load(std::memory_order_relaxed), woke - due),
                         std::memory_order_relaxed);
    return woke;
}

// One turn of a spin: tells the processor a spin is running, which eases the other thread of its
// core and the power it draws.
void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Reads the engine's time and sleeps with Timing_Sleep.
class SleepingClock final : public RunClock {
public:
    int64_t Now() override { return Timing_Time(); }
    void Sleep(int64_t microseconds, bool precise) override { Timing_Sleep(microseconds, precise); }
};
} // namespace

RunClock* host::EngineClock()
{
    static SleepingClock clock;
    return &clock;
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

int64_t host::NextWakeLateness(int64_t estimate, int64_t late)
{
    const int64_t next = late > estimate ? estimate + kWakeLatenessRise : estimate - kWakeLatenessFall;
    return std::clamp<int64_t>(next, 0, kLongestSpinTail);
}

int64_t host::PreciseSleepSpinTail(int64_t wakeLateness)
{
    return std::clamp<int64_t>(wakeLateness + kSpinTailGuard, kShortestSpinTail, kLongestSpinTail);
}

int64_t host::PreciseSleepNap(int64_t left, int64_t spinTail)
{
    return std::max<int64_t>(left - spinTail, 0);
}

void Timing_Sleep(int64_t microseconds, bool precise)
{
    if (microseconds <= 0)
        return;
    if (!precise) {
        Timing_Wait(microseconds);
        return;
    }
    const int64_t d = std::min(microseconds, kLongestWait);
    AskForExactWakes();
    const int64_t t0 = Timing_Time();
    const int64_t end = t0 + d;
    const int64_t spinTail = host::PreciseSleepSpinTail(g_wakeLateness.load(std::memory_order_relaxed));
    // One wait through the part before the margin and the margin's own up to the spin tail: each
    // wake-up costs a switch into the process and back, and the frame reads its input when it starts.
    const int64_t coarse = host::PreciseSleepCoarseWait(d, Timing_GetSleepMargin());
    const int64_t wait = coarse + host::PreciseSleepNap(d - coarse, spinTail);
    int64_t now = wait > 0 ? TimedWait(t0, wait) : t0;
    // Messages are pumped as the spun tail starts, and not on every turn of the spin: pumping each
    // turn would poll the window system thousands of times a frame while the game has nothing to do.
    int64_t lastPump = now - kSpinPumpInterval;
    for (;;) {
        if (now - lastPump >= kSpinPumpInterval) {
            host::PumpMessages();
            lastPump = now;
            now = Timing_Time();
        }
        if (now < t0 || now >= end)
            break;
        SpinPause();
        now = Timing_Time();
    }
}
