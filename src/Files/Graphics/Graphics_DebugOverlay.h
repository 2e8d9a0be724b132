#pragma once
// The frame profile and the debug overlay: timing markers that the frame's work opens and closes
// (at most 1024 a frame), and the overlay the device draws over every finished frame: with the
// frame-rate flag, one bar per marker across the top of the window against quarter lines of 1/60 s,
// and with the menu flag, the menu's backdrop. The menu opens after a sequence of taps on a 10 x 10
// grid over the window, and its toggles are unlocked by a second sequence. Its text (the frame-rate
// line, the menu's version, game and toggle lines) is drawn with the overlay's debug font. Below the
// bars, the memory bar stacks the engine's heap, its texture pages, its surfaces and its pools' free
// bytes against a scale that triples until it holds them.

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
    // The rate of the last frame's drawing alone (its "Total" marker).
    float realFps = 0.0f;
    // The rate at which frames reach the window: one over the time from the end of the scene before
    // to the end of this one, step, drawing and present wait included. The frame-rate line shows it.
    float deliveredFps = 0.0f;
    uint64_t lastSceneEnd = 0;
    // The batches submitted before this frame, so the line shows this frame's.
    uint64_t batchesAtStart = 0;
};
extern FrameProfile g_FrameProfile;

// The overlay's flags in g_DebugFlags.
constexpr uint32_t OVERLAY_MENU_OPEN = 1;
constexpr uint32_t OVERLAY_FPS = 2;
constexpr uint32_t OVERLAY_TOGGLES_UNLOCKED = 8;
constexpr uint32_t OVERLAY_AUDIO = 16;
constexpr uint32_t OVERLAY_AUDIO_SYNC = 32;

// The audio overlays (the AL layer's panel with OVERLAY_AUDIO, the sync group's with
// OVERLAY_AUDIO_SYNC), drawn within the overlay's screen space; the runner installs it.
extern void (*g_AudioOverlayDraw)(uint32_t flags);

// The tap sequences: each entry is a grid column (bits 0-7), row (bits 8-15) and tolerance (bits
// 16-23). A release of the left button steps the sequence when it lies in the entry's cells, and
// starts it again when it does not.
constexpr int32_t OVERLAY_OPEN_TAPS = 7;
constexpr int32_t OVERLAY_TOGGLE_TAPS = 8;
extern const uint32_t g_OverlayOpenTaps[OVERLAY_OPEN_TAPS];
extern const uint32_t g_OverlayToggleTaps[OVERLAY_TOGGLE_TAPS];

void GR_DebugOverlay_Init();
void GR_Profile_BeginFrame();
void GR_Profile_BeginMarker(uint32_t colour, const char* name);
void GR_Profile_EndMarker();
// Drawn by the device at the end of every scene.
void GR_DebugOverlay_Draw();
// Screen-space drawing over the window (back-buffer sized, y down, no culling, depth test, fog or
// lighting, blending on) for full-screen messages and marks; End flushes and puts back what Begin
// changed. They do not nest.
void GR_DebugOverlay_Begin();
void GR_DebugOverlay_End();
// A filled overlay rectangle at depth 0.5.
void GR_Debug_FillRect(float x1, float y1, float x2, float y2, uint32_t colour);

// The memory bar's scale: 24 MiB, tripled until it is at least the largest of the counters.
double GR_DebugOverlay_MemoryScale(const uint64_t* counters, int32_t count);
