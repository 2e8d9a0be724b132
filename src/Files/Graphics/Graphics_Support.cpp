#include "Files/Graphics/Graphics_Support.h"

#include <cmath>
#include <numbers>

CircleTable g_CircleTable;

namespace {
const uint32_t* s_embeddedImages = nullptr;
uint64_t s_embeddedImageBytes = 0;
} // namespace

void GR_RegisterEmbeddedImages(const uint32_t* table)
{
    s_embeddedImages = table;
    s_embeddedImageBytes = 0;
    if (table == nullptr)
        return;
    for (uint32_t i = 0; i < table[0]; ++i)
        s_embeddedImageBytes += table[1 + 2 * i];
}

const uint32_t* GR_EmbeddedImageTable()
{
    return s_embeddedImages;
}

uint64_t GR_EmbeddedImageBytes()
{
    return s_embeddedImageBytes;
}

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
