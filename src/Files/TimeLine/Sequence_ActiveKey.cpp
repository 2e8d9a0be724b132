#include "Files/TimeLine/Sequence_ActiveKey.h"

namespace {
const CKeyframeBase* At(const KeyframeView& view, int32_t index)
{
    return view.at(view.keyframes, index);
}

// Whether the keyframe's span holds the head; a stretched last keyframe has no end.
bool Holds(const KeyframeView& view, int32_t index, float head)
{
    const CKeyframeBase* key = At(view, index);
    if (head < key->frame)
        return false;
    if (!key->stretch)
        return head < key->frame + key->length;
    if (index + 1 >= view.count)
        return true;
    return head < At(view, index + 1)->frame;
}

// The end of a keyframe's span, for a keyframe that has one.
float SpanEnd(const KeyframeView& view, int32_t index)
{
    const CKeyframeBase* key = At(view, index);
    if (key->stretch && index + 1 < view.count)
        return At(view, index + 1)->frame;
    return key->frame + key->length;
}
} // namespace

int32_t Keyframes_FindActive(const KeyframeView& view, float head, float length, bool atEnd)
{
    if (view.count <= 0)
        return -1;
    int32_t low = 0;
    int32_t high = view.count;
    int32_t mid = view.count / 2;
    while (mid != low) {
        if (Holds(view, mid, head))
            return mid;
        if (At(view, mid)->frame <= head)
            low = mid;
        else
            high = mid;
        mid = (low + high) / 2;
    }
    if (Holds(view, mid, head))
        return mid;
    const bool last = mid == view.count - 1;
    if (atEnd && last && head == length && !(At(view, mid)->stretch) && SpanEnd(view, mid) == length)
        return mid;
    return -1;
}

float SpriteFramesTrack_FrameAt(CSequenceBaseTrack* track, float position)
{
    const auto* store = Track_EffectiveStore<CSpriteFramesTrackKey>(track);
    const KeyframeView view = KeyframeStore_View(store);
    const int32_t index = Keyframes_FindActive(view, position, 0.0f, false);
    if (index < 0)
        return -1.0f;
    const Keyframe<CSpriteFramesTrackKey*>* key = store->keyframes[index];
    const Keyframe<CSpriteFramesTrackKey*>* next = index + 1 < store->count ? store->keyframes[index + 1] : nullptr;
    const CSpriteFramesTrackKey* own = Keyframe_FirstPayload(key);
    const CSpriteFramesTrackKey* following = Keyframe_FirstPayload(next);
    if (own != nullptr && following != nullptr) {
        const float width = next->frame - key->frame;
        return static_cast<float>(own->imageIndex) +
               (position - key->frame) / width * static_cast<float>(following->imageIndex - own->imageIndex);
    }
    if (own != nullptr) {
        const float length = key->length != 0.0f ? key->length : 1.0f;
        return static_cast<float>(own->imageIndex) + (position - key->frame) / length;
    }
    if (following != nullptr)
        return static_cast<float>(following->imageIndex);
    return -1.0f;
}
