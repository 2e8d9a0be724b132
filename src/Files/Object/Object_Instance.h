#pragma once
// The room instance as a script object (object kind 1). Its room, motion and drawing state is
// added by the instance code itself.

#include "Files/Code/Code_Object.h"

class CInstance : public KKObjectBase {
public:
    CInstance();
    ~CInstance() override;

    // The base mark, then the sequence object.
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;

    KKObjectBase* m_pSequenceObject = nullptr;
};

// The prototype every instance shares: a method prototype of class "[[Instance]]", made on first use.
KKObjectBase* CInstance_GetPrototype();
