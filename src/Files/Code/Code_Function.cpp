/*
 * Registers built-in functions in a table and resolves names to numeric ids shared by scripts,
 * extension functions and built-ins. Three parallel arrays, indexed by the built-in's id, hold the
 * record and its two optional quick variants, so they have to grow, change and be freed together.
 * A call goes from id to record and on to the function, with g_pCurrentFunction pointing at the
 * record meanwhile. A separate set remembers built-ins that were named, and a version counter
 * moves whenever that set changes.
 */
#include "Files/Code/Code_Function.h"

#include "Files/Code/Code_NamesVersion.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Services.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

BuiltinFunctionTable g_BuiltinFunctions = {};
const FunctionRecord* g_pCurrentFunction = nullptr;

namespace {
constexpr int32_t FUNCTION_TABLE_STEP = 500;

// One of the table's arrays made room for capacity entries; the entries are written as they are
// added, so the new room is not cleared. False, with the array as it was, when memory runs out.
template <typename Entry> bool Grow(Entry** entries, int32_t capacity)
{
    void* grown = MemoryManager::ReAllocUncleared(*entries, uint64_t(capacity) * sizeof(Entry), "Code_Function", 72);
    if (grown == nullptr)
        return false;
    *entries = static_cast<Entry*>(grown);
    return true;
}

// A name longer than a record holds was kept cut to the record's size, so it is found by the
// characters the record keeps.
int32_t FindRecord(const char* name)
{
    // The scan runs from the front, so of two records with the same name the earlier one is found.
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i) {
        if (std::strncmp(g_BuiltinFunctions.records[i].name, name, FUNCTION_NAME_SIZE - 1) == 0)
            return i;
    }
    return -1;
}

std::unordered_set<std::string>& NamedBuiltins()
{
    static std::unordered_set<std::string> names;
    return names;
}

// Meant for comparison with a saved copy: a different number says that names have moved since.
uint32_t s_namesVersion = 0;

void SetUndefined(RValue* value)
{
    value->v64 = 0;
    value->flags = 0;
    value->kind = KIND_UNDEFINED;
}
} // namespace

void Function_Add(const char* name, BuiltinFunction function, int32_t argumentCount, bool /*flag*/)
{
    BuiltinFunctionTable& table = g_BuiltinFunctions;
    if (table.count == table.capacity) {
        const int32_t capacity = table.capacity + FUNCTION_TABLE_STEP;
        // The capacity rises only after all three arrays have grown. If one fails, the function is
        // not added and the next call asks for the same size again.
        if (!Grow(&table.records, capacity) || !Grow(&table.quick, capacity) || !Grow(&table.quickNumbers, capacity))
            return;
        table.capacity = capacity;
    }
    FunctionRecord& record = table.records[table.count];
    // At most size minus one characters are kept and the rest is zeroed, so the stored name is
    // always terminated.
    const size_t length = name != nullptr ? strnlen(name, sizeof(record.name) - 1) : 0;
    std::memcpy(record.name, name != nullptr ? name : "", length);
    std::memset(record.name + length, 0, sizeof(record.name) - length);
    record.function = function;
    record.argumentCount = argumentCount;
    record.reserved = -1;
    // New room is not cleared, so both quick slots must be set to null here.
    table.quick[table.count] = nullptr;
    table.quickNumbers[table.count] = nullptr;
    ++table.count;
}

bool Function_Find(const char* name, int32_t* id)
{
    *id = -1;
    if (name == nullptr || name[0] == '\0')
        return false;
    // Scripts win over extension functions, and those over built-ins. The base added tells them
    // apart later: script 3 becomes FUNCTION_SCRIPT_BASE + 3, while a built-in's id is its plain
    // table index.
    const int32_t script = g_VMServices.findScript(name);
    if (script >= 0) {
        *id = script + FUNCTION_SCRIPT_BASE;
        return true;
    }
    const int32_t extension = g_VMServices.findExtensionFunction(name);
    if (extension >= 0) {
        *id = extension + FUNCTION_EXTENSION_BASE;
        return true;
    }
    const int32_t builtin = FindRecord(name);
    if (builtin < 0)
        return false;
    *id = builtin;
    return true;
}

// An id outside the built-in range leaves the outputs unwritten, so callers should preset them.
// The name handed out points into the table and does not outlive its next growth or Function_Free.
void Function_Get(int32_t id, const char** name, BuiltinFunction* function, int32_t* argumentCount)
{
    if (id < 0 || id >= g_BuiltinFunctions.count)
        return;
    const FunctionRecord& record = g_BuiltinFunctions.records[id];
    if (name != nullptr)
        *name = record.name;
    if (function != nullptr)
        *function = record.function;
    if (argumentCount != nullptr)
        *argumentCount = record.argumentCount;
}

int32_t Function_GetArgCount(int32_t id)
{
    // Extension ids are tested first because they would pass the script test as well.
    if (id >= FUNCTION_EXTENSION_BASE)
        return g_VMServices.extensionArgumentCount(id - FUNCTION_EXTENSION_BASE);
    if (id >= FUNCTION_SCRIPT_BASE)
        return FUNCTION_ANY_ARGS;
    if (id >= 0 && id < g_BuiltinFunctions.count)
        return g_BuiltinFunctions.records[id].argumentCount;
    return FUNCTION_NO_ARGS_INFO;
}

void Function_Replace(const char* name, BuiltinFunction function)
{
    if (name == nullptr)
        return;
    const int32_t id = FindRecord(name);
    if (id < 0)
        return;
    g_BuiltinFunctions.records[id].function = function;
    // The quick variants belong to the replaced function and would bypass the new one, so they are
    // dropped.
    g_BuiltinFunctions.quick[id] = nullptr;
    g_BuiltinFunctions.quickNumbers[id] = nullptr;
}

// Matches by function pointer, so a function registered under several names gets the variant in
// each record. Records added later are not covered, so this has to follow Function_Add.
void Function_SetQuick(BuiltinFunction function, BuiltinQuick quick)
{
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        if (g_BuiltinFunctions.records[i].function == function)
            g_BuiltinFunctions.quick[i] = quick;
}

void Function_SetQuickNumbers(BuiltinFunction function, BuiltinQuickNumbers quick)
{
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        if (g_BuiltinFunctions.records[i].function == function)
            g_BuiltinFunctions.quickNumbers[i] = quick;
}

void Function_NoteNamed(const char* name)
{
    // The insert reports true only for a new name, so repeating a name does not move the version.
    if (name != nullptr && NamedBuiltins().insert(name).second)
        Code_NamesMoved();
}

bool Function_WasNamed(const char* name)
{
    return name != nullptr && NamedBuiltins().count(name) != 0;
}

void Function_ForgetNamed()
{
    NamedBuiltins().clear();
    Code_NamesMoved();
}

uint32_t Code_NamesVersion()
{
    return s_namesVersion;
}

void Code_NamesMoved()
{
    ++s_namesVersion;
}

void Function_Free()
{
    Function_ForgetNamed();
    MemoryManager::Free(g_BuiltinFunctions.records);
    MemoryManager::Free(g_BuiltinFunctions.quick);
    MemoryManager::Free(g_BuiltinFunctions.quickNumbers);
    g_BuiltinFunctions = {};
}

bool Function_CallBuiltin(int32_t id, RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    // Set before the checks, so a failed call leaves undefined in result.
    SetUndefined(result);
    if (id < 0 || id >= g_BuiltinFunctions.count)
        return false;
    const FunctionRecord* record = &g_BuiltinFunctions.records[id];
    if (record->function == nullptr)
        return false;
    // Built-ins can nest; the outer call's record is put back once the inner one returns.
    const FunctionRecord* saved = g_pCurrentFunction;
    g_pCurrentFunction = record;
    Function_Invoke(record->function, record->argumentCount, result, self, other, argc, args);
    g_pCurrentFunction = saved;
    return true;
}

// Calls a function with an argument array filled up to count with undefined values. The count must
// be at least argc, since all given arguments are copied into the buffer. With argc 1 and count 3,
// the function sees args[0] followed by two undefined values.
void Function_CallPadded(BuiltinFunction function, int32_t count, RValue* result, CInstance* self, CInstance* other,
                         int32_t argc, RValue* args)
{
    const int32_t given = argc > 0 ? argc : 0;
    std::vector<RValue> padded(static_cast<size_t>(count), RValue{{0}, 0, KIND_UNDEFINED});
    // A raw copy takes no references; the values are only lent to the buffer, and changes the
    // function makes to them are copied back.
    if (given > 0)
        std::memcpy(static_cast<void*>(padded.data()), args, 16 * static_cast<size_t>(given));
    // The real arguments go back also when the function throws; the padding is dropped.
    struct WriteBack {
        RValue* args;
        const RValue* padded;
        int32_t given;
        ~WriteBack()
        {
            if (given > 0)
                std::memcpy(static_cast<void*>(args), padded, 16 * static_cast<size_t>(given));
        }
    } writeBack{args, padded.data(), given};
    // Receives the real argc, not the padded count, so it can still tell which arguments were
    // given.
    function(result, self, other, argc, padded.data());
}

bool Asset_GetIndexByName(const char* name, RValue* result)
{
    // Preset to the number -1, which is what result holds when no asset has the name.
    result->val = -1.0;
    result->flags = 0;
    result->kind = KIND_NUMBER;
    int32_t kind = -1;
    const int32_t index = g_VMServices.findAsset(name, &kind);
    if (index < 0)
        return false;
    result->val = index;
    return true;
}
