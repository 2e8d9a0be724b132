/*
 * Runs the commands behind instance creation, object changes, destruction, room changes, movement,
 * paths and physics bodies against a small loaded game. Except for the run-state test, each test
 * builds a CommandGame, adds rooms or objects before Load, and then calls a command directly or by
 * its built-in name through CallBuiltin. Events report themselves as numbers in the shared test
 * log, while messages come back through BuiltinCapture or the call's own error list. The pending
 * room, current room index and destroyed count are globals, so the fixture resets them, and tests
 * that make several room requests put the pending room back to -1 in between.
 */
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_SlotNames.h"
#include "Files/Function/Function_Game.h"
#include "Files/Font/Font_Main.h"
#include "Files/GameFile/GameFile_Tables.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Motion/Motion_Move.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Object/Object_Targets.h"
#include "Files/Path/Path_Main.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Step.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_State.h"
#include "support/BuiltinHarness.h"
#include "support/InstanceGame.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {
// Bits that must be set in the reference instance_copy returns, above the id in the low 32 bits.
// The check masks with this value, so it says nothing about the other high bits.
constexpr uint64_t kReferenceTag = 0x7FF8000000000000ull;

// Objects 0 A and 1 B log PreCreate 10/20, Create 11/21, Destroy 12/22 and Clean Up 13/23; 2 is a
// solid wall; all three use sprite 0, a 16 x 16 square.
std::string Code()
{
    // The names must match what the CommandGame constructor puts together from "a_" or "b_" and
    // the event suffix, so a test that passes its own script text still defines all eight.
    return ZasmLogEntry("a_pre", 10) + ZasmLogEntry("a_create", 11) + ZasmLogEntry("a_destroy", 12) +
           ZasmLogEntry("a_cleanup", 13) + ZasmLogEntry("b_pre", 20) + ZasmLogEntry("b_create", 21) +
           ZasmLogEntry("b_destroy", 22) + ZasmLogEntry("b_cleanup", 23);
}

// Fills in the game's tables but leaves Load to the test, because rooms, room order and extra
// objects have to be added first. An object pushed by a test gets index 3, after A, B and the
// wall.
struct CommandGame {
    explicit CommandGame(std::string zasm = Code()) : game(zasm)
    {
        game.sprites = {SquareSpriteEntry()};
        for (const char* name : {"A", "B"}) {
            ObjectEntry object;
            object.name = name;
            object.sprite = 0;
            // The first letter of the object name picks the script prefix, so A gets a_pre to
            // a_cleanup and B gets b_pre to b_cleanup.
            const std::string p = name[0] == 'A' ? "a_" : "b_";
            object.events = {game.Event(EVENT_PRECREATE, 0, p + "pre"), game.Event(EVENT_CREATE, 0, p + "create"),
                             game.Event(EVENT_DESTROY, 0, p + "destroy"), game.Event(EVENT_CLEANUP, 0, p + "cleanup")};
            game.objects.push_back(object);
        }
        ObjectEntry wall;
        wall.name = "Wall";
        wall.sprite = 0;
        // Only the wall is solid, which lets the movement tests tell solid-only checks from checks
        // against all instances. It has no events, so placing one adds nothing to the log.
        wall.solid = true;
        game.objects.push_back(wall);
        // -1 means that no room change is pending. A leftover exit request would make the next
        // test's room commands refuse to work.
        Run_PendingRoom = -1;
        g_DestroyedCount = 0;
    }
    ~CommandGame()
    {
        Run_PendingRoom = -1;
        // Tests set the current room index by hand, up to 3, and the next test may have fewer
        // rooms.
        Run_CurrentRoomIndex = -1;
        g_DestroyedCount = 0;
    }
    InstanceGame game;
};

int32_t ReferenceId(const BuiltinCall& call)
{
    // The cast to 32 bits drops the tag in the upper half, and the second cast brings back the
    // sign: low bits 0xFFFFFFFF read as -1, which is how a failed creation is recognised.
    return static_cast<int32_t>(static_cast<uint32_t>(call.result.v64));
}
} // namespace

TEST(Commands, CreationRunsPreCreateThenTheStructThenCreate)
{
    CommandGame g;
    ASSERT_TRUE(g.game.Load());
    KKObjectBase* values = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    values->AddReal("hp", 7.0, 0);
    auto* method = new CScriptRef(0, KIND_UNSET);
    // The method starts out bound to the struct itself, so the checks below can see whether its
    // self moved on to the new instance.
    RValue bound{};
    bound.kind = KIND_OBJECT;
    bound.pObj = values;
    RValue_Copy(&method->m_boundSelf, &bound);
    values->AddObject("hit", method, 0);
    CInstance* made = Command_CreateInstanceDepth(1, 3, 4, -2, nullptr, values);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(TestLogValues(), (std::vector<double>{20, 21}));
    EXPECT_NE(made->m_instanceFlags & INSTANCE_CREATED, 0u);
    EXPECT_EQ(made->m_depth, -2.0f);
    const RValue* hp = made->FindProperty("hp");
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(hp->val, 7.0);
    const RValue* hit = made->FindProperty("hit");
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(hit->kind & KIND_MASK, static_cast<uint32_t>(KIND_OBJECT));
    // The instance holds its own copy of the method, not the struct's object. Both the copy and
    // the original end up bound to the new instance.
    ASSERT_NE(hit->pObj, method);
    EXPECT_EQ(static_cast<CScriptRef*>(hit->pObj)->m_boundSelf.pObj, made);
    EXPECT_EQ(method->m_boundSelf.pObj, made);
    // The struct still belongs to the test after the creation, so it is freed here.
    KKObjectBase::FreeObject(values, false);
}

TEST(Commands, CreationRefusesMissingObjectsRoomsAndLayers)
{
    CommandGame g;
    ASSERT_TRUE(g.game.Load());
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        // The fixture defines objects 0 to 2, so 9 names no object.
        EXPECT_EQ(Command_CreateInstanceDepth(9, 0, 0, 0), nullptr);
        EXPECT_EQ(Command_CreateInstanceLayer(0, 0, 0, 555), nullptr);
        EXPECT_EQ(Command_CreateInstanceLayerByName(0, 0, 0, "Missing"), nullptr);
        CLayer* layer = CLayerManager::AddLayer(g.game.room, 50, "Things");
        CInstance* onLayer = Command_CreateInstanceLayerByName(1, 0, 0, "Things");
        ASSERT_NE(onLayer, nullptr);
        EXPECT_EQ(onLayer->m_layer, layer->m_id);
        // An instance made on a layer takes its depth from the layer, here 50, as no depth is
        // passed.
        EXPECT_EQ(Command_CreateInstanceLayer(1, 0, 0, layer->m_id)->m_depth, 50.0f);
        // With no current room, creation has nowhere to put the instance and returns null. The
        // pointer is put back at once, before the game is torn down.
        Run_CurrentRoom = nullptr;
        EXPECT_EQ(Command_CreateInstanceDepth(0, 0, 0, 0), nullptr);
        Run_CurrentRoom = g.game.room;
    }
    // Four creations fail but only two raise an error: the unknown object and the unknown layer
    // name. The unknown layer id and the null room leave this list alone, so callers have to check
    // for null.
    EXPECT_EQ(errors,
              (std::vector<std::string>{"Creating instance for non-existing object: 9",
                                        "instance_create_layer :: specified layer \"Missing\" does not exist"}));
    EXPECT_NE(std::find(console.begin(), console.end(), "Specified layer does not exist"), console.end());
}

TEST(Commands, ChangeObjectRunsTheEventsOfBothObjectsOnce)
{
    struct Case {
        bool perform;
        bool destroyRunning;
        int32_t to;
        std::vector<double> events;
    };
    // With events on, the old object's Destroy and Clean Up (12, 13) come before the new object's
    // PreCreate and Create (20, 21). An instance that is already running its Destroy skips the
    // first pair. With events off nothing is logged, yet the object index still changes.
    const Case cases[] = {
        {true, false, 1, {12, 13, 20, 21}},
        {true, true, 1, {20, 21}},
        {false, false, 1, {}},
        {true, false, 0, {}}, // already that object
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.perform << c.destroyRunning << c.to);
        CommandGame g;
        ASSERT_TRUE(g.game.Load());
        CInstance* a = Command_CreateInstanceDepth(0, 0, 0, 0);
        // Set by hand to put the instance in the state it has when its own Destroy event asks for
        // the change.
        if (c.destroyRunning)
            a->m_instanceFlags |= INSTANCE_DESTROY_RUNNING;
        TestLog().clear();
        Command_ChangeObject(a, c.to, c.perform);
        EXPECT_EQ(TestLogValues(), c.events);
        EXPECT_EQ(a->m_objectIndex, c.to);
        // The new object's iteration reaches the instance before the pass applies the change.
        WithIterator it;
        WithIterator_Init(&it, c.to, nullptr, nullptr, false);
        EXPECT_EQ(WithIterator_Next(&it), a);
    }
    CommandGame g;
    ASSERT_TRUE(g.game.Load());
    std::vector<std::string> errors, console;
    BuiltinCapture capture(&errors, &console);
    KKObjectBase* plain = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    Command_ChangeObject(plain, 1, true);
    Command_ChangeObject(plain, 8, true);
    Command_Destroy(plain);
    KKObjectBase::FreeObject(plain, false);
    // The messages follow the three calls in order. Object 8 on a struct reports the object and
    // not the struct, so the object index is checked before the instance is.
    EXPECT_EQ(errors, (std::vector<std::string>{"not an instance", "Asking to change into non-existing object: 8",
                                                "not an instance"}));
}

TEST(Commands, DestroyRunsOnceAndCountsForTheRemovalPass)
{
    CommandGame g;
    ASSERT_TRUE(g.game.Load());
    CInstance* a = Command_CreateInstanceDepth(0, 0, 0, 0);
    CInstance* b = Command_CreateInstanceDepth(1, 100, 100, 0);
    TestLog().clear();
    // The second call must find the instance already destroyed and do nothing: 12 and 13 are
    // logged once and the count is 1, not 2.
    Command_Destroy(a);
    Command_Destroy(a);
    EXPECT_EQ(TestLogValues(), (std::vector<double>{12, 13}));
    EXPECT_EQ(g_DestroyedCount, 1);
    // B's square starts at (100, 100) and is 16 wide, so (104, 104) lies inside it. A, at the
    // origin, is far from that point.
    Command_PositionDestroy(104, 104);
    EXPECT_NE(b->m_instanceFlags & INSTANCE_DESTROYED, 0u);
    // Destroying only marks an instance; it stays linked in the room until this pass takes it out.
    // Both are marked by now, so none remains.
    CRoom::RemoveDestroyedInstances(g.game.room, false);
    EXPECT_EQ(g.game.room->m_activeCount, 0);
}

TEST(Commands, RoomChangesAndGameEnd)
{
    CommandGame g(Code() + ZasmLogEntry("end_script", 99, ZasmCall("room_goto", {0})));
    RoomEntry room;
    room.name = "r";
    // Slot 2 holds no room, so the room order leaves it out and a direct request for room 2 has to
    // fail.
    g.game.rooms = {room, room, std::nullopt, room};
    g.game.roomOrder = {0, 1, 3};
    ASSERT_TRUE(g.game.Load());
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        // Room 3 is the last in the order, so there is no next room: the command reports an error
        // and leaves an exit request pending.
        Run_CurrentRoomIndex = 3;
        Command_RoomGotoNext();
        EXPECT_EQ(Run_PendingRoom, RUN_ROOM_EXIT);
        Command_RoomGoto(1); // refused after a failed change
        EXPECT_EQ(Run_PendingRoom, RUN_ROOM_EXIT);
        // Without this reset the pending exit would refuse the next request as well.
        Run_PendingRoom = -1;
        // The step follows the room order and not the room numbers: in {0, 1, 3} the room before 3
        // is 1.
        Command_RoomGotoPrevious();
        EXPECT_EQ(Run_PendingRoom, 1);
        // A nonzero kind goes in first to show that a restart clears the transition as well as
        // asking for the current room, 3, again.
        Run_TransitionKind = 5;
        Command_RoomRestart();
        EXPECT_EQ(Run_PendingRoom, 3);
        EXPECT_EQ(Run_TransitionKind, 0);
        // Room 3 is still pending from the restart, and that does not block this request. Only an
        // exit or end of game does, so the empty slot is looked up and reported.
        Command_RoomGoto(2);
        EXPECT_EQ(Run_PendingRoom, RUN_ROOM_EXIT);
        Run_PendingRoom = -1;
        Run_CurrentRoomIndex = 0;
        Command_RoomGotoPrevious();
        EXPECT_EQ(Run_PendingRoom, RUN_ROOM_EXIT);
        Run_PendingRoom = -1;
        Command_RestartGame();
        EXPECT_EQ(Run_PendingRoom, RUN_ROOM_RESTART);
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"Moving to next room after the last room.", "Unexisting room number: 2",
                                                "Moving to previous room before the first room."}));
    // The one refusal is the request for room 1 made while the exit was pending; after the other
    // failures the pending room was reset before the next request.
    EXPECT_EQ(std::count(console.begin(), console.end(), "Unable to change room when exiting the game"), 1);
}

TEST(Commands, GameEndRunsTheGameEndCodeOnce)
{
    CommandGame g(Code() + ZasmLogEntry("end_script", 99));
    ASSERT_TRUE(g.game.Load());
    const uint32_t index = g.game.Code("end_script");
    // The list of end code is raw bytes, so the code index is copied in as four bytes and the list
    // gets a count of 1.
    uint8_t words[4];
    std::memcpy(words, &index, 4);
    g_GameEndCode = {words, 1};
    TestLog().clear();
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        Command_EndGame();
        EXPECT_EQ(Run_PendingRoom, RUN_ROOM_END_GAME);
        // Clearing the request shows that the run-once rule does not depend on it: the second call
        // asks for the end again, but the log keeps a single 99.
        Run_PendingRoom = -1;
        Command_EndGame();
        EXPECT_EQ(Run_PendingRoom, RUN_ROOM_END_GAME);
        // A pending end of game wins over a room change: the request is dropped with a console
        // message and the pending value stays.
        Command_RoomGoto(0);
        EXPECT_EQ(Run_PendingRoom, RUN_ROOM_END_GAME);
    }
    EXPECT_EQ(TestLogValues(), std::vector<double>{99});
    EXPECT_NE(std::find(console.begin(), console.end(), "Unable to change room when exiting the game"), console.end());
}

TEST(Commands, RunStateStartsWithItsCaptions)
{
    // The values set up to the Run_InitState call differ from the expected defaults, so the checks
    // prove that it really writes them.
    g_RunValues.gameId = 5;
    GR_Surface_SetApplicationSurface(3);
    GR_Surface_SetApplicationSurfaceSize(64, 48);
    g_FontTexturePageSize = 4096;
    Run_InitState();
    EXPECT_EQ(g_FontTexturePageSize, FONT_TEXTURE_PAGE_SIZE_DEFAULT);
    EXPECT_EQ(g_GameGlobals.captionScore, nullptr);
    EXPECT_EQ(g_GameGlobals.captionLives, nullptr);
    ASSERT_NE(g_GameGlobals.captionHealth, nullptr);
    // Only the health caption gets a text at the start. The score and lives captions are null, so
    // code that draws them has to allow for that.
    EXPECT_STREQ(g_GameGlobals.captionHealth->m_pText, "Health: ");
    EXPECT_EQ(g_GameGlobals.lives, -1);
    EXPECT_EQ(g_GameGlobals.health, 100.0);
    EXPECT_EQ(g_GameGlobals.viewCurrent, 0);
    EXPECT_EQ(g_RunValues.gameId, 0u);
    // The constant does not fit a signed 32-bit integer, so it is cast to compare the same bits as
    // the returned id. Together with the size -1 by -1 it replaces the surface 3 of 64 by 48 set
    // above.
    EXPECT_EQ(GR_Surface_GetApplicationSurface(), static_cast<int32_t>(0xfeeedead));
    int32_t width = 0, height = 0;
    GR_Surface_GetApplicationSurfaceSize(&width, &height);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    // Freeing also nulls the caption pointer, so no stale text can be reached afterwards.
    Run_FreeState();
    EXPECT_EQ(g_GameGlobals.captionHealth, nullptr);
}

TEST(MoveCommands, BounceReversesTheBlockedAxes)
{
    struct Case {
        const char* what;
        float wallX, wallY; // no wall when negative
        float hspeed, vspeed;
        float hAfter, vAfter;
    };
    // The instance covers 0 to 16 on both axes and would move by 4. A wall at (18, 0) is met by
    // the horizontal move alone, so only hspeed turns. A wall at (18, 18) is missed by each
    // single-axis move and met only by the combined one, and then both speeds turn.
    const Case cases[] = {
        {"free", -1, -1, 4, 4, 4, 4},
        {"vertical wall", 18, -100, 4, 4, -4, 4},
        {"horizontal wall", -100, 18, 4, 4, 4, -4},
        {"diagonal only", 18, 18, 4, 4, -4, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandGame g;
        ASSERT_TRUE(g.game.Load());
        CInstance* self = Command_CreateInstanceDepth(0, 0, 0, 0);
        // A single negative coordinate becomes 0, so {18, -100} puts the wall at (18, 0). Only
        // when both are negative is there no wall.
        if (c.wallX >= 0 || c.wallY >= 0)
            Command_CreateInstanceDepth(2, c.wallX < 0 ? 0 : c.wallX, c.wallY < 0 ? 0 : c.wallY, 0);
        self->SetHSpeed(c.hspeed);
        self->SetVSpeed(c.vspeed);
        Command_Bounce(self, false, false);
        EXPECT_EQ(self->m_hspeed, c.hAfter);
        EXPECT_EQ(self->m_vspeed, c.vAfter);
    }
}

TEST(MoveCommands, BounceStartingInsideAnObstacleReturnsFirst)
{
    CommandGame g;
    ASSERT_TRUE(g.game.Load());
    CInstance* self = Command_CreateInstanceDepth(0, 0, 0, 0);
    Command_CreateInstanceDepth(2, 100, 0, 0);
    self->SetPosition(95, 0); // previous position stays (0, 0)
    self->SetHSpeed(3);
    // At x 95 the instance covers 95 to 111 and overlaps the wall at 100, so it goes back to its
    // previous position first. From x 0 a step of 3 meets nothing, so hspeed keeps its sign.
    Command_Bounce(self, false, true);
    EXPECT_EQ(self->m_x, 0.0f);
    EXPECT_EQ(self->m_hspeed, 3.0f);
    // Advanced bounce with free space on both sides and no collision changes nothing.
    self->SetDirection(45);
    self->SetSpeed(2);
    Command_Bounce(self, true, true);
    EXPECT_FLOAT_EQ(self->m_direction, 45.0f);
}

TEST(MoveCommands, ContactAndOutsideStepOnePixelAtATime)
{
    struct Case {
        float maximum;
        float endX; // with no obstacle
    };
    // The maximum is rounded to whole steps with halves going to the even number, so 4.5 gives 4
    // and 5.5 gives 6. Zero and negative values stand for 1000 steps, and NaN gives none.
    const Case cases[] = {{4.5f, 4}, {5.5f, 6}, {0, 1000}, {-3, 1000}, {NAN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        CommandGame g;
        ASSERT_TRUE(g.game.Load());
        CInstance* self = Command_CreateInstanceDepth(0, 0, 0, 0);
        Command_MoveContact(self, 0, c.maximum, true);
        EXPECT_FLOAT_EQ(self->m_x, c.endX);
        EXPECT_NEAR(self->m_y, 0.0f, 1e-3);
    }
    CommandGame g;
    ASSERT_TRUE(g.game.Load());
    CInstance* self = Command_CreateInstanceDepth(0, 0, 0, 0);
    Command_CreateInstanceDepth(2, 40, 0, 0);
    Command_CreateInstanceDepth(1, 0, 0, 0); // not solid: only the _all forms see it
    // Instance B stands on the same spot and counts when all instances are checked, so the move
    // ends before its first step.
    Command_MoveContact(self, 0, 0, true);
    EXPECT_EQ(self->m_x, 0.0f); // already touching B
    // With solid instances only, B is ignored and the move runs up to the wall at 40. Being 16
    // wide, the instance stops near x 24, where its place is free and one pixel further is not.
    Command_MoveContact(self, 0, 0, false);
    EXPECT_TRUE(Command_PositionFree(self, self->m_x, 0, false));
    EXPECT_FALSE(Command_PositionFree(self, self->m_x + 1, 0, false));
    EXPECT_GT(self->m_x, 20.0f);
    const float contact = self->m_x;
    Command_MoveOutside(self, 0, 100, false); // free already: stays
    EXPECT_EQ(self->m_x, contact);
    self->SetPosition(45, 0);
    // At x 45 the instance covers 45 to 61 and overlaps the wall, which covers 40 to 56. Direction
    // 180 takes it left until it is free, about 21 of the 100 steps allowed.
    Command_MoveOutside(self, 180, 100, false);
    EXPECT_TRUE(Command_PositionFree(self, self->m_x, 0, false));
    EXPECT_FALSE(Command_PositionFree(self, self->m_x + 1, 0, false));
}

TEST(MoveCommands, SnapTowardsPointAndSelvesThatAreNoInstances)
{
    CommandGame g;
    ASSERT_TRUE(g.game.Load());
    CInstance* self = Command_CreateInstanceDepth(0, 24, 40, 0);
    // 24 / 16 is 1.5, which rounds to 2 and gives 32. A snap of 0 leaves that axis alone, so y
    // stays 40 and nothing is divided by zero.
    Command_MoveSnap(self, 16, 0);
    EXPECT_EQ(self->m_x, 32.0f);
    EXPECT_EQ(self->m_y, 40.0f);
    self->SetPosition(40, 40);
    Command_MoveSnap(self, 16, 16);
    EXPECT_EQ(self->m_x, 32.0f); // 2.5 rounds to 2
    EXPECT_EQ(self->m_y, 32.0f);
    self->SetPosition(0, 0);
    // The way to (3, 4) is 5 long, so speed 10 doubles it to (6, 8).
    Command_MoveTowardsPoint(self, 3, 4, 10);
    EXPECT_FLOAT_EQ(self->m_hspeed, 6.0f);
    EXPECT_FLOAT_EQ(self->m_vspeed, 8.0f);
    EXPECT_FLOAT_EQ(self->m_speed, 10.0f);
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        KKObjectBase* plain = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        Command_MoveSnap(plain, 4, 4);
        Command_Bounce(plain, false, true);
        Command_MoveContact(plain, 0, 1, true);
        Command_MoveOutside(plain, 0, 1, true);
        Command_MoveTowardsPoint(plain, 1, 1, 1);
        KKObjectBase::FreeObject(plain, false);
    }
    // Five commands get the struct but four messages are expected, so one of them stays silent.
    // The struct has no instance fields, so the kind must be checked before any of them is
    // touched.
    EXPECT_EQ(errors, std::vector<std::string>(4, "current self is not an instance"));
}

TEST(InstanceChange, PathStartSetsSpeedPositionAndEnds)
{
    CommandGame g;
    ASSERT_TRUE(g.game.Load());
    // The paths are shared by the whole process, so they are cleared before and after the test.
    Path_Clear();
    const int32_t index = Path_Add();
    CPath* path = Path_Data(index);
    path->SetClosed(false);
    path->AddPoint(100, 100, 100);
    path->AddPoint(200, 100, 100);
    Path_Add(); // of no length
    CInstance* self = Command_CreateInstanceDepth(0, 5, 6, 0);
    // A negative speed starts at the far end: position 1, on the last point at x 200. The stored
    // start is still the path's first point, x 100.
    self->SetPath(index, -2, 1, 0, false, 1);
    EXPECT_EQ(self->GetPathIndex(), index);
    EXPECT_EQ(self->GetPathPosition(), 1.0f);
    EXPECT_EQ(self->m_x, 200.0f);
    EXPECT_EQ(self->m_pPathAndTimeline->pathStartX, 100.0f);
    self->SetPath(index, 3, 1, 0, true, 0);
    EXPECT_EQ(self->GetPathPosition(), 0.0f);
    EXPECT_EQ(self->m_pPathAndTimeline->pathStartX, 200.0f); // relative: from where it stands
    // A negative scale is refused, and the path that was running ends too: the index becomes -1
    // instead of keeping the old path.
    self->SetPath(index, 3, -1, 0, true, 0);
    EXPECT_EQ(self->GetPathIndex(), -1);
    self->SetPath(index + 1, 3, 1, 0, true, 0);
    EXPECT_EQ(self->GetPathIndex(), -1);
    // Starts a path again so that the next call, with index -1, has one to end. Ending it leaves
    // the instance where it stands, at x 200.
    self->SetPath(index, 3, 1, 0, true, 0);
    self->SetPath(-1, 0, 1, 0, true, 0);
    EXPECT_EQ(self->GetPathIndex(), -1);
    EXPECT_EQ(self->m_x, 200.0f);
    Path_Clear();
}

TEST(InstanceChange, PathStepsTurnAndScaleAboutTheStart)
{
    CommandGame g;
    ASSERT_TRUE(g.game.Load());
    Path_Clear();
    const int32_t index = Path_Add();
    Path_Data(index)->SetClosed(false);
    Path_Data(index)->AddPoint(100, 100, 100);
    Path_Data(index)->AddPoint(200, 100, 100);
    CInstance* self = Command_CreateInstanceDepth(0, 0, 0, 0);
    // Scale 2 and orientation 90: 5 pixels along the path become 10 pixels up from the start.
    self->SetPath(index, 10, 2, 90, true, 0);
    EXPECT_FALSE(self->UpdatePath());
    // The speed counts pixels after scaling: 10 / (100 long * scale 2) = 0.05 of the path for one
    // step.
    EXPECT_FLOAT_EQ(self->GetPathPosition(), 0.05f);
    EXPECT_NEAR(self->m_x, 0.0f, 1e-4);
    EXPECT_NEAR(self->m_y, -10.0f, 1e-4);
    EXPECT_EQ(self->m_speed, 0.0f) << "the path moves the instance, not its speed";
    EXPECT_NEAR(self->m_direction, 90.0f, 1e-3);

    // A scale of 0 shrinks the path to its start point; the position along it no longer moves
    // instead of becoming no number.
    self->PathAndTimeline()->pathScale = 0;
    EXPECT_FALSE(self->UpdatePath());
    EXPECT_FLOAT_EQ(self->GetPathPosition(), 0.05f);
    EXPECT_EQ(self->m_x, 0.0f);
    EXPECT_EQ(self->m_y, 0.0f);
    Path_Clear();
}
TEST(InstanceChange, CopySharesVariablesAndCodeButNotThePathStart)
{
    CommandGame g;
    ASSERT_TRUE(g.game.Load());
    CInstance* source = Command_CreateInstanceDepth(0, 7, 8, 0);
    source->AddReal("score", 12.0, 0);
    source->SetAlarm(3, 40);
    source->PathAndTimeline()->pathStartX = 55;
    source->PathAndTimeline()->pathStartY = 66;
    source->PathAndTimeline()->pathSpeed = 2;
    source->m_pCreationCode = reinterpret_cast<CCode*>(source); // any pointer: it is only copied
    TestLog().clear();
    // The argument 0 copies without running events, so the log stays empty and the copy is not
    // marked as created. With 1, further down, PreCreate and Create log 10 and 11.
    const BuiltinCall call = CallBuiltin("instance_copy", {0}, source);
    ASSERT_EQ(call.Kind(), static_cast<uint32_t>(KIND_REF));
    auto* copy = static_cast<CInstance*>(Instance_FindByID(ReferenceId(call)));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, source);
    EXPECT_EQ(call.result.v64 & static_cast<int64_t>(kReferenceTag), static_cast<int64_t>(kReferenceTag));
    EXPECT_EQ(copy->m_x, 7.0f);
    EXPECT_EQ(copy->FindProperty("score")->val, 12.0);
    EXPECT_EQ(copy->GetAlarm(3), 40);
    EXPECT_EQ(copy->m_pPathAndTimeline->pathSpeed, 2.0f);
    // The path speed is carried over but the start point is not: the source has 55 and the copy
    // has 0.
    EXPECT_EQ(copy->m_pPathAndTimeline->pathStartX, 0.0f);
    EXPECT_EQ(copy->m_pCreationCode, source->m_pCreationCode);
    EXPECT_EQ(copy->m_instanceFlags & INSTANCE_CREATED, 0u);
    EXPECT_TRUE(TestLog().empty());
    const BuiltinCall performed = CallBuiltin("instance_copy", {1}, source);
    EXPECT_EQ(TestLogValues(), (std::vector<double>{10, 11}));
    // The pointer does not lead to real code, so the source and both copies drop it before the
    // game is torn down.
    source->m_pCreationCode = nullptr;
    copy->m_pCreationCode = nullptr;
    static_cast<CInstance*>(Instance_FindByID(ReferenceId(performed)))->m_pCreationCode = nullptr;
}

TEST(InstanceChange, PhysicsBodiesFollowTheObjectShape)
{
    struct Case {
        const char* what;
        int32_t shape;
        std::vector<std::pair<float, float>> vertices;
        float xscale, yscale;
        const char* error; // null: a body is made
    };
    // For a circle the first vertex is the centre and the second a point on the rim, so one vertex
    // is not enough. Uneven scales are refused because the result would no longer be a circle. A
    // shape without vertices is not an error and just gets no body.
    const Case cases[] = {
        {"circle", 0, {{8, 8}, {8, 0}}, 2, 2, nullptr},
        {"circle with uneven scales",
         0,
         {{8, 8}, {8, 0}},
         2,
         1,
         "Image scale for physics object using circle collision should not vary across axes: P\n"},
        {"circle of one vertex", 0, {{8, 8}}, 1, 1, "Corrupt shape data for P\n"},
        {"mirrored box", 1, {{0, 0}, {16, 0}, {16, 16}}, -1, 1, nullptr},
        {"no vertices", 2, {}, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandGame g;
        ObjectEntry physical;
        physical.name = "P";
        physical.sprite = 0;
        physical.usesPhysics = true;
        physical.shape = c.shape;
        physical.vertices = c.vertices;
        physical.density = 0.75f;
        g.game.objects.push_back(physical);
        ASSERT_TRUE(g.game.Load());
        Physics_InstallHooks();
        // One pixel is 0.5 world units here, which is the factor in the expected radius and points
        // below.
        g.game.room->m_pPhysicsWorld.reset(CPhysicsWorld::Create(0.5f, 30).release());
        ASSERT_NE(g.game.room->m_pPhysicsWorld, nullptr);
        // Made directly and not through a creation command, so that the scales are set before the
        // body is built. Index 3 is the physical object, and the test has to delete the instance
        // itself.
        auto* instance = new CInstance(0, 0, 100900, 3, false);
        instance->m_imageXScale = c.xscale;
        instance->m_imageYScale = c.yscale;
        std::vector<std::string> errors, console;
        {
            BuiltinCapture capture(&errors, &console);
            instance->CreatePhysicsObject(g.game.room);
        }
        const CPhysicsObject* body = Physics_ObjectOf(instance);
        if (c.error != nullptr) {
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
            EXPECT_EQ(body, nullptr);
        } else if (c.vertices.empty()) {
            EXPECT_EQ(body, nullptr);
            EXPECT_NE(std::find(console.begin(), console.end(), "Physics data with no vertices found, ignoring"),
                      console.end());
        } else {
            ASSERT_NE(body, nullptr);
            ASSERT_EQ(body->m_pBody->Fixtures().size(), 1u);
            const host::PhysFixture& fixture = *body->m_pBody->Fixtures().front();
            EXPECT_EQ(fixture.Density(), 0.75f);
            EXPECT_EQ(body->m_pBody->Type(), host::PHYS_DYNAMIC);
            if (c.shape == 0) {
                // The rim lies 8 pixels from the centre: 8 * scale 2 * 0.5 = 8 world units. The
                // offset stays in pixels, the centre 8 * 2 with its sign turned.
                EXPECT_EQ(fixture.Shape().radius, 0.5f * 8 * 2);
                EXPECT_EQ(body->m_offsetX, -16.0f);
            } else {
                ASSERT_EQ(fixture.Shape().points.size(), 3u);
                // Mirroring turns the winding of the corners round, so their order is reversed to
                // restore it. The last vertex (16, 16) comes first and becomes (-16, 16) * 0.5 =
                // (-8, 8).
                EXPECT_EQ(fixture.Shape().points[0].x, -8.0f); // reversed
                EXPECT_EQ(fixture.Shape().points[0].y, 8.0f);
            }
        }
        // A refused shape must not leave a body behind in the world, so the world's count has to
        // agree with the instance.
        EXPECT_EQ(g.game.room->m_pPhysicsWorld->Kit().BodyCount(), body != nullptr ? 1 : 0);
        delete instance;
    }
}

TEST(GameFunctions, CreateDestroyAndRoomQueriesThroughTheRegistry)
{
    CommandGame g;
    RoomEntry room;
    room.name = "r";
    g.game.rooms = {room, room, room};
    // The order differs from the numbering, so a lookup that just added or subtracted 1 would fail
    // the checks below.
    g.game.roomOrder = {2, 0, 1};
    ASSERT_TRUE(g.game.Load());
    const BuiltinCall made = CallBuiltin("instance_create_depth", {1.5, 2.5, 7, 1});
    ASSERT_TRUE(made.called);
    ASSERT_EQ(made.Kind(), static_cast<uint32_t>(KIND_REF));
    auto* instance = static_cast<CInstance*>(Instance_FindByID(ReferenceId(made)));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_x, 1.5f);
    EXPECT_EQ(instance->m_depth, 7.0f);
    const BuiltinCall missing = CallBuiltin("instance_create_depth", {0, 0, 0, 44});
    // Failures return different ids: -1 for an unknown object, -4 for an unknown layer name.
    EXPECT_EQ(ReferenceId(missing), -1);
    EXPECT_EQ(missing.errors, std::vector<std::string>{"Creating instance for non-existing object: 44"});
    const BuiltinCall layered = CallBuiltin("instance_create_layer", {0, 0, "Nowhere", 0});
    EXPECT_EQ(ReferenceId(layered), -4);
    // The fifth argument is the optional struct of variables, and the message counts arguments
    // from 1.
    const BuiltinCall badStruct = CallBuiltin("instance_create_depth", {0, 0, 0, 0, 5});
    EXPECT_EQ(badStruct.errors, std::vector<std::string>{"argument 5 needs to be a struct"});
    TestLog().clear();
    CallBuiltin("instance_destroy", {}, instance);
    EXPECT_EQ(TestLogValues(), (std::vector<double>{22, 23}));
    CInstance* other = Command_CreateInstanceDepth(0, 0, 0, 0);
    TestLog().clear();
    // A second argument of 0 leaves out Destroy but not Clean Up, so only 13 is logged.
    CallBuiltin("instance_destroy", {other->m_id, 0});
    EXPECT_EQ(TestLogValues(), std::vector<double>{13});
    CallBuiltin("instance_destroy", {other->m_id});
    EXPECT_EQ(TestLogValues(), std::vector<double>{13}); // destroyed already

    struct Case {
        const char* function;
        int32_t room;
        double result;
    };
    // In the order {2, 0, 1} room 0 follows room 2. The ends of the order and numbers that are not
    // in it, such as 5 and -1, give -1.
    const Case cases[] = {{"room_next", 2, 0},     {"room_next", 1, -1},     {"room_next", 5, -1},
                          {"room_previous", 0, 2}, {"room_previous", 2, -1}, {"room_previous", -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.function << " " << c.room);
        EXPECT_EQ(CallBuiltin(c.function, {c.room}).Number(), c.result);
    }
    Run_CurrentRoomIndex = 2;
    CallBuiltin("room_goto_next");
    EXPECT_EQ(Run_PendingRoom, 0);
    Run_PendingRoom = -1;
    const BuiltinCall end = CallBuiltin("game_end", {3});
    EXPECT_EQ(g_ExitCode, 3);
    EXPECT_EQ(Run_PendingRoom, RUN_ROOM_END_GAME);
    EXPECT_NE(std::find(end.console.begin(), end.console.end(), "###game_end###3"), end.console.end());
    // The fixture does not reset the exit code, so the test does.
    g_ExitCode = 0;
}

TEST(GameFunctions, MotionBuiltinsMoveSelf)
{
    CommandGame g;
    ASSERT_TRUE(g.game.Load());
    CInstance* self = Command_CreateInstanceDepth(0, 0, 0, 0);
    CallBuiltin("motion_set", {90, 3}, self);
    // Directions run counterclockwise while y grows downwards, so 90 degrees at speed 3 is a
    // vspeed of -3. Adding 4 to the right then gives (4, -3), whose length is 5.
    EXPECT_FLOAT_EQ(self->m_vspeed, -3.0f);
    CallBuiltin("motion_add", {0, 4}, self);
    EXPECT_FLOAT_EQ(self->m_speed, 5.0f);
    CallBuiltin("move_towards_point", {10, 0, 2}, self);
    EXPECT_FLOAT_EQ(self->m_hspeed, 2.0f);
    CallBuiltin("move_snap", {8, 8}, self);
    const BuiltinCall refused = CallBuiltin("move_snap", {8, 8});
    EXPECT_EQ(refused.errors, std::vector<std::string>{"current self is not an instance"});
    CallBuiltin("instance_change", {1, 0}, self);
    EXPECT_EQ(self->m_objectIndex, 1);
}

TEST(GameFunctions, EventCodeCreatesChangesAndDestroysInstances)
{
    // A's Create makes a B at (10, 20) at depth -5, moves itself, destroys itself and asks for the
    // next room; B's Create logs.
    const std::string code = ".code a_create\n" + ZasmCall("instance_create_depth", {10, 20, -5, 1}) +
                             ZasmCall("motion_set", {270, 4}) + ZasmCall("instance_destroy") +
                             ZasmCall("room_goto_next") + ZasmCall("test_log", {11}) + "    exit.i\n" +
                             ZasmLogEntry("a_pre", 10) + ZasmLogEntry("a_destroy", 12) + ZasmLogEntry("a_cleanup", 13) +
                             ZasmLogEntry("b_pre", 20) + ZasmLogEntry("b_create", 21) + ZasmLogEntry("b_destroy", 22) +
                             ZasmLogEntry("b_cleanup", 23);
    CommandGame g(code);
    RoomEntry room;
    room.name = "r";
    g.game.rooms = {room, room};
    g.game.roomOrder = {0, 1};
    ASSERT_TRUE(g.game.Load());
    Run_CurrentRoomIndex = 0;
    CInstance* a = Command_CreateInstanceDepth(0, 0, 0, 0);
    // A's PreCreate logs 10, then its Create makes B, whose events run nested and log 20 and 21.
    // The instance_destroy call logs 12 and 13 at once, but the rest of A's Create still runs and
    // logs 11 last.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{10, 20, 21, 12, 13, 11}));
    EXPECT_NE(a->m_instanceFlags & INSTANCE_DESTROYED, 0u);
    EXPECT_FLOAT_EQ(a->m_vspeed, 4.0f);
    EXPECT_EQ(Run_PendingRoom, 1);
    // A is destroyed but still linked, so the room counts two instances until the removal pass
    // drops A and leaves B.
    ASSERT_EQ(g.game.room->m_activeCount, 2);
    const CInstance* b = g.game.room->m_pActiveHead;
    EXPECT_EQ(b->m_objectIndex, 1);
    EXPECT_EQ(b->m_depth, -5.0f);
    EXPECT_EQ(b->m_y, 20.0f);
    CRoom::RemoveDestroyedInstances(g.game.room, false);
    EXPECT_EQ(g.game.room->m_activeCount, 1);
}

TEST(Commands, ManagedInstancesDestroyedWhileRollbackRunsWaitForTheirFrame)
{
    CommandGame g;
    // The flag belongs to the object entry and is set before Load, like the other object data.
    g.game.objects[0]->managed = true;
    ASSERT_TRUE(g.game.Load());
    CInstance* managed = Command_CreateInstanceDepth(0, 0, 0, 0);
    CInstance* plain = Command_CreateInstanceDepth(1, 0, 0, 0);
    ASSERT_NE(managed, nullptr);
    ASSERT_NE(plain, nullptr);
    // The flag is global, so it is on only around the two destroy calls.
    Run_SetRollbackActive(true);
    TestLog().clear();
    Instance_DestroyTarget(managed, managed, -1, true, false);
    Instance_DestroyTarget(plain, plain, -1, true, false);
    Run_SetRollbackActive(false);
    EXPECT_NE(managed->m_instanceFlags & INSTANCE_DESTROY_DEFERRED, 0u);
    // The request to run the Destroy event is kept as a flag for later. The managed instance logs
    // nothing now, so 22 and 23 come from the plain one alone.
    EXPECT_NE(managed->m_instanceFlags & INSTANCE_DEFERRED_RUNS_DESTROY, 0u);
    EXPECT_EQ(managed->m_instanceFlags & INSTANCE_DESTROYED, 0u) << "deferred, not destroyed";
    EXPECT_NE(plain->m_instanceFlags & INSTANCE_DESTROYED, 0u) << "an instance that is not managed goes at once";
    EXPECT_EQ(TestLogValues(), (std::vector<double>{22, 23}));
}
