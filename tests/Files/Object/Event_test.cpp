/*
 * Checks event dispatch by giving objects small codes that each log a number, then comparing the
 * order of the numbers. The dispatch tests build a game from the family's code, add its three
 * objects and load it before creating instances. A log entry also holds the owning object, the
 * event type and self, which shows whose code ran on whom. Creation logs entries of its own, so
 * the log is cleared where a later event is examined. The pending room and the error flag are
 * globals that the tests raise and put back by hand.
 */
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "support/InstanceGame.h"

#include "support/ErrorLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Objects: 0 grandparent A (Create, Step, Other 13), 1 parent B of A (Step calls event_inherited),
// 2 child C of B (no Step of its own, PreCreate and Create calling event_inherited).
std::string FamilyCode()
{
    // The third argument is code that runs before the entry is logged, the fourth is code that
    // runs after it. So b_step logs 20 and then calls up, giving 20, 10, while c_create calls up
    // first and logs 31 after A's 1.
    return ZasmLogEntry("a_create", 1) + ZasmLogEntry("a_step", 10) + ZasmLogEntry("a_user3", 13) +
           ZasmLogEntry("b_step", 20, "", ZasmCall("event_inherited")) + ZasmLogEntry("c_precreate", 30) +
           ZasmLogEntry("c_create", 31, ZasmCall("event_inherited")) + ZasmLogEntry("c_destroy", 40) +
           ZasmLogEntry("c_cleanup", 41) + ZasmLogEntry("c_alarm", 42) + ZasmLogEntry("c_draw", 43) +
           ZasmLogEntry("c_recurse", 50, ZasmCall("event_user", {0}));
}

// Fills the object list that the game is loaded from, so it is called before Load.
void AddFamily(InstanceGame& game)
{
    ObjectEntry a;
    a.name = "A";
    a.events = {game.Event(EVENT_CREATE, 0, "a_create"), game.Event(EVENT_STEP, 0, "a_step"),
                game.Event(EVENT_OTHER, 13, "a_user3")};
    ObjectEntry b;
    b.name = "B";
    b.parent = 0;
    b.events = {game.Event(EVENT_STEP, 0, "b_step")};
    ObjectEntry c;
    c.name = "C";
    c.parent = 1;
    c.events = {game.Event(EVENT_PRECREATE, 0, "c_precreate"), game.Event(EVENT_CREATE, 0, "c_create"),
                game.Event(EVENT_DESTROY, 0, "c_destroy"),     game.Event(EVENT_CLEANUP, 0, "c_cleanup"),
                game.Event(EVENT_ALARM, 0, "c_alarm"),         game.Event(EVENT_DRAW, 0, "c_draw"),
                game.Event(EVENT_OTHER, 10, "c_recurse")};
    // The position in this list is the object index used by the parent fields and by the tests: A
    // is 0, B is 1, C is 2.
    game.objects = {a, b, c};
}
} // namespace

TEST(Events, CreationRunsPreCreateThenCreateWithInheritedEvents)
{
    InstanceGame game(FamilyCode());
    AddFamily(game);
    ASSERT_TRUE(game.Load());
    CInstance* c = Command_CreateInstanceDepth(2, 10, 20, 0);
    ASSERT_NE(c, nullptr);
    // PreCreate, then Create: C's own (owner 2) first calls event_inherited, which runs A's Create
    // (B has none of its own), then logs.
    ASSERT_EQ(TestLogValues(), (std::vector<double>{30, 1, 31}));
    EXPECT_EQ(TestLog()[0].eventType, EVENT_PRECREATE);
    // The inherited call switches the event's owner to A, but self stays the C instance.
    EXPECT_EQ(TestLog()[1].eventObject, 0);
    EXPECT_EQ(TestLog()[1].eventType, EVENT_CREATE);
    EXPECT_EQ(TestLog()[1].self, c->m_id);
    EXPECT_EQ(TestLog()[2].eventObject, 2);
    EXPECT_NE(c->m_instanceFlags & INSTANCE_CREATED, 0u);
    EXPECT_EQ(c->m_x, 10.0f);
    // After the dispatch the current event is the one outside it again.
    EXPECT_EQ(g_EventDepth, 0);
}

TEST(Events, InheritedStepNamesItsOwnerAndReachesTheGrandparent)
{
    InstanceGame game(FamilyCode());
    AddFamily(game);
    ASSERT_TRUE(game.Load());
    CInstance* c = Command_CreateInstanceDepth(2, 0, 0, 0);
    TestLog().clear();
    // No object index is passed: the search starts at the instance's own object and climbs the
    // parents until one has a Step.
    PerformInstanceEvent(c, c, EVENT_STEP, 0);
    // C has no Step: B's runs (event_object 1), and its event_inherited runs A's.
    ASSERT_EQ(TestLogValues(), (std::vector<double>{20, 10}));
    EXPECT_EQ(TestLog()[0].eventObject, 1);
    EXPECT_EQ(TestLog()[1].eventObject, 0);
    TestLog().clear();
    CInstance* a = Command_CreateInstanceDepth(0, 0, 0, 0);
    TestLog().clear();
    PerformInstanceEvent(a, a, EVENT_STEP, 0);
    // PerformEvent is told which object's event to run, here 0, instead of taking it from the
    // instance.
    PerformEvent(a, a, 0, EVENT_OTHER, 13);
    EXPECT_EQ(TestLogValues(), (std::vector<double>{10, 13}));
}

TEST(Events, UserEventsAndPerformObjectRunTheNamedEvents)
{
    // One code makes three calls in a row. event_user counts from Other 10, so its argument 3
    // means subtype 13.
    InstanceGame game(FamilyCode() + ".code a_calls\n" + ZasmCall("event_user", {3}) +
                      ZasmCall("event_perform_object", {1, EVENT_STEP, 0}) +
                      ZasmCall("event_perform", {EVENT_OTHER, 13}) + "    exit.i\n");
    AddFamily(game);
    // Gives A an Alarm 0 as the way into a_calls; it has to be in the list before Load.
    game.objects[0]->events.push_back(game.Event(EVENT_ALARM, 0, "a_calls"));
    ASSERT_TRUE(game.Load());
    CInstance* a = Command_CreateInstanceDepth(0, 0, 0, 0);
    TestLog().clear();
    PerformInstanceEvent(a, a, EVENT_ALARM, 0);
    // event_user(3) runs Other 13; B's Step as object 1 runs on A and inherits A's Step; then
    // event_perform(7, 13) runs Other 13 of A's own object.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{13, 20, 10, 13}));
    // The second entry comes from B's Step, yet self is still the A instance: performing another
    // object's event borrows its code, not its identity.
    EXPECT_EQ(TestLog()[1].self, a->m_id);
}

TEST(Events, ThirtyTwoNestedDispatchesRunAndTheNextIsRefused)
{
    ErrorLog errors;
    InstanceGame game(FamilyCode());
    AddFamily(game);
    ASSERT_TRUE(game.Load());
    CInstance* c = Command_CreateInstanceDepth(2, 0, 0, 0);
    TestLog().clear();
    PerformInstanceEvent(c, c, EVENT_OTHER, 10); // User 0 performs itself again
    // c_recurse calls itself before it logs, so the entries are written while the nested calls
    // return. The 33rd dispatch is refused with a single error, and the 32 codes above it still
    // finish and log 50 each.
    EXPECT_EQ(TestLog().size(), 32u);
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(errors.Texts()[0],
              "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    // The refused dispatch must leave the depth balanced as well, or later events would reach the
    // limit early.
    EXPECT_EQ(g_EventDepth, 0);
}

TEST(Events, PendingRoomChangeLetsOnlyPersistentOnesRunTheirOwnTypes)
{
    struct Case {
        int32_t type;
        bool instancePersistent;
        bool roomPersistent;
        bool runs;
    };
    // With a room pending, Create, Destroy, Alarm and PreCreate run for a persistent instance, and
    // the Destroy rows show that a persistent room is enough too. Draw and Step are held back even
    // then, while CleanUp runs with neither persistent.
    const Case cases[] = {
        {EVENT_DESTROY, false, false, false}, {EVENT_DESTROY, true, false, true}, {EVENT_DESTROY, false, true, true},
        {EVENT_CREATE, true, false, true},    {EVENT_ALARM, true, false, true},   {EVENT_PRECREATE, true, false, true},
        {EVENT_DRAW, true, false, false},     {EVENT_STEP, true, true, false},    {EVENT_CLEANUP, false, false, true},
    };
    InstanceGame game(FamilyCode());
    AddFamily(game);
    ASSERT_TRUE(game.Load());
    CInstance* c = Command_CreateInstanceDepth(2, 0, 0, 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " persistent " << k.instancePersistent << "/"
                                        << k.roomPersistent);
        TestLog().clear();
        // The same instance serves all rows, so the bit is cleared as well as set; otherwise a
        // persistent row would leak into the next.
        c->m_instanceFlags =
            k.instancePersistent ? c->m_instanceFlags | INSTANCE_PERSISTENT : c->m_instanceFlags & ~INSTANCE_PERSISTENT;
        game.room->m_persistent = k.roomPersistent;
        Run_PendingRoom = 3;
        PerformEvent(c, c, 2, k.type, 0);
        // Back to -1, which means no room is pending, before the result is checked and the next
        // row starts.
        Run_PendingRoom = -1;
        EXPECT_EQ(!TestLog().empty(), k.runs);
    }
    // Everything runs again once nothing is pending; the whole-room dispatch does nothing while it is.
    TestLog().clear();
    // A negative value other than -1 counts as pending too.
    Run_PendingRoom = -100;
    PerformEventAll(EVENT_DRAW, 0);
    EXPECT_TRUE(TestLog().empty());
    Run_PendingRoom = -1;
    // C is the one live instance, so the whole-room Draw logs a single 43.
    PerformEventAll(EVENT_DRAW, 0);
    EXPECT_EQ(TestLogValues(), (std::vector<double>{43}));
}

TEST(Events, CleanUpWaitsWhileAnErrorIsReportedAndDestroyRunsOnce)
{
    InstanceGame game(FamilyCode());
    AddFamily(game);
    ASSERT_TRUE(game.Load());
    CInstance* c = Command_CreateInstanceDepth(2, 0, 0, 0);
    TestLog().clear();
    // While this flag is up CleanUp is skipped, not queued: nothing appears in the log after it is
    // lowered, until the destroy below.
    g_ErrorFlag = true;
    PerformEvent(c, c, 2, EVENT_CLEANUP, 0);
    g_ErrorFlag = false;
    EXPECT_TRUE(TestLog().empty());
    Command_Destroy(c);
    // The first call logs Destroy 40 and CleanUp 41; the second finds the instance already
    // destroyed and adds nothing.
    Command_Destroy(c);
    EXPECT_EQ(TestLogValues(), (std::vector<double>{40, 41}));
    // The instance is read after its destruction, so the command has to mark it and leave its
    // memory in place for now.
    EXPECT_NE(c->m_instanceFlags & INSTANCE_DESTROYED, 0u);
}

TEST(Events, RefusesSelvesThatAreNoInstancesAndIgnoresMissingObjects)
{
    ErrorLog errors;
    InstanceGame game(FamilyCode());
    AddFamily(game);
    ASSERT_TRUE(game.Load());
    // A plain struct shares the base class with instances but is none, so both entry points must
    // tell them apart by kind.
    KKObjectBase* plain = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    PerformEvent(plain, plain, 0, EVENT_CREATE, 0);
    PerformInstanceEvent(reinterpret_cast<CInstance*>(plain), plain, EVENT_CREATE, 0);
    KKObjectBase::FreeObject(plain, false);
    // One message from each of the two calls.
    EXPECT_EQ(errors.Texts(), (std::vector<std::string>(2, "Attempt to dispatch event on non-instance object")));
    CInstance* a = Command_CreateInstanceDepth(0, 0, 0, 0);
    TestLog().clear();
    // Object 77 does not exist, and A has no key press event; in both cases no code runs.
    PerformEvent(a, a, 77, EVENT_CREATE, 0);
    PerformEvent(a, a, 0, EVENT_KEYPRESS, 65);
    EXPECT_TRUE(TestLog().empty());
    EXPECT_EQ(Command_CreateInstanceDepth(9, 0, 0, 0), nullptr);
    EXPECT_EQ(errors.Texts().back(), "Creating instance for non-existing object: 9");
}

TEST(Events, NamesForErrorMessages)
{
    struct Case {
        int32_t type;
        int32_t subtype;
        const char* name;
    };
    // The texts must match exactly, spaces included. Some subtypes are offsets: for type 7, 13 is
    // User Defined 3 (13 - 10) and 45 is Outside View 5 (45 - 40). Type 7 also has two prefixes:
    // 58 and 59 read as Other, while 62, 64 and 72 read as Async. Key subtypes are virtual key
    // codes, so 65 is A and 37 is Left.
    const Case cases[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 3, "Alarm Event for alarm 3"},
        {3, 1, " Step Event1"},
        {5, 65, "Keyboard Event for A-key Key"},
        {9, 37, "Key Press Event for <Left> Key"},
        {10, 100, "Key Release Event for Keypad-4 Key"},
        {5, 115, "Keyboard Event for F4 Key"},
        {5, 200, "Keyboard Event for <unknown> Key"},
        {6, 23, "Mouse Event for Joystick 1 Button 3"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, 12, "Mouse Event for <unknown>"},
        {7, 62, "Async Event: HTTP"},
        {7, 72, "Async Event: Save-Load"},
        {7, 64, "Async Event: <unknown>"},
        {7, 13, "Other Event: User Defined 3"},
        {7, 45, "Other Event: Outside View 5"},
        {7, 58, "Other Event: Animation Update"},
        {7, 59, "Other Event: <unknown>"},
        {8, 0, "Draw Event"},
        {14, 0, "PreCreate Event"},
        {11, 0, "<Unknown Event>"},
        {12, 0, "<Unknown Event>"},
        {13, 0, "<Unknown Event>"},
        {15, 0, "<Unknown Event>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_STREQ(Event_GetName(k.type, k.subtype), k.name);
    }
    // No game is loaded in this test, so there is no object 3 to name, and just this part of the
    // text is checked.
    EXPECT_NE(std::string(Event_GetName(4, 3)).find("<undefined>"), std::string::npos);
}
