#pragma once
// Track evaluation: for a sequence instance at a head position, the tree of evaluation nodes that
// mirrors the visible track tree, each node holding its track's parameters, local transform and
// what the track shows (sprite, nested sequence, room instance).

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class KKObjectBase;
class TrackEvalNode;
struct CLayerSequenceElement;
struct Matrix;
struct SequenceManager;

// Evaluates the track list from firstTrack (along prevTrack) into the nodes from *nodeSlot on:
// the n-th evaluated track uses the n-th node, made when missing. `parent` is the parent node, or
// the sequence instance at the top; `world` is changed during the walk and restored. A node is
// fully evaluated when forced or when its head changed.
void SequenceInstance_EvaluateTracks(SequenceManager* manager, CLayerSequenceElement* element, CSequence* sequence,
                                     CSequenceInstance* instance, TrackEvalNode** nodeSlot, KKObjectBase* parent,
                                     Matrix& world, CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack,
                                     float head, float previousHead, float direction, bool force);

// Fills the node's parameters from the track's parameter sub-tracks; `mask` holds the parameters
// the node may take as its own.
void TrackEvalNode_EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                                      uint32_t mask);

// matrix = T(-xorigin, -yorigin) x S(scalex, scaley) x Rz(rotation) x T(posx, posy) x matrix.
void TrackEvalNode_BuildLocalMatrix(float matrix[16], float posx, float posy, float scalex, float scaley,
                                    float rotation, float xorigin, float yorigin);

// The sprite of the graphic keyframe at the head; with addOrigin, the sprite's origin is added to
// the node's (each unless overridden). A sprite with a sequence of its own then plays it: the
// messages its head passed are queued for the instance.
void GraphicTrack_Evaluate(TrackEvalNode* node, CSequenceBaseTrack* track, float head, float length, bool addOrigin,
                           const CSequenceInstance* instance, float previousHead, float direction);

// Frames of a nested sequence per frame of the outer one: the nested speed, over the outer speed
// when that is in frames per second; 1 when the outer sequence does not move.
float Sequence_NestedRate(const CSequence* outer, const CSequence* nested);

// The passes of a sequence track over the keyframes the head crossed.
enum SequenceTrackPass : int32_t {
    SEQUENCE_TRACK_ORIGIN_PASS = 0, // adds the nested sequence's origin to the node's
    SEQUENCE_TRACK_MAIN_PASS = 1,   // evaluates the nested sequence at its local head
};

void SequenceTrack_Evaluate(SequenceManager* manager, CLayerSequenceElement* element, CSequence* outer,
                            CSequenceInstance* instance, TrackEvalNode* node, Matrix& world, CSequenceBaseTrack* track,
                            float head, float previousHead, float direction, SequenceTrackPass pass, bool force);
