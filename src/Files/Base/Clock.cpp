#include "Files/Base/Clock.h"

#include "Platform/MonotonicTime.h"

namespace {
// The engine's time with plain waits: the clock until start-up installs the engine clock.
class PlainClock final : public RunClock {
public:
    int64_t Now() override { return Timing_Time(); }
    void Sleep(int64_t microseconds, bool) override { Timing_Wait(microseconds); }
};

PlainClock g_plainClock;
RunClock* g_clock = &g_plainClock;
} // namespace

RunClock* Run_GetClock()
{
    return g_clock;
}

RunClock* Run_SetClock(RunClock* clock)
{
    RunClock* previous = g_clock;
    g_clock = clock != nullptr ? clock : &g_plainClock;
    return previous;
}
