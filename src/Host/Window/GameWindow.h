#pragma once
// What the window layer records about the game window for the rest of the engine: its native
// handle and its client size. Until a window is made (and always when running headless) the
// handle is null and the size 0 x 0.

#include <cstdint>

namespace host {
// The window's native handle ("window_handle"); null without a window.
void* GameWindowHandle();
// Called by the window layer when it makes the window; null when it is destroyed.
void SetGameWindowHandle(void* handle);

// The client area's width and height in pixels, as last recorded; 0 x 0 without a window.
int32_t GameWindowClientWidth();
int32_t GameWindowClientHeight();
// Called by the window layer whenever the client area changes; negative sizes count as 0.
void SetGameWindowClientSize(int32_t width, int32_t height);
} // namespace host
