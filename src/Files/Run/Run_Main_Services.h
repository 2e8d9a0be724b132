#pragma once
// What the main loop and the frame tick need from the input, window, audio, graphics and
// room-change code. Start-up installs the entries (Runner_InstallServices); a null entry
// is an absent service and the tick goes on without it.

#include "Files/Graphics/Graphics_DebugOverlay.h"
#include "Files/Graphics_API/Graphics_DisplayTiming.h"

#include <cstdint>

struct RunTickServices {
    // Copies the pointer input block the window fills into the block the frame's input reads.
    void (*copyPointerInput)() = nullptr;
    // Takes the waiting window messages on the main thread; a quit sets the run state to 0.
    void (*processMessages)() = nullptr;
    // The audio system's frame work (`Audio_Tick`): fades, voices, the legacy interface's music.
    void (*audioTick)() = nullptr;
    // Mixes the frame's share of sound when the output renders in step with the game
    // (`Audio_RenderStep`), given the room's steps a second.
    void (*audioRenderStep)(int32_t stepsPerSecond) = nullptr;
    // Window changes: the window follows the pending size, and the display reset applies it.
    void (*applyWindowRect)() = nullptr;
    void (*resetDevice)() = nullptr;
    // The device frame (`GR_BeginFrame`, `GR_EndFrame`); the end presents only when asked to.
    void (*beginFrame)() = nullptr;
    void (*endFrame)(bool present) = nullptr;
    // The frame itself (`Run_Frame`): input, the step, reaping, drawing and the collection point.
    void (*frame)() = nullptr;
    // Draws the shown virtual keys over the frame before it is presented (`VirtualKey_Draw`).
    void (*drawVirtualKeys)() = nullptr;
    // Carries out a pending room change (`Run_HandlePendingRoom`); true ends the loop.
    bool (*handlePendingRoom)() = nullptr;
    // The video player's frame work in the drawing pass (`Video_Update`): events, sound, closing.
    void (*videoUpdate)() = nullptr;
};

extern RunTickServices g_RunTickServices;

// A frame-profile marker open for the life of the scope.
class RunMarker {
public:
    RunMarker(const char* name, uint32_t colour) { GR_Profile_BeginMarker(colour, name); }
    ~RunMarker() { GR_Profile_EndMarker(); }
    RunMarker(const RunMarker&) = delete;
    RunMarker& operator=(const RunMarker&) = delete;
};
