/*
 * Turns a path or a motion grid into coloured geometry in the current view. Draw_Path samples the
 * path at even steps of its position and fills a line strip; Draw_MotionGrid walks the cells
 * column by column and draws each as a rectangle. Neither changes what it draws.
 */
#include "Files/Graphics/Graphics_MotionDraw.h"

#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Path/Path_Class.h"

#include <cmath>

namespace {
// One vertex every four pixels of length.
constexpr float kVerticesPerPixel = 0.25f;
// Motion grid cells, 0xBBGGRR.
constexpr uint32_t kForbiddenCell = 0x0000FF;
constexpr uint32_t kFreeCell = 0x008000;
} // namespace

void Draw_Path(const CPath& path, float x, float y, bool absolute)
{
    float offsetX = x;
    float offsetY = y;
    // Taking off the path's own start puts the first vertex on (x, y): a start of (100, 50) drawn
    // at (10, 20) shifts the path by (-90, -30).
    if (!absolute) {
        offsetX -= path.XPosition(0.0f);
        offsetY -= path.YPosition(0.0f);
    }
    // A length of 100 gives 25 vertices, or 26 when closed; a length of 2 makes 0.5, which the
    // default rounding takes to 0, so nothing is drawn.
    int32_t n = static_cast<int32_t>(std::nearbyint(path.GetLength() * kVerticesPerPixel));
    if (n <= 0)
        return;
    if (path.GetClosed())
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
        path.GetPosition(t, &px, &py, &speed);
        v[i] = {px + offsetX, py + offsetY, GR_GetDepth(), g_DrawColour};
        t += step;
    }
}

void Draw_MotionGrid(int32_t id)
{
    const CGrid* grid = Motion_Grid_Get(id);
    if (grid == nullptr)
        return;
    for (int32_t x = 0; x < grid->m_hCells; ++x) {
        for (int32_t y = 0; y < grid->m_vCells; ++y) {
            const uint32_t colour = grid->Cell(x, y) == MOTION_GRID_FORBIDDEN ? kForbiddenCell : kFreeCell;
            // Widened to 64 bits so that the offset of a far cell cannot overflow before it
            // becomes a float.
            const float x1 = static_cast<float>(int64_t{grid->m_left} + int64_t{x} * grid->m_cellWidth);
            const float y1 = static_cast<float>(int64_t{grid->m_top} + int64_t{y} * grid->m_cellHeight);
            GR_Draw_RectangleColour(x1, y1, x1 + static_cast<float>(grid->m_cellWidth),
                                    y1 + static_cast<float>(grid->m_cellHeight), colour, colour, colour, colour, false);
        }
    }
}
