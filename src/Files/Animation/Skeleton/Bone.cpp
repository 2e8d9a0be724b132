#include "Files/Animation/Skeleton/Skeleton.h"

#include "Files/Animation/Skeleton/SkeletonMath.h"

#include <cmath>

namespace skel {
namespace {
// The 2 x 2 matrix of a local transform: the x axis turned by rotation + shearX and scaled by
// scaleX, the y axis turned by rotation + 90 + shearY and scaled by scaleY.
Matrix2 LocalMatrix(float rotation, float scaleX, float scaleY, float shearX, float shearY)
{
    const float rx = (rotation + shearX) * kDegRad;
    const float cosine = std::cos(rx), sine = std::sin(rx);
    if (shearX == shearY) // the y axis at a right angle to the x axis, exactly
        return {cosine * scaleX, -sine * scaleY, sine * scaleX, cosine * scaleY};
    const float ry = (rotation + 90 + shearY) * kDegRad;
    return {cosine * scaleX, std::cos(ry) * scaleY, sine * scaleX, std::sin(ry) * scaleY};
}

// The skeleton's own scale, flipped vertically when y points down.
Matrix2 SkeletonScale(const Skeleton& skeleton)
{
    return {skeleton.scaleX, 0, 0, IsYDown() ? -skeleton.scaleY : skeleton.scaleY};
}

// The parent's world matrix without the skeleton's scale.
Matrix2 ParentWithoutSkeletonScale(const Bone& parent, const Matrix2& scale)
{
    const float sx = scale.a != 0 ? scale.a : 1, sy = scale.d != 0 ? scale.d : 1;
    return {parent.a / sx, parent.b / sx, parent.c / sy, parent.d / sy};
}

// The parent's scale without its rotation or reflection: its scale along its own axes, applied in
// the parent's rotated frame and turned back.
Matrix2 ScaleOnly(const Matrix2& p)
{
    const float lengthSquared = p.a * p.a + p.c * p.c;
    if (lengthSquared > 0.0001f) {
        const float length = std::sqrt(lengthSquared);
        const float turn = std::atan2(p.c, p.a);
        const Matrix2 scale{length, 0, 0, std::fabs(p.Determinant()) / length};
        return Rotation(turn) * scale * Rotation(-turn);
    }
    // No x axis: keep the y axis's length.
    const float turn = std::atan2(p.d, p.b) - kPi / 2;
    const Matrix2 scale{0, 0, 0, std::sqrt(p.b * p.b + p.d * p.d)};
    return Rotation(turn) * scale * Rotation(-turn);
}

// The parent's rotation at the bone's own rotation, without its scale: a unit frame (reflected
// when keepReflection and the parent is) whose x axis is where the parent takes the bone's direction.
Matrix2 RotationOnly(const Matrix2& p, float rotation, bool keepReflection)
{
    const float cosine = std::cos(rotation * kDegRad), sine = std::sin(rotation * kDegRad);
    const float za = p.a * cosine + p.b * sine, zc = p.c * cosine + p.d * sine;
    const float length = std::sqrt(za * za + zc * zc);
    const float turn = std::atan2(zc, za);
    // A parent that collapses the direction collapses the frame with it.
    const float xScale = length > 0.00001f ? 1 : length;
    const float yScale = keepReflection && p.Determinant() < 0 ? -xScale : xScale;
    return {std::cos(turn) * xScale, -std::sin(turn) * yScale, std::sin(turn) * xScale, std::cos(turn) * yScale};
}
} // namespace

void Bone::SetToSetupPose()
{
    x = data.x;
    y = data.y;
    rotation = data.rotation;
    scaleX = data.scaleX;
    scaleY = data.scaleY;
    shearX = data.shearX;
    shearY = data.shearY;
}

void Bone::UpdateWorldTransform()
{
    UpdateWorldTransformWith(x, y, rotation, scaleX, scaleY, shearX, shearY);
}

void Bone::UpdateWorldTransformWith(float localX, float localY, float localRotation, float localScaleX,
                                    float localScaleY, float localShearX, float localShearY)
{
    ax = localX;
    ay = localY;
    appliedRotation = localRotation;
    ascaleX = localScaleX;
    ascaleY = localScaleY;
    ashearX = localShearX;
    ashearY = localShearY;

    const Matrix2 scale = SkeletonScale(skeleton);
    if (parent == nullptr) {
        const Matrix2 world = scale * LocalMatrix(localRotation, localScaleX, localScaleY, localShearX, localShearY);
        SetWorld(world);
        worldX = localX * scale.a + skeleton.x;
        worldY = localY * scale.d + skeleton.y;
        return;
    }
    const Bone& p = *parent;
    worldX = p.a * localX + p.b * localY + p.worldX;
    worldY = p.c * localX + p.d * localY + p.worldY;
    const Matrix2 parentMatrix{p.a, p.b, p.c, p.d};
    switch (data.transformMode) {
    case TransformMode::Normal:
        SetWorld(parentMatrix * LocalMatrix(localRotation, localScaleX, localScaleY, localShearX, localShearY));
        return;
    case TransformMode::OnlyTranslation:
        SetWorld(scale * LocalMatrix(localRotation, localScaleX, localScaleY, localShearX, localShearY));
        return;
    case TransformMode::NoRotationOrReflection:
        SetWorld(scale * ScaleOnly(ParentWithoutSkeletonScale(p, scale)) *
                 LocalMatrix(localRotation, localScaleX, localScaleY, localShearX, localShearY));
        return;
    case TransformMode::NoScale:
    case TransformMode::NoScaleOrReflection:
        SetWorld(scale *
                 RotationOnly(ParentWithoutSkeletonScale(p, scale), localRotation,
                              data.transformMode == TransformMode::NoScale) *
                 LocalMatrix(0, localScaleX, localScaleY, localShearX, localShearY));
        return;
    }
}

void Bone::SetWorld(const Matrix2& world)
{
    a = world.a;
    b = world.b;
    c = world.c;
    d = world.d;
}

Matrix2 Bone::ParentFrame() const
{
    const Matrix2 scale = SkeletonScale(skeleton);
    if (parent == nullptr)
        return scale;
    const Matrix2 parentMatrix{parent->a, parent->b, parent->c, parent->d};
    switch (data.transformMode) {
    case TransformMode::OnlyTranslation:
        return scale;
    case TransformMode::NoRotationOrReflection:
        return scale * ScaleOnly(ParentWithoutSkeletonScale(*parent, scale));
    default:
        return parentMatrix;
    }
}

void Bone::UpdateAppliedTransform()
{
    // Local position: the world position in the parent's space; local matrix: the world matrix in
    // the frame the bone's transform is taken through.
    const Matrix2 frame = ParentFrame();
    const float originX = parent != nullptr ? parent->worldX : skeleton.x;
    const float originY = parent != nullptr ? parent->worldY : skeleton.y;
    const Matrix2 positionFrame = parent != nullptr ? Matrix2{parent->a, parent->b, parent->c, parent->d} : frame;
    positionFrame.Solve(worldX - originX, worldY - originY, ax, ay);
    const Matrix2 local = frame.Inverse() * Matrix2{a, b, c, d};

    ashearX = 0;
    ascaleX = std::sqrt(local.a * local.a + local.c * local.c);
    if (ascaleX > 0.0001f) {
        const float determinant = local.Determinant();
        ascaleY = std::sqrt(local.b * local.b + local.d * local.d);
        if (determinant < 0)
            ascaleY = -ascaleY;
        appliedRotation = std::atan2(local.c, local.a) / kDegRad;
        // The y axis's turn from the x axis, less the right angle it has without shear.
        const float ux = ascaleY != 0 ? local.b / ascaleY : 0, uy = ascaleY != 0 ? local.d / ascaleY : 1;
        ashearY = WrapDegrees(std::atan2(local.a * uy - local.c * ux, local.a * ux + local.c * uy) / kDegRad - 90);
    } else {
        ascaleX = 0;
        ascaleY = std::sqrt(local.b * local.b + local.d * local.d);
        ashearY = 0;
        appliedRotation = std::atan2(local.d, local.b) / kDegRad - 90;
    }
}

void Bone::WorldToLocal(float worldPointX, float worldPointY, float& localX, float& localY) const
{
    Matrix2{a, b, c, d}.Solve(worldPointX - worldX, worldPointY - worldY, localX, localY);
}

void Bone::RotateWorld(float degrees)
{
    const Matrix2 turned = Rotation(degrees * kDegRad) * Matrix2{a, b, c, d};
    SetWorld(turned);
}

float Bone::WorldRotationX() const
{
    return std::atan2(c, a) / kDegRad;
}

float Bone::WorldRotationY() const
{
    return std::atan2(d, b) / kDegRad;
}

float Bone::WorldScaleX() const
{
    return std::sqrt(a * a + c * c);
}

float Bone::WorldScaleY() const
{
    return std::sqrt(b * b + d * d);
}

} // namespace skel
