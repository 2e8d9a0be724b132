/*
 * Stores and finds skin attachments by slot and name, and plays an animation by running its
 * timelines in list order on one skeleton. When looping, Apply first wraps the times into the
 * duration, so the timelines see times within a single pass.
 */
#include "Files/Animation/Skeleton/SkeletonData.h"

#include "Files/Animation/Skeleton/Timelines.h"

#include <cmath>

namespace skel {
void Skin::SetAttachment(int slotIndex, const std::string& attachmentName, std::shared_ptr<Attachment> attachment)
{
    const auto found = m_index.find(Key{slotIndex, attachmentName});
    if (found != m_index.end()) {
        m_entries[found->second].attachment = std::move(attachment);
        return;
    }
    m_entries.push_back({slotIndex, attachmentName, std::move(attachment)});
    // The key views the name inside the stored entry, not the caller's string, which may be gone
    // after the call.
    m_index.emplace(Key{slotIndex, m_entries.back().name}, m_entries.size() - 1);
}

Attachment* Skin::GetAttachment(int slotIndex, std::string_view attachmentName) const
{
    const auto found = m_index.find(Key{slotIndex, attachmentName});
    return found != m_index.end() ? m_entries[found->second].attachment.get() : nullptr;
}

void Skin::CopySkin(const Skin& other)
{
    for (const Entry& entry : other.m_entries)
        SetAttachment(entry.slotIndex, entry.name, entry.attachment);
}

void Animation::Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<const Event*>* events,
                      float alpha) const
{
    if (loop && duration > 0) {
        time = std::fmod(time, duration);
        if (time < 0)
            time += duration;
        // A negative lastTime is left alone, so a key at 0 still falls in (lastTime, time]. With
        // duration 2, time 5 becomes 1 and time -0.5 becomes 1.5.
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
