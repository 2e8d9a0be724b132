// Sequence elements going live and ending: the sequence instance that plays each one.

#include "Files/Base/Console.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Events.h"
#include "Files/TimeLine/Sequence_AudioTrack.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"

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
} // namespace

bool Layer_StartSequenceElement(CRoom* room, CLayerSequenceElement* element)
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

void Layer_StopSequenceElement(CRoom* room, CLayerSequenceElement* element)
{
    if (room != nullptr)
        room->RemoveSequenceElement(element->m_id);
    if (CSequenceInstance* instance = SequenceInstanceTable_Get(&g_SequenceManager, element->m_instanceIndex)) {
        SequenceElement_RunEvent(&g_SequenceManager, instance, EVENT_CLEANUP, 0);
        SequenceInstance_StopVoices(instance);
    }
}

void Layer_ReleaseSequenceElement(CLayerSequenceElement* element)
{
    if (CSequenceInstance* instance = SequenceInstanceTable_Get(&g_SequenceManager, element->m_instanceIndex))
        SequenceInstance_Destroy(&g_SequenceManager, instance);
    element->m_instanceIndex = -1;
}
