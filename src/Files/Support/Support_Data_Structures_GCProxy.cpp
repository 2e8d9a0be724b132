/*
 * Lets the collector reach script values held in data structures that it does not walk itself. A
 * proxy becomes a root when constructed, and its Mark walks the structure according to the stored
 * kind. Detach cuts that link and leaves the proxy for the collector to delete through Free or
 * FreeWithContext. DsTrackedStore creates the proxy when first needed and holds it on the context
 * stack during a store.
 */
#include "Files/Support/Support_Data_Structures_GCProxy.h"

#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_Marks.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

namespace {
// The end is exclusive, so a count of 0 reads nothing and values may then be null.
void MarkValues(const RValue* values, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end; ++i)
        GC_MarkRValue(&values[i]);
}
} // namespace

DS_GCProxy::DS_GCProxy(int32_t kind, void* structure)
    : KKObjectBase(0, KIND_UNSET), m_kind(kind), m_pStructure(structure)
{
    m_objectKind = OBJECT_KIND_CONTAINER;
    GC_RegisterObject(this);
    // Detach must remove this reference; until then the proxy, and so the stored values, stay
    // reachable.
    AddGlobalObjectReference(this);
}

bool DS_GCProxy::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    // Stacks and queues mark their whole storage: a popped or dequeued slot still holds its value
    // until the slot is next written, and that value must not be freed under it.
    switch (m_kind) {
    case DS_KIND_LIST: {
        const auto* list = static_cast<const CDS_List*>(m_pStructure);
        MarkValues(list->data, 0, list->count);
        break;
    }
    case DS_KIND_MAP: {
        const auto* map = static_cast<const CDS_Map*>(m_pStructure);
        // Keys are script values as well, so they can hold references just as the values do.
        for (const DsMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->NextEntry(entry)) {
            GC_MarkRValue(&entry->key);
            GC_MarkRValue(&entry->value);
        }
        break;
    }
    case DS_KIND_STACK: {
        const auto* stack = static_cast<const CDS_Stack*>(m_pStructure);
        MarkValues(stack->data, 0, stack->capacity);
        break;
    }
    case DS_KIND_QUEUE: {
        const auto* queue = static_cast<const CDS_Queue*>(m_pStructure);
        MarkValues(queue->data, 0, queue->capacity);
        break;
    }
    case DS_KIND_PRIORITY: {
        const auto* priority = static_cast<const CDS_Priority*>(m_pStructure);
        MarkValues(priority->values, 0, priority->count);
        MarkValues(priority->priorities, 0, priority->count);
        break;
    }
    case DS_KIND_GRID: {
        const auto* grid = static_cast<const CDS_Grid*>(m_pStructure);
        // A grid keeps sizes below 1 as given, without cells. A size of -2 by -3 multiplies to 6,
        // so the product alone would send the loop through a null block.
        if (grid->cells != nullptr)
            MarkValues(grid->cells, 0, grid->width * grid->height);
        break;
    }
    // A detached proxy has kind -1 and ends here, so its null structure pointer is not followed.
    default:
        break;
    }
    return true;
}

void DS_GCProxy::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    // The proxy deletes itself, so nothing may touch it after this call.
    delete this;
}

void DS_GCProxy::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

void DS_GCProxy::Detach()
{
    // The proxy can outlive its structure until the collector frees it, so it must stop pointing
    // there.
    m_kind = -1;
    m_pStructure = nullptr;
    RemoveGlobalObjectReference(this);
}

bool DsIsGCTracked(const RValue& value)
{
    const uint32_t kind = RValue_Kind(value);
    return kind == KIND_ARRAY || kind == KIND_OBJECT || kind == KIND_ACCESSOR;
}

// Clearing the pointer makes the next tracked store build a new proxy instead of reusing a
// detached one.
void DsDetachProxy(DS_GCProxy** proxy)
{
    if (*proxy == nullptr)
        return;
    (*proxy)->Detach();
    *proxy = nullptr;
}

DsTrackedStore::DsTrackedStore(DS_GCProxy** proxy, int32_t kind, void* structure, bool tracked)
{
    // An untracked store pushes nothing, even when the structure already has a proxy.
    if (!tracked)
        return;
    if (*proxy == nullptr)
        *proxy = new DS_GCProxy(kind, structure);
    PushContextStack(*proxy);
    m_pushed = true;
}

DsTrackedStore::~DsTrackedStore()
{
    // The pop goes by count, not by object, so nested holds must end in reverse order of their
    // creation.
    if (m_pushed)
        PopContextStack(1);
}
