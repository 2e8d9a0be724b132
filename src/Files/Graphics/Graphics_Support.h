#pragma once
// Graphics-layer tables made at start-up: the circle table of round shapes, and the camera built-ins.

#include <cstdint>

// Circle precision and the cosine and sine of k x pi / precision for even k from 0 to 2 x
// precision, one entry per even k.
constexpr int32_t GR_CIRCLE_PRECISION = 24;
constexpr int32_t GR_CIRCLE_ENTRIES = GR_CIRCLE_PRECISION + 1;
struct CircleTable {
    int32_t precision;
    double cosine[GR_CIRCLE_ENTRIES];
    double sine[GR_CIRCLE_ENTRIES];
};
extern CircleTable g_CircleTable;
void GR_InitCircleTable();

// Registers the camera_* and view_* built-ins.
void Camera_RegisterFunctions();
