// The "Locals" objects of script levels: pooled and unregistered while only their level sees them,
// registered for good at every point where they outlive or leave the level.
#include "Files/Code/Code_ObjectPool.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/VM_Locals.h"
#include "Files/Code/VM_LocalsPool.h"
#include "Files/Debug/Debug_Expression.h"
#include "VM_TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vmrun;

namespace {
constexpr int32_t L0 = 100000; // local slot ids: 100000 + index
constexpr int32_t L1 = 100001;
constexpr int32_t L2 = 100002;
// These ids lie in the same range as the local slots; the instance number in the bytecode tells
// them apart, -1 for self and -7 for the level's locals.
constexpr int32_t M = 100010; // self variables
constexpr int32_t R = 100011;
constexpr int32_t S = 100012;
constexpr int32_t T = 100013;

// What the probe built-in saw of the running level's locals object.
struct LocalsView {
    // Kept for comparing identity. By the time a test looks at it the object may be back in the
    // pool or freed, so its state is copied into the other fields while the level runs.
    KKObjectBase* object = nullptr;
    int32_t slot = -1;
    bool pooled = false;
    bool registered = false;
    uint32_t slotCount = 0;
    std::vector<uint32_t> kinds;
    int32_t tableCount = 0;
};
// One view for each call of the probe, in the order of the calls.
std::vector<LocalsView> g_seen;

// A slot number alone proves nothing, as it could be left over; the table entry must point back at
// the object. The bounds are tested first, so -1 never becomes an index.
bool InObjectTable(const KKObjectBase* object)
{
    return object->m_slot >= 0 && object->m_slot < g_ObjectSlots.capacity &&
           g_ObjectSlots.entries[object->m_slot] == object;
}

// Reads the level's locals pointer as it stands and follows it, so the level must already have its
// object. Levels that may have none are looked at with Peek first.
void Probe(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    LocalsView view;
    view.object = g_pCurrentExec->locals;
    view.slot = view.object->m_slot;
    view.pooled = VM_LocalsIsPooled(view.object);
    view.registered = InObjectTable(view.object);
    view.slotCount = view.object->m_numInlineSlots;
    for (uint32_t i = 0; i < view.slotCount; ++i)
        view.kinds.push_back(view.object->m_pInlineSlots[i].kind & KIND_MASK);
    view.tableCount = g_ObjectSlots.count;
    g_seen.push_back(view);
    *result = Number(0);
}

// Evaluates "local 1" the way the debugger does, into self variable R.
std::vector<uint32_t> g_expression;
void Evaluate(RValue* result, CInstance* self, CInstance*, int32_t, RValue*)
{
    VMBuffer buffer;
    // The buffer borrows the vector's words and must give them up before it is destroyed, which is
    // why the pointer is cleared after the run.
    buffer.words = g_expression.data();
    buffer.size = static_cast<int32_t>(g_expression.size() * 4);
    RValue value = Undefined();
    Debug_RunExpression("watch", &buffer, &value);
    buffer.words = nullptr;
    // The cell's old value is released before the new one is written over it. The value is moved
    // in bit by bit, so the cell takes over whatever reference it holds and nothing is released
    // here.
    RValue* cell = reinterpret_cast<KKObjectBase*>(self)->GetOrAddSlot(R);
    RValue_SetUndefined(cell);
    *cell = value;
    *result = Number(0);
}

// Whether the running level had its locals object when the built-in ran; the built-in does not ask
// for it.
std::vector<bool> g_hadLocals;
void Peek(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Compares the pointer without following it, so it also works on a level that has no locals
    // object.
    g_hadLocals.push_back(g_pCurrentExec->locals != nullptr);
    *result = Number(0);
}

// Gives each test the three built-ins and an empty locals pool, so that pool sizes can be checked
// as exact numbers. Methods made by a test belong to the fixture.
class VMLocals : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        Function_Add("probe", Probe, 0);
        Function_Add("evaluate", Evaluate, 0);
        Function_Add("peek", Peek, 0);
        g_seen.clear();
        g_hadLocals.clear();
        // Objects left by an earlier test would change both the pool counts and which object a
        // call receives.
        VM_DrainLocalsPool();
    }
    void TearDown() override
    {
        for (CScriptRef* method : m_methods)
            delete method;
        VMTest::TearDown();
        // Drained after the base class has cleaned up, so that locals objects given back during
        // that step are released too.
        VM_DrainLocalsPool();
    }

    static int32_t Builtin(const char* name)
    {
        // A missing built-in is reported but does not stop the test; the id then stays -1.
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        return id;
    }

    // A method value over new code, stored in self variable M.
    CScriptRef* Method(const Asm& a, uint32_t flags, uint32_t locals)
    {
        auto* method = new CScriptRef(0, KIND_UNSET);
        method->m_pCode = Code(a, "zvl_Method", 0, locals);
        method->m_pCode->flags = flags;
        // Variable M refers to the latest method alone, so this list is what lets TearDown delete
        // the earlier ones as well.
        m_methods.push_back(method);
        RValue* cell = Cell(self, M);
        RValue_SetUndefined(cell);
        cell->pObj = method;
        cell->kind = KIND_OBJECT;
        return method;
    }

    // callv of the method in self variable M with self as target; the result goes to self.R.
    static Asm& CallMethodInM(Asm& a) { return a.PushInt(-1).ConvIV().PushVar(-1, M).CallV(0).PopVar(-1, R); }
    // The same with a struct value of self as the target, the form the fast loop calls inline.
    Asm& CallMethodInMOnStruct(Asm& a)
    {
        // Self variable T is made to hold self as an object value, so the call finds a struct on
        // the stack where CallMethodInM pushes the instance number -1.
        RValue* target = Cell(self, T);
        RValue_SetUndefined(target);
        target->kind = KIND_OBJECT;
        target->pObj = self;
        return a.PushVar(-1, T).PushVar(-1, M).CallV(0).PopVar(-1, R);
    }

private:
    ScopedBuiltinTable m_builtins;
    std::vector<CScriptRef*> m_methods;
};

TEST_F(VMLocals, ALevelsOwnLocalsAreUnregisteredAndComeBackEmptyForTheNextCall)
{
    // The variable S holds the one reference to this text. The first script's local adds a second,
    // and the count must be back at 1 after the call.
    KKSetString(Cell(self, S), "kept by a local");
    RefString* text = Cell(self, S)->pRefString;
    const int32_t probe = Builtin("probe");
    // First: three locals holding a string, a number and a number; then a call with six locals.
    Asm first;
    // Copies the string into local 0 and stores numbers in locals 1 and 2; the probe then runs
    // while all three are set.
    first.PushVar(-1, S).PopVar(-7, L0).PushD(7).PopVar(-7, L1, 0).PushD(8).PopVar(-7, L2, 0);
    first.CallI(probe, 0).Popz(5).PushD(0).Ret(0);
    const int32_t a = Script(first, "zvl_Script_first", 0, 3);
    // The second stores a local after the probe, so that its level takes its locals object.
    const int32_t b = Script(Asm().CallI(probe, 0).Popz(5).PushD(0).PopVar(-7, L0, 0).PushD(0).Ret(0),
                             "zvl_Script_second", 0, 6);
    Asm main;
    // Scripts are called by their index plus 100000.
    main.CallI(100000 + a, 0).Popz(5).CallI(100000 + b, 0).Popz(5);
    // Taken before the run, so any locals object entering the object table would show as a higher
    // count.
    const int32_t before = g_ObjectSlots.count;
    Run(Code(main.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    ASSERT_EQ(g_seen.size(), 2u);

    const LocalsView& seenFirst = g_seen[0];
    EXPECT_TRUE(seenFirst.pooled);
    EXPECT_FALSE(seenFirst.registered);
    EXPECT_EQ(seenFirst.slot, -1);
    EXPECT_EQ(seenFirst.tableCount, before) << "no locals object enters the object table";
    EXPECT_EQ(seenFirst.kinds, (std::vector<uint32_t>{KIND_STRING, KIND_NUMBER, KIND_NUMBER}));

    const LocalsView& seenSecond = g_seen[1];
    EXPECT_EQ(seenSecond.object, seenFirst.object) << "the first call's object is reused";
    EXPECT_TRUE(seenSecond.pooled);
    // The reused object was made for three slots, so it has to grow to six, and both the old and
    // the added slots must read as unset.
    EXPECT_EQ(seenSecond.slotCount, 6u);
    EXPECT_EQ(seenSecond.kinds, std::vector<uint32_t>(6, KIND_UNSET)) << "nothing of the first call is left";
    EXPECT_EQ(text->m_refCount, 1u) << "the local's reference to the string was released on return";
    EXPECT_EQ(g_ObjectSlots.count, before);
    // Both script calls used the same object in turn, so with the run's own there are two and not
    // three.
    EXPECT_EQ(VM_LocalsPoolSize(), 2) << "the run's and the script's objects wait in the pool";
}

TEST_F(VMLocals, ALocalSetByTheLastCallIsStillUnsetForTheNext)
{
    // The writer leaves 5 in local 1 and returns its object to the pool. The reader then takes
    // that object, and would read the 5 if the slot had not been reset.
    const int32_t writer = Script(Asm().PushD(5).PopVar(-7, L1, 0).PushD(0).Ret(0), "zvl_Script_writer", 0, 2);
    const int32_t reader = Script(Asm().PushLocal(L1).Ret(5), "zvl_Script_reader", 0, 2);
    Asm main;
    main.CallI(100000 + writer, 0).Popz(5).CallI(100000 + reader, 0).PopVar(-1, R);
    Run(Code(main.Exit()));
    // Reading the unset local is fatal; exactly one message shows that the run stopped there.
    ASSERT_EQ(Fatals().size(), 1u);
    EXPECT_NE(Fatals()[0].find("not set before reading it"), std::string::npos) << Fatals()[0];
}

TEST_F(VMLocals, KeptLocalsAreRegisteredOutliveTheCallAndServeAsACapturedScope)
{
    const int32_t probe = Builtin("probe");
    // Code flag bit 1: the level's locals outlive the call.
    Asm keeper;
    keeper.PushD(5).PopVar(-7, L1, 0).CallI(probe, 0).Popz(5).PushD(0).Ret(0);
    Method(keeper, CODE_FLAG_KEEP_LOCALS, 2);
    Asm main;
    Run(Code(CallMethodInM(main).Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    ASSERT_EQ(g_seen.size(), 1u);
    // Following this pointer after the run is allowed because the keep flag took the object out of
    // the pool's cycle; the test frees it itself at the end.
    KKObjectBase* kept = g_seen[0].object;
    EXPECT_FALSE(g_seen[0].pooled);
    EXPECT_TRUE(g_seen[0].registered) << "the collector knows the kept object while its level runs";
    EXPECT_TRUE(InObjectTable(kept)) << "and after it returned";
    EXPECT_TRUE(kept->IsLive());
    EXPECT_STREQ(kept->m_pClassName, "Locals");
    EXPECT_EQ(kept->m_pInlineSlots[1].val, 5.0);

    // A method that captured the kept object, called after the keeper returned, reads its local
    // through the enclosing-locals scope; its own level's locals are pooled and link to it.
    CScriptRef* inner = Method(Asm().PushVar(-12, L1).CallI(probe, 0).Popz(5).Ret(5), 0, 2);
    // The capture is set by hand to the kept object, as an object value. Instance -12 in the
    // method's code then reads local 1 from it, not from the method's own two slots.
    inner->m_capturedValue = VM_MakeValue(KIND_OBJECT);
    inner->m_capturedValue.pObj = kept;
    Asm again;
    Run(Code(CallMethodInM(again).Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_EQ(Cell(self, R)->val, 5.0);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_TRUE(g_seen[1].pooled);
    EXPECT_NE(g_seen[1].object, kept);
    EXPECT_TRUE(InObjectTable(kept)) << "the call through the capture leaves the kept object alone";
    EXPECT_EQ(kept->m_pInlineSlots[1].val, 5.0);

    // A capturing method without local slots of its own still gets a level locals object at the
    // call, linked to the captured scope, in both loops.
    inner->m_capturedValue = VM_MakeValue(KIND_UNSET);
    CScriptRef* bare = Method(Asm().PushVar(-12, L1).CallI(probe, 0).Popz(5).Ret(5), 0, 0);
    bare->m_capturedValue = VM_MakeValue(KIND_OBJECT);
    bare->m_capturedValue.pObj = kept;
    // False runs the fast loop, true the debug loop. The struct target is the form that the fast
    // loop calls inline.
    for (const bool debugLoop : {false, true}) {
        SCOPED_TRACE(debugLoop);
        // Cleared in each round, because the 5 left by the previous call would otherwise satisfy
        // the check below.
        RValue_SetUndefined(Cell(self, R));
        g_VMDebuggerAttached = debugLoop;
        Asm bareCall;
        Run(Code(CallMethodInMOnStruct(bareCall).Exit()));
        g_VMDebuggerAttached = false;
        ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
        EXPECT_EQ(Cell(self, R)->val, 5.0);
        ASSERT_FALSE(g_seen.empty());
        EXPECT_TRUE(g_seen.back().pooled);
        EXPECT_NE(g_seen.back().object, kept);
    }
    // The capture is dropped before the object is freed, so that the method, deleted in TearDown,
    // no longer refers to it.
    bare->m_capturedValue = VM_MakeValue(KIND_UNSET);
    VM_FreeLocals(kept);
}

TEST_F(VMLocals, MethodCallsFromNativeCodeKeepOnlyWhatTheirFlagsKeep)
{
    const int32_t probe = Builtin("probe");
    const Asm body = Asm().PushD(3).PopVar(-7, L0, 0).CallI(probe, 0).Popz(5).PushD(0).Ret(0);
    // The order matters for the counts below. The case that keeps nothing comes first, while the
    // pool is empty, so its new object raises the size from 0 to 1. Run later, it would take the
    // waiting object and return it, for no change.
    const struct {
        uint32_t flags;
        bool kept;
    } cases[] = {{0, false}, {CODE_FLAG_KEEP_LOCALS, true}, {CODE_FLAG_ARGUMENTS, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        g_seen.clear();
        CScriptRef* method = Method(body, c.flags, 1);
        RValue result = Undefined();
        const int32_t poolBefore = VM_LocalsPoolSize();
        // Enters the method straight from C++, without a calling script level around it.
        JS_CallMethod(self, self, &result, method, 0, nullptr);
        ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
        ASSERT_EQ(g_seen.size(), 1u);
        KKObjectBase* locals = g_seen[0].object;
        EXPECT_EQ(g_seen[0].registered, c.kept);
        EXPECT_EQ(g_seen[0].pooled, !c.kept);
        if (c.kept) {
            EXPECT_TRUE(InObjectTable(locals));
            EXPECT_EQ(locals->m_pInlineSlots[0].val, 3.0);
            // The size is unchanged although an object was waiting, so a call that keeps its
            // locals neither takes one from the pool nor adds one.
            EXPECT_EQ(VM_LocalsPoolSize(), poolBefore) << "a kept object never joins the pool";
            // Nothing else frees a kept object here, so the test does.
            VM_FreeLocals(locals);
        } else {
            EXPECT_EQ(VM_LocalsPoolSize(), poolBefore + 1) << "the call's object went back to the pool";
        }
    }
}

TEST_F(VMLocals, TheDebuggersEvaluationRegistersThePausedLevelsLocalsForGood)
{
    const int32_t probe = Builtin("probe");
    // The expression reads local 1 through instance -7. It has no such local of its own; the value
    // 4 must come from the level that was paused.
    g_expression = Asm().PushVar(-7, L1).Ret(5).words;
    Asm script;
    script.PushD(4).PopVar(-7, L1, 0).CallI(probe, 0).Popz(5);
    script.CallI(Builtin("evaluate"), 0).Popz(5).CallI(probe, 0).Popz(5).PushD(0).Ret(0);
    const int32_t s = Script(script, "zvl_Script_paused", 0, 2);
    Asm main;
    // The probe runs in the main code first, which records the address of the run's own object for
    // the comparison at the end.
    main.CallI(probe, 0).Popz(5).CallI(100000 + s, 0).Popz(5);
    Run(Code(main.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_EQ(Cell(self, R)->val, 4.0) << "the evaluation reads the paused level's local";
    ASSERT_EQ(g_seen.size(), 3u);
    KKObjectBase* mainLocals = g_seen[0].object;
    EXPECT_TRUE(g_seen[1].pooled);
    // Registration happens in place: the address is the same before and after the evaluation,
    // while the object changes from pooled to registered. Pointers already held by the running
    // level therefore stay good.
    EXPECT_EQ(g_seen[2].object, g_seen[1].object);
    EXPECT_FALSE(g_seen[2].pooled);
    EXPECT_TRUE(g_seen[2].registered) << "handed to another run, the object is known to the collector";
    // The escaped object was freed as a registered object when its level returned: the pool holds
    // only the run's own object.
    EXPECT_EQ(VM_LocalsPoolSize(), 1);
    KKObjectBase* next = VM_TakeLocals(2);
    // The one object in the pool is the run's own, which confirms that the escaped one did not
    // come back here.
    EXPECT_EQ(next, mainLocals);
    VM_FreeLocals(next);
}

TEST_F(VMLocals, LocalsHoldingNamedValuesLeaveAsRegisteredObjects)
{
    KKObjectBase* locals = VM_TakeLocals(2);
    // Only two inline slots were asked for, so this id lies outside them and its value is kept as
    // a named property.
    RValue* named = locals->GetOrAddSlot(L2 + 50);
    ASSERT_NE(named, nullptr);
    *named = Number(1);
    const int32_t poolBefore = VM_LocalsPoolSize();
    VM_FreeLocals(locals);
    EXPECT_EQ(VM_LocalsPoolSize(), poolBefore);
    // The last object freed stands at the head of the struct pool, so it can be compared directly.
    EXPECT_EQ(g_ObjectFreePools[OBJECT_KIND_STRUCT], locals) << "it went the ordinary way, to the struct pool";
    EXPECT_EQ(locals->m_pProperties, nullptr);
}

TEST_F(VMLocals, ThePoolKeepsAtMostAThousandObjectsAfterADeepRecursion)
{
    std::vector<KKObjectBase*> levels;
    // All 1500 are held at the same time, so none is reused for another, and their slot counts run
    // through 0 to 4.
    for (int32_t i = 0; i < 1500; ++i)
        levels.push_back(VM_TakeLocals(i % 5));
    for (KKObjectBase* locals : levels)
        VM_FreeLocals(locals);
    // The pool fills to 1024; the other 476 objects have to leave another way.
    EXPECT_EQ(VM_LocalsPoolSize(), 1024);
    // Reused objects grow their storage and start unset whatever they held before.
    KKObjectBase* reused = VM_TakeLocals(9);
    // No object in the pool was made for more than four slots, so nine can be met only by
    // enlarging the storage.
    ASSERT_EQ(reused->m_numInlineSlots, 9u);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(reused->m_pInlineSlots[i].kind & KIND_MASK, uint32_t(KIND_UNSET));
    VM_FreeLocals(reused);
}
// Runs the take and give-back pair used on the call paths through the same rules as VM_TakeLocals
// and VM_FreeLocals, with the pool in a known state for each case.
TEST_F(VMLocals, TheCallPathsInlineTakeAndGiveBackKeepThePoolsRules)
{
    KKSetString(Cell(self, S), "held by a local");
    RefString* text = Cell(self, S)->pRefString;
    const struct {
        const char* name;
        int32_t pooledSlots; // the one object waiting in the pool was made for this many; -1: none
        int32_t taken;
    } cases[] = {
        {"an empty pool", -1, 3},
        {"an object with room to spare", 4, 3},
        {"an object with too little room", 2, 5},
        {"no slots of an object without storage", 0, 0},
        {"slots of an object without storage", 0, 2},
        {"a negative count", 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VM_DrainLocalsPool();
        // Taking and freeing one object leaves exactly one in the pool, with storage for the
        // stated number of slots; -1 leaves the pool empty.
        if (c.pooledSlots >= 0)
            VM_FreeLocals(VM_TakeLocals(c.pooledSlots));
        KKObjectBase* locals = VM_TakePooledLocals(c.taken);
        // A negative request counts as none, so the case of -1 expects an object with zero slots.
        const uint32_t count = uint32_t(c.taken > 0 ? c.taken : 0);
        ASSERT_NE(locals, nullptr);
        EXPECT_EQ(VM_LocalsPoolSize(), 0);
        EXPECT_TRUE(VM_LocalsIsPooled(locals));
        // Compared whole, not bit by bit, so a flag left over from an earlier use of the object
        // would fail here.
        EXPECT_EQ(locals->m_flags, OBJECT_FLAG_LIVE | OBJECT_FLAG_POOLED_LOCALS);
        EXPECT_STREQ(locals->m_pClassName, "Locals");
        EXPECT_EQ(locals->m_pNext, nullptr);
        EXPECT_EQ(locals->m_slot, -1) << "not registered";
        ASSERT_EQ(locals->m_numInlineSlots, count);
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(locals->m_pInlineSlots[i].kind & KIND_MASK, uint32_t(KIND_UNSET));
        // Fills the last slot, so that giving back must clear the slots right to the end. With no
        // slots there is nothing to fill, and the text keeps its single reference.
        if (count > 0)
            RValue_Copy(&locals->m_pInlineSlots[count - 1], Cell(self, S));
        VM_GiveBackLocals(locals);
        EXPECT_EQ(VM_LocalsPoolSize(), 1);
        EXPECT_EQ(text->m_refCount, 1u) << "the local's string was released";
        EXPECT_EQ(VM_TakePooledLocals(c.taken), locals) << "the object comes back for the next call";
        VM_GiveBackLocals(locals);
    }
    // Values kept by name send the object the ordinary way out; so does a full pool.
    KKObjectBase* named = VM_TakePooledLocals(1);
    ASSERT_NE(named->GetOrAddSlot(L2 + 50), nullptr);
    VM_GiveBackLocals(named);
    // The named object was the one left waiting by the last case. Taking it emptied the pool, and
    // giving it back did not refill it.
    EXPECT_EQ(VM_LocalsPoolSize(), 0);
    EXPECT_EQ(g_ObjectFreePools[OBJECT_KIND_STRUCT], named);
    std::vector<KKObjectBase*> levels;
    // More objects than the pool accepts, all out at once, so giving them back must stop at the
    // limit.
    for (int32_t i = 0; i < 1100; ++i)
        levels.push_back(VM_TakePooledLocals(2));
    for (KKObjectBase* locals : levels)
        VM_GiveBackLocals(locals);
    EXPECT_EQ(VM_LocalsPoolSize(), VM_LOCALS_POOL_LIMIT);
}

TEST_F(VMLocals, ALevelWithoutLocalSlotsMakesItsLocalsObjectOnlyWhenSomethingAsksForIt)
{
    const int32_t peek = Builtin("peek");
    const int32_t probe = Builtin("probe");
    // This expression touches no local, so the locals object appears because the evaluation asks
    // for the level's locals, not because its code needs them.
    g_expression = Asm().PushD(6).Ret(5).words;
    const int32_t plain = Script(Asm().CallI(peek, 0).Popz(5).PushD(0).Ret(0), "zvl_Script_plain", 0, 0);
    // The debugger's evaluation asks for the paused level's locals: made then, and handed on.
    Asm asked;
    asked.CallI(peek, 0).Popz(5).CallI(Builtin("evaluate"), 0).Popz(5).CallI(peek, 0).Popz(5);
    asked.CallI(probe, 0).Popz(5).PushD(0).Ret(0);
    const int32_t s = Script(asked, "zvl_Script_asked", 0, 0);
    // No local slots, no flags and no capture: nothing obliges the call to make a locals object.
    Method(Asm().CallI(peek, 0).Popz(5).PushD(0).Ret(0), 0, 0);
    Asm main;
    main.CallI(100000 + plain, 0).Popz(5).CallI(100000 + s, 0).Popz(5);
    CallMethodInM(main);
    Run(Code(CallMethodInMOnStruct(main).Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_EQ(g_hadLocals, (std::vector<bool>{false, false, true, false, false}))
        << "script, script before and after the evaluation, method through the handler and inline";
    // The evaluation has put 6 into the same variable before the method calls, so 0 proves that
    // their result was stored over it.
    EXPECT_EQ(Cell(self, R)->val, 0.0) << "the method's result";
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].slotCount, 0u);
    EXPECT_FALSE(g_seen[0].pooled);
    EXPECT_TRUE(g_seen[0].registered) << "handed to another run, the object is known to the collector";
    EXPECT_EQ(VM_LocalsPoolSize(), 1) << "only the run's own object: the other levels took none";
}

TEST_F(VMLocals, ALevelWhoseCodeNeverReachesItsLocalsTakesNoneUntilAsked)
{
    const int32_t peek = Builtin("peek");
    const int32_t probe = Builtin("probe");
    g_expression = Asm().PushD(6).Ret(5).words;
    // Both declare two locals; only the second stores one.
    const int32_t unused = Script(Asm().CallI(peek, 0).Popz(5).PushD(0).Ret(0), "zvl_Script_unused", 0, 2);
    // The peek comes before the store and still has to find an object. A level whose code reaches
    // its locals gets one when it begins, not at the first store.
    const int32_t used =
        Script(Asm().CallI(peek, 0).Popz(5).PushD(1).PopVar(-7, L1, 0).PushD(0).Ret(0), "zvl_Script_used", 0, 2);
    // Asked by the debugger's evaluation, the first gets one with its declared slots.
    Asm asked;
    asked.CallI(Builtin("evaluate"), 0).Popz(5).CallI(probe, 0).Popz(5).PushD(0).Ret(0);
    const int32_t evaluated = Script(asked, "zvl_Script_evaluated", 0, 2);
    Asm main;
    main.CallI(100000 + unused, 0).Popz(5).CallI(100000 + used, 0).Popz(5).CallI(100000 + evaluated, 0).Popz(5);
    Run(Code(main.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_EQ(g_hadLocals, (std::vector<bool>{false, true}));
    ASSERT_EQ(g_seen.size(), 1u);
    // The object made on demand has the two declared slots, even though the code never uses them.
    EXPECT_EQ(g_seen[0].slotCount, 2u);
}

TEST_F(VMLocals, AMethodCallThatEndsBeforeItsLevelBeginsLeavesTheCallersLevelAlone)
{
    // A method over code without bytecode gives undefined; the caller goes on with its own self.
    const struct {
        uint32_t flags;
        bool onStruct;
    } cases[] = {{0, false}, {CODE_FLAG_KEEP_LOCALS, false}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << (c.onStruct ? " inline" : " handler"));
        const uint32_t f = c.flags;
        CScriptRef* method = Method(Asm().PushD(0).Ret(0), f, 2);
        // Binding the method to the other instance makes a mistake visible: if the call left its
        // self in place, the store of 9 that follows would land in that instance and not in the
        // caller.
        method->m_boundSelf = VM_MakeValue(KIND_OBJECT);
        method->m_boundSelf.pObj = other;
        VMBuffer* bytecode = method->m_pCode->bytecode;
        // Without bytecode the call ends before a level begins. The pointer is put back after the
        // run, so that the code object is whole again when it is cleaned up.
        method->m_pCode->bytecode = nullptr;
        const int32_t poolBefore = VM_LocalsPoolSize();
        Asm main;
        (c.onStruct ? CallMethodInMOnStruct(main) : CallMethodInM(main)).PushD(9).PopVar(-1, S);
        Run(Code(main.Exit()));
        method->m_pCode->bytecode = bytecode;
        method->m_boundSelf = VM_MakeValue(KIND_UNSET);
        ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
        // The call still gives a result, so the stack stays balanced for the store to R and for
        // the code after it.
        EXPECT_EQ(RValue_Kind(*Cell(self, R)), uint32_t(KIND_UNDEFINED));
        EXPECT_EQ(Cell(self, S)->val, 9.0) << "the store after the call went to the caller's self";
        EXPECT_EQ(other->FindSlot(S), nullptr);
        // A lower bound is enough, as the run's own object may join the pool in the first case.
        EXPECT_GE(VM_LocalsPoolSize(), poolBefore) << "no locals object was lost";
    }
}

} // namespace
