#include "Files/Animation/Skeleton/SkeletonData.h"

#include "Files/Animation/Skeleton/Timelines.h"

#include <cmath>

namespace skel {
namespace {
template <typename T> T* FindByName(const std::vector<std::unique_ptr<T>>& items, std::string_view name)
{
    for (const auto& item : items)
        if (item->name == name)
            return item.get();
    return nullptr;
}
} // namespace

void Skin::SetAttachment(int slotIndex, const std::string& attachmentName, std::shared_ptr<Attachment> attachment)
{
    for (Entry& entry : m_entries)
        if (entry.slotIndex == slotIndex && entry.name == attachmentName) {
            entry.attachment = std::move(attachment);
            return;
        }
    m_entries.push_back({slotIndex, attachmentName, std::move(attachment)});
}

Attachment* Skin::GetAttachment(int slotIndex, std::string_view attachmentName) const
{
    for (const Entry& entry : m_entries)
        if (entry.slotIndex == slotIndex && entry.name == attachmentName)
            return entry.attachment.get();
    return nullptr;
}

void Skin::CopySkin(const Skin& other)
{
    for (const Entry& entry : other.m_entries)
        SetAttachment(entry.slotIndex, entry.name, entry.attachment);
}

const BoneData* SkeletonData::FindBone(std::string_view name) const
{
    return FindByName(bones, name);
}

const SlotData* SkeletonData::FindSlot(std::string_view name) const
{
    return FindByName(slots, name);
}

Skin* SkeletonData::FindSkin(std::string_view name) const
{
    return FindByName(skins, name);
}

const EventData* SkeletonData::FindEvent(std::string_view name) const
{
    return FindByName(events, name);
}

const Animation* SkeletonData::FindAnimation(std::string_view name) const
{
    return FindByName(animations, name);
}

void Animation::Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<const Event*>* events,
                      float alpha) const
{
    if (loop && duration > 0) {
        time = std::fmod(time, duration);
        if (time < 0)
            time += duration;
        if (lastTime > 0)
            lastTime = std::fmod(lastTime, duration);
    }
    for (const auto& timeline : timelines)
        timeline->Apply(skeleton, lastTime, time, events, alpha);
}

const EventTimeline* Animation::Events() const
{
    for (const auto& timeline : timelines)
        if (timeline->type == TimelineType::Event)
            return static_cast<const EventTimeline*>(timeline.get());
    return nullptr;
}

} // namespace skel
