/*
 * Builds the posed skeleton from its data, fixes the order in which bones and constraints are
 * computed, and then replays that order on each world update. The order is worked out once, during
 * construction, from the bone tree and the constraints' order numbers; a bone below a constrained
 * one can appear in it more than once. Poses and skins may change freely afterwards, since they
 * alter values and shown attachments but not the order. Runtime bones and slots sit at the index
 * of their data, which the lookups throughout rely on.
 */
#include "Files/Animation/Skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace skel {
namespace {
bool s_yDown = false;
} // namespace

// World transforms already computed stay as they are until the next update.
void SetYDown(bool yDown)
{
    s_yDown = yDown;
}

bool IsYDown()
{
    return s_yDown;
}

void Color::SetClamped(float red, float green, float blue, float alpha)
{
    r = std::clamp(red, 0.0f, 1.0f);
    g = std::clamp(green, 0.0f, 1.0f);
    b = std::clamp(blue, 0.0f, 1.0f);
    a = std::clamp(alpha, 0.0f, 1.0f);
}

void Slot::SetToSetupPose()
{
    color = data.color;
    hasDark = data.hasDark;
    dark = data.dark;
    // Looked up through the skeleton, so the current skin's attachment is preferred over the
    // default skin's. A slot without a setup attachment name shows nothing.
    attachment = data.attachmentName ? skeleton.GetAttachment(data.index, *data.attachmentName) : nullptr;
    deform.clear();
    deformAttachment = nullptr;
}

// Bones come first, then slots, then constraints, because each picks up pointers to the earlier
// ones by index. Bones and slots keep a reference to this skeleton, so it must stay at its
// address, and the data must outlive it. The constructor leaves the setup pose in place but
// computes no world transforms; that takes a call to UpdateWorldTransform.
Skeleton::Skeleton(const SkeletonData& skeletonData) : data(skeletonData)
{
    for (const auto& boneData : data.bones) {
        // The parent is taken from the bones built so far, so the data must list parents before
        // their children.
        Bone* parent =
            boneData->parent != nullptr ? bones[static_cast<size_t>(boneData->parent->index)].get() : nullptr;
        bones.push_back(std::make_unique<Bone>(*boneData, *this, parent));
    }
    for (const auto& slotData : data.slots) {
        auto slot = std::make_unique<Slot>(*slotData, *bones[static_cast<size_t>(slotData->bone->index)], *this);
        drawOrder.push_back(slot.get());
        slots.push_back(std::move(slot));
    }
    for (const auto& constraint : data.ikConstraints)
        ikConstraints.push_back(std::make_unique<IkConstraint>(*constraint, *this));
    for (const auto& constraint : data.transformConstraints)
        transformConstraints.push_back(std::make_unique<TransformConstraint>(*constraint, *this));
    for (const auto& constraint : data.pathConstraints)
        pathConstraints.push_back(std::make_unique<PathConstraint>(*constraint, *this));
    BuildUpdateOrder();
    SetToSetupPose();
}

void Skeleton::SortBone(Bone* bone)
{
    // Ancestors first, walked without recursion so that deep chains cannot exhaust the stack.
    std::vector<Bone*> chain;
    // Stops at the first ancestor already in the order. For root, A, B with root sorted, the walk
    // collects B, A and the reverse pass appends A, B. A bone already sorted adds nothing.
    for (Bone* at = bone; at != nullptr && !at->sorted; at = at->parent)
        chain.push_back(at);
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        (*at)->sorted = true;
        m_updateOrder.push_back({UpdateStep::BoneStep, *at});
    }
}

void Skeleton::SortReset(const Bone* ancestor)
{
    // The descendants of a bone a constraint moved are computed again after it.
    std::vector<const Bone*> pending{ancestor};
    while (!pending.empty()) {
        const Bone* at = pending.back();
        pending.pop_back();
        // Clearing the flag lets a later SortBone append the bone a second time, now after the
        // constraint. Children not yet sorted need no reset, and the starting bone keeps its own
        // flag.
        for (Bone* child : m_children[static_cast<size_t>(at->data.index)])
            if (child->sorted) {
                child->sorted = false;
                pending.push_back(child);
            }
    }
}

void Skeleton::BuildUpdateOrder()
{
    // Must be filled before the first SortReset, which finds a bone's children here.
    m_children.assign(bones.size(), {});
    for (const auto& bone : bones)
        if (bone->parent != nullptr)
            m_children[static_cast<size_t>(bone->parent->data.index)].push_back(bone.get());
    struct Pending {
        int order;
        UpdateStep step;
    };
    std::vector<Pending> constraints;
    for (const auto& constraint : ikConstraints)
        constraints.push_back({constraint->data.order, {UpdateStep::Ik, constraint.get()}});
    for (const auto& constraint : transformConstraints)
        constraints.push_back({constraint->data.order, {UpdateStep::Transform, constraint.get()}});
    for (const auto& constraint : pathConstraints)
        constraints.push_back({constraint->data.order, {UpdateStep::Path, constraint.get()}});
    // Stable, so constraints with equal order numbers keep the sequence they were gathered in:
    // inverse kinematics, then transform, then path, each in data order.
    std::stable_sort(constraints.begin(), constraints.end(),
                     [](const Pending& a, const Pending& b) { return a.order < b.order; });

    m_updateOrder.clear();
    for (const auto& bone : bones)
        bone->sorted = false;
    for (const Pending& pending : constraints) {
        std::vector<Bone*>* constrained = nullptr;
        switch (pending.step.kind) {
        case UpdateStep::Ik: {
            auto* constraint = static_cast<IkConstraint*>(pending.step.item);
            // The target's world transform has to be current when the constraint reads it, so its
            // step goes in first.
            SortBone(constraint->target);
            constrained = &constraint->bones;
            break;
        }
        case UpdateStep::Transform: {
            auto* constraint = static_cast<TransformConstraint*>(pending.step.item);
            SortBone(constraint->target);
            constrained = &constraint->bones;
            break;
        }
        case UpdateStep::Path: {
            auto* constraint = static_cast<PathConstraint*>(pending.step.item);
            SortBone(&constraint->target->bone);
            // Weighted path vertices hang on other bones too.
            for (const auto& skinOfData : data.skins)
                for (const Skin::Entry& entry : skinOfData->Entries())
                    if (entry.slotIndex == constraint->target->data.index &&
                        entry.attachment->type == AttachmentType::Path) {
                        const auto& path = static_cast<const PathAttachment&>(*entry.attachment);
                        // The list holds, per vertex, a bone count followed by that many indices:
                        // 2, 4, 7, 1, 3 means bones 4 and 7, then bone 3. It is empty for
                        // unweighted paths. Every skin is searched because the order is not
                        // rebuilt when the skin changes.
                        for (size_t i = 0; i < path.bones.size(); i += static_cast<size_t>(path.bones[i]) + 1)
                            for (int b = 1; b <= path.bones[i]; ++b)
                                SortBone(bones[static_cast<size_t>(path.bones[i + static_cast<size_t>(b)])].get());
                    }
            constrained = &constraint->bones;
            break;
        }
        case UpdateStep::BoneStep:
            break;
        }
        // The constrained bones are computed, then the constraint adjusts them, then their
        // descendants are marked to be computed again. For a chain A, B with hand H below, the
        // order becomes A, B, constraint, H.
        for (Bone* bone : *constrained)
            SortBone(bone);
        m_updateOrder.push_back(pending.step);
        for (Bone* bone : *constrained)
            SortReset(bone);
        // A constrained bone below another was just reset by it. Marking it sorted again keeps a
        // later bone step from overwriting what the constraint gave it.
        for (Bone* bone : *constrained)
            bone->sorted = true;
    }
    // Adds the bones no constraint asked for and those still reset, so each has a step after the
    // last constraint that moved a bone above it.
    for (const auto& bone : bones)
        SortBone(bone.get());
}

void Skeleton::UpdateWorldTransform()
{
    // The item is an untyped pointer and the casts are unchecked, so kind must match the type it
    // was stored from in SortBone or BuildUpdateOrder.
    for (const UpdateStep& step : m_updateOrder) {
        switch (step.kind) {
        case UpdateStep::BoneStep:
            static_cast<Bone*>(step.item)->UpdateWorldTransform();
            break;
        case UpdateStep::Ik:
            static_cast<const IkConstraint*>(step.item)->Apply();
            break;
        case UpdateStep::Transform:
            static_cast<const TransformConstraint*>(step.item)->Apply();
            break;
        case UpdateStep::Path:
            static_cast<PathConstraint*>(step.item)->Apply();
            break;
        }
    }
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
    for (auto& constraint : ikConstraints)
        constraint->SetToSetupPose();
    for (auto& constraint : transformConstraints)
        constraint->SetToSetupPose();
    for (auto& constraint : pathConstraints)
        constraint->SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose()
{
    // Refilled in slot order, which undoes any reordering made while posing.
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
            // With no previous skin there is nothing to swap, so the setup attachment names are
            // looked up instead; slots whose name the new skin lacks keep what they show.
            for (auto& slot : slots)
                if (slot->data.attachmentName)
                    if (Attachment* attachment = newSkin->GetAttachment(slot->data.index, *slot->data.attachmentName))
                        slot->attachment = attachment;
        }
    }
    // Assigned last, as the swap above still needs the old skin. Passing null changes only this
    // pointer; slots keep their attachments until they are next looked up.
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
    const BoneData* found = data.FindBone(name);
    // The result belongs to the skeleton and is null for an unknown name.
    return found != nullptr ? bones[static_cast<size_t>(found->index)].get() : nullptr;
}

Slot* Skeleton::FindSlot(std::string_view name) const
{
    const SlotData* found = data.FindSlot(name);
    return found != nullptr ? slots[static_cast<size_t>(found->index)].get() : nullptr;
}

} // namespace skel
