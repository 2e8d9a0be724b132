/*
 * Keeps the matrices that drawing uses, builds the 2D and 3D views, and tracks which area those
 * views show. A view set-up builds its matrices and hands them to GR_D3D_SetMatrixAndInvalidate,
 * which flushes the batcher, stores the slot and marks the dependent products stale. The products
 * are multiplied only when GR_D3D_GetMatrix is asked for one. The view-area bounds run beside the
 * matrices, and GR_UpdateWorldViewBounds derives the world-space bounds from them once a change
 * has marked those stale.
 */
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/StateManagerM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

ProjectionInfo g_ProjectionInfo = {1, 1.0f, 32000.0f};
bool g_OrthographicView = true;

namespace {

constexpr float DEPTH_LIMIT = 16000.0f;
// Multiplies the projection height of the view set-ups; this platform keeps room y growing down.
constexpr float VERTICAL_SIGN = 1.0f;

// Indexed by MatrixSlot: three factors, then the two products derived from them.
Matrix g_Matrices[5];
// The two products follow their factors when next read rather than at every change: a frame sets
// the view and the projection several times over, and an empty one draws nothing with them.
bool g_WorldViewStale = false;
bool g_ProductStale = false;
float g_Depth = 0.0f;
// Starts out true so that the first GR_UpdateWorldViewBounds computes the bounds.
bool g_WorldViewBoundsStale = true;
ViewAreaBounds g_ViewAreaBounds{};
ViewAreaBounds g_WorldViewBounds{};

Matrix Identity()
{
    Matrix m;
    Matrix::SetIdentity(m);
    return m;
}

// The order matters: the world-view product is a factor of the full one, so renewing it marks the
// full product stale before that is tested.
void UpdateProducts()
{
    if (g_WorldViewStale) {
        Matrix::Multiply(g_Matrices[MATRIX_WORLD_VIEW], g_Matrices[MATRIX_WORLD], g_Matrices[MATRIX_VIEW]);
        g_WorldViewStale = false;
        g_ProductStale = true;
    }
    if (g_ProductStale) {
        Matrix::Multiply(g_Matrices[MATRIX_WORLD_VIEW_PROJECTION], g_Matrices[MATRIX_WORLD_VIEW],
                         g_Matrices[MATRIX_PROJECTION]);
        g_ProductStale = false;
    }
}

// Pass true when the world or view changed. A projection change alone leaves the world-view
// product valid and makes only the full product stale.
void Recompute(bool worldView)
{
    g_WorldViewStale = g_WorldViewStale || worldView;
    g_ProductStale = true;
    g_StateObjectCache.dirty |= STATE_DIRTY_MATRICES;
    Shader_WriteMatrices();
}

// Looks along z at the centre of the area and turns the view through the up vector: angle 0 gives
// up (0, 1, 0), angle 90 gives (-1, 0, 0).
void CentredView(float x, float y, float w, float h, float angle, float eyeZ)
{
    float cx = x + w / 2, cy = y + h / 2;
    float a = -angle * std::numbers::pi_v<float> / 180.0f;
    const float eye[3] = {cx, cy, eyeZ}, target[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
    Matrix view;
    Matrix::LookAt(view, eye, target, up);
    GR_D3D_SetMatrixAndInvalidate(MATRIX_VIEW, view);
}

} // namespace

void GR_D3D_SetMatrix(int32_t slot, const Matrix& m)
{
    if (GR_D3D_GetDevice() == nullptr || slot < 0 || slot > MATRIX_WORLD_VIEW_PROJECTION)
        return;
    // Vertices already batched were meant for the old matrix, so they are drawn before it changes.
    GR_D3D_Flush();
    g_Matrices[slot] = m;
    Recompute(true);
}

void GR_D3D_SetMatrixAndInvalidate(int32_t slot, const Matrix& m)
{
    GR_D3D_SetMatrix(slot, m);
    GR_InvalidateWorldViewBounds();
}

// Changes up to three slots with one flush; a null pointer leaves its slot alone. The world-space
// bounds are not marked stale, so a caller that needs them renewed must do that itself.
void GR_D3D_SetMatrices(const Matrix* world, const Matrix* view, const Matrix* projection)
{
    if (GR_D3D_GetDevice() == nullptr)
        return;
    GR_D3D_Flush();
    if (world != nullptr)
        g_Matrices[MATRIX_WORLD] = *world;
    if (view != nullptr)
        g_Matrices[MATRIX_VIEW] = *view;
    if (projection != nullptr)
        g_Matrices[MATRIX_PROJECTION] = *projection;
    Recompute(world != nullptr || view != nullptr);
}

// Reading a product slot first brings both products up to date. A slot outside 0 to 4 gives the
// identity.
void GR_D3D_GetMatrix(int32_t slot, Matrix& out)
{
    if (slot >= MATRIX_WORLD_VIEW)
        UpdateProducts();
    out = slot >= 0 && slot <= MATRIX_WORLD_VIEW_PROJECTION ? g_Matrices[slot] : Identity();
}

void GR_D3D_ResetMatrices()
{
    for (Matrix& m : g_Matrices)
        m = Identity();
    // With every factor the identity, the identity products just stored are already right.
    g_WorldViewStale = g_ProductStale = false;
    g_StateObjectCache.dirty |= STATE_DIRTY_MATRICES;
}

float GR_ClampDepth(float z)
{
    return z < -DEPTH_LIMIT ? -DEPTH_LIMIT : (z > DEPTH_LIMIT ? DEPTH_LIMIT : z);
}

void GR_SetDepth(float z)
{
    g_Depth = GR_ClampDepth(z);
}

float GR_GetDepth()
{
    return g_Depth;
}

void GR_SetViewArea(float x, float y, float w, float h, float angle)
{
    // A view this close to unturned takes the plain rectangle, grown by just under one unit on
    // each side.
    if (std::fabs(angle) < 0.001f) {
        g_ViewAreaBounds = {x - 0.999f, y - 0.999f, x + w + 0.999f, y + h + 0.999f};
    } else {
        const float radians = angle * 0.017453292f;
        const float s = std::fabs(std::sin(radians)), c = std::fabs(std::cos(radians));
        // Size of the upright box around the turned rectangle, kept on the same centre. A 200 x
        // 100 area at (0, 0) turned by 90 gives a box 100 x 200, so bounds (50, -50, 150, 150).
        const float bw = c * w + s * h, bh = s * w + c * h;
        g_ViewAreaBounds = {x + (w - bw) / 2, y + (h - bh) / 2, x + (w + bw) / 2, y + (h + bh) / 2};
    }
    GR_InvalidateWorldViewBounds();
}

ViewAreaBounds GR_GetViewAreaBounds()
{
    return g_ViewAreaBounds;
}

void GR_SetViewAreaBounds(const ViewAreaBounds& bounds)
{
    g_ViewAreaBounds = bounds;
    GR_InvalidateWorldViewBounds();
}

void GR_SetOrthoView(float x, float y, float w, float h, float angle)
{
    GR_SetViewArea(x, y, w, h, angle);
    // With the eye at z -16000, near 1 and far 32000, the view covers z from -15999 to 16000,
    // about the range GR_ClampDepth lets through.
    CentredView(x, y, w, h, angle, -16000.0f);
    Matrix projection;
    Matrix::SetOrtho(projection, w, VERTICAL_SIGN * -h, 1.0f, 32000.0f);
    GR_D3D_SetMatrixAndInvalidate(MATRIX_PROJECTION, projection);
    g_ProjectionInfo = {1, 1.0f, 32000.0f};
    g_OrthographicView = true;
}

void GR_SetPerspectiveView(float x, float y, float w, float h, float angle)
{
    GR_SetViewArea(x, y, w, h, angle);
    // The eye's distance from the z 0 plane equals the view width, so the perspective follows the
    // size of the view.
    CentredView(x, y, w, h, angle, -w);
    Matrix projection;
    Matrix::SetPerspective(projection, 1.0f, w != 0.0f ? VERTICAL_SIGN * h / w : 0.0f, 1.0f, 32000.0f);
    GR_D3D_SetMatrixAndInvalidate(MATRIX_PROJECTION, projection);
    g_ProjectionInfo = {0, 1.0f, 32000.0f};
    g_OrthographicView = false;
}

// Replaces only the view matrix; the projection, its record in g_ProjectionInfo and the view-area
// bounds stay as they were.
void GR_SetLookAtView(const float from[3], const float to[3], const float up[3])
{
    Matrix view;
    Matrix::LookAt(view, from, to, up);
    GR_D3D_SetMatrixAndInvalidate(MATRIX_VIEW, view);
}

void GR_SetLookAtPerspective(const float from[3], const float to[3], const float up[3], float angle, float aspect,
                             float nearPlane, float farPlane)
{
    GR_SetLookAtView(from, to, up);
    Matrix projection;
    Matrix::SetPerspectiveFOV(projection, angle * std::numbers::pi_v<float> / 180.0f, aspect, nearPlane, farPlane);
    GR_D3D_SetMatrixAndInvalidate(MATRIX_PROJECTION, projection);
    g_ProjectionInfo = {0, nearPlane, farPlane};
    g_OrthographicView = false;
}

void GR_InvalidateWorldViewBounds()
{
    g_WorldViewBoundsStale = true;
}

void GR_UpdateWorldViewBounds()
{
    // Taking the mark also clears it, so further calls return here until the world or view changes
    // again.
    if (!GR_TakeWorldViewBoundsStale())
        return;
    Matrix inverse = g_Matrices[MATRIX_WORLD];
    Matrix::Invert(inverse, g_Matrices[MATRIX_WORLD]);
    const float* m = inverse.m;
    const ViewAreaBounds& v = g_ViewAreaBounds;
    const float corners[4][2] = {{v.left, v.top}, {v.right, v.top}, {v.left, v.bottom}, {v.right, v.bottom}};
    // Starts inside out, so the first corner sets all four sides.
    ViewAreaBounds out = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const auto& corner : corners) {
        // The corners are taken at z 0 and truncated towards zero. With the world moved by 100 in
        // x, a left bound of -0.999 becomes -100.999 and is stored as -100.
        const float x = std::trunc(corner[0] * m[0] + corner[1] * m[4] + m[12]);
        const float y = std::trunc(corner[0] * m[1] + corner[1] * m[5] + m[13]);
        out.left = std::min(out.left, x);
        out.top = std::min(out.top, y);
        out.right = std::max(out.right, x);
        out.bottom = std::max(out.bottom, y);
    }
    g_WorldViewBounds = out;
}

ViewAreaBounds GR_GetWorldViewBounds()
{
    return g_WorldViewBounds;
}

bool GR_TakeWorldViewBoundsStale()
{
    bool stale = g_WorldViewBoundsStale;
    g_WorldViewBoundsStale = false;
    return stale;
}
