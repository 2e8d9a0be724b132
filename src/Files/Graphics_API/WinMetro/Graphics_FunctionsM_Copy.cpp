// Copying a rectangle of one texture into the current render target by drawing it.

#include "Files/Graphics_API/Graphics_Support_View.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/Graphics_TextureDraw_Colours.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

// Draws the source rectangle as one quad under a temporary orthographic view of the target, then
// puts back the matrices, projection record, view-area bounds and viewport. It returns before
// touching any state when a page is null or the source has no size, as the source size is a
// divisor below.
void GR_D3D_CopyTextureRect(const TexturePage* target, int32_t x, int32_t y, TexturePage* source, int32_t sx,
                            int32_t sy, int32_t w, int32_t h)
{
    if (target == nullptr || source == nullptr || source->width <= 0 || source->height <= 0)
        return;
    // Geometry batched so far belongs to the caller's matrices, so it goes out before they are
    // replaced.
    GR_D3D_Flush();
    Matrix saved[3];
    for (int32_t slot = 0; slot < 3; slot++)
        GR_D3D_GetMatrix(slot, saved[slot]);
    const ProjectionInfo savedProjection = g_ProjectionInfo;
    const bool savedOrthographic = g_OrthographicView;
    GR_SetOrthoView(0, 0, static_cast<float>(target->width), static_cast<float>(target->height), 0);
    const auto sourceWidth = static_cast<float>(source->width), sourceHeight = static_cast<float>(source->height);
    const auto left = static_cast<float>(x), top = static_cast<float>(y);
    const auto right = static_cast<float>(x + w), bottom = static_cast<float>(y + h);
    uint32_t colours[4];
    GR_TextureGivenCornerColours(0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f, colours);
    // Texture coordinates are fractions of the source size: sx 32 and w 64 in a source 128 wide
    // give 0.25 to 0.75.
    GR_Texture_DrawQuad(source, left, top, right, top, right, bottom, left, bottom,
                        static_cast<float>(sx) / sourceWidth, static_cast<float>(sy) / sourceHeight,
                        static_cast<float>(sx + w) / sourceWidth, static_cast<float>(sy + h) / sourceHeight, colours);
    GR_D3D_Flush();
    GR_D3D_SetMatrices(&saved[MATRIX_WORLD], &saved[MATRIX_VIEW], &saved[MATRIX_PROJECTION]);
    g_ProjectionInfo = savedProjection;
    g_OrthographicView = savedOrthographic;
    // GR_SetOrthoView overwrote the view-area bounds with the target's. Setting the area again
    // rebuilds them and marks the world-space bounds stale, which GR_D3D_SetMatrices does not do.
    const ViewArea area = GR_GetViewArea();
    GR_SetViewArea(area.x, area.y, area.w, area.h, area.angle);
    int32_t viewport[4];
    GR_GetViewport(viewport);
    GR_D3D_SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
