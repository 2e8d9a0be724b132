#pragma once
// The table of built-in instance and global variables: one fixed table of accessor pairs, the row's
// position being the variable's id (below 100000), found by name through a hash map. The world
// registers the rows (Variable_BuiltIn_Init).

#include <cstdint>

struct RValue;
class CInstance;

// Accessors of a built-in variable: (self, array index or INT32_MIN for none, value); false only
// when the access failed with a run-time error. Global built-ins ignore self, which may be null.
using BuiltInVariableGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* result);
using BuiltInVariableSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

constexpr int32_t BUILTIN_VARIABLE_MAX = 500;

struct BuiltInVariableEntry {
    char* name; // own copy
    BuiltInVariableGetter getter;
    BuiltInVariableSetter setter; // null for a read-only variable
    bool canSet;                  // exactly when a setter was given
    bool named;                   // looked up by its name since it was added (Variable_BuiltIn_Find)
};

extern BuiltInVariableEntry g_BuiltInVariables[BUILTIN_VARIABLE_MAX];
extern int32_t g_BuiltInVariableCount;
// The count when the global list starts: ids below it are instance variables.
extern int32_t g_InstanceBuiltInCount;

// A fresh name map and every row cleared.
void Variable_BuiltIn_Reset();
// Appends a row; a name added again is found at its newest row. Past 500 rows a message box says
// so and nothing is added. The flag is accepted for the registrars' sake and not used.
void Variable_BuiltIn_Add(const char* name, BuiltInVariableGetter getter, BuiltInVariableSetter setter,
                          bool flag = false);
// Index of the built-in variable of that name (case-sensitive); -1 when none. The row found is
// marked as named: the game file's variables and every look-up by name while the game runs come
// through here.
int32_t Variable_BuiltIn_Find(const char* name);
// Whether the built-in variable of that name has been looked up by its name (Variable_BuiltIn_Find)
// since it was added: a game whose code reads it names it when it loads. This asking does not mark it.
bool Variable_BuiltIn_WasNamed(const char* name);
// Name of row index; "<unknown built-in variable>" when index is negative or not below the count.
const char* Variable_BuiltIn_GetName(int32_t index);
// Frees every row's name, empties the table and the name map, and frees the declared-global table.
void Variable_BuiltIn_Shutdown();
