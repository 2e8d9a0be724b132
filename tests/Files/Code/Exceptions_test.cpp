// Script exceptions: try/catch/finally through the internal functions, across script levels and
// frames, rethrow, exceptions nobody catches, Error objects.
#include "ErrorsTestSupport.h"

#include "Files/Code/Code_ExceptionBoundary.h"

using namespace errtest;

namespace {
// Runs try, catch and finally as hand-assembled instruction lists that call the internal
// functions. A hook registers the offsets of the blocks, a throw resumes at one of them, and the
// block then unhooks the try and calls the matching finish function. A throw that no try takes
// leaves Run as a KKZVLException, whose message the tests read. Small built-ins raise the errors,
// count marks and start nested runs; they report through globals that the fixture resets.
int g_marks = 0;
CCode* g_nested = nullptr;
bool g_sawUnwinding = false;

void TestMark(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    ++g_marks;
}

void TestOops(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    KKSetString(result, "oops");
}

void TestError(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    // Uses a format argument, so the expected message "bad thing" also shows that the text was
    // formatted.
    KKError("bad %s", "thing");
}

void TestRaise(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    // Ends up as the exception struct with this message, whereas JS_ThrowReferenceError makes an
    // Error object.
    JS_RaiseError("raised plainly");
}

void TestReferenceError(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    JS_ThrowReferenceError("no such variable");
}

// Hands its arguments to the try hook as a call through a method value or callv would: the
// current function is the hook, but the instruction that runs is no call of it.
void TestForwardToTryHook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    const FunctionRecord* saved = g_pCurrentFunction;
    // A built-in's id is its index in the records, so HookId, which registers the hook if needed,
    // gives the entry directly.
    g_pCurrentFunction = &g_BuiltinFunctions.records[HookId()];
    F_JS_TryHook(result, self, other, argc, args);
    g_pCurrentFunction = saved;
}

// Runs g_nested in a frame of its own, as a built-in that calls back into script code does.
void TestNested(RValue* result, CInstance* self, CInstance* other, int32_t, RValue*)
{
    VM_ExecCode(g_nested, reinterpret_cast<KKObjectBase*>(self), reinterpret_cast<KKObjectBase*>(other), result,
                nullptr, 0, nullptr);
    // A throw meant for a try in an outer frame comes back from VM_ExecCode as an ordinary return,
    // so native code has to ask whether it is still unwinding. Read at once, before the outer
    // frame catches it.
    g_sawUnwinding = JS_IsUnwinding();
}

class Exceptions : public ErrorsTest {
protected:
    void SetUp() override
    {
        ErrorsTest::SetUp();
        g_marks = 0;
        g_sawUnwinding = false;
        g_nested = nullptr;
    }

    // M: try { body } catch (e) { return e; }, with the body written by the caller.
    template <typename Body> CCode* CatchingCode(Body body, const char* name = "zvl_Main")
    {
        Asm a;
        int32_t catchAt, finallyAt;
        // Stores the word indexes of two placeholder pushes. Only catchAt is patched below, so the
        // finally offset stays -1, meaning none.
        a.Hook(&catchAt, &finallyAt);
        body(a);
        // Reached only when the body did not throw; -100 differs from the values the tests throw.
        a.Number(-100).Ret();
        // Takes the current offset, so it must stand directly before the first instruction of the
        // catch block. With the body Number(7).Throw(), the hook takes 7 words, the body 5 and the
        // return of -100 takes 3, so the block starts at word 15, byte 60.
        a.Target(catchAt);
        a.Unhook().FinishCatch().Ret();
        return Code(a, name);
    }
};

double NumberOf(const RValue& v)
{
    // Yields -999 for any other kind, so a wrong result fails the comparison instead of being read
    // as a number.
    return RValue_Kind(v) == KIND_NUMBER ? v.val : -999.0;
}
} // namespace

TEST_F(Exceptions, ThrowIsCaughtInTheSameLevel)
{
    CCode* code = CatchingCode([](Asm& a) { a.Number(7).Throw(); });
    RValue result = Run(code);
    EXPECT_EQ(NumberOf(result), 7.0);
    // Finishing the catch must clear the whole exception state, or the next throw would start from
    // leftovers.
    EXPECT_EQ(g_JSException.pending, 0);
    EXPECT_EQ(g_JSException.unwinding, 0);
    EXPECT_EQ(g_JSException.handlingFrame, nullptr);
}

TEST_F(Exceptions, ThrowInACalledScriptIsCaughtByTheCaller)
{
    Asm inner;
    // The script has no try of its own, so the throw ends its level and the return of 0 is never
    // reached.
    inner.Number(9).Throw().Number(0).Ret();
    const int32_t script = Script(inner, "zvl_Script_inner");
    CCode* code = CatchingCode([&](Asm& a) { a.Call(script, 0).Popz(); });
    RValue result = Run(code);
    EXPECT_EQ(NumberOf(result), 9.0);
    EXPECT_FALSE(JS_IsUnwinding());
}

TEST_F(Exceptions, FinallyOnlyBlockRunsAndThrowsAgainToTheOuterTry)
{
    const int32_t mark = BuiltinId("exc_mark", TestMark, 0);
    Asm inner;
    int32_t catchAt, finallyAt;
    // catchAt is never patched here, so this try has a finally block and no catch.
    inner.Hook(&catchAt, &finallyAt);
    inner.Number(5).Throw().Number(0).Ret();
    inner.Target(finallyAt);
    // Unhook comes first, so that the throw repeated by FinishFinally goes to the caller's try and
    // not back to this one. The return of 0 would be reached only if nothing were thrown again.
    inner.Unhook().Call(mark, 0).Popz().FinishFinally().Number(0).Ret();
    const int32_t script = Script(inner, "zvl_Script_finally");
    CCode* code = CatchingCode([&](Asm& a) { a.Call(script, 0).Popz(); });
    RValue result = Run(code);
    EXPECT_EQ(NumberOf(result), 5.0);
    EXPECT_EQ(g_marks, 1);
}

TEST_F(Exceptions, FinallyAfterAHandledCatchDoesNotThrowAgain)
{
    const int32_t mark = BuiltinId("exc_mark", TestMark, 0);
    Asm a;
    int32_t catchAt, finallyAt;
    a.Hook(&catchAt, &finallyAt);
    a.Number(4).Throw().Number(-100).Ret();
    a.Target(catchAt);
    // catch: drop the value, finish, fall into the finally block.
    a.Popz().Unhook().FinishCatch();
    a.Target(finallyAt);
    // FinishCatch has already settled the exception, so FinishFinally finds nothing to throw again
    // and the code goes on to return 42.
    a.Call(mark, 0).Popz().FinishFinally().Number(42).Ret();
    RValue result = Run(Code(a, "zvl_Main"));
    EXPECT_EQ(NumberOf(result), 42.0);
    EXPECT_EQ(g_marks, 1);
    EXPECT_EQ(g_JSException.pending, 0);
}

TEST_F(Exceptions, RethrowFromACatchReachesTheOuterCatch)
{
    Asm a;
    int32_t outerCatch, outerFinally, innerCatch, innerFinally;
    a.Hook(&outerCatch, &outerFinally);
    // Hooked last, so this try gets the throw first; the outer one takes over once it is unhooked.
    a.Hook(&innerCatch, &innerFinally);
    a.Number(3).Throw().Number(-100).Ret();
    a.Target(innerCatch);
    // Unhooks the inner try before throwing, or the value would come back to this same block. The
    // caught 3 is still on the stack and serves as the argument of the throw.
    a.Unhook().Throw().Number(-200).Ret(); // throws the caught value again
    a.Target(outerCatch);
    a.Unhook().FinishCatch().Ret();
    RValue result = Run(Code(a, "zvl_Main"));
    EXPECT_EQ(NumberOf(result), 3.0);
}

TEST_F(Exceptions, RunTimeErrorInsideTryIsCaughtAsTheExceptionStruct)
{
    const int32_t error = BuiltinId("exc_error", TestError, 0);
    CCode* code = CatchingCode([&](Asm& a) { a.Call(error, 0).Popz(); });
    RValue result = Run(code);
    ASSERT_EQ(RValue_Kind(result), KIND_OBJECT);
    EXPECT_STREQ(result.pObj->m_pClassName, "KKZVLException");
    EXPECT_EQ(Member(result, "message"), "bad thing");
    // Names the code that was running, not the built-in that raised the error.
    EXPECT_EQ(Member(result, "script"), "zvl_Main");
    RValue_SetUndefined(&result);
}

TEST_F(Exceptions, PlainRaiseIsARunTimeErrorWithItsMessage)
{
    const int32_t raise = BuiltinId("exc_raise", TestRaise, 0);
    CCode* code = CatchingCode([&](Asm& a) { a.Call(raise, 0).Popz(); });
    RValue result = Run(code);
    ASSERT_EQ(RValue_Kind(result), KIND_OBJECT);
    EXPECT_STREQ(result.pObj->m_pClassName, "KKZVLException") << "no Error object";
    EXPECT_EQ(Member(result, "message"), "raised plainly");
    RValue_SetUndefined(&result);
}

TEST_F(Exceptions, ThrowInANestedFrameIsCaughtInTheOuterFrame)
{
    Asm nested;
    nested.Number(11).Throw().Number(0).Ret();
    g_nested = Code(nested, "zvl_Nested");
    const int32_t call = BuiltinId("exc_nested", TestNested, 0);
    // The outer code calls the built-in, which runs the nested code in a second frame. That frame
    // has no try for the 11, so it returns to the built-in still unwinding, and the outer frame
    // then resumes at its catch block.
    CCode* code = CatchingCode([&](Asm& a) { a.Call(call, 0).Popz(); });
    RValue result = Run(code);
    EXPECT_EQ(NumberOf(result), 11.0);
    EXPECT_TRUE(g_sawUnwinding) << "the native caller sees the throw still unwinding";
    EXPECT_FALSE(JS_IsUnwinding());
}

TEST_F(Exceptions, TryRecordDiesWithItsScriptLevel)
{
    // The script returns while its try is still hooked; a later throw in the caller is uncaught.
    Asm inner;
    int32_t catchAt, finallyAt;
    // The script returns without unhooking, so its record must go with its level. If it stayed,
    // the later throw of 8 would resume inside a script that has already returned.
    inner.Hook(&catchAt, &finallyAt);
    inner.Number(1).Ret();
    inner.Target(catchAt);
    inner.Number(-1).Ret();
    const int32_t script = Script(inner, "zvl_Script_hooked");
    Asm a;
    a.Call(script, 0).Popz().Number(8).Throw().Number(0).Ret();
    CCode* code = Code(a, "zvl_Main");
    try {
        Run(code);
        FAIL() << "the throw should have left the interpreter";
    } catch (const KKZVLException& e) {
        EXPECT_EQ(Member(*e.Value(), "message"), "Unable to find a handler for exception 8\n");
    }
}

TEST_F(Exceptions, UncaughtStringLeavesAsRunTimeErrorNamingIt)
{
    const int32_t oops = BuiltinId("exc_oops", TestOops, 0);
    Asm a;
    // No Popz follows the call, so the string it returned is still on the stack for the throw to
    // take.
    a.Call(oops, 0).Throw().Number(0).Ret();
    CCode* code = Code(a, "zvl_Main");
    try {
        Run(code);
        FAIL() << "the throw should have left the interpreter";
    } catch (const KKZVLException& e) {
        EXPECT_EQ(Member(*e.Value(), "message"), "Unable to find a handler for exception oops\n");
    }
    EXPECT_EQ(g_pCurrentExec, nullptr);
    EXPECT_FALSE(JS_IsUnwinding());
}

TEST_F(Exceptions, CaughtReferenceErrorIsAnErrorObject)
{
    const int32_t reference = BuiltinId("exc_reference", TestReferenceError, 0);
    CCode* code = CatchingCode([&](Asm& a) { a.Call(reference, 0).Popz(); });
    RValue result = Run(code);
    ASSERT_EQ(RValue_Kind(result), KIND_OBJECT);
    EXPECT_STREQ(result.pObj->m_pClassName, "Error");
    EXPECT_EQ(Member(result, "message"), "no such variable");
    EXPECT_EQ(Member(result, "name"), "ReferenceError");
    // The code was made without source or debug info, and its line is given as -1.
    EXPECT_EQ(Member(result, "callstack"), "zvl_Main:-1\n");
    EXPECT_EQ(result.pObj->m_pPrototype, nullptr);
    // The error has no prototype pointer; slot 0 holds a separate object instead. That object's
    // constructor property leads back to the error, and its own prototype is the common object
    // prototype.
    RValue* holder = result.pObj->FindSlot(0);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(RValue_Kind(*holder), KIND_OBJECT);
    EXPECT_EQ(holder->flags, 6u);
    RValue* constructor = holder->pObj->FindProperty("constructor");
    ASSERT_NE(constructor, nullptr);
    EXPECT_EQ(constructor->pObj, result.pObj);
    EXPECT_EQ(holder->pObj->m_pPrototype, g_pObjectPrototype);
}

TEST_F(Exceptions, UncaughtErrorObjectNamesItsCallstackOnASecondLine)
{
    const int32_t reference = BuiltinId("exc_reference", TestReferenceError, 0);
    Asm a;
    // Nothing here calls the throw function: the built-in raises the error itself, and no try is
    // hooked.
    a.Call(reference, 0).Popz().Number(0).Ret();
    try {
        Run(Code(a, "zvl_Main"));
        FAIL() << "the ReferenceError should have left the interpreter";
    } catch (const KKZVLException& e) {
        const std::string message = Member(*e.Value(), "message");
        const std::string prefix = "Unable to find a handler for exception ";
        // The callstack text "zvl_Main:-1\n" on a line of its own, followed by the newline that
        // ends the message.
        const std::string suffix = "\nzvl_Main:-1\n\n";
        EXPECT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
        // Guards the substr below: with a message shorter than the suffix, the unsigned
        // subtraction would wrap around and substr would throw.
        ASSERT_GT(message.size(), prefix.size() + suffix.size());
        EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix) << message;
        EXPECT_NE(message.find("no such variable"), std::string::npos) << message;
    }
}

TEST_F(Exceptions, TryHookOutsideTheInterpreterRegistersNothing)
{
    RValue args[2] = {VM_MakeNumber(8), VM_MakeNumber(-1)};
    RValue result = Undefined();
    F_JS_TryHook(&result, nullptr, nullptr, 2, args);
    // Unhooking with nothing registered must do no harm.
    F_JS_TryUnhook(&result, nullptr, nullptr, 0, nullptr);
    EXPECT_FALSE(VM_IsTryActive());
    const RValue thrown = VM_MakeNumber(2);
    try {
        // With no interpreter running and no try, the value reaches the native caller directly as
        // a C++ exception.
        JS_ThrowValue(&thrown);
        FAIL() << "no try block exists";
    } catch (const KKZVLException& e) {
        EXPECT_EQ(Member(*e.Value(), "message"), "Unable to find a handler for exception 2\n");
    }
}

TEST_F(Exceptions, TryHookReachedIndirectlyIsRefusedAndNamesNoResumePoint)
{
    // try { throw 7 } catch (e) { return e } with the hook reached through a forwarding built-in:
    // its catch offset was never checked, so the hook refuses with an error that no try catches.
    const int32_t forward = BuiltinId("test_forward_to_try_hook", TestForwardToTryHook, 2);
    Asm a;
    // Lays out the same words as Hook but calls the forwarding built-in. The first number takes
    // two words, so catchAt is 2, the push that Target patches later.
    a.Number(-1);
    const int32_t catchAt = static_cast<int32_t>(a.words.size());
    a.Number(-1).Call(forward, 2).Popz();
    a.Number(7).Throw();
    a.Number(-100).Ret();
    a.Target(catchAt);
    a.Unhook().FinishCatch().Ret();
    CCode* code = Code(a, "zvl_Main");
    try {
        Run(code);
        FAIL() << "the refusal must end the run";
    } catch (const KKZVLException& e) {
        // The message shows that the run ended at the hook: the 7 was never thrown, and the catch
        // block did not take the refusal.
        EXPECT_EQ(Member(*e.Value(), "message"), "A try block can only be entered by the compiled try statement");
    }
    EXPECT_FALSE(VM_IsTryActive());
}

TEST_F(Exceptions, ExceptionCopiesKeepTheirValue)
{
    RValue text = Undefined();
    KKSetString(&text, "kept");
    KKZVLException first(&text);
    // Drops the test's own reference, so from here the text lives only through what the exception
    // holds.
    RValue_SetUndefined(&text);
    // Both exceptions are destroyed at the end of the test, so the copy needs a hold of its own on
    // the string; a shared one would be released twice.
    KKZVLException second(first);
    EXPECT_EQ(Text(*first.Value()), "kept");
    EXPECT_EQ(Text(*second.Value()), "kept");
}
