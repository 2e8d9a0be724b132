#pragma once
// The device's matrix slots (view, projection, world and the two products the programs need), the
// 2D drawing depth and the view set-ups (the world transforms and stack: Graphics_MatrixM_World.h).

#include "Platform/Matrix.h"

#include <cstdint>

enum MatrixSlot : int32_t {
    MATRIX_VIEW = 0,
    MATRIX_PROJECTION = 1,
    MATRIX_WORLD = 2,
    MATRIX_WORLD_VIEW = 3,
    MATRIX_WORLD_VIEW_PROJECTION = 4,
};

// Stores a slot (0..2; the products are recomputed) after flushing the batcher; nothing without a device.
void GR_D3D_SetMatrix(int32_t slot, const Matrix& m);
void GR_D3D_SetMatrixAndInvalidate(int32_t slot, const Matrix& m);
void GR_D3D_SetMatrices(const Matrix* world, const Matrix* view, const Matrix* projection);
void GR_D3D_GetMatrix(int32_t slot, Matrix& out);
// All slots to identity (device start).
void GR_D3D_ResetMatrices();

float GR_ClampDepth(float z);
void GR_SetDepth(float z);
float GR_GetDepth();

struct ProjectionInfo {
    int32_t kind; // 1 orthographic, 0 perspective
    float nearPlane, farPlane;
};
extern ProjectionInfo g_ProjectionInfo;
extern bool g_OrthographicView;

void GR_SetOrthoView(float x, float y, float w, float h, float angle);
void GR_SetPerspectiveView(float x, float y, float w, float h, float angle);
// The view looking from a point towards another with an up direction (3 floats each); the second
// also sets a perspective projection of a vertical field of view in degrees.
void GR_SetLookAtView(const float from[3], const float to[3], const float up[3]);
void GR_SetLookAtPerspective(const float from[3], const float to[3], const float up[3], float angle, float aspect,
                             float nearPlane, float farPlane);

// The view area of the last 2D view set-up and its bounds (grown by a texel, or the box around a
// turned view).
struct ViewAreaBounds {
    float left, top, right, bottom;
};
void GR_SetViewArea(float x, float y, float w, float h, float angle);
ViewAreaBounds GR_GetViewAreaBounds();
// Bounds given as they are (the GUI layer's).
void GR_SetViewAreaBounds(const ViewAreaBounds& bounds);

// The world-space view bounds: marked stale by every view or world change; whoever recomputes
// them reads and clears the mark.
void GR_InvalidateWorldViewBounds();
bool GR_TakeWorldViewBoundsStale();
// When stale: the view-area bounds taken through the inverse world matrix (its four corners,
// truncated to integers, then their extent); clears the mark.
void GR_UpdateWorldViewBounds();
ViewAreaBounds GR_GetWorldViewBounds();
