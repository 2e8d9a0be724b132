#pragma once
// The sleeps built on the engine's time, and the engine clock that paces the frame loop with them.

#include "Files/Base/Clock.h"
#include "Platform/MonotonicTime.h"

#include <cstdint>

// Blocks for the given time, at most kLongestWait; nothing for 0 or less. A precise sleep hands the
// processor back for all but its spin tail in one wait (the part before the sleep margin and the
// margin's own, up to the tail), then pumps messages and spins until the time is up, pumping again
// at most once a millisecond. The spin tail follows how late the waits of earlier precise sleeps
// woke.
void Timing_Sleep(int64_t microseconds, bool precise);

// The sleep margin, in milliseconds (default 10): the end of a precise sleep within which it spins,
// and then only for its spin tail.
int32_t Timing_GetSleepMargin();
void Timing_SetSleepMargin(int32_t milliseconds);

namespace host {
// The engine clock: the engine's time, and Timing_Sleep for its sleeps. Start-up installs it with
// Run_SetClock.
RunClock* EngineClock();

// The spun end of a precise sleep covers how late nine in ten of the system's recent wakes came,
// within these bounds (microseconds). The estimate moves towards that lateness: up by
// kWakeLatenessRise for a wake later than it, down by kWakeLatenessFall for any other, so it
// settles where one wake in ten is later. The wakes beyond the tail are late by less than a plain
// sleep's would be; spinning for the latest of them would cost every frame a spin as long.
constexpr int64_t kShortestSpinTail = 50;
constexpr int64_t kLongestSpinTail = 200;
constexpr int64_t kSpinTailGuard = 25;
constexpr int64_t kWakeLatenessRise = 9;
constexpr int64_t kWakeLatenessFall = 1;

// Microseconds a precise sleep of d microseconds waits before its margin, for the given margin.
int64_t PreciseSleepCoarseWait(int64_t d, int32_t marginMilliseconds);
// The estimate of how late a sleep wakes after one that woke `late` microseconds after its due time.
int64_t NextWakeLateness(int64_t estimate, int64_t late);
// The spin tail for that estimate: the estimate and a guard, within the bounds above.
int64_t PreciseSleepSpinTail(int64_t wakeLateness);
// Microseconds a precise sleep waits inside its margin with `left` microseconds to go: all but the
// spin tail.
int64_t PreciseSleepNap(int64_t left, int64_t spinTail);
} // namespace host
