#include "Files/Animation/Skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace skel {
namespace {
bool s_yDown = false;
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;
} // namespace

void SetYDown(bool yDown)
{
    s_yDown = yDown;
}

void Color::SetClamped(float red, float green, float blue, float alpha)
{
    r = std::clamp(red, 0.0f, 1.0f);
    g = std::clamp(green, 0.0f, 1.0f);
    b = std::clamp(blue, 0.0f, 1.0f);
    a = std::clamp(alpha, 0.0f, 1.0f);
}

void Bone::SetToSetupPose()
{
    x = data.x;
    y = data.y;
    rotation = data.rotation;
    scaleX = data.scaleX;
    scaleY = data.scaleY;
}

void Bone::UpdateWorldTransform(const Skeleton& skeleton)
{
    appliedRotation = rotation;
    const float radians = rotation * kDegrees;
    const float cosine = std::cos(radians), sine = std::sin(radians);
    const float la = cosine * scaleX, lb = -sine * scaleY, lc = sine * scaleX, ld = cosine * scaleY;
    if (parent == nullptr) {
        const float sx = skeleton.scaleX, sy = s_yDown ? -skeleton.scaleY : skeleton.scaleY;
        a = la * sx;
        b = lb * sx;
        c = lc * sy;
        d = ld * sy;
        worldX = x * sx + skeleton.x;
        worldY = y * sy + skeleton.y;
        return;
    }
    const Bone& p = *parent;
    worldX = p.a * x + p.b * y + p.worldX;
    worldY = p.c * x + p.d * y + p.worldY;
    a = p.a * la + p.b * lc;
    b = p.a * lb + p.b * ld;
    c = p.c * la + p.d * lc;
    d = p.c * lb + p.d * ld;
}

void Bone::WorldToLocal(float worldPointX, float worldPointY, float& localX, float& localY) const
{
    const float determinant = a * d - b * c;
    if (determinant == 0) {
        localX = localY = 0;
        return;
    }
    const float px = worldPointX - worldX, py = worldPointY - worldY;
    localX = (px * d - py * b) / determinant;
    localY = (py * a - px * c) / determinant;
}

float Bone::WorldRotationX() const
{
    return std::atan2(c, a) / kDegrees;
}

float Bone::WorldRotationY() const
{
    return std::atan2(d, b) / kDegrees;
}

float Bone::WorldScaleX() const
{
    return std::sqrt(a * a + c * c);
}

float Bone::WorldScaleY() const
{
    return std::sqrt(b * b + d * d);
}

void Slot::SetToSetupPose()
{
    color = data.color;
    hasDark = data.hasDark;
    dark = data.dark;
    attachment = data.attachmentName ? skeleton.GetAttachment(data.index, *data.attachmentName) : nullptr;
    deform.clear();
    deformAttachment = nullptr;
}

Skeleton::Skeleton(const SkeletonData& skeletonData) : data(skeletonData)
{
    for (const auto& boneData : data.bones) {
        Bone* parent =
            boneData->parent != nullptr ? bones[static_cast<size_t>(boneData->parent->index)].get() : nullptr;
        bones.push_back(std::make_unique<Bone>(*boneData, parent));
    }
    for (const auto& slotData : data.slots) {
        auto slot = std::make_unique<Slot>(*slotData, *bones[static_cast<size_t>(slotData->bone->index)], *this);
        drawOrder.push_back(slot.get());
        slots.push_back(std::move(slot));
    }
    SetToSetupPose();
}

void Skeleton::UpdateWorldTransform()
{
    // Bones come parents first, so one pass in order is enough.
    for (auto& bone : bones)
        bone->UpdateWorldTransform(*this);
}

void Skeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose()
{
    for (auto& bone : bones)
        bone->SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose()
{
    drawOrder.clear();
    for (auto& slot : slots) {
        drawOrder.push_back(slot.get());
        slot->SetToSetupPose();
    }
}

void Skeleton::SetSkin(const Skin* newSkin)
{
    if (newSkin == skin)
        return;
    if (newSkin != nullptr) {
        if (skin != nullptr) {
            for (const Skin::Entry& entry : skin->Entries()) {
                Slot& slot = *slots[static_cast<size_t>(entry.slotIndex)];
                if (slot.attachment == entry.attachment.get())
                    slot.attachment = newSkin->GetAttachment(entry.slotIndex, entry.name);
            }
        } else {
            for (auto& slot : slots)
                if (slot->data.attachmentName)
                    if (Attachment* attachment = newSkin->GetAttachment(slot->data.index, *slot->data.attachmentName))
                        slot->attachment = attachment;
        }
    }
    skin = newSkin;
}

bool Skeleton::SetSkinByName(std::string_view name)
{
    const Skin* found = data.FindSkin(name);
    if (found == nullptr)
        return false;
    SetSkin(found);
    return true;
}

Attachment* Skeleton::GetAttachment(int slotIndex, std::string_view name) const
{
    if (skin != nullptr)
        if (Attachment* attachment = skin->GetAttachment(slotIndex, name))
            return attachment;
    return data.defaultSkin != nullptr ? data.defaultSkin->GetAttachment(slotIndex, name) : nullptr;
}

Bone* Skeleton::FindBone(std::string_view name) const
{
    for (const auto& bone : bones)
        if (bone->data.name == name)
            return bone.get();
    return nullptr;
}

Slot* Skeleton::FindSlot(std::string_view name) const
{
    for (const auto& slot : slots)
        if (slot->data.name == name)
            return slot.get();
    return nullptr;
}

} // namespace skel
