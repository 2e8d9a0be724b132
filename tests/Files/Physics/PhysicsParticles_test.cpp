// The particle system: a dam break that settles inside its box with every particle kept,
// groups that stay contiguous through deletes and joins, fills on the kit's grid, the limits, and
// the same run giving the same positions.
#include "Files/Physics/PhysicsParticles.h"
#include "PhysicsParticleWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace host;

namespace {
PhysShape BoxShape(float hw, float hh, PhysVec centre = {})
{
    PhysShape shape;
    shape.kind = PHYS_POLYGON;
    shape.radius = PHYS_POLYGON_RADIUS;
    shape.points = {{centre.x - hw, centre.y - hh},
                    {centre.x + hw, centre.y - hh},
                    {centre.x + hw, centre.y + hh},
                    {centre.x - hw, centre.y + hh}};
    return shape;
}

// A closed box of thin static walls, inside from (0, 0) to (size, size).
void Walls(ParticleWorld& world, float size)
{
    PhysBodyDef def;
    PhysBody* walls = world.CreateBody(def);
    const float h = size / 2.0f;
    for (const auto& [hw, hh, cx, cy] : {std::array{h, 0.05f, h, -0.05f}, std::array{h, 0.05f, h, size + 0.05f},
                                         std::array{0.05f, h, -0.05f, h}, std::array{0.05f, h, size + 0.05f, h}}) {
        PhysFixtureDef fixture;
        fixture.shape = BoxShape(hw, hh, {cx, cy});
        walls->CreateFixture(fixture);
    }
}

std::vector<PhysVec> DamBreak(int32_t steps, int32_t* count)
{
    ParticleWorld world({0.0f, 10.0f});
    Walls(world, 4.0f);
    PhysParticleSystem& particles = world.Particles();
    particles.SetRadius(0.05f);
    PhysParticleGroupDef dam;
    dam.position = {0.8f, 2.45f};
    dam.shape = BoxShape(0.75f, 1.5f);
    EXPECT_NE(particles.CreateGroup(dam), nullptr);
    *count = particles.Count();
    for (int32_t n = 0; n < steps; ++n)
        world.Step(1.0f / 60.0f, 8, 3);
    return particles.Positions();
}
} // namespace

TEST(PhysicsParticles, ADamBreakSettlesInsideItsBox)
{
    int32_t created = 0;
    const std::vector<PhysVec> settled = DamBreak(600, &created);
    ASSERT_GT(created, 500);
    ASSERT_EQ(static_cast<int32_t>(settled.size()), created);
    float right = 0.0f;
    float top = 4.0f;
    for (const PhysVec& p : settled) {
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 4.0f);
        EXPECT_GE(p.y, 0.0f);
        EXPECT_LE(p.y, 4.0f);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
    }
    EXPECT_GT(right, 3.5f); // the water spread over the floor
    EXPECT_GT(top, 2.5f);   // and is lower than the dam was high
}

TEST(PhysicsParticles, TheSameRunGivesTheSamePositions)
{
    int32_t a = 0;
    int32_t b = 0;
    const std::vector<PhysVec> first = DamBreak(120, &a);
    const std::vector<PhysVec> second = DamBreak(120, &b);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].x, second[i].x);
        EXPECT_EQ(first[i].y, second[i].y);
    }
}

TEST(PhysicsParticles, AHugeRadiusKeepsTheStepBounded)
{
    // Every particle neighbours every other: the pairs kept stay a few dozen per particle.
    ParticleWorld world({0.0f, 10.0f});
    PhysParticleSystem& particles = world.Particles();
    PhysParticleDef def;
    for (int32_t i = 0; i < 4000; ++i) {
        def.position = {static_cast<float>(i % 64) * 0.01f, static_cast<float>(i / 64) * 0.01f};
        particles.CreateParticle(def);
    }
    particles.SetRadius(1000.0f);
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(particles.Count(), 4000);
    for (const PhysVec& p : particles.Positions())
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(PhysicsParticles, FastParticlesStopAtWalls)
{
    ParticleWorld world({0.0f, 0.0f});
    PhysBodyDef def;
    PhysBody* wall = world.CreateBody(def);
    PhysFixtureDef edge;
    edge.shape.kind = PHYS_EDGE;
    edge.shape.points = {{1.0f, -1.0f}, {1.0f, 1.0f}};
    wall->CreateFixture(edge);
    PhysParticleSystem& particles = world.Particles();
    PhysParticleDef particle;
    particle.velocity = {600.0f, 0.0f}; // 10 metres a step
    particles.CreateParticle(particle);
    particle.position = {2.0f, 0.0f};
    particle.velocity = {-600.0f, 0.0f};
    particles.CreateParticle(particle);
    for (int n = 0; n < 10; ++n)
        world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_LT(particles.Positions()[0].x, 1.0f);
    EXPECT_GT(particles.Positions()[1].x, 1.0f);
}

TEST(PhysicsParticles, GroupsStayContiguousThroughDeletesAndJoins)
{
    PhysParticleSystem particles;
    particles.SetRadius(0.1f);
    PhysParticleGroupDef def;
    def.shape.kind = PHYS_CIRCLE;
    def.shape.radius = 0.5f;
    def.user = 1;
    PhysParticleGroup* a = particles.CreateGroup(def);
    PhysParticleDef lone;
    lone.position = {5.0f, 5.0f};
    lone.user = 9;
    particles.CreateParticle(lone);
    def.position = {3.0f, 0.0f};
    def.user = 2;
    PhysParticleGroup* b = particles.CreateGroup(def);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int32_t each = a->count;
    ASSERT_GT(each, 10);
    EXPECT_EQ(b->first, each + 1);

    // A range's particles carry their group's user data.
    const auto expectRange = [&particles](const PhysParticleGroup* g, intptr_t user) {
        for (int32_t i = 0; i < g->count; ++i)
            EXPECT_EQ(particles.UserData()[static_cast<size_t>(g->first + i)], user) << i;
    };
    // Delete the right half of a.
    PhysShape half = BoxShape(0.5f, 1.0f, {0.5f, 0.0f});
    const int32_t gone = particles.DestroyInShape(half, {0.0f, 0.0f}, 0.0f);
    EXPECT_GT(gone, 0);
    EXPECT_EQ(a->count, each - gone);
    EXPECT_EQ(b->first, a->count + 1);
    for (int32_t i = 0; i < a->count; ++i)
        EXPECT_LE(particles.Positions()[static_cast<size_t>(i)].x, 0.0f);
    particles.DestroyParticle(0);
    expectRange(a, 1);
    expectRange(b, 2);

    // Join b into a: a's range grows over b's particles, the lone particle moves after them.
    const int32_t before = a->count + b->count;
    particles.JoinGroups(a, b);
    EXPECT_EQ(a->count, before);
    EXPECT_EQ(a->first, 0);
    EXPECT_EQ(particles.UserData()[static_cast<size_t>(a->count)], 9);
    int32_t seconds = 0;
    for (int32_t i = 0; i < a->count; ++i)
        seconds += particles.UserData()[static_cast<size_t>(i)] == 2;
    EXPECT_EQ(seconds, each);

    particles.DestroyGroup(a);
    EXPECT_EQ(particles.Count(), 1);
    EXPECT_EQ(particles.UserData()[0], 9);
}

TEST(PhysicsParticles, GroupsFillTheirShapeOnTheKitsGrid)
{
    const RefusalLog log;
    PhysParticleSystem particles;
    particles.SetRadius(0.1f);
    PhysParticleGroupDef def;
    def.shape = BoxShape(0.3f, 0.3f);
    def.position = {1.0f, 2.0f};
    def.linearVelocity = {1.0f, 0.0f};
    def.angularVelocity = 2.0f;
    PhysParticleGroup* group = particles.CreateGroup(def);
    ASSERT_NE(group, nullptr);
    // A grid of 0.15 metres from -0.3 up to (not at) 0.3: 4 x 4 particles, centred 0.075 short of
    // the group's position; each moves with the group's velocity and its turn.
    EXPECT_EQ(group->count, 16);
    EXPECT_NEAR(particles.Positions()[1].x - particles.Positions()[0].x, 0.15f, 1e-5f);
    const PhysVec centre = particles.GroupCentre(group);
    EXPECT_NEAR(centre.x, 0.925f, 1e-4f);
    EXPECT_NEAR(centre.y, 1.925f, 1e-4f);
    EXPECT_NEAR(particles.GroupVelocity(group).x, 1.0f + 2.0f * 0.075f, 1e-4f);
    EXPECT_NEAR(particles.GroupVelocity(group).y, -2.0f * 0.075f, 1e-4f);
    EXPECT_NEAR(particles.GroupAngularVelocity(group), 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(particles.GroupMass(group), 16.0f * particles.ParticleMass());
    EXPECT_GT(particles.GroupInertia(group), 0.0f);

    particles.SetMaxCount(particles.Count() + 1);
    PhysParticleDef one;
    EXPECT_EQ(particles.CreateParticle(one), 16);
    EXPECT_EQ(particles.CreateParticle(one), -1);
    // A fill that would need more grid points than a system can hold is refused, not attempted.
    particles.SetRadius(1e-6f);
    PhysParticleGroupDef vast;
    vast.shape = BoxShape(10.0f, 10.0f);
    EXPECT_EQ(particles.CreateGroup(vast), nullptr);
    PhysParticleGroupDef bad;
    bad.shape.kind = PHYS_EDGE;
    bad.shape.points = {{0, 0}, {1, 0}};
    EXPECT_EQ(particles.CreateGroup(bad), nullptr);
    ASSERT_EQ(log.Refusals().size(), 1u); // an edge is no shape to fill, not a refusal
    EXPECT_EQ(log.Refusals()[0], "particle group: the shape holds too many particles for the particle radius");
}

// A polygon is the kit's convex hull of its points: given in any order, or with a point inside, it
// fills and clears the same particles as its corners in order.
TEST(PhysicsParticles, PolygonsAreTheHullOfTheirPoints)
{
    const auto fill = [](std::vector<PhysVec> points) {
        PhysParticleSystem particles;
        particles.SetRadius(0.1f);
        PhysParticleGroupDef def;
        def.shape.kind = PHYS_POLYGON;
        def.shape.points = std::move(points);
        const PhysParticleGroup* group = particles.CreateGroup(def);
        return group != nullptr ? group->count : -1;
    };
    const int32_t square = fill({{-0.6f, -0.6f}, {0.6f, -0.6f}, {0.6f, 0.6f}, {-0.6f, 0.6f}});
    EXPECT_EQ(square, 64);
    EXPECT_EQ(fill({{-0.6f, -0.6f}, {0.6f, 0.6f}, {0.6f, -0.6f}, {-0.6f, 0.6f}}), square); // crossed order
    EXPECT_EQ(fill({{0.6f, 0.6f}, {0.0f, 0.1f}, {-0.6f, -0.6f}, {0.6f, -0.6f}, {-0.6f, 0.6f}}), square);
    // The four corners of a box and a fifth point past its top: the pentagon holds more.
    EXPECT_GT(fill({{-0.6f, -0.6f}, {0.6f, -0.6f}, {0.6f, 0.6f}, {-0.6f, 0.6f}, {0.0f, -1.5f}}), square + 8);

    PhysParticleSystem particles;
    particles.SetRadius(0.1f);
    for (float x : {-1.0f, 0.0f, 1.0f}) {
        PhysParticleDef one;
        one.position = {x, 0.0f};
        particles.CreateParticle(one);
    }
    PhysShape crossed;
    crossed.kind = PHYS_POLYGON;
    crossed.points = {{-0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}};
    EXPECT_EQ(particles.DestroyInShape(crossed, {1.0f, 0.0f}, 0.0f), 1);
    EXPECT_EQ(particles.DestroyInShape(crossed, {0.0f, 0.0f}, 0.0f), 1);
    ASSERT_EQ(particles.Count(), 1);
    EXPECT_EQ(particles.Positions()[0].x, -1.0f);
}
