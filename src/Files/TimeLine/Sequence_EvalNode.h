#pragma once
// Evaluation nodes: one per evaluated track of a playing instance, in a tree that mirrors the track
// tree across frames, holding the track's values as last evaluated.

#include "Files/TimeLine/Sequence_Base.h"

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;

// Six words whose use depends on the track kind.
union TrackEvalNodeKindData {
    int32_t words[6];
    float reals[6];
    struct {
        CSequence* sequence; // the nested sequence of a sequence track
        int32_t index;
    } nested;
};
static_assert(sizeof(TrackEvalNodeKindData) == 24, "six 32-bit words");

class TrackEvalNode : public CSequenceBaseClass {
public:
    TrackEvalNode();
    explicit TrackEvalNode(TrackEvalNode* parentNode);
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;

    CSequenceBaseTrack* track = nullptr;
    float matrix[16] = {};
    float lastEvaluatedHead = -1.0f;
    uint8_t overrideFlags = 0;
    uint32_t suppressMask = 0;
    uint32_t presentMask = 0;

    float posx = 0.0f, posy = 0.0f, rotation = 0.0f;
    float scalex = 1.0f, scaley = 1.0f;
    float colormultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float coloradd[4] = {};
    float xorigin = 0.0f, yorigin = 0.0f;
    float gain = 1.0f, pitch = 1.0f;
    float falloff = 0.0f;
    float imageindex = 0.0f;
    float imagespeed = 1.0f;
    float frameFromSpeed = 0.0f;
    float frameSpeedCarry = 0.0f; // kept between frames by the sprite-frame evaluation

    TrackEvalNodeKindData kind = {};

    TrackEvalNode* next = nullptr;
    TrackEvalNode* parent = nullptr;
    TrackEvalNode* firstChild = nullptr;
};

// The node in the link field the cursor points at, made there when the field is empty (with the
// parent when that is a node); the cursor then moves on to the node's next field.
TrackEvalNode* TrackEvalNode_GetOrCreate(KKObjectBase* parent, TrackEvalNode*** cursor);
