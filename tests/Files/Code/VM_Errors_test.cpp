/*
 * Runs small hand-assembled programs whose instructions fail and checks which channel takes the
 * report: reference errors, run-time errors or fatal errors. The first two let the run go on when
 * their handler returns, while a fatal error leaves every level. Programs call a built-in that
 * yields an unset value to provoke the failure, then store into cells of self, and the tests read
 * those cells to see how far execution got and whether the stack stayed balanced. The report lists
 * and error switches are shared state, so they are cleared or put back around each run.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Error.h"
#include "VM_TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vmrun;

namespace {
constexpr int32_t X = 100001;
constexpr int32_t Y = 100002;

// A built-in whose result is an unset value: the way a missing variable reaches an instruction.
void Unset(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    result->v64 = 0;
    result->flags = 0;
    result->kind = KIND_UNSET;
}

std::vector<std::string>& ReferenceErrors()
{
    // Static because the handler is a lambda without captures and can't reach the fixture; the
    // texts therefore outlive each test and have to be cleared.
    static std::vector<std::string> texts;
    return texts;
}

// Records reference errors instead of letting the default handling act on them. The handler goes
// in after the base set-up and comes out before the base tear-down, so the two nest.
class VMErrors : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        ReferenceErrors().clear();
        m_previousReference =
            VM_SetReferenceErrorHandler([](const char* text) { ReferenceErrors().emplace_back(text); });
        // The programs below reach this built-in as CallI(0, 0), so it has to hold index 0 of the
        // table.
        Function_Add("unset", Unset, 0);
    }
    void TearDown() override
    {
        VM_SetReferenceErrorHandler(m_previousReference);
        // Repeated here for a test that ends before its own reset; a switch left on would hide the
        // reports of later tests.
        g_ErrorsSuppressed = false;
        VMTest::TearDown();
    }

private:
    VMReferenceErrorHandler m_previousReference = nullptr;
    ScopedBuiltinTable m_builtins;
};
} // namespace

TEST_F(VMErrors, ReferenceErrorsOfEveryInstructionTakeOnePath)
{
    // The expected text quotes the variable's name, so it is looked up rather than spelled out.
    const std::string name = Variable_GetName(-9, X);
    struct Case {
        const char* name;
        Asm program; // runs after the unset value was pushed
        std::string text;
    } cases[] = {
        {"conv to bool", Asm().Add(Word(0x07, 5, 4, 0x100)).Popz(4), "could not find lhs variable on conv"},
        {"generic add", Asm().PushD(1).Add(Word(0x0C, 0, 5, 0x100)).Popz(5),
         "could not find variable before '+' operator"},
        {"popz", Asm().Popz(5), "DoPopNull : Could not find variable"},
        {"push through a stack target", Asm().PushVar(-9, X).Popz(5),
         "Variable <unknown_object>." + name + "(100001, -2147483648) cannot be resolved."},
        {"delete through a stack target", Asm().PopVar(-9, X, 8).Popz(5), "Cannot find variable to delete"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReferenceErrors().clear();
        Errors().clear();
        Asm a;
        a.CallI(0, 0);
        // The words can be spliced in as they are because none of these programs holds a branch.
        a.words.insert(a.words.end(), c.program.words.begin(), c.program.words.end());
        a.PushD(5).PopIVar(-1, Y, 0); // the run goes on after a ReferenceError
        // Starts undefined, so a 5 at the end can only come from this round's run having passed
        // the error.
        RValue_SetUndefined(Cell(self, Y));
        Run(Code(a.Exit()));
        // Stops here on a wrong count, as the next line indexes the list.
        ASSERT_EQ(ReferenceErrors().size(), 1u);
        EXPECT_EQ(ReferenceErrors()[0], c.text);
        EXPECT_TRUE(Errors().empty()) << Errors()[0];
        EXPECT_TRUE(Fatals().empty()) << Fatals()[0];
        EXPECT_EQ(Cell(self, Y)->val, 5);
    }
}

// An instruction whose run-time error returns (here to a handler that records it) leaves what its
// success leaves, so a loop of thousands of such rounds keeps its stack: the counter kept on it
// still counts, and each round's result lands where the code stores it.
TEST_F(VMErrors, ReturningErrorsKeepTheStackOfALoop)
{
    constexpr int32_t kRounds = 3000;
    constexpr int32_t Z = 100003;
    constexpr uint32_t D = 0, I = 2, B = 4, V = 5;
    const auto unset = [] { return Asm().CallI(0, 0); };
    struct Case {
        const char* name;
        Asm body; // leaves one value of `type` for self.y
        uint32_t type;
        std::string report;
        uint32_t yKind; // what self.y ends with: its kind, and a number's or bool's value (NaN matches NaN)
        double y;
    } cases[] = {
        {"in of a number", Asm().PushVar(-1, Z).PushD(2).Add(Word(0x15, D, V, 11 << 8)), B,
         "right-hand side of in operator must be an object", KIND_BOOL, 0},
        {"js< of an unset value", unset().PushD(2).Add(Word(0x15, D, V, 7 << 8)), B,
         "could not find lhs variable on assignment", KIND_BOOL, 0},
        {"=== of an unset value", Asm().PushD(2).CallI(0, 0).Add(Word(0x15, V, D, 14 << 8)), B,
         "could not find variable after '==='", KIND_BOOL, 0},
        {"generic add of an unset value", unset().PushD(1).Add(Word(0x0C, D, V, 0x100)), V,
         "could not find variable before '+' operator", KIND_NUMBER, std::nan("")},
        {"generic shift of an unset value", unset().PushD(1).Add(Word(0x13, D, V, 0x100)), V,
         "could not find variable before '<<'", KIND_NUMBER, 0},
        {"unary minus of an unset value", unset().Add(Word(0x11, V, V, 0x100)), V,
         "could not find lhs variable in unary-", KIND_NUMBER, std::nan("")},
        {"conv to bool of an unset value", unset().Add(Word(0x07, V, B, 0x100)), B,
         "could not find lhs variable on conv", KIND_BOOL, 0},
        {"callv of an argument on an unset value", Asm().PushInt(7).ConvIV().PushInt(0).ConvIV().CallI(0, 0).CallV(1), V,
         "Invalid callv target", KIND_UNDEFINED, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReferenceErrors().clear();
        Errors().clear();
        // for (n = 0; n < kRounds; n++) self.y = body; then self.x = the counter left on the stack
        Asm a;
        // The counter stays on the stack under everything the body does. If an error left one
        // value too many or too few, the add at the loop's end would work on the wrong slot and
        // the count would not end at 3000.
        a.PushInt(0);
        const int32_t top = a.Here();
        // Compares a copy, since the comparison uses up its operands and the counter must survive
        // the round.
        a.Dup(I, 0).PushInt(kRounds).Add(Word(0x15, I, I, 1 << 8));
        const int32_t leave = a.BranchForward(0xB8);
        a.words.insert(a.words.end(), c.body.words.begin(), c.body.words.end());
        a.PopVar(-1, 100002, c.type);
        // The distance is in words from the branch itself back to the top, hence negative; the add
        // has to be emitted before Here() is read.
        a.PushI(1).Add(Word(0x0C, I, I)).Branch(0xB6, top - a.Here());
        // The exit distance is known only now that the loop's last word is in place.
        a.Patch(leave);
        a.PopVar(-1, 100001, I);
        RValue_SetNumber(Cell(self, Z), 1);
        RValue_SetUndefined(Cell(self, 100001));
        RValue_SetUndefined(Cell(self, 100002));
        Run(Code(a.Exit()));
        // A case may report through either list, so both are joined; exactly 3000 entries means
        // one report per round, neither lost nor doubled.
        std::vector<std::string> reports = ReferenceErrors();
        reports.insert(reports.end(), Errors().begin(), Errors().end());
        ASSERT_EQ(reports.size(), size_t(kRounds));
        EXPECT_EQ(reports.front(), c.report);
        EXPECT_TRUE(Fatals().empty()) << Fatals()[0];
        EXPECT_EQ(RValue_Kind(*Cell(self, 100001)), KIND_NUMBER);
        EXPECT_EQ(Cell(self, 100001)->val, kRounds);
        const RValue y = *Cell(self, 100002);
        ASSERT_EQ(RValue_Kind(y), c.yKind);
        if (c.yKind != KIND_UNDEFINED) {
            // NaN never compares equal, not even to itself, so it needs its own test.
            if (std::isnan(c.y))
                EXPECT_TRUE(std::isnan(y.val)) << y.val;
            else
                EXPECT_EQ(y.val, c.y);
        }
    }
}

TEST_F(VMErrors, CallOfAnUnsetValueIsAReferenceErrorAndOtherValuesARuntimeError)
{
    // Both calls sit in one program: the second is reached only because the first one's reference
    // error returns. The number then yields two run-time errors, one for the failed lookup of 3
    // and one for the call itself.
    Asm a;
    a.PushInt(0).ConvIV().CallI(0, 0).CallV(0);         // callee unset
    a.PushInt(0).ConvIV().PushInt(3).ConvIV().CallV(0); // callee a number that names nothing
    Run(Code(a.Exit()));
    ASSERT_EQ(ReferenceErrors().size(), 1u);
    EXPECT_EQ(ReferenceErrors()[0], "Invalid callv target");
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "attempting to call invalid function with script index 3");
    EXPECT_EQ(Errors()[1], "Invalid callv target #2");
}

TEST_F(VMErrors, TheBadReferencesSwitchDropsUnresolvableStackTargetsAndCallees)
{
    Asm a;
    a.CallI(0, 0).PushVar(-9, X).PopVar(-1, Y);         // the target is unset: Y gets undefined
    a.PushInt(0).ConvIV().PushInt(3).ConvIV().CallV(0); // a number is no method
    // A number beforehand shows that undefined was really stored, not that the pop was skipped.
    RValue_SetNumber(Cell(self, Y), 5);
    g_VMIgnoreBadReferences = true;
    Run(Code(a.Exit()));
    // Switched off before the checks, so a failing one can't leave it on for other tests.
    g_VMIgnoreBadReferences = false;
    EXPECT_TRUE(ReferenceErrors().empty()) << ReferenceErrors()[0];
    // Only the lookup's message remains; the "Invalid callv target #2" that follows it in the test
    // above is dropped.
    EXPECT_EQ(Errors(), std::vector<std::string>{"attempting to call invalid function with script index 3"});
    EXPECT_EQ(RValue_Kind(*Cell(self, Y)), KIND_UNDEFINED);
}

TEST_F(VMErrors, FatalErrorOfAnInstructionEndsTheWholeRun)
{
    // The division by zero sits in a called script: every level is left, nothing after it runs.
    const int32_t script = Script(Asm().PushI(1).PushI(0).Add(Word(0x09, 2, 2)).PopIVar(-1, X, 2).Exit(), "zvl_div");
    // Suppression silences the message only: in both rounds the flag is raised and the run ends.
    for (const bool suppressed : {false, true}) {
        SCOPED_TRACE(suppressed);
        Fatals().clear();
        // The first round raises the flag, so without this the second would pass on a stale value.
        g_ErrorFlag = false;
        g_ErrorsSuppressed = suppressed;
        RValue_SetUndefined(Cell(self, X));
        RValue_SetUndefined(Cell(self, Y));
        Run(Code(Asm().CallI(FUNCTION_SCRIPT_BASE + script, 0).PopVar(-1, Y).PushI(9).PopIVar(-1, Y, 2).Exit()));
        g_ErrorsSuppressed = false;
        if (suppressed) {
            EXPECT_TRUE(Fatals().empty());
        } else {
            ASSERT_EQ(Fatals().size(), 1u);
            EXPECT_EQ(Fatals()[0], "DoDiv :: Divide by zero");
        }
        EXPECT_TRUE(g_ErrorFlag);
        // X would be set by the script after its division, and Y by the caller after the call
        // returns (finally to 9); both staying undefined shows that neither level resumed.
        EXPECT_EQ(Cell(self, X)->kind & KIND_MASK, KIND_UNDEFINED);
        EXPECT_EQ(Cell(self, Y)->kind & KIND_MASK, KIND_UNDEFINED);
        EXPECT_EQ(g_pCurrentExec, nullptr);
    }
}
