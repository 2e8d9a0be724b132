/*
 * These tests call the instance built-ins by name through CallBuiltin against the game the fixture
 * loads, then compare the result's kind and value, the reported errors and the instances' own
 * state. Make places instances straight into the room, and the optional last argument of
 * CallBuiltin supplies the self that the built-in runs on. The scripts of Block's events append
 * their numbers to a shared test log, so a test clears the log after its setup where only later
 * events matter. Room, rollback depth and destroyed count are globals too, and a test that alters
 * the first two by hand puts them back. The last test needs no game and compares only the
 * registration table.
 */
#include "GameFamily_Fixture.h"
#include "support/FamilyBuiltins.h"

#include "Files/Code/Code_Function.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Function/Function_BuiltInVariables.h"

#include <string>
#include <vector>

TEST_F(GameFamilyTest, InstanceExistsFindAndNumberSkipExcludedInstances)
{
    // Creation order matters from here on, because instance_find counts through the instances in
    // the order they were made.
    CInstance* first = Make(0, 0, 0);
    CInstance* child = Make(2, 50, 0);
    CInstance* asleep = Make(0, 100, 0);
    CInstance* gone = Make(0, 150, 0);
    CInstance* wall = Make(1, 200, 0);
    // Both pointers are still read below for their ids. Four instances belong to Block or its
    // child object, but with these two out of play instance_number for 0 must be 2: first and
    // child.
    asleep->Deactivate();
    Command_Destroy(gone);
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        const CInstance* instance; // the reference expected, or null for the number below
        double number;
    };
    // Object 0 also covers its child object, so index 1 of Block is the Child instance. Target -3
    // covers first, child and wall, which puts the wall at index 2. An index past the end or below
    // zero gives the plain number -4 instead of a reference.
    const Case cases[] = {
        {"instance_exists", {0}, nullptr, 1},
        {"instance_exists", {4}, nullptr, 0},
        {"instance_exists", {first->m_id}, nullptr, 1},
        {"instance_exists", {asleep->m_id}, nullptr, 0},
        {"instance_exists", {gone->m_id}, nullptr, 0},
        {"instance_exists", {BuiltinArg::Raw(KIND_UNDEFINED)}, nullptr, 0},
        {"instance_exists", {-1}, nullptr, 1},
        {"instance_exists", {-4}, nullptr, 0},
        {"instance_number", {0}, nullptr, 2},
        {"instance_number", {-3}, nullptr, 3},
        {"instance_number", {-1}, nullptr, 1},
        {"instance_number", {-2}, nullptr, 0},
        {"instance_find", {0, 0}, first, 0},
        {"instance_find", {0, 1}, child, 0},
        {"instance_find", {0, 2}, nullptr, -4},
        {"instance_find", {0, -1}, nullptr, -4},
        {"instance_find", {-3, 2}, wall, 0},
        {"instance_find", {wall->m_id, 0}, wall, 0},
        {"instance_find", {asleep->m_id, 0}, nullptr, -4},
    };
    for (const Case& c : cases) {
        // Names repeat across the rows, so the trace adds the row's index to tell a failing one
        // apart.
        SCOPED_TRACE(testing::Message() << c.name << " #" << (&c - cases));
        // Passing first as self is what makes the rows with target -1 answer 1.
        const BuiltinCall call = CallBuiltin(c.name, c.args, first);
        EXPECT_TRUE(call.errors.empty());
        if (c.instance != nullptr)
            EXPECT_TRUE(IsReferenceTo(call, c.instance));
        else
            EXPECT_EQ(call.Number(), c.number);
    }
}

TEST_F(GameFamilyTest, NearestAndFurthestAnswerReferencesOrNoone)
{
    // Seen from x 0, both Blocks are 10 away and the Child is 100 away. The Child can win the
    // furthest search for object 0 because child objects count as their parent.
    CInstance* left = Make(0, -10, 0);
    Make(0, 10, 0);
    CInstance* far = Make(2, 100, 0);
    EXPECT_TRUE(IsReferenceTo(CallBuiltin("instance_nearest", {0, 0, 0}), left)); // a tie: the first in the list
    EXPECT_TRUE(IsReferenceTo(CallBuiltin("instance_furthest", {0, 0, 0}), far));
    // An instance id is no valid target here, even for a live instance, whereas instance_find
    // accepts one.
    EXPECT_EQ(CallBuiltin("instance_nearest", {0, 0, left->m_id}).Number(), -4.0);
    EXPECT_EQ(CallBuiltin("instance_furthest", {0, 0, 4}).Number(), -4.0);
}

TEST_F(GameFamilyTest, InstanceIdGetWalksTheActiveList)
{
    Variable_BuiltIn_Init();
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(3, 0, 0);
    // Positions count from 0 over instances of all objects, here a Block and then a Ghost. Index 2
    // is one past the end and -1 lies before the start, and both answer -4.
    EXPECT_EQ(CallBuiltin("instance_id_get", {0}).Number(), a->m_id);
    EXPECT_EQ(CallBuiltin("instance_id_get", {1}).Number(), b->m_id);
    EXPECT_EQ(CallBuiltin("instance_id_get", {2}).Number(), -4.0);
    EXPECT_EQ(CallBuiltin("instance_id_get", {-1}).Number(), -4.0);
}

TEST_F(GameFamilyTest, InstanceCopyRunsCreateOnlyWhenAsked)
{
    CInstance* source = Make(0, 30, 40);
    // Drops whatever creating the source logged, so that the checks below see only events run by
    // the copies.
    TestLog().clear();
    const BuiltinCall quiet = CallBuiltin("instance_copy", {0}, source);
    ASSERT_EQ(quiet.Kind(), static_cast<uint32_t>(KIND_REF));
    EXPECT_TRUE(TestLogValues().empty());
    // The low 32 bits of a reference hold the instance id, so the narrowing cast strips the tag
    // bits and leaves the number to look up.
    const auto* copy = static_cast<CInstance*>(Instance_FindByID(static_cast<int32_t>(quiet.result.v64)));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->m_x, 30.0f);
    EXPECT_EQ(copy->m_y, 40.0f);
    // A copy made without its Create event must not carry the flag that says the event has run,
    // even though position and the rest come from the source.
    EXPECT_EQ(copy->m_instanceFlags & INSTANCE_CREATED, 0u);
    const BuiltinCall loud = CallBuiltin("instance_copy", {1}, source);
    EXPECT_EQ(TestLogValues(), std::vector<double>{11});
    // The source, the quiet copy and the loud copy make 3, so the quiet one counts as a full
    // instance as well.
    EXPECT_EQ(CallBuiltin("instance_number", {0}).Number(), 3.0);
    // A self that is no instance has nothing to copy.
    EXPECT_EQ(CallBuiltin("instance_copy", {1}).Number(), -1.0);
    // Without a current room even a valid self cannot be copied. The pointer is global, so it is
    // put back before TearDown runs.
    Run_CurrentRoom = nullptr;
    EXPECT_EQ(CallBuiltin("instance_copy", {1}, source).Number(), -1.0);
    Run_CurrentRoom = game->room;
}

TEST_F(GameFamilyTest, InstanceDestroyTargetsAndEvents)
{
    CInstance* self = Make(0, 0, 0);
    CInstance* quiet = Make(0, 20, 0);
    CInstance* asleep = Make(0, 40, 0);
    asleep->Deactivate();
    TestLog().clear();
    // The second argument 0 suppresses the Destroy event (12), but Clean Up (13) still runs.
    CallBuiltin("instance_destroy", {quiet->m_id, 0}, self);
    EXPECT_EQ(TestLogValues(), std::vector<double>{13}); // Clean Up only
    EXPECT_NE(quiet->m_instanceFlags & INSTANCE_DESTROYED, 0u);
    CallBuiltin("instance_destroy", {asleep->m_id}, self);
    CallBuiltin("instance_destroy", {quiet->m_id}, self);
    EXPECT_EQ(TestLogValues(), std::vector<double>{13}); // deactivated and destroyed ones are left alone
    EXPECT_EQ(asleep->m_instanceFlags & INSTANCE_DESTROYED, 0u);
    // Without arguments the target is self, and both events run, Destroy before Clean Up. The log
    // was not cleared in between, so 12 and 13 follow the earlier 13.
    CallBuiltin("instance_destroy", {}, self);
    EXPECT_EQ(TestLogValues(), (std::vector<double>{13, 12, 13}));
    EXPECT_NE(self->m_instanceFlags & INSTANCE_DESTROYED, 0u);
    // Only quiet and self count. The second attempt on quiet and the one on the deactivated
    // instance must not raise the total that SetUp zeroed.
    EXPECT_EQ(g_DestroyedCount, 2);
}

TEST_F(GameFamilyTest, CreateFunctionsAnswerReferencesEvenWithoutAnInstance)
{
    const BuiltinCall made = CallBuiltin("instance_create_depth", {5, 6, 0, 0});
    ASSERT_EQ(made.Kind(), static_cast<uint32_t>(KIND_REF));
    EXPECT_EQ(TestLogValues(), std::vector<double>{11});
    // The loaded game has objects 0 to 4, so 99 names none. The answer keeps the reference kind
    // but holds id -1, next to the error; an unknown layer name gives id -4 instead.
    const BuiltinCall missing = CallBuiltin("instance_create_depth", {5, 6, 0, 99});
    EXPECT_EQ(missing.Kind(), static_cast<uint32_t>(KIND_REF));
    EXPECT_EQ(static_cast<int32_t>(missing.result.v64), -1);
    EXPECT_EQ(missing.errors, std::vector<std::string>{"Creating instance for non-existing object: 99"});
    const BuiltinCall noLayer = CallBuiltin("instance_create_layer", {5, 6, "Nowhere", 0});
    EXPECT_EQ(static_cast<int32_t>(noLayer.result.v64), -4);
    // A fifth argument is checked even though the row registers four. The 7 is reported, and the
    // call still answers a reference.
    const BuiltinCall notStruct = CallBuiltin("instance_create_depth", {5, 6, 0, 0, 7});
    EXPECT_EQ(notStruct.errors, std::vector<std::string>{"argument 5 needs to be a struct"});
    EXPECT_EQ(notStruct.Kind(), static_cast<uint32_t>(KIND_REF));
}

// While the rollback lock is held, changing or destroying an instance of a managed object is an
// error; the change or destruction still happens when the reporter returns.
TEST_F(GameFamilyTest, ManagedInstancesAreGuardedWhileTheRollbackLockIsHeld)
{
    CInstance* managed = Make(0, 0, 0);
    // The control: it lacks the managed flag, so the same change under the same lock must report
    // nothing.
    CInstance* plain = Make(3, 0, 0);
    managed->m_instanceFlags |= INSTANCE_MANAGED;
    // A depth above zero stands for the lock being held. It is global, so it returns to 0 before
    // any check, and no assertion in between can leave the test early.
    Rollback_RestrictedSection.depth = 1;
    const BuiltinCall change = CallBuiltin("instance_change", {1, 0}, managed);
    const BuiltinCall plainChange = CallBuiltin("instance_change", {1, 0}, plain);
    // By now the change has already turned managed into a Wall, yet destroying it is still
    // reported, so the guard outlives a change of object.
    const BuiltinCall destroy = CallBuiltin("instance_destroy", {}, managed);
    Rollback_RestrictedSection.depth = 0;
    EXPECT_EQ(change.errors, std::vector<std::string>{"Unable to change managed object: No error"});
    EXPECT_EQ(managed->m_objectIndex, 1);
    EXPECT_TRUE(plainChange.errors.empty());
    EXPECT_EQ(destroy.errors, std::vector<std::string>{"Unable to destroy managed object during draw or destroy event "
                                                       "and before the rollback start event."});
    EXPECT_NE(managed->m_instanceFlags & INSTANCE_DESTROYED, 0u);
}

// A call may pass fewer arguments than the row registers: the missing ones read as undefined, so
// the getter of each missing one reports it (a flag reads as false) and nothing past the caller's
// list is read.
TEST_F(GameFamilyTest, ShortCallsReadTheMissingArgumentsAsUndefined)
{
    Make(0, 0, 0);
    struct Case {
        const char* name;
        std::vector<BuiltinArg> given;
        const char* error;
    };
    // Each row expects exactly one error, for the first argument left out.
    // instance_deactivate_region gets 3 of its 6: argument 4 is reported, while 5 and 6 are flags
    // and read as false in silence.
    const std::vector<Case> cases = {
        {"instance_find", {0}, "instance_find argument 2 incorrect type (undefined) expecting a Number (KKGI32)"},
        {"instance_nearest",
         {0, 0},
         "instance_nearest argument 3 incorrect type (undefined) expecting a Number (KKGI32)"},
        {"instance_create_depth",
         {5, 6, 0},
         "instance_create_depth argument 4 incorrect type (undefined) expecting a Number (KKGI32)"},
        {"instance_deactivate_region",
         {0, 0, 10},
         "instance_deactivate_region argument 4 incorrect type (undefined) expecting a Number (KKGF)"},
        {"instance_activate_object",
         {},
         "instance_activate_object argument 1 incorrect type (undefined) expecting a Number (KKGI32)"},
        {"move_wrap", {1, 1}, "move_wrap argument 3 incorrect type (undefined) expecting a Number (KKGF)"},
        {"move_random", {1}, "move_random argument 2 incorrect type (undefined) expecting a Number (KKGI32)"},
        {"distance_to_object",
         {},
         "distance_to_object argument 1 incorrect type (undefined) expecting a Number (KKGI32)"},
        {"place_snapped", {1}, "place_snapped argument 2 incorrect type (undefined) expecting a Number (KKGR)"},
        {"point_in_triangle",
         {1, 1, 0, 0, 4, 0, 0},
         "point_in_triangle argument 8 incorrect type (undefined) expecting a Number (KKGF)"},
        {"rectangle_in_triangle",
         {0, 0, 1, 1, 0, 0, 4, 0, 0},
         "rectangle_in_triangle argument 10 incorrect type (undefined) expecting a Number (KKGF)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The count handed over is that of the given arguments, not the registered one, which is
        // what makes the call short.
        const BuiltinCall call = CallBuiltinWithCount(test.name, static_cast<int32_t>(test.given.size()), test.given);
        ASSERT_TRUE(call.called);
        EXPECT_EQ(call.errors, std::vector<std::string>{test.error});
    }
    // Undefined names no instance: the row answers false without an error.
    const BuiltinCall exists = CallBuiltinWithCount("instance_exists", 0, {});
    EXPECT_TRUE(exists.errors.empty());
    EXPECT_EQ(exists.Kind(), static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(exists.result.val, 0.0);
}

TEST(GameFamilyRegistration, NamesComeInTheFamilysOrderWithTheirCounts)
{
    // Keeps a repeated run of this test in one process from registering the rows a second time.
    static bool registered = false;
    if (!registered) {
        InitGameFunctions();
        registered = true;
    }
    // Both order and counts are compared, so a new built-in has to be added at its own place in
    // the list. The count -1 belongs to instance_destroy, which the tests above call with none,
    // one and two arguments.
    const RegisteredBuiltins rows = {
        {"move_random", 2},
        {"place_free", 2},
        {"place_empty", 2},
        {"place_meeting", 3},
        {"place_snapped", 2},
        {"move_snap", 2},
        {"move_towards_point", 3},
        {"move_contact_solid", 2},
        {"move_contact_all", 2},
        {"move_outside_solid", 2},
        {"move_outside_all", 2},
        {"move_bounce_solid", 1},
        {"move_bounce_all", 1},
        {"move_wrap", 3},
        {"motion_set", 2},
        {"motion_add", 2},
        {"distance_to_point", 2},
        {"distance_to_object", 1},
        {"path_start", 4},
        {"path_end", 0},
        {"collision_point", 5},
        {"collision_point_list", 7},
        {"collision_rectangle", 7},
        {"collision_rectangle_list", 9},
        {"collision_circle", 6},
        {"collision_circle_list", 8},
        {"collision_ellipse", 7},
        {"collision_ellipse_list", 9},
        {"collision_line", 7},
        {"collision_line_list", 9},
        {"instance_find", 2},
        {"instance_exists", 1},
        {"instance_number", 1},
        {"instance_position", 3},
        {"instance_position_list", 4},
        {"instance_nearest", 3},
        {"instance_furthest", 3},
        {"instance_place", 3},
        {"instance_place_list", 5},
        {"instance_create_depth", 4},
        {"instance_create_layer", 4},
        {"instance_copy", 1},
        {"instance_change", 2},
        {"instance_destroy", -1},
        {"position_empty", 2},
        {"position_meeting", 3},
        {"position_destroy", 2},
        {"position_change", 4},
        {"instance_id_get", 1},
        {"instance_deactivate_all", 1},
        {"instance_deactivate_object", 1},
        {"instance_deactivate_region", 6},
        {"instance_activate_all", 0},
        {"instance_activate_object", 1},
        {"instance_activate_region", 5},
        {"room_goto", 1},
        {"point_in_rectangle", 6},
        {"point_in_triangle", 8},
        {"point_in_circle", 5},
        {"rectangle_in_rectangle", 8},
        {"rectangle_in_triangle", 10},
        {"rectangle_in_circle", 7},
    };
    ExpectRegisteredInOrderWithTheirCounts(rows);
}
