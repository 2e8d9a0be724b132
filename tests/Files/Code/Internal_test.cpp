/*
 * Runs the interpreter's internal built-ins by name and checks the value, the error texts and the
 * side effects of a call. The fixture registers the built-ins when they are absent, resets the
 * shared call record and puts the global object pointer back afterwards. Function objects made
 * around Record show which self, other and arguments a built-in passes on. Most objects a test
 * creates or receives are handed to Keep, so their lifetime ends with the test and not with the
 * call that made them.
 */
#include "BodilessScripts.h"
#include "CodeTestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Services.h"
#include "Files/Function/Function_Internal.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "support/BuiltinHarness.h"

#include <string>
#include <vector>

namespace {
// The one error of a call: the text itself, or for the ReferenceErrors (thrown as Error objects
// with no try block to take them) the run-time error that names the uncaught Error object.
::testing::AssertionResult OneError(const std::vector<std::string>& errors, const std::string& text)
{
    // A thrown Error object is reported with this prefix and the message in quotes, so an exact
    // comparison would miss it. The second form is accepted when the prefix stands at position 0
    // and both the word ReferenceError and the quoted text follow somewhere.
    const std::string uncaught = "Unable to find a handler for exception ";
    if (errors.size() == 1 && (errors[0] == text || (errors[0].compare(0, uncaught.size(), uncaught) == 0 &&
                                                     errors[0].find("ReferenceError") != std::string::npos &&
                                                     errors[0].find("\"" + text + "\"") != std::string::npos)))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure() << "expected \"" << text << "\", got";
    // Lists what was reported, so that a failure with no error or with several errors can be told
    // from one with a wrong text.
    for (const std::string& e : errors)
        failure << " \"" << e << "\"";
    return failure;
}

// What Record saw in its latest call. The count goes up with each call while the other fields are
// overwritten, so a test that makes two calls reads the second one's values.
struct Seen {
    KKObjectBase* self = nullptr;
    KKObjectBase* other = nullptr;
    std::vector<double> args;
    int32_t calls = 0;
};
Seen g_seen;

// Has the signature of a native built-in, so it can serve as function, constructor, getter or
// setter. It answers 1, which lets a test recognise a value that came from here.
void Record(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    g_seen.self = reinterpret_cast<KKObjectBase*>(self);
    g_seen.other = reinterpret_cast<KKObjectBase*>(other);
    // The record outlives a call, so arguments left by an earlier one have to go before the new
    // ones are appended. Just the numeric field is copied, which is enough for the numbers these
    // tests pass.
    g_seen.args.clear();
    for (int32_t i = 0; i < argc; ++i)
        g_seen.args.push_back(args[i].val);
    ++g_seen.calls;
    *result = Number(1);
}

// Sets up the state that the built-ins read from globals, and restores it. Tests may replace
// g_pGlobalObject freely, because the value found at the start is written back.
class InternalTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        int32_t id;
        // The function table outlives a single test, so registration happens when the first name
        // is not found yet. Registering again for each test would add the same names repeatedly.
        if (!Function_Find("@@NewZVLObject@@", &id))
            InitInternalFunctions();
        g_seen = Seen{};
        m_savedGlobal = g_pGlobalObject;
    }
    // The exception handler and the global object may point to objects of the test, so both are
    // let go before the base class cleans up.
    void TearDown() override
    {
        Internal_ClearUnhandledExceptionHandler();
        g_pGlobalObject = m_savedGlobal;
        m_scripts.Clear();
        CollectorTest::TearDown();
    }
    // JS_CreateObject writes its object into a value; the pointer is taken out and given to Keep,
    // so callers can link it to other objects without freeing it.
    KKObjectBase* NewObject()
    {
        RValue v = Undefined();
        JS_CreateObject(&v);
        return Keep(v.pObj);
    }
    // The result's object, freed with the test.
    KKObjectBase* Kept(const BuiltinCall& call)
    {
        EXPECT_EQ(call.Kind(), uint32_t(KIND_OBJECT));
        // A value of object kind can still carry a null pointer, as the result of @@NullObject@@
        // does, so the kind check alone is not enough before Keep.
        return call.result.pObj != nullptr ? Keep(call.result.pObj) : nullptr;
    }
    // Asks for the object's own property, without falling back to its prototype's properties. An
    // absent name comes back as KIND_UNSET, which the tests use as the sign that nothing was
    // stored.
    static RValue Own(KKObjectBase* object, const char* name)
    {
        RValue v;
        JS_GetOwnProperty(object, &v, name);
        return v;
    }
    // Built-ins take their self and other as CInstance pointers even when these are plain structs,
    // so the pointer is just reinterpreted; no instance is made.
    static CInstance* AsInstance(KKObjectBase* object) { return reinterpret_cast<CInstance*>(object); }
    // A script table of one script with a code record that has no bytecode.
    CScript* AddScript(const char* name, uint32_t codeFlags) { return m_scripts.Add(name, 0, codeFlags); }

    KKObjectBase* m_savedGlobal = nullptr;
    BodilessScripts m_scripts;
};

// Order matters as well as presence: ids are expected to be consecutive from the first name, so
// row i must be found at first + i. A built-in inserted in the middle shifts the rows after it.
TEST_F(InternalTest, RegisteredInOrderWithTheirArgumentCounts)
{
    struct Row {
        const char* name;
        int32_t count;
    };
    const Row rows[] = {
        {"@@NewZVLObject@@", 0},
        {"@@NewZVLArray@@", 0},
        {"@@This@@", 0},
        {"@@Global@@", 0},
        {"@@try_hook@@", 2},
        {"@@try_unhook@@", 0},
        {"@@throw@@", 1},
        {"@@finish_catch@@", 0},
        {"@@finish_finally@@", 0},
        {"$PRINT", 1},
        {"$FAIL", 1},
        {"$ERROR", 1},
        {"ERROR", 1},
        {"testFailed", 1},
        {"@@typeof@@", 1},
        {"@@new@@", 1},
        {"@@delete@@", 1},
        {"exception_unhandled_handler", 1},
        {"@@instanceof@@", 2},
        {"@@Null@@", 0},
        {"@@NullObject@@", 0},
        {"@@Other@@", 0},
        {"@@GetInstance@@", 1},
        {"@@GlobalScope@@", 0},
        {"@@NewObject@@", 0},
        {"@@NewProperty@@", 0},
        {"@@CopyStatic@@", 1},
    };
    int32_t first = -1;
    ASSERT_TRUE(Function_Find(rows[0].name, &first));
    for (int32_t i = 0; i < int32_t(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].name);
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        // No row has a count of -5, so a lookup that leaves the output untouched fails the
        // comparison below.
        int32_t count = -5;
        Function_Get(first + i, &name, &function, &count);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, rows[i].name);
        EXPECT_EQ(count, rows[i].count);
        EXPECT_NE(function, nullptr);
    }
    // Row 10 is $FAIL, and rows 11 to 13 are $ERROR, ERROR and testFailed. The four names must
    // lead to one function pointer. Outputs that are not wanted are passed as null.
    BuiltinFunction fail = nullptr, other = nullptr;
    Function_Get(first + 10, nullptr, &fail, nullptr);
    for (int32_t i = 11; i <= 13; ++i) {
        Function_Get(first + i, nullptr, &other, nullptr);
        EXPECT_EQ(other, fail) << "one shared function";
    }
}

// The arguments are read as pairs of name and value. Flags of 7 mean that the property has all its
// attributes.
TEST_F(InternalTest, StructLiteralsCopyTheirValuesWithAllAttributes)
{
    BuiltinCall empty = CallBuiltin("@@NewObject@@");
    KKObjectBase* none = Kept(empty);
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none->m_pClassName, "Object");
    EXPECT_EQ(none->m_pGetOwnProperty, JS_GetOwnPropertyDefault);
    EXPECT_TRUE(none->m_pProperties == nullptr || none->m_pProperties->Count() == 0);

    // Five arguments make two pairs and a name without a value. The last name must not become a
    // property, and must not be reported as an error either.
    BuiltinCall call = CallBuiltin("@@NewObject@@", {"a", 1, "b", "text", "dangling"});
    KKObjectBase* object = Kept(call);
    EXPECT_EQ(Own(object, "a").val, 1.0);
    EXPECT_EQ(Own(object, "a").flags, 7u);
    const RValue b = Own(object, "b");
    ASSERT_EQ(RValue_Kind(b), uint32_t(KIND_STRING));
    EXPECT_STREQ(b.pRefString->m_pText, "text") << "the struct holds its own reference";
    EXPECT_EQ(RValue_Kind(Own(object, "dangling")), uint32_t(KIND_UNSET));
    EXPECT_TRUE(call.errors.empty());
}

TEST_F(InternalTest, ArrayLiteralsHoldCopiesInOrder)
{
    BuiltinCall empty = CallBuiltin("@@NewZVLArray@@");
    ASSERT_EQ(empty.Kind(), uint32_t(KIND_ARRAY));
    EXPECT_EQ(empty.result.pArray->GetLength(), 0);
    Keep(empty.result.pArray);

    // An arbitrary owner is set so that a change left behind by the built-in shows. It goes back
    // to 0 afterwards, because the variable is global and later tests share it.
    g_CurrentArrayOwner = 1234;
    BuiltinCall call = CallBuiltin("@@NewZVLArray@@", {1, "two", 3.5});
    EXPECT_EQ(g_CurrentArrayOwner, 1234) << "the owner is restored";
    g_CurrentArrayOwner = 0;
    ASSERT_EQ(call.Kind(), uint32_t(KIND_ARRAY));
    RefDynamicArrayOfRValue* array = call.result.pArray;
    Keep(array);
    ASSERT_EQ(array->GetLength(), 3);
    EXPECT_EQ(array->GetItem(0)->val, 1.0);
    EXPECT_STREQ(array->GetItem(1)->pRefString->m_pText, "two");
    EXPECT_EQ(array->GetItem(2)->val, 3.5);
    // The result holds the one reference there is; a higher count would mean that the array could
    // not be freed by releasing the result.
    EXPECT_EQ(array->GetRefCount(), 1u);
}

// The numeric kinds, references included, share one name, and unset counts as undefined. A null
// pointer of object kind and KIND_NULL both give "object". Kinds without a name of their own give
// "[[unknown]]".
TEST_F(InternalTest, TypeOfNamesEveryKind)
{
    CScriptRef* function = Keep(JS_CreateFunctionObject(Record, 0, false));
    KKObjectBase* object = NewObject();
    struct Case {
        BuiltinArg arg;
        const char* expected;
    };
    const Case cases[] = {
        {2.5, "number"},
        {BuiltinArg::Raw(KIND_INT32, 1), "number"},
        {BuiltinArg::Raw(KIND_INT64, 1), "number"},
        {BuiltinArg::Raw(KIND_REF, 1), "number"},
        {"s", "string"},
        {BuiltinArg::Raw(KIND_BOOL), "boolean"},
        {BuiltinArg::Raw(KIND_UNDEFINED), "undefined"},
        {BuiltinArg::Raw(KIND_UNSET), "undefined"},
        {ObjectValue(function), "function"},
        {ObjectValue(object), "object"},
        {ObjectValue(nullptr), "object"},
        {BuiltinArg::Raw(KIND_NULL), "object"},
        {BuiltinArg::Raw(KIND_PTR), "[[unknown]]"},
        {BuiltinArg::Raw(KIND_VEC3), "[[unknown]]"},
        {BuiltinArg::Raw(KIND_ITERATOR), "[[unknown]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(CallBuiltin("@@typeof@@", {c.arg}).Text(), c.expected);
    }
    // An array needs a real object behind it, so it is built by the array built-in instead of
    // standing in the table as a raw kind.
    BuiltinCall array = CallBuiltin("@@NewZVLArray@@");
    Keep(array.result.pArray);
    EXPECT_EQ(CallBuiltin("@@typeof@@", {array.result}).Text(), "[[unknown]]");
}

// Self, other and global are three different objects, so a built-in that returns the wrong one of
// them is caught by the pointer comparison.
TEST_F(InternalTest, ContextValues)
{
    KKObjectBase* self = NewObject();
    KKObjectBase* other = NewObject();
    KKObjectBase* global = NewObject();
    g_pGlobalObject = global;
    struct Case {
        const char* name;
        uint32_t kind;
        KKObjectBase* object;
    };
    // @@NullObject@@ and @@Null@@ differ in kind: the first is an object value with a null
    // pointer, the second is KIND_NULL. That is why the kind is compared first, and the pointer
    // just for object values.
    const Case cases[] = {
        {"@@This@@", KIND_OBJECT, self},          {"@@Other@@", KIND_OBJECT, other},
        {"@@Global@@", KIND_OBJECT, global},      {"@@GlobalScope@@", KIND_OBJECT, global},
        {"@@NullObject@@", KIND_OBJECT, nullptr}, {"@@Null@@", KIND_NULL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinCall call = CallBuiltin(c.name, {}, AsInstance(self), AsInstance(other));
        ASSERT_EQ(call.Kind(), c.kind);
        if (c.kind == KIND_OBJECT) {
            EXPECT_EQ(call.result.pObj, c.object);
        }
    }
}

TEST_F(InternalTest, GetInstanceResolvesTargets)
{
    KKObjectBase* self = NewObject();
    KKObjectBase* other = NewObject();
    // The current room's list starts with a destroyed and a deactivated instance: all (-3) means
    // the first active one.
    CRoom room;
    // The room lives on this test's stack, so the global pointer has to be put back before the
    // function returns.
    CRoom* savedRoom = Run_CurrentRoom;
    Run_CurrentRoom = &room;
    CInstance* instances[3] = {new CInstance(), new CInstance(), new CInstance()};
    instances[0]->m_instanceFlags |= INSTANCE_DESTROYED;
    instances[1]->m_instanceFlags |= INSTANCE_DEACTIVATED;
    // Linking at the tail keeps the order of the array: destroyed, deactivated, active. A search
    // that ignored the flags would therefore return instances[0] instead of instances[2].
    for (CInstance* instance : instances)
        room.LinkActive(instance, room.m_pActiveTail);
    struct Case {
        int32_t id;
        KKObjectBase* expected;
    };
    // Self and other are found through -1 and -2. Both the unused id 123456 and the negative
    // number -7 give an object value with a null pointer, not an error.
    const Case cases[] = {{-1, self}, {-2, other}, {-3, instances[2]}, {123456, nullptr}, {-7, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        BuiltinCall call = CallBuiltin("@@GetInstance@@", {c.id}, AsInstance(self), AsInstance(other));
        ASSERT_EQ(call.Kind(), uint32_t(KIND_OBJECT));
        EXPECT_EQ(call.result.pObj, c.expected);
    }
    // A deferred destruction also rules an instance out. With the last usable one marked, the
    // search runs through the whole list and ends with null.
    instances[2]->m_instanceFlags |= INSTANCE_DESTROY_DEFERRED;
    EXPECT_EQ(Code_GetFirstInstance(self, other, -3), nullptr);
    // Without a current room there is no list to walk, and the search for -3 must still return
    // null.
    Run_CurrentRoom = nullptr;
    EXPECT_EQ(Code_GetFirstInstance(self, other, -3), nullptr);
    for (CInstance* instance : instances) {
        // Each instance leaves the room's list before it is deleted, so the list does not keep a
        // pointer to freed memory when the room goes out of scope.
        room.UnlinkInstance(instance);
        delete instance;
    }
    Run_CurrentRoom = savedRoom;
}

// @@new@@ needs a function object that was made constructible. The third argument of
// JS_CreateFunctionObject decides this, and it is the one difference between the first two objects
// here.
TEST_F(InternalTest, NewOfFunctionObjects)
{
    CScriptRef* constructible = Keep(JS_CreateFunctionObject(Record, 0, true));
    CScriptRef* plain = Keep(JS_CreateFunctionObject(Record, 0, false));
    KKObjectBase* object = NewObject();

    BuiltinCall made = CallBuiltin("@@new@@", {ObjectValue(constructible), 5});
    KKObjectBase* result = Kept(made);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->m_pClassName, "Object");
    EXPECT_TRUE(made.errors.empty());

    struct Case {
        BuiltinArg arg;
        const char* error;
    };
    // The rows fail at different stages: a function without constructor, an object that is no
    // function, a value that is no object, and a value that is not set. Each stage has its own
    // text.
    const Case cases[] = {
        {ObjectValue(plain), "Trying to construct something that does not have a constructor"},
        {ObjectValue(object), "Trying to construct something that isn't a function"},
        {3, "Trying to construct something which isn't an object"},
        {BuiltinArg::Raw(KIND_UNSET), "Trying to find a constructor which does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        BuiltinCall call = CallBuiltin("@@new@@", {c.arg});
        EXPECT_TRUE(OneError(call.errors, c.error));
    }
}

// The prototype that instanceof looks for lies in slot 0 of the function object, not in a named
// property. The function without that slot leads to an error and a false result.
TEST_F(InternalTest, InstanceOfAsksTheHasInstanceHook)
{
    CScriptRef* function = Keep(JS_CreateFunctionObject(Record, 0, false));
    CScriptRef* withoutPrototype = Keep(JS_CreateFunctionObject(Record, 0, false));
    // A method object made directly gets no native function and no instance hook, so it stands for
    // a script method, which is refused with a text of its own.
    CScriptRef* script = Keep(new CScriptRef(0, KIND_UNSET));
    KKObjectBase* prototype = NewObject();
    *function->GetOrAddSlot(0) = ObjectValue(prototype, 6);
    KKObjectBase* instance = NewObject();
    instance->m_pPrototype = prototype;
    KKObjectBase* stranger = NewObject();

    struct Case {
        const char* what;
        BuiltinArg constructor;
        BuiltinArg value;
        uint32_t kind;
        double result;
        const char* error;
    };
    // Two groups of failures differ in their result: an operand that is not set gives undefined,
    // while an unsuitable constructor gives false together with an error. A number on the left
    // side or a null constructor is simply false, with no error.
    const Case cases[] = {
        {"instance", ObjectValue(function), ObjectValue(instance), KIND_BOOL, 1.0, nullptr},
        {"stranger", ObjectValue(function), ObjectValue(stranger), KIND_BOOL, 0.0, nullptr},
        {"number value", ObjectValue(function), 4, KIND_BOOL, 0.0, nullptr},
        {"null constructor", ObjectValue(nullptr), ObjectValue(instance), KIND_BOOL, 0.0, nullptr},
        {"no prototype", ObjectValue(withoutPrototype), ObjectValue(instance), KIND_BOOL, 0.0,
         "Left-hand side of instanceof is not an object"},
        {"number constructor", 1, ObjectValue(instance), KIND_BOOL, 0.0,
         "Trying to look for instances of something which isn't an object"},
        {"struct constructor", ObjectValue(stranger), ObjectValue(instance), KIND_BOOL, 0.0,
         "Trying to find instances of something which isn't a function (2)"},
        {"script method", ObjectValue(script), ObjectValue(instance), KIND_BOOL, 0.0,
         "Trying to find instances of something which isn't a function (1)"},
        {"unset value", ObjectValue(function), BuiltinArg::Raw(KIND_UNSET), KIND_UNDEFINED, 0.0,
         "lhs of instanceof does not exist"},
        {"unset constructor", BuiltinArg::Raw(KIND_UNSET), ObjectValue(instance), KIND_UNDEFINED, 0.0,
         "rhs of instanceof does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltinCall call = CallBuiltin("@@instanceof@@", {c.constructor, c.value});
        ASSERT_EQ(call.Kind(), c.kind);
        if (c.kind == KIND_BOOL) {
            EXPECT_EQ(call.result.val, c.result);
        }
        if (c.error != nullptr) {
            EXPECT_TRUE(OneError(call.errors, c.error));
        } else {
            EXPECT_TRUE(call.errors.empty());
        }
    }
}

// The id passed is FUNCTION_SCRIPT_BASE plus the script's index, and the script added here has
// index 0. The first new creates a method object for it and stores that in the global object,
// where the second new looks it up.
TEST_F(InternalTest, NewOfAScriptIdStoresItsMethodInTheGlobalObject)
{
    KKObjectBase* global = NewObject();
    g_pGlobalObject = global;
    CScript* script = AddScript("zvl_Script_Point", CODE_FLAG_CONSTRUCTOR);
    KKObjectBase* caller = NewObject();

    BuiltinCall first = CallBuiltin("@@NewZVLObject@@", {FUNCTION_SCRIPT_BASE}, AsInstance(caller));
    KKObjectBase* made = Kept(first);
    EXPECT_TRUE(first.errors.empty());
    // The property name is the script's name without its prefix: zvl_Script_Point is stored as
    // Point. The class name of the new object keeps the full name.
    const RValue stored = Own(global, "Point");
    ASSERT_EQ(RValue_Kind(stored), uint32_t(KIND_OBJECT));
    ASSERT_TRUE(JS_IsMethodObject(stored.pObj));
    Keep(stored.pObj);
    auto* method = static_cast<CScriptRef*>(stored.pObj);
    EXPECT_EQ(stored.flags, 0u);
    EXPECT_EQ(method->m_pCode, script->m_pCode);
    EXPECT_STREQ(made->m_pClassName, "zvl_Script_Point");
    // The new object inherits from the method's static prototype, so objects made by the same
    // script share one prototype. The second call below checks this again.
    EXPECT_EQ(made->m_pPrototype, method->m_pStaticPrototype);
    ASSERT_NE(method->m_pStaticPrototype, nullptr);
    Keep(method->m_pStaticPrototype);

    BuiltinCall second = CallBuiltin("@@NewZVLObject@@", {FUNCTION_SCRIPT_BASE}, AsInstance(caller));
    Kept(second);
    EXPECT_EQ(Own(global, "Point").pObj, method) << "the second new finds the stored method";
    EXPECT_EQ(second.result.pObj->m_pPrototype, method->m_pStaticPrototype);
}

// A bound self is set on purpose: the constructor must run on the new object all the same, and the
// binding must be unchanged after the call.
TEST_F(InternalTest, NewOfAMethodValueRunsItOnTheNewObject)
{
    CScriptRef* constructor = Keep(JS_CreateFunctionObject(Record, 0, false));
    KKObjectBase* prototype = NewObject();
    KKObjectBase* bound = NewObject();
    KKObjectBase* caller = NewObject();
    constructor->m_pStaticPrototype = prototype;
    constructor->m_boundSelf = ObjectValue(bound);

    // The function lacks the constructor flag. This is reported, yet the object is made and the
    // function still runs once, so the result has to be kept here as well.
    BuiltinCall refused = CallBuiltin("@@NewZVLObject@@", {ObjectValue(constructor), 5}, AsInstance(caller));
    Kept(refused);
    EXPECT_EQ(refused.errors, std::vector<std::string>{"target function for 'new' must be a constructor"});
    EXPECT_EQ(g_seen.calls, 1) << "the call goes on after the error";

    constructor->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    BuiltinCall call = CallBuiltin("@@NewZVLObject@@", {ObjectValue(constructor), 5, 6}, AsInstance(caller));
    KKObjectBase* made = Kept(call);
    EXPECT_TRUE(call.errors.empty());
    EXPECT_EQ(made->m_pPrototype, prototype);
    EXPECT_EQ(g_seen.self, made);
    EXPECT_EQ(g_seen.other, caller);
    // The constructor value itself is not passed on: of the arguments method, 5 and 6, the
    // function receives 5 and 6.
    EXPECT_EQ(g_seen.args, (std::vector<double>{5, 6}));
    EXPECT_EQ(constructor->m_boundSelf.pObj, bound) << "the method stays bound to what it was bound to";
}

TEST_F(InternalTest, NewOfSomethingElseFails)
{
    struct Case {
        BuiltinArg arg;
        const char* error;
    };
    // The last id is in the range of scripts, but no script was added in this test, so it finds
    // nothing and gives the same text as the plain number 5.
    const Case cases[] = {
        {BuiltinArg::Raw(KIND_UNSET), "Trying to find a constructor which does not exist"},
        {5, "Trying to construct something that isn't a function"},
        {FUNCTION_SCRIPT_BASE + 7, "Trying to construct something that isn't a function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        BuiltinCall call = CallBuiltin("@@NewZVLObject@@", {c.arg});
        // An object comes back even when the constructor was refused, and the test has to keep it.
        Kept(call);
        EXPECT_TRUE(OneError(call.errors, c.error));
    }
}

// The arguments come as setter, getter, but the slots are the other way round: slot 0 holds the
// getter and slot 1 the setter. Swapping either order would make reads call the setter.
TEST_F(InternalTest, AccessorLiteralsTakeGetterAndSetter)
{
    CScriptRef* getter = Keep(JS_CreateFunctionObject(Record, 0, false));
    CScriptRef* setter = Keep(JS_CreateFunctionObject(Record, 1, false));
    BuiltinCall call = CallBuiltin("@@NewProperty@@", {ObjectValue(setter), ObjectValue(getter)});
    KKObjectBase* accessor = Kept(call);
    EXPECT_EQ(accessor->m_objectKind, OBJECT_KIND_ACCESSOR);
    EXPECT_EQ(accessor->FindSlot(0)->pObj, getter);
    EXPECT_EQ(RValue_Kind(*accessor->FindSlot(0)), uint32_t(KIND_ACCESSOR));
    EXPECT_EQ(accessor->FindSlot(1)->pObj, setter);

    BuiltinCall getterOnly = CallBuiltin("@@NewProperty@@", {BuiltinArg::Raw(KIND_UNDEFINED), ObjectValue(getter)});
    KKObjectBase* readOnly = Kept(getterOnly);
    EXPECT_EQ(readOnly->FindSlot(1), nullptr) << "no setter slot for a value that is not a function";

    KKObjectBase* object = NewObject();
    RValue property = ObjectValue(readOnly, 7);
    JS_DefineOwnProperty(object, "p", &property, false);
    EXPECT_FALSE(JS_CanPut(object, "p"));
    RValue read;
    JS_GetProperty(object, &read, "p");
    // The read gives 1 because Record ran as the getter. Its self is the object that was read, not
    // the accessor object.
    EXPECT_EQ(read.val, 1.0);
    EXPECT_EQ(g_seen.self, object);
}

// The built-in is called through Function_CallBuiltin, so that the argument cell belongs to the
// test and can be examined after the call.
TEST_F(InternalTest, DeleteReleasesItsArgument)
{
    int32_t id;
    ASSERT_TRUE(Function_Find("@@delete@@", &id));
    RValue arg = Undefined();
    KKSetString(&arg, "gone");
    RValue keep = Undefined();
    // The copy takes a second reference to the string. When the built-in lets go of the argument,
    // the count falls from 2 to 1 and the text stays valid for the copy.
    RValue_Copy(&keep, &arg);
    RValue result = Undefined();
    ASSERT_TRUE(Function_CallBuiltin(id, &result, nullptr, nullptr, 1, &arg));
    EXPECT_EQ(RValue_Kind(arg), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(RValue_Kind(result), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(keep.pRefString->m_refCount, 1u);
    RValue_Free(&keep);
}

// Each successful call gives back the handler it replaced, starting with undefined when there was
// none. Passing undefined removes the current handler.
TEST_F(InternalTest, UnhandledExceptionHandlerReturnsThePreviousOne)
{
    CScriptRef* first = Keep(JS_CreateFunctionObject(Record, 0, false));
    CScriptRef* second = Keep(JS_CreateFunctionObject(Record, 0, false));

    BuiltinCall install = CallBuiltin("exception_unhandled_handler", {ObjectValue(first)});
    EXPECT_EQ(install.Kind(), uint32_t(KIND_UNDEFINED));
    BuiltinCall replace = CallBuiltin("exception_unhandled_handler", {ObjectValue(second)});
    ASSERT_EQ(replace.Kind(), uint32_t(KIND_OBJECT));
    EXPECT_EQ(replace.result.pObj, first);
    BuiltinCall remove = CallBuiltin("exception_unhandled_handler", {BuiltinArg::Raw(KIND_UNDEFINED)});
    EXPECT_EQ(remove.result.pObj, second);
    EXPECT_EQ(RValue_Kind(*Internal_GetUnhandledExceptionHandler()), uint32_t(KIND_UNDEFINED));

    // A function id is accepted in place of a method value. The built-in then makes a function
    // object for it, which no other object of the test owns, so it is kept here.
    int32_t builtin;
    ASSERT_TRUE(Function_Find("@@typeof@@", &builtin));
    BuiltinCall byId = CallBuiltin("exception_unhandled_handler", {builtin});
    EXPECT_TRUE(byId.errors.empty());
    const RValue* installed = Internal_GetUnhandledExceptionHandler();
    ASSERT_EQ(RValue_Kind(*installed), uint32_t(KIND_OBJECT));
    Keep(installed->pObj);
    EXPECT_EQ(installed->flags, 1u);
    EXPECT_STREQ(installed->pObj->m_pClassName, "Function");

    struct Case {
        BuiltinArg arg;
        const char* error;
    };
    // Script ids start at 100000, so FUNCTION_SCRIPT_BASE + 3 appears in the message as 100003.
    // The loop also checks that a refused value leaves the installed handler in place.
    const Case cases[] = {
        {-5, "attempting to call invalid function with script index -5"},
        {FUNCTION_SCRIPT_BASE + 3, "attempting to call invalid function with script index 100003"},
        {"text", "argument needs to be callable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        BuiltinCall call = CallBuiltin("exception_unhandled_handler", {c.arg});
        EXPECT_TRUE(OneError(call.errors, c.error));
        EXPECT_EQ(Internal_GetUnhandledExceptionHandler()->pObj, installed->pObj) << "nothing changed";
    }
}

// The texts contain percent signs, so a built-in that used its argument as a format string would
// change them or read arguments that do not exist.
TEST_F(InternalTest, PrintAndFailUseTheirTextAsItIs)
{
    BuiltinCall print = CallBuiltin("$PRINT", {"100% done"});
    EXPECT_EQ(print.console, std::vector<std::string>{"100% done"});
    for (const char* name : {"$FAIL", "$ERROR", "ERROR", "testFailed"}) {
        SCOPED_TRACE(name);
        BuiltinCall call = CallBuiltin(name, {"broken %d %s"});
        EXPECT_EQ(call.errors, std::vector<std::string>{"broken %d %s"});
    }
    EXPECT_EQ(CallBuiltin("$FAIL", {12}).errors, std::vector<std::string>{"12"});
}

TEST_F(InternalTest, ThrowWithoutAHandlerReportsTheValue)
{
    BuiltinCall call = CallBuiltin("@@throw@@", {"boom"});
    EXPECT_EQ(call.errors, std::vector<std::string>{"Unable to find a handler for exception boom\n"});

    // An object with a callstack property has that text added to the report on a line of its own;
    // a plain string such as boom above has none.
    KKObjectBase* error = NewObject();
    error->AddString("callstack", "main:3", 0);
    error->AddObject("toString", Keep(JS_CreateFunctionObject(KKStructToString, 0, false)), 6);
    BuiltinCall withStack = CallBuiltin("@@throw@@", {ObjectValue(error)});
    ASSERT_EQ(withStack.errors.size(), 1u);
    EXPECT_NE(withStack.errors[0].find("\nmain:3\n"), std::string::npos) << withStack.errors[0];
}

// The statics of the script's code record are copied into the prototype of self, with their flags,
// not into self. Both a number and a string are used, so the copying of a referenced value is
// covered too.
TEST_F(InternalTest, CopyStaticFillsThePrototypeOnce)
{
    CScript* script = AddScript("zvl_Script_Base", CODE_FLAG_CONSTRUCTOR);
    KKObjectBase* statics = NewObject();
    script->m_pCode->staticObject = statics;
    statics->AddReal("count", 3.0, 7);
    statics->AddString("label", "base", 6);
    KKObjectBase* prototype = NewObject();
    KKObjectBase* self = NewObject();
    self->m_pPrototype = prototype;

    BuiltinCall call = CallBuiltin("@@CopyStatic@@", {FUNCTION_SCRIPT_BASE}, AsInstance(self));
    EXPECT_TRUE(call.errors.empty());
    EXPECT_EQ(Own(prototype, "count").val, 3.0);
    EXPECT_STREQ(Own(prototype, "label").pRefString->m_pText, "base");
    EXPECT_EQ(Own(prototype, "label").flags, 6u);

    KKObjectBase* marked = NewObject();
    // A boolean in slot 99999 is the mark of a prototype that is already filled. The call must
    // then leave count unset.
    marked->GetOrAddSlot(99999)->kind = KIND_BOOL;
    self->m_pPrototype = marked;
    CallBuiltin("@@CopyStatic@@", {0}, AsInstance(self));
    EXPECT_EQ(RValue_Kind(Own(marked, "count")), uint32_t(KIND_UNSET)) << "already initialised";

    self->m_pPrototype = NewObject();
    // An id past the script table copies nothing and reports nothing.
    BuiltinCall missing = CallBuiltin("@@CopyStatic@@", {FUNCTION_SCRIPT_BASE + 40}, AsInstance(self));
    EXPECT_TRUE(missing.errors.empty());
    EXPECT_EQ(RValue_Kind(Own(self->m_pPrototype, "count")), uint32_t(KIND_UNSET));
}
} // namespace
