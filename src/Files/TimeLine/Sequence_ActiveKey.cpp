#include "Files/TimeLine/Sequence_ActiveKey.h"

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
    return i == view.count - 1 && head == length && !key->stretch && key->frame + key->length == length;
}
} // namespace

int32_t Keyframes_FindActiveKey(const KeyframeView& view, float head, float length)
{
    if (view.count <= 0)
        return -1;
    int32_t low = 0, high = view.count, middle = view.count / 2;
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

float Keyframes_KeyLength(const KeyframeView& view, int32_t index, float end)
{
    if (index < 0 || index >= view.count)
        return 0.0f;
    const CKeyframeBase* key = view.at(view.keyframes, index);
    if (!key->stretch)
        return key->length;
    const float next = index + 1 < view.count ? view.at(view.keyframes, index + 1)->frame : end;
    return next - key->frame - 1.0f;
}
