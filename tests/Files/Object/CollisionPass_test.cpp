#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionPass.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/InstanceGame.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
// (self id, x of self) at each call of pass_note.
std::vector<std::pair<int32_t, float>>& Notes()
{
    static std::vector<std::pair<int32_t, float>> notes;
    return notes;
}

void F_PassNote(RValue*, CInstance* self, CInstance*, int32_t, RValue*)
{
    Notes().emplace_back(self->m_id, self->m_x);
}

void F_PassDeactivateOther(RValue*, CInstance*, CInstance* other, int32_t, RValue*)
{
    other->Deactivate();
}

void F_PassGotoRoom(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    Run_PendingRoom = 3;
}

// Takes the instance of the id out of the room and frees it at once (nothing once it is gone).
void F_PassFree(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    auto* instance = static_cast<CInstance*>(Instance_FindByID(KKGetInt32(args, 0)));
    if (instance == nullptr)
        return;
    instance->RemoveFromLists();
    delete instance;
}

void RegisterPassFunctions()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Function_Add("pass_note", F_PassNote, 0);
    Function_Add("pass_deactivate_other", F_PassDeactivateOther, 0);
    Function_Add("pass_goto_room", F_PassGotoRoom, 0);
    Function_Add("pass_free", F_PassFree, 1);
}

// Objects 0 "A" and 1 "B" collide with each other (A logs 1 and notes, B logs 2 and notes);
// 2 "Wall" is solid without events; 3 "Mover" collides with the wall (logs 3 and notes). Events of
// other code entries are added by each test. Sprite 0 is a 16 x 16 square; sprite 1 the same
// with two precise frames.
class CollisionPassTest : public testing::Test {
protected:
    // adjust may change the objects before the game is loaded.
    void Build(const std::string& extraCode, const std::function<void(InstanceGame&)>& adjust = {},
               bool managed = false)
    {
        Reset();
        RegisterPassFunctions();
        game = std::make_unique<InstanceGame>(ZasmLogEntry("a_hit", 1, ZasmCall("pass_note")) +
                                              ZasmLogEntry("b_hit", 2, ZasmCall("pass_note")) +
                                              ZasmLogEntry("mover_hit", 3, ZasmCall("pass_note")) + extraCode);
        // Sprite 0: one frame, rectangle; sprite 1: two frames, precise (without masks: solid).
        SpriteEntry twoFrames = SquareSpriteEntry("spr_two");
        twoFrames.frames = {std::nullopt, std::nullopt};
        twoFrames.collisionKind = 1;
        game->sprites = {SquareSpriteEntry(), twoFrames};
        ObjectEntry a;
        a.name = "A";
        a.sprite = 0;
        a.managed = managed;
        a.events = {game->Event(EVENT_COLLISION, 1, "a_hit")};
        ObjectEntry b = a;
        b.name = "B";
        b.events = {game->Event(EVENT_COLLISION, 0, "b_hit")};
        ObjectEntry wall;
        wall.name = "Wall";
        wall.sprite = 0;
        wall.solid = true;
        ObjectEntry mover;
        mover.name = "Mover";
        mover.sprite = 0;
        mover.events = {game->Event(EVENT_COLLISION, 2, "mover_hit")};
        game->objects = {a, b, wall, mover};
        if (adjust)
            adjust(*game);
        ASSERT_TRUE(game->Load());
        Create_Object_Lists();
        // As the start of a room does when it has no tree yet.
        Collision_RebuildTree(true);
        Room_SetLastInstanceId(100000);
        Notes().clear();
    }
    void TearDown() override { Reset(); }
    void Reset()
    {
        game.reset();
        Object_FreeLists();
        Run_SetRollbackActive(false);
        Notes().clear();
    }
    CInstance* Make(int32_t object, float x, float y) { return Command_CreateInstanceDepth(object, x, y, 0); }
    std::vector<int32_t> Selves() const
    {
        std::vector<int32_t> selves;
        for (const TestLogEntry& entry : TestLog())
            selves.push_back(entry.self);
        return selves;
    }

    std::unique_ptr<InstanceGame> game;
};
} // namespace

TEST_F(CollisionPassTest, OnePairPerOverlapAndLastingOverlapsRaiseEveryStep)
{
    Build("");
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(1, 8, 0);
    TestLog().clear();
    Collision_EventPass();
    // b was queued last, so it is examined first: its event runs first, then a's.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{2, 1}));
    EXPECT_EQ(Selves(), (std::vector<int32_t>{b->m_id, a->m_id}));
    EXPECT_EQ(TestLog()[0].eventNumber, 0); // subtype: the other's object
    EXPECT_EQ(Collision_LastPassStats().events, 1);
    // Neither moves: the other instance of the pair was queued again and finds the first.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        TestLog().clear();
        Collision_EventPass();
        EXPECT_EQ(TestLog().size(), 2u);
    }
    // Apart, nothing more.
    b->SetPosition(100, 0);
    Collision_EventPass();
    TestLog().clear();
    Collision_EventPass();
    EXPECT_TRUE(TestLog().empty());
}

TEST_F(CollisionPassTest, OneSidedEventStillRecordsThePair)
{
    Build("");
    CInstance* mover = Make(3, 0, 0);
    Make(2, 8, 0);
    TestLog().clear();
    Collision_EventPass();
    EXPECT_EQ(TestLogValues(), (std::vector<double>{3}));
    EXPECT_EQ(TestLog()[0].self, mover->m_id);
}

TEST_F(CollisionPassTest, SolidCollisionsMoveBothBackAroundTheEvents)
{
    Build("");
    struct Case {
        const char* what;
        float hspeed;
        float finalX;
    };
    // After the events both step by their speeds and go back when they still collide; that test
    // sees the boxes as last computed (the mover's at 8, in the wall), so the mover ends at its
    // previous position whatever its speed.
    const Case cases[] = {{"no speed", 0, -20}, {"speed into the wall", 28, -20}, {"speed away", -10, -20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Notes().clear();
        CInstance* mover = Make(3, -20, 0);
        CInstance* wall = Make(2, 16, 0);
        mover->SetPosition(8, 0); // moved this step from -20
        mover->SetHSpeed(c.hspeed);
        mover->SetVSpeed(0);
        Collision_EventPass();
        ASSERT_EQ(Notes().size(), 1u);
        EXPECT_EQ(Notes()[0].second, -20.0f); // back at its previous position during the event
        EXPECT_EQ(mover->m_x, c.finalX);
        EXPECT_EQ(wall->m_x, 16.0f);
        Command_Destroy(mover);
        Command_Destroy(wall);
    }
}

TEST_F(CollisionPassTest, EventsChangingTheRoomDuringThePass)
{
    // a1, a2 and b overlap; b is examined first and pairs with a2, then a1. a1 has id 100001.
    struct Case {
        const char* what;
        std::string aCode; // A's event with B
        std::string bCode; // B's event with A
        std::vector<double> log;
    };
    const std::string exit = "    exit.i\n";
    const Case cases[] = {
        {"nothing changes", ZasmCall("test_log", {1}), ZasmCall("test_log", {2}), {2, 1, 2, 1}},
        {"a deactivates b: b's later pair is skipped",
         ZasmCall("pass_deactivate_other") + ZasmCall("test_log", {1}),
         ZasmCall("test_log", {2}),
         {2, 1}},
        {"b destroys itself: it fails the later test",
         ZasmCall("test_log", {1}),
         ZasmCall("test_destroy") + ZasmCall("test_log", {2}),
         {2, 1}},
        {"a room change stops the events",
         ZasmCall("test_log", {1}),
         ZasmCall("pass_goto_room") + ZasmCall("test_log", {2}),
         {2}},
        {"b frees a1 before its pair comes",
         ZasmCall("test_log", {1}),
         ZasmCall("pass_free", {100001}) + ZasmCall("test_log", {2}),
         {2, 1}},
        {"a creates a B that waits for the next pass",
         ZasmCall("test_create", {1, 4, 0}) + ZasmCall("test_log", {1}),
         ZasmCall("test_log", {2}),
         {2, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build(".code a_case\n" + c.aCode + exit + ".code b_case\n" + c.bCode + exit, [](InstanceGame& g) {
            g.objects[0]->events = {g.Event(EVENT_COLLISION, 1, "a_case")};
            g.objects[1]->events = {g.Event(EVENT_COLLISION, 0, "b_case")};
        });
        Make(0, 0, 0);
        Make(0, 4, 0);
        Make(1, 8, 0);
        TestLog().clear();
        Collision_EventPass();
        EXPECT_EQ(TestLogValues(), c.log);
        Run_PendingRoom = -1;
        // The next pass runs over whatever the events left.
        Collision_EventPass();
    }
}

TEST_F(CollisionPassTest, AnimatedPreciseInstancesStayOnTheCheckList)
{
    Build("");
    CInstance* still = Make(0, 0, 0);
    CInstance* animated = Make(0, 100, 0);
    animated->SetSpriteIndex(1);
    Collision_EventPass();
    EXPECT_EQ(animated->m_checkLink.owner, &g_CollisionCheck);
    EXPECT_EQ(still->m_checkLink.owner, nullptr);
    Collision_EventPass();
    EXPECT_EQ(animated->m_checkLink.owner, &g_CollisionCheck);
}

TEST_F(CollisionPassTest, ManagedPairsAreTestedExhaustivelyDuringRollback)
{
    // A managed object colliding with itself: two overlapping instances make the pair in both orders.
    Build(
        "",
        [](InstanceGame& g) {
            g.objects[0]->events = {g.Event(EVENT_COLLISION, 0, "a_hit")};
            g.objects[1]->events.clear();
        },
        true);
    CInstance* first = Make(0, 0, 0);
    CInstance* second = Make(0, 8, 0);
    Run_SetRollbackActive(true);
    Collision_ExcludeManagedInstances();
    TestLog().clear();
    Collision_EventPass();
    EXPECT_EQ(Selves(), (std::vector<int32_t>{first->m_id, second->m_id, second->m_id, first->m_id}));
    Run_SetRollbackActive(false);
    Collision_IncludeManagedInstances();
    TestLog().clear();
    Collision_EventPass();
    EXPECT_EQ(TestLog().size(), 2u);
}
