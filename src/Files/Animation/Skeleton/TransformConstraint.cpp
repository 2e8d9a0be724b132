// Transform constraints: each bone moves its rotation, position, scale and shear towards the target
// bone's (absolute) or by the target's (relative), in world space or in local values.

#include "Files/Animation/Skeleton/Skeleton.h"

#include "Files/Animation/Skeleton/SkeletonMath.h"

#include <cmath>

namespace skel {
namespace {
struct Mixes {
    float rotate, translate, scale, shear;
};

// Direction of an axis in degrees, -180..180; a zero-length axis gives 0.
float AxisAngle(float x, float y)
{
    return std::atan2(y, x) / kDegRad;
}

// Changes the length of one matrix column and keeps its direction, or reverses it for a negative
// factor.
void ScaleColumn(float& x, float& y, float factor)
{
    x *= factor;
    y *= factor;
}

// Edits the bone's world matrix in the order rotation, position, scale, shear. Later steps read
// the matrix as earlier ones left it, so reordering them changes the result. A mix of 0 skips its
// step.
void ApplyWorld(const TransformConstraintData& data, const Bone& target, Bone& bone, const Mixes& mix)
{
    // A reflected target turns the other way: its offsets of angle are mirrored.
    const float reflect = target.a * target.d - target.b * target.c > 0 ? 1.0f : -1.0f;
    const float offsetRotation = data.offsetRotation * reflect, offsetShearY = data.offsetShearY * reflect;
    if (mix.rotate != 0) {
        // Absolute: target at 100, offset 10, bone at 30 and mix 0.5 turn the bone by 40.
        // Relative: the target's whole 110 counts, giving 55.
        float turn = AxisAngle(target.a, target.c) + offsetRotation;
        if (!data.relative)
            turn -= AxisAngle(bone.a, bone.c);
        bone.RotateWorld(WrapDegrees(turn) * mix.rotate);
    }
    if (mix.translate != 0) {
        // The offset is given in the target's own axes, so it turns and scales with the target.
        const float x = target.a * data.offsetX + target.b * data.offsetY + target.worldX;
        const float y = target.c * data.offsetX + target.d * data.offsetY + target.worldY;
        bone.worldX += (data.relative ? x : x - bone.worldX) * mix.translate;
        bone.worldY += (data.relative ? y : y - bone.worldY) * mix.translate;
    }
    if (mix.scale != 0) {
        // Column lengths serve as scales, so they are not negative even for a mirrored bone.
        const float targetX = std::hypot(target.a, target.c), targetY = std::hypot(target.b, target.d);
        const float scaleX = std::hypot(bone.a, bone.c), scaleY = std::hypot(bone.b, bone.d);
        if (data.relative) {
            // A target scale of 1 without offset gives factor 1, no change; 1.5 at mix 0.5 gives
            // 1.25.
            ScaleColumn(bone.a, bone.c, (targetX - 1 + data.offsetScaleX) * mix.scale + 1);
            ScaleColumn(bone.b, bone.d, (targetY - 1 + data.offsetScaleY) * mix.scale + 1);
        } else {
            // Dividing by the present scale turns the wanted length into a factor: from 2 towards
            // 3 at mix 0.5 is 2.5 / 2 = 1.25. A nearly flat axis is left alone, as the division
            // would blow up.
            if (scaleX > 0.00001f)
                ScaleColumn(bone.a, bone.c, (scaleX + (targetX - scaleX + data.offsetScaleX) * mix.scale) / scaleX);
            if (scaleY > 0.00001f)
                ScaleColumn(bone.b, bone.d, (scaleY + (targetY - scaleY + data.offsetScaleY) * mix.scale) / scaleY);
        }
    }
    if (mix.shear != 0) {
        // Shear is the turn of the y axis from a right angle to the x axis.
        const float targetShear = AxisAngle(target.b, target.d) - AxisAngle(target.a, target.c) - 90;
        const float yAngle = AxisAngle(bone.b, bone.d);
        const float shear = AxisAngle(bone.b, bone.d) - AxisAngle(bone.a, bone.c) - 90;
        const float change = data.relative ? targetShear + offsetShearY : targetShear - shear + offsetShearY;
        // Only the y axis turns; the x axis keeps its direction. With the axes at 0 and 90, a
        // target shear of 20 and mix 0.5, y moves to 100.
        const float turned = (yAngle + WrapDegrees(change) * mix.shear) * kDegRad;
        // Taken before b is overwritten, since both new components need the old length.
        const float length = std::hypot(bone.b, bone.d);
        bone.b = std::cos(turned) * length;
        bone.d = std::sin(turned) * length;
    }
    // Comes last, after the direct edits of the world matrix, so that the applied local values can
    // be brought in line with it.
    bone.UpdateAppliedTransform();
}

void ApplyLocal(const TransformConstraintData& data, const Bone& target, Bone& bone, const Mixes& mix)
{
    // Starts from the applied values, not the setup ones, so changes already present in them are
    // kept.
    float rotation = bone.appliedRotation, x = bone.ax, y = bone.ay;
    float scaleX = bone.ascaleX, scaleY = bone.ascaleY, shearY = bone.ashearY;
    if (data.relative) {
        rotation += (target.appliedRotation + data.offsetRotation) * mix.rotate;
        x += (target.ax + data.offsetX) * mix.translate;
        y += (target.ay + data.offsetY) * mix.translate;
        scaleX *= (target.ascaleX - 1 + data.offsetScaleX) * mix.scale + 1;
        scaleY *= (target.ascaleY - 1 + data.offsetScaleY) * mix.scale + 1;
        shearY += (target.ashearY + data.offsetShearY) * mix.shear;
    } else {
        // Wrapped to take the shorter way from 170 to -170, a turn of 20. The relative branch adds
        // the target's angle unwrapped.
        rotation += WrapDegrees(target.appliedRotation - rotation + data.offsetRotation) * mix.rotate;
        x += (target.ax - x + data.offsetX) * mix.translate;
        y += (target.ay - y + data.offsetY) * mix.translate;
        scaleX += (target.ascaleX - scaleX + data.offsetScaleX) * mix.scale;
        scaleY += (target.ascaleY - scaleY + data.offsetScaleY) * mix.scale;
        shearY += WrapDegrees(target.ashearY - shearY + data.offsetShearY) * mix.shear;
    }
    // The x shear passes through unchanged; only the y shear follows the target.
    bone.UpdateWorldTransformWith(x, y, rotation, scaleX, scaleY, bone.ashearX, shearY);
}
} // namespace

// Looks up bones by index in the skeleton, whose bones must therefore exist already and outlive
// this constraint, which keeps plain pointers.
TransformConstraint::TransformConstraint(const TransformConstraintData& constraintData, const Skeleton& skeleton)
    : data(constraintData), target(skeleton.bones[static_cast<size_t>(constraintData.target->index)].get())
{
    for (const BoneData* bone : data.bones)
        bones.push_back(skeleton.bones[static_cast<size_t>(bone->index)].get());
    SetToSetupPose();
}

// Restores the four mixes, the values that a transform constraint timeline changes; bones are not
// touched.
void TransformConstraint::SetToSetupPose()
{
    rotateMix = data.rotateMix;
    translateMix = data.translateMix;
    scaleMix = data.scaleMix;
    shearMix = data.shearMix;
}

void TransformConstraint::Apply() const
{
    const Mixes mix{rotateMix, translateMix, scaleMix, shearMix};
    // Bones are handled in listed order, and the target is read afresh for each one.
    for (Bone* bone : bones) {
        if (data.local)
            ApplyLocal(data, *target, *bone, mix);
        else
            ApplyWorld(data, *target, *bone, mix);
    }
}

} // namespace skel
