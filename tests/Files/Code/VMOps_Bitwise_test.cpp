/*
 * Checks the handlers for and, or, xor, shl and shr, and the one-operand neg and not, on the typed
 * path and on the language's generic one. Two-operand tables run through RunResults and
 * RunFailures, one-operand tables through RunUnary and RunUnaryFailures, which push the operand
 * themselves. Each runner compares where the result starts, what it holds and which reports were
 * made. After an error that does not end the run, these operators leave 0 where arithmetic leaves
 * NaN; neg, which leaves NaN, and logical not, which leaves false, are the exceptions.
 */
#include "VMOps_Stack.h"
#include "support/NumericLimits.h"

#include <cmath>
#include <limits>

using namespace vmtest;

namespace {
// Bit 15 of the word: the shift whose mask clears the top bit.
constexpr uint32_t kMasked = 0x80;

// The table is indexed by distance from OP_AND, so it relies on the seven operator codes being
// consecutive and in this order. Any other code would read outside it.
std::string Name(uint32_t op, const Val& left, const Val& right, uint32_t mode)
{
    static const char* const names[] = {"and", "or", "xor", "neg", "not", "shl", "shr"};
    return std::string(names[op - OP_AND]) + " mode " + std::to_string(mode) + " " + Describe(left) + " " +
           Describe(right);
}

void RunResults(const std::vector<BinaryCase>& cases)
{
    RunBinaryResults(cases, [](const BinaryCase& c) { return Name(c.op, c.left, c.right, c.mode); });
}

// All reports share one list in a fixed order of sorts, so a row shows the whole outcome but not
// which sort each text belongs to.
struct FailureCase {
    uint32_t op;
    Val left;
    Val right;
    std::vector<std::string> reports; // run-time errors, then fatal errors, then ReferenceErrors
    uint32_t mode = 0;
};

void RunFailures(const std::vector<FailureCase>& cases)
{
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(Name(c.op, c.left, c.right, c.mode));
        ErrorCapture errors;
        Stack st;
        uint8_t* base = nullptr;
        uint8_t* sp = RunBinary(st, c.op, c.left, c.right, c.mode, &base);
        ExpectLeftAfterErrors(st, sp, base, VNum(0));
        EXPECT_EQ(ErrorCapture::All(), c.reports);
    }
}

struct UnaryCase {
    uint32_t op;
    Val operand;
    Val result;
    uint32_t mode = 0;
};

// Pushes the operand, runs neg or not and checks the result and where it ends: at the operand's
// end, like every result.
void RunUnary(const std::vector<UnaryCase>& cases)
{
    for (const UnaryCase& c : cases) {
        // There is no right operand, so an empty Val fills its place in the label.
        SCOPED_TRACE(Name(c.op, c.operand, Val{}, c.mode));
        ErrorCapture errors;
        Stack st;
        st.Push(c.operand);
        // The operand's end is worked out from its slot size before the handler runs, since the
        // handler may return a lower address than the one it was given.
        uint8_t* base = st.sp + g_VMSlotSize[c.operand.type];
        // The word has room for two types, and both are set to the operand's.
        uint8_t* sp = HandlerOf(c.op)(Word(c.op, c.operand.type, c.operand.type, c.mode), st.sp, nullptr, nullptr);
        // The result may be wider than the operand: an 8-byte string slot turns into a 16-byte
        // number value, which therefore starts 8 bytes lower.
        ASSERT_EQ(sp, base - Width(c.result));
        ExpectSlot(st, sp, c.result);
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(ErrorCapture::All().empty()) << ErrorCapture::All().front();
    }
}

struct UnaryFailure {
    uint32_t op;
    Val operand;
    std::vector<std::string> reports;
    uint32_t mode = 0;
};

void RunUnaryFailures(const std::vector<UnaryFailure>& cases)
{
    for (const UnaryFailure& c : cases) {
        SCOPED_TRACE(Name(c.op, c.operand, Val{}, c.mode));
        ErrorCapture errors;
        Stack st;
        st.Push(c.operand);
        uint8_t* base = st.sp + g_VMSlotSize[c.operand.type];
        uint8_t* sp = HandlerOf(c.op)(Word(c.op, c.operand.type, c.operand.type, c.mode), st.sp, nullptr, nullptr);
        // neg leaves NaN, ~ leaves 0 and logical not (not mode 1) false.
        const Val afterError = c.op == OP_NEG ? VNum(kNaN) : c.mode == 1 ? Bv(0) : VNum(0);
        ExpectLeftAfterErrors(st, sp, base, afterError);
        EXPECT_EQ(ErrorCapture::All(), c.reports);
    }
}
} // namespace

// Doubles are cut to 64-bit integers, combined and turned back: 6.9 and 3.2 become 6 and 3, so and
// gives 2, or gives 7 and xor gives 5. An int32 beside an int64 is sign-extended, which is why -1
// and 2^40 keeps bit 40. Two bool slots give 0 or 1, so 0 or 2 is 1. Operands read from strings
// count as doubles, and the result is then a double even beside an int32.
TEST(VMOpsBitwise, TypedAndOrXor)
{
    RunResults({
        {OP_AND, Dv(6.9), Dv(3.2), Dv(2)},
        {OP_OR, Dv(6.9), Dv(3.2), Dv(7)},
        {OP_XOR, Dv(6.9), Dv(3.2), Dv(5)},
        {OP_AND, Dv(-1.5), Dv(6), Dv(6)},
        {OP_AND, Iv(-1), Dv(12.5), Dv(12)},
        {OP_OR, Dv(8.9), Iv(-8), Dv(-8)},
        {OP_XOR, Lv(1LL << 40), Dv(1), Dv(1099511627777.0)},
        {OP_AND, Dv(1e300), Lv(-1), Dv(static_cast<double>(kMin64))},
        {OP_AND, Iv(-1), Iv(0xF0), Iv(0xF0)},
        {OP_OR, Iv(0x0F), Iv(0xF0), Iv(0xFF)},
        {OP_XOR, Iv(-1), Iv(1), Iv(-2)},
        {OP_AND, Iv(-1), Lv(1LL << 40), Lv(1LL << 40)},
        {OP_OR, Lv(1LL << 40), Iv(-2), Lv(-2)},
        {OP_XOR, Lv(-1), Lv(1), Lv(-2)},
        {OP_AND, Bv(1), Bv(1), Bv(1)},
        {OP_AND, Bv(1), Bv(0), Bv(0)},
        {OP_OR, Bv(0), Bv(0), Bv(0)},
        {OP_OR, Bv(0), Bv(2), Bv(1)},
        {OP_XOR, Bv(1), Bv(1), Bv(0)},
        {OP_XOR, Bv(0), Bv(1), Bv(1)},
        {OP_AND, Bv(1), Dv(7.9), Dv(1)},
        {OP_AND, Dv(6), Bv(1), Dv(0)},
        {OP_OR, Bv(1), Dv(4), Dv(5)},
        {OP_OR, Dv(4), Bv(2), Dv(4)},
        // Strings read as doubles first.
        {OP_AND, Sv("6"), Iv(3), Dv(2)},
        {OP_OR, Iv(1), VStr("6.5"), VNum(7)},
        // Whole values give whole values of the result type.
        {OP_AND, VI32(6), VI32(3), VI32(2)},
        {OP_OR, VI64(4), VI32(1), VI64(5)},
        {OP_XOR, VNum(6), VBool(1), VNum(7)},
    });
}

// The count wraps at the width of the left operand: an int32 shifted by 33 moves 1 place and by -1
// moves 31, while int64 and double use 64, so 0x141 (321 = 5 * 64 + 1) moves 1. An int64 on the
// right widens an int32 left operand first.
TEST(VMOpsBitwise, TypedShifts)
{
    // shr on integers keeps the sign, -8 by 1 being -4. When a double is involved the shifted bits
    // are read as unsigned: an int32 -8 by 1.0 gives 4294967292, which is 2^32 - 4. With kMasked
    // the top bit is cleared as well, giving 2147483644.
    RunResults({
        {OP_SHL, Iv(1), Iv(33), Iv(2)},
        {OP_SHL, Iv(1), Iv(31), Iv(kMin32)},
        {OP_SHL, Iv(1), Iv(-1), Iv(kMin32)},
        {OP_SHL, Iv(3), Iv(32), Iv(3)},
        {OP_SHL, Dv(1), Dv(64), Dv(1)},
        {OP_SHL, Dv(1), Dv(3), Dv(8)},
        {OP_SHL, Dv(1), Iv(65), Dv(2)},
        {OP_SHL, Dv(-1), Lv(63), Dv(static_cast<double>(kMin64))},
        {OP_SHL, Lv(3), Dv(2), Dv(12)},
        {OP_SHL, Iv(1), Dv(33), Dv(2)},
        {OP_SHL, Iv(1), Dv(31), Dv(static_cast<double>(kMin32))},
        {OP_SHL, Lv(1), Iv(65), Lv(2)},
        {OP_SHL, Lv(1), Iv(0x141), Lv(2)},
        {OP_SHL, Iv(-1), Lv(63), Lv(kMin64)},
        {OP_SHL, Lv(1), Lv(-1), Lv(kMin64)},
        {OP_SHL, VI32(1), VI32(4), VI32(16)},
        {OP_SHR, Iv(-8), Iv(1), Iv(-4)},
        {OP_SHR, Iv(-8), Iv(33), Iv(-4)},
        {OP_SHR, Iv(-8), Iv(1), Iv(0x7FFFFFFC), kMasked},
        {OP_SHR, Dv(-8), Dv(1), Dv(static_cast<double>(static_cast<uint64_t>(-4LL)))},
        {OP_SHR, Dv(-8), Dv(1), Dv(static_cast<double>(0x7FFFFFFFFFFFFFFCULL)), kMasked},
        {OP_SHR, Dv(64), Iv(66), Dv(16)},
        {OP_SHR, Lv(-1), Dv(60), Dv(static_cast<double>(~0ULL))},
        {OP_SHR, Dv(256), Lv(4), Dv(16)},
        {OP_SHR, Iv(-8), Dv(1), Dv(4294967292.0)},
        {OP_SHR, Iv(-8), Dv(1), Dv(2147483644.0), kMasked},
        {OP_SHR, Lv(-8), Iv(1), Lv(-4)},
        {OP_SHR, Lv(-8), Iv(0x101), Lv(-4)},
        {OP_SHR, Iv(-8), Lv(1), Lv(0x7FFFFFFFFFFFFFFCLL), kMasked},
        {OP_SHR, Lv(-1), Lv(-1), Lv(-1)},
        {OP_SHR, VI64(-16), VNum(2), VNum(static_cast<double>(static_cast<uint64_t>(-4LL)))},
    });
}

// Some pairs have a rule under one operator only: a bool beside a double works for and and or, but
// is fatal for xor. A string that cannot be parsed gives its run-time error first and the fatal
// one second.
TEST(VMOpsBitwise, TypedFailures)
{
    const std::string abc = "unable to convert string \"abc\" to float";
    int marker = 0;
    // In the texts about variable kinds :1: stands for the right operand and :2: for the left. shl
    // gives no number for the right one, so its rows differ from those of shr.
    RunFailures({
        {OP_XOR, Bv(1), Dv(1), {"DoXor :: Execution Error"}},
        {OP_XOR, Dv(1), Bv(1), {"DoXor :: Execution Error"}},
        {OP_AND, Fv(1), Fv(1), {"DoAnd :: Execution Error"}},
        {OP_OR, Bv(1), Iv(1), {"DoOr :: Execution Error"}},
        {OP_SHL, Bv(1), Iv(1), {"DoShl :: Execution Error"}},
        {OP_SHR, Fv(1), Dv(1), {"DoShr :: Execution Error"}},
        {OP_AND, Sv("abc"), Iv(1), {abc, "DoAnd :: Execution Engine - Cannot operate on string type"}},
        {OP_OR, Iv(1), VStr("abc"), {abc, "DoOr :: Execution Engine - Cannot operate on string type"}},
        {OP_XOR, Iv(1), Sv("abc"), {abc, "DoXor :: Execution Engine - Cannot operate on string type"}},
        {OP_SHL, Sv("abc"), Iv(1), {abc, "DoShl :: Execution Engine - Cannot operate on string type"}},
        {OP_SHR, Iv(1), Sv("abc"), {abc, "DoShr :: Execution Engine - Cannot operate on string type"}},
        {OP_AND, Iv(1), VKind(KIND_ARRAY), {"DoAnd :1: illegal array use"}},
        {OP_AND, VKind(KIND_PTR, &marker), Iv(1), {"DoAnd :2: illegal pointer use"}},
        {OP_OR, Iv(1), VUndef(), {"DoOr :1: undefined value"}},
        {OP_OR, VKind(KIND_VEC4), Iv(1), {"DoOr :2: Malformed variable"}},
        {OP_XOR, Iv(1), VKind(KIND_NULL), {"DoXor :1: Malformed variable"}},
        {OP_XOR, VKind(KIND_ARRAY), Iv(1), {"DoXor :2: illegal array use"}},
        {OP_SHL, Iv(1), VKind(KIND_ARRAY), {"DoShl :: illegal array use"}},
        {OP_SHL, Iv(1), VKind(KIND_PTR, &marker), {"DoShl :: illegal pointer use"}},
        {OP_SHL, Iv(1), VUndef(), {"DoShl :: undefined value"}},
        {OP_SHL, Iv(1), VKind(KIND_VEC3), {"DoShl :: Malformed variable"}},
        {OP_SHL, VUndef(), Iv(1), {"DoShl :2: undefined value"}},
        {OP_SHR, Iv(1), VKind(KIND_PTR, &marker), {"DoShr :1: illegal pointer use"}},
        {OP_SHR, VKind(KIND_ARRAY), Iv(1), {"DoShr :2: illegal array use"}},
    });
}

// Both operands become numbers and are then reduced to 32 bits: 2147483648 turns into kMin32, and
// 4294967296.5 turns into 0, so xor with 5 gives 5. With kMasked, shr gives an unsigned result
// even for a count of 0: -1 becomes 4294967295. The row with mode 7 shows that and stays generic
// there, unlike add, which is typed from mode 3 on.
TEST(VMOpsBitwise, GenericOperatorsWorkOn32BitIntegers)
{
    RunResults({
        {OP_AND, VNum(6.9), VStr("3"), VNum(2), 1},
        {OP_OR, VNum(-1), VNum(0), VNum(-1), 1},
        {OP_OR, VNum(2147483648.0), VNum(0), VNum(kMin32), 1},
        {OP_XOR, VNum(4294967296.5), VNum(5), VNum(5), 1},
        {OP_AND, Iv(12), Dv(10), VNum(8), 7},
        {OP_SHL, VNum(1), VNum(33), VNum(2), 1},
        {OP_SHL, VNum(1), VNum(31), VNum(kMin32), 1},
        {OP_SHL, VNum(1), VNum(-1), VNum(kMin32), 1},
        {OP_SHR, VNum(-1), VNum(0), VNum(4294967295.0), 1 | kMasked},
        {OP_SHR, VNum(-1), VNum(0), VNum(-1), 1},
        {OP_SHR, VNum(-8), VNum(1), VNum(-4), 1},
        {OP_SHR, VNum(-8), VNum(33), VNum(2147483644.0), 1 | kMasked},
        {OP_SHR, VUndef(), VNum(3), VNum(0), 1},
    });
}

// The text says "before" for an unset left operand and "after" for the right one. A masked shr
// still reports its operator as '>>'.
TEST(VMOpsBitwise, GenericOperatorsReportUnsetOperands)
{
    RunFailures({
        {OP_AND, VUnset(), VNum(1), {"could not find variable before '&'"}, 1},
        {OP_AND, VNum(1), VUnset(), {"could not find variable after '&'"}, 1},
        {OP_OR, VUnset(), VNum(1), {"could not find variable before '|'"}, 1},
        {OP_XOR, VNum(1), VUnset(), {"could not find variable after '^'"}, 1},
        {OP_SHL, VUnset(), VNum(1), {"could not find variable before '<<'"}, 1},
        {OP_SHR, VNum(1), VUnset(), {"could not find variable after '>>'"}, 1 | kMasked},
    });
}

// A typed operand keeps its type, and the lowest integers stay as they are because their negatives
// do not fit. A bool is negated as an integer, 1 giving -1. Strings become number values. Mode 1
// converts to a number and negates, mode 2 converts without negating ("3" gives 3), and mode 3 is
// typed again.
TEST(VMOpsBitwise, NegInPlace)
{
    RunUnary({
        {OP_NEG, Dv(2.5), Dv(-2.5)},
        {OP_NEG, Dv(kNaN), Dv(kNaN)},
        {OP_NEG, Fv(2.5f), Fv(-2.5f)},
        {OP_NEG, Iv(5), Iv(-5)},
        {OP_NEG, Iv(kMin32), Iv(kMin32)},
        {OP_NEG, Bv(1), Bv(-1)},
        {OP_NEG, Lv(kMin64), Lv(kMin64)},
        {OP_NEG, Lv(7), Lv(-7)},
        {OP_NEG, VNum(3), VNum(-3)},
        {OP_NEG, VBool(1), VBool(-1)},
        {OP_NEG, VI32(kMin32), VI32(kMin32)},
        {OP_NEG, VI64(-9), VI64(9)},
        {OP_NEG, VStr("5"), VNum(-5)},
        // A string slot becomes a whole number value that starts 8 bytes lower.
        {OP_NEG, Sv("5"), VNum(-5)},
        {OP_NEG, Iv(4), VNum(-4), 1},
        {OP_NEG, VStr(" 3 "), VNum(-3), 1},
        {OP_NEG, VStr("3"), VNum(3), 2},
        {OP_NEG, VUndef(), VNum(-0.0), 1},
        {OP_NEG, Iv(4), Iv(-4), 3},
    });
    // Minus zero keeps its sign bit; the language's NaN has one bit pattern.
    Stack st;
    st.Push(Dv(0));
    // The returned address is not needed: a double is replaced by a double in the same slot, so
    // the old top still points at the result.
    DoNeg(Word(OP_NEG, D, D), st.sp, nullptr, nullptr);
    EXPECT_TRUE(std::signbit(st.ReadD(st.sp)));
    st.Push(VNum(kNaN));
    uint8_t* sp = DoNeg(Word(OP_NEG, V, V, 1), st.sp, nullptr, nullptr);
    // Only the raw bits can show which NaN was stored.
    EXPECT_EQ(st.ReadL(sp), 0x7FFFFFFFFFFFFFFFLL);
    // A type with no value leaves the stack as it was.
    uint8_t* top = st.sp;
    EXPECT_EQ(DoNeg(Word(OP_NEG, U, U), top, nullptr, nullptr), top);
    EXPECT_EQ(DoNeg(Word(OP_NEG, 12, 12), top, nullptr, nullptr), top);
}

// Without a mode, doubles are cut to integers and complemented: 5.7 becomes 5 and then -6. A bool
// slot is flipped logically (5 gives 0), but a bool value is complemented like an integer (1 gives
// -2). Mode 1 is the logical not, which gives a bool slot and takes 0, the empty string and NaN as
// false. Mode 2 complements the number as a 32-bit integer, so 4294967296 is reduced to 0 and
// gives -1.
TEST(VMOpsBitwise, NotInPlace)
{
    RunUnary({
        {OP_NOT, Dv(5.7), Dv(-6)},
        {OP_NOT, Fv(2.5f), Fv(-3.0f)},
        {OP_NOT, Iv(0), Iv(-1)},
        {OP_NOT, Lv(kMin64), Lv(std::numeric_limits<int64_t>::max())},
        {OP_NOT, Bv(0), Bv(1)},
        {OP_NOT, Bv(5), Bv(0)},
        {OP_NOT, VNum(5), VNum(-6)},
        {OP_NOT, VBool(1), VBool(-2)},
        {OP_NOT, VI32(0), VI32(-1)},
        {OP_NOT, VI64(-1), VI64(0)},
        {OP_NOT, VStr("5"), VNum(-6)},
        {OP_NOT, Sv("5.9"), VNum(-6)},
        {OP_NOT, VNum(0), Bv(1), 1},
        {OP_NOT, VStr(""), Bv(1), 1},
        {OP_NOT, VStr("a"), Bv(0), 1},
        {OP_NOT, Dv(kNaN), Bv(1), 1},
        {OP_NOT, VNum(5), VNum(-6), 2},
        {OP_NOT, VStr("0x10"), VNum(-17), 2},
        {OP_NOT, VNum(4294967296.0), VNum(-1), 2},
    });
}

// neg has separate texts for arrays, pointers and undefined, while not singles out arrays alone
// and calls the rest malformed. An unset operand is reported only in the generic modes, each with
// its own text, and the run then goes on with the replacement value chosen in RunUnaryFailures.
TEST(VMOpsBitwise, UnaryFailures)
{
    const std::string abc = "unable to convert string \"abc\" to float";
    int marker = 0;
    RunUnaryFailures({
        {OP_NEG, VKind(KIND_ARRAY), {"DoNeg :1: illegal array use"}},
        {OP_NEG, VKind(KIND_PTR, &marker), {"DoNeg :1: illegal pointer use"}},
        {OP_NEG, VUndef(), {"DoNeg :1: undefined value"}},
        {OP_NEG, VKind(KIND_VEC3), {"DoNeg :1: Malformed variable"}},
        {OP_NEG, VKind(KIND_REF), {"DoNeg :1: Malformed variable"}},
        {OP_NEG, Sv("abc"), {abc, "DoNeg :: Execution Engine - Cannot operate on string type"}},
        {OP_NEG, VStr("abc"), {abc, "DoNeg :: Execution Engine - Cannot operate on string type"}},
        {OP_NOT, VKind(KIND_ARRAY), {"DoNot :: illegal array use"}},
        {OP_NOT, VKind(KIND_PTR, &marker), {"DoNot :: Malformed variable"}},
        {OP_NOT, VUndef(), {"DoNot :: Malformed variable"}},
        {OP_NOT, VKind(KIND_NULL), {"DoNot :: Malformed variable"}},
        {OP_NOT, Sv("abc"), {abc, "DoNot :: Execution Engine - Cannot operate on string type"}},
        {OP_NEG, VUnset(), {"could not find lhs variable in unary-"}, 1},
        {OP_NEG, VUnset(), {"could not find lhs variable in unary - #2"}, 2},
        {OP_NOT, VUnset(), {"could not find lhs variable in logical not"}, 1},
        {OP_NOT, VUnset(), {"could not find lhs variable in binary not"}, 2},
    });
}
