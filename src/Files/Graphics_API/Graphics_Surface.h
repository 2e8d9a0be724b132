#pragma once
// Surfaces: render targets that scripts draw into and then draw, read back or save, each a
// render-target texture named by a surface id. Drawing goes to a surface while it is pushed on the
// surface stack (at most 17 entries), which keeps the viewport, view and targets of the level
// below; under it lies the back end's render-target stack. The application surface, into which
// the room is drawn, is an ordinary surface whose id is remembered here.

#include <cstdint>
#include <memory>

class TBitmap;

struct SurfaceRecord {
    int32_t id;
    int32_t texture; // texture id, -1 while it has none
    int32_t width, height;
};

constexpr int32_t GR_NO_APPLICATION_SURFACE = static_cast<int32_t>(0xFEEEDEADu);
constexpr int32_t GR_SURFACE_STACK_DEPTH = 17;

// The application surface's id (GR_NO_APPLICATION_SURFACE when none) and its size as last made.
int32_t GR_Surface_GetApplicationSurface();
void GR_Surface_SetApplicationSurface(int32_t id);
void GR_Surface_GetApplicationSurfaceSize(int32_t* width, int32_t* height);
void GR_Surface_SetApplicationSurfaceSize(int32_t width, int32_t height);
// No application surface, its size unknown (-1): the start of each run of the game.
void GR_Surface_ResetApplicationSurface();

// With id < 0 a fresh id; with id >= 0 the existing record of that id is made again. -1 when the
// record is missing or no render target could be made (the record is then dropped).
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id);
// The application surface survives unless force is set.
void GR_Surface_Free(int32_t id, bool force);
// Pops the surface stack while the surface is a target of any level (once when it is the current
// target), then frees its texture.
SurfaceRecord* GR_Surface_ReleaseTexture(int32_t id);
// Every surface (display resets, device loss, device shutdown, game end).
void GR_Surface_FreeAll();
// Refused (script error) while the surface is on the surface stack; keeps the id.
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
bool GR_Surface_IsInUse(int32_t id);
bool GR_Surface_Exists(int32_t id);
SurfaceRecord* GR_Surface_Get(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_Count();

// Drawing a surface's texture; nothing for a missing surface (DrawPart raises a script error).
// Angles are in degrees; colours 0xBBGGRR.
void GR_Surface_Draw(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha);
// At (x, y), unscaled and untinted.
void GR_Surface_DrawSimple(int32_t id, float x, float y);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
void GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool horizontal, bool vertical,
                          float viewX, float viewY, float viewWidth, float viewHeight, uint32_t colour, float alpha);

// A 32-bit bitmap of the rectangle; texels outside the surface are zero. Null without a device or
// surface.
std::unique_ptr<TBitmap> GR_Surface_CopyToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
// The rectangle's RGBA8 texels, rows top to bottom, zero outside the surface; null when the surface
// is missing or the rectangle misses it. The caller frees with delete[].
uint8_t* GR_Surface_ReadPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// The surface stack: slot 0 pushes, slots 1 to 3 are set in place.
bool GR_Surface_SetTarget(int32_t slot, int32_t id);
bool GR_Surface_ResetTarget();
int32_t GR_Surface_GetTarget();
int32_t GR_Surface_GetTargetExt(int32_t slot);
int32_t GR_Surface_StackDepth();
// Empties the surface stack and the back end's stack (device start and loss).
void GR_Surface_ResetStacks();
