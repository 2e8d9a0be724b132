#pragma once
// The scheduler resolution a game asks for: while one is in force, the frame pacing's sleep margin
// is held within it.

#include <cstdint>

// Ends a scheduler period in force, then sets one of ms milliseconds clamped to what the timer
// offers; 0 only ends the period in force.
void SetSchedulerResolution(uint32_t ms);
// The period in force, or 0xFFFFFFFF when none is.
uint32_t GetSchedulerResolution();
