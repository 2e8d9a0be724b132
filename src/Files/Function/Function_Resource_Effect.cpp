// The fx_* built-ins over effect instances and the layer built-ins that attach effects to layers.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/VM_Value.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Function/Function_Layer.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Shader/EffectsManager_Instance.h"
#include "Files/Shader/EffectsManager_Info.h"
#include "Files/Shader/EffectsManager_Parameters.h"

namespace {
// Lets scripts create effects, read and change their parameters, and attach them to room layers.
// Each built-in first writes a default number into the result and then checks its arguments, so an
// early return leaves that default as the answer. An effect travels as an object value whose pObj
// is the EffectInstance, and FX_IsEffectStruct has to accept the value before the pointer is cast.
// The layer built-ins look up the target room and then the layer from argument 0; attaching and
// clearing an effect also update the room's record of effect layers.
#define FX_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

// The setter stores the flag under this name and the getter looks it up under the same one, so
// both have to use this constant.
constexpr const char* kSingleLayerMember = "zvAffectsSingleLayerOnly";

// Checks the count and that argument 0 is an effect; raises the matching message otherwise.
EffectInstance* EffectArgument(int32_t argc, int32_t expected, const RValue* args, const char* countMessage,
                               const char* kindMessage)
{
    // The count is tested before args[0] is touched, so a call without arguments never reads past
    // the argument list.
    if (argc != expected) {
        KKErrorText(countMessage);
        return nullptr;
    }
    if (!FX_IsEffectStruct(&args[0])) {
        KKErrorText(kindMessage);
        return nullptr;
    }
    // The cast relies on the struct check above. Callers can take a null return to mean that the
    // error has already been raised, so they just return.
    return static_cast<EffectInstance*>(args[0].pObj);
}

// When FX_CreateEffect gives null for the name, this function raises no message itself and the
// result stays -1.
FX_BUILTIN(F_FxCreate)
{
    Layer_SetNumber(result, -1);
    if (argc != 1) {
        KKErrorText("fx_create() - wrong number of arguments");
        return;
    }
    EffectInstance* effect = FX_CreateEffect(KKGetString(args, 0));
    if (effect == nullptr)
        return;
    // The value starts as undefined and becomes an object only once its pointer is in place; the
    // copy then replaces the -1 in the result.
    RValue value = VM_MakeValue(KIND_UNDEFINED);
    value.pObj = effect;
    value.kind = KIND_OBJECT;
    RValue_Copy(result, &value);
}

// An effect without a description or a name leaves the number -1 in the result, so callers can get
// a number where they expect a string.
FX_BUILTIN(F_FxGetName)
{
    Layer_SetNumber(result, -1);
    EffectInstance* effect = EffectArgument(argc, 1, args, "fx_get_name() - wrong number of arguments",
                                            "fx_get_name() - parameter should be an FX object");
    if (effect != nullptr && effect->m_pDescription != nullptr && effect->m_pDescription->name)
        KKSetString(result, effect->m_pDescription->name->c_str());
}

// FX_GetParameterNames fills the result itself; the -1 written beforehand is what remains when the
// argument check fails.
FX_BUILTIN(F_FxGetParameterNames)
{
    Layer_SetNumber(result, -1);
    EffectInstance* effect = EffectArgument(argc, 1, args, "fx_get_parameter_names() - wrong number of arguments",
                                            "fx_get_parameter_names() - parameter should be an FX object");
    if (effect != nullptr)
        FX_GetParameterNames(effect, result);
}

FX_BUILTIN(F_FxGetParameter)
{
    Layer_SetNumber(result, -1);
    EffectInstance* effect = EffectArgument(argc, 2, args, "fx_get_parameter() - wrong number of arguments",
                                            "fx_get_parameter() - first parameter should be an FX object");
    if (effect == nullptr)
        return;
    // A null pointer means there is no value under this name, and the result then keeps its -1.
    if (const RValue* value = FX_GetParameter(effect, KKGetString(args, 1))) {
        RValue copy = *value;
        RValue_Copy(result, &copy);
        // Whatever flags the stored value carried are not passed on to the script.
        result->flags = 0;
    }
}

FX_BUILTIN(F_FxGetParameters)
{
    Layer_SetNumber(result, -1);
    EffectInstance* effect = EffectArgument(argc, 1, args, "fx_get_parameters() - wrong number of arguments",
                                            "fx_get_parameters() - parameter should be an FX object");
    if (effect != nullptr)
        FX_GetParameters(effect, result);
}

// The default here is 0, not -1, so an effect that lacks the member reads as false.
FX_BUILTIN(F_FxGetSingleLayer)
{
    Layer_SetNumber(result, 0);
    EffectInstance* effect = EffectArgument(argc, 1, args, "fx_get_single_layer() - wrong number of arguments",
                                            "fx_get_single_layer() - parameter should be an FX object");
    if (effect == nullptr)
        return;
    // The member is handed to KKGetBool as if it were an argument list of one, hence index 0.
    if (const RValue* member = FX_GetHostMember(effect, kSingleLayerMember))
        Layer_SetNumber(result, KKGetBool(member, 0) ? 1 : 0);
}

// Takes one value or several. With three arguments the value is passed on as it is; with more, the
// values are packed into a temporary array. For example, an effect, a name and four numbers make
// argc 6 and an array of 4 items.
FX_BUILTIN(F_FxSetParameter)
{
    Layer_SetNumber(result, -1);
    if (argc < 3) {
        KKErrorText("fx_set_parameter() - wrong number of arguments");
        return;
    }
    if (!FX_IsEffectStruct(&args[0])) {
        KKErrorText("fx_set_parameter() - first parameter should be an FX object");
        return;
    }
    auto* effect = static_cast<EffectInstance*>(args[0].pObj);
    const char* name = KKGetString(args, 1);
    if (argc == 3) {
        FX_SetParameter(effect, name, &args[2]);
        return;
    }
    RValue values = VM_MakeValue(KIND_UNDEFINED);
    values.pArray = CreateArray();
    values.kind = KIND_ARRAY;
    // Values start at argument 2, so argument i lands in item i - 2. An item that cannot be had
    // for writing is skipped.
    for (int32_t i = 2; i < argc; ++i)
        if (RValue* item = values.pArray->ItemForWrite(i - 2))
            RValue_Copy(item, &args[i]);
    FX_SetParameter(effect, name, &values);
    // Gives up this function's hold on the temporary array, which has to wait until
    // FX_SetParameter has read it.
    RValue_Free(&values);
}

FX_BUILTIN(F_FxSetParameters)
{
    Layer_SetNumber(result, -1);
    EffectInstance* effect = EffectArgument(argc, 2, args, "fx_set_parameters() - wrong number of arguments",
                                            "fx_set_parameters() - first parameter should be an FX object");
    if (effect == nullptr)
        return;
    // The kind is tested before pObj, because the pointer has a meaning here only for an object
    // value.
    if (RValue_Kind(args[1]) != KIND_OBJECT || args[1].pObj == nullptr) {
        KKErrorText("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    FX_SetParameters(effect, args[1].pObj);
}

FX_BUILTIN(F_FxSetSingleLayer)
{
    Layer_SetNumber(result, -1);
    EffectInstance* effect = EffectArgument(argc, 2, args, "fx_set_single_layer() - wrong number of arguments",
                                            "fx_set_single_layer() - first parameter should be an FX object");
    if (effect == nullptr)
        return;
    // FX_SetParameterValues reads its input as doubles, so the flag becomes a single 1.0 or 0.0,
    // passed with a count of 1.
    const double flag = KKGetBool(args, 1) ? 1.0 : 0.0;
    FX_SetParameterValues(effect, kSingleLayerMember, EFFECT_PARAMETER_BOOL, 1, &flag, nullptr);
}

// Both the count and the effect are checked before the layer is looked up, so a bad call changes
// neither the layer nor the room.
FX_BUILTIN(F_LayerSetFx)
{
    Layer_SetNumber(result, -1);
    if (argc != 2) {
        KKErrorText("layer_set_fx() - wrong number of arguments");
        return;
    }
    if (!FX_IsEffectStruct(&args[1])) {
        KKErrorText("layer_set_fx() - second parameter should be an FX object");
        return;
    }
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer == nullptr)
        return;
    layer->SetEffect(&args[1]);
    // The room records the layer by id as one that carries an effect; F_LayerClearFx removes the
    // same id again.
    room->AddEffectLayer(layer->m_id);
}

// A layer that was not found and a layer whose m_effect holds no effect both leave -1 in the
// result.
FX_BUILTIN(F_LayerGetFx)
{
    Layer_SetNumber(result, -1);
    if (argc != 1) {
        KKErrorText("layer_get_fx() - wrong number of arguments");
        return;
    }
    const CLayer* layer = Layer_FromArgument(CLayerManager::GetTargetRoom(), args, 0);
    if (layer != nullptr && FX_IsEffectStruct(&layer->m_effect)) {
        RValue copy = layer->m_effect;
        RValue_Copy(result, &copy);
        result->flags = 0;
    }
}

FX_BUILTIN(F_LayerClearFx)
{
    Layer_SetNumber(result, -1);
    if (argc != 1) {
        KKErrorText("layer_clear_fx() - wrong number of arguments");
        return;
    }
    CRoom* room = CLayerManager::GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer == nullptr)
        return;
    // The test is kept in a local so that the pop below matches the push even if m_pProxy changes
    // while the effect is being replaced. Without that match the context stack would be left
    // unbalanced.
    const bool pushed = layer->m_pProxy != nullptr;
    if (pushed)
        PushContextStack(layer->m_pProxy);
    const RValue undefined = VM_MakeValue(KIND_UNDEFINED);
    // An undefined value stands for no effect, so clearing goes through the same SetEffect as
    // attaching.
    layer->SetEffect(&undefined);
    if (pushed)
        PopContextStack(1);
    room->RemoveEffectLayer(layer->m_id);
}

// Changes only the layer's wish flag, which F_LayerFxIsEnabled reads back; m_effect is untouched,
// so an effect can be switched off and on without attaching it again.
FX_BUILTIN(F_LayerEnableFx)
{
    Layer_SetNumber(result, -1);
    if (!Layer_CheckCount(argc, 2, "layer_enable_fx() - wrong number of arguments"))
        return;
    if (CLayer* layer = Layer_FromArgument(CLayerManager::GetTargetRoom(), args, 0))
        layer->m_effectToBeEnabled = KKGetBool(args, 1);
}

// The default is 1, so a missing layer reads as enabled.
FX_BUILTIN(F_LayerFxIsEnabled)
{
    Layer_SetNumber(result, 1);
    if (!Layer_CheckCount(argc, 1, "layer_fx_is_enabled() - wrong number of arguments"))
        return;
    if (const CLayer* layer = Layer_FromArgument(CLayerManager::GetTargetRoom(), args, 0))
        Layer_SetNumber(result, layer->m_effectToBeEnabled ? 1 : 0);
}
} // namespace

// For games that are not of the newer kind none of these names is registered.
void InitEffectFunctions()
{
    if (!Runner_IsNewerGame())
        return;
    Function_Add("fx_create", F_FxCreate, 1);
    Function_Add("fx_get_name", F_FxGetName, 1);
    Function_Add("fx_get_parameter_names", F_FxGetParameterNames, 1);
    Function_Add("fx_get_parameter", F_FxGetParameter, 2);
    Function_Add("fx_get_parameters", F_FxGetParameters, 1);
    Function_Add("fx_get_single_layer", F_FxGetSingleLayer, 1);
    // The count is -1 because the number of values varies; F_FxSetParameter does its own check for
    // at least three arguments.
    Function_Add("fx_set_parameter", F_FxSetParameter, -1);
    Function_Add("fx_set_parameters", F_FxSetParameters, 2);
    Function_Add("fx_set_single_layer", F_FxSetSingleLayer, 2);
    Function_Add("layer_set_fx", F_LayerSetFx, 2);
    Function_Add("layer_get_fx", F_LayerGetFx, 1);
    Function_Add("layer_clear_fx", F_LayerClearFx, 1);
    Function_Add("layer_enable_fx", F_LayerEnableFx, 2);
    Function_Add("layer_fx_is_enabled", F_LayerFxIsEnabled, 1);
}
