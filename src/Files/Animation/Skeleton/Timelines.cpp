#include "Files/Animation/Skeleton/Timelines.h"

#include "Files/Animation/Skeleton/Skeleton.h"

#include <cmath>
#include <limits>

namespace skel {
namespace {
float CubicAt(float p1, float p2, float t)
{
    const float u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

// The key index i with keys[i].time <= time < keys[i + 1].time; -1 before the first key.
template <typename Keys> int KeyBefore(const Keys& keys, float time)
{
    int found = -1;
    for (size_t i = 0; i < keys.size() && keys[i].time <= time; ++i)
        found = static_cast<int>(i);
    return found;
}

// Shortest turn from one angle to another, in degrees.
float Turn(float from, float to)
{
    float delta = std::fmod(to - from, 360.0f);
    if (delta > 180)
        delta -= 360;
    else if (delta < -180)
        delta += 360;
    return delta;
}
} // namespace

float Curve::Percent(float t) const
{
    if (kind == Stepped)
        return 0;
    if (kind == Linear)
        return t;
    // Solve x(s) = t on the curve by halving, then read y(s).
    float low = 0, high = 1;
    for (int i = 0; i < 24; ++i) {
        const float mid = (low + high) / 2;
        if (CubicAt(cx1, cx2, mid) < t)
            low = mid;
        else
            high = mid;
    }
    return CubicAt(cy1, cy2, (low + high) / 2);
}

void CurveTimeline::AddKey(float time, float a, float b, const Curve& curve)
{
    keys.push_back({time, a, b, curve});
}

bool CurveTimeline::Sample(float time, float& a, float& b) const
{
    const int i = KeyBefore(keys, time);
    if (i < 0)
        return false;
    const Key& key = keys[static_cast<size_t>(i)];
    if (static_cast<size_t>(i) + 1 >= keys.size()) {
        a = key.a;
        b = key.b;
        return true;
    }
    const Key& next = keys[static_cast<size_t>(i) + 1];
    const float span = next.time - key.time;
    const float percent = key.curve.Percent(span > 0 ? (time - key.time) / span : 0);
    if (type == TimelineType::Rotate)
        a = key.a + Turn(key.a, next.a) * percent;
    else
        a = key.a + (next.a - key.a) * percent;
    b = key.b + (next.b - key.b) * percent;
    return true;
}

void RotateTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const
{
    float angle = 0, unused = 0;
    if (!Sample(time, angle, unused))
        return;
    Bone& bone = *skeleton.bones[static_cast<size_t>(target)];
    const float wanted = bone.data.rotation + angle;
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
    bone.scaleX += (bone.data.scaleX * x - bone.scaleX) * alpha;
    bone.scaleY += (bone.data.scaleY * y - bone.scaleY) * alpha;
}

void ColorTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const
{
    const int i = KeyBefore(keys, time);
    if (i < 0)
        return;
    const Key& key = keys[static_cast<size_t>(i)];
    Color wanted = key.color;
    if (static_cast<size_t>(i) + 1 < keys.size()) {
        const Key& next = keys[static_cast<size_t>(i) + 1];
        const float span = next.time - key.time;
        const float t = key.curve.Percent(span > 0 ? (time - key.time) / span : 0);
        wanted.Set(key.color.r + (next.color.r - key.color.r) * t, key.color.g + (next.color.g - key.color.g) * t,
                   key.color.b + (next.color.b - key.color.b) * t, key.color.a + (next.color.a - key.color.a) * t);
    }
    Color& color = skeleton.slots[static_cast<size_t>(slotIndex)]->color;
    color.Set(color.r + (wanted.r - color.r) * alpha, color.g + (wanted.g - color.g) * alpha,
              color.b + (wanted.b - color.b) * alpha, color.a + (wanted.a - color.a) * alpha);
}

void AttachmentTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float) const
{
    const int i = KeyBefore(keys, time);
    if (i < 0)
        return;
    const Key& key = keys[static_cast<size_t>(i)];
    skeleton.slots[static_cast<size_t>(slotIndex)]->attachment =
        key.name ? skeleton.GetAttachment(slotIndex, *key.name) : nullptr;
}

void DeformTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const
{
    const int i = KeyBefore(keys, time);
    Slot& slot = *skeleton.slots[static_cast<size_t>(slotIndex)];
    if (i < 0 || slot.attachment != attachment)
        return;
    const Key& key = keys[static_cast<size_t>(i)];
    const size_t length = attachment->DeformLength();
    if (slot.deformAttachment != attachment || slot.deform.size() != length) {
        // From the attachment's own shape: its vertices, or no offsets for weighted ones.
        slot.deform = attachment->bones.empty() ? attachment->vertices : std::vector<float>(length, 0.0f);
        slot.deformAttachment = attachment;
    }
    const Key* next = static_cast<size_t>(i) + 1 < keys.size() ? &keys[static_cast<size_t>(i) + 1] : nullptr;
    const float span = next != nullptr ? next->time - key.time : 0;
    const float t = next != nullptr ? key.curve.Percent(span > 0 ? (time - key.time) / span : 0) : 0;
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
    if (lastTime > time) {
        // Wrapped past the end of a loop: the rest of the last pass, then the start of this one.
        Apply(skeleton, lastTime, std::numeric_limits<float>::max(), events, alpha);
        lastTime = -1;
    }
    for (const Event& key : keys)
        if (key.time > lastTime && key.time <= time)
            events->push_back(&key);
}

} // namespace skel
