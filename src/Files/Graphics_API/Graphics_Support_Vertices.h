#pragma once
// The two built-in vertex layouts that primitives write, and room for them in the current batch.

#include <cstdint>

// Format 16: position and colour (0xAABBGGRR).
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(ColourVertex) == 16);

// Format 24: texture coordinates, colour and position.
struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(TexturedVertex) == 24);

// Room for count vertices of a primitive type, untextured (format 16) or with the white texture
// (format 24); null without a device.
ColourVertex* AllocColourVertices(int32_t type, int32_t count);
TexturedVertex* AllocTexturedVertices(int32_t type, int32_t count);
