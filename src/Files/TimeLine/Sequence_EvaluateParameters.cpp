// An evaluation node's parameters from the parameter sub-tracks of its track.

#include "Files/TimeLine/Sequence_ActiveKey.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_Evaluate.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_Parameters.h"

#include <cstring>

namespace {
constexpr uint32_t kOriginBit = SequenceParameterBit(SEQUENCE_PARAM_ORIGIN);
constexpr uint32_t kBlendAddDefault = 0x00000000u;
constexpr uint32_t kBlendMultiplyDefault = 0xFFFFFFFFu;

// One channel's value into out, from the end of the track's link chain; out keeps its value when
// the track gives none.
bool Read(CSequenceBaseTrack* track, int32_t channel, float head, float length, float* out)
{
    auto* parameter = dynamic_cast<CSequenceParameterTrack*>(track);
    return parameter != nullptr && parameter->EvaluateLinked(channel, head, length, out);
}

// The first frame of the owner's keyframe at the head, for graphic and instance tracks; false for
// other owners or no keyframe there.
bool OwnerKeyFrame(CSequenceBaseTrack* owner, float head, float length, float* frame)
{
    const CKeyframeBase* key = nullptr;
    if (owner->type == SEQUENCE_TRACK_GRAPHIC) {
        const auto* store = Track_EffectiveStore<CGraphicTrackKey>(owner);
        const int32_t index = KeyframeStore_FindActiveKey(store, head, length);
        key = index >= 0 ? store->keyframes[index] : nullptr;
    } else if (owner->type == SEQUENCE_TRACK_INSTANCE) {
        const auto* store = Track_EffectiveStore<CInstanceTrackKey>(owner);
        const int32_t index = KeyframeStore_FindActiveKey(store, head, length);
        key = index >= 0 ? store->keyframes[index] : nullptr;
    }
    if (key == nullptr)
        return false;
    *frame = key->frame;
    return true;
}

// A packed colour (red in the low byte) into four components of 0..1.
void Unpack(uint32_t colour, float out[4])
{
    for (int32_t c = 0; c < 4; ++c)
        out[c] = static_cast<float>(static_cast<double>((colour >> (8 * c)) & 0xFFu) / 255.0);
}

// A colour parameter: the value operation writes its 32 bits (a packed colour, or a real's bits)
// over the default.
void ReadColour(CSequenceBaseTrack* track, float head, float length, uint32_t fallback, float out[4])
{
    float value;
    std::memcpy(&value, &fallback, sizeof(value));
    Read(track, 0, head, length, &value);
    uint32_t colour;
    std::memcpy(&colour, &value, sizeof(colour));
    Unpack(colour, out);
}

// Whether a parameter id takes values from a track of this type.
bool Accepts(int32_t id, int32_t type)
{
    switch (id) {
    case SEQUENCE_PARAM_GAIN:
    case SEQUENCE_PARAM_PITCH:
    case SEQUENCE_PARAM_FALLOFF:
    case SEQUENCE_PARAM_IMAGE_SPEED:
    case SEQUENCE_PARAM_IMAGE_INDEX:
    case SEQUENCE_PARAM_FRAME_SIZE:
    case SEQUENCE_PARAM_CHARACTER_SPACING:
    case SEQUENCE_PARAM_LINE_SPACING:
    case SEQUENCE_PARAM_PARAGRAPH_SPACING:
        return type == SEQUENCE_TRACK_REAL;
    case SEQUENCE_PARAM_ROTATION:
    case SEQUENCE_PARAM_BLEND_ADD:
    case SEQUENCE_PARAM_BLEND_MULTIPLY:
    case SEQUENCE_PARAM_POSITION:
    case SEQUENCE_PARAM_SCALE:
    case SEQUENCE_PARAM_ORIGIN:
        return type == SEQUENCE_TRACK_REAL || type == SEQUENCE_TRACK_COLOUR;
    default:
        return false;
    }
}

void Evaluate(CSequenceBaseTrack* owner, CSequenceBaseTrack* sub, int32_t id, float head, float length,
              TrackEvalNode* node)
{
    switch (id) {
    case SEQUENCE_PARAM_GAIN:
        Read(sub, 0, head, length, &node->gain);
        break;
    case SEQUENCE_PARAM_PITCH:
        Read(sub, 0, head, length, &node->pitch);
        break;
    case SEQUENCE_PARAM_FALLOFF:
        Read(sub, 0, head, length, &node->falloff);
        break;
    case SEQUENCE_PARAM_ROTATION:
        Read(sub, 0, head, length, &node->rotation);
        break;
    case SEQUENCE_PARAM_BLEND_ADD:
        ReadColour(sub, head, length, kBlendAddDefault, node->coloradd);
        break;
    case SEQUENCE_PARAM_BLEND_MULTIPLY:
        ReadColour(sub, head, length, kBlendMultiplyDefault, node->colormultiply);
        break;
    case SEQUENCE_PARAM_POSITION:
        Read(sub, 0, head, length, &node->posx);
        Read(sub, 1, head, length, &node->posy);
        break;
    case SEQUENCE_PARAM_SCALE:
        Read(sub, 0, head, length, &node->scalex);
        Read(sub, 1, head, length, &node->scaley);
        break;
    case SEQUENCE_PARAM_ORIGIN:
        Read(sub, 0, head, length, &node->xorigin);
        Read(sub, 1, head, length, &node->yorigin);
        break;
    case SEQUENCE_PARAM_IMAGE_SPEED: {
        Read(sub, 0, head, length, &node->imagespeed);
        node->overrideFlags |= EVAL_NODE_OVERRIDE_IMAGESPEED;
        node->frameFromSpeed = -1.0f;
        // The frames run since the owner's keyframe began, at the varying speed.
        float frame = 0.0f;
        if (auto* speed = dynamic_cast<CSequenceParameterTrack*>(sub);
            speed != nullptr && OwnerKeyFrame(owner, head, length, &frame))
            speed->IntegrateChannel(0, frame, head, length, &node->frameFromSpeed);
        break;
    }
    case SEQUENCE_PARAM_IMAGE_INDEX:
        Read(sub, 0, head, length, &node->imageindex);
        node->overrideFlags |= EVAL_NODE_OVERRIDE_IMAGEINDEX;
        break;
    case SEQUENCE_PARAM_FRAME_SIZE:
        Read(sub, 0, head, length, &node->kind.reals[EVAL_NODE_FRAME_SIZE_X]);
        Read(sub, 1, head, length, &node->kind.reals[EVAL_NODE_FRAME_SIZE_Y]);
        break;
    case SEQUENCE_PARAM_CHARACTER_SPACING:
        Read(sub, 0, head, length, &node->kind.reals[EVAL_NODE_CHARACTER_SPACING]);
        break;
    case SEQUENCE_PARAM_LINE_SPACING:
        Read(sub, 0, head, length, &node->kind.reals[EVAL_NODE_LINE_SPACING]);
        break;
    case SEQUENCE_PARAM_PARAGRAPH_SPACING:
        Read(sub, 0, head, length, &node->kind.reals[EVAL_NODE_PARAGRAPH_SPACING]);
        break;
    default:
        break;
    }
}
} // namespace

void TrackEvalNode_EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                                      uint32_t mask)
{
    node->suppressMask &= mask & ~kOriginBit;
    node->presentMask = 0;
    node->xorigin = node->yorigin = 0.0f;
    node->overrideFlags = 0;
    for (CSequenceBaseTrack* sub = track->lastSubTrack; sub != nullptr; sub = sub->prevTrack) {
        if (sub->type < SEQUENCE_TRACK_REAL || sub->type > SEQUENCE_TRACK_STRING || !sub->IsEnabled())
            continue;
        const int32_t id = sub->subType;
        const uint32_t bit = SequenceParameterBit(id);
        if (!sub->trackFlag) {
            node->suppressMask &= ~bit;
        } else {
            // A flagged track gives way to a parameter set earlier in this evaluation, and to
            // one the parent suppresses.
            if ((node->suppressMask & bit) != 0)
                continue;
            if ((node->presentMask & bit) == 0)
                node->suppressMask |= bit;
            else
                continue;
        }
        if (bit == 0 || !Accepts(id, sub->type))
            continue;
        Evaluate(track, sub, id, head, length, node);
        node->presentMask |= bit;
    }
    node->suppressMask &= mask & ~kOriginBit;
}
