#pragma once
// The keyframe that holds a head position, and the first payload of a keyframe: what evaluation
// and drawing read of a track at the head.

#include "Files/TimeLine/Sequence_Keyframe.h"
#include "Files/TimeLine/Sequence_KeyframeSearch.h"
#include "Files/TimeLine/Sequence_Track.h"

#include <cstdint>

// A read-only view of a store's keyframes (an empty view for a null store).
template <typename T> KeyframeView KeyframeStore_View(const CKeyFrameStore<T>* store)
{
    if (store == nullptr)
        return KeyframeView{nullptr, 0, nullptr};
    return KeyframeView{store->keyframes, store->count, [](const void* array, int32_t index) -> const CKeyframeBase* {
                            return static_cast<Keyframe<T>* const*>(array)[index];
                        }};
}

// Index of the keyframe whose span [frame, frame + span) holds the head, or -1. The span is the
// keyframe's length, or for a stretched keyframe the distance to the next keyframe (a stretched
// last keyframe has no end). With `atEnd`, a head equal to the sequence length also finds a last
// keyframe whose span ends exactly there.
int32_t Keyframes_FindActive(const KeyframeView& view, float head, float length, bool atEnd);

template <typename T> int32_t KeyframeStore_FindActiveKey(const CKeyFrameStore<T>* store, float head, float length)
{
    return Keyframes_FindActive(KeyframeStore_View(store), head, length, true);
}

// The payload of the first occupied channel of a keyframe, or null.
template <typename T> T Keyframe_FirstPayload(const Keyframe<T>* keyframe)
{
    if (keyframe == nullptr || keyframe->channels == nullptr)
        return nullptr;
    const auto* elements = keyframe->channels->Elements();
    for (int32_t i = 0; i < keyframe->channels->Capacity(); ++i) {
        if (elements[i].hash != 0)
            return elements[i].value;
    }
    return nullptr;
}

// The store a track plays (at the end of its link chain) as a store of Key payloads; null when
// there is none or it holds other payloads.
template <typename Key> CKeyFrameStore<Key*>* Track_EffectiveStore(CSequenceBaseTrack* track)
{
    return track != nullptr ? dynamic_cast<CKeyFrameStore<Key*>*>(track->GetEffectiveKeyframeStore()) : nullptr;
}

// The sprite frame of a sprite-frames track at a position: interpolated between the image indices
// of the keyframe that holds it and the next one; -1 when no keyframe holds it.
float SpriteFramesTrack_FrameAt(CSequenceBaseTrack* track, float position);
