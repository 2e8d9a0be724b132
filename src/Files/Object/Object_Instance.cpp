#include "Files/Object/Object_Instance.h"

#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_NativeStruct.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_WriteBarrier.h"

namespace {
KKObjectBase* g_pInstancePrototype = nullptr;
} // namespace

CInstance::CInstance() : KKObjectBase(static_cast<uint32_t>(g_LocalsSlotCount), KIND_UNSET)
{
    m_pPrototype = CInstance_GetPrototype();
    GC_RegisterObject(this);
    GCWriteBarrier(this, m_pPrototype);
    m_objectKind = OBJECT_KIND_INSTANCE;
}

CInstance::~CInstance()
{
    m_pSequenceObject = nullptr;
    GC_ReleaseObjectSlot(this);
}

bool CInstance::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    GC_PushMarkStack(m_pSequenceObject, false);
    return true;
}

void CInstance::Free(bool keepStorage)
{
    FreeContents(keepStorage, nullptr);
    delete this;
}

void CInstance::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

KKObjectBase* CInstance_GetPrototype()
{
    if (g_pInstancePrototype == nullptr) {
        g_pInstancePrototype = CreateMethodPrototype();
        g_pInstancePrototype->m_pClassName = "[[Instance]]";
    }
    return g_pInstancePrototype;
}
