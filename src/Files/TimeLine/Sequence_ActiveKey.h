#pragma once
// Which keyframe of a store is showing at a head position, and how long a keyframe lasts; shared
// by the track evaluation and the drawing of sequences.

#include "Files/TimeLine/Sequence_Keyframe.h"
#include "Files/TimeLine/Sequence_KeyframeSearch.h"

#include <cstdint>

// The index of the keyframe whose span [frame, frame + length) holds the head, a stretching
// keyframe's span ending at the next keyframe's frame (the last one never ends); also the last
// keyframe when the head equals the sequence length and the keyframe's span ends exactly there.
// -1 when none holds it.
int32_t Keyframes_FindActiveKey(const KeyframeView& view, float head, float length);
// Keyframe i's length when it does not stretch; else the distance to the next keyframe's frame
// (to end for the last keyframe) less 1. 0 for an index outside the store.
float Keyframes_KeyLength(const KeyframeView& view, int32_t index, float end);

template <typename T> KeyframeView KeyframeStore_View(const CKeyFrameStore<T>* store)
{
    return {store->keyframes, store->count, [](const void* keyframes, int32_t index) -> const CKeyframeBase* {
                return static_cast<Keyframe<T>* const*>(keyframes)[index];
            }};
}

template <typename T> int32_t KeyframeStore_FindActiveKey(const CKeyFrameStore<T>* store, float head, float length)
{
    return store != nullptr ? Keyframes_FindActiveKey(KeyframeStore_View(store), head, length) : -1;
}

template <typename T> float KeyframeStore_KeyLength(const CKeyFrameStore<T>* store, int32_t index, float end)
{
    return store != nullptr ? Keyframes_KeyLength(KeyframeStore_View(store), index, end) : 0.0f;
}

// The payload of a keyframe's first occupied channel, or null.
template <typename T> T Keyframe_FirstPayload(const Keyframe<T>* keyframe)
{
    const auto* elements = keyframe->channels->Elements();
    for (int32_t i = 0; i < keyframe->channels->Capacity(); ++i)
        if (elements[i].hash != 0)
            return elements[i].value;
    return nullptr;
}
