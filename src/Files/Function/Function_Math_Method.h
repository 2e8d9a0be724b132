#pragma once
// Method values and weak references: the rows of the Math family that make and inspect them.
// `F_Method` is also how the engine binds a function to a struct or instance: called with two
// arguments (self, function) it leaves a method value of kind 6, or undefined, in the result.

#include <cstdint>

struct RValue;
class CInstance;

void F_KKAsm(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_Method(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MethodGetIndex(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MethodGetSelf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WeakRefCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WeakRefAlive(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WeakRefAnyAlive(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
