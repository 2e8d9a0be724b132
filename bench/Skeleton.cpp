// Reading and posing skeletons as their size grows: the time per bone should stay flat (reading
// 100,000 bones once took 26 s when every name was looked up along a list).
#include "Files/Animation/Skeleton/Skeleton.h"
#include "Files/Animation/Skeleton/SkeletonJson.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {
// Bones in a fan under the root, each with a slot and a region-less bounding box, and a rotate key
// per bone in one animation.
std::string WideSkeleton(int bones)
{
    std::string json;
    json.reserve(static_cast<size_t>(bones) * 400);
    json += R"({"bones": [{"name": "root"})";
    for (int i = 0; i < bones; ++i)
        json += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "root", "length": 10, "x": )" +
                std::to_string(i % 100) + "}";
    json += R"(], "slots": [)";
    for (int i = 0; i < bones; ++i)
        json += std::string(i == 0 ? "" : ", ") + R"({"name": "s)" + std::to_string(i) + R"(", "bone": "b)" +
                std::to_string(i) + R"(", "attachment": "box"})";
    json += R"(], "skins": [{"name": "default", "attachments": {)";
    for (int i = 0; i < bones; ++i)
        json += std::string(i == 0 ? "" : ", ") + R"("s)" + std::to_string(i) +
                R"(": {"box": {"type": "boundingbox", "vertexCount": 2, "vertices": [0, 0, 10, 0]}})";
    json += R"(}}], "animations": {"spin": {"bones": {)";
    for (int i = 0; i < bones; ++i)
        json += std::string(i == 0 ? "" : ", ") + R"("b)" + std::to_string(i) +
                R"(": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]})";
    return json + "}}}}";
}

// One bone chained under the last: the deepest tree.
std::string DeepSkeleton(int bones)
{
    std::string json;
    json.reserve(static_cast<size_t>(bones) * 80);
    json += R"({"bones": [{"name": "b0"})";
    for (int i = 1; i < bones; ++i)
        json += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i - 1) +
                R"(", "length": 1, "x": 1})";
    return json + "]}";
}

void Read(benchmark::State& state, const std::string& json)
{
    // A first read outside the timing grows the heap: a cold heap's page faults would otherwise
    // dominate the single run that large sizes get.
    skel::SkeletonJson(nullptr).ReadSkeletonData(json.data(), json.size());
    for (auto _ : state) {
        skel::SkeletonJson reader(nullptr);
        auto data = reader.ReadSkeletonData(json.data(), json.size());
        if (data == nullptr)
            state.SkipWithError(reader.Error().c_str());
        benchmark::DoNotOptimize(data);
    }
    state.SetComplexityN(state.range(0));
}

void BM_SkeletonReadWide(benchmark::State& state)
{
    Read(state, WideSkeleton(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SkeletonReadWide)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMillisecond)->Complexity();

void BM_SkeletonReadDeep(benchmark::State& state)
{
    Read(state, DeepSkeleton(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SkeletonReadDeep)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_SkeletonPoseWide(benchmark::State& state)
{
    const std::string json = WideSkeleton(static_cast<int>(state.range(0)));
    skel::SkeletonJson reader(nullptr);
    const auto data = reader.ReadSkeletonData(json.data(), json.size());
    if (data == nullptr) {
        state.SkipWithError(reader.Error().c_str());
        return;
    }
    skel::Skeleton skeleton(*data);
    const skel::Animation* spin = data->FindAnimation("spin");
    float time = 0;
    for (auto _ : state) {
        spin->Apply(skeleton, time, time + 0.01f, true, nullptr, 1);
        skeleton.UpdateWorldTransform();
        time += 0.01f;
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SkeletonPoseWide)->RangeMultiplier(4)->Range(256, 16384)->Complexity();
} // namespace
