/*
 * Pushes one typed value, runs the VM's conversion handler on it and checks the slot that replaces
 * it, the stack depth and the errors reported. RunConv does this for tables of cases, grouped by
 * numbers, strings, whole values and the generic modes. Cases that stop without converting, and
 * those that follow the reference count of a string, call the handler directly because the operand
 * may still be on the stack afterwards and must be taken off by the test.
 */
#include "VMOps_Stack.h"
#include "support/NumericLimits.h"

#include <cmath>
#include <limits>

using namespace vmtest;

namespace {
struct ConvCase {
    Val source;
    Val result; // its type is the destination
    uint32_t mode = 0;
    std::vector<std::string> reports = {};
    // 0xF means "use the type of result", so a row cannot ask for type 15 itself; the test of bad
    // types passes 15 straight to DoConv.
    uint32_t destination = 0xF; // when not the result's type (generic modes push their own)
};

void RunConv(const std::vector<ConvCase>& cases)
{
    for (const ConvCase& c : cases) {
        const uint32_t dst = c.destination != 0xF ? c.destination : c.result.type;
        SCOPED_TRACE("conv " + Describe(c.source) + " to type " + std::to_string(dst) + " mode " +
                     std::to_string(c.mode) + " expecting " + Describe(c.result));
        ErrorCapture errors;
        Stack st;
        st.Push(c.source);
        // The push moved sp down by the size of the source slot, and adding it back gives the
        // depth before the push. A 16-byte whole value turned into a 4-byte int must thus end at
        // st.sp + 12.
        uint8_t* base = st.sp + g_VMSlotSize[c.source.type];
        uint8_t* sp = DoConv(Word(OP_CONV, dst, c.source.type, c.mode), st.sp, nullptr, nullptr);
        ASSERT_EQ(sp, base - Width(c.result));
        ExpectSlot(st, sp, c.result);
        EXPECT_EQ(ErrorCapture::All(), c.reports);
    }
}
} // namespace

TEST(VMOpsConv, FromNumbers)
{
    // Reals are cut towards zero before the range check: 2147483647.9 becomes 2147483647, while
    // 3.0e10, NaN and infinity give the smallest integer. A 64-bit int going to 32 bits keeps its
    // low half instead, so 2^32 + 5 gives 5. A real is true only above 0.5 and an int only above
    // 0, yet a bool slot counts as true for any nonzero content, so Bv(-3) gives 1 where Iv(-1)
    // gives 0.
    RunConv({
        {Dv(2.5), Dv(2.5)},
        {Dv(2.5), Fv(2.5f)},
        {Dv(1e300), Fv(std::numeric_limits<float>::infinity())},
        {Dv(-1e300), Fv(-std::numeric_limits<float>::infinity())},
        {Dv(-2.7), Iv(-2)},
        {Dv(3.0e10), Iv(kMin32)},
        {Dv(kNaN), Iv(kMin32)},
        {Dv(-kInf), Iv(kMin32)},
        {Dv(-2147483648.9), Iv(kMin32)},
        {Dv(2147483647.9), Iv(2147483647)},
        {Dv(-2.7), Lv(-2)},
        {Dv(1e19), Lv(kMin64)},
        {Dv(kNaN), Lv(kMin64)},
        {Dv(0.5), Bv(0)},
        {Dv(0.51), Bv(1)},
        {Dv(3.14159265), Sv("3.14159")},
        {Dv(1e21), Sv("1e+21")},
        {Dv(-2), Sv("-2")},
        {Dv(2.5), VNum(2.5)},
        {Fv(2.5f), Dv(2)},
        {Fv(-2.5f), Dv(-2)},
        {Fv(2.5f), Fv(2.5f)},
        {Fv(-3.9f), Iv(-3)},
        {Fv(1e20f), Iv(kMin32)},
        {Fv(1e18f), Lv(static_cast<int64_t>(1e18f))},
        {Fv(1e20f), Lv(kMin64)},
        {Fv(0.6f), Bv(1)},
        {Fv(0.5f), Bv(0)},
        {Fv(0.5f), Sv("0.5")},
        {Fv(0.1f), VNum(static_cast<double>(0.1f))},
        {Iv(-7), Dv(-7)},
        {Iv(16777217), Fv(16777216.0f)},
        {Iv(-7), Iv(-7)},
        {Iv(-7), Lv(-7)},
        {Iv(-1), Bv(0)},
        {Iv(2), Bv(1)},
        {Iv(-7), Sv("-7")},
        {Iv(5), VNum(5)},
        {Lv(1LL << 53), Dv(9007199254740992.0)},
        {Lv(3), Fv(3.0f)},
        {Lv((1LL << 32) + 5), Iv(5)},
        {Lv(kMin64), Lv(kMin64)},
        {Lv(-3), Bv(0)},
        {Lv(1LL << 40), Bv(1)},
        {Lv(kMin64), Sv("-9223372036854775808")},
        {Lv(1LL << 40), VI64(1LL << 40)},
        {Bv(5), Dv(1)},
        {Bv(0), Fv(0)},
        {Bv(-3), Iv(1)},
        {Bv(1), Lv(1)},
        {Bv(5), Bv(1)},
        {Bv(1), Sv("true")},
        {Bv(0), Sv("false")},
        {Bv(2), VBool(1)},
        {Bv(0), VBool(0)},
    });
}

TEST(VMOpsConv, FromStrings)
{
    // Parsing takes the longest number at the start and ignores the rest, so "2.5x" gives 2.5. An
    // int is read as 64 bits and then cut: 4294967297 is 2^32 + 1 and gives 1. A text with no
    // number is reported and leaves zero in the destination type.
    RunConv({
        {Sv("2.5x"), Dv(2.5)},
        {Sv(" 7"), Dv(7)},
        {Sv("1e300"), Fv(std::numeric_limits<float>::infinity())},
        {Sv("0.1"), Fv(0.1f)},
        {Sv("4294967297"), Iv(1)},
        {Sv("-12abc"), Iv(-12)},
        {Sv("9223372036854775807"), Lv(std::numeric_limits<int64_t>::max())},
        {Sv("TRUE"), Bv(1)},
        {Sv("false"), Bv(0)},
        {Sv("0.7"), Bv(1)},
        {Sv("0.5"), Bv(0)},
        {Sv("abc"), Sv("abc")},
        {Sv("abc"), VStr("abc")},
        {Sv("abc"), Dv(0), 0, {"unable to convert string \"abc\" to float"}},
        {Sv("abc"), Fv(0), 0, {"unable to convert string \"abc\" to float"}},
        {Sv(""), Iv(0), 0, {"unable to convert string \"\" to int64"}},
        {Sv("x1"), Lv(0), 0, {"unable to convert string \"x1\" to int64"}},
        {Sv("yes"), Bv(0), 0, {"unable to convert string \"yes\" to bool"}},
    });
}

TEST(VMOpsConv, FromWholeValues)
{
    int marker = 0;
    const int64_t address = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&marker));
    // A bool held in a whole value turns into the text "1", unlike a bool slot, which gives
    // "true". A pointer converts to its address, so marker itself is not read.
    RunConv({
        {VNum(2.5), Dv(2.5)},
        {VNum(2.5), Fv(2.5f)},
        {VNum(-2.7), Iv(-2)},
        {VNum(-2.7), Lv(-2)},
        {VNum(0.51), Bv(1)},
        {VNum(0.25), Sv("0.25")},
        {VNum(0.25), VNum(0.25)},
        {VBool(1), Dv(1)},
        {VBool(1), Sv("1")},
        {VBool(1), VNum(1)},
        {VStr("12"), Iv(12)},
        {VStr("12"), Sv("12")},
        {VStr("12"), VStr("12")},
        {VI32(-5), Dv(-5)},
        {VI32(-5), Lv(-5)},
        {VI32(-5), VNum(-5)},
        {VKind(KIND_REF), Iv(0)},
        {VI64((1LL << 32) + 9), Iv(9)},
        {VI64(1LL << 40), VI64(1LL << 40)},
        {VI64(1LL << 40), Sv("1099511627776")},
        {VKind(KIND_PTR, &marker), Lv(address)},
        {VKind(KIND_PTR, &marker), VI64(address)},
        {VKind(KIND_PTR, &marker), Bv(1)},
        {VUndef(), Bv(0)},
        {VKind(KIND_NULL), Bv(0)},
    });
}

TEST(VMOpsConv, UnusableWholeValuesAreFatalThenReadAsNothing)
{
    // The error hook returns in these tests, so the handler goes on and must still leave a slot of
    // the destination type: zero for numbers, but "undefined" when undefined goes to text.
    RunConv({
        {VUndef(), Iv(0), 0, {"DoConv :1: illegal undefined/null use"}},
        {VKind(KIND_NULL), Dv(0), 0, {"DoConv :1: illegal undefined/null use"}},
        {VUndef(), Sv("undefined"), 0, {"DoConv :1: illegal undefined/null use"}},
        {VKind(KIND_NULL), VUndef(), 0, {"DoConv :1: illegal undefined/null use"}},
        {VKind(KIND_ARRAY), Lv(0), 0, {"DoConv :1: illegal array use"}},
        {VKind(KIND_ARRAY), Bv(0), 0, {"DoConv :1: illegal array use"}},
        {VKind(KIND_VEC3), Fv(0), 0, {"DoConv :1: Malformed variable"}},
        {VKind(KIND_ITERATOR), Sv(""), 0, {"DoConv :1: Malformed variable"}},
        {VKind(KIND_ACCESSOR), Iv(0), 0, {"DoConv :1: Malformed variable"}},
    });
    // An unset value ends the handler at once and bad type nibbles do nothing.
    struct Stop {
        Val source;
        uint32_t destination;
        const char* text;
    };
    const Stop stops[] = {
        {VUnset(), I, "DoConv :1: Could not find variable"},
        {Dv(1), VMTYPE_DS, "DoConv :: Execution Error"},
        {Dv(1), U, "DoConv :: Execution Error"},
        {Uv(), D, "DoConv :: Execution Error"},
        {Sv("a"), 15, "DoConv :: Execution Error"},
    };
    for (const Stop& s : stops) {
        SCOPED_TRACE(Describe(s.source));
        ErrorCapture errors;
        Stack st;
        st.Push(s.source);
        EXPECT_EQ(DoConv(Word(OP_CONV, s.destination, s.source.type), st.sp, nullptr, nullptr), st.sp);
        EXPECT_EQ(ErrorCapture::All(), std::vector<std::string>{s.text});
        // The handler stopped before consuming its operand, so the string reference is still on
        // the stack and the test has to take it.
        if (s.source.type == S)
            st.TakeString(st.sp);
    }
}

TEST(VMOpsConv, GenericModes)
{
    // The mode, not the destination type, decides the result: 1, 3 and 5 leave a bool slot, while
    // 2, 6 and 10 leave a number in a whole value. Number parsing here needs the whole text, apart
    // from outer blanks, so "12abc" gives NaN where a plain conversion would give 12.
    RunConv({
        {VNum(0), Bv(0), 1, {}, V},
        {VNum(kNaN), Bv(0), 1, {}, V},
        {VStr("a"), Bv(1), 1, {}, V},
        {VStr(""), Bv(0), 3, {}, V},
        {Iv(3), Bv(1), 1, {}, V},
        {VUndef(), Bv(0), 5, {}, V},
        {VStr("12"), VNum(12), 2, {}, V},
        {Sv(" 0x10 "), VNum(16), 2, {}, V},
        {VStr("12abc"), VNum(kNaN), 2, {}, V},
        {VI64(1LL << 40), VNum(1099511627776.0), 6, {}, V},
        {VBool(1), VNum(1), 10, {}, V},
    });
    // An unset operand: the ReferenceError, then, when it returns, false (mode 1) or NaN (mode 2).
    for (uint32_t mode : {1u, 2u}) {
        ErrorCapture errors;
        Stack st;
        st.Push(VUnset());
        uint8_t* sp = DoConv(Word(OP_CONV, V, V, mode), st.sp, nullptr, nullptr);
        // The operand fills 16 bytes, so st.sp + 16 is the depth before the push.
        ExpectLeftAfterErrors(st, sp, st.sp + 16, mode == 1 ? Bv(0) : VNum(kNaN));
        EXPECT_EQ(ErrorCapture::ReferenceErrors(), std::vector<std::string>{"could not find lhs variable on conv"});
    }
}

TEST(VMOpsConv, StringReferencesMoveOrAreReleased)
{
    HeldString held("42");
    const uint32_t destinations[] = {D, F, I, L, B, S, V};
    for (uint32_t dst : destinations) {
        SCOPED_TRACE(dst);
        ErrorCapture errors;
        Stack st;
        st.sp -= 8;
        // The count is 2 from here on. Destinations S and V pass the same pointer on, so it stays
        // 2 until the test takes the result; the others must release it in the handler. Both ways
        // end at 1.
        VM_Store<RefString*>(st.sp, held.Ref());
        uint8_t* sp = DoConv(Word(OP_CONV, dst, S), st.sp, nullptr, nullptr);
        if (dst == S) {
            EXPECT_EQ(VM_Load<RefString*>(sp), held.s);
            EXPECT_EQ(held.s->m_refCount, 2u);
            st.TakeString(sp);
        } else if (dst == V) {
            EXPECT_EQ(st.Value(sp).pRefString, held.s);
            EXPECT_EQ(held.s->m_refCount, 2u);
            st.TakeValue(sp);
        }
        EXPECT_EQ(held.s->m_refCount, 1u);
    }
}
