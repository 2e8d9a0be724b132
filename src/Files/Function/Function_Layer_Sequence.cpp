// Sequence elements from script, as far as the element itself goes: existence, destruction, the
// element transform, and whether a live sequence element plays a given sequence instance.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/TimeLine/Sequence_Events.h"
#include "Files/TimeLine/Sequence_Tables.h"

#include <string>

namespace {
// Lets script test for, destroy, move, turn and scale sequence elements on layers, and ask whether
// a sequence instance is played by one. Apart from the two existence tests, the handlers find
// their element through ArgSequence, which searches the target room and accepts sequence elements
// only. Setters write a field and raise a change bit in m_dirtyflags, which the sequence update
// reads later; getters just read the field. Macros stamp out the transform handlers from two
// templates, and InitLayerSequenceFunctions registers them all.
#define SEQUENCE_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

// Builds the message from the script name, so the handlers pass just that. The joined string is a
// temporary that lives until the call ends, which is long enough for the pointer handed on.
bool CheckCount(int32_t argc, int32_t n, const std::string& name)
{
    return Layer_CheckCount(argc, n, (name + "() - wrong number of arguments").c_str());
}

// The type is tested before the cast, so an id that belongs to another kind of element gives null,
// just like an unknown id. Callers can't tell the two apart.
CLayerSequenceElement* ArgSequence(const RValue* args)
{
    CLayerElementBase* e = CLayerManager::GetElementFromID(CLayerManager::GetTargetRoom(), KKGetInt32(args, 0));
    return e != nullptr && e->m_type == LAYER_ELEMENT_SEQUENCE ? static_cast<CLayerSequenceElement*>(e) : nullptr;
}

// A transform setter: the field, and the change flag the sequence update reads.
template <float CLayerSequenceElement::*Field, uint32_t Flag>
void SetTransform(RValue* result, int32_t argc, RValue* args, const char* name)
{
    // The answer stays -1 even when the field is set.
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 2, name))
        return;
    CLayerSequenceElement* e = ArgSequence(args);
    if (e == nullptr) {
        DebugConsole.Output("%s() - invalid sequence element specified", name);
        return;
    }
    // The field and its flag belong together: without the flag the update would not learn of the
    // new value. The bit is added with OR, so setting the angle and then the scale leaves both
    // changes marked.
    e->*Field = KKGetFloat(args, 1);
    e->m_dirtyflags |= Flag;
}

template <float CLayerSequenceElement::*Field>
void GetTransform(RValue* result, int32_t argc, RValue* args, const char* name)
{
    // An element that isn't found leaves -1 without a message, unlike in the setter. A field can
    // hold -1 too, for example the x scale of a mirrored sequence, so the answer alone doesn't
    // prove a failure.
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 1, name))
        return;
    if (const CLayerSequenceElement* e = ArgSequence(args))
        Layer_SetNumber(result, e->*Field);
}

SEQUENCE_BUILTIN(F_LayerSequenceExists)
{
    Layer_SetNumber(result, 0.0);
    if (!CheckCount(argc, 2, "layer_sequence_exists"))
        return;
    // The search is limited to the given layer, named by string or id. A sequence element on a
    // different layer of the same room therefore answers 0.
    const CLayer* layer = Layer_FromArgument(CLayerManager::GetTargetRoom(), args, 0);
    const CLayerElementBase* e = layer != nullptr ? layer->GetElementFromID(KKGetInt32(args, 1)) : nullptr;
    if (e != nullptr && e->m_type == LAYER_ELEMENT_SEQUENCE)
        Layer_SetNumber(result, 1.0);
}

SEQUENCE_BUILTIN(F_LayerSequenceDestroy)
{
    Layer_SetNumber(result, -1.0);
    if (!CheckCount(argc, 1, "layer_sequence_destroy"))
        return;
    // The room is fetched before the destroy event runs, so a script that changes the target room
    // in that event does not redirect the removal below.
    CRoom* room = CLayerManager::GetTargetRoom();
    // The sequence's destroy member runs while its element is still there.
    if (const CLayerSequenceElement* e = ArgSequence(args))
        SequenceElement_RunEvent(&g_SequenceManager, SequenceInstanceTable_Get(&g_SequenceManager, e->m_instanceIndex),
                                 EVENT_DESTROY, 0);
    // The element is removed by its id, read again from the arguments, so the pointer found above
    // is not used after the event has run.
    CLayerManager::RemoveElement(room, KKGetInt32(args, 0), true, false);
}

SEQUENCE_BUILTIN(F_SequenceInstanceExists)
{
    Layer_SetBool(result, false);
    if (!CheckCount(argc, 1, "sequence_instance_exists"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    if (room == nullptr)
        return;
    const int32_t id = KKGetInt32(args, 0);
    // The argument is a sequence instance's index, not an element id, so the room's sequence
    // elements are searched for one that carries it. An id in the list with no element behind it
    // is skipped. The cast has no type test and relies on the list holding sequence elements only.
    for (int32_t elementId : room->m_sequenceElements) {
        const CLayerElementBase* e = CLayerManager::GetElementFromID(room, elementId);
        if (e != nullptr && static_cast<const CLayerSequenceElement*>(e)->m_instanceIndex == id) {
            Layer_SetBool(result, true);
            return;
        }
    }
}

// The field and flag are template arguments, so each handler gets its own instance of SetTransform
// with both fixed at compile time.
#define SEQUENCE_SET(fn, field, flag, name)                                                                            \
    SEQUENCE_BUILTIN(fn)                                                                                               \
    {                                                                                                                  \
        SetTransform<&CLayerSequenceElement::field, flag>(result, argc, args, name);                                   \
    }
// Needs no flag, since reading changes nothing that the update would have to know about.
#define SEQUENCE_GET(fn, field, name)                                                                                  \
    SEQUENCE_BUILTIN(fn)                                                                                               \
    {                                                                                                                  \
        GetTransform<&CLayerSequenceElement::field>(result, argc, args, name);                                         \
    }
// Makes F_LayerSequenceX, which stores m_x and raises the position flag. The y setter shares that
// flag, and the two scales share another, so the update learns that a pair changed but not which
// half.
SEQUENCE_SET(F_LayerSequenceX, m_x, SEQUENCE_ELEMENT_POSITION_CHANGED, "layer_sequence_x")
SEQUENCE_SET(F_LayerSequenceY, m_y, SEQUENCE_ELEMENT_POSITION_CHANGED, "layer_sequence_y")
SEQUENCE_SET(F_LayerSequenceAngle, m_angle, SEQUENCE_ELEMENT_ANGLE_CHANGED, "layer_sequence_angle")
SEQUENCE_SET(F_LayerSequenceXScale, m_scaleX, SEQUENCE_ELEMENT_SCALE_CHANGED, "layer_sequence_xscale")
SEQUENCE_SET(F_LayerSequenceYScale, m_scaleY, SEQUENCE_ELEMENT_SCALE_CHANGED, "layer_sequence_yscale")
SEQUENCE_GET(F_LayerSequenceGetX, m_x, "layer_sequence_get_x")
SEQUENCE_GET(F_LayerSequenceGetY, m_y, "layer_sequence_get_y")
SEQUENCE_GET(F_LayerSequenceGetAngle, m_angle, "layer_sequence_get_angle")
SEQUENCE_GET(F_LayerSequenceGetXScale, m_scaleX, "layer_sequence_get_xscale")
SEQUENCE_GET(F_LayerSequenceGetYScale, m_scaleY, "layer_sequence_get_yscale")
#undef SEQUENCE_SET
#undef SEQUENCE_GET
#undef SEQUENCE_BUILTIN
} // namespace

// Called by InitLayerFunctions. The transform handlers named here exist only through the
// SEQUENCE_SET and SEQUENCE_GET lines above, so a new one needs a line in both places.
void InitLayerSequenceFunctions()
{
    Function_Add("layer_sequence_exists", F_LayerSequenceExists, 2);
    Function_Add("layer_sequence_destroy", F_LayerSequenceDestroy, 1);
    Function_Add("layer_sequence_x", F_LayerSequenceX, 2);
    Function_Add("layer_sequence_y", F_LayerSequenceY, 2);
    Function_Add("layer_sequence_angle", F_LayerSequenceAngle, 2);
    Function_Add("layer_sequence_xscale", F_LayerSequenceXScale, 2);
    Function_Add("layer_sequence_yscale", F_LayerSequenceYScale, 2);
    Function_Add("layer_sequence_get_x", F_LayerSequenceGetX, 1);
    Function_Add("layer_sequence_get_y", F_LayerSequenceGetY, 1);
    Function_Add("layer_sequence_get_angle", F_LayerSequenceGetAngle, 1);
    Function_Add("layer_sequence_get_xscale", F_LayerSequenceGetXScale, 1);
    Function_Add("layer_sequence_get_yscale", F_LayerSequenceGetYScale, 1);
    Function_Add("sequence_instance_exists", F_SequenceInstanceExists, 1);
}
