/*
 * Times each present against the screen's vertical blank and works out the refresh rate that
 * timing relies on. GR_Display_PaceForPresent either leaves the frame to sleep timing or calls
 * GR_Display_WaitForVBlank, which sleeps for part of the remaining frame and then waits for the
 * blank. The length of each such wait is counted in a ring, and too many long ones, or no output
 * to wait on, switch to sleep timing. GR_Display_DetectRefreshRate lifts that switch when the
 * window's screen changes. Times are in microseconds.
 */
#include "Files/Graphics_API/WinMetro/Graphics_PacingM.h"

#include "Files/Base/Clock.h"
#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_DisplayTiming.h"
#include "Files/Graphics_API/Graphics_RunnerHooks.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Host/Gpu/GpuDevice.h"
#include "Host/Window/GameWindowProperties.h"

#include <algorithm>

VBlankPacing g_VBlankPacing;

namespace {
// The sleep ends this long before the deadline, leaving the rest to the wait for the vertical
// blank.
constexpr int64_t kWakeBeforeDeadline = 1500;
constexpr int64_t kLongestSleep = 1000000;

bool SleepTimingInForce()
{
    return g_DisplayTiming.sleepTimingMethod || g_DisplayTiming.vsyncTimingReverted;
}

// Sleeps most of what is left of the frame, offering the time to the freeing of pooled objects
// first.
void SleepTowardsDeadline(int64_t frameTime, int64_t elapsed)
{
    // At 60 frames a second with 4000 elapsed and no debt, this is 16666 - 1500 - 4000 = 11166. A
    // positive debt lengthens the sleep and a negative one shortens it; a result below zero means
    // no sleep.
    const float budget = static_cast<float>(frameTime - kWakeBeforeDeadline - elapsed + g_VBlankPacing.timingDebt);
    int64_t sleep = std::clamp(static_cast<int64_t>(budget), int64_t{0}, kLongestSleep);
    // The hook's return value replaces the time to sleep, so zero from it skips the sleep.
    if (sleep > 0 && g_GraphicsRunnerHooks.drainFreePools != nullptr)
        sleep = g_GraphicsRunnerHooks.drainFreePools(sleep);
    if (sleep > 0)
        Run_GetClock()->Sleep(sleep, true);
}

// Gives the pacing back to the frame tick's sleeps, the wait statistics starting afresh when it
// is tried again.
void FallBackToSleepTiming()
{
    g_DisplayTiming.vsyncTimingReverted = true;
    GR_Display_EmptyWaitStatistics();
}

// Waits for the vertical blank of the screen showing the frames and counts the wait; falls back to
// sleep timing when there is none to wait for, or when too many waits ran long.
void WaitForOutput(float refreshPeriod)
{
    host::GpuDevice* device = GR_D3D_PeekDevice();
    host::GpuOutput* output = device != nullptr ? device->ContainingOutput() : nullptr;
    if (output == nullptr) {
        // Said once, until the window moves to another screen.
        if (!g_VBlankPacing.missingOutputSaid)
            DebugConsole.Output(
                "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        g_VBlankPacing.missingOutputSaid = true;
        FallBackToSleepTiming();
        return;
    }
    const int64_t start = Run_Time();
    output->WaitForVBlank();
    if (GR_Display_CountVBlankWait(Run_Time() - start, refreshPeriod)) {
        DebugConsole.Output("Vsync wait times out of bounds - reverting to sleep based timing\n");
        FallBackToSleepTiming();
    }
}
} // namespace

// Records one wait and returns true once the ring holds enough long ones to give up on
// vertical-blank timing. A wait is long above 1.1 refresh periods: at 60 Hz, above about 18333.
bool GR_Display_CountVBlankWait(int64_t wait, float refreshPeriod)
{
    VBlankPacing& pacing = g_VBlankPacing;
    const float longWait = 1.1f * refreshPeriod;
    const int32_t slot = (pacing.writeIndex + 1) % kVBlankWaitRingSize;
    // The next write position reaching the oldest entry means the ring is full. The oldest is
    // dropped, and taken off the long count if it was long, before the new wait is stored. One
    // slot therefore stays free.
    if (slot == pacing.oldestIndex) {
        if (static_cast<float>(pacing.waits[pacing.oldestIndex]) > longWait)
            --pacing.longWaitCount;
        pacing.oldestIndex = (pacing.oldestIndex + 1) % kVBlankWaitRingSize;
    }
    pacing.waits[pacing.writeIndex] = wait;
    if (static_cast<float>(wait) > longWait)
        ++pacing.longWaitCount;
    pacing.writeIndex = slot;
    return pacing.longWaitCount >= kLongVBlankWaitLimit;
}

// The stored waits need no clearing: with both indexes at 0, each slot is written again before it
// is read.
void GR_Display_EmptyWaitStatistics()
{
    g_VBlankPacing.writeIndex = 0;
    g_VBlankPacing.oldestIndex = 0;
    g_VBlankPacing.longWaitCount = 0;
}

bool GR_Display_WaitForVBlank()
{
    VBlankPacing& pacing = g_VBlankPacing;
    const int64_t previousPresentTime = pacing.lastPresentTime;
    const int64_t now = Run_Time();
    // -1 marks that nothing was presented yet. The first frame then counts as having no time
    // elapsed, and no debt is worked out for it below.
    if (pacing.lastPresentTime == -1)
        pacing.lastPresentTime = now;
    const GraphicsRunnerHooks& runner = g_GraphicsRunnerHooks;
    const int32_t rate = std::max(runner.targetFrameRate != nullptr ? runner.targetFrameRate() : 60, 1);
    const auto frameTime = static_cast<int64_t>(1000000.0f / static_cast<float>(rate));
    const float refreshPeriod = 1000000.0f / std::max(g_DisplayTiming.refreshRate, 1.0f);

    bool result;
    if (g_DisplayTiming.windowChangeCountdown == 1) {
        result = false;
    } else if (g_DisplayTiming.swapInterval <= 0) {
        // The frame has already used up its time, allowing for the debt, so it goes on without a
        // wait.
        result = true;
    } else if (const int64_t elapsed = now - pacing.lastPresentTime; elapsed - pacing.timingDebt >= frameTime) {
        result = true;
    } else {
        result = false;
        SleepTowardsDeadline(frameTime, elapsed);
        WaitForOutput(refreshPeriod);
    }

    const int64_t end = Run_Time();
    pacing.lastPresentTime = end;
    if (previousPresentTime != -1) {
        const auto bound = static_cast<int64_t>(refreshPeriod);
        // The debt is how far this frame ended ahead of schedule, negative when late. Ending 17666
        // after the last present with a frame time of 16666 gives -1000, so the next frame aims
        // 1000 earlier. The bound of one refresh period keeps a long stall from being made up over
        // many frames.
        pacing.timingDebt = std::clamp(previousPresentTime + pacing.timingDebt - end + frameTime, -bound, bound);
    }
    return result;
}

// Returns 1 or 0 for the present: from the vsync setting under sleep timing, otherwise from the
// swap interval after the wait. A fallback during that wait takes effect at the next call.
uint32_t GR_Display_PaceForPresent()
{
    g_VBlankPacing.presentWaitTime = 0;
    if (SleepTimingInForce())
        return g_DisplayTiming.vsync ? 1 : 0;
    const int64_t start = Run_Time();
    GR_Display_WaitForVBlank();
    g_VBlankPacing.presentWaitTime = Run_Time() - start;
    return g_DisplayTiming.swapInterval > 0 ? 1 : 0;
}

// Picks the rate to pace by, with a known desktop rate also recorded as the compositor's. A mode
// rate more than 1 percent away replaces it, but the compositor's rate caps the result: desktop 60
// with mode 144 gives 60, and desktop 144 with mode 60 gives 60.
float GR_Display_ChooseRefreshRate(float current, bool known, float desktopRate, float modeRate, float* compositorRate)
{
    float rate = current;
    if (known && desktopRate > 0.0f)
        rate = *compositorRate = desktopRate;
    if (known && modeRate > 0.0f && rate > 0.0f && std::max(modeRate, rate) / std::min(modeRate, rate) > 1.01f)
        rate = modeRate;
    if (*compositorRate <= rate)
        rate = *compositorRate;
    return rate;
}

void GR_Display_DetectRefreshRate()
{
    VBlankPacing& pacing = g_VBlankPacing;
    float desktopRate = 0.0f, modeRate = 0.0f;
    const bool known = host::GameWindowScreenRates(&desktopRate, &modeRate);
    const int32_t screen = host::GameWindowScreenIndex();
    if (screen != pacing.lastScreen) {
        // The first screen found is where the window opened, not a move to another.
        if (pacing.lastScreen != -1)
            pacing.missingOutputSaid = false;
        pacing.lastScreen = screen;
        // Another screen may have a usable vertical blank, so that timing gets a new try with
        // empty statistics.
        g_DisplayTiming.vsyncTimingReverted = false;
        GR_Display_EmptyWaitStatistics();
    }
    g_DisplayTiming.refreshRate =
        GR_Display_ChooseRefreshRate(g_DisplayTiming.refreshRate, known, desktopRate, modeRate, &pacing.compositorRate);
}

// Resets the pacing state only; a fallback recorded in g_DisplayTiming stays in force.
void GR_Display_ResetPacing()
{
    g_VBlankPacing = VBlankPacing{};
}
