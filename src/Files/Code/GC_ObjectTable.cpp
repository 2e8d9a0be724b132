/*
 * Gives registered objects a slot number in one growing array of pointers and takes it back when
 * the object goes. Registration asks ObjectSlots_Add for a slot, which comes first from a stack of
 * freed indices and, once that is empty, from a forward search starting at the cursor. While an
 * incremental range is set, both ways skip its slots, so new objects land outside it. The array
 * itself decides what is free: a null entry is free whether or not the stack lists it.
 */
#include "Files/Code/GC_ObjectTable.h"

#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_Generation.h"
#include "Files/Code/GC_State.h"
#include "Platform/MemoryManager.h"

#include <climits>

// Constant initialisation sets the table up before any static object's constructor runs, so slots
// taken during start-up are not wiped later.
constinit ObjectSlots g_ObjectSlots;

namespace {

bool PushFree(ObjectSlots* table, int32_t slot)
{
    if (table->freeCount == table->freeCapacity) {
        const int32_t capacity = table->freeCapacity < 16 ? 16 : table->freeCapacity * 2;
        auto* grown = static_cast<int32_t*>(
            MemoryManager::ReAlloc(table->freeIndices, uint64_t(capacity) * sizeof(int32_t), __FILE__, __LINE__));
        if (grown == nullptr)
            return false;
        table->freeIndices = grown;
        table->freeCapacity = capacity;
    }
    table->freeIndices[table->freeCount++] = slot;
    return true;
}

// Enlarges the table to the given capacity; the new slots go on the free stack with the lowest
// on top.
bool Resize(ObjectSlots* table, int64_t capacity)
{
    if (capacity <= table->capacity || capacity > INT32_MAX / 2)
        return false;
    auto* entries = static_cast<KKObjectBase**>(
        MemoryManager::ReAlloc(table->entries, uint64_t(capacity) * sizeof(KKObjectBase*), __FILE__, __LINE__));
    if (entries == nullptr)
        return false;
    for (int64_t i = table->capacity; i < capacity; ++i)
        entries[i] = nullptr;
    table->entries = entries;
    const int32_t oldCapacity = table->capacity;
    table->capacity = static_cast<int32_t>(capacity);
    // A failed push only ends the listing: the unlisted slots are already null, so FindEmpty can
    // still hand them out.
    for (int32_t slot = table->capacity - 1; slot >= oldCapacity; --slot) {
        if (!PushFree(table, slot))
            break;
    }
    return true;
}

// (capacity + reserved) x 3 / 2.
bool Grow(ObjectSlots* table, int32_t reserved)
{
    // 128 with nothing reserved becomes 192, with 32 reserved 240. At capacity 1 the division
    // gives 1 again, so the next test adds one slot.
    int64_t capacity = (int64_t(table->capacity) + reserved) * 3 / 2;
    if (capacity <= table->capacity)
        capacity = int64_t(table->capacity) + 1;
    return Resize(table, capacity);
}

// Forward search over [from, to) for an empty entry outside the reserved range.
int32_t FindEmpty(const ObjectSlots* table, int32_t from, int32_t to, int32_t low, int32_t high)
{
    if (from < 0)
        from = 0;
    if (to > table->capacity)
        to = table->capacity;
    for (int32_t i = from; i < to; ++i) {
        if (table->entries[i] == nullptr && !(i >= low && i < high))
            return i;
    }
    return -1;
}

// Popped indices that fail the test are dropped, not put back; such a slot, if empty, is left to
// the search. That runs from the cursor up to the range, then past the range to the end, then from
// the start up to the cursor.
int32_t ChooseSlot(ObjectSlots* table, int32_t low, int32_t high)
{
    while (table->freeCount > 0) {
        const int32_t slot = table->freeIndices[--table->freeCount];
        if (slot >= 0 && slot < table->capacity && !(slot >= low && slot < high) && table->entries[slot] == nullptr)
            return slot;
    }
    int32_t slot = FindEmpty(table, table->cursor, low, low, high);
    if (slot < 0)
        slot = FindEmpty(table, table->cursor > high ? table->cursor : high, table->capacity, low, high);
    if (slot < 0)
        slot = FindEmpty(table, 0, table->cursor, low, high);
    if (slot < 0)
        slot = FindEmpty(table, high, table->cursor, low, high);
    return slot;
}
} // namespace

void ObjectSlots_Init(ObjectSlots* table, int32_t capacity)
{
    ObjectSlots_Free(table);
    Resize(table, capacity);
}

void ObjectSlots_Free(ObjectSlots* table)
{
    MemoryManager::Free(table->entries);
    MemoryManager::Free(table->freeIndices);
    *table = ObjectSlots{};
}

int32_t ObjectSlots_Add(ObjectSlots* table, KKObjectBase* object)
{
    int32_t low = g_GC.incrementalLow;
    int32_t high = g_GC.incrementalHigh;
    const int32_t reserved = high > low ? high - low : 0;
    if (reserved == 0)
        low = high = INT32_MAX;
    // The reserve counts as full: with capacity 128 and 32 reserved, the table grows once count
    // reaches 96, even if some of those objects sit inside the range.
    if (table->count >= table->capacity - reserved && !Grow(table, reserved))
        return -1;
    int32_t slot = ChooseSlot(table, low, high);
    while (slot < 0) {
        if (!Grow(table, reserved))
            return -1;
        slot = ChooseSlot(table, low, high);
    }
    table->entries[slot] = object;
    ++table->count;
    table->cursor = slot;
    return slot;
}

void ObjectSlots_Release(ObjectSlots* table, int32_t slot)
{
    if (slot < 0 || slot >= table->capacity || table->entries[slot] == nullptr)
        return;
    table->entries[slot] = nullptr;
    PushFree(table, slot);
    if (slot < table->cursor)
        table->cursor = slot;
    --table->count;
}

void GC_RegisterObject(KKObjectBase* object)
{
    // Made on first use, so that objects made by any static initialiser find it ready.
    if (g_ObjectSlots.capacity == 0)
        ObjectSlots_Init(&g_ObjectSlots, 128);
    const int32_t slot = ObjectSlots_Add(&g_ObjectSlots, object);
    object->m_slot = slot;
    if (!g_GC.enabled)
        return;
    object->m_generation = g_GC.newObjectGeneration;
    object->m_creationEpoch = g_GC.epoch;
    if (GCGeneration* record = GC_GetGeneration(object->m_generation); record != nullptr && slot >= 0)
        GCGeneration_NoteSlot(record, slot);
}

void GC_ReleaseObjectSlot(KKObjectBase* object)
{
    const int32_t slot = object->m_slot;
    // The entry must still name this object, so a stale number cannot empty a slot that now
    // belongs to another.
    if (slot >= 0 && slot < g_ObjectSlots.capacity && g_ObjectSlots.entries[slot] == object)
        ObjectSlots_Release(&g_ObjectSlots, slot);
    object->m_slot = -1;
}
