/*
 * Reads and writes variables by slot number, on one object or on whatever a target number reaches:
 * all instances, an instance id or an object index. The target functions pick the instances and
 * pass each to the Direct pair, which sends built-in slots to their getter or setter and other
 * slots to the object's cells. A read takes the first active instance of a group, while a write
 * goes to each active one. A read that reaches no instance sets Variable_NotFound, and a write
 * refused for a managed object leaves a text and raises a counter.
 */
#include "Files/Variable/Variable_Access.h"

#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// Holds the latest refusal only; each new one overwrites it, and the accessor hands out this same
// buffer.
char g_setErrorText[512] = "No error";
int32_t g_setErrorCount = 0;

void RecordSetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RecordSetError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 511 characters and the terminator. The count rises with each
    // refusal, so comparing it before and after a write tells a new refusal from an old text.
    std::vsnprintf(g_setErrorText, sizeof(g_setErrorText), format, args);
    va_end(args);
    ++g_setErrorCount;
}

bool IsInstance(const KKObjectBase* obj)
{
    return obj != nullptr && obj->m_objectKind == OBJECT_KIND_INSTANCE;
}

bool IsInstanceBuiltIn(const KKObjectBase* obj, int32_t slot)
{
    // The slot must lie below both counts, which keeps the index inside the built-in table.
    // Instance slots past these limits are treated as ordinary cells.
    return slot >= 0 && slot <= 9999 && IsInstance(obj) && slot < g_InstanceBuiltInCount &&
           slot < g_BuiltInVariableCount;
}

bool IsActive(const CInstance* instance)
{
    return (instance->m_instanceFlags & INSTANCE_SKIP_MASK) == 0;
}

// Destroyed, or destruction deferred: an id no longer reaches it.
bool IsGone(const CInstance* instance)
{
    return (instance->m_instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_DEFERRED)) != 0;
}

bool BelongsTo(const CInstance* instance, int32_t objectIndex)
{
    // Climbs from the instance's own object through its parents, so an instance of a child object
    // also counts for the parent's index.
    for (const CObject* object = instance->m_pObject; object != nullptr; object = object->m_pParent)
        if (object->m_index == objectIndex)
            return true;
    return false;
}

CInstance* FindById(int32_t id)
{
    KKObjectBase* found = Instance_FindByID(id);
    // An id that leads to another kind of object gives null, which makes the cast valid. Destroyed
    // instances can still come back, so callers test IsGone themselves.
    return IsInstance(found) ? static_cast<CInstance*>(found) : nullptr;
}

// The instances of an object index in the order the writes visit them: the descendant-instance
// list, then the changed-instances and activation-change lists. Visit returns false to stop.
template <typename Visit> void ForEachOfObject(CObject* object, int32_t objectIndex, Visit visit)
{
    // Without an object only the two pending lists are walked, matched by index. The second
    // argument of visit tells the sources apart: true for the object's own list, false for a
    // pending one. An instance may be visited more than once.
    if (object != nullptr) {
        for (auto* node = object->m_descendantInstances.Head(); node != nullptr; node = node->next)
            if (node->value != nullptr && !visit(node->value, true))
                return;
    }
    for (const PointerList* list : {&g_ChangedInstances, &g_ActivationChanges}) {
        for (int32_t i = 0; i < list->count; ++i) {
            auto* instance = static_cast<CInstance*>(list->items[i]);
            if (BelongsTo(instance, objectIndex) && !visit(instance, false))
                return;
        }
    }
}

const char* ObjectName(const KKObjectBase* obj)
{
    const CObject* object = IsInstance(obj) ? static_cast<const CInstance*>(obj)->m_pObject : nullptr;
    return object != nullptr && object->m_pName != nullptr ? object->m_pName : "<undefined>";
}

// Writes into instances of managed objects are refused inside the rollback layer's restricted
// section, and so are references to unmanaged instances. True when the write must not happen.
bool ManagedGuardRefuses(KKObjectBase* obj, int32_t slot, const RValue* value)
{
    // The guard concerns only instances of managed objects in rollback mode; other writes pass.
    if (!Variable_RollbackMode || !IsInstance(obj))
        return false;
    const CObject* object = static_cast<CInstance*>(obj)->m_pObject;
    if (object == nullptr || (object->m_flags & OBJECT_MANAGED) == 0)
        return false;
    if (Rollback_RestrictedSection.depth > 0) {
        RecordSetError("Writing to variable '%s' in managed object '%s' which is read-only. %s",
                       Variable_GetName(-1, slot), ObjectName(obj), Rollback_RestrictedSection.reason);
        return true;
    }
    // The low 32 bits of a reference are looked up as an instance id. A reference that finds no
    // instance is let through.
    if ((value->kind & KIND_MASK) == KIND_REF) {
        CInstance* target = FindById(static_cast<int32_t>(value->v64));
        if (target != nullptr && (target->m_instanceFlags & INSTANCE_MANAGED) == 0) {
            RecordSetError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                           ObjectName(target), Variable_GetName(-1, slot), ObjectName(obj));
            return true;
        }
    }
    return false;
}

// The holder of the cell is published as the current container; the read itself is on obj, so that
// a native property's getter sees the object and not its prototype.
bool ReadCell(KKObjectBase* container, KKObjectBase* obj, RValue* cell, int32_t arrayIndex, RValue* out,
              bool prepareArray, bool inAssignment)
{
    g_pCurrentVariableOwner = container;
    const bool ok = RValue_GetElement(out, cell, obj, arrayIndex, prepareArray, inAssignment);
    g_pCurrentVariableOwner = nullptr;
    return ok;
}

bool IsSet(const RValue* cell)
{
    // A missing cell and an unset one count alike. A cell holding undefined is set, so it ends the
    // search for an inherited value.
    return cell != nullptr && (cell->kind & KIND_MASK) != KIND_UNSET;
}
} // namespace

const char* Variable_SetErrorText()
{
    return g_setErrorText;
}

int32_t Variable_SetErrorCount()
{
    return g_setErrorCount;
}

bool Variable_GetValue_Direct(KKObjectBase* obj, int32_t slot, int32_t arrayIndex, RValue* out, bool prepareArray,
                              bool inAssignment)
{
    // Marked unset first, so the early failures below leave the caller a defined result.
    out->kind = KIND_UNSET;
    if (obj == nullptr || slot < 0)
        return false;
    if (IsInstanceBuiltIn(obj, slot)) {
        const BuiltInVariableEntry& row = g_BuiltInVariables[slot];
        return row.getter != nullptr && row.getter(static_cast<CInstance*>(obj), arrayIndex, out);
    }
    KKObjectBase* container = obj;
    // The search goes from the object's own cell to its prototype's and then to the static struct
    // of the running code. The first set cell wins, and container follows it so that ReadCell
    // publishes the real holder.
    RValue* cell = VM_LocalCell(obj, slot, false);
    if (!IsSet(cell) && obj->m_pPrototype != nullptr) {
        RValue* inherited = VM_LocalCell(obj->m_pPrototype, slot, false);
        if (IsSet(inherited)) {
            container = obj->m_pPrototype;
            cell = inherited;
        }
    }
    // These statics belong to the code now executing, not to obj, so the same read can differ
    // between functions.
    if (!IsSet(cell) && g_pCurrentExec != nullptr) {
        KKObjectBase* statics = VM_GetStaticStruct(g_pCurrentExec->code);
        RValue* shared = statics != nullptr ? VM_LocalCell(statics, slot, false) : nullptr;
        if (IsSet(shared)) {
            container = statics;
            cell = shared;
        }
    }
    if (!IsSet(cell)) {
        // With prepareArray a missing variable is not a failure: an empty array is made in the
        // object itself, not in its prototype, ready for the caller to fill.
        if (!prepareArray)
            return false;
        container = obj;
        cell = VM_LocalCell(obj, slot, true);
        if (cell == nullptr)
            return false;
        RValue_SetUndefined(cell);
        cell->pArray = CreateArray();
        // The kind is set after the pointer, so the cell does not claim to be an array before it
        // has one. The barrier then tells the collector that obj refers to the new array.
        cell->kind = KIND_ARRAY;
        GCWriteBarrier(obj, cell->pArray);
    }
    return ReadCell(container, obj, cell, arrayIndex, out, prepareArray, inAssignment);
}

bool Variable_SetValue_Direct(KKObjectBase* obj, int32_t slot, int32_t arrayIndex, RValue* value)
{
    if (obj == nullptr || slot < 0)
        return false;
    // Tested before the built-in branch, so that a managed instance's built-in variables are
    // covered as well as its cells.
    if (ManagedGuardRefuses(obj, slot, value))
        return false;
    if (IsInstanceBuiltIn(obj, slot)) {
        const BuiltInVariableEntry& row = g_BuiltInVariables[slot];
        if (row.canSet && row.setter != nullptr)
            return row.setter(static_cast<CInstance*>(obj), arrayIndex, value);
        KKError("unable to set built in variable %s\n", Variable_BuiltIn_GetName(slot));
        return false;
    }
    // Paired with the pop at the end. No return lies between them, and one added there would have
    // to pop too.
    PushContextStack(obj);
    RValue* cell = VM_LocalCell(obj, slot, false);
    RValue* inherited =
        !IsSet(cell) && obj->m_pPrototype != nullptr ? VM_LocalCell(obj->m_pPrototype, slot, false) : nullptr;
    // An inherited value matters to a write only when it is a native property: the write then goes
    // through that property with obj as its subject. Otherwise the prototype stays unchanged and
    // obj gets a cell of its own, which hides the inherited value from later reads.
    const bool toProperty = inherited != nullptr && (inherited->kind & KIND_MASK) == KIND_OBJECT &&
                            inherited->pObj != nullptr && inherited->pObj->m_objectKind == OBJECT_KIND_PROPERTY;
    if (toProperty)
        RValue_SetElement(inherited, value, obj, arrayIndex);
    else if ((cell = cell != nullptr ? cell : VM_LocalCell(obj, slot, true)) != nullptr)
        RValue_SetElement(cell, value, obj, arrayIndex);
    PopContextStack(1);
    return true;
}

bool Variable_GetValue(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out, bool prepareArray,
                       bool inAssignment)
{
    // Cleared here and set when no instance is reached, so a caller can tell a missing instance
    // from an unset variable; both return false.
    Variable_NotFound = false;
    CInstance* instance = nullptr;
    if (target == TARGET_ALL) {
        instance = Run_CurrentRoom != nullptr ? Run_CurrentRoom->m_pActiveHead : nullptr;
        while (instance != nullptr && !IsActive(instance))
            instance = instance->m_pRoomNext;
    } else if (target < 0) {
        // Negative targets other than TARGET_ALL are not resolved here and end as not found.
        instance = nullptr;
    } else if (target >= TARGET_INSTANCE_BASE) {
        instance = FindById(target);
        // An instance reached by id is checked only for destruction, not with IsActive as the
        // group reads do.
        if (instance != nullptr && IsGone(instance))
            instance = nullptr;
    } else {
        return Variable_GetValue_Object(target, slot, arrayIndex, out, prepareArray, inAssignment);
    }
    if (instance == nullptr) {
        Variable_NotFound = true;
        return false;
    }
    return Variable_GetValue_Direct(instance, slot, arrayIndex, out, prepareArray, inAssignment);
}

bool Variable_GetValue_Object(int32_t objectIndex, int32_t slot, int32_t arrayIndex, RValue* out, bool prepareArray,
                              bool inAssignment)
{
    CInstance* first = nullptr;
    // The visitor returns true to pass over an inactive instance and false to stop at the first
    // active one.
    ForEachOfObject(Object_Data(objectIndex), objectIndex, [&](CInstance* instance, bool) {
        if (!IsActive(instance))
            return true;
        first = instance;
        return false;
    });
    if (first == nullptr) {
        Variable_NotFound = true;
        return false;
    }
    return Variable_GetValue_Direct(first, slot, arrayIndex, out, prepareArray, inAssignment);
}

bool Variable_SetValue(int32_t target, int32_t slot, int32_t arrayIndex, RValue* value)
{
    bool result = false;
    if (target == TARGET_ALL) {
        if (Run_CurrentRoom == nullptr)
            return false;
        bool written = false;
        for (CInstance* instance = Run_CurrentRoom->m_pActiveHead; instance != nullptr;) {
            // Taken before the write, because a setter may change the room's list.
            CInstance* next = instance->m_pRoomNext;
            if (IsActive(instance)) {
                // The return value is that of the last instance written: if the first succeeds and
                // the last is refused, the result is false.
                result = Variable_SetValue_Direct(instance, slot, arrayIndex, value);
                written = true;
            }
            instance = next;
        }
        if (!written)
            KKError("Unable to find any instance for object index '%d'", target);
        return result;
    }
    if (target < 0)
        return false;
    if (target >= TARGET_INSTANCE_BASE) {
        CInstance* instance = FindById(target);
        if (instance == nullptr) {
            KKError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        // A destroyed instance fails quietly, while an id that finds nothing raises an error
        // above.
        return !IsGone(instance) && Variable_SetValue_Direct(instance, slot, arrayIndex, value);
    }
    CObject* object = Object_Data(target);
    bool found = false;
    // An instance in both the object's list and a pending list is written once.
    std::vector<CInstance*> written;
    ForEachOfObject(object, target, [&](CInstance* instance, bool) {
        // Set before the activity test, so an object with only inactive instances returns false
        // without an error; the error is for an object with no instances at all.
        found = true;
        if (!IsActive(instance) || std::find(written.begin(), written.end(), instance) != written.end())
            return true;
        written.push_back(instance);
        result = Variable_SetValue_Direct(instance, slot, arrayIndex, value);
        return true;
    });
    if (!found)
        KKError("Unable to find any instance for object index '%d' name '%s'", target,
                object != nullptr && object->m_pName != nullptr ? object->m_pName : "(null)");
    return result;
}

const char* Instance_GetTypeName(KKObjectBase* self, KKObjectBase* other, int32_t target, int32_t)
{
    WithIterator it;
    WithIterator_Init(&it, target, self, other, false);
    // Only the first object the target yields is named.
    KKObjectBase* obj = WithIterator_Next(&it);
    const char* name = nullptr;
    if (IsInstance(obj)) {
        const CObject* object = static_cast<CInstance*>(obj)->m_pObject;
        name = object != nullptr ? object->m_pName : nullptr;
    } else if (obj != nullptr && obj->m_objectKind == OBJECT_KIND_ACCESSOR) {
        name = "accessor";
    } else if (obj != nullptr && obj->m_objectKind == OBJECT_KIND_METHOD) {
        name = "function";
    } else if (obj != nullptr && obj->m_pClassName != nullptr) {
        name = obj->m_pClassName;
        // Struct class names are reduced to "struct". For the other prefix, 11 characters are
        // dropped, the 10 compared and the one after them: "zvl_Script_Foo" gives "Foo", and a
        // name of 11 characters or fewer gives an empty text.
        if (std::strncmp(name, "___struct___", 12) == 0)
            name = "struct";
        else if (std::strncmp(name, "zvl_Script", 10) == 0)
            name = std::strlen(name) > 11 ? name + 11 : "";
    }
    // Also reached by an instance whose object has no name. The flag is not cleared on success, so
    // a caller that tests it has to clear it beforehand.
    if (name == nullptr) {
        Variable_NotFound = true;
        return "<unknown_object>";
    }
    return name;
}
