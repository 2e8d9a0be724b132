#include "Files/Code/VM_Services.h"

#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Value.h"
#include "Files/Variable/Variable_BuiltIn.h"

#include <cstdint>

CScript** g_ppScripts = nullptr;
int32_t g_ScriptCount = 0;
KKObjectBase** g_RoomInstances = nullptr;
int32_t g_RoomInstanceCount = 0;
bool g_VariableNoInstance = false;
const char** g_ppStrings = nullptr;
int32_t g_StringCount = 0;
const char** g_ppDebugStrings = nullptr;
int32_t g_DebugStringCount = 0;

int32_t VM_ValueToInt32(const RValue& v)
{
    switch (v.kind & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        const double d = v.val;
        if (d != d)
            return 0;
        if (d < -2147483648.0)
            return INT32_MIN;
        if (d >= 2147483648.0)
            return INT32_MAX;
        return static_cast<int32_t>(d);
    }
    case KIND_INT32:
        return v.v32;
    case KIND_INT64:
    case KIND_PTR:
    case KIND_REF:
        return static_cast<int32_t>(v.v64);
    default:
        return 0;
    }
}

CScript* Script_Data(int32_t index)
{
    return index >= 0 && index < g_ScriptCount && g_ppScripts != nullptr ? g_ppScripts[index] : nullptr;
}

CCode* Script_GetCode(CScript* script)
{
    return script != nullptr ? script->m_pCode : nullptr;
}

bool Script_Exists(int32_t id)
{
    return Script_Data(id >= 100000 ? id - 100000 : id) != nullptr;
}

KKObjectBase* Code_GetFirstInstance(int32_t id)
{
    return id >= 100000 ? Instance_FindByID(id) : nullptr;
}

const char* Instance_GetTypeName(KKObjectBase* self, KKObjectBase* other, int32_t target, int32_t)
{
    KKObjectBase* object = target == -1 ? self : target == -2 ? other : nullptr;
    if (object == nullptr)
        return "<unknown_object>";
    if (object->m_objectKind == OBJECT_KIND_ACCESSOR)
        return "accessor";
    if (object->m_objectKind == OBJECT_KIND_METHOD)
        return "function";
    return object->m_pClassName != nullptr ? object->m_pClassName : "<unknown_object>";
}

namespace {
RValue* ObjectCell(KKObjectBase* object, int32_t slot)
{
    if (object->m_pInlineSlots != nullptr && slot >= VARIABLE_ID_BASE &&
        uint32_t(slot - VARIABLE_ID_BASE) < object->m_numInlineSlots)
        return &object->m_pInlineSlots[slot - VARIABLE_ID_BASE];
    return object->GetOrAddSlot(slot);
}

bool BuiltinGet(KKObjectBase* target, int32_t slot, int32_t index, RValue* result)
{
    if (slot < 0 || slot >= g_BuiltInVariableCount || g_BuiltInVariables[slot].getter == nullptr)
        return false;
    return g_BuiltInVariables[slot].getter(reinterpret_cast<CInstance*>(target), index, result);
}

bool BuiltinSet(KKObjectBase* target, int32_t slot, int32_t index, RValue* value)
{
    if (slot < 0 || slot >= g_BuiltInVariableCount || g_BuiltInVariables[slot].setter == nullptr)
        return false;
    return g_BuiltInVariables[slot].setter(reinterpret_cast<CInstance*>(target), index, value);
}
} // namespace

bool Variable_GetValue_Direct(KKObjectBase* target, int32_t slot, int32_t index, RValue* result, bool forWriting,
                              bool grow)
{
    if (target == nullptr) {
        g_VariableNoInstance = true;
        return false;
    }
    if (slot < VARIABLE_ID_BASE)
        return BuiltinGet(target, slot, index, result);
    g_pCurrentVariableOwner = target;
    const bool ok = RValue_GetElement(result, ObjectCell(target, slot), target, index, forWriting, grow);
    g_pCurrentVariableOwner = nullptr;
    return ok;
}

bool Variable_SetValue_Direct(KKObjectBase* target, int32_t slot, int32_t index, RValue* value)
{
    if (target == nullptr)
        return false;
    if (slot < VARIABLE_ID_BASE)
        return BuiltinSet(target, slot, index, value);
    PushContextStack(target);
    RValue_SetElement(ObjectCell(target, slot), value, target, index);
    PopContextStack(1);
    return true;
}

bool Variable_GetValue(int32_t target, int32_t slot, int32_t index, RValue* result, bool forWriting, bool grow)
{
    KKObjectBase* instance = Code_GetFirstInstance(target);
    if (instance == nullptr) {
        g_VariableNoInstance = true;
        return false;
    }
    return Variable_GetValue_Direct(instance, slot, index, result, forWriting, grow);
}

bool Variable_SetValue(int32_t target, int32_t slot, int32_t index, RValue* value)
{
    return Variable_SetValue_Direct(Code_GetFirstInstance(target), slot, index, value);
}

bool Variable_Global_IsDeclared(int32_t slot)
{
    if (g_pGlobalObject == nullptr || slot < VARIABLE_ID_BASE)
        return false;
    const RValue* cell = g_pGlobalObject->FindSlot(slot);
    return cell != nullptr && (cell->kind & KIND_MASK) != KIND_UNSET;
}

bool Variable_Global_GetValue(int32_t slot, int32_t index, RValue* result, bool forWriting, bool grow)
{
    return Variable_GetValue_Direct(g_pGlobalObject, slot, index, result, forWriting, grow);
}

bool Variable_Global_SetValue(int32_t slot, int32_t index, RValue* value)
{
    return Variable_SetValue_Direct(g_pGlobalObject, slot, index, value);
}

bool Variable_GlobalScope_GetValue(int32_t slot, int32_t index, RValue* result, bool forWriting)
{
    return Variable_Global_GetValue(slot, index, result, forWriting, false);
}

bool Variable_GlobalScope_SetValue(int32_t slot, int32_t index, RValue* value)
{
    return Variable_Global_SetValue(slot, index, value);
}

bool Variable_GlobalScope_Delete(int32_t slot, int32_t)
{
    if (g_pGlobalObject == nullptr)
        return false;
    RValue* cell = g_pGlobalObject->FindSlot(slot);
    if (cell == nullptr || (cell->kind & KIND_MASK) == KIND_UNSET)
        return false;
    RValue_SetUndefined(cell);
    cell->kind = KIND_UNSET;
    return true;
}
