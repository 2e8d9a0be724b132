#pragma once
// Running a script of the game for the engine's callers (events, timelines, cameras, sequences,
// extension callbacks) through the interpreter.

#include <cstdint>

class KKObjectBase;
struct RValue;

// The arguments handed to a script run: the second field points at the values.
struct ScriptArgumentBlock {
    int32_t count;
    RValue* values;
};

// Runs script id (or index) for self and other into result with count arguments from the block
// (null: none) as the script's arguments, then releases every argument, leaving it undefined.
// False, running nothing and leaving the arguments alone, for an id outside the table, an empty
// slot or a script without a code record; true when it ran or its bytecode is empty.
bool Script_Perform(int32_t id, KKObjectBase* self, KKObjectBase* other, int32_t count, RValue* result,
                    ScriptArgumentBlock* block);

// Accepts numbers, int32, int64, bools and callable objects as a script reference (of a layer or a
// camera); anything else raises "<function> :: invalid script reference". False after the error.
bool Script_CheckReference(const RValue* value, const char* functionName);
