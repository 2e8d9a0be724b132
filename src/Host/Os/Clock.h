#pragma once
// The engine clock in microseconds on the monotonic system clock, and the sleeps built on it.

#include <cstdint>

// Sets the clock base; runs once at start-up, before any other clock call.
void Timing_Init();
// Microseconds since Timing_Init.
int64_t Timing_Time();
// The clock reading taken by Timing_Init, in microseconds of the system clock.
int64_t Timing_StartValue();
// Blocks for the given time, at most 3 seconds; nothing for 0 or less. A precise sleep hands the
// processor back for all but the sleep margin, then goes through the margin pumping messages until
// the time is up: in short naps while the end is further than the spin tail, spinning after that.
void Timing_Sleep(int64_t microseconds, bool precise);

// The part of a precise sleep that is spun rather than waited, in milliseconds (default 10).
int32_t Timing_GetSleepMargin();
void Timing_SetSleepMargin(int32_t milliseconds);

namespace host {
// Microseconds a precise sleep of d microseconds waits before it spins, for the given margin.
int64_t PreciseSleepCoarseWait(int64_t d, int32_t marginMilliseconds);
// Microseconds a precise sleep naps between two message pumps inside its margin, with `left`
// microseconds to go: the system's sleep wakes well within the spin tail, so only the tail is spun,
// and no nap outlasts a pump interval (4 ms: the frame reads its input when it starts, so pumping
// more often only wakes the processor more often).
int64_t PreciseSleepNap(int64_t left);
} // namespace host
