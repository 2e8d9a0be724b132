#pragma once
// What drawing needs of the frame loop, which sits above it: start-up fills the entries
// (Runner_InstallGraphicsHooks). Without them the cursor sprite keeps its first frame, closing the
// window stops nothing, and frame pacing counts 60 frames a second and frees no pooled objects.

#include <cstdint>

struct GraphicsRunnerHooks {
    // Frames run in the current room: the cursor sprite's sub-image.
    int64_t (*frameCount)() = nullptr;
    // Asks the main loop to stop (the window was closed).
    void (*postQuit)() = nullptr;
    // The frame rate that the last frame tick paced by.
    int32_t (*targetFrameRate)() = nullptr;
    // Deletes pooled script objects for at most the budget (microseconds); returns what is left.
    int64_t (*drainFreePools)(int64_t budget) = nullptr;
    // The debugger holds the game paused: the overlay's frame profile stands still meanwhile.
    bool (*debuggerPaused)() = nullptr;

    bool operator==(const GraphicsRunnerHooks&) const = default;
};

extern GraphicsRunnerHooks g_GraphicsRunnerHooks;
