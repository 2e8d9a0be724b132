#pragma once
// Colour routines shared across drawing: 24-bit colours (0xBBGGRR) to and from hue, saturation and
// value triples on a 0..255 scale, channel-wise blending, the three-byte record of the particle
// code (bytes blue, green, red) and an alpha packed into a vertex colour.

#include <cstdint>

struct HSVColour {
    float h, s, v;
};

// Bytes in the order blue, green, red, so that reading them big-endian gives the 24-bit colour.
struct RGBBytes {
    uint8_t bytes[3];
};
static_assert(sizeof(RGBBytes) == 3);

HSVColour* RGBToHSV(HSVColour* out, uint32_t colour);
HSVColour* RGBBytesToHSV(HSVColour* out, const RGBBytes* record);
// Each component clamped to 0..255.
HSVColour* HSV_Set(HSVColour* out, float h, float s, float v);
uint32_t HSVToRGB(const HSVColour* hsv);
RGBBytes* HSVToRGBBytes(RGBBytes* out, const HSVColour* hsv);
// Per channel c1 x (1 - t) + c2 x t, rounded half to even, low 8 bits kept; t is not clamped.
uint32_t Colour_Merge(uint32_t c1, uint32_t c2, float t);
RGBBytes* RGBBytes_Merge(RGBBytes* out, const RGBBytes* r1, const RGBBytes* r2, float t);
RGBBytes* RGBBytes_Set(RGBBytes* out, uint8_t red, uint8_t green, uint8_t blue);
uint32_t RGBBytes_ToInt(const RGBBytes* record);
RGBBytes* RGBBytes_Reverse(RGBBytes* out, const RGBBytes* record);
// The colour's low 24 bits with trunc(alpha x 255), saturated to 0..255, in the top byte.
uint32_t Colour_PackAlpha(uint32_t colour, float alpha);
