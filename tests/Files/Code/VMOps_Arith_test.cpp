/*
 * Checks the stack handlers of add, sub, mul, div, rem and mod by pushing two operands, running
 * one handler and comparing both the slot it leaves and the reports it raised. Tables of results
 * go through RunBinaryResults and tables of failures through RunFailures; tests about reference
 * counts or string lengths build their stack by hand. The left operand is pushed first, so the
 * right one lies on top, and a result ends where the operands ended, at base, however wide it is.
 * The mode selects the path: 0 goes by the slot types, while 1, and for add also 2, converts as
 * the language does, except that rem stays typed.
 */
#include "VMOps_Stack.h"
#include "support/NumericLimits.h"

#include <sys/mman.h>

#include <cmath>
#include <limits>

using namespace vmtest;

namespace {
// mod is the default, so a seventh operator added to the tables needs a case of its own or its
// trace would say mod.
const char* OpName(uint32_t op)
{
    switch (op) {
    case OP_ADD:
        return "add";
    case OP_SUB:
        return "sub";
    case OP_MUL:
        return "mul";
    case OP_DIV:
        return "div";
    case OP_REM:
        return "rem";
    default:
        return "mod";
    }
}

// Operands are named in push order, left before right, so a trace reads like the row of the table
// it came from.
std::string Name(const BinaryCase& c)
{
    return std::string(OpName(c.op)) + " mode " + std::to_string(c.mode) + " " + Describe(c.left) + " " +
           Describe(c.right);
}

// The shared runner knows nothing of this suite's operator names, so it is handed Name to label a
// failing row.
void RunResults(const std::vector<BinaryCase>& cases)
{
    RunBinaryResults(cases, [](const BinaryCase& c) { return Name(c); });
}

// One row of a failure table. The three lists are compared whole, so an empty list demands that no
// report of that sort was made. The mode comes last and defaults to 0, which lets the rows of the
// typed path leave it out.
struct FailureCase {
    uint32_t op;
    Val left;
    Val right;
    std::vector<std::string> errors;     // run-time errors, in order
    std::vector<std::string> fatals;     // fatal errors
    std::vector<std::string> references; // ReferenceErrors
    uint32_t mode = 0;
};

// Runs each case: the reports must be exactly those listed, the operands are dropped and, unless
// a fatal error ended the run, the number NaN takes their place.
void RunFailures(const std::vector<FailureCase>& cases)
{
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(std::string(OpName(c.op)) + " mode " + std::to_string(c.mode) + " " + Describe(c.left) + " " +
                     Describe(c.right));
        // Declared anew for each case and ahead of the handler, because the lists read below
        // through the class's static functions must hold this case's reports alone.
        ErrorCapture errors;
        Stack st;
        uint8_t* base = nullptr;
        uint8_t* sp = RunBinary(st, c.op, c.left, c.right, c.mode, &base);
        // The expected leftover is a whole number value even where the operands were typed slots.
        // It applies only when run-time errors or ReferenceErrors were reported without a fatal
        // one.
        ExpectLeftAfterErrors(st, sp, base, VNum(kNaN));
        // The vectors are compared in full, so an extra report, a missing one or a changed order
        // fails the case just as a wrong text does.
        EXPECT_EQ(ErrorCapture::Errors(), c.errors);
        EXPECT_EQ(ErrorCapture::Fatals(), c.fatals);
        EXPECT_EQ(ErrorCapture::ReferenceErrors(), c.references);
    }
}
} // namespace

// The wider operand sets the result type: a double on either side gives a double, else an int64
// gives an int64, and two int32 stay int32. One pair departs from this: rem of a double by an
// int64 gives an int64, so 9.5 rem 2 is the int64 4. rem is the whole quotient of the operands cut
// to integers (7.9 and 2.5 become 7 and 2, giving 3), while mod is the remainder with the left
// operand's sign (-7 mod 3 is -1).
TEST(VMOpsArith, TypedNumericPairs)
{
    // The edge rows pin wrap-around: 65536 * 65536 is 2^32, which is 0 in int32 but kept once one
    // side is int64. The lowest integer divided by -1 has no positive counterpart; in C++ that
    // division is undefined, yet the rows want the lowest integer back, and 0 from mod. A double
    // beyond int64, such as 1e300, is cut to kMin64 before rem divides. Dividing doubles by zero
    // gives infinity or NaN and no report.
    RunResults({
        {OP_ADD, Dv(1.5), Dv(2.25), Dv(3.75)},
        {OP_ADD, Dv(1.5), Iv(2), Dv(3.5)},
        {OP_ADD, Iv(2), Dv(1.5), Dv(3.5)},
        {OP_ADD, Dv(0.5), Lv(1LL << 40), Dv(1099511627776.5)},
        {OP_ADD, Lv(3), Dv(0.25), Dv(3.25)},
        {OP_ADD, Iv(kMax32), Iv(1), Iv(kMin32)},
        {OP_ADD, Iv(-1), Lv(1LL << 40), Lv((1LL << 40) - 1)},
        {OP_ADD, Lv(1LL << 40), Iv(-2), Lv((1LL << 40) - 2)},
        {OP_ADD, Lv(kMax64), Lv(1), Lv(kMin64)},
        {OP_SUB, Dv(1.0), Dv(0.25), Dv(0.75)},
        {OP_SUB, Dv(5.5), Iv(2), Dv(3.5)},
        {OP_SUB, Iv(2), Dv(0.5), Dv(1.5)},
        {OP_SUB, Dv(10), Lv(4), Dv(6)},
        {OP_SUB, Lv(4), Dv(10), Dv(-6)},
        {OP_SUB, Iv(kMin32), Iv(1), Iv(kMax32)},
        {OP_SUB, Iv(kMin32), Lv(1), Lv(int64_t{kMin32} - 1)},
        {OP_SUB, Lv(5), Iv(-3), Lv(8)},
        {OP_SUB, Lv(kMin64), Lv(1), Lv(kMax64)},
        {OP_MUL, Dv(1.5), Dv(4), Dv(6)},
        {OP_MUL, Dv(1.5), Iv(3), Dv(4.5)},
        {OP_MUL, Iv(3), Dv(0.5), Dv(1.5)},
        {OP_MUL, Dv(0.5), Lv(6), Dv(3)},
        {OP_MUL, Lv(6), Dv(0.5), Dv(3)},
        {OP_MUL, Iv(65536), Iv(65536), Iv(0)},
        {OP_MUL, Iv(65536), Lv(65536), Lv(1LL << 32)},
        {OP_MUL, Lv(-3), Iv(7), Lv(-21)},
        {OP_MUL, Lv(1LL << 62), Lv(4), Lv(0)},
        {OP_DIV, Dv(7), Dv(2), Dv(3.5)},
        {OP_DIV, Dv(7), Iv(2), Dv(3.5)},
        {OP_DIV, Iv(7), Dv(2), Dv(3.5)},
        {OP_DIV, Dv(9), Lv(2), Dv(4.5)},
        {OP_DIV, Lv(9), Dv(2), Dv(4.5)},
        {OP_DIV, Iv(7), Iv(2), Iv(3)},
        {OP_DIV, Iv(-7), Iv(2), Iv(-3)},
        {OP_DIV, Iv(-7), Lv(2), Lv(-3)},
        {OP_DIV, Lv(7), Iv(-2), Lv(-3)},
        {OP_DIV, Lv(1LL << 40), Lv(1024), Lv(1LL << 30)},
        {OP_DIV, Dv(1), Dv(0), Dv(kInf)},
        {OP_DIV, Dv(0), Dv(0), Dv(kNaN)},
        {OP_DIV, Iv(kMin32), Iv(-1), Iv(kMin32)},
        {OP_DIV, Lv(kMin64), Lv(-1), Lv(kMin64)},
        {OP_DIV, Lv(kMin64), Iv(-1), Lv(kMin64)},
        {OP_REM, Dv(7.9), Dv(2.5), Dv(3)},
        {OP_REM, Dv(-7.9), Dv(2), Dv(-3)},
        {OP_REM, Iv(7), Dv(2.5), Dv(3)},
        {OP_REM, Lv(1LL << 40), Dv(2.9), Dv(549755813888.0)},
        {OP_REM, Dv(9.5), Iv(2), Dv(4)},
        {OP_REM, Dv(9.5), Lv(2), Lv(4)},
        {OP_REM, Iv(9), Lv(-2), Lv(-4)},
        {OP_REM, Lv(9), Iv(2), Lv(4)},
        {OP_REM, Lv(-9), Lv(2), Lv(-4)},
        {OP_REM, Iv(9), Iv(2), Iv(4)},
        {OP_REM, Iv(kMin32), Iv(-1), Iv(kMin32)},
        {OP_REM, Iv(kMin32), Dv(-1), Dv(static_cast<double>(kMin32))},
        {OP_REM, Dv(1e300), Dv(1), Dv(static_cast<double>(kMin64))},
        {OP_MOD, Dv(-7), Dv(3), Dv(-1)},
        {OP_MOD, Dv(7.5), Dv(-2), Dv(1.5)},
        {OP_MOD, Iv(7), Dv(2.5), Dv(2)},
        {OP_MOD, Lv(7), Dv(2.5), Dv(2)},
        {OP_MOD, Dv(7.5), Iv(2), Dv(1.5)},
        {OP_MOD, Dv(-7.5), Lv(2), Dv(-1.5)},
        {OP_MOD, Iv(-7), Lv(3), Lv(-1)},
        {OP_MOD, Lv(7), Iv(-3), Lv(1)},
        {OP_MOD, Iv(-7), Iv(3), Iv(-1)},
        {OP_MOD, Lv(-7), Lv(3), Lv(-1)},
        {OP_MOD, Iv(kMin32), Iv(-1), Iv(0)},
        {OP_MOD, Lv(kMin64), Lv(-1), Lv(0)},
        {OP_MOD, Lv(kMin64), Iv(-1), Lv(0)},
        {OP_MOD, Dv(5), Dv(kNaN), Dv(kNaN)},
    });
}

// One whole value among the operands is enough to make the result a whole value, whose kind
// follows the same widening as typed slots. For example int32 5 plus a value holding kMax32 wraps
// to kMin32 + 4 and stays an int32 value. A bool value counts as a number, so true + 2 is 3.
// Unlike add, sub keeps the fraction of a parsed string: 10 - "4.5" is 5.5.
TEST(VMOpsArith, WholeValueOperandsGiveWholeValueResults)
{
    RunResults({
        {OP_ADD, VNum(1.5), VNum(2), VNum(3.5)},
        {OP_ADD, VI32(5), Iv(3), VI32(8)},
        {OP_ADD, Iv(5), VI32(kMax32), VI32(kMin32 + 4)},
        {OP_ADD, VI64(5), VI32(-3), VI64(2)},
        {OP_ADD, VBool(1), Dv(2), VNum(3)},
        {OP_ADD, Lv(1), VNum(0.5), VNum(1.5)},
        // The parsed right string is cut to an integer before it is added.
        {OP_ADD, VNum(1), VStr("3.9"), VNum(4)},
        {OP_ADD, VStr("ab"), VStr("cd"), VStr("abcd")},
        {OP_ADD, Sv("ab"), VStr(""), VStr("ab")},
        {OP_SUB, VNum(10), VStr("4.5"), VNum(5.5)},
        {OP_SUB, VI32(1), VI32(3), VI32(-2)},
        {OP_SUB, VI64(1), Iv(3), VI64(-2)},
        {OP_MUL, VNum(3), VStr("ab"), VStr("ababab")},
        {OP_MUL, VI32(2), VI64(3), VI64(6)},
        {OP_DIV, VI32(7), VI32(2), VI32(3)},
        {OP_DIV, VNum(1), VI32(4), VNum(0.25)},
        {OP_REM, VNum(7.9), VNum(2.5), VNum(3)},
        {OP_REM, VNum(9.5), VI64(2), VI64(4)},
        {OP_MOD, VNum(-7), VNum(3), VNum(-1)},
        {OP_MOD, VI32(-7), VI32(3), VI32(-1)},
        {OP_MOD, VStr("7"), Iv(4), VNum(3)},
    });
}

// add parses a right-hand string as a 64-bit integer prefix and then fits it to the left type:
// "40x" gives 40, "3.9" gives 3, and "4294967297" (2^32 + 1) added to an int32 0 gives 1. The
// other operators read strings as doubles and give a double, so 7 / "2" is 3.5 although 7 / 2 on
// two int32 is 3. mul repeats a right-hand string by the left count cut to an integer: 2.9 repeats
// twice, while 0 or a negative count gives the empty string.
TEST(VMOpsArith, StringOperandsOnTheTypedPath)
{
    RunResults({
        {OP_ADD, Dv(1.5), Sv("3.9"), Dv(4.5)},    {OP_ADD, Dv(1), Sv(" 7"), Dv(8)},
        {OP_ADD, Iv(2), Sv("40x"), Iv(42)},       {OP_ADD, Iv(kMax32), Sv("1"), Iv(kMin32)},
        {OP_ADD, Iv(0), Sv("4294967297"), Iv(1)}, {OP_ADD, Lv(2), Sv("-12abc"), Lv(-10)},
        {OP_ADD, Sv("ab"), Sv("cd"), Sv("abcd")}, {OP_ADD, Sv(""), Sv(""), Sv("")},
        {OP_MUL, Dv(3), Sv("ab"), Sv("ababab")},  {OP_MUL, Dv(2.9), Sv("ab"), Sv("abab")},
        {OP_MUL, Iv(-1), Sv("ab"), Sv("")},       {OP_MUL, Iv(0), Sv("ab"), Sv("")},
        {OP_MUL, Iv(1000000), Sv(""), Sv("")},    {OP_SUB, Sv("10"), Dv(2.5), Dv(7.5)},
        {OP_SUB, Iv(10), Sv("2.5"), Dv(7.5)},     {OP_SUB, Sv("12abc"), Lv(2), Dv(10)},
        {OP_DIV, Iv(7), Sv("2"), Dv(3.5)},        {OP_DIV, Sv("1"), Sv("4"), Dv(0.25)},
        {OP_REM, Sv("7.9"), Iv(2), Dv(3)},        {OP_REM, Lv(9), Sv("2"), Dv(4)},
        {OP_MOD, Sv("7"), Sv("3"), Dv(1)},        {OP_MOD, Sv("7"), Iv(4), Dv(3)},
    });
}

// Two outcomes need two kinds of check. add still delivers a result, so its rows are run here and
// their slot is compared; the other operators end in a fatal error, which RunFailures covers.
TEST(VMOpsArith, UnparsableStringsReportAndGoOn)
{
    // add keeps going with 0; sub, div, rem and mod then stop with their string error.
    struct Case {
        uint32_t op;
        Val left;
        Val right;
        Val result;
        std::string error;
    };
    // The error names the type add was parsing for: float beside a double, int64 beside either
    // integer width. With 0 in place of the string, the result equals the left operand.
    const Case cases[] = {
        {OP_ADD, Dv(1.5), Sv("zz"), Dv(1.5), "unable to convert string \"zz\" to float"},
        {OP_ADD, Iv(4), Sv("zz"), Iv(4), "unable to convert string \"zz\" to int64"},
        {OP_ADD, Lv(4), Sv(""), Lv(4), "unable to convert string \"\" to int64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.left) + Describe(c.right));
        ErrorCapture errors;
        Stack st;
        uint8_t* base = nullptr;
        uint8_t* sp = RunBinary(st, c.op, c.left, c.right, 0, &base);
        // The position has to be right before the slot is read; with a wrong one ExpectSlot would
        // look at bytes that belong to something else.
        ASSERT_EQ(sp, base - Width(c.result));
        ExpectSlot(st, sp, c.result);
        EXPECT_EQ(ErrorCapture::Errors(), std::vector<std::string>{c.error});
        EXPECT_TRUE(ErrorCapture::Fatals().empty());
    }
    // These operators parse strings as doubles whatever the other operand is, so the text says
    // float even beside an int32.
    const std::string abc = "unable to convert string \"abc\" to float";
    // Both reports are expected for each row, the conversion's run-time error and the operator's
    // fatal one. The fatal text carries :1: where div or rem met a string value on the right; a
    // typed string slot or a left-hand string has no number.
    RunFailures({
        {OP_SUB, VStr("abc"), VNum(1), {abc}, {"DoSub :: Execution Engine - Cannot operate on string type"}, {}},
        {OP_SUB, VNum(1), VStr("abc"), {abc}, {"DoSub :: Execution Engine - Cannot operate on string type"}, {}},
        {OP_DIV, Dv(1), VStr("abc"), {abc}, {"DoDiv :1: Execution Engine - Cannot operate on string type"}, {}},
        {OP_DIV, Dv(1), Sv("abc"), {abc}, {"DoDiv :: Execution Engine - Cannot operate on string type"}, {}},
        {OP_DIV, VStr("abc"), VNum(1), {abc}, {"DoDiv :: Execution Engine - Cannot operate on string type"}, {}},
        {OP_REM, Iv(1), VStr("abc"), {abc}, {"DoRem :1: Execution Engine - Cannot operate on string type"}, {}},
        {OP_REM, Sv("abc"), Iv(1), {abc}, {"DoRem :: Execution Engine - Cannot operate on string type"}, {}},
        {OP_MOD, Iv(1), VStr("abc"), {abc}, {"DoMod :: Execution Engine - Cannot operate on string type"}, {}},
    });
}

// The type pair alone decides here, so the fatal error comes with no conversion error before it.
// Order matters: 1.5 + "3.9" has a rule, but a string on the left of a number does not. mul
// accepts an int32 or a double as the repeat count, yet not an int64, and never a string on the
// left. The texts are compared exactly, including the missing space in "DoSub::".
TEST(VMOpsArith, PairsWithoutARuleAreFatal)
{
    RunFailures({
        {OP_ADD, Sv("1"), Dv(1), {}, {"DoAdd :: Execution Error"}, {}},
        {OP_ADD, VStr("1"), VNum(1), {}, {"DoAdd :: Execution Error"}, {}},
        {OP_ADD, Fv(1), Fv(1), {}, {"DoAdd :: Execution Error"}, {}},
        {OP_ADD, Bv(1), Bv(1), {}, {"DoAdd :: Execution Error"}, {}},
        {OP_ADD, Iv(1), Bv(1), {}, {"DoAdd :: Execution Error"}, {}},
        {OP_SUB, Fv(1), Dv(1), {}, {"DoSub:: Execution Error"}, {}},
        {OP_SUB, Bv(1), Iv(1), {}, {"DoSub:: Execution Error"}, {}},
        {OP_MUL, Sv("ab"), Dv(2), {}, {"DoMul :: Execution Error"}, {}},
        {OP_MUL, Sv("ab"), Sv("cd"), {}, {"DoMul :: Execution Error"}, {}},
        {OP_MUL, Lv(2), Sv("ab"), {}, {"DoMul :: Execution Error"}, {}},
        {OP_MUL, Bv(1), Dv(2), {}, {"DoMul :: Execution Error"}, {}},
        {OP_DIV, Bv(1), Iv(1), {}, {"DoDiv :: Execution Error"}, {}},
        {OP_DIV, Fv(1), Fv(1), {}, {"DoDiv :: Execution Error"}, {}},
        {OP_REM, Fv(1), Iv(1), {}, {"DoRem :: Execution Error"}, {}},
        {OP_MOD, Bv(1), Bv(1), {}, {"DoMod :: Execution Error"}, {}},
        {OP_ADD, Uv(), Dv(1), {}, {"DoAdd :: Execution Error"}, {}},
    });
}

// div fails only when both operands are integers, since doubles divide to infinity or NaN. rem
// cuts its divisor to an integer first, so 0.5 and -0.99 both count as zero. mod keeps the
// fraction but takes a tiny double divisor such as 1e-11 for zero. The closing rows mark the near
// side of those limits; the expected remainder for 1e-10 comes from std::fmod, because that
// divisor has no exact binary form to work out by hand.
TEST(VMOpsArith, DivisionByZeroIsFatalWhereIntegersDivide)
{
    RunFailures({
        {OP_DIV, Iv(7), Iv(0), {}, {"DoDiv :: Divide by zero"}, {}},
        {OP_DIV, Iv(7), Lv(0), {}, {"DoDiv :: Divide by zero"}, {}},
        {OP_DIV, Lv(7), Iv(0), {}, {"DoDiv :: Divide by zero"}, {}},
        {OP_DIV, VI64(7), VI64(0), {}, {"DoDiv :: Divide by zero"}, {}},
        {OP_REM, Dv(7), Dv(0.5), {}, {"DoRem :: Divide by zero"}, {}},
        {OP_REM, Dv(7), Dv(-0.99), {}, {"DoRem :: Divide by zero"}, {}},
        {OP_REM, Iv(7), Dv(0), {}, {"DoRem :: Divide by zero"}, {}},
        {OP_REM, Lv(7), Dv(0.2), {}, {"DoRem :: Divide by zero"}, {}},
        {OP_REM, Dv(7), Iv(0), {}, {"DoRem :: Divide by zero"}, {}},
        {OP_REM, Dv(7), Lv(0), {}, {"DoRem :: Divide by zero"}, {}},
        {OP_REM, Iv(7), Iv(0), {}, {"DoRem :: Divide by zero"}, {}},
        {OP_REM, Lv(7), Lv(0), {}, {"DoRem :: Divide by zero"}, {}},
        {OP_MOD, Dv(5), Dv(1e-11), {}, {"DoMod :: Divide by zero"}, {}},
        {OP_MOD, Iv(5), Dv(0), {}, {"DoMod :: Divide by zero"}, {}},
        {OP_MOD, Dv(5), Iv(0), {}, {"DoMod :: Divide by zero"}, {}},
        {OP_MOD, Dv(5), Lv(0), {}, {"DoMod :: Divide by zero"}, {}},
        {OP_MOD, Iv(5), Iv(0), {}, {"DoMod :: Divide by zero"}, {}},
        {OP_MOD, Lv(5), Iv(0), {}, {"DoMod :: Divide by zero"}, {}},
        {OP_MOD, Lv(5), Lv(0), {}, {"DoMod :: Divide by zero"}, {}},
    });
    // A divisor of exactly 1 is not zero for rem; 1e-10 is not for mod.
    RunResults({{OP_REM, Dv(7), Dv(1), Dv(7)}, {OP_MOD, Dv(1), Dv(1e-10), Dv(std::fmod(1.0, 1e-10))}});
}

// Values whose kind has no arithmetic must stop the run with a text that tells the kind and, for
// all but mul, the side. In these texts :1: is the right operand and :2: the left one, the reverse
// of reading order.
TEST(VMOpsArith, UnusableVariableKindsAreFatalWithTheirSide)
{
    // Each pair holds the text for a bad right operand at index 0 and for a bad left operand at
    // index 1. Kinds without a text of their own share the pair called other.
    struct Texts {
        uint32_t op;
        const char* array[2];
        const char* ptr[2];
        const char* undef[2];
        const char* other[2];
    };
    // mul breaks the pattern: its texts carry no side, and an array is called illegal on the right
    // but malformed on the left. The pairs are therefore written out rather than built from the
    // operator's name.
    const Texts table[] = {
        {OP_ADD,
         {"DoAdd :1: illegal array use", "DoAdd :2: illegal array use"},
         {"DoAdd :1: illegal pointer use", "DoAdd :2: illegal pointer use"},
         {"DoAdd :1: undefined value", "DoAdd :2: undefined value"},
         {"DoAdd :1: Malformed variable", "DoAdd :2: Malformed variable"}},
        {OP_SUB,
         {"DoSub :1: illegal array use", "DoSub :2: illegal array use"},
         {"DoSub :1: illegal pointer use", "DoSub :2: illegal pointer use"},
         {"DoSub :1: undefined value", "DoSub :2: undefined value"},
         {"DoSub :1: Malformed variable", "DoSub :2: Malformed variable"}},
        {OP_MUL,
         {"illegal array use", "Variable is malformed"},
         {"illegal pointer use", "illegal pointer use"},
         {"undefined value", "undefined value"},
         {"Variable is malformed", "Variable is malformed"}},
        {OP_DIV,
         {"DoDiv :1: illegal array use", "DoDiv :2: illegal array use"},
         {"DoDiv :1: illegal pointer use", "DoDiv :2: illegal pointer use"},
         {"DoDiv :1: undefined value", "DoDiv :2: undefined value"},
         {"DoDiv :1: Malformed variable", "DoDiv :2: Malformed variable"}},
        {OP_REM,
         {"DoRem :1: illegal array use", "DoRem :2: illegal array use"},
         {"DoRem :1: illegal pointer use", "DoRem :2: illegal pointer use"},
         {"DoRem :1: undefined value", "DoRem :2: undefined value"},
         {"DoRem :1: Malformed variable", "DoRem :2: Malformed variable"}},
        {OP_MOD,
         {"DoMod :1: illegal array use", "DoMod :2: illegal array use"},
         {"DoMod :1: illegal pointer use", "DoMod :2: illegal pointer use"},
         {"DoMod :1: undefined value", "DoMod :2: undefined value"},
         {"DoMod :1: Malformed variable", "DoMod :2: Malformed variable"}},
    };
    // Gives the pointer values a real address that outlives every run; its content plays no part.
    int marker = 0;
    for (const Texts& t : table) {
        // Vec3, null and ref all point at the same texts, which shows that they end in one common
        // branch of messages.
        const std::pair<Val, const char* const*> kinds[] = {
            {VKind(KIND_ARRAY, nullptr), t.array}, {VKind(KIND_PTR, &marker), t.ptr}, {VUndef(), t.undef},
            {VKind(KIND_VEC3), t.other},           {VKind(KIND_NULL), t.other},       {VKind(KIND_REF), t.other},
        };
        // Six kinds in three arrangements make 18 rows for each operator, 108 over the whole
        // table.
        std::vector<FailureCase> cases;
        for (const auto& [bad, texts] : kinds) {
            // The other operand is a plain int32 1, so the report can come only from the bad one.
            // For add with an undefined value on the right this expects "DoAdd :1: undefined
            // value", and with it on the left the :2: text.
            cases.push_back({t.op, Iv(1), bad, {}, {texts[0]}, {}});
            cases.push_back({t.op, bad, Iv(1), {}, {texts[1]}, {}});
            // The right operand is read first, so a bad right one is the one reported.
            cases.push_back({t.op, bad, bad, {}, {texts[0]}, {}});
        }
        RunFailures(cases);
    }
}

// In mode 1 a string on either side turns both operands into text and joins them; otherwise both
// become numbers and the result is a number value, even for an int32 plus an int64. undefined adds
// as 0 here. The largest int64 must print as 9223372036854775807: going through a double would
// round it up to 2^63. Mode 2 never joins but converts both sides to numbers, so "2" + 3 is 5, "
// 0x10 " + 1 is 17 and "abc" + 3 is NaN.
TEST(VMOpsArith, GenericAddFollowsTheLanguage)
{
    RunResults({
        {OP_ADD, VNum(1), VStr("2"), VStr("12"), 1},
        {OP_ADD, VStr("a"), VNum(0.5), VStr("a0.5"), 1},
        {OP_ADD, Iv(3), Sv("x"), VStr("3x"), 1},
        {OP_ADD, VStr("a"), VUndef(), VStr("aundefined"), 1},
        {OP_ADD, VBool(1), VStr("!"), VStr("true!"), 1},
        {OP_ADD, VI64(kMax64), VStr(""), VStr("9223372036854775807"), 1},
        {OP_ADD, VNum(2), VNum(3), VNum(5), 1},
        {OP_ADD, VBool(1), VNum(1), VNum(2), 1},
        {OP_ADD, VUndef(), VNum(1), VNum(1), 1},
        {OP_ADD, Iv(2), Lv(3), VNum(5), 1},
        {OP_ADD, VStr("2"), VNum(3), VNum(5), 2},
        {OP_ADD, VStr(" 0x10 "), Iv(1), VNum(17), 2},
        {OP_ADD, VStr("abc"), VNum(3), VNum(kNaN), 2},
        // Modes 3 to 15 take the typed path.
        {OP_ADD, Iv(2), Iv(3), Iv(5), 3},
        {OP_ADD, Sv("a"), Sv("b"), Sv("ab"), 15},
    });
}

// Every operand is turned into a number first, so "3" * "4" is 12 instead of a repetition and 7 /
// 2 is 3.5 although both are int32. mod by zero gives NaN here, where the typed path ends with a
// fatal error; an infinite divisor returns the left operand, and an infinite left operand gives
// NaN.
TEST(VMOpsArith, GenericSubMulDivMod)
{
    RunResults({
        {OP_SUB, VStr("10"), VNum(4), VNum(6), 1},
        {OP_SUB, Iv(1), Dv(0.5), VNum(0.5), 1},
        {OP_MUL, VStr("3"), VStr("4"), VNum(12), 1},
        {OP_MUL, VStr("x"), VNum(4), VNum(kNaN), 1},
        {OP_DIV, VNum(1), VNum(0), VNum(kInf), 1},
        {OP_DIV, Iv(7), Iv(2), VNum(3.5), 1},
        {OP_MOD, VNum(5), VNum(0), VNum(kNaN), 1},
        {OP_MOD, VNum(5), VNum(-0.0), VNum(kNaN), 1},
        {OP_MOD, VNum(5), VNum(kInf), VNum(5), 1},
        {OP_MOD, VNum(kInf), VNum(2), VNum(kNaN), 1},
        {OP_MOD, VNum(kNaN), VNum(2), VNum(kNaN), 1},
        {OP_MOD, VNum(7), VNum(-3), VNum(1), 1},
        {OP_MOD, VNum(-7), VNum(3), VNum(-1), 1},
        {OP_MOD, VNum(0), VNum(3), VNum(0), 1},
        // rem has no generic path: mode 1 is typed.
        {OP_REM, Iv(7), Iv(2), Iv(3), 1},
    });
    // The NaN of the language's mod has one fixed bit pattern; the zero keeps its sign.
    ErrorCapture errors;
    Stack st;
    uint8_t* base = nullptr;
    uint8_t* sp = RunBinary(st, OP_MOD, VNum(5), VNum(0), 1, &base);
    // Compared as raw bits, because a NaN is unequal even to itself and a check for NaN alone
    // would accept any of its many patterns.
    EXPECT_EQ(st.ReadL(sp), 0x7FFFFFFFFFFFFFFFLL);
    sp = RunBinary(st, OP_MOD, VNum(-0.0), VNum(3), 1, &base);
    // -0.0 == 0.0 holds, so only the sign bit can show that the zero came through unchanged.
    EXPECT_TRUE(std::signbit(st.ReadD(sp)));
}

// Of two NaN operands, add, sub and mul give the left one's NaN on every path, typed and generic:
// the sign of the NaN tells which. A double result fills 8 bytes, a value 16.
TEST(VMOpsArith, OfTwoNaNsTheLeftOneComesOut)
{
    // Mode 2 is listed for add alone, as it is the only one of the three with a second generic
    // path here. Seven paths, two signs and four operand pairs make 56 runs.
    const struct {
        uint32_t op;
        uint32_t mode;
    } paths[] = {{OP_ADD, 0}, {OP_ADD, 1}, {OP_ADD, 2}, {OP_SUB, 0}, {OP_SUB, 1}, {OP_MUL, 0}, {OP_MUL, 1}};
    for (const auto& path : paths) {
        // Both sign orders are needed: a handler that returned the right operand's NaN would fail
        // both, and one that returned a fixed NaN would pass one order and fail the other. C++
        // does not say which NaN an operation on two of them yields, so the handlers have to
        // settle it.
        for (const double left : {kNaN, -kNaN}) {
            const double right = -left;
            // The mixed pairs matter because one typed slot beside one whole value may be loaded
            // by other code than two alike.
            const Val pairs[][2] = {
                {Dv(left), Dv(right)}, {VNum(left), VNum(right)}, {VNum(left), Dv(right)}, {Dv(left), VNum(right)}};
            for (const auto& pair : pairs) {
                SCOPED_TRACE(std::string(OpName(path.op)) + " mode " + std::to_string(path.mode) + " " +
                             Describe(pair[0]) + " " + Describe(pair[1]));
                ErrorCapture errors;
                Stack st;
                uint8_t* base = nullptr;
                uint8_t* sp = RunBinary(st, path.op, pair[0], pair[1], path.mode, &base);
                ASSERT_TRUE(base - sp == 8 || base - sp == 16);
                // The width of the result tells where its number lies, since two double slots may
                // give either form depending on the mode.
                EXPECT_EQ(std::signbit(base - sp == 8 ? st.ReadD(sp) : st.Value(sp).val), std::signbit(left));
                EXPECT_TRUE(ErrorCapture::All().empty());
            }
        }
    }
}

// An unset operand raises a ReferenceError and nothing else, after which the run goes on with NaN
// in place of both operands. The left side is looked at first, so with both unset only the text
// for "before" appears. The texts of add differ between modes 1 and 2, so both are listed.
TEST(VMOpsArith, GenericPathsReportUnsetOperands)
{
    RunFailures({
        {OP_ADD, VUnset(), VNum(1), {}, {}, {"could not find variable before '+' operator"}, 1},
        {OP_ADD, VNum(1), VUnset(), {}, {}, {"could not find variable after '+' operator"}, 1},
        {OP_ADD, VUnset(), VUnset(), {}, {}, {"could not find variable before '+' operator"}, 1},
        {OP_ADD, VUnset(), VNum(1), {}, {}, {"could not find variable before '+'"}, 2},
        {OP_ADD, VNum(1), VUnset(), {}, {}, {"could not find variable after '+'"}, 2},
        {OP_SUB, VUnset(), VNum(1), {}, {}, {"could not find variable before '-'"}, 1},
        {OP_SUB, VNum(1), VUnset(), {}, {}, {"could not find variable after '-'"}, 1},
        {OP_MUL, VNum(1), VUnset(), {}, {}, {"could not find lhs variable on multiply"}, 1},
        {OP_DIV, VUnset(), VNum(1), {}, {}, {"could not find lhs variable on div"}, 1},
        {OP_MOD, VNum(1), VUnset(), {}, {}, {"could not find lhs variable on mod"}, 1},
    });
}

// Kinds that cannot become a primitive give two run-time errors in a fixed order: first the
// conversion's own, then add's, which names the side. No fatal error follows, although the same
// kinds end the run in mode 0, so a NaN value is expected on the stack.
TEST(VMOpsArith, GenericPathsReportFailedConversions)
{
    int marker = 0;
    const Val ptr = VKind(KIND_PTR, &marker);
    RunFailures({
        {OP_ADD,
         ptr,
         VNum(1),
         {"unhandled type for F_JS_ToPrimitive (3)", "Could not convert left-hand-side of add operator to a primitive"},
         {},
         {},
         1},
        {OP_ADD,
         VNum(1),
         VKind(KIND_VEC3),
         {"unhandled type for F_JS_ToPrimitive (4)",
          "Could not convert right-hand-side of add operator to a primitive"},
         {},
         {},
         1},
    });
}

TEST(VMOpsArith, OperandStringsAreReleasedExactlyOnce)
{
    // Each handler takes the references of its string operands off the stack and releases each
    // once, whether it succeeds, reports or gives up.
    struct Case {
        uint32_t word;
        uint32_t result; // type of the pushed result; 0xF when nothing is pushed
    };
    // The rows take each way out of a handler: a joined or repeated string, a generic result, a
    // number after a failed parse ("cd" counts as 0), a fatal error after a failed parse, and a
    // pair that has no rule.
    const Case cases[] = {
        {Word(OP_ADD, S, S), S},   {Word(OP_ADD, S, S, 1), V}, {Word(OP_ADD, D, S), D},   {Word(OP_MUL, D, S), S},
        {Word(OP_SUB, S, S), 0xF}, {Word(OP_MOD, S, S), 0xF},  {Word(OP_ADD, S, D), 0xF},
    };
    // Each object keeps one reference of its own and Ref supplies another for the stack, so a
    // count of 1 after the run means that exactly the pushed one was released. A leak would leave
    // 2.
    HeldString left("ab");
    HeldString right("cd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ErrorCapture errors;
        Stack st;
        st.sp -= 8;
        // The second type of the word describes the left operand, which lies deeper, and the first
        // type the right one on top. A side that is no string gets 3.0, which also serves mul as
        // its repeat count.
        if (VM_SecondType(c.word) == S)
            VM_Store<RefString*>(st.sp, left.Ref());
        else
            VM_Store<double>(st.sp, 3.0);
        st.sp -= 8;
        if (VM_FirstType(c.word) == S)
            VM_Store<RefString*>(st.sp, right.Ref());
        else
            VM_Store<double>(st.sp, 3.0);
        // Both operands are 8 bytes wide, a string pointer as much as a double, so the end of the
        // pair is always 16 bytes up.
        uint8_t* base = st.sp + 16;
        uint8_t* sp = HandlerOf(c.word >> 24)(c.word, st.sp, nullptr, nullptr);
        if (c.result == 0xF)
            EXPECT_EQ(sp, base);
        else {
            ASSERT_EQ(sp, base - g_VMSlotSize[c.result]);
            // The result's own reference is given back too, before the operand counts are read.
            if (c.result == S)
                st.TakeString(sp);
            else if (c.result == V)
                st.TakeValue(sp);
        }
        EXPECT_EQ(left.s->m_refCount, 1u);
        EXPECT_EQ(right.s->m_refCount, 1u);
    }
}

// kMax32 repeats of 4 bytes would need about 8.6 billion bytes. The handler must refuse and still
// push a result, an empty string, so the stack keeps its shape for the code that follows.
TEST(VMOpsArith, RepeatingAStringPastTheLimitIsAnError)
{
    ErrorCapture errors;
    Stack st;
    uint8_t* base = nullptr;
    uint8_t* sp = RunBinary(st, OP_MUL, Iv(kMax32), Sv("abcd"), 0, &base);
    ASSERT_EQ(sp, base - 8);
    EXPECT_EQ(st.TakeString(sp), "");
    // Stops the test before index 0 is read if no error was reported.
    ASSERT_EQ(ErrorCapture::Errors().size(), 1u);
    EXPECT_NE(ErrorCapture::Errors()[0].find("too long"), std::string::npos);
}

// Two strings of 2^30 bytes would join into one of 2^31, past what a string record can hold.
// Their texts are a read-only mapping nobody touches, so the test takes no real memory: a
// refused add reads none of it.
TEST(VMOpsArith, JoiningStringsPastTheLimitIsAnError)
{
    constexpr uint64_t kHalf = uint64_t(1) << 30;
    // One byte more than the length leaves room for a terminator, which an anonymous mapping
    // provides because its pages read as zero.
    void* text = mmap(nullptr, kHalf + 1, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(text, MAP_FAILED);
    HeldString half(nullptr);
    // The record only borrows the mapping, which did not come from the heap. It has to be detached
    // again below before the record is released.
    half.s->m_pText = static_cast<const char*>(text);
    half.s->m_length = uint32_t(kHalf);
    // Mode 0 joins typed string slots and mode 1 joins string values, so the length limit is
    // checked on both paths with the same record.
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const uint32_t type = mode == 0 ? S : V;
        ErrorCapture errors;
        Stack st;
        // One record serves as both operands and takes a reference for each, so its count goes
        // from 1 to 3 and must be back at 1 after the refusal.
        for (int side = 0; side < 2; ++side) {
            if (type == S) {
                st.sp -= 8;
                VM_Store<RefString*>(st.sp, half.Ref());
            } else {
                RValue v{};
                v.kind = KIND_STRING;
                v.pRefString = half.Ref();
                st.sp -= 16;
                VM_Store<RValue>(st.sp, v);
            }
        }
        uint8_t* sp = DoAdd(Word(OP_ADD, type, type, mode), st.sp, nullptr, nullptr);
        std::string joined;
        if (type == S)
            joined = st.TakeString(sp);
        else
            st.TakeValue(sp, &joined);
        EXPECT_EQ(joined, "");
        EXPECT_EQ(ErrorCapture::Errors(),
                  std::vector<std::string>{"DoAdd :: joined string of 2147483648 bytes is too long"});
        EXPECT_TRUE(ErrorCapture::Fatals().empty());
        EXPECT_EQ(half.s->m_refCount, 1u);
    }
    // Runs even after a failed comparison, since the checks in the loop are EXPECTs and do not
    // leave the test. Clearing the fields first means the record no longer points into the mapping
    // when that is unmapped or when half is destroyed.
    half.s->m_pText = nullptr;
    half.s->m_length = 0;
    munmap(text, kHalf + 1);
}

// Converting a slot widens every numeric type to a number value and makes a bool exactly 0 or 1,
// so 3 becomes 1. A slot that already holds a whole value keeps its kind: the int32 value stays
// int32 and does not become a number.
TEST(VMOpsSlots, TypedSlotsBecomeValues)
{
    struct Case {
        Val slot;
        uint32_t kind;
        double number; // for number and bool kinds
    };
    const Case cases[] = {
        {Dv(2.5), KIND_NUMBER, 2.5}, {Fv(0.5f), KIND_NUMBER, 0.5},
        {Iv(-7), KIND_NUMBER, -7},   {Lv(1LL << 40), KIND_NUMBER, 1099511627776.0},
        {Bv(3), KIND_BOOL, 1},       {Bv(0), KIND_BOOL, 0},
        {VI32(9), KIND_INT32, 0},    {Sv("s"), KIND_STRING, 0},
        {Uv(), KIND_UNDEFINED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.slot));
        Stack st;
        st.Push(c.slot);
        RValue v{};
        // Null is the kind of none of the rows, so a conversion that forgot to set the kind would
        // be noticed.
        v.kind = KIND_NULL;
        // The returned address is the end of the slot, which lets a caller step from one operand
        // to the next.
        EXPECT_EQ(VM_TypedSlotToRValue(st.sp, c.slot.type, &v), st.sp + g_VMSlotSize[c.slot.type]);
        EXPECT_EQ(RValue_Kind(v), c.kind);
        if (c.kind == KIND_NUMBER || c.kind == KIND_BOOL) {
            EXPECT_EQ(v.val, c.number);
        }
        if (c.kind == KIND_INT32) {
            EXPECT_EQ(v.v32, 9);
        }
        // The value takes over the slot's reference.
        RValue_Free(&v);
    }
    // A nibble that holds no value leaves the value alone and consumes nothing.
    Stack st;
    RValue v{};
    v.kind = KIND_NULL;
    // Getting the same address back means zero bytes were consumed.
    EXPECT_EQ(VM_TypedSlotToRValue(st.sp, VMTYPE_DS, &v), st.sp);
    EXPECT_EQ(RValue_Kind(v), KIND_NULL);
}

TEST(VMOpsArith, BuiltStringsKeepTheirTextLength)
{
    // Concatenation and repetition take each operand's length from its record: a record without
    // text counts as empty, and each result's record must carry its own text length, since the
    // next operation builds on it.
    const std::string piece = "xyz";
    // A record that has neither text nor length; it must act as an empty string and not be read
    // through its null pointer.
    HeldString textless(nullptr);
    HeldString grown("ab");
    std::string expected = "ab";
    // Even rounds append "xyz" and odd rounds append the record without text, so the string grows
    // to 2 + 200 * 3 = 602 bytes. A length wrong by one would show at once and would spoil each
    // later join.
    for (int round = 0; round < 400; ++round) {
        Stack st;
        st.sp -= 8;
        VM_Store<RefString*>(st.sp, grown.Ref());
        st.sp -= 8;
        // The new record is handed over with its only reference, so the handler's release is what
        // frees it; the shared one gets an extra reference each time.
        VM_Store<RefString*>(st.sp, round % 2 == 0 ? new RefString(piece.c_str()) : textless.Ref());
        uint8_t* sp = DoAdd(Word(OP_ADD, S, S), st.sp, nullptr, nullptr);
        RefString* sum = VM_Load<RefString*>(sp);
        if (round % 2 == 0)
            expected += piece;
        ASSERT_NE(sum->m_pText, nullptr);
        ASSERT_EQ(sum->m_length, std::strlen(sum->m_pText));
        ASSERT_EQ(std::string(sum->m_pText), expected);
        // The sum becomes the next left operand: the old record's reference is dropped and the
        // sum's is taken over from the stack, without another Ref.
        grown.s->Release();
        grown.s = sum;
    }
    EXPECT_EQ(textless.s->m_refCount, 1u);

    Stack st;
    // The int32 count takes 4 bytes, not 8, and goes first because it is the left operand.
    st.sp -= 4;
    VM_Store<int32_t>(st.sp, 3);
    st.sp -= 8;
    VM_Store<RefString*>(st.sp, grown.Ref());
    uint8_t* sp = DoMul(Word(OP_MUL, I, S), st.sp, nullptr, nullptr);
    RefString* repeated = VM_Load<RefString*>(sp);
    // 3 * 602 makes 1806 bytes, so a length copied from the operand instead of multiplied would
    // fail here.
    EXPECT_EQ(repeated->m_length, 3 * expected.size());
    EXPECT_EQ(st.TakeString(sp), expected + expected + expected);
}
