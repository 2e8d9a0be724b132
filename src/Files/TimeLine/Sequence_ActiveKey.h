#pragma once
// Which keyframe of a store is showing at a head position, and how long a keyframe lasts; shared
// by the track evaluation and the drawing of sequences.

#include "Files/TimeLine/Sequence_Keyframe.h"
#include "Files/TimeLine/Sequence_KeyframeSearch.h"
#include "Files/TimeLine/Sequence_Track.h"

#include <cstdint>

// The index of the keyframe whose span [frame, frame + length) holds the head, a stretching
// keyframe's span ending at the next keyframe's frame (the last one never ends); also the last
// keyframe when the head equals the sequence length and the keyframe's span ends exactly there.
// -1 when none holds it.
int32_t Keyframes_FindActiveKey(const KeyframeView& view, float head, float length);
// Keyframe i's length when it does not stretch; else the distance to the next keyframe's frame
// (to end for the last keyframe). 0 for an index outside the store.
float Keyframes_Span(const KeyframeView& view, int32_t index, float end);
// The same less 1 for a stretching keyframe.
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

template <typename T> float KeyframeStore_Span(const CKeyFrameStore<T>* store, int32_t index, float end)
{
    return store != nullptr ? Keyframes_Span(KeyframeStore_View(store), index, end) : 0.0f;
}

template <typename T> float KeyframeStore_KeyLength(const CKeyFrameStore<T>* store, int32_t index, float end)
{
    return store != nullptr ? Keyframes_KeyLength(KeyframeStore_View(store), index, end) : 0.0f;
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
