#pragma once
// The vertex the device tests draw with: a position and a colour packed in four bytes, read by a
// vertex program taking "POSITION" as a vec3 and "COLOR" as a vec4.

#include <cstdint>

struct GlTestVertex {
    float x, y, z;
    uint32_t colour;
};
