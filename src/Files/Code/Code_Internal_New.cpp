// The internal functions that make things: struct, array and accessor literals, new of script
// constructors and of function objects, instanceof, and the copy of static members.
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Services.h"

#include <cstring>
#include <vector>

namespace {
// Marks a prototype whose static members were copied.
constexpr int32_t kStaticInitialisedId = 99999;
// GlobalMethodFor drops this prefix when a script's raw name starts with it, so "zvl_Script_foo"
// is looked up and stored on the global object as "foo".
constexpr const char* kScriptPrefix = "zvl_Script_";

// KIND_UNDEFINED counts as set here. Only KIND_UNSET, the kind of a missing argument or of a slot
// nobody has filled, gives false.
bool IsSet(const RValue* value)
{
    return RValue_Kind(*value) != KIND_UNSET;
}

// The script's method value as the global object holds it under the script's short name, made
// and stored there (flags 0) on first use. Null when the script does not exist or the global
// object keeps inline slots and has none for the name.
const RValue* GlobalMethodFor(int32_t id, RValue* made)
{
    if (!g_VMServices.scriptExists(id))
        return nullptr;
    // The existence test takes the full function id, but the name lookup takes the script's index,
    // hence the subtraction. Callers must pass an id of at least FUNCTION_SCRIPT_BASE.
    const char* name = g_VMServices.scriptRawName(id - FUNCTION_SCRIPT_BASE);
    if (std::strncmp(name, kScriptPrefix, std::strlen(kScriptPrefix)) == 0)
        name += std::strlen(kScriptPrefix);
    KKObjectBase* global = g_pGlobalObject;
    // Without a global object there is nowhere to store the method, so the result points at the
    // caller's own made value and lives no longer than that.
    if (global == nullptr)
        return Internal_MakeMethod(made, id) ? made : nullptr;
    if (global->m_pInlineSlots != nullptr) {
        // Inline slots are counted from 0 while variable ids start at VARIABLE_ID_BASE. The
        // negative test has to come before the unsigned comparison with the slot count.
        const int32_t slot = Variable_FindSlot(global, name) - VARIABLE_ID_BASE;
        if (slot < 0 || uint32_t(slot) >= global->m_numInlineSlots)
            return nullptr;
        // The slot is returned as it stands, even when unset. The caller has to check the kind
        // before using it as a method.
        return &global->m_pInlineSlots[slot];
    }
    const int32_t slot = Variable_FindOrAllocSlot(global, name);
    if (slot < 0)
        return nullptr;
    RValue* cell = global->GetOrAddSlot(slot);
    // Only an unset cell is filled. A value already stored under this name is kept and returned,
    // whether or not it is a method.
    if (cell != nullptr && !IsSet(cell) && Internal_MakeMethod(made, id)) {
        // The object that owns the cell is on the context stack during the copy, as for the other
        // container writes in this file. The pop must match it before returning.
        PushContextStack(global);
        RValue_Copy(cell, made);
        // Flags 0 leave the property without the writable attribute, so JS_CanPut refuses later
        // writes to it.
        cell->flags = 0;
        PopContextStack(1);
    }
    return cell;
}

// Runs a method constructor on the new object, with the caller's self as other.
void Construct(KKObjectBase* object, CScriptRef* method, const RValue* constructor, KKObjectBase* caller, int32_t argc,
               RValue* args)
{
    // The prototype is in place before the constructor runs, so its code can already reach the
    // static members through the new object. The pointer is stored directly, hence the explicit
    // write barrier.
    object->m_pPrototype = method->m_pStaticPrototype;
    GCWriteBarrier(object, method->m_pStaticPrototype);
    PushContextStack(object);
    // A bound constructor runs with the new object as self; the binding is restored afterwards.
    KKObjectBase* bound = method->m_boundSelf.pObj;
    // JS_CallMethod lets a bound self replace the self it is given, so an old binding would send
    // the constructor to the wrong object. Only the pointer is swapped: a method whose m_boundSelf
    // is not of object kind still counts as unbound.
    method->m_boundSelf.pObj = object;
    // The method's own name goes before the name of its code. A method without code leaves the
    // class name "Object" that JS_CreateObject gave.
    if (method->m_pCode != nullptr)
        object->m_pClassName = method->m_pName != nullptr ? method->m_pName : method->m_pCode->name;
    if ((method->m_flags & OBJECT_FLAG_CONSTRUCTOR) == 0)
        KKError("target function for 'new' must be a constructor");
    std::vector<RValue*> pointers;
    // args[0] is the constructor itself, so its parameters start at 1: with argc 3 the constructor
    // receives two pointers, to args[1] and args[2].
    for (int32_t i = 1; i < argc; ++i)
        pointers.push_back(&args[i]);
    RValue callee = *constructor;
    RValue ignored = {{0}, 0, KIND_UNDEFINED};
    KKCallMethod(object, caller, &ignored, int32_t(pointers.size()), &callee, pointers.data());
    // Whatever the constructor returned is released and dropped. The outcome of the construction
    // is the object passed in, even if the constructor returned another one.
    RValue_SetUndefined(&ignored);
    method->m_boundSelf.pObj = bound;
    PopContextStack(1);
}

// A missing, non-object or null function leaves the slot untouched, so the accessor record simply
// lacks that half. The pointer is written by hand rather than with RValue_Copy, which is why the
// old content is cleared first and a write barrier follows.
void StoreAccessorSlot(KKObjectBase* accessor, int32_t slot, const RValue* function)
{
    if (function == nullptr || RValue_Kind(*function) != KIND_OBJECT || function->pObj == nullptr)
        return;
    RValue* cell = accessor->GetOrAddSlot(slot);
    if (cell == nullptr)
        return;
    RValue_SetUndefined(cell);
    cell->pObj = function->pObj;
    cell->kind = KIND_ACCESSOR;
    GCWriteBarrier(accessor, function->pObj);
}
} // namespace

void F_NewObject(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    JS_CreateObject(result);
    KKObjectBase* object = result->pObj;
    PushContextStack(object);
    // Name and value pairs; a name without its value is ignored.
    for (int32_t i = 0; i + 1 < argc; i += 2) {
        // A repeated name resolves to the same variable id, so the last pair wins: a = 1 followed
        // by a = 2 leaves 2.
        const int32_t id = Variable_FindOrAllocSlot(object, KKGetString(args, i));
        RValue* cell = id >= 0 ? object->GetSlotRef(id) : nullptr;
        if (cell == nullptr)
            continue;
        RValue_Copy(cell, &args[i + 1]);
        // Set after the copy, so the new property has these three attributes whatever flags the
        // source value carried.
        cell->flags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
    }
    PopContextStack(1);
}

void F_NewZVLArray(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    PushContextStack(array);
    // The current owner is parked while the elements are written and put back afterwards, so the
    // surrounding code finds its own value again.
    const int64_t owner = g_CurrentArrayOwner;
    g_CurrentArrayOwner = 0;
    // Asking for the last element first lets the array reach its final size in one step: for argc
    // 3 index 2 is requested, then 2, 1 and 0 are filled. If that request fails, the array is
    // returned without the copies.
    if (argc > 0 && array->ItemForWrite(argc - 1) != nullptr) {
        for (int32_t i = argc - 1; i >= 0; --i)
            RValue_Copy(array->GetItem(i), &args[i]);
    }
    g_CurrentArrayOwner = owner;
    PopContextStack(1);
    // The result is cleared only after the elements were copied, and then takes the finished
    // array.
    RValue_SetUndefined(result);
    result->pArray = array;
    result->kind = KIND_ARRAY;
}

void F_NewProperty(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    KKObjectBase* accessor = KKObjectBase::Alloc(2, KIND_UNSET, OBJECT_KIND_ACCESSOR);
    // The arguments arrive in the reverse order of the slots: args[1] goes to slot 0 and args[0]
    // to slot 1. With a single argument slot 0 stays unfilled.
    StoreAccessorSlot(accessor, 0, argc >= 2 ? &args[1] : nullptr);
    StoreAccessorSlot(accessor, 1, argc >= 1 ? &args[0] : nullptr);
    RValue_SetUndefined(result);
    result->pObj = accessor;
    result->kind = KIND_OBJECT;
    // The new record is not stored in a container here, so the barrier is raised for the object on
    // top of the context stack.
    GCWriteBarrier(GetContextStackTop(), accessor);
}

void F_NewZVLObject(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    // The object is put into result before the constructor is looked at, so the path that finds no
    // constructor argument still leaves a plain object there.
    JS_CreateObject(result);
    KKObjectBase* object = result->pObj;
    if (argc < 1 || !IsSet(&args[0])) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    // Storage for a method that GlobalMethodFor cannot keep in the global object. It has to
    // outlive Construct, because constructor may point at it.
    RValue made = {{0}, 0, KIND_UNDEFINED};
    const RValue* constructor = nullptr;
    if (RValue_Kind(args[0]) == KIND_OBJECT) {
        constructor = &args[0];
    } else {
        const int32_t id = KKGetInt32(args, 0);
        // A number below FUNCTION_SCRIPT_BASE names no script, so constructor stays null and the
        // error at the end is raised.
        if (id >= FUNCTION_SCRIPT_BASE)
            constructor = GlobalMethodFor(id, &made);
    }
    // The check is needed even after a lookup by id, since the global cell can hold any value. It
    // also makes the cast to CScriptRef valid.
    if (constructor != nullptr && RValue_Kind(*constructor) == KIND_OBJECT && JS_IsMethodObject(constructor->pObj))
        Construct(object, static_cast<CScriptRef*>(constructor->pObj), constructor,
                  reinterpret_cast<KKObjectBase*>(self), argc, args);
    else
        KKError("Trying to construct something that isn't a function");
}

void F_New(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1 || !IsSet(&args[0])) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    if (RValue_Kind(args[0]) != KIND_OBJECT) {
        KKError("Trying to construct something which isn't an object");
        return;
    }
    if (!JS_IsMethodObject(args[0].pObj)) {
        KKError("Trying to construct something that isn't a function");
        return;
    }
    auto* function = static_cast<CScriptRef*>(args[0].pObj);
    // JS_CreateFunctionObject sets this handler only for constructible functions. Unlike
    // F_NewZVLObject, no constructor code is called here and further arguments are not passed on;
    // the handler alone fills result.
    if (function->m_pConstructHandler == nullptr) {
        KKError("Trying to construct something that does not have a constructor");
        return;
    }
    PushContextStack(function);
    RValue_SetUndefined(result);
    function->m_pConstructHandler(result);
    PopContextStack(1);
}

void F_InstanceOf(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const RValue unset = {{0}, 0, KIND_UNSET};
    // The right-hand side of the operator comes first: args[0] is the constructor and args[1] the
    // value tested. If both are missing, only the left-hand side is reported.
    const RValue* constructor = argc >= 1 ? &args[0] : &unset;
    const RValue* value = argc >= 2 ? &args[1] : &unset;
    if (!IsSet(value)) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (!IsSet(constructor)) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    // The answer is false from here on, so the early returns below need not set result again.
    RValue_SetUndefined(result);
    result->val = 0.0;
    result->kind = KIND_BOOL;
    if (RValue_Kind(*constructor) != KIND_OBJECT) {
        KKError("Trying to look for instances of something which isn't an object");
        return;
    }
    if (constructor->pObj == nullptr)
        return;
    if (!JS_IsMethodObject(constructor->pObj)) {
        KKError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    auto* function = static_cast<CScriptRef*>(constructor->pObj);
    const JSHasInstanceHook hook = JS_GetHasInstanceHook(function);
    // JS_GetHasInstanceHook gives a hook only for methods with a native function, so a script
    // method ends here with an error.
    if (hook == nullptr) {
        KKError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    const int answer = hook(function, value);
    if (answer == 2)
        KKError("Left-hand side of instanceof is not an object");
    else if (answer == 1)
        result->val = 1.0;
}

void F_CopyStatic(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1 || self == nullptr)
        return;
    int32_t id = KKGetInt32(args, 0);
    // Both forms of a script reference are accepted: FUNCTION_SCRIPT_BASE + 3 and plain 3 lead to
    // the same script.
    if (id >= FUNCTION_SCRIPT_BASE)
        id -= FUNCTION_SCRIPT_BASE;
    CCode* code = g_VMServices.scriptCode(id);
    KKObjectBase* source = code != nullptr ? code->staticObject : nullptr;
    KKObjectBase* prototype = reinterpret_cast<KKObjectBase*>(self)->m_pPrototype;
    // Source and prototype must differ, because the loop below may add slots to the prototype
    // while it walks the source's map.
    if (source == nullptr || prototype == nullptr || source == prototype || source->m_pProperties == nullptr)
        return;
    if (prototype->m_pProperties != nullptr) {
        auto* marker = prototype->m_pProperties->Find(kStaticInitialisedId);
        // A marked prototype is left alone, so members changed on it in the meantime are not
        // overwritten.
        if (marker != nullptr && IsSet(marker->value))
            return;
    }
    PushContextStack(prototype);
    // The walk covers the table's whole capacity, not its number of entries, so free places turn
    // up too; a hash of 0 identifies them.
    for (int32_t i = 0; i < source->m_pProperties->Capacity(); ++i) {
        const PropertyMap::Element& element = source->m_pProperties->Elements()[i];
        // The marker is not copied along, since a marked source would otherwise make the prototype
        // look finished. Unset members are skipped.
        if (element.hash == 0 || element.key == kStaticInitialisedId || !IsSet(element.value))
            continue;
        RValue* cell = prototype->GetOrAddSlot(element.key);
        if (cell == nullptr)
            continue;
        RValue_Copy(cell, element.value);
        // The attributes travel with the value, so a read-only static member stays read-only on
        // the prototype.
        cell->flags = element.value->flags;
    }
    PopContextStack(1);
}
