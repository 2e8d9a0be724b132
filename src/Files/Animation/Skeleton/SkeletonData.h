#pragma once
// The setup data of a skeleton, shared by every pose made from it: bones, slots, skins, events and
// animations. SkeletonJson reads it; Skeleton poses it.

#include "Files/Animation/Skeleton/Attachment.h"
#include "Files/Animation/Skeleton/Color.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skel {

class Skeleton;
struct Event;

struct BoneData {
    int index = 0;
    std::string name;
    const BoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

enum class BlendMode { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

struct SlotData {
    int index = 0;
    std::string name;
    const BoneData* bone = nullptr;
    Color color;
    bool hasDark = false;
    Color dark{0, 0, 0, 0};
    std::optional<std::string> attachmentName;
    BlendMode blendMode = BlendMode::Normal;
};

// Attachments by slot index and name. Attachments are shared: a skin copied from another shows the
// same attachment objects.
class Skin {
public:
    explicit Skin(std::string skinName) : name(std::move(skinName)) {}

    void SetAttachment(int slotIndex, const std::string& attachmentName, std::shared_ptr<Attachment> attachment);
    Attachment* GetAttachment(int slotIndex, std::string_view attachmentName) const;
    // Every entry of the other skin, replacing entries of the same slot and name.
    void CopySkin(const Skin& other);

    struct Entry {
        int slotIndex;
        std::string name;
        std::shared_ptr<Attachment> attachment;
    };
    const std::vector<Entry>& Entries() const { return m_entries; }

    std::string name;

private:
    std::vector<Entry> m_entries;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// A key of an event timeline: the event's own values; stringValue is empty when the key gives none.
struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::optional<std::string> stringValue;
};

enum class TimelineType { Rotate, Translate, Scale, Attachment, Color, Event, Deform, DrawOrder };

// Keyed values over time. Apply poses the skeleton at time (seconds into the animation), mixing
// alpha of the keyed value over the current one; event timelines report the keys in (lastTime, time].
class Timeline {
public:
    explicit Timeline(TimelineType timelineType) : type(timelineType) {}
    virtual ~Timeline() = default;
    virtual void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
                       float alpha) const = 0;
    const TimelineType type;
};

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<std::unique_ptr<Timeline>> timelines;

    // Poses the skeleton at time; a looping animation wraps both times into its duration.
    void Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<const Event*>* events,
               float alpha) const;
    // The event timeline, or null.
    const class EventTimeline* Events() const;
};

class SkeletonData {
public:
    const BoneData* FindBone(std::string_view name) const;
    const SlotData* FindSlot(std::string_view name) const;
    Skin* FindSkin(std::string_view name) const;
    const EventData* FindEvent(std::string_view name) const;
    const Animation* FindAnimation(std::string_view name) const;

    std::vector<std::unique_ptr<BoneData>> bones;
    std::vector<std::unique_ptr<SlotData>> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<EventData>> events;
    std::vector<std::unique_ptr<Animation>> animations;
};

} // namespace skel
