#pragma once
// Root containers: objects placed in one stay reachable while they are in it.

#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_ObjectSet.h"

class GCObjectContainer : public KKObjectBase {
public:
    GCObjectContainer();
    ~GCObjectContainer() override;

    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;

    GCObjectSet* m_pObjects; // key and value are the same object
};

// The global container (made by the game loader beside the global object); null until then.
extern GCObjectContainer* g_pGlobalObjectContainer;

void GCObjectContainer_Add(GCObjectContainer* container, KKObjectBase* object);
// Removes the object and shrinks a set that is less than a quarter full.
void GCObjectContainer_Remove(GCObjectContainer* container, KKObjectBase* object);
void AddGlobalObjectReference(KKObjectBase* object);
// Also drops the object from the permanent objects.
void RemoveGlobalObjectReference(KKObjectBase* object);

// Objects kept alive for the rest of the process, roots of every collection: the prototypes the
// engine caches, once the global container that held them is forgotten at game end.
void GC_AddPermanentObject(KKObjectBase* object);
// Null until the first object is added.
GCObjectSet* GC_GetPermanentObjects();
