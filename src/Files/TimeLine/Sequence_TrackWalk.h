#pragma once
// The walk that makes the records of key occurrences: every track of a list in order with its
// sub-tracks, the mask and subject tracks of clip masks, and the tracks of the sequences that
// sequence keys play, each pushed on the evaluation stack while it is visited, so that the stack
// is the key path of what the visit pushes below it.

#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalStack.h"
#include "Files/TimeLine/Sequence_Keyframe.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Track.h"

// Calls visit(track) for every track reached from first, the track on top of the stack.
template <typename Visit> void SequenceTracks_Walk(CSequenceBaseTrack* first, const Visit& visit)
{
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->prevTrack) {
        SequenceEvalStack_Push(track);
        visit(track);
        if (auto* clip = dynamic_cast<CSequenceClipMaskTrack*>(track)) {
            SequenceTracks_Walk(clip->mask, visit);
            SequenceTracks_Walk(clip->subject, visit);
        } else if (auto* nested = dynamic_cast<CSequenceSequenceTrack*>(track)) {
            CKeyFrameStore<CSequenceTrackKey*>* store = nested->Store();
            for (int32_t i = 0; store != nullptr && i < store->count; ++i) {
                Keyframe<CSequenceTrackKey*>* keyframe = store->keyframes[i];
                Keyframe_ForEachPayload(keyframe, [&visit, keyframe](CSequenceTrackKey* key) {
                    if (key->sequence == -1)
                        return;
                    SequenceEvalStack_Push(keyframe);
                    SequenceEvalStack_Push(key);
                    CSequence* sequence = SequenceManager_Get(&g_SequenceManager, key->sequence);
                    // A sequence met again below itself would nest without end.
                    if (sequence != nullptr && !SequenceEvalStack_Contains(sequence)) {
                        SequenceEvalStack_Push(sequence);
                        SequenceTracks_Walk(sequence->lastTrack, visit);
                        SequenceEvalStack_Pop();
                    }
                    SequenceEvalStack_Pop();
                    SequenceEvalStack_Pop();
                });
            }
        }
        SequenceTracks_Walk(track->lastSubTrack, visit);
        SequenceEvalStack_Pop();
    }
}

// Calls visit(key) for every payload of the keyed track's own keyframes, with the keyframe and the
// payload pushed.
template <typename Key, typename Visit> void SequenceTrack_WalkKeys(CSequenceKeyedTrack<Key>* track, const Visit& visit)
{
    CKeyFrameStore<Key*>* store = track->Store();
    for (int32_t i = 0; store != nullptr && i < store->count; ++i) {
        Keyframe<Key*>* keyframe = store->keyframes[i];
        SequenceEvalStack_Push(keyframe);
        Keyframe_ForEachPayload(keyframe, [&visit](Key* key) {
            SequenceEvalStack_Push(key);
            visit(key);
            SequenceEvalStack_Pop();
        });
        SequenceEvalStack_Pop();
    }
}
