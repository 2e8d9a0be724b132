#pragma once
// The search that playback runs every step: which keyframes of a store a head movement crossed.

#include <cstdint>

class CKeyframeBase;

// A read-only view of a store's sorted keyframes.
struct KeyframeView {
    const void* keyframes;
    int32_t count;
    const CKeyframeBase* (*at)(const void* keyframes, int32_t index);
};

// Loop modes of a sequence.
enum SequenceLoopMode : int32_t {
    SEQUENCE_PLAY_ONCE = 0,
    SEQUENCE_LOOP = 1,
    SEQUENCE_PINGPONG = 2,
};

// One interval from a to b: the indices of the first and last keyframe met, in the direction of
// travel. False (outputs untouched) when none is met.
bool Keyframes_SearchInterval(const KeyframeView& view, float a, float b, int32_t* first, int32_t* last,
                              float direction, bool includeEnd, float limit);

// The head movement from `from` to `to`, split by the loop mode into at most two intervals whose
// results go to element 0 and 1 of the pairs (both start at -1). True when any keyframe was met.
bool Keyframes_FindInRange(const KeyframeView& view, int32_t loopMode, float rate, float length, float from, float to,
                           float direction, int32_t first[2], int32_t last[2], bool includeEnd, bool wrapped);
