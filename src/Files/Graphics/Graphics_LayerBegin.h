#pragma once
// What runs around a layer's contents in every drawing pass: its begin script and shader before,
// its end script and the shader's reset after.
#include <cstdint>

class CLayer;
struct RValue;

// Runs a layer's begin or end script (a method, or a script index; -1 runs nothing) with the
// layer as the current event object and (type, number) as the current event.
void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t number);
void Layer_Begin(const CLayer* layer, int32_t type, int32_t number);
void Layer_End(const CLayer* layer, int32_t type, int32_t number);
