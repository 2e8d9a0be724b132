/*
 * Tests a 4x4 float matrix stored row by row and applied to row vectors, so translation sits in
 * elements 12 to 14 and the left factor of a product acts first. Transform is an independent
 * reference that pushes points through a matrix, while the Expect helpers compare results within a
 * tolerance. Output matrices mostly start as NaN from Poisoned, so an element that a builder
 * forgets to write fails the comparison. The tests cover products, rotations, view and projection
 * matrices, inverses, and degenerate input, for which the projections and the zero-axis rotation
 * must give the identity.
 */
#include "Platform/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {
struct Vec4 {
    float v[4];
};

// Row vector p times m.
Vec4 Transform(const Vec4& p, const Matrix& m)
{
    Vec4 r{};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            r.v[j] += p.v[i] * m.m[4 * i + j];
    return r;
}

// Takes the values in row order. Fewer than 16 leave the rest at 0; more would write past the
// array, as nothing limits the index.
Matrix FromRows(std::initializer_list<float> values)
{
    Matrix m{};
    int i = 0;
    for (float value : values)
        m.m[i++] = value;
    return m;
}

Matrix Identity()
{
    Matrix m;
    Matrix::SetIdentity(m);
    return m;
}

// NaN fails each near-comparison, even with a large tolerance, and spreads through sums, so it
// also reveals a result added onto old contents.
Matrix Poisoned()
{
    Matrix m;
    for (float& e : m.m)
        e = std::numeric_limits<float>::quiet_NaN();
    return m;
}

// A tolerance of 0 demands equal values, which suits small integers that floats hold exactly; it
// still accepts -0 for 0.
void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

void ExpectVecNear(const Vec4& actual, const Vec4& expected, float tolerance)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual.v[i], expected.v[i], tolerance) << "component " << i;
}

// Two integer matrices and their product, computed with python3.
const Matrix kA = FromRows({2, -1, 0, 3, 1, 4, -2, 0, 0, 5, 1, -3, 7, 0, 2, 1});
const Matrix kB = FromRows({1, 0, 2, -1, 3, 1, 0, 2, -2, 4, 1, 0, 0, -3, 5, 2});
// The first element, for example, is 2 * 1 + (-1) * 3 + 0 * (-2) + 3 * 0 = -1.
const Matrix kAB = FromRows({-1, -10, 19, 2, 17, -4, 0, 7, 13, 18, -14, 4, 3, 5, 21, -5});
} // namespace

TEST(Matrix, MultiplyIsRowByColumnProduct)
{
    Matrix out = Poisoned();
    Matrix::Multiply(out, kA, kB);
    ExpectMatrixNear(out, kAB, 0.0f);
    ExpectMatrixNear(kA * kB, kAB, 0.0f);

    Matrix left = Poisoned();
    Matrix::Multiply(left, Identity(), kA);
    ExpectMatrixNear(left, kA, 0.0f);
    Matrix right = Poisoned();
    Matrix::Multiply(right, kA, Identity());
    ExpectMatrixNear(right, kA, 0.0f);
}

TEST(Matrix, MultiplyIntoOneOfItsFactors)
{
    // The output is also a factor here, first the left and then the right one. Writing elements
    // straight into it would spoil values that later sums still need.
    Matrix a = kA;
    Matrix::Multiply(a, a, kB);
    ExpectMatrixNear(a, kAB, 0.0f);
    Matrix b = kB;
    Matrix::Multiply(b, kA, b);
    ExpectMatrixNear(b, kAB, 0.0f);
}

TEST(Matrix, ProductAppliesLeftFactorFirst)
{
    // Rotate a quarter turn about z, then move by (10, 0, 0).
    Matrix rotate;
    Matrix::SetRotationZ(rotate, 90.0f);
    Matrix move = Identity();
    move.m[12] = 10.0f;
    // The turn takes (1, 0, 0) to (0, -1, 0) and the move then gives (10, -1, 0). In the opposite
    // order the point would reach (11, 0, 0) first and end at (0, -11, 0).
    ExpectVecNear(Transform({{1, 0, 0, 1}}, rotate * move), {{10, -1, 0, 1}}, 1e-6f);
}

TEST(Matrix, TransposeSwapsRowsAndColumns)
{
    Matrix out = Poisoned();
    Matrix::Transpose(out, kA);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out.m[4 * r + c], kA.m[4 * c + r]);
    // In place, each pair must be swapped through a temporary, or one half of the matrix would
    // overwrite the other.
    Matrix inPlace = kA;
    Matrix::Transpose(inPlace, inPlace);
    ExpectMatrixNear(inPlace, out, 0.0f);
}

TEST(Matrix, RotationZQuarterTurn)
{
    Matrix m = Poisoned();
    Matrix::SetRotationZ(m, 90.0f);
    ExpectVecNear(Transform({{1, 0, 0, 1}}, m), {{0, -1, 0, 1}}, 1e-6f);
}

TEST(Matrix, SingleAxisRotationsTurnAgainstTheAxisRotation)
{
    // Expected points: python3's Rodrigues rotation of (1, 2, 3) by -30 degrees about each axis.
    struct Case {
        const char* name;
        void (*set)(Matrix&, float);
        Vec4 expected;
    };
    // For Z, x becomes 1 * cos 30 + 2 * sin 30 = 0.866 + 1 = 1.866 and y becomes -1 * sin 30 + 2 *
    // cos 30 = -0.5 + 1.732 = 1.232.
    const Case cases[] = {
        {"X", Matrix::SetRotationX, {{1.0f, 3.232050807568877f, 1.598076211353316f, 1}}},
        {"Y", Matrix::SetRotationY, {{-0.6339745962155611f, 2.0f, 3.098076211353316f, 1}}},
        {"Z", Matrix::SetRotationZ, {{1.8660254037844386f, 1.2320508075688774f, 3.0f, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = Poisoned();
        c.set(m, 30.0f);
        ExpectVecNear(Transform({{1, 2, 3, 1}}, m), c.expected, 1e-5f);
    }
}

// Transposing a rotation reverses it, so this ties the two families together: a single-axis turn
// by 57 degrees equals the turn about that axis by -57.
TEST(Matrix, SingleAxisRotationsAreTransposedAxisRotations)
{
    struct Case {
        const char* name;
        void (*set)(Matrix&, float);
        float axis[3];
    };
    const Case cases[] = {
        {"X", Matrix::SetRotationX, {1, 0, 0}},
        {"Y", Matrix::SetRotationY, {0, 1, 0}},
        {"Z", Matrix::SetRotationZ, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix single;
        c.set(single, 57.0f);
        // A local copy is needed because SetRotationAxis writes the normalised axis back into its
        // argument, and the cases are const.
        float axis[3] = {c.axis[0], c.axis[1], c.axis[2]};
        Matrix around = Poisoned();
        Matrix::SetRotationAxis(around, axis, 57.0f);
        Matrix transposed;
        Matrix::Transpose(transposed, around);
        ExpectMatrixNear(single, transposed, 1e-6f);
    }
}

TEST(Matrix, RotationAxisFollowsRightHandRule)
{
    // Expected: python3's Rodrigues rotation of (4, 5, 6) by 40 degrees about (1, 2, 3).
    float axis[3] = {1, 2, 3};
    Matrix m = Poisoned();
    Matrix::SetRotationAxis(m, axis, 40.0f);
    ExpectVecNear(Transform({{4, 5, 6, 1}}, m), {{3.0835566865088757f, 5.930486621869735f, 5.685156689917219f, 1}},
                  1e-5f);
    // The axis is normalised in place.
    const float length = std::sqrt(14.0f);
    EXPECT_NEAR(axis[0], 1 / length, 1e-6f);
    EXPECT_NEAR(axis[1], 2 / length, 1e-6f);
    EXPECT_NEAR(axis[2], 3 / length, 1e-6f);
}

TEST(Matrix, RotationAboutZeroAxisIsIdentity)
{
    // A zero axis has length 0, so normalising it would divide by zero and yield NaN; the identity
    // is returned instead and the axis stays 0.
    float axis[3] = {0, 0, 0};
    Matrix m = Poisoned();
    Matrix::SetRotationAxis(m, axis, 45.0f);
    ExpectMatrixNear(m, Identity(), 0.0f);
    EXPECT_EQ(axis[0], 0.0f);
}

TEST(Matrix, LookAtAlongZIsTranslationOnly)
{
    const float eye[3] = {0, 0, -10};
    const float target[3] = {0, 0, 0};
    const float up[3] = {0, 1, 0};
    Matrix m = Poisoned();
    Matrix::LookAt(m, eye, target, up);
    Matrix expected = Identity();
    // With the view along +z and y up, the camera's axes match the world's, so all that remains is
    // minus the eye position: -(-10) = 10.
    expected.m[14] = 10.0f;
    ExpectMatrixNear(m, expected, 1e-6f);
}

TEST(Matrix, LookAtMapsEyeToOriginAndTargetOntoZ)
{
    // Looking along (3, 4, 0) with z up: left-handed x = up x z = (-0.8, 0.6, 0), y = z x x = up.
    const float eye[3] = {1, 2, 3};
    const float target[3] = {4, 6, 3};
    // The up vector has length 7 on purpose: unless the axes are normalised, the x and y results
    // come out scaled.
    const float up[3] = {0, 0, 7};
    Matrix m = Poisoned();
    Matrix::LookAt(m, eye, target, up);
    struct Case {
        Vec4 point;
        Vec4 expected;
    };
    // In order: the eye itself, the target 5 units ahead, a point 2 units above the eye, and the
    // eye plus 3 times the x axis (-0.8, 0.6, 0).
    const Case cases[] = {
        {{{1, 2, 3, 1}}, {{0, 0, 0, 1}}},
        {{{4, 6, 3, 1}}, {{0, 0, 5, 1}}},
        {{{1, 2, 5, 1}}, {{0, 2, 0, 1}}},
        {{{1 - 2.4f, 2 + 1.8f, 3, 1}}, {{3, 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.v[0] << "," << c.point.v[1] << "," << c.point.v[2]);
        ExpectVecNear(Transform(c.point, m), c.expected, 1e-5f);
    }
    // The last column must be exactly 0, 0, 0, 1, so that a point's fourth component stays 1.
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[7], 0.0f);
    EXPECT_EQ(m.m[11], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Matrix, LookAtDegenerateGivesNoNaN)
{
    const float eye[3] = {5, 5, 5};
    const float up[3] = {0, 1, 0};
    const float along[3] = {5, 9, 5};
    // The first target equals the eye, so there is no view direction. The second lies straight
    // along up, so the cross product that gives the x axis is zero.
    for (const float* target : {eye, along}) {
        Matrix m = Poisoned();
        Matrix::LookAt(m, eye, target, up);
        for (float e : m.m)
            EXPECT_TRUE(std::isfinite(e));
    }
}

TEST(Matrix, OrthoMapsViewVolumeToClipSpace)
{
    Matrix m = Poisoned();
    Matrix::SetOrtho(m, 640, 480, 0, 1);
    // The volume is centred on the origin, so half the width and half the height land on 1, while
    // depth runs from 0 to 1.
    ExpectVecNear(Transform({{320, 240, 0.5f, 1}}, m), {{1, 1, 0.5f, 1}}, 1e-6f);

    // A negative height flips y: 240 * 2 / -480 = -1. Depth 1 maps to 0 and depth 32000 to 1.
    Matrix::SetOrtho(m, 640, -480, 1, 32000);
    ExpectVecNear(Transform({{-320, 240, 1, 1}}, m), {{-1, -1, 0, 1}}, 1e-6f);
    ExpectVecNear(Transform({{0, 0, 32000, 1}}, m), {{0, 0, 1, 1}}, 1e-6f);
}

TEST(Matrix, PerspectiveMapsFrustumToClipSpace)
{
    Matrix m = Poisoned();
    Matrix::SetPerspective(m, 2.0f, 1.5f, 1.0f, 101.0f);
    // Width and height are measured on the near plane, so its corner is (1, 0.75, 1).
    Vec4 nearCorner = Transform({{1, 0.75f, 1, 1}}, m);
    ExpectVecNear(nearCorner, {{1, 1, 0, 1}}, 1e-5f);
    Vec4 farCentre = Transform({{0, 0, 101, 1}}, m);
    // Depth reaches 1 only after dividing by the fourth component, which holds the point's z: 1.01
    // * 101 - 1.01 = 101, over 101.
    EXPECT_NEAR(farCentre.v[2] / farCentre.v[3], 1.0f, 1e-5f);
    EXPECT_EQ(m.m[15], 0.0f);
    EXPECT_EQ(m.m[11], 1.0f);
}

TEST(Matrix, PerspectiveFOVElements)
{
    Matrix m = Poisoned();
    // The angle is vertical and in radians, unlike the rotations' degrees. The cotangent of half
    // of it is 1, which gives element 5, and dividing by the aspect ratio 2 gives element 0.
    Matrix::SetPerspectiveFOV(m, static_cast<float>(M_PI / 2), 2.0f, 1.0f, 100.0f);
    Matrix expected{};
    expected.m[0] = 0.5f;
    expected.m[5] = 1.0f;
    expected.m[10] = 100.0f / 99.0f;
    expected.m[11] = 1.0f;
    expected.m[14] = -100.0f / 99.0f;
    ExpectMatrixNear(m, expected, 1e-6f);
}

TEST(Matrix, DegenerateProjectionsAreIdentity)
{
    struct Case {
        const char* name;
        std::function<void(Matrix&)> build;
    };
    // Each case would make a divisor zero: an extent, the depth range, the aspect ratio or the
    // tangent of half the angle.
    const Case cases[] = {
        {"ortho width 0", [](Matrix& m) { Matrix::SetOrtho(m, 0, 480, 0, 1); }},
        {"ortho height 0", [](Matrix& m) { Matrix::SetOrtho(m, 640, 0, 0, 1); }},
        {"ortho near = far", [](Matrix& m) { Matrix::SetOrtho(m, 640, 480, 3, 3); }},
        {"perspective width 0", [](Matrix& m) { Matrix::SetPerspective(m, 0, 1, 1, 100); }},
        {"perspective height 0", [](Matrix& m) { Matrix::SetPerspective(m, 1, 0, 1, 100); }},
        {"perspective near = far", [](Matrix& m) { Matrix::SetPerspective(m, 1, 1, 5, 5); }},
        {"fov 0", [](Matrix& m) { Matrix::SetPerspectiveFOV(m, 0, 1.5f, 1, 100); }},
        {"aspect 0", [](Matrix& m) { Matrix::SetPerspectiveFOV(m, 1, 0, 1, 100); }},
        {"fov near = far", [](Matrix& m) { Matrix::SetPerspectiveFOV(m, 1, 1.5f, 7, 7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = Poisoned();
        c.build(m);
        ExpectMatrixNear(m, Identity(), 0.0f);
    }
}

TEST(Matrix, InverseUndoesATurnScaleAndMoveInPlace)
{
    Matrix turn, scale, move, both, all;
    Matrix::SetRotationZ(turn, 30.0f);
    Matrix::SetIdentity(scale);
    scale.m[0] = 2.0f;
    scale.m[5] = 0.5f;
    Matrix::SetIdentity(move);
    move.m[12] = 10.0f;
    move.m[13] = -4.0f;
    Matrix::Multiply(both, turn, scale);
    Matrix::Multiply(all, both, move);
    Matrix inverse = all;
    // Source and output are the same matrix, so Invert must finish reading before it overwrites
    // anything; all keeps the original for the product below.
    ASSERT_TRUE(Matrix::Invert(inverse, inverse));
    Matrix product;
    Matrix::Multiply(product, all, inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;
}

TEST(Matrix, SingularOrNotFiniteMatricesHaveNoInverse)
{
    Matrix flat;
    Matrix::SetIdentity(flat);
    flat.m[10] = 0.0f;
    Matrix out;
    Matrix::SetIdentity(out);
    // An odd value in the output shows whether a failed Invert has touched it.
    out.m[12] = 7.0f;
    EXPECT_FALSE(Matrix::Invert(out, flat));
    EXPECT_EQ(out.m[12], 7.0f) << "left as it was";
    Matrix huge;
    Matrix::SetIdentity(huge);
    // An infinite element gives no finite determinant, so a test for zero alone would let it
    // through.
    huge.m[0] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(Matrix::Invert(out, huge));
}

TEST(Matrix, TranslationAndScalingMoveAndStretchPoints)
{
    const Vec4 p{{2, -3, 4, 1}};
    ExpectVecNear(Transform(p, Matrix::Translation(5, 6, 7)), Vec4{{7, 3, 11, 1}}, 0);
    // Without a third argument z is left alone: the offset is then 0 and, for Scaling below, the
    // factor 1.
    ExpectVecNear(Transform(p, Matrix::Translation(5, 6)), Vec4{{7, 3, 4, 1}}, 0);
    ExpectVecNear(Transform(p, Matrix::Scaling(2, -1, 0.5f)), Vec4{{4, 3, 2, 1}}, 0);
    ExpectVecNear(Transform(p, Matrix::Scaling(2, -1)), Vec4{{4, 3, 4, 1}}, 0);
    // A direction (w = 0) is not moved.
    ExpectVecNear(Transform(Vec4{{2, -3, 4, 0}}, Matrix::Translation(5, 6, 7)), Vec4{{2, -3, 4, 0}}, 0);
}
