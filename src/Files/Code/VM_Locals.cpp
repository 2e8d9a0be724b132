/*
 * Supplies the objects that hold local variables and takes them back, reusing them through a free
 * list linked by m_pNext. An object from VM_TakeLocals carries the pooled flag and is not
 * registered with the collector until VM_LocalsEscape clears the flag and registers it.
 * VM_FreeLocals reads that flag to choose between the list and the ordinary way of freeing. The
 * list head and its size must change together.
 */
#include "Files/Code/VM_Locals.h"

#include "Files/Code/VM_LocalsPool.h"

#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_State.h"
#include "Files/Code/VM_Value.h"
#include "Platform/MemoryManager.h"

KKObjectBase* g_VMLocalsPool = nullptr;
int32_t g_VMLocalsPoolSize = 0;

namespace {
void FillUnset(RValue* slots, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        slots[i] = VM_MakeValue(KIND_UNSET);
}

// Gives the object room for the slot count; false when the storage cannot be had.
bool FitStorage(KKObjectBase* locals, uint32_t slotCount)
{
    // Storage that is large enough is kept as it is, values included, so a pooled object's slots
    // must already be unset when it is taken again.
    if (slotCount <= locals->m_inlineCapacity && (locals->m_pInlineSlots != nullptr || slotCount == 0))
        return true;
    auto* slots =
        static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue) * uint64_t(slotCount), __FILE__, __LINE__, false));
    if (slots == nullptr)
        return false;
    FillUnset(slots, slotCount);
    // The old slots are neither copied nor released one by one, so they must hold no live values
    // here.
    MemoryManager::Free(locals->m_pInlineSlots);
    locals->m_pInlineSlots = slots;
    locals->m_inlineCapacity = slotCount;
    return true;
}

// The registered object's way out: out of the collector's object sets, then freed like any object.
void FreeRegistered(KKObjectBase* locals)
{
    if (g_GC.enabled)
        GC_RemoveFromGenerations(locals);
    KKObjectBase::FreeObject(locals, false);
}
} // namespace

KKObjectBase* CreateLocalsObject(int32_t slotCount)
{
    if (slotCount < 0)
        slotCount = 0;
    KKObjectBase* locals = KKObjectBase::Alloc(uint32_t(slotCount), KIND_UNSET, OBJECT_KIND_STRUCT);
    locals->m_pClassName = "Locals";
    locals->m_pPrototype = nullptr;
    if (slotCount > 0 && locals->m_pInlineSlots == nullptr) {
        locals->m_pInlineSlots =
            static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue) * uint64_t(slotCount), __FILE__, __LINE__, false));
        // With no storage the slot count drops to 0, so it never promises slots that are not
        // there.
        if (locals->m_pInlineSlots == nullptr)
            locals->m_numInlineSlots = 0;
        else
            FillUnset(locals->m_pInlineSlots, uint32_t(slotCount));
    }
    return locals;
}

KKObjectBase* VM_TakeLocals(int32_t slotCount)
{
    if (slotCount < 0)
        slotCount = 0;
    KKObjectBase* locals = g_VMLocalsPool;
    if (locals != nullptr) {
        // Unlinks the head; the link is cleared below so the object no longer points into the
        // list.
        g_VMLocalsPool = locals->m_pNext;
        --g_VMLocalsPoolSize;
        locals->m_pNext = nullptr;
    } else {
        locals = new KKObjectBase(0, KIND_UNSET);
        locals->m_inlineCapacity = 0;
        locals->m_objectKind = OBJECT_KIND_STRUCT;
    }
    locals->m_pClassName = "Locals";
    // If storage cannot be had, the object is still returned, but with 0 slots.
    locals->m_numInlineSlots = FitStorage(locals, uint32_t(slotCount)) ? uint32_t(slotCount) : 0;
    // Assigns the whole field, so no flag from an earlier use survives.
    locals->m_flags = OBJECT_FLAG_LIVE | OBJECT_FLAG_POOLED_LOCALS;
    locals->m_pPrev = nullptr;
    locals->m_generation = 0;
    locals->m_creationEpoch = g_GC.epoch;
    return locals;
}

// A second call does nothing, because the flag is already gone; the object is registered once.
void VM_LocalsEscape(KKObjectBase* locals)
{
    if (locals == nullptr || (locals->m_flags & OBJECT_FLAG_POOLED_LOCALS) == 0)
        return;
    locals->m_flags &= ~OBJECT_FLAG_POOLED_LOCALS;
    GC_RegisterObject(locals);
    locals->m_creationEpoch = g_GC.epoch;
}

bool VM_LocalsIsPooled(const KKObjectBase* locals)
{
    return locals != nullptr && (locals->m_flags & OBJECT_FLAG_POOLED_LOCALS) != 0;
}

void VM_FreeLocals(KKObjectBase* locals)
{
    if (locals == nullptr)
        return;
    // Without the flag the object belongs to the collector's sets and must leave them before it is
    // freed.
    if ((locals->m_flags & OBJECT_FLAG_POOLED_LOCALS) == 0) {
        FreeRegistered(locals);
        return;
    }
    // Values kept by name (an Arguments object, ids past the inline slots) take the ordinary way out.
    if (locals->m_pProperties != nullptr) {
        // Escaping first registers the object, which is the state FreeRegistered expects.
        VM_LocalsEscape(locals);
        FreeRegistered(locals);
        return;
    }
    if (g_VMLocalsPoolSize < VM_LOCALS_POOL_LIMIT) {
        VM_GiveBackLocals(locals);
        return;
    }
    // The pool is full: the object goes, its values released as the pool would have them.
    for (uint32_t i = 0; i < locals->m_numInlineSlots; ++i) {
        RValue_Free(&locals->m_pInlineSlots[i]);
        // Unset again after the release, so no slot still refers to a freed value when the object
        // is deleted.
        locals->m_pInlineSlots[i] = VM_MakeValue(KIND_UNSET);
    }
    locals->m_pPrev = nullptr;
    locals->m_pPrototype = nullptr;
    delete locals;
}

void VM_DrainLocalsPool()
{
    while (g_VMLocalsPool != nullptr) {
        // The link is read before the delete, since it lies inside the object.
        KKObjectBase* next = g_VMLocalsPool->m_pNext;
        delete g_VMLocalsPool;
        g_VMLocalsPool = next;
    }
    g_VMLocalsPoolSize = 0;
}

int32_t VM_LocalsPoolSize()
{
    return g_VMLocalsPoolSize;
}
