/*
 * Keeps a growable array of owned code records, addressed by position, and runs a record through
 * the interpreter. Records are appended one by one and stay at the position they were given until
 * the whole table is freed. Running a record takes its arguments from the shared g_ArgCount and
 * g_pArgs, so a caller has to set those up beforehand.
 */
#include "Files/Code/Code_Exec.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_DebugHooks.h"
#include "Files/Code/VM_Services.h"
#include "Platform/MemoryManager.h"

CodeEntryTable g_CodeEntries = {nullptr, 0, 0};

namespace {
bool g_eventRunning = false;
} // namespace

int32_t Code_AddEntry(uint32_t codeIndex)
{
    CodeEntryTable& table = g_CodeEntries;
    if (table.count + 1 > table.capacity) {
        // Grows by half, so 10 becomes 15. From an empty table the formula gives 0, and the
        // fallback below then sizes the array for the known code count, or for one entry.
        int64_t capacity = (3 * int64_t(table.capacity) + 1) / 2;
        if (capacity <= table.count)
            capacity = g_CodeTables.codeCount > table.count ? g_CodeTables.codeCount : table.count + 1;
        void* entries = MemoryManager::ReAlloc(table.entries, uint64_t(capacity) * sizeof(CCode*), __FILE__, __LINE__);
        if (entries == nullptr)
            return -1;
        table.entries = static_cast<CCode**>(entries);
        table.capacity = static_cast<int32_t>(capacity);
    }
    CCode* record = nullptr;
    // A null record still takes a slot, so later positions do not shift.
    if (g_CodeTables.codeOffsets != nullptr && codeIndex != 0xFFFFFFFFu)
        record = new CCode(static_cast<int32_t>(codeIndex));
    table.entries[table.count] = record;
    return table.count++;
}

CCode* Code_GetEntry(int32_t position)
{
    if (position < 0 || position >= g_CodeEntries.count)
        return nullptr;
    return g_CodeEntries.entries[position];
}

void Code_FreeEntries()
{
    for (int32_t i = 0; i < g_CodeEntries.count; ++i)
        delete g_CodeEntries.entries[i];
    MemoryManager::Free(g_CodeEntries.entries);
    g_CodeEntries = {nullptr, 0, 0};
}

bool Code_Execute(KKObjectBase* self, KKObjectBase* other, CCode* code, RValue* result)
{
    // With execution disabled the error flag and result stay untouched, and the caller still gets
    // true.
    if (!g_ExecutionEnabled)
        return true;
    g_ErrorFlag = false;
    // A record without bytecode, or with a size below 4, is skipped and leaves result as it was.
    if (code != nullptr && code->bytecode != nullptr && code->bytecode->size >= 4) {
        ProfilerScope profile(PROFILE_CODE, static_cast<uint32_t>(code->index));
        VM_ExecCode(code, self, other, result, nullptr, g_ArgCount, g_pArgs);
    }
    return true;
}

bool Code_ExecuteScript(KKObjectBase* self, KKObjectBase* other, CCode* code, RValue* result)
{
    return Code_Execute(self, other, code, result);
}

const char* CCode_GetName(const CCode* code)
{
    return code != nullptr ? code->name : nullptr;
}

bool Code_IsEventRunning()
{
    return g_eventRunning;
}

void Code_SetEventRunning(int32_t value)
{
    // Only 1 sets the flag; any other value, 2 or -1 included, clears it.
    g_eventRunning = value == 1;
}
