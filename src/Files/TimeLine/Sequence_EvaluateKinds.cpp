// What graphic and sequence tracks show at the head: the sprite of a graphic keyframe, and the
// nested sequence of a sequence keyframe evaluated at its own local head.

#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_Table.h"
#include "Files/TimeLine/Sequence_ActiveKey.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_EvalStack.h"
#include "Files/TimeLine/Sequence_Evaluate.h"
#include "Files/TimeLine/Sequence_Events.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_SpriteOwn.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Wrap.h"

#include <algorithm>

namespace {
// The span of keyframe i: its length, or for a stretched keyframe the distance to the next one
// (for the last, to the end of the sequence).
// Plays the nested sequence of a keyframe that holds the head.
void PlayNested(SequenceManager* manager, CLayerSequenceElement* element, CSequence* outer, CSequenceInstance* instance,
                TrackEvalNode* node, Matrix& world, CSequenceBaseTrack* track, CSequence* nested, float frame,
                float span, float head, float previousHead, bool force)
{
    // The nested sequence is recorded in the node before its tracks run. The node then refers to a
    // garbage-collected object, so the write barrier has to follow the store.
    node->kind.nested.index = nested->index;
    node->kind.nested.sequence = nested;
    GCWriteBarrier(node, nested);
    const float end = frame + span;
    // Both heads are held inside the keyframe before they are scaled. std::max keeps the upper
    // bound from falling below frame when the span is negative, since std::clamp is undefined for
    // reversed bounds.
    const float h = std::clamp(head, frame, std::max(frame, end));
    const float p = std::clamp(previousHead, frame, std::max(frame, end));
    const float factor = Sequence_NestedRate(outer, nested);
    // Frames since the keyframe began, in the nested sequence's own frames: keyframe at 30, head
    // at 45 and a factor of 2 give a local head of 30.
    float localHead = (h - frame) * factor;
    // The direction comes from the outer head's movement, taken before clamping; a head that stood
    // still counts as moving forward.
    float localDirection = head < previousHead ? -1.0f : 1.0f;
    bool finished = false;
    bool wrapped = false;
    CSequence_WrapHeadPosition(nested, localHead, localDirection, finished, wrapped);
    // Only the current position goes through the wrap; the previous one is just clamped and
    // scaled.
    const float localPrevious = (p - frame) * factor;
    SequenceInstance_EvaluateTracks(manager, element, nested, instance, &node->firstChild, node, world, track,
                                    nested->lastTrack, localHead, localPrevious, localDirection, force);
}
} // namespace

// Nested frames per outer frame. The outer sequence's speed type picks the form: with type 0, an
// outer speed of 30 and a nested speed of 60 give 2; with any other type the nested speed is used
// as it is. An outer speed of 0 gives 1 for either type, which also avoids the division by zero.
float Sequence_NestedRate(const CSequence* outer, const CSequence* nested)
{
    if (outer->playbackSpeed == 0.0f)
        return 1.0f;
    return outer->playbackSpeedType == 0 ? nested->playbackSpeed / outer->playbackSpeed : nested->playbackSpeed;
}

// Works out where the head stands in the sprite's own sequence and queues that sequence's
// messages. The node is only read here: the position t stays local and is not stored as a frame.
void GraphicTrack_UpdateSpriteFrame(TrackEvalNode* node, const CSequenceInstance* instance, double fps, float head,
                                    float previousHead, float direction, const CSprite& sprite,
                                    const CKeyFrameStore<CGraphicTrackKey*>* store, int32_t keyIndex)
{
    CSequence* own = Sprite_OwnSequence(sprite);
    // An image index set by a parameter track takes the place of playback, and a sprite with fewer
    // than two frames has nothing to play, so neither queues messages.
    if (own == nullptr || (node->overrideFlags & EVAL_NODE_OVERRIDE_IMAGEINDEX) != 0 || sprite.m_numFrames < 2 ||
        KeyframeStore_FindActiveKey(store, head, own->length) < 0)
        return;
    const float frame = store->keyframes[keyIndex]->frame;
    float t = std::min(std::max(head, frame), frame + KeyframeStore_Span(store, keyIndex, own->length)) - frame;
    const float factor = own->playbackSpeedType == 0 ? 1.0f : static_cast<float>(GameSpeedTimer::GetFPS());
    t *= factor;
    // The parameter pass sets frameFromSpeed to -1 before it integrates the image speed, so a
    // negative value means there is no integral and the plain distance from the keyframe stands.
    if ((node->overrideFlags & EVAL_NODE_OVERRIDE_IMAGESPEED) != 0 && node->frameFromSpeed >= 0.0f)
        t = node->frameFromSpeed * factor;
    float ignoredDirection = 1.0f;
    bool finished = false;
    bool wrapped = false;
    CSequence_WrapHeadPosition(own, t, ignoredDirection, finished, wrapped);
    // The messages are only queued here; Sequence_DispatchSpriteEvents broadcasts them later.
    // Without an instance, -1 goes along as the element id.
    if (own->lastTrack != nullptr && own->lastTrack->type == SEQUENCE_TRACK_SPRITEFRAMES)
        SpriteSequence_QueueMessages(own, instance != nullptr ? instance->index : -1, fps, own->playbackSpeed,
                                     direction, previousHead, t);
}

void GraphicTrack_Evaluate(TrackEvalNode* node, CSequenceBaseTrack* track, float head, float length, bool addOrigin,
                           const CSequenceInstance* instance, float previousHead, float direction)
{
    // Set first, so that each early return below leaves the node without a sprite instead of with
    // the one from an earlier evaluation.
    node->kind.words[EVAL_NODE_SPRITE_INDEX] = -1;
    const auto* store = Track_EffectiveStore<CGraphicTrackKey>(track);
    const int32_t index = KeyframeStore_FindActiveKey(store, head, length);
    if (index < 0)
        return;
    const CGraphicTrackKey* key = Keyframe_FirstPayload(store->keyframes[index]);
    if (key == nullptr || !Sprite_Exists(key->spriteIndex))
        return;
    node->kind.words[EVAL_NODE_SPRITE_INDEX] = key->spriteIndex;
    const CSprite* sprite = Sprite_Data(key->spriteIndex);
    // The sprite's origin is added to what the origin parameter gave: 4 from the parameter and 16
    // from the sprite make 20. TrackEvalNode_EvaluateParameters zeroes the origin and the override
    // flags, so it has to run before this, not after. Each axis is tested on its own.
    if (addOrigin) {
        if ((node->overrideFlags & EVAL_NODE_OVERRIDE_XORIGIN) == 0)
            node->xorigin += static_cast<float>(sprite->m_xOrigin);
        if ((node->overrideFlags & EVAL_NODE_OVERRIDE_YORIGIN) == 0)
            node->yorigin += static_cast<float>(sprite->m_yOrigin);
    }
    GraphicTrack_UpdateSpriteFrame(node, instance, GameSpeedTimer::GetFPS(), head, previousHead, direction, *sprite,
                                   store, index);
}

void SequenceTrack_Evaluate(SequenceManager* manager, CLayerSequenceElement* element, CSequence* outer,
                            CSequenceInstance* instance, TrackEvalNode* node, Matrix& world, CSequenceBaseTrack* track,
                            float head, float previousHead, float direction, SequenceTrackPass pass, bool force)
{
    // Both passes clear these fields and only the playing pass fills them again, so an origin pass
    // run after it would lose the nested sequence.
    node->kind.nested.index = -1;
    node->kind.nested.sequence = nullptr;
    auto* store = Track_EffectiveStore<CSequenceTrackKey>(track);
    if (store == nullptr)
        return;
    float rate = outer->playbackSpeed;
    // A negative speed is turned into a positive rate with the direction flipped: speed -30 with
    // direction 1 becomes 30 with -1.
    if (rate < 0.0f) {
        rate = -rate;
        direction = -direction;
    }
    int32_t first[2];
    int32_t last[2];
    store->FindKeyframesInRange(outer->loopmode, rate, outer->length, previousHead, head, direction, first, last, false,
                                false);
    for (int32_t range = 0; range < 2; ++range) {
        if (first[range] < 0 || last[range] < 0)
            continue;
        // A range may run down as well as up: first 5 and last 3 visit 5, 4, 3.
        const int32_t step = first[range] <= last[range] ? 1 : -1;
        for (int32_t i = first[range];; i += step) {
            Keyframe<CSequenceTrackKey*>* keyframe = store->keyframes[i];
            CSequenceTrackKey* key = Keyframe_FirstPayload(keyframe);
            CSequence* nested = key != nullptr ? SequenceManager_Get(manager, key->sequence) : nullptr;
            // A sequence met again below itself would nest without end: it is not played there.
            if (nested != nullptr && !SequenceEvalStack_Contains(nested)) {
                const float span = KeyframeStore_Span(store, i, outer->length);
                // Only the keyframe that holds the head shows, once, even when both ranges meet it.
                if (head >= keyframe->frame && head < keyframe->frame + span) {
                    SequenceEvalStack_Push(keyframe);
                    SequenceEvalStack_Push(key);
                    // Must be on the stack before the nested tracks are evaluated, because the
                    // Contains test above relies on it to stop a cycle.
                    SequenceEvalStack_Push(nested);
                    if (pass == SEQUENCE_TRACK_ORIGIN_PASS) {
                        if ((node->overrideFlags & EVAL_NODE_OVERRIDE_XORIGIN) == 0)
                            node->xorigin += nested->xorigin;
                        if ((node->overrideFlags & EVAL_NODE_OVERRIDE_YORIGIN) == 0)
                            node->yorigin += nested->yorigin;
                    } else {
                        PlayNested(manager, element, outer, instance, node, world, track, nested, keyframe->frame, span,
                                   head, previousHead, force);
                    }
                    // One pop for each of the three pushes; an exit added between them would leave
                    // the stack unbalanced.
                    SequenceEvalStack_Pop();
                    SequenceEvalStack_Pop();
                    SequenceEvalStack_Pop();
                    return;
                }
            }
            // Tested after the body, so the last keyframe of the range is visited too, and a range
            // of one keyframe runs once.
            if (i == last[range])
                break;
        }
    }
}
