#pragma once
// Graphics-layer tables made at start-up: the embedded images the executable carries, the circle
// table of round shapes, and the camera built-ins.

#include <cstdint>

// The executable's embedded images: a u32 count, then count {u32 size, u32 offset} pairs. The
// table is kept (it must outlive the process's use of it) and the sizes are summed.
void GR_RegisterEmbeddedImages(const uint32_t* table);
const uint32_t* GR_EmbeddedImageTable();
uint64_t GR_EmbeddedImageBytes();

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
