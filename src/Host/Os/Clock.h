#pragma once
// The sleeps built on the engine's time, and the engine clock that paces the frame loop with them.

#include "Files/Base/Clock.h"
#include "Platform/MonotonicTime.h"

#include <cstdint>

// Blocks for the given time, at most kLongestWait; nothing for 0 or less. A precise sleep hands the
// processor back for all but the sleep margin, then goes through the margin until the time is up:
// in short naps while the end is further than the spin tail, spinning after that. It pumps messages
// before each nap and as the spin starts (unless it pumped within the last millisecond), never on
// every turn of the spin. The spin tail follows how late the naps of earlier precise sleeps woke.
void Timing_Sleep(int64_t microseconds, bool precise);

// The part of a precise sleep that is spun rather than waited, in milliseconds (default 10).
int32_t Timing_GetSleepMargin();
void Timing_SetSleepMargin(int32_t milliseconds);

namespace host {
// The engine clock: the engine's time, and Timing_Sleep for its sleeps. Start-up installs it with
// Run_SetClock.
RunClock* EngineClock();

// The spun end of a precise sleep follows how late the system's sleeps wake, within these bounds
// (microseconds). The shortest tail covers the late wakes of a quiet machine; one wake later than
// the tail widens it at once to cover that wake, and it narrows again by a microsecond a wake
// (about 0.2 ms a second at 60 frames a second), so a machine that wakes one sleep late is trusted
// to wake the next ones on time only slowly.
constexpr int64_t kShortestSpinTail = 250;
constexpr int64_t kLongestSpinTail = 500;
constexpr int64_t kSpinTailGuard = 50;
constexpr int64_t kWakeLatenessStep = 1;

// Microseconds a precise sleep of d microseconds waits before it spins, for the given margin.
int64_t PreciseSleepCoarseWait(int64_t d, int32_t marginMilliseconds);
// The estimate of how late a sleep wakes after one that woke `late` microseconds after its due time.
int64_t NextWakeLateness(int64_t estimate, int64_t late);
// The spin tail for that estimate: the estimate and a guard, within the bounds above.
int64_t PreciseSleepSpinTail(int64_t wakeLateness);
// Microseconds a precise sleep naps between two message pumps inside its margin, with `left`
// microseconds to go: only the spin tail is spun, and no nap outlasts a pump interval (4 ms: the
// frame reads its input when it starts, so pumping more often only wakes the processor more often).
int64_t PreciseSleepNap(int64_t left, int64_t spinTail);
} // namespace host
