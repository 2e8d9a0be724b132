// Run-time errors: the exception struct, what an uncaught exception shows and the exit codes,
// suppressed errors, fatal errors, and exceptions carried across C callbacks.
#include "ErrorsTestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_ExceptionBoundary.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/VM_Call.h"

#include <cstdlib>

using namespace errtest;

namespace {
// Tests what a run-time error holds, how it is shown, what suppression changes, which exit code it
// ends in and how it crosses the C function qsort. Small built-ins and two comparators produce the
// failures; the built-ins are registered by name and called from assembled instruction lists.
// Because qsort passes no context to its comparator, the boundary, the script to run and the
// counters are globals. The fixture resets them before each test, so the counts start at zero.
int g_marks = 0;
int g_compares = 0;
CCode* g_comparator = nullptr;
// Points at a boundary on the stack of whoever calls qsort, so it is valid only during the sort
// and is cleared right after it.
KKExceptionBoundary* g_boundary = nullptr;

// Shows whether execution got past the call before it: a count of 0 means the code ended there, 1
// that it went on.
void TestMark(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    ++g_marks;
}

void TestFatal(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    VM_FatalError(g_pCurrentExec, "Unhandled break instruction %08x", 7u);
}

void TestError(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    KKError("bad thing");
}

void ReturnThree(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    *result = VM_MakeNumber(3.0);
}

void ReturnWord(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    KKSetString(result, "abc");
}

void HandlerThatFails(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    KKError("the handler failed");
}

// A qsort comparator that raises a run-time error on its third comparison.
int CompareRaising(const void* a, const void* b)
{
    // No C++ exception may unwind through the frames of qsort, so the boundary keeps it and
    // returns the fallback 0. Once it has failed, it no longer runs the lambda.
    return g_boundary->Run(
        [&] {
            // Counted before the error is raised, so the failing comparison is included in the
            // count.
            if (++g_compares == 3)
                KKError("comparison failed");
            return *static_cast<const int*>(a) - *static_cast<const int*>(b);
        },
        0);
}

// A qsort comparator that runs script code for every comparison.
int CompareByScript(const void*, const void*)
{
    // Ignores the script's result and reports every pair as equal, since the tests look at how
    // often the script ran and not at the order.
    return g_boundary->Run(
        [&] {
            ++g_compares;
            RValue result = Undefined();
            VM_ExecCode(g_comparator, nullptr, nullptr, &result, nullptr, 0, nullptr);
            return 0;
        },
        0);
}

// A built-in that sorts with a script comparator, as a sort built-in does.
void TestSort(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    int values[8] = {5, 3, 8, 1, 9, 2, 7, 4};
    KKExceptionBoundary boundary;
    g_boundary = &boundary;
    std::qsort(values, 8, sizeof(int), CompareByScript);
    g_boundary = nullptr;
    // Comes after g_boundary is cleared, because it may leave this function by throwing. With
    // nothing caught it does nothing.
    boundary.Rethrow();
}

RValue ExceptionStruct()
{
    // The pointer array stays with this function, which frees it once the struct is made.
    char** lines = static_cast<char**>(MemoryManager::Alloc(2 * sizeof(char*), __FILE__, __LINE__, true));
    lines[0] = KKStrDup("inner (line 4)");
    lines[1] = KKStrDup("outer");
    RValue result = Undefined();
    // After the two null pointers come the message, long message, script, line and stack lines;
    // the final 2 is the number of stack lines.
    KKCreateExceptionStruct(&result, nullptr, nullptr, "bad thing", "the long\ntext\n", "zvl_Script_a", 4, lines, 2);
    MemoryManager::Free(lines);
    return result;
}

class Errors : public ErrorsTest {
protected:
    void SetUp() override
    {
        ErrorsTest::SetUp();
        g_marks = 0;
        g_compares = 0;
        g_comparator = nullptr;
        g_boundary = nullptr;
        // Must follow the base SetUp, which saves the old value for TearDown to put back; set
        // earlier, false would be saved instead.
        g_ShowErrorDialogs = false;
    }

    void TearDown() override
    {
        // A handler installed by a test would otherwise stay in place for the next one, even after
        // an assertion ended the test early.
        Internal_ClearUnhandledExceptionHandler();
        ErrorsTest::TearDown();
    }
};
} // namespace

TEST_F(Errors, ExceptionStructHoldsTheErrorInItsProperties)
{
    RValue exception = ExceptionStruct();
    ASSERT_EQ(RValue_Kind(exception), KIND_OBJECT);
    KKObjectBase* object = exception.pObj;
    EXPECT_STREQ(object->m_pClassName, "KKZVLException");
    // toString is looked up on the prototype, which has a class name of its own: the struct's name
    // in double brackets.
    ASSERT_NE(object->m_pPrototype, nullptr);
    EXPECT_STREQ(object->m_pPrototype->m_pClassName, "[[KKZVLException]]");
    EXPECT_NE(object->m_pPrototype->FindProperty("toString"), nullptr);
    EXPECT_EQ(Member(exception, "message"), "bad thing");
    EXPECT_EQ(Member(exception, "longMessage"), "the long\ntext\n");
    EXPECT_EQ(Member(exception, "script"), "zvl_Script_a");
    RValue* line = object->FindProperty("line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(RValue_Kind(*line), KIND_NUMBER);
    EXPECT_EQ(line->val, 4.0);
    RValue* stack = object->FindProperty("stacktrace");
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(RValue_Kind(*stack), KIND_ARRAY);
    ASSERT_EQ(stack->pArray->GetLength(), 2);
    EXPECT_EQ(Text(*stack->pArray->GetItem(0)), "inner (line 4)");
    EXPECT_EQ(Text(*stack->pArray->GetItem(1)), "outer");
    RValue_SetUndefined(&exception);
}

TEST_F(Errors, UncaughtExceptionIsShownFramedOrAsItsText)
{
    RValue exception = ExceptionStruct();
    RValue oops = Undefined();
    KKSetString(&oops, "oops");
    // The struct is shown as a row of 92 '#', the long message, which brings its own newline, a
    // second row and then one line per stack entry. A thrown string is only its text and a
    // newline.
    const std::string row(92, '#');
    struct Case {
        const RValue* value;
        std::string shown;
    } cases[] = {
        {&exception, row + "\nthe long\ntext\n" + row + "\ninner (line 4)\nouter\n"},
        {&oops, "oops\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        TErrStreamConsole console;
        KKWriteException(&console, c.value);
        EXPECT_EQ(console.m_pText, c.shown);
    }
    RValue_SetUndefined(&exception);
    RValue_SetUndefined(&oops);
}

TEST_F(Errors, SuppressedErrorsOnlyRaiseTheFlag)
{
    g_ErrorsSuppressed = true;
    EXPECT_NO_THROW(KKError("hidden %d", 1));
    EXPECT_TRUE(g_ErrorFlag);
    // Reset between the two calls, so that the second check cannot pass on the flag left by the
    // first.
    g_ErrorFlag = false;
    EXPECT_NO_THROW(KKErrorText("hidden"));
    EXPECT_TRUE(g_ErrorFlag);

    // A fatal error ends the evaluated code at once, quietly.
    g_ErrorFlag = false;
    const int32_t fatal = BuiltinId("err_fatal", TestFatal, 0);
    const int32_t mark = BuiltinId("err_mark", TestMark, 0);
    Asm a;
    a.Call(fatal, 0).Popz().Call(mark, 0).Popz().Number(5).Ret();
    // Starts at -1 because the code would return 5: an untouched result can be told from a
    // returned one.
    RValue result = VM_MakeNumber(-1.0);
    VM_ExecCode(Code(a, "zvl_Watch"), self, self, &result, nullptr, 0, nullptr);
    EXPECT_TRUE(g_ErrorFlag);
    EXPECT_EQ(g_marks, 0);
    EXPECT_EQ(result.val, -1.0) << "the result is left alone";
}

TEST_F(Errors, RunTimeErrorInsideSuppressedEvaluationIsNotThrown)
{
    g_ErrorsSuppressed = true;
    const int32_t error = BuiltinId("err_error", TestError, 0);
    const int32_t mark = BuiltinId("err_mark", TestMark, 0);
    Asm a;
    // The same list as for the fatal error, but here the first call comes back, the mark counts
    // one and 5 is returned.
    a.Call(error, 0).Popz().Call(mark, 0).Popz().Number(5).Ret();
    RValue result = Undefined();
    EXPECT_NO_THROW(VM_ExecCode(Code(a, "zvl_Watch"), self, self, &result, nullptr, 0, nullptr));
    EXPECT_TRUE(g_ErrorFlag);
    EXPECT_EQ(g_marks, 1) << "a run-time error goes on with a neutral result";
    EXPECT_EQ(result.val, 5.0);
}

TEST_F(Errors, ExitCodesOfUncaughtExceptionsAndFatalErrors)
{
    // In this style each death test starts the test program again and runs this test up to the
    // statement, so the exit leaves the parent's state alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RValue oops = Undefined();
    KKSetString(&oops, "oops");
    const int32_t three = BuiltinId("err_return_three", ReturnThree, 1);
    const int32_t word = BuiltinId("err_return_word", ReturnWord, 1);
    const int32_t failing = BuiltinId("err_failing_handler", HandlerThatFails, 1);
    RValue abc = Undefined();
    KKSetString(&abc, "abc");
    // The handler's result is converted with errors suppressed.
    g_ErrorsSuppressed = true;
    // Computed with the same conversion instead of written out; the mask keeps the low eight bits,
    // which is what an exit status can carry.
    const int wordCode = RValue_ToInt32(&abc) & 0xFF;
    g_ErrorsSuppressed = false;
    RValue_SetUndefined(&abc);
    struct Case {
        const char* name;
        int32_t handler; // built-in id, -1 for none
        int code;
    } cases[] = {
        {"no handler", -1, 1},
        {"handler returns 3", three, 3},
        {"handler returns a word", word, wordCode},
        {"handler fails", failing, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no handler, so one left by the case before cannot decide the exit
        // code.
        Internal_ClearUnhandledExceptionHandler();
        if (c.handler >= 0) {
            // Installed as the game installs it: "exception_unhandled_handler" with the function id.
            RValue id = VM_MakeNumber(c.handler);
            RValue previous = Undefined();
            F_ExceptionUnhandledHandler(&previous, nullptr, nullptr, 1, &id);
            RValue_SetUndefined(&previous);
            ASSERT_TRUE(KKIsCallable(Internal_GetUnhandledExceptionHandler()));
        }
        // The empty pattern matches whatever was printed, so only the exit code is checked.
        EXPECT_EXIT(HandleUnhandledException(&oops), ::testing::ExitedWithCode(c.code), "");
    }
    EXPECT_EXIT(VM_FatalError(nullptr, "Array index must be positive"), ::testing::ExitedWithCode(255), "");
    EXPECT_EXIT(VM_StackOverflow(nullptr, "zvl_Script_deep"), ::testing::ExitedWithCode(1), "");
    RValue_SetUndefined(&oops);
}

TEST_F(Errors, BoundaryCarriesARunTimeErrorAcrossQsort)
{
    // The values run from 16 down to 1. Sorting 16 elements takes at least 15 comparisons, so the
    // third one is sure to come.
    int values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = 16 - i;
    KKExceptionBoundary boundary;
    g_boundary = &boundary;
    std::qsort(values, 16, sizeof(int), CompareRaising);
    g_boundary = nullptr;
    EXPECT_EQ(g_compares, 3) << "no comparison runs after the failure";
    EXPECT_TRUE(boundary.Failed());
    try {
        boundary.Rethrow();
        FAIL() << "the caught error should be thrown again";
    } catch (const KKZVLException& e) {
        EXPECT_EQ(Member(*e.Value(), "message"), "comparison failed");
    }
    // Rethrow hands the error over and resets the boundary, which is why a second call throws
    // nothing.
    EXPECT_FALSE(boundary.Failed());
    EXPECT_NO_THROW(boundary.Rethrow());
}

TEST_F(Errors, BoundaryStopsCallbacksWhileAThrowUnwindsToAnOuterTry)
{
    // The comparator's script throws; the script calling the sort catches it.
    Asm comparator;
    comparator.Number(13).Throw().Number(0).Ret();
    g_comparator = Code(comparator, "zvl_Compare");
    const int32_t sort = BuiltinId("err_sort", TestSort, 0);
    Asm a;
    int32_t catchAt, finallyAt;
    a.Hook(&catchAt, &finallyAt);
    // -100 would be returned only if the sort came back as though nothing had been thrown.
    a.Call(sort, 0).Popz().Number(-100).Ret();
    a.Target(catchAt);
    // The catch block starts with the thrown value on the stack, so after both calls Ret returns
    // that value, 13.
    a.Unhook().FinishCatch().Ret();
    RValue result = Run(Code(a, "zvl_Main"));
    EXPECT_EQ(RValue_Kind(result), KIND_NUMBER);
    EXPECT_EQ(result.val, 13.0);
    // Eight values need at least seven comparisons, but the first one threw and the boundary
    // skipped the script for the rest while the throw was unwinding.
    EXPECT_EQ(g_compares, 1);
}

TEST_F(Errors, BoundaryCarriesAnUncaughtScriptThrowAcrossQsort)
{
    Asm comparator;
    comparator.Number(13).Throw().Number(0).Ret();
    g_comparator = Code(comparator, "zvl_Compare");
    const int32_t sort = BuiltinId("err_sort", TestSort, 0);
    Asm a;
    // With no try anywhere, the throw of 13 becomes a C++ exception inside the comparator. The
    // boundary holds it until qsort is done, then Rethrow in the built-in sends it on through the
    // interpreter to this test.
    a.Call(sort, 0).Popz().Number(0).Ret();
    try {
        Run(Code(a, "zvl_Main"));
        FAIL() << "the throw should leave the interpreter";
    } catch (const KKZVLException& e) {
        EXPECT_EQ(Member(*e.Value(), "message"), "Unable to find a handler for exception 13\n");
    }
    EXPECT_EQ(g_compares, 1);
    // The interpreter must take down its frame even when it is left by a C++ exception.
    EXPECT_EQ(g_pCurrentExec, nullptr);
}
