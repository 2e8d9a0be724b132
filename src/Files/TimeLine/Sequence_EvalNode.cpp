/*
 * Makes and marks the nodes that hold a track's evaluated values between frames.
 * TrackEvalNode_GetOrCreate walks a sibling list through a cursor, reusing nodes already there and
 * adding one at the end when needed. SequenceTrack_HasEvalNode decides which tracks take part in
 * that pairing.
 */
#include "Files/TimeLine/Sequence_EvalNode.h"

#include "Files/Code/GC_WriteBarrier.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Prototypes.h"
#include "Files/TimeLine/Sequence_Track.h"

TrackEvalNode::TrackEvalNode()
{
    m_objectKind = OBJECT_KIND_SEQUENCE_EVAL_NODE;
    SequencePrototype_Setup(this, SequencePrototype::EvalNode);
}

TrackEvalNode::TrackEvalNode(TrackEvalNode* parentNode) : TrackEvalNode()
{
    parent = parentNode;
    GCWriteBarrier(this, parentNode);
}

bool TrackEvalNode::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    Sequence_MarkChild(track);
    // The kind block is a union: only a sequence track keeps an object pointer there, and for
    // other kinds the same bytes are plain numbers that must not reach the collector.
    if (track != nullptr && track->type == SEQUENCE_TRACK_SEQUENCE)
        Sequence_MarkChild(kind.nested.sequence);
    Sequence_MarkChild(next);
    Sequence_MarkChild(parent);
    Sequence_MarkChild(firstChild);
    return true;
}

TrackEvalNode* TrackEvalNode_GetOrCreate(KKObjectBase* parent, TrackEvalNode*** cursor)
{
    TrackEvalNode** field = *cursor;
    if (*field == nullptr) {
        TrackEvalNode* parentNode = parent != nullptr && parent->m_objectKind == OBJECT_KIND_SEQUENCE_EVAL_NODE
                                        ? static_cast<TrackEvalNode*>(parent)
                                        : nullptr;
        auto* node = new TrackEvalNode(parentNode);
        GCWriteBarrier(parent, node);
        *field = node;
    }
    // The cursor moves to the next link, so successive calls yield successive siblings.
    TrackEvalNode* node = *field;
    *cursor = &node->next;
    return node;
}

bool SequenceTrack_HasEvalNode(const CSequenceBaseTrack* track)
{
    return (track->type < SEQUENCE_TRACK_REAL || track->type > SEQUENCE_TRACK_STRING) && track->IsEnabled();
}
