/*
 * Drives the time source built-ins frame by frame and checks when callbacks fire, with which
 * arguments, and how states, ids and lifetimes change. Sources form trees below three built-in
 * ones: 0 runs on real time, 1 can be paused, and 2 carries the call_later timers. Step() plays
 * the part of the frame loop, handing out time and then running the update pass that fires
 * callbacks. Two test callbacks, one recording its calls in g_calls and one running g_action, make
 * the results visible. Because sources and registered functions outlive a test, the fixture swaps
 * in fresh globals and empties the trees afterwards; a derived fixture adds script callbacks.
 */
#include "support/BuiltinHarness.h"
#include "support/FamilyBuiltins.h"
#include "support/InstanceGame.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Value.h"
#include "Files/Function/Function_Time.h"
#include "Files/Function/Function_TimeSource.h"
#include "Files/Run/Run_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Room/Room_GameSpeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {
using Texts = std::vector<std::string>;

// What the logging callback received.
struct LoggedCall {
    std::vector<double> args;
    // Kept only to compare its address with the global object; it is not followed.
    KKObjectBase* self;
};
// In firing order, so tests can check both how many callbacks ran and which came first.
std::vector<LoggedCall> g_calls;
// Run by the acting callback with its first argument, so that a test decides what a callback does.
std::function<void(double tag)> g_action;

// Accepts any number of arguments, each of which must be readable as a number.
void F_TsLog(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    LoggedCall call{{}, reinterpret_cast<KKObjectBase*>(self)};
    for (int32_t i = 0; i < argc; ++i)
        call.args.push_back(KKGetReal(args, i));
    g_calls.push_back(call);
}

// Does nothing while g_action is empty, because calling an empty std::function throws. Without
// arguments the tag is 0.
void F_TsAct(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (g_action)
        g_action(argc > 0 ? KKGetReal(args, 0) : 0.0);
}

// Registers a test callback once and returns its id, which scripts may pass as a callback. The
// table outlives each test, so a second registration under the same name has to be avoided.
int32_t EnsureBuiltin(const char* name, BuiltinFunction function, int32_t argc)
{
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
        Function_Add(name, function, argc);
        Function_Find(name, &id);
    }
    return id;
}

// A built-in called the way compiled code calls it, without capturing: for use inside callbacks.
RValue Invoke(const char* name, std::vector<RValue> args)
{
    int32_t id = -1;
    Function_Find(name, &id);
    // Starts as undefined, which is what the caller sees when the built-in sets no result. The
    // caller releases the returned value with RValue_Free.
    RValue result = VM_MakeValue(KIND_UNDEFINED);
    Function_CallBuiltin(id, &result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    return result;
}

// The returned value holds the array's reference, so the caller has to release it with
// RValue_Free.
RValue MakeArray(const std::vector<double>& items)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    for (size_t i = 0; i < items.size(); ++i)
        *array->ItemForWrite(static_cast<int32_t>(i)) = VM_MakeNumber(items[i]);
    RValue value = VM_MakeValue(KIND_ARRAY);
    value.pArray = array;
    return value;
}

// A getter's answer: its number, or NaN for undefined (anything else fails the test).
double Answer(const char* getter, int32_t id)
{
    BuiltinCall call = CallBuiltin(getter, {id});
    EXPECT_TRUE(call.errors.empty()) << getter;
    // NaN lets "undefined" travel in a double. It is unequal even to itself, so callers test for
    // it with std::isnan and not with a comparison.
    if (call.Kind() == KIND_UNDEFINED)
        return std::nan("");
    EXPECT_TRUE(call.Kind() == KIND_NUMBER || call.Kind() == KIND_BOOL) << getter;
    return call.Number();
}

std::vector<double> Children(int32_t id)
{
    BuiltinCall call = CallBuiltin("time_source_get_children", {id});
    std::vector<double> ids;
    // An answer that is not an array becomes {-1}, which stays distinct from the empty list of a
    // source without children.
    if (call.Kind() != KIND_ARRAY)
        return {-1.0};
    for (int32_t i = 0; i < call.result.pArray->GetLength(); ++i)
        ids.push_back(call.result.pArray->GetItem(i)->val);
    return ids;
}

// Looks among the ordinary sources first and then among the call_later ones, which the first
// search does not find. The result is null for an unknown id and for a source that is not
// configurable, as the cast would be wrong there.
CConfigurableTimeSource* Source(int32_t id)
{
    CTimeSource* source = TimeSource_Find(id);
    if (source == nullptr)
        source = TimeSource_FindCallLater(id);
    return source != nullptr && source->IsConfigurable() ? static_cast<CConfigurableTimeSource*>(source) : nullptr;
}

// One frame as the tick and the step hand out time: the real-time built-ins get the delta, the
// step's pass gets it as delta_time.
void Step(int64_t delta)
{
    // Both ticks have to come before the update at the end, or the sources below 0 and 2 would get
    // this frame's time one step late.
    TimeSource_BuiltIn(0)->Tick(delta);
    TimeSource_BuiltIn(2)->Tick(delta);
    g_DeltaTime = delta;
    Run_TimeSourceUpdate();
}

// Gives each test empty source trees, an empty call log and its own global object and object
// container. Helpers create sources and read console output through the same built-ins a script
// would use.
class TimeSources : public testing::Test {
protected:
    void SetUp() override
    {
        int32_t id = -1;
        // The time source functions stay registered for the whole run, so they are added just for
        // the first test that finds them missing.
        if (!Function_Find("time_source_create", &id))
            TimeSource_RegisterFunctions();
        logId = EnsureBuiltin("ts_log", F_TsLog, -1);
        actId = EnsureBuiltin("ts_act", F_TsAct, -1);
        g_calls.clear();
        g_action = nullptr;
        m_savedGlobal = g_pGlobalObject;
        // A fresh global object serves as the expected self of the callbacks; the former one is
        // put back by TearDown.
        g_pGlobalObject = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        m_savedContainer = g_pGlobalObjectContainer;
        // Callback proxies and argument copies are entered into this container, so a test can look
        // for them without meeting objects from elsewhere.
        g_pGlobalObjectContainer = new GCObjectContainer();
        g_DeltaTime = 0;
    }

    void TearDown() override
    {
        // Destroying a built-in's tree removes its children and keeps the built-in itself. This
        // must happen while the container still exists, because destroying a source takes its
        // proxy and arguments out of it. Leftover time is dropped so that it cannot reach the next
        // test's first step.
        for (int32_t builtIn = 0; builtIn < 3; ++builtIn) {
            CTimeSource* source = TimeSource_BuiltIn(builtIn);
            source->DestroyChild(source);
            source->m_pendingDelta = 0;
        }
        // A test may have paused built-in 1, and a paused one would hold back every source the
        // next test puts below it.
        static_cast<CStatefulTimeSource*>(TimeSource_BuiltIn(1))->m_state = TIME_SOURCE_ACTIVE;
        g_calls.clear();
        g_action = nullptr;
        delete g_pGlobalObjectContainer;
        g_pGlobalObjectContainer = m_savedContainer;
        // The object made in SetUp is freed before the saved pointer takes its place, since
        // afterwards nothing here would refer to it.
        KKObjectBase::FreeObject(g_pGlobalObject, false);
        g_pGlobalObject = m_savedGlobal;
    }

    // time_source_create with a callback value; the id, or -1.
    int32_t Create(int32_t parent, double period, int32_t units, const BuiltinArg& callback, int32_t repetitions = 1,
                   int32_t expiry = 1)
    {
        BuiltinCall call =
            CallBuiltin("time_source_create", {parent, period, units, callback, MakeArrayArg({}), repetitions, expiry});
        // For configurations that must be accepted; a test that expects an error calls the
        // built-in directly. A missing parent raises no error and shows only as -1.
        EXPECT_TRUE(call.errors.empty());
        return static_cast<int32_t>(call.Number());
    }

    // An empty argument list that the call copies; the test's own reference goes with it.
    BuiltinArg MakeArrayArg(const std::vector<double>& items)
    {
        RValue array = MakeArray(items);
        BuiltinArg arg(array);
        RValue_Free(&array);
        return arg;
    }

    // Returns the printed lines and drops the rest. Refusals such as an unknown id are printed and
    // not raised, so this is where they appear.
    static Texts Console(const char* name, const std::vector<BuiltinArg>& args)
    {
        return CallBuiltin(name, args).console;
    }

    // Function ids, passed as plain numbers wherever a callback is wanted.
    int32_t logId = -1;
    int32_t actId = -1;

private:
    KKObjectBase* m_savedGlobal = nullptr;
    GCObjectContainer* m_savedContainer = nullptr;
};
} // namespace

TEST_F(TimeSources, RegistersEveryNameWithItsArgumentCount)
{
    // A count of -1 means that the function takes a varying number and checks the range itself
    // with its own message. Unlike the OS test, the size of the table is not compared, as the test
    // callbacks are in it too.
    const RegisteredBuiltins rows = {
        {"time_source_create", -1},
        {"time_source_destroy", -1},
        {"time_source_start", 1},
        {"time_source_stop", 1},
        {"time_source_pause", 1},
        {"time_source_resume", 1},
        {"time_source_reset", 1},
        {"time_source_reconfigure", -1},
        {"time_source_get_period", 1},
        {"time_source_get_reps_completed", 1},
        {"time_source_get_reps_remaining", 1},
        {"time_source_get_units", 1},
        {"time_source_get_time_remaining", 1},
        {"time_source_get_state", 1},
        {"time_source_get_parent", 1},
        {"time_source_get_children", 1},
        {"time_source_exists", 1},
        {"time_seconds_to_bpm", 1},
        {"time_bpm_to_seconds", 1},
        {"call_later", -1},
        {"call_cancel", 1},
    };
    ExpectRegisteredWithTheirCounts(rows);
}

TEST_F(TimeSources, NewSourcesTakeTheNextIdsAndAnswerTheGetters)
{
    // The outer source runs on seconds (units 0) with three repetitions, the inner one on frames
    // (units 1) with one, so the getters have different values to tell apart.
    const int32_t outer = Create(0, 0.5, 0, logId, 3, 0);
    const int32_t inner = Create(outer, 2, 1, logId);
    // Ids 0 to 2 belong to the built-ins, so created sources begin at 3 or later, and two made in
    // a row are neighbours.
    ASSERT_GE(outer, 3);
    EXPECT_EQ(inner, outer + 1);
    // The built-ins are not included in the count.
    EXPECT_EQ(TimeSource_CountAll(), 2);

    const double undefined = std::nan("");
    struct Case {
        const char* getter;
        int32_t id;
        double expected; // NaN: undefined
    };
    // Built-in 2 is treated like an unknown id throughout, even by time_source_exists. Time
    // remaining starts out equal to the period because nothing has elapsed.
    const Case cases[] = {
        {"time_source_get_period", outer, 0.5},
        {"time_source_get_units", outer, 0},
        {"time_source_get_reps_completed", outer, 0},
        {"time_source_get_reps_remaining", outer, 3},
        {"time_source_get_time_remaining", outer, 0.5},
        {"time_source_get_state", outer, 0},
        {"time_source_get_parent", outer, 0},
        {"time_source_exists", outer, 1},
        {"time_source_get_period", inner, 2},
        {"time_source_get_units", inner, 1},
        {"time_source_get_reps_remaining", inner, 1},
        {"time_source_get_time_remaining", inner, 2},
        {"time_source_get_parent", inner, double(outer)},
        // The built-ins answer only their state (the stateful one) and existence.
        {"time_source_get_period", 0, undefined},
        {"time_source_get_parent", 0, undefined},
        {"time_source_get_state", 0, undefined},
        {"time_source_get_state", 1, 1},
        {"time_source_get_reps_remaining", 1, undefined},
        {"time_source_exists", 0, 1},
        {"time_source_exists", 1, 1},
        {"time_source_exists", 2, 0},
        {"time_source_get_state", 2, undefined},
        {"time_source_exists", 999999, 0},
        {"time_source_get_period", 999999, undefined},
        {"time_source_get_state", -1, undefined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.getter) + " of " + std::to_string(c.id));
        const double answer = Answer(c.getter, c.id);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(answer)) << answer;
        else
            EXPECT_DOUBLE_EQ(answer, c.expected);
    }
    // Only direct children are listed: 0 names outer but not inner.
    EXPECT_EQ(Children(0), (std::vector<double>{double(outer)}));
    EXPECT_EQ(Children(outer), (std::vector<double>{double(inner)}));
    EXPECT_EQ(Children(inner), std::vector<double>{});
    EXPECT_EQ(Children(1), std::vector<double>{});
    // Undefined, where a visible source without children would answer an empty array.
    EXPECT_EQ(CallBuiltin("time_source_get_children", {2}).Kind(), KIND_UNDEFINED);
}

TEST_F(TimeSources, IllegalConfigurationsRaiseErrorsAndMakeNothing)
{
    const std::string missing = "Error: Index 777777 does not correspond to an existing time source";
    struct Case {
        const char* label;
        std::vector<BuiltinArg> args;
        Texts errors;
        Texts console;
    };
    // A malformed configuration raises an error, whereas a missing parent only prints a line. The
    // last case has two faults and gives both texts, since the low period is clipped with a
    // warning and the callback is still refused.
    const std::vector<Case> cases = {
        {"three arguments", {0, 1, 0}, {"time_source_create: 4-7 arguments are required"}, {}},
        {"eight arguments",
         {0, 1, 0, logId, MakeArrayArg({}), 1, 1, 0},
         {"time_source_create: 4-7 arguments are required"},
         {}},
        {"unit type", {0, 1, 2, logId}, {"Illegal time source unit type: 2"}, {}},
        {"text callback", {0, 1, 0, "ts_log"}, {"Time source callback must be a method or function"}, {}},
        {"no such function", {0, 1, 0, 99999}, {"Time source callback must be a method or function"}, {}},
        {"arguments not an array", {0, 1, 0, logId, 5}, {"Time source callback arguments must be an array"}, {}},
        {"no repetitions", {0, 1, 0, logId, MakeArrayArg({}), 0}, {"Illegal time source repetition value: 0"}, {}},
        {"repetitions below -1",
         {0, 1, 0, logId, MakeArrayArg({}), -2},
         {"Illegal time source repetition value: -2"},
         {}},
        {"expiry type", {0, 1, 0, logId, MakeArrayArg({}), 1, 2}, {"Illegal time source expiry type: 2"}, {}},
        {"missing parent", {777777, 1, 0, logId}, {}, {missing}},
        {"call_later parent", {2, 1, 0, logId}, {}, {"Error: Index 2 does not correspond to an existing time source"}},
        {"too low and not callable",
         {0, 0, 0, "x"},
         {"Time source callback must be a method or function"},
         {"Warning: Second-based time source period was too low and will be clipped (min: 1e-6)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BuiltinCall call = CallBuiltin("time_source_create", c.args);
        // Every refusal answers -1, whichever way it was reported.
        EXPECT_EQ(call.Number(), -1.0);
        EXPECT_EQ(call.errors, c.errors);
        EXPECT_EQ(call.console, c.console);
        // Checked inside the loop, so a source left behind is blamed on the case that made it.
        EXPECT_EQ(TimeSource_CountAll(), 0);
    }
}

TEST_F(TimeSources, PeriodsAreClippedAndConvertedWithWarnings)
{
    const std::string secondsLow =
        "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).";
    const std::string framesLow = "Warning: Frame-based time source period was too low and will be clipped (min: 1).";
    const std::string fractional =
        "Warning: Non-integral period for a frame-based time source will be converted to an integer.";
    struct Case {
        double period;
        int32_t units;
        double expected;
        Texts console;
    };
    // Seconds are held as whole microseconds: 0.0000015 s is 1.5 us and is cut to 1 us, without a
    // warning because it is not below the minimum. NaN counts as too low. 1e300 is held at
    // 9223372036854774784 us, the largest double below 2^63. For frames, 0.4 gets just the "too
    // low" text and 2.7 is cut to 2.
    const Case cases[] = {
        {0.5, 0, 0.5, {}},
        {0.0000015, 0, 1e-6, {}},
        {0, 0, 1e-6, {secondsLow}},
        {-3, 0, 1e-6, {secondsLow}},
        {std::nan(""), 0, 1e-6, {secondsLow}},
        {1e300, 0, 9223372036854774784.0 / 1000000.0, {}},
        {0.4, 1, 1, {framesLow}},
        {-1, 1, 1, {framesLow}},
        {2.7, 1, 2, {fractional}},
        {3, 1, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.period) + " in units " + std::to_string(c.units));
        BuiltinCall call = CallBuiltin("time_source_create", {0, c.period, c.units, logId});
        EXPECT_TRUE(call.errors.empty());
        EXPECT_EQ(call.console, c.console);
        // Read back through the getter, which shows the period in the source's own unit again.
        EXPECT_DOUBLE_EQ(Answer("time_source_get_period", static_cast<int32_t>(call.Number())), c.expected);
    }
}

TEST_F(TimeSources, FrameSourceFiresOnSuccessiveStepsThenStopsUntilStarted)
{
    // A period of one frame, the arguments 7 and 8, and three repetitions.
    BuiltinCall made = CallBuiltin("time_source_create", {1, 1, 1, logId, MakeArrayArg({7, 8}), 3});
    const auto id = static_cast<int32_t>(made.Number());
    Step(16000);
    EXPECT_TRUE(g_calls.empty()) << "a source that was never started stays still";

    CallBuiltin("time_source_start", {id});
    for (int step = 1; step <= 3; ++step) {
        Step(16000);
        // Has to be an ASSERT, because the next lines call back(), which is undefined on an empty
        // vector.
        ASSERT_EQ(g_calls.size(), size_t(step));
        EXPECT_EQ(g_calls.back().args, (std::vector<double>{7, 8}));
        EXPECT_EQ(g_calls.back().self, g_pGlobalObject);
    }
    // A fourth step after the last repetition must not fire again.
    Step(16000);
    EXPECT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(Answer("time_source_get_state", id), TIME_SOURCE_STOPPED);
    EXPECT_EQ(Answer("time_source_get_reps_remaining", id), 0);
    EXPECT_EQ(Answer("time_source_get_reps_completed", id), 3);
    EXPECT_EQ(Answer("time_source_get_time_remaining", id), 0);

    // Starting a finished source grants a new set of three repetitions, but the completed count
    // goes on from 3 to 4 and is not cleared. Only a reset clears it.
    CallBuiltin("time_source_start", {id});
    EXPECT_EQ(Answer("time_source_get_reps_remaining", id), 3);
    Step(16000);
    EXPECT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(Answer("time_source_get_reps_completed", id), 4);
    EXPECT_EQ(Answer("time_source_get_reps_remaining", id), 2);
}

TEST_F(TimeSources, SecondSourcesFireAtThePeriodOrAtTheNearestFrame)
{
    struct Case {
        double period;
        int32_t expiry;
        int expectedStep;
    };
    // Frames of 16,667 us: step 29 ends at 483,343 us, step 30 at 500,010 us.
    const Case cases[] = {{0.5, 1, 30}, {0.5, 0, 30}, {0.49, 1, 30}, {0.49, 0, 29}, {0.4834, 0, 29}};
    // Expiry 1 waits until the period is reached; expiry 0 takes the closer frame. For 490,000 us,
    // step 29 is 6,657 us short and step 30 is 10,010 us over, so expiry 0 fires at 29. For
    // 500,000 us, step 30 is just 10 us over and both agree. For 483,400 us, step 29 is 57 us
    // short and wins.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.period) + " expiry " + std::to_string(c.expiry));
        g_calls.clear();
        const int32_t id = Create(0, c.period, 0, logId, -1, c.expiry);
        CallBuiltin("time_source_start", {id});
        int firedAt = 0;
        // Forty steps make 666,680 us, more than the longest period, so a source that does not
        // fire ends the loop with 0 and fails the comparison.
        for (int step = 1; step <= 40 && firedAt == 0; ++step) {
            Step(16667);
            if (!g_calls.empty())
                firedAt = step;
        }
        EXPECT_EQ(firedAt, c.expectedStep);
        // The source repeats forever, so without this it would go on firing and be counted in the
        // next case.
        CallBuiltin("time_source_destroy", {id});
    }

    // An early firing carries the part of the period not yet elapsed; a late one the overshoot.
    const int32_t nearest = Create(0, 0.49, 0, logId, -1, 0);
    CallBuiltin("time_source_start", {nearest});
    for (int step = 0; step < 29; ++step)
        Step(16667);
    // Step 29 ends 6,657 us before the 490,000 us period is up, and those are added to the next
    // one: 490,000 + 6,657 = 496,657 us.
    EXPECT_DOUBLE_EQ(Answer("time_source_get_time_remaining", nearest), 0.496657);
    EXPECT_TRUE(std::isnan(Answer("time_source_get_reps_remaining", nearest))) << "forever reads as undefined";

    const int32_t late = Create(0, 0.5, 0, logId, -1);
    CallBuiltin("time_source_start", {late});
    // Two frames make 600,000 us against a period of 500,000. The surplus of 100,000 counts
    // towards the next period and leaves 0.4 s.
    Step(300000);
    Step(300000);
    EXPECT_DOUBLE_EQ(Answer("time_source_get_time_remaining", late), 0.4);
    // Two and a half periods in one frame: one firing, and the overshoot within the period is kept.
    Step(2150000);
    // The carried 100,000 us plus 2,150,000 make 2,250,000 us, or four whole periods and 250,000
    // us. The whole periods are dropped and the rest leaves 0.25 s.
    EXPECT_DOUBLE_EQ(Answer("time_source_get_time_remaining", late), 0.25);
    // Counts firings and not elapsed periods, so the long frame adds one.
    EXPECT_EQ(Answer("time_source_get_reps_completed", late), 2);
}

TEST_F(TimeSources, PausingTheStatefulBuiltInHoldsEverySourceBelowIt)
{
    // One source below built-in 0, one below 1, and one nested a level deeper, to show how far a
    // pause reaches.
    const int32_t real = Create(0, 1, 1, logId, -1);
    const int32_t game = Create(1, 1, 1, logId, -1);
    const int32_t nested = Create(game, 1, 1, logId, -1);
    for (int32_t id : {real, game, nested})
        CallBuiltin("time_source_start", {id});
    CallBuiltin("time_source_pause", {1});
    // Pausing the built-in changes the state each descendant reports, at both depths.
    for (int32_t id : {1, game, nested})
        EXPECT_EQ(Answer("time_source_get_state", id), TIME_SOURCE_PAUSED);
    EXPECT_EQ(Answer("time_source_get_state", real), TIME_SOURCE_ACTIVE);
    Step(16000);
    EXPECT_EQ(g_calls.size(), 1u) << "only the source under built-in 0 ran";
    EXPECT_EQ(Answer("time_source_get_reps_completed", game), 0);

    CallBuiltin("time_source_resume", {1});
    Step(16000);
    // One call from the paused step plus three from this one, now that the two held sources run
    // again.
    EXPECT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(Answer("time_source_get_reps_completed", nested), 1);

    // Built-in 0 has no state of its own, so the pause is refused with a line and its sources keep
    // running.
    EXPECT_EQ(Console("time_source_pause", {0}),
              Texts{"Error: Cannot change the state of a stateless built-in time source"});
    Step(16000);
    // Three steps, three firings: neither the pause of 1 nor the refused pause of 0 cost this
    // source a frame.
    EXPECT_EQ(Answer("time_source_get_reps_completed", real), 3);
}

TEST_F(TimeSources, StateOperationsChangeOnlyTheStatesTheyApplyTo)
{
    // The last two fields are what the tested operation must leave behind, read after it without
    // another step.
    struct Case {
        const char* label;
        std::vector<const char*> before; // operations before the one tested
        const char* operation;
        double state;
        double timeRemaining;
    };
    // Frame source of period 4 with 2 repetitions; every operation before gets one step after it.
    const Case cases[] = {
        {"pause an initial source", {}, "time_source_pause", 0, 4},
        {"resume an initial source", {}, "time_source_resume", 0, 4},
        {"stop an initial source", {}, "time_source_stop", 0, 4},
        {"start", {}, "time_source_start", 1, 4},
        {"pause an active source", {"time_source_start"}, "time_source_pause", 2, 3},
        {"resume a paused source", {"time_source_start", "time_source_pause"}, "time_source_resume", 1, 3},
        {"stop an active source", {"time_source_start"}, "time_source_stop", 3, 4},
        {"stop a paused source", {"time_source_start", "time_source_pause"}, "time_source_stop", 3, 4},
        {"resume a stopped source", {"time_source_start", "time_source_stop"}, "time_source_resume", 3, 4},
        {"start a stopped source", {"time_source_start", "time_source_stop"}, "time_source_start", 1, 4},
        {"reset an active source", {"time_source_start"}, "time_source_reset", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int32_t id = Create(1, 4, 1, logId, 2);
        // Never operated on directly, so whatever state it shows has come down from its parent.
        const int32_t child = Create(id, 4, 1, logId, 2);
        for (const char* operation : c.before) {
            CallBuiltin(operation, {id});
            Step(16000);
        }
        BuiltinCall call = CallBuiltin(c.operation, {id});
        // An operation that does not apply in the current state is passed over silently.
        EXPECT_TRUE(call.console.empty());
        EXPECT_EQ(Answer("time_source_get_state", id), c.state);
        EXPECT_EQ(Answer("time_source_get_state", child), c.state) << "the subtree follows";
        EXPECT_EQ(Answer("time_source_get_time_remaining", id), c.timeRemaining);
        // The second argument asks for the whole tree; without it a source that has a child is
        // refused.
        CallBuiltin("time_source_destroy", {id, true});
    }

    // A source past its last repetition keeps its elapsed time when stopped; a reset restarts it.
    const int32_t done = Create(1, 1, 1, logId, 1);
    CallBuiltin("time_source_start", {done});
    Step(16000);
    // The source has already stopped itself after its single repetition, so this changes nothing,
    // and the remaining time stays 0 where stopping halfway would restore the period.
    CallBuiltin("time_source_stop", {done});
    EXPECT_EQ(Answer("time_source_get_state", done), TIME_SOURCE_STOPPED);
    EXPECT_EQ(Answer("time_source_get_reps_remaining", done), 0);
    EXPECT_EQ(Answer("time_source_get_time_remaining", done), 0);
    CallBuiltin("time_source_reset", {done});
    EXPECT_EQ(Answer("time_source_get_state", done), TIME_SOURCE_INITIAL);
    EXPECT_EQ(Answer("time_source_get_reps_remaining", done), 1);
    // A reset clears the completed count as well, unlike starting a finished source again.
    EXPECT_EQ(Answer("time_source_get_reps_completed", done), 0);
}

TEST_F(TimeSources, BuiltInsAndUnknownIdsAreRefusedWithTheirTexts)
{
    const std::string stateless = "Error: Cannot change the state of a stateless built-in time source";
    const std::string noReset = "Error: Cannot reset a built-in time source";
    const std::string noStop = "Error: Cannot stop a built-in time source";
    const std::string noDestroy = "Error: Cannot destroy a built-in time source";
    const std::string missing = "Error: Index 424242 does not correspond to an existing time source";
    struct Case {
        const char* function;
        std::vector<BuiltinArg> args;
        Texts console;
    };
    // Built-in 1 has a state, so starting it is accepted without a line, yet stopping, resetting,
    // reconfiguring and destroying it are refused just as for 0. Unknown ids get the same text
    // from every operation, including call_cancel.
    const std::vector<Case> cases = {
        {"time_source_start", {0}, {stateless}},
        {"time_source_pause", {0}, {stateless}},
        {"time_source_resume", {0}, {stateless}},
        {"time_source_start", {1}, {}},
        {"time_source_stop", {0}, {noStop}},
        {"time_source_stop", {1}, {noStop}},
        {"time_source_reset", {0}, {noReset}},
        {"time_source_reset", {1}, {noReset}},
        {"time_source_reconfigure", {1, 1, 0, logId}, {noReset}},
        {"time_source_destroy", {0}, {noDestroy}},
        {"time_source_destroy", {1, false}, {noDestroy}},
        {"time_source_start", {424242}, {missing}},
        {"time_source_pause", {424242}, {missing}},
        {"time_source_resume", {424242}, {missing}},
        {"time_source_stop", {424242}, {missing}},
        {"time_source_reset", {424242}, {missing}},
        {"time_source_reconfigure", {424242, 1, 0, logId}, {missing}},
        {"time_source_destroy", {424242}, {missing}},
        {"call_cancel", {424242}, {missing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        BuiltinCall call = CallBuiltin(c.function, c.args);
        EXPECT_EQ(call.console, c.console);
        EXPECT_TRUE(call.errors.empty());
        // No refused operation may have touched built-in 1; otherwise later cases would start from
        // a different state.
        EXPECT_EQ(Answer("time_source_get_state", 1), TIME_SOURCE_ACTIVE);
    }
    // Functions with a varying count raise an error that names them and their range, not a console
    // line.
    struct CountCase {
        const char* function;
        std::vector<BuiltinArg> args;
        const char* error;
    };
    const std::vector<CountCase> counts = {
        {"time_source_destroy", {}, "time_source_destroy: 1-2 arguments are required"},
        {"time_source_reconfigure", {1, 1, 0}, "time_source_reconfigure: 4-7 arguments are required"},
        {"call_later", {1, 0}, "call_later: 3-4 arguments are required"},
        {"call_later", {1, 0, logId, true, 1}, "call_later: 3-4 arguments are required"},
    };
    for (const CountCase& c : counts) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(CallBuiltin(c.function, c.args).errors, Texts{c.error});
    }
    // Functions with a fixed count share one general message.
    for (const char* getter : {"time_source_get_state", "time_source_exists", "call_cancel", "time_source_start"}) {
        SCOPED_TRACE(getter);
        EXPECT_EQ(CallBuiltinWithCount(getter, 0, {}).errors, Texts{"Illegal argument count"});
    }
    EXPECT_EQ(TimeSource_CountAll(), 0);
}

TEST_F(TimeSources, DestroyRefusesParentsAndWaitsForTheRunningCallback)
{
    const int32_t parent = Create(0, 1, 1, logId);
    const int32_t child = Create(parent, 1, 1, logId);
    // A plain destroy works from the leaves upwards: the child has to go before its parent is
    // accepted.
    EXPECT_EQ(Console("time_source_destroy", {parent}),
              Texts{"Error: Cannot destroy the time source (index " + std::to_string(parent) +
                    ") until its children have been destroyed"});
    EXPECT_TRUE(Console("time_source_destroy", {child}).empty());
    EXPECT_EQ(Answer("time_source_exists", child), 0);
    EXPECT_TRUE(Console("time_source_destroy", {parent}).empty());
    EXPECT_EQ(TimeSource_CountAll(), 0);

    // Destroyed from its own callback: gone for the id functions at once, deleted by the update
    // after the callback has finished.
    const int32_t self = Create(0, 1, 1, actId);
    std::vector<int32_t> countsInCallback;
    // The lambdas refer to locals of this test, so they may run only while its body does; TearDown
    // empties g_action afterwards.
    g_action = [&](double) {
        RValue destroyed = Invoke("time_source_destroy", {VM_MakeNumber(self)});
        RValue_Free(&destroyed);
        RValue exists = Invoke("time_source_exists", {VM_MakeNumber(self)});
        // Pushes 0 for "no longer exists" and then the count, which still includes the source
        // because its callback is running.
        countsInCallback.push_back(exists.val != 0.0 ? 1 : 0);
        countsInCallback.push_back(TimeSource_CountAll());
    };
    CallBuiltin("time_source_start", {self});
    Step(16000);
    EXPECT_EQ(countsInCallback, (std::vector<int32_t>{0, 1}));
    // The update removed the source after the callback returned, with no further call needed.
    EXPECT_EQ(TimeSource_CountAll(), 0);

    // A tree destroy from a callback below marks the whole tree.
    const int32_t top = Create(1, 5, 1, logId);
    const int32_t middle = Create(top, 5, 1, logId);
    const int32_t leaf = Create(middle, 1, 1, actId);
    countsInCallback.clear();
    // Asks for the destruction of two ancestors of the running source along with the source
    // itself.
    g_action = [&](double) {
        RValue destroyed = Invoke("time_source_destroy", {VM_MakeNumber(top), VM_MakeNumber(1)});
        RValue_Free(&destroyed);
        countsInCallback.push_back(TimeSource_CountAll());
    };
    // Only the leaf is started. It fires although the two above it are still in their initial
    // state, so a source does not need a started parent.
    CallBuiltin("time_source_start", {leaf});
    Step(16000);
    // All three are still counted inside the callback, as the pass is in the middle of walking
    // through them.
    EXPECT_EQ(countsInCallback, (std::vector<int32_t>{3}));
    EXPECT_EQ(TimeSource_CountAll(), 0);
    EXPECT_EQ(Children(1), std::vector<double>{});
}

TEST_F(TimeSources, TreeDestroyOfABuiltInEmptiesItAndLeavesItRunning)
{
    // Two levels below built-in 0 plus a second direct child, so that both depth and breadth are
    // covered.
    const int32_t a = Create(0, 1, 1, logId);
    Create(a, 1, 1, logId);
    Create(0, 1, 1, logId);
    const int32_t game = Create(1, 1, 1, logId);
    // Refused without the second argument, but with it the call means "everything below this
    // built-in".
    CallBuiltin("time_source_destroy", {0, true});
    EXPECT_EQ(Children(0), std::vector<double>{});
    EXPECT_EQ(Answer("time_source_exists", 0), 1);
    EXPECT_EQ(Answer("time_source_exists", game), 1) << "the other tree stays";

    // A new source under 0 still fires, which proves that the built-in was neither stopped nor
    // marked for deletion.
    const int32_t after = Create(0, 1, 1, logId);
    CallBuiltin("time_source_start", {after});
    Step(16000);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(TimeSources, SourcesMadeOrDestroyedByACallbackWaitForTheNextUpdate)
{
    // Created first and therefore run first, which lets its callback act on the second before that
    // one's turn.
    const int32_t first = Create(0, 1, 1, actId, -1);
    const int32_t second = Create(0, 1, 1, logId, -1);
    int32_t made = -1;
    // The test of made lets the callback act just once; the source repeats forever and would
    // otherwise create another source on every step.
    g_action = [&](double) {
        // The sibling after this source goes before its turn; a new one waits for the next update.
        if (made < 0) {
            RValue destroyed = Invoke("time_source_destroy", {VM_MakeNumber(second)});
            RValue_Free(&destroyed);
            RValue id = Invoke("time_source_create",
                               {VM_MakeNumber(0), VM_MakeNumber(1), VM_MakeNumber(1), VM_MakeNumber(logId)});
            made = static_cast<int32_t>(id.val);
            // Started within the running pass, yet it must not fire in it.
            RValue started = Invoke("time_source_start", {id});
            RValue_Free(&started);
        }
    };
    CallBuiltin("time_source_start", {first});
    CallBuiltin("time_source_start", {second});
    Step(16000);
    // Neither the destroyed sibling nor the new source has logged anything in this step.
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(Answer("time_source_exists", second), 0);
    // The destroyed source has left the list and the new one stands at its end.
    EXPECT_EQ(Children(0), (std::vector<double>{double(first), double(made)}));
    Step(16000);
    // The one call comes from the new source; the first one's callback now does nothing.
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(TimeSources, CallLaterRunsOnceOrInALoopAndIsHiddenFromTheIdFunctions)
{
    // A delay of 0.1 s is 100,000 us, which the two steps of 50,000 below reach exactly.
    BuiltinCall once = CallBuiltin("call_later", {0.1, 0, logId});
    const auto onceId = static_cast<int32_t>(once.Number());
    // The id comes from the same range as ordinary ones, though the time_source functions do not
    // recognise it.
    ASSERT_GE(onceId, 3);
    EXPECT_EQ(Answer("time_source_exists", onceId), 0);
    EXPECT_TRUE(std::isnan(Answer("time_source_get_state", onceId)));
    EXPECT_EQ(Console("time_source_destroy", {onceId}),
              Texts{"Error: Index " + std::to_string(onceId) + " does not correspond to an existing time source"});
    Step(50000);
    EXPECT_TRUE(g_calls.empty());
    Step(50000);
    EXPECT_EQ(g_calls.size(), 1u);
    // No cancel is needed for a single call; its source is gone at the end of the update that
    // fired it.
    EXPECT_EQ(TimeSource_CountAll(), 0) << "destroyed after its only repetition";

    // Every second frame, repeating: six steps give three calls, and with the earlier one that
    // makes four.
    const auto loopId = static_cast<int32_t>(CallBuiltin("call_later", {2, 1, logId, true}).Number());
    for (int step = 0; step < 6; ++step)
        Step(16000);
    EXPECT_EQ(g_calls.size(), 4u);
    EXPECT_TRUE(Console("call_cancel", {loopId}).empty());
    EXPECT_EQ(TimeSource_CountAll(), 0);
    // The id is unknown after the cancel, so a second cancel is reported like any missing source.
    EXPECT_EQ(Console("call_cancel", {loopId}),
              Texts{"Error: Index " + std::to_string(loopId) + " does not correspond to an existing time source"});

    // Cancelled from its own callback: the call finishes, then the source goes.
    int32_t cancelId = -1;
    int calls = 0;
    // The id is captured by reference because it is assigned only after this lambda has been
    // stored.
    g_action = [&](double) {
        ++calls;
        RValue cancelled = Invoke("call_cancel", {VM_MakeNumber(cancelId)});
        RValue_Free(&cancelled);
        // Still counted while its own call runs, as with a source that destroys itself.
        EXPECT_EQ(TimeSource_CountAll(), 1);
    };
    cancelId = static_cast<int32_t>(CallBuiltin("call_later", {1, 1, actId, true}).Number());
    Step(16000);
    // A second step, to show that the loop does not fire again after the cancel.
    Step(16000);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(TimeSource_CountAll(), 0);

    BuiltinCall bad = CallBuiltin("call_later", {1, 0, "not a function"});
    EXPECT_EQ(bad.Number(), -1.0);
    EXPECT_EQ(bad.errors, Texts{"Time source callback must be a method or function"});
}

TEST_F(TimeSources, ReconfigureReplacesTheSettingsAndResetsTheSubtree)
{
    const int32_t id = Create(0, 1, 0, logId, 5);
    // Uses the acting callback, which does nothing while g_action is empty, so g_calls will hold
    // only calls of the parent.
    const int32_t child = Create(id, 1, 1, actId);
    CallBuiltin("time_source_start", {id});
    Step(300000);

    // All settings are checked before one is replaced: unit type 7 is refused, and the source
    // keeps running with 0.7 s left of its 1 s period after the 0.3 s step.
    BuiltinCall bad = CallBuiltin("time_source_reconfigure", {id, 3, 7, logId});
    EXPECT_EQ(bad.errors, Texts{"Illegal time source unit type: 7"});
    EXPECT_EQ(Answer("time_source_get_state", id), TIME_SOURCE_ACTIVE) << "a refused reconfiguration changes nothing";
    EXPECT_DOUBLE_EQ(Answer("time_source_get_time_remaining", id), 0.7);

    // Changes the unit from seconds to frames along with period, arguments and repetitions.
    BuiltinCall call = CallBuiltin("time_source_reconfigure", {id, 2, 1, logId, MakeArrayArg({4, 5}), 2});
    EXPECT_TRUE(call.errors.empty());
    // The source does not carry on with its new settings by itself; it waits in the initial state,
    // as does its child, until it is started again.
    EXPECT_EQ(Answer("time_source_get_state", id), TIME_SOURCE_INITIAL);
    EXPECT_EQ(Answer("time_source_get_state", child), TIME_SOURCE_INITIAL);
    EXPECT_EQ(Answer("time_source_get_units", id), TIME_SOURCE_FRAMES);
    EXPECT_EQ(Answer("time_source_get_period", id), 2);
    EXPECT_EQ(Answer("time_source_get_reps_remaining", id), 2);
    CallBuiltin("time_source_start", {id});
    Step(16000);
    Step(16000);
    ASSERT_EQ(g_calls.size(), 1u);
    // The new period of two frames gives one call after two steps, with the new arguments.
    EXPECT_EQ(g_calls[0].args, (std::vector<double>{4, 5}));
}

TEST_F(TimeSources, ArgumentsAreAPrivateCopyAndTheCollectorSeesCallbackAndArguments)
{
    RValue array = MakeArray({1, 2});
    RValue method = VM_MakeValue(KIND_UNDEFINED);
    // Wraps the logging function in a method, so that the source has an object to keep alive and
    // not just a function number.
    ASSERT_TRUE(Internal_MakeMethod(&method, logId));
    BuiltinCall made = CallBuiltin("time_source_create", {0, 1, 1, method, array, -1});
    const auto id = static_cast<int32_t>(made.Number());
    // A count of 1 shows that the source took no reference to this array. The write that follows
    // changes only the test's own copy.
    EXPECT_EQ(array.pArray->GetRefCount(), 1u) << "the caller keeps its own reference";
    *array.pArray->GetItem(0) = VM_MakeNumber(9);

    // Looks behind the id, because the proxy and the argument copy cannot be reached through the
    // built-ins.
    CConfigurableTimeSource* source = Source(id);
    ASSERT_NE(source, nullptr);
    TSCallback_GCProxy* proxy = source->m_pCallbackProxy;
    RefDynamicArrayOfRValue* copy = source->m_pArguments;
    ASSERT_NE(proxy, nullptr);
    // The proxy stands for the source in the collector's set and leads it to the method.
    EXPECT_EQ(proxy->m_pMethod, method.pObj);
    EXPECT_EQ(proxy->m_objectKind, 7);
    EXPECT_GE(proxy->m_slot, 0) << "the proxy has an object-table slot";
    // The collector works from this set, so the callback and the copied arguments each need an
    // entry while the source lives.
    EXPECT_TRUE(GCObjectSet_Contains(g_pGlobalObjectContainer->m_pObjects, proxy));
    EXPECT_TRUE(GCObjectSet_Contains(g_pGlobalObjectContainer->m_pObjects, copy));

    CallBuiltin("time_source_start", {id});
    Step(16000);
    ASSERT_EQ(g_calls.size(), 1u);
    // The callback gets 1 and 2 although the first item of the caller's array has since become 9.
    EXPECT_EQ(g_calls[0].args, (std::vector<double>{1, 2}));

    CallBuiltin("time_source_destroy", {id});
    // Destroying the source takes both entries out again, so the collector is not left with
    // pointers to things that are gone.
    EXPECT_FALSE(GCObjectSet_Contains(g_pGlobalObjectContainer->m_pObjects, proxy));
    EXPECT_FALSE(GCObjectSet_Contains(g_pGlobalObjectContainer->m_pObjects, copy));
    EXPECT_EQ(copy->GetRefCount(), 0u);
    RValue_Free(&array);
}

TEST_F(TimeSources, TempoConversionsDivideSixty)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        double expected;
    };
    // Both conversions are 60 / x, so one table serves both and applying one after the other gives
    // back the start: 0.5 to 120 to 0.5. Zero, negative numbers and NaN all give positive
    // infinity; -2 does not give -30.
    const Case cases[] = {{0.5, 120}, {120, 0.5}, {60, 1}, {0, infinity}, {-2, infinity}, {std::nan(""), infinity}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(CallBuiltin("time_seconds_to_bpm", {c.x}).Number(), c.expected);
        EXPECT_EQ(CallBuiltin("time_bpm_to_seconds", {c.x}).Number(), c.expected);
    }
}

// Script callbacks: code of the game file run as a script, as a method, and one that fails.
class TimeSourceScripts : public TimeSources {
protected:
    void SetUp() override
    {
        // Runs first because it registers ts_log, which the script code below calls by name.
        TimeSources::SetUp();
        // The second script first calls time_source_create with one argument, which raises an
        // error, and then logs 6. Whether the 6 arrives shows whether the script went on after the
        // error.
        const std::string zasm = ".code logs_five\n" + ZasmCall("ts_log", {5}) + "    exit.i\n" + ".code fails\n" +
                                 ZasmCall("time_source_create", {1}) + ZasmCall("ts_log", {6}) + "    exit.i\n";
        m_game = std::make_unique<InstanceGame>(zasm);
        ASSERT_TRUE(m_game->Load());
        for (const char* name : {"logs_five", "fails"}) {
            // Made by hand and owned by m_scripts. The order of the names matters, as the position
            // in the table is what kLogsFive and kFails refer to.
            auto* script = new CScript();
            script->m_pCode = new CCode(static_cast<int32_t>(m_game->Code(name)));
            script->m_pName = name;
            m_scripts.push_back(script);
        }
        m_savedScripts = g_ppScripts;
        m_savedCount = g_ScriptCount;
        // The global table points straight into the vector, which must not grow from here on.
        g_ppScripts = m_scripts.data();
        g_ScriptCount = static_cast<int32_t>(m_scripts.size());
    }

    void TearDown() override
    {
        // Runs first so that the sources are gone before the scripts they call. The script table
        // is then restored before its entries are deleted, and the game that supplied the code
        // goes last.
        TimeSources::TearDown();
        g_ppScripts = m_savedScripts;
        g_ScriptCount = m_savedCount;
        for (CScript* script : m_scripts) {
            delete script->m_pCode;
            delete script;
        }
        m_game.reset();
    }

    // Function numbers from FUNCTION_SCRIPT_BASE upwards mean scripts; the offset is the index in
    // the script table.
    static constexpr int32_t kLogsFive = FUNCTION_SCRIPT_BASE;
    static constexpr int32_t kFails = FUNCTION_SCRIPT_BASE + 1;

private:
    std::unique_ptr<InstanceGame> m_game;
    std::vector<CScript*> m_scripts;
    CScript** m_savedScripts = nullptr;
    int32_t m_savedCount = 0;
};

TEST_F(TimeSourceScripts, ScriptsAndMethodsRunThroughTheInterpreter)
{
    // One script is reached in two ways: by its number with a period of one frame, and through a
    // method with a period of two.
    const int32_t byIndex = Create(1, 1, 1, kLogsFive);
    RValue method = VM_MakeValue(KIND_UNDEFINED);
    ASSERT_TRUE(Internal_MakeMethod(&method, kLogsFive));
    const int32_t byMethod = Create(1, 2, 1, method);
    ASSERT_GE(byMethod, 3);
    // Starting the built-in starts everything below it, so neither source is started by itself.
    CallBuiltin("time_source_start", {1});
    Step(16000);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].args, std::vector<double>{5});
    EXPECT_EQ(g_calls[0].self, g_pGlobalObject) << "callbacks run with the global object as self";
    Step(16000);
    EXPECT_EQ(g_calls.size(), 2u) << "the method's source fires on its second frame";
    EXPECT_EQ(Answer("time_source_get_reps_completed", byMethod), 1);
    // Its single repetition was used up on the first step, so the second call above can only be
    // the method's.
    EXPECT_EQ(Answer("time_source_get_state", byIndex), TIME_SOURCE_STOPPED);
}

TEST_F(TimeSourceScripts, ARunTimeErrorInACallbackLeavesTheSourceUsable)
{
    // Created before the logging source, so the failing script has its turn first in the pass.
    const int32_t failing = Create(0, 1, 1, kFails, -1);
    const int32_t other = Create(0, 1, 1, logId, -1);
    CallBuiltin("time_source_start", {failing});
    CallBuiltin("time_source_start", {other});

    // Nobody catches it: the exception leaves the pass for the frame tick's guard.
    EXPECT_THROW(Step(16000), KKZVLException);
    // The log is empty for a second reason: the exception also ended the pass before the other
    // source had its turn.
    EXPECT_TRUE(g_calls.empty()) << "the script stops at the failing call";
    // The repetition counts as completed although its callback did not finish.
    EXPECT_EQ(Answer("time_source_get_reps_completed", failing), 1);
    CConfigurableTimeSource* source = Source(failing);
    ASSERT_NE(source, nullptr);
    // The mark for "inside a callback" has to be taken back even when an exception leaves the
    // callback. If it stayed set, a later destroy would be put off as though the callback were
    // still running.
    EXPECT_EQ(source->m_inCallback, 0);

    // With errors reported without a throw, the script and the pass go on.
    {
        Texts errors;
        // While this capture is alive, errors are collected in the list and do not throw, so the
        // script continues past the failing call.
        BuiltinCapture capture(&errors, nullptr);
        Step(16000);
        EXPECT_EQ(errors, Texts{"time_source_create: 4-7 arguments are required"});
    }
    ASSERT_EQ(g_calls.size(), 2u);
    // The 6 comes from the script carrying on after its error, and the call without arguments from
    // the second source, which the first step did not reach.
    EXPECT_EQ(g_calls[0].args, std::vector<double>{6});
    EXPECT_EQ(g_calls[1].args, std::vector<double>{});
    EXPECT_TRUE(Console("time_source_destroy", {failing}).empty());
    EXPECT_EQ(Answer("time_source_exists", failing), 0) << "not in a callback any more: destroyed at once";
}
