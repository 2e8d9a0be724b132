/*
 * Holds the shared circle table and refills it whenever the precision is set.
 */
#include "Files/Graphics_API/Graphics_Support.h"

#include <cmath>
#include <numbers>

CircleTable g_CircleTable;

void GR_InitCircleTable()
{
    GR_SetCirclePrecision(GR_CIRCLE_PRECISION);
}

void GR_SetCirclePrecision(int32_t precision)
{
    const int32_t p = precision < 4                         ? 4
                      : precision > GR_CIRCLE_MAX_PRECISION ? GR_CIRCLE_MAX_PRECISION
                                                            : precision & ~3;
    g_CircleTable.precision = p;
    // Runs to p inclusive: the last entry repeats the full turn, so a shape can close without
    // wrapping its index. Entries beyond p are stale.
    for (int32_t i = 0; i <= p; ++i) {
        const double angle = 2 * i * std::numbers::pi / p;
        g_CircleTable.cosine[i] = std::cos(angle);
        g_CircleTable.sine[i] = std::sin(angle);
    }
}

int32_t GR_GetCirclePrecision()
{
    return g_CircleTable.precision;
}
