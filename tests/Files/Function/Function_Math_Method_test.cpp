/*
 * Tests the built-ins that make and inspect method values and weak references, calling them by
 * name and looking both at the results and at the fields of the objects behind them. The fixture
 * puts two scripts in the script table, from which methods are made by script id, by code index or
 * from another method. Objects handed to Keep are freed with the test, and arrays built for
 * arguments are freed in its teardown. Unlike the array tests, these register the family only if
 * it is not there yet and leave it registered. The weak reference test depends on order: its table
 * of cases needs one target already freed and the other still alive.
 */
#include "Function_Math_Fixture.h"
#include "support/BuiltinHarness.h"

#include "Files/Code/BodilessScripts.h"
#include "Files/Code/CodeTestSupport.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/Code_WeakRef.h"
#include "Files/Function/Function_Math_Method.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Script/Script_Main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// A code index above every built-in id, so that it reads as code and not as a built-in.
constexpr int32_t kCodeIndex = 5000;

// Owns everything a test creates, so that the test bodies rarely free anything themselves.
class MathMethods : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        EnsureMathFunctions();
        // The order of these two lines fixes the script ids: the first script is entry 0, the
        // second entry 1, which is what kPointId and At(1) refer to. Only the second carries the
        // constructor flag.
        m_scripts.Add("zvl_Script_first", 4000, 0);
        m_scripts.Add("zvl_Script_Point", kCodeIndex, CODE_FLAG_CONSTRUCTOR);
    }
    // Releases each array made through Array, so a test must not free one itself.
    void TearDown() override
    {
        m_scripts.Clear();
        CollectorTest::TearDown();
        for (RValue& v : m_arrays)
            RValue_Free(&v);
    }
    // The struct belongs to the fixture through Keep; the pointer is good until the test ends and
    // must not be freed by the test.
    KKObjectBase* NewStruct()
    {
        RValue v = Undefined();
        JS_CreateObject(&v);
        return Keep(v.pObj);
    }
    // The result's object, freed with the test.
    CScriptRef* MethodOf(const BuiltinCall& call)
    {
        // ASSERT cannot be used in a function that returns a value, so a wrong result is noted
        // here and a null pointer lets the caller stop with its own ASSERT_NE.
        EXPECT_EQ(call.Kind(), uint32_t(KIND_OBJECT));
        if (call.Kind() != KIND_OBJECT || call.result.pObj == nullptr)
            return nullptr;
        EXPECT_EQ(call.result.pObj->m_objectKind, OBJECT_KIND_METHOD);
        return static_cast<CScriptRef*>(Keep(call.result.pObj));
    }
    // Builds an array argument from the given values. The array starts without a size and grows as
    // each slot is asked for in order.
    BuiltinArg Array(const std::vector<RValue>& items)
    {
        RefDynamicArrayOfRValue* array = CreateArray();
        for (size_t i = 0; i < items.size(); ++i)
            *array->ItemForWrite(static_cast<int32_t>(i)) = items[i];
        RValue v = Undefined();
        v.kind = KIND_ARRAY;
        v.pArray = array;
        // The fixture keeps the value for its teardown; the argument handed back only borrows the
        // array.
        m_arrays.push_back(v);
        return BuiltinArg(v);
    }
    // Gives the table id of a built-in, or -1 if no built-in has that name.
    static int32_t BuiltinIndex(const char* name)
    {
        int32_t id = -1;
        Function_Find(name, &id);
        return id;
    }

    BodilessScripts m_scripts;
    // Arrays waiting to be released in TearDown.
    std::vector<RValue> m_arrays;
};

// A script id is the base plus the script's place in the table, here entry 1.
constexpr double kPointId = FUNCTION_SCRIPT_BASE + 1;

TEST_F(MathMethods, UnboundScriptMethod)
{
    // Undefined in place of a self asks for a method that is bound to nothing.
    BuiltinCall call = CallBuiltin("method", {BuiltinArg::Raw(KIND_UNDEFINED), kPointId});
    CScriptRef* method = MethodOf(call);
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(call.errors.empty());
    EXPECT_STREQ(method->m_pClassName, "method");
    EXPECT_STREQ(method->m_pName, "zvl_Script_Point");
    EXPECT_EQ(method->m_pCode, m_scripts.At(1)->m_pCode);
    EXPECT_EQ(method->m_pPrototype, GetScriptRefPrototype());
    EXPECT_NE(method->m_flags & OBJECT_FLAG_CONSTRUCTOR, 0u) << "a constructor stays one for new";
    // Inside the object an unbound self is marked as unset, but method_get_self shows it to
    // scripts as undefined.
    EXPECT_EQ(RValue_Kind(method->m_boundSelf), uint32_t(KIND_UNSET));
    EXPECT_EQ(CallBuiltin("method_get_index", {ObjectValue(method)}).Number(), kPointId);
    EXPECT_EQ(CallBuiltin("method_get_self", {ObjectValue(method)}).Kind(), uint32_t(KIND_UNDEFINED));
    // The helper for engine code must agree with what method_get_index tells a script.
    EXPECT_EQ(Method_GetScriptIndex(&call.result), uint32_t(kPointId));

    // The base itself is the id of entry 0, the script without the constructor flag, so the flag
    // must come from the script and not from being a method.
    BuiltinCall plain = CallBuiltin("method", {BuiltinArg::Raw(KIND_UNDEFINED), FUNCTION_SCRIPT_BASE});
    CScriptRef* first = MethodOf(plain);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_flags & OBJECT_FLAG_CONSTRUCTOR, 0u);
}

TEST_F(MathMethods, BoundToAStructOrAnInstance)
{
    KKObjectBase* target = NewStruct();
    CScriptRef* method = MethodOf(CallBuiltin("method", {ObjectValue(target), kPointId}));
    ASSERT_NE(method, nullptr);
    BuiltinCall self = CallBuiltin("method_get_self", {ObjectValue(method)});
    ASSERT_EQ(self.Kind(), uint32_t(KIND_OBJECT));
    // A struct comes back as the very same object, whereas an instance, below, comes back as its
    // numeric id.
    EXPECT_EQ(self.result.pObj, target);

    auto* instance = Keep(new CInstance());
    instance->m_id = 100042;
    CScriptRef* onInstance = MethodOf(CallBuiltin("method", {ObjectValue(instance), kPointId}));
    ASSERT_NE(onInstance, nullptr);
    BuiltinCall id = CallBuiltin("method_get_self", {ObjectValue(onInstance)});
    ASSERT_EQ(id.Kind(), uint32_t(KIND_NUMBER));
    EXPECT_EQ(id.Number(), 100042.0);

    // The caller's self through -1.
    CScriptRef* onCaller = MethodOf(CallBuiltin("method", {-1.0, kPointId}, reinterpret_cast<CInstance*>(target)));
    ASSERT_NE(onCaller, nullptr);
    // The struct passed as the caller's self is the one that gets bound, although the call named
    // only -1.
    EXPECT_EQ(onCaller->m_boundSelf.pObj, target);

    // A method value rebinds its script.
    KKObjectBase* other = NewStruct();
    CScriptRef* rebound = MethodOf(CallBuiltin("method", {ObjectValue(other), ObjectValue(method)}));
    ASSERT_NE(rebound, nullptr);
    // Only the code is taken over from the old method; its binding to target is replaced by the
    // new self.
    EXPECT_EQ(rebound->m_pCode, method->m_pCode);
    EXPECT_EQ(rebound->m_boundSelf.pObj, other);
}

TEST_F(MathMethods, FunctionIdsAndWhatTheyName)
{
    // Looked up by name because the id depends on the order of registration.
    const int32_t abs = BuiltinIndex("abs");
    KKObjectBase* target = NewStruct();
    BuiltinCall builtin = CallBuiltin("method", {ObjectValue(target), abs});
    CScriptRef* function = MethodOf(builtin);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(builtin.result.flags, 1u);
    // A built-in has no script code to run, so the object carries the native function instead.
    EXPECT_NE(function->m_pNativeFunction, nullptr);
    EXPECT_EQ(CallBuiltin("method_get_self", {ObjectValue(function)}).Kind(), uint32_t(KIND_UNDEFINED))
        << "a built-in is never bound";
    EXPECT_EQ(CallBuiltin("method_get_index", {ObjectValue(function)}).Number(), abs);

    // A plain code index finds the script too: 5000 belongs to entry 1, so the code is the same as
    // with kPointId.
    CScriptRef* byCode = MethodOf(CallBuiltin("method", {BuiltinArg::Raw(KIND_UNDEFINED), kCodeIndex}));
    ASSERT_NE(byCode, nullptr);
    EXPECT_EQ(byCode->m_pCode, m_scripts.At(1)->m_pCode);

    // Values that name no script or built-in. Each gives undefined quietly, without an error, even
    // where the object is a function object of a built-in.
    const struct {
        const char* what;
        BuiltinArg function;
    } nothing[] = {
        {"-1", -1.0},
        {"a script id past the table", FUNCTION_SCRIPT_BASE + 7},
        {"a code index no script has", kCodeIndex + 1},
        {"the flag bit", kCodeIndex | 0x01000000},
        {"a null object", ObjectValue(nullptr)},
        {"a struct", ObjectValue(target)},
        {"a built-in's function object", ObjectValue(function)},
    };
    for (const auto& c : nothing) {
        SCOPED_TRACE(c.what);
        BuiltinCall call = CallBuiltin("method", {ObjectValue(target), c.function});
        EXPECT_EQ(call.Kind(), uint32_t(KIND_UNDEFINED));
        EXPECT_TRUE(call.errors.empty());
    }
    // A number, a struct and even the name of a built-in are not method values, so there is no
    // index to give.
    for (const BuiltinArg& value : {BuiltinArg(5.0), BuiltinArg(ObjectValue(target)), BuiltinArg("abs")})
        EXPECT_EQ(CallBuiltin("method_get_index", {value}).Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(CallBuiltin("method_get_self", {5.0}).Kind(), uint32_t(KIND_UNDEFINED));

    // A method whose code no script owns names nothing.
    CCode stray(kCodeIndex + 2);
    // Made by hand, since the built-in would not make a method for code that is absent from the
    // script table.
    auto* orphan = Keep(new CScriptRef(0, KIND_UNSET));
    orphan->m_pCode = &stray;
    const RValue orphanValue = ObjectValue(orphan);
    // The same "none" in two forms: -1 as a number for scripts and, as an unsigned 32-bit value,
    // UINT32_MAX.
    EXPECT_EQ(CallBuiltin("method_get_index", {orphanValue}).Number(), -1.0);
    EXPECT_EQ(Method_GetScriptIndex(&orphanValue), UINT32_MAX);
}

TEST_F(MathMethods, MissingInstances)
{
    // An id that belongs to no instance is an error and yields no method, unlike the next case.
    BuiltinCall missing = CallBuiltin("method", {12345.0, kPointId});
    EXPECT_EQ(missing.errors, std::vector<std::string>{"Unable to find instance for id 12345"});
    EXPECT_EQ(missing.Kind(), uint32_t(KIND_UNDEFINED));

    // This id is not looked up as an instance: no error is raised and the method is made without a
    // binding.
    BuiltinCall unbound = CallBuiltin("method", {-16.0, kPointId});
    CScriptRef* method = MethodOf(unbound);
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(unbound.errors.empty());
    EXPECT_EQ(RValue_Kind(method->m_boundSelf), uint32_t(KIND_UNSET));
}

TEST_F(MathMethods, KKAsmIsInert)
{
    // The text is accepted but has no effect on the result, which is undefined, and no error is
    // reported.
    BuiltinCall call = CallBuiltin("kkAsm", {"push.v self.x"});
    EXPECT_EQ(call.Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_TRUE(call.errors.empty());
}

TEST_F(MathMethods, WeakReferencesFollowTheirTarget)
{
    // Not given to Keep, because the test frees this struct halfway and the fixture would free it
    // again.
    RValue made = Undefined();
    JS_CreateObject(&made);
    KKObjectBase* target = made.pObj; // freed by the test itself
    KKObjectBase* kept = NewStruct();

    BuiltinCall first = CallBuiltin("weak_ref_create", {ObjectValue(target)});
    ASSERT_EQ(first.Kind(), uint32_t(KIND_OBJECT));
    KKObjectBase* w1 = Keep(first.result.pObj);
    EXPECT_EQ(w1->m_objectKind, OBJECT_KIND_WEAKREF);
    EXPECT_EQ(static_cast<CWeakRef*>(w1)->GetTarget(), target);
    KKObjectBase* w2 = Keep(CallBuiltin("weak_ref_create", {ObjectValue(kept)}).result.pObj);

    BuiltinCall alive = CallBuiltin("weak_ref_alive", {ObjectValue(w1)});
    ASSERT_EQ(alive.Kind(), uint32_t(KIND_BOOL));
    EXPECT_EQ(alive.result.val, 1.0);
    EXPECT_EQ(CallBuiltin("weak_ref_any_alive", {Array({ObjectValue(w1)})}).result.val, 1.0);

    // From here on w1 refers to a freed target while w2 still has a living one; every case below
    // counts on that.
    KKObjectBase::FreeObject(target, false);
    BuiltinCall gone = CallBuiltin("weak_ref_alive", {ObjectValue(w1)});
    ASSERT_EQ(gone.Kind(), uint32_t(KIND_BOOL));
    EXPECT_EQ(gone.result.val, 0.0);

    // Expected kind and value of one weak_ref_any_alive call; the arguments are the array, then
    // optionally a start index and a length.
    struct Case {
        const char* what;
        std::vector<BuiltinArg> args;
        uint32_t kind;
        double value;
    };
    // The range is cut to the array before it is searched. Start -1 with length 2 covers positions
    // -1 and 0, so only the dead w1 is seen and the answer is false; start -1 with length 1 covers
    // nothing and gives undefined. Start 1 with length 10 is cut to w2 and gives true. A wrong
    // item makes the result undefined even after a living reference, as in the pair of w2 and a
    // struct.
    const std::vector<Case> cases = {
        {"one of two alive", {Array({ObjectValue(w1), ObjectValue(w2)})}, KIND_BOOL, 1},
        {"none alive", {Array({ObjectValue(w1), ObjectValue(w1)})}, KIND_BOOL, 0},
        {"a number among them", {Array({ObjectValue(w1), Number(5)})}, KIND_UNDEFINED, 0},
        {"a struct among them", {Array({ObjectValue(w2), ObjectValue(kept)})}, KIND_UNDEFINED, 0},
        {"index past the end", {Array({ObjectValue(w1)}), 1.0}, KIND_UNDEFINED, 0},
        {"from index 1", {Array({ObjectValue(w2), ObjectValue(w1)}), 1.0}, KIND_BOOL, 0},
        {"length 1", {Array({ObjectValue(w1), ObjectValue(w2)}), 0.0, 1.0}, KIND_BOOL, 0},
        {"length past the end", {Array({ObjectValue(w1), ObjectValue(w2)}), 1.0, 10.0}, KIND_BOOL, 1},
        {"negative index shortens", {Array({ObjectValue(w1), ObjectValue(w2)}), -1.0, 2.0}, KIND_BOOL, 0},
        {"nothing left", {Array({ObjectValue(w2)}), -1.0, 1.0}, KIND_UNDEFINED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltinCall call = CallBuiltin("weak_ref_any_alive", c.args);
        EXPECT_TRUE(call.errors.empty());
        ASSERT_EQ(call.Kind(), c.kind);
        // For undefined results the value is checked as well and has to be 0.
        EXPECT_EQ(call.result.val, c.value);
    }
    // A living struct that is not a weak reference gives undefined, not true.
    EXPECT_EQ(CallBuiltin("weak_ref_alive", {ObjectValue(kept)}).Kind(), uint32_t(KIND_UNDEFINED));
    // Scripts see a weak reference as an ordinary struct, although its object kind differs.
    EXPECT_EQ(CallBuiltin("typeof", {ObjectValue(w2)}).Text(), "struct");
}

TEST_F(MathMethods, WeakReferenceErrors)
{
    KKObjectBase* target = NewStruct();
    // A wrong number of arguments, too few or too many, has its own message, apart from the one
    // for a wrong type. A null object is refused like a number, and an empty array is called
    // invalid, not merely without living references.
    const struct {
        const char* name;
        std::vector<BuiltinArg> args;
        const char* error;
    } cases[] = {
        {"weak_ref_create", {5.0}, "invalid argument passed to weak_ref_create"},
        {"weak_ref_create", {ObjectValue(nullptr)}, "invalid argument passed to weak_ref_create"},
        {"weak_ref_create", {}, "incorrect number of arguments to weak_ref_create"},
        {"weak_ref_create", {ObjectValue(target), 1.0}, "incorrect number of arguments to weak_ref_create"},
        {"weak_ref_alive", {}, "incorrect number of arguments to weak_ref_alive"},
        {"weak_ref_any_alive", {}, "incorrect number of arguments to weak_ref_any_alive"},
        {"weak_ref_any_alive", {Array({}), 0.0, 0.0, 0.0}, "incorrect number of arguments to weak_ref_any_alive"},
        {"weak_ref_any_alive", {5.0}, "first argument to weak_ref_any_alive is not an array"},
        {"weak_ref_any_alive", {Array({})}, "array passed to weak_ref_any_alive is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        BuiltinCall call = CallBuiltin(c.name, c.args);
        // Compares the whole list, so a second error from the same call would fail the case too.
        EXPECT_EQ(call.errors, std::vector<std::string>{c.error});
        EXPECT_EQ(call.Kind(), uint32_t(KIND_UNDEFINED));
    }
}
} // namespace
