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

// Words of a node's kind block by track kind (the nested sequence of a sequence track is the
// block's `nested` member instead). Ids are whole numbers; a text track's metrics are the real
// values of their parameter tracks.
enum TrackEvalNodeKindWord : int32_t {
    EVAL_NODE_SPRITE_INDEX = 0,  // graphic, -1 none
    EVAL_NODE_EMITTER_INDEX = 0, // audio
    EVAL_NODE_INSTANCE_ID = 0,   // instance, -4 none
    EVAL_NODE_FRAME_SIZE_X = 0,  // text
    EVAL_NODE_SOUND_INDEX = 1,   // audio
    EVAL_NODE_FRAME_SIZE_Y = 1,  // text
    EVAL_NODE_CHARACTER_SPACING = 2,
    EVAL_NODE_LINE_SPACING = 3,
    EVAL_NODE_PARAGRAPH_SPACING = 4,
};

// Bits of a node's overrideFlags: values set from elsewhere than the track's keys.
enum TrackEvalNodeOverride : uint8_t {
    EVAL_NODE_OVERRIDE_XORIGIN = 1,
    EVAL_NODE_OVERRIDE_YORIGIN = 2,
    EVAL_NODE_OVERRIDE_IMAGESPEED = 4,
    EVAL_NODE_OVERRIDE_IMAGEINDEX = 8,
};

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

// Whether the evaluation gives the track a node: parameter tracks and disabled tracks have none.
// The drawing walks tracks and nodes side by side by this rule.
bool SequenceTrack_HasEvalNode(const CSequenceBaseTrack* track);

// The node in the link field the cursor points at, made there when the field is empty (with the
// parent when that is a node); the cursor then moves on to the node's next field.
TrackEvalNode* TrackEvalNode_GetOrCreate(KKObjectBase* parent, TrackEvalNode*** cursor);
