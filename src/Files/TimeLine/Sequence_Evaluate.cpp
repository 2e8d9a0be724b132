/*
 * Walks a track list and its sub-tracks recursively, bringing one evaluation node per enabled
 * non-parameter track up to date. For each track it evaluates parameters, joins origins, builds
 * the local matrix, combines with the parent node, and then runs the nested sequence, instance or
 * audio step with the track's world matrix before descending. Parameters and matrices are reused
 * while the head stands still, but those later steps and the descent run on each call. The shared
 * evaluation stack and the world matrix are changed on the way down and restored before the next
 * sibling.
 */
#include "Files/TimeLine/Sequence_Evaluate.h"

#include "Files/Code/GC_WriteBarrier.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_EvalStack.h"
#include "Files/TimeLine/Sequence_AudioTrack.h"
#include "Files/TimeLine/Sequence_InstanceTrack.h"
#include "Files/TimeLine/Sequence_Parameters.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "Platform/Matrix.h"

#include <cstring>

namespace {
// Origins of a parent track are not carried into its children's matrices.
constexpr int32_t kTraitKeepChildOrigin = 1;

void LoadMatrix(Matrix& out, const float in[16])
{
    std::memcpy(out.m, in, sizeof(out.m));
}

void StoreMatrix(float out[16], const Matrix& in)
{
    std::memcpy(out, in.m, sizeof(in.m));
}

// A child's parameters from its parent's: values the child does not set are the parent's; the
// colours, audio values, image speed and image index it sets combine with the parent's.
void CombineWithParent(TrackEvalNode* node, const TrackEvalNode* parent)
{
    // Has to be taken before the masks are merged on the next line, or values the node set itself
    // could not be told from inherited ones. The merged mask then passes the parent's parameters
    // on to deeper levels.
    const uint32_t inherited = parent->presentMask & ~node->presentMask;
    node->presentMask |= parent->presentMask;
    auto has = [node](int32_t id) { return (node->presentMask & SequenceParameterBit(id)) != 0; };
    auto fromParent = [inherited](int32_t id) { return (inherited & SequenceParameterBit(id)) != 0; };
    // With a parent gain of 0.8, a node's own 0.5 becomes 0.4, and a node without a gain takes
    // 0.8. When neither has the parameter the value is left alone. A second call on the same
    // values would multiply again, so this belongs after a fresh parameter evaluation.
    auto multiply = [&](int32_t id, float& own, float theirs) {
        if (has(id))
            own = fromParent(id) ? theirs : own * theirs;
    };
    auto add = [&](int32_t id, float& own, float theirs) {
        if (has(id))
            own = fromParent(id) ? theirs : own + theirs;
    };
    for (int32_t c = 0; c < 4; ++c) {
        multiply(SEQUENCE_PARAM_BLEND_MULTIPLY, node->colormultiply[c], parent->colormultiply[c]);
        add(SEQUENCE_PARAM_BLEND_ADD, node->coloradd[c], parent->coloradd[c]);
    }
    multiply(SEQUENCE_PARAM_GAIN, node->gain, parent->gain);
    multiply(SEQUENCE_PARAM_PITCH, node->pitch, parent->pitch);
    multiply(SEQUENCE_PARAM_FALLOFF, node->falloff, parent->falloff);
    multiply(SEQUENCE_PARAM_IMAGE_SPEED, node->imagespeed, parent->imagespeed);
    add(SEQUENCE_PARAM_IMAGE_INDEX, node->imageindex, parent->imageindex);
}
} // namespace

void TrackEvalNode_BuildLocalMatrix(float matrix[16], float posx, float posy, float scalex, float scaley,
                                    float rotation, float xorigin, float yorigin)
{
    Matrix rotate;
    Matrix::SetRotationZ(rotate, rotation);
    // The factors apply from left to right, so scaling and rotation turn about the origin. With
    // origin (8, 8), scale 2, no rotation and position (100, 50), the point (8, 8) lands on (100,
    // 50) and (10, 8) on (104, 50).
    Matrix local = Matrix::Translation(-xorigin, -yorigin) * Matrix::Scaling(scalex, scaley) * rotate *
                   Matrix::Translation(posx, posy);
    Matrix given;
    LoadMatrix(given, matrix);
    StoreMatrix(matrix, local * given);
}

void SequenceInstance_EvaluateTracks(SequenceManager* manager, CLayerSequenceElement* element, CSequence* sequence,
                                     CSequenceInstance* instance, TrackEvalNode** nodeSlot, KKObjectBase* parent,
                                     Matrix& world, CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack,
                                     float head, float previousHead, float direction, bool force)
{
    TrackEvalNode* parentNode = parent != nullptr && parent->m_objectKind == OBJECT_KIND_SEQUENCE_EVAL_NODE
                                    ? static_cast<TrackEvalNode*>(parent)
                                    : nullptr;
    TrackEvalNode** cursor = nodeSlot;
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->prevTrack) {
        // Skipping leaves the cursor where it is and also leaves out the track's sub-tracks.
        if (!SequenceTrack_HasEvalNode(track))
            continue;
        SequenceEvalStack_Push(track);
        TrackEvalNode* node = TrackEvalNode_GetOrCreate(parent, &cursor);
        // Nodes are paired with tracks by position, so the link is set on each pass: once a track
        // is disabled, the tracks after it move to earlier nodes.
        node->track = track;
        GCWriteBarrier(node, track);

        const bool changed = force || node->lastEvaluatedHead != head;
        if (changed) {
            // Parameters present on the parent are masked out unless its suppressMask names them.
            // With the parent's low bits 0110 present and 0010 suppressed, the node may take 1011;
            // a top-level node may take them all.
            const uint32_t mask = parentNode != nullptr ? ~parentNode->presentMask | parentNode->suppressMask : ~0u;
            TrackEvalNode_EvaluateParameters(track, head, sequence->length, node, mask);
            node->lastEvaluatedHead = head;
        }
        // The sprite's or nested sequence's origin joins the node's only when the parameters
        // were evaluated afresh, so that the node's origin stays parameter + sprite origin.
        if (track->type == SEQUENCE_TRACK_GRAPHIC)
            GraphicTrack_Evaluate(node, track, head, sequence->length, changed, instance, previousHead, direction);
        else if (track->type == SEQUENCE_TRACK_SEQUENCE && changed)
            SequenceTrack_Evaluate(manager, element, sequence, instance, node, world, track, head, previousHead,
                                   direction, SEQUENCE_TRACK_ORIGIN_PASS, force);

        if (changed) {
            // The builder multiplies onto the matrix it is given, so the node's starts from
            // identity; otherwise the last evaluation's transform would be applied again. It is
            // built only now because the steps above may have added to the origin.
            Matrix identity;
            Matrix::SetIdentity(identity);
            StoreMatrix(node->matrix, identity);
            TrackEvalNode_BuildLocalMatrix(node->matrix, node->posx, node->posy, node->scalex, node->scaley,
                                           node->rotation, node->xorigin, node->yorigin);
            if (parentNode != nullptr) {
                if (parentTrack == nullptr || (parentTrack->traits & kTraitKeepChildOrigin) == 0) {
                    Matrix local;
                    LoadMatrix(local, node->matrix);
                    // The parent's own matrix begins by shifting by minus its origin. This
                    // translation cancels that shift, so under a parent with origin (16, 16) a
                    // child at (0, 0) sits at the parent's position.
                    StoreMatrix(node->matrix, local * Matrix::Translation(parentNode->xorigin, parentNode->yorigin));
                }
                CombineWithParent(node, parentNode);
            }
        }

        const Matrix saved = world;
        Matrix local;
        LoadMatrix(local, node->matrix);
        // The local transform comes first and the parent's after it. The steps below and the
        // sub-tracks receive this product, and the saved copy gives the next sibling the parent's
        // matrix again.
        world = local * saved;
        if (track->type == SEQUENCE_TRACK_SEQUENCE)
            SequenceTrack_Evaluate(manager, element, sequence, instance, node, world, track, head, previousHead,
                                   direction, SEQUENCE_TRACK_MAIN_PASS, changed);
        else if (track->type == SEQUENCE_TRACK_INSTANCE)
            InstanceTrack_Evaluate(element, sequence, instance, node, world, track, head);
        else if (track->type == SEQUENCE_TRACK_AUDIO)
            AudioTrack_Evaluate(sequence, instance, node, world, track, head, previousHead, direction);
        // A re-evaluated node forces its children, even at an unchanged head, because their
        // matrices and combined values are derived from it. The track stays on the evaluation
        // stack during the descent, so the key paths of its sub-tracks include it.
        if (track->lastSubTrack != nullptr)
            SequenceInstance_EvaluateTracks(manager, element, sequence, instance, &node->firstChild, node, world, track,
                                            track->lastSubTrack, head, previousHead, direction, changed);
        world = saved;
        SequenceEvalStack_Pop();
    }
}
