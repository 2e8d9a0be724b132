#pragma once
// Sequence layer elements: the sequence instance's evaluated track tree drawn alongside the
// sequence's tracks. Each track's node matrix is multiplied into the world matrix and the track
// draws what its keyframe at the head names: a sprite, room instances, a nested sequence, a clip
// mask through the stencil buffer or a framed text.

#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"

#include <cstdint>

class CLayer;
class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class KKObjectBase;
class TrackEvalNode;
struct CLayerSequenceElement;

// Everything a track draw needs besides the track and its node.
struct SequenceDrawScope {
    const ViewAreaBounds* view;
    const CLayer* layer;
    CLayerSequenceElement* element;
    float head;
    float previousHead;
    CSequence* sequence;         // the sequence whose tracks are walked
    CSequenceInstance* instance; // the playing instance (its room instances)
};

// The element's sequence instance, under the element's position, scale and angle; nothing until
// the instance has been evaluated.
void Draw_LayerSequence(const ViewAreaBounds& view, const CLayer* layer, CLayerSequenceElement* element);
// Shifts by the sequence's origin (unless noOrigin) and draws its tracks with the node list.
void Draw_Sequence(const SequenceDrawScope& scope, TrackEvalNode* nodes, bool noOrigin);
// Walks a track list (from its first track in traversal order) beside its node list.
void Draw_SequenceTrackList(const SequenceDrawScope& scope, TrackEvalNode* nodes, CSequenceBaseTrack* tracks);

void Draw_SequenceGraphicTrack(const SequenceDrawScope& scope, CSequenceBaseTrack* track, TrackEvalNode* node);
void Draw_SequenceInstanceTrack(const SequenceDrawScope& scope, CSequenceBaseTrack* track, TrackEvalNode* node);
void Draw_SequenceSequenceTrack(const SequenceDrawScope& scope, CSequenceBaseTrack* track, TrackEvalNode* node);
void Draw_SequenceClipMaskTrack(const SequenceDrawScope& scope, CSequenceBaseTrack* track, TrackEvalNode* node);
void Draw_SequenceTextTrack(const SequenceDrawScope& scope, CSequenceBaseTrack* track, TrackEvalNode* node);

// The records from the drawn sequence down to what is being drawn; instance tracks look their
// room instances up by it. Every push is matched by a pop.
void SequenceDrawStack_Push(KKObjectBase* record);
void SequenceDrawStack_Pop(int32_t count = 1);
int32_t SequenceDrawStack_Count();

// Nesting level of the clip-mask tracks being drawn (0 outside them).
int32_t SequenceDraw_ClipDepth();

// The element's blend colour (0xBBGGRR) times the node's colour multiplier (its multiply and add
// colours summed), and the node's summed alpha times the element's, each clamped.
uint32_t SequenceDraw_Colour(const CLayerSequenceElement* element, const TrackEvalNode* node);
float SequenceDraw_Alpha(const CLayerSequenceElement* element, const TrackEvalNode* node);
