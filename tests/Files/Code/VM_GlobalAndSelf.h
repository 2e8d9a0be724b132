#pragma once
// A fresh global object and a "Self" struct for a test's programs, with eight local slots; the
// global object and the slot count in force before come back when they are freed. Free of the test
// framework, so the fuzz targets run their programs over them too.

#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"

class GlobalAndSelf {
public:
    void Make()
    {
        m_savedSlotCount = g_LocalsSlotCount;
        g_LocalsSlotCount = 8;
        m_savedGlobal = g_pGlobalObject;
        g_pGlobalObject = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        self = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        self->m_pClassName = "Self";
    }
    void Free()
    {
        KKObjectBase::FreeObject(self, false);
        KKObjectBase::FreeObject(g_pGlobalObject, false);
        g_pGlobalObject = m_savedGlobal;
        g_LocalsSlotCount = m_savedSlotCount;
    }

    KKObjectBase* self = nullptr;

private:
    KKObjectBase* m_savedGlobal = nullptr;
    int32_t m_savedSlotCount = 0;
};
