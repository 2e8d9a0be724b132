#pragma once
// The cells that the fast loop reads and writes without calling the variable handlers: named
// self variables, struct fields, locals and the items of plain arrays they hold. Each lookup gives null whenever the
// handler would do more than a plain copy (a missing or unset cell, an accessor, copy on write,
// an immutable array, the rollback guard); the loop then runs the handler.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_FusedSites.h"
#include "Files/Code/VM_Services.h"

#include <cstdint>
#include <cstring>

// True for the kinds whose copy is plain: not unset, and no array or object to trace.
inline bool VM_IsPlainKind(const RValue& v)
{
    const uint32_t kind = RValue_Kind(v);
    return kind != KIND_ARRAY && kind != KIND_OBJECT && kind != KIND_UNSET;
}

// Copies a plain value (VM_IsPlainKind) into a stack slot, as RValue_Copy into an unset value
// does: a string's count goes up; the other plain kinds hold no reference.
inline void VM_WritePlainCopy(uint8_t* slot, const RValue* value)
{
    std::memcpy(slot, value, sizeof(RValue));
    if (RValue_Kind(*value) == KIND_STRING && value->pRefString != nullptr)
        value->pRefString->Inc();
}

// The object that a stack-target value denotes when its named cells may be read and written as a
// self variable's are: a struct or instance value that does not own its object (releasing the
// value after the access then does nothing). Null for anything else.
inline KKObjectBase* VM_PlainTarget(const RValue& target)
{
    if (RValue_Kind(target) != KIND_OBJECT || (target.flags & RVALUE_FLAG_OWNS_OBJECT) != 0)
        return nullptr;
    return target.pObj;
}

// Looks up the cell for VM_SiteCell when the site remembers another object or state.
RValue* VM_FindSiteCell(KKObjectBase* obj, int32_t slot, VMFieldCache& cache);

// The own cell of a named slot that a variable site reads or writes, whatever it holds; null when
// there is none. Any slot id of a struct counts (fields named like built-in variables have their
// small ids), only variable ids of an instance (whose small ids are its built-in variables). A map
// cell is remembered with the object's cell stamp, so the next access of the same object finds it
// without hashing; an inline slot costs no lookup and is not remembered. obj is not null.
inline RValue* VM_SiteCell(KKObjectBase* obj, int32_t slot, VMFieldCache& cache)
{
    if (obj->m_cellStamp == cache.stamp) [[likely]]
        return cache.cell;
    return VM_FindSiteCell(obj, slot, cache);
}

// The site's cell when a whole-value read or write of it is a plain copy.
inline RValue* VM_PlainSiteCell(KKObjectBase* obj, int32_t slot, VMFieldCache& cache)
{
    if (obj == nullptr || Variable_RollbackMode)
        return nullptr;
    RValue* cell = VM_SiteCell(obj, slot, cache);
    return cell != nullptr && VM_IsPlainKind(*cell) ? cell : nullptr;
}

// True for a cell holding a struct or method value that a whole-value read copies as it is (no
// property object, whose getter the handler calls).
inline bool VM_HoldsPlainObject(const RValue& cell)
{
    return RValue_Kind(cell) == KIND_OBJECT && cell.pObj != nullptr && cell.pObj->m_objectKind != OBJECT_KIND_PROPERTY;
}

// Copies the site's cell onto the stack slot when a whole-value read of it copies it as it is: a
// plain value, or a struct or method value, whose copy never owns the object (the handler reads it
// with no context object, so the write barrier has nothing to do). False when the handler must read.
inline bool VM_ReadSiteCell(uint8_t* slot, KKObjectBase* obj, int32_t field, VMFieldCache& cache)
{
    if (obj == nullptr || Variable_RollbackMode)
        return false;
    const RValue* cell = VM_SiteCell(obj, field, cache);
    if (cell == nullptr)
        return false;
    if (VM_IsPlainKind(*cell)) {
        VM_WritePlainCopy(slot, cell);
        return true;
    }
    if (!VM_HoldsPlainObject(*cell))
        return false;
    RValue value = *cell;
    value.flags &= ~RVALUE_FLAG_OWNS_OBJECT;
    std::memcpy(slot, &value, sizeof(RValue));
    return true;
}

// A locals object's inline slots as the fast loop keeps them in registers: they change only when
// the running level changes, after which the loop reloads them.
struct VMLocalSlots {
    RValue* base;   // null for no locals object
    uint32_t count; // 0 without inline slots
};

inline VMLocalSlots VM_LocalSlotsOf(const KKObjectBase* locals)
{
    if (locals == nullptr || locals->m_pInlineSlots == nullptr)
        return {nullptr, 0};
    return {locals->m_pInlineSlots, locals->m_numInlineSlots};
}

// The inline cell of a named slot, whatever it holds; null past the inline slots (the handler may
// have to make it).
inline RValue* VM_InlineLocalCell(VMLocalSlots slots, int32_t slot)
{
    const uint32_t index = uint32_t(slot - VARIABLE_ID_BASE);
    return slot >= VARIABLE_ID_BASE && index < slots.count ? slots.base + index : nullptr;
}

// The inline cell of a named slot when a whole-value read of it is a plain copy; null past the
// inline slots or for a value the handler must read.
inline RValue* VM_PlainLocalCell(VMLocalSlots slots, int32_t slot)
{
    RValue* cell = VM_InlineLocalCell(slots, slot);
    return cell != nullptr && VM_IsPlainKind(*cell) ? cell : nullptr;
}

// The object that inline local [index] holds as a struct or instance value that a whole-value read
// copies as it is (no property object, whose getter the handler calls); null past the inline slots
// or for anything else.
inline KKObjectBase* VM_LocalObjectAt(VMLocalSlots slots, uint32_t index)
{
    if (index >= slots.count)
        return nullptr;
    const RValue& cell = slots.base[index];
    if (RValue_Kind(cell) != KIND_OBJECT || cell.pObj == nullptr || cell.pObj->m_objectKind == OBJECT_KIND_PROPERTY)
        return nullptr;
    return cell.pObj;
}

// The inline cell of a named slot holding such a value.
inline RValue* VM_ObjectLocalCell(VMLocalSlots slots, int32_t slot)
{
    const uint32_t index = uint32_t(slot - VARIABLE_ID_BASE);
    return slot >= VARIABLE_ID_BASE && VM_LocalObjectAt(slots, index) != nullptr ? slots.base + index : nullptr;
}

// The inline cell of a named slot when a whole-value store may simply overwrite it: the old value
// holds no reference.
inline RValue* VM_PlainLocalCellForWrite(VMLocalSlots slots, int32_t slot)
{
    RValue* cell = VM_InlineLocalCell(slots, slot);
    return cell != nullptr && !RValue_IsRefKind(cell->kind) ? cell : nullptr;
}

// The array that a cell holds; null for any other content.
inline RefDynamicArrayOfRValue* VM_CellArray(const RValue* cell)
{
    return cell != nullptr && RValue_Kind(*cell) == KIND_ARRAY ? cell->pArray : nullptr;
}

// The array that the own cell of a named slot holds, found through a variable site's memory of its
// last lookup (VM_SiteCell); null for any other content.
inline RefDynamicArrayOfRValue* VM_SiteArray(KKObjectBase* obj, int32_t slot, VMFieldCache& cache)
{
    if (obj == nullptr || slot < VARIABLE_ID_BASE)
        return nullptr;
    return VM_CellArray(VM_SiteCell(obj, slot, cache));
}

// Item [index] of the array when reading it is a plain copy; the array gets the current owner
// stamp when it has none, as every read does.
inline const RValue* VM_PlainArrayItemForRead(RefDynamicArrayOfRValue* array, int32_t index)
{
    if (array == nullptr || index < 0 || index >= array->m_length || !VM_IsPlainKind(array->m_pItems[index]))
        return nullptr;
    array->SetOwnerIfNone();
    return &array->m_pItems[index];
}

// Item [index] of the array when it holds a number, which reading copies plainly; the array gets
// the owner stamp as VM_PlainArrayItemForRead gives it.
inline const RValue* VM_NumberArrayItem(RefDynamicArrayOfRValue* array, int32_t index)
{
    if (array == nullptr || index < 0 || index >= array->m_length ||
        RValue_Kind(array->m_pItems[index]) != KIND_NUMBER)
        return nullptr;
    array->SetOwnerIfNone();
    return &array->m_pItems[index];
}

// Item [index] of the array that a stored value holding no traced reference may simply
// overwrite: the array is written in place (no copy on write, not immutable) and the item holds
// no reference. An index at or past the end grows the array (new items 0); null when the storage
// cannot grow.
inline RValue* VM_PlainArrayItemForWrite(RefDynamicArrayOfRValue* array, int32_t index)
{
    if (Variable_RollbackMode || index < 0 || array == nullptr || (array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0)
        return nullptr;
    if (g_ArrayCopyOnWrite && array->m_owner != g_CurrentArrayOwner && array->m_refCount != 1)
        return nullptr;
    if (index < array->m_length && RValue_IsRefKind(array->m_pItems[index].kind))
        return nullptr;
    array->SetOwnerIfNone();
    return array->ItemForWrite(index);
}

