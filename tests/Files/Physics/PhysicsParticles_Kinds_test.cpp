// What each particle flag and group flag decides, each against plain water in the same scene, and
// particles and bodies pushing each other.
#include "Files/Physics/PhysicsParticles.h"
#include "PhysicsParticleWorld.h"
#include "support/PhysicsShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace host;

namespace {
// Sixty steps make one second, so the step counts below read as time: 120 steps are two seconds,
// 240 four and 300 five.
constexpr float kDt = 1.0f / 60.0f;
constexpr float kRadius = 0.05f;
// Written out as 0.75 * 2 * 0.05 rather than derived, so a change to kRadius needs a matching
// change here. Expected widths and spacings in the tests rest on it.
constexpr float kStride = 0.075f; // the grid of group fills: 0.75 diameters

// A static floor whose top is at y = 4.
void Floor(ParticleWorld& world)
{
    PhysBody* floor = world.CreateBody(PhysBodyDef{});
    PhysFixtureDef fixture;
    // A half height of 0.5 around y = 4.5 puts the top at 4.0. Gravity is positive in these
    // scenes, so y grows downwards and a smaller y is higher.
    fixture.shape = Box(20.0f, 0.5f, {0.0f, 4.5f});
    floor->CreateFixture(fixture);
}

// The bounds start inside out, so the first particle measured replaces all four. With no particles
// they stay that way and Width() and Height() come out hugely negative.
struct Extent {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

// Measures particle centres, not their rims, so a filled block reads one stride narrower than its
// shape: 0.6 wide gives 0.6 - 0.075 = 0.525. A negative count means everything from first to the
// last particle.
Extent ExtentOf(const PhysParticleSystem& particles, int32_t first = 0, int32_t count = -1)
{
    Extent e;
    const int32_t end = count < 0 ? particles.Count() : first + count;
    for (int32_t i = first; i < end; ++i) {
        const PhysVec p = particles.Positions()[static_cast<size_t>(i)];
        e.left = std::min(e.left, p.x);
        e.right = std::max(e.right, p.x);
        e.top = std::min(e.top, p.y);
        e.bottom = std::max(e.bottom, p.y);
    }
    return e;
}

float Distance(PhysVec a, PhysVec b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

void StepFor(ParticleWorld& world, int32_t steps)
{
    for (int32_t n = 0; n < steps; ++n)
        world.Step(kDt, 8, 3);
}

// The radius is set before the group is created, so that the fill gets the spacing kStride
// assumes. The returned pointer is good only while the group lives: once emptied, a group without
// PHYS_GROUP_CAN_BE_EMPTY is destroyed by a later step.
PhysParticleGroup* MakeGroup(ParticleWorld& world, uint32_t flags, const PhysShape& shape, PhysVec position,
                             float angularVelocity = 0.0f, uint32_t groupFlags = 0, PhysVec velocity = {})
{
    PhysParticleSystem& particles = world.Particles();
    particles.SetRadius(kRadius);
    PhysParticleGroupDef def;
    def.flags = flags;
    def.groupFlags = groupFlags;
    def.shape = shape;
    def.position = position;
    def.angularVelocity = angularVelocity;
    def.linearVelocity = velocity;
    return particles.CreateGroup(def);
}

// A spinning line of three particles, weightless: how far apart its ends are after two seconds.
float SpinningLineSpan(uint32_t flags)
{
    ParticleWorld world({0.0f, 0.0f});
    // The box is 2.4 strides wide and 0.4 high, room for three particles in a single row. The
    // count is checked because the span is taken between indexes 0 and 2.
    PhysParticleGroup* line = MakeGroup(world, flags, Box(kStride * 1.2f, kStride * 0.2f), {1.0f, 1.0f}, 6.0f);
    EXPECT_EQ(line->count, 3);
    StepFor(world, 120);
    const auto& p = world.Particles().Positions();
    return Distance(p[0], p[2]);
}

// A spinning disc, weightless: the farthest a particle got from the disc's centre.
float SpinningDiscReach(uint32_t flags, float spin)
{
    ParticleWorld world({0.0f, 0.0f});
    PhysShape disc;
    disc.radius = 0.3f;
    PhysParticleGroup* group = MakeGroup(world, flags, disc, {2.0f, 2.0f}, spin);
    StepFor(world, 120);
    // The centre is read after the steps rather than taken as the starting point, so a drift of
    // the whole disc doesn't count as spreading.
    const PhysVec centre = world.Particles().GroupCentre(group);
    float reach = 0.0f;
    for (const PhysVec& p : world.Particles().Positions())
        reach = std::max(reach, Distance(p, centre));
    return reach;
}

// A block dropped on the floor: its extent once it has settled.
Extent DroppedBlock(uint32_t flags, uint32_t groupFlags = 0)
{
    ParticleWorld world({0.0f, 10.0f});
    Floor(world);
    // The block's lower edge starts at y = 2.3 and its downward speed of 2 adds to the fall. It
    // reaches the floor in under half a second, which leaves most of the four seconds for
    // settling.
    MakeGroup(world, flags, Box(0.3f, 0.3f), {0.0f, 2.0f}, 0.0f, groupFlags, {0.0f, 2.0f});
    StepFor(world, 240);
    return ExtentOf(world.Particles());
}
} // namespace

TEST(PhysicsParticleKinds, ASpringLineKeepsItsRestLengthWhileWaterFliesApart)
{
    // Three particles in a row have two gaps, so the rest length is 0.15. The spring line must end
    // within 0.0225 of that, while water must pass 0.45.
    const float rest = 2.0f * kStride;
    EXPECT_NEAR(SpinningLineSpan(PHYS_PARTICLE_SPRING), rest, 0.15f * rest);
    EXPECT_GT(SpinningLineSpan(PHYS_PARTICLE_WATER), 3.0f * rest);
}

TEST(PhysicsParticleKinds, TensileDropsHoldTogetherWhileWaterFliesApart)
{
    // The disc's radius is 0.3, so a held drop may reach half as far again, and water has to get
    // past twice the radius.
    EXPECT_LT(SpinningDiscReach(PHYS_PARTICLE_TENSILE, 2.0f), 0.45f);
    EXPECT_GT(SpinningDiscReach(PHYS_PARTICLE_WATER, 2.0f), 0.6f);
}

TEST(PhysicsParticleKinds, AnElasticBlockSpringsBackAfterLandingWhileWaterSpreads)
{
    const Extent elastic = DroppedBlock(PHYS_PARTICLE_ELASTIC);
    // The grid's own extent is 0.525 each way, and the tolerance leaves room for sagging under
    // gravity.
    EXPECT_NEAR(elastic.Width(), 0.6f - kStride, 0.15f);
    EXPECT_NEAR(elastic.Height(), 0.6f - kStride, 0.15f);
    EXPECT_LE(elastic.bottom, 4.0f);
    const Extent water = DroppedBlock(PHYS_PARTICLE_WATER);
    EXPECT_GT(water.Width(), 2.0f * elastic.Width());
    EXPECT_LT(water.Height(), 0.5f * elastic.Height());
}

TEST(PhysicsParticleKinds, ARigidGroupLandsWithItsGridIntact)
{
    ParticleWorld world({0.0f, 10.0f});
    Floor(world);
    // The particles carry no flags of their own here; the group flag alone has to keep the shape.
    MakeGroup(world, 0, Box(0.3f, 0.3f), {0.0f, 2.0f}, 0.0f, PHYS_GROUP_RIGID);
    StepFor(world, 240);
    const auto& p = world.Particles().Positions();
    EXPECT_NEAR(Distance(p[0], p[1]), kStride, 1e-3f);
    // The narrow tolerance also rules out a tilt, which would widen the extent even with the
    // spacing intact.
    EXPECT_NEAR(ExtentOf(world.Particles()).Width(), 0.6f - kStride, 0.01f);
    EXPECT_LE(ExtentOf(world.Particles()).bottom, 4.0f);
}

// Particles poured one a step onto one spot of the floor: how high the heap stands once settled.
float PouredHeapHeight(uint32_t flags)
{
    ParticleWorld world({0.0f, 10.0f});
    Floor(world);
    PhysParticleSystem& particles = world.Particles();
    particles.SetRadius(kRadius);
    PhysParticleDef def;
    def.flags = flags;
    def.velocity = {0.0f, 1.0f};
    for (int32_t n = 0; n < 300; ++n) {
        // n % 3 - 1 runs through -1, 0 and 1, so x cycles through -0.01, 0 and 0.01. Without this
        // spread the particles would fall in one exact vertical line.
        def.position = {(n % 3 - 1) * 0.01f, 3.0f};
        particles.CreateParticle(def);
        world.Step(kDt, 8, 3);
    }
    StepFor(world, 300);
    return 4.0f - ExtentOf(particles).top;
}

TEST(PhysicsParticleKinds, PowderPilesIntoAHeapWhereWaterLiesFlat)
{
    const float powder = PouredHeapHeight(PHYS_PARTICLE_POWDER);
    const float water = PouredHeapHeight(PHYS_PARTICLE_WATER);
    EXPECT_GT(powder, 0.3f);
    EXPECT_GT(powder, 3.0f * water);
}

TEST(PhysicsParticleKinds, ViscousLiquidStaysTogetherWhereSpinningWaterFliesApart)
{
    EXPECT_LT(SpinningDiscReach(PHYS_PARTICLE_VISCOUS, 1.0f), 0.45f);
    EXPECT_GT(SpinningDiscReach(PHYS_PARTICLE_WATER, 1.0f), 0.55f);
}

// A deep narrow column standing in a well: how high it stands once settled.
float ColumnHeight(uint32_t flags)
{
    ParticleWorld world({0.0f, 10.0f});
    Floor(world);
    PhysBody* sides = world.CreateBody(PhysBodyDef{});
    PhysFixtureDef wall;
    // The walls' inner faces are at x = -0.15 and 0.15, and they reach from y = 0 down to the
    // floor's top at 4, which closes the well at the bottom.
    wall.shape = Box(0.1f, 2.0f, {-0.25f, 2.0f});
    sides->CreateFixture(wall);
    wall.shape = Box(0.1f, 2.0f, {0.25f, 2.0f});
    sides->CreateFixture(wall);
    // The column is 0.28 wide in a well of 0.3, and spans y = 0.95 to 3.95, so it starts just
    // clear of the walls and the floor.
    MakeGroup(world, flags, Box(0.14f, 1.5f), {0.0f, 2.45f});
    StepFor(world, 300);
    return 4.0f - ExtentOf(world.Particles()).top;
}

TEST(PhysicsParticleKinds, StaticPressureParticlesAreSqueezedLessThanWater)
{
    // Both columns start with the same fill, so the difference in height shows how far each is
    // pressed together under its own weight.
    EXPECT_GT(ColumnHeight(PHYS_PARTICLE_STATIC_PRESSURE), ColumnHeight(PHYS_PARTICLE_WATER) + 0.05f);
}

TEST(PhysicsParticleKinds, ColourMixingParticlesBlendWhereTheyTouch)
{
    for (const uint32_t flags : {PHYS_PARTICLE_COLOUR_MIXING, PHYS_PARTICLE_WATER}) {
        SCOPED_TRACE(flags);
        ParticleWorld world({0.0f, 0.0f});
        PhysParticleSystem& particles = world.Particles();
        particles.SetRadius(kRadius);
        PhysParticleGroupDef def;
        def.flags = flags;
        def.shape = Box(0.15f, 0.15f);
        def.colour = {255, 0, 0, 255};
        def.position = {0.0f, 0.0f};
        particles.CreateGroup(def);
        def.colour = {0, 0, 255, 255};
        // Each box is 0.3 wide, so the red and the blue one meet edge to edge at x = 0.15.
        def.position = {0.3f, 0.0f};
        particles.CreateGroup(def);
        StepFor(world, 30);
        // Pure red has no blue and pure blue has no red, so a particle with both can only have got
        // them by blending.
        int32_t mixed = 0;
        for (const PhysParticleColour& c : particles.Colours())
            mixed += c.r > 0 && c.b > 0;
        if (flags == PHYS_PARTICLE_WATER)
            EXPECT_EQ(mixed, 0);
        else
            EXPECT_GT(mixed, 4);
    }
}

TEST(PhysicsParticleKinds, WallParticlesStayPutAndHoldWaterUp)
{
    ParticleWorld world({0.0f, 10.0f});
    PhysParticleGroup* shelf = MakeGroup(world, PHYS_PARTICLE_WALL, Box(0.5f, 0.04f), {0.0f, 3.0f});
    // A copy, since the steps work on the system's own positions. The shelf is created first, so
    // its particles hold the indexes from 0 to count - 1 and the water follows.
    const std::vector<PhysVec> before(world.Particles().Positions().begin(),
                                      world.Particles().Positions().begin() + shelf->count);
    MakeGroup(world, PHYS_PARTICLE_WATER, Box(0.1f, 0.1f), {0.0f, 2.7f});
    StepFor(world, 120);
    for (int32_t i = 0; i < shelf->count; ++i) {
        // Compared exactly, without a tolerance: a wall particle may not move at all.
        EXPECT_EQ(world.Particles().Positions()[static_cast<size_t>(i)].x, before[static_cast<size_t>(i)].x);
        EXPECT_EQ(world.Particles().Positions()[static_cast<size_t>(i)].y, before[static_cast<size_t>(i)].y);
    }
    // Water still above the shelf's middle line has y < 3. More than half is enough, as some may
    // run off the ends.
    int32_t held = 0;
    for (int32_t i = shelf->count; i < world.Particles().Count(); ++i)
        held += world.Particles().Positions()[static_cast<size_t>(i)].y < 3.0f;
    EXPECT_GT(held, (world.Particles().Count() - shelf->count) / 2);
}

TEST(PhysicsParticleKinds, ZombiesGoAtTheEndOfTheNextStep)
{
    ParticleWorld world({0.0f, 0.0f});
    PhysParticleSystem& particles = world.Particles();
    PhysParticleDef def;
    def.user = 1;
    particles.CreateParticle(def);
    def.flags = PHYS_PARTICLE_ZOMBIE;
    def.position = {5.0f, 0.0f};
    particles.CreateParticle(def);
    def.flags = 0;
    def.user = 3;
    def.position = {10.0f, 0.0f};
    particles.CreateParticle(def);
    // The flag alone removes nothing: the zombie is still counted until a step has run.
    EXPECT_EQ(particles.Count(), 3);
    world.Step(kDt, 8, 3);
    ASSERT_EQ(particles.Count(), 2);
    EXPECT_EQ(particles.UserData()[0], 1);
    EXPECT_EQ(particles.UserData()[1], 3);
}

// A particle shot at a weightless block: how far past the block's near side it got.
float Penetration(uint32_t groupFlags)
{
    ParticleWorld world({0.0f, 0.0f});
    PhysParticleGroup* block = MakeGroup(world, 0, Box(0.3f, 0.3f), {1.0f, 1.0f}, 0.0f, groupFlags);
    // Measured before the bullet is added, as the bullet at x = 0.3 would otherwise be the
    // leftmost particle.
    const float nearSide = ExtentOf(world.Particles()).left;
    PhysParticleDef bullet;
    bullet.position = {0.3f, 1.0f - kStride / 2.0f};
    bullet.velocity = {3.0f, 0.0f};
    const int32_t index = world.Particles().CreateParticle(bullet);
    EXPECT_EQ(index, block->count);
    // Unhindered, the bullet would cover 1.5 units in these 30 steps, from x = 0.3 to 1.8 and
    // right through the block, which ends at 1.3.
    StepFor(world, 30);
    return world.Particles().Positions()[static_cast<size_t>(index)].x - nearSide;
}

TEST(PhysicsParticleKinds, NothingGetsInsideASolidGroup)
{
    // A negative result means the bullet's centre never ended up past the first column. Without
    // the flag it has to get more than one grid space in.
    EXPECT_LT(Penetration(PHYS_GROUP_SOLID), 0.0f);
    EXPECT_GT(Penetration(0), kStride);
}

// The pointers are kept only to be compared, not followed, because the groups they name are being
// destroyed.
struct GroupGoodbyes final : PhysParticleListener {
    void ParticleGroupGone(PhysParticleGroup* group) override { gone.push_back(group); }
    std::vector<PhysParticleGroup*> gone;
};

TEST(PhysicsParticleKinds, AnEmptiedGroupGoesUnlessItMayBeEmpty)
{
    ParticleWorld world({0.0f, 0.0f});
    GroupGoodbyes listener;
    world.SetListener(&listener);
    PhysParticleGroup* plain = MakeGroup(world, 0, Box(0.1f, 0.1f), {0.0f, 0.0f});
    PhysParticleGroup* keeper = MakeGroup(world, 0, Box(0.1f, 0.1f), {5.0f, 0.0f}, 0.0f, PHYS_GROUP_CAN_BE_EMPTY);
    world.Step(kDt, 8, 3);
    EXPECT_TRUE(listener.gone.empty()); // neither is empty yet
    EXPECT_GT(world.Particles().DestroyInShape(Box(1.0f, 1.0f), {0.0f, 0.0f}, 0.0f), 0);
    EXPECT_GT(world.Particles().DestroyInShape(Box(1.0f, 1.0f), {5.0f, 0.0f}, 0.0f), 0);
    // Destroying the particles empties the group at once but leaves the group itself, so plain may
    // still be read here. The next step destroys it.
    EXPECT_EQ(plain->count, 0);
    EXPECT_EQ(keeper->count, 0);
    world.Step(kDt, 8, 3);
    ASSERT_EQ(listener.gone.size(), 1u);
    EXPECT_EQ(listener.gone[0], plain);
    // One more step shows that the plain group is reported just once and that the empty keeper
    // isn't taken later either.
    world.Step(kDt, 8, 3);
    EXPECT_EQ(listener.gone.size(), 1u);
    EXPECT_EQ(keeper->count, 0); // still there
}

TEST(PhysicsParticleKinds, AStreamOfParticlesPushesALightBox)
{
    ParticleWorld world({0.0f, 0.0f});
    PhysBodyDef def;
    def.type = PHYS_DYNAMIC;
    def.position = {1.0f, 1.0f};
    PhysBody* box = world.CreateBody(def);
    PhysFixtureDef fixture;
    fixture.shape = Box(0.2f, 0.2f);
    fixture.density = 1.0f;
    box->CreateFixture(fixture);
    // The particles fill x = 0.1 to 0.5 and the box begins at 0.8, so they start apart and meet it
    // at speed 2. Their band is narrower than the box's face.
    MakeGroup(world, 0, Box(0.2f, 0.15f), {0.3f, 1.0f}, 0.0f, 0, {2.0f, 0.0f});
    StepFor(world, 60);
    EXPECT_GT(box->Position().x, 1.1f);
    EXPECT_GT(box->LinearVelocity().x, 0.1f);
    // and no particle ended inside it
    for (const PhysVec& p : world.Particles().Positions())
        EXPECT_FALSE(std::fabs(p.x - box->Position().x) < 0.18f && std::fabs(p.y - box->Position().y) < 0.18f);
}

TEST(PhysicsParticleKinds, AMovingBodyPushesParticlesAside)
{
    ParticleWorld world({0.0f, 0.0f});
    PhysBodyDef def;
    // A kinematic body keeps its set velocity whatever it pushes, so after 60 steps at speed 1 it
    // stands at x = 1.
    def.type = PHYS_KINEMATIC;
    def.position = {0.0f, 1.0f};
    def.linearVelocity = {1.0f, 0.0f};
    PhysBody* pusher = world.CreateBody(def);
    PhysFixtureDef fixture;
    fixture.shape = Box(0.1f, 0.3f);
    pusher->CreateFixture(fixture);
    MakeGroup(world, 0, Box(0.15f, 0.15f), {0.5f, 1.0f});
    StepFor(world, 60);
    ASSERT_NEAR(pusher->Position().x, 1.0f, 0.01f);
    const Extent after = ExtentOf(world.Particles());
    // The group began between x = 0.35 and 0.65, ground the pusher has since crossed. Every
    // particle must now be ahead of its leading face, 0.1 past its centre.
    EXPECT_GT(after.left, pusher->Position().x + 0.1f);
}
