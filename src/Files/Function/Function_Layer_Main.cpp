// The layer_* built-ins that act on layers themselves and on the instances that stand on them.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_InstanceRef.h"
#include "Files/Code/Code_InstanceState_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Room/Room_LayersInternal.h"

#include <cstdio>
#include <vector>

// Implements script built-ins that find, create, change and remove room layers and act on the
// instances placed on them. A typical handler puts a fallback in result, checks the argument
// count, takes the room from CLayerManager::GetTargetRoom, resolves argument 0 to a layer or
// element, and only then reads or writes it, so an early return leaves a defined answer. The
// target room index is shared state that redirects those lookups. Depth and activation changes are
// also queued in g_DepthChanges and g_ActivationChanges. InitLayerFunctions must run to register
// the handlers under their script names.
void Layer_SetNumber(RValue* result, double value)
{
    RValue_Free(result);
    result->kind = KIND_NUMBER;
    result->flags = 0;
    result->val = value;
}

// Frees the old value before the kind is overwritten, because afterwards nothing would say what
// result used to hold. The truth value travels as the double 1.0 or 0.0 under KIND_BOOL, whereas
// layer_exists and layer_get_visible answer with a plain number.
void Layer_SetBool(RValue* result, bool value)
{
    RValue_Free(result);
    result->kind = KIND_BOOL;
    result->flags = 0;
    result->val = value ? 1.0 : 0.0;
}

// The count must match exactly, so extra arguments fail as well as missing ones. The callers
// return at once on false, which leaves whatever they had already put in result.
bool Layer_CheckCount(int32_t argc, int32_t n, const char* message)
{
    if (argc == n)
        return true;
    KKErrorText(message);
    return false;
}

// The kind of the argument picks the lookup: a string is taken as a name and anything else is
// converted to an id. The string "5" therefore looks for a layer named 5, not for the layer with
// id 5.
CLayer* Layer_FromArgument(CRoom* room, const RValue* args, int32_t index)
{
    if (RValue_Kind(args[index]) == KIND_STRING)
        return CLayerManager::GetLayerFromName(room, KKGetString(args, index));
    const int32_t id = KKGetInt32(args, index);
    return CLayerManager::GetLayerFromID(room, id);
}

// Replaces result with a new array holding the numbers in the same order. An empty vector gives an
// empty array, not a number, so script can still treat the answer as an array.
void Layer_NumberArray(RValue* result, const std::vector<double>& numbers)
{
    RValue_Free(result);
    RefDynamicArrayOfRValue* array = CreateArray();
    // Touches the highest index first, because the loop below uses what GetItem returns without a
    // null check. With no numbers the index would be -1, so the step is skipped.
    if (!numbers.empty())
        array->ItemForWrite(static_cast<int32_t>(numbers.size()) - 1);
    for (size_t i = 0; i < numbers.size(); ++i) {
        RValue* item = array->GetItem(static_cast<int32_t>(i));
        item->kind = KIND_NUMBER;
        item->val = numbers[i];
    }
    result->pArray = array;
    result->flags = 0;
    result->kind = KIND_ARRAY;
}

namespace {
// Gives the handlers one common signature. The two instance parameters have no names, so no body
// can use them, and the others are marked maybe_unused because some handlers ignore them;
// layer_reset_target_room uses none.
#define LAYER_BUILTIN(name)                                                                                            \
    void name([[maybe_unused]] RValue* result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc,                  \
              [[maybe_unused]] RValue* args)

// Argument 0's layer in the target room once argc is n; null after the count error or, when one is
// given, the missing message.
CLayer* CountedLayer(int32_t argc, int32_t n, RValue* args, const char* countMessage, const char* missing,
                     CRoom** room = nullptr)
{
    if (!Layer_CheckCount(argc, n, countMessage))
        return nullptr;
    // The room goes to the lookup untested, unlike in LayerInRoom. The out parameter is written
    // before the lookup, so a caller has the room even if the layer is not found, but keeps its
    // own value when the count is wrong.
    CRoom* target = CLayerManager::GetTargetRoom();
    if (room != nullptr)
        *room = target;
    CLayer* layer = Layer_FromArgument(target, args, 0);
    // A null message makes a failed lookup silent; the caller then sees just the fallback already
    // in result.
    if (layer == nullptr && missing != nullptr)
        DebugConsole.Output("%s", missing);
    return layer;
}

// Getters and setters of one layer field: (layer argument) or (layer argument, value).
template <typename Read>
void GetLayerField(RValue* result, int32_t argc, RValue* args, double fallback, const char* countMessage,
                   const char* missing, Read read)
{
    // The fallback goes in before anything can fail. The read callback runs for a found layer only
    // and replaces it, so a wrong count and an unknown layer both give the fallback.
    Layer_SetNumber(result, fallback);
    if (CLayer* layer = CountedLayer(argc, 1, args, countMessage, missing))
        read(result, layer);
}

template <typename Write>
void SetLayerField(RValue* result, int32_t argc, RValue* args, const char* countMessage, const char* missing,
                   Write write)
{
    // The write callback is not handed result, so script gets -1 whether the store succeeded or
    // not and can't use the answer as a success test.
    Layer_SetNumber(result, -1.0);
    if (CLayer* layer = CountedLayer(argc, 2, args, countMessage, missing))
        write(layer, args);
}

// The offsets and speeds: layer_x and the like store argument 1, layer_get_x and the like read it.
void SetLayerFloat(RValue* result, int32_t argc, RValue* args, const char* countMessage, float CLayer::*field)
{
    // The member pointer is captured by value, so one lambda serves all the float fields. Storage
    // is single precision: setting 0.1 and reading it back gives about 0.10000000149.
    SetLayerField(result, argc, args, countMessage, nullptr,
                  [field](CLayer* l, RValue* a) { l->*field = KKGetFloat(a, 1); });
}

void GetLayerFloat(RValue* result, int32_t argc, RValue* args, const char* countMessage, float CLayer::*field)
{
    // An unknown layer reads as 0 with no message, which looks the same as a layer whose field
    // really is 0. Script that must tell them apart has to ask layer_exists first.
    GetLayerField(result, argc, args, 0.0, countMessage, nullptr,
                  [field](RValue* r, CLayer* l) { Layer_SetNumber(r, l->*field); });
}

// result becomes -1; then, once argc is n, the target room and argument 0's layer in it: null when
// there is no room, or, after the message, no such layer.
CLayer* LayerInRoom(RValue* result, int32_t argc, int32_t n, RValue* args, const char* countMessage,
                    const char* missing, CRoom** room = nullptr)
{
    // Unlike CountedLayer this stops before the lookup when there is no target room, and does so
    // without a message. The missing text must not be null here, since it is printed without a
    // test.
    Layer_SetNumber(result, -1.0);
    if (!Layer_CheckCount(argc, n, countMessage))
        return nullptr;
    CRoom* target = CLayerManager::GetTargetRoom();
    if (room != nullptr)
        *room = target;
    if (target == nullptr)
        return nullptr;
    CLayer* layer = Layer_FromArgument(target, args, 0);
    if (layer == nullptr)
        DebugConsole.Output("%s", missing);
    return layer;
}

// The ids of the layer's elements in order; only those of its instances when instancesOnly.
std::vector<int32_t> ElementIDs(const CLayer* layer, bool instancesOnly)
{
    // The ids are copied, so the caller may change the layer's list while going through them. They
    // are element ids, not instance ids, even when only instance elements are asked for.
    std::vector<int32_t> ids;
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (!instancesOnly || e->m_type == LAYER_ELEMENT_INSTANCE)
            ids.push_back(e->m_id);
    return ids;
}

// result becomes -1; then, once argc is n, the target room and argument 0's element in it: null,
// after saying which is missing, when either is.
CLayerElementBase* ElementArgument(RValue* result, const char* function, int32_t argc, int32_t n,
                                   const char* countMessage, RValue* args, CRoom** room = nullptr)
{
    // Elements are found by number alone; there is no lookup by name as there is for layers. The
    // room is handed out before it is tested, so the caller may receive null there together with a
    // null element.
    Layer_SetNumber(result, -1.0);
    if (!Layer_CheckCount(argc, n, countMessage))
        return nullptr;
    CRoom* target = CLayerManager::GetTargetRoom();
    if (room != nullptr)
        *room = target;
    if (target == nullptr) {
        DebugConsole.Output("%s() - room is invalid\n", function);
        return nullptr;
    }
    CLayerElementBase* e = CLayerManager::GetElementFromID(target, KKGetInt32(args, 0));
    if (e == nullptr)
        DebugConsole.Output("%s() - can't find specified element\n", function);
    return e;
}

LAYER_BUILTIN(F_LayerGetID)
{
    // Argument 0 is read as a name here, without the choice between name and id that
    // Layer_FromArgument makes. A name that isn't found leaves -1 and prints nothing.
    Layer_SetNumber(result, -1.0);
    if (!Layer_CheckCount(argc, 1, "layer_get_id() - wrong number of arguments"))
        return;
    if (CLayer* layer = CLayerManager::GetLayerFromName(CLayerManager::GetTargetRoom(), KKGetString(args, 0)))
        Layer_SetNumber(result, layer->m_id);
}

LAYER_BUILTIN(F_LayerGetIDAtDepth)
{
    // The braces build a vector with the single element -1, so the failure answer is the array
    // [-1] and script can index it in every case. The room is tested before the count, so with no
    // room a wrong count raises no error.
    Layer_NumberArray(result, {-1.0});
    CRoom* room = CLayerManager::GetTargetRoom();
    if (room == nullptr)
        return;
    if (!Layer_CheckCount(argc, 1, "layer_get_id_at_depth() - takes a single argument"))
        return;
    const int32_t depth = KKGetInt32(args, 0);
    std::vector<double> ids;
    // Several layers may share a depth, so the walk does not stop at the first match. With id 3 at
    // depth 100, a dynamic id 4 at depth 100 and id 5 at depth 200, asking for 100 gives [3].
    for (CLayer* l = CLayerManager::FirstLayer(room); l != nullptr; l = l->m_pNext)
        if (!l->m_dynamic && l->m_depth == depth)
            ids.push_back(l->m_id);
    // With no match the [-1] from the start stays; an empty array is not returned.
    if (!ids.empty())
        Layer_NumberArray(result, ids);
}

LAYER_BUILTIN(F_LayerGetDepth)
{
    // The fallback -1 could also be a layer's own depth. The console line, printed when the lookup
    // fails, is what tells the two apart.
    GetLayerField(result, argc, args, -1.0, "layer_get_depth() - wrong number of arguments",
                  "layer_get_depth() - layer not found in current room\n",
                  [](RValue* r, CLayer* l) { Layer_SetNumber(r, l->m_depth); });
}

LAYER_BUILTIN(F_LayerCreate)
{
    Layer_SetNumber(result, -1.0);
    // Tested by hand rather than with Layer_CheckCount because the name is optional: one argument
    // or more is accepted, and those after the second are ignored.
    if (argc < 1) {
        KKErrorText("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = KKGetInt32(args, 0);
    const char* name = argc >= 2 ? KKGetString(args, 1) : nullptr;
    CRoom* room = CLayerManager::GetTargetRoom();
    // The layer is used below without a null check, even when room is null, so AddLayer has to
    // return one in both cases.
    CLayer* layer = CLayerManager::AddLayer(room, depth, name);
    if (name == nullptr) {
        // Sixteen bytes are just enough: "_layer_" takes 7, a 32-bit id in hex at most 8, and the
        // terminator 1. Id 31 gives "_layer_1f". The name can only be made now, because it needs
        // the id that AddLayer gave.
        char generated[16];
        std::snprintf(generated, sizeof generated, "%s_%x", "_layer", static_cast<uint32_t>(layer->m_id));
        layer->SetName(generated);
    }
    // Must come before the free below, as it reads the id out of the layer.
    Layer_SetNumber(result, layer->m_id);
    if (room == nullptr) {
        // A layer made with no room belongs nowhere; its id stays used.
        CLayerManager::FreeLayer(layer);
    }
}

LAYER_BUILTIN(F_LayerDestroy)
{
    // The answer is -1 on success too. The room comes back from CountedLayer, so the removal works
    // on the same room in which the layer was found.
    Layer_SetNumber(result, -1.0);
    CRoom* room = nullptr;
    if (CLayer* layer = CountedLayer(argc, 1, args, "layer_destroy() - wrong number of arguments",
                                     "layer_destroy() - layer not found in current room\n", &room))
        CLayerManager::RemoveLayer(room, layer->m_id);
}

LAYER_BUILTIN(F_LayerDepth)
{
    CRoom* room = nullptr;
    CLayer* layer = LayerInRoom(result, argc, 2, args, "layer_depth() - wrong number of parameters",
                                "layer_depth() - can't find specified layer\n", &room);
    if (layer == nullptr)
        return;
    // An unchanged depth ends here, so the room's layers are not reordered and no instance is
    // queued for nothing.
    const int32_t depth = KKGetInt32(args, 1);
    if (depth == layer->m_depth)
        return;
    // The layer moves first, then its instances follow in the loop. Other kinds of element are
    // passed over there, and so are instance elements with no live instance, such as those
    // layer_add_instance makes for a room that isn't current.
    CLayerManager::ChangeLayerDepth(room, layer, depth, false);
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
        if (e->m_type == LAYER_ELEMENT_INSTANCE)
            if (CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance) {
                // The instance keeps its own copy of the depth, as a float, which would otherwise
                // still show the old one. It is then queued for the depth change; the unique add
                // keeps an instance that is already waiting from being listed twice.
                instance->m_depth = static_cast<float>(depth);
                PointerList_AddUnique(&g_DepthChanges, instance);
            }
}

LAYER_BUILTIN(F_LayerExists)
{
    // The layer itself is never read: being found is the whole answer. A miss is an expected
    // outcome here, so no message is given.
    GetLayerField(result, argc, args, 0.0, "layer_exists() - wrong number of arguments", nullptr,
                  [](RValue* r, CLayer*) { Layer_SetNumber(r, 1.0); });
}

// layer_<name> stores argument 1 in the layer's field, layer_get_<name> reads it.
#define LAYER_FLOAT_FIELD(Name, field, name)                                                                           \
    LAYER_BUILTIN(F_Layer##Name)                                                                                       \
    {                                                                                                                  \
        SetLayerFloat(result, argc, args, "layer_" name "() - wrong number of arguments", &CLayer::field);             \
    }                                                                                                                  \
    LAYER_BUILTIN(F_LayerGet##Name)                                                                                    \
    {                                                                                                                  \
        GetLayerFloat(result, argc, args, "layer_get_" name "() - wrong number of arguments", &CLayer::field);         \
    }
// Each line defines two handlers. This one makes F_LayerX, which writes m_xoffset, and
// F_LayerGetX, which reads it, with the text "layer_get_x() - wrong number of arguments" joined
// from adjacent literals. A search for the full handler names finds them only in
// InitLayerFunctions.
LAYER_FLOAT_FIELD(X, m_xoffset, "x")
LAYER_FLOAT_FIELD(Y, m_yoffset, "y")
LAYER_FLOAT_FIELD(HSpeed, m_hspeed, "hspeed")
LAYER_FLOAT_FIELD(VSpeed, m_vspeed, "vspeed")
#undef LAYER_FLOAT_FIELD

// layer_script_<name> makes argument 1 the layer's script (one set needs the script instance);
// layer_get_script_<name> reads it.
#define LAYER_SCRIPT(Name, field, name)                                                                                \
    LAYER_BUILTIN(F_LayerScript##Name)                                                                                 \
    {                                                                                                                  \
        SetLayerField(result, argc, args, "layer_script_" name "() - wrong number of arguments", nullptr,              \
                      [](CLayer* l, RValue* a) {                                                                       \
                          l->Set##Name##Script(&a[1]);                                                                 \
                          if (l->Has##Name##Script())                                                                  \
                              CLayerManager::EnsureScriptInstance();                                                   \
                      });                                                                                              \
    }                                                                                                                  \
    LAYER_BUILTIN(F_LayerGetScript##Name)                                                                              \
    {                                                                                                                  \
        GetLayerField(result, argc, args, -1.0, "layer_get_script_" name "() - wrong number of arguments", nullptr,    \
                      [](RValue* r, CLayer* l) {                                                                       \
                          RValue_Free(r);                                                                              \
                          RValue_Copy(r, &l->field);                                                                   \
                      });                                                                                              \
    }
LAYER_SCRIPT(Begin, m_beginScript, "begin")
LAYER_SCRIPT(End, m_endScript, "end")
#undef LAYER_SCRIPT

LAYER_BUILTIN(F_LayerShader)
{
    // The number is stored as given, with no check that such a shader exists.
    SetLayerField(result, argc, args, "layer_shader() - wrong number of arguments", nullptr,
                  [](CLayer* l, RValue* a) { l->m_shaderID = KKGetInt32(a, 1); });
}

LAYER_BUILTIN(F_LayerGetShader)
{
    GetLayerField(result, argc, args, -1.0, "layer_get_shader() - wrong number of arguments", nullptr,
                  [](RValue* r, CLayer* l) { Layer_SetNumber(r, l->m_shaderID); });
}

LAYER_BUILTIN(F_LayerSetVisible)
{
    // Unlike the offsets and the shader, an unknown layer is reported on the console here, because
    // a message is passed instead of null.
    SetLayerField(result, argc, args, "layer_set_visible() - wrong number of arguments",
                  "layer_set_visible() - could not find specified layer in current room\n",
                  [](CLayer* l, RValue* a) { l->m_visible = KKGetBool(a, 1); });
}

LAYER_BUILTIN(F_LayerGetVisible)
{
    // An unknown layer reads as 0, the same as a hidden one, apart from the console line.
    GetLayerField(result, argc, args, 0.0, "layer_get_visible() - wrong number of arguments",
                  "layer_get_visible() - could not find specified layer in current room\n",
                  [](RValue* r, CLayer* l) { Layer_SetNumber(r, l->m_visible ? 1.0 : 0.0); });
}

LAYER_BUILTIN(F_LayerGetName)
{
    // The kind of the answer depends on the outcome: a string for a found layer, even one without
    // a name, and the number -1 when there is none.
    GetLayerField(result, argc, args, -1.0, "layer_get_name() - takes a layer name or ID",
                  "layer_get_name() - can't find specified layer\n",
                  [](RValue* r, CLayer* l) { KKSetString(r, l->m_pName != nullptr ? l->m_pName : ""); });
}

LAYER_BUILTIN(F_LayerGetAll)
{
    // Without a target room the answer is the number -1, while a room with no ordinary layers
    // gives an empty array. This differs from layer_get_id_at_depth, which answers [-1] in both
    // cases.
    Layer_SetNumber(result, -1.0);
    if (!Layer_CheckCount(argc, 0, "layer_get_all() - doesn't take any arguments"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    if (room == nullptr)
        return;
    std::vector<double> ids;
    // Dynamic layers are left out, so the array can be shorter than the room's layer list.
    for (CLayer* l = CLayerManager::FirstLayer(room); l != nullptr; l = l->m_pNext)
        if (!l->m_dynamic)
            ids.push_back(l->m_id);
    Layer_NumberArray(result, ids);
}

LAYER_BUILTIN(F_LayerGetAllElements)
{
    if (const CLayer* layer = LayerInRoom(result, argc, 1, args, "layer_get_all_elements() - takes one argument",
                                          "layer_get_all_elements() - can't find specified layer\n")) {
        // Elements of every type are listed. The iterator pair in the braces below picks the range
        // constructor of the double vector, which converts each id.
        const std::vector<int32_t> ids = ElementIDs(layer, false);
        Layer_NumberArray(result, {ids.begin(), ids.end()});
    }
}

LAYER_BUILTIN(F_LayerGetElementLayer)
{
    // Works back from an element to its layer, so the caller needs only the element id. An element
    // without a layer is reported and answers -1.
    const CLayerElementBase* e = ElementArgument(result, "layer_get_element_layer", argc, 1,
                                                 "layer_get_element_layer() - takes a single parameter", args);
    if (e == nullptr)
        return;
    if (e->m_pLayer == nullptr) {
        DebugConsole.Output("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    Layer_SetNumber(result, e->m_pLayer->m_id);
}

LAYER_BUILTIN(F_LayerGetElementType)
{
    // Gives the raw type number, the same value that the handlers here compare with constants such
    // as LAYER_ELEMENT_INSTANCE.
    if (const CLayerElementBase* e = ElementArgument(result, "layer_get_element_type", argc, 1,
                                                     "layer_get_element_type() - takes a single parameter", args))
        Layer_SetNumber(result, e->m_type);
}

LAYER_BUILTIN(F_LayerElementMove)
{
    CRoom* room = nullptr;
    CLayerElementBase* e = ElementArgument(result, "layer_element_move", argc, 2,
                                           "layer_element_move() - takes two parameters", args, &room);
    if (e == nullptr)
        return;
    // The target is looked up by id alone, so a layer name does not work here. It is searched for
    // in the room the element came from, which keeps a move within one room.
    CLayer* target = CLayerManager::GetLayerFromID(room, KKGetInt32(args, 1));
    if (target == nullptr) {
        DebugConsole.Output("layer_element_move() - can't find target layer\n");
        return;
    }
    CLayerManager::MoveElement(room, e, target);
}

LAYER_BUILTIN(F_LayerForceDrawDepth)
{
    // Nothing is put in result, neither on success nor on a wrong count.
    if (!Layer_CheckCount(argc, 2, "layer_force_draw_depth() - takes two parameters"))
        return;
    CLayerManager::SetDepthForced(KKGetBool(args, 0));
    // The depth passes through an integer before it becomes a float, so a forced depth is a whole
    // number. It is stored even when argument 0 turns forcing off.
    CLayerManager::SetForcedDepth(static_cast<float>(KKGetInt32(args, 1)));
}

LAYER_BUILTIN(F_LayerIsDrawDepthForced)
{
    Layer_SetNumber(result, CLayerManager::IsDepthForced() ? 1.0 : 0.0);
}

LAYER_BUILTIN(F_LayerGetForcedDepth)
{
    // Answers with the stored depth whether or not forcing is on; layer_is_draw_depth_forced tells
    // which.
    Layer_SetNumber(result, CLayerManager::GetForcedDepth());
}

LAYER_BUILTIN(F_LayerSetTargetRoom)
{
    // Changes which room the later layer calls work on, since they ask GetTargetRoom rather than
    // using Run_CurrentRoom. The setting outlives this call, so script that wants the former
    // behaviour back has to call layer_reset_target_room.
    CLayerManager::SetTargetRoomIndex(KKGetInt32(args, 0));
}

LAYER_BUILTIN(F_LayerGetTargetRoom)
{
    Layer_SetNumber(result, CLayerManager::GetTargetRoomIndex());
}

LAYER_BUILTIN(F_LayerResetTargetRoom)
{
    // The index -1 means that no particular room has been chosen.
    CLayerManager::SetTargetRoomIndex(-1);
}

LAYER_BUILTIN(F_LayerAddInstance)
{
    // The answer stays -1 on success as well. Failures are raised through KKErrorText, where most
    // of the other layer lookups only print to the console or say nothing.
    Layer_SetNumber(result, -1.0);
    if (!Layer_CheckCount(argc, 2, "layer_add_instance() - wrong number of arguments"))
        return;
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = room != nullptr ? Layer_FromArgument(room, args, 0) : nullptr;
    if (layer == nullptr) {
        KKErrorText("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = KKGetInt32(args, 1);
    // The current room has live instances, so the instance itself is moved. In another room there
    // is only the instance's id to work with, and the rest of the function places an element that
    // carries that id.
    if (room == Run_CurrentRoom) {
        auto* instance = static_cast<CInstance*>(Instance_FindByID(id));
        if (instance == nullptr) {
            KKErrorText("layer_add_instance() - could not find specified instance");
            return;
        }
        // Already there: nothing to do (taking it off could remove the very layer, when dynamic).
        if ((instance->m_instanceFlags & INSTANCE_ON_LAYER) != 0 && instance->m_layer == layer->m_id)
            return;
        // The instance leaves its old layer before it joins the new one, so that it doesn't stand
        // on two layers at once.
        CLayerManager::RemoveInstance(room, instance);
        CLayerManager::AddInstanceToLayer(room, layer, instance);
        return;
    }
    // The same order as for a live instance: take the id off its old layer, if it has one, then
    // add it to the new one.
    const int32_t oldLayerId = CLayerManager::GetInstanceLayerID(room, id);
    if (CLayer* old = CLayerManager::GetLayerFromID(room, oldLayerId))
        CLayerManager::RemoveInstanceIDFromLayer(room, old, id);
    // If the id is still found on some layer after the removal, adding it would list it twice, so
    // the call ends without a change.
    if (CLayerManager::GetInstanceLayerID(room, id) != -1)
        return;
    CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement();
    // Two separate ids: m_instanceID names the instance, while m_id is a fresh id for the element
    // itself. Both are filled in before the element is linked into the layer.
    e->m_instanceID = id;
    e->m_id = CLayerManager::NextElementID();
    CLayerManager::AddElementToLayer(room, layer, e, false);
}

LAYER_BUILTIN(F_LayerHasInstance)
{
    Layer_SetBool(result, false);
    const CLayer* layer = CountedLayer(argc, 2, args, "layer_has_instance() - wrong number of arguments",
                                       "layer_has_instance() - could not find specified layer in current room\n");
    if (layer == nullptr)
        return;
    const int32_t v = KKGetInt32(args, 1);
    // Argument 1 can mean two things. Values from 100000 up are looked up as instance ids, smaller
    // ones are compared as object indices: 100007 asks for that one instance, 12 for any instance
    // of object 12 or of its descendants.
    if (v >= 100000) {
        auto* instance = static_cast<CInstance*>(Instance_FindByID(v));
        if (instance == nullptr) {
            DebugConsole.Output("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // The stored layer id counts only while the flag says that the instance is on a layer, so
        // both are tested.
        Layer_SetBool(result, (instance->m_instanceFlags & INSTANCE_ON_LAYER) != 0 && instance->m_layer == layer->m_id);
        return;
    }
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        const CInstance* instance =
            e->m_type == LAYER_ELEMENT_INSTANCE ? static_cast<CLayerInstanceElement*>(e)->m_pInstance : nullptr;
        if (instance == nullptr)
            continue;
        const CObject* object = Object_Data(instance->m_objectIndex);
        // The direct comparison comes first, so an exact match succeeds even when the object's
        // data can't be found; the null test guards just the search through its ancestors. The
        // first match ends the walk.
        if (instance->m_objectIndex == v || (object != nullptr && object->IsDescendantOf(v))) {
            Layer_SetBool(result, true);
            return;
        }
    }
}

LAYER_BUILTIN(F_LayerInstanceGetInstance)
{
    // The answer is -4 when the element is missing, is of another type or has no live instance.
    // None of these prints a message.
    Layer_SetNumber(result, -4.0);
    if (!Layer_CheckCount(argc, 1, "layer_instance_get_instance() - wrong number of arguments"))
        return;
    CLayerElementBase* e = CLayerManager::GetElementFromID(CLayerManager::GetTargetRoom(), KKGetInt32(args, 0));
    if (e == nullptr || e->m_type != LAYER_ELEMENT_INSTANCE)
        return;
    if (const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance)
        Instance_MakeReference(result, instance->m_id);
}

// Serves both instance_activate_layer and instance_deactivate_layer, in two passes: it first
// collects the instances to change and then changes them. The answer is 0 in every case, including
// success.
void SetLayerActivation(RValue* result, int32_t argc, RValue* args, bool activate)
{
    Layer_SetNumber(result, 0.0);
    if (!Layer_CheckCount(argc, 1,
                          activate ? "instance_activate_layer() - wrong number of arguments"
                                   : "instance_deactivate_layer() - wrong number of arguments"))
        return;
    CLayer* layer = Layer_FromArgument(CLayerManager::GetTargetRoom(), args, 0);
    if (layer == nullptr)
        return;
    std::vector<CInstance*> changed;
    // Activation walks the list from its end and deactivation from its start.
    for (CLayerElementBase* e = activate ? layer->m_elements.m_pLast : layer->m_elements.m_pFirst; e != nullptr;
         e = activate ? e->m_pPrev : e->m_pNext) {
        CInstance* instance =
            e->m_type == LAYER_ELEMENT_INSTANCE ? static_cast<CLayerInstanceElement*>(e)->m_pInstance : nullptr;
        if (instance == nullptr)
            continue;
        const bool deactivated = (instance->m_instanceFlags & INSTANCE_DEACTIVATED) != 0;
        // The walk ends at the first live instance that is already in the wanted state. When
        // deactivating A (active), B (inactive), C (active), only A is collected.
        if (deactivated != activate)
            break;
        changed.push_back(instance);
    }
    // The flags change only after the walk, because its stop test reads them. Each changed
    // instance is also queued once in g_ActivationChanges.
    for (CInstance* instance : changed) {
        instance->SetDeactivated(!activate);
        PointerList_AddUnique(&g_ActivationChanges, instance);
    }
}

LAYER_BUILTIN(F_InstanceActivateLayer)
{
    SetLayerActivation(result, argc, args, true);
}

LAYER_BUILTIN(F_InstanceDeactivateLayer)
{
    SetLayerActivation(result, argc, args, false);
}

LAYER_BUILTIN(F_LayerDestroyInstances)
{
    CRoom* room = nullptr;
    // The layer is read just once, to build the id list before the first removal, so the loop
    // doesn't depend on the layer still being there when events run.
    const CLayer* layer = LayerInRoom(result, argc, 1, args, "layer_destroy_instances() - takes one argument",
                                      "layer_destroy_instances() - can't find specified layer\n", &room);
    if (layer == nullptr)
        return;
    // Ids first: destroying an instance runs its events, which may change the list.
    for (int32_t id : ElementIDs(layer, true))
        CLayerManager::RemoveElement(room, id, false, true);
}
#undef LAYER_BUILTIN
} // namespace

// Binds each script name to its handler. The last number agrees with the count wherever a handler
// checks for an exact one; layer_create is entered with 2 but accepts a single argument. A new
// handler can't be called from script until it has a line here.
void InitLayerFunctions()
{
    Function_Add("layer_get_id", F_LayerGetID, 1);
    Function_Add("layer_get_id_at_depth", F_LayerGetIDAtDepth, 1);
    Function_Add("layer_get_depth", F_LayerGetDepth, 1);
    Function_Add("layer_create", F_LayerCreate, 2);
    Function_Add("layer_destroy", F_LayerDestroy, 1);
    Function_Add("layer_destroy_instances", F_LayerDestroyInstances, 1);
    Function_Add("layer_add_instance", F_LayerAddInstance, 2);
    Function_Add("layer_has_instance", F_LayerHasInstance, 2);
    Function_Add("layer_set_visible", F_LayerSetVisible, 2);
    Function_Add("layer_get_visible", F_LayerGetVisible, 1);
    Function_Add("layer_exists", F_LayerExists, 1);
    Function_Add("layer_x", F_LayerX, 2);
    Function_Add("layer_y", F_LayerY, 2);
    Function_Add("layer_get_x", F_LayerGetX, 1);
    Function_Add("layer_get_y", F_LayerGetY, 1);
    Function_Add("layer_hspeed", F_LayerHSpeed, 2);
    Function_Add("layer_vspeed", F_LayerVSpeed, 2);
    Function_Add("layer_get_hspeed", F_LayerGetHSpeed, 1);
    Function_Add("layer_get_vspeed", F_LayerGetVSpeed, 1);
    Function_Add("layer_script_begin", F_LayerScriptBegin, 2);
    Function_Add("layer_script_end", F_LayerScriptEnd, 2);
    Function_Add("layer_shader", F_LayerShader, 2);
    Function_Add("layer_get_script_begin", F_LayerGetScriptBegin, 1);
    Function_Add("layer_get_script_end", F_LayerGetScriptEnd, 1);
    Function_Add("layer_get_shader", F_LayerGetShader, 1);
    Function_Add("layer_set_target_room", F_LayerSetTargetRoom, 1);
    Function_Add("layer_get_target_room", F_LayerGetTargetRoom, 0);
    Function_Add("layer_reset_target_room", F_LayerResetTargetRoom, 0);
    Function_Add("layer_get_all", F_LayerGetAll, 0);
    Function_Add("layer_get_all_elements", F_LayerGetAllElements, 1);
    Function_Add("layer_get_name", F_LayerGetName, 1);
    Function_Add("layer_depth", F_LayerDepth, 2);
    Function_Add("layer_get_element_layer", F_LayerGetElementLayer, 1);
    Function_Add("layer_get_element_type", F_LayerGetElementType, 1);
    Function_Add("layer_element_move", F_LayerElementMove, 2);
    Function_Add("layer_force_draw_depth", F_LayerForceDrawDepth, 2);
    Function_Add("layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0);
    Function_Add("layer_get_forced_depth", F_LayerGetForcedDepth, 0);
    Function_Add("layer_instance_get_instance", F_LayerInstanceGetInstance, 1);
    Function_Add("instance_activate_layer", F_InstanceActivateLayer, 1);
    Function_Add("instance_deactivate_layer", F_InstanceDeactivateLayer, 1);
    // The other groups of layer built-ins are registered from here too, so this one call brings in
    // the whole set.
    InitLayerBackgroundFunctions();
    InitLayerTilemapFunctions();
    InitLayerElementFunctions();
    InitLayerTileFunctions();
    InitLayerSequenceFunctions();
    InitLayerSequencePlayFunctions();
}
