// The object built-ins: object types read and changed at run time.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Object/Object_Class.h"

#include <cstdint>

namespace {
// Reads and edits object types in place, finding the record from the index in argument 0. Simple
// fields and flag bits are served by templates, so one body handles several built-ins. The parent
// relation is held in m_parentIndex, m_pParent and the parent's m_children, with inherited events
// on top, so it is changed only through F_ObjectSetParent, which keeps these in step.
// Create_Object_Lists rebuilds the lists derived from the objects.
CObject* ArgObject(RValue* args)
{
    return Object_Data(KKGetInt32(args, 0));
}

void F_ObjectExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Object_Exists(KKGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_ObjectGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    KKSetString(result, Object_GetName(KKGetInt32(args, 0)));
}

// An index field of the object; -1 for a missing object.
template <int32_t CObject::*Field> void F_ObjectGetIndex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CObject* object = ArgObject(args);
    RValue_SetNumber(result, object != nullptr ? object->*Field : -1.0);
}

// Writes the index as given, without a range check; a missing object is ignored silently.
template <int32_t CObject::*Field> void F_ObjectSetIndex(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CObject* object = ArgObject(args))
        object->*Field = KKGetInt32(args, 1);
}

// A missing object reads the same as a cleared flag: 0.
template <uint32_t Flag> void F_ObjectGetFlag(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CObject* object = ArgObject(args);
    RValue_SetNumber(result, object != nullptr && (object->m_flags & Flag) != 0 ? 1.0 : 0.0);
}

template <uint32_t Flag> void F_ObjectSetFlag(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    CObject* object = ArgObject(args);
    if (object == nullptr)
        return;
    // Only the bits of Flag change. With a Flag of 4 and m_flags of 5, false leaves 1, and true
    // brings back 5.
    if (KKGetBool(args, 1))
        object->m_flags |= Flag;
    else
        object->m_flags &= ~Flag;
}

// Physics use is a field of its own and not a bit of m_flags, so F_ObjectGetFlag cannot serve it.
void F_ObjectGetPhysics(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CObject* object = ArgObject(args);
    RValue_SetNumber(result, object != nullptr && object->m_usesPhysics ? 1.0 : 0.0);
}

// Walks the parent indices up from the object; an object without a parent is a descendant of -1.
void F_ObjectIsAncestor(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Written first so that every early return below answers 0.
    RValue_SetNumber(result, 0.0);
    const CObject* object = ArgObject(args);
    if (object == nullptr)
        return;
    const int32_t ancestor = KKGetInt32(args, 1);
    int32_t parent = object->m_parentIndex;
    // The comparison comes before the lookup, which is how -1 can match. Say object 5 has parent
    // 2, and 2 has parent -1: asking for 2 matches at once, while asking for 7 goes from 2 to -1,
    // finds no record and answers 0. The walk starts at the parent, so asking for 5 does not match
    // the object itself. It ends because the parent chain has no cycle, which F_ObjectSetParent
    // guards.
    while (parent != ancestor) {
        const CObject* record = Object_Data(parent);
        if (record == nullptr)
            return;
        parent = record->m_parentIndex;
    }
    RValue_SetNumber(result, 1.0);
}

// Takes the object out of its parent's children while m_pParent still points there, then clears
// both parent fields together. Inherited events are left to the caller.
void Unlink(CObject* object)
{
    if (object->m_pParent != nullptr)
        object->m_pParent->m_children.Remove(object->m_index);
    object->m_pParent = nullptr;
    object->m_parentIndex = -1;
}

void F_ObjectSetParent(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    const int32_t parentIndex = KKGetInt32(args, 1);
    CObject* object = Object_Data(index);
    // Naming an object as its own parent is ignored without an error, before anything has been
    // changed.
    if (object == nullptr || index == parentIndex)
        return;
    // The events inherited so far belong to the old parent, so they go before the link changes.
    // The matching InheritParentEvents at the end runs on each branch below; after an error the
    // old parent is still linked and its events come back.
    object->RemoveInheritedEvents();
    // A negative index means no parent at all, so it is handled before the lookup that would
    // report it as non-existing.
    if (parentIndex < 0) {
        Unlink(object);
    } else if (CObject* parent = Object_Data(parentIndex); parent == nullptr) {
        KKError("Setting a non-existing parent.");
    } else if (parent->IsDescendantOf(index)) {
        KKError("Creating a cycle in the parent relation.");
    } else {
        // The old link is removed first; otherwise the object would stay listed among the children
        // of two parents.
        Unlink(object);
        object->m_parentIndex = parentIndex;
        object->m_pParent = parent;
        parent->m_children.Insert(index, object);
        Create_Object_Lists();
    }
    object->InheritParentEvents();
}

void F_ObjectAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, Object_Add());
}

void F_ObjectDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = KKGetInt32(args, 0);
    // The check keeps a missing index from reaching Object_Delete and makes the result 0 instead
    // of 1.
    if (!Object_Exists(index)) {
        KKError("Trying to delete non-existing object.");
        RValue_SetNumber(result, 0.0);
        return;
    }
    Object_Delete(index);
    RValue_SetNumber(result, 1.0);
}

// The event stays in place (its release does nothing); only the per-event lists are rebuilt.
void F_ObjectEventClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CObject* object = ArgObject(args);
    // Arguments 1 and 2 together pick the event. Without such an event of the object's own,
    // nothing is rebuilt.
    if (object != nullptr && object->GetOwnEvent(KKGetInt32(args, 1), KKGetInt32(args, 2)) != nullptr)
        Create_Object_Lists();
}

void F_ObjectEventAdd(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    DebugConsole.Output("object_event_add :: deprecated function\n");
}
} // namespace

// object_get_parent shares the index template with sprite and mask, but object_set_parent does
// not: writing the bare field would leave the pointer, the child lists and the events behind.
void InitObjectFunctions()
{
    Function_Add("object_exists", F_ObjectExists, 1);
    Function_Add("object_get_name", F_ObjectGetName, 1);
    Function_Add("object_get_sprite", F_ObjectGetIndex<&CObject::m_spriteIndex>, 1);
    Function_Add("object_get_mask", F_ObjectGetIndex<&CObject::m_maskIndex>, 1);
    Function_Add("object_get_parent", F_ObjectGetIndex<&CObject::m_parentIndex>, 1);
    Function_Add("object_get_solid", F_ObjectGetFlag<OBJECT_SOLID>, 1);
    Function_Add("object_get_visible", F_ObjectGetFlag<OBJECT_VISIBLE>, 1);
    Function_Add("object_get_persistent", F_ObjectGetFlag<OBJECT_PERSISTENT>, 1);
    Function_Add("object_get_physics", F_ObjectGetPhysics, 1);
    Function_Add("object_is_ancestor", F_ObjectIsAncestor, 2);
    Function_Add("object_set_sprite", F_ObjectSetIndex<&CObject::m_spriteIndex>, 2);
    Function_Add("object_set_mask", F_ObjectSetIndex<&CObject::m_maskIndex>, 2);
    Function_Add("object_set_solid", F_ObjectSetFlag<OBJECT_SOLID>, 2);
    Function_Add("object_set_visible", F_ObjectSetFlag<OBJECT_VISIBLE>, 2);
    Function_Add("object_set_persistent", F_ObjectSetFlag<OBJECT_PERSISTENT>, 2);
    Function_Add("object_set_parent", F_ObjectSetParent, 2);
    Function_Add("object_add", F_ObjectAdd, 0);
    Function_Add("object_delete", F_ObjectDelete, 1);
    Function_Add("object_event_clear", F_ObjectEventClear, 3);
    Function_Add("object_event_add", F_ObjectEventAdd, 4);
}
