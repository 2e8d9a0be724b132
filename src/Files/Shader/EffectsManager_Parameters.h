#pragma once
// An effect instance's parameters: one member of the host per parameter, named like it, holding
// a number (float), a 32-bit integer (int, bool 0/1, sampler sprite index) or an array of them.

#include "Files/Code/Code_Value.h"

#include <cstdint>

class EffectInstance;

// Writes every parameter's default values onto the host.
void FX_SetDefaultParameters(EffectInstance* effect);
// Writes one member from typed values: doubles for float, int and bool (non-zero is 1), sprite
// names for samplers. A count below 2 stores a single value, else an array of `count` values.
void FX_SetParameterValues(EffectInstance* effect, const char* name, uint32_t type, uint32_t count,
                           const double* numbers, const char* const* texts);
// True when the name is one of the parameters and its member became a copy of the value.
bool FX_SetParameter(EffectInstance* effect, const char* name, const RValue* value);
// Copies each parameter that the struct has as a member; false without host, description,
// parameters or struct.
bool FX_SetParameters(EffectInstance* effect, KKObjectBase* parameters);
// The host's member of a parameter (made undefined when missing), or null for other names.
RValue* FX_GetParameter(EffectInstance* effect, const char* name);
// result becomes a new array of the parameter names; left as it was without parameters.
void FX_GetParameterNames(EffectInstance* effect, RValue* result);
// result becomes a new "EffectParameterObject" struct; false (result untouched) without parameters.
bool FX_GetParameters(EffectInstance* effect, RValue* result);
// The host's member of that name when it exists, else null.
RValue* FX_GetHostMember(EffectInstance* effect, const char* name);
