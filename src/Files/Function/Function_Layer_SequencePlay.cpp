// Sequence elements from script, as far as their playback goes: creating an element that plays a
// sequence, and reading and steering the head of the instance that plays it.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Playback.h"
#include "Files/TimeLine/Sequence_Tables.h"

#include <string>

namespace {
// Lets script place a sequence on a layer, then read or steer its playback through the element's
// id. Creation resolves a layer and a sequence and stores the sequence's index in a new element.
// The playback calls go from element id to element in the target room, from there to an instance
// in g_SequenceManager and, where the length or asset is needed, on to its sequence. ReadInstance
// and WriteInstance hold the shared count check and lookup, and the built-ins pass them a lambda
// for the part that differs. A default goes into the result before anything can fail, so an early
// return still leaves script a defined value.
#define PLAY_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

// The joined message is a temporary that lives until the call has ended, so c_str() stays valid
// for Layer_CheckCount but must not be kept beyond it.
bool CheckCount(int32_t argc, int32_t n, const char* name)
{
    return Layer_CheckCount(argc, n, (std::string(name) + "() - wrong number of arguments").c_str());
}

// The instance that plays the sequence element of the first argument in the target room, or null.
CSequenceInstance* ArgInstance(const RValue* args)
{
    CLayerElementBase* e = CLayerManager::GetElementFromID(CLayerManager::GetTargetRoom(), KKGetInt32(args, 0));
    // The type test has to come before the cast below: ids are shared by the element kinds, so an
    // id of a sprite or tilemap can arrive here and must end as null.
    if (e == nullptr || e->m_type != LAYER_ELEMENT_SEQUENCE)
        return nullptr;
    return SequenceInstanceTable_Get(&g_SequenceManager, static_cast<CLayerSequenceElement*>(e)->m_instanceIndex);
}

// Looks the sequence up again by the index held in the instance. The lookup can come back null, so
// callers test it before they read a length or return the object.
CSequence* SequenceOf(const CSequenceInstance* instance)
{
    return SequenceManager_Get(&g_SequenceManager, instance->sequence);
}

// A sequence object, a sequence's name, or its index.
CSequence* Sequence_FromValue(const RValue* args, int32_t index)
{
    const RValue& value = args[index];
    // An object of another kind, or a null one, ends as null here and does not fall through to the
    // numeric lookup.
    if (RValue_Kind(value) == KIND_OBJECT)
        return value.pObj != nullptr && value.pObj->m_objectKind == OBJECT_KIND_SEQUENCE
                   ? static_cast<CSequence*>(value.pObj)
                   : nullptr;
    if (RValue_Kind(value) == KIND_STRING)
        return SequenceManager_FindByName(&g_SequenceManager, KKGetString(args, index));
    return SequenceManager_Get(&g_SequenceManager, KKGetInt32(args, index));
}

void SetObject(RValue* result, KKObjectBase* object)
{
    // The old value is replaced by undefined before the pointer and kind are written, and the
    // write barrier comes last, telling the collector about the object that the result now refers
    // to.
    RValue_SetUndefined(result);
    result->pObj = object;
    result->kind = KIND_OBJECT;
    GCWriteBarrier(GetContextStackTop(), object);
}

// A one-argument reader of the playing instance: the result stays at the default without one.
template <typename Read>
void ReadInstance(RValue* result, int32_t argc, RValue* args, const char* name, double fallback, Read read)
{
    // Written before the count check, so a wrong count, an unknown id and a read that finds
    // nothing all leave the fallback in place.
    Layer_SetNumber(result, fallback);
    if (!CheckCount(argc, 1, name))
        return;
    if (CSequenceInstance* instance = ArgInstance(args))
        read(instance);
}

// A two-argument change of the playing instance; the result is -1.
template <typename Write> void WriteInstance(RValue* result, int32_t argc, RValue* args, const char* name, Write write)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 2, name))
        return;
    // The lambda is not given the result, so script sees -1 whether or not the change took place.
    if (CSequenceInstance* instance = ArgInstance(args))
        write(instance);
}

PLAY_BUILTIN(F_LayerSequenceCreate)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 4, "layer_sequence_create"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    // Layer_FromArgument is reached only with a room, so a missing room and an unknown layer share
    // the one error below.
    CLayer* layer = room != nullptr ? Layer_FromArgument(room, args, 0) : nullptr;
    if (layer == nullptr) {
        KKErrorText("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    const CSequence* sequence = Sequence_FromValue(args, 3);
    if (sequence == nullptr) {
        KKErrorText("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    // The element is requested only after layer and sequence are both known, so neither error path
    // leaves a half-filled element behind.
    CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    e->m_x = static_cast<float>(KKGetReal(args, 1));
    e->m_y = static_cast<float>(KKGetReal(args, 2));
    e->m_sequenceIndex = sequence->index;
    // The last argument is true only when the target room is also the running one; a room that is
    // merely targeted for editing gets false.
    Layer_SetNumber(result, CLayerManager::AddNewElement(room, layer, e, room == Run_CurrentRoom));
}

PLAY_BUILTIN(F_LayerSequenceHeadpos)
{
    WriteInstance(result, argc, args, "layer_sequence_headpos", [args](CSequenceInstance* instance) {
        float position = KKGetFloat(args, 1);
        // Written as a negated comparison so that NaN, which fails every ordering test, becomes 0
        // along with the negative positions.
        if (!(position > 0.0f))
            position = 0.0f;
        // Caps the head at the length itself: with a length of 60, 75 becomes 60 and 59.5 stays.
        // Without a sequence only the lower bound applies.
        if (const CSequence* sequence = SequenceOf(instance); sequence != nullptr && !(position < sequence->length))
            position = sequence->length;
        // Both positions move together, so the jump leaves no span between previous and current
        // head.
        instance->headPosition = instance->previousHeadPosition = position;
    });
}

PLAY_BUILTIN(F_LayerSequenceHeaddir)
{
    WriteInstance(result, argc, args, "layer_sequence_headdir", [args](CSequenceInstance* instance) {
        const double direction = KKGetReal(args, 1);
        // Only the sign counts: 0.25 gives 1 and -3 gives -1. Zero and NaN match neither branch
        // and keep the present direction.
        if (direction > 0.0)
            instance->headDirection = 1.0f;
        else if (direction < 0.0)
            instance->headDirection = -1.0f;
    });
}

PLAY_BUILTIN(F_LayerSequenceSpeedscale)
{
    // The factor is stored as given, with no clamp, so zero and negative values reach the instance
    // too.
    WriteInstance(result, argc, args, "layer_sequence_speedscale",
                  [args](CSequenceInstance* instance) { instance->speedScale = KKGetFloat(args, 1); });
}

PLAY_BUILTIN(F_LayerSequencePause)
{
    Layer_SetNumber(result, -1.0);
    if (CheckCount(argc, 1, "layer_sequence_pause"))
        SequenceInstance_Pause(ArgInstance(args));
}

PLAY_BUILTIN(F_LayerSequencePlay)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 1, "layer_sequence_play"))
        return;
    CSequenceInstance* instance = ArgInstance(args);
    if (instance == nullptr)
        return;
    // Play runs before the finished flag is read, and an instance that is not finished keeps its
    // head where it was.
    SequenceInstance_Play(instance);
    if (!instance->finished)
        return;
    // A finished instance starts over from the end it plays away from.
    const CSequence* sequence = SequenceOf(instance);
    // Forward play restarts at 0, backward play at the length minus one, so 59 for a length of 60.
    // If a backward instance has no sequence, its head stays put and only the flag is cleared.
    if (instance->headDirection >= 0.0f)
        instance->headPosition = instance->previousHeadPosition = 0.0f;
    else if (sequence != nullptr)
        instance->headPosition = instance->previousHeadPosition = sequence->length - 1.0f;
    instance->finished = false;
}

PLAY_BUILTIN(F_LayerSequenceGetHeadpos)
{
    ReadInstance(result, argc, args, "layer_sequence_get_headpos", -1.0,
                 [result](CSequenceInstance* instance) { Layer_SetNumber(result, instance->headPosition); });
}

PLAY_BUILTIN(F_LayerSequenceGetHeaddir)
{
    // The fallback is 1, not -1, because -1 is a real answer here: it means backward.
    ReadInstance(result, argc, args, "layer_sequence_get_headdir", 1.0,
                 [result](CSequenceInstance* instance) { Layer_SetNumber(result, instance->headDirection); });
}

PLAY_BUILTIN(F_LayerSequenceGetSpeedscale)
{
    ReadInstance(result, argc, args, "layer_sequence_get_speedscale", -1.0,
                 [result](CSequenceInstance* instance) { Layer_SetNumber(result, instance->speedScale); });
}

PLAY_BUILTIN(F_LayerSequenceGetLength)
{
    // -1 also covers an instance whose sequence cannot be looked up.
    ReadInstance(result, argc, args, "layer_sequence_get_length", -1.0, [result](CSequenceInstance* instance) {
        if (const CSequence* sequence = SequenceOf(instance))
            Layer_SetNumber(result, sequence->length);
    });
}

PLAY_BUILTIN(F_LayerSequenceGetInstance)
{
    // SetObject overwrites the numeric default, so script gets an object on success and the number
    // -1 otherwise.
    ReadInstance(result, argc, args, "layer_sequence_get_instance", -1.0,
                 [result](CSequenceInstance* instance) { SetObject(result, instance); });
}

PLAY_BUILTIN(F_LayerSequenceGetSequence)
{
    ReadInstance(result, argc, args, "layer_sequence_get_sequence", -1.0, [result](CSequenceInstance* instance) {
        if (CSequence* sequence = SequenceOf(instance))
            SetObject(result, sequence);
    });
}

PLAY_BUILTIN(F_LayerSequenceIsFinished)
{
    // The answer has three values: 1 finished, 0 not finished, -1 when there is no instance. A
    // script that tests only for nonzero would count -1 as well.
    ReadInstance(result, argc, args, "layer_sequence_is_finished", -1.0,
                 [result](CSequenceInstance* instance) { Layer_SetNumber(result, instance->finished ? 1.0 : 0.0); });
}

PLAY_BUILTIN(F_LayerSequenceIsPaused)
{
    ReadInstance(result, argc, args, "layer_sequence_is_paused", -1.0,
                 [result](CSequenceInstance* instance) { Layer_SetNumber(result, instance->paused ? 1.0 : 0.0); });
}
#undef PLAY_BUILTIN
} // namespace

// Binds the script names to the handlers. Each count given here equals the one the handler checks,
// so the two have to be changed together.
void InitLayerSequencePlayFunctions()
{
    Function_Add("layer_sequence_create", F_LayerSequenceCreate, 4);
    Function_Add("layer_sequence_headpos", F_LayerSequenceHeadpos, 2);
    Function_Add("layer_sequence_headdir", F_LayerSequenceHeaddir, 2);
    Function_Add("layer_sequence_speedscale", F_LayerSequenceSpeedscale, 2);
    Function_Add("layer_sequence_pause", F_LayerSequencePause, 1);
    Function_Add("layer_sequence_play", F_LayerSequencePlay, 1);
    Function_Add("layer_sequence_get_headpos", F_LayerSequenceGetHeadpos, 1);
    Function_Add("layer_sequence_get_headdir", F_LayerSequenceGetHeaddir, 1);
    Function_Add("layer_sequence_get_speedscale", F_LayerSequenceGetSpeedscale, 1);
    Function_Add("layer_sequence_get_length", F_LayerSequenceGetLength, 1);
    Function_Add("layer_sequence_get_instance", F_LayerSequenceGetInstance, 1);
    Function_Add("layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1);
    Function_Add("layer_sequence_is_finished", F_LayerSequenceIsFinished, 1);
    Function_Add("layer_sequence_is_paused", F_LayerSequenceIsPaused, 1);
}
