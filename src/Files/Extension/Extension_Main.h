#pragma once
// What the rest of the engine asks of the game's extension packages: lookups by name and id, the
// packages' options, the set-up before the game runs, and the initialisation and finalisation
// functions run at game start and end.

#include <cstdint>

class CInstance;
struct RValue;

// Id of the first extension function of that name with an id of 0 or more; negative when none.
int32_t Extension_FindFunctionId(const char* name);
// Argument count declared for extension function id (without the 500000 offset); -100 when no
// package has that id.
int32_t Extension_GetFunctionArgCount(int32_t id);

// Index of the first package of that name; -1 when none.
int32_t Extension_FindByName(const char* name);
// Number of options of package index; -1 for a bad index.
int32_t Extension_GetOptionCount(int32_t package);
// Package index's option names in stored order as a new array, its options as a new struct of
// name and value, and one option's value; each leaves the result undefined for a bad index or
// option.
void Extension_GetOptionNames(int32_t package, RValue* result);
void Extension_GetOptions(int32_t package, RValue* result);
void Extension_GetOptionValue(int32_t package, const char* option, RValue* result);

// Defines every function of every native library of the packages, fills the per-id call tables and
// hands each library the runner interface through its initialisation export. Always true.
bool Extension_Prepare();
// Run each file's initialisation (finalisation) function: a script of that name, else a function
// of the package. False after the first that cannot be found or whose script fails (a run-time
// error has been raised).
bool Extension_RunInitialisers();
bool Extension_RunFinalisers();

// The per-id tables: the largest id (0 when none), and for an id in 0..highest the kind (0: a
// native function, -1: not callable) and the native function's index (-1 when none).
int32_t Extension_HighestId();
int32_t Extension_FunctionKind(int32_t id);
int32_t Extension_FunctionDllIndex(int32_t id);
