/*
 * Builds and combines the 4x4 transforms for placing, viewing and projecting points. Most builders
 * start from the identity or from all zeros and then set only the elements that differ, so no
 * element of the output keeps an old value. Products, transposes and inverses are worked out in
 * locals and copied at the end, which lets an output be an input as well. Inputs that would divide
 * by zero are caught first and mostly yield the identity; inversion instead reports failure.
 */
#include "Platform/Matrix.h"

#include <cmath>

namespace {
constexpr float kDegreesToRadians = 0.017453292f;

void SetZero(Matrix& out)
{
    for (float& e : out.m)
        e = 0.0f;
}

// Scales v to unit length by the reciprocal of its length; false, leaving v unchanged, when it
// has no usable length (zero or too small to invert).
bool Normalise(float v[3])
{
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    float inverse = 1.0f / length;
    // A zero length makes the reciprocal infinite and a NaN component makes it NaN; this one test
    // catches both before v is touched.
    if (!std::isfinite(inverse))
        return false;
    v[0] *= inverse;
    v[1] *= inverse;
    v[2] *= inverse;
    return true;
}

// out must not be a or b: out[0] is written before a[0] and b[0] are read for the other two
// components.
void Cross(float out[3], const float a[3], const float b[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The perspective form shared by both perspective projections, from the x and y scales.
void SetPerspectiveScales(Matrix& out, float xScale, float yScale, float nearZ, float farZ)
{
    SetZero(out);
    out.m[0] = xScale;
    out.m[5] = yScale;
    // m[11] copies z into w, and the later division by w gives the depth. With nearZ 1 and farZ
    // 101, m[10] is 1.01 and m[14] is -1.01: z = 1 gives 0 / 1 = 0, and z = 101 gives 101 / 101 =
    // 1.
    out.m[10] = farZ / (farZ - nearZ);
    out.m[11] = 1.0f;
    out.m[14] = -nearZ * farZ / (farZ - nearZ);
}
} // namespace

void Matrix::SetIdentity(Matrix& out)
{
    SetZero(out);
    out.m[0] = out.m[5] = out.m[10] = out.m[15] = 1.0f;
}

Matrix Matrix::Translation(float x, float y, float z)
{
    Matrix m;
    SetIdentity(m);
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

Matrix Matrix::Scaling(float x, float y, float z)
{
    Matrix m;
    SetIdentity(m);
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

void Matrix::Multiply(Matrix& out, const Matrix& a, const Matrix& b)
{
    // Built in a local so that out may be one of the factors.
    Matrix product;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            // Row i of a times column j of b. Translation(1, 0) x Scaling(2, 2) has 2 in m[12], as
            // the shift is scaled too; with the factors swapped, m[12] is 1.
            for (int k = 0; k < 4; ++k)
                sum += a.m[4 * i + k] * b.m[4 * k + j];
            product.m[4 * i + j] = sum;
        }
    out = product;
}

Matrix Matrix::operator*(const Matrix& b) const
{
    Matrix product;
    Multiply(product, *this, b);
    return product;
}

void Matrix::Transpose(Matrix& out, const Matrix& in)
{
    // Needed for use in place: writing straight to out would overwrite elements still to be read
    // from their mirrored positions.
    Matrix result;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result.m[4 * i + j] = in.m[4 * j + i];
    out = result;
}

void Matrix::SetRotationX(Matrix& out, float degrees)
{
    float angle = degrees * kDegreesToRadians;
    float c = std::cos(angle);
    float s = std::sin(angle);
    SetIdentity(out);
    // At 90 degrees a point on +y goes to -z, up to rounding, since row 1 becomes (0, 0, -1).
    out.m[5] = c;
    out.m[6] = -s;
    out.m[9] = s;
    out.m[10] = c;
}

void Matrix::SetRotationY(Matrix& out, float degrees)
{
    float angle = degrees * kDegreesToRadians;
    float c = std::cos(angle);
    float s = std::sin(angle);
    SetIdentity(out);
    // At 90 degrees +x goes to +z.
    out.m[0] = c;
    out.m[2] = s;
    out.m[8] = -s;
    out.m[10] = c;
}

void Matrix::SetRotationZ(Matrix& out, float degrees)
{
    float angle = degrees * kDegreesToRadians;
    float c = std::cos(angle);
    float s = std::sin(angle);
    SetIdentity(out);
    // At 90 degrees +x goes to -y, whereas SetRotationAxis about (0, 0, 1) takes it to +y because
    // its sine terms have the opposite signs.
    out.m[0] = c;
    out.m[1] = -s;
    out.m[4] = s;
    out.m[5] = c;
}

void Matrix::SetRotationAxis(Matrix& out, float axis[3], float degrees)
{
    // A zero axis names no rotation; normalising it would fill the matrix with NaN.
    if (!Normalise(axis)) {
        SetIdentity(out);
        return;
    }
    float angle = degrees * kDegreesToRadians;
    float c = std::cos(angle);
    float s = std::sin(angle);
    // The terms below rely on x*x + y*y + z*z being 1, hence the normalising above. The axis then
    // maps to itself: its x becomes t * x + c * x = x, the sine parts cancelling.
    float t = 1.0f - c;
    float x = axis[0];
    float y = axis[1];
    float z = axis[2];
    SetIdentity(out);
    out.m[0] = t * x * x + c;
    out.m[1] = t * x * y + s * z;
    out.m[2] = t * x * z - s * y;
    out.m[4] = t * x * y - s * z;
    out.m[5] = t * y * y + c;
    out.m[6] = t * y * z + s * x;
    out.m[8] = t * x * z + s * y;
    out.m[9] = t * y * z - s * x;
    out.m[10] = t * z * z + c;
}

void Matrix::LookAt(Matrix& out, const float eye[3], const float target[3], const float up[3])
{
    // Degenerate inputs (eye on the target, up along the view) leave zero axes rather than NaN.
    float zAxis[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalise(zAxis);
    float upUnit[3] = {up[0], up[1], up[2]};
    Normalise(upUnit);
    float xAxis[3];
    // The order of the factors sets the handedness: up (0, 1, 0) with a view along (0, 0, 1) gives
    // +x as right; swapped, the picture would be mirrored.
    Cross(xAxis, upUnit, zAxis);
    Normalise(xAxis);
    float yAxis[3];
    // up need not be at right angles to the view: it only fixes the plane of the y axis, which is
    // derived anew here, perpendicular to the other two.
    Cross(yAxis, zAxis, xAxis);
    Normalise(yAxis);

    for (int r = 0; r < 3; ++r) {
        // The axes fill the columns, so multiplying a row vector by the matrix takes its dot
        // product with each axis.
        out.m[4 * r + 0] = xAxis[r];
        out.m[4 * r + 1] = yAxis[r];
        out.m[4 * r + 2] = zAxis[r];
        out.m[4 * r + 3] = 0.0f;
    }
    // Moves the eye to the origin, measured along the new axes. With the eye at (0, 0, -5) looking
    // at the origin, m[14] is 5, so the target lands 5 units ahead.
    out.m[12] = -Dot(xAxis, eye);
    out.m[13] = -Dot(yAxis, eye);
    out.m[14] = -Dot(zAxis, eye);
    out.m[15] = 1.0f;
}

void Matrix::SetOrtho(Matrix& out, float width, float height, float nearZ, float farZ)
{
    if (width == 0.0f || height == 0.0f || nearZ == farZ) {
        SetIdentity(out);
        return;
    }
    SetZero(out);
    // The volume is centred on the view axis: with width 800, x = 400 maps to 1 and x = -400 to
    // -1. w stays 1, so size does not change with depth.
    out.m[0] = 2.0f / width;
    out.m[5] = 2.0f / height;
    out.m[10] = 1.0f / (farZ - nearZ);
    out.m[14] = nearZ / (nearZ - farZ);
    out.m[15] = 1.0f;
}

void Matrix::SetPerspective(Matrix& out, float width, float height, float nearZ, float farZ)
{
    if (width == 0.0f || height == 0.0f || nearZ == farZ) {
        SetIdentity(out);
        return;
    }
    // At z = nearZ, x = width / 2 scales to nearZ, and dividing by w, also nearZ, puts it at the
    // edge, 1.
    SetPerspectiveScales(out, 2.0f * nearZ / width, 2.0f * nearZ / height, nearZ, farZ);
}

void Matrix::SetPerspectiveFOV(Matrix& out, float fov, float aspect, float nearZ, float farZ)
{
    if (fov == 0.0f || aspect == 0.0f || nearZ == farZ) {
        SetIdentity(out);
        return;
    }
    // tan takes radians here, unlike the rotations' degrees. A field of view of pi / 2 gives a
    // yScale of 1, and an aspect (width over height) of 2 then gives an x scale of 0.5.
    float yScale = 1.0f / std::tan(fov / 2.0f);
    SetPerspectiveScales(out, yScale / aspect, yScale, nearZ, farZ);
}

bool Matrix::Invert(Matrix& out, const Matrix& in)
{
    const float* m = in.m;
    float inv[16];
    // Each element is a signed 3x3 minor of the input, stored transposed: inv[4] (row 1, column 0)
    // leaves out the input's row 0 and column 1. Dividing them all by the determinant gives the
    // inverse.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    // Expansion along the input's first row, reusing the four cofactors that lie in the first
    // column of inv.
    const float determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // NaN is not equal to 0, so the second test is needed to refuse it, along with an overflowed
    // determinant.
    if (determinant == 0.0f || !std::isfinite(determinant))
        return false;
    // out is first written here, after the last read of in. For Scaling(2, 4, 5) the determinant
    // is 40 and inv[0] is 20, giving 0.5.
    for (int i = 0; i < 16; i++)
        out.m[i] = inv[i] / determinant;
    return true;
}
