#pragma once
// A skin made at run time from skins of a skeleton's data (skeleton_skin_create): a script object
// that the instances using it keep alive, whatever the scripts still hold.

#include "Files/Code/Code_Object.h"

#include <cstdint>
#include <memory>

namespace skel {
class Skin;
}

constexpr int32_t OBJECT_KIND_SKELETON_SKIN = 23;

class CSkeletonSkin : public KKObjectBase {
public:
    // Owns the skin; registered with the collector.
    explicit CSkeletonSkin(std::unique_ptr<skel::Skin> made);
    ~CSkeletonSkin() override;
    void Free(bool keepStorage) override;
    void FreeWithContext(bool keepStorage, GCReleaseList* list) override;

    std::unique_ptr<skel::Skin> skin;
    uint32_t useCount = 0;
    // The serial of the skeleton sprite whose skins it holds: only that skeleton may wear it.
    uint64_t spriteSerial = 0;
};

// One instance more or less uses the skin; while any does, it is a global object reference.
void CSkeletonSkin_Use(CSkeletonSkin* skin);
void CSkeletonSkin_Release(CSkeletonSkin* skin);
// The skin object a value holds, or null.
CSkeletonSkin* CSkeletonSkin_FromValue(const RValue* value);
