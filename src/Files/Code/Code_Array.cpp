/*
 * Carries script arrays from creation through growth, copying and release. Every array registers
 * with the collector when constructed, and its reference count never deletes it: the count only
 * helps Array_CopyOnWrite decide whether a write needs a CloneArray copy. That decision also
 * compares the owner stamp with g_CurrentArrayOwner, so the current owner must be set before a
 * write. Deletion comes through Free or FreeWithContext, the second of which can leave the array
 * to a release list.
 */
#include "Files/Code/Code_Array.h"

#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_Marks.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_ReleaseList.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

int64_t g_CurrentArrayOwner = 0;

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : KKObjectBase(0, KIND_UNSET)
{
    GC_RegisterObject(this);
    m_objectKind = OBJECT_KIND_ARRAY;
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue()
{
    // An item address handed out for writing must not outlive its array.
    if (g_pWrittenArray == this)
        g_pWrittenArray = nullptr;
    for (int32_t i = 0; i < m_length; ++i)
        RValue_SetUndefined(&m_pItems[i]);
    MemoryManager::Free(m_pItems);
    m_pItems = nullptr;
    m_length = 0;
    m_capacity = 0;
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    for (int32_t i = 0; i < m_length; ++i)
        GC_MarkRValue(&m_pItems[i]);
    return true;
}

void RefDynamicArrayOfRValue::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    delete this;
}

void RefDynamicArrayOfRValue::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    for (int32_t i = 0; i < m_length; ++i) {
        RValue* item = &m_pItems[i];
        const uint32_t kind = item->kind & KIND_MASK;
        // Counts are only touched on the main thread: the item stays in storage until then.
        if (list != nullptr && (kind == KIND_STRING || kind == KIND_ARRAY))
            GCReleaseList_AddValue(list, item, false);
        else
            RValue_SetUndefined(item);
    }
    // Length 0 keeps the destructor's loop from releasing again the items already cleared here or
    // left to the list.
    m_length = 0;
    if (list == nullptr)
        delete this;
    else
        GCReleaseList_AddArray(list, this);
}

// Growing one item at a time from nothing gives room for 4, then 12, then 28 values; m_length is
// left to the caller.
bool RefDynamicArrayOfRValue::Reserve(int64_t count)
{
    if (count <= m_capacity)
        return true;
    // Doubled, so that filling an array item by item moves each item about once.
    const int64_t capacity = std::max(count, std::min<int64_t>(2 * int64_t(m_capacity) + 4, INT32_MAX));
    auto* items = static_cast<RValue*>(
        MemoryManager::ReAllocUncleared(m_pItems, uint64_t(capacity) * sizeof(RValue), __FILE__, __LINE__));
    if (items == nullptr)
        return false;
    m_pItems = items;
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

RValue* RefDynamicArrayOfRValue::ItemForWriteSlow(int32_t index)
{
    if ((m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0) {
        KKError("Unable to write to immutable array");
        return nullptr;
    }
    if (index < 0)
        return nullptr;
    if (index >= m_length) {
        if (!Reserve(int64_t(index) + 1))
            return nullptr;
        // Only the values that become items are set: each is the number 0.
        std::fill(m_pItems + m_length, m_pItems + index + 1, RValue{});
        // Writing index 5 of a 2-item array sets items 2 to 5 to 0 and makes the length 6.
        m_length = index + 1;
    }
    return &m_pItems[index];
}

RefDynamicArrayOfRValue* CreateArray()
{
    auto* array = new RefDynamicArrayOfRValue();
    array->m_refCount = 1;
    return array;
}

RefDynamicArrayOfRValue* CloneArray(RefDynamicArrayOfRValue* source, int64_t owner)
{
    if (source == nullptr)
        return nullptr;
    auto* copy = new RefDynamicArrayOfRValue();
    copy->m_refCount = 1;
    copy->m_owner = owner;
    const int32_t length = source->m_length;
    if (length > 0) {
        copy->m_pItems =
            static_cast<RValue*>(MemoryManager::Alloc(uint64_t(length) * sizeof(RValue), __FILE__, __LINE__, true));
        // If the allocation fails the copy keeps length 0, so the loop below copies nothing and
        // the caller gets an empty array.
        if (copy->m_pItems != nullptr) {
            copy->m_length = length;
            copy->m_capacity = length;
        }
    }
    // The copy is the container of the references its items take.
    PushContextStack(copy);
    for (int32_t i = 0; i < copy->m_length; ++i)
        RValue_Copy(&copy->m_pItems[i], &source->m_pItems[i]);
    PopContextStack(1);
    // The caller's value moves to the copy: a source held 3 times drops to 2, while the copy
    // starts at 1.
    source->DecRef();
    return copy;
}

RefDynamicArrayOfRValue* Array_CopyOnWrite(RValue* value)
{
    RefDynamicArrayOfRValue* array = value->pArray;
    if (array == nullptr)
        return nullptr;
    // A sole holder writes in place even under another owner's stamp. With current owner 7, an
    // array with stamp 0 and count 2 is copied, since 0 differs from 7.
    if (g_ArrayCopyOnWrite && array->m_owner != g_CurrentArrayOwner && array->m_refCount != 1) {
        array = CloneArray(array, g_CurrentArrayOwner);
        value->pArray = array;
        KKObjectBase* container = GetContextStackTop();
        GCWriteBarrier(container != nullptr ? container : g_pGlobalObject, array);
    }
    array->SetOwnerIfNone();
    return array;
}
