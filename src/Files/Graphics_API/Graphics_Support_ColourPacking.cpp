/*
 * Packs alpha and colour bytes into 32-bit words with alpha on top.
 */
#include "Files/Graphics_API/Graphics_Support_ColourPacking.h"

#include "Files/Graphics_API/Graphics_ColourRoutines.h"

#include <algorithm>

uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alpha)
{
    // Only the low 8 bits of alpha survive the shift, so 256 would give 0.
    return (colour & 0xFFFFFF) | alpha << 24;
}

uint32_t Colour_SetAlpha(uint32_t colour, uint32_t alpha)
{
    return Colour_WithAlpha(colour, alpha);
}

uint32_t Colour_MakeARGB(uint8_t b0, uint8_t b1, uint8_t b2, uint32_t alpha)
{
    // The first byte lands highest below alpha: 1, 2, 3 with alpha 255 gives 0xFF010203.
    return alpha << 24 | uint32_t{b0} << 16 | uint32_t{b1} << 8 | b2;
}

uint32_t Colour_FromAlpha(float alpha)
{
    // A NaN alpha counts as 0.
    const float clamped = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;
    return static_cast<uint32_t>(clamped * 255.0f);
}

uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t)
{
    return Colour_Merge(a, b, t);
}

uint32_t Colour_Identity(uint32_t value)
{
    return value;
}
