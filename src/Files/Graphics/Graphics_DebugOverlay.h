#pragma once
// The frame profile and the debug overlay: timing markers that the frame's work opens and closes
// (at most 1024 a frame), and the overlay the device draws over every finished frame: with the
// frame-rate flag, one bar per marker across the top of the window against quarter lines of 1/60 s,
// and with the menu flag, the menu's backdrop.

#include <cstdint>

constexpr int32_t PROFILE_MAX_MARKERS = 1024;
constexpr float PROFILE_BAR_SCALE = 66666.664f; // microseconds across the base width

struct ProfileMarker {
    uint64_t start;
    uint64_t end;
    uint32_t colour;  // 0xAABBGGRR
    const char* name; // not owned
};
static_assert(sizeof(ProfileMarker) == 32);

struct FrameProfile {
    bool initialised = false;
    uint64_t frameStart = 0;
    int32_t count = 0;
    ProfileMarker markers[PROFILE_MAX_MARKERS] = {};
    ProfileMarker* open[PROFILE_MAX_MARKERS] = {};
    int32_t depth = 0;
    // Counted by the device during the frame.
    uint32_t textureBinds = 0;
    uint64_t batchesAtStart = 0;
    // The frame rate of the last frame drawn and the overlay frames counted.
    float realFps = 0.0f;
    int32_t overlayFrames = 0;
};
extern FrameProfile g_FrameProfile;

void GR_DebugOverlay_Init();
void GR_Profile_BeginFrame();
void GR_Profile_BeginMarker(uint32_t colour, const char* name);
void GR_Profile_EndMarker();
// Drawn by the device at the end of every scene.
void GR_DebugOverlay_Draw();
void GR_DebugOverlay_Shutdown();
