#pragma once
// The game-speed timer: the frame-rate source of games in game-speed mode. Other subsystems read
// GameSpeedTimer::GetFPS to turn per-second rates into per-frame steps.

#include <cstdint>

struct GameSpeedTimer {
    int64_t total = 0;            // microseconds accumulated while not paused
    int64_t lastTick = 0;         // time of the last advance
    uint8_t paused = 0;           // advances do not add to the total
    double framesPerSecond = 0.0; // the target rate; 0 or less is unset
    int64_t lastDelta = 0;        // microseconds between the last two advances

    // The set rate; without one the rate of the last delta; 30 before any.
    static double GetFPS();
    // Stores the rate and restarts the timer.
    static void SetFPS(double fps);
    // Restarts the timer keeping the rate: total 0, last tick now (0 without a rate), no delta,
    // not paused.
    static void Reset();
    // With a rate the timer moves on by exactly one frame period, without one to the clock.
    static void Advance();
};

extern GameSpeedTimer g_GameSpeedTimer;

// The frame timings the frame loop measures: microseconds between the starts of the last two
// frames; frames completed in the last whole second; 1,000,000 over the microseconds of work of
// the last frame.
extern int64_t g_DeltaTime;
extern int32_t g_FPS;
extern double g_FPSReal;

// A frame rate as a whole number of frames per second: truncated, 0 for NaN or less, capped at
// the largest i32.
int32_t GameSpeed_WholeRate(double fps);
