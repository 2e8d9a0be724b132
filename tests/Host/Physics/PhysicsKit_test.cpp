// The physics kit against analytic results (free fall, an elastic impact, a pendulum's period),
// and the bridges it puts over Box2D: 32-bit filters, two-sided chains, refusals in place of
// Box2D's assertions, joints that go with what they depend on, springs read back as set.
#include "Host/Physics/PhysicsKit.h"
#include "support/PhysicsShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace host;

namespace {
// Texts of the conditions that failed, in the order they were reported. The handler is a plain
// function without a context, so they are collected here and cleared before each test.
std::vector<std::string> g_refusals;

// The handler is given the condition itself, so one that holds has to be passed over.
void Record(bool condition, const char* text)
{
    if (!condition)
        g_refusals.push_back(text);
}

class PhysicsKit : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_refusals.clear();
        Phys_SetAssertHandler(Record);
    }
    // Handler and list outlive the fixture, so the handler is taken out again.
    void TearDown() override { Phys_SetAssertHandler(nullptr); }
};

// The radius is passed on unchecked, as some tests need a circle that CreateFixture refuses.
PhysShape Circle(float radius)
{
    PhysShape shape;
    shape.kind = PHYS_CIRCLE;
    shape.radius = radius;
    return shape;
}

// Makes a body with a single fixture. The definition must be one that CreateBody accepts, because
// its result is used without a check. Static bodies are given density 0 by the callers.
PhysBody* Body(PhysWorld& world, PhysBodyType type, PhysVec at, const PhysShape& shape, float density = 1.0f,
               float restitution = 0.0f)
{
    PhysBodyDef def;
    def.type = type;
    def.position = at;
    // A sleeping body is no longer simulated, which would stop motion the tests still measure.
    def.allowSleep = false;
    PhysBody* body = world.CreateBody(def);
    PhysFixtureDef fixture;
    fixture.shape = shape;
    fixture.density = density;
    fixture.restitution = restitution;
    // Without friction a contact acts only along its normal, so the analytic results need no term
    // for sliding.
    fixture.friction = 0.0f;
    body->CreateFixture(fixture);
    return body;
}

// Writes down what the world reports. The fixture and joint pointers name things that are going
// away, so they are good for comparing only, not for reading through. Wanting each contact leaves
// the decision to the filters.
struct Goodbyes final : PhysListener {
    bool WantsContact(const PhysFixture*, const PhysFixture*) override { return true; }
    void Contact(const PhysContact& c) override { contacts.push_back(c); }
    void FixtureGone(PhysFixture* f) override { fixtures.push_back(f); }
    void JointGone(PhysJoint* j) override { joints.push_back(j); }
    std::vector<PhysContact> contacts;
    std::vector<PhysFixture*> fixtures;
    std::vector<PhysJoint*> joints;
};
} // namespace

// Each step first adds gravity to the speed and then moves by the new speed, which puts the ball
// slightly ahead of the exact parabola. After step 1 the speed is 0.1667 and y is 0.00278; after
// step 60 they are 10 and 5.083, where the exact fall would be 5.
TEST_F(PhysicsKit, FreeFallFollowsTheSemiImplicitEulerSteps)
{
    const std::unique_ptr<PhysWorld> made = Phys_CreateWorld({0.0f, 10.0f});
    PhysWorld& world = *made;
    PhysBody* ball = Body(world, PHYS_DYNAMIC, {0.0f, 0.0f}, Circle(0.5f));
    const float dt = 1.0f / 60.0f;
    for (int n = 1; n <= 60; ++n) {
        world.Step(dt, 8, 3);
        // v_n = g n dt, y_n = g dt^2 n (n + 1) / 2
        EXPECT_NEAR(ball->LinearVelocity().y, 10.0f * n * dt, 1e-4f) << n;
        EXPECT_NEAR(ball->Position().y, 10.0f * dt * dt * n * (n + 1) / 2.0f, 1e-4f) << n;
    }
    // An exact comparison is right here, as nothing acts along x.
    EXPECT_EQ(ball->Position().x, 0.0f);
}

// The centres are 4 apart and the radii add up to 1, so at speed 5 the circles meet after 3 / 5 =
// 0.6 s, step 72 of 120. With equal masses and restitution 1 the first stops and the second leaves
// with the whole speed.
TEST_F(PhysicsKit, ElasticImpactKeepsMomentumAndSwapsEqualMasses)
{
    const std::unique_ptr<PhysWorld> made = Phys_CreateWorld({0.0f, 0.0f});
    PhysWorld& world = *made;
    PhysBody* a = Body(world, PHYS_DYNAMIC, {-2.0f, 0.0f}, Circle(0.5f), 1.0f, 1.0f);
    PhysBody* b = Body(world, PHYS_DYNAMIC, {2.0f, 0.0f}, Circle(0.5f), 1.0f, 1.0f);
    a->SetLinearVelocity({5.0f, 0.0f});
    const float before = a->Mass() * a->LinearVelocity().x + b->Mass() * b->LinearVelocity().x;
    for (int n = 0; n < 120; ++n)
        world.Step(1.0f / 120.0f, 8, 3);
    const float after = a->Mass() * a->LinearVelocity().x + b->Mass() * b->LinearVelocity().x;
    // The tolerance is a thousandth of the momentum, tighter than the one for the single speeds,
    // because the impact may lose a little speed but not momentum.
    EXPECT_NEAR(after, before, 1e-3f * std::fabs(before));
    EXPECT_NEAR(a->LinearVelocity().x, 0.0f, 0.05f);
    EXPECT_NEAR(b->LinearVelocity().x, 5.0f, 0.05f);
}

TEST_F(PhysicsKit, PendulumSwingsWithItsPeriod)
{
    const float g = 10.0f;
    const float length = 1.0f;
    const std::unique_ptr<PhysWorld> made = Phys_CreateWorld({0.0f, g});
    PhysWorld& world = *made;
    PhysBody* pin = Body(world, PHYS_STATIC, {0.0f, 0.0f}, Circle(0.05f), 0.0f);
    // The formula for the period holds for small swings. At 0.1 rad the true period is longer by
    // about 0.1 * 0.1 / 16, or 0.06 percent, far inside the 2 percent allowed.
    const float angle = 0.1f;
    PhysBody* bob = Body(world, PHYS_DYNAMIC, {length * std::sin(angle), length * std::cos(angle)}, Circle(0.05f));
    PhysJointDef def;
    def.kind = PHYS_DISTANCE;
    def.bodyA = pin;
    def.bodyB = bob;
    // Both anchors are the centres, so the joint takes its length from the starting distance, 1.
    def.anchorA = pin->Position();
    def.anchorB = bob->Position();
    ASSERT_NE(world.CreateJoint(def), nullptr);
    const float dt = 1.0f / 480.0f;
    std::vector<float> crossings; // times at which x turns from positive to negative
    float previous = bob->Position().x;
    // Five seconds hold at least two crossings in the same direction: with a period of about 1.99
    // s they come near 0.5, 2.5 and 4.5 s.
    for (int n = 1; n <= 480 * 5; ++n) {
        world.Step(dt, 10, 10);
        const float x = bob->Position().x;
        // Takes the motion within the step as a straight line. With previous at 0.002 and x at
        // -0.001 the quotient is 1/3, so the crossing lies a third of a step before n * dt.
        if (previous > 0.0f && x <= 0.0f)
            crossings.push_back(n * dt - dt * x / (x - previous));
        previous = x;
    }
    ASSERT_GE(crossings.size(), 2u);
    // Averaged over the swings between the first and last crossing, which needs at least two of
    // them to avoid dividing by zero.
    const float period = (crossings.back() - crossings.front()) / static_cast<float>(crossings.size() - 1);
    const float expected = 2.0f * 3.14159265f * std::sqrt(length / g);
    EXPECT_NEAR(period, expected, 0.02f * expected);
}

TEST_F(PhysicsKit, FiltersOfThirtyTwoBitsDecideContacts)
{
    // Without a shared group, each side's category has to be in the other's mask. With one, the
    // group's sign decides and the masks do not count: the third case touches although both masks
    // are 0.
    struct Case {
        uint32_t categoryA, maskA, categoryB, maskB;
        int16_t groupA, groupB;
        bool touch;
    };
    const Case cases[] = {
        {1u << 20, 1u << 31, 1u << 31, 1u << 20, 0, 0, true},  // bits above 16 are kept
        {1u << 20, 1u << 30, 1u << 31, 1u << 20, 0, 0, false}, // one side's mask lacks the other
        {1, 0, 2, 0, 3, 3, true},                              // a positive shared group always touches
        {1, 0xFFFFFFFF, 1, 0xFFFFFFFF, -2, -2, false},         // a negative shared group never does
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.categoryA);
        const std::unique_ptr<PhysWorld> made = Phys_CreateWorld({0.0f, 10.0f});
        PhysWorld& world = *made;
        Goodbyes listener;
        world.SetListener(&listener);
        // The floor's top is at 1 - 0.5 = 0.5, just where the box's underside starts. A box that
        // touches therefore stays near 0, while one let through falls about 5 in the 60 steps.
        PhysBody* floor = Body(world, PHYS_STATIC, {0.0f, 1.0f}, Box(5.0f, 0.5f), 0.0f);
        PhysBody* box = Body(world, PHYS_DYNAMIC, {0.0f, 0.0f}, Box(0.5f, 0.5f));
        // The filters are set before the first step, so no contact has been made under the default
        // ones.
        floor->Fixtures().front()->SetFilter({c.categoryA, c.maskA, c.groupA});
        box->Fixtures().front()->SetFilter({c.categoryB, c.maskB, c.groupB});
        for (int n = 0; n < 60; ++n)
            world.Step(1.0f / 60.0f, 8, 3);
        EXPECT_EQ(!listener.contacts.empty(), c.touch);
        EXPECT_EQ(box->Position().y < 0.1f, c.touch);
        // The listener is declared after the world and so destroyed before it; the world must not
        // hold it by then.
        world.SetListener(nullptr);
    }
}

// Gravity always points at the line from the ball's side. For side 1 it is -10 and the ball drops
// from y = 2 to rest at 0.25, its radius; for side -1 everything is mirrored.
TEST_F(PhysicsKit, ChainsAndEdgesHoldFromBothSides)
{
    for (const PhysShapeKind kind : {PHYS_CHAIN, PHYS_EDGE})
        for (const float side : {-1.0f, 1.0f}) {
            SCOPED_TRACE(kind * 10 + static_cast<int>(side));
            const std::unique_ptr<PhysWorld> made = Phys_CreateWorld({0.0f, -10.0f * side});
            PhysWorld& world = *made;
            PhysShape line;
            line.kind = kind;
            line.radius = PHYS_POLYGON_RADIUS;
            // The chain has its middle point right below the ball, so the joint between two
            // segments is tested as well.
            line.points = kind == PHYS_CHAIN ? std::vector<PhysVec>{{-5, 0}, {0, 0}, {5, 0}}
                                             : std::vector<PhysVec>{{-5, 0}, {5, 0}};
            PhysBody* ground = Body(world, PHYS_STATIC, {0.0f, 0.0f}, line, 0.0f);
            // However the line is made to hold from both sides, the caller sees a single fixture.
            ASSERT_EQ(ground->Fixtures().size(), 1u);
            PhysBody* ball = Body(world, PHYS_DYNAMIC, {0.0f, 2.0f * side}, Circle(0.25f));
            for (int n = 0; n < 180; ++n)
                world.Step(1.0f / 60.0f, 8, 3);
            EXPECT_NEAR(ball->Position().y, 0.25f * side, 0.05f);
        }
    EXPECT_TRUE(g_refusals.empty());
}

TEST_F(PhysicsKit, WhatBox2DWouldAssertOnIsRefused)
{
    const std::unique_ptr<PhysWorld> made = Phys_CreateWorld({0.0f, 10.0f});
    PhysWorld& world = *made;
    PhysBody* a = Body(world, PHYS_DYNAMIC, {0.0f, 0.0f}, Circle(0.5f));
    PhysBody* b = Body(world, PHYS_DYNAMIC, {2.0f, 0.0f}, Circle(0.5f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto shape = [](PhysShapeKind kind, std::vector<PhysVec> points, bool loop = false) {
        PhysShape s;
        s.kind = kind;
        s.radius = PHYS_POLYGON_RADIUS;
        s.points = std::move(points);
        s.loop = loop;
        return s;
    };
    // In order: too few points, three on one line, nine points where Box2D takes eight, a triangle
    // too small, a chain of one point, a loop of two, a repeated chain point, an edge without
    // length, a coordinate that is not a number, and a negative radius.
    const PhysShape badShapes[] = {
        shape(PHYS_POLYGON, {{0, 0}, {1, 0}}),
        shape(PHYS_POLYGON, {{0, 0}, {1, 0}, {2, 0}}),
        shape(PHYS_POLYGON, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 2}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}}),
        shape(PHYS_POLYGON, {{0, 0}, {0.001f, 0}, {0, 0.001f}}),
        shape(PHYS_CHAIN, {{0, 0}}),
        shape(PHYS_CHAIN, {{0, 0}, {1, 0}}, true),
        shape(PHYS_CHAIN, {{0, 0}, {0, 0}, {1, 0}}),
        shape(PHYS_EDGE, {{1, 1}, {1, 1}}),
        shape(PHYS_POLYGON, {{0, 0}, {nan, 0}, {1, 1}}),
        Circle(-1.0f),
    };
    for (const PhysShape& s : badShapes) {
        PhysFixtureDef def;
        def.shape = s;
        EXPECT_EQ(a->CreateFixture(def), nullptr);
    }
    // Exactly one report for each shape: a refusal neither goes unreported nor reports twice.
    EXPECT_EQ(g_refusals.size(), std::size(badShapes));

    g_refusals.clear();
    PhysBodyDef damped;
    damped.linearDamping = -1.0f;
    EXPECT_EQ(world.CreateBody(damped), nullptr);
    PhysBodyDef lost;
    lost.position = {nan, 0.0f};
    EXPECT_EQ(world.CreateBody(lost), nullptr);

    PhysJointDef same;
    // A joint needs two different bodies.
    same.bodyA = same.bodyB = a;
    EXPECT_EQ(world.CreateJoint(same), nullptr);
    PhysJointDef pulley;
    pulley.kind = PHYS_PULLEY;
    pulley.bodyA = a;
    pulley.bodyB = b;
    pulley.ratio = 0.0f;
    EXPECT_EQ(world.CreateJoint(pulley), nullptr);
    PhysJointDef friction;
    friction.kind = PHYS_FRICTION;
    friction.bodyA = a;
    friction.bodyB = b;
    friction.maxForce = -1.0f;
    EXPECT_EQ(world.CreateJoint(friction), nullptr);
    // Both bodies are given, but the two joints a gear connects are left out.
    PhysJointDef gear;
    gear.kind = PHYS_GEAR;
    gear.bodyA = a;
    gear.bodyB = b;
    EXPECT_EQ(world.CreateJoint(gear), nullptr);

    a->SetMassData(1.0f, {2.0f, 0.0f}, 1.0f); // inertia about the centre would be 1 - 4 < 0
    EXPECT_FALSE(a->Fixtures().front()->SetDensity(-1.0f));
    a->SetTransform({nan, 0.0f}, 0.0f);
    world.SetGravity({0.0f, nan});
    // Two bodies, four joints and the four setters that follow make ten, each refused with one
    // report.
    EXPECT_EQ(g_refusals.size(), 10u);
    // A value that is not a number spreads through whatever it touches, so a step afterwards shows
    // that none of the refused ones was stored.
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_TRUE(std::isfinite(a->Position().x));
    EXPECT_EQ(world.Gravity().y, 10.0f);
}

TEST_F(PhysicsKit, DestroyingTellsOfEverythingThatGoes)
{
    const std::unique_ptr<PhysWorld> made = Phys_CreateWorld({0.0f, 10.0f});
    PhysWorld& world = *made;
    Goodbyes listener;
    world.SetListener(&listener);
    PhysBody* ground = Body(world, PHYS_STATIC, {0.0f, 0.0f}, Circle(0.5f), 0.0f);
    PhysBody* a = Body(world, PHYS_DYNAMIC, {1.0f, 0.0f}, Circle(0.5f));
    PhysBody* b = Body(world, PHYS_DYNAMIC, {3.0f, 0.0f}, Circle(0.5f));
    PhysJointDef def;
    def.kind = PHYS_REVOLUTE;
    def.bodyA = ground;
    def.bodyB = a;
    def.anchorA = a->Position();
    PhysJoint* first = world.CreateJoint(def);
    // The same definition serves again, with only the second body and the anchor changed, so both
    // hinges hang on the ground body.
    def.bodyB = b;
    def.anchorA = b->Position();
    PhysJoint* second = world.CreateJoint(def);
    PhysJointDef gearDef;
    gearDef.kind = PHYS_GEAR;
    gearDef.bodyA = a;
    gearDef.bodyB = b;
    // The gear refers to both hinges, so it cannot outlive either of them.
    gearDef.joint1 = first;
    gearDef.joint2 = second;
    PhysJoint* gear = world.CreateJoint(gearDef);
    ASSERT_NE(gear, nullptr);
    ASSERT_EQ(world.Joints().size(), 3u);

    // The gear goes with either of its joints.
    world.DestroyJoint(first);
    // The gear is reported before the hinge it depends on, while the other hinge stays and is not
    // reported.
    EXPECT_EQ(listener.joints, (std::vector<PhysJoint*>{gear, first}));
    EXPECT_EQ(world.Joints(), std::vector<PhysJoint*>{second});

    // Taken before the body goes, as its fixture list cannot be read afterwards; the pointer is
    // only compared.
    PhysFixture* fixture = b->Fixtures().front().get();
    world.DestroyBody(b);
    // Destroying the body also takes the hinge attached to it, and the listener hears of that as
    // it does of a joint destroyed by name.
    EXPECT_EQ(listener.joints.back(), second);
    EXPECT_EQ(listener.fixtures, std::vector<PhysFixture*>{fixture});
    EXPECT_TRUE(world.Joints().empty());
    EXPECT_EQ(world.BodyCount(), 2);
    world.SetListener(nullptr);
}

TEST_F(PhysicsKit, JointsReadBackWhatWasSet)
{
    const std::unique_ptr<PhysWorld> made = Phys_CreateWorld({0.0f, 10.0f});
    PhysWorld& world = *made;
    PhysBody* a = Body(world, PHYS_STATIC, {0.0f, 0.0f}, Circle(0.5f), 0.0f);
    PhysBody* b = Body(world, PHYS_DYNAMIC, {3.0f, 0.0f}, Circle(0.5f));
    PhysJointDef def;
    def.kind = PHYS_DISTANCE;
    def.bodyA = a;
    def.bodyB = b;
    def.anchorA = a->Position();
    def.anchorB = b->Position();
    PhysJoint* distance = world.CreateJoint(def);
    // No length was given: it comes from the anchors, at x = 0 and x = 3.
    EXPECT_FLOAT_EQ(distance->Get(PhysJointValue::Length), 3.0f);
    EXPECT_TRUE(distance->Set(PhysJointValue::Frequency, 4.0f));
    EXPECT_TRUE(distance->Set(PhysJointValue::DampingRatio, 0.5f));
    EXPECT_TRUE(distance->Set(PhysJointValue::Length, 2.0f));
    EXPECT_EQ(distance->Get(PhysJointValue::Frequency), 4.0f);
    EXPECT_EQ(distance->Get(PhysJointValue::DampingRatio), 0.5f);
    EXPECT_FLOAT_EQ(distance->Get(PhysJointValue::Length), 2.0f);
    // Values that are not finite are turned down with false instead of reaching Box2D.
    EXPECT_FALSE(distance->Set(PhysJointValue::Length, std::numeric_limits<float>::infinity()));

    // A rope holds at its maximum length but lets the bodies come closer.
    def.kind = PHYS_ROPE;
    // The rope is tied to the centres of both bodies through these local points.
    def.localA = {0.0f, 0.0f};
    def.localB = {0.0f, 0.0f};
    def.maxLength = 4.0f;
    // Starts 1 away from the anchor, well inside the 4 the rope allows, so it has to fall freely
    // before the rope stops it.
    PhysBody* c = Body(world, PHYS_DYNAMIC, {0.0f, 1.0f}, Circle(0.1f));
    def.bodyB = c;
    world.DestroyJoint(distance);
    PhysJoint* rope = world.CreateJoint(def);
    EXPECT_EQ(rope->Get(PhysJointValue::MaxLength), 4.0f);
    // The fall of 3 takes under a second; the rest of the four seconds lets the body settle at the
    // rope's end.
    for (int n = 0; n < 240; ++n)
        world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_NEAR(c->Position().y, 4.0f, 0.05f);
    // Shortening the rope below the present distance pulls the body back up, against gravity.
    EXPECT_TRUE(rope->Set(PhysJointValue::MaxLength, 2.0f));
    for (int n = 0; n < 120; ++n)
        world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_NEAR(c->Position().y, 2.0f, 0.05f);
    EXPECT_EQ(rope->Get(PhysJointValue::Length), 0.0f); // a rope has no length of its own

    // Crossed limits are kept as set (Box2D would assert on them) and work in order.
    g_refusals.clear();
    PhysJointDef revolute;
    revolute.kind = PHYS_REVOLUTE;
    revolute.bodyA = a;
    revolute.bodyB = b;
    revolute.anchorA = a->Position();
    // Lower is above upper here; creation has to take that without a refusal and give the values
    // back unswapped.
    revolute.lower = 1.0f;
    revolute.upper = 0.0f;
    PhysJoint* hinge = world.CreateJoint(revolute);
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->Get(PhysJointValue::LowerLimit), 1.0f);
    // From here the limits are in order again, 1 and 2.
    EXPECT_TRUE(hinge->Set(PhysJointValue::UpperLimit, 2.0f));
    EXPECT_EQ(hinge->Get(PhysJointValue::UpperLimit), 2.0f);
    EXPECT_TRUE(g_refusals.empty());
}

TEST_F(PhysicsKit, ValuesTooLargeForBox2DAreRefused)
{
    // Box2D's inertia of a circle this wide is inf - inf, and it asserts on it.
    const std::unique_ptr<PhysWorld> made = Phys_CreateWorld({0.0f, 10.0f});
    PhysWorld& world = *made;
    PhysBodyDef def;
    def.type = PHYS_DYNAMIC;
    PhysBody* body = world.CreateBody(def);
    PhysFixtureDef huge;
    // The radius is a finite float, but its square is far beyond the largest one, about 3.4e38, so
    // testing for finite input alone would let it through.
    huge.shape = Circle(1e38f);
    huge.density = 1.0f;
    EXPECT_EQ(body->CreateFixture(huge), nullptr);
    def.position = {2e6f, 0.0f};
    EXPECT_EQ(world.CreateBody(def), nullptr);
    // Also finite, so it is the size that is refused and not an infinity.
    body->ApplyForce({3e38f, 0.0f}, {0.0f, 0.0f});
    EXPECT_EQ(g_refusals, (std::vector<std::string>{"shape: value is too large", "body position: value is too large",
                                                    "force: value is too large"}));
    // The largest values taken keep the world running.
    PhysFixtureDef big;
    // The refused circle left the body without a fixture, so this is its first. Mass, speed and
    // torque are all extreme from here on, and the steps must still give finite numbers.
    big.shape = Circle(1e6f);
    big.density = 1e9f;
    ASSERT_NE(body->CreateFixture(big), nullptr);
    body->SetLinearVelocity({1e9f, -1e9f});
    body->ApplyTorque(1e9f);
    for (int n = 0; n < 10; ++n)
        world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_TRUE(std::isfinite(body->Position().x));
    EXPECT_TRUE(std::isfinite(body->LinearVelocity().y));
}

TEST_F(PhysicsKit, PosesAndFixturesFollowTheBodyList)
{
    const std::unique_ptr<PhysWorld> made = Phys_CreateWorld({0.0f, 10.0f});
    PhysWorld& world = *made;
    // Only the addresses matter: they are the user pointers that tell the bodies apart.
    int owners[3] = {};
    // Bodies stand at x = 0, 3 and 6. The first is static, and the others turn at speeds 1 and 2,
    // so each has a pose of its own.
    for (int i = 0; i < 3; ++i) {
        PhysBodyDef def;
        def.type = i == 0 ? PHYS_STATIC : PHYS_DYNAMIC;
        def.position = {static_cast<float>(i) * 3.0f, 0.0f};
        def.angularVelocity = static_cast<float>(i);
        def.user = &owners[i];
        PhysFixtureDef fixture;
        fixture.shape = Circle(0.5f);
        fixture.density = 1.0f;
        world.CreateBody(def)->CreateFixture(fixture);
    }
    // Walks the world's body list beside the poses, which must come in the same order. A failed
    // ASSERT in here leaves only the lambda, not the test.
    const auto expectPoses = [&](const std::vector<PhysBodyPose>& poses) {
        ASSERT_EQ(poses.size(), 3u);
        size_t i = 0;
        for (PhysBody* body = world.FirstBody(); body != nullptr; body = body->Next(), ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(poses[i].body, body);
            EXPECT_EQ(poses[i].user, body->User());
            EXPECT_EQ(poses[i].position.x, body->Position().x);
            EXPECT_EQ(poses[i].position.y, body->Position().y);
            EXPECT_EQ(poses[i].angle, body->Angle());
            EXPECT_EQ(body->Fixtures().front()->User(), body->User()); // what a contact reads
        }
    };
    world.Step(1.0f / 60.0f, 8, 3);
    // Starts with more entries than there are bodies, so leftovers would show in the size.
    std::vector<PhysBodyPose> poses(7); // what was there goes
    world.Poses(&poses, false);
    expectPoses(poses);
    EXPECT_GT(poses[0].position.y, 0.0f); // the newest body first, fallen and turned
    EXPECT_GT(poses[0].angle, 0.0f);
    // The body made first comes last in the list.
    EXPECT_EQ(poses[2].user, &owners[0]);

    // The same bodies: where they stand now over the list read before.
    const float before = poses[0].position.y;
    world.Step(1.0f / 60.0f, 8, 3);
    // The flag says that the list already holds these bodies, so that only positions and angles
    // need to be brought up to date.
    world.Poses(&poses, true);
    expectPoses(poses);
    EXPECT_GT(poses[0].position.y, before);
    // A list that cannot be of the same bodies is read whole, and so is one of as many bodies
    // when one went and another came since.
    std::vector<PhysBodyPose> other(2);
    world.Poses(&other, true);
    expectPoses(other);
    // Takes out the middle body, the one with owners[1], and the new one below brings the count
    // back to three. The size of the list alone can therefore not tell that it is out of date.
    world.DestroyBody(world.FirstBody()->Next());
    PhysBodyDef def;
    def.user = &owners[1];
    PhysFixtureDef fixture;
    fixture.shape = Circle(0.5f);
    world.CreateBody(def)->CreateFixture(fixture);
    world.Poses(&poses, true);
    expectPoses(poses);
}

TEST_F(PhysicsKit, TheRevisionsChangeWheneverABodyMayHaveMovedOrCameOrWent)
{
    const std::unique_ptr<PhysWorld> made = Phys_CreateWorld({0.0f, 10.0f});
    PhysWorld& world = *made;
    PhysBodyDef def;
    def.type = PHYS_DYNAMIC;
    PhysBody* body = world.CreateBody(def);
    PhysFixtureDef fixture;
    fixture.shape = Circle(0.5f);
    fixture.density = 1.0f;
    body->CreateFixture(fixture);
    // Has no fixture, and exists only to be destroyed by one of the cases.
    PhysBody* other = world.CreateBody(def);

    // The field moves says whether the pose revision must change, and bodiesChange whether the
    // body revision must. Making or destroying a body changes both, while a step or a placement
    // changes only the first.
    struct Case {
        const char* what;
        std::function<void()> act;
        bool moves;
        bool bodiesChange = false;
    } cases[] = {
        {"a step", [&] { world.Step(1.0f / 60.0f, 8, 3); }, true},
        {"placing a body",
         [&] {
             body->SetTransform({2.0f, 1.0f}, 0.5f);
         },
         true},
        {"making a body", [&] { world.CreateBody(def); }, true, true},
        {"destroying a body", [&] { world.DestroyBody(other); }, true, true},
        {"reading poses",
         [&] {
             std::vector<PhysBodyPose> poses;
             world.Poses(&poses, false);
         },
         false},
        {"setting a speed",
         [&] {
             // A new speed moves nothing until the next step, and the same goes for a force, so
             // poses read before are still right.
             body->SetLinearVelocity({1.0f, 0.0f});
         },
         false},
        {"pushing",
         [&] {
             body->ApplyForce({5.0f, 0.0f}, body->WorldCentre());
         },
         false},
    };
    // The cases run once each and in order on the same world, which matters because the second
    // body can be destroyed only once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The revisions are only compared for being different, so nothing here depends on how far
        // one action advances them.
        const uint64_t before = world.PoseRevision();
        const uint64_t bodiesBefore = world.BodyRevision();
        c.act();
        EXPECT_EQ(world.PoseRevision() != before, c.moves);
        EXPECT_EQ(world.BodyRevision() != bodiesBefore, c.bodiesChange);
    }
}
