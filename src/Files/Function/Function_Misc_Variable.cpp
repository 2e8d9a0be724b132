// The Misc family's variable built-ins: global variables, the variables of an instance and the
// properties of a struct, reached by name at run time. The instance and struct names share one
// function per operation.

#include "Files/Function/Function_Misc_Family.h"

#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_ValuePool.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/VM_Access.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Files/Code/Variable_Global.h"

#include <cstring>

namespace {
// Instances that no target reaches: destroyed, deactivated or waiting for destruction.
constexpr uint32_t kExcludedInstance = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_DEFERRED;

// Reads the kind without a null check, so callers must have ruled out a null object first.
bool IsInstanceObject(const KKObjectBase* object)
{
    return object->m_objectKind == OBJECT_KIND_INSTANCE;
}

// A missing cell and a cell of the unset kind both count as no value. Undefined is a different
// kind, so a variable that holds undefined still exists.
bool IsSet(const RValue* value)
{
    return value != nullptr && RValue_Kind(*value) != KIND_UNSET;
}

// Ids are split into ranges: those below g_InstanceBuiltInCount are instance built-ins, those from
// there up to g_BuiltInVariableCount are global built-ins, and the callers treat the rest as
// script variables.
bool IsGlobalBuiltIn(int32_t id)
{
    return id >= g_InstanceBuiltInCount && id < g_BuiltInVariableCount;
}

// The id of a name: a built-in variable's index, else the script variable's id (made when create
// is set); -1 when it has none.
int32_t ResolveName(KKObjectBase* object, const char* name, bool create)
{
    if (name == nullptr)
        return -1;
    // Built-in names are tried first, so they win over a script variable of the same name.
    // HoldsVariable and the struct removal make up for this with a second lookup by script id.
    const int32_t builtIn = Variable_BuiltIn_Find(name);
    if (builtIn >= 0)
        return builtIn;
    // Only the set operations pass create. Asking about or reading an unknown name therefore gives
    // -1 and doesn't allocate an id for it.
    return create ? Variable_FindOrAllocSlot(object, name) : Variable_FindSlot(object, name);
}

// Script variables and the later global built-ins live in the object's own slots; instance
// built-ins go through their accessors. The global object always uses the accessors.
bool UsesSlot(const KKObjectBase* object, int32_t id)
{
    return object != g_pGlobalObject && id > g_InstanceBuiltInCount;
}

// Reads through the accessors: built-in variables by their getters, anything else by its slot.
void ReadDirect(KKObjectBase* object, int32_t id, RValue* result)
{
    // Global built-ins have no instance behind them, so the getter gets a null one. With any other
    // object the same id goes to Variable_GetValue_Direct below.
    if (object == g_pGlobalObject && IsGlobalBuiltIn(id)) {
        const BuiltInVariableEntry& row = g_BuiltInVariables[id];
        // A built-in without a getter leaves result as it was. Callers set it to the unset kind
        // beforehand, so such a variable reads as having no value.
        if (row.getter != nullptr)
            row.getter(nullptr, ARRAY_INDEX_NO_INDEX, result);
        return;
    }
    Variable_GetValue_Direct(object, id, ARRAY_INDEX_NO_INDEX, result, false, false);
}

// The counterpart of ReadDirect. A global built-in that can't be set raises an error that names
// it, instead of dropping the write silently.
void WriteDirect(KKObjectBase* object, int32_t id, RValue* value)
{
    if (object == g_pGlobalObject && IsGlobalBuiltIn(id)) {
        const BuiltInVariableEntry& row = g_BuiltInVariables[id];
        if (row.canSet && row.setter != nullptr)
            row.setter(nullptr, ARRAY_INDEX_NO_INDEX, value);
        else
            KKError("unable to set built in variable %s\n", Variable_BuiltIn_GetName(id));
        return;
    }
    Variable_SetValue_Direct(object, id, ARRAY_INDEX_NO_INDEX, value);
}

// The own cell of an id (inline slot or map entry), or null.
RValue* OwnCell(KKObjectBase* object, int32_t id)
{
    // A null object is accepted so that callers can pass m_pPrototype without testing it.
    return object != nullptr ? VM_LocalCell(object, id, false) : nullptr;
}

// The object the first argument names: a struct itself, else the first instance its target id
// yields, deactivated ones included; null when none.
KKObjectBase* TargetOf(RValue* args, CInstance* self, CInstance* other)
{
    // The struct's pointer is handed back as it is, even when null, so every caller tests the
    // target before using it.
    if (RValue_Kind(args[0]) == KIND_OBJECT)
        return args[0].pObj;
    WithIterator it;
    // The iterator is stepped once only. When the target id covers several instances, the get,
    // set, names and remove built-ins act on the first one, while the exists built-in walks them
    // itself.
    WithIterator_Init(&it, KKGetInt32(args, 0), self, other, true);
    return WithIterator_Next(&it);
}

// Whether the object holds the variable: an instance when the value is set, any other object
// when its own slots or its prototype's hold a set value for the id or for the name's script id.
bool HoldsVariable(KKObjectBase* object, int32_t id, const char* name)
{
    if (IsInstanceObject(object)) {
        // An instance's variables may sit behind accessors, so the test performs a real read into
        // a temporary. It starts as unset, so a read that stores nothing counts as missing, and it
        // is freed because the read may have filled it.
        RValue value = {};
        value.kind = KIND_UNSET;
        ReadDirect(object, id, &value);
        const bool set = IsSet(&value);
        RValue_Free(&value);
        return set;
    }
    // ResolveName may have returned a built-in's index for a name that a struct holds as an
    // ordinary field, so the script id of the same name is tried too. When both ids are equal, the
    // second pass just repeats the first.
    for (const int32_t candidate : {id, Variable_FindSlot(object, name)}) {
        if (candidate < 0)
            continue;
        // Looks one level up only: the prototype's own prototype is not searched.
        if (IsSet(OwnCell(object, candidate)) || IsSet(OwnCell(object->m_pPrototype, candidate)))
            return true;
    }
    return false;
}

void SetBoolResult(RValue* result, bool value)
{
    RValue_SetUndefined(result);
    result->val = value ? 1.0 : 0.0;
    result->kind = KIND_BOOL;
}

// Results still unset at the end read as undefined.
void SettleResult(RValue* result)
{
    // Works together with the getters, which mark result as unset before they read. If nothing was
    // stored, the mark is still there and becomes undefined; a value that was read is left alone.
    if (RValue_Kind(*result) == KIND_UNSET) {
        result->v64 = 0;
        result->flags = 0;
        result->kind = KIND_UNDEFINED;
    }
}

void F_VariableGlobalExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Looks the name up without creating it, so asking about a global never brings it into being.
    const int32_t id = ResolveName(g_pGlobalObject, KKGetString(args, 0), false);
    bool exists = false;
    if (id >= 0 && g_pGlobalObject != nullptr) {
        RValue value = {};
        value.kind = KIND_UNSET;
        ReadDirect(g_pGlobalObject, id, &value);
        exists = IsSet(&value);
        RValue_Free(&value);
    }
    SetBoolResult(result, exists);
}

void F_VariableGlobalGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = ResolveName(g_pGlobalObject, KKGetString(args, 0), false);
    // An unknown name or an instance built-in returns before result is touched, so the caller's
    // initial result stands.
    if (id < 0 || g_pGlobalObject == nullptr || id < g_InstanceBuiltInCount)
        return;
    // Marks result so that SettleResult can tell a read that stored nothing from one that gave a
    // value.
    result->kind = KIND_UNSET;
    if (IsGlobalBuiltIn(id)) {
        ReadDirect(g_pGlobalObject, id, result);
    } else if (RValue* cell = OwnCell(g_pGlobalObject, id)) {
        RValue_GetElement(result, cell, g_pGlobalObject, ARRAY_INDEX_NO_INDEX, false, false);
    }
    SettleResult(result);
}

void F_VariableGlobalSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Creates the id when the name is new, so a script can make a global by setting it. Names of
    // instance built-ins are ignored by the next test.
    const int32_t id = ResolveName(g_pGlobalObject, KKGetString(args, 0), true);
    if (id < 0 || g_pGlobalObject == nullptr || id < g_InstanceBuiltInCount)
        return;
    // Built-ins must go through their setter, or the engine state behind them would not change.
    // Script globals are stored by id.
    if (IsGlobalBuiltIn(id))
        WriteDirect(g_pGlobalObject, id, &args[1]);
    else
        Variable_Global_SetValue(id, ARRAY_INDEX_NO_INDEX, &args[1]);
}

void F_VariableInstanceExists(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const char* name = KKGetString(args, 1);
    if (RValue_Kind(args[0]) == KIND_OBJECT) {
        KKObjectBase* object = args[0].pObj;
        // A null struct gets the id -1, so the answer is false and HoldsVariable never sees the
        // null pointer.
        const int32_t id = object != nullptr ? ResolveName(object, name, false) : -1;
        SetBoolResult(result, id >= 0 && HoldsVariable(object, id, name));
        return;
    }
    WithIterator it;
    WithIterator_Init(&it, KKGetInt32(args, 0), self, other, false);
    // The advance sits in the loop header, so the continue below still moves on to the next
    // object.
    for (KKObjectBase* object = WithIterator_Next(&it); object != nullptr;
         WithIterator_Advance(&it), object = WithIterator_Next(&it)) {
        // Only instances carry m_instanceFlags, so the kind must be tested before the cast.
        if (IsInstanceObject(object) && (static_cast<CInstance*>(object)->m_instanceFlags & kExcludedInstance) != 0)
            continue;
        const int32_t id = ResolveName(object, name, false);
        // One holder is enough: with three instances of which only the second has the variable,
        // the walk stops there with true. No target at all ends in false.
        if (id >= 0 && HoldsVariable(object, id, name)) {
            SetBoolResult(result, true);
            return;
        }
    }
    SetBoolResult(result, false);
}

void F_VariableInstanceGet(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    KKObjectBase* target = TargetOf(args, self, other);
    const char* name = KKGetString(args, 1);
    if (target == nullptr)
        return;
    const int32_t id = ResolveName(target, name, false);
    if (id < 0)
        return;
    result->kind = KIND_UNSET;
    if (UsesSlot(target, id)) {
        KKObjectBase* owner = target;
        RValue* cell = OwnCell(target, id);
        // The prototype is consulted only when the target has no cell of its own. The owner
        // changes along with the cell, so that RValue_GetElement is given the object the cell
        // belongs to.
        if (cell == nullptr && target->m_pPrototype != nullptr) {
            owner = target->m_pPrototype;
            cell = OwnCell(owner, id);
        }
        if (cell != nullptr)
            RValue_GetElement(result, cell, owner, ARRAY_INDEX_NO_INDEX, false, false);
    } else {
        ReadDirect(target, id, result);
    }
    SettleResult(result);
}

// The set, set-pre and set-post built-ins: Result says what the built-in answers.
enum class SetResult { None, NewValue, OldValue };

// Resolves the target and name, stores the value, then answers according to Answer. If the
// variable holds 5 and is set to 6, NewValue answers 6, OldValue answers 5 and None answers
// undefined, because result stays unset until SettleResult.
template <SetResult Answer>
void F_VariableInstanceSet(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    KKObjectBase* target = TargetOf(args, self, other);
    const char* name = KKGetString(args, 1);
    // The prefix test comes before the target test, so a name such as "@@foo" raises the error
    // even when there is no target.
    if (name != nullptr && std::strncmp(name, "@@", 2) == 0) {
        KKError("illegal to use internal names (names that start with @@)");
        return;
    }
    if (target == nullptr)
        return;
    const int32_t id = ResolveName(target, name, true);
    if (id < 0)
        return;
    RValue* value = &args[2];
    result->kind = KIND_UNSET;
    if (UsesSlot(target, id)) {
        // The push must be matched by the pop below, so no return may be added between them.
        PushContextStack(target);
        RValue* cell = target->GetSlotRef(id);
        if (cell != nullptr) {
            // The old value has to be read before RValue_SetElement overwrites the cell.
            if (Answer == SetResult::OldValue)
                RValue_GetElement(result, cell, target, ARRAY_INDEX_NO_INDEX, false, false);
            RValue_SetElement(cell, value, target, ARRAY_INDEX_NO_INDEX);
        }
        PopContextStack(1);
    } else {
        if (Answer == SetResult::OldValue)
            ReadDirect(target, id, result);
        WriteDirect(target, id, value);
    }
    if (Answer == SetResult::NewValue) {
        RValue_SetUndefined(result);
        RValue_Copy(result, value);
        // Kind and flags are taken from the value again after the copy, so the answer has the same
        // ones as the argument.
        result->kind = value->kind;
        result->flags = value->flags;
    }
    SettleResult(result);
}

void F_VariableInstanceGetNames(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    KKObjectBase* target = TargetOf(args, self, other);
    // The array is made before the target is tested, so a missing target or one without a property
    // map gives an empty array instead of undefined.
    RefDynamicArrayOfRValue* names = CreateArray();
    RValue_SetUndefined(result);
    result->pArray = names;
    result->kind = KIND_ARRAY;
    if (target == nullptr || target->m_pProperties == nullptr)
        return;
    const PropertyMap& map = *target->m_pProperties;
    int32_t next = 0;
    // The map is a hash table, so the whole capacity is walked and entries with a zero hash are
    // skipped as empty. The names come out in table order, which need not be the order in which
    // they were added.
    for (int32_t i = 0; i < map.Capacity(); ++i) {
        const PropertyMap::Element& element = map.Elements()[i];
        if (element.hash == 0)
            continue;
        const char* text = Variable_GetName(0, element.key);
        // next counts only the entries found, so the array has no gaps: 3 used entries among 8
        // fill indexes 0 to 2. An id without a name still takes its place, as an empty string.
        if (RValue* item = names->ItemForWrite(next++))
            KKSetString(item, text != nullptr ? text : "");
    }
}

void F_VariableInstanceNamesCount(RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    KKObjectBase* target = TargetOf(args, self, other);
    // Tells the two empty cases apart: -1 means there is no target, 0 a target without properties.
    if (target == nullptr)
        RValue_SetNumber(result, -1);
    else
        RValue_SetNumber(result, target->m_pProperties != nullptr ? target->m_pProperties->Count() : 0);
}

void F_VariableStructRemove(RValue*, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    KKObjectBase* target = TargetOf(args, self, other);
    const char* name = KKGetString(args, 1);
    if (target == nullptr || target->m_pProperties == nullptr)
        return;
    const int32_t id = ResolveName(target, name, false);
    if (id < 0)
        return;
    PropertyMap& map = *target->m_pProperties;
    PropertyMap::Element* element = map.Find(id);
    // The id may be a built-in's index while the field is stored under its script id, so the name
    // is looked up again that way.
    if (element == nullptr)
        element = map.Find(Variable_FindSlot(target, name));
    if (element == nullptr)
        return;
    // The cell is saved first, because the element can't be relied on after Remove. The key comes
    // from the element and not from id, since the second lookup may have matched another key. The
    // cell is recycled only once the map no longer refers to it.
    RValue* cell = element->value;
    RValue_SetUndefined(cell);
    map.Remove(element->key);
    RValuePool_Recycle(cell, nullptr);
    target->RenewCellStamp();
}
} // namespace

// The last number is the argument count, which has to cover the highest index its function reads:
// the set functions read args[2] and are registered with 3.
void InitMiscVariableFunctions()
{
    Function_Add("variable_global_exists", F_VariableGlobalExists, 1);
    Function_Add("variable_global_get", F_VariableGlobalGet, 1);
    Function_Add("variable_global_set", F_VariableGlobalSet, 2);
    Function_Add("variable_instance_exists", F_VariableInstanceExists, 2);
    Function_Add("variable_instance_get", F_VariableInstanceGet, 2);
    Function_Add("variable_instance_set", F_VariableInstanceSet<SetResult::None>, 3);
    Function_Add("variable_instance_get_names", F_VariableInstanceGetNames, 1);
    Function_Add("variable_instance_names_count", F_VariableInstanceNamesCount, 1);
    Function_Add("variable_struct_exists", F_VariableInstanceExists, 2);
    Function_Add("variable_struct_get", F_VariableInstanceGet, 2);
    Function_Add("variable_struct_set", F_VariableInstanceSet<SetResult::None>, 3);
    // These two differ only in their answer, like ++x and x++: the pre form gives the new value,
    // the post form the old one.
    Function_Add("variable_struct_set_pre", F_VariableInstanceSet<SetResult::NewValue>, 3);
    Function_Add("variable_struct_set_post", F_VariableInstanceSet<SetResult::OldValue>, 3);
    Function_Add("variable_struct_get_names", F_VariableInstanceGetNames, 1);
    Function_Add("variable_struct_names_count", F_VariableInstanceNamesCount, 1);
    Function_Add("variable_struct_remove", F_VariableStructRemove, 2);
}
