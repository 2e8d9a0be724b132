#pragma once
// A posed skeleton: bones with local and world transforms, slots showing attachments, a skin, a
// colour and a placement. World transforms follow the bone tree from the root; with y-down on
// (SetYDown), world y grows downwards as on screen, so positive rotations turn anticlockwise there.

#include "Files/Animation/Skeleton/SkeletonData.h"

#include <memory>
#include <string_view>
#include <vector>

namespace skel {

class Skeleton;

// Off by default; once on it holds for every skeleton.
void SetYDown(bool yDown);

struct Bone {
    Bone(const BoneData& boneData, Bone* parentBone) : data(boneData), parent(parentBone) { SetToSetupPose(); }
    void SetToSetupPose();
    void UpdateWorldTransform(const Skeleton& skeleton);
    // The local position, relative to this bone, of a world point.
    void WorldToLocal(float worldPointX, float worldPointY, float& localX, float& localY) const;
    float WorldRotationX() const;
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;

    const BoneData& data;
    Bone* parent;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    float appliedRotation = 0; // the rotation of the last world transform
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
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
    const Skin* skin = nullptr;
    Color color;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
};

} // namespace skel
