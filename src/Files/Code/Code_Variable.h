#pragma once
// Variable names and slot ids: the one registry that turns property and variable names into ids
// and back. Ids 0..99999 are built-in variables, 100000 + i entry i of the name table, -1 none.

#include <cstddef>
#include <cstdint>

#include "Platform/Hash.h"

class KKObjectBase;

constexpr int32_t VARIABLE_ID_BASE = 100000;

// A growable table of owned name copies; entries may be null (holes).
struct VariableNameArray {
    int32_t capacity;
    int32_t count;
    int32_t step; // entries added when a full table grows
    char** data;
};

// Names of the locals of one code entry, from the function chunk. The texts are the game file's
// own: the table lives no longer than the loaded game file.
struct CodeLocals {
    const char* codeName;
    int32_t count;
    const char* const* names;
};

using VariableNameMap = CHashMap<const char*, int32_t>;

// Name text -> id; its keys are private copies. Made by Variable_InitTables (or on first use).
extern VariableNameMap* g_pVariableNameMap;
// Entry i names id 100000 + i.
extern VariableNameArray g_VariableNames;
// The names the code loader has met, in order.
extern VariableNameArray g_VariableLoadNames;
// Older bytecode only: entry i names id 100000 + i.
extern char** g_OldVariableNames;
extern int32_t g_OldVariableCount;
extern CodeLocals* g_CodeLocals;
extern int32_t g_CodeLocalsCount;

// Empties the name table and the load-time list and gives them the capacities, and makes a new
// empty name map; every name held before is freed. Negative capacities count as 0.
void Variable_InitTables(int32_t loadCapacity, int32_t nameCapacity);
// Id of a name, making a new one (in the lowest hole of the name table, else at its end) when
// neither the map nor the built-in variables know it. -1 only for a null name.
int32_t Variable_FindOrAllocSlot(KKObjectBase* object, const char* name);
// Id of a name from the map only; -1 when it has none. Creates nothing.
int32_t Variable_FindSlot(KKObjectBase* object, const char* name);
int32_t Variable_FindSlotByName(const char* name);
// Load time: a position in the load-time list, else the map's id, else the built-in index,
// else a new id at the end of the name table.
int32_t Variable_FindOrAddName(const char* name);
// Enters the name with an id that the game file fixes. An id of 100000 or more also takes its
// name-table entry when that is free, so new names never get the same id.
void Variable_AddName(const char* name, int32_t id);
// Name of an id: built-in names below 100000, then the name table (null for a hole) or, with
// older bytecode, the older list; "<unknown variable>" past them.
const char* Variable_GetName(int32_t scope, int32_t id);
// Older bytecode, load time: the built-in index, else 100000 + the name's position in the older
// list, the name being appended when it is new.
int32_t Variable_FindNameIndex(const char* name);
// The built-in index, else for kinds 0, 1, 2 and 4 the map's id; -1 otherwise.
int32_t Variable_FindIdForDebugger(const char* name, int32_t kind);
// Reads the locals section of the function chunk (length bytes at data; names are game-file
// offsets) into the code-locals table, replacing the one held before. False when the section
// leaves its bounds; the codes read before that are kept.
bool Variable_LoadCodeLocals(const uint8_t* data, size_t length);
// Empties the code-locals table (its texts are the game file's: before the game file goes).
void Variable_FreeCodeLocals();
// Frees every table (process exit).
void Variable_FreeTables();
