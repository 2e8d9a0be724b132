#pragma once
// The display timing settings: the graphics device owns them, the frame tick reads and writes them.

#include <cstdint>

struct DisplayTiming {
    bool vsync = true;
    float refreshRate = 60.0f;         // hertz
    bool sleepTimingMethod = false;    // display_set_timing_method(0) sets it, (1) clears it
    bool vsyncTimingReverted = false;  // the device found vertical-sync timing unusable
    int32_t swapInterval = 1;          // vertical blanks per present; written by the tick
    int32_t windowChangeCountdown = 0; // a window change sets 10, display_reset 1
};

extern DisplayTiming g_DisplayTiming;
