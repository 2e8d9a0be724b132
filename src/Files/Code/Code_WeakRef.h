#pragma once
// Weak references: a struct whose "ref" property reads its target without keeping it alive.

#include "Files/Code/Code_Object.h"

class CWeakRef : public KKObjectBase {
public:
    CWeakRef();
    ~CWeakRef() override;

    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;
    // Leaves the target's weak-reference array, forgets the target, then clears the weak
    // references that point at this one.
    void ClearWeakRefs() override;

    void SetTarget(KKObjectBase* target) { m_pTarget = target; }
    KKObjectBase* GetTarget() const { return m_pTarget; }

    KKObjectBase* m_pTarget = nullptr; // null once the target is gone
};

// Getter of "ref": the target as a struct value, undefined when gone; indexing it as an array is
// an error.
void CWeakRef_GetRef(KKObjectBase* self, KKObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Forgets the target without touching the target's array.
void CWeakRef_ClearTarget(CWeakRef* weakRef);
// Gives a struct the "WeakRef" class name and the "ref" property.
void WeakRef_SetupStruct(KKObjectBase* object);
