#pragma once
// Instance tracks: room instances placed by a playing sequence. Each occurrence of an instance key
// (found by its key path, the evaluation stack down to the key) gets one record in the sequence
// instance's instanceRecords, made on the instance's first update; evaluation shows the instance
// of the active key where the track puts it and hides the others.

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;
struct CLayerSequenceElement;
struct Matrix;

// Overrides every key when passed as the object filter.
constexpr int32_t SEQUENCE_OVERRIDE_ALL = -3;

// Walks the track list from firstTrack (with sub-tracks, clip masks and the sequences that sequence
// keys play) and makes the room instances of the instance keys that have none yet, at depth 0
// (layerId -1) or on the layer. Keys whose object equals objectFilter (or every key for
// SEQUENCE_OVERRIDE_ALL) are overridden instead: replacement is an existing instance id (>= 10000),
// which the sequence then only borrows, or an object to create in place of the key's own.
void SequenceInstance_CreateTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack,
                                           int32_t objectFilter, int32_t replacement, int32_t layerId);

// Overrides the keys of the object (SEQUENCE_OVERRIDE_ALL: every key) in the instance's sequence
// with the replacement, an existing instance id or an object to create; nothing without a sequence.
void CSequenceInstance_OverrideObject(CSequenceInstance* instance, int32_t objectIndex, int32_t replacement);

// Places the instance of the keyframe active at the head by the world transform and the node's
// parameters (and the element's colour), hides the instances of the other keyframes.
void InstanceTrack_Evaluate(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                            TrackEvalNode* node, const Matrix& world, CSequenceBaseTrack* track, float head);

// The instances stay linked to the sequence instance and are moved by it (driven) or not.
void SequenceInstance_SetInstancesDriven(CSequenceInstance* instance, bool driven);

// Unlinks every instance the records hold and destroys those the sequence made.
void SequenceInstance_ReleaseInstances(CSequenceInstance* instance);
