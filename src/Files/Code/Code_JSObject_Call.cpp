// Calls of method values: script functions with their "Locals" and "Arguments" objects, native
// functions of both shapes, and the getters and setters of accessor properties.
#include "Files/Code/Code_Code.h"
#include "Files/Code/VM_RunningCode.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_JSObject_Internal.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Locals.h"
#include "Files/Code/VM_Value.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <vector>

namespace {
// Variable id of "length", looked up once per game.
int32_t g_lengthId = -1;
// The routines given to method objects as "[[Call_Cpp_Builtin]]".
std::vector<JSCppBuiltin> g_cppBuiltins;

// Both tests are needed: the pointer may be read only when the kind says object, and an object
// value can still hold null.
bool HoldsObject(const RValue& value)
{
    return RValue_Kind(value) == KIND_OBJECT && value.pObj != nullptr;
}

// The Arguments object is kept in the call's Locals object, where the code finds it by name.
void KeepArguments(KKObjectBase* locals, KKObjectBase* arguments)
{
    const int32_t id = Variable_FindOrAllocSlot(locals, "arguments");
    RValue* cell = locals->GetOrAddSlot(id);
    if (cell == nullptr)
        return;
    // The cell's old value is released before the pointer is overwritten. The cell then takes over
    // the new object, which RunScript does not release itself, and the direct store needs the
    // barrier below.
    RValue_SetUndefined(cell);
    cell->pObj = arguments;
    cell->kind = KIND_OBJECT;
    cell->flags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
    GCWriteBarrier(locals, arguments);
}

// Runs a script method's code. The Locals object is freed afterwards unless the code's flags
// have one of keepFlags.
void RunScript(CScriptRef* method, KKObjectBase* self, KKObjectBase* other, RValue* result, int32_t argc, RValue* args,
               uint32_t keepFlags)
{
    CCode* code = method->m_pCode;
    // With a null array the count must drop to 0, or the padding loop would read through it.
    if (argc < 0 || args == nullptr)
        argc = 0;
    // Locals the call keeps outlive it, so the collector must know them from the start.
    const bool keepLocals = (code->flags & keepFlags) != 0;
    const int32_t slotCount = VM_LocalsSlotCount(code);
    // The two sources pair with two ends: Locals from VM_TakeLocals go back through VM_FreeLocals
    // below, while those from CreateLocalsObject are left to the collector.
    KKObjectBase* locals = keepLocals ? CreateLocalsObject(slotCount) : VM_TakeLocals(slotCount);
    // The link to the captured object has to be set before the code runs.
    if (HoldsObject(method->m_capturedValue))
        locals->m_pPrev = method->m_capturedValue.pObj;
    RValue* padded = nullptr;
    const int32_t length = JSObject_MethodLength(method);
    // Surplus arguments are passed on as they are; only missing ones cause a copy. With length 3
    // and one argument, the new array holds that argument followed by two undefined values.
    if (length > argc) {
        padded =
            static_cast<RValue*>(MemoryManager::Alloc(uint64_t(length) * sizeof(RValue), __FILE__, __LINE__, false));
        if (padded != nullptr) {
            // The memory is raw, so each slot must become a valid value before RValue_Copy treats
            // it as a destination.
            for (int32_t i = 0; i < length; ++i)
                padded[i] = VM_MakeValue(KIND_UNDEFINED);
            for (int32_t i = 0; i < argc; ++i)
                RValue_Copy(&padded[i], &args[i]);
            // From here on args and argc describe the padded array, and the clean-up after the
            // call relies on argc being its full length. If the allocation failed, the call goes
            // ahead with the original arguments.
            args = padded;
            argc = length;
        }
    }
    // Done before the code starts, so it finds "arguments" in its Locals. The elements are copies:
    // changing one does not change the matching argument.
    if ((code->flags & CODE_FLAG_ARGUMENTS) != 0) {
        RValue arguments = VM_MakeValue(KIND_UNDEFINED);
        JS_CreateArgumentsObject(&arguments, method, argc, args, false);
        KeepArguments(locals, arguments.pObj);
    }
    VM_ExecCode(code, self, other, result, locals, argc, args);
    // The padded values hold copies of their own, which must be released one by one before the
    // memory is freed, and not before the code has finished with them.
    if (padded != nullptr) {
        for (int32_t i = 0; i < argc; ++i)
            RValue_SetUndefined(&padded[i]);
        MemoryManager::Free(padded);
    }
    // Kept Locals may still be in use after the call, so freeing them here would leave their users
    // with a dead object.
    if (!keepLocals)
        VM_FreeLocals(locals);
}

// The registered routine held by the method object's "[[Call_Cpp_Builtin]]", or null.
JSCppBuiltin CppBuiltinOf(KKObjectBase* method)
{
    const int32_t id = Variable_FindSlot(method, "[[Call_Cpp_Builtin]]");
    if (id < 0 || method->m_pProperties == nullptr)
        return nullptr;
    auto* element = method->m_pProperties->Find(id);
    if (element == nullptr || RValue_Kind(*element->value) != KIND_PTR)
        return nullptr;
    auto routine = reinterpret_cast<JSCppBuiltin>(element->value->ptr);
    return std::find(g_cppBuiltins.begin(), g_cppBuiltins.end(), routine) != g_cppBuiltins.end() ? routine : nullptr;
}

// A getter (no argument) or setter (one argument) with the object as self and other; cppValue is
// what a "[[Call_Cpp_Builtin]]" routine receives.
void CallAccessor(KKObjectBase* object, KKObjectBase* function, RValue* result, int32_t argc, RValue* args,
                  RValue* cppValue)
{
    if (JS_IsMethodObject(function)) {
        auto* method = static_cast<CScriptRef*>(function);
        if (method->m_pCode != nullptr) {
            // Only CODE_FLAG_KEEP_LOCALS preserves the Locals of an accessor, whereas
            // JS_CallMethod also preserves them for code with an Arguments object.
            RunScript(method, object, object, result, argc, args, CODE_FLAG_KEEP_LOCALS);
            return;
        }
        if (method->m_pNativeFunction != nullptr) {
            auto* instance = reinterpret_cast<CInstance*>(object);
            // The object is the top of the context stack while the native function runs, and the
            // pop must follow on the same path.
            PushContextStack(object);
            Function_Invoke(method->m_pNativeFunction, method->m_nativeArgumentCount, result, instance, instance, argc,
                            args);
            PopContextStack(1);
            return;
        }
    }
    if (JSCppBuiltin routine = CppBuiltinOf(function))
        routine(object, 0, cppValue);
}
} // namespace

int32_t JSObject_MethodLength(CScriptRef* method)
{
    // One cached id serves all methods, since it stands for the name and not for a single object's
    // property.
    if (g_lengthId < 0)
        g_lengthId = Variable_FindSlot(method, "length");
    // If the name has no id yet, the cache stays negative and the next call tries again.
    if (g_lengthId < 0)
        return 0;
    // The nearest "length" on the prototype chain counts; an unset entry is passed over like a
    // missing one.
    for (KKObjectBase* o = method; o != nullptr; o = o->m_pPrototype) {
        if (o->m_pProperties == nullptr)
            continue;
        auto* element = o->m_pProperties->Find(g_lengthId);
        if (element == nullptr || RValue_Kind(*element->value) == KIND_UNSET)
            continue;
        const RValue& length = *element->value;
        double number;
        switch (RValue_Kind(length)) {
        case KIND_NUMBER:
        case KIND_BOOL:
            number = length.val;
            break;
        case KIND_INT32:
            number = length.v32;
            break;
        case KIND_INT64:
            number = static_cast<double>(length.v64);
            break;
        // A "length" of another kind, such as a string, means 0 and ends the search rather than
        // moving on to the prototype.
        default:
            return 0;
        }
        // Written as a negation so that NaN is caught along with zero and negative numbers.
        if (!(number > 0))
            return 0;
        // Large values are capped first, because converting a double outside the int32 range is
        // undefined in C++. So 2.9 gives 2 and 3e9 gives INT32_MAX.
        return number >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(number);
    }
    return 0;
}

// Variable ids belong to one game, so a kept id could point to a different name in the next; the
// following JSObject_MethodLength call looks it up afresh.
void JS_ResetCachedIds()
{
    g_lengthId = -1;
}

int JS_CallMethod(KKObjectBase* self, KKObjectBase* other, RValue* result, CScriptRef* method, int32_t argc,
                  RValue* args)
{
    // Only self is replaced; other stays what the caller passed.
    if (HoldsObject(method->m_boundSelf))
        self = method->m_boundSelf.pObj;
    // Script code goes first, then a native function, then the call handler. A method with none of
    // them does nothing and leaves result as it was.
    if (method->m_pCode != nullptr) {
        RunScript(method, self, other, result, argc, args, CODE_FLAG_KEEP_LOCALS | CODE_FLAG_ARGUMENTS);
    } else if (method->m_pNativeFunction != nullptr) {
        PushContextStack(self);
        Function_Invoke(method->m_pNativeFunction, method->m_nativeArgumentCount, result,
                        reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), argc, args);
        PopContextStack(1);
    } else if (method->m_pCallHandler != nullptr) {
        PushContextStack(self);
        // The call handler wants pointers to the arguments rather than the array itself. A
        // negative count is treated as 0, as the vector's size must not be negative.
        std::vector<RValue*> pointers(size_t(argc > 0 ? argc : 0));
        for (size_t i = 0; i < pointers.size(); ++i)
            pointers[i] = &args[i];
        method->m_pCallHandler(self, other, result, argc > 0 ? argc : 0, pointers.data());
        PopContextStack(1);
    }
    return JS_IsUnwinding() ? 2 : 0;
}

int JS_CallMethodValue(KKObjectBase* self, RValue* result, const RValue* method, int32_t argc, RValue* args)
{
    // On this path nothing is called and result is left untouched, so the caller must test for 1
    // before reading it.
    if (!HoldsObject(*method) || !JS_IsMethodObject(method->pObj))
        return 1;
    return JS_CallMethod(self, self, result, static_cast<CScriptRef*>(method->pObj), argc, args);
}

// The result is overwritten without a release, so it must not own anything when passed in, and
// accessor must not point to the same value. JS_GetProperty meets both conditions by copying the
// accessor out first.
void JS_CallGetter(KKObjectBase* object, RValue* result, const RValue* accessor)
{
    *result = VM_MakeValue(KIND_UNDEFINED);
    KKObjectBase* getter = JSObject_AccessorFunction(accessor->pObj, JSOBJECT_GETTER_SLOT);
    if (getter != nullptr)
        CallAccessor(object, getter, result, 0, nullptr, result);
}

void JS_CallSetter(KKObjectBase* object, const RValue* value, const RValue* accessor)
{
    KKObjectBase* setter = JSObject_AccessorFunction(accessor->pObj, JSOBJECT_SETTER_SLOT);
    // A write to an accessor without a setter is dropped silently.
    if (setter == nullptr)
        return;
    RValue argument = VM_MakeValue(KIND_UNDEFINED);
    // The setter works on a copy with its own reference, so changes it makes to its parameter do
    // not reach the caller's value.
    RValue_Copy(&argument, value);
    RValue result = VM_MakeValue(KIND_UNDEFINED);
    CallAccessor(object, setter, &result, 1, &argument, &argument);
    // A setter's return value has no use, but it may hold a reference and so is released together
    // with the argument.
    RValue_SetUndefined(&result);
    RValue_SetUndefined(&argument);
}
