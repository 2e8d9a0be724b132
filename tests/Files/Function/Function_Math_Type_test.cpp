/*
 * Runs the built-ins that classify and convert script values and checks both the answer and the
 * reported errors. Each test builds values of chosen kinds, passes them by name through
 * CallBuiltin, and reads the result and the error list from the returned call. Most checks are
 * tables of rows, so a new kind or edge case is usually one more row. The fixture makes the object
 * values and owns the arrays, and it restores the global object, which one test replaces.
 */
#include "Function_Math_Fixture.h"
#include "support/BuiltinHarness.h"
#include "support/NumericLimits.h"
#include "support/TestValues.h"

#include "Files/Code/CodeTestSupport.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_WeakRef.h"
#include "Files/Object/Object_Instance.h"

#include <gtest/gtest.h>

#include "Files/Code/Code_Array.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
class MathTypes : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        EnsureMathFunctions();
        // The Instanceof test points the global object at a struct of its own, so the earlier
        // value is remembered here.
        m_savedGlobal = g_pGlobalObject;
    }
    void TearDown() override
    {
        // Put back before the base teardown, so later tests do not see a global object that
        // belonged to this one.
        g_pGlobalObject = m_savedGlobal;
        CollectorTest::TearDown();
    }
    // The class name pointer is stored as given, without a copy, so it has to outlive the object;
    // the callers pass string literals. Null leaves the struct unnamed, which instanceof answers
    // with "<unknown>".
    KKObjectBase* NewStruct(const char* className = nullptr)
    {
        RValue v = Undefined();
        JS_CreateObject(&v);
        v.pObj->m_pClassName = className;
        return Keep(v.pObj);
    }
    KKObjectBase* NewFunction() { return Keep(static_cast<KKObjectBase*>(JS_CreateFunctionObject(nullptr, 0, false))); }
    KKObjectBase* NewInstance() { return Keep(static_cast<KKObjectBase*>(new CInstance())); }

    // Arrays made for a call; released with the test.
    BuiltinArg Array(const std::vector<RValue>& items)
    {
        m_arrays.push_back(ArrayOf(items));
        return BuiltinArg(m_arrays.back());
    }
    ~MathTypes() override
    {
        // The destructor runs after TearDown, so the arrays stay valid for the whole test body and
        // are freed last.
        for (RValue& v : m_arrays)
            RValue_Free(&v);
    }

    KKObjectBase* m_savedGlobal = nullptr;
    std::vector<RValue> m_arrays;
};

// Makes the numbers 0 to count - 1, so the count is also the length; zero gives an empty list.
std::vector<RValue> Numbers(int count)
{
    std::vector<RValue> items;
    for (int i = 0; i < count; ++i)
        items.push_back(Number(i));
    return items;
}

TEST_F(MathTypes, KindTests)
{
    const BuiltinArg method = ObjectValue(NewFunction());
    const BuiltinArg plain = ObjectValue(NewStruct());
    const BuiltinArg instance = ObjectValue(NewInstance());
    const BuiltinArg nullObject = ObjectValue(nullptr);
    const BuiltinArg int32 = BuiltinArg::Raw(KIND_INT32, 3);
    const BuiltinArg int64 = BuiltinArg::Raw(KIND_INT64, 3);
    const BuiltinArg boolean = BuiltinArg::Raw(KIND_BOOL, 0);
    const BuiltinArg ref = BuiltinArg::Raw(KIND_REF, 100001);
    const BuiltinArg undefined = BuiltinArg::Raw(KIND_UNDEFINED);
    // Fifteen numbers and one string make 16 items: the length is right for a matrix, so it must
    // be the string that makes is_matrix answer 0.
    std::vector<RValue> mixed = Numbers(15);
    mixed.push_back(Text("x"));
    // Fourteen plain numbers, one int32 and one int64 also make 16 items and are accepted, so
    // is_matrix must not insist on a single number kind.
    std::vector<RValue> wide = Numbers(14);
    wide.push_back(Raw(KIND_INT32, 1));
    wide.push_back(Raw(KIND_INT64, 2));
    struct Case {
        const char* name;
        BuiltinArg value;
        double expected;
    };
    // Some rows fix less obvious rules. An extra high bit beside KIND_NUMBER makes is_real answer
    // 0, so the kind is not masked first. A function counts as a struct and as a method, but an
    // instance is not a struct. For is_nan, "1abc" answers 1 while "abc" answers 0.
    const std::vector<Case> cases = {
        {"is_real", 1.0, 1},
        {"is_real", int32, 0},
        {"is_real", Raw(KIND_NUMBER | 0x01000000u), 0},
        {"is_string", "a", 1},
        {"is_string", 1.0, 0},
        {"is_array", Array({}), 1},
        {"is_ptr", BuiltinArg::Raw(KIND_PTR, 8), 1},
        {"is_vec3", BuiltinArg::Raw(KIND_VEC3), 1},
        {"is_vec4", BuiltinArg::Raw(KIND_VEC4), 1},
        {"is_undefined", undefined, 1},
        {"is_undefined", BuiltinArg::Raw(KIND_NULL), 0},
        {"is_int32", int32, 1},
        {"is_int64", int64, 1},
        {"is_int64", int32, 0},
        {"is_bool", boolean, 1},
        {"is_bool", 1.0, 0},
        {"is_numeric", 1.0, 1},
        {"is_numeric", int32, 1},
        {"is_numeric", int64, 1},
        {"is_numeric", boolean, 1},
        {"is_numeric", ref, 1},
        {"is_numeric", "1", 0},
        {"is_numeric", undefined, 0},
        {"is_matrix", Array(Numbers(16)), 1},
        {"is_matrix", Array(wide), 1},
        {"is_matrix", Array(Numbers(15)), 0},
        {"is_matrix", Array(mixed), 0},
        {"is_matrix", BuiltinArg::Raw(KIND_VEC44), 1},
        {"is_matrix", 16.0, 0},
        {"is_struct", plain, 1},
        {"is_struct", method, 1},
        {"is_struct", instance, 0},
        {"is_struct", nullObject, 0},
        {"is_struct", 1.0, 0},
        {"is_method", method, 1},
        {"is_method", plain, 0},
        {"is_method", 5.0, 0},
        {"is_method", Array({}), 0},
        {"is_nan", kNaN, 1},
        {"is_nan", 1.0, 0},
        {"is_nan", "abc", 0},
        {"is_nan", "1abc", 1},
        {"is_nan", plain, 0},
        {"is_infinity", kInf, 1},
        {"is_infinity", -kInf, 1},
        {"is_infinity", kNaN, 0},
        {"is_infinity", "abc", 0},
    };
    for (const Case& c : cases) {
        // Names repeat in the table, so the trace adds the row index, taken from the distance to
        // the first element.
        SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(&c - cases.data()));
        BuiltinCall call = CallBuiltin(c.name, {c.value});
        ASSERT_EQ(call.Kind(), uint32_t(KIND_NUMBER)) << "tests answer numbers, not bools";
        EXPECT_EQ(call.Number(), c.expected);
        // The streamed message is evaluated only when the check fails, so front() is not reached
        // on an empty list.
        EXPECT_TRUE(call.errors.empty()) << call.errors.front();
    }
}

TEST_F(MathTypes, IsNaNLeavesTheErrorStateAsItWas)
{
    BuiltinCall call = CallBuiltin("is_nan", {BuiltinArg::Raw(KIND_UNDEFINED)});
    EXPECT_EQ(call.Number(), 0.0);
    EXPECT_TRUE(call.errors.empty());
    // The square root of -1 must report one error. If is_nan had left error reporting switched
    // off, this list would be empty.
    EXPECT_EQ(CallBuiltin("sqrt", {-1.0}).errors.size(), 1u) << "errors are reported again afterwards";
}

TEST_F(MathTypes, Typeof)
{
    // A function is an object too, yet it answers "method" and not "struct", so it has to be told
    // apart before the general object case. A kind outside the named ones answers "unknown"
    // without an error.
    const struct {
        BuiltinArg value;
        const char* name;
    } cases[] = {
        {1.0, "number"},
        {"s", "string"},
        {Array({}), "array"},
        {BuiltinArg::Raw(KIND_PTR), "ptr"},
        {BuiltinArg::Raw(KIND_UNDEFINED), "undefined"},
        {ObjectValue(NewStruct()), "struct"},
        {ObjectValue(NewFunction()), "method"},
        {BuiltinArg::Raw(KIND_INT32, 1), "int32"},
        {BuiltinArg::Raw(KIND_INT64, 1), "int64"},
        {BuiltinArg::Raw(KIND_NULL), "null"},
        {BuiltinArg::Raw(KIND_BOOL), "bool"},
        {BuiltinArg::Raw(KIND_REF), "ref"},
        {BuiltinArg::Raw(16), "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinCall call = CallBuiltin("typeof", {c.value});
        EXPECT_EQ(call.Text(), c.name);
        EXPECT_TRUE(call.errors.empty());
    }
    BuiltinCall unset = CallBuiltin("typeof", {BuiltinArg::Raw(KIND_UNSET)});
    EXPECT_EQ(unset.errors, std::vector<std::string>{"typeof : argument is unset"});
    EXPECT_EQ(unset.Kind(), uint32_t(KIND_UNDEFINED));
    // A call with no arguments gives the same error as an unset argument.
    EXPECT_EQ(CallBuiltinWithCount("typeof", 0, {}).errors, std::vector<std::string>{"typeof : argument is unset"});
}

TEST_F(MathTypes, Instanceof)
{
    KKObjectBase* global = NewStruct();
    g_pGlobalObject = global;
    auto* weak = Keep(static_cast<KKObjectBase*>(new CWeakRef()));
    // The prefix "zvl_Script_" is dropped first, and a remainder starting with "___struct___"
    // becomes "struct": "zvl_Script____struct___3" leaves "___struct___3". The global struct has
    // no class name but still answers "global", so its identity counts before the "<unknown>"
    // fallback.
    const struct {
        BuiltinArg value;
        const char* name; // null: undefined
    } cases[] = {
        {ObjectValue(NewStruct("zvl_Script_Foo")), "Foo"},
        {ObjectValue(NewStruct("Bar")), "Bar"},
        {ObjectValue(NewStruct("___struct___12")), "struct"},
        {ObjectValue(NewStruct("zvl_Script____struct___3")), "struct"},
        {ObjectValue(global), "global"},
        {ObjectValue(NewStruct()), "<unknown>"},
        {ObjectValue(NewInstance()), "instance"},
        {ObjectValue(NewFunction()), "function"},
        {ObjectValue(weak), "weakref"},
        {ObjectValue(nullptr), nullptr},
        {1.0, nullptr},
        {"Foo", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "undefined");
        BuiltinCall call = CallBuiltin("instanceof", {c.value});
        if (c.name != nullptr)
            EXPECT_EQ(call.Text(), c.name);
        else
            EXPECT_EQ(call.Kind(), uint32_t(KIND_UNDEFINED));
        EXPECT_TRUE(call.errors.empty());
    }
    BuiltinCall two = CallBuiltin("instanceof", {1.0, 2.0});
    EXPECT_EQ(two.errors, std::vector<std::string>{"too many arguments to instanceof"});
    EXPECT_EQ(two.Kind(), uint32_t(KIND_UNDEFINED));
}

TEST_F(MathTypes, Conversions)
{
    BuiltinCall truth = CallBuiltin("bool", {2.0});
    ASSERT_EQ(truth.Kind(), uint32_t(KIND_BOOL));
    EXPECT_EQ(truth.result.val, 1.0);
    // 0.2 is not zero and still becomes false, so the conversion uses a threshold and not a test
    // against zero.
    EXPECT_EQ(CallBuiltin("bool", {0.2}).result.val, 0.0);

    BuiltinCall whole = CallBuiltin("int64", {2.9});
    ASSERT_EQ(whole.Kind(), uint32_t(KIND_INT64));
    EXPECT_EQ(whole.result.v64, 2);
    // The fraction is cut towards zero: -2.9 gives -2, where rounding down would give -3.
    EXPECT_EQ(CallBuiltin("int64", {-2.9}).result.v64, -2);
    EXPECT_EQ(CallBuiltin("int64", {"12"}).result.v64, 12);

    // Text is read as hexadecimal for ptr, so "ff" is 255, while int64 reads "12" as decimal 12.
    BuiltinCall address = CallBuiltin("ptr", {"ff"});
    ASSERT_EQ(address.Kind(), uint32_t(KIND_PTR));
    EXPECT_EQ(address.result.v64, 0xff);
    EXPECT_EQ(CallBuiltin("ptr", {BuiltinArg::Raw(KIND_INT32, -1)}).result.v64, -1) << "int32 sign-extends";
    EXPECT_EQ(CallBuiltin("ptr", {7.9}).result.v64, 7);

    BuiltinCall bad = CallBuiltin("ptr", {BuiltinArg::Raw(KIND_UNDEFINED)});
    EXPECT_EQ(bad.errors, std::vector<std::string>{"PTR argument is undefined"});
}
} // namespace
