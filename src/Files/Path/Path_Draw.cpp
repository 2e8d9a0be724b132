/*
 * Draws a path as a line strip in the current draw colour, sampling positions at even fractions of
 * its length through GetPosition.
 */
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Path/Path_Class.h"

#include <cmath>

namespace {
// One vertex every four pixels of length.
constexpr float kVerticesPerPixel = 0.25f;
} // namespace

void CPath::Draw(float x, float y, bool absolute) const
{
    float offsetX = x;
    float offsetY = y;
    // A relative draw moves the path so that its start falls on (x, y).
    if (!absolute) {
        offsetX -= XPosition(0.0f);
        offsetY -= YPosition(0.0f);
    }
    // A length of 100 gives 25 vertices. A path too short to round up to one draws nothing.
    int32_t n = static_cast<int32_t>(std::nearbyint(m_length * kVerticesPerPixel));
    if (n <= 0)
        return;
    if (m_closed)
        ++n;
    ColourVertex* v = AllocColourVertices(PR_LINESTRIP, n);
    if (v == nullptr)
        return;
    const float step = 1.0f / static_cast<float>(n);
    float t = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        float px = 0.0f;
        float py = 0.0f;
        float speed = 0.0f;
        GetPosition(t, &px, &py, &speed);
        v[i] = {px + offsetX, py + offsetY, GR_GetDepth(), g_DrawColour};
        t += step;
    }
}
