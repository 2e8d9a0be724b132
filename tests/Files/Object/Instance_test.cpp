/*
 * Exercises instances from construction through motion, activation, room order, target walks and
 * collision shapes. A test first sets up an InstanceGame, then either builds CInstance objects on
 * the stack or, where room and object lists matter, loads objects and creates instances through
 * Command_CreateInstanceDepth. Several checks rest on global state: the activation and
 * changed-instance lists, the current room, the physics hooks and the collision option. That state
 * outlives a single check, so the order of steps inside a test matters, and the two fixtures put
 * back what they replace.
 */
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_RotatedBox.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Object/Object_PhysicsHooks.h"
#include "Files/Object/Object_RoomInstances.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/InstanceGame.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Objects: 0 A, 1 B (child of A), 2 C (unrelated).
void AddObjects(InstanceGame& game)
{
    ObjectEntry a;
    a.name = "A";
    ObjectEntry b;
    b.name = "B";
    b.parent = 0;
    ObjectEntry c;
    c.name = "C";
    // An object's position in this list becomes its index, which is why parent 0 above names A.
    // Callers still have to run game.Load() before the indices mean anything.
    game.objects = {a, b, c};
}

// Runs one complete walk and returns the candidates in the order visited, unfiltered, so
// duplicates and destroyed instances show up in the result. self and other matter to TARGET_SELF
// and TARGET_OTHER; the other targets are walked here with both null.
std::vector<KKObjectBase*> Walk(int32_t target, KKObjectBase* self = nullptr, KKObjectBase* other = nullptr,
                                bool includeDeactivated = false)
{
    std::vector<KKObjectBase*> found;
    WithIterator it;
    WithIterator_Init(&it, target, self, other, includeDeactivated);
    while (KKObjectBase* candidate = WithIterator_Next(&it)) {
        found.push_back(candidate);
        // Advancing comes after the candidate has been used. The walk written out by hand further
        // down depends on the same order, as it creates an instance between the two calls.
        WithIterator_Advance(&it);
    }
    return found;
}

// A 16 x 16 mask (0..15) with its origin at 0.
int32_t SquareSprite(bool oriented = false)
{
    SpriteEntry sprite = SquareSpriteEntry();
    // Kind 2 is used for the rotated box tests and kind 0 for the upright ones.
    sprite.collisionKind = oriented ? 2 : 0;
    LoadTestSprites({sprite});
    // The loaded list holds one sprite, so its index is 0.
    return 0;
}

// Cleans up after tests that load sprites or switch the collision geometry. GoogleTest runs
// TearDown after the test body has returned, so the instances local to the body are gone before
// their sprites are freed, and an early return from a failed ASSERT cannot leak the option into
// the next test.
class ShapeTest : public testing::Test {
protected:
    void TearDown() override
    {
        FreeTestSprites();
        g_Options.collisionCompatibility = false;
    }
};
} // namespace

TEST(Instances, StartWithTheirDefaults)
{
    InstanceGame game;
    // No objects were loaded, so object index 7 has no record and m_pObject is expected to be
    // null.
    CInstance instance(3, 4, 100123, 7, false);
    EXPECT_EQ(instance.m_objectKind, OBJECT_KIND_INSTANCE);
    EXPECT_EQ(instance.m_pPrototype, CInstance_GetPrototype());
    EXPECT_STREQ(CInstance_GetPrototype()->m_pClassName, "[[Instance]]");
    EXPECT_EQ(instance.m_pObject, nullptr);
    EXPECT_EQ(instance.m_xStart, 3.0f);
    EXPECT_EQ(instance.m_yPrevious, 4.0f);
    EXPECT_EQ(instance.m_direction, 0.0f);
    EXPECT_EQ(instance.m_gravityDirection, 270.0f);
    EXPECT_EQ(instance.m_imageBlend, 0xFFFFFFu);
    EXPECT_NE(instance.m_instanceFlags & INSTANCE_DRAWN_BY_SEQUENCE, 0u);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i)
        EXPECT_EQ(instance.GetAlarm(i), -1);
    // Index 11 is accepted and 12 is not: the write to 12 is dropped, and reading 12 or -1 gives
    // -1. That is also the value of an unset alarm, so a caller cannot tell the two apart.
    instance.SetAlarm(12, 5);
    instance.SetAlarm(11, 5);
    EXPECT_EQ(instance.GetAlarm(12), -1);
    EXPECT_EQ(instance.GetAlarm(-1), -1);
    EXPECT_EQ(instance.GetAlarm(11), 5);
    // Without a path and timeline record the getters give the record-less values.
    EXPECT_EQ(instance.GetPathIndex(), -1);
    EXPECT_EQ(instance.GetTimelineIndex(), -1);
    EXPECT_EQ(instance.GetTimelineSpeed(), -1.0f);
    // Writing a path value brings the record into being. The position 1.5 is clamped to 1, and the
    // timeline speed, -1 a moment ago, now reads the record's default of 1.
    instance.SetPathPosition(1.5f);
    EXPECT_EQ(instance.GetPathPosition(), 1.0f);
    EXPECT_EQ(instance.GetTimelineSpeed(), 1.0f);
}

TEST(Instances, TakeTheirObjectsSettings)
{
    InstanceGame game;
    ObjectEntry o;
    o.name = "solid";
    o.solid = true;
    o.persistent = true;
    o.visible = false;
    o.depth = 7;
    o.mask = 2;
    game.objects = {o};
    ASSERT_TRUE(game.Load());
    CInstance instance(0, 0, 1, 0, true);
    EXPECT_EQ(instance.m_pObject, Object_Data(0));
    // Four flags are compared at once, so a wrongly set one fails too: visible was switched off in
    // the entry and must be absent, while the dirty bit is expected on a new instance whose box
    // has not been computed.
    EXPECT_EQ(instance.m_instanceFlags &
                  (INSTANCE_SOLID | INSTANCE_PERSISTENT | INSTANCE_VISIBLE | INSTANCE_BBOX_DIRTY),
              INSTANCE_SOLID | INSTANCE_PERSISTENT | INSTANCE_BBOX_DIRTY);
    EXPECT_EQ(instance.m_depth, 7.0f);
    EXPECT_EQ(instance.m_maskIndex, 2);
    EXPECT_EQ(Object_Data(0)->m_instances.Count(), 1);
    // An object index of -1 is stored as 0, which is also a valid index. Whether an instance has
    // an object must therefore be read from m_pObject, not from m_objectIndex.
    CInstance none(0, 0, 2, -1, true);
    EXPECT_EQ(none.m_objectIndex, 0);
    EXPECT_EQ(none.m_pObject, nullptr);
}

namespace {
// What the physics hooks were asked to do, in order.
std::vector<std::string> g_physicsCalls;
// A made-up address that serves for comparison alone. It must not be dereferenced or deleted.
CPhysicsWorld* const kFakeWorld = reinterpret_cast<CPhysicsWorld*>(0x1000);

// Replaces the physics hooks with recorders, so RebuildPhysics can be checked without a physics
// engine. Object 0 is plain and object 1 uses physics. The hooks are global, so they are saved
// first and restored in TearDown.
class PhysicsRebuild : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_PhysicsHooks;
        g_physicsCalls.clear();
        g_PhysicsHooks.createBody = [](CInstance* instance, CPhysicsWorld* world) {
            g_physicsCalls.push_back(world == kFakeWorld ? "create in room world" : "create elsewhere");
            // The instance's own address stands for a body, since the test looks only at whether
            // the pointer is null.
            instance->m_pPhysicsObject = instance;
        };
        // The recorder leaves m_pPhysicsObject alone. When the plain object ends up without a
        // body, the clearing was therefore done by RebuildPhysics itself.
        g_PhysicsHooks.destroyBody = [](CInstance*) { g_physicsCalls.push_back("destroy"); };
        ObjectEntry plain;
        plain.name = "plain";
        ObjectEntry body;
        body.name = "body";
        game.objects = {plain, body};
        ASSERT_TRUE(game.Load());
        // Set on the record after loading, so the object goes through Load as a plain one.
        Object_Data(1)->m_usesPhysics = true;
        // The room's world is never touched through the hooks: the pointer is released unowned.
        room.m_pPhysicsWorld.reset(kFakeWorld);
    }
    // The world pointer has to be released before the fixture's room is destroyed, or its smart
    // pointer would try to delete the made-up address. This also holds when SetUp stopped early,
    // since releasing an empty pointer does nothing.
    void TearDown() override
    {
        (void)room.m_pPhysicsWorld.release();
        g_PhysicsHooks = m_saved;
    }

    InstanceGame game;
    CRoomInstances room;
    PhysicsHooks m_saved;
};
} // namespace

TEST_F(PhysicsRebuild, DropsTheOldBodyAndMakesOneOnlyForAPhysicsObject)
{
    // hadBody is the state before the rebuild and hasBody the state after it. calls lists the
    // expected hook calls in order: an old body must be destroyed before a new one is made.
    struct Case {
        const char* name;
        int32_t object;
        bool hadBody;
        std::vector<std::string> calls;
        bool hasBody;
    } cases[] = {
        {"physics object with a body", 1, true, {"destroy", "create in room world"}, true},
        {"physics object without a body", 1, false, {"create in room world"}, true},
        {"plain object with a body", 0, true, {"destroy"}, false},
        {"plain object without a body", 0, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance instance(0, 0, 100001, c.object, false);
        instance.m_pPhysicsObject = c.hadBody ? &instance : nullptr;
        // Drops anything logged before the rebuild, so each case sees its own calls.
        g_physicsCalls.clear();
        instance.RebuildPhysics(&room);
        EXPECT_EQ(g_physicsCalls, c.calls);
        EXPECT_EQ(instance.m_pPhysicsObject != nullptr, c.hasBody);
        // The pretend body points at the instance itself, so it is removed before the destructor
        // runs.
        instance.m_pPhysicsObject = nullptr;
    }
}

TEST(Instances, KeepSpeedAndDirectionConsistent)
{
    InstanceGame game;
    CInstance instance(0, 0, 1, -1, false);
    // A 3-4-5 triangle: the speed is sqrt(9 + 16) = 5. The y axis points down, so a vertical speed
    // of -4 means upwards and the angle is atan2(4, 3), about 53.13 degrees.
    instance.SetHSpeed(3);
    instance.SetVSpeed(-4);
    EXPECT_FLOAT_EQ(instance.m_speed, 5);
    EXPECT_NEAR(instance.m_direction, 53.1301, 0.0001);
    instance.SetSpeed(2);
    instance.SetDirection(90);
    // Compared exactly, although cos(pi / 2) leaves a tiny remainder in floating point. The
    // setters must give a true 0 here, not something like 1e-7.
    EXPECT_EQ(instance.m_hspeed, 0.0f);
    EXPECT_EQ(instance.m_vspeed, -2.0f);
    struct Case {
        float set;
        float stored;
    };
    // Directions are wrapped into 0 up to but not including 360: -90 + 360 = 270, 720 - 720 = 0
    // and 370 - 360 = 10.
    for (const Case k : {Case{-90, 270}, Case{720, 0}, Case{370, 10}}) {
        SCOPED_TRACE(k.set);
        instance.SetDirection(k.set);
        EXPECT_FLOAT_EQ(instance.m_direction, k.stored);
    }
    // Friction stops rather than reverses; gravity pulls along its direction.
    instance.SetDirection(0);
    instance.SetSpeed(1);
    // Friction 3 exceeds speed 1. A plain subtraction would give -2 and send the instance
    // backwards.
    instance.m_friction = 3;
    instance.ApplyFrictionAndGravity();
    EXPECT_EQ(instance.m_speed, 0.0f);
    instance.m_friction = 0;
    // The gravity direction is still its default of 270, straight down, so one step from rest
    // gives a vertical speed of +2. Friction was set to 0 first so that gravity acts alone.
    instance.m_gravity = 2;
    instance.ApplyFrictionAndGravity();
    EXPECT_EQ(instance.m_vspeed, 2.0f);
    EXPECT_EQ(instance.m_direction, 270.0f);
    // Motion is added as a vector: (-2, 0) joins the existing (0, 2), which turns the horizontal
    // speed to -2.
    instance.AddMotion(180, 2);
    EXPECT_FLOAT_EQ(instance.m_hspeed, -2.0f);
    // The simple-draw flag follows the image settings exactly.
    instance.UpdateSimpleDrawFlag();
    EXPECT_NE(instance.m_instanceFlags & INSTANCE_SIMPLE_DRAW, 0u);
    // No second UpdateSimpleDrawFlag call is made, so the setter itself has to keep the flag in
    // step with the scale.
    instance.SetImageXScale(-1);
    EXPECT_EQ(instance.m_instanceFlags & INSTANCE_SIMPLE_DRAW, 0u);
}

TEST(Instances, ActivationQueuesOnce)
{
    InstanceGame game;
    CInstance instance(0, 0, 1, -1, false);
    instance.Deactivate();
    EXPECT_EQ(g_ActivationChanges.count, 1);
    EXPECT_NE(instance.m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    // Repeating the call must not add a second entry, as the instance is already deactivated and
    // queued.
    instance.Deactivate();
    EXPECT_EQ(g_ActivationChanges.count, 1);
    // Already in the room's deactivated list: not queued again by Deactivate, queued by Activate.
    PointerList_Free(&g_ActivationChanges);
    instance.m_instanceFlags |= INSTANCE_IN_DEACTIVATED_LIST;
    instance.Deactivate();
    EXPECT_EQ(g_ActivationChanges.count, 0);
    instance.Activate();
    EXPECT_EQ(g_ActivationChanges.count, 1);
    EXPECT_EQ(instance.m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    // Activate has already queued the instance, so the flag changes back while the count stays at
    // 1.
    instance.SetDeactivated(true);
    EXPECT_EQ(g_ActivationChanges.count, 1);
    EXPECT_NE(instance.m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    // Takes the instance out of the global queue as well. Without this the list would keep a
    // pointer to a stack object after the test returns.
    instance.RemoveFromLists();
    EXPECT_EQ(g_ActivationChanges.count, 0);
}

TEST(Instances, RoomOrderFollowsDepthAfterEqualOnes)
{
    InstanceGame game;
    AddObjects(game);
    ASSERT_TRUE(game.Load());
    std::vector<CInstance*> made;
    // The first argument is the object index and the last the depth. Ascending order gives -10, 0,
    // 0, 5, and the two zeros keep their creation order, hence made[1], made[2], made[3], made[0].
    for (int32_t depth : {5, -10, 0, 0})
        made.push_back(Command_CreateInstanceDepth(0, 0, 0, depth));
    std::vector<CInstance*> order;
    for (CInstance* i = game.room->m_pActiveHead; i != nullptr; i = i->m_pRoomNext)
        order.push_back(i);
    EXPECT_EQ(order, (std::vector<CInstance*>{made[1], made[2], made[3], made[0]}));
    // Writing m_depth alone does not move the instance; UpdateRoomOrder has to follow. It then
    // lands behind the two others at depth 0, and the count of 4 shows it was moved and not linked
    // twice.
    made[0]->m_depth = 0;
    made[0]->UpdateRoomOrder();
    EXPECT_EQ(game.room->m_pActiveTail, made[0]);
    EXPECT_EQ(game.room->m_activeCount, 4);
    EXPECT_EQ(Instance_FindByID(made[2]->m_id), made[2]);
}

TEST(Iteration, WalksEachKindOfTarget)
{
    InstanceGame game;
    AddObjects(game);
    ASSERT_TRUE(game.Load());
    CInstance* a = Command_CreateInstanceDepth(0, 0, 0, 0);
    CInstance* b = Command_CreateInstanceDepth(1, 0, 0, 0);
    CInstance* c = Command_CreateInstanceDepth(2, 0, 0, 0);
    using List = std::vector<KKObjectBase*>;
    // A target may be a special constant, an object index or an instance id, and the checks go
    // through them in that order. Walking an object includes its descendants, so 0 finds both a
    // and b while 1 finds b alone.
    EXPECT_EQ(Walk(TARGET_SELF, a, b), List{a});
    EXPECT_EQ(Walk(TARGET_OTHER, a, b), List{b});
    EXPECT_EQ(Walk(TARGET_ALL), (List{a, b, c}));
    EXPECT_EQ(Walk(0), (List{a, b}));
    EXPECT_EQ(Walk(1), List{b});
    EXPECT_EQ(Walk(c->m_id), List{c});
    EXPECT_TRUE(Walk(TARGET_NOONE).empty());
    // A target that matches no object or instance gives an empty walk rather than an error.
    EXPECT_TRUE(Walk(99).empty());
    EXPECT_TRUE(Walk(c->m_id + 50).empty());
    // A destroyed instance is still a candidate; callers filter it.
    c->m_instanceFlags |= INSTANCE_DESTROYED;
    EXPECT_EQ(Walk(2), List{c});
    // TARGET_ALL depends on the current room, so without one there is nothing to walk. The pointer
    // is put back before the game is torn down.
    Run_CurrentRoom = nullptr;
    EXPECT_TRUE(Walk(TARGET_ALL).empty());
    Run_CurrentRoom = game.room;
}

TEST(Iteration, ReachesInstancesChangedActivatedOrCreatedDuringTheWalk)
{
    InstanceGame game;
    AddObjects(game);
    ASSERT_TRUE(game.Load());
    CInstance* a = Command_CreateInstanceDepth(0, 0, 0, 0);
    CInstance* c = Command_CreateInstanceDepth(2, 0, 0, 0);
    // C changing into B is still listed under C, and under A through the changed-instances list.
    c->m_pPreviousObject = c->m_pObject;
    // Only the record pointers are swapped here. The object lists still hold c under its old
    // object, which is the halfway state this test needs.
    c->m_pObject = Object_Data(1);
    PointerList_AddUnique(&g_ChangedInstances, c);
    using List = std::vector<KKObjectBase*>;
    EXPECT_EQ(Walk(0), (List{a, c}));
    EXPECT_EQ(Walk(2), List{c});
    // An instance created while the walk is on its object's list is reached.
    WithIterator it;
    WithIterator_Init(&it, 0, nullptr, nullptr, false);
    List seen;
    while (KKObjectBase* candidate = WithIterator_Next(&it)) {
        seen.push_back(candidate);
        // The new instance is a B, a child of A, so a walk over object 0 has to include it.
        // Expected are a, the new instance and c from the changed list, three in all. The size
        // check makes sure just one is created.
        if (seen.size() == 1)
            Command_CreateInstanceDepth(1, 0, 0, 0);
        WithIterator_Advance(&it);
    }
    EXPECT_EQ(seen.size(), 3u);
    // Deactivated instances of the target come last, with the include flag only; one being
    // activated is also found through the activation-change list.
    PointerList_Free(&g_ChangedInstances);
    CInstance* sleeper = Command_CreateInstanceDepth(0, 0, 0, 0);
    // Puts the sleeper by hand into the state of a fully deactivated instance: out of the active
    // list, into the deactivated one, and flagged.
    game.room->UnlinkInstance(sleeper);
    game.room->LinkDeactivated(sleeper);
    sleeper->SetDeactivated(true);
    const List withoutFlag = Walk(0);
    const List withFlag = Walk(0, nullptr, nullptr, true);
    EXPECT_EQ(withFlag.size(), withoutFlag.size() + 1);
    EXPECT_EQ(withFlag.back(), sleeper);
    sleeper->Activate();
    // The sleeper is now found twice, through the room's deactivated list and through the queue. A
    // walk can yield the same instance more than once, so its users must cope with duplicates.
    EXPECT_EQ(Walk(0, nullptr, nullptr, true).size(), withoutFlag.size() + 2);
}

TEST_F(ShapeTest, BoundingBoxesInBothGeometries)
{
    InstanceGame game;
    const int32_t sprite = SquareSprite();
    CInstance instance(10, 10, 1, -1, false);
    instance.Compute_BoundingBox(true);
    EXPECT_EQ(instance.m_bboxRight, 10.0f); // no sprite: the point itself
    EXPECT_FALSE(Collision_Point(&instance, 10, 10, false));
    // The mask is 16 wide and starts at x 10, so the box runs from 10 to 26, with the right side
    // exclusive.
    instance.SetSpriteIndex(sprite);
    instance.Compute_BoundingBox(true);
    EXPECT_EQ(instance.m_bboxLeft, 10.0f);
    EXPECT_EQ(instance.m_bboxRight, 26.0f);
    EXPECT_EQ(instance.m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    // Integer geometry names the last covered pixel instead, 10 + 16 - 1 = 25. Changing the option
    // does not touch a box already computed, so it is computed again.
    g_Options.collisionCompatibility = true;
    instance.Compute_BoundingBox(true);
    EXPECT_EQ(instance.m_bboxRight, 25.0f);
    EXPECT_EQ(instance.m_bboxBottom, 25.0f);
    g_Options.collisionCompatibility = false;
    // The origin sits at the mask's left edge, so mirroring swings the box to the other side: 10 -
    // 16 = -6 up to 10.
    instance.SetImageXScale(-1);
    instance.Compute_BoundingBox(true);
    EXPECT_EQ(instance.m_bboxLeft, -6.0f);
    EXPECT_EQ(instance.m_bboxRight, 10.0f);
    instance.SetImageXScale(1);
    // Turned a quarter counterclockwise, the mask's width points up the screen and its height
    // points right. That gives y from 10 - 16 = -6 to 10 and x from 10 to 26, compared with a
    // tolerance because of the sine and cosine.
    instance.SetImageAngle(90);
    instance.Compute_BoundingBox(true);
    EXPECT_NEAR(instance.m_bboxLeft, 10.0f, 1e-4);
    EXPECT_NEAR(instance.m_bboxTop, -6.0f, 1e-4);
    EXPECT_NEAR(instance.m_bboxRight, 26.0f, 1e-4);
    EXPECT_NEAR(instance.m_bboxBottom, 10.0f, 1e-4);
}

TEST_F(ShapeTest, ShapeTestsAnswerTheEdgeCases)
{
    InstanceGame game;
    const int32_t sprite = SquareSprite();
    CInstance a(10, 10, 1, -1, false);
    a.SetSpriteIndex(sprite);
    CInstance b(26, 10, 2, -1, false);
    b.SetSpriteIndex(sprite);
    // Touching boxes do not collide outside integer mode.
    EXPECT_FALSE(Collision_Instances(&a, &b, true));
    // One unit to the left makes the boxes 10..26 and 25..41 overlap.
    b.SetPosition(25, 10);
    EXPECT_TRUE(Collision_Instances(&a, &b, true));
    // An instance does not collide with itself, although its box overlaps itself entirely.
    EXPECT_FALSE(Collision_Instances(&a, &a, true));
    // In integer mode 10..25 against 26..41 is apart, against 25..40 it touches a pixel.
    g_Options.collisionCompatibility = true;
    // a does not move, so its cached box has to be marked stale by hand whenever the geometry
    // option changes. For b, SetPosition takes care of that.
    a.m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    b.SetPosition(26, 10);
    EXPECT_FALSE(Collision_Instances(&a, &b, true));
    b.SetPosition(25, 10);
    EXPECT_TRUE(Collision_Instances(&a, &b, true));
    g_Options.collisionCompatibility = false;
    a.m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    struct Case {
        const char* what;
        bool hit;
        bool (*test)(CInstance*);
    };
    // All cases run against a, whose box is 10..26 on both axes. A rectangle counts once it covers
    // a pixel centre: 10.6 passes the one at 10.5 and 10.4 does not. The ellipse over 0..12 has
    // centre 6 and radius 6, and the corner (10, 10) is 4 * sqrt(2), about 5.66, away, so it hits.
    // Over 0..11 the distance is about 6.36 against a radius of 5.5, a miss. The line passing
    // above ends at y 8, short of 10.
    const Case cases[] = {
        {"point inside", true, [](CInstance* i) { return Collision_Point(i, 10, 25.5f, false); }},
        {"point on the far edge", false, [](CInstance* i) { return Collision_Point(i, 26, 12, false); }},
        {"rectangle over a pixel centre", true,
         [](CInstance* i) { return Collision_Rectangle(i, 0, 0, 10.6f, 12, false); }},
        {"rectangle grazing without a centre", false,
         [](CInstance* i) { return Collision_Rectangle(i, 0, 0, 10.4f, 12, false); }},
        {"line across", true, [](CInstance* i) { return Collision_Line(i, 0, 0, 40, 40, false); }},
        {"line passing above", false, [](CInstance* i) { return Collision_Line(i, 0, 0, 40, 8, false); }},
        {"ellipse around", true, [](CInstance* i) { return Collision_Ellipse(i, 0, 0, 40, 40, false); }},
        {"ellipse reaching the corner", true, [](CInstance* i) { return Collision_Ellipse(i, 0, 0, 12, 12, false); }},
        {"ellipse missing the corner", false, [](CInstance* i) { return Collision_Ellipse(i, 0, 0, 11, 11, false); }},
        {"flat ellipse covering no pixel centre", false,
         [](CInstance* i) { return Collision_Ellipse(i, 0, 15, 40, 15, false); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.test(&a), k.hit);
    }
    // A flat ellipse is decided as its rectangle, in both geometries.
    g_Options.collisionCompatibility = true;
    a.m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    // In integer geometry row 15 is itself a pixel row inside 10..25, so the shape without height
    // now hits.
    EXPECT_TRUE(Collision_Ellipse(&a, 0, 15, 40, 15, false));
    EXPECT_EQ(Collision_Ellipse(&a, 0, 15, 40, 15, false), Collision_Rectangle(&a, 0, 15, 40, 15, false));
    g_Options.collisionCompatibility = false;
    // The point lies inside the box, so the miss comes from the destroyed flag alone.
    a.m_instanceFlags |= INSTANCE_DESTROYED | INSTANCE_BBOX_DIRTY;
    EXPECT_FALSE(Collision_Point(&a, 12, 12, false));
}

TEST_F(ShapeTest, RotatedBoxesSeparateOnTheirAxes)
{
    InstanceGame game;
    const int32_t sprite = SquareSprite(true);
    CInstance a(10, 10, 1, -1, false);
    a.SetSpriteIndex(sprite);
    RotatedBox box;
    // The corners sit half a pixel up and left of the bounding box: 10 - 0.5 = 9.5 and 26 - 0.5 =
    // 25.5. Corner 2 is diagonally opposite corner 0.
    ASSERT_TRUE(a.GetRotatedBox(&box));
    EXPECT_FLOAT_EQ(box.x[0], 9.5f);
    EXPECT_FLOAT_EQ(box.y[0], 9.5f);
    EXPECT_FLOAT_EQ(box.x[2], 25.5f);
    EXPECT_FLOAT_EQ(box.y[2], 25.5f);
    // Edges that touch do not intersect; a point on an edge is not inside.
    EXPECT_FALSE(RotatedBox_Intersects(box, Rect_Set(25.5f, 9.5f, 40, 20)));
    EXPECT_TRUE(RotatedBox_Intersects(box, Rect_Set(25, 9.5f, 40, 20)));
    EXPECT_FALSE(RotatedBox_ContainsPoint(box, 25.5f, 12));
    EXPECT_TRUE(RotatedBox_ContainsPoint(box, 25, 12));
    // The centre is level with the middle of the box, so the horizontal gap decides. With radius 5
    // the ellipse reaches back to 25, past the edge at 25.5; from centre 31 it reaches 26 and
    // misses.
    float cx = 30, cy = 17.5f;
    RotatedBox scaled = box;
    EXPECT_TRUE(RotatedBox_IntersectsEllipse(scaled, cx, cy, 5, 5));
    cx = 31;
    // A fresh copy is taken for each ellipse call, so box keeps its own corners for the line
    // checks below.
    scaled = box;
    EXPECT_FALSE(RotatedBox_IntersectsEllipse(scaled, cx, cy, 5, 5));
    EXPECT_TRUE(RotatedBox_IntersectsLine(box, 0, 0, 30, 30));
    // This segment stays left of x 9.5 and below y 25.5.
    EXPECT_FALSE(RotatedBox_IntersectsLine(box, 0, 30, 5, 35));
    EXPECT_TRUE(Ellipse_ContainsPoint(0, 0, 10, 10, 5, 0));
    // The distance from the centre (5, 5) is 4 * sqrt(2), about 5.66, beyond the radius 5. The
    // point (5, 0) above is exactly on the outline and counts as inside, unlike a point on a box
    // edge.
    EXPECT_FALSE(Ellipse_ContainsPoint(0, 0, 10, 10, 9, 1));
    // A wide rectangle's ellipse reaches its sides along x and only half as far along y.
    EXPECT_TRUE(Ellipse_ContainsPoint(0, 0, 20, 10, 19, 5));
    EXPECT_TRUE(Ellipse_ContainsPoint(0, 0, 20, 10, 10, 0));
    EXPECT_FALSE(Ellipse_ContainsPoint(0, 0, 20, 10, 10, -0.5));
    // Inside the bounding rectangle but outside the curve: (8 / 10)^2 + (3.5 / 5)^2 = 0.64 + 0.49
    // = 1.13, more than 1.
    EXPECT_FALSE(Ellipse_ContainsPoint(0, 0, 20, 10, 18, 8.5));
    // Turned by 45 degrees the box no longer reaches its old corner.
    a.SetImageAngle(45);
    // The point is about 21 away from the instance at (10, 10) along the turned side, which is 16
    // long.
    EXPECT_FALSE(Collision_RotatedPoint(&a, 25, 25));
    EXPECT_TRUE(Collision_RotatedPoint(&a, 20, 10));
    EXPECT_FALSE(Collision_RotatedPoint(&a, 12, 12)); // on the turned edge
    EXPECT_FALSE(Collision_Point(&a, 25, 25, false));
    // A mirrored box covers the other side of the instance's x.
    a.SetImageAngle(0);
    a.SetImageXScale(-1);
    ASSERT_TRUE(a.GetRotatedBox(&box));
    // The mirrored end is at 10 - 16 - 0.5 = -6.5, and the box now spans -6.5 to 9.5. The
    // rectangle over 0..5 is inside that range and the ellipse from 20 to 30 lies beyond it.
    EXPECT_FLOAT_EQ(box.x[1], -6.5f);
    EXPECT_TRUE(Collision_RotatedRectangle(&a, 0, 12, 5, 14));
    EXPECT_FALSE(Collision_RotatedEllipse(&a, 20, 12, 30, 12));
}

TEST(RotatedBoxes, PairSetMinusOneSetsBothHalves)
{
    // The starting values differ from -1 and from each other, so a half left unwritten shows.
    float pair[2] = {3.5f, -8.0f};
    Pair_SetMinusOne(pair);
    EXPECT_EQ(pair[0], -1.0f);
    EXPECT_EQ(pair[1], -1.0f);
}
