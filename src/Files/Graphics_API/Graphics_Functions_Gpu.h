#pragma once
// The gpu_* built-ins: single render and sampler states of the render-state manager read and set
// by script, the whole state as a ds_map and the state stack.

#include "Files/Code/Code_Function.h"

#include <cstdint>
#include <span>

struct RValue;
class CInstance;

void F_GpuSetBlendmode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuSetBlendmodeExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuSetBlendmodeExtSepalpha(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuSetColourwriteenable(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuSetFog(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuGetBlendmode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuGetBlendmodeExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuGetBlendmodeExtSepalpha(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuGetColourwriteenable(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuGetFog(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuPushState(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuPopState(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuGetState(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GpuSetState(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// A built-in made from a row of the state tables: the name it goes by, its function and its
// argument count.
struct GpuStateBuiltin {
    const char* name;
    BuiltinFunction function;
    int32_t argumentCount;
};
// The single render-state setters, the single render-state getters and the sampler states'
// setters and getters, each in registration order.
std::span<const GpuStateBuiltin> Gpu_RenderSetters();
std::span<const GpuStateBuiltin> Gpu_RenderGetters();
std::span<const GpuStateBuiltin> Gpu_SamplerAccessors();
