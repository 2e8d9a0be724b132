// Physics costs in a room with a world: one game step (the kit steps, the instances following
// their bodies and the collision events) with N dynamic boxes that keep colliding inside a closed
// chain, and the room start that binds a fixture to each of N instances of objects with collision
// categories (linear: filters are rewritten only when a category's mask widens); and N liquid
// particles settling in a box, one kit step and one particle step at a time.
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "physics/PhysicsScene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {
void BM_PhysicsStep(benchmark::State& state)
{
    PhysicsScene scene;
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
            PhysicsScene scene;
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
    const std::unique_ptr<host::PhysWorld> made = host::Phys_CreateWorld({0.0f, 10.0f});
    host::PhysWorld& world = *made;
    host::PhysBodyDef def;
    host::PhysBody* box = world.CreateBody(def);
    host::PhysFixtureDef walls;
    walls.shape.kind = host::PHYS_CHAIN;
    walls.shape.loop = true;
    walls.shape.points = {{0.0f, 0.0f}, {12.0f, 0.0f}, {12.0f, 12.0f}, {0.0f, 12.0f}};
    box->CreateFixture(walls);
    PhysParticleSystem particles;
    particles.SetRadius(0.05f);
    // A square of water of about N particles on the kit's grid of 0.075 metres.
    const float half = static_cast<float>(std::sqrt(static_cast<double>(state.range(0)))) * 0.075f / 2.0f;
    PhysParticleGroupDef water;
    water.position = {3.0f, 12.0f - half - 0.1f};
    water.shape.kind = host::PHYS_POLYGON;
    water.shape.points = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    particles.CreateGroup(water);
    const float dt = 1.0f / 60.0f;
    for (auto _ : state) {
        world.Step(dt, 8, 3);
        particles.Step(dt, world.Gravity(), world.ParticleCollider());
    }
    state.counters["particles"] = particles.Count();
}
BENCHMARK(BM_ParticleStep)->Arg(1000)->Arg(3000)->Arg(5000)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_RoomStartFixtures)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();
} // namespace
