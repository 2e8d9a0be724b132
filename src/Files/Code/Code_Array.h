#pragma once
// Script arrays: collector-owned objects with a reference count and an owner stamp that decide
// when a write through a shared value must copy the array first.

#include "Files/Code/Code_Object.h"

#include <cstdint>

constexpr uint32_t ARRAY_FLAG_IMMUTABLE = 1;

// The script context that may write arrays in place: set by the interpreter, saved and restored
// around calls.
extern int64_t g_CurrentArrayOwner;

class RefDynamicArrayOfRValue : public KKObjectBase {
public:
    RefDynamicArrayOfRValue();
    ~RefDynamicArrayOfRValue() override;

    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;

    void IncRef() { ++m_refCount; }
    void DecRef() { --m_refCount; }
    uint32_t GetRefCount() const { return m_refCount; }
    int64_t GetOwner() const { return m_owner; }
    int32_t GetLength() const { return m_length; }
    // The caller keeps 0 <= index < length.
    RValue* GetItem(int32_t index) { return m_pItems + index; }
    // Stamps the current array owner when the array has none.
    void SetOwnerIfNone()
    {
        if (m_owner == 0)
            m_owner = g_CurrentArrayOwner;
    }
    int32_t GetCapacity() const { return m_capacity; }
    // The item to write: raises "Unable to write to immutable array" (null) for an immutable array,
    // null for a negative index or when the storage cannot grow; grows to index + 1 items (new
    // items are the number 0) when the index is at or past the end.
    RValue* ItemForWrite(int32_t index)
    {
        if ((m_arrayFlags & ARRAY_FLAG_IMMUTABLE) == 0) {
            if (index >= 0 && index < m_length)
                return m_pItems + index;
            // An append within the capacity: the new item is the number 0.
            if (index == m_length && index < m_capacity) {
                m_pItems[index] = RValue{};
                m_length = index + 1;
                return m_pItems + index;
            }
        }
        return ItemForWriteSlow(index);
    }

    uint32_t m_refCount = 0; // values holding the array; never frees it
    uint32_t m_arrayFlags = 0;
    RValue* m_pItems = nullptr; // room for m_capacity values, of which the first m_length are items
    int64_t m_owner = 0;        // owner stamp; 0 = none
    int32_t m_length = 0;
    // Values the storage has room for. Those past the length are not items: nothing reads, marks
    // or releases them, and growth sets each one before it becomes an item.
    int32_t m_capacity = 0;

private:
    RValue* ItemForWriteSlow(int32_t index);
    // Room for at least `count` values, doubling the room; false when the storage cannot grow.
    bool Reserve(int64_t count);
};

// A new array with reference count 1, no owner and no items.
RefDynamicArrayOfRValue* CreateArray();
// A shallow copy with count 1 and the given owner; the source loses the caller's reference.
// Null gives null.
RefDynamicArrayOfRValue* CloneArray(RefDynamicArrayOfRValue* source, int64_t owner);
// Applies copy-on-write to an array value about to be written and returns the array to write
// (null when the value holds none): a shared array of another owner is replaced by a copy; an
// array without owner is stamped.
RefDynamicArrayOfRValue* Array_CopyOnWrite(RValue* value);
