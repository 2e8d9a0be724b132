// What layers ask of sequences: sequence elements going live and ending (the sequence instance
// that plays each one), sprite elements whose sprite has a sequence of its own, and a room's own
// list of sequences.

#include "Files/TimeLine/Sequence_LayerElements.h"

#include "Files/Base/Console.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_SequenceHooks.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/TimeLine/Sequence_ActiveKey.h"
#include "Files/TimeLine/Sequence_AudioTrack.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Events.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_RoomList.h"
#include "Files/TimeLine/Sequence_SpriteOwn.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"
#include "Files/TimeLine/Sequence_Wrap.h"

namespace {
// The instance an element played with before it stopped, when it still is in the table: a
// persistent room's elements stop at room end and start again when the room is entered again.
CSequenceInstance* KeptInstance(const CLayerSequenceElement* element)
{
    CSequenceInstance* instance = SequenceInstanceTable_Get(&g_SequenceManager, element->m_instanceIndex);
    return instance != nullptr && instance->elementID == element->m_id ? instance : nullptr;
}

CSequenceInstance* NewInstance(const CLayerSequenceElement* element)
{
    CSequenceInstance* instance = CreateSequenceInstance(&g_SequenceManager);
    if (instance == nullptr)
        return nullptr;
    instance->sequence = element->m_sequenceIndex;
    instance->headPosition = element->m_headPosition;
    if (CSequence* sequence = SequenceManager_Get(&g_SequenceManager, element->m_sequenceIndex)) {
        GCWriteBarrier(instance, sequence);
        instance->speedScale = element->m_speedScale;
    }
    instance->elementID = element->m_id;
    return instance;
}

bool StartElement(CRoom* room, CLayerSequenceElement* element)
{
    // A kept instance goes on where it was, with the room instances its tracks made (they stayed
    // with the room): a new one would make a second set of them.
    CSequenceInstance* instance = KeptInstance(element);
    if (instance == nullptr)
        instance = NewInstance(element);
    if (instance == nullptr) {
        DebugConsole.Output("Couldn't create new sequence instance for layer element\n");
        return false;
    }
    if (room != nullptr)
        room->AddSequenceElement(element->m_id);
    element->m_instanceIndex = instance->index;
    SequenceElement_RunEvent(&g_SequenceManager, instance, EVENT_CREATE, 0);
    return true;
}

void StopElement(CRoom* room, CLayerSequenceElement* element)
{
    if (room != nullptr)
        room->RemoveSequenceElement(element->m_id);
    if (CSequenceInstance* instance = SequenceInstanceTable_Get(&g_SequenceManager, element->m_instanceIndex)) {
        SequenceElement_RunEvent(&g_SequenceManager, instance, EVENT_CLEANUP, 0);
        SequenceInstance_StopVoices(instance);
    }
}

void ReleaseElement(CLayerSequenceElement* element)
{
    if (CSequenceInstance* instance = SequenceInstanceTable_Get(&g_SequenceManager, element->m_instanceIndex))
        SequenceInstance_Destroy(&g_SequenceManager, instance);
    element->m_instanceIndex = -1;
}

void AnimateSpriteElement(CLayerSpriteElement* element, const CSprite& sprite, double fps)
{
    CSequence* sequence = Sprite_OwnSequence(sprite);
    const double divisor = sprite.m_playbackSpeedType == 1 ? 1.0 : fps;
    if (sequence == nullptr || divisor == 0.0)
        return;
    const float previous = element->m_sequencePos;
    float head = previous +
                 static_cast<float>(sprite.m_playbackSpeed / divisor) * element->m_sequenceDir * element->m_imageSpeed;
    bool finished = false;
    bool wrapped = false;
    CSequence_WrapHeadPosition(sequence, head, element->m_sequenceDir, finished, wrapped);
    element->m_sequencePos = head;
    if (sequence->lastTrack != nullptr && sequence->lastTrack->type == SEQUENCE_TRACK_SPRITEFRAMES) {
        const auto* store = Track_EffectiveStore<CSpriteFramesTrackKey>(sequence->lastTrack);
        const int32_t index = KeyframeStore_FindActiveKey(store, head, sequence->length);
        const CSpriteFramesTrackKey* key = index >= 0 ? Keyframe_FirstPayload(store->keyframes[index]) : nullptr;
        element->m_imageIndex = key != nullptr ? static_cast<float>(key->imageIndex) : -1.0f;
    }
    SpriteSequence_QueueMessages(sequence, element->m_id, fps, element->m_imageSpeed, element->m_sequenceDir, previous,
                                 head);
}

void AddRoomSequences(CRoom* room, std::span<const uint32_t> indices)
{
    SequenceManager_AddRoomSequences(&g_SequenceManager, room, indices);
}

LayerSequenceHooks LayerHooks()
{
    return {StartElement, StopElement, ReleaseElement, AnimateSpriteElement, AddRoomSequences};
}
} // namespace

void Sequence_InstallLayerHooks()
{
    g_LayerSequenceHooks = LayerHooks();
}

bool Sequence_LayerHooksInstalled()
{
    return g_LayerSequenceHooks == LayerHooks();
}
