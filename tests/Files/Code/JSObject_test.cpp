/*
 * Checks how objects store, find, protect and call their properties, by calling the JS functions
 * directly and then reading the object's flags, slots and recorded calls. JSObjectTest supplies
 * makers for structs, arrays, functions and accessors, and its Own and Define helpers go through
 * the object's hooks. Native functions write what they receive into one shared record, which is
 * cleared before each test. ScriptMethodTest adds a small assembled script, so that padded
 * arguments, scope and the arguments object can be seen from inside a running script.
 */
#include "CodeTestSupport.h"

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Exec.h"
#include "support/Zasm.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
// One shared record for the three recording functions below. An argc of -1 tells a function that
// did not run from one that was called with 0 arguments.
struct CallRecord {
    KKObjectBase* self = nullptr;
    KKObjectBase* other = nullptr;
    int32_t argc = -1;
    std::vector<RValue> args;
    int32_t calls = 0;
};
CallRecord g_call;

// The native shape, with the arguments in one contiguous array. Its answer of 42 differs from the
// 7 of RecordPointers, so a result shows which of the two shapes was called.
void Record(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    g_call.self = reinterpret_cast<KKObjectBase*>(self);
    g_call.other = reinterpret_cast<KKObjectBase*>(other);
    g_call.argc = argc;
    // With a count of zero or less the range is empty, so a null argument pointer is not read.
    g_call.args.assign(args, args + (argc > 0 ? argc : 0));
    ++g_call.calls;
    *result = Number(42);
}

// The second calling shape: self and other come first, and the arguments arrive as an array of
// pointers. Each one is dereferenced into the record, so both shapes can be checked in the same
// way.
void RecordPointers(KKObjectBase* self, KKObjectBase* other, RValue* result, int32_t argc, RValue** args)
{
    g_call.self = self;
    g_call.other = other;
    g_call.argc = argc;
    g_call.args.clear();
    for (int32_t i = 0; i < argc; ++i)
        g_call.args.push_back(*args[i]);
    ++g_call.calls;
    *result = Number(7);
}

// The running level's arguments as the interpreter hands them to the script.
void RecordScriptArguments(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    // The script calls the probe with no arguments of its own, so the probe's parameters say
    // nothing. The globals still describe the script that is running.
    g_call.argc = g_ArgCount;
    g_call.args.assign(g_pArgs, g_pArgs + g_ArgCount);
    ++g_call.calls;
}


// Keeps the objects of a test alive until its end and puts the changed global settings back.
// Helpers that create something pass it to Keep, so tests can link objects in any way without
// freeing them one by one.
class JSObjectTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // The cached ids are dropped here and again in TearDown, so a test does not start with ids
        // that another test left behind.
        JS_ResetCachedIds();
        g_call = CallRecord{};
        // Names print from the name table of newer bytecode.
        m_newerBytecode = g_CodeTables.newerBytecode;
        g_CodeTables.newerBytecode = true;
    }
    void TearDown() override
    {
        g_CodeTables.newerBytecode = m_newerBytecode;
        JS_ResetCachedIds();
        CollectorTest::TearDown();
    }
    bool m_newerBytecode = false;
    KKObjectBase* NewObject()
    {
        RValue v = Undefined();
        JS_CreateObject(&v);
        return Keep(v.pObj);
    }
    // An "Array" object as the language's array literals make them: element hooks, no elements yet.
    KKObjectBase* NewArrayObject()
    {
        // The class name and the own-property hook together make a struct behave as an array. The
        // elements object does not exist until the first element is written.
        KKObjectBase* array = NewObject();
        array->m_pClassName = "Array";
        array->m_pGetOwnProperty = JS_ArgumentsGetOwn;
        return array;
    }
    // Makes a function that cannot be used as a constructor, with a length of 0 unless the test
    // needs another one.
    CScriptRef* Function(BuiltinFunction function, int32_t length = 0)
    {
        return Keep(JS_CreateFunctionObject(function, length, false));
    }
    // Builds an accessor by hand: slot 0 is the getter and slot 1 the setter. Either may be null.
    KKObjectBase* NewAccessor(KKObjectBase* getter, KKObjectBase* setter)
    {
        KKObjectBase* accessor = Keep(KKObjectBase::Alloc(2, KIND_UNSET, OBJECT_KIND_ACCESSOR));
        KKObjectBase* functions[2] = {getter, setter};
        for (int32_t slot = 0; slot < 2; ++slot) {
            // A missing function gets no cell at all. A cell with a null pointer would look like a
            // function that is present.
            if (functions[slot] == nullptr)
                continue;
            RValue* cell = accessor->GetOrAddSlot(slot);
            cell->pObj = functions[slot];
            cell->flags = 0;
            cell->kind = KIND_ACCESSOR;
        }
        return accessor;
    }
    // The elements are a separate object behind the array or arguments object, so they have to be
    // kept as well. The result is null as long as nothing was stored. Call it after the first
    // element exists.
    KKObjectBase* KeepElements(KKObjectBase* object)
    {
        KKObjectBase* elements = JS_GetElements(object);
        if (elements != nullptr)
            Keep(elements);
        return elements;
    }
    // Reads through the object's own-property hook, so for arrays and arguments objects it also
    // finds elements by a digit name. KIND_UNSET means that the property is not there.
    static RValue Own(KKObjectBase* object, const char* name)
    {
        RValue v;
        JS_GetOwnProperty(object, &v, name);
        return v;
    }
    // The value is passed by copy, so setting its flags does not touch the caller's. The result is
    // 1 for success, 0 for a refusal, and 2 for a refusal while the throw flag is set.
    static int Define(KKObjectBase* object, const char* name, RValue value, uint32_t flags, bool throwFlag = false)
    {
        value.flags = flags;
        return JS_DefineOwnProperty(object, name, &value, throwFlag);
    }
};

// New structs are live, inherit from the common object prototype and carry the three default
// hooks. A construct handler is present just on functions made as constructors.
TEST_F(JSObjectTest, MakersSetUpObjectsFunctionsAndTheirHooks)
{
    KKObjectBase* object = NewObject();
    EXPECT_STREQ(object->m_pClassName, "Object");
    EXPECT_TRUE(object->IsLive());
    EXPECT_EQ(object->m_pPrototype, g_pObjectPrototype);
    EXPECT_EQ(object->m_pGetOwnProperty, JS_GetOwnPropertyDefault);
    EXPECT_EQ(object->m_pDeleteProperty, JS_DeletePropertyDefault);
    EXPECT_EQ(object->m_pDefineOwnProperty, JS_DefineOwnPropertyDefault);

    CScriptRef* constructible = Keep(JS_CreateFunctionObject(Record, 3, true));
    CScriptRef* plain = Function(Record, 2);
    EXPECT_STREQ(constructible->m_pClassName, "Function");
    EXPECT_EQ(constructible->m_pNativeFunction, Record);
    EXPECT_EQ(constructible->m_pConstructHandler, JS_CreateObject);
    EXPECT_EQ(plain->m_pConstructHandler, nullptr);
    EXPECT_EQ(JS_GetHasInstanceHook(plain), JS_OrdinaryHasInstance);
    const RValue length = Own(constructible, "length");
    EXPECT_EQ(RValue_Kind(length), uint32_t(KIND_NUMBER));
    EXPECT_EQ(length.val, 3.0);
    EXPECT_EQ(length.flags, 0u);

    // A method object made directly has no instance hook, unlike the ones from
    // JS_CreateFunctionObject.
    CScriptRef* script = Keep(new CScriptRef(0, KIND_UNSET));
    EXPECT_EQ(JS_GetHasInstanceHook(script), nullptr);
}

// A hook that is null on the object is looked up along the prototype chain, here two levels up,
// but it is called with the object that was asked and not with the one that owns the hook.
TEST_F(JSObjectTest, HooksComeFromTheNearestPrototypeAndReceiveTheObject)
{
    // Static, because the hook is a plain function pointer and a lambda that captured a local
    // variable could not be converted to one.
    static KKObjectBase* s_seen = nullptr;
    KKObjectBase* grandparent = NewObject();
    KKObjectBase* parent = NewObject();
    KKObjectBase* child = NewObject();
    parent->m_pPrototype = grandparent;
    child->m_pPrototype = parent;
    grandparent->m_pGetOwnProperty = [](KKObjectBase* object, RValue* result, const char*) {
        s_seen = object;
        *result = Number(5);
    };
    // The maker gives each object its own default hook. Both have to be cleared, otherwise the
    // search would stop before it reaches the grandparent.
    parent->m_pGetOwnProperty = nullptr;
    child->m_pGetOwnProperty = nullptr;
    const RValue found = Own(child, "anything");
    EXPECT_EQ(s_seen, child);
    EXPECT_EQ(found.val, 5.0);
}

// Each row first defines the property with the current flags and a value of 1, then defines it
// again. The stored value and flags show whether a refused change left the property as it was.
TEST_F(JSObjectTest, DefineFollowsTheAttributeRules)
{
    constexpr uint32_t E = RVALUE_FLAG_ENUMERABLE, C = RVALUE_FLAG_CONFIGURABLE, W = RVALUE_FLAG_WRITABLE;
    struct Case {
        const char* what;
        uint32_t currentFlags;
        double newValue;
        uint32_t newFlags;
        bool throwFlag;
        int expected;
        double stored;
        uint32_t storedFlags;
    };
    // Repeating the same definition succeeds even on a frozen property. Without the configurable
    // flag no attribute may be added, but a writable value may still change: the value 3 is stored
    // over 1. A configurable property may lose all its flags at once.
    const Case cases[] = {
        {"frozen, same value and flags", 0, 1.0, 0, false, 1, 1.0, 0},
        {"frozen, other value", 0, 2.0, 0, false, 0, 1.0, 0},
        {"frozen, other value with throw flag", 0, 2.0, 0, true, 2, 1.0, 0},
        {"frozen, made writable", 0, 1.0, W, false, 0, 1.0, 0},
        {"not configurable, made configurable", W, 1.0, C | W, false, 0, 1.0, W},
        {"not configurable, made enumerable", W, 1.0, E | W, false, 0, 1.0, W},
        {"not configurable but writable, new value", W, 3.0, W, false, 1, 3.0, W},
        {"configurable, everything changes", E | C | W, 4.0, 0, false, 1, 4.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KKObjectBase* object = NewObject();
        ASSERT_EQ(Define(object, "p", Number(1.0), c.currentFlags), 1);
        EXPECT_EQ(Define(object, "p", Number(c.newValue), c.newFlags, c.throwFlag), c.expected);
        const RValue stored = Own(object, "p");
        EXPECT_EQ(stored.val, c.stored);
        EXPECT_EQ(stored.flags, c.storedFlags);
    }
}

// Defining with an unset value counts as success and keeps the old value.
TEST_F(JSObjectTest, DefineOfNewPropertiesNeedsAnExtensibleObject)
{
    KKObjectBase* object = NewObject();
    RValue unset = Undefined();
    unset.kind = KIND_UNSET;
    ASSERT_EQ(Define(object, "p", Number(1.0), 7), 1);
    EXPECT_EQ(JS_DefineOwnProperty(object, "p", &unset, false), 1);
    EXPECT_EQ(Own(object, "p").val, 1.0) << "an unset value changes nothing";

    // The live flag also decides whether an object accepts new properties. With it cleared, q is
    // refused with 0, or with 2 when the throw flag is set, and is not added.
    object->m_flags &= ~OBJECT_FLAG_LIVE;
    EXPECT_EQ(Define(object, "q", Number(1.0), 7), 0);
    EXPECT_EQ(Define(object, "q", Number(1.0), 7, true), 2);
    EXPECT_EQ(RValue_Kind(Own(object, "q")), uint32_t(KIND_UNSET));
    // Set again before the clean-up, which sees this object too.
    object->m_flags |= OBJECT_FLAG_LIVE;
}

TEST_F(JSObjectTest, DefineBetweenDataAndAccessorProperties)
{
    ErrorLog log;
    CScriptRef* getter = Function(Record);
    KKObjectBase* accessor = NewAccessor(getter, nullptr);
    KKObjectBase* other = NewAccessor(getter, nullptr);

    KKObjectBase* object = NewObject();
    // The property starts without the enumerable flag. Turning it into an accessor is allowed
    // because it is configurable.
    ASSERT_EQ(Define(object, "p", Number(1.0), RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE), 1);
    EXPECT_EQ(Define(object, "p", ObjectValue(accessor), 7), 1);
    const RValue now = Own(object, "p");
    EXPECT_EQ(now.pObj, accessor);
    EXPECT_EQ(now.flags, uint32_t(RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE))
        << "the enumerable bit the data property lacked is not gained";

    EXPECT_EQ(Define(object, "p", ObjectValue(other), 7), 0);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"these are both accessors i guess??"});

    // A property that is not configurable stays a data property, even when the new definition asks
    // for the same flags.
    KKObjectBase* fixed = NewObject();
    ASSERT_EQ(Define(fixed, "p", Number(1.0), RVALUE_FLAG_WRITABLE), 1);
    EXPECT_EQ(Define(fixed, "p", ObjectValue(accessor), RVALUE_FLAG_WRITABLE), 0);
}

// Deleting a name that does not exist counts as success. Refusing a fixed property is an error
// just in strict mode; otherwise the false result is the one sign of it.
TEST_F(JSObjectTest, DeleteRemovesConfigurablePropertiesOnly)
{
    ErrorLog log;
    KKObjectBase* object = NewObject();
    Define(object, "loose", Number(1.0), 7);
    Define(object, "fixed", Number(2.0), RVALUE_FLAG_WRITABLE);
    struct Case {
        const char* name;
        bool strict;
        bool expected;
        uint32_t kindAfter;
        size_t errors;
    };
    // The rows run in order on one object: the last two use the same fixed property, so the first
    // refusal must have left it in place for the second.
    const Case cases[] = {
        {"absent", false, true, KIND_UNSET, 0},
        {"loose", false, true, KIND_UNSET, 0},
        {"fixed", false, false, KIND_NUMBER, 0},
        {"fixed", true, false, KIND_NUMBER, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.strict ? " strict" : ""));
        log.Texts().clear();
        // Starts as the opposite of the expected answer, so a call that does not write the result
        // fails the test.
        bool result = !c.expected;
        JS_DeleteProperty(object, &result, c.name, c.strict);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(RValue_Kind(Own(object, c.name)), c.kindAfter);
        ASSERT_EQ(log.Texts().size(), c.errors);
        if (c.errors != 0) {
            EXPECT_EQ(log.Texts()[0], "Trying to delete a non-configurable variable in a strict mode script.");
        }
    }
}

// The method declares 3 parameters and gets 1 argument: length reports the 1 that was passed,
// while the elements are filled up to 3 with undefined.
TEST_F(JSObjectTest, ArgumentsObjectHoldsPaddedCopiesAndTheCallee)
{
    CScriptRef* method = Function(Record, 3);
    RValue args[1] = {Number(10)};
    RValue value = Undefined();
    JS_CreateArgumentsObject(&value, method, 1, args, false);
    KKObjectBase* arguments = Keep(value.pObj);
    KKObjectBase* elements = KeepElements(arguments);

    EXPECT_STREQ(arguments->m_pClassName, "Arguments");
    EXPECT_EQ(arguments->m_pGetOwnProperty, JS_ArgumentsGetOwn);
    const RValue length = Own(arguments, "length");
    EXPECT_EQ(length.val, 1.0);
    EXPECT_EQ(length.flags, 6u);
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(elements->m_numInlineSlots, 3u);
    const RValue first = Own(arguments, "0");
    EXPECT_EQ(first.val, 10.0);
    EXPECT_EQ(first.flags, 7u);
    EXPECT_EQ(RValue_Kind(Own(arguments, "2")), uint32_t(KIND_UNDEFINED));
    // Index 3 lies past the three elements, so the lookup goes on as for an ordinary property and
    // finds none.
    EXPECT_EQ(RValue_Kind(Own(arguments, "3")), uint32_t(KIND_UNSET)) << "past the elements: the default hook";
    const RValue callee = Own(arguments, "callee");
    EXPECT_EQ(callee.pObj, method);
    EXPECT_EQ(callee.flags, 6u);

    // In strict mode the callee is left out. The value is overwritten with the new object, which
    // is harmless here because the first one was already kept.
    JS_CreateArgumentsObject(&value, method, 1, args, true);
    KKObjectBase* strict = Keep(value.pObj);
    KeepElements(strict);
    EXPECT_EQ(RValue_Kind(Own(strict, "callee")), uint32_t(KIND_UNSET));
}

// Without a method there is no length to fill up to, so two arguments give exactly two elements,
// with the indexes 0 and 1.
TEST_F(JSObjectTest, ArgumentsElementsAreDeletedAndWrittenOnlyBelowTheCount)
{
    RValue args[2] = {Number(1), Number(2)};
    RValue value = Undefined();
    JS_CreateArgumentsObject(&value, nullptr, 2, args, false);
    KKObjectBase* arguments = Keep(value.pObj);
    KKObjectBase* elements = KeepElements(arguments);

    bool result = true;
    // Index 2 equals the element count and is therefore already outside: the deletion is refused
    // and both elements stay.
    JS_DeleteProperty(arguments, &result, "2", false);
    EXPECT_FALSE(result);
    EXPECT_EQ(elements->m_numInlineSlots, 2u);
    EXPECT_EQ(Own(arguments, "1").val, 2.0);

    // Deleting an element leaves undefined in its place. It does not make the index unset, and the
    // elements after it would not move up.
    JS_DeleteProperty(arguments, &result, "1", false);
    EXPECT_TRUE(result);
    EXPECT_EQ(RValue_Kind(Own(arguments, "1")), uint32_t(KIND_UNDEFINED));

    RValue five = Number(5);
    five.flags = 7;
    EXPECT_EQ(JS_ArgumentsPut(arguments, "0", &five), 1);
    EXPECT_EQ(Own(arguments, "0").val, 5.0);
    // An index past the elements becomes an ordinary property instead of a write outside them.
    EXPECT_EQ(JS_ArgumentsPut(arguments, "4", &five), 1);
    EXPECT_EQ(elements->m_numInlineSlots, 2u);
    EXPECT_EQ(Own(arguments, "4").val, 5.0);
}

// The elements object stays the same while its storage grows, which is why it is kept once, after
// the first write, and then read through the same pointer.
TEST_F(JSObjectTest, ArrayElementsGrowAndAreReadByValue)
{
    KKObjectBase* array = NewArrayObject();
    const RValue a = Number(1);
    JS_ArraySetElement(array, 0, &a);
    KKObjectBase* elements = KeepElements(array);
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(elements->m_inlineCapacity, 1u);
    const RValue b = Number(2);
    JS_ArraySetElement(array, 1, &b);
    EXPECT_EQ(elements->m_inlineCapacity, 2u) << "max(1.5 x 1, 2)";
    // Capacity grows to the larger of one and a half times the old size and the size needed: from
    // 2 it becomes 3, and for index 6 it becomes 7, because 1.5 x 3 is less than 7.
    JS_ArraySetElement(array, 2, &b);
    EXPECT_EQ(elements->m_inlineCapacity, 3u);
    const RValue c = Number(3);
    JS_ArraySetElement(array, 6, &c);
    EXPECT_EQ(elements->m_inlineCapacity, 7u);
    EXPECT_EQ(elements->m_numInlineSlots, 7u);
    EXPECT_EQ(elements->m_pInlineSlots[6].flags, 6u);
    // Writing index 6 straight after index 2 leaves a gap. The cells 3 to 5 must be undefined,
    // since they now count as elements and can be read.
    for (int32_t i = 3; i < 6; ++i)
        EXPECT_EQ(RValue_Kind(elements->m_pInlineSlots[i]), uint32_t(KIND_UNDEFINED)) << i;

    struct Case {
        const char* what;
        RValue key;
        uint32_t kind;
        double number;
    };
    RValue undefinedKey = Undefined();
    RValue int32Key = Undefined();
    int32Key.kind = KIND_INT32;
    int32Key.v32 = 1;
    // A fractional index is cut off, so 6.9 reads element 6, which holds 3. A negative index, an
    // index equal to the count of 7 and an undefined key give undefined instead of reading outside
    // the elements.
    const Case cases[] = {
        {"number index", Number(6.9), KIND_NUMBER, 3.0},          {"int32 index", int32Key, KIND_NUMBER, 2.0},
        {"index past the count", Number(7), KIND_UNDEFINED, 0.0}, {"negative index", Number(-1), KIND_UNDEFINED, 0.0},
        {"undefined key", undefinedKey, KIND_UNDEFINED, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RValue found;
        JS_GetPropertyByValue(array, &k.key, &found);
        ASSERT_EQ(RValue_Kind(found), k.kind);
        if (k.kind == KIND_NUMBER) {
            EXPECT_EQ(found.val, k.number);
        }
    }
}

// Here the index comes as a property name. Writing "2" to an empty array makes three elements,
// with the value in the last one.
TEST_F(JSObjectTest, PutOnArraysWritesElementsAndNamedProperties)
{
    KKObjectBase* array = NewArrayObject();
    const RValue v = Number(4);
    JS_PutProperty(array, &v, "2", false);
    KKObjectBase* elements = KeepElements(array);
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(elements->m_numInlineSlots, 3u);
    EXPECT_EQ(elements->m_pInlineSlots[2].val, 4.0);
    // A digit name too large for an index is an ordinary property.
    JS_PutProperty(array, &v, "99999999999", false);
    EXPECT_EQ(elements->m_numInlineSlots, 3u);
    EXPECT_EQ(Own(array, "99999999999").val, 4.0);

    // The same large name is read back through a string key, which must reach the named property
    // too. The string belongs to the test and is freed at the end.
    RValue name = Undefined();
    KKSetString(&name, "99999999999");
    RValue found;
    JS_GetPropertyByValue(array, &name, &found);
    EXPECT_EQ(found.val, 4.0);
    RValue_Free(&name);
}

// Without a setter the write is refused. It is silent when the throw flag is off and reported when
// it is on, and in neither case may the getter run.
TEST_F(JSObjectTest, GetterOnlyAccessorRefusesWrites)
{
    ErrorLog log;
    CScriptRef* getter = Function(Record);
    KKObjectBase* object = NewObject();
    Define(object, "p", ObjectValue(NewAccessor(getter, nullptr)), 7);

    EXPECT_FALSE(JS_CanPut(object, "p"));
    const RValue v = Number(1);
    JS_PutProperty(object, &v, "p", false);
    EXPECT_TRUE(log.Texts().empty());
    JS_PutProperty(object, &v, "p", true);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"NoMessage"});
    EXPECT_EQ(g_call.calls, 0) << "no getter or setter ran";

    // Reading runs the getter with the object as both self and other and with no arguments. The 42
    // is the answer of Record.
    RValue found;
    JS_GetProperty(object, &found, "p");
    EXPECT_EQ(found.val, 42.0);
    EXPECT_EQ(g_call.self, object);
    EXPECT_EQ(g_call.other, object);
    EXPECT_EQ(g_call.argc, 0);
}

// The accessor belongs to the prototype, but the setter must work on the object that was written
// to, so self is the object and the new value is the one argument.
TEST_F(JSObjectTest, SettersRunForOwnAndInheritedAccessors)
{
    CScriptRef* setter = Function(Record);
    KKObjectBase* prototype = NewObject();
    Define(prototype, "p", ObjectValue(NewAccessor(nullptr, setter)), 7);
    KKObjectBase* object = NewObject();
    object->m_pPrototype = prototype;

    const RValue v = Number(12);
    JS_PutProperty(object, &v, "p", true);
    EXPECT_EQ(g_call.calls, 1);
    EXPECT_EQ(g_call.self, object);
    ASSERT_EQ(g_call.argc, 1);
    EXPECT_EQ(g_call.args[0].val, 12.0);
    EXPECT_EQ(RValue_Kind(Own(object, "p")), uint32_t(KIND_UNSET)) << "the setter ran instead of a new property";

    // An accessor without a getter reads as undefined, not as unset, because the property itself
    // exists.
    RValue found;
    JS_GetProperty(object, &found, "p");
    EXPECT_EQ(RValue_Kind(found), uint32_t(KIND_UNDEFINED)) << "an accessor without getter";
}

// An own property is decided by its writable flag, so ownFixed is refused though it is
// configurable. An inherited one that is not writable blocks the write as well.
TEST_F(JSObjectTest, CanPutFollowsOwnAndInheritedProperties)
{
    KKObjectBase* prototype = NewObject();
    Define(prototype, "fixed", Number(1), 0);
    Define(prototype, "open", Number(1), 7);
    Define(prototype, "undef", Undefined(), 0);
    KKObjectBase* object = NewObject();
    object->m_pPrototype = prototype;
    Define(object, "own", Number(1), 7);
    Define(object, "ownFixed", Number(1), RVALUE_FLAG_CONFIGURABLE);
    KKObjectBase* orphan = NewObject();

    struct Case {
        KKObjectBase* object;
        const char* name;
        bool live;
        bool expected;
    };
    // An inherited undefined value does not block the write, in spite of its flags of 0. The
    // answer then depends on whether the object accepts new properties, just as for a name that is
    // found nowhere.
    const Case cases[] = {
        {object, "own", true, true},     {object, "ownFixed", true, false}, {object, "fixed", true, false},
        {object, "open", true, true},    {object, "undef", true, true},     {object, "undef", false, false},
        {orphan, "nothing", true, true}, {orphan, "nothing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.live ? "" : " not extensible"));
        if (!c.live)
            c.object->m_flags &= ~OBJECT_FLAG_LIVE;
        EXPECT_EQ(JS_CanPut(c.object, c.name), c.expected);
        // Set again after each row, because the rows share the same objects.
        c.object->m_flags |= OBJECT_FLAG_LIVE;
    }
}

// A write changes the value of an existing property and leaves its attributes alone. A name that
// is new gets all attributes, 7, as q does here.
TEST_F(JSObjectTest, PutKeepsTheFlagsOfOwnPropertiesAndGivesNewOnesAll)
{
    KKObjectBase* object = NewObject();
    Define(object, "p", Number(1), RVALUE_FLAG_WRITABLE);
    const RValue v = Number(2);
    JS_PutProperty(object, &v, "p", true);
    JS_PutProperty(object, &v, "q", true);
    EXPECT_EQ(Own(object, "p").val, 2.0);
    EXPECT_EQ(Own(object, "p").flags, uint32_t(RVALUE_FLAG_WRITABLE));
    EXPECT_EQ(Own(object, "q").val, 2.0);
    EXPECT_EQ(Own(object, "q").flags, 7u);

    // Without the writable flag the value stays at 1, and with the throw flag off the write is
    // ignored.
    Define(object, "r", Number(1), 0);
    JS_PutProperty(object, &v, "r", false);
    EXPECT_EQ(Own(object, "r").val, 1.0);
}

// Of these kinds an object value can be callable, and then just when it points to a function.
// Arrays, pointers and accessors are not expected as input: they give false and log an error that
// names the kind.
TEST_F(JSObjectTest, CallableTestsEveryKind)
{
    ErrorLog log;
    CScriptRef* function = Function(Record);
    KKObjectBase* object = NewObject();
    struct Case {
        uint32_t kind;
        KKObjectBase* pointer;
        bool expected;
        bool error;
    };
    const Case cases[] = {
        {KIND_OBJECT, function, true, false},  {KIND_OBJECT, object, false, false},
        {KIND_OBJECT, nullptr, false, false},  {KIND_NUMBER, nullptr, false, false},
        {KIND_STRING, nullptr, false, false},  {KIND_UNDEFINED, nullptr, false, false},
        {KIND_INT32, nullptr, false, false},   {KIND_INT64, nullptr, false, false},
        {KIND_NULL, nullptr, false, false},    {KIND_BOOL, nullptr, false, false},
        {KIND_REF, nullptr, false, false},     {KIND_UNSET, nullptr, false, false},
        {KIND_ARRAY, nullptr, false, true},    {KIND_PTR, nullptr, false, true},
        {KIND_ACCESSOR, nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        log.Texts().clear();
        RValue v = ObjectValue(c.pointer);
        // The kind is changed after the value was built, so one helper serves for all rows; the
        // pointer stays null except in the first two.
        v.kind = c.kind;
        EXPECT_EQ(JS_IsCallable(&v), c.expected);
        if (c.error)
            EXPECT_EQ(log.Texts(),
                      std::vector<std::string>{"unhandled type for JS_IsCallable " + std::to_string(c.kind)});
        else
            EXPECT_TRUE(log.Texts().empty());
    }
}

// The result has three states: 1 for found, 0 for not found, and 2 when the function has no
// prototype object to look for. A value that is no object gives 0 before the prototype is looked
// at, as the first check shows.
TEST_F(JSObjectTest, OrdinaryHasInstanceLooksForThePrototypeOnTheChain)
{
    CScriptRef* function = Function(Record);
    KKObjectBase* prototype = NewObject();
    KKObjectBase* middle = NewObject();
    KKObjectBase* instance = NewObject();
    KKObjectBase* stranger = NewObject();
    // Two steps separate the instance from the prototype, so a search that looked just at the
    // direct parent would fail.
    middle->m_pPrototype = prototype;
    instance->m_pPrototype = middle;
    const RValue instanceValue = ObjectValue(instance);
    const RValue number = Number(1);

    EXPECT_EQ(JS_OrdinaryHasInstance(function, &number), 0);
    EXPECT_EQ(JS_OrdinaryHasInstance(function, &instanceValue), 2) << "no prototype object yet";
    RValue* cell = function->GetOrAddSlot(0);
    *cell = ObjectValue(prototype, 6);
    EXPECT_EQ(JS_OrdinaryHasInstance(function, &instanceValue), 1);
    const RValue strangerValue = ObjectValue(stranger);
    EXPECT_EQ(JS_OrdinaryHasInstance(function, &strangerValue), 0);
    const RValue itself = ObjectValue(prototype);
    EXPECT_EQ(JS_OrdinaryHasInstance(function, &itself), 0) << "the object itself is not its own instance";
}

// Through JS_CallMethodValue the caller serves as both self and other. A bound self then takes the
// place of self, while other stays the caller.
TEST_F(JSObjectTest, NativeCallsBindSelfAndTakeEitherShape)
{
    KKObjectBase* caller = NewObject();
    KKObjectBase* bound = NewObject();
    CScriptRef* function = Function(Record);
    RValue args[2] = {Number(1), Number(2)};
    RValue result = Undefined();
    const RValue method = ObjectValue(function);

    EXPECT_EQ(JS_CallMethodValue(caller, &result, &method, 2, args), 0);
    EXPECT_EQ(result.val, 42.0);
    EXPECT_EQ(g_call.self, caller);
    EXPECT_EQ(g_call.other, caller);
    EXPECT_EQ(g_call.argc, 2);

    function->m_boundSelf = ObjectValue(bound);
    JS_CallMethod(caller, caller, &result, function, 2, args);
    EXPECT_EQ(g_call.self, bound);
    EXPECT_EQ(g_call.other, caller);
    // The binding is taken off again, so the function no longer refers to the bound object.
    function->m_boundSelf.kind = KIND_UNSET;

    // With a call handler in place of a native function, the method is called in the shape that
    // takes pointers. The result of 7 shows that this path was taken.
    CScriptRef* handler = Keep(new CScriptRef(0, KIND_UNSET));
    handler->m_pCallHandler = RecordPointers;
    EXPECT_EQ(JS_CallMethod(caller, bound, &result, handler, 2, args), 0);
    EXPECT_EQ(result.val, 7.0);
    ASSERT_EQ(g_call.args.size(), 2u);
    EXPECT_EQ(g_call.args[1].val, 2.0);

    // An object that is no method is refused with 1, where a call that was made returns 0.
    const RValue notAMethod = ObjectValue(caller);
    EXPECT_EQ(JS_CallMethodValue(caller, &result, &notAMethod, 0, nullptr), 1);
}

// Script code built by hand: the assembled words in a code record of its own.
class ScriptMethodTest : public JSObjectTest {
protected:
    // The probe is added once and found again by later tests, because the function table outlives
    // them. The id is read back by name, since it depends on what was registered before.
    void SetUp() override
    {
        JSObjectTest::SetUp();
        if (!Function_Find("jsobject_test_probe", &m_probe)) {
            Function_Add("jsobject_test_probe", RecordScriptArguments, 0);
            Function_Find("jsobject_test_probe", &m_probe);
        }
    }
    void TearDown() override
    {
        delete m_code;
        JSObjectTest::TearDown();
    }
    // A script that calls the probe with no arguments and returns.
    CScriptRef* ProbeScript(uint32_t codeFlags)
    {
        ZasmUnit unit;
        std::vector<ZasmError> errors;
        EXPECT_TRUE(
            ZasmAssemble(".code probe\n    call.i jsobject_test_probe, 0\n    popz.v\n    exit.i\n", {}, unit, errors));
        // The assembler delivers bytes, but the interpreter reads 32-bit words, so the code is
        // copied into a word array. The fixture owns that array, and it must not change while the
        // code record points to it.
        m_words.assign(unit.blocks[0].bytes.size() / 4, 0);
        std::memcpy(m_words.data(), unit.blocks[0].bytes.data(), unit.blocks[0].bytes.size());
        // The assembled call does not know the id of the probe yet. The id belongs in the word
        // after the instruction: a reference at byte offset 0 is filled in at word 1.
        for (const ZasmRef& ref : unit.blocks[0].refs)
            m_words[ref.offset / 4 + 1] = uint32_t(m_probe);
        // The fixture holds one code record and one word array, so a test may ask for one probe
        // script. The flags decide what the interpreter prepares before the script runs.
        m_code = new CCode(0);
        m_code->bytecode = new VMBuffer();
        m_code->bytecode->words = m_words.data();
        m_code->bytecode->size = int32_t(m_words.size() * 4);
        m_code->name = "probe";
        m_code->flags = codeFlags;
        CScriptRef* method = Keep(new CScriptRef(0, KIND_UNSET));
        method->m_pCode = m_code;
        return method;
    }

    int32_t m_probe = -1;
    std::vector<uint32_t> m_words;
    CCode* m_code = nullptr;
};

TEST_F(ScriptMethodTest, ShortCallsArePaddedToTheMethodsLength)
{
    CScriptRef* method = ProbeScript(0);
    // The number of parameters comes from the length property of the method. One argument is
    // therefore filled up to three, and the added ones are undefined.
    method->AddInt("length", 3, 0);
    KKObjectBase* self = NewObject();
    RValue args[1] = {Number(5)};
    RValue result = Undefined();
    // A first call makes what every later call reuses (value stack, prepared code, pooled objects).
    JS_CallMethod(self, self, &result, method, 1, args);
    // Cleared after the first call, so the count of 1 below belongs to the second call alone.
    g_call = CallRecord{};
    const uint64_t before = MemoryManager::HeapBlockCount();
    EXPECT_EQ(JS_CallMethod(self, self, &result, method, 1, args), 0);
    ASSERT_EQ(g_call.calls, 1);
    ASSERT_EQ(g_call.argc, 3);
    EXPECT_EQ(g_call.args[0].val, 5.0);
    EXPECT_EQ(RValue_Kind(g_call.args[1]), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(RValue_Kind(g_call.args[2]), uint32_t(KIND_UNDEFINED));
    // The recorded copies are dropped before the heap blocks are compared with the count taken
    // before the call.
    g_call = CallRecord{};
    EXPECT_EQ(MemoryManager::HeapBlockCount(), before) << "the padded arguments and the Locals object are freed";

    g_call = CallRecord{};
    RValue more[4] = {Number(1), Number(2), Number(3), Number(4)};
    JS_CallMethod(self, self, &result, method, 4, more);
    EXPECT_EQ(g_call.argc, 4) << "longer calls are not cut";
}

// The captured value of a method becomes the outer scope of the call, linked from the locals
// through m_pPrev. The flag on the code makes the interpreter add an arguments object to those
// locals.
TEST_F(ScriptMethodTest, ScopeGoesIntoTheLocalsAndArgumentsObjectsAreKept)
{
    CScriptRef* method = ProbeScript(CODE_FLAG_ARGUMENTS);
    KKObjectBase* scope = NewObject();
    method->m_capturedValue = ObjectValue(scope);
    KKObjectBase* self = NewObject();
    RValue args[2] = {Number(5), Number(6)};
    RValue result = Undefined();
    // Static, because the replacement probe is a lambda used as a plain function pointer and
    // cannot capture a local variable.
    static KKObjectBase* s_locals = nullptr;
    // The probe sees the level's locals through the running frame.
    Function_Replace("jsobject_test_probe",
                     [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { s_locals = g_pCurrentExec->locals; });
    JS_CallMethod(self, self, &result, method, 2, args);
    // The table is shared with other tests, so the usual probe goes back at once, before a check
    // can end this test early.
    Function_Replace("jsobject_test_probe", RecordScriptArguments);
    ASSERT_NE(s_locals, nullptr);
    // The locals outlive the call here, so the test has to keep them, and likewise the arguments
    // object and its elements.
    Keep(s_locals);
    EXPECT_EQ(s_locals->m_pPrev, scope);
    RValue arguments;
    JS_GetOwnProperty(s_locals, &arguments, "arguments");
    ASSERT_EQ(RValue_Kind(arguments), uint32_t(KIND_OBJECT));
    Keep(arguments.pObj);
    KeepElements(arguments.pObj);
    EXPECT_STREQ(arguments.pObj->m_pClassName, "Arguments");
    EXPECT_EQ(Own(arguments.pObj, "1").val, 6.0);
    // Scope and locals were handed to Keep separately, so the link between them is cut before they
    // are cleaned up.
    s_locals->m_pPrev = nullptr;
}

// The order in the text is the order of the map's cells, which depends on the hashes. The test
// walks the same cells to build its expectation instead of assuming that a comes first.
TEST_F(JSObjectTest, StructTextListsSetPropertiesInMapOrder)
{
    KKObjectBase* object = NewObject();
    object->AddReal("a", 1.0, 7);
    RValue undefined = Undefined();
    object->Add("b", &undefined, 7);
    RValue unset = Undefined();
    unset.kind = KIND_UNSET;
    object->Add("hidden", &unset, 7);

    std::vector<std::string> parts;
    const PropertyMap::Element* elements = object->m_pProperties->Elements();
    for (int32_t i = 0; i < object->m_pProperties->Capacity(); ++i) {
        // A hash of 0 marks an empty cell. Unset values are skipped because the text leaves them
        // out, so hidden must not appear, while an undefined value is listed.
        if (elements[i].hash == 0 || RValue_Kind(*elements[i].value) == KIND_UNSET)
            continue;
        const std::string name = Variable_GetName(0, elements[i].key);
        parts.push_back(name == "a" ? "a : 1" : "b : undefined");
    }
    ASSERT_EQ(parts.size(), 2u);
    RValue text = Undefined();
    KKStructToString(&text, reinterpret_cast<CInstance*>(object), nullptr, 0, nullptr);
    ASSERT_EQ(RValue_Kind(text), uint32_t(KIND_STRING));
    EXPECT_EQ(std::string(text.pRefString->m_pText), "{ " + parts[0] + ", " + parts[1] + " }");
    RValue_Free(&text);

    // The opening and closing parts each bring their own space, so a struct without properties
    // gives two spaces between the braces.
    KKObjectBase* empty = NewObject();
    KKStructToString(&text, reinterpret_cast<CInstance*>(empty), nullptr, 0, nullptr);
    EXPECT_STREQ(text.pRefString->m_pText, "{  }");
    RValue_Free(&text);
}

// The struct refers to itself through me. Instead of descending without end, the text shows a
// warning in that place. Just this part is searched for, as the order of the properties is not
// fixed.
TEST_F(JSObjectTest, StructTextMarksAStructThatHoldsItself)
{
    KKObjectBase* object = NewObject();
    object->AddObject("toString", Function(KKStructToString), 6);
    object->AddObject("me", object, 7);
    RValue text = Undefined();
    KKStructToString(&text, reinterpret_cast<CInstance*>(object), nullptr, 0, nullptr);
    ASSERT_EQ(RValue_Kind(text), uint32_t(KIND_STRING));
    EXPECT_NE(std::string(text.pRefString->m_pText).find("me : \"Warning: recursive struct found\""), std::string::npos)
        << text.pRefString->m_pText;
    RValue_Free(&text);
}
} // namespace

namespace {
// A fractional number is written with two decimals, so 2.5 becomes 2.50, while the whole number in
// the list test above is written as 1.
TEST_F(JSObjectTest, StructTextFormatsValuesAsTheValueTextDoes)
{
    KKObjectBase* object = NewObject();
    object->AddReal("x", 2.5, 7);
    RValue text = Undefined();
    KKStructToString(&text, reinterpret_cast<CInstance*>(object), nullptr, 0, nullptr);
    EXPECT_STREQ(text.pRefString->m_pText, "{ x : 2.50 }");
    RValue_Free(&text);
}
} // namespace
