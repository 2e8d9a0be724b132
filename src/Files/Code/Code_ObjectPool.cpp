#include "Files/Code/Code_ObjectPool.h"

#include "Files/Code/Code_JSObject.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_State.h"
#include "Files/Code/VM_Locals.h"

KKObjectBase* g_ObjectFreePools[OBJECT_KIND_COUNT] = {};

namespace {
bool IsPooledKind(int32_t kind)
{
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}
} // namespace

// The object stays registered when the method ran, so that one the method stored somewhere is not
// pooled while still in use; the collector frees it once nothing reaches it.
bool KKObjectBase_RunDispose(KKObjectBase* object)
{
    if (object->m_objectKind != OBJECT_KIND_STRUCT || object->m_numInlineSlots != 0 ||
        (object->m_flags & OBJECT_FLAG_DISPOSED) != 0)
        return false;
    RValue dispose;
    JS_GetProperty(object, &dispose, "dispose");
    // Only a method can be called; anything else stored under the name is not a dispose method.
    if ((dispose.kind & KIND_MASK) != KIND_OBJECT || !JS_IsCallable(&dispose))
        return false;
    KKObjectBase_CallDispose(object, &dispose);
    return true;
}

void KKObjectBase_CallDispose(KKObjectBase* object, const RValue* method)
{
    object->m_flags |= OBJECT_FLAG_DISPOSED;
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = KIND_UNDEFINED;
    JS_CallMethodValue(object, &result, method, 0, nullptr);
    RValue_Free(&result);
}

void ObjectPool_Push(KKObjectBase* object)
{
    KKObjectBase*& head = g_ObjectFreePools[object->m_objectKind];
    object->m_pNext = head;
    object->m_pPrev = nullptr;
    if (head != nullptr)
        head->m_pPrev = object;
    head = object;
}

void KKObjectBase_DrainPools()
{
    for (KKObjectBase*& head : g_ObjectFreePools) {
        while (head != nullptr) {
            KKObjectBase* next = head->m_pNext;
            delete head;
            head = next;
        }
    }
    VM_DrainLocalsPool();
}

KKObjectBase* KKObjectBase::Alloc(uint32_t inlineSlotCount, uint32_t defaultKind, int32_t objectKind)
{
    KKObjectBase* object = nullptr;
    if (objectKind >= 0 && objectKind < OBJECT_KIND_COUNT && g_ObjectFreePools[objectKind] != nullptr) {
        object = g_ObjectFreePools[objectKind];
        g_ObjectFreePools[objectKind] = object->m_pNext;
        if (object->m_pNext != nullptr)
            object->m_pNext->m_pPrev = nullptr;
        object->m_numInlineSlots = inlineSlotCount;
        if (object->m_inlineCapacity < inlineSlotCount)
            object->m_inlineCapacity = inlineSlotCount;
        object->m_defaultKind = defaultKind;
        object->m_objectKind = objectKind;
        object->m_pNext = nullptr;
        object->m_pPrev = nullptr;
        object->m_pPrototype = nullptr;
        // A reused object starts like a new one: the hooks of its last life do not carry over.
        object->m_pGetOwnProperty = nullptr;
        object->m_pDeleteProperty = nullptr;
        object->m_pDefineOwnProperty = nullptr;
        object->RenewCellStamp();
    } else {
        object = new KKObjectBase(inlineSlotCount, defaultKind);
        object->m_objectKind = objectKind;
    }
    GC_RegisterObject(object);
    object->m_creationEpoch = g_GC.epoch;
    object->m_flags = OBJECT_FLAG_LIVE;
    return object;
}

void KKObjectBase::FreeObject(KKObjectBase* object, bool keepStorage)
{
    if (object == nullptr)
        return;
    // An object waiting on the mark stack must not be marked once it is gone or pooled.
    if ((object->m_flags & OBJECT_FLAG_ON_MARK_STACK) != 0)
        GC_ForgetMarkStackEntry(object);
    if (object->m_objectKind == OBJECT_KIND_METHOD) {
        GC_ReleaseObjectSlot(object);
        object->ClearWeakRefs();
        delete object;
        return;
    }
    if (KKObjectBase_RunDispose(object))
        return;
    if (object->m_slot >= 0) {
        GC_ReleaseObjectSlot(object);
        object->m_generation = 0;
    }
    object->m_pClassName = nullptr;
    object->m_pPrototype = nullptr;
    object->m_flags = OBJECT_FLAG_LIVE;
    const bool pooled = IsPooledKind(object->m_objectKind);
    object->Free(keepStorage);
    if (pooled)
        ObjectPool_Push(object);
}
