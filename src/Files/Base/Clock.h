#pragma once
// The clock the frame loop paces by, behind a small interface: start-up installs the engine clock,
// whose precise sleep keeps the window's messages flowing, and a test can put a clock it moves by hand
// in its place.

#include <cstdint>

class RunClock {
public:
    RunClock() = default;
    RunClock(const RunClock&) = delete;
    RunClock& operator=(const RunClock&) = delete;
    virtual ~RunClock() = default;

    // Microseconds since the clock's base.
    virtual int64_t Now() = 0;
    // Blocks for the time; the engine clock's precise sleep keeps the sleep margin for a spin that
    // pumps messages.
    virtual void Sleep(int64_t microseconds, bool precise) = 0;
};

// The clock in use. Until a clock is installed, a plain one: the engine's time (Timing_Time), and
// sleeps that only wait, precise or not.
RunClock* Run_GetClock();
// Installs a clock; null puts the plain clock back. Returns the clock that was in use.
RunClock* Run_SetClock(RunClock* clock);

inline int64_t Run_Time()
{
    return Run_GetClock()->Now();
}
