#pragma once
// Lookups that the rest of the engine makes in the loaded extension packages.

#include <cstdint>

class CInstance;
struct RValue;

// Id of the first extension function of that name, in load order; -1 when none.
int32_t Extension_FindFunctionId(const char* name);
// Argument count declared for extension function id (without the 500000 offset); -100 when no
// loaded extension has that id.
int32_t Extension_GetFunctionArgCount(int32_t id);
// Prepares the loaded extension packages for the game; false when one cannot be prepared.
bool Extension_Prepare();

// The packages' options and the functions of native libraries defined at run time.
// stand-in: the extension subsystem fills these in when it loads packages and native libraries;
// until then no package exists and no library can be loaded.
// Index of the package of that name; -1 when none.
int32_t Extension_FindByName(const char* name);
// Number of options of package index; -1 for a bad index.
int32_t Extension_GetOptionCount(int32_t package);
// Package index's option names in stored order as a new array, its options as a new struct of
// name and value, and one option's value; each leaves the result undefined for a bad index or
// option.
void Extension_GetOptionNames(int32_t package, RValue* result);
void Extension_GetOptions(int32_t package, RValue* result);
void Extension_GetOptionValue(int32_t package, const char* option, RValue* result);
// Defines a function of a native library: its id, or -1 when the library or function cannot be
// had. stringArguments holds 16 flags, those past argumentCount false.
int32_t Extension_DefineExternal(const char* library, const char* function, int32_t callType, int32_t argumentCount,
                                 const bool* stringArguments, bool stringResult);
// Calls external function id with the arguments, writing its result; 0 for an id that names no
// function.
void Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result);
// Unloads a library loaded for external functions.
void Extension_FreeExternal(const char* library);
