#pragma once
// Display changes are not carried out where they are asked for: a request records the pending
// window size or the fullscreen wish and starts the reset countdown, the frame tick lets the
// window follow the pending size while it counts down, and one display reset then applies
// everything together: window style, window size and position, back buffer and fullscreen state.

#include <cstdint>

struct DisplayResetState {
    int32_t pendingWidth = -1; // a client size asked for; -1, -1 = none
    int32_t pendingHeight = -1;
    int32_t rememberedWidth = -1; // the back-buffer size when fullscreen was asked for; -1 = none
    int32_t rememberedHeight = -1;
    int32_t configuredWidth = -1; // the game's window size, later the last windowed size asked for
    int32_t configuredHeight = -1;
    bool resizeInProgress = false; // the window already has the size: the reset does not move it
    bool skipFirstSize = true;     // the window's first size report only clears this
};

extern DisplayResetState g_DisplayReset;

// Back to the start state with the game's window size (device start).
void GR_Display_InitReset(int32_t configuredWidth, int32_t configuredHeight);
// The window reports a new client size: taken (countdown 10) only while no reset is counting
// down, after the first report, while windowed, and for a size that is neither 0 x 0 (a minimised
// window) nor the one the display already has (the window following the display's own change).
void GR_Display_OnWindowResized(int32_t clientWidth, int32_t clientHeight);
// Each frame while the countdown runs: a windowed window takes the pending size.
void GR_Display_ApplyPendingWindowSize();
// The reset at the end of the countdown: the display reset, then the target is cleared and the
// render states are sent again or reset.
void GR_ResetDisplay();
// The display reset itself: fullscreen in or out, the back buffer's and the window's new size, the
// window centred unless it was resized from outside; vertical-blank timing is tried again.
void GR_Display_Reset();
