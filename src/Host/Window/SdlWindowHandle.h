#pragma once
// The SDL window behind the game window, for the window layer's own files; null without one.

struct SDL_Window;

namespace host {
SDL_Window* CurrentSdlWindow();
// Frees the cursors made for the window (when it closes).
void FreeGameWindowCursors();
} // namespace host
