/*
 * Advances instances whose sprite has its own sequence, keeping sequence position and image index
 * in step. Run_AnimateSpriteSequence first moves the position to an image index that was changed
 * elsewhere, then adds one frame's step. Both moves go through Run_SetSpriteSequencePosition,
 * which wraps the position, derives the image index from it and can queue the messages passed on
 * the way.
 */
#include "Files/Run/Run_SpriteSequence.h"

#include "Files/Code/Code_MathEpsilon.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/Sequence_ActiveKey.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Events.h"
#include "Files/TimeLine/Sequence_SpriteOwn.h"
#include "Files/TimeLine/Sequence_Wrap.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int32_t kAnimationEnd = 7;

CSequence* SpriteSequence(const CInstance* instance)
{
    const CSprite* sprite = Sprite_Data(instance->m_spriteIndex);
    return sprite != nullptr ? Sprite_OwnSequence(*sprite) : nullptr;
}

// The sequence's first track when it is a sprite-frames track with keys.
CSequenceBaseTrack* FramesTrack(const CSequence* sequence)
{
    CSequenceBaseTrack* track = sequence != nullptr ? sequence->lastTrack : nullptr;
    if (track == nullptr || track->type != SEQUENCE_TRACK_SPRITEFRAMES)
        return nullptr;
    const auto* store = Track_EffectiveStore<CSpriteFramesTrackKey>(track);
    return store != nullptr && store->count > 0 ? track : nullptr;
}

// The id of the instance's element on a layer of the current room; -1 when it has none.
int32_t LayerElementOf(const CInstance* instance)
{
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr || room->m_pLayers == nullptr)
        return -1;
    const auto* found = room->m_pLayers->m_InstanceElementLookup.Find(instance->m_id);
    return found != nullptr && found->value != nullptr ? found->value->m_id : -1;
}

// A whole number of frames or loops, kept where a script's or a file's extreme value still converts.
int32_t WholeClamped(float value)
{
    // Up to 2^24 a float holds every whole number exactly, and the cast to int32_t stays in range.
    constexpr float kLimit = 1 << 24;
    return static_cast<int32_t>(std::clamp(std::trunc(value), -kLimit, kLimit));
}

// The sequence's playback speed per game frame.
float SpeedPerFrame(const CSequence* sequence)
{
    // Type 0 is a speed per second: 30 at 60 frames per second gives 0.5. A rate of 0 gives no
    // movement instead of a division by zero.
    if (sequence->playbackSpeedType != 0)
        return sequence->playbackSpeed;
    const double fps = GameSpeedTimer::GetFPS();
    return fps != 0.0 ? static_cast<float>(sequence->playbackSpeed / fps) : 0.0f;
}
} // namespace

// Splits the index into whole loops and a place within the keys. With 4 frames and 4 keys of
// length 2, index 5.5 gives q 1.375, so one loop and x 1.5: half way through key 1, at 2 + 0.5 * 2
// + 8 = 11.
float Run_ImageIndexToSequencePosition(CInstance* instance, float imageIndex)
{
    CSequenceBaseTrack* track = FramesTrack(SpriteSequence(instance));
    const auto frames = static_cast<float>(static_cast<int32_t>(instance->GetImageNumber()));
    if (track == nullptr || frames <= 0.0f)
        return imageIndex;
    // An infinite or NaN index leaves the position where it is.
    if (!std::isfinite(imageIndex))
        return instance->m_sequencePosition;
    const auto* store = Track_EffectiveStore<CSpriteFramesTrackKey>(track);
    const int32_t keys = store->count;
    const Keyframe<CSpriteFramesTrackKey*>* last = store->keyframes[keys - 1];
    const int32_t trackLength = WholeClamped(last->frame + last->length);
    float q = imageIndex / frames;
    float fraction = q - std::trunc(q);
    // Rounds negative values down. In the same example index -1 gives q -0.25, which becomes loop
    // -1 with fraction 0.75: key 3 at 6, less 8, is -2.
    if (fraction < 0.0f) {
        q -= 1.0f;
        fraction += 1.0f;
    }
    const int32_t loops = WholeClamped(q);
    const float x = static_cast<float>(keys) * fraction;
    auto k = static_cast<int32_t>(x);
    float within = x - static_cast<float>(k);
    // A value just short of the next key, caused by float rounding, counts as the start of that
    // key.
    if (within + static_cast<float>(g_MathEpsilon) >= 1.0f) {
        ++k;
        within = 0.0f;
    }
    // The step above can lead past the last key.
    k = std::clamp(k, 0, keys - 1);
    const Keyframe<CSpriteFramesTrackKey*>* key = store->keyframes[k];
    // The product is made in 64 bits, since both factors can reach 2^24.
    return key->frame + within * key->length + static_cast<float>(int64_t{loops} * trackLength);
}

bool Run_SetSpriteSequencePosition(CInstance* instance, float position, bool raiseEvents)
{
    CSequence* sequence = SpriteSequence(instance);
    if (sequence == nullptr)
        return false;
    const float previous = instance->m_sequencePosition;
    float direction = 1.0f;
    bool finished = false;
    bool wrapped = false;
    // Changes position, direction and the two flags through references, so the code below works
    // with the wrapped position.
    CSequence_WrapHeadPosition(sequence, position, direction, finished, wrapped);
    instance->m_sequencePositionPrevious = previous;
    instance->m_sequencePosition = position;
    if (CSequenceBaseTrack* track = FramesTrack(sequence)) {
        const float frame = SpriteFramesTrack_FrameAt(track, position);
        // A negative frame means that none is shown at this position; the image index then keeps
        // its value.
        if (frame >= 0.0f)
            instance->m_imageIndex = frame;
    }
    if (raiseEvents && sequence->playbackSpeed != 0.0f) {
        const int32_t element = LayerElementOf(instance);
        // Messages are addressed to a layer element, so an instance without one moves silently.
        if (element >= 0)
            SpriteSequence_QueueMessages(sequence, element, GameSpeedTimer::GetFPS(),
                                         instance->m_imageSpeed * instance->m_sequenceSpeedScale, direction, previous,
                                         position);
    }
    return wrapped;
}

bool Run_AnimateSpriteSequence(CInstance* instance)
{
    CSequence* sequence = SpriteSequence(instance);
    if (sequence == nullptr)
        return false;
    // An image index that is not the frame shown at the position was set by the game: the position
    // moves to it first, passing no messages.
    if (CSequenceBaseTrack* track = FramesTrack(sequence)) {
        const float shown = SpriteFramesTrack_FrameAt(track, instance->m_sequencePosition);
        if (std::fabs(instance->m_imageIndex - shown) > static_cast<float>(g_MathEpsilon))
            Run_SetSpriteSequencePosition(instance, Run_ImageIndexToSequencePosition(instance, instance->m_imageIndex),
                                          false);
    }
    const float step = instance->m_imageSpeed * instance->m_sequenceSpeedScale * SpeedPerFrame(sequence);
    // The event runs after the position and image index are stored, so its code sees the new
    // state.
    if (Run_SetSpriteSequencePosition(instance, instance->m_sequencePosition + step, true))
        PerformInstanceEvent(instance, instance, EVENT_OTHER, kAnimationEnd);
    // Tells that the sprite has a sequence, not that the animation wrapped.
    return true;
}
