#pragma once
// The run loop: the main loop with its frame tick and frame pacing, and the reset of the world's
// frame state (the current and pending room, the pending instance lists) between games. The tick
// publishes `fps`, `fps_real` and `delta_time` in the frame timings kept with the game speed (Room_GameSpeed.h).

#include "Files/Object/Object_Pending.h"
#include "Files/Room/Room_Current.h"

#include <cstdint>

// Empties the pending lists and forgets the current room and any pending room change.
void Run_Reset();

// Frame timing, in microseconds of the run clock.
struct RunFrameTiming {
    int64_t previousTickTime = 0; // the start of the previous tick; only the tick writes it
    int64_t frameStart = 0;       // where the frame was scheduled to start (where the wait ended when
                                  // unpaced or far behind): the next deadline counts from here
    int64_t secondStart = 0;      // where the current whole second of the frame counter began
    int32_t framesThisSecond = 0;
    int32_t targetFrameRate = 60; // the rate the last tick paced by
    uint64_t completedTicks = 0;  // ticks that reached the frame and finished
};
extern RunFrameTiming g_FrameTiming;

// Before the first tick (`Run_Start`): frame start, second start and the previous frame's time now,
// no frames counted, `fps` 0.
void Run_ResetFrameTiming();
// The frame's first act: `delta_time` becomes the time since the previous call (since the clock's
// base for the first).
void Run_UpdateDeltaTime();

// One iteration of the main loop: the pointer input block is copied, one frame tick runs, then
// the window messages are taken.
void Run_MainLoopIteration();
// The main loop: iterations while the run state is 1, none when headless.
void Run_MainLoop();
// One frame tick: the clocks, the wait for the deadline (spent first on deleting pooled script
// objects), then under the buffer lock the audio tick, the device frame, the frame and the
// pending room change. Returns 60 when the tick ends early, else the frame rate in use. A script
// exception that escapes ends in the unhandled-exception path.
int32_t Run_FrameTick();

// Deletes pooled script objects for at most the budget (microseconds), reading the clock after
// every 8 deletions in a pool; returns what is left of the budget, never below 0.
int64_t GC_DrainFreePools(int64_t budget);

// The step's time-source pass: hands the collected time down the built-in trees (`delta_time` to
// the stateful one), then fires and destroys in the trees of built-ins 0, 2 and 1.
void Run_TimeSourceUpdate();
