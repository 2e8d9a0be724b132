#pragma once
// Runs a script of the game by its index (an index of 100000 or more names the same script as
// that index minus 100000) through the interpreter.

#include <cstdint>

class KKObjectBase;
struct RValue;

// False when the index names no script with code; the result is then left alone.
bool Script_Perform(int32_t index, KKObjectBase* self, KKObjectBase* other, int32_t argc, RValue* result, RValue* args);
