/*
 * Stores an object's properties as value cells keyed by slot id, in an inline array or in a map
 * made on first need. Named access turns the name into an id and then goes through the slot
 * methods, while the variable lookups also consult the prototype, one level up. The Add methods
 * fill a cell only on a live object. Teardown releases the cells, either directly or partly
 * through a release list, and renews the stamp that marks the current set of cells. Weak
 * references are cleared in a separate step.
 */
#include "Files/Code/Code_Object.h"

#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_Scratch.h"
#include "Files/Code/Code_SlotNames.h"
#include "Files/Code/Code_ValuePool.h"
#include "Files/Code/Code_WeakRef.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_ReleaseList.h"
#include "Files/Code/GC_State.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Platform/MemoryManager.h"

#include <atomic>

namespace {
// Also the size FreeContents compares with to tell a map that is still at its first capacity from
// a grown one.
constexpr int32_t kMapCapacity = 8;

// The collector's thread releases the contents of dead objects too, so stamps are counted atomically.
std::atomic<uint64_t> s_lastCellStamp{0};

uint64_t NewCellStamp()
{
    // fetch_add returns the previous count, so the first stamp is 1 and the initial 0 is not
    // handed out. Relaxed order is enough, as only the uniqueness of the number matters.
    return s_lastCellStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool HoldsPropertyObject(const RValue* cell)
{
    return (cell->kind & KIND_MASK) == KIND_OBJECT && cell->pObj != nullptr &&
           cell->pObj->m_objectKind == OBJECT_KIND_PROPERTY;
}

// Releases and recycles every cell of the map, then frees the map.
void DestroyMap(PropertyMap* map)
{
    PropertyMap::Element* elements = map->Elements();
    for (int32_t i = 0; i < map->Capacity(); ++i) {
        // A zero hash marks an empty bucket, whose value pointer must not be used.
        if (elements[i].hash != 0) {
            RValue_SetUndefined(elements[i].value);
            RValuePool_Recycle(elements[i].value, nullptr);
        }
    }
    delete map;
}

// Clears the pointer but not the slot count, so a second call returns early and GetSlotRef, which
// tests the pointer, turns to the map.
void ReleaseInlineSlots(KKObjectBase* object)
{
    if (object->m_pInlineSlots == nullptr)
        return;
    for (uint32_t i = 0; i < object->m_numInlineSlots; ++i)
        RValue_SetUndefined(&object->m_pInlineSlots[i]);
    MemoryManager::Free(object->m_pInlineSlots);
    object->m_pInlineSlots = nullptr;
}
} // namespace

KKObjectBase::KKObjectBase(uint32_t inlineSlotCount, uint32_t defaultKind)
    : m_numInlineSlots(inlineSlotCount), m_inlineCapacity(inlineSlotCount), m_creationEpoch(g_GC.epoch),
      m_defaultKind(defaultKind), m_cellStamp(NewCellStamp())
{
}

KKObjectBase::~KKObjectBase()
{
    if (m_pProperties != nullptr) {
        DestroyMap(m_pProperties);
        m_pProperties = nullptr;
    }
    ReleaseInlineSlots(this);
    // Weak references still pointing here would otherwise keep a dangling target.
    for (uint32_t i = 0; i < m_numWeakRefs; ++i)
        CWeakRef_ClearTarget(m_ppWeakRefs[i]);
    MemoryManager::Free(m_ppWeakRefs);
    m_ppWeakRefs = nullptr;
    m_numWeakRefs = 0;
    m_pPrototype = nullptr;
    // An object deleted while still registered leaves no dangling table entry behind, nor an
    // entry on the mark stack for the next collection to read.
    GC_ReleaseObjectSlot(this);
    if ((m_flags & OBJECT_FLAG_ON_MARK_STACK) != 0)
        GC_ForgetMarkStackEntry(this);
}

// Lookups that come through here create the map too, so even FindSlot on an empty object
// allocates. HasProperty reads m_pProperties directly and avoids that.
PropertyMap* KKObjectBase::Map()
{
    if (m_pProperties == nullptr)
        m_pProperties = new PropertyMap(kMapCapacity);
    return m_pProperties;
}

// Callers look the id up first and come here only when it is absent. Null means that the pool or
// the map gave no room; a cell that could not be inserted goes back to the pool.
RValue* KKObjectBase::NewCell(int32_t id)
{
    RValue* cell = RValuePool_Alloc();
    if (cell == nullptr)
        return nullptr;
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = m_defaultKind;
    if (Map()->Insert(id, cell) == nullptr) {
        RValuePool_Recycle(cell, nullptr);
        return nullptr;
    }
    return cell;
}

// Looks in the object, then in its prototype, and adds an own cell only when both lack the id. A
// prototype hit returns the prototype's own cell, so a write through it is seen by every object
// sharing that prototype.
RValue* KKObjectBase::GetVarRef(int32_t id)
{
    RValue* cell = nullptr;
    if (auto* e = Map()->Find(id))
        cell = e->value;
    else if (m_pPrototype != nullptr && m_pPrototype->m_pProperties != nullptr) {
        if (auto* pe = m_pPrototype->m_pProperties->Find(id))
            cell = pe->value;
    }
    if (cell == nullptr)
        cell = NewCell(id);
    // An accessor object is not handed out itself. The caller gets a scratch value read for this
    // object, and writing to that does not change the property.
    if (cell != nullptr && HoldsPropertyObject(cell)) {
        auto* result = static_cast<RValue*>(ScratchAlloc(sizeof(RValue)));
        if (result == nullptr)
            return nullptr;
        result->v64 = 0;
        result->flags = 0;
        result->kind = KIND_UNDEFINED;
        RValue_GetElement(result, cell, this, ARRAY_INDEX_NO_INDEX, false, false);
        return result;
    }
    return cell;
}

// Unlike GetVarRef, this copies the prototype's value into a new own cell. If the prototype holds
// 3, the first call creates an own 3, and later changes on either side stay separate.
RValue* KKObjectBase::GetOwnVarRef(int32_t id)
{
    if (auto* e = Map()->Find(id))
        return e->value;
    RValue* cell = NewCell(id);
    if (cell != nullptr && m_pPrototype != nullptr && m_pPrototype->m_pProperties != nullptr) {
        if (auto* pe = m_pPrototype->m_pProperties->Find(id))
            RValue_Copy(cell, pe->value);
    }
    return cell;
}

RValue* KKObjectBase::GetSlotRef(int32_t id)
{
    // With 3 inline slots, ids 0 to 2 address the array and id 3 goes to the map.
    if (m_pInlineSlots != nullptr && id >= 0 && static_cast<uint32_t>(id) < m_numInlineSlots)
        return &m_pInlineSlots[id];
    return GetOrAddSlot(id);
}

RValue* KKObjectBase::GetOrAddSlot(int32_t id)
{
    if (auto* e = Map()->Find(id))
        return e->value;
    return NewCell(id);
}

RValue* KKObjectBase::FindSlot(int32_t id)
{
    auto* e = Map()->Find(id);
    return e != nullptr ? e->value : nullptr;
}

RValue* KKObjectBase::GetOrAddProperty(const char* name)
{
    const int32_t id = Object_SlotIdForName(name, true);
    return id < 0 ? nullptr : GetSlotRef(id);
}

// Null comes back for an unknown name, but a known name that this object lacks gets a new cell
// through GetSlotRef. A non-null result therefore does not prove that the property was there;
// HasProperty answers that.
RValue* KKObjectBase::FindProperty(const char* name)
{
    const int32_t id = Object_SlotIdForName(name, false);
    return id < 0 ? nullptr : GetSlotRef(id);
}

bool KKObjectBase::HasProperty(const char* name)
{
    if (m_pProperties == nullptr)
        return false;
    const int32_t id = Object_SlotIdForName(name, false);
    if (id < 0)
        return false;
    auto* e = m_pProperties->Find(id);
    // A cell that exists but is still unset counts as absent. Inline slots and the prototype are
    // not consulted.
    return e != nullptr && (e->value->kind & KIND_MASK) != KIND_UNSET;
}

// Returns the cell with its old content released, so the caller must write value, kind and flags.
// Null, for an object that is not live or a cell that cannot be made, turns the calling Add method
// into a no-op.
RValue* KKObjectBase::SetterCell(const char* name)
{
    if (!IsLive())
        return nullptr;
    RValue* cell = GetOrAddProperty(name);
    if (cell != nullptr)
        RValue_Free(cell);
    return cell;
}

void KKObjectBase::Add(const char* name, const RValue* value, uint32_t flags)
{
    if (!IsLive())
        return;
    RValue* cell = GetOrAddProperty(name);
    if (cell == nullptr)
        return;
    // On the context stack while the copy takes its references, so a collection cannot free it.
    PushContextStack(this);
    RValue_Copy(cell, value);
    PopContextStack(1);
    // Set after the copy so that the caller's flags stand, whatever the copy wrote.
    cell->flags = flags;
}

void KKObjectBase::AddString(const char* name, const char* text, uint32_t flags)
{
    if (!IsLive())
        return;
    RValue* cell = GetOrAddProperty(name);
    if (cell == nullptr)
        return;
    KKSetString(cell, text);
    cell->flags = flags;
}

void KKObjectBase::AddInt(const char* name, int32_t value, uint32_t flags)
{
    // Integers become ordinary numbers: 5 is stored as 5.0. A double holds every 32-bit value
    // exactly, which is not so for 64-bit ones, hence the separate kind in AddInt64.
    AddReal(name, static_cast<double>(value), flags);
}

void KKObjectBase::AddReal(const char* name, double value, uint32_t flags)
{
    if (RValue* cell = SetterCell(name)) {
        cell->val = value;
        cell->kind = KIND_NUMBER;
        cell->flags = flags;
    }
}

void KKObjectBase::AddObject(const char* name, KKObjectBase* object, uint32_t flags)
{
    if (RValue* cell = SetterCell(name)) {
        cell->pObj = object;
        cell->kind = KIND_OBJECT;
        cell->flags = flags;
        // Comes after the store, to tell the collector about the new link from this object.
        GCWriteBarrier(this, object);
    }
}

void KKObjectBase::AddPtr(const char* name, void* pointer, uint32_t flags)
{
    if (RValue* cell = SetterCell(name)) {
        cell->ptr = pointer;
        cell->kind = KIND_PTR;
        cell->flags = flags;
    }
}

void KKObjectBase::AddInt64(const char* name, int64_t value, uint32_t flags)
{
    if (RValue* cell = SetterCell(name)) {
        cell->v64 = value;
        cell->kind = KIND_INT64;
        cell->flags = flags;
    }
}

void KKObjectBase::AddBool(const char* name, bool value, uint32_t flags)
{
    if (RValue* cell = SetterCell(name)) {
        cell->val = value ? 1.0 : 0.0;
        cell->kind = KIND_BOOL;
        cell->flags = flags;
    }
}

void KKObjectBase::AddNull(const char* name, uint32_t flags)
{
    if (RValue* cell = SetterCell(name)) {
        cell->v64 = 0;
        cell->kind = KIND_NULL;
        cell->flags = flags;
    }
}

void KKObjectBase::FreeContents(bool keepStorage, GCReleaseList* list)
{
    // The cells are about to go, so a stamp noted earlier must no longer match.
    RenewCellStamp();
    ReleaseInlineSlots(this);
    // ReleaseInlineSlots leaves the counts alone, so they are reset here.
    m_numInlineSlots = 0;
    m_inlineCapacity = 0;
    PropertyMap* map = m_pProperties;
    if (map == nullptr) {
        m_pPrototype = nullptr;
        return;
    }
    PropertyMap::Element* elements = map->Elements();
    for (int32_t i = 0; i < map->Capacity(); ++i) {
        if (elements[i].hash == 0)
            continue;
        RValue* cell = elements[i].value;
        const uint32_t kind = cell->kind & KIND_MASK;
        // Strings and arrays are handed to the list together with their cell, which is why that
        // cell is not recycled here. Without a list everything is released on the spot.
        if (list != nullptr && (kind == KIND_STRING || kind == KIND_ARRAY))
            GCReleaseList_AddValue(list, cell, true);
        else {
            RValue_SetUndefined(cell);
            RValuePool_Recycle(cell, list);
        }
    }
    // A map that has grown, say to 16, is deleted even when storage is to be kept, so a reused
    // object starts small again.
    if (keepStorage && map->Capacity() == kMapCapacity) {
        // The emptied map stays for the object's next life.
        for (int32_t i = 0; i < map->Capacity(); ++i) {
            // Repeats because a removal may move another entry into this bucket. The cells are
            // already given up, so only hash and key may be read here.
            while (elements[i].hash != 0)
                map->Remove(elements[i].key);
        }
    } else {
        delete map;
        m_pProperties = nullptr;
    }
    m_pPrototype = nullptr;
}

void KKObjectBase::RenewCellStamp()
{
    m_cellStamp = NewCellStamp();
}

void KKObjectBase::Free(bool keepStorage)
{
    ClearWeakRefs();
    FreeContents(keepStorage, nullptr);
}

// Leaves the weak references in place, unlike Free; ClearWeakRefs has to be called separately.
void KKObjectBase::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
}

void KKObjectBase::ClearWeakRefs()
{
    for (uint32_t i = 0; i < m_numWeakRefs; ++i)
        CWeakRef_ClearTarget(m_ppWeakRefs[i]);
    MemoryManager::Free(m_ppWeakRefs);
    m_ppWeakRefs = nullptr;
    m_numWeakRefs = 0;
}

void KKObjectBase::AddWeakRef(CWeakRef* weakRef)
{
    auto* grown = static_cast<CWeakRef**>(
        MemoryManager::ReAlloc(m_ppWeakRefs, uint64_t(m_numWeakRefs + 1) * sizeof(CWeakRef*), __FILE__, __LINE__));
    // The old array is still valid after a failed growth, so the list stays intact and only the
    // new reference goes unrecorded.
    if (grown == nullptr)
        return;
    m_ppWeakRefs = grown;
    m_ppWeakRefs[m_numWeakRefs++] = weakRef;
    GCWriteBarrier(this, weakRef);
}

void KKObjectBase::RemoveWeakRef(CWeakRef* weakRef)
{
    for (uint32_t i = 0; i < m_numWeakRefs; ++i) {
        if (m_ppWeakRefs[i] == weakRef) {
            // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves
            // C, B.
            m_ppWeakRefs[i] = m_ppWeakRefs[--m_numWeakRefs];
            return;
        }
    }
}

void KKObjectBase::GetDisposeMethod(RValue* result)
{
    // The result starts out unset, and staying unset tells the caller that there is no method to
    // run.
    RValue_Free(result);
    result->v64 = 0;
    result->flags = 0;
    result->kind = KIND_UNSET;
    if (g_RunState == 0 || !HasProperty("@@Dispose@@"))
        return;
    // HasProperty has just found this name in the map, so FindSlot cannot return null here.
    RValue_Copy(result, FindSlot(Object_SlotIdForName("@@Dispose@@", false)));
}
