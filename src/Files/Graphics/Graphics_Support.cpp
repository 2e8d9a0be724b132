#include "Files/Graphics/Graphics_Support.h"

#include <cmath>
#include <numbers>

CircleTable g_CircleTable;

void GR_InitCircleTable()
{
    g_CircleTable.precision = GR_CIRCLE_PRECISION;
    for (int32_t i = 0; i < GR_CIRCLE_ENTRIES; ++i) {
        double angle = 2 * i * std::numbers::pi / GR_CIRCLE_PRECISION;
        g_CircleTable.cosine[i] = std::cos(angle);
        g_CircleTable.sine[i] = std::sin(angle);
    }
}

// Cameras are not in the runner yet: nothing is registered.
void Camera_RegisterFunctions() {}
