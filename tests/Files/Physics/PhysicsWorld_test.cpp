// The room's world: collision categories from the object collision pairs, the step's kit steps
// for the frame rate, instances following their bodies, and collision events raised once per pair
// and step after the kit steps.
#include "PhysicsGame.h"

#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Object/Object_Event.h"
#include "Files/Physics/PhysicsObject_Class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Objects: 0 Ground, 1 Box (collides with Ground and Box), 2 Loner, 3 Child of Box and 4 its
// Grandchild (inheriting Box's events), 5 Odd (a child of Box that also collides with Loner),
// 6 Lonely (no collision events). Partners: Box 5 (Ground, Box, Child, Grandchild, Odd), Ground 4,
// Odd 3 (Ground, Box, Loner).
std::string CategoryCode()
{
    return ZasmLogEntry("box_hits", 1) + ZasmLogEntry("odd_hits", 2);
}

// An object that uses physics makes the game keep its collision pairs.
ObjectEntry PhysicalObject(const char* name)
{
    ObjectEntry object = NamedObject(name, 0);
    object.usesPhysics = true;
    return object;
}

void AddCategoryObjects(PhysicsGame& g)
{
    ObjectEntry ground = PhysicalObject("Ground");
    ObjectEntry box = NamedObject("Box", 0);
    box.events = {g.game.Event(EVENT_COLLISION, 0, "box_hits"), g.game.Event(EVENT_COLLISION, 1, "box_hits")};
    ObjectEntry loner = NamedObject("Loner", 0);
    ObjectEntry child = NamedObject("Child", 0);
    child.parent = 1;
    ObjectEntry grandchild = NamedObject("Grandchild", 0);
    grandchild.parent = 3;
    ObjectEntry odd = NamedObject("Odd", 0);
    odd.parent = 1;
    odd.events = {g.game.Event(EVENT_COLLISION, 2, "odd_hits")};
    g.game.objects = {ground, box, loner, child, grandchild, odd, NamedObject("Lonely", 0)};
}
} // namespace

TEST(PhysicsWorld, CategoriesComeFromTheCollisionPairs)
{
    PhysicsGame g(CategoryCode());
    AddCategoryObjects(g);
    ASSERT_TRUE(g.Load());
    CPhysicsWorld& world = g.World();
    // Box: only its own slot exists among its partners, so it collides with itself.
    EXPECT_EQ(world.AssignCollisionCategory(1), 0);
    EXPECT_EQ(world.m_categories[0].mask, 1u);
    EXPECT_EQ(world.AssignCollisionCategory(0), 1);
    EXPECT_EQ(world.m_categories[0].mask, 3u);
    EXPECT_EQ(world.m_categories[1].mask, 1u);
    EXPECT_EQ(world.AssignCollisionCategory(6), -1);
    // Odd's partner count differs from its parent's: a slot of its own, linked to Ground and Box.
    EXPECT_EQ(world.AssignCollisionCategory(5), 2);
    EXPECT_EQ(world.m_categories[2].objectIndex, 5);
    EXPECT_EQ(world.m_categories[2].mask & 3u, 3u);
    EXPECT_EQ((world.m_categories[2].mask & 4u) != 0, Object_HasCollisionPair(5, 5));
    EXPECT_EQ(world.m_categories[1].mask, 1u | 4u);
    EXPECT_EQ(world.m_categories[0].mask, 7u);
    EXPECT_EQ(world.AssignCollisionCategory(1), 0); // found again, not reallocated
}

TEST(PhysicsWorld, ChildrenWithTheParentsPartnerCountShareItsSlot)
{
    PhysicsGame g(ZasmLogEntry("hits", 1));
    ObjectEntry parent = NamedObject("Parent", 0);
    parent.events = {g.game.Event(EVENT_COLLISION, 3, "hits")};
    ObjectEntry child = NamedObject("Child", 0);
    child.parent = 0;
    child.events = {g.game.Event(EVENT_COLLISION, 3, "hits")};
    ObjectEntry grandchild = NamedObject("Grandchild", 0);
    grandchild.parent = 1;
    grandchild.events = {g.game.Event(EVENT_COLLISION, 3, "hits")};
    ObjectEntry wall = PhysicalObject("Wall");
    g.game.objects = {parent, child, grandchild, wall};
    ASSERT_TRUE(g.Load());
    EXPECT_EQ(g.World().AssignCollisionCategory(2), 0);
    EXPECT_EQ(g.World().m_categories[0].objectIndex, 0); // the grandparent owns it
    EXPECT_EQ(g.World().AssignCollisionCategory(1), 0);
    EXPECT_EQ(g.World().AssignCollisionCategory(3), 1);
    EXPECT_EQ(g.World().m_categories[0].mask, 2u);
}

TEST(PhysicsWorld, BoundFixturesTakeTheirCategoriesAndEarlierBodiesWiden)
{
    PhysicsGame g(CategoryCode());
    AddCategoryObjects(g);
    ASSERT_TRUE(g.Load());
    CInstance* box = g.Create(1, 100, 100);
    CInstance* loner = g.Create(6, 200, 100);
    ASSERT_EQ(BindBox(box, 8, 8, 1), 0);
    ASSERT_EQ(BindBox(loner, 8, 8, 1), 0);
    const host::PhysFixture& boxFixture = *Physics_ObjectOf(box)->m_pBody->Fixtures().front();
    EXPECT_EQ(boxFixture.Filter().category, 1u);
    EXPECT_EQ(boxFixture.Filter().mask, 1u);
    const host::PhysFilter lonely = Physics_ObjectOf(loner)->m_pBody->Fixtures().front()->Filter();
    EXPECT_EQ(lonely.category, 0u);
    EXPECT_EQ(lonely.mask, 0u);
    CInstance* ground = g.Create(0, 100, 200);
    BindBox(ground, 50, 8, 0);
    EXPECT_EQ(boxFixture.Filter().mask, 3u); // widened by the ground's category
    EXPECT_EQ(Physics_ObjectOf(ground)->m_pBody->Type(), host::PHYS_STATIC);
}

TEST(PhysicsWorld, StepsFollowTheFrameRateAndMoveInstances)
{
    struct Case {
        int32_t updateSpeed, fps;
        float seconds; // of kit time per update
    };
    const Case cases[] = {
        {60, 30, 2.0f / 60.0f}, {30, 60, 1.0f / 60.0f}, {90, 60, 1.0f / 60.0f}, {60, 60, 1.0f / 60.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.updateSpeed * 1000 + c.fps);
        PhysicsGame g;
        g.game.AddObjects({"Ball"});
        ASSERT_TRUE(g.Load(0.1f, c.updateSpeed));
        g.World().SetGravity(0.0f, 10.0f);
        CInstance* ball = g.Create(0, 50, 20);
        BindCircle(ball, 4, 1);
        g.World().Update(c.fps, false);
        // One update of free fall: y = y0 + (g t^2 summed over the sub-steps) / scale.
        const float v = Physics_ObjectOf(ball)->m_pBody->LinearVelocity().y;
        EXPECT_NEAR(v, 10.0f * c.seconds, 1e-4f);
        EXPECT_GT(ball->m_y, 20.0f);
        EXPECT_FLOAT_EQ(ball->m_y, Physics_ObjectOf(ball)->m_pBody->Position().y / 0.1f);
        EXPECT_EQ(Physics_ObjectOf(ball)->PreviousPosition().y, 2.0f);
    }
}

TEST(PhysicsWorld, NoStepWithoutFramesOrWhilePaused)
{
    PhysicsGame g;
    g.game.AddObjects({"Ball"});
    ASSERT_TRUE(g.Load());
    g.World().SetGravity(0.0f, 10.0f);
    CInstance* ball = g.Create(0, 50, 20);
    BindCircle(ball, 4, 1);
    g.World().Update(0, true);
    g.World().Update(-5, true);
    EXPECT_EQ(Physics_ObjectOf(ball)->m_pBody->LinearVelocity().y, 0.0f);
    CallBuiltin("physics_pause_enable", {1});
    g.World().Update(60, true);
    EXPECT_EQ(ball->m_y, 20.0f);
    CallBuiltin("physics_pause_enable", {0});
    g.World().Update(60, true);
    EXPECT_GT(ball->m_y, 20.0f);
}

TEST(PhysicsWorld, RotatedBodiesTurnTheirInstances)
{
    PhysicsGame g;
    ASSERT_TRUE(g.LoadWeightless("Spinner"));
    CInstance* spinner = g.Create(0, 50, 50);
    spinner->m_imageAngle = 90.0f;
    BindBox(spinner, 8, 4, 1);
    EXPECT_NEAR(Physics_ObjectOf(spinner)->m_pBody->Angle(), -PHYSICS_PI / 2.0f, 1e-6f);
    Physics_ObjectOf(spinner)->SetAngle(-45.0f);
    g.World().Update(60, false);
    EXPECT_NEAR(spinner->m_imageAngle, 45.0f, 1e-3f);
}

TEST(PhysicsWorld, EachTouchingPairRaisesOneEventPairPerStep)
{
    PhysicsGame g(
        ZasmLogEntry("box_hits", 1, "    push.v self.phy_collision_points\n    call.i test_log, 1\n    popz.v\n") +
        ZasmLogEntry("ground_hits", 2));
    ObjectEntry ground = PhysicalObject("Ground");
    ground.events = {g.game.Event(EVENT_COLLISION, 1, "ground_hits")};
    ObjectEntry box = NamedObject("Box", 0);
    box.events = {g.game.Event(EVENT_COLLISION, 0, "box_hits")};
    g.game.objects = {ground, box};
    ASSERT_TRUE(g.Load(0.1f, 60));
    g.World().SetGravity(0.0f, 10.0f);
    CInstance* floor = g.Create(0, 100, 108);
    BindBox(floor, 50, 8, 0);
    CInstance* crate = g.Create(1, 100, 92); // resting on the floor
    BindBox(crate, 8, 8, 1);
    g.World().Update(60, false); // settle
    TestLog().clear();
    g.World().Update(30, false); // two kit steps
    // Box's event logs its collision points (two manifolds of two points), then 1; Ground's logs 2:
    // one event on each per step, whichever of the pair comes first.
    std::vector<double> values = TestLogValues();
    ASSERT_EQ(values.size(), 3u);
    if (values[0] == 2.0)
        values.erase(values.begin());
    else
        values.pop_back();
    EXPECT_EQ(values, (std::vector<double>{4.0, 1.0}));
    EXPECT_EQ(g.World().m_contacts.Count(), 0);
    EXPECT_EQ(g.World().CurrentContactFor(crate), nullptr);
}

TEST(PhysicsWorld, OnlyTouchesThatRaiseACollisionEventAreRecorded)
{
    // Ground collides with Lid, Box with Ground, Child inherits Box's event; Crate has none, and
    // Ground none with it, but a shared positive group makes the two touch all the same.
    PhysicsGame g(ZasmLogEntry("hits", 1));
    ObjectEntry ground = PhysicalObject("Ground");
    ground.events = {g.game.Event(EVENT_COLLISION, 2, "hits")};
    ObjectEntry box = NamedObject("Box", 0);
    box.events = {g.game.Event(EVENT_COLLISION, 0, "hits")};
    ObjectEntry child = NamedObject("Child", 0);
    child.parent = 1;
    g.game.objects = {ground, box, NamedObject("Lid", 0), NamedObject("Crate", 0), child};
    ASSERT_TRUE(g.Load(0.1f, 60));
    g.World().SetGravity(0.0f, 10.0f);
    CInstance* floor = g.Create(0, 100, 108);
    BindBox(floor, 50, 8, 0);
    CInstance* resting[4];
    for (int32_t i = 0; i < 4; ++i) {
        resting[i] = g.Create(i + 1, 60.0f + 25.0f * static_cast<float>(i), 92);
        BindBox(resting[i], 8, 8, 1);
    }
    for (CInstance* grouped : {floor, resting[2]}) {
        host::PhysFixture& fixture = *Physics_ObjectOf(grouped)->m_pBody->Fixtures().front();
        fixture.SetFilter({fixture.Filter().category, fixture.Filter().mask, 1});
    }
    g.World().Update(60, false); // settle
    g.World().StepKit(60);
    std::vector<int32_t> recorded;
    for (int32_t i = 0; i < g.World().m_contacts.Count(); ++i) {
        const PhysicsContactRecord& r = g.World().m_contacts.At(i);
        const auto* a = static_cast<const CInstance*>(r.fixtureA->Body()->User());
        const auto* b = static_cast<const CInstance*>(r.fixtureB->Body()->User());
        recorded.push_back((a == floor ? b : a)->m_objectIndex);
    }
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<int32_t>{1, 2, 4}));
    TestLog().clear();
    g.World().DispatchCollisions();
    EXPECT_EQ(TestLogValues().size(), 3u); // Ground's with Lid, Box's and Child's with Ground
}

TEST(PhysicsWorld, ADestroyedInstanceLosesItsBodyAtTheNextStep)
{
    PhysicsGame g;
    g.game.AddObjects({"Ball"});
    ASSERT_TRUE(g.Load());
    CInstance* ball = g.Create(0, 50, 20);
    BindCircle(ball, 4, 1);
    EXPECT_EQ(g.World().Kit().BodyCount(), 1);
    Command_Destroy(ball);
    g.World().Update(60, false);
    EXPECT_EQ(g.World().Kit().BodyCount(), 0);
    EXPECT_EQ(ball->m_pPhysicsObject, nullptr);
}

TEST(PhysicsWorld, StepsStartFromWhatScriptsDidToBodiesSinceTheLastStep)
{
    PhysicsGame g;
    ASSERT_TRUE(g.LoadWeightless("Ball"));
    CInstance* ball = g.Create(0, 50, 20);
    BindCircle(ball, 4, 1);
    g.World().Update(60, false);
    EXPECT_EQ(Physics_ObjectOf(ball)->PreviousPosition().x, 5.0f);

    // Placed between steps: the next step starts from the new place.
    Physics_ObjectOf(ball)->SetPosition(7.0f, 3.0f);
    g.World().Update(60, false);
    EXPECT_EQ(Physics_ObjectOf(ball)->PreviousPosition().x, 7.0f);
    EXPECT_EQ(Physics_ObjectOf(ball)->PreviousPosition().y, 3.0f);
    EXPECT_FLOAT_EQ(ball->m_x, 70.0f);

    // A body made between steps moves its instance from the next step on, and a body whose
    // instance was destroyed after a step goes at the next one.
    CInstance* late = g.Create(0, 150, 40);
    BindCircle(late, 4, 1);
    Physics_ObjectOf(late)->SetLinearVelocity(6.0f, 0.0f);
    Command_Destroy(ball);
    g.World().Update(60, false);
    EXPECT_EQ(ball->m_pPhysicsObject, nullptr);
    ASSERT_EQ(g.World().Kit().BodyCount(), 1);
    EXPECT_EQ(Physics_ObjectOf(late)->PreviousPosition().x, 15.0f);
    EXPECT_FLOAT_EQ(late->m_x, Physics_ObjectOf(late)->m_pBody->Position().x / 0.1f);
    EXPECT_GT(late->m_x, 150.0f);
}

TEST(PhysicsWorld, PreviousPositionsAreWhereTheLastStepStartedWhateverCameBetween)
{
    PhysicsGame g;
    ASSERT_TRUE(g.LoadWeightless("Ball"));
    CInstance* ball = g.Create(0, 50, 20);
    CInstance* other = g.Create(0, 150, 20);
    for (CInstance* each : {ball, other}) {
        BindCircle(each, 4, 1);
        Physics_ObjectOf(each)->SetLinearVelocity(6.0f, 0.0f);
    }
    // Several steps that nobody asks about: only the last one's start counts.
    for (int step = 0; step < 3; ++step)
        g.World().Update(60, false);
    const float lastStart = 5.0f + 2.0f * 6.0f / 60.0f;
    // Another body goes after the step, and a new one comes, before anything is read.
    Physics_DestroyInstanceBody(other);
    CInstance* late = g.Create(0, 300, 40);
    BindCircle(late, 4, 1);
    EXPECT_FLOAT_EQ(Physics_ObjectOf(ball)->PreviousPosition().x, lastStart);
    EXPECT_EQ(Physics_ObjectOf(ball)->PreviousPosition().y, 2.0f);
    EXPECT_EQ(Physics_ObjectOf(late)->PreviousPosition().x, 30.0f); // where it was made
    EXPECT_GT(Physics_ObjectOf(ball)->m_pBody->Position().x, lastStart);

    // A paused world keeps the last step's start.
    g.World().m_paused = true;
    g.World().Update(60, false);
    EXPECT_FLOAT_EQ(Physics_ObjectOf(ball)->PreviousPosition().x, lastStart);
}

TEST(PhysicsWorld, InstancesOfOffsetBodiesFollowTheTurnedOffset)
{
    PhysicsGame g;
    // Wheel: a circle of radius 4 about (8, 0): its body stands at the circle's centre, 8 pixels
    // right of the instance. Crate: a square about the origin.
    ObjectEntry wheel = PhysicalObject("Wheel");
    wheel.shape = 0;
    wheel.density = 1.0f;
    wheel.vertices = {{8.0f, 0.0f}, {4.0f, 0.0f}};
    ObjectEntry crate = PhysicalObject("Crate");
    crate.shape = 1;
    crate.density = 1.0f;
    crate.vertices = {{-4.0f, -4.0f}, {4.0f, -4.0f}, {4.0f, 4.0f}, {-4.0f, 4.0f}};
    g.game.objects = {wheel, crate};
    ASSERT_TRUE(g.Load());
    g.World().SetGravity(0.0f, 0.0f);
    CInstance* gone = g.Create(0, 100, 100);
    CInstance* turned = g.Create(0, 200, 100);
    CInstance* box = g.Create(1, 300, 100);
    ASSERT_NE(Physics_ObjectOf(gone), nullptr);
    ASSERT_NE(Physics_ObjectOf(turned), nullptr);
    ASSERT_NE(Physics_ObjectOf(box), nullptr);
    EXPECT_FLOAT_EQ(Physics_ObjectOf(turned)->m_pBody->Position().x, 20.8f);
    // One offset body goes: the other still places its instance at its turned offset.
    Physics_DestroyInstanceBody(gone);
    Physics_ObjectOf(turned)->SetAngle(-90.0f);
    Physics_ObjectOf(box)->SetAngle(-90.0f);
    g.World().Update(60, false);
    const auto at = [](const CInstance* instance) {
        const host::PhysBody& body = *Physics_ObjectOf(instance)->m_pBody;
        return std::pair{body.Position().x / 0.1f, body.Position().y / 0.1f};
    };
    EXPECT_NEAR(turned->m_x, at(turned).first, 1e-3f);
    EXPECT_NEAR(turned->m_y, at(turned).second + 8.0f, 1e-3f); // (-8, 0) turned a quarter
    EXPECT_NEAR(turned->m_imageAngle, 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(box->m_x, at(box).first);
    EXPECT_FLOAT_EQ(box->m_y, at(box).second);
}

TEST(PhysicsWorld, BodiesMovedByTheStepWaitForTheTreeButNotForACollisionPass)
{
    PhysicsGame g(ZasmLogEntry("hits", 1));
    ObjectEntry ball = PhysicalObject("Ball");
    ball.events = {g.game.Event(EVENT_COLLISION, 0, "hits")};
    g.game.objects = {ball};
    ASSERT_TRUE(g.Load());
    g.World().SetGravity(0.0f, 10.0f);
    CInstance* a = g.Create(0, 50, 20);
    BindCircle(a, 4, 1);
    Collision_UpdatePending();
    g.World().Update(60, false);
    EXPECT_GT(a->m_y, 20.0f);
    // The tree learns of the move at the next query; no collision pass runs in a room with a
    // world, so nothing is queued for one.
    EXPECT_EQ(CollisionList_Front(&g_CollisionPending), a);
    EXPECT_EQ(CollisionList_Front(&g_CollisionCheck), nullptr);
    EXPECT_EQ(a->m_checkLink.owner, nullptr);
}

TEST(PhysicsWorld, ContactRecordsForgetRemovedFixtures)
{
    PhysicsContactStack stack;
    host::PhysFixture* a = reinterpret_cast<host::PhysFixture*>(0x10);
    host::PhysFixture* b = reinterpret_cast<host::PhysFixture*>(0x20);
    host::PhysFixture* c = reinterpret_cast<host::PhysFixture*>(0x30);
    host::PhysContact touch;
    touch.pointCount = 2;
    touch.normal = {0.0f, 1.0f};
    touch.points[0] = {1.0f, 2.0f};
    touch.points[1] = {3.0f, 4.0f};
    for (int i = 0; i < 12; ++i) {
        touch.a = i % 2 == 0 ? a : b; // both orders name one pair
        touch.b = i % 2 == 0 ? b : a;
        stack.Record(touch);
    }
    touch.a = b;
    touch.b = c;
    touch.pointCount = 1;
    stack.Record(touch);
    ASSERT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack.At(0).manifoldCount, PHYSICS_MAX_MANIFOLDS); // the rest only warned
    EXPECT_EQ(PhysicsContact_PointCount(stack.At(0)), 16);
    host::PhysVec normal, point;
    ASSERT_TRUE(PhysicsContact_Find(stack.At(1), 0, &normal, &point));
    EXPECT_EQ(point.x, 1.0f);
    EXPECT_FALSE(PhysicsContact_Find(stack.At(1), 1, &normal, &point));
    stack.RemoveFixture(b);
    EXPECT_EQ(stack.At(0).fixtureB, nullptr);
    EXPECT_EQ(stack.At(1).fixtureA, nullptr);
    // A new record of the same addresses starts afresh rather than joining a cleared one.
    touch.a = a;
    touch.b = b;
    stack.Record(touch);
    EXPECT_EQ(stack.Count(), 3);
    PhysicsContactRecord popped;
    ASSERT_TRUE(stack.Pop(popped));
    EXPECT_EQ(popped.fixtureA, a);
}

TEST(PhysicsWorld, ACopiedWorldTakesTheSettingsOnly)
{
    PhysicsGame g;
    g.game.AddObjects({"Ball"});
    ASSERT_TRUE(g.Load(0.25f, 45));
    g.World().m_updateIterations = 4;
    g.World().SetGravity(1.0f, 9.0f);
    BindCircle(g.Create(0, 10, 10), 4, 1);
    const std::unique_ptr<CPhysicsWorld> copy = CPhysicsWorld::CopyFrom(g.World());
    EXPECT_EQ(copy->m_scale, 0.25f);
    EXPECT_EQ(copy->m_updateSpeed, 45);
    EXPECT_EQ(copy->m_updateIterations, 4);
    EXPECT_EQ(copy->Kit().Gravity().x, 1.0f);
    EXPECT_EQ(copy->Kit().Gravity().y, 9.0f);
    EXPECT_EQ(copy->Kit().BodyCount(), 0);
}

TEST(PhysicsWorld, GravityWakesSleepingBodiesUnlessItIsNone)
{
    PhysicsGame g;
    g.game.AddObjects({"Ball"});
    ASSERT_TRUE(g.Load());
    CInstance* ball = g.Create(0, 10, 10);
    BindCircle(ball, 4, 1);
    host::PhysBody& body = *Physics_ObjectOf(ball)->m_pBody;
    body.SetAwake(false);
    g.World().SetGravity(0.0f, 0.0f);
    EXPECT_FALSE(body.IsAwake());
    g.World().SetGravity(0.0f, 5.0f);
    EXPECT_TRUE(body.IsAwake());
}
