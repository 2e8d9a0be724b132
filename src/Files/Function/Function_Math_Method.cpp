#include "Files/Function/Function_Math_Method.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Script/Script_Main.h"

#include <string>

namespace {
// Id that binds nothing when no instance answers it, instead of failing.
constexpr int32_t kUnboundTarget = -16;
constexpr int32_t kFunctionIdMask = 0x00FFFFFF;
constexpr int32_t kFunctionIdFlag = 0x01000000;
constexpr uint32_t kScriptConstructorBit = 0x80000000u;

bool IsCallable(const RValue& value)
{
    return RValue_Kind(value) == KIND_OBJECT && JS_IsCallable(&value);
}

// The self a method is bound to: none for undefined, an object as it is, anything else an instance
// target resolved from the caller's self and other. False after the error when nothing answers.
bool FindBoundSelf(const RValue* args, CInstance* self, CInstance* other, KKObjectBase** bound)
{
    *bound = nullptr;
    const uint32_t kind = RValue_Kind(args[0]);
    if (kind == KIND_UNDEFINED)
        return true;
    if (kind == KIND_OBJECT) {
        *bound = args[0].pObj;
        return true;
    }
    const int32_t id = KKGetInt32(args, 0);
    WithIterator it;
    WithIterator_Init(&it, id, reinterpret_cast<KKObjectBase*>(self), reinterpret_cast<KKObjectBase*>(other), false);
    *bound = WithIterator_Next(&it);
    if (*bound == nullptr && id != kUnboundTarget) {
        KKError("Unable to find instance for id %d", id);
        return false;
    }
    return true;
}

// The script table's id of a record; -1 when it is not in the table.
int32_t ScriptId(const CScript* script)
{
    for (int32_t i = g_ScriptCount - 1; i >= 0; --i) {
        if (Script_Data(i) == script)
            return i + FUNCTION_SCRIPT_BASE;
    }
    return -1;
}

// The script a function value names: a method object's script, or a script id or code index.
// Null when it names none; a built-in id instead makes its function object in the result.
CScript* FunctionScript(const RValue* function, RValue* result)
{
    if (RValue_Kind(*function) == KIND_OBJECT) {
        const KKObjectBase* object = function->pObj;
        if (object == nullptr || object->m_objectKind != OBJECT_KIND_METHOD)
            return nullptr;
        const CCode* code = static_cast<const CScriptRef*>(object)->m_pCode;
        return code != nullptr ? Script_FindByCodeIndex(code->index) : nullptr;
    }
    const int32_t id = KKGetInt32(function, 0);
    if (id == -1)
        return nullptr;
    const int32_t n = id & kFunctionIdMask;
    if (n < g_BuiltinFunctions.count) {
        const FunctionRecord& record = g_BuiltinFunctions.records[n];
        KKObjectBase* made = JS_CreateFunctionObject(record.function, record.argumentCount, false);
        RValue_SetUndefined(result);
        result->pObj = made;
        result->kind = KIND_OBJECT;
        result->flags = 1;
        return nullptr;
    }
    if ((id & kFunctionIdFlag) != 0)
        return nullptr;
    return n >= FUNCTION_SCRIPT_BASE ? Script_Data(n - FUNCTION_SCRIPT_BASE) : Script_FindByCodeIndex(n);
}

void MakeScriptMethod(RValue* result, CScript* script, KKObjectBase* boundSelf)
{
    CCode* code = Script_GetCode(script);
    KKCreateScriptRef(result);
    auto* method = static_cast<CScriptRef*>(result->pObj);
    method->m_pClassName = "method";
    method->m_pCode = code;
    method->m_functionIndex = ScriptId(script);
    method->m_pName = script->m_pName;
    // The prototype of what the script constructs, shared by every method of the script.
    method->m_pStaticPrototype = VM_GetStaticStruct(code);
    GCWriteBarrier(method, method->m_pStaticPrototype);
    // The constructor mark of the script, which its code record carries too.
    const bool constructor = (static_cast<uint32_t>(script->m_index) & kScriptConstructorBit) != 0 ||
                             (code != nullptr && (code->flags & CODE_FLAG_CONSTRUCTOR) != 0);
    if (constructor)
        method->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    if (boundSelf != nullptr) {
        method->m_boundSelf.pObj = boundSelf;
        method->m_boundSelf.flags = 0;
        method->m_boundSelf.kind = KIND_OBJECT;
        GCWriteBarrier(method, boundSelf);
    }
}
} // namespace

void F_KKAsm(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Inert: the text is read and dropped.
    const std::string text = KKGetString(args, 0);
    static_cast<void>(text);
}

void F_Method(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    KKObjectBase* boundSelf = nullptr;
    if (!FindBoundSelf(args, self, other, &boundSelf))
        return;
    CScript* script = FunctionScript(&args[1], result);
    if (script != nullptr)
        MakeScriptMethod(result, script, boundSelf);
}

void F_MethodGetIndex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const RValue value = args[0];
    if (IsCallable(value))
        RValue_SetNumber(result, static_cast<double>(static_cast<int32_t>(Method_GetScriptIndex(&value))));
}

void F_MethodGetSelf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const RValue value = args[0];
    if (!IsCallable(value))
        return;
    const RValue& bound = static_cast<const CScriptRef*>(value.pObj)->m_boundSelf;
    if (RValue_Kind(bound) != KIND_OBJECT || bound.pObj == nullptr)
        return;
    if (bound.pObj->m_objectKind == OBJECT_KIND_INSTANCE)
        RValue_SetNumber(result, static_cast<double>(static_cast<const CInstance*>(bound.pObj)->m_id));
    else
        RValue_Copy(result, &bound);
}
