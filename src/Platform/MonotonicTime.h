#pragma once
// The engine's time in microseconds on the monotonic system clock, and the plain waits on it.

#include <cstdint>

// The longest single wait: a longer one is cut to this (3 seconds).
constexpr int64_t kLongestWait = 3000000;

// Sets the clock base; runs once at start-up, before any other clock call.
void Timing_Init();
// Microseconds since Timing_Init.
int64_t Timing_Time();
// The clock reading taken by Timing_Init, in microseconds of the system clock.
int64_t Timing_StartValue();
// Blocks until Timing_Time reads `due`; signals do not cut the wait short.
void Timing_WaitUntil(int64_t due);
// Blocks for the given time, at most kLongestWait; nothing for 0 or less. It only waits: it pumps no
// messages and spins for no precision.
void Timing_Wait(int64_t microseconds);
