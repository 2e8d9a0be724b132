// Drawing a surface: its texture through texture drawing, angles turned from degrees to radians.

#include "Files/Graphics_API/Graphics_Surface.h"

#include "Files/Code/Code_Error.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"

namespace {
// Pi / 180, so 90 degrees becomes about 1.5708.
constexpr float kRadiansPerDegree = 0.017453292f;
}

// The record is looked up anew on each call, and an id without a surface draws nothing and reports
// no error.
void GR_Surface_Draw(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha)
{
    if (const SurfaceRecord* surface = GR_Surface_Get(id))
        GR_Texture_Draw(surface->texture, 0, 0, x, y, xScale, yScale, angle * kRadiansPerDegree, colour, alpha);
}

void GR_Surface_DrawSimple(int32_t id, float x, float y)
{
    if (const SurfaceRecord* surface = GR_Surface_Get(id))
        GR_Texture_DrawSimple(surface->texture, x, y);
}

// Turns the wanted size into scale factors: a surface 320 wide drawn at a width of 640 gets a
// horizontal scale of 2.
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    const SurfaceRecord* surface = GR_Surface_Get(id);
    // Testing the surface's own size keeps the divisions below from dividing by zero. A requested
    // size of zero or less draws nothing, so a negative width does not mirror the surface.
    if (surface == nullptr || width <= 0 || height <= 0 || surface->width < 1 || surface->height < 1)
        return;
    GR_Texture_Draw(surface->texture, 0, 0, x, y, width / static_cast<float>(surface->width),
                    height / static_cast<float>(surface->height), 0, colour, alpha);
}

// The one draw here that reports a missing surface instead of skipping it silently. It takes no
// angle and passes 0 for it.
void GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha)
{
    const SurfaceRecord* surface = GR_Surface_Get(id);
    if (surface == nullptr) {
        KKError("Trying to use non-existing surface.");
        return;
    }
    GR_Texture_DrawPart(surface->texture, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha)
{
    // Only the angle changes on the way through; the four colours keep their order and the part's
    // rectangle is passed as given.
    if (const SurfaceRecord* surface = GR_Surface_Get(id))
        GR_Texture_DrawGeneral(surface->texture, left, top, width, height, x, y, xScale, yScale,
                               angle * kRadiansPerDegree, c1, c2, c3, c4, alpha);
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool horizontal, bool vertical,
                          float viewX, float viewY, float viewWidth, float viewHeight, uint32_t colour, float alpha)
{
    // The view rectangle is handed on untouched, so any limit on the tiling is left to the texture
    // drawing.
    if (const SurfaceRecord* surface = GR_Surface_Get(id))
        GR_Texture_DrawTiled(surface->texture, 0, 0, x, y, xScale, yScale, horizontal, vertical, viewX, viewY,
                             viewWidth, viewHeight, colour, alpha);
}
