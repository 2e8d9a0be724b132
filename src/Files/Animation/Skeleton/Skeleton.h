#pragma once
// A posed skeleton: bones with local and world transforms, slots showing attachments, a skin, a
// colour and a placement. World transforms follow the bone tree from the root; with y-down on
// (SetYDown), world y grows downwards as on screen, so positive rotations turn anticlockwise there.

#include "Files/Animation/Skeleton/SkeletonData.h"
#include "Files/Animation/Skeleton/SkeletonMath.h"

#include <memory>
#include <string_view>
#include <vector>

namespace skel {

class Skeleton;
struct Slot;

// Off by default; once on it holds for every skeleton.
void SetYDown(bool yDown);

// A bone's local pose (x, y, rotation, scale, shear) is what timelines set; the applied values are
// what its world transform was last computed from, which constraints change.
struct Bone {
    Bone(const BoneData& boneData, const Skeleton& owner, Bone* parentBone)
        : data(boneData), skeleton(owner), parent(parentBone)
    {
        SetToSetupPose();
    }
    void SetToSetupPose();
    // From the local pose.
    void UpdateWorldTransform();
    // From the given values, which become the applied ones.
    void UpdateWorldTransformWith(float localX, float localY, float localRotation, float localScaleX, float localScaleY,
                                  float localShearX, float localShearY);
    // The applied values that give the current world transform (after a constraint changed it).
    void UpdateAppliedTransform();
    // The matrix the local transform is taken through to world space: the parent's world matrix
    // for a bone that inherits everything (and the closest such frame for those that inherit less).
    Matrix2 ParentFrame() const;
    // The local position, relative to this bone, of a world point.
    void WorldToLocal(float worldPointX, float worldPointY, float& localX, float& localY) const;
    // Turns the world transform by degrees.
    void RotateWorld(float degrees);
    float WorldRotationX() const;
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;

    const BoneData& data;
    const Skeleton& skeleton;
    Bone* parent;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    float ax = 0, ay = 0, appliedRotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    bool sorted = false; // set while the update order is built

private:
    void SetWorld(const Matrix2& world);
};

// The state of a constraint that timelines key; the rest is its data's.
struct IkConstraint {
    IkConstraint(const IkConstraintData& constraintData, const Skeleton& skeleton);
    void SetToSetupPose();
    void Apply() const;

    const IkConstraintData& data;
    std::vector<Bone*> bones;
    Bone* target;
    int bendDirection = 1;
    bool compress = false, stretch = false;
    float mix = 1, softness = 0;
};

struct TransformConstraint {
    TransformConstraint(const TransformConstraintData& constraintData, const Skeleton& skeleton);
    void SetToSetupPose();
    void Apply() const;

    const TransformConstraintData& data;
    std::vector<Bone*> bones;
    Bone* target;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
};

struct PathConstraint {
    PathConstraint(const PathConstraintData& constraintData, const Skeleton& skeleton);
    void SetToSetupPose();
    void Apply();

    const PathConstraintData& data;
    std::vector<Bone*> bones;
    Slot* target;
    float position = 0, spacing = 0, rotateMix = 1, translateMix = 1;

private:
    std::vector<float> m_world, m_spaces, m_lengths, m_places; // reused each apply: m_places are x, y, angle
};

struct Slot {
    Slot(const SlotData& slotData, Bone& slotBone, const Skeleton& owner)
        : data(slotData), bone(slotBone), skeleton(owner)
    {
    }
    void SetToSetupPose();

    const SlotData& data;
    Bone& bone;
    const Skeleton& skeleton;
    Color color;
    bool hasDark = false;
    Color dark{0, 0, 0, 0};
    Attachment* attachment = nullptr;
    // Vertices a deform timeline gave the vertex attachment deformAttachment (plain vertices: local
    // positions; weighted: offsets of each bone's vertex); empty shows the attachment's own.
    std::vector<float> deform;
    const Attachment* deformAttachment = nullptr;
};

class Skeleton {
public:
    explicit Skeleton(const SkeletonData& skeletonData);

    // Bones and constraints in their update order.
    void UpdateWorldTransform();
    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // Null shows the setup attachments of the default skin only. Changing skins swaps, in every slot
    // that shows an attachment of the old skin, the new skin's attachment of the same name.
    void SetSkin(const Skin* newSkin);
    // False, with the skin unchanged, when the data has no skin of that name.
    bool SetSkinByName(std::string_view name);
    // The current skin's attachment, else the default skin's.
    Attachment* GetAttachment(int slotIndex, std::string_view name) const;

    Bone* FindBone(std::string_view name) const;
    Slot* FindSlot(std::string_view name) const;
    Bone* Root() const { return bones.empty() ? nullptr : bones.front().get(); }

    const SkeletonData& data;
    std::vector<std::unique_ptr<Bone>> bones;
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<Slot*> drawOrder;
    std::vector<std::unique_ptr<IkConstraint>> ikConstraints;
    std::vector<std::unique_ptr<TransformConstraint>> transformConstraints;
    std::vector<std::unique_ptr<PathConstraint>> pathConstraints;
    const Skin* skin = nullptr;
    Color color;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;

private:
    // A bone whose world transform is computed, or a constraint applied, in turn.
    struct UpdateStep {
        enum Kind { BoneStep, Ik, Transform, Path } kind;
        void* item;
    };
    void BuildUpdateOrder();
    void SortBone(Bone* bone);
    void SortReset(const Bone* ancestor);

    std::vector<UpdateStep> m_updateOrder;
    std::vector<std::vector<Bone*>> m_children; // by bone index
};

// The skeleton's y-down switch, read by the world transforms.
bool IsYDown();

} // namespace skel
