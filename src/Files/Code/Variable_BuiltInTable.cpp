/*
 * Registers built-in variables as rows of a fixed array and finds them through a hash map keyed by
 * the rows' own name copies. A row's index is the variable's id, so new rows go at the end and the
 * map is dropped together with the rows. Adding a row, naming one for the first time and freeing
 * them all call Code_NamesMoved.
 */
#include "Files/Code/Variable_BuiltInTable.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_NamesVersion.h"
#include "Files/Code/Variable_Global.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

#include <cstring>

BuiltInVariableEntry g_BuiltInVariables[BUILTIN_VARIABLE_MAX];
int32_t g_BuiltInVariableCount = 0;
int32_t g_InstanceBuiltInCount = 0;

namespace {
// Name -> row. Keys point at the rows' own name copies, so the map is dropped whenever the rows
// are freed.
using BuiltInNameMap = CHashMap<const char*, int32_t>;
BuiltInNameMap* s_pNames = nullptr;

BuiltInNameMap& Names()
{
    if (s_pNames == nullptr)
        s_pNames = new BuiltInNameMap(128);
    return *s_pNames;
}

void FreeRows()
{
    // Goes over the whole array, not just up to the count, so names left in rows past it are freed
    // too.
    for (BuiltInVariableEntry& row : g_BuiltInVariables) {
        MemoryManager::Free(row.name);
        row = BuiltInVariableEntry{};
    }
    g_BuiltInVariableCount = 0;
    delete s_pNames;
    s_pNames = nullptr;
    Code_NamesMoved();
}

int32_t FindRow(const char* name)
{
    // A look-up before any row was added finds no map and does not create one.
    if (name == nullptr || s_pNames == nullptr)
        return -1;
    const BuiltInNameMap::Element* hit = s_pNames->Find(name);
    if (hit == nullptr || hit->value < 0 || hit->value >= g_BuiltInVariableCount)
        return -1;
    const char* stored = g_BuiltInVariables[hit->value].name;
    // The hit is compared with the row's own name, so only an exact match is returned.
    return stored != nullptr && std::strcmp(stored, name) == 0 ? hit->value : -1;
}
} // namespace

void Variable_BuiltIn_Reset()
{
    FreeRows();
    s_pNames = new BuiltInNameMap(128);
}

void Variable_BuiltIn_Add(const char* name, BuiltInVariableGetter getter, BuiltInVariableSetter setter, bool)
{
    if (name == nullptr)
        return;
    if (g_BuiltInVariableCount >= BUILTIN_VARIABLE_MAX) {
        Message_Box("INTERNAL ERROR: Adding too many variables");
        return;
    }
    const int32_t index = g_BuiltInVariableCount;
    BuiltInVariableEntry& row = g_BuiltInVariables[index];
    // A row re-used for a name that the map still keys on must leave the map first.
    if (row.name != nullptr) {
        const BuiltInNameMap::Element* old = Names().Find(row.name);
        // The key may already lead to a newer row of the same name; then it must stay.
        if (old != nullptr && old->value == index)
            Names().Remove(row.name);
        MemoryManager::Free(row.name);
    }
    row.name = KKStrDup(name);
    row.getter = getter;
    row.setter = setter;
    row.canSet = setter != nullptr;
    row.named = false;
    Code_NamesMoved();
    // The earlier row of the same name keeps its key pointer: remove it so the key is this row's.
    if (Names().Find(name) != nullptr)
        Names().Remove(name);
    // Keyed by the row's copy, so the caller's string need not outlive the call.
    Names().Insert(row.name, index);
    ++g_BuiltInVariableCount;
}

int32_t Variable_BuiltIn_Find(const char* name)
{
    const int32_t row = FindRow(name);
    // Only the first look-up of a row signals the change; later ones just return the index.
    if (row >= 0 && !g_BuiltInVariables[row].named) {
        g_BuiltInVariables[row].named = true;
        Code_NamesMoved();
    }
    return row;
}

bool Variable_BuiltIn_WasNamed(const char* name)
{
    const int32_t row = FindRow(name);
    return row >= 0 && g_BuiltInVariables[row].named;
}

const char* Variable_BuiltIn_GetName(int32_t index)
{
    if (index < 0 || index >= g_BuiltInVariableCount || g_BuiltInVariables[index].name == nullptr)
        return "<unknown built-in variable>";
    return g_BuiltInVariables[index].name;
}

void Variable_BuiltIn_Shutdown()
{
    FreeRows();
    // FreeRows leaves this count alone, so it is cleared here.
    g_InstanceBuiltInCount = 0;
    Variable_Global_FreeTable();
}
