#pragma once
// What layers and their drawing need of the layer effects, which the effects manager keeps above
// them: whether a value is an effect instance, the host of a layer's effect and the call of one of
// the host's methods. Start-up fills the entries (FX_InstallLayerHooks); without them no layer has
// an effect.

#include <cstdint>

class KKObjectBase;
struct RValue;

struct LayerEffectHooks {
    // True when the value is a struct of the effect-instance kind.
    bool (*isEffect)(const RValue* value) = nullptr;
    // The host of an effect-instance value, else null.
    KKObjectBase* (*effectHost)(const RValue* effect) = nullptr;
    // Calls the host's member when it is a method, with self the host.
    void (*callMethod)(KKObjectBase* host, const char* name, int32_t argc, RValue* args) = nullptr;
};

extern LayerEffectHooks g_LayerEffectHooks;

// The same, through the hooks: no value is an effect and nothing is called while they are not set.
bool Layer_IsEffect(const RValue* value);
KKObjectBase* Layer_EffectHost(const RValue* effect);
void Layer_CallEffectHost(KKObjectBase* host, const char* name, int32_t argc, RValue* args);
