#pragma once
// The skeletal block of a skeleton sprite (the body after its extended header): version, lengths,
// the skeleton's JSON and atlas texts in their stored (scrambled) form, then the page images.

#include <cstdint>
#include <string>
#include <vector>

struct SkeletonBlockPage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> blob; // a texture-page blob (e.g. RawPageBlob)
};

// Version 0 or 1: exactly one page, in the single-page form; 2 or 3: any number of pages.
std::vector<uint8_t> SkeletonSpriteBody(uint32_t version, const std::string& json, const std::string& atlas,
                                        const std::vector<SkeletonBlockPage>& pages);
