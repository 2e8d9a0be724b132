#pragma once
// Where the OpenGL device keeps the back buffer: in the window's own framebuffer, so that showing a
// frame is a swap, or in an off-screen texture copied into the window at each present.

#include <cstdint>

namespace host {

struct GlBackBufferFacts {
    bool hasWindow = false;
    uint32_t windowWidth = 0, windowHeight = 0; // the window's framebuffer
    uint32_t width = 0, height = 0;             // the back buffer the engine draws at
    // The window's framebuffer has 8 bits of each colour and alpha, 24 of depth and 8 of stencil,
    // as the off-screen back buffer does.
    bool windowFormatMatches = false;
    // A frame may see the one before it (drawn over, or read between frames): a swapped window's
    // framebuffer keeps its pixels only where swapKeepsPixels says so.
    bool framesKept = true;
    // The window's framebuffer was seen to keep the frame swapped out of it (a driver that shows a
    // frame by copying it), swap after swap.
    bool swapKeepsPixels = false;
    // A pixel program reads the pixel's position or its change down the screen, which run the other
    // way in the window's framebuffer.
    bool orientationSensitivePrograms = false;
};

// True when frames may be drawn straight into the window's framebuffer.
bool GlDrawsIntoWindow(const GlBackBufferFacts& facts);

// True when a pixel program's text reads the pixel's window position or a change along the window's
// rows (the y derivatives, a sample offset), which the window's framebuffer turns over.
bool GlProgramSeesOrientation(const char* text);

} // namespace host
