#pragma once
// Calls of native functions: from the interpreter (engine ids above 500000), from external_call and
// from the initialisation and finalisation runs.

#include <cstdint>

class CInstance;
struct RValue;

// Calls extension function id (engine id - 500000) when the set-up made it callable: 1; else 0,
// leaving the result alone.
int32_t Extension_CallById(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result);
// Calls the native function of a definition index. The result starts as the number 0 and stays so
// for a bad index, a freed library, an argument count other than the declared one or "-ext" (which
// still calls functions of the built-in calling convention).
void Extension_CallFunction(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args,
                            RValue* result);
