#pragma once
// Frame pacing before each present: sleep until shortly before the frame's deadline, then wait
// for the vertical blank of the screen showing the frame, carrying a timing debt so that early
// and late frames even out. The waits are timed; a screen that offers no wait, or whose waits run
// long too often, hands the pacing back to the frame tick's own sleep timing.

#include <array>
#include <cstdint>

// Durations of the last vertical-blank waits kept, and how many of them may be long before
// vertical-blank timing is given up.
constexpr int32_t kVBlankWaitRingSize = 60;
constexpr int32_t kLongVBlankWaitLimit = 10;

struct VBlankPacing {
    int64_t lastPresentTime = -1;                     // end of the last pacing step; -1 before the first
    int64_t timingDebt = 0;                           // how far presentation ran early (+) or late (-)
    int64_t presentWaitTime = 0;                      // time spent pacing by the last present
    float compositorRate = 60.0f;                     // the desktop's refresh rate, hertz
    int32_t lastScreen = -1;                          // the screen showing the window at the last detection
    std::array<int64_t, kVBlankWaitRingSize> waits{}; // durations of the last waits
    int32_t writeIndex = 0;                           // the next slot of waits to write
    int32_t oldestIndex = 0;                          // the oldest slot still counted
    int32_t longWaitCount = 0;                        // counted waits longer than 1.1 refresh periods
    // A screen without a wait is said once: a display reset tries the screen again, but only
    // another screen's answer is news.
    bool missingOutputSaid = false;
};

extern VBlankPacing g_VBlankPacing;

// The pacing step. True when it did not wait (no vertical sync, or the frame is late); false when
// it slept, found no output to wait on, or the frame comes before a display reset.
bool GR_Display_WaitForVBlank();
// Paces a frame about to be presented and gives its present interval (0 or 1); the time spent
// goes to presentWaitTime.
uint32_t GR_Display_PaceForPresent();
// Counts one timed vertical-blank wait into the ring; true when the long waits now reach the limit.
bool GR_Display_CountVBlankWait(int64_t wait, float refreshPeriod);
// Forgets the counted waits (their values stay in the ring until overwritten).
void GR_Display_EmptyWaitStatistics();
// After each present: the refresh rate of the screen showing the window. The desktop's rate is
// taken first; the rate of the screen's current mode wins when the two differ by more than 1%,
// unless the desktop is slower still. A window found on another screen tries vertical-blank timing
// again.
void GR_Display_DetectRefreshRate();
// The choice itself: the rate after a detection from the current one, with the screen's rates
// when they are known; compositorRate is kept across detections.
float GR_Display_ChooseRefreshRate(float current, bool known, float desktopRate, float modeRate, float* compositorRate);
// Back to the start state (device start).
void GR_Display_ResetPacing();
