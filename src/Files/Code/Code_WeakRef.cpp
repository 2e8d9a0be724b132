/*
 * Implements weak references: structs that point at another object without owning it. The link has
 * two ends, m_pTarget here and the target's own array of weak references, and both must be cut
 * before either object goes. A weak reference that dies first takes itself out of the array; once
 * the target is gone the pointer is null and "ref" reads as undefined.
 */
#include "Files/Code/Code_WeakRef.h"

#include "Files/Code/Code_Element.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_NativeStruct.h"
#include "Files/Code/GC_ObjectTable.h"

CWeakRef::CWeakRef() : KKObjectBase(0, KIND_UNSET)
{
    GC_RegisterObject(this);
    m_objectKind = OBJECT_KIND_WEAKREF;
    JS_SetupAsObject(this);
    WeakRef_SetupStruct(this);
}

CWeakRef::~CWeakRef()
{
    // A weak reference deleted before its target must not stay in the target's array.
    if (m_pTarget != nullptr)
        m_pTarget->RemoveWeakRef(this);
    m_pTarget = nullptr;
}

void CWeakRef::Free(bool keepStorage)
{
    ClearWeakRefs();
    FreeContents(keepStorage, nullptr);
    delete this;
}

// Unlike Free, this leaves weak references to the object uncleared; the caller clears them first,
// as GC_Sweep does.
void CWeakRef::FreeWithContext(bool keepStorage, GCReleaseList* list)
{
    FreeContents(keepStorage, list);
    delete this;
}

void CWeakRef::ClearWeakRefs()
{
    if (m_pTarget != nullptr) {
        m_pTarget->RemoveWeakRef(this);
        m_pTarget = nullptr;
    }
    KKObjectBase::ClearWeakRefs();
}

void CWeakRef_GetRef(KKObjectBase* self, KKObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    if (argc < 1 || args == nullptr || args[0] == nullptr || args[0]->v64 != int64_t(ARRAY_INDEX_NO_INDEX)) {
        KKError("trying to index a property which is not an array");
        return;
    }
    RValue_Free(result);
    result->flags = 0;
    // Self may be a plain struct set up by WeakRef_SetupStruct, so its kind is checked before the
    // cast.
    KKObjectBase* target = self != nullptr && self->m_objectKind == OBJECT_KIND_WEAKREF
                               ? static_cast<CWeakRef*>(self)->m_pTarget
                               : nullptr;
    if (target != nullptr) {
        result->pObj = target;
        result->kind = KIND_OBJECT;
    } else {
        result->v64 = 0;
        result->kind = KIND_UNDEFINED;
    }
}

void CWeakRef_ClearTarget(CWeakRef* weakRef)
{
    weakRef->m_pTarget = nullptr;
}

void WeakRef_SetupStruct(KKObjectBase* object)
{
    object->m_pClassName = "WeakRef";
    object->AddObject("ref", CreatePropertyObject(object, CWeakRef_GetRef, nullptr), 0);
}
