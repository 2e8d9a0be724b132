/*
 * Keeps the one game-speed timer and the measured frame rates. The timer's methods are static and
 * work on g_GameSpeedTimer: SetFPS stores a rate and restarts the timer, and Advance then moves it
 * by a frame period or, without a rate, up to the clock.
 */
#include "Files/Room/Room_GameSpeed.h"

#include "Files/Base/Clock.h"

#include <cstdint>

GameSpeedTimer g_GameSpeedTimer;
int64_t g_DeltaTime = 0;
int32_t g_FPS = 0;
double g_FPSReal = 0.0;

namespace {
// A rate so low that its frame period passes this is held at it rather than overflowing.
constexpr double kLongestFramePeriod = 1e15;
} // namespace

double GameSpeedTimer::GetFPS()
{
    const GameSpeedTimer& t = g_GameSpeedTimer;
    if (t.framesPerSecond > 0.0)
        return t.framesPerSecond;
    // A last delta of 20000 microseconds reads as 50 frames per second.
    if (t.lastDelta > 0)
        return 1000000.0 / static_cast<double>(t.lastDelta);
    return 30.0;
}

void GameSpeedTimer::SetFPS(double fps)
{
    g_GameSpeedTimer.framesPerSecond = fps;
    Reset();
}

void GameSpeedTimer::Reset()
{
    GameSpeedTimer& t = g_GameSpeedTimer;
    t.total = 0;
    t.lastTick = t.framesPerSecond > 0.0 ? Run_Time() : 0;
    t.lastDelta = 0;
    t.paused = 0;
}

void GameSpeedTimer::Advance()
{
    GameSpeedTimer& t = g_GameSpeedTimer;
    int64_t next;
    if (t.framesPerSecond > 0.0) {
        double period = 1000000.0 / t.framesPerSecond;
        // A rate of 1e-10 would ask for 1e16 microseconds; it is held at 1e15, which fits the
        // integer cast below.
        if (!(period < kLongestFramePeriod))
            period = kLongestFramePeriod;
        // The fraction is dropped: 60 frames per second advance by 16666 microseconds.
        next = t.lastTick + static_cast<int64_t>(period);
    } else {
        next = Run_Time();
    }
    t.lastDelta = next - t.lastTick;
    t.lastTick = next;
    if (t.paused == 0)
        t.total += t.lastDelta;
}

int32_t GameSpeed_WholeRate(double fps)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(fps > 0.0))
        return 0;
    if (fps >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(fps);
}
