/*
 * Checks how two values of any tested kinds are ordered, and which run-time errors the comparison
 * reports. A table gives each pair its expected result: 0 for equal, -1 or 1 for order, and -2 for
 * undefined against a numeric kind. Each pair runs with raising off and on; the result must be the
 * same, and only the error log may differ. Unset values and the global precision have tests of
 * their own, because the first report errors even with raising off and the second changes shared
 * state.
 */
#include "support/ErrorLog.h"
#include "support/TestValues.h"

#include "Files/Support/Support_Data_Structures_Compare.h"
#include "support/NumericLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {
// A bool keeps its value as a double, so it is built as a number and only the kind is changed.
RValue Bool(bool b)
{
    RValue v = Number(b ? 1.0 : 0.0);
    v.kind = KIND_BOOL;
    return v;
}

RValue Int32(int32_t i)
{
    RValue v = Raw(KIND_INT32);
    v.v32 = i;
    return v;
}

// Uses the same 32-bit field as Int32, so the kind alone separates the two in a comparison.
RValue Ref(int32_t i)
{
    RValue v = Raw(KIND_REF);
    v.v32 = i;
    return v;
}

// A string value without a text record.
RValue NoText()
{
    RValue v = Raw(KIND_STRING);
    v.pRefString = nullptr;
    return v;
}

// Epsilon and error come last with defaults, so most rows leave them out. A row that expects an
// error must spell out epsilon too.
struct CompareCase {
    const char* what;
    RValue a, b;
    int expected;
    double epsilon = 1e-8;
    const char* error = nullptr; // the run-time error raised with raise on, or none
};

} // namespace

TEST(DSCompare, OrdersEveryPairOfKinds)
{
    RValue array = ArrayOf({});
    // Has the same empty contents as the first array, yet the two compare as 1: only the same
    // array, not equal contents, gives 0.
    RValue otherArray = ArrayOf({});
    RValue nullArray = Raw(KIND_ARRAY);
    // Both pointers go into one array, which gives their addresses a defined order. The lower
    // address is expected to compare as 1, the reverse of numbers.
    int cells[2] = {};
    RValue lowPtr = Raw(KIND_PTR);
    lowPtr.ptr = &cells[0];
    RValue highPtr = Raw(KIND_PTR);
    highPtr.ptr = &cells[1];
    // 0.1 + 0.2 misses 0.3 by about 6e-17, within the epsilon of 1e-8, so the result is 0; 1 and
    // 1.00001 differ by 1e-5 and give -1. The int32 16777217 rounds to 16777216 in single
    // precision and so counts as equal. Text that cannot be converted gives 1 on either side, so
    // swapping the operands does not flip the sign.
    CompareCase cases[] = {
        {"0.1 + 0.2 vs 0.3", Number(0.1 + 0.2), Number(0.3), 0},
        {"1 vs 1.00001", Number(1), Number(1.00001), -1},
        {"2 vs 1", Number(2), Number(1), 1},
        {"inf vs inf", Number(kInf), Number(kInf), 0},
        {"-inf vs inf", Number(-kInf), Number(kInf), -1},
        {"NaN vs 1", Number(kNaN), Number(1), 1},
        {"NaN vs 1, precision 0", Number(kNaN), Number(1), 0, 0.0},
        {"bool vs number", Bool(true), Number(1), 0},
        {"int32 2^24+1 vs 2^24 (single)", Int32((1 << 24) + 1), Number(16777216), 0},
        {"number vs int32", Number(3), Int32(4), -1},
        {"number vs ref", Number(5), Ref(4), 1},
        {"number vs int64", Number(3), Raw(KIND_INT64, 3), 0},
        {"int64 vs number", Raw(KIND_INT64, 4), Number(3), 1},
        {"int32 vs int32", Int32(-1), Int32(1), -1},
        {"int64 vs int32", Raw(KIND_INT64, -1), Int32(-1), 0},
        {"int32 vs int64", Int32(1), Raw(KIND_INT64, int64_t(1) << 40), -1},
        {"int64 vs int64", Raw(KIND_INT64, 7), Raw(KIND_INT64, 7), 0},
        {"ref vs ref", Ref(1), Ref(2), -1},
        {"int32 vs ref (no order)", Int32(1), Ref(1), 1},
        {"bool vs int32", Bool(true), Int32(0), 1},
        {"int64 vs bool", Raw(KIND_INT64, 1), Bool(true), 0},
        {"5 vs '5'", Number(5), Text("5"), 0},
        {"'5' vs 4", Text("5"), Number(4), 1},
        {"' 2.5x' vs 3", Text(" 2.5x"), Number(3), -1},
        {"5 vs 'abc'", Number(5), Text("abc"), 1, 1e-8, "unable to convert string \"abc\" to float"},
        {"'abc' vs 5", Text("abc"), Number(5), 1, 1e-8, "unable to convert string \"abc\" to float"},
        {"5 vs '5.0000001' (no epsilon)", Number(5), Text("5.0000001"), -1},
        {"int32 vs '12'", Int32(12), Text("12"), 0},
        {"'x' vs int32", Text("x"), Int32(1), 1, 1e-8, "unable to convert string \"x\" to int64"},
        {"int64 vs '-3'", Raw(KIND_INT64, -4), Text("-3"), -1},
        {"bool vs 'TRUE'", Bool(true), Text("TRUE"), 0},
        {"'false' vs bool", Text("false"), Bool(true), -1},
        {"'0.7' vs bool", Text("0.7"), Bool(true), 0},
        {"'maybe' vs bool", Text("maybe"), Bool(true), 1, 1e-8, "unable to convert string \"maybe\" to bool"},
        {"'abc' vs 'abd'", Text("abc"), Text("abd"), -1},
        {"'b' vs 'abc'", Text("b"), Text("abc"), 1},
        {"'ab' vs 'abc'", Text("ab"), Text("abc"), -1},
        {"'\\xC3' vs 'z' (unsigned)", Text("\xC3"), Text("z"), 1},
        {"no text vs ''", NoText(), Text(""), 0},
        {"no text vs 'a'", NoText(), Text("a"), 1},
        {"no text vs no text", NoText(), NoText(), 0},
        {"ptr low vs ptr high", lowPtr, highPtr, 1},
        {"ptr high vs ptr low", highPtr, lowPtr, -1},
        {"ptr vs itself", lowPtr, lowPtr, 0},
        {"array vs itself", array, array, 0},
        {"array vs another", array, otherArray, 1},
        {"array vs undefined", array, Raw(KIND_UNDEFINED), 1},
        {"undefined vs null array", Raw(KIND_UNDEFINED), nullArray, 0},
        {"undefined vs undefined", Raw(KIND_UNDEFINED), Raw(KIND_UNDEFINED), 0},
        {"undefined vs 0", Raw(KIND_UNDEFINED), Number(0), -2},
        {"0 vs undefined", Number(0), Raw(KIND_UNDEFINED), -2},
        {"undefined vs int64", Raw(KIND_UNDEFINED), Raw(KIND_INT64, 0), -2},
        {"array vs number", array, Number(1), 1, 1e-8, "Illegal array use"},
        {"int32 vs array", Int32(1), array, 1, 1e-8, "Illegal array use"},
        {"number vs null (other pair)", Number(1), Raw(KIND_NULL), -1},
        {"null vs number (other pair)", Raw(KIND_NULL), Number(1), 1},
        {"string vs undefined (other pair)", Text("a"), Raw(KIND_UNDEFINED), 1},
    };
    for (const CompareCase& c : cases) {
        for (bool raise : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (raise ? " (raising)" : ""));
            // Made anew for each pass, so the texts checked below belong to this one comparison.
            ErrorLog log;
            EXPECT_EQ(KKCompareVal(&c.a, &c.b, c.epsilon, raise), c.expected);
            if (raise && c.error != nullptr)
                EXPECT_EQ(ErrorLog::Texts(), std::vector<std::string>{c.error});
            else
                EXPECT_TRUE(ErrorLog::Texts().empty());
        }
    }
    // Strings are freed only after both passes have used them. Arrays are skipped here because
    // several rows share the same one; they are freed once below, through the locals.
    for (CompareCase& c : cases) {
        if (c.a.kind == KIND_STRING)
            RValue_Free(&c.a);
        if (c.b.kind == KIND_STRING)
            RValue_Free(&c.b);
    }
    RValue_Free(&array);
    RValue_Free(&otherArray);
}

// A result of 0 also means equal, so the logged text is what marks the failure. Two unset values
// are an error as well, not a match.
TEST(DSCompare, UnsetValuesAreAnErrorWhateverRaiseSays)
{
    const RValue unset = Raw(KIND_UNSET);
    const RValue against[] = {Number(1), Raw(KIND_UNSET), Raw(KIND_INT64, 1), Bool(false)};
    for (const RValue& other : against) {
        SCOPED_TRACE(other.kind);
        ErrorLog log;
        EXPECT_EQ(KKCompareVal(&unset, &other, 1e-8, false), 0);
        EXPECT_EQ(KKCompareVal(&other, &unset, 1e-8, false), 0);
        // One text for each operand order.
        EXPECT_EQ(ErrorLog::Texts(),
                  (std::vector<std::string>{"Cannot compare unset variables", "Cannot compare unset variables"}));
    }
    ErrorLog log;
    RValue text = Text("a");
    // Against a string, an unset value gives 1 and logs nothing, even with raising on.
    EXPECT_EQ(KKCompareVal(&unset, &text, 1e-8, true), 1);
    EXPECT_TRUE(ErrorLog::Texts().empty());
    RValue_Free(&text);
}

TEST(DSCompare, PrecisionKeepsItsMagnitude)
{
    // The precision is global, so it is put back at the end. The checks in between use EXPECT,
    // which does not leave the test early, so the restore is still reached.
    const double saved = g_DsPrecision;
    // Holds only if earlier tests in the same process left the default in place.
    EXPECT_EQ(g_DsPrecision, 1e-8);
    SetDsPrecision(-0.01);
    EXPECT_EQ(g_DsPrecision, 0.01);
    const RValue a = Number(1);
    const RValue b = Number(1.005);
    // The values differ by 0.005, inside 0.01 but far outside the default 1e-8, so 0 shows that
    // the new precision is in use.
    EXPECT_EQ(KKCompareVal(&a, &b, g_DsPrecision, false), 0);
    SetDsPrecision(saved);
}
