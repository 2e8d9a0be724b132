#pragma once
// 4x4 single-precision matrices in the left-handed, row-vector convention of the graphics device:
// points are row vectors multiplied on the left (p' = p x M), so a product a x b applies a first;
// m[4r + c] is row r, column c and the translation lies in m[12], m[13], m[14]. Rotation angles
// are in degrees. Every operation writes all 16 elements of its output, which may be one of its
// inputs.

struct Matrix {
    float m[16];

    static void SetIdentity(Matrix& out);
    // out = a x b.
    static void Multiply(Matrix& out, const Matrix& a, const Matrix& b);
    Matrix operator*(const Matrix& b) const;
    static void Transpose(Matrix& out, const Matrix& in);
    // The inverse by cofactors; false, leaving out as it was, for a singular or not finite matrix.
    // out may be in.
    static bool Invert(Matrix& out, const Matrix& in);

    // Translation by (x, y, z) and scaling by (x, y, z), as values to chain in products.
    static Matrix Translation(float x, float y, float z = 0.0f);
    static Matrix Scaling(float x, float y, float z = 1.0f);

    static void SetRotationX(Matrix& out, float degrees);
    static void SetRotationY(Matrix& out, float degrees);
    static void SetRotationZ(Matrix& out, float degrees);
    // Rotation about an axis of 3 floats, which is normalised in place; the single-axis rotations
    // above turn the opposite way about the same axis. A zero axis gives the identity.
    static void SetRotationAxis(Matrix& out, float axis[3], float degrees);

    // View matrix looking from eye towards target with the given up direction (3 floats each).
    static void LookAt(Matrix& out, const float eye[3], const float target[3], const float up[3]);

    // Projections; each gives the identity when a size, the field of view or the aspect is 0 or
    // when nearZ equals farZ. Depth maps to 0 at nearZ and 1 at farZ.
    static void SetOrtho(Matrix& out, float width, float height, float nearZ, float farZ);
    // Perspective from the view volume's width and height at the near plane.
    static void SetPerspective(Matrix& out, float width, float height, float nearZ, float farZ);
    // Perspective from a vertical field of view in radians.
    static void SetPerspectiveFOV(Matrix& out, float fov, float aspect, float nearZ, float farZ);
};

static_assert(sizeof(Matrix) == 64, "Matrix is 16 packed floats");
