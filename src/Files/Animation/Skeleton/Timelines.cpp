/*
 * Writes keyed values into a skeleton's bones, slots, constraints and draw order at a given time.
 * A pose timeline finds the last key at or before the time, eases towards the following key by the
 * found key's curve, and moves the current value by alpha of the remaining distance, so results
 * depend on what earlier calls left in the pose. Attachments, draw order and the IK flags switch
 * whole and ignore alpha. Before the first key the pose stays untouched. Events are collected by
 * time range instead. Keys must be in time order, since the search is binary.
 */
#include "Files/Animation/Skeleton/Timelines.h"

#include "Files/Animation/Skeleton/Skeleton.h"

#include "Files/Animation/Skeleton/SkeletonMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace skel {
namespace {
// One coordinate of a cubic Bézier whose ends are fixed at 0 and 1, which is why only the two
// inner control values are passed.
float CubicAt(float p1, float p2, float t)
{
    const float u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

// The key index i with keys[i].time <= time < keys[i + 1].time; -1 before the first key.
template <typename Keys> int KeyBefore(const Keys& keys, float time)
{
    // The upper bound makes a key count from its own time on, and picks the last of several keys
    // at one time: with keys at 0, 1, 1, 2, time 1 gives index 2.
    const auto after =
        std::upper_bound(keys.begin(), keys.end(), time, [](float at, const auto& key) { return at < key.time; });
    return static_cast<int>(after - keys.begin()) - 1;
}

// Shortest turn from one angle to another, in degrees.
float Turn(float from, float to)
{
    // From 350 to 10 the difference is -340, which wraps to a turn of 20.
    return WrapDegrees(to - from);
}

// The eased share of the way from key i to the next at time.
template <typename Keys> float Eased(const Keys& keys, int i, float time)
{
    // Reads key i + 1 unchecked, so callers must first make sure that i is not the last key.
    const auto& key = keys[static_cast<size_t>(i)];
    const float span = keys[static_cast<size_t>(i) + 1].time - key.time;
    return key.curve.Percent(span > 0 ? (time - key.time) / span : 0);
}

// The slot shows the attachment, or a linked mesh that follows its deform keys.
bool ShowsDeformOf(const Slot& slot, const VertexAttachment* attachment)
{
    if (slot.attachment == attachment)
        return true;
    // The cast gives null for an empty slot as well as for an attachment that has no vertices to
    // deform.
    const auto* shown = dynamic_cast<const VertexAttachment*>(slot.attachment);
    return shown != nullptr && shown->DeformSource() == attachment;
}

Color Between(const Color& from, const Color& to, float t)
{
    Color color;
    color.Set(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
              from.a + (to.a - from.a) * t);
    return color;
}

void MixColor(Color& color, const Color& wanted, float alpha)
{
    color = Between(color, wanted, alpha);
}

void Mix(float& value, float wanted, float alpha)
{
    value += (wanted - value) * alpha;
}
} // namespace

float Curve::Percent(float t) const
{
    // A share of 0 keeps the value of the key that starts the span until the next key takes over.
    if (kind == Stepped)
        return 0;
    if (kind == Linear)
        return t;
    // Solve x(s) = t on the curve by halving, then read y(s).
    float low = 0, high = 1;
    // Halving needs x to rise along the curve, which holds while cx1 and cx2 lie in 0..1. 24
    // rounds narrow s to about 6e-8, near the precision of a float.
    for (int i = 0; i < 24; ++i) {
        const float mid = (low + high) / 2;
        if (CubicAt(cx1, cx2, mid) < t)
            low = mid;
        else
            high = mid;
    }
    return CubicAt(cy1, cy2, (low + high) / 2);
}

void CurveTimeline::AddKey(float time, const std::array<float, 4>& values, const Curve& curve)
{
    keys.push_back({time, values, curve});
}

// Leaves a and b as the caller set them when there is no key yet.
bool CurveTimeline::Sample(float time, float& a, float& b) const
{
    std::array<float, 4> values{};
    if (!Sample(time, values))
        return false;
    a = values[0];
    b = values[1];
    return true;
}

bool CurveTimeline::Sample(float time, std::array<float, 4>& values) const
{
    const int i = KeyBefore(keys, time);
    if (i < 0)
        return false;
    const Key& key = keys[static_cast<size_t>(i)];
    values = key.values;
    // The last key has nothing to ease towards, so its values hold for all later times.
    if (static_cast<size_t>(i) + 1 >= keys.size())
        return true;
    const Key& next = keys[static_cast<size_t>(i) + 1];
    const float percent = Eased(keys, i, time);
    // Rotation eases along the shorter way: from 170 to -170 the turn is 20, so halfway gives 180
    // instead of 0. The result may leave -180..180. The other values ease by plain difference.
    for (size_t v = 0; v < values.size(); ++v)
        values[v] += (type == TimelineType::Rotate && v == 0 ? Turn(key.values[v], next.values[v])
                                                             : next.values[v] - key.values[v]) *
                     percent;
    return true;
}

void RotateTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const
{
    float angle = 0, unused = 0;
    if (!Sample(time, angle, unused))
        return;
    Bone& bone = *skeleton.bones[static_cast<size_t>(target)];
    const float wanted = bone.data.rotation + angle;
    // Blends along the shorter turn. With the bone at 10, setup 30 and key 20, the wanted angle is
    // 50; at alpha 0.25 the bone turns by 10 to 20.
    bone.rotation += Turn(bone.rotation, wanted) * alpha;
}

void TranslateTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const
{
    float x = 0, y = 0;
    if (!Sample(time, x, y))
        return;
    Bone& bone = *skeleton.bones[static_cast<size_t>(target)];
    bone.x += (bone.data.x + x - bone.x) * alpha;
    bone.y += (bone.data.y + y - bone.y) * alpha;
}

void ScaleTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const
{
    float x = 1, y = 1;
    if (!Sample(time, x, y))
        return;
    Bone& bone = *skeleton.bones[static_cast<size_t>(target)];
    // The key is a factor on the setup scale, not on the current one: setup 2 and key 1.5 want 3,
    // so a bone at 2 with alpha 0.5 reaches 2.5.
    bone.scaleX += (bone.data.scaleX * x - bone.scaleX) * alpha;
    bone.scaleY += (bone.data.scaleY * y - bone.scaleY) * alpha;
}

void ColorTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const
{
    const int i = KeyBefore(keys, time);
    if (i < 0)
        return;
    const Key& key = keys[static_cast<size_t>(i)];
    // The keyed colour is the wanted slot colour itself; unlike bone keys, it is not combined with
    // a setup value.
    const Color wanted = static_cast<size_t>(i) + 1 < keys.size()
                             ? Between(key.color, keys[static_cast<size_t>(i) + 1].color, Eased(keys, i, time))
                             : key.color;
    MixColor(skeleton.slots[static_cast<size_t>(slotIndex)]->color, wanted, alpha);
}

void TwoColorTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const
{
    const int i = KeyBefore(keys, time);
    if (i < 0)
        return;
    const Key& key = keys[static_cast<size_t>(i)];
    Color light = key.light, dark = key.dark;
    if (static_cast<size_t>(i) + 1 < keys.size()) {
        const Key& next = keys[static_cast<size_t>(i) + 1];
        const float t = Eased(keys, i, time);
        light = Between(key.light, next.light, t);
        dark = Between(key.dark, next.dark, t);
    }
    Slot& slot = *skeleton.slots[static_cast<size_t>(slotIndex)];
    MixColor(slot.color, light, alpha);
    MixColor(slot.dark, dark, alpha);
    // Marks the slot as having a dark colour. This is set even at a small alpha, and no timeline
    // here clears it again.
    slot.hasDark = true;
}

void ShearTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const
{
    float x = 0, y = 0;
    if (!Sample(time, x, y))
        return;
    Bone& bone = *skeleton.bones[static_cast<size_t>(target)];
    Mix(bone.shearX, bone.data.shearX + x, alpha);
    Mix(bone.shearY, bone.data.shearY + y, alpha);
}

void IkConstraintTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const
{
    std::array<float, 4> values{};
    if (!Sample(time, values))
        return;
    IkConstraint& constraint = *skeleton.ikConstraints[static_cast<size_t>(target)];
    Mix(constraint.mix, values[0], alpha);
    Mix(constraint.softness, values[1], alpha);
    // The index cannot be -1 here because Sample succeeded. The held list must have an entry for
    // each key, and AddKey fills only the keys, so whoever adds a key must add both.
    const Held& step = held[static_cast<size_t>(KeyBefore(keys, time))];
    constraint.bendDirection = step.bendDirection;
    constraint.compress = step.compress;
    constraint.stretch = step.stretch;
}

void TransformConstraintTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*,
                                        float alpha) const
{
    std::array<float, 4> values{};
    if (!Sample(time, values))
        return;
    TransformConstraint& constraint = *skeleton.transformConstraints[static_cast<size_t>(target)];
    Mix(constraint.rotateMix, values[0], alpha);
    Mix(constraint.translateMix, values[1], alpha);
    Mix(constraint.scaleMix, values[2], alpha);
    Mix(constraint.shearMix, values[3], alpha);
}

void PathConstraintTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const
{
    std::array<float, 4> values{};
    if (!Sample(time, values))
        return;
    PathConstraint& constraint = *skeleton.pathConstraints[static_cast<size_t>(target)];
    // One class serves three kinds of key: position and spacing use the first value, and the
    // remaining kind holds both mixes.
    switch (type) {
    case TimelineType::PathConstraintPosition:
        Mix(constraint.position, values[0], alpha);
        break;
    case TimelineType::PathConstraintSpacing:
        Mix(constraint.spacing, values[0], alpha);
        break;
    default:
        Mix(constraint.rotateMix, values[0], alpha);
        Mix(constraint.translateMix, values[1], alpha);
        break;
    }
}

void AttachmentTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float) const
{
    const int i = KeyBefore(keys, time);
    if (i < 0)
        return;
    // The name is looked up through the skeleton at each call, so the result follows what the
    // skeleton offers for this slot at that moment.
    const Key& key = keys[static_cast<size_t>(i)];
    skeleton.slots[static_cast<size_t>(slotIndex)]->attachment =
        key.name ? skeleton.GetAttachment(slotIndex, *key.name) : nullptr;
}

void DeformTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const
{
    const int i = KeyBefore(keys, time);
    Slot& slot = *skeleton.slots[static_cast<size_t>(slotIndex)];
    if (i < 0 || !ShowsDeformOf(slot, attachment))
        return;
    const Key& key = keys[static_cast<size_t>(i)];
    const size_t length = attachment->DeformLength();
    // A deform already made for this attachment is kept, so that several animations can blend into
    // it. One left from another attachment, or of another length, has to be replaced before its
    // values can serve as a starting point.
    if (slot.deformAttachment != attachment || slot.deform.size() != length) {
        // From the attachment's own shape: its vertices, or no offsets for weighted ones.
        slot.deform = attachment->bones.empty() ? attachment->vertices : std::vector<float>(length, 0.0f);
        slot.deformAttachment = attachment;
    }
    // Null at the last key, whose vertices are then held as they are.
    const Key* next = static_cast<size_t>(i) + 1 < keys.size() ? &keys[static_cast<size_t>(i) + 1] : nullptr;
    const float span = next != nullptr ? next->time - key.time : 0;
    const float t = next != nullptr ? key.curve.Percent(span > 0 ? (time - key.time) / span : 0) : 0;
    // Bounded by the key as well as by the deform: vertices beyond a shorter key keep their
    // current values, and those beyond a shorter next key hold this key's value.
    for (size_t v = 0; v < length && v < key.vertices.size(); ++v) {
        float wanted = key.vertices[v];
        if (next != nullptr && v < next->vertices.size())
            wanted += (next->vertices[v] - wanted) * t;
        slot.deform[v] += (wanted - slot.deform[v]) * alpha;
    }
}

void DrawOrderTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float) const
{
    const int i = KeyBefore(keys, time);
    if (i < 0)
        return;
    const std::vector<int>& order = keys[static_cast<size_t>(i)].order;
    // The list is rebuilt from the slots and not permuted in place, so the result does not depend
    // on the previous order. The slot pointers are borrowed from the skeleton.
    skeleton.drawOrder.clear();
    if (order.empty()) {
        for (const auto& slot : skeleton.slots)
            skeleton.drawOrder.push_back(slot.get());
        return;
    }
    for (int index : order)
        skeleton.drawOrder.push_back(skeleton.slots[static_cast<size_t>(index)].get());
}

void EventTimeline::Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
                          float alpha) const
{
    if (events == nullptr)
        return;
    // With lastTime 0.9, time 0.1 and keys at 0 and 0.95, the inner call reports 0.95 and the loop
    // below then reports 0. The inner call cannot recurse again, as its end time is the largest
    // float.
    if (lastTime > time) {
        // Wrapped past the end of a loop: the rest of the last pass, then the start of this one.
        Apply(skeleton, lastTime, std::numeric_limits<float>::max(), events, alpha);
        // Below zero, so that a key at time 0 passes the strict comparison.
        lastTime = -1;
    }
    // The range excludes lastTime and includes time, so consecutive calls report a key on their
    // shared boundary once. The pointers lead into keys and become invalid if that vector
    // reallocates.
    for (const Event& key : keys)
        if (key.time > lastTime && key.time <= time)
            events->push_back(&key);
}

} // namespace skel
