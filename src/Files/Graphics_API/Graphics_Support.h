#pragma once
// Graphics-layer tables made at start-up: the circle table of round shapes.

#include <cstdint>

// Circle precision P (the steps around a round shape, a multiple of 4 from 4 to 64) and the cosine
// and sine of 2 pi i / P for i from 0 to P.
constexpr int32_t GR_CIRCLE_PRECISION = 24;
constexpr int32_t GR_CIRCLE_MAX_PRECISION = 64;
struct CircleTable {
    int32_t precision;
    double cosine[GR_CIRCLE_MAX_PRECISION + 1];
    double sine[GR_CIRCLE_MAX_PRECISION + 1];
};
extern CircleTable g_CircleTable;
// Start-up: precision 24.
void GR_InitCircleTable();
// 4 below 4, 64 above 64, else rounded down to a multiple of 4; the tables follow.
void GR_SetCirclePrecision(int32_t precision);
int32_t GR_GetCirclePrecision();
