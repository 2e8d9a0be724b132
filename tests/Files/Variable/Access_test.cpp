/*
 * Checks how variables are read and written through instance ids, object indexes, the special
 * targets and the global object, first by direct calls and then from bytecode. The fixture loads
 * four objects and places four instances whose x values tell them apart. Failures show up in
 * different places: a false return, the Variable_NotFound flag, the error log or the fatal
 * handler. Rollback mode, the restricted section, the current room and the global object are
 * shared state, so tests or the fixture put them back.
 */
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Error.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Main.h"
#include "VariableTestSupport.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// The fatal handler is a plain function with no place for state, so the texts are kept in a static
// that it can reach.
std::vector<std::string>& Fatals()
{
    static std::vector<std::string> texts;
    return texts;
}

// Copies the text, as the buffer may not outlive the call, and then returns, so a test goes on
// after a fatal error and can inspect it.
void CaptureFatal(const char* text)
{
    Fatals().emplace_back(text);
}

// Objects: 0 A, 1 B (child of A), 2 C (managed), 3 D (no instances). Instances: a1, a2 of A, b of
// B, c of C; ids from 100001 in that order.
class VariableAccess : public BuiltInTable {
protected:
    // The program text has to reach the game before SetUp loads it, so a derived fixture passes it
    // through here.
    explicit VariableAccess(const std::string& zasm = "") : game(zasm) {}

    void SetUp() override
    {
        BuiltInTable::SetUp();
        ObjectEntry objectA;
        objectA.name = "A";
        ObjectEntry objectB;
        objectB.name = "B";
        objectB.parent = 0;
        ObjectEntry objectC;
        objectC.name = "C";
        objectC.managed = true;
        ObjectEntry objectD;
        objectD.name = "D";
        // Called from SetUp and not from the constructor, where a derived override would not be
        // reached yet. It must come before the next line, which copies the entries into the game;
        // D takes no events.
        AddEvents(objectA, objectB, objectC);
        game.objects = {objectA, objectB, objectC, objectD};
        ASSERT_TRUE(game.Load());
        // Names made by the tests below are read back in the newer bytecode's table.
        g_CodeTables.newerBytecode = true;
        // Fixes the next id at 100001, which lets tests and bytecode name instances by number.
        Room_SetLastInstanceId(100000);
        // The x values 1, 2, 3 and 4 identify a1, a2, b and c, so the value a read returns tells
        // which instance answered.
        a1 = game.room->CreateInstanceDepth(1, 0, 0, 0);
        a2 = game.room->CreateInstanceDepth(2, 0, 0, 0);
        b = game.room->CreateInstanceDepth(3, 0, 0, 1);
        c = game.room->CreateInstanceDepth(4, 0, 0, 2);
        m_previousFatal = VM_SetFatalErrorHandler(CaptureFatal);
        Fatals().clear();
    }
    void TearDown() override
    {
        // Runs even when an assertion ends the test early, so a rollback flag or handler cannot
        // leak into the next test.
        VM_SetFatalErrorHandler(m_previousFatal);
        Fatals().clear();
        Variable_RollbackMode = false;
        Rollback_RestrictedSection.depth = 0;
        BuiltInTable::TearDown();
    }
    virtual void AddEvents(ObjectEntry&, ObjectEntry&, ObjectEntry&) {}

    // Slot 0 is the built-in x, a variable that each instance has from the start.
    static bool WriteX(int32_t target, double value)
    {
        RValue v = Num(value);
        return Variable_SetValue(target, 0, INT32_MIN, &v);
    }
    static double ReadX(int32_t target, bool* ok)
    {
        RValue out = Unset();
        *ok = Variable_GetValue(target, 0, INT32_MIN, &out, false, false);
        // The -1 cannot be mistaken for an x of the fixture, but callers still need the flag to
        // tell failure from a stored -1.
        return *ok ? out.val : -1;
    }

    InstanceGame game;
    CInstance* a1 = nullptr;
    CInstance* a2 = nullptr;
    CInstance* b = nullptr;
    CInstance* c = nullptr;

private:
    VMFatalErrorHandler m_previousFatal = nullptr;
};
} // namespace

TEST_F(VariableAccess, ReadsByIdReachDeactivatedButNotDestroyedInstances)
{
    bool ok = false;
    EXPECT_EQ(ReadX(a2->m_id, &ok), 2);
    EXPECT_FALSE(Variable_NotFound);
    // Deactivation does not hide an instance from a read by id; the destroyed flag added below
    // does, even with the other flag still set.
    a2->m_instanceFlags |= INSTANCE_DEACTIVATED;
    EXPECT_EQ(ReadX(a2->m_id, &ok), 2);
    EXPECT_TRUE(ok);
    a2->m_instanceFlags |= INSTANCE_DESTROYED;
    ReadX(a2->m_id, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Variable_NotFound);
    ReadX(123456, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Variable_NotFound);
    ReadX(-4, &ok);
    EXPECT_TRUE(Variable_NotFound);
}

TEST_F(VariableAccess, ReadsByObjectAndAllTakeTheFirstActiveInstance)
{
    bool ok = false;
    // With a1 out of the way, object A and the target for all instances both fall to a2. Object 1
    // gives b, whose x is 3.
    a1->m_instanceFlags |= INSTANCE_DEACTIVATED;
    EXPECT_EQ(ReadX(0, &ok), 2);
    EXPECT_EQ(ReadX(1, &ok), 3);
    EXPECT_EQ(ReadX(-3, &ok), 2);
    EXPECT_TRUE(ok);
    // Object 3 exists but has no instances, and 77 is no object; both count as not found.
    ReadX(3, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Variable_NotFound);
    ReadX(77, &ok);
    EXPECT_TRUE(Variable_NotFound);
    // The target for all instances goes through the current room, so without a room there is
    // nothing to read. The room is put back at the end because it is global.
    Run_CurrentRoom = nullptr;
    ReadX(-3, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Variable_NotFound);
    Run_CurrentRoom = game.room;
}

TEST_F(VariableAccess, WritesByTargetReachEveryMatchingInstance)
{
    ErrorLog log;
    a2->m_instanceFlags |= INSTANCE_DEACTIVATED;
    // Writing to object A also reaches b, whose object is a child of A. It skips a2, which is
    // deactivated, and c, which is of another object, so their x stays at 2 and 4.
    EXPECT_TRUE(WriteX(0, 50));
    EXPECT_EQ(a1->m_x, 50.0f);
    EXPECT_EQ(a2->m_x, 2.0f);
    EXPECT_EQ(b->m_x, 50.0f);
    EXPECT_EQ(c->m_x, 4.0f);
    EXPECT_TRUE(WriteX(-3, 60));
    EXPECT_EQ(a1->m_x, 60.0f);
    EXPECT_EQ(c->m_x, 60.0f);
    EXPECT_EQ(a2->m_x, 2.0f);
    // By id a deactivated instance is still written.
    EXPECT_TRUE(WriteX(a2->m_id, 70));
    EXPECT_EQ(a2->m_x, 70.0f);
    EXPECT_TRUE(ErrorLog::Texts().empty());
    EXPECT_FALSE(WriteX(3, 1));
    EXPECT_FALSE(WriteX(77, 1));
    EXPECT_FALSE(WriteX(123456, 1));
    // A destroyed instance and the target -2 are refused without a message, so five failed writes
    // leave three texts.
    a1->m_instanceFlags |= INSTANCE_DESTROYED;
    EXPECT_FALSE(WriteX(a1->m_id, 1));
    EXPECT_FALSE(WriteX(-2, 1));
    // The wording depends on the target: an object index adds the object's name, or (null) if
    // there is no such object, while an instance id adds no name.
    const std::vector<std::string> expected = {"Unable to find any instance for object index '3' name 'D'",
                                               "Unable to find any instance for object index '77' name '(null)'",
                                               "Unable to find any instance for object index '123456'"};
    EXPECT_EQ(ErrorLog::Texts(), expected);
    EXPECT_EQ(a1->m_x, 60.0f);
}

TEST_F(VariableAccess, WriteToAllWithoutInstancesIsReported)
{
    ErrorLog log;
    for (CInstance* i : {a1, a2, b, c})
        i->m_instanceFlags |= INSTANCE_DEACTIVATED;
    // With every instance deactivated, the write has no receiver and is an error, not a silent
    // success.
    EXPECT_FALSE(WriteX(-3, 1));
    EXPECT_EQ(ErrorLog::Texts(), std::vector<std::string>{"Unable to find any instance for object index '-3'"});
    Run_CurrentRoom = nullptr;
    EXPECT_FALSE(WriteX(-3, 1));
    Run_CurrentRoom = game.room;
}

TEST_F(VariableAccess, ScriptVariablesLiveOnTheObject)
{
    const int32_t hp = Variable_FindOrAllocSlot(nullptr, "hp");
    RValue value = Num(5);
    EXPECT_TRUE(Variable_SetValue_Direct(a1, hp, INT32_MIN, &value));
    RValue out = Unset();
    EXPECT_TRUE(Variable_GetValue_Direct(a1, hp, INT32_MIN, &out, false, false));
    EXPECT_EQ(out.val, 5);
    out = Unset();
    // The value was set on a1 alone, so a2 does not see it and the output stays unset.
    EXPECT_FALSE(Variable_GetValue_Direct(a2, hp, INT32_MIN, &out, false, false));
    EXPECT_EQ(out.kind & KIND_MASK, uint32_t(KIND_UNSET));
    // Preparing an array makes it on the instance itself, not on the shared prototype.
    const int32_t list = Variable_FindOrAllocSlot(nullptr, "list");
    out = Unset();
    // The fifth argument asks for an array to be prepared, so a read of a variable that was never
    // set succeeds and creates it.
    EXPECT_TRUE(Variable_GetValue_Direct(a2, list, INT32_MIN, &out, true, false));
    // Releases the reference handed out by the read; the instance keeps its own, which is checked
    // next.
    RValue_Free(&out);
    RValue* own = a2->GetSlotRef(list);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->kind & KIND_MASK, uint32_t(KIND_ARRAY));
    EXPECT_EQ(CInstance_GetPrototype()->FindSlot(list), nullptr);
    // Slots that cannot exist are refused.
    EXPECT_FALSE(Variable_SetValue_Direct(a1, -5, INT32_MIN, &value));
    out = Unset();
    EXPECT_FALSE(Variable_GetValue_Direct(a1, -5, INT32_MIN, &out, true, false));
    EXPECT_FALSE(Variable_SetValue_Direct(nullptr, hp, INT32_MIN, &value));
    Variable_FreeTables();
}

TEST_F(VariableAccess, ManagedInstancesAreGuardedInRollbackMode)
{
    ErrorLog log;
    const int32_t hp = Variable_FindOrAllocSlot(nullptr, "hp");
    RValue value = Num(5);
    // Done before rollback mode is switched on, so that a value exists which a refused write must
    // leave alone.
    EXPECT_TRUE(Variable_SetValue_Direct(c, hp, INT32_MIN, &value));
    Variable_RollbackMode = true;
    // A depth above 0 marks the restricted section, in which managed objects are read-only; the
    // reason text ends up at the end of the message.
    Rollback_RestrictedSection.depth = 1;
    std::strcpy(Rollback_RestrictedSection.reason, "No error");
    RValue other = Num(9);
    const int32_t refusals = Variable_SetErrorCount();
    EXPECT_FALSE(Variable_SetValue_Direct(c, 0, INT32_MIN, &other));
    EXPECT_EQ(c->m_x, 4.0f);
    // A refusal is counted and its text kept, which is how a caller can tell it from other failed
    // writes.
    EXPECT_EQ(Variable_SetErrorCount(), refusals + 1);
    EXPECT_STREQ(Variable_SetErrorText(), "Writing to variable 'x' in managed object 'C' which is read-only. No error");
    // Unmanaged objects are not guarded.
    EXPECT_TRUE(Variable_SetValue_Direct(a1, 0, INT32_MIN, &other));
    EXPECT_EQ(a1->m_x, 9.0f);
    // Outside the section plain values may be written again, but a managed object still may not
    // hold a reference to an unmanaged one.
    Rollback_RestrictedSection.depth = 0;
    RValue reference;
    // The instance id sits in the low bits below a quiet NaN pattern: 100001 is 0x186A1, which
    // gives 0x7FF80000000186A1.
    reference.v64 = static_cast<int64_t>(0x7FF8000000000000ull | uint64_t(a1->m_id));
    reference.flags = 0;
    reference.kind = KIND_REF;
    EXPECT_FALSE(Variable_SetValue_Direct(c, hp, INT32_MIN, &reference));
    EXPECT_EQ(Variable_SetErrorCount(), refusals + 2);
    EXPECT_STREQ(Variable_SetErrorText(),
                 "Writing reference to unmanaged object 'A' to variable 'hp' in managed object 'C'.");
    RValue out = Unset();
    ASSERT_TRUE(Variable_GetValue_Direct(c, hp, INT32_MIN, &out, false, false));
    // The refused reference did not disturb the 5 stored earlier.
    EXPECT_EQ(out.val, 5);
    EXPECT_TRUE(Variable_SetValue_Direct(c, 0, INT32_MIN, &other));
    EXPECT_EQ(c->m_x, 9.0f);
    EXPECT_EQ(Variable_SetErrorCount(), refusals + 2);
    // Refusals are reported by the writer (pop), not raised here.
    EXPECT_TRUE(ErrorLog::Texts().empty());
    Variable_FreeTables();
}

TEST_F(VariableAccess, TypeNamesForMessages)
{
    // An instance passed in gives its object's name directly. Without one, the target number is
    // looked up, first shown with an id and then with an object index.
    EXPECT_STREQ(Instance_GetTypeName(a1, nullptr, -1, 0), "A");
    EXPECT_STREQ(Instance_GetTypeName(nullptr, b, -2, 0), "B");
    EXPECT_STREQ(Instance_GetTypeName(nullptr, nullptr, b->m_id, 0), "B");
    EXPECT_STREQ(Instance_GetTypeName(nullptr, nullptr, 1, 0), "B");
    Variable_NotFound = false;
    // Object D has a name, yet the answer is unknown because the lookup needs an instance and D
    // has none. It also raises Variable_NotFound, so asking for a name can change that flag.
    EXPECT_STREQ(Instance_GetTypeName(nullptr, nullptr, 3, 0), "<unknown_object>");
    EXPECT_TRUE(Variable_NotFound);
    KKObjectBase* s = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    const struct {
        const char* className;
        // A struct is named by its class name with known prefixes cut off; a prefix with nothing
        // after it leaves an empty string.
        const char* name;
    } cases[] = {{"___struct___12", "struct"}, {"zvl_Script_Player", "Player"}, {"zvl_Script", ""}, {"Foo", "Foo"}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.className);
        s->m_pClassName = tc.className;
        EXPECT_STREQ(Instance_GetTypeName(s, nullptr, -1, 0), tc.name);
    }
    // The kind is tested before the class name, which is still Foo here.
    s->m_objectKind = OBJECT_KIND_ACCESSOR;
    EXPECT_STREQ(Instance_GetTypeName(s, nullptr, -1, 0), "accessor");
    // Put back so that the object is freed as the kind it was allocated as.
    s->m_objectKind = OBJECT_KIND_STRUCT;
    KKObjectBase::FreeObject(s, false);
}

TEST_F(VariableAccess, GlobalsKeepFlagsAndFallBackToFunctions)
{
    KKObjectBase* saved = g_pGlobalObject;
    // A fresh global object keeps the test apart from whatever was there; the old one is put back
    // at the end.
    g_pGlobalObject = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    const int32_t score = Variable_FindOrAllocSlot(nullptr, "score_total");
    RValue value = Num(3);
    EXPECT_TRUE(Variable_Global_SetValue(score, INT32_MIN, &value));
    // Slots written through the global setter get flags 7, which includes bit 1, the one that
    // deletion looks at.
    EXPECT_EQ(g_pGlobalObject->FindSlot(score)->flags, 7u);
    RValue out = Unset();
    EXPECT_TRUE(Variable_GlobalScope_GetValue(score, INT32_MIN, &out));
    EXPECT_EQ(out.val, 3);
    // A global named like a function reads as that function until it is set.
    const int32_t named = Variable_FindOrAllocSlot(nullptr, "test_log");
    out = Unset();
    // Nothing was stored under this name, so the value comes from the function table as a callable
    // object, which the test must free.
    EXPECT_TRUE(Variable_Global_GetValue(named, INT32_MIN, &out, false, false));
    EXPECT_EQ(out.kind & KIND_MASK, uint32_t(KIND_OBJECT));
    EXPECT_TRUE(JS_IsCallable(&out));
    RValue_Free(&out);
    const int32_t unknown = Variable_FindOrAllocSlot(nullptr, "never_set");
    out = Unset();
    EXPECT_FALSE(Variable_GlobalScope_GetValue(unknown, INT32_MIN, &out));
    EXPECT_EQ(out.kind & KIND_MASK, uint32_t(KIND_UNSET));
    // Deleting: set flags 7 allow it; a slot without bit 1 refuses; an unset one is fine.
    EXPECT_TRUE(Variable_GlobalScope_Delete(score, INT32_MIN));
    EXPECT_FALSE(Variable_GlobalScope_GetValue(score, INT32_MIN, &out));
    EXPECT_TRUE(Variable_GlobalScope_SetValue(score, INT32_MIN, &value));
    // Flags 1 lack bit 1, so the same deletion that worked above is now refused.
    g_pGlobalObject->FindSlot(score)->flags = 1;
    EXPECT_FALSE(Variable_GlobalScope_Delete(score, INT32_MIN));
    EXPECT_TRUE(Variable_GlobalScope_Delete(unknown, INT32_MIN));
    // The declared-global table answers only for ids inside it.
    EXPECT_FALSE(Variable_Global_IsDeclared(100000));
    EXPECT_FALSE(Variable_Global_IsDeclared(99999));
    EXPECT_FALSE(Variable_Global_IsDeclared(INT32_MAX));
    EXPECT_FALSE(Variable_Global_IsDeclared(INT32_MIN));
    // Freed while the global pointer still refers to it; restoring the saved pointer first would
    // lose the only handle.
    KKObjectBase::FreeObject(g_pGlobalObject, false);
    g_pGlobalObject = saved;
    Variable_FreeTables();
}

namespace {
// Event code of object A: writes through every scope and logs what it reads back (all instances
// are written through a target on the stack, as pop refuses the all scope).
const char* kProgram = R"(.code a_user0
    push.d 12.5
    pop.v.d self.x
    push.v self.x
    call.i test_log, 1
    popz.v
    push.i 7
    conv.i.v
    pop.v.v other.y
    push.v all.x
    call.i test_log, 1
    popz.v
    push.i 3
    conv.i.v
    push.i -3
    conv.i.v
    pop.v.v stacktarget.speed
    push.i 9
    conv.i.v
    pop.v.v 1.hspeed
    push.v 2.x inst
    call.i test_log, 1
    popz.v
    push.i 400
    conv.i.v
    pop.v.v self.direction
    push.v self.direction
    call.i test_log, 1
    popz.v
    push.i 5
    conv.i.v
    pop.v.v global.hp
    push.v global.hp
    call.i test_log, 1
    popz.v
    exit.i
.code a_user1
    push.i 1
    conv.i.v
    pop.v.v self.id
    exit.i
.code a_user2
    push.v 3.x
    call.i test_log, 1
    popz.v
    exit.i
.code a_user3
    push.i 1
    conv.i.v
    pop.v.v self.hp
    exit.i
)";

// Runs the same access rules through push and pop instructions. In the first routine, all.x reads
// the first instance, which is a1 with 12.5. The inst form counts from 100000, so 2.x means
// instance 100002 with x 2, not object 2, which would give 4.
class BytecodeAccess : public VariableAccess {
protected:
    BytecodeAccess() : VariableAccess(kProgram) {}
    void AddEvents(ObjectEntry& a, ObjectEntry&, ObjectEntry& c) override
    {
        // The events are numbered 10 to 13 for a_user0 to a_user3. The last one belongs to C, so
        // it runs on a managed instance.
        a.events = {game.Event(EVENT_OTHER, 10, "a_user0"), game.Event(EVENT_OTHER, 11, "a_user1"),
                    game.Event(EVENT_OTHER, 12, "a_user2")};
        c.events = {game.Event(EVENT_OTHER, 13, "a_user3")};
    }
};
} // namespace

TEST_F(BytecodeAccess, ScopesReachTheirInstances)
{
    KKObjectBase* saved = g_pGlobalObject;
    g_pGlobalObject = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    ErrorLog log;
    // Here a1 is self and b is other, so self.x lands on a1 and other.y on b.
    PerformInstanceEvent(a1, b, EVENT_OTHER, 10);
    EXPECT_TRUE(ErrorLog::Texts().empty());
    EXPECT_EQ(Fatals(), std::vector<std::string>{});
    // The fourth value shows a direction being brought into one turn: 400 - 360 = 40.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{12.5, 12.5, 2, 40, 5}));
    EXPECT_EQ(a1->m_x, 12.5f);
    EXPECT_EQ(b->m_y, 7.0f);
    // Leaves out b because its hspeed is set to 9 afterwards; with no vertical part, that also
    // makes its speed 9.
    for (CInstance* i : {a1, a2, c})
        EXPECT_EQ(i->m_speed, 3.0f);
    EXPECT_EQ(b->m_hspeed, 9.0f);
    EXPECT_EQ(b->m_speed, 9.0f);
    KKObjectBase::FreeObject(g_pGlobalObject, false);
    g_pGlobalObject = saved;
}

TEST_F(BytecodeAccess, ReadOnlyAndMissingTargetsAreReported)
{
    ErrorLog log;
    PerformInstanceEvent(a1, a1, EVENT_OTHER, 11);
    // One failed write leaves two traces: the built-in setter logs an error, and pop then raises
    // the fatal one.
    EXPECT_EQ(ErrorLog::Texts(), std::vector<std::string>{"unable to set built in variable id\n"});
    EXPECT_EQ(Fatals(),
              std::vector<std::string>{"Pop :: Execution Error - Variable set failed id - read only variable?"});
    EXPECT_EQ(a1->m_id, 100001);
    Fatals().clear();
    PerformInstanceEvent(a1, a1, EVENT_OTHER, 12);
    EXPECT_EQ(Fatals(), std::vector<std::string>{"Unable to find any instance for object index '3' name 'D'"});
    // The failed read ends the routine before its logging call, even though the test's handler
    // returns.
    EXPECT_TRUE(TestLogValues().empty());
}

TEST_F(BytecodeAccess, ManagedGuardHoldsInBytecode)
{
    ErrorLog log;
    Variable_RollbackMode = true;
    Rollback_RestrictedSection.depth = 1;
    std::strcpy(Rollback_RestrictedSection.reason, "Managed object can't be changed during the draw event");
    PerformInstanceEvent(c, c, EVENT_OTHER, 13);
    EXPECT_TRUE(ErrorLog::Texts().empty());
    // Pop builds its message from the variable's name, the refusal text and the section's reason.
    // Direct calls only store the refusal, which is why the error log stays empty here too.
    EXPECT_EQ(Fatals(), std::vector<std::string>{"Pop :: Execution Error - Variable set failed hp. Writing to variable "
                                                 "'hp' in managed object 'C' which is read-only. Managed object can't "
                                                 "be changed during the draw event"});
    RValue out = Unset();
    // The slot is known by name from the program, but the refused write stored nothing in it.
    EXPECT_FALSE(Variable_GetValue_Direct(c, Variable_FindSlotByName("hp"), INT32_MIN, &out, false, false));
}
