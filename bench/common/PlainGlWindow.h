#pragma once
// A window for the plain OpenGL programs that the engine's windowed frames are held against, with
// the kind of context the engine asks for: OpenGL 4.5 core, double-buffered, no swap interval.

#include <SDL.h>

struct PlainGlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

// Starts SDL's video and opens a width x height window, centred, with its context current; false,
// with SDL's reason on standard error after program, when either cannot be made.
bool OpenPlainGlWindow(const char* program, int width, int height, PlainGlWindow* out);
// Deletes the context, closes the window and quits SDL.
void ClosePlainGlWindow(PlainGlWindow& window);
