/*
 * Connects effects to layers by storing three of the effects manager's functions in
 * g_LayerEffectHooks, and tells whether those same functions are still in place.
 */
#include "Files/Shader/EffectsManager_LayerHooks.h"

#include "Files/Room/Room_LayerEffectHooks.h"
#include "Files/Shader/EffectsManager_Instance.h"
#include "Files/Shader/EffectsManager_Layers.h"

void FX_InstallLayerHooks()
{
    g_LayerEffectHooks = {FX_IsEffectStruct, FX_GetEffectHost, FX_CallEffectMethod};
}

bool FX_LayerHooksInstalled()
{
    return g_LayerEffectHooks.isEffect == FX_IsEffectStruct && g_LayerEffectHooks.effectHost == FX_GetEffectHost &&
           g_LayerEffectHooks.callMethod == FX_CallEffectMethod;
}
