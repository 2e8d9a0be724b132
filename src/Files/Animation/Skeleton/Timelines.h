#pragma once
// The kinds of keyed values an animation holds. Between keys, values follow each key's curve:
// linear, stepped (held until the next key) or a cubic Bézier through (0, 0), (cx1, cy1), (cx2, cy2),
// (1, 1).

#include "Files/Animation/Skeleton/Attachment.h"
#include "Files/Animation/Skeleton/SkeletonData.h"

#include <array>

namespace skel {

struct Curve {
    enum Kind { Linear, Stepped, Bezier } kind = Linear;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;

    // The eased share (0..1) of the way between two keys at the linear share t.
    float Percent(float t) const;
};

// Keys of up to four floats with their curves; Sample gives the values at a time.
class CurveTimeline : public Timeline {
public:
    CurveTimeline(TimelineType timelineType, int targetIndex) : Timeline(timelineType), target(targetIndex) {}
    void AddKey(float time, float a, float b, const Curve& curve) { AddKey(time, {a, b, 0, 0}, curve); }
    void AddKey(float time, const std::array<float, 4>& values, const Curve& curve);
    // False before the first key.
    bool Sample(float time, float& a, float& b) const;
    bool Sample(float time, std::array<float, 4>& values) const;

    const int target; // bone, slot or constraint index
    struct Key {
        float time;
        std::array<float, 4> values;
        Curve curve;
    };
    std::vector<Key> keys;
};

// Key values are degrees added to the bone's setup rotation.
class RotateTimeline : public CurveTimeline {
public:
    explicit RotateTimeline(int bone) : CurveTimeline(TimelineType::Rotate, bone) {}
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>*, float alpha) const override;
};

// Key values are added to the bone's setup position.
class TranslateTimeline : public CurveTimeline {
public:
    explicit TranslateTimeline(int bone) : CurveTimeline(TimelineType::Translate, bone) {}
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>*, float alpha) const override;
};

// Key values multiply the bone's setup scale.
class ScaleTimeline : public CurveTimeline {
public:
    explicit ScaleTimeline(int bone) : CurveTimeline(TimelineType::Scale, bone) {}
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>*, float alpha) const override;
};

// Key values are degrees added to the bone's setup shear.
class ShearTimeline : public CurveTimeline {
public:
    explicit ShearTimeline(int bone) : CurveTimeline(TimelineType::Shear, bone) {}
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>*, float alpha) const override;
};

// Key values: mix and softness, eased; bend direction, compress and stretch held until the next key.
class IkConstraintTimeline : public CurveTimeline {
public:
    explicit IkConstraintTimeline(int constraint) : CurveTimeline(TimelineType::IkConstraint, constraint) {}
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>*, float alpha) const override;

    struct Held {
        int bendDirection;
        bool compress, stretch;
    };
    std::vector<Held> held; // one per key
};

// Key values: the rotate, translate, scale and shear mixes.
class TransformConstraintTimeline : public CurveTimeline {
public:
    explicit TransformConstraintTimeline(int constraint) : CurveTimeline(TimelineType::TransformConstraint, constraint)
    {
    }
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>*, float alpha) const override;
};

// Key values: the path position, the spacing, or the rotate and translate mixes.
class PathConstraintTimeline : public CurveTimeline {
public:
    PathConstraintTimeline(TimelineType timelineType, int constraint) : CurveTimeline(timelineType, constraint) {}
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>*, float alpha) const override;
};

class ColorTimeline : public Timeline {
public:
    explicit ColorTimeline(int slot) : Timeline(TimelineType::Color), slotIndex(slot) {}
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>*, float alpha) const override;

    const int slotIndex;
    struct Key {
        float time;
        Color color;
        Curve curve;
    };
    std::vector<Key> keys;
};

// The slot shows the attachment named by the last key at or before the time (none for no name).
// The slot's colour and its tint-black colour.
class TwoColorTimeline : public Timeline {
public:
    explicit TwoColorTimeline(int slot) : Timeline(TimelineType::TwoColor), slotIndex(slot) {}
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>*, float alpha) const override;

    const int slotIndex;
    struct Key {
        float time;
        Color light, dark;
        Curve curve;
    };
    std::vector<Key> keys;
};

class AttachmentTimeline : public Timeline {
public:
    explicit AttachmentTimeline(int slot) : Timeline(TimelineType::Attachment), slotIndex(slot) {}
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>*, float alpha) const override;

    const int slotIndex;
    struct Key {
        float time;
        std::optional<std::string> name;
    };
    std::vector<Key> keys;
};

// The slot's vertex attachment takes the keyed vertices (full length, as a slot's deform holds
// them), eased between keys; nothing while the slot shows another attachment.
class DeformTimeline : public Timeline {
public:
    DeformTimeline(int slot, const VertexAttachment* target)
        : Timeline(TimelineType::Deform), slotIndex(slot), attachment(target)
    {
    }
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>*, float alpha) const override;

    const int slotIndex;
    const VertexAttachment* const attachment;
    struct Key {
        float time;
        std::vector<float> vertices;
        Curve curve;
    };
    std::vector<Key> keys;
};

// The slots are drawn in the order of the last key at or before the time: slot indices, or the
// setup order for a key without one.
class DrawOrderTimeline : public Timeline {
public:
    DrawOrderTimeline() : Timeline(TimelineType::DrawOrder) {}
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>*, float alpha) const override;

    struct Key {
        float time;
        std::vector<int> order;
    };
    std::vector<Key> keys;
};

class EventTimeline : public Timeline {
public:
    EventTimeline() : Timeline(TimelineType::Event) {}
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
               float alpha) const override;

    std::vector<Event> keys; // in time order
};

} // namespace skel
