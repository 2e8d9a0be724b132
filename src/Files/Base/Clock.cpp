#include "Files/Base/Clock.h"

#include "Host/Os/Clock.h"

namespace {
class EngineClock final : public RunClock {
public:
    int64_t Now() override { return Timing_Time(); }
    void Sleep(int64_t microseconds, bool precise) override { Timing_Sleep(microseconds, precise); }
};

EngineClock g_engineClock;
RunClock* g_clock = &g_engineClock;
} // namespace

RunClock* Run_GetClock()
{
    return g_clock;
}

RunClock* Run_SetClock(RunClock* clock)
{
    RunClock* previous = g_clock;
    g_clock = clock != nullptr ? clock : &g_engineClock;
    return previous;
}
