/*
 * Reads and writes global variables in two ways: straight in the global object's cell, or in the
 * first scope, from the global object outwards, where the slot is set. Both ways store through
 * WriteKeepingFlags, and both read an unset global as a method when a function has its name. Apart
 * from these accessors, which consult neither, the file keeps the ordered list of global slots and
 * the byte table of ids declared global.
 */
#include "Files/Code/Variable_Global.h"

#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Access.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
// Byte i: script-variable id 100000 + i was declared global.
struct DeclaredTable {
    // Zero whenever data is null, so the range check in Variable_Global_IsDeclared also covers a
    // missing table.
    int32_t length = 0;
    uint8_t* data = nullptr;
};
DeclaredTable s_declared;
std::vector<int32_t> s_slots;

constexpr int32_t kDeclaredTableLength = 10000;
// Flags of a global slot that was unset when written; bit 1 lets the variable be deleted.
constexpr uint32_t kNewGlobalFlags = 7;

bool IsSet(const RValue* cell)
{
    // A null cell counts as unset, while one holding undefined counts as set.
    return cell != nullptr && (cell->kind & KIND_MASK) != KIND_UNSET;
}

// The next scope of the chain: a live scope's outer-scope link.
KKObjectBase* OuterScope(KKObjectBase* scope)
{
    // A scope that is not live ends the walk, whatever its link holds.
    return (scope->m_flags & OBJECT_FLAG_LIVE) != 0 ? scope->m_pPrev : nullptr;
}

// An unset global whose name is a function's reads as a method of that function.
bool FunctionFallback(int32_t slot, RValue* out)
{
    int32_t id = -1;
    const char* name = Variable_GetName(-5, slot);
    if (name == nullptr || !Function_Find(name, &id))
        return false;
    return Internal_MakeMethod(out, id);
}

// Writes with the scope as container, keeping the slot's flags; a slot that was unset gets 7.
void WriteKeepingFlags(KKObjectBase* scope, RValue* cell, RValue* value, int32_t arrayIndex)
{
    // Flags and unset state are taken before the store, which may change both. A deleted variable
    // is unset again, so its next write gives it 7 whatever flags were left.
    const uint32_t flags = cell->flags;
    const bool wasUnset = !IsSet(cell);
    PushContextStack(scope);
    RValue_SetElement(cell, value, scope, arrayIndex);
    PopContextStack(1);
    cell->flags = wasUnset ? kNewGlobalFlags : flags;
}
} // namespace

bool Variable_Global_GetValue(int32_t slot, int32_t arrayIndex, RValue* out, bool prepareArray, bool inAssignment)
{
    KKObjectBase* global = g_pGlobalObject;
    if (global == nullptr || slot < 0)
        return false;
    RValue* cell = VM_LocalCell(global, slot, true);
    if (cell == nullptr)
        return false;
    // A value that is not an array is given up for a new one: a global holding 5 loses the 5. The
    // write barrier comes once the array is in the cell.
    if (prepareArray && (cell->kind & KIND_MASK) != KIND_ARRAY) {
        RValue_SetUndefined(cell);
        cell->pArray = CreateArray();
        cell->kind = KIND_ARRAY;
        GCWriteBarrier(global, cell->pArray);
    }
    // Cleared first so that a kind left over from the caller is not taken for a result below.
    out->kind = KIND_UNSET;
    g_pCurrentVariableOwner = global;
    const bool ok = RValue_GetElement(out, cell, global, arrayIndex, prepareArray, inAssignment);
    g_pCurrentVariableOwner = nullptr;
    // The fallback counts as success even when the element read failed.
    if ((out->kind & KIND_MASK) == KIND_UNSET && FunctionFallback(slot, out))
        return true;
    return ok;
}

bool Variable_Global_SetValue(int32_t slot, int32_t arrayIndex, RValue* value)
{
    KKObjectBase* global = g_pGlobalObject;
    if (global == nullptr || slot < 0)
        return false;
    RValue* cell = VM_LocalCell(global, slot, true);
    if (cell == nullptr)
        return false;
    WriteKeepingFlags(global, cell, value, arrayIndex);
    return true;
}

bool Variable_GlobalScope_GetValue(int32_t slot, int32_t arrayIndex, RValue* out)
{
    out->kind = KIND_UNSET;
    if (slot < 0)
        return false;
    bool ok = false;
    KKObjectBase* holder = nullptr;
    for (KKObjectBase* scope = g_pGlobalObject; scope != nullptr; scope = OuterScope(scope)) {
        RValue* cell = VM_LocalCell(scope, slot, false);
        if (!IsSet(cell))
            continue;
        g_pCurrentVariableOwner = scope;
        ok = RValue_GetElement(out, cell, scope, arrayIndex, false, false);
        g_pCurrentVariableOwner = nullptr;
        // A scope whose cell is set but whose element reads as unset does not end the search; the
        // next outer scope is tried.
        if (IsSet(out)) {
            holder = scope;
            break;
        }
    }
    if (holder != nullptr && JS_IsAccessor(out)) {
        // The getter writes its result into out, so the accessor moves to a local first. Out is
        // then reset by hand rather than freed, because the local now holds its contents and is
        // freed after the call.
        RValue accessor = *out;
        out->v64 = 0;
        out->flags = 0;
        out->kind = KIND_UNDEFINED;
        JS_CallGetter(holder, out, &accessor);
        RValue_Free(&accessor);
        return true;
    }
    if (!IsSet(out))
        return FunctionFallback(slot, out);
    return ok || holder != nullptr;
}

bool Variable_GlobalScope_SetValue(int32_t slot, int32_t arrayIndex, RValue* value)
{
    if (slot < 0)
        return false;
    KKObjectBase* target = nullptr;
    RValue* cell = nullptr;
    for (KKObjectBase* scope = g_pGlobalObject; scope != nullptr; scope = OuterScope(scope)) {
        RValue* found = VM_LocalCell(scope, slot, false);
        // The innermost scope where the variable is set takes the write, so one set only in an
        // outer scope is updated there instead of being hidden by a new global.
        if (IsSet(found)) {
            target = scope;
            cell = found;
            break;
        }
    }
    // The value goes to the setter and the cell keeps its accessor; the array index plays no part.
    if (cell != nullptr && JS_IsAccessor(cell)) {
        JS_CallSetter(target, value, cell);
        return true;
    }
    // Set in no scope: the variable is made in the global object itself and gets the flags of a
    // new global.
    if (cell == nullptr) {
        target = g_pGlobalObject;
        cell = target != nullptr ? VM_LocalCell(target, slot, true) : nullptr;
        if (cell == nullptr)
            return false;
    }
    WriteKeepingFlags(target, cell, value, arrayIndex);
    return true;
}

bool Variable_GlobalScope_Delete(int32_t slot, int32_t)
{
    if (slot < 0)
        return true;
    for (KKObjectBase* scope = g_pGlobalObject; scope != nullptr; scope = OuterScope(scope)) {
        RValue* cell = VM_LocalCell(scope, slot, false);
        if (!IsSet(cell))
            continue;
        // The first scope where it is set decides, and outer ones are not tried. Flags 7 have bit
        // 1 (7 & 2 = 2) and allow deletion; flags 5 do not (5 & 2 = 0).
        if ((cell->flags & 2) == 0)
            return false;
        PushContextStack(scope);
        RValue_SetUndefined(cell);
        // Undefined would still count as set; the unset kind lets later walks pass on to the outer
        // scopes.
        cell->kind = KIND_UNSET;
        PopContextStack(1);
        return true;
    }
    return true;
}

void Variable_Global_ClearSlots()
{
    s_slots.clear();
}

void Variable_Global_AddSlot(int32_t id)
{
    // Neither sorted nor stripped of duplicates, since an id's position is its global slot.
    s_slots.push_back(id);
}

const std::vector<int32_t>& Variable_Global_Slots()
{
    // This is the live list, so adding or clearing slots can invalidate a caller's iterators.
    return s_slots;
}

void Variable_Global_InitTable()
{
    Variable_Global_FreeTable();
    s_declared.data = static_cast<uint8_t*>(MemoryManager::Alloc(kDeclaredTableLength, __FILE__, __LINE__, true));
    s_declared.length = s_declared.data != nullptr ? kDeclaredTableLength : 0;
}

bool Variable_Global_IsDeclared(int32_t id)
{
    // Widened before subtracting, so a very negative id cannot overflow. Id 100007 gives entry 7;
    // with 10000 entries, id 110000 gives 10000 and is out of range.
    const int64_t i = static_cast<int64_t>(id) - 100000;
    return i >= 0 && i < s_declared.length && s_declared.data[i] != 0;
}

void Variable_Global_FreeTable()
{
    MemoryManager::Free(s_declared.data);
    s_declared = DeclaredTable{};
}

std::vector<uint8_t> Variable_Global_DeclaredTable()
{
    // Without a table both pointers are equal and the result is empty, which
    // Variable_Global_SetDeclaredTable turns back into no table.
    return std::vector<uint8_t>(s_declared.data, s_declared.data + s_declared.length);
}

void Variable_Global_SetDeclaredTable(const std::vector<uint8_t>& bytes)
{
    // The old table goes first, so empty bytes or a failed allocation leave no id declared.
    Variable_Global_FreeTable();
    if (bytes.empty())
        return;
    s_declared.data = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, true));
    if (s_declared.data == nullptr)
        return;
    std::memcpy(s_declared.data, bytes.data(), bytes.size());
    // The length follows the bytes given, not the start-up size, and is set only once the data is
    // in place.
    s_declared.length = static_cast<int32_t>(bytes.size());
}
