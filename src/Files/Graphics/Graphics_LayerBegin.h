#pragma once
// What runs around a layer's contents in every drawing pass: its effect's "layer_begin", its
// shader and its begin script before; its end script, the shader's reset and its effect's
// "layer_end" after.
#include <cstdint>

class CLayer;
struct RValue;

// Runs a layer's begin or end script (a method, or a script index; -1 runs nothing) with the
// layer as the current event object and (type, number) as the current event.
void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t number);
// Calls the method of the layer's effect host with the layer id, when the layer's effect is on this
// frame, with the layer as the current event object and (type, number) as the current event.
void Layer_CallEffectMethod(const CLayer* layer, const char* method, int32_t type, int32_t number);
void Layer_Begin(const CLayer* layer, int32_t type, int32_t number);
void Layer_End(const CLayer* layer, int32_t type, int32_t number);
