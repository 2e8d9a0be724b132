// Arbitrary bytes as a skeleton: the first line up to a zero byte is an atlas, the rest the skeleton
// JSON read against it; whatever loads is posed, animated and bounded without reading outside it.

#include "Files/Animation/Skeleton/AnimationState.h"
#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/Skeleton.h"
#include "Files/Animation/Skeleton/SkeletonBounds.h"
#include "Files/Animation/Skeleton/SkeletonJson.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find('\0');
    const std::string_view atlasText = text.substr(0, split);
    const std::string_view jsonText = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    std::string error;
    const auto atlas = skel::Atlas::Parse(atlasText, "", nullptr, error);
    skel::SkeletonJson json(atlas.get());
    const auto skeletonData = json.ReadSkeletonData(jsonText.data(), jsonText.size());
    if (skeletonData == nullptr)
        return 0;
    skel::Skeleton skeleton(*skeletonData);
    skel::AnimationStateData stateData(*skeletonData);
    skel::AnimationState state(stateData);
    for (size_t i = 0; i < skeletonData->animations.size(); ++i)
        state.SetAnimation(static_cast<int>(i % 3), skeletonData->animations[i].get(), i % 2 == 0);
    for (int step = 0; step < 4; ++step) {
        state.Update(0.25f);
        state.Apply(skeleton);
        skeleton.UpdateWorldTransform();
    }
    skel::SkeletonBounds bounds;
    bounds.Update(skeleton, true);
    bounds.ContainsPoint(0, 0);
    bounds.IntersectsSegment(-10, -10, 10, 10);
    return 0;
}
