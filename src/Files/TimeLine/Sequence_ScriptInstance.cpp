// The script properties of a playing sequence instance: its sequence, its head and speed, its
// state flags, its evaluation nodes and the layer element that plays it.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_ScriptAccess.h"
#include "Files/TimeLine/Sequence_ScriptProperties.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/Object/Object_Event.h"

#include <cmath>
#include <vector>

namespace {
CSequenceInstance* InstanceOf(KKObjectBase* self)
{
    // The static_cast rests on the kind tag alone, so only a real CSequenceInstance may carry that
    // tag. Null or another kind gives null, and the accessors then do nothing.
    return self != nullptr && self->m_objectKind == OBJECT_KIND_SEQUENCE_INSTANCE
               ? static_cast<CSequenceInstance*>(self)
               : nullptr;
}

using InstanceGetter = void (*)(CSequenceInstance& instance, RValue* result, const ScriptIndex& index);
using InstanceSetter = void (*)(CSequenceInstance& instance, const RValue& value);

template <InstanceGetter Get>
void Getter(KKObjectBase* self, KKObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    if (CSequenceInstance* instance = InstanceOf(self))
        Get(*instance, result, ScriptAccess_GetterIndex(argc, args));
}

// Every writable property of the instance is a scalar.
template <InstanceSetter Set> void Setter(KKObjectBase* self, KKObjectBase*, RValue*, int32_t argc, RValue** args)
{
    CSequenceInstance* instance = InstanceOf(self);
    const RValue* value = ScriptAccess_SetterValue(argc, args);
    // The index is examined last, so its error is raised only for an instance that was given a
    // value. The bodies can therefore do without an index parameter.
    if (instance != nullptr && value != nullptr && ScriptAccess_Unindexed(ScriptAccess_SetterIndex(argc, args)))
        Set(*instance, *value);
}

template <auto Field> void GetNumber(CSequenceInstance& i, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, static_cast<double>(i.*Field));
}

template <bool CSequenceInstance::*Flag> void GetFlag(CSequenceInstance& i, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, i.*Flag ? 1.0 : 0.0);
}

template <const int32_t* Variable> void GetVariable(CSequenceInstance&, RValue* result, const ScriptIndex& index)
{
    // The variable is a global read at the moment of the call, so async_load and event_data give
    // the same answer whichever instance is asked.
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, *Variable);
}

void GetSequence(CSequenceInstance& i, RValue* result, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    // When the stored index names no sequence, the script gets the index itself as a real in place
    // of a reference.
    if (CSequence* sequence = SequenceManager_Get(&g_SequenceManager, i.sequence))
        ScriptAccess_SetObject(result, sequence);
    else
        ScriptAccess_SetReal(result, i.sequence);
}

void SetSequence(CSequenceInstance& i, const RValue& value)
{
    int32_t chosen = -1;
    // An object is taken by its own index field without a table lookup, while a number has to name
    // a sequence in the table. Each refusal writes to the console and returns before the instance
    // is touched, so it keeps its former sequence.
    if (RValue_Kind(value) == KIND_OBJECT) {
        if (value.pObj == nullptr) {
            DebugConsole.Output("sequence property - invalid sequence specified\n");
            return;
        }
        if (value.pObj->m_objectKind != OBJECT_KIND_SEQUENCE) {
            DebugConsole.Output("sequence property - specified object is not a sequence\n");
            return;
        }
        chosen = static_cast<CSequence*>(value.pObj)->index;
    } else {
        chosen = RValue_ToInt32(&value);
        if (SequenceManager_Get(&g_SequenceManager, chosen) == nullptr) {
            DebugConsole.Output("sequence property - specified sequence does not exist\n");
            return;
        }
    }
    // Only the index is replaced; the head, the speed and the evaluation nodes stay as they are.
    i.sequence = chosen;
    DebugConsole.Output("setting sequence ID %d!!!\n", chosen);
}

// Kept within [0, length] of the sequence; the previous head moves with it, so no keys between
// the two are taken as passed.
void SetHeadPosition(CSequenceInstance& i, const RValue& value)
{
    float head = static_cast<float>(RValue_ToReal(&value));
    // Written as a negated comparison so that a NaN, which fails every comparison, also becomes 0.
    if (!(head >= 0.0f))
        head = 0.0f;
    // For a length of 60 a head of 75 becomes 60. When the index names no sequence, only the lower
    // limit applies.
    if (const CSequence* sequence = SequenceManager_Get(&g_SequenceManager, i.sequence))
        if (!(sequence->length > head))
            head = sequence->length;
    i.headPosition = head;
    i.previousHeadPosition = head;
}

void SetHeadDirection(CSequenceInstance& i, const RValue& value)
{
    const double direction = RValue_ToReal(&value);
    // Only the sign counts: 0.25 gives 1 and -3 gives -1. Zero and NaN match neither test, so the
    // direction stays as it was and is not set to 0 here.
    if (direction > 0.0)
        i.headDirection = 1.0f;
    else if (direction < 0.0)
        i.headDirection = -1.0f;
}

void SetSpeedScale(CSequenceInstance& i, const RValue& value)
{
    // No limit is applied, so zero and negative scales are stored as given.
    i.speedScale = static_cast<float>(RValue_ToReal(&value));
}

void SetVolume(CSequenceInstance& i, const RValue& value)
{
    // When one argument is NaN, fmax returns the other, so a NaN ends as 0 just as a negative
    // volume does. There is no upper limit: 2.5 stays 2.5.
    i.volume = std::fmax(0.0f, static_cast<float>(RValue_ToReal(&value)));
}

void GetActiveTracks(CSequenceInstance& i, RValue* result, const ScriptIndex& index)
{
    std::vector<KKObjectBase*> nodes;
    // Only the nodes at the top level are listed; what lies below one of them is read through that
    // node's own activeTracks property.
    for (TrackEvalNode* node = i.activeTracks; node != nullptr; node = node->next)
        nodes.push_back(node);
    if (!index.given) {
        ScriptAccess_SetObjectArray(result, nodes.data(), static_cast<int32_t>(nodes.size()));
        return;
    }
    if (ScriptAccess_InRange(index, static_cast<int32_t>(nodes.size())))
        ScriptAccess_SetObject(result, nodes[size_t(index.value)]);
}

bool PlaysInstance(const CLayerElementBase* element, int32_t instanceIndex)
{
    // The type has to be tested before the cast, because m_instanceIndex belongs to sequence
    // elements only.
    return element != nullptr && element->m_type == LAYER_ELEMENT_SEQUENCE &&
           static_cast<const CLayerSequenceElement*>(element)->m_instanceIndex == instanceIndex;
}

// The id of the current room's sequence element that plays the instance, cached; -1 when none.
int32_t FindElementID(CSequenceInstance& i)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr || room->m_pLayers == nullptr)
        return -1;
    // The remembered id is checked again before it is trusted, since the element may be gone, may
    // play another instance by now, or may belong to a room that is no longer current. A null or
    // mismatched element leads to the full search.
    if (i.elementID != -1 && PlaysInstance(CLayerManager::GetElementFromID(room, i.elementID), i.index))
        return i.elementID;
    // Layers and their elements are searched in list order and the first match wins, so of two
    // elements that name the same instance the earlier one gives the id.
    for (const CLayer* layer = room->m_pLayers->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
        for (const CLayerElementBase* element = layer->m_elements.m_pFirst; element != nullptr;
             element = element->m_pNext)
            if (PlaysInstance(element, i.index))
                return element->m_id;
    return -1;
}

void GetElementID(CSequenceInstance& i, RValue* result, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    // The answer is stored even when it is -1, so an outdated id is not tried again and the next
    // read goes straight to the search.
    i.elementID = FindElementID(i);
    ScriptAccess_SetReal(result, i.elementID);
}
} // namespace

// The rows with a null setter supply no write function. Those with one go through Setter, which
// refuses an index, so a new writable property that is an array would need a different wrapper.
const NativePropertyEntry g_SequenceInstanceProperties[SEQUENCE_INSTANCE_PROPERTY_COUNT] = {
    {"sequence", Getter<GetSequence>, Setter<SetSequence>},
    {"headPosition", Getter<GetNumber<&CSequenceInstance::headPosition>>, Setter<SetHeadPosition>},
    {"headDirection", Getter<GetNumber<&CSequenceInstance::headDirection>>, Setter<SetHeadDirection>},
    {"speedScale", Getter<GetNumber<&CSequenceInstance::speedScale>>, Setter<SetSpeedScale>},
    {"volume", Getter<GetNumber<&CSequenceInstance::volume>>, Setter<SetVolume>},
    {"paused", Getter<GetFlag<&CSequenceInstance::paused>>, nullptr},
    {"finished", Getter<GetFlag<&CSequenceInstance::finished>>, nullptr},
    {"activeTracks", Getter<GetActiveTracks>, nullptr},
    {"elementID", Getter<GetElementID>, nullptr},
    {"async_load", Getter<GetVariable<&g_AsyncLoadMap>>, nullptr},
    {"event_data", Getter<GetVariable<&g_EventDataMap>>, nullptr},
};
