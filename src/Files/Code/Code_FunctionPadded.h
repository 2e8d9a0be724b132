#pragma once
// Built-ins registered with fewer arguments than they read.

#include "Files/Code/Code_Function.h"

// Runs the function with the list padded to `reads` values, as a call pads one to its registered
// count, so that a call with fewer arguments never reads past them.
template <BuiltinFunction function, int32_t reads>
void Function_PaddedTo(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    Function_Invoke(function, reads, result, self, other, argc, args);
}
