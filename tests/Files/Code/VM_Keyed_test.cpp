// Keyed access (scope -10): container[key] reads, writes and deletes through push.v and pop.v.
#include "Files/Code/Code_JSObject_Internal.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Routines.h"
#include "VM_TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vmrun;

namespace {
constexpr int32_t KEY = 100001;       // self.key: the key pushed below the container
constexpr int32_t CONTAINER = 100002; // self.container
constexpr int32_t OUT = 100003;       // self.out: what a read gave
constexpr int32_t VALUE = 100004;     // self.value: what a write stores

// What the callbacks below saw. It sits at namespace scope because they are plain function
// pointers and cannot carry a fixture with them.
struct Calls {
    int32_t getter = 0;
    int32_t setter = 0;
    std::vector<std::string> deleted;
    RValue stored = VM_MakeValue(KIND_UNSET);
};
Calls g_calls;

void StringGetter(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    ++g_calls.getter;
    KKSetString(result, "got");
}

// Copies the argument instead of keeping the pointer, so the test can look at the value after the
// program has ended.
void RecordingSetter(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ++g_calls.setter;
    if (argc >= 1)
        RValue_Copy(&g_calls.stored, &args[0]);
}

// Only records the name and reports success; the property itself stays. The name is copied into a
// std::string, so it doesn't depend on how long the key's text lives.
void RecordingDelete(KKObjectBase*, bool* result, const char* name, bool)
{
    g_calls.deleted.emplace_back(name);
    *result = true;
}

class VMKeyed : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        // Gives up the value a setter stored before the assignment below overwrites it with a
        // fresh record.
        RValue_SetUndefined(&g_calls.stored);
        g_calls = Calls{};
    }
    void TearDown() override
    {
        RValue_SetUndefined(&g_calls.stored);
        // The cells are emptied while the objects they point to still exist, and before the base
        // class tears down self.
        for (RValue* cell : {Cell(self, KEY), Cell(self, CONTAINER), Cell(self, OUT), Cell(self, VALUE)})
            RValue_SetUndefined(cell);
        // Newest first, so an accessor's function objects go before the accessor that was kept
        // ahead of them.
        for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
            KKObjectBase::FreeObject(*it, false);
        VMTest::TearDown();
    }

    // Registers an object for TearDown to free and hands it back, so creation can be wrapped in
    // place. Each object may be kept once only, or it would be freed twice.
    template <typename T> T* Keep(T* object)
    {
        m_objects.push_back(object);
        return object;
    }
    KKObjectBase* NewObject()
    {
        RValue v = Undefined();
        JS_CreateObject(&v);
        return Keep(v.pObj);
    }
    // Builds an accessor object from native functions. A null function leaves its slot unset,
    // which is how the tests get a property that can only be read or only be written.
    KKObjectBase* NewAccessor(BuiltinFunction getter, BuiltinFunction setter)
    {
        KKObjectBase* accessor = Keep(KKObjectBase::Alloc(2, KIND_UNSET, OBJECT_KIND_ACCESSOR));
        // Indexed by the slot constants, so this relies on them being 0 for the getter and 1 for
        // the setter.
        BuiltinFunction functions[2] = {getter, setter};
        for (int32_t slot : {JSOBJECT_GETTER_SLOT, JSOBJECT_SETTER_SLOT}) {
            if (functions[slot] != nullptr)
                SetObject(accessor->GetSlotRef(slot), Keep(JS_CreateFunctionObject(functions[slot], 0, false)));
        }
        return accessor;
    }
    // Points a cell at an object without taking a reference; m_objects stays the owner. The flags
    // matter when the value is then defined as a property, where 7 grants every attribute.
    static void SetObject(RValue* cell, KKObjectBase* object, uint32_t flags = 0)
    {
        RValue_SetUndefined(cell);
        cell->pObj = object;
        cell->kind = KIND_OBJECT;
        cell->flags = flags;
    }
    static void SetText(RValue* cell, const char* text) { KKSetString(cell, text); }

    // Runs out = container[key] with the key and container taken from self.
    void Read() { Run(Code(Asm().PushVar(-1, KEY).PushVar(-1, CONTAINER).PushVar(-10, 0).PopVar(-1, OUT).Exit())); }
    // Runs container[key] = value.
    void Write() { Run(Code(Asm().PushVar(-1, VALUE).PushVar(-1, KEY).PushVar(-1, CONTAINER).PopVar(-10, 0).Exit())); }
    // Runs out = delete container[key].
    void Delete() { Run(Code(Asm().PushVar(-1, KEY).PushVar(-1, CONTAINER).PopVar(-10, 0, 8).PopVar(-1, OUT).Exit())); }

    std::vector<KKObjectBase*> m_objects;
};
} // namespace

TEST_F(VMKeyed, ReadsNameTheObjectsPropertyByTheKeysText)
{
    KKObjectBase* object = NewObject();
    const struct {
        const char* what;
        RValue key;
        const char* property;
    } cases[] = {
        {"a fraction", Number(1.5), "1.5"},        {"a whole number", Number(3), "3"},
        {"a large number", Number(1e21), "1e+21"}, {"a bool", VM_MakeValue(KIND_BOOL), "false"},
        {"undefined", Undefined(), "undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RValue property = Undefined();
        SetText(&property, c.what);
        property.flags = 7;
        JS_DefineOwnProperty(object, c.property, &property, false);
        // The local string can go at once: the read below still finds the text, through the
        // property's own hold on it.
        RValue_Free(&property);
        *Cell(self, KEY) = c.key;
        SetObject(Cell(self, CONTAINER), object);
        Read();
        ASSERT_TRUE(Fatals().empty());
        EXPECT_EQ(Text(*Cell(self, OUT)), c.what);
    }
    // A string key is the name itself; a missing property reads as undefined.
    SetText(Cell(self, KEY), "1.5");
    Read();
    EXPECT_EQ(Text(*Cell(self, OUT)), "a fraction");
    SetText(Cell(self, KEY), "absent");
    Read();
    EXPECT_EQ(RValue_Kind(*Cell(self, OUT)), uint32_t(KIND_UNDEFINED));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(VMKeyed, ReadsOfArrayObjectsTakeTheirElements)
{
    KKObjectBase* array = NewObject();
    // NewObject gives a plain object, so the class name and the own-property hook of an array
    // object are set by hand.
    array->m_pClassName = "Array";
    array->m_pGetOwnProperty = JS_ArgumentsGetOwn;
    const RValue zero = Number(10);
    const RValue one = Number(11);
    JS_ArraySetElement(array, 0, &zero);
    JS_ArraySetElement(array, 1, &one);
    // The elements live in an object of their own, which has to be freed as well.
    Keep(JS_GetElements(array));
    RValue named = Number(5);
    named.flags = 7;
    // A decoy for the numeric key 1.5, which has to truncate to element 1 and give 11. Only the
    // string key "1.5" at the end may reach this property and give 5.
    JS_DefineOwnProperty(array, "1.5", &named, false);
    SetObject(Cell(self, CONTAINER), array);

    const struct {
        const char* what;
        RValue key;
        uint32_t kind;
        double number;
    } cases[] = {
        {"a fraction truncates to an element", Number(1.5), KIND_NUMBER, 11},
        {"an element", Number(0), KIND_NUMBER, 10},
        {"past the elements", Number(2), KIND_UNDEFINED, 0},
        {"an undefined key", Undefined(), KIND_UNDEFINED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *Cell(self, KEY) = c.key;
        Read();
        ASSERT_TRUE(Fatals().empty());
        ASSERT_EQ(RValue_Kind(*Cell(self, OUT)), c.kind);
        if (c.kind == KIND_NUMBER) {
            EXPECT_EQ(Cell(self, OUT)->val, c.number);
        }
    }
    SetText(Cell(self, KEY), "1.5");
    Read();
    EXPECT_EQ(Cell(self, OUT)->val, 5) << "a string key names a property";
}

TEST_F(VMKeyed, GetterResultsAreHandedOverWithOneReference)
{
    KKObjectBase* object = NewObject();
    RValue accessor = Undefined();
    SetObject(&accessor, NewAccessor(StringGetter, nullptr), 7);
    JS_DefineOwnProperty(object, "p", &accessor, false);
    SetText(Cell(self, KEY), "p");
    SetObject(Cell(self, CONTAINER), object);
    Read();
    ASSERT_TRUE(Fatals().empty());
    EXPECT_EQ(g_calls.getter, 1);
    ASSERT_EQ(Text(*Cell(self, OUT)), "got");
    // The getter's new string starts with one reference, which must move through the stack into
    // self.out. A count of 2 would mean that a step on the way copied it without giving its own
    // reference back.
    EXPECT_EQ(Cell(self, OUT)->pRefString->m_refCount, 1u);
}

TEST_F(VMKeyed, WritesGoThroughSettersAndThePropertyProtocol)
{
    KKObjectBase* object = NewObject();
    RValue accessor = Undefined();
    SetObject(&accessor, NewAccessor(nullptr, RecordingSetter), 7);
    JS_DefineOwnProperty(object, "p", &accessor, false);
    RValue readOnly = Undefined();
    SetObject(&readOnly, NewAccessor(StringGetter, nullptr), 7);
    JS_DefineOwnProperty(object, "r", &readOnly, false);
    SetObject(Cell(self, CONTAINER), object);

    // Through the setter: the accessor stays.
    SetText(Cell(self, KEY), "p");
    *Cell(self, VALUE) = Number(8);
    Write();
    ASSERT_TRUE(Fatals().empty());
    EXPECT_EQ(g_calls.setter, 1);
    EXPECT_EQ(g_calls.stored.val, 8);
    RValue own;
    // Fetches the property as stored, without calling the getter or setter, so it shows whether
    // the write replaced the accessor with the number 8.
    JS_GetOwnProperty(object, &own, "p");
    EXPECT_TRUE(JS_IsAccessor(&own));

    // A new name: a property with every attribute; the key 2.5 names "2.5".
    *Cell(self, KEY) = Number(2.5);
    SetText(Cell(self, VALUE), "new");
    Write();
    JS_GetOwnProperty(object, &own, "2.5");
    ASSERT_EQ(Text(own), "new");
    EXPECT_EQ(own.flags, 7u);

    // An accessor without setter refuses quietly.
    SetText(Cell(self, KEY), "r");
    Write();
    JS_GetOwnProperty(object, &own, "r");
    EXPECT_TRUE(JS_IsAccessor(&own));
    // A refused write must not fall back to reading the property either.
    EXPECT_EQ(g_calls.getter, 0);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Fatals().empty());
}

TEST_F(VMKeyed, ContainersThatNameNothingAreRunTimeErrors)
{
    // The expected message is built from the name the runtime itself gives this variable, so the
    // test doesn't fix its spelling.
    const std::string name = Variable_GetName(-10, 0);
    // A bare struct, used further down as a key that has no conversion to text.
    KKObjectBase* textless = Keep(KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    *Cell(self, VALUE) = Number(1);

    // No instance for a number container.
    SetText(Cell(self, KEY), "x");
    *Cell(self, CONTAINER) = Number(5);
    Read();
    ASSERT_EQ(Errors(), std::vector<std::string>{"Unable to get object for index 5\n"});
    EXPECT_EQ(RValue_Kind(*Cell(self, OUT)), uint32_t(KIND_UNDEFINED));
    // Cleared after each step, since the next comparison expects its own message to be the only
    // one.
    Errors().clear();

    // Writes take objects and arrays only.
    Write();
    ASSERT_EQ(Errors(),
              std::vector<std::string>{"Variable <unknown_object>[" + name + "](0, -2147483648) cannot be resolved."});
    Errors().clear();

    // A key without text cannot name a property.
    SetObject(Cell(self, KEY), textless);
    SetObject(Cell(self, CONTAINER), NewObject());
    Write();
    // Looks at the last message only, so others may come before it.
    EXPECT_EQ(Errors().back(), "could not convert array-style access key to a string");
    EXPECT_TRUE(Fatals().empty());
}

TEST_F(VMKeyed, DeleteCallsTheObjectsDeleteHook)
{
    KKObjectBase* object = NewObject();
    object->m_pDeleteProperty = RecordingDelete;
    *Cell(self, KEY) = Number(1.5);
    SetObject(Cell(self, CONTAINER), object);
    Delete();
    ASSERT_TRUE(Fatals().empty());
    // The hook gets the key as text: the number 1.5 arrives as "1.5". Its result then comes back
    // to the program as a bool, 1.0 for true.
    EXPECT_EQ(g_calls.deleted, std::vector<std::string>{"1.5"});
    ASSERT_EQ(RValue_Kind(*Cell(self, OUT)), uint32_t(KIND_BOOL));
    EXPECT_EQ(Cell(self, OUT)->val, 1.0);

    // The default hook removes a configurable property; a number container deletes nothing.
    KKObjectBase* plain = NewObject();
    RValue member = Number(1);
    member.flags = 7;
    JS_DefineOwnProperty(plain, "m", &member, false);
    SetText(Cell(self, KEY), "m");
    SetObject(Cell(self, CONTAINER), plain);
    Delete();
    EXPECT_EQ(Cell(self, OUT)->val, 1.0);
    EXPECT_FALSE(JS_HasProperty(plain, "m"));
    *Cell(self, CONTAINER) = Number(3);
    Delete();
    // self.out still held 1.0 from the delete before, so 0.0 proves that this one stored its own
    // result, false.
    EXPECT_EQ(Cell(self, OUT)->val, 0.0);
}
