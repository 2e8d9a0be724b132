// Inverse kinematics: one bone turned to point at the target, or a parent and child turned so that
// the child's tip reaches it (the triangle of the two bones and the target, solved for the joint).

#include "Files/Animation/Skeleton/Skeleton.h"

#include "Files/Animation/Skeleton/SkeletonMath.h"

#include <algorithm>
#include <cmath>

namespace skel {
namespace {
// The mixed rotation: from the applied one towards the wanted one by alpha, the short way round.
float MixRotation(float applied, float wanted, float alpha)
{
    return applied + WrapDegrees(wanted - applied) * alpha;
}

void ApplyOneBone(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform, float alpha)
{
    float dx = 0, dy = 0;
    bone.ParentFrame().Solve(targetX - bone.worldX, targetY - bone.worldY, dx, dy);
    // The x axis (turned by rotation + shearX; reversed by a negative scale) points at the target.
    float wanted = std::atan2(dy, dx) / kDegRad - bone.ashearX;
    if (bone.ascaleX < 0)
        wanted += 180;
    float scaleX = bone.ascaleX, scaleY = bone.ascaleY;
    if (compress || stretch) {
        const float length = bone.data.length * std::fabs(scaleX), distance = std::hypot(dx, dy);
        if (length > 0.0001f && ((compress && distance < length) || (stretch && distance > length))) {
            const float factor = (distance / length - 1) * alpha + 1;
            scaleX *= factor;
            if (uniform)
                scaleY *= factor;
        }
    }
    bone.UpdateWorldTransformWith(bone.ax, bone.ay, MixRotation(bone.appliedRotation, wanted, alpha), scaleX, scaleY,
                                  bone.ashearX, bone.ashearY);
}

// The chain in the parent's own axes before its rotation: where the child's tip lies when the
// child's x axis points at angle (radians).
struct Chain {
    Matrix2 parentAxes; // the parent's local matrix without its rotation
    float jointX, jointY, childLength;

    void Tip(float angle, float& x, float& y) const
    {
        const float localX = jointX + childLength * std::cos(angle), localY = jointY + childLength * std::sin(angle);
        x = parentAxes.a * localX + parentAxes.b * localY;
        y = parentAxes.c * localX + parentAxes.d * localY;
    }
    float Reach(float angle) const
    {
        float x = 0, y = 0;
        Tip(angle, x, y);
        return std::hypot(x, y);
    }
};

void ApplyTwoBones(Bone& parent, Bone& child, float targetX, float targetY, int bendDirection, bool stretch,
                   bool uniform, float softness, float alpha)
{
    if (alpha == 0) {
        child.UpdateWorldTransform();
        return;
    }
    float tx = 0, ty = 0;
    parent.ParentFrame().Solve(targetX - parent.worldX, targetY - parent.worldY, tx, ty);
    const float rx = parent.ashearX * kDegRad, ry = (90 + parent.ashearY) * kDegRad;
    float scaleX = parent.ascaleX, scaleY = parent.ascaleY;
    Chain chain{{std::cos(rx) * scaleX, std::cos(ry) * scaleY, std::sin(rx) * scaleX, std::sin(ry) * scaleY},
                child.ax,
                child.ay,
                child.data.length * child.ascaleX};

    // The straight chain reaches furthest; bending the joint by up to half a turn to the bend side
    // brings the tip closer.
    const float straight = std::atan2(child.ay, child.ax);
    const float side = bendDirection < 0 ? -1.0f : 1.0f;
    const float longest = chain.Reach(straight), shortest = chain.Reach(straight + side * kPi);
    float distance = std::hypot(tx, ty);
    if (softness > 0 && distance > longest - softness) {
        // Within softness of full reach the tip eases towards it, reaching it softness beyond.
        const float over = std::min(1.0f, (distance - (longest - softness)) / (softness * 2));
        distance = longest - softness + softness * (1 - (1 - over) * (1 - over));
    }
    if (stretch && distance > longest && longest > 0.0001f) {
        const float factor = (distance / longest - 1) * alpha + 1;
        scaleX *= factor;
        if (uniform)
            scaleY *= factor;
        chain.parentAxes = {chain.parentAxes.a * factor, chain.parentAxes.b * (uniform ? factor : 1),
                            chain.parentAxes.c * factor, chain.parentAxes.d * (uniform ? factor : 1)};
    }
    float bend = 0;
    if (longest > shortest && distance < longest) {
        if (distance <= shortest) {
            bend = kPi;
        } else {
            float low = 0, high = kPi;
            for (int i = 0; i < 40; ++i) {
                const float middle = (low + high) / 2;
                if (chain.Reach(straight + side * middle) > distance)
                    low = middle;
                else
                    high = middle;
            }
            bend = (low + high) / 2;
        }
    }
    const float childAngle = straight + side * bend;
    float tipX = 0, tipY = 0;
    chain.Tip(childAngle, tipX, tipY);
    const float parentRotation = (std::atan2(ty, tx) - std::atan2(tipY, tipX)) / kDegRad;
    const float childRotation = childAngle / kDegRad - child.ashearX;
    parent.UpdateWorldTransformWith(parent.ax, parent.ay, MixRotation(parent.appliedRotation, parentRotation, alpha),
                                    scaleX, scaleY, parent.ashearX, parent.ashearY);
    child.UpdateWorldTransformWith(child.ax, child.ay, MixRotation(child.appliedRotation, childRotation, alpha),
                                   child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
}
} // namespace

IkConstraint::IkConstraint(const IkConstraintData& constraintData, const Skeleton& skeleton)
    : data(constraintData), target(skeleton.bones[static_cast<size_t>(constraintData.target->index)].get())
{
    for (const BoneData* bone : data.bones)
        bones.push_back(skeleton.bones[static_cast<size_t>(bone->index)].get());
    SetToSetupPose();
}

void IkConstraint::SetToSetupPose()
{
    bendDirection = data.bendDirection;
    compress = data.compress;
    stretch = data.stretch;
    mix = data.mix;
    softness = data.softness;
}

void IkConstraint::Apply() const
{
    if (bones.size() == 1)
        ApplyOneBone(*bones[0], target->worldX, target->worldY, compress, stretch, data.uniform, mix);
    else if (bones.size() == 2)
        ApplyTwoBones(*bones[0], *bones[1], target->worldX, target->worldY, bendDirection, stretch, data.uniform,
                      softness, mix);
}

} // namespace skel
