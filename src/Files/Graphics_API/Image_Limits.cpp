/*
 * Builds the run-time limits from the device's texture size and the fixed caps.
 */
#include "Files/Graphics_API/Image_Decoded.h"

#include "Files/Graphics_API/WinMetro/TexturesM.h"

#include <algorithm>

ImageLimits Image_RuntimeLimits()
{
    ImageLimits limits;
    limits.maxSide = std::min(IMAGE_MAX_DIMENSION, GR_D3D_GetMaxTextureSize());
    // With maxSide 16384, 16384 x 1024 just fits this count.
    limits.maxPixels = IMAGE_RUNTIME_MAX_PIXELS;
    return limits;
}
