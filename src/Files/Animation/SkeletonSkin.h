#pragma once
// A skin made at run time from skins of a skeleton's data, shared by the instances that use it.

#include <cstdint>
#include <memory>

namespace host::skel {
class Skin;
}

class CSkeletonSkin {
public:
    std::unique_ptr<host::skel::Skin> skin;
    uint32_t useCount = 0;
};

// One instance more or less uses the skin.
void CSkeletonSkin_Use(CSkeletonSkin* skin);
void CSkeletonSkin_Release(CSkeletonSkin* skin);
