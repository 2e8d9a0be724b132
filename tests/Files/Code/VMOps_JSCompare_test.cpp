/*
 * Checks JavaScript-style conversions (number, int32, uint32, string, boolean, primitive) and
 * comparisons (loose, strict, same-value, less-than) on RValue. Many tests walk a table of inputs
 * built by the small value makers below and compare both the returned status and the value written
 * through the result pointer. Strings and results sit in TempValue holders that stay in scope
 * while the table's copies are in use. The JSConversions tests go further and build objects with
 * native valueOf and toString methods, so that a conversion calls back into this code, and they
 * read failures from the text log.
 */
#include "CodeTestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/Code_TempValue.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Instance.h"
#include "support/NumericLimits.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {
RValue NumV(double d)
{
    RValue v{};
    v.val = d;
    v.kind = KIND_NUMBER;
    return v;
}
// The truth value is a double because a bool keeps its payload in the same field as a number. That
// also lets a test make a bool that holds NaN.
RValue BoolV(double d)
{
    RValue v = NumV(d);
    v.kind = KIND_BOOL;
    return v;
}
RValue Int32V(int32_t i)
{
    RValue v{};
    v.v32 = i;
    v.kind = KIND_INT32;
    return v;
}
RValue Int64V(int64_t l)
{
    RValue v{};
    v.v64 = l;
    v.kind = KIND_INT64;
    return v;
}
// Serves kinds whose payload is a pointer and kinds with no payload. The KIND_REF cases pass a
// small integer cast to a pointer and expect it back as that integer, 7 for instance.
RValue KindV(uint32_t kind, void* ptr = nullptr)
{
    RValue v{};
    v.ptr = ptr;
    v.kind = kind;
    return v;
}
RValue ObjectV(KKObjectBase* object)
{
    return KindV(KIND_OBJECT, object);
}

// A string value owned by the test.
struct OwnedText : TempValue {
    explicit OwnedText(const char* text) { KKSetString(&v, text); }
};

// A wrong kind or a null record gives a marker text, so the comparison fails with a readable
// message instead of reading through a null pointer.
std::string TextOf(const RValue& v)
{
    return RValue_Kind(v) == KIND_STRING && v.pRefString != nullptr && v.pRefString->m_pText != nullptr
               ? v.pRefString->m_pText
               : "<not a string>";
}

void ValueOfOne(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The result slot may still hold a value from an earlier conversion, as the tests reuse one
    // holder, so it is freed before the plain assignment overwrites it.
    RValue_Free(result);
    *result = NumV(1);
}
void ToStringS(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    KKSetString(result, "s");
}
// A BuiltinFunction is a plain function and cannot capture an object, so the one to hand back
// travels through this global. Set it before the conversion runs.
KKObjectBase* g_returnedObject = nullptr;
// Answers with an object, which is no primitive, so a conversion has to discard the answer and go
// on to the next method.
void ReturnsObject(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_Free(result);
    *result = ObjectV(g_returnedObject);
}

class JSConversions : public CollectorTest {
protected:
    KKObjectBase* NewObject(const char* className = "Object")
    {
        KKObjectBase* object = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
        JS_SetupAsObject(object);
        // Assigned after JS_SetupAsObject so that this name is the one that stays. JS_DefaultValue
        // looks at it: "Date" changes which method comes first under hint 5.
        object->m_pClassName = className;
        return object;
    }
    void AddMethod(KKObjectBase* object, const char* name, BuiltinFunction function)
    {
        object->AddObject(name, Keep(JS_CreateFunctionObject(function, 0, false)), 7);
    }
    // A member, so that it lives as long as the test; the texts themselves are read through the
    // static ErrorLog::Texts().
    ErrorLog m_errors;
};
} // namespace

// White space is dropped at both ends, blank text is 0, and text left over after the number makes
// the whole NaN. 0X7fffffff is 2147483647, the largest hexadecimal value that still comes back as
// a plain number; the next test goes one higher.
TEST(JSNumber, TextsFollowTheLanguage)
{
    struct Case {
        const char* text;
        double number;
    };
    // Some literals are split because a hexadecimal escape swallows the hexadecimal digits that
    // follow it: "\xA0" joined to "5" would be read as a single escape.
    const Case cases[] = {
        {" 42 ", 42},
        {"0x1F", 31},
        {"0X7fffffff", 2147483647},
        {"0xG", kNaN},
        {"0x", kNaN},
        {"12abc", kNaN},
        {"", 0},
        {"   ", 0},
        {"Infinity", kInf},
        {"+Infinity", kInf},
        {" -Infinity ", -kInf},
        {"infinity", kNaN},
        {"1e3", 1000},
        {".5", 0.5},
        {"-.5", -0.5},
        {"+7", 7},
        {".", kNaN},
        {"-", kNaN},
        {"1 2", kNaN},
        {"abc", kNaN},
        // No-break space, U+2028, ideographic space, zero-width space (Cf), a control and a
        // spacing mark (Mc) all count as white space.
        {"\xC2\xA0"
         "5"
         "\xE2\x80\xA8",
         5},
        {"\xE3\x80\x80"
         "6"
         "\xE2\x80\x8B",
         6},
        {"\x01"
         "7"
         "\x1F",
         7},
        {"\xE0\xA4\x83"
         "8",
         8},
        // A letter (not white space) after the number.
        {"9\xC3\xA9", kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OwnedText text(c.text);
        TempValue result;
        // Text that is no number is not a failure: the status is still JS_DONE and the value is
        // NaN.
        EXPECT_EQ(F_JS_ToNumber(&result.v, &text.v, false), JS_DONE);
        ASSERT_EQ(RValue_Kind(result.v), KIND_NUMBER);
        // NaN compares unequal even to itself, so those cases are checked by their bits.
        if (std::isnan(c.number)) {
            uint64_t bits;
            std::memcpy(&bits, &result.v.val, sizeof(bits));
            // This is one particular NaN, with all bits set except the sign. A NaN with another
            // payload fails here.
            EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);
        } else
            EXPECT_EQ(result.v.val, c.number);
    }
}

// 0x80000000 is 2147483648, one more than the largest int32, so the kind changes to int64. Code
// that reads the result has to look at the kind before picking a field.
TEST(JSNumber, HexadecimalOutsideInt32IsAnInt64)
{
    OwnedText big("0x80000000");
    TempValue result;
    ASSERT_EQ(F_JS_ToNumber(&result.v, &big.v, false), JS_DONE);
    EXPECT_EQ(RValue_Kind(result.v), KIND_INT64);
    EXPECT_EQ(result.v.v64, 2147483648LL);
    OwnedText small("0x10");
    // With the last argument true a small value becomes an int64 as well: 0x10 is 16, while 0x1F
    // in the test above stayed a number with false.
    ASSERT_EQ(F_JS_ToNumber(&result.v, &small.v, true), JS_DONE);
    EXPECT_EQ(RValue_Kind(result.v), KIND_INT64);
    EXPECT_EQ(result.v.v64, 16);
}

// Undefined counts as 0 here, the same as null, and not as NaN. The int64 case, 2 to the power 40,
// fits a double exactly, so a plain equality check is enough.
TEST(JSNumber, OtherKinds)
{
    struct Case {
        RValue value;
        double number;
    };
    const Case cases[] = {
        {KindV(KIND_UNDEFINED), 0},
        {KindV(KIND_NULL), 0},
        {BoolV(1), 1},
        {Int32V(-5), -5},
        {Int64V(1LL << 40), 1099511627776.0},
        {KindV(KIND_REF, reinterpret_cast<void*>(7)), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.kind);
        TempValue result;
        EXPECT_EQ(F_JS_ToNumber(&result.v, &c.value, false), JS_DONE);
        EXPECT_EQ(RValue_Kind(result.v), KIND_NUMBER);
        EXPECT_EQ(result.v.val, c.number);
    }
    // Vectors, pointers and arrays leave the result as it was.
    int marker = 0;
    const RValue ptr = KindV(KIND_PTR, &marker);
    // Starts at 9 so that an untouched result can be told from one set to 0.
    RValue result = NumV(9);
    // JS_DONE comes back although nothing was written, so the status alone does not tell a caller
    // that a number was produced.
    EXPECT_EQ(F_JS_ToNumber(&result, &ptr, false), JS_DONE);
    EXPECT_EQ(result.val, 9);
}

// The fraction is cut toward zero, then the value wraps modulo 4294967296. So -1.5 becomes -1, or
// 4294967295 unsigned, and -2147483649 plus 4294967296 gives 2147483647. 1e300 is an exact
// multiple of 4294967296 and so gives 0; NaN and the infinities are set to 0.
TEST(JSNumber, Int32AndUint32)
{
    struct Case {
        double in;
        // Both expectations are doubles because the functions return their integer in the number
        // field.
        double int32;
        double uint32;
    };
    const Case cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0},
        {-1.5, -1, 4294967295.0},
        {4294967296.5, 0, 0},
        {-2147483649.0, 2147483647, 2147483647},
        {kNaN, 0, 0},
        {kInf, 0, 0},
        {-kInf, 0, 0},
        {1e300, 0, 0},
        {-0.0, 0, 0},
        {7.9, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const RValue in = NumV(c.in);
        TempValue r;
        ASSERT_EQ(F_JS_ToInt32(&r.v, &in), JS_DONE);
        EXPECT_EQ(r.v.val, c.int32);
        ASSERT_EQ(F_JS_ToUint32(&r.v, &in), JS_DONE);
        EXPECT_EQ(r.v.val, c.uint32);
    }
}

// The large cases fit a limit on the zeros added after the shortest digits: 20 are written out, 21
// switch to an exponent. 1e20 and 1.23e22 (123 and 20 zeros) stay plain, while 1e21 does not. On
// the small side 1e-6 stays plain and 1e-7 does not. Negative zero loses its sign.
TEST(JSString, NumbersUseTheShortestDigits)
{
    struct Case {
        double in;
        const char* text;
    };
    const Case cases[] = {
        {1e21, "1e+21"},
        {1.23e22, "12300000000000000000000"},
        {1e20, "100000000000000000000"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {-1.5, "-1.5"},
        {123.456, "123.456"},
        {100, "100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.2345678901234567e36, "-1234567890123456700000000000000000000"},
        {1.2345678901234568e37, "1.2345678901234568e+37"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RValue in = NumV(c.in);
        TempValue r;
        ASSERT_EQ(F_JS_ToString(&r.v, &in), JS_DONE);
        EXPECT_EQ(TextOf(r.v), c.text);
    }
}

TEST(JSString, NumberTextsReadBackExactly)
{
    // The fixed seed makes each run see the same values, so a failure can be repeated.
    std::mt19937_64 random(12345);
    char text[64];
    for (int i = 0; i < 20000; ++i) {
        // Random bits rather than random magnitudes, so that the values spread over the whole
        // exponent range.
        uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof(d));
        // Infinities and NaN have their texts checked in the table above, and NaN could not pass
        // an equality check.
        if (!std::isfinite(d))
            continue;
        JS_NumberToText(d, text);
        SCOPED_TRACE(text);
        ASSERT_EQ(std::strtod(text, nullptr), d == 0.0 ? 0.0 : d);
    }
}

// The smallest int64 is there because its magnitude does not fit an int64, so a conversion that
// negated first would overflow. A vector gives a fixed text and still reports JS_DONE.
TEST(JSString, OtherKinds)
{
    struct Case {
        RValue value;
        const char* text;
    };
    const Case cases[] = {
        {Int32V(-5), "-5"},
        {Int64V(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {KindV(KIND_REF, reinterpret_cast<void*>(12)), "12"},
        {KindV(KIND_UNDEFINED), "undefined"},
        {KindV(KIND_NULL), "null"},
        {BoolV(0), "false"},
        {BoolV(1), "true"},
        {KindV(KIND_VEC3), "[[unknown]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempValue r;
        ASSERT_EQ(F_JS_ToString(&r.v, &c.value), JS_DONE);
        EXPECT_EQ(TextOf(r.v), c.text);
    }
    // A string converts to itself, sharing the record.
    OwnedText s("same");
    TempValue r;
    ASSERT_EQ(F_JS_ToString(&r.v, &s.v), JS_DONE);
    EXPECT_EQ(r.v.pRefString, s.v.pRefString);
    // One reference belongs to s and one to r, so each holder can release its own.
    EXPECT_EQ(s.v.pRefString->m_refCount, 2u);
}

// NaN is false as a number but true as a bool, so the two kinds are not judged by the same test.
TEST(JSBoolean, Truthiness)
{
    ErrorLog errors;
    OwnedText empty("");
    OwnedText text("a");
    TempValue missing;
    // A value whose kind says string although no text was ever set; it must count as false, like
    // the empty string.
    missing.v.kind = KIND_STRING;
    // The object case points at this int, so the test works only while an object is judged without
    // reading through its pointer.
    int marker = 0;
    struct Case {
        RValue value;
        bool truth;
    };
    const Case cases[] = {
        {NumV(0), false},
        {NumV(kNaN), false},
        {NumV(-2), true},
        {Int32V(0), false},
        {Int64V(1), true},
        {BoolV(0), false},
        {BoolV(kNaN), true},
        {empty.v, false},
        {text.v, true},
        {missing.v, false},
        {KindV(KIND_UNDEFINED), false},
        {KindV(KIND_NULL), false},
        {ObjectV(reinterpret_cast<KKObjectBase*>(&marker)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.kind);
        EXPECT_EQ(JS_ToBoolean(&c.value), c.truth);
    }
    // Checked before the pointer case, so that the single text expected below can only come from
    // that call.
    EXPECT_TRUE(ErrorLog::Texts().empty());
    const RValue ptr = KindV(KIND_PTR, &marker);
    EXPECT_FALSE(JS_ToBoolean(&ptr));
    EXPECT_EQ(ErrorLog::Texts(), std::vector<std::string>{"unhandled type (3) for JS_ToBoolean"});
}

// Same-value needs equal kinds, so int32 1 and number 1 are strictly equal but not the same. It
// also treats NaN as different from itself, 0 and -0 as the same, and two equal pointers as
// different. Near 2 to the power 60 doubles lie at least 128 apart, so the int64 one above it
// would match the number if it were converted to double first.
TEST(JSEquality, LooseStrictAndSameValue)
{
    OwnedText one("1");
    OwnedText a("a");
    // A second record with the same text as a, so that equality has to compare the text and not
    // the record's address.
    OwnedText a2("a");
    int marker = 0;
    struct Case {
        RValue left;
        RValue right;
        bool loose;
        bool strict;
        bool same;
    };
    const Case cases[] = {
        {KindV(KIND_UNDEFINED), KindV(KIND_NULL), true, false, false},
        {KindV(KIND_NULL), KindV(KIND_NULL), true, true, true},
        {one.v, NumV(1), true, false, false},
        {NumV(1), one.v, true, false, false},
        {NumV(kNaN), NumV(kNaN), false, false, false},
        {NumV(0), NumV(-0.0), true, true, true},
        {NumV(1), BoolV(1), true, true, false},
        {BoolV(1), one.v, true, false, false},
        {a.v, a2.v, true, true, true},
        {a.v, KindV(KIND_UNDEFINED), false, false, false},
        {Int32V(3), Int32V(3), true, true, true},
        {Int64V(1LL << 60), Int64V(1LL << 60), true, true, true},
        {Int64V((1LL << 60) + 1), NumV(1152921504606846976.0), false, false, false},
        {Int32V(1), NumV(1), true, true, false},
        {KindV(KIND_PTR, &marker), KindV(KIND_PTR, &marker), true, true, false},
        {KindV(KIND_PTR, &marker), KindV(KIND_PTR, &marker + 1), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left.kind) + " " + std::to_string(c.right.kind));
        // Neither 0 nor 1, so a call that leaves the output unwritten is caught.
        double out = -1;
        EXPECT_EQ(JS_AbstractEquals(&out, &c.left, &c.right), JS_DONE);
        EXPECT_EQ(out, c.loose ? 1.0 : 0.0);
        EXPECT_EQ(JS_StrictEquals(&c.left, &c.right), c.strict);
        EXPECT_EQ(JS_SameValue(&c.left, &c.right), c.same);
    }
}

// Two strings compare byte by byte, with a prefix first: "z" (0x7A) comes before the two-byte
// letter that starts with 0xC3. If one side is a number, the string is read as a number. NaN on
// either side leaves undefined, and undefined as an operand counts as 0, hence less than 1.
TEST(JSOrdering, LessThan)
{
    OwnedText ab("ab");
    OwnedText abc("abc");
    OwnedText e("\xC3\xA9");
    OwnedText z("z");
    OwnedText two("2");
    struct Case {
        RValue left;
        RValue right;
        int result; // 1, 0, or -1 for undefined
    };
    const Case cases[] = {
        {ab.v, abc.v, 1},
        {abc.v, ab.v, 0},
        {ab.v, ab.v, 0},
        {z.v, e.v, 1},
        {e.v, z.v, 0},
        {NumV(1), NumV(kNaN), -1},
        {NumV(-kInf), NumV(1), 1},
        {NumV(kInf), NumV(kInf), 0},
        {NumV(1), two.v, 1},
        {two.v, NumV(1), 0},
        {KindV(KIND_UNDEFINED), NumV(1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left.kind) + " " + std::to_string(c.right.kind));
        // The flag must not change the answer for these operands, which are primitives already.
        for (bool leftFirst : {true, false}) {
            TempValue r;
            ASSERT_EQ(JS_AbstractLessThan(&r.v, &c.left, &c.right, leftFirst), JS_DONE);
            if (c.result < 0)
                EXPECT_EQ(RValue_Kind(r.v), KIND_UNDEFINED);
            else
                EXPECT_EQ(r.v.val, c.result);
        }
    }
}

TEST_F(JSConversions, PrimitivesCopyOthersFail)
{
    OwnedText s("x");
    TempValue r;
    ASSERT_EQ(F_JS_ToPrimitive(&r.v, &s.v, JS_HINT_NUMBER), JS_DONE);
    EXPECT_EQ(s.v.pRefString->m_refCount, 2u);
    RefDynamicArrayOfRValue* array = Keep(CreateArray());
    const RValue arrayValue = KindV(KIND_ARRAY, array);
    // An array is neither copied nor converted: the call fails and logs the kind, here 2.
    EXPECT_EQ(F_JS_ToPrimitive(&r.v, &arrayValue, JS_HINT_NUMBER), JS_NO_CONVERSION);
    EXPECT_EQ(ErrorLog::Texts(), std::vector<std::string>{"unhandled type for F_JS_ToPrimitive (2)"});
}

// The number hint tries valueOf first and gives 1; the string hint tries toString first and gives
// "s". Under hint 5 the class name decides, so the same object gives 1 as "Object" and "s" as
// "Date", while hint 10 gives 1 even for "Date".
TEST_F(JSConversions, ObjectsUseValueOfAndToStringByHint)
{
    KKObjectBase* object = NewObject();
    AddMethod(object, "valueOf", ValueOfOne);
    AddMethod(object, "toString", ToStringS);
    const RValue value = ObjectV(object);
    TempValue r;
    ASSERT_EQ(F_JS_ToPrimitive(&r.v, &value, JS_HINT_NUMBER), JS_DONE);
    EXPECT_EQ(r.v.val, 1);
    ASSERT_EQ(F_JS_ToPrimitive(&r.v, &value, JS_HINT_STRING), JS_DONE);
    EXPECT_EQ(TextOf(r.v), "s");
    ASSERT_EQ(JS_DefaultValue(object, &r.v, 5), JS_DONE);
    EXPECT_EQ(r.v.val, 1);
    object->m_pClassName = "Date";
    ASSERT_EQ(JS_DefaultValue(object, &r.v, 5), JS_DONE);
    EXPECT_EQ(TextOf(r.v), "s");
    ASSERT_EQ(JS_DefaultValue(object, &r.v, 10), JS_DONE);
    EXPECT_EQ(r.v.val, 1);
    // The conversions run them too.
    ASSERT_EQ(F_JS_ToNumber(&r.v, &value, false), JS_DONE);
    EXPECT_EQ(r.v.val, 1);
    ASSERT_EQ(F_JS_ToString(&r.v, &value), JS_DONE);
    EXPECT_EQ(TextOf(r.v), "s");
    double equal = 0;
    const RValue one = NumV(1);
    ASSERT_EQ(JS_AbstractEquals(&equal, &value, &one), JS_DONE);
    EXPECT_EQ(equal, 1.0);
}

TEST_F(JSConversions, MethodsThatGiveNoPrimitiveAreSkipped)
{
    g_returnedObject = NewObject();
    KKObjectBase* object = NewObject();
    AddMethod(object, "valueOf", ReturnsObject);
    AddMethod(object, "toString", ToStringS);
    TempValue r;
    // valueOf runs first and returns an object; the result has to come from toString, with no
    // trace of that object left.
    ASSERT_EQ(JS_DefaultValue(object, &r.v, JS_HINT_NUMBER), JS_DONE);
    EXPECT_EQ(TextOf(r.v), "s");
    // A number under the name is not callable; an array raises and the next name is tried.
    // Made before the object that holds it: objects are freed newest first.
    RefDynamicArrayOfRValue* array = Keep(CreateArray());
    KKObjectBase* plain = NewObject();
    plain->AddReal("valueOf", 3, 7);
    RValue arrayValue = KindV(KIND_ARRAY, array);
    plain->Add("toString", &arrayValue, 7);
    EXPECT_EQ(JS_DefaultValue(plain, &r.v, JS_HINT_NUMBER), JS_NO_CONVERSION);
    // Just one text: the number under valueOf is passed over silently, and only the array is
    // reported.
    EXPECT_EQ(ErrorLog::Texts(), std::vector<std::string>{"unhandled type for JS_IsCallable 2"});
    ErrorLog::Texts().clear();
    const RValue plainValue = ObjectV(plain);
    EXPECT_EQ(F_JS_ToNumber(&r.v, &plainValue, false), JS_NO_CONVERSION);
    double equal = 0;
    const RValue one = NumV(1);
    EXPECT_EQ(JS_AbstractEquals(&equal, &plainValue, &one), JS_NO_CONVERSION);
    // The failed conversion logs its own text for the array first, so the operator's message is
    // the last entry.
    EXPECT_EQ(ErrorLog::Texts().back(), "Failed to convert left-hand-side of == to a primitive.");
    EXPECT_EQ(JS_AbstractLessThan(&r.v, &one, &plainValue, true), JS_NO_CONVERSION);
    EXPECT_EQ(ErrorLog::Texts().back(), "Comparison failed to convert left argument to primitive value.");
}

// An instance stands for its id in numeric conversions, with no valueOf method added to it.
TEST_F(JSConversions, InstancesConvertToTheirId)
{
    auto* instance = Keep(new CInstance());
    instance->m_id = 100042;
    const RValue value = ObjectV(instance);
    TempValue r;
    ASSERT_EQ(F_JS_ToNumber(&r.v, &value, false), JS_DONE);
    EXPECT_EQ(r.v.val, 100042);
    ASSERT_EQ(F_JS_ToInt32(&r.v, &value), JS_DONE);
    EXPECT_EQ(r.v.val, 100042);
}
