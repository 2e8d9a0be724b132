#pragma once
// The pool of "Locals" objects (VM_Locals.h) with its common cases inline: the script call and
// return path takes and gives back one object per call.

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_State.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Locals.h"
#include "Files/Code/VM_Value.h"

// Linked through m_pNext. Every pooled object's slot storage holds only unset values.
extern KKObjectBase* g_VMLocalsPool;
extern int32_t g_VMLocalsPoolSize;
// A deep recursion leaves its locals objects in the pool; past this many they are deleted instead.
constexpr int32_t VM_LOCALS_POOL_LIMIT = 1024;

// VM_TakeLocals when the pool's first object already has room for the slots.
inline KKObjectBase* VM_TakePooledLocals(int32_t slotCount)
{
    KKObjectBase* locals = g_VMLocalsPool;
    if (locals == nullptr || slotCount < 0 || uint32_t(slotCount) > locals->m_inlineCapacity ||
        (locals->m_pInlineSlots == nullptr && slotCount != 0)) [[unlikely]]
        return VM_TakeLocals(slotCount);
    g_VMLocalsPool = locals->m_pNext;
    --g_VMLocalsPoolSize;
    locals->m_pNext = nullptr;
    locals->m_pClassName = "Locals";
    locals->m_numInlineSlots = uint32_t(slotCount);
    locals->m_flags = OBJECT_FLAG_LIVE | OBJECT_FLAG_POOLED_LOCALS;
    locals->m_pPrev = nullptr;
    locals->m_generation = 0;
    locals->m_creationEpoch = g_GC.epoch;
    return locals;
}

// VM_FreeLocals when the object goes back to the pool: pooled, no values kept by name, room left.
inline void VM_GiveBackLocals(KKObjectBase* locals)
{
    if (locals == nullptr || (locals->m_flags & OBJECT_FLAG_POOLED_LOCALS) == 0 || locals->m_pProperties != nullptr ||
        g_VMLocalsPoolSize >= VM_LOCALS_POOL_LIMIT) [[unlikely]] {
        VM_FreeLocals(locals);
        return;
    }
    RValue* slots = locals->m_pInlineSlots;
    for (uint32_t i = 0; i < locals->m_numInlineSlots; ++i) {
        RValue_Free(&slots[i]);
        slots[i] = VM_MakeValue(KIND_UNSET);
    }
    locals->m_pPrev = nullptr;
    locals->m_pPrototype = nullptr;
    locals->m_flags = OBJECT_FLAG_POOLED_LOCALS;
    locals->m_pNext = g_VMLocalsPool;
    g_VMLocalsPool = locals;
    ++g_VMLocalsPoolSize;
}

// VMExec::localsSupplied of a level whose own "Locals" object is made when something first asks
// for it: a code without local slots, or whose instructions never reach its locals, rarely does,
// so most of its calls never take one.
constexpr int32_t VM_LOCALS_ON_FIRST_USE = 2;

// The running level's "Locals" object, taken from the pool first (sized by the running code's
// local count) when the level has not made it yet.
inline KKObjectBase* VM_LevelLocals(VMExec* frame)
{
    if (frame->localsSupplied == VM_LOCALS_ON_FIRST_USE) [[unlikely]] {
        frame->locals = VM_TakePooledLocals(frame->code != nullptr ? static_cast<int32_t>(frame->code->locals) : 0);
        frame->localsSupplied = 0;
    }
    return frame->locals;
}
