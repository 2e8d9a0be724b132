#pragma once
// The setup data of a skeleton, shared by every pose made from it: bones, slots, skins, events and
// animations. SkeletonJson reads it; Skeleton poses it.

#include "Files/Animation/Skeleton/Attachment.h"
#include "Files/Animation/Skeleton/Color.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace skel {

class Skeleton;
struct Event;

// What a bone takes from its parent's world transform besides its position.
enum class TransformMode {
    Normal,                 // everything
    OnlyTranslation,        // nothing
    NoRotationOrReflection, // the parent's scale only
    NoScale,                // the parent's rotation and reflection
    NoScaleOrReflection     // the parent's rotation only
};

struct BoneData {
    int index = 0;
    std::string name;
    const BoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    TransformMode transformMode = TransformMode::Normal;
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
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    void SetAttachment(int slotIndex, const std::string& attachmentName, std::shared_ptr<Attachment> attachment);
    Attachment* GetAttachment(int slotIndex, std::string_view attachmentName) const;
    // Every entry of the other skin, replacing entries of the same slot and name.
    void CopySkin(const Skin& other);

    struct Entry {
        int slotIndex;
        std::string name;
        std::shared_ptr<Attachment> attachment;
    };
    const std::deque<Entry>& Entries() const { return m_entries; }

    std::string name;

private:
    struct Key {
        int slotIndex;
        std::string_view name; // the entry's own name
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const Key& key) const
        {
            return std::hash<std::string_view>{}(key.name) * 31 + static_cast<size_t>(key.slotIndex);
        }
    };
    struct KeyEqual {
        bool operator()(const Key& a, const Key& b) const { return a.slotIndex == b.slotIndex && a.name == b.name; }
    };
    std::deque<Entry> m_entries; // a deque: the index's name views stay valid as it grows
    std::unordered_map<Key, size_t, KeyHash, KeyEqual> m_index; // entry of each slot and name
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

enum class TimelineType {
    Rotate,
    Translate,
    Scale,
    Shear,
    Attachment,
    Color,
    TwoColor,
    Event,
    Deform,
    DrawOrder,
    IkConstraint,
    TransformConstraint,
    PathConstraintPosition,
    PathConstraintSpacing,
    PathConstraintMix
};

// Constraints, applied in their order among the bones' world transforms. Each moves its bones
// towards what it asks by its mixes (0: not at all, 1: fully).

// Turns one bone, or two (a parent and its child), so that the chain's end reaches the target bone.
struct IkConstraintData {
    std::string name;
    int index = 0;
    int order = 0;
    std::vector<const BoneData*> bones;
    const BoneData* target = nullptr;
    int bendDirection = 1; // two bones: the side the joint bends to
    bool compress = false; // one bone: shortens to the target
    bool stretch = false;  // lengthens to the target
    bool uniform = false;  // compress and stretch scale both axes
    float mix = 1;
    float softness = 0; // distance before full reach over which the chain slows down
};

// Moves the bones' rotation, position, scale and shear towards the target bone's.
struct TransformConstraintData {
    std::string name;
    int index = 0;
    int order = 0;
    std::vector<const BoneData*> bones;
    const BoneData* target = nullptr;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    bool relative = false; // adds the target's values instead of taking them
    bool local = false;    // works on local values instead of world ones
};

enum class PositionMode { Fixed, Percent };
enum class SpacingMode { Length, Fixed, Percent };
enum class RotateMode { Tangent, Chain, ChainScale };

// Places the bones one after the other along the path attachment the target slot shows.
struct PathConstraintData {
    std::string name;
    int index = 0;
    int order = 0;
    std::vector<const BoneData*> bones;
    const SlotData* target = nullptr;
    PositionMode positionMode = PositionMode::Percent;
    SpacingMode spacingMode = SpacingMode::Length;
    RotateMode rotateMode = RotateMode::Tangent;
    float offsetRotation = 0, position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
};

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

// Items of one kind by name, in the order they were added; the first of a name is found.
template <typename T> class NamedList {
public:
    T& Add(std::unique_ptr<T> item)
    {
        T& added = *item;
        m_byName.emplace(added.name, &added);
        m_items.push_back(std::move(item));
        return added;
    }
    T* Find(std::string_view name) const
    {
        const auto found = m_byName.find(name);
        return found != m_byName.end() ? found->second : nullptr;
    }
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const std::unique_ptr<T>& operator[](size_t index) const { return m_items[index]; }
    const std::unique_ptr<T>& front() const { return m_items.front(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::vector<std::unique_ptr<T>> m_items;
    std::unordered_map<std::string, T*, Hash, std::equal_to<>> m_byName;
};

class SkeletonData {
public:
    const BoneData* FindBone(std::string_view name) const { return bones.Find(name); }
    const SlotData* FindSlot(std::string_view name) const { return slots.Find(name); }
    Skin* FindSkin(std::string_view name) const { return skins.Find(name); }
    const EventData* FindEvent(std::string_view name) const { return events.Find(name); }
    const Animation* FindAnimation(std::string_view name) const { return animations.Find(name); }

    NamedList<BoneData> bones;
    NamedList<SlotData> slots;
    NamedList<Skin> skins;
    Skin* defaultSkin = nullptr;
    NamedList<EventData> events;
    NamedList<Animation> animations;
    NamedList<IkConstraintData> ikConstraints;
    NamedList<TransformConstraintData> transformConstraints;
    NamedList<PathConstraintData> pathConstraints;
};

} // namespace skel
