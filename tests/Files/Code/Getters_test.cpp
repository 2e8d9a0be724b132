/*
 * Checks what the argument getters return, and which errors they log, for each kind of value
 * listed in the tables below. Small test built-ins wrap one getter each, the fixture registers
 * them by name, and CallBuiltin runs them and hands back the result together with the logged
 * errors. A refused argument does not stop the call: the getter logs a text and still returns a
 * fallback value, so both are compared. Text reads share a scratch arena that keeps its capacity
 * across resets, which is why the later tests measure the capacity instead of assuming one.
 */
#include "CodeTestSupport.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Scratch.h"
#include "support/BuiltinHarness.h"
#include "support/NumericLimits.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {
// The getter call sits in the argument list of this helper, so the argument has been read
// completely before the old content of result is released.
void SetNumber(RValue* result, double d)
{
    RValue_Free(result);
    *result = Number(d);
}

// Stores the payload bits unchanged under the given kind, for results that must not pass through a
// double. The release comes first because the three assignments overwrite whatever result held
// before. Kind and payload must fit together, as nothing here checks them.
void SetRaw(RValue* result, uint32_t kind, int64_t payload)
{
    RValue_Free(result);
    result->v64 = payload;
    result->flags = 0;
    result->kind = kind;
}

// Each test built-in reads its last argument with one getter and returns what it read.
void GetBool(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetNumber(result, KKGetBool(args, argc - 1) ? 1.0 : 0.0);
}
void GetReal(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetNumber(result, KKGetReal(args, argc - 1));
}
void GetFloat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetNumber(result, KKGetFloat(args, argc - 1));
}
void GetInt32(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetNumber(result, KKGetInt32(args, argc - 1));
}
void GetUint32(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetNumber(result, KKGetUint32(args, argc - 1));
}
void GetInt64(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The value goes back as raw bits because a double holds whole numbers exactly only up to
    // 2^53. INT64_MAX, one of the tested values, would otherwise come back as 9223372036854775808.
    SetRaw(result, KIND_INT64, KKGetInt64(args, argc - 1));
}
void GetPtr(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetRaw(result, KIND_PTR, reinterpret_cast<int64_t>(KKGetPtr(args, argc - 1)));
}
void GetPtrOrInt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    SetRaw(result, KIND_INT64, KKGetPtrOrInt(args, argc - 1));
}
void GetString(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    KKSetString(result, KKGetString(args, argc - 1));
}

// Reads every argument as text first and joins the texts afterwards, so that each text must
// outlive the later reads of the same call.
void JoinStrings(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    std::vector<const char*> texts;
    for (int32_t i = 0; i < argc; ++i)
        texts.push_back(KKGetString(args, i));
    std::string joined;
    for (const char* text : texts)
        joined += std::string(text) + "|";
    KKSetString(result, joined.c_str());
}

// Reads every argument with every number getter and answers how many tracked blocks came and went.
void CountBlocksOfNumberReads(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const uint64_t before = LiveBlocks();
    double sum = 0;
    for (int32_t i = 0; i < argc; ++i) {
        sum += KKGetBool(args, i) + KKGetReal(args, i) + KKGetFloat(args, i) + KKGetInt32(args, i) +
               KKGetUint32(args, i) + static_cast<double>(KKGetInt64(args, i));
        sum += static_cast<double>(std::strlen(KKGetString(args, i)));
    }
    // The difference is a net one, so a block allocated and released between the two readings
    // cancels out. The subtraction is unsigned: a net loss of one block gives about 1.8e19, which
    // fails a comparison with 0 just as a gain does. A NaN is the one value unequal to itself, so
    // a NaN sum adds 1000 to the answer.
    SetNumber(result, static_cast<double>(LiveBlocks() - before) + (sum != sum ? 1000.0 : 0.0));
}

// The fraction lets one conversion method serve several tests: KKGetReal must give back 7.75,
// while the integer getters must give 7, which shows that they cut the fraction off and do not
// round to 8.
void NumberSeven(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetNumber(result, 7.75);
}

void TextOfStruct(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    KKSetString(result, "my struct");
}

// One row of a table for CheckNumbers. A double holds every int32, uint32 and float value exactly,
// so one type of expected value serves all these getters and can be compared for equality. The
// error kind must be a real string, since its first character is read without a null check.
struct NumberCase {
    const char* label;
    BuiltinArg value;
    double expected;
    // The kind named by the error, "" for no error.
    const char* errorKind;
};

// Fixture that fills the function table with the test built-ins before each test and empties it
// afterwards, so that the getters are reached by name through a real call.
class ArgumentGetters : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // Clears entries left in the function table, so that the names added below are looked up
        // among these built-ins alone. The base class has to be set up before this and is torn
        // down after the table is emptied again.
        Function_Free();
        // The count -1 goes with built-ins that take a varying number of arguments: get_int32 is
        // called with one and with two, join_strings with 200.
        Function_Add("get_bool", GetBool, -1);
        Function_Add("get_real", GetReal, -1);
        Function_Add("get_float", GetFloat, -1);
        Function_Add("get_int32", GetInt32, -1);
        Function_Add("get_uint32", GetUint32, -1);
        Function_Add("get_int64", GetInt64, -1);
        Function_Add("get_ptr", GetPtr, -1);
        Function_Add("get_ptr_or_int", GetPtrOrInt, -1);
        Function_Add("get_string", GetString, -1);
        Function_Add("join_strings", JoinStrings, -1);
        Function_Add("count_blocks", CountBlocksOfNumberReads, -1);
    }
    void TearDown() override
    {
        Function_Free();
        CollectorTest::TearDown();
    }

    // Builds a struct with one method under the given name, or a bare struct when the name is
    // null; the function is then ignored. The bare form shows what a getter does when it finds no
    // conversion method.
    KKObjectBase* StructWith(const char* method, BuiltinFunction function)
    {
        KKObjectBase* object = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
        JS_SetupAsObject(object);
        if (method != nullptr)
            object->AddObject(method, Keep(JS_CreateFunctionObject(function, 0, false)), 7);
        return object;
    }

    // Calls the getter's built-in with the value as its second argument, so that errors name
    // argument 2.
    void CheckNumbers(const char* getter, const char* expecting, const std::vector<NumberCase>& cases)
    {
        for (const NumberCase& c : cases) {
            SCOPED_TRACE(std::string(getter) + " " + c.label);
            BuiltinCall call = CallBuiltin(getter, {0, c.value});
            // A failed ASSERT leaves only this helper, not the test that called it. It skips the
            // remaining rows, because without a call there is no result to compare.
            ASSERT_TRUE(call.called);
            // NaN never compares equal, not even to itself, so an expected NaN needs its own
            // check.
            if (std::isnan(c.expected))
                EXPECT_TRUE(std::isnan(call.Number())) << call.Number();
            else
                EXPECT_EQ(call.Number(), c.expected);
            // The whole list is compared, so a row with an empty error kind demands that nothing
            // was logged, and a row with an error demands exactly one text.
            std::vector<std::string> errors;
            if (c.errorKind[0] != '\0')
                errors.push_back(std::string(getter) + " argument 2 incorrect type (" + c.errorKind + ") expecting a " +
                                 expecting);
            EXPECT_EQ(call.errors, errors);
        }
    }
};

// A bool value carries the bits of a double, not an integer 0 or 1. Bool(1.0) therefore has the
// payload 0x3FF0000000000000, and other doubles such as 0.25 or NaN can be stored under the same
// kind.
BuiltinArg Bool(double d)
{
    return BuiltinArg::Raw(KIND_BOOL, std::bit_cast<int64_t>(d));
}
} // namespace

TEST_F(ArgumentGetters, Int32)
{
    KKObjectBase* numberLike = StructWith("valueOf", NumberSeven);
    KKObjectBase* plain = StructWith(nullptr, nullptr);
    // Numbers are cut toward zero and then keep their low 32 bits: 4294967297 is 2^32 + 1 and
    // gives 1, and -2147483649 wraps to 2147483647. Text is stricter at its start than at its end:
    // "12abc" gives 0 without an error, while a leading blank, a minus sign or an empty text is
    // reported. A struct counts as a number only if valueOf supplies one.
    CheckNumbers("get_int32", "Number (KKGI32)",
                 {
                     {"4294967297", 4294967297.0, 1, ""},
                     {"-1.5", -1.5, -1, ""},
                     {"-2147483649", -2147483649.0, 2147483647, ""},
                     {"NaN", kNaN, 0, ""},
                     {"1e300", 1e300, 0, ""},
                     {"bool", Bool(1.0), 1, ""},
                     {"int32", BuiltinArg::Raw(KIND_INT32, 0xFFFFFFFC), -4, ""},
                     {"int64", BuiltinArg::Raw(KIND_INT64, 0x100000003), 3, ""},
                     {"ref", BuiltinArg::Raw(KIND_REF, 7), 7, ""},
                     {"12", "12", 12, ""},
                     {"hexadecimal", "0x10", 16, ""},
                     {"hexadecimal past int32", "0x80000000", -2147483648.0, ""},
                     {"trailing letters", "12abc", 0, ""},
                     {"blank then 12", " 12", 0, "string"},
                     {"-12", "-12", 0, "string"},
                     {"empty", "", 0, "string"},
                     {"null text", static_cast<const char*>(nullptr), 0, "string"},
                     {"undefined", BuiltinArg::Raw(KIND_UNDEFINED), 0, "undefined"},
                     {"array", BuiltinArg::Raw(KIND_ARRAY), 0, "array"},
                     {"ptr", BuiltinArg::Raw(KIND_PTR, 8), 0, "ptr"},
                     {"null", BuiltinArg::Raw(KIND_NULL), 0, "null"},
                     {"unset", BuiltinArg::Raw(KIND_UNSET), 0, "unknown"},
                     {"struct valueOf", ObjectValue(numberLike), 7, ""},
                     {"struct without conversion", ObjectValue(plain), 0, "struct"},
                     {"null struct", BuiltinArg::Raw(KIND_OBJECT), 0, "struct"},
                 });
}

TEST_F(ArgumentGetters, Uint32)
{
    // Negative numbers take the bits of an int32, so -1 gives 4294967295. Below the int32 range
    // they stop at its lowest value: -3e9 gives 2147483648, the bits of INT32_MIN, and not
    // 1294967296, which wrapping modulo 2^32 would give. Large positive numbers do wrap, as
    // 4294967297 shows.
    CheckNumbers("get_uint32", "Number (KKGU32)",
                 {
                     {"-1", -1.0, 4294967295.0, ""},
                     {"-3e9", -3e9, 2147483648.0, ""},
                     {"4294967297", 4294967297.0, 1, ""},
                     {"NaN", kNaN, 0, ""},
                     {"int32 -1", BuiltinArg::Raw(KIND_INT32, 0xFFFFFFFF), 4294967295.0, ""},
                     {"12", "12", 12, ""},
                     {"letters", "x1", 0, "string"},
                     {"vec3", BuiltinArg::Raw(KIND_VEC3), 0, "vec3"},
                 });
}

TEST_F(ArgumentGetters, Real)
{
    KKObjectBase* numberLike = StructWith("valueOf", NumberSeven);
    // The int64 row is -(2^53 + 1), which lies halfway between two doubles and rounds to the even
    // one, -9007199254740992. Text must start with a digit here, so "1.5" is read but ".5" is
    // reported.
    CheckNumbers("get_real", "Number (KKGR)",
                 {
                     {"number", -2.5, -2.5, ""},
                     {"bool", Bool(1.0), 1.0, ""},
                     {"int64", BuiltinArg::Raw(KIND_INT64, -9007199254740993), -9007199254740992.0, ""},
                     {"int32", BuiltinArg::Raw(KIND_INT32, 0xFFFFFFFE), -2.0, ""},
                     {"1.5", "1.5", 1.5, ""},
                     {"point first", ".5", 0, "string"},
                     {"struct valueOf", ObjectValue(numberLike), 7.75, ""},
                     {"undefined", BuiltinArg::Raw(KIND_UNDEFINED), 0, "undefined"},
                     {"accessor", BuiltinArg::Raw(KIND_ACCESSOR), 0, "accessor"},
                 });
}

TEST_F(ArgumentGetters, Float)
{
    // Each result is rounded to the nearest float. FLT_MAX * (1 + 1e-9) is still closer to FLT_MAX
    // than to the next step, so it does not become infinite, while 1e300 does. 16777217 is 2^24 +
    // 1, the first whole number a float cannot hold. Unlike KKGetInt32, this getter takes a minus
    // sign, but only with a digit after it.
    CheckNumbers("get_float", "Number (KKGF)",
                 {
                     {"0.1", 0.1, static_cast<double>(0.1f), ""},
                     {"largest float", static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX), ""},
                     {"just past the largest float", static_cast<double>(FLT_MAX) * (1 + 1e-9),
                      static_cast<double>(FLT_MAX), ""},
                     {"1e300", 1e300, kInf, ""},
                     {"-1e300", -1e300, -kInf, ""},
                     {"int64", BuiltinArg::Raw(KIND_INT64, 16777217), 16777216.0, ""},
                     {"-12", "-12", -12, ""},
                     {"-x", "-x", 0, "string"},
                     {"minus alone", "-", 0, "string"},
                     {"+1", "+1", 0, "string"},
                     {"iterator", BuiltinArg::Raw(KIND_ITERATOR), 0, "iterator"},
                 });
}

TEST_F(ArgumentGetters, Bool)
{
    KKObjectBase* object = StructWith(nullptr, nullptr);
    // The rule for true depends on the kind. A number must be above 0.5, so 0.5 itself is false; a
    // bool is true for anything but zero, even 0.25 or NaN; an int64 of -1 is false although it is
    // not zero. Undefined is quietly false, but text is an error, even "1".
    CheckNumbers("get_bool", "Boolean (KKGB)",
                 {
                     {"0.5", 0.5, 0, ""},
                     {"0.6", 0.6, 1, ""},
                     {"bool 0", Bool(0.0), 0, ""},
                     {"bool 0.25", Bool(0.25), 1, ""},
                     {"bool NaN", Bool(kNaN), 1, ""},
                     {"int64 -1", BuiltinArg::Raw(KIND_INT64, -1), 0, ""},
                     {"int32 2", BuiltinArg::Raw(KIND_INT32, 2), 1, ""},
                     {"ref 0", BuiltinArg::Raw(KIND_REF, 0), 0, ""},
                     {"null ptr", BuiltinArg::Raw(KIND_PTR), 0, ""},
                     {"ptr", BuiltinArg::Raw(KIND_PTR, 16), 1, ""},
                     {"struct", ObjectValue(object), 1, ""},
                     {"undefined", BuiltinArg::Raw(KIND_UNDEFINED), 0, ""},
                     {"string", "1", 0, "string"},
                     {"array", BuiltinArg::Raw(KIND_ARRAY), 0, "array"},
                 });
}

TEST_F(ArgumentGetters, Int64AndPointers)
{
    KKObjectBase* numberLike = StructWith("valueOf", NumberSeven);
    // Kind and payload are compared separately, because these results are raw 64-bit values and
    // the expected ones include INT64_MIN and INT64_MAX.
    struct Case {
        const char* getter;
        const char* label;
        BuiltinArg value;
        uint32_t kind;
        int64_t expected;
        const char* error;
    };
    // Text reaches KKGetInt64 by way of a double, so "9007199254740993" loses its last unit, and
    // 1e19, which is too large, gives INT64_MIN. The fallbacks differ: a refused value gives a
    // null pointer from KKGetPtr but -1 from KKGetPtrOrInt. KKGetPtr does not take integers as
    // addresses, and KKGetPtrOrInt refuses bools and text.
    const Case cases[] = {
        {"get_int64", "1e19", 1e19, KIND_INT64, INT64_MIN, ""},
        {"get_int64", "-2.9", -2.9, KIND_INT64, -2, ""},
        {"get_int64", "int32", BuiltinArg::Raw(KIND_INT32, 0xFFFFFFFB), KIND_INT64, -5, ""},
        {"get_int64", "int64", BuiltinArg::Raw(KIND_INT64, INT64_MAX), KIND_INT64, INT64_MAX, ""},
        {"get_int64", "hexadecimal", "0x10", KIND_INT64, 16, ""},
        {"get_int64", "2^53 + 1", "9007199254740993", KIND_INT64, 9007199254740992, ""},
        {"get_int64", "struct valueOf", ObjectValue(numberLike), KIND_INT64, 7, ""},
        {"get_int64", "sign", "-1", KIND_INT64, 0, "get_int64 argument 2 incorrect type (string) expecting a Number"},
        {"get_ptr", "ptr", BuiltinArg::Raw(KIND_PTR, 0x1234), KIND_PTR, 0x1234, ""},
        {"get_ptr", "number", 4.0, KIND_PTR, 0, "get_ptr argument 2 incorrect type (number) expecting a Pointer"},
        {"get_ptr", "int64", BuiltinArg::Raw(KIND_INT64, 4), KIND_PTR, 0,
         "get_ptr argument 2 incorrect type (int64) expecting a Pointer"},
        {"get_ptr_or_int", "number", 5.9, KIND_INT64, 5, ""},
        {"get_ptr_or_int", "ptr", BuiltinArg::Raw(KIND_PTR, 0x1234), KIND_INT64, 0x1234, ""},
        {"get_ptr_or_int", "int32", BuiltinArg::Raw(KIND_INT32, 0xFFFFFFFE), KIND_INT64, -2, ""},
        {"get_ptr_or_int", "int64", BuiltinArg::Raw(KIND_INT64, -7), KIND_INT64, -7, ""},
        {"get_ptr_or_int", "bool", Bool(1.0), KIND_INT64, -1,
         "get_ptr_or_int argument 2 incorrect type (bool) expecting a Number or Pointer"},
        {"get_ptr_or_int", "string", "5", KIND_INT64, -1,
         "get_ptr_or_int argument 2 incorrect type (string) expecting a Number or Pointer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.getter) + " " + c.label);
        BuiltinCall call = CallBuiltin(c.getter, {0, c.value});
        EXPECT_EQ(call.Kind(), c.kind);
        EXPECT_EQ(call.result.v64, c.expected);
        EXPECT_EQ(call.errors, c.error[0] != '\0' ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }
}

TEST_F(ArgumentGetters, String)
{
    KKObjectBase* withText = StructWith("toString", TextOfStruct);
    KKObjectBase* plain = StructWith(nullptr, nullptr);
    // The expected text is made with the same "%.2f" format. 1e300 has 301 digits before the
    // point, so with ".00" and the terminator it needs 305 bytes, which fit into the 400.
    const std::string big = [] {
        char text[400];
        std::snprintf(text, sizeof text, "%.2f", 1e300);
        return std::string(text);
    }();
    struct Case {
        const char* label;
        BuiltinArg value;
        std::string expected;
        const char* errorKind;
    };
    // Whole numbers such as 3 print without decimals, other numbers with two. A null text, a
    // string value without a record and a struct without toString all give an empty text and no
    // error, whereas arrays, undefined, pointers and unset values give an empty text and do log
    // one.
    const Case cases[] = {
        {"3", 3, "3", ""},
        {"2.5", 2.5, "2.50", ""},
        {"1e300", 1e300, big, ""},
        {"bool", Bool(1.0), "1", ""},
        {"int32", BuiltinArg::Raw(KIND_INT32, 0xFFFFFFFF), "-1", ""},
        {"int64", BuiltinArg::Raw(KIND_INT64, INT64_MIN), "-9223372036854775808", ""},
        {"ref", BuiltinArg::Raw(KIND_REF, 12), "ref 12", ""},
        {"string", "h\xC3\xA9llo", "h\xC3\xA9llo", ""},
        {"null text", static_cast<const char*>(nullptr), "", ""},
        {"null record", BuiltinArg::Raw(KIND_STRING), "", ""},
        {"struct toString", ObjectValue(withText), "my struct", ""},
        {"struct without toString", ObjectValue(plain), "", ""},
        {"array", BuiltinArg::Raw(KIND_ARRAY), "", "array"},
        {"undefined", BuiltinArg::Raw(KIND_UNDEFINED), "", "undefined"},
        {"ptr", BuiltinArg::Raw(KIND_PTR, 1), "", "ptr"},
        {"unset", BuiltinArg::Raw(KIND_UNSET), "", "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BuiltinCall call = CallBuiltin("get_string", {0, c.value});
        EXPECT_EQ(call.Text(), c.expected);
        std::vector<std::string> errors;
        if (c.errorKind[0] != '\0')
            errors.push_back(std::string("get_string argument 2 incorrect type (") + c.errorKind +
                             ") expecting a String (KKGS)");
        EXPECT_EQ(call.errors, errors);
    }
}

TEST_F(ArgumentGetters, ErrorsNameTheCallAndTheArgumentFromOne)
{
    BuiltinCall first = CallBuiltin("get_int32", {"x"});
    EXPECT_EQ(first.errors,
              std::vector<std::string>{"get_int32 argument 1 incorrect type (string) expecting a Number (KKGI32)"});
    // The undefined value has index 4, and the error must call it argument 5. The four numbers
    // before it must not appear in the log, since only the last argument is read.
    BuiltinCall fifth = CallBuiltin("get_real", {1, 2, 3, 4, BuiltinArg::Raw(KIND_UNDEFINED)});
    EXPECT_EQ(fifth.errors,
              std::vector<std::string>{"get_real argument 5 incorrect type (undefined) expecting a Number (KKGR)"});
    // Outside a call the getters still report, without a function to name.
    ErrorLog log;
    RValue text;
    // The value gets a definite kind, payload and flags by hand before KKSetString writes to it,
    // so that it never starts from leftover memory.
    text.v64 = 0;
    text.flags = 0;
    text.kind = KIND_UNDEFINED;
    KKSetString(&text, "x");
    // Called directly on a local value, with no built-in running. The getter must still return its
    // fallback 0 and log the error with a placeholder for the function name.
    EXPECT_EQ(KKGetInt32(&text, 0), 0);
    EXPECT_EQ(
        ErrorLog::Texts(),
        std::vector<std::string>{"<unknown function> argument 1 incorrect type (string) expecting a Number (KKGI32)"});
    RValue_Free(&text);
}

TEST_F(ArgumentGetters, TextsStayValidUntilTheResetWhileTheArenaGrows)
{
    std::vector<BuiltinArg> args;
    std::string expected;
    char text[400];
    for (int i = 0; i < 200; ++i) {
        // Even steps give texts of about 300 characters and odd steps short ones such as "1.25",
        // so long and short requests alternate in the arena. Together they come to roughly 30,000
        // characters.
        const double d = (i % 2 == 0) ? 1e300 / (i + 1) : i + 0.25;
        args.emplace_back(d);
        std::snprintf(text, sizeof text, "%.2f", d);
        expected += std::string(text) + "|";
    }
    ScratchReset();
    const uint64_t capacityBefore = ScratchCapacity();
    // The texts need more than the arena holds, so it grows while earlier texts are in use.
    ASSERT_LT(capacityBefore, expected.size());
    BuiltinCall call = CallBuiltin("join_strings", args);
    EXPECT_EQ(call.Text(), expected);
    EXPECT_GT(ScratchCapacity(), capacityBefore);
}

TEST_F(ArgumentGetters, NumberReadsAllocateNothing)
{
    // A first call lets the scratch arena reach the size the texts of these numbers need.
    const std::vector<BuiltinArg> args = {BuiltinArg(1.5),
                                          BuiltinArg(-7),
                                          Bool(1.0),
                                          BuiltinArg::Raw(KIND_INT32, 3),
                                          BuiltinArg::Raw(KIND_INT64, 1LL << 40),
                                          BuiltinArg::Raw(KIND_REF, 2)};
    CallBuiltin("count_blocks", args);
    BuiltinCall call = CallBuiltin("count_blocks", args);
    // Zero on the second call means that the reads, including the texts made for the numbers,
    // found room in the arena as the first call left it.
    EXPECT_EQ(call.Number(), 0.0);
    EXPECT_TRUE(call.errors.empty());
}

TEST(ScratchArena, GrowsByHalfOrToHalfAgainTheRequest)
{
    ScratchReset();
    const uint64_t start = ScratchCapacity();
    // A request past one and a half times the capacity makes a block of one and a half times it.
    // A multiple of 32, so that half of it is still a whole number of 16-byte steps.
    const uint32_t large = static_cast<uint32_t>(((start * 3 / 2) / 32 + 2) * 32);
    // With a starting capacity of 4096, for example, one and a half times is 6144 and large
    // becomes (192 + 2) * 32 = 6208. The new block then holds 9312 bytes, of which 3104 remain, a
    // multiple of 16.
    auto* first = static_cast<uint8_t*>(ScratchAlloc(large));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ScratchCapacity(), uint64_t(large) * 3 / 2);
    std::memset(first, 0xA5, large);
    // Filling the block, then one more request: the arena grows by half, the first block stays.
    const uint64_t grown = ScratchCapacity();
    // This request takes exactly the rest of the block, so even the 16 bytes asked for next cannot
    // fit and must come from a new block.
    ASSERT_NE(ScratchAlloc(static_cast<uint32_t>(grown - large)), nullptr);
    auto* second = static_cast<uint8_t*>(ScratchAlloc(16));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ScratchCapacity(), grown * 3 / 2);
    // The pattern was written before the second growth. Finding it intact shows that growing
    // neither moved nor reused memory already handed out, which callers holding several texts
    // depend on.
    for (uint32_t i = 0; i < large; ++i)
        ASSERT_EQ(first[i], 0xA5) << i;
    // Handed-out blocks are 16-byte aligned, whatever was asked before them.
    auto* odd = ScratchAlloc(3);
    auto* next = ScratchAlloc(1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(odd) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % 16, 0u);
    EXPECT_NE(odd, next);
    // The reset keeps the newest block and starts again at its base.
    ScratchReset();
    EXPECT_EQ(ScratchCapacity(), grown * 3 / 2);
    // second was the first piece taken from the newest block, so it marks the base of that block.
    // Getting the same address again shows that the reset rewinds to it, and that pointers from
    // before a reset must no longer be used.
    EXPECT_EQ(ScratchAlloc(16), second);
    ScratchReset();
}
