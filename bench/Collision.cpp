// Collision costs on a scene of N instances that all move every step: the tree upkeep plus the
// collision pass, and place_meeting asked by every instance, each against a brute-force loop over
// all pairs on the same scene. The brute-force runs stop at 10,000 instances (100,000 would need
// about 5 × 10^9 pair tests per step).
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_CollisionPass.h"
#include "Files/Object/Object_CollisionQuery.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/GameFileBuilder_Sprite.h"
#include "common/SceneTeardown.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {
constexpr int64_t kBruteLimit = 10000;

// A 16 x 16 sprite with its box over the whole frame, loaded through the sprite chunk loader.
void LoadSquareSprite()
{
    SpriteEntry square;
    square.name = "spr_square";
    square.frames = {std::nullopt};
    GameFileBuilder b;
    WriteSprites(b, {square});
    b.StringChunk();
    static BuiltGameFile file;
    file = b.Finish();
    const ChunkLayout* chunk = file.Find("SPRT");
    Form_BeginLoad(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()));
    Sprite_Load({file.bytes.data(), static_cast<uint32_t>(file.bytes.size()), file.bytes.data() + chunk->offset + 8,
                 chunk->length});
}

// N instances of one object that has a collision event with itself (an event without code), 16 x 16
// boxes spread so that each meets about two others, each with its own small speed.
class Scene {
public:
    explicit Scene(int64_t n) : m_rng(42)
    {
        LoadSquareSprite();
        Object_InitTable();
        const int32_t index = Object_Add();
        CObject* object = Object_Data(index);
        object->m_spriteIndex = 0;
        auto* event = new CEvent();
        event->m_owner = index;
        object->m_events.Insert(Event_Key(EVENT_COLLISION, index), event);
        object->m_flags |= OBJECT_COLLISION_EVENTS;
        m_room = new CRoom();
        Run_CurrentRoom = m_room;
        Collision_RebuildTree(true);
        m_side = static_cast<float>(std::sqrt(static_cast<double>(n)) * 40.0);
        std::uniform_real_distribution<float> pos(0.0f, m_side);
        std::uniform_real_distribution<float> speed(-2.0f, 2.0f);
        for (int64_t i = 0; i < n; ++i) {
            CInstance* instance = m_room->CreateInstanceDepth(pos(m_rng), pos(m_rng), 0, index);
            instance->m_hspeed = speed(m_rng);
            instance->m_vspeed = speed(m_rng);
            m_instances.push_back(instance);
        }
        Collision_EventPass();
    }
    ~Scene()
    {
        EndBenchScene(m_instances, m_room);
        Sprite_Init();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Every instance takes one step, bouncing at the scene's edges.
    void Move()
    {
        for (CInstance* instance : m_instances) {
            if (instance->m_x + instance->m_hspeed < 0 || instance->m_x + instance->m_hspeed > m_side)
                instance->m_hspeed = -instance->m_hspeed;
            if (instance->m_y + instance->m_vspeed < 0 || instance->m_y + instance->m_vspeed > m_side)
                instance->m_vspeed = -instance->m_vspeed;
            instance->m_xPrevious = instance->m_x;
            instance->m_yPrevious = instance->m_y;
            instance->SetPosition(instance->m_x + instance->m_hspeed, instance->m_y + instance->m_vspeed);
        }
    }

    // All pairs tested one by one; the number that collide.
    int64_t BrutePairs()
    {
        for (CInstance* instance : m_instances)
            instance->Compute_BoundingBox(false);
        int64_t hits = 0;
        for (size_t i = 0; i < m_instances.size(); ++i)
            for (size_t j = i + 1; j < m_instances.size(); ++j)
                hits += Collision_Instances(m_instances[i], m_instances[j], false) ? 1 : 0;
        return hits;
    }

    // Whether each instance one pixel to the right would meet another, by a walk over all.
    int64_t BrutePlaceMeeting()
    {
        int64_t hits = 0;
        for (CInstance* self : m_instances) {
            const float x = self->m_x;
            self->SetPosition(x + 1, self->m_y);
            for (CInstance* other : m_instances)
                if (Collision_Instances(other, self, true)) {
                    ++hits;
                    break;
                }
            self->SetPosition(x, self->m_y);
        }
        return hits;
    }

    std::vector<CInstance*> m_instances;

private:
    std::mt19937 m_rng;
    CRoom* m_room;
    float m_side = 0;
};

void BM_TreePass(benchmark::State& state)
{
    Scene scene(state.range(0));
    for (auto _ : state) {
        scene.Move();
        Collision_EventPass();
        benchmark::DoNotOptimize(Collision_LastPassStats().events);
    }
    state.SetComplexityN(state.range(0));
}

void BM_BrutePass(benchmark::State& state)
{
    Scene scene(state.range(0));
    for (auto _ : state) {
        scene.Move();
        benchmark::DoNotOptimize(scene.BrutePairs());
    }
    state.SetComplexityN(state.range(0));
}

void BM_TreePlaceMeeting(benchmark::State& state)
{
    Scene scene(state.range(0));
    for (auto _ : state) {
        int64_t hits = 0;
        for (CInstance* self : scene.m_instances)
            hits += Command_PlaceMeeting(self, self->m_x + 1, self->m_y, 0) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetComplexityN(state.range(0));
}

void BM_BrutePlaceMeeting(benchmark::State& state)
{
    Scene scene(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.BrutePlaceMeeting());
    state.SetComplexityN(state.range(0));
}
} // namespace

BENCHMARK(BM_TreePass)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_BrutePass)
    ->RangeMultiplier(10)
    ->Range(1000, kBruteLimit)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);
BENCHMARK(BM_TreePlaceMeeting)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_BrutePlaceMeeting)
    ->RangeMultiplier(10)
    ->Range(1000, kBruteLimit)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);
