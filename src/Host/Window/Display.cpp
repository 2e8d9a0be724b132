/*
 * Asks SDL for the first display's DPI anew on each call, so the answer follows video going up or
 * down.
 */
#include "Host/Window/Display.h"

#include "Host/Os/SdlLibrary.h"

namespace {
constexpr float kDefaultDpi = 96.0f;

// Horizontal and vertical DPI; both the default when no display answers.
void ReadDpi(float* x, float* y)
{
    *x = kDefaultDpi;
    *y = kDefaultDpi;
    if (!host::SdlSubsystemUp(SDL_INIT_VIDEO))
        return;
    float diagonal = 0, horizontal = 0, vertical = 0;
    // Both values must be usable, or the pair stays at the default: 120 by 0 gives 96 by 96.
    if (host::Sdl().GetDisplayDPI(0, &diagonal, &horizontal, &vertical) != 0 || horizontal <= 0 || vertical <= 0)
        return;
    *x = horizontal;
    *y = vertical;
}
} // namespace

float host::DisplayDpiX()
{
    float x, y;
    ReadDpi(&x, &y);
    return x;
}

float host::DisplayDpiY()
{
    float x, y;
    ReadDpi(&x, &y);
    return y;
}
