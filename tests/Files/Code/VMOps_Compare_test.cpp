/*
 * Feeds pairs of typed values to the VM's comparison handler and checks the 0 or 1 it leaves, the
 * stack depth and the exact errors reported. Most tests are tables handed to RunSet, which gives
 * every row a new stack and a new error capture. Tests that need real arrays or objects use a
 * fixture, so that references can be counted and prototypes linked. The last two tests work the
 * stack more directly, to pin the depth after an error and the release of string operands.
 */
#include "CodeTestSupport.h"
#include "VMOps_Stack.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_MathEpsilon.h"
#include "support/NumericLimits.h"

#include <cmath>
#include <limits>

using namespace vmtest;

namespace {
// JS_LT to STRICT_NE must stay contiguous and in this order, because a later test loops over that
// range and picks its messages by kind - JS_LT: IN, for example, is 11 - 7 = row 4.
enum : uint32_t {
    LT = 1,
    LE = 2,
    EQ = 3,
    NE = 4,
    GE = 5,
    GT = 6,
    JS_LT = 7,
    JS_GT = 8,
    JS_LE = 9,
    JS_GE = 10,
    IN = 11,
    JS_EQ = 12,
    JS_NE = 13,
    STRICT_EQ = 14,
    STRICT_NE = 15,
};

struct SetCase {
    Val left;
    Val right;
    uint32_t kind;
    int expected; // 0 or 1 (false after a run-time error); -1 when a fatal error leaves nothing
    std::vector<std::string> reports = {};
};

void RunSet(const std::vector<SetCase>& cases)
{
    for (const SetCase& c : cases) {
        SCOPED_TRACE("set kind " + std::to_string(c.kind) + " " + Describe(c.left) + " " + Describe(c.right));
        ErrorCapture errors;
        Stack st;
        uint8_t* base = nullptr;
        uint8_t* sp = RunBinary(st, OP_SET, c.left, c.right, c.kind, &base);
        // RunBinary stores in base the depth before the operands went on. A fatal error drops both
        // and pushes no result, which brings the stack back to base.
        if (c.expected < 0)
            EXPECT_EQ(sp, base);
        else {
            // The stack grows downwards and the result is one 4-byte int. A wrong depth ends
            // RunSet here, skipping the remaining rows, since a read at that position would mean
            // nothing.
            ASSERT_EQ(sp, base - 4);
            EXPECT_EQ(st.ReadI(sp), c.expected);
        }
        EXPECT_EQ(ErrorCapture::All(), c.reports);
    }
}

// A value of a real array or object, for the cases that compare references.
Val Ref(uint32_t kind, KKObjectBase* object)
{
    return VKind(kind, object);
}

class VMOpsCompare : public CollectorTest {
protected:
    // A value copy of an array takes a reference; the stack value handed to the handler is released
    // by it.
    Val ArrayValue(RefDynamicArrayOfRValue* array)
    {
        array->IncRef();
        return Ref(KIND_ARRAY, array);
    }
};
} // namespace

TEST(VMOpsSet, NumbersCompareWithinTheEpsilon)
{
    // The default epsilon is 0.00001. 1.0 and 1.000005 differ by 0.000005 and count as equal, so
    // LT gives 0 and LE gives 1, while 1.00002 is far enough away to be ordered. An int against a
    // double follows the same rule: 2 equals 2.000001. The 64-bit extremes would expose a
    // comparison by subtraction, as kMax64 - (-1) overflows.
    RunSet({
        {Dv(0.1 + 0.2), Dv(0.3), EQ, 1},
        {Dv(1.0), Dv(1.00002), EQ, 0},
        {Dv(1.0), Dv(1.00002), NE, 1},
        {Dv(1.0), Dv(1.000005), LT, 0},
        {Dv(1.0), Dv(1.000005), LE, 1},
        {Dv(1.000005), Dv(1.0), GT, 0},
        {Dv(1.000005), Dv(1.0), GE, 1},
        {Dv(1.0), Dv(1.00002), LT, 1},
        {Dv(1.00002), Dv(1.0), GT, 1},
        {Dv(1.0), Dv(1.00002), GE, 0},
        {Dv(kNaN), Dv(1), NE, 0},
        {Dv(kNaN), Dv(1), EQ, 0},
        {Dv(kNaN), Dv(kNaN), NE, 1},
        {Dv(kNaN), Dv(kNaN), EQ, 0},
        {Dv(kInf), Dv(kInf), EQ, 1},
        {Dv(-kInf), Dv(kInf), LT, 1},
        {VNum(kInf), VNum(kInf), GE, 1},
        {Dv(2), Iv(2), EQ, 1},
        {Iv(2), Dv(2.000001), EQ, 1},
        {Dv(0.5), Lv(1), LT, 1},
        {Lv(1), Dv(0.5), GT, 1},
        {Iv(3), Iv(4), LT, 1},
        {Iv(-2147483647 - 1), Iv(2147483647), LT, 1},
        {Iv(5), Lv(5), EQ, 1},
        {Lv(kMax64), Lv(-1), GT, 1},
        {Lv(kMax64), Lv(-1), LT, 0},
        {Lv(kMin64), Lv(1), LT, 1},
        {Lv(kMax64), Lv(kMax64 - 1), GT, 1},
        {Bv(1), Iv(1), EQ, 1},
        {Iv(0), Bv(1), LT, 1},
        {Bv(1), Bv(0), GT, 1},
        {Dv(0.5), Bv(1), EQ, 1},
        {Bv(1), Dv(2.5), LT, 1},
        {VBool(1), VNum(1), EQ, 1},
        {VI32(7), VI64(7), EQ, 1},
        {VKind(KIND_REF), Iv(0), EQ, 1},
        // Kind 0 compares nothing.
        {Iv(1), Iv(1), 0, 0},
        {Dv(1), Dv(1), 0, 0},
    });
}

TEST(VMOpsSet, TheEpsilonCanBeChanged)
{
    // The epsilon is global, so other tests depend on its being restored. A failed ASSERT inside
    // RunSet returns only from RunSet, and the restore below is still reached.
    const double saved = Math_GetEpsilon();
    Math_SetEpsilon(0.1);
    RunSet({{Dv(1.0), Dv(1.05), EQ, 1}, {Dv(1.0), Dv(1.2), EQ, 0}, {Dv(1.0), Dv(1.05), LT, 0}});
    // Zero is raised to a floor of 1e-11. The three calls after it, with 1, a negative number and
    // NaN, are turned down and leave that floor in place.
    Math_SetEpsilon(0);
    EXPECT_EQ(Math_GetEpsilon(), 0.00000000001);
    Math_SetEpsilon(1);
    Math_SetEpsilon(-0.1);
    Math_SetEpsilon(kNaN);
    EXPECT_EQ(Math_GetEpsilon(), 0.00000000001);
    // A gap of 1e-10 is above the floor but below the default, so this row would give 1 if the
    // small epsilon were not in use.
    RunSet({{Dv(1.0), Dv(1.0 + 1e-10), EQ, 0}});
    g_MathEpsilon = saved;
    EXPECT_EQ(Math_GetEpsilon(), 0.00001);
}

TEST(VMOpsSet, StringsAndNumbers)
{
    // The text is parsed as the type of the other operand: against an int "5.9" is read as 5, so
    // it equals 5. After a reported parse failure the text counts as 0, hence 5 < 0 gives 0, 5 > 0
    // gives 1 and 0 > -1 gives 1.
    RunSet({
        {Dv(5), Sv("5"), EQ, 1},
        {VNum(5), VStr("5"), EQ, 1},
        {Sv("5"), Dv(4), GT, 1},
        {Fv(2.5f), Sv("2.5"), EQ, 1},
        {Sv("2.5"), Fv(2.5f), GE, 1},
        {Iv(5), Sv("5.9"), EQ, 1},
        {Sv("-3"), Lv(-2), LT, 1},
        {Lv(kMax64), Sv("-1"), GT, 1},
        {Bv(1), Sv("true"), EQ, 1},
        {Sv("0.2"), Bv(1), LT, 1},
        {Dv(kInf), Sv("inf"), EQ, 1},
        // Equal and not-equal decide on a text that does not parse without an error.
        {Dv(5), Sv("abc"), EQ, 0},
        {Dv(5), Sv("abc"), NE, 1},
        {Iv(5), Sv("abc"), EQ, 0},
        {Sv("yes"), Bv(1), NE, 1},
        // The other kinds report it and compare with 0.
        {Dv(5), Sv("abc"), LT, 0, {"unable to convert string \"abc\" to float"}},
        {Dv(5), Sv("abc"), GT, 1, {"unable to convert string \"abc\" to float"}},
        {Sv("abc"), Iv(-1), GT, 1, {"unable to convert string \"abc\" to int64"}},
        {Bv(1), Sv("yes"), GT, 1, {"unable to convert string \"yes\" to bool"}},
    });
}

TEST(VMOpsSet, StringsCompareByteWise)
{
    // Bytes compare as unsigned values: 0xC3 is 195 and sorts after 'z' at 122, where a signed
    // char would be negative and sort before it. A text that is a prefix of another is the smaller
    // one.
    RunSet({
        {Sv("abc"), Sv("abd"), LT, 1},
        {Sv("abd"), Sv("abc"), LT, 0},
        {Sv("B"), Sv("a"), LT, 1},
        {Sv("abc"), Sv("ab"), GT, 1},
        {Sv("ab"), Sv("abc"), LE, 1},
        {Sv("abc"), Sv("abc"), EQ, 1},
        {Sv("abc"), Sv("abc"), GE, 1},
        {Sv("abc"), Sv("ABC"), NE, 1},
        {Sv("\xC3\xA9"), Sv("z"), GT, 1},
        {VStr("x"), Sv("x"), EQ, 1},
        // A missing text equals the empty text.
        {Sv(nullptr), Sv(""), EQ, 1},
        {Sv(nullptr), Sv("a"), LT, 1},
    });
}

TEST(VMOpsSet, UnrelatedPairsAreOnlyNotEqual)
{
    int marker = 0;
    const Val ptr = VKind(KIND_PTR, &marker);
    // A pair with no common ground gives 1 for NE and 0 for EQ and LT. A float against a double is
    // such a pair, even when both hold 1. Pointers are ordered by address.
    RunSet({
        {VUndef(), VUndef(), EQ, 1},
        {Uv(), VUndef(), EQ, 1},
        {VUndef(), VNum(0), EQ, 0},
        {VUndef(), VNum(0), NE, 1},
        {VUndef(), VNum(0), LT, 0},
        {Fv(1), Dv(1), EQ, 0},
        {Fv(1), Dv(1), NE, 1},
        {Lv(1), Bv(1), EQ, 0},
        {Sv("a"), ptr, NE, 1},
        {ptr, ptr, EQ, 1},
        {ptr, VKind(KIND_PTR, &marker + 1), LT, 1},
    });
}

TEST(VMOpsSet, MalformedVariablesAreFatal)
{
    // The number in the message is the operand's place counted from the top of the stack: 1 is the
    // right operand, 2 the left one beneath it.
    RunSet({
        {Iv(1), VKind(KIND_VEC3), EQ, -1, {"DoSet :1: Malformed variable"}},
        {VKind(KIND_NULL), Iv(1), EQ, -1, {"DoSet :2: Malformed variable"}},
        {VUnset(), Iv(1), LT, -1, {"DoSet :2: Malformed variable"}},
    });
}

TEST_F(VMOpsCompare, ArraysCompareByIdentity)
{
    RefDynamicArrayOfRValue* a = Keep(CreateArray());
    RefDynamicArrayOfRValue* b = Keep(CreateArray());
    // Building the table adds one reference per use, eight to a and two to b, before the first row
    // runs. The counts come back to 1 only if the handler releases its array operands on every
    // path used here, including the row that ends in a fatal error.
    RunSet({
        {ArrayValue(a), ArrayValue(a), EQ, 1},
        {ArrayValue(a), ArrayValue(b), EQ, 0},
        {ArrayValue(a), ArrayValue(b), NE, 1},
        {ArrayValue(a), VUndef(), LT, 0},
        {ArrayValue(a), Dv(1), EQ, 0},
        {ArrayValue(a), Dv(1), LT, -1, {"illegal array use"}},
        {Dv(1), ArrayValue(a), LT, 0},
    });
    // Every stack reference was released.
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(b->GetRefCount(), 1u);
}

TEST(VMOpsSet, GenericRelationalOperators)
{
    // Two strings compare as text, so "10" is below "9", but against the number 10 the "9" is
    // converted. NaN gives 0 for JS_LE and JS_GE too, so neither can be computed by negating the
    // opposite strict comparison.
    RunSet({
        {VNum(1), VStr("2"), JS_LT, 1},
        {VStr("10"), VStr("9"), JS_LT, 1},
        {VNum(10), VStr("9"), JS_LT, 0},
        {VNum(1), VNum(kNaN), JS_LT, 0},
        {VNum(3), VNum(2), JS_GT, 1},
        {VNum(2), VNum(3), JS_GT, 0},
        {VNum(2), VNum(2), JS_LE, 1},
        {VNum(3), VNum(2), JS_LE, 0},
        {VNum(kNaN), VNum(2), JS_LE, 0},
        {VNum(2), VNum(2), JS_GE, 1},
        {VNum(1), VNum(2), JS_GE, 0},
        {VNum(2), VNum(kNaN), JS_GE, 0},
        {Iv(1), Dv(1.5), JS_LT, 1},
        {VStr("ab"), VStr("abc"), JS_LT, 1},
        {VUnset(), VNum(1), JS_LT, 0, {"could not find lhs variable on assignment"}},
        {VNum(1), VUnset(), JS_GE, 0, {"could not find lhs variable on assignment"}},
    });
}

TEST(VMOpsSet, GenericEqualityOperators)
{
    // Strict equality keeps text apart from numbers but compares bools, ints and reals by numeric
    // value: 1 and true are strictly equal, "1" and 1 are not. Loose equality converts the text
    // first.
    RunSet({
        {VUndef(), VKind(KIND_NULL), JS_EQ, 1},
        {VStr("1"), VNum(1), JS_EQ, 1},
        {VNum(kNaN), VNum(kNaN), JS_EQ, 0},
        {VNum(kNaN), VNum(kNaN), JS_NE, 1},
        {VBool(1), VNum(1), JS_EQ, 1},
        {VI64(5), VI64(5), JS_EQ, 1},
        {VStr("a"), VStr("b"), JS_NE, 1},
        {VNum(1), VBool(1), STRICT_EQ, 1},
        {VStr("1"), VNum(1), STRICT_EQ, 0},
        {VStr("1"), VNum(1), STRICT_NE, 1},
        {VI32(1), VNum(1), STRICT_EQ, 1},
        {Iv(2), Lv(2), STRICT_EQ, 1},
        {VUnset(), VNum(1), JS_EQ, 0, {"could not find variable before comparison"}},
        {VNum(1), VUnset(), JS_NE, 0, {"could not find variable after comparison"}},
        {VUnset(), VNum(1), STRICT_EQ, 0, {"could not find variable before '==='"}},
        {VNum(1), VUnset(), STRICT_EQ, 0, {"could not find variable after '==='"}},
        {VUnset(), VNum(1), STRICT_NE, 0, {"could not find variable before '!=='"}},
        {VNum(1), VUnset(), STRICT_NE, 0, {"could not find variable after '!=='"}},
    });
}

TEST_F(VMOpsCompare, InLooksAlongThePrototypeChain)
{
    KKObjectBase* proto = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    KKObjectBase* object = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    JS_SetupAsObject(proto);
    JS_SetupAsObject(object);
    // The link goes one way: a lookup that starts at object goes on to proto, but one for "own"
    // that starts at proto does not reach object.
    object->m_pPrototype = proto;
    object->AddReal("own", 1, 7);
    proto->AddReal("inherited", 2, 7);
    RunSet({
        {VStr("own"), Ref(KIND_OBJECT, object), IN, 1},
        {VStr("inherited"), Ref(KIND_OBJECT, object), IN, 1},
        {VStr("missing"), Ref(KIND_OBJECT, object), IN, 0},
        {VStr("own"), Ref(KIND_OBJECT, proto), IN, 0},
        {VStr("own"), VNum(1), IN, 0, {"right-hand side of in operator must be an object"}},
        {VUnset(), Ref(KIND_OBJECT, object), IN, 0, {"could not find variable before 'in'"}},
        {VStr("own"), VUnset(), IN, 0, {"could not find variable after 'in'"}},
    });
}

// A language comparison whose run-time error returns (the error hook here records it and goes on)
// leaves the bool slot its success leaves, false: an unset operand of every kind, and "in" with a
// right side that is no object or a left side that gives no string.
TEST_F(VMOpsCompare, ReturningErrorsLeaveTheSuccessSlot)
{
    KKObjectBase* object = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    JS_SetupAsObject(object);
    object->AddReal("k", 1, 7);
    // A struct outside the object model has neither valueOf nor toString: no primitive, no string.
    KKObjectBase* bare = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    struct Case {
        uint32_t kind;
        Val left;
        Val right;
        std::string report;
    };
    std::vector<Case> cases;
    // Rows follow the enum from JS_LT on. The first column is the report for an unset left
    // operand, the second for an unset right one.
    const char* const unsetReports[][2] = {
        {"could not find lhs variable on assignment", "could not find lhs variable on assignment"}, // 7 js<
        {"could not find lhs variable on assignment", "could not find lhs variable on assignment"}, // 8 js>
        {"could not find lhs variable on assignment", "could not find lhs variable on assignment"}, // 9 js<=
        {"could not find lhs variable on assignment", "could not find lhs variable on assignment"}, // 10 js>=
        {"could not find variable before 'in'", "could not find variable after 'in'"},             // 11 in
        {"could not find variable before comparison", "could not find variable after comparison"}, // 12 js==
        {"could not find variable before comparison", "could not find variable after comparison"}, // 13 js!=
        {"could not find variable before '==='", "could not find variable after '==='"},           // 14
        {"could not find variable before '!=='", "could not find variable after '!=='"},           // 15
    };
    for (uint32_t kind = JS_LT; kind <= STRICT_NE; ++kind) {
        // The operand that is set must be valid for its kind, here an object to the right of IN,
        // so that the unset one is the sole cause of the error.
        const Val present = kind == IN ? Ref(KIND_OBJECT, object) : VNum(1);
        cases.push_back({kind, VUnset(), present, unsetReports[kind - JS_LT][0]});
        cases.push_back({kind, kind == IN ? VStr("k") : VNum(1), VUnset(), unsetReports[kind - JS_LT][1]});
    }
    for (const Val& right : {VNum(1), VStr("k"), VUndef(), VKind(KIND_NULL), Iv(3)})
        cases.push_back({IN, VStr("k"), right, "right-hand side of in operator must be an object"});
    cases.push_back({IN, Ref(KIND_OBJECT, bare), Ref(KIND_OBJECT, object),
                     "could not convert left-hand side of in operator to a string"});
    for (const Case& c : cases) {
        SCOPED_TRACE("set kind " + std::to_string(c.kind) + " " + Describe(c.left) + " " + Describe(c.right));
        // The success path of the same kind and operand types, for the depth it leaves.
        ErrorCapture errors;
        // Measured from a run that succeeds, so the error path is held to the success path itself
        // and not to a fixed number.
        ptrdiff_t successDepth = 0;
        {
            Stack st;
            uint8_t* base = nullptr;
            successDepth = RunBinary(st, OP_SET, c.kind == IN ? VStr("k") : VNum(1),
                                     c.kind == IN ? Ref(KIND_OBJECT, object) : VNum(2), c.kind, &base) - base;
            // The capture spans both runs, so an error left by this one would be mixed with those
            // of the case below.
            ASSERT_TRUE(ErrorCapture::All().empty()) << ErrorCapture::All().front();
        }
        Stack st;
        uint8_t* base = nullptr;
        uint8_t* sp = RunBinary(st, OP_SET, c.left, c.right, c.kind, &base);
        EXPECT_EQ(ErrorCapture::All(), std::vector<std::string>{c.report});
        ASSERT_EQ(sp - base, successDepth);
        EXPECT_EQ(st.ReadI(sp), 0);
    }
}

TEST(VMOpsSet, OperandStringsAreReleased)
{
    HeldString left("abc");
    HeldString right("abd");
    for (uint32_t kind : {LT, EQ, JS_LT, JS_EQ, STRICT_EQ}) {
        SCOPED_TRACE(kind);
        ErrorCapture errors;
        Stack st;
        st.sp -= 8;
        // Ref() adds a reference for the stack to the one HeldString keeps. The count is 2 when
        // the handler starts and must be 1 after it.
        VM_Store<RefString*>(st.sp, left.Ref());
        st.sp -= 8;
        VM_Store<RefString*>(st.sp, right.Ref());
        uint8_t* sp = DoSet(Word(OP_SET, S, S, kind), st.sp, nullptr, nullptr);
        // DoSet returns the new position and leaves st.sp as it was. Two 8-byte slots go and 4
        // bytes come: 16 - 4 = 12.
        EXPECT_EQ(sp, st.sp + 12);
        EXPECT_EQ(st.ReadI(sp), kind == LT || kind == JS_LT ? 1 : 0);
        EXPECT_EQ(left.s->m_refCount, 1u);
        EXPECT_EQ(right.s->m_refCount, 1u);
    }
}
