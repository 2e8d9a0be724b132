#pragma once
// The built-in instance and global variables: one row per name, the row's position being the
// variable's id (below 100000).

#include <cstdint>

struct RValue;
class CInstance;

// Accessors of a built-in variable: (self, array index or INT32_MIN for none, value); false only
// when the access failed with a run-time error.
using BuiltInVariableGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* result);
using BuiltInVariableSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

constexpr int32_t BUILTIN_VARIABLE_MAX = 500;

struct BuiltInVariableEntry {
    char* name;
    BuiltInVariableGetter getter;
    BuiltInVariableSetter setter; // null for a read-only variable
    bool canSet;
};

extern BuiltInVariableEntry g_BuiltInVariables[BUILTIN_VARIABLE_MAX];
extern int32_t g_BuiltInVariableCount;

// Appends a row; a name added again is found at its newest row. Nothing is added past 500 rows.
void Variable_BuiltIn_Add(const char* name, BuiltInVariableGetter getter, BuiltInVariableSetter setter);
// Index of the built-in variable of that name; -1 when none.
int32_t Variable_BuiltIn_Find(const char* name);
// Name of row index; "<unknown built-in variable>" when index is negative or not below the count.
const char* Variable_BuiltIn_GetName(int32_t index);
// Frees every row's name and empties the table.
void Variable_BuiltIn_Shutdown();
