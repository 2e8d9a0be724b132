// Physics costs in a room with a world: one game step (the kit steps, the instances following
// their bodies and the collision events) with N dynamic boxes that keep colliding inside a closed
// chain, and the room start that binds a fixture to each of N instances of objects with collision
// categories (linear: filters are rewritten only when a category's mask widens); and N liquid
// particles settling in a box, one kit step at a time.
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "Host/Physics/PhysicsParticles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {
constexpr int32_t kObjects = 8;

// kObjects object types that use physics, each with a collision event with every other (events
// without code), in a current room that has a world without gravity.
class Scene {
public:
    Scene()
    {
        Physics_InstallHooks();
        Object_InitTable();
        for (int32_t i = 0; i < kObjects; ++i)
            Object_Data(Object_Add())->m_usesPhysics = true;
        for (int32_t i = 0; i < kObjects; ++i)
            for (int32_t j = 0; j < kObjects; ++j) {
                auto* event = new CEvent();
                event->m_owner = i;
                Object_Data(i)->m_events.Insert(Event_Key(EVENT_COLLISION, j), event);
            }
        Create_Object_Lists();
        m_room = new CRoom();
        Run_CurrentRoom = m_room;
        Collision_RebuildTree(true);
        m_room->m_pPhysicsWorld.reset(new CPhysicsWorld(0.1f, 60));
        m_room->m_pPhysicsWorld->SetGravity(0.0f, 0.0f);
    }
    ~Scene()
    {
        for (CInstance* instance : m_instances) {
            instance->RemoveFromLists();
            delete instance;
        }
        Run_Reset();
        delete m_room;
        Collision_Free();
        Object_FreeAll();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    CPhysicsWorld& World() { return *m_room->m_pPhysicsWorld; }

    CInstance* Add(float x, float y, int32_t object)
    {
        CInstance* instance = m_room->CreateInstanceDepth(x, y, 0, object);
        m_instances.push_back(instance);
        return instance;
    }

    // N boxes of 8 x 8 pixels on a grid with random speeds, bouncing without loss inside a closed
    // chain around them.
    void FillBoxes(int64_t n)
    {
        const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
        const float extent = static_cast<float>(side) * 16.0f + 32.0f;
        CPhysicsFixture wall;
        wall.definition = PhysicsFixture_DefaultDefinition();
        wall.SetChainShape(true);
        for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {extent, 0.0f}, {extent, extent}, {0.0f, extent}})
            wall.AddPoint(x * 0.1f, y * 0.1f);
        wall.definition.restitution = 1.0f;
        World().BindFixture(&wall, Add(0, 0, 0), 0, 0, false);
        CPhysicsFixture box;
        box.definition = PhysicsFixture_DefaultDefinition();
        box.SetBoxShape(0.4f, 0.4f);
        box.definition.density = 1.0f;
        box.definition.restitution = 1.0f;
        box.definition.friction = 0.0f;
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> speed(-3.0f, 3.0f);
        for (int64_t i = 0; i < n; ++i) {
            CInstance* instance = Add(24.0f + static_cast<float>(i % side) * 16.0f,
                                      24.0f + static_cast<float>(i / side) * 16.0f, static_cast<int32_t>(i % kObjects));
            World().BindFixture(&box, instance, 0, 0, false);
            Physics_ObjectOf(instance)->m_pBody->SetLinearVelocity({speed(rng), speed(rng)});
        }
    }

private:
    CRoom* m_room = nullptr;
    std::vector<CInstance*> m_instances;
};

void BM_PhysicsStep(benchmark::State& state)
{
    Scene scene;
    scene.FillBoxes(state.range(0));
    for (int i = 0; i < 60; ++i) // past the first crowding
        scene.World().Update(60, false);
    for (auto _ : state)
        scene.World().Update(60, false);
    state.counters["bodies"] = static_cast<double>(scene.World().Kit().BodyCount());
}
BENCHMARK(BM_PhysicsStep)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_RoomStartFixtures(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        {
            Scene scene;
            state.ResumeTiming();
            scene.FillBoxes(state.range(0));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
void BM_ParticleStep(benchmark::State& state)
{
    host::PhysWorld world({0.0f, 10.0f});
    host::PhysBodyDef def;
    host::PhysBody* box = world.CreateBody(def);
    host::PhysFixtureDef walls;
    walls.shape.kind = host::PHYS_CHAIN;
    walls.shape.loop = true;
    walls.shape.points = {{0.0f, 0.0f}, {12.0f, 0.0f}, {12.0f, 12.0f}, {0.0f, 12.0f}};
    box->CreateFixture(walls);
    host::PhysParticleSystem& particles = world.Particles();
    particles.SetRadius(0.05f);
    // A square of water of about N particles on the kit's grid of 0.075 metres.
    const float half = static_cast<float>(std::sqrt(static_cast<double>(state.range(0)))) * 0.075f / 2.0f;
    host::PhysParticleGroupDef water;
    water.position = {3.0f, 12.0f - half - 0.1f};
    water.shape.kind = host::PHYS_POLYGON;
    water.shape.points = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    particles.CreateGroup(water);
    for (auto _ : state)
        world.Step(1.0f / 60.0f, 8, 3);
    state.counters["particles"] = particles.Count();
}
BENCHMARK(BM_ParticleStep)->Arg(1000)->Arg(3000)->Arg(5000)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_RoomStartFixtures)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();
} // namespace
