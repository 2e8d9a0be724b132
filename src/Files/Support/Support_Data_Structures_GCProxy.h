#pragma once
// Keeps the arrays, structs and accessors stored in a data structure alive: a collector root
// that marks every value of the structure it serves. A structure makes one on its first store
// of such a value and detaches it when cleared; the collector then frees it.

#include "Files/Code/Code_Object.h"

#include <cstdint>

struct RValue;

class DS_GCProxy : public KKObjectBase {
public:
    // Registers the proxy with the collector and as a root.
    DS_GCProxy(int32_t kind, void* structure);
    ~DS_GCProxy() override = default;

    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;

    // Drops the root; the structure forgets the proxy.
    void Detach();

    int32_t m_kind; // the ds kind number, -1 once detached
    void* m_pStructure;
};

// Whether storing the value needs the structure's proxy (arrays, objects, accessors).
bool DsIsGCTracked(const RValue& value);
// Detaches *proxy when there is one and forgets it.
void DsDetachProxy(DS_GCProxy** proxy);

// Makes the structure's proxy when a store of a tracked value needs it, and keeps the proxy on the
// collector's context stack while the store runs.
class DsTrackedStore {
public:
    DsTrackedStore(DS_GCProxy** proxy, int32_t kind, void* structure, bool tracked);
    ~DsTrackedStore();
    DsTrackedStore(const DsTrackedStore&) = delete;
    DsTrackedStore& operator=(const DsTrackedStore&) = delete;

private:
    bool m_pushed = false;
};
