/*
 * Gives room layers their effects and drives them frame by frame. FX_Init makes the self instance
 * that constructor scripts run with, then has FX_SetupLayerEffect create an effect for layers that
 * store one or are named like one, put it in the layer's slot and add the layer's id to the room's
 * list. FX_StepLayerEffects and FX_CallLayerEffectMethods walk that list and call methods by name
 * through FX_CallEffectMethod. FX_Shutdown empties slots and lists, after which FX_Init can run
 * again.
 */
#include "Files/Shader/EffectsManager_Layers.h"

#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/VM_Value.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Shader/EffectsManager_Info.h"
#include "Files/Shader/EffectsManager_Instance.h"
#include "Files/Shader/EffectsManager_Parameters.h"
#include "Files/Shader/EffectsManager_TempSurfaces.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr const char* kSingleLayerMember = "zvAffectsSingleLayerOnly";

bool g_initialised = false;
// Counts the calls of FX_StepLayerEffects. Effects start with m_lastStepFrame at -1, so a first
// step in frame 0 is not taken for a repeat.
int32_t g_frame = 0;
// The self of effect constructors: an instance of the internal object, held as a global reference.
CInstance* g_selfInstance = nullptr;

void ReleaseSelfInstance()
{
    if (g_selfInstance != nullptr)
        RemoveGlobalObjectReference(g_selfInstance);
    g_selfInstance = nullptr;
}

// Both prefixes are seven characters long, the count given to strncmp. "effect_rain" passes;
// "_effect_rain", the form built from it for the lookup, does not.
bool NamesAnEffect(const char* name)
{
    return name != nullptr && (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "filter_", 7) == 0);
}

void SetSingleLayer(EffectInstance* effect, bool single)
{
    const double flag = single ? 1 : 0;
    FX_SetParameterValues(effect, kSingleLayerMember, EFFECT_PARAMETER_INT, 1, &flag, nullptr);
}

// One stored parameter as numbers or texts, then onto the host.
void SetStoredParameter(EffectInstance* effect, const EffectParam& param)
{
    if (param.name == nullptr || param.values == nullptr || param.count <= 0)
        return;
    const auto count = static_cast<size_t>(param.count);
    // Both buffers are passed on whichever kind is stored, the unused one holding zeros or nulls.
    // The text pointers are borrowed from the layer's stored data.
    std::vector<double> numbers(count, 0.0);
    std::vector<const char*> texts(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        switch (param.kind) {
        case EFFECT_PARAM_FLOAT:
            numbers[i] = static_cast<const float*>(param.values)[i];
            break;
        case EFFECT_PARAM_INT:
            numbers[i] = static_cast<const int32_t*>(param.values)[i];
            break;
        case EFFECT_PARAM_BOOL:
            numbers[i] = static_cast<const uint8_t*>(param.values)[i];
            break;
        case EFFECT_PARAM_TEXT:
            texts[i] = static_cast<char* const*>(param.values)[i];
            break;
        default:
            // An unknown kind abandons the whole parameter, so the host keeps what it had.
            return;
        }
    }
    // The stored kind is passed on as the parameter type, so the two sets of constants must agree
    // in value.
    FX_SetParameterValues(effect, param.name, param.kind, param.count, numbers.data(), texts.data());
}

// Stores the effect in the layer's slot and lists the layer with the room's effect layers.
void Attach(CRoom* room, CLayer* layer, EffectInstance* effect)
{
    RValue value = VM_MakeValue(KIND_UNDEFINED);
    value.pObj = effect;
    value.kind = KIND_OBJECT;
    layer->SetEffect(&value);
    // The list holds ids, not pointers, so those who walk it look each layer up again and skip one
    // that is gone.
    room->AddEffectLayer(layer->m_id);
}

EffectInstance* LayerEffect(const CLayer* layer)
{
    return FX_IsEffectStruct(&layer->m_effect) ? static_cast<EffectInstance*>(layer->m_effect.pObj) : nullptr;
}
} // namespace

// Stored effect data takes precedence over the layer's name and replaces whatever the slot holds.
// The name is used only when there is no such data and the slot is still undefined.
void FX_SetupLayerEffect(CRoom* room, CLayer* layer)
{
    if (room == nullptr || layer == nullptr)
        return;
    if (const EffectParams* stored = layer->m_pEffectInfo) {
        EffectInstance* effect = FX_CreateEffect(stored->type);
        if (effect == nullptr)
            return;
        PushContextStack(effect);
        Attach(room, layer, effect);
        // These values overwrite the defaults FX_CreateEffect has just written; the stored
        // single-layer flag comes last and so has the final word.
        for (int32_t i = 0; i < stored->count; ++i)
            SetStoredParameter(effect, stored->params[i]);
        SetSingleLayer(effect, stored->singleLayerOnly);
        PopContextStack(1);
        return;
    }
    if (!NamesAnEffect(layer->m_pName) || RValue_Kind(layer->m_effect) != KIND_UNDEFINED)
        return;
    const std::string name = std::string("_") + layer->m_pName;
    if (EffectInstance* effect = FX_CreateEffect(name.c_str())) {
        PushContextStack(effect);
        Attach(room, layer, effect);
        SetSingleLayer(effect, false);
        PopContextStack(1);
    }
}

void FX_Init()
{
    if (g_initialised)
        return;
    ReleaseSelfInstance();
    // Must exist before the rooms are walked, because MakeScriptHost takes its self from
    // FX_SelfInstance.
    g_selfInstance = new CInstance(0.0f, 0.0f, 0, g_InternalObjectIndex, false);
    AddGlobalObjectReference(g_selfInstance);
    for (uint32_t i = 0; i < Room_Count(); ++i) {
        CRoom* room = Room_Data(static_cast<int32_t>(i));
        if (room == nullptr || room->m_pLayers == nullptr)
            continue;
        for (CLayer* layer = room->m_pLayers->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) {
            // Registers the description even when the slot is already filled, a case in which the
            // setup below returns early.
            if (layer->m_pEffectInfo == nullptr && NamesAnEffect(layer->m_pName))
                FX_FindEffectInfo((std::string("_") + layer->m_pName).c_str());
            FX_SetupLayerEffect(room, layer);
        }
    }
    g_initialised = true;
}

void FX_Shutdown()
{
    const RValue undefined = VM_MakeValue(KIND_UNDEFINED);
    for (uint32_t i = 0; i < Room_Count(); ++i) {
        CRoom* room = Room_Data(static_cast<int32_t>(i));
        if (room == nullptr)
            continue;
        // Walks the room's own list, not a copy, so SetEffect must leave that list alone; it is
        // cleared afterwards.
        for (int32_t id : room->m_effectLayers)
            if (CLayer* layer = CLayerManager::GetLayerFromID(room, id))
                layer->SetEffect(&undefined);
        room->ClearEffectLayers();
    }
    ReleaseSelfInstance();
    FX_FreeTempSurfaces();
    g_initialised = false;
}

// A missing or non-callable member is passed over quietly, so a script-made host need not have
// every method. The host stays on the context stack during the call, and the method's result is
// discarded.
void FX_CallEffectMethod(KKObjectBase* host, const char* name, int32_t argc, RValue* args)
{
    if (host == nullptr || !host->HasProperty(name))
        return;
    RValue method = *host->FindProperty(name);
    if (!JS_IsCallable(&method))
        return;
    PushContextStack(host);
    RValue result = VM_MakeValue(KIND_UNDEFINED);
    JS_CallMethodValue(host, &result, &method, argc, args);
    RValue_Free(&result);
    PopContextStack(1);
}

void FX_CallLayerEffectMethods(CRoom* room, const char* name, bool visibleOnly)
{
    if (room == nullptr)
        return;
    // A method may change the list; walk a copy.
    const std::vector<int32_t> ids = room->m_effectLayers;
    for (int32_t id : ids) {
        const CLayer* layer = CLayerManager::GetLayerFromID(room, id);
        if (layer == nullptr || (visibleOnly && !layer->m_visible))
            continue;
        if (EffectInstance* effect = LayerEffect(layer))
            FX_CallEffectMethod(effect->m_pHost, name, 0, nullptr);
    }
}

// Call it once per frame: each call advances the counter, even with a null room.
void FX_StepLayerEffects(CRoom* room)
{
    if (room != nullptr) {
        const std::vector<int32_t> ids = room->m_effectLayers;
        for (int32_t id : ids) {
            CLayer* layer = CLayerManager::GetLayerFromID(room, id);
            if (layer == nullptr)
                continue;
            // The requested state is taken over here, before the checks, so hidden layers follow
            // it as well and a change made by a step waits for the next call.
            layer->m_effectEnabled = layer->m_effectToBeEnabled;
            EffectInstance* effect = LayerEffect(layer);
            // The frame test keeps an effect met again in the same pass, through a second layer,
            // from stepping twice.
            if (!layer->m_visible || !layer->m_effectEnabled || effect == nullptr || effect->m_lastStepFrame == g_frame)
                continue;
            FX_CallEffectMethod(effect->m_pHost, "step", 0, nullptr);
            effect->m_lastStepFrame = g_frame;
        }
    }
    // Pruning gets the number of the frame just stepped, so the counter moves on only afterwards.
    FX_PruneTempSurfaces(g_frame);
    ++g_frame;
}

int32_t FX_FrameCounter()
{
    return g_frame;
}

CInstance* FX_SelfInstance()
{
    return g_selfInstance;
}
