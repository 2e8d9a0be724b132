#pragma once
// The clock the frame loop paces by: the engine clock and its sleep behind a small interface, so
// that a test can put a clock it moves by hand in their place.

#include <cstdint>

class RunClock {
public:
    RunClock() = default;
    RunClock(const RunClock&) = delete;
    RunClock& operator=(const RunClock&) = delete;
    virtual ~RunClock() = default;

    // Microseconds since the clock's base.
    virtual int64_t Now() = 0;
    // Blocks for the time; a precise sleep keeps the sleep margin for a spin that pumps messages.
    virtual void Sleep(int64_t microseconds, bool precise) = 0;
};

// The clock in use: the engine clock (Timing_Time, Timing_Sleep) unless another was installed.
RunClock* Run_GetClock();
// Installs a clock; null puts the engine clock back. Returns the clock that was in use.
RunClock* Run_SetClock(RunClock* clock);

inline int64_t Run_Time()
{
    return Run_GetClock()->Now();
}
