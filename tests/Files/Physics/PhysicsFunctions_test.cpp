// The physics_* functions: their errors, fixture records and points, bodies' fixtures by index,
// overlap tests, joints with every value set and read back, and the phy_ variables.
#include "PhysicsGame.h"

#include "Files/Code/Code_Value.h"
#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsJoint_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_Physics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Cases compare whole strings, so this must match the reported text exactly. Some functions put
// their own name in front of it or use other words, and those cases spell their text out.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

// Keeps only the error list and drops the return value. A test that needs both from one call uses
// CallBuiltin directly, since calling twice would repeat the side effects.
std::vector<std::string> Errors(const char* name, const std::vector<BuiltinArg>& args, CInstance* self = nullptr)
{
    return CallBuiltin(name, args, self).errors;
}
} // namespace

// Runs in two halves: first each call in a room without a world, then physics_world_create on that
// same room.
TEST(PhysicsFunctions, WorldAndFixtureFunctionsReportWhatIsMissing)
{
    PhysicsGame g;
    g.game.AddObjects({"Thing"});
    // The harness's own Load is called here, not PhysicsGame::Load, because the latter would give
    // the room a world and none of the missing-world errors would appear.
    ASSERT_TRUE(g.game.Load());
    CInstance* thing = g.game.room->CreateInstance(10, 10, 0);
    // A real fixture id separates the two checks: with it the missing world is reported, while
    // fixture + 100 is reported as unknown even though the world is missing too. The id is
    // therefore looked up before the world.
    const double fixture = CallBuiltin("physics_fixture_create").Number();
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        const char* error;
    };
    // The distance joint rows show the same kind of order: instance 99999999 is reported before
    // the missing world, while -1 for both instances gets as far as the world check.
    // physics_joint_get_value reports only the joint.
    const Case cases[] = {
        {"physics_world_gravity", {0, 10}, kNoWorld},
        {"physics_world_update_speed", {30}, kNoWorld},
        {"physics_world_draw_debug", {1}, kNoWorld},
        {"physics_pause_enable",
         {1},
         "physics_pause_enable() The current room does not have a physics world representation"},
        {"physics_fixture_set_circle_shape", {fixture, 4}, kNoWorld},
        {"physics_fixture_set_circle_shape", {fixture + 100, 4}, "The physics fixture does not exist"},
        {"physics_fixture_set_density", {fixture + 100, 1}, "The physics fixture does not exist"},
        {"physics_fixture_bind", {fixture, 0}, "Cannot bind a fixture if no physics world exists for the current room"},
        {"physics_remove_fixture", {0, 0}, "Cannot bind a fixture if no physics world exists for the current room"},
        {"physics_apply_torque", {1}, "The instance does not have an associated physics representation"},
        {"physics_joint_get_value", {12345, 0}, "A joint does not exist"},
        {"physics_joint_delete", {1}, kNoWorld},
        {"physics_joint_distance_create", {-1, -1, 0, 0, 0, 0, 0}, kNoWorld},
        {"physics_joint_distance_create", {99999999, -1, 0, 0, 0, 0, 0}, "Unable to find instance: 99999999"},
    };
    // Comparing with a list of one string also fails a call that raises a second error, or none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Errors(c.name, c.args, thing), std::vector<std::string>{c.error});
    }
    // A refused bind answers -1, which can't be mistaken for a fixture index because those start
    // at 0.
    EXPECT_EQ(CallBuiltin("physics_fixture_bind", {fixture, 0}, thing).Number(), -1.0);
    // The room pointer is a global that the later calls read, so it is saved here and put back
    // below. The check in between is an EXPECT, which lets the restore run even when it fails.
    CRoom* room = Run_CurrentRoom;
    Run_CurrentRoom = nullptr;
    EXPECT_EQ(Errors("physics_world_create", {0.1}),
              std::vector<std::string>{"No room is available to create a physics world for"});
    Run_CurrentRoom = room;
    // physics_world_create gives the room a world; a second call changes only its scale.
    EXPECT_TRUE(Errors("physics_world_create", {0.5}).empty());
    // An ASSERT, because the lines below dereference the world.
    ASSERT_NE(room->m_pPhysicsWorld, nullptr);
    // A plain pointer kept only to compare identity; the room still owns the world. Were the
    // second call to replace it, the reads through this pointer would be invalid.
    const CPhysicsWorld* first = room->m_pPhysicsWorld.get();
    EXPECT_TRUE(Errors("physics_world_create", {0.25}).empty());
    EXPECT_EQ(room->m_pPhysicsWorld.get(), first);
    EXPECT_EQ(first->m_scale, 0.25f);
    EXPECT_EQ(first->m_pKit->Gravity().y, 10.0f); // a script-made world keeps the kit's gravity
    CallBuiltin("physics_fixture_delete", {fixture});
}

// The points of a fixture are checked as they are added, not at bind time, so each refusal shows
// up on the call that caused it.
TEST(PhysicsFunctions, PolygonPointsMustTurnClockwise)
{
    PhysicsGame g;
    ASSERT_TRUE(g.Load(1.0f));
    const double fixture = CallBuiltin("physics_fixture_create").Number();
    CallBuiltin("physics_fixture_set_polygon_shape", {fixture});
    // Clockwise on the screen (y down): (0,0), (10,0), (10,10), then a concave point.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {10, 0}, {10, 10}})
        EXPECT_TRUE(Errors("physics_fixture_add_point", {fixture, x, y}).empty());
    // With y down, clockwise edges have a positive cross product. Adding (9,1) makes the edges
    // (-1,-9) and then (-9,-1) back to the start, whose product is 1 - 81 = -80, so the outline
    // turns the wrong way there.
    const std::vector<std::string> concave = Errors("physics_fixture_add_point", {fixture, 9, 1});
    ASSERT_EQ(concave.size(), 2u);
    // The id is cast to an integer before printing, since std::to_string on a double would add six
    // decimals and the text would not match.
    EXPECT_EQ(concave[0], "ERROR: The polygon shape for fixture " + std::to_string(static_cast<int>(fixture)) +
                              " is concave or ordered anti-clockwise");
    EXPECT_EQ(concave[1],
              "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    // The refused point is not kept, so the shape goes on.
    EXPECT_TRUE(Errors("physics_fixture_add_point", {fixture, 0, 10}).empty());
    // Three points and the last one make four; a fifth would mean that (9,1) had been stored.
    EXPECT_EQ(CPhysicsFixture::Find(static_cast<int32_t>(fixture))->points.size(), 4u);

    // Collinear points pass; a ninth point fails.
    CallBuiltin("physics_fixture_set_polygon_shape", {fixture});
    // Setting the shape again empties the point list, which is what lets one fixture serve for all
    // the polygons in this test.
    EXPECT_TRUE(CPhysicsFixture::Find(static_cast<int32_t>(fixture))->points.empty());
    const int octagon[8][2] = {{3, 0}, {7, 0}, {10, 3}, {10, 7}, {7, 10}, {3, 10}, {0, 7}, {0, 3}};
    for (const auto& p : octagon)
        EXPECT_TRUE(Errors("physics_fixture_add_point", {fixture, p[0], p[1]}).empty());
    // (1,1) lies outside the octagon's slanted side from (0,3) to (3,0), so adding it would keep
    // the outline convex and clockwise. Only the limit of 8 points can refuse it, and that gives
    // one message where a concave point gives two.
    EXPECT_EQ(Errors("physics_fixture_add_point", {fixture, 1, 1}).size(), 1u);
    CallBuiltin("physics_fixture_set_polygon_shape", {fixture});
    // Edges (5,0) and (5,0) have a cross product of 0, so a straight run is accepted and only a
    // negative turn is refused.
    for (const auto& p : std::vector<std::pair<int, int>>{{0, 0}, {5, 0}, {10, 0}})
        EXPECT_TRUE(Errors("physics_fixture_add_point", {fixture, p.first, p.second}).empty());

    // A point without a shape, or on a circle.
    const double bare = CallBuiltin("physics_fixture_create").Number();
    // A fixture that has had no shape set gets a message of its own, followed by the general one.
    EXPECT_EQ(Errors("physics_fixture_add_point", {bare, 1, 1}),
              (std::vector<std::string>{"physics_fixture_add_point called without shape having been set",
                                        "The fixture must be a polygon shape, convex, ordered clockwise and have no "
                                        "more than 8 points"}));
    CallBuiltin("physics_fixture_delete", {fixture});
    CallBuiltin("physics_fixture_delete", {bare});
}

// One fixture goes through the stages no shape, two points and three points, then becomes a
// zero-length edge; a failed bind leaves it usable for the next stage.
TEST(PhysicsFunctions, BindingNeedsAShapeWithEnoughPoints)
{
    PhysicsGame g;
    g.game.AddObjects({"Thing"});
    ASSERT_TRUE(g.Load());
    CInstance* thing = g.Create(0, 10, 10);
    const double fixture = CallBuiltin("physics_fixture_create").Number();
    // The trailing newline is part of the message, and Thing is the object's name.
    EXPECT_EQ(Errors("physics_fixture_bind", {fixture, thing->m_id}, thing),
              std::vector<std::string>{"No fixture shape data present for Thing\n"});
    CallBuiltin("physics_fixture_set_polygon_shape", {fixture});
    CallBuiltin("physics_fixture_add_point", {fixture, 0, 0});
    CallBuiltin("physics_fixture_add_point", {fixture, 10, 0});
    const BuiltinCall two = CallBuiltin("physics_fixture_bind", {fixture, thing->m_id}, thing);
    EXPECT_EQ(two.errors, std::vector<std::string>{"Too few vertices in polygon shape fixture for Thing"});
    EXPECT_EQ(two.Number(), -1.0);
    CallBuiltin("physics_fixture_add_point", {fixture, 10, 10});
    // The two points from the failed bind are still there, so one more completes the triangle.
    // Index 0 shows that the failed binds used up no index.
    EXPECT_EQ(CallBuiltin("physics_fixture_bind", {fixture, thing->m_id}, thing).Number(), 0.0);
    // A degenerate polygon is the kit's refusal, raised as an error, never a crash.
    CallBuiltin("physics_fixture_set_edge_shape", {fixture, 5, 5, 5, 5});
    const BuiltinCall edge = CallBuiltin("physics_fixture_bind", {fixture, thing->m_id}, thing);
    EXPECT_EQ(edge.Number(), -1.0);
    // Stops the test before errors[0] is read from an empty list.
    ASSERT_EQ(edge.errors.size(), 1u);
    EXPECT_EQ(edge.errors[0], "edge shape has no length ");
    // On an instance without a body the refusal leaves no body behind.
    CInstance* fresh = g.Create(0, 50, 50);
    // The count is compared with its earlier value and not with 0, because the first instance
    // already has a body in this world.
    const int32_t bodies = g.World().Kit().BodyCount();
    EXPECT_EQ(CallBuiltin("physics_fixture_bind", {fixture, fresh->m_id}, fresh).errors.size(), 1u);
    EXPECT_EQ(g.World().Kit().BodyCount(), bodies);
    EXPECT_EQ(fresh->m_pPhysicsObject, nullptr);
    CallBuiltin("physics_fixture_delete", {fixture});
}

// Indices come from a counter held per instance: two binds give 0 and 1, removing 0 does not free
// it, and the next bind gives 2. Scripts can thus keep an index without it coming to mean another
// fixture.
TEST(PhysicsFunctions, FixtureIndicesCountPerInstanceAndAreNeverReused)
{
    PhysicsGame g;
    g.game.AddObjects({"Thing"});
    ASSERT_TRUE(g.Load());
    CInstance* thing = g.Create(0, 10, 10);
    CInstance* other = g.Create(0, 100, 10);
    EXPECT_EQ(BindBox(thing, 4, 4, 1), 0.0);
    EXPECT_EQ(BindBox(thing, 2, 2, 2), 1.0);
    EXPECT_EQ(BindBox(other, 4, 4, 1), 0.0);
    EXPECT_EQ(CallBuiltin("physics_get_density", {1}, thing).Number(), 2.0);
    // An index that was never bound reads as 0.
    EXPECT_EQ(CallBuiltin("physics_get_density", {7}, thing).Number(), 0.0);
    CallBuiltin("physics_set_friction", {1, 0.75}, thing);
    EXPECT_FLOAT_EQ(static_cast<float>(CallBuiltin("physics_get_friction", {1}, thing).Number()), 0.75f);
    // The answer tells whether something was removed: 1 the first time, 0 once the fixture is
    // gone.
    EXPECT_EQ(CallBuiltin("physics_remove_fixture", {thing->m_id, 0}, thing).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("physics_remove_fixture", {thing->m_id, 0}, thing).Number(), 0.0);
    EXPECT_EQ(BindBox(thing, 4, 4, 1), 2.0);
    // Indices 1 and 2 remain, so the number of fixtures is no guide to the next index.
    EXPECT_EQ(Physics_ObjectOf(thing)->m_pBody->Fixtures().size(), 2u);
}

TEST(PhysicsFunctions, OverlapTestsPlaceSelfsFixtures)
{
    PhysicsGame g;
    g.game.AddObjects({"Thing", "Wall"});
    ASSERT_TRUE(g.Load(0.1f));
    CInstance* thing = g.Create(0, 10, 10);
    CInstance* wall = g.Create(1, 100, 10);
    BindBox(thing, 4, 4, 1);
    BindBox(wall, 4, 4, 0);
    // Placed at (98,12) the box covers x 94 to 102 and y 8 to 16, which meets the wall's 96 to 104
    // and 6 to 14. The instance itself stands at x = 10, so the result depends on the given place.
    // At x = 50 the box ends at 54, well short of the wall.
    EXPECT_EQ(CallBuiltin("physics_test_overlap", {98, 12, 0, 1}, thing).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("physics_test_overlap", {50, 12, 0, 1}, thing).Number(), 0.0);
    // The wall begins at x = 96, far from here, so the 1 can only come from the instance's own
    // body.
    EXPECT_EQ(CallBuiltin("physics_test_overlap", {12, 10, 45, -1}, thing).Number(), 1.0); // against itself
}

// Makes each joint type, applies its sets in order, then reads values back, some of which come
// from the creator's arguments and were never set.
TEST(PhysicsFunctions, JointValuesReadBackAsSet)
{
    PhysicsGame g;
    g.game.AddObjects({"Thing"});
    // A scale other than 1 is needed to tell pixels from world units. Lengths 15 and 22 are taken
    // as given and read back divided by the scale, so a 2 comes back as 4.
    const float s = 0.5f;
    ASSERT_TRUE(g.Load(s));
    CInstance* a = g.Create(0, 10, 10);
    CInstance* b = g.Create(0, 40, 10);
    BindBox(a, 4, 4, 0);
    BindBox(b, 4, 4, 1);
    const double ia = a->m_id;
    const double ib = b->m_id;
    struct Case {
        const char* creator;
        std::vector<BuiltinArg> args;
        std::vector<std::pair<int, double>> sets; // value number, value
        std::vector<std::pair<int, double>> reads;
    };
    // The pulley's two lengths are the drops from (10,0) to a at (10,10) and from (40,0) to b at
    // (40,10), 10 pixels each. The weld takes its angle as 90 degrees and gives it back in radians
    // with the sign turned, -PI / 2. The wheel's value 7 is the speed 2 passed to its creator.
    const Case cases[] = {
        {"physics_joint_distance_create",
         {ia, ib, 10, 10, 40, 10, 0},
         {{15, 2}, {17, 0.5}, {18, 4}},
         {{0, 10}, {2, 40}, {15, 2 / s}, {17, 0.5}, {18, 4}}},
        {"physics_joint_rope_create", {ia, ib, 10, 10, 40, 10, 50, 0}, {{22, 3}}, {{22, 3 / s}}},
        {"physics_joint_revolute_create",
         {ia, ib, 20, 10, -10, 10, 1, 5, 2, 1, 0},
         {{19, 30}, {20, 60}, {21, 0}, {10, 7}, {7, 3}},
         {{0, 20}, {19, 30}, {20, 60}, {21, 0}, {10, 7}, {7, 3}, {8, 0}}},
        {"physics_joint_prismatic_create",
         {ia, ib, 20, 10, 1, 0, -5, 5, 1, 10, 1, 1, 0},
         {{14, 12}, {7, -1}},
         {{14, 12}, {7, -1}, {11, 0}}},
        {"physics_joint_pulley_create", {ia, ib, 10, 0, 40, 0, 0, 0, 0, 0, 1, 0}, {}, {{15, 10}, {16, 10}}},
        {"physics_joint_wheel_create",
         {ia, ib, 40, 10, 0, 1, 1, 3, 2, 4, 0.7, 0},
         {{17, 0.25}, {18, 6}, {10, 9}},
         {{17, 0.25}, {18, 6}, {10, 9}, {7, 2}}},
        {"physics_joint_weld_create",
         {ia, ib, 25, 10, 90, 5, 0.3, 0},
         {{18, 8}},
         {{18, 8}, {17, 0.3}, {8, -PHYSICS_PI / 2}}},
        {"physics_joint_friction_create", {ia, ib, 25, 10, 3, 4, 0}, {{23, 5}, {24, 6}}, {{23, 5}, {24, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creator);
        const BuiltinCall made = CallBuiltin(c.creator, c.args, a);
        // The streamed text is evaluated only when the assertion fails, so errors[0] is not
        // touched while the list is empty.
        ASSERT_TRUE(made.errors.empty()) << made.errors[0];
        ASSERT_GT(made.Number(), 0.0);
        for (const auto& [number, value] : c.sets)
            EXPECT_TRUE(CallBuiltin("physics_joint_set_value", {made.Number(), number, value}).errors.empty());
        for (const auto& [number, value] : c.reads)
            EXPECT_NEAR(CallBuiltin("physics_joint_get_value", {made.Number(), number}).Number(), value, 1e-4)
                << number;
        // A value number the joint does not know reads as 0.
        EXPECT_EQ(CallBuiltin("physics_joint_get_value", {made.Number(), 99}).Number(), 0.0);
        // Deleting inside the loop keeps the two bodies free of the previous joint while the next
        // type is tested.
        CallBuiltin("physics_joint_delete", {made.Number()});
        EXPECT_EQ(CPhysicsJoint::Find(static_cast<int32_t>(made.Number())), nullptr);
    }
    // Counts the whole joint table, so a joint left over from anywhere fails here.
    EXPECT_EQ(CPhysicsJoint::Count(), 0);
}

// Also follows how records leave the table: with their own joint, with a joint they depend on, or
// with an instance they hold.
TEST(PhysicsFunctions, GearsJoinRevoluteAndPrismaticJointsOnly)
{
    PhysicsGame g;
    g.game.AddObjects({"Thing"});
    ASSERT_TRUE(g.Load());
    CInstance* ground = g.Create(0, 0, 0);
    CInstance* a = g.Create(0, 20, 10);
    CInstance* b = g.Create(0, 60, 10);
    BindBox(ground, 4, 4, 0);
    BindBox(a, 4, 4, 1);
    BindBox(b, 4, 4, 1);
    const double g0 = ground->m_id;
    const double revolute =
        CallBuiltin("physics_joint_revolute_create", {g0, a->m_id, 20, 10, 0, 0, 0, 0, 0, 0, 0}).Number();
    const double prismatic =
        CallBuiltin("physics_joint_prismatic_create", {g0, b->m_id, 60, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0}).Number();
    const double distance = CallBuiltin("physics_joint_distance_create", {g0, b->m_id, 0, 0, 60, 10, 0}).Number();
    // The distance joint exists but is of a kind a gear can't use, so the answer is -1; the next
    // call names no joint at all and gets an error.
    EXPECT_EQ(CallBuiltin("physics_joint_gear_create", {a->m_id, b->m_id, revolute, distance, 1}).Number(), -1.0);
    EXPECT_EQ(CallBuiltin("physics_joint_gear_create", {a->m_id, b->m_id, revolute, 999, 1}).errors,
              std::vector<std::string>{"A joint does not exist"});
    const double gear = CallBuiltin("physics_joint_gear_create", {a->m_id, b->m_id, revolute, prismatic, 2}).Number();
    EXPECT_GT(gear, prismatic);
    // The gear goes with its revolute joint, and its record with it.
    CallBuiltin("physics_joint_delete", {revolute});
    EXPECT_EQ(CPhysicsJoint::Find(static_cast<int32_t>(gear)), nullptr);
    EXPECT_EQ(CallBuiltin("physics_joint_get_value", {gear, 0}).errors,
              std::vector<std::string>{"A joint does not exist"});
    // A destroyed instance takes its joints out of the table at once.
    delete b;
    // Both joints were attached to b, so deleting it has to remove both records, or a script could
    // still reach them by id.
    EXPECT_EQ(CPhysicsJoint::Find(static_cast<int32_t>(prismatic)), nullptr);
    EXPECT_EQ(CPhysicsJoint::Find(static_cast<int32_t>(distance)), nullptr);
}

// Gravity is off, so any speed comes from the impulses alone.
TEST(PhysicsFunctions, ForcesMoveDynamicBodiesOnly)
{
    PhysicsGame g;
    ASSERT_TRUE(g.LoadWeightless("Thing"));
    CInstance* ball = g.Create(0, 10, 10);
    CInstance* wall = g.Create(0, 100, 10);
    BindCircle(ball, 5, 1);
    BindBox(wall, 5, 5, 0);
    // The mass is read from the body, so the expected speed does not depend on how the kit works
    // out a circle's area.
    const float mass = Physics_ObjectOf(ball)->m_pBody->Mass();
    CallBuiltin("physics_apply_impulse", {10, 10, 2, 0}, ball);
    CallBuiltin("physics_apply_impulse", {100, 10, 2, 0}, wall);
    // Speed is impulse over mass. The impulse acts at the ball's centre, so it causes no spin.
    EXPECT_FLOAT_EQ(Physics_ObjectOf(ball)->m_pBody->LinearVelocity().x, 2.0f / mass);
    EXPECT_EQ(Physics_ObjectOf(wall)->m_pBody->LinearVelocity().x, 0.0f);
    g.World().Update(60, false);
    // One step of 1/60 second, then division by the scale 0.1 to get pixels. A disc of radius 0.5
    // and density 1 weighs about 0.785, so it moves at 2.55 a second, which is 0.042 in a step or
    // 0.42 pixels.
    EXPECT_NEAR(ball->m_x, 10.0f + 2.0f / mass / 60.0f / 0.1f, 1e-3f);
    EXPECT_EQ(wall->m_x, 100.0f);
}

// Values are written through one function and checked either on the body, in world units, or by
// reading them back in game units.
TEST(PhysicsFunctions, VariablesReadAndWriteTheBodyInGameUnits)
{
    PhysicsGame g;
    g.game.AddObjects({"Thing"});
    ASSERT_TRUE(g.Load(0.1f, 60));
    CInstance* thing = g.Create(0, 50, 20);
    BindBox(thing, 4, 4, 0);
    RValue out{};
    ASSERT_TRUE(Physics_GetVariable(thing, PHY_POSITION_X, INT32_MIN, &out));
    EXPECT_NEAR(out.val, 50.0, 1e-4);
    RValue value{};
    RValue_SetNumber(&value, 100.0);
    ASSERT_TRUE(Physics_SetVariable(thing, PHY_POSITION_X, INT32_MIN, &value));
    // 100 pixels times 0.1 is 10. The y check shows that writing one axis leaves the other at 20 x
    // 0.1 = 2.
    EXPECT_NEAR(Physics_ObjectOf(thing)->m_pBody->Position().x, 10.0f, 1e-5f);
    EXPECT_NEAR(Physics_ObjectOf(thing)->m_pBody->Position().y, 2.0f, 1e-5f);
    // A static body given a velocity turns kinematic and moves.
    RValue_SetNumber(&value, 60.0);
    ASSERT_TRUE(Physics_SetVariable(thing, PHY_LINEAR_VELOCITY_X, INT32_MIN, &value));
    EXPECT_EQ(Physics_ObjectOf(thing)->m_pBody->Type(), host::PHYS_KINEMATIC);
    ASSERT_TRUE(Physics_GetVariable(thing, PHY_LINEAR_VELOCITY_X, INT32_MIN, &out));
    EXPECT_NEAR(out.val, 60.0, 1e-4);
    ASSERT_TRUE(Physics_GetVariable(thing, PHY_KINEMATIC, INT32_MIN, &out));
    EXPECT_EQ(out.val, 1.0);
    RValue_SetNumber(&value, 1.0);
    ASSERT_TRUE(Physics_SetVariable(thing, PHY_FIXED_ROTATION, INT32_MIN, &value));
    EXPECT_TRUE(Physics_ObjectOf(thing)->m_pBody->IsFixedRotation());
    RValue_SetNumber(&value, 90.0);
    ASSERT_TRUE(Physics_SetVariable(thing, PHY_ROTATION, INT32_MIN, &value));
    ASSERT_TRUE(Physics_GetVariable(thing, PHY_ROTATION, INT32_MIN, &out));
    // Fixed rotation was switched on just above and does not stop the angle from being written
    // directly.
    EXPECT_NEAR(out.val, 90.0, 1e-3);
    // Outside a collision event there is no contact: no points, and the point reads stay unset.
    ASSERT_TRUE(Physics_GetVariable(thing, PHY_COLLISION_POINTS, INT32_MIN, &out));
    EXPECT_EQ(out.val, 0.0);
}

// Calls each registered physics function with extreme arguments and steps the world in between.
// Errors are allowed; what counts is that the process survives and the body's position stays
// finite.
TEST(PhysicsFunctions, OddArgumentsNeverEndTheProcess)
{
    PhysicsGame g;
    g.game.AddObjects({"Thing"});
    ASSERT_TRUE(g.Load(0.1f));
    CInstance* a = g.Create(0, 10, 10);
    CInstance* b = g.Create(0, 40, 10);
    BindBox(a, 4, 4, 1);
    BindCircle(b, 4, 0);
    // A live joint id lets the joint functions get past their lookup and work with the odd values
    // that follow it.
    const double hinge =
        CallBuiltin("physics_joint_revolute_create", {a->m_id, b->m_id, 20, 10, 0, 0, 0, 0, 0, 0, 0}).Number();
    CallBuiltin("physics_particle_group_begin", {0, 0, 50, 50, 0, 0, 0, 0, 0, 1, 1, 0});
    CallBuiltin("physics_particle_group_circle", {3});
    CallBuiltin("physics_particle_group_end");
    std::vector<std::pair<std::string, int32_t>> physics;
    // Taking the names from the registered list means a newly added physics function is covered
    // without a change here.
    for (const auto& entry : RegisteredBuiltinList())
        if (entry.first.rfind("physics_", 0) == 0)
            physics.push_back(entry);
    // Guards against a pass on an empty or shortened list, where the loop below would prove
    // little.
    EXPECT_GE(physics.size(), 98u);
    // Includes values beyond the integer range, a NaN, and one so small that products with it may
    // vanish.
    const double odd[] = {0.0, -1.0, 1e30, -1e30, std::nan(""), 1e-30, 2147483647.0, hinge};
    for (const auto& [name, count] : physics) {
        SCOPED_TRACE(name);
        for (const double value : odd) {
            std::vector<BuiltinArg> args;
            // The argument count comes from the registration; a negative count would give an empty
            // list.
            for (int32_t i = 0; i < count; ++i)
                args.emplace_back(i == 0 && name.find("joint") != std::string::npos ? hinge : value);
            CallBuiltin(name.c_str(), args, a, b);
        }
        // Stepping after each function brings out damage that shows only in the simulation, while
        // the trace still names the function that caused it.
        for (int32_t step = 0; step < 2; ++step)
            g.World().Update(60, false);
    }
    // One of the calls may have taken the body away, so a missing one counts as 0 and passes.
    EXPECT_TRUE(std::isfinite(Physics_ObjectOf(a) != nullptr ? Physics_ObjectOf(a)->m_pBody->Position().x : 0.0f));
}
