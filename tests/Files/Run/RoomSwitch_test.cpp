/*
 * Plays small games through their room changes and checks the order of events and the room state
 * left behind. A RoomGame loads four rooms whose objects write a number to the test log in their
 * events, so the log becomes a trace that a test compares with the expected sequence. A test
 * starts the game, clears the log, requests a change and lets Run_HandlePendingRoom or a frame
 * function carry it out; the result is true when the main loop has to end. The run state, pending
 * room, log and frame services are globals shared between tests, so set-up objects put several of
 * them into a known state.
 */
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Main_Services.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Save.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Objects: 0 A logs Create 11, Game Start 12, Room Start 13, Room End 14, Game End 15; 1 P
// (persistent) logs Create 21, Room Start 23, Room End 24, Game End 25; 2 G calls room_goto(1) in
// its Room End and logs 34; 3 S calls room_goto(1) in its Room Start and logs 43.
// Rooms: 0 "first" holds A and P; 1 "second" holds A and is persistent when asked; 2 "third" G;
// 3 "fourth" S.
struct RoomGame {
    // The order lists room indices and its first entry is where the game starts: {3, 0, 1, 2}
    // starts in "fourth". The initializer builds the game from its code before the body runs,
    // since the body already calls game.Event.
    explicit RoomGame(std::vector<uint32_t> order = {0, 1, 2, 3}, bool secondPersistent = false)
        : game(ZasmLogEntry("a_create", 11) + ZasmLogEntry("a_gamestart", 12) + ZasmLogEntry("a_roomstart", 13) +
               ZasmLogEntry("a_roomend", 14) + ZasmLogEntry("a_gameend", 15) + ZasmLogEntry("p_create", 21) +
               ZasmLogEntry("p_roomstart", 23) + ZasmLogEntry("p_roomend", 24) + ZasmLogEntry("p_gameend", 25) +
               ZasmLogEntry("g_roomend", 34, ZasmCall("room_goto", {1})) +
               ZasmLogEntry("s_roomstart", 43, ZasmCall("room_goto", {1})))
    {
        ObjectEntry a;
        a.name = "A";
        // Within EVENT_OTHER the numbers are 2 Game Start, 3 Game End, 4 Room Start and 5 Room
        // End.
        a.events = {game.Event(EVENT_CREATE, 0, "a_create"), game.Event(EVENT_OTHER, 2, "a_gamestart"),
                    game.Event(EVENT_OTHER, 4, "a_roomstart"), game.Event(EVENT_OTHER, 5, "a_roomend"),
                    game.Event(EVENT_OTHER, 3, "a_gameend")};
        ObjectEntry p;
        p.name = "P";
        p.persistent = true;
        // P has no Game Start event, so a 12 in the log comes from A alone.
        p.events = {game.Event(EVENT_CREATE, 0, "p_create"), game.Event(EVENT_OTHER, 4, "p_roomstart"),
                    game.Event(EVENT_OTHER, 5, "p_roomend"), game.Event(EVENT_OTHER, 3, "p_gameend")};
        ObjectEntry g;
        g.name = "G";
        g.events = {game.Event(EVENT_OTHER, 5, "g_roomend")};
        ObjectEntry s;
        s.name = "S";
        s.events = {game.Event(EVENT_OTHER, 4, "s_roomstart")};
        game.objects = {a, p, g, s};
        RoomEntry first;
        first.name = "first";
        // Ids differ between rooms, so a test can tell which room an instance came from: 100001 is
        // the A of "first", 100003 the A of "second".
        first.instances = {Placed(0, 100001), Placed(1, 100002)};
        RoomEntry second;
        second.name = "second";
        second.persistent = secondPersistent;
        second.instances = {Placed(0, 100003)};
        RoomEntry third;
        third.name = "third";
        third.instances = {Placed(2, 100004)};
        RoomEntry fourth;
        fourth.name = "fourth";
        fourth.instances = {Placed(3, 100005)};
        game.rooms = {first, second, third, fourth};
        game.roomOrder = std::move(order);
        // An ASSERT cannot be used in a constructor, so a failed load is recorded but the test
        // body still runs.
        EXPECT_TRUE(game.Load());
        g_RunState = 1;
    }
    ~RoomGame() { g_RunState = 0; }

    static RoomInstanceEntry Placed(int32_t object, int32_t id)
    {
        RoomInstanceEntry entry;
        entry.object = object;
        entry.id = id;
        return entry;
    }

    InstanceGame game;
};

// Holds only if the id is found and the running room has the instance. The null check must come
// first, and the cast is unchecked, so pass only ids of instances.
bool InCurrentRoom(int32_t id)
{
    KKObjectBase* found = Instance_FindByID(id);
    return found != nullptr && Room_Holds(Run_CurrentRoom, static_cast<CInstance*>(found));
}
} // namespace

TEST(RoomSwitch, GameStartCreatesTheFirstRoomsInstancesThenRunsGameAndRoomStart)
{
    RoomGame g;
    Run_StartGame();
    // Both Creates (11, 21) come before Game Start (12), and Room Start (13, 23) comes last.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{11, 21, 12, 13, 23}));
    EXPECT_EQ(Run_CurrentRoomIndex, 0);
    EXPECT_EQ(Run_PendingRoom, -1);
    EXPECT_EQ(Run_CurrentRoom, Room_GetRunning(0));
    EXPECT_TRUE(InCurrentRoom(100001));
}

TEST(RoomSwitch, RoomGotoEndsTheRoomAndCarriesPersistentInstances)
{
    RoomGame g;
    Run_StartGame();
    TestLog().clear();
    Command_RoomGoto(1);
    EXPECT_FALSE(Run_HandlePendingRoom());
    // Room End of A and P (14, 24), Create of the new room's A (11), then Room Start for both (13,
    // 23). A 21 would mean that P was built again instead of carried.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{14, 24, 11, 13, 23}));
    EXPECT_EQ(Run_CurrentRoomIndex, 1);
    EXPECT_EQ(Run_PendingRoom, -1);
    EXPECT_EQ(Room_GetRunning(0), nullptr);
    EXPECT_TRUE(InCurrentRoom(100002));
    EXPECT_TRUE(InCurrentRoom(100003));
    EXPECT_EQ(Instance_FindByID(100001), nullptr);
    EXPECT_EQ(Run_CurrentRoom->m_activeCount, 2);
}

TEST(RoomSwitch, RoomRestartRebuildsTheRoomButKeepsTheCarriedInstance)
{
    RoomGame g;
    Run_StartGame();
    // The pointer is kept because an equal id could also belong to a rebuilt instance; an equal
    // pointer shows it is the same object.
    KKObjectBase* persistent = Instance_FindByID(100002);
    TestLog().clear();
    Command_RoomRestart();
    EXPECT_FALSE(Run_HandlePendingRoom());
    EXPECT_EQ(TestLogValues(), (std::vector<double>{14, 24, 11, 13, 23}));
    EXPECT_EQ(Instance_FindByID(100002), persistent);
    EXPECT_EQ(Run_CurrentRoom->m_activeCount, 2);
}

TEST(RoomSwitch, PersistentRoomKeepsItsInstancesAndRunsNoCreateOnReentry)
{
    RoomGame g({0, 1, 2, 3}, true);
    Run_StartGame();
    Command_RoomGoto(1);
    Run_HandlePendingRoom();
    KKObjectBase* kept = Instance_FindByID(100003);
    Command_RoomGoto(2);
    Run_HandlePendingRoom();
    // While another room is current, the kept room still exists but its instances are not found by
    // id.
    EXPECT_EQ(Instance_FindByID(100003), nullptr);
    EXPECT_NE(Room_GetRunning(1), nullptr);
    TestLog().clear();
    Command_RoomGoto(1);
    Run_HandlePendingRoom();
    // G and P end the third room (34, 24), then A and P get Room Start (13, 23). There is no 11,
    // as the kept A is not created again.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{34, 24, 13, 23}));
    EXPECT_EQ(Instance_FindByID(100003), kept);
}

TEST(RoomSwitch, RoomGotoDuringRoomEndIsOverriddenByTheCodeThatEndedTheRoom)
{
    RoomGame g;
    Run_StartGame();
    Command_RoomGoto(2);
    Run_HandlePendingRoom();
    TestLog().clear();
    // G's Room End asks for room 1 while the change to room 0 is under way; room 0 wins and the
    // request does not stay pending.
    Command_RoomGoto(0);
    Run_HandlePendingRoom();
    EXPECT_EQ(TestLogValues().front(), 34);
    EXPECT_EQ(Run_CurrentRoomIndex, 0);
    EXPECT_EQ(Run_PendingRoom, -1);
}

TEST(RoomSwitch, RoomGotoDuringTheFirstRoomStartIsCarriedOutByGameStart)
{
    RoomGame g({3, 0, 1, 2});
    Run_StartGame();
    // S asks for room 1 in its Room Start (43), and Run_StartGame itself makes the change, giving
    // 11 and 13 from the A of "second". P is absent because "first" was never entered.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{43, 11, 13}));
    EXPECT_EQ(Run_CurrentRoomIndex, 1);
    EXPECT_EQ(Run_PendingRoom, -1);
}

TEST(RoomSwitch, EndAndExitCodesEndTheMainLoop)
{
    const struct {
        int32_t code;
        bool ends;
        uint8_t runState;
    } cases[] = {{-1, false, 1}, {-100, true, 0}, {-400, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A new game for each code sets the run state back to 1, which the ending codes leave at
        // 0.
        RoomGame g;
        Run_StartGame();
        Run_PendingRoom = c.code;
        EXPECT_EQ(Run_HandlePendingRoom(), c.ends);
        EXPECT_EQ(g_RunState, c.runState);
    }
}

TEST(RoomSwitch, RestartEndsTheGameAndStartsAgainFromTheFirstRoom)
{
    RoomGame g;
    Run_StartGame();
    Command_RoomGoto(1);
    Run_HandlePendingRoom();
    TestLog().clear();
    Command_RestartGame();
    EXPECT_FALSE(Run_HandlePendingRoom());
    // Room End (14, 24) precedes Game End (15, 25), then the sequence of a fresh start follows.
    // The 21 shows that even the persistent P is created anew.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{14, 24, 15, 25, 11, 21, 12, 13, 23}));
    EXPECT_EQ(Run_CurrentRoomIndex, 0);
    EXPECT_EQ(Run_PendingRoom, -1);
    EXPECT_EQ(g_RunState, 1);
    EXPECT_EQ(Room_GetRunning(1), nullptr);
    EXPECT_EQ(Run_CurrentRoom->m_activeCount, 2);
}

TEST(RoomSwitch, StartingARoomThatDoesNotExistEndsTheMainLoop)
{
    RoomGame g;
    // Only rooms 0 to 3 exist, so 9 leaves the code -400 pending, which then ends the loop.
    Run_StartRoom(9, true);
    EXPECT_EQ(Run_PendingRoom, -400);
    EXPECT_TRUE(Run_HandlePendingRoom());
}

TEST(RoomSwitch, TheLoadCodeFallsBackToNoChangeWithoutALoadName)
{
    RoomGame g;
    Run_StartGame();
    Run_PendingRoom = RUN_ROOM_LOAD_GAME;
    EXPECT_FALSE(Run_HandlePendingRoom());
    EXPECT_EQ(Run_PendingRoom, RUN_ROOM_NONE);
    EXPECT_EQ(g_RunState, 1);
    EXPECT_FALSE(Run_LoadQueuedGame()) << "no load was queued";
}

namespace {
// Counted at namespace scope because the service lambdas capture nothing.
int s_presented = 0;
int s_begun = 0;

struct FrameServices {
    FrameServices()
    {
        s_presented = s_begun = 0;
        g_RunTickServices.endFrame = [](bool present) { s_presented += present ? 1 : 0; };
        g_RunTickServices.beginFrame = [] { ++s_begun; };
    }
    // Puts default services back, so later tests do not run these counters.
    ~FrameServices() { g_RunTickServices = RunTickServices{}; }
};
} // namespace

TEST(RoomSwitch, ASingleFramePresentsUnlessARoomChangeIsPendingAndCarriesTheChangeOut)
{
    RoomGame g;
    FrameServices services;
    Run_StartGame();
    // Read after the start, so the difference counts only the frame under test.
    const int64_t frames = g_RunValues.frameCounter;
    EXPECT_FALSE(Run_SingleFrame());
    EXPECT_EQ(g_RunValues.frameCounter, frames + 1);
    EXPECT_EQ(s_presented, 1);
    EXPECT_EQ(s_begun, 1);

    Command_RoomGoto(1);
    EXPECT_FALSE(Run_SingleFrame());
    EXPECT_EQ(s_presented, 1) << "no presentation with a room change pending";
    EXPECT_EQ(Run_CurrentRoomIndex, 1);

    Run_PendingRoom = RUN_ROOM_END_GAME;
    EXPECT_TRUE(Run_SingleFrame());
    EXPECT_EQ(g_RunState, 0);
}

TEST(RoomSwitch, ASingleFrameWhilePausedRunsOnlyWhenTheDebuggerPausedTheGame)
{
    RoomGame g;
    FrameServices services;
    Run_StartGame();
    const int64_t frames = g_RunValues.frameCounter;
    g_DebugLink.paused = false;
    EXPECT_FALSE(Run_SingleFrameWhilePaused());
    EXPECT_EQ(g_RunValues.frameCounter, frames);
    g_DebugLink.paused = true;
    EXPECT_FALSE(Run_SingleFrameWhilePaused());
    EXPECT_EQ(g_RunValues.frameCounter, frames + 1);
    // The flag is global and would otherwise stay set for later tests.
    g_DebugLink.paused = false;
}

TEST(RoomSwitch, StartingTheGameClearsTheInput)
{
    RoomGame g;
    IO_OnKeyDown(65, false);
    IO_OnMouseButtonDown(1, 0, 0);
    IO_Update();
    // Without this check the later ones could pass simply because the key was never registered.
    ASSERT_TRUE(IO_Key_Down(65));
    Run_StartGame();
    EXPECT_FALSE(IO_Key_Down(65));
    EXPECT_EQ(IO_Button_Down(1, 0), 0);
    IO_Update();
    EXPECT_FALSE(IO_Key_Down(65)) << "nothing waits in the pending state either";
}
