/*
 * Checks the conversions from script values to bool, integers, reals, pointers and hashes against
 * tables of inputs. A fixture test builds its rows, then hands them with the conversion function
 * to Check, which makes a value, converts it and compares both the result and the error texts
 * logged on the way. Structs and arrays used in rows go through Keep, so they stay alive while the
 * table is walked and are freed in the base class's TearDown. The last test needs no values and
 * calls the truncation helpers directly.
 */
#include "CodeTestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_JSObject.h"
#include "support/BuiltinHarness.h"
#include "support/NumericLimits.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
// One value for a conversion, what it should give and the error it should raise ("" for none).
template <typename T> struct Case {
    // Shown through SCOPED_TRACE, so a failing row can be told from its neighbours, which share
    // the same source line in Check.
    const char* label;
    // Holds what is needed to make the value, not a finished RValue: Check calls Make for the row
    // it is on and frees the result afterwards.
    BuiltinArg value;
    T expected;
    // Must not be null, because Check reads its first character to decide whether an error is
    // expected.
    const char* error;
};

// Answers with a fraction on purpose: the integer conversions must cut it to 42, while ToReal must
// hand back 42.9 unchanged.
void NumberFortyTwoPointNine(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Releases whatever the result cell holds before a new value is stored over it.
    RValue_Free(result);
    *result = Number(42.9);
}

class ValueConversions : public CollectorTest {
protected:
    // A struct whose "valueOf" answers 42.9.
    KKObjectBase* NumberLikeStruct()
    {
        KKObjectBase* object = PlainStruct();
        object->AddObject("valueOf", Keep(JS_CreateFunctionObject(NumberFortyTwoPointNine, 0, false)), 7);
        return object;
    }
    // Has no number to offer: ToInt32 reports it as incorrect type 6, whereas ToBool takes it as
    // true and ToPtr gives its address.
    KKObjectBase* PlainStruct()
    {
        KKObjectBase* object = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
        JS_SetupAsObject(object);
        return object;
    }
    // The written item gives the array item storage, whose address the ToHash test expects as the
    // array's hash.
    RefDynamicArrayOfRValue* ArrayOfOne()
    {
        RefDynamicArrayOfRValue* array = Keep(CreateArray());
        RValue one = Number(1);
        RValue_Copy(array->ItemForWrite(0), &one);
        return array;
    }

    // T is taken from the rows, so the result of convert is stored in the type the rows expect; a
    // conversion returning another type would be converted silently here.
    template <typename T, typename Convert> void Check(const std::vector<Case<T>>& cases, Convert convert)
    {
        for (const Case<T>& c : cases) {
            SCOPED_TRACE(c.label);
            // Clears what earlier rows logged; otherwise the exact comparison below would also see
            // their errors.
            ErrorLog::Texts().clear();
            RValue value = c.value.Make();
            const T got = convert(&value);
            // NaN compares unequal even to itself, so an expected NaN needs its own test. The
            // check is made at compile time, which keeps std::isnan away from the integer and bool
            // tables.
            if constexpr (std::is_floating_point_v<T>) {
                if (std::isnan(c.expected))
                    EXPECT_TRUE(std::isnan(got)) << got;
                else
                    EXPECT_EQ(got, c.expected);
            } else {
                EXPECT_EQ(got, c.expected);
            }
            // The whole log is compared, not searched: a row without an error fails on any logged
            // text, and a row with one fails if the text is logged twice.
            const std::vector<std::string> expectedErrors =
                c.error[0] != '\0' ? std::vector<std::string>{c.error} : std::vector<std::string>{};
            EXPECT_EQ(ErrorLog::Texts(), expectedErrors);
            RValue_Free(&value);
        }
    }

    // Not named elsewhere in the fixture, since the captured texts are read through the static
    // ErrorLog::Texts. It is a member so that it lasts as long as the test body.
    ErrorLog m_errors;
};

RValue Struct(KKObjectBase* object)
{
    return ObjectValue(object);
}

// Stores the pointer as it is and raises no reference count, so the array must be kept alive by
// the fixture.
RValue ArrayValueOf(RefDynamicArrayOfRValue* array)
{
    RValue v;
    v.pArray = array;
    v.flags = 0;
    v.kind = KIND_ARRAY;
    return v;
}
} // namespace

// Numbers count as true above one half: 0.5 is false and 0.51 is true. Numeric text follows the
// same rule, so "0.7" is true and "0.2" false, and the words true and false are matched in any
// case.
TEST_F(ValueConversions, ToBool)
{
    KKObjectBase* object = PlainStruct();
    // Integer kinds are true when positive, so int32 0xFFFFFFFF, read as -1, is false. A bool
    // value stores its number as a double, which is why the NaN row passes the bits of one.
    const std::vector<Case<bool>> cases = {
        {"0.5", 0.5, false, ""},
        {"0.51", 0.51, true, ""},
        {"bool NaN", BuiltinArg::Raw(KIND_BOOL, std::bit_cast<int64_t>(kNaN)), false, ""},
        {"TRUE", "TRUE", true, ""},
        {"fAlSe", "fAlSe", false, ""},
        {"0.7", "0.7", true, ""},
        {" 2 apples", " 2 apples", true, ""},
        {"0.2", "0.2", false, ""},
        {"yes", "yes", false, "unable to convert string \"yes\" to bool"},
        {"empty", "", false, "unable to convert string \"\" to bool"},
        {"null text", static_cast<const char*>(nullptr), false, ""},
        {"array", BuiltinArg::Raw(KIND_ARRAY), false, "bool argument is array"},
        {"null ptr", BuiltinArg::Raw(KIND_PTR), false, ""},
        {"ptr", BuiltinArg::Raw(KIND_PTR, 0x10), true, ""},
        {"struct", Struct(object), true, ""},
        {"undefined", BuiltinArg::Raw(KIND_UNDEFINED), false, ""},
        {"int32 -1", BuiltinArg::Raw(KIND_INT32, 0xFFFFFFFF), false, ""},
        {"int32 1", BuiltinArg::Raw(KIND_INT32, 1), true, ""},
        {"int64 5", BuiltinArg::Raw(KIND_INT64, 5), true, ""},
        {"int64 -5", BuiltinArg::Raw(KIND_INT64, -5), false, ""},
        {"ref 0", BuiltinArg::Raw(KIND_REF, 0), false, ""},
        {"vec3", BuiltinArg::Raw(KIND_VEC3), false, "bool argument incorrect type 4"},
        {"null", BuiltinArg::Raw(KIND_NULL), false, "bool argument incorrect type 12"},
        {"kind 16", BuiltinArg::Raw(16), false, "bool argument incorrect type 16"},
        {"unset", BuiltinArg::Raw(KIND_UNSET), false, "bool argument is unset"},
    };
    Check(cases, RValue_ToBool);
}

// Numbers are cut towards zero, and those outside the range give INT32_MIN: 4294967297 does not
// wrap to 1. Text is clamped instead, so "99999999999" gives INT32_MAX. Pointers and int64 values
// keep their low 32 bits, as 0x100000007 gives 7.
TEST_F(ValueConversions, ToInt32)
{
    KKObjectBase* numberLike = NumberLikeStruct();
    KKObjectBase* plain = PlainStruct();
    const std::vector<Case<int32_t>> cases = {
        {"4294967297", 4294967297.0, INT32_MIN, ""},
        {"1.9", 1.9, 1, ""},
        {"-1.9", -1.9, -1, ""},
        {"largest", 2147483647.5, INT32_MAX, ""},
        {"smallest", -2147483648.5, INT32_MIN, ""},
        {"NaN", kNaN, INT32_MIN, ""},
        {"inf", kInf, INT32_MIN, ""},
        {"bool", BuiltinArg::Raw(KIND_BOOL, std::bit_cast<int64_t>(1.0)), 1, ""},
        {"12abc", "12abc", 12, ""},
        {"blank and sign", "  -7", -7, ""},
        {"past the range", "99999999999", INT32_MAX, ""},
        {"abc", "abc", 0, "unable to convert string \"abc\" to integer"},
        {"null text", static_cast<const char*>(nullptr), 0, ""},
        {"array", BuiltinArg::Raw(KIND_ARRAY), 0, "I32 argument is array"},
        {"ptr", BuiltinArg::Raw(KIND_PTR, 0x100000005), 5, ""},
        {"undefined", BuiltinArg::Raw(KIND_UNDEFINED), 0, "I32 argument is undefined"},
        {"struct valueOf", Struct(numberLike), 42, ""},
        {"struct without conversion", Struct(plain), 0, "I32 argument incorrect type 6"},
        {"int32", BuiltinArg::Raw(KIND_INT32, 0xFFFFFFFB), -5, ""},
        {"int64", BuiltinArg::Raw(KIND_INT64, 0x100000007), 7, ""},
        {"ref", BuiltinArg::Raw(KIND_REF, 9), 9, ""},
        {"vec4", BuiltinArg::Raw(KIND_VEC4), 0, "I32 argument incorrect type 8"},
        {"unset", BuiltinArg::Raw(KIND_UNSET), 0, "I32 argument is unset"},
    };
    Check(cases, RValue_ToInt32);
}

// The largest text must come out exactly, which rules out a way through double:
// 9223372036854775807 would round up to 2^63 there. The number 1e19 lies past the range and gives
// INT64_MIN, while -2^63 gives the same result as a valid value.
TEST_F(ValueConversions, ToInt64)
{
    KKObjectBase* numberLike = NumberLikeStruct();
    const std::vector<Case<int64_t>> cases = {
        {"1e19", 1e19, INT64_MIN, ""},
        {"-2^63", -9223372036854775808.0, INT64_MIN, ""},
        {"2^53 + 2", 9007199254740994.0, 9007199254740994, ""},
        {"-2.9", -2.9, -2, ""},
        {"NaN", kNaN, INT64_MIN, ""},
        {"largest text", "9223372036854775807", INT64_MAX, ""},
        {"past the range", "-99999999999999999999", INT64_MIN, ""},
        {"x", "x", 0, "unable to convert string \"x\" to int64"},
        {"array", BuiltinArg::Raw(KIND_ARRAY), 0, "INT64 argument is array"},
        {"ptr", BuiltinArg::Raw(KIND_PTR, 0x123456789), 0x123456789, ""},
        {"undefined", BuiltinArg::Raw(KIND_UNDEFINED), 0, "I64 argument is undefined"},
        {"struct valueOf", Struct(numberLike), 42, ""},
        {"int32", BuiltinArg::Raw(KIND_INT32, 0xFFFFFFFD), -3, ""},
        {"int64", BuiltinArg::Raw(KIND_INT64, INT64_MIN), INT64_MIN, ""},
        {"iterator", BuiltinArg::Raw(KIND_ITERATOR), 0, "I64 argument incorrect type 14"},
        {"unset", BuiltinArg::Raw(KIND_UNSET), 0, "I64 argument is unset"},
    };
    Check(cases, RValue_ToInt64);
}

// Text is read up to the first character that does not fit, so "1e3x" gives 1000. The int64 row is
// 2^53 + 1, which a double cannot hold, and the tie rounds to 2^53.
TEST_F(ValueConversions, ToReal)
{
    KKObjectBase* numberLike = NumberLikeStruct();
    const std::vector<Case<double>> cases = {
        {"number", -2.25, -2.25, ""},
        {"bool", BuiltinArg::Raw(KIND_BOOL, std::bit_cast<int64_t>(1.0)), 1.0, ""},
        {"1e3x", "1e3x", 1000.0, ""},
        {" -.5", " -.5", -0.5, ""},
        {"empty", "", 0.0, "unable to convert string \"\" to number"},
        {"null text", static_cast<const char*>(nullptr), 0.0, ""},
        {"array", BuiltinArg::Raw(KIND_ARRAY), 0.0, "REAL argument incorrect type array"},
        {"ptr", BuiltinArg::Raw(KIND_PTR, 1), 0.0, "REAL argument incorrect type ptr"},
        {"undefined", BuiltinArg::Raw(KIND_UNDEFINED), 0.0, "REAL argument incorrect type undefined"},
        {"struct valueOf", Struct(numberLike), 42.9, ""},
        {"int32", BuiltinArg::Raw(KIND_INT32, 0xFFFFFFFF), -1.0, ""},
        {"int64", BuiltinArg::Raw(KIND_INT64, 9007199254740993), 9007199254740992.0, ""},
        {"null", BuiltinArg::Raw(KIND_NULL), 0.0, "REAL argument incorrect type null"},
        {"unset", BuiltinArg::Raw(KIND_UNSET), 0.0, "REAL argument is unset"},
    };
    Check(cases, RValue_ToReal);
}

// Text is read as hexadecimal with or without a prefix: " 0x10g" skips the blank, stops at g and
// gives 16. An int32 is sign-extended, so 0xFFFFFFFF becomes -1 in 64 bits.
TEST_F(ValueConversions, ToPtr)
{
    KKObjectBase* object = PlainStruct();
    RefDynamicArrayOfRValue* array = ArrayOfOne();
    const std::vector<Case<int64_t>> cases = {
        {"number", 12.9, 12, ""},
        {"hex text", "ff", 255, ""},
        {"prefixed hex text", " 0x10g", 16, ""},
        {"no digits", "zz", 0, ""},
        {"null text", static_cast<const char*>(nullptr), 0, ""},
        {"array", ArrayValueOf(array), reinterpret_cast<int64_t>(array), ""},
        {"ptr", BuiltinArg::Raw(KIND_PTR, 0x1234), 0x1234, ""},
        {"undefined", BuiltinArg::Raw(KIND_UNDEFINED), 0, "PTR argument is undefined"},
        {"struct", Struct(object), reinterpret_cast<int64_t>(object), ""},
        {"int32", BuiltinArg::Raw(KIND_INT32, 0xFFFFFFFF), -1, ""},
        {"vec3", BuiltinArg::Raw(KIND_VEC3), 0, "PTR argument incorrect type 4"},
        {"unset", BuiltinArg::Raw(KIND_UNSET), 0, "PTR argument is unset"},
    };
    Check(cases, RValue_ToPtr);
}

// Numeric kinds give their low 32 bits: 0x123456789 becomes 0x23456789. An array hashes by the
// address of its items, not of the array object. An unset value logs an error yet still returns
// its low bits, here 8.
TEST_F(ValueConversions, ToHash)
{
    RefDynamicArrayOfRValue* array = ArrayOfOne();
    const std::vector<Case<uint32_t>> cases = {
        {"number", 7.9, 7u, ""},
        {"negative number", -1.0, 0xFFFFFFFFu, ""},
        // The engine's CRC-32 keeps the running value without the final inversion.
        {"text", "123456789", 0x340BC6D9u, ""},
        {"null record", BuiltinArg::Raw(KIND_STRING), 0u, ""},
        {"array", ArrayValueOf(array), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array->m_pItems)), ""},
        {"null array", BuiltinArg::Raw(KIND_ARRAY), 0u, ""},
        {"undefined", BuiltinArg::Raw(KIND_UNDEFINED), 1u, ""},
        {"int64", BuiltinArg::Raw(KIND_INT64, 0x123456789), 0x23456789u, ""},
        {"vec3", BuiltinArg::Raw(KIND_VEC3, 0x500000006), 6u, ""},
        {"unset", BuiltinArg::Raw(KIND_UNSET, 0x700000008), 8u, "HASH argument is unset"},
    };
    Check(cases, RValue_ToHash);
}

// Casting an out-of-range double to an integer is undefined in C++, so the helpers must settle
// those inputs themselves, with the smallest integer as their answer.
TEST(NumberTruncation, IsDefinedOutsideTheRange)
{
    struct Row {
        double d;
        int64_t to64;
        int32_t to32;
    };
    // The range applies after the fraction is cut: 2147483647.9 still fits 32 bits, 2147483648.0
    // does not. 9223372036854774784 is the largest double below 2^63, so the row after it is the
    // first that no longer fits 64 bits.
    const Row rows[] = {
        {0.0, 0, 0},
        {-0.99, 0, 0},
        {2147483647.9, 2147483647, INT32_MAX},
        {2147483648.0, 2147483648, INT32_MIN},
        {-2147483648.9, -2147483648, INT32_MIN},
        {-2147483649.0, -2147483649, INT32_MIN},
        {9223372036854774784.0, 9223372036854774784, INT32_MIN},
        {9223372036854775808.0, INT64_MIN, INT32_MIN},
        {-9223372036854775808.0, INT64_MIN, INT32_MIN},
        {-1e300, INT64_MIN, INT32_MIN},
        {kInf, INT64_MIN, INT32_MIN},
        {-kInf, INT64_MIN, INT32_MIN},
        {kNaN, INT64_MIN, INT32_MIN},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.d);
        EXPECT_EQ(Double_TruncToInt64(r.d), r.to64);
        EXPECT_EQ(Double_TruncToInt32(r.d), r.to32);
    }
    // Taking the low half wraps, unlike the truncation above: 2^32 + 1 gives 1, and 0x80000000
    // becomes the sign bit alone.
    EXPECT_EQ(Int64_Low32(4294967297), 1);
    EXPECT_EQ(Int64_Low32(0x80000000), INT32_MIN);
}
