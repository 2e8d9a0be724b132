/*
 * Forwards the layers' effect calls through a table of function pointers; each entry is tested on
 * its own, so an empty one gives false, null or no call.
 */
#include "Files/Room/Room_LayerEffectHooks.h"

LayerEffectHooks g_LayerEffectHooks;

bool Layer_IsEffect(const RValue* value)
{
    return g_LayerEffectHooks.isEffect != nullptr && g_LayerEffectHooks.isEffect(value);
}

KKObjectBase* Layer_EffectHost(const RValue* effect)
{
    return g_LayerEffectHooks.effectHost != nullptr ? g_LayerEffectHooks.effectHost(effect) : nullptr;
}

void Layer_CallEffectHost(KKObjectBase* host, const char* name, int32_t argc, RValue* args)
{
    if (g_LayerEffectHooks.callMethod != nullptr)
        g_LayerEffectHooks.callMethod(host, name, argc, args);
}
