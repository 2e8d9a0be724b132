/*
 * Keeps chosen objects alive through containers that are themselves collected objects and mark
 * whatever their set holds. Adding goes through the write barrier, removing may shrink the set.
 * Beside the global container stands a separate permanent set, which is no object itself and is
 * handed out for others to walk.
 */
#include "Files/Code/GC_ObjectContainer.h"

#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_WriteBarrier.h"

GCObjectContainer* g_pGlobalObjectContainer = nullptr;

namespace {
GCObjectSet* g_pPermanentObjects = nullptr;
} // namespace

GCObjectContainer::GCObjectContainer()
    : KKObjectBase(static_cast<uint32_t>(g_LocalsSlotCount), KIND_UNSET), m_pObjects(new GCObjectSet(8))
{
    // Registered like any other object, so a container stays alive only while it is marked itself.
    GC_RegisterObject(this);
    m_objectKind = OBJECT_KIND_CONTAINER;
}

GCObjectContainer::~GCObjectContainer()
{
    delete m_pObjects;
    m_pObjects = nullptr;
}

bool GCObjectContainer::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    // When the base refuses, being already marked or too old for this collection, the contents are
    // not pushed either.
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    const GCObjectSet::Element* elements = m_pObjects->Elements();
    for (int32_t i = 0; i < m_pObjects->Capacity(); ++i) {
        if (elements[i].hash != 0)
            GC_PushMarkStack(elements[i].value, false);
    }
    return true;
}

// The container is deleted rather than kept as an empty shell, and the destructor then releases
// the set but not the objects in it.
void GCObjectContainer::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    delete this;
}

void GCObjectContainer::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

void GCObjectContainer_Add(GCObjectContainer* container, KKObjectBase* object)
{
    if (container == nullptr || object == nullptr)
        return;
    GCObjectSet_Insert(container->m_pObjects, object);
    // Reports the new reference from container to object to the collector.
    GCWriteBarrier(container, object);
}

void GCObjectContainer_Remove(GCObjectContainer* container, KKObjectBase* object)
{
    if (container == nullptr || !GCObjectSet_Remove(container->m_pObjects, object))
        return;
    GCObjectSet_Shrink(container->m_pObjects);
}

void AddGlobalObjectReference(KKObjectBase* object)
{
    GCObjectContainer_Add(g_pGlobalObjectContainer, object);
}

void RemoveGlobalObjectReference(KKObjectBase* object)
{
    // Does nothing without a global container, yet the permanent set below is still searched.
    GCObjectContainer_Remove(g_pGlobalObjectContainer, object);
    if (g_pPermanentObjects != nullptr)
        GCObjectSet_Remove(g_pPermanentObjects, object);
}

void GC_AddPermanentObject(KKObjectBase* object)
{
    if (object == nullptr)
        return;
    if (g_pPermanentObjects == nullptr)
        g_pPermanentObjects = new GCObjectSet(8);
    GCObjectSet_Insert(g_pPermanentObjects, object);
}

GCObjectSet* GC_GetPermanentObjects()
{
    return g_pPermanentObjects;
}
