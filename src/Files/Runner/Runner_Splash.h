#pragma once
// The splash screen shown before the game loads: "splash.png" beside the game, letterboxed to
// the back buffer. The start stage draws it five times, each in its own frame, and then frees it.

#include <cstddef>
#include <cstdint>

// A rectangle of the back buffer; fractions of its size or pixels, as each use says.
struct SplashRect {
    float left;
    float top;
    float right;
    float bottom;
};

// The part of a W x H back buffer that a w x h image covers at its own aspect ratio, centred, as
// fractions: a wider image gets bars above and below, a narrower one bars left and right.
SplashRect Splash_Letterbox(int32_t backWidth, int32_t backHeight, int32_t imageWidth, int32_t imageHeight);
// Width and height from a PNG's header; false when the bytes are no PNG.
bool Splash_ImageSize(const unsigned char* png, size_t size, int32_t* width, int32_t* height);

// The graphics side, registered by the graphics layer: the back-buffer size; drawing the PNG
// (its texture made once from the bytes) as a quad over the pixel rectangle with an orthographic
// projection of the back buffer; and freeing that texture.
struct SplashRenderer {
    bool (*backBufferSize)(int32_t* width, int32_t* height);
    void (*draw)(const unsigned char* png, size_t size, int32_t backWidth, int32_t backHeight, SplashRect pixels);
    void (*freeTexture)();
};
// The renderer is copied; null removes it (nothing is drawn then).
void Splash_SetRenderer(const SplashRenderer* renderer);

// True when "splash.png" exists beside the game.
bool SplashWanted();
// Index 0 or more draws the splash (the file is read once and kept); from the second drawing on,
// waits 500 ms first so the splash stays about two seconds. A call that draws nothing returns at
// once and is not counted. A negative index frees the kept bytes and the texture.
void DrawSplash(int32_t index);
