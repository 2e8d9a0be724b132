/*
 * Finds the keyframe that is showing at a head position and measures how long keyframes last. The
 * search and the length functions work on a KeyframeView, which hides the payload type, and they
 * need the keyframes in ascending order of frame. SpriteFramesTrack_FrameAt builds on the search
 * and blends the image index of the keyframe found with that of the next one.
 */
#include "Files/TimeLine/Sequence_ActiveKey.h"

#include <cmath>

namespace {
// Whether keyframe i's span holds the head; a stretching keyframe runs to the next one's frame.
bool Holds(const KeyframeView& view, int32_t i, float head)
{
    const CKeyframeBase* key = view.at(view.keyframes, i);
    if (head < key->frame)
        return false;
    if (!key->stretch)
        return head < key->frame + key->length;
    return i + 1 >= view.count || head < view.at(view.keyframes, i + 1)->frame;
}

// The end of the last keyframe's span, which is not reached unless the keyframe stretches.
bool LastEndsAtLength(const KeyframeView& view, int32_t i, float head, float length)
{
    const CKeyframeBase* key = view.at(view.keyframes, i);
    // A keyframe at frame 50 with length 10 covers 50 up to but not including 60; in a sequence of
    // length 60 this lets it also hold head 60.
    return i == view.count - 1 && head == length && !key->stretch && key->frame + key->length == length;
}
} // namespace

int32_t Keyframes_FindActiveKey(const KeyframeView& view, float head, float length)
{
    if (view.count <= 0)
        return -1;
    int32_t low = 0, high = view.count, middle = view.count / 2;
    // Halves [low, high) until middle meets low, which leaves one candidate for the last line.
    // With frames 0, 10, 20, 30, lengths of 5 and head 17, middle goes 2, then 1, and stops there;
    // 10 to 15 does not hold 17, so the result is -1.
    while (middle != low) {
        if (Holds(view, middle, head))
            return middle;
        if (view.at(view.keyframes, middle)->frame <= head)
            low = middle;
        else
            high = middle;
        middle = (low + high) / 2;
    }
    return Holds(view, middle, head) || LastEndsAtLength(view, middle, head, length) ? middle : -1;
}

float Keyframes_Span(const KeyframeView& view, int32_t index, float end)
{
    if (index < 0 || index >= view.count)
        return 0.0f;
    const CKeyframeBase* key = view.at(view.keyframes, index);
    if (!key->stretch)
        return key->length;
    // A stretching keyframe at 10 lasts 15 when the next starts at 25; as the last one with end 60
    // it lasts 50.
    const float next = index + 1 < view.count ? view.at(view.keyframes, index + 1)->frame : end;
    return next - key->frame;
}

float Keyframes_KeyLength(const KeyframeView& view, int32_t index, float end)
{
    const float span = Keyframes_Span(view, index, end);
    return index >= 0 && index < view.count && view.at(view.keyframes, index)->stretch ? span - 1.0f : span;
}

float SpriteFramesTrack_FrameAt(CSequenceBaseTrack* track, float position)
{
    const auto* store = Track_EffectiveStore<CSpriteFramesTrackKey>(track);
    if (store == nullptr)
        return -1.0f;
    // Without the end case: no head equals a length that is not a number.
    const int32_t index = Keyframes_FindActiveKey(KeyframeStore_View(store), position, std::nanf(""));
    if (index < 0)
        return -1.0f;
    const Keyframe<CSpriteFramesTrackKey*>* key = store->keyframes[index];
    const Keyframe<CSpriteFramesTrackKey*>* next = index + 1 < store->count ? store->keyframes[index + 1] : nullptr;
    const CSpriteFramesTrackKey* own = Keyframe_FirstPayload(key);
    const CSpriteFramesTrackKey* following = next != nullptr ? Keyframe_FirstPayload(next) : nullptr;
    if (own != nullptr && following != nullptr) {
        const float width = next->frame - key->frame;
        // Image 2 at frame 10 and image 6 at frame 20 give 4 at position 15. The distance to the
        // next keyframe counts here, even when the keyframe does not stretch.
        return static_cast<float>(own->imageIndex) +
               (position - key->frame) / width * static_cast<float>(following->imageIndex - own->imageIndex);
    }
    if (own != nullptr) {
        // A stretching last keyframe can be active with length 0, so 1 stands in to avoid a
        // division by zero.
        const float length = key->length != 0.0f ? key->length : 1.0f;
        return static_cast<float>(own->imageIndex) + (position - key->frame) / length;
    }
    if (following != nullptr)
        return static_cast<float>(following->imageIndex);
    return -1.0f;
}
