/*
 * Expresses the point as weights along two edges from the first corner and checks their range.
 */
#include "Platform/PointInTriangle.h"

// Barycentric coordinates (u along AC, v along AB) in 32-bit floats.
bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float e0x = x3 - x1, e0y = y3 - y1;
    const float e1x = x2 - x1, e1y = y2 - y1;
    const float e2x = px - x1, e2y = py - y1;
    const float d00 = e0x * e0x + e0y * e0y;
    const float d01 = e0x * e1x + e0y * e1y;
    const float d02 = e0x * e2x + e0y * e2y;
    const float d11 = e1x * e1x + e1y * e1y;
    const float d12 = e1x * e2x + e1y * e2y;
    const float denominator = d11 * d00 - d01 * d01;
    // Zero when the corners lie on one line; otherwise positive for either winding.
    if (denominator == 0.0f)
        return false;
    const float inverse = 1.0f / denominator;
    // For corners (0,0), (4,0), (0,4) and point (1,1), both weights are 64 / 256 = 0.25: inside.
    const float u = (d11 * d02 - d01 * d12) * inverse;
    const float v = (d00 * d12 - d01 * d02) * inverse;
    return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}
