/*
 * Draws a sequence element of a layer by walking its tracks beside the evaluated nodes that hold
 * their matrices and colours. The element's placement, the sequence's origin and each node's
 * matrix are multiplied onto the world matrix in turn, and each step restores the matrix it found.
 * Nested sequences re-enter the same walk with a head converted to their own time. Alongside the
 * matrices, a shared stack records the path from the outer sequence to the current key. Instance
 * tracks use that path to find their room instances, so pushes must happen in a fixed order and be
 * undone on every exit.
 */
#include "Files/Graphics/Graphics_SequenceDraw.h"

#include "Files/Graphics/Graphics_LayerDraw.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"
#include "Files/TimeLine/Sequence_ActiveKey.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_Evaluate.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "Files/TimeLine/Sequence_Wrap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Shared by all sequence drawing. The records are borrowed pointers in contiguous storage, because
// an instance track passes the whole array as its lookup key.
std::vector<KKObjectBase*> g_DrawTrackStack;

// Restores the world matrix it was made with when it goes.
class SavedWorld {
public:
    SavedWorld() { GR_D3D_GetMatrix(MATRIX_WORLD, m_saved); }
    ~SavedWorld() { GR_D3D_SetMatrix(MATRIX_WORLD, m_saved); }
    // Copying is deleted because a second object would restore the same matrix again at a
    // different moment.
    SavedWorld(const SavedWorld&) = delete;
    SavedWorld& operator=(const SavedWorld&) = delete;
    const Matrix& Saved() const { return m_saved; }

private:
    Matrix m_saved;
};

// Copies as many bytes as a Matrix holds, so the node's array must have the same element type and
// order.
Matrix NodeMatrix(const TrackEvalNode* node)
{
    Matrix m;
    std::memcpy(m.m, node->matrix, sizeof(m.m));
    return m;
}

// A sprite's frame at the head: frames run from the keyframe's start at the sprite's speed,
// counted per game frame or per second of the sequence's playback.
float GraphicFrame(const CSprite* sprite, const CKeyFrameStore<CGraphicTrackKey*>* store, int32_t index,
                   const SequenceDrawScope& scope, const TrackEvalNode* node)
{
    // A single-frame sprite has nothing to animate, so speeds and head are ignored.
    if (sprite->m_numFrames == 1)
        return 0.0f;
    const float start = store->keyframes[index]->frame;
    const float end = start + KeyframeStore_KeyLength(store, index, scope.sequence->length);
    // The head is held inside the key, so the result never goes negative or past the key's length.
    // With start 10, length 20 and head 35, the end is 30 and local is 20.
    const float local = std::min(std::max(scope.head, start), end) - start;
    // Sprite frames per unit of head movement; a sprite speed of 0 counts as 1. For speed type 0,
    // a sprite speed of 30 in a sequence running at 60 gives 0.5, so a local position of 20 shows
    // frame 10.
    float ratio = sprite->m_playbackSpeed != 0.0f ? sprite->m_playbackSpeed : 1.0f;
    // A sequence that does not move leaves the sprite at its own speed.
    if (sprite->m_playbackSpeedType == 0 && scope.sequence->playbackSpeed != 0.0f)
        ratio /= scope.sequence->playbackSpeed;
    // An overridden image speed supplies its own distance run, which replaces the head's distance.
    // A negative value means there is none, and the head is used as usual.
    if ((node->overrideFlags & EVAL_NODE_OVERRIDE_IMAGESPEED) != 0 && node->frameFromSpeed >= 0.0f)
        return node->frameFromSpeed * ratio;
    return ratio * local;
}
} // namespace

void SequenceDrawStack_Push(KKObjectBase* record)
{
    g_DrawTrackStack.push_back(record);
}

void SequenceDrawStack_Pop(int32_t count)
{
    // A negative count removes nothing, and a count above the stack's size empties it instead of
    // wrapping the unsigned subtraction.
    const auto n = static_cast<size_t>(std::max(count, 0));
    g_DrawTrackStack.resize(g_DrawTrackStack.size() > n ? g_DrawTrackStack.size() - n : 0);
}

int32_t SequenceDrawStack_Count()
{
    return static_cast<int32_t>(g_DrawTrackStack.size());
}

uint32_t SequenceDraw_Colour(const CLayerSequenceElement* element, const TrackEvalNode* node)
{
    uint32_t colour = 0;
    for (int32_t c = 0; c < 3; ++c) {
        const auto channel = static_cast<float>(element->m_blend >> (8 * c) & 0xFFu);
        // Multiply and add are summed before scaling, so a blend channel of 0 stays 0 whatever is
        // added. A channel of 255 with multiply 0.5 and add 0.25 gives 191.25, stored as 191. The
        // clamp keeps a bright channel from spilling into the next byte.
        const float value = std::clamp(channel * (node->colormultiply[c] + node->coloradd[c]), 0.0f, 255.0f);
        colour |= static_cast<uint32_t>(value) << (8 * c);
    }
    return colour;
}

float SequenceDraw_Alpha(const CLayerSequenceElement* element, const TrackEvalNode* node)
{
    return std::clamp((node->colormultiply[3] + node->coloradd[3]) * element->m_alpha, 0.0f, 1.0f);
}

void Draw_LayerSequence(const ViewAreaBounds& view, const CLayer* layer, CLayerSequenceElement* element)
{
    CSequenceInstance* instance = SequenceInstanceTable_Get(&g_SequenceManager, element->m_instanceIndex);
    if (instance == nullptr || instance->activeTracks == nullptr)
        return;
    CSequence* sequence = SequenceManager_Get(&g_SequenceManager, instance->sequence);
    if (sequence == nullptr)
        return;
    // The scope only borrows what it points to, including the caller's view, so it must not be
    // kept beyond this call.
    const SequenceDrawScope scope{&view,    layer,   element, instance->headPosition, instance->previousHeadPosition,
                                  sequence, instance};
    // The layer's offset moves its sequences as it moves its sprites (and as the evaluation places
    // the sequences' room instances).
    const float x = element->m_x + (layer != nullptr ? layer->m_xoffset : 0.0f);
    const float y = element->m_y + (layer != nullptr ? layer->m_yoffset : 0.0f);
    // An element at the origin with no rotation and unit scale leaves the world matrix alone,
    // which saves reading, multiplying and restoring it.
    const bool transformed =
        x != 0.0f || y != 0.0f || element->m_angle != 0.0f || element->m_scaleX != 1.0f || element->m_scaleY != 1.0f;
    // The outer sequence is the first record of every lookup path below, so it goes on before any
    // track is drawn.
    SequenceDrawStack_Push(sequence);
    if (transformed) {
        SavedWorld world;
        Matrix rotation;
        Matrix::SetRotationZ(rotation, element->m_angle);
        // Factors apply from left to right: scale, rotate, move, then whatever world was set
        // before. With scale 2, no rotation and x 100, a point at 10 lands at 120. Translating
        // earlier would scale and rotate the element's position too.
        GR_D3D_SetMatrix(MATRIX_WORLD, Matrix::Scaling(element->m_scaleX, element->m_scaleY) * rotation *
                                           Matrix::Translation(x, y) * world.Saved());
        Draw_Sequence(scope, instance->activeTracks, false);
    } else {
        Draw_Sequence(scope, instance->activeTracks, false);
    }
    SequenceDrawStack_Pop();
}

void Draw_Sequence(const SequenceDrawScope& scope, TrackEvalNode* nodes, bool noOrigin)
{
    const CSequence* sequence = scope.sequence;
    if (sequence == nullptr)
        return;
    if (noOrigin || (sequence->xorigin == 0.0f && sequence->yorigin == 0.0f)) {
        Draw_SequenceTrackList(scope, nodes, sequence->lastTrack);
        return;
    }
    SavedWorld world;
    // The shift stands to the left of the saved matrix, so it happens in the sequence's own units.
    // An origin of (50, 20) brings that point to (0, 0) before the outer scale and rotation apply.
    GR_D3D_SetMatrix(MATRIX_WORLD, Matrix::Translation(-sequence->xorigin, -sequence->yorigin) * world.Saved());
    Draw_SequenceTrackList(scope, nodes, sequence->lastTrack);
}

void Draw_SequenceTrackList(const SequenceDrawScope& scope, TrackEvalNode* nodes, CSequenceBaseTrack* tracks)
{
    if (scope.sequence == nullptr)
        return;
    TrackEvalNode* node = nodes;
    // Tracks are followed backwards through prevTrack while nodes go forwards through next; the
    // node list must have been built in this same order.
    for (CSequenceBaseTrack* track = tracks; track != nullptr; track = track->prevTrack) {
        // A track without a node must not advance the node pointer, or every later track would be
        // paired with its neighbour's node.
        if (!SequenceTrack_HasEvalNode(track))
            continue;
        if (track->IsVisible()) {
            SequenceDrawStack_Push(track);
            // Mask and subject tracks draw nothing when met here. The clip mask track draws their
            // sub-tracks itself, under the stencil states they need.
            const bool drawn = track->type != SEQUENCE_TRACK_CLIPMASK_MASK &&
                               track->type != SEQUENCE_TRACK_CLIPMASK_SUBJECT && node != nullptr;
            if (drawn) {
                SavedWorld world;
                GR_D3D_SetMatrix(MATRIX_WORLD, NodeMatrix(node) * world.Saved());
                switch (track->type) {
                case SEQUENCE_TRACK_GRAPHIC:
                    Draw_SequenceGraphicTrack(scope, track, node);
                    break;
                case SEQUENCE_TRACK_SEQUENCE:
                    Draw_SequenceSequenceTrack(scope, track, node);
                    break;
                case SEQUENCE_TRACK_CLIPMASK:
                    Draw_SequenceClipMaskTrack(scope, track, node);
                    break;
                case SEQUENCE_TRACK_INSTANCE:
                    Draw_SequenceInstanceTrack(scope, track, node);
                    break;
                case SEQUENCE_TRACK_TEXT:
                    Draw_SequenceTextTrack(scope, track, node);
                    break;
                default:
                    break;
                }
                // Sub-tracks are drawn after their parent and while its matrix is still set, so
                // they inherit its transform. A clip mask's mask and subject come past here again
                // and are skipped by the test above.
                if (track->lastSubTrack != nullptr)
                    Draw_SequenceTrackList(scope, node->firstChild, track->lastSubTrack);
            }
            SequenceDrawStack_Pop();
        }
        // Hidden tracks advance too, since they still own a node. If the nodes run out first, the
        // remaining tracks draw nothing.
        node = node != nullptr ? node->next : nullptr;
    }
}

void Draw_SequenceGraphicTrack(const SequenceDrawScope& scope, CSequenceBaseTrack* track, TrackEvalNode* node)
{
    const auto* store = dynamic_cast<CKeyFrameStore<CGraphicTrackKey*>*>(track->GetEffectiveKeyframeStore());
    // A negative index means that no key covers the head, and the track shows nothing.
    const int32_t index = KeyframeStore_FindActiveKey(store, scope.head, scope.sequence->length);
    if (index < 0)
        return;
    const CGraphicTrackKey* key = Keyframe_FirstPayload(store->keyframes[index]);
    CSprite* sprite = key != nullptr ? Sprite_Data(key->spriteIndex) : nullptr;
    if (sprite == nullptr)
        return;
    const float frame = GraphicFrame(sprite, store, index, scope, node);
    const uint32_t colour = SequenceDraw_Colour(scope.element, node);
    const float alpha = SequenceDraw_Alpha(scope.element, node);

    // The track's space has the sprite's top-left corner at its origin (the node's matrix already
    // moves the sprite's origin onto the track position), so the sprite is drawn shifted by its
    // own origin.
    if (sprite->m_nineSlice != nullptr && sprite->m_nineSlice->m_enabled) {
        // Nine-slice sprites are drawn at the track's scale so that their slices keep their size.
        const float sx = std::hypot(node->matrix[0], node->matrix[1]);
        const float sy = std::hypot(node->matrix[4], node->matrix[5]);
        const auto unit = [](float s) { return s >= 0.999f && s <= 1.001f; };
        // Scales within 0.001 of 1 take the plain path below, and so does a scale of 0, which the
        // divisions could not handle.
        if ((!unit(sx) || !unit(sy)) && sx != 0.0f && sy != 0.0f) {
            SavedWorld world;
            // The current world is the node's matrix times the outer one, so dividing its first
            // two rows removes just the node's scale. Rotation, position and any outer scale
            // remain.
            Matrix unscaled = world.Saved();
            unscaled.m[0] /= sx;
            unscaled.m[1] /= sx;
            unscaled.m[4] /= sy;
            unscaled.m[5] /= sy;
            GR_D3D_SetMatrix(MATRIX_WORLD, unscaled);
            // With the scale out of the matrix, the origin has to be scaled by hand: an origin of
            // 8 at scale 2 becomes 16, and the sprite itself is drawn at 2.
            Sprite_Draw(*sprite, frame, static_cast<float>(sprite->m_xOrigin) * sx,
                        static_cast<float>(sprite->m_yOrigin) * sy, sx, sy, 0.0f, colour, alpha);
            return;
        }
    }
    Sprite_Draw(*sprite, frame, static_cast<float>(sprite->m_xOrigin), static_cast<float>(sprite->m_yOrigin), 1.0f,
                1.0f, 0.0f, colour, alpha);
}

void Draw_SequenceInstanceTrack(const SequenceDrawScope& scope, CSequenceBaseTrack* track, TrackEvalNode*)
{
    auto* store = dynamic_cast<CKeyFrameStore<CInstanceTrackKey*>*>(track->GetEffectiveKeyframeStore());
    const int32_t index = KeyframeStore_FindActiveKey(store, scope.head, scope.sequence->length);
    if (index < 0 || scope.instance == nullptr)
        return;
    Keyframe<CInstanceTrackKey*>* keyframe = store->keyframes[index];
    // The path ends in track, keyframe, key. The keyframe stays on the stack for the whole loop,
    // while each key replaces the one before it.
    SequenceDrawStack_Push(keyframe);
    {
        // Room instances carry their own positions: they are drawn in room space.
        SavedWorld world;
        Matrix identity;
        Matrix::SetIdentity(identity);
        GR_D3D_SetMatrix(MATRIX_WORLD, identity);
        Keyframe_ForEachPayload(keyframe, [&scope](CInstanceTrackKey* key) {
            SequenceDrawStack_Push(key);
            // The path points straight into the stack's storage, which a later push may
            // reallocate. It is used for the lookup at once and not after the instance is drawn.
            const SequenceKeyPath path{SequenceDrawStack_Count(), g_DrawTrackStack.data()};
            const auto* found = scope.instance->instanceRecords.Find(&path);
            // A key without a record gets -1, which skips the search by id and draws nothing.
            const int32_t id = found != nullptr && found->value != nullptr ? found->value->instanceId : -1;
            KKObjectBase* object = id >= 0 ? Instance_FindByID(id) : nullptr;
            auto* instance = object != nullptr && object->m_objectKind == OBJECT_KIND_INSTANCE
                                 ? static_cast<CInstance*>(object)
                                 : nullptr;
            // Only instances flagged as drawn by their sequence are drawn here, and they must
            // still pass the usual drawable test.
            if (instance != nullptr && (instance->m_instanceFlags & INSTANCE_DRAWN_BY_SEQUENCE) != 0 &&
                Draw_IsDrawable(instance))
                Draw_Instance(instance);
            SequenceDrawStack_Pop();
        });
    }
    SequenceDrawStack_Pop();
}

void Draw_SequenceSequenceTrack(const SequenceDrawScope& scope, CSequenceBaseTrack* track, TrackEvalNode* node)
{
    const CSequence* outer = scope.sequence;
    auto* store = dynamic_cast<CKeyFrameStore<CSequenceTrackKey*>*>(track->GetEffectiveKeyframeStore());
    const int32_t index = KeyframeStore_FindActiveKey(store, scope.head, outer->length);
    if (index < 0)
        return;
    Keyframe<CSequenceTrackKey*>* keyframe = store->keyframes[index];
    CSequenceTrackKey* key = Keyframe_FirstPayload(keyframe);
    CSequence* nested = key != nullptr ? SequenceManager_Get(&g_SequenceManager, key->sequence) : nullptr;
    if (nested == nullptr)
        return;
    // All early returns lie above these three pushes, so the single pop of 3 at the end balances
    // them.
    SequenceDrawStack_Push(keyframe);
    SequenceDrawStack_Push(key);
    SequenceDrawStack_Push(nested);
    const float start = keyframe->frame;
    const float span = KeyframeStore_Span(store, index, outer->length);
    // The whole-numbered head must lie in the key, its end excluded. With start 10 and span 5, a
    // head of 14.7 counts as 14 and draws, while 15 does not.
    if (start <= std::trunc(scope.head) && std::trunc(scope.head) < start + span) {
        // Limits a head to the key's last whole frame and makes it relative to the start: 14.7 in
        // that example becomes 14, then 4. At a ratio of 0.5 the nested head is 2.
        const auto local = [&](float head) { return std::min(std::max(head, start), start + span - 1.0f) - start; };
        float ratio = Sequence_NestedRate(outer, nested);
        if ((node->overrideFlags & EVAL_NODE_OVERRIDE_IMAGESPEED) != 0)
            ratio *= node->imagespeed;
        float head = ratio * local(scope.head);
        const float previous = ratio * local(scope.previousHead);
        // Taken from the outer heads, before the nested head is wrapped; equal heads count as
        // forwards.
        float direction = scope.head < scope.previousHead ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        // Only the adjusted head matters for drawing, so the finished and wrapped results are
        // dropped. The previous head is passed on unwrapped.
        CSequence_WrapHeadPosition(nested, head, direction, finished, wrapped);
        // Element and playing instance carry over from the outer scope, so nested tracks keep the
        // element's colour and alpha and look up room instances in the same records.
        SequenceDrawScope inner = scope;
        inner.head = head;
        inner.previousHead = previous;
        inner.sequence = nested;
        Draw_Sequence(inner, node->firstChild, false);
    }
    SequenceDrawStack_Pop(3);
}
