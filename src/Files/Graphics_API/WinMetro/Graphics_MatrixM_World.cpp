/*
 * Changes the device's world matrix and keeps a stack of saved ones. The appending functions read
 * the world slot, multiply and store it again, while the setting ones store a new matrix outright;
 * both go through SetWorld, which marks the world-space view bounds stale. The stack holds copies,
 * so later world changes do not alter what was pushed.
 */
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM_World.h"

#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"

#include <cstdint>

namespace {

constexpr int32_t WORLD_STACK_SIZE = 51;

Matrix g_WorldStack[WORLD_STACK_SIZE];
// Index of the newest entry, -1 when the stack is empty.
int32_t g_WorldStackTop = -1;

Matrix World()
{
    Matrix world;
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    return world;
}

void SetWorld(const Matrix& m)
{
    GR_D3D_SetMatrixAndInvalidate(MATRIX_WORLD, m);
}

// The new matrix goes on the right, so it acts last: scaling by 2 and then translating by 10 takes
// x 1 to 12.
void AppendWorld(const Matrix& m)
{
    SetWorld(World() * m);
}

Matrix Identity()
{
    Matrix m;
    Matrix::SetIdentity(m);
    return m;
}

// Wraps a Matrix setter that fills its argument, so that the result can be used inside an
// expression.
template <void (*Set)(Matrix&, float)> Matrix Rotation(float angle)
{
    Matrix m;
    Set(m, angle);
    return m;
}

Matrix AxisRotation(float x, float y, float z, float angle)
{
    float axis[3] = {x, y, z};
    Matrix m;
    // The angle is negated here, while the single-axis setters get it unchanged.
    Matrix::SetRotationAxis(m, axis, -angle);
    return m;
}

} // namespace

void GR_World_Translate(float x, float y, float z)
{
    AppendWorld(Matrix::Translation(x, y, z));
}

void GR_World_SetTranslation(float x, float y, float z)
{
    SetWorld(Matrix::Translation(x, y, z));
}

void GR_World_Scale(float x, float y, float z)
{
    AppendWorld(Matrix::Scaling(x, y, z));
}

void GR_World_SetScale(float x, float y, float z)
{
    SetWorld(Matrix::Scaling(x, y, z));
}

void GR_World_RotateX(float angle)
{
    AppendWorld(Rotation<Matrix::SetRotationX>(angle));
}

void GR_World_SetRotationX(float angle)
{
    SetWorld(Rotation<Matrix::SetRotationX>(angle));
}

void GR_World_RotateY(float angle)
{
    AppendWorld(Rotation<Matrix::SetRotationY>(angle));
}

void GR_World_SetRotationY(float angle)
{
    SetWorld(Rotation<Matrix::SetRotationY>(angle));
}

void GR_World_RotateZ(float angle)
{
    AppendWorld(Rotation<Matrix::SetRotationZ>(angle));
}

void GR_World_SetRotationZ(float angle)
{
    SetWorld(Rotation<Matrix::SetRotationZ>(angle));
}

void GR_World_Rotate(float x, float y, float z, float angle)
{
    AppendWorld(AxisRotation(x, y, z, angle));
}

void GR_World_SetRotation(float x, float y, float z, float angle)
{
    SetWorld(AxisRotation(x, y, z, angle));
}

void GR_World_Identity()
{
    SetWorld(Identity());
}

void GR_TransformPoint(float& x, float& y, float& z)
{
    const Matrix world = World();
    const float* m = world.m;
    // The results go to temporaries because x, y and z are both input and output, and each row
    // needs the old values.
    const float tx = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float ty = x * m[1] + y * m[5] + z * m[9] + m[13];
    const float tz = x * m[2] + y * m[6] + z * m[10] + m[14];
    x = tx;
    y = ty;
    z = tz;
}

bool GR_WorldStack_Push()
{
    if (g_WorldStackTop >= WORLD_STACK_SIZE - 1)
        return false;
    g_WorldStack[++g_WorldStackTop] = World();
    return true;
}

bool GR_WorldStack_Pop()
{
    if (g_WorldStackTop < 0)
        return false;
    // The entry is copied into the world slot before the index drops.
    SetWorld(g_WorldStack[g_WorldStackTop]);
    --g_WorldStackTop;
    return true;
}

bool GR_WorldStack_Top()
{
    if (g_WorldStackTop < 0)
        return false;
    // Stores the matrix without marking the world-space view bounds stale, unlike
    // GR_WorldStack_Pop.
    GR_D3D_SetMatrix(MATRIX_WORLD, g_WorldStack[g_WorldStackTop]);
    return true;
}

bool GR_WorldStack_Discard()
{
    if (g_WorldStackTop < 0)
        return false;
    --g_WorldStackTop;
    return true;
}

// Only the index is reset; the world matrix in use stays.
void GR_WorldStack_Clear()
{
    g_WorldStackTop = -1;
}

bool GR_WorldStack_IsEmpty()
{
    return g_WorldStackTop < 0;
}
