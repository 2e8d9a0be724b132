/*
 * Keeps the built-in variables as a flat table filled in registration order, where a row's
 * position is the index that a name resolves to. Registration appends a row, lookup by name scans
 * back from the newest one, and shutdown empties the table so that it can be filled again. Each
 * row owns its copy of the name.
 */
#include "Files/Variable/Variable_BuiltIn.h"

#include "Platform/MemoryManager.h"

#include <cstring>

BuiltInVariableEntry g_BuiltInVariables[BUILTIN_VARIABLE_MAX];
int32_t g_BuiltInVariableCount = 0;

void Variable_BuiltIn_Add(const char* name, BuiltInVariableGetter getter, BuiltInVariableSetter setter)
{
    if (name == nullptr || g_BuiltInVariableCount >= BUILTIN_VARIABLE_MAX)
        return;
    BuiltInVariableEntry& row = g_BuiltInVariables[g_BuiltInVariableCount];
    MemoryManager::Free(row.name);
    row.name = KKStrDup(name);
    row.getter = getter;
    row.setter = setter;
    row.canSet = setter != nullptr;
    ++g_BuiltInVariableCount;
}

// The newest row of a name wins, as a name registered again replaces the older row.
int32_t Variable_BuiltIn_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = g_BuiltInVariableCount - 1; i >= 0; --i) {
        const char* stored = g_BuiltInVariables[i].name;
        if (stored != nullptr && std::strcmp(stored, name) == 0)
            return i;
    }
    return -1;
}

const char* Variable_BuiltIn_GetName(int32_t index)
{
    if (index < 0 || index >= g_BuiltInVariableCount)
        return "<unknown built-in variable>";
    return g_BuiltInVariables[index].name;
}

void Variable_BuiltIn_Shutdown()
{
    // Walks the whole array, not just the counted rows, so a name left past the count is freed
    // too.
    for (BuiltInVariableEntry& row : g_BuiltInVariables) {
        MemoryManager::Free(row.name);
        row = BuiltInVariableEntry{};
    }
    g_BuiltInVariableCount = 0;
}
