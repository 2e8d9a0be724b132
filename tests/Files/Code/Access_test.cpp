/*
 * Checks reads and writes through RValue_GetElement, RValue_SetElement and their relatives, on
 * whole values, array items, nested items, property objects and weak references. An index out of
 * range is only noted in g_VariableIndexError, while other misuse is logged at once in the
 * ErrorLog, so the tests look at both. AccessTest resets the globals that steer ownership stamps,
 * copy-on-write and the generation barrier, because a leftover value would change the next test's
 * outcome. TestGetter and TestSetter record how they were called in g_getterCall and g_setterCall.
 */
#include "ArrayTestSupport.h"
#include "CodeTestSupport.h"

#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_NativeStruct.h"
#include "Files/Code/Code_SlotNames.h"
#include "Files/Code/Code_WeakRef.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Platform/MemoryManager.h"

#include <set>

namespace {
// The value holds the only reference to its string; the counts of 1 and 2 expected in the tests
// build on that.
RValue StringValue(const char* text)
{
    RValue v = Undefined();
    KKSetString(&v, text);
    return v;
}

RValue Unset()
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = KIND_UNSET;
    return v;
}

// What the accessors of the test "Property" objects saw.
struct AccessorCall {
    int calls = 0;
    KKObjectBase* self = nullptr;
    KKObjectBase* other = nullptr;
    // -1 is no possible count, so an accessor that was not called can be told apart from one
    // called without arguments.
    int32_t argc = -1;
    int64_t index = 0;
    RValue* stored = nullptr;
    double storedNumber = 0.0;
};
AccessorCall g_getterCall;
AccessorCall g_setterCall;
// What the getter hands back.
RValue g_getterResult;

// The index arrives as an int64, even for a whole-value read, where it is ARRAY_INDEX_NO_INDEX.
// The result is overwritten without a release, which loses nothing because it comes in undefined;
// the check before the assignment makes sure of that.
void TestGetter(KKObjectBase* self, KKObjectBase* other, RValue* result, int32_t argc, RValue** args)
{
    AccessorCall& call = g_getterCall;
    ++call.calls;
    call.self = self;
    call.other = other;
    call.argc = argc;
    EXPECT_EQ(args[0]->kind, uint32_t(KIND_INT64));
    call.index = args[0]->v64;
    EXPECT_EQ(result->kind, uint32_t(KIND_UNDEFINED)) << "a getter starts from undefined";
    *result = g_getterResult;
}

void TestSetter(KKObjectBase* self, KKObjectBase* other, RValue* result, int32_t argc, RValue** args)
{
    AccessorCall& call = g_setterCall;
    ++call.calls;
    call.self = self;
    call.other = other;
    call.argc = argc;
    // The address is kept to show that the setter gets the caller's own value and no copy. The
    // number is taken now, as the pointer need not outlive the call.
    call.stored = args[0];
    call.storedNumber = args[0]->val;
    // The value comes first and the index behind it. The tests expect argc to be 1 all the same,
    // so the count covers just the value.
    EXPECT_EQ(args[1]->kind, uint32_t(KIND_INT64));
    call.index = args[1]->v64;
    // A setter may leave a result behind; the store releases it.
    KKSetString(result, "setter result");
}

// Every object that a test makes is freed at its end: the arrays found in the object table and the
// objects the test tracks.
class AccessTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // Notes what the object table holds before the test, so that FreeNewObjects leaves those
        // arrays alone.
        for (int32_t i = 0; i < g_ObjectSlots.capacity; ++i) {
            if (g_ObjectSlots.entries[i] != nullptr)
                m_before.insert(g_ObjectSlots.entries[i]);
        }
        g_getterCall = {};
        g_setterCall = {};
        g_getterResult = Number(0);
        g_VariableIndexError = {};
        g_pWrittenArray = nullptr;
        g_pCurrentVariableOwner = nullptr;
    }
    void TearDown() override
    {
        // Objects go before the base class is torn down, the reverse of the order in SetUp.
        FreeNewObjects();
        g_CurrentArrayOwner = 0;
        g_ArrayCopyOnWrite = true;
        g_pWrittenArray = nullptr;
        g_pCurrentVariableOwner = nullptr;
        CollectorTest::TearDown();
    }
    void FreeNewObjects()
    {
        // The arrays are collected first and freed later, because freeing changes the table that
        // is being walked.
        std::vector<RefDynamicArrayOfRValue*> arrays;
        for (int32_t i = 0; i < g_ObjectSlots.capacity; ++i) {
            KKObjectBase* object = g_ObjectSlots.entries[i];
            if (object != nullptr && object->m_objectKind == OBJECT_KIND_ARRAY && m_before.count(object) == 0)
                arrays.push_back(static_cast<RefDynamicArrayOfRValue*>(object));
        }
        // References between them are dropped first, so the order of freeing does not matter.
        for (RefDynamicArrayOfRValue* array : arrays) {
            for (int32_t i = 0; i < array->m_length; ++i) {
                // Such items are overwritten without a release: what they point to is freed
                // through its own entry, and touching it after that would read freed memory.
                // Strings stay in place and go with their array.
                const uint32_t kind = RValue_Kind(array->m_pItems[i]);
                if (kind == KIND_ARRAY || kind == KIND_OBJECT)
                    array->m_pItems[i] = Undefined();
            }
        }
        for (RefDynamicArrayOfRValue* array : arrays)
            KKObjectBase::FreeObject(array, false);
        for (KKObjectBase* object : m_tracked)
            KKObjectBase::FreeObject(object, false);
        // With the list emptied, a second call finds nothing to free. NothingLeaks needs that, as
        // it calls this itself before TearDown does.
        m_tracked.clear();
    }
    RefDynamicArrayOfRValue* NumberArray(std::initializer_list<double> items)
    {
        return FillWithNumbers(CreateArray(), items);
    }
    // A "Property" object as a value.
    RValue Property(KKObjectBase* self, PropertyAccessor getter, PropertyAccessor setter)
    {
        KKObjectBase* property = CreatePropertyObject(self, getter, setter);
        // Has to be tracked, since FreeNewObjects looks for arrays only when it searches the
        // object table.
        m_tracked.push_back(property);
        return ObjectValue(property);
    }
    KKObjectBase* Struct()
    {
        KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        m_tracked.push_back(object);
        return object;
    }
    static std::vector<std::string>& Errors() { return ErrorLog::Texts(); }

    std::set<KKObjectBase*> m_before;
    std::vector<KKObjectBase*> m_tracked;
    ErrorLog m_errors;
};

void ExpectNumber(const RValue& v, double expected)
{
    EXPECT_EQ(RValue_Kind(v), uint32_t(KIND_NUMBER));
    EXPECT_EQ(v.val, expected);
}

// Index 5 on an array of 3 has to leave index 5 and length 3. Reads and writes leave the same
// record, with zero at 0 and end at -1.
void ExpectIndexError(int32_t index, int32_t length)
{
    EXPECT_EQ(g_VariableIndexError.pending, 1);
    EXPECT_EQ(g_VariableIndexError.index, index);
    EXPECT_EQ(g_VariableIndexError.zero, 0);
    EXPECT_EQ(g_VariableIndexError.length, length);
    EXPECT_EQ(g_VariableIndexError.end, -1);
}
} // namespace

TEST_F(AccessTest, ReadingItemsInAndOutOfRange)
{
    struct Case {
        int32_t index;
        bool reached;
        double value;
    };
    // The extreme values make sure that the range check does not wrap around. A miss returns false
    // and gives the number 0, not undefined.
    const Case cases[] = {
        {0, true, 10},
        {1, true, 20},
        {2, false, 0},
        {3, false, 0},
        {-1, false, 0},
        {INT32_MAX, false, 0},
        {INT32_MIN + 1, false, 0},
    };
    RValue array = ArrayValue(NumberArray({10, 20}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        g_VariableIndexError = {};
        // Starts with a string so that the read has something to release; the extra reference
        // keeps it alive for the count check.
        RValue result = StringValue("previous");
        RefString* previous = result.pRefString;
        previous->Inc();
        EXPECT_EQ(RValue_GetElement(&result, &array, nullptr, c.index, false, false), c.reached);
        ExpectNumber(result, c.value);
        EXPECT_EQ(previous->m_refCount, 1u) << "the result's old content is released";
        previous->Release();
        if (c.reached)
            EXPECT_EQ(g_VariableIndexError.pending, 0);
        else
            ExpectIndexError(c.index, 2);
    }
    EXPECT_EQ(array.pArray->m_length, 2) << "reads never grow";
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AccessTest, ReadingAStringItemTakesAReference)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    KKSetString(array->ItemForWrite(1), "item");
    RValue value = ArrayValue(array);
    RValue result = Undefined();
    ASSERT_TRUE(RValue_GetElement(&result, &value, nullptr, 1, false, false));
    ASSERT_EQ(RValue_Kind(result), uint32_t(KIND_STRING));
    EXPECT_EQ(result.pRefString, array->GetItem(1)->pRefString);
    // One reference is held by the item and one by the result.
    EXPECT_EQ(result.pRefString->m_refCount, 2u);
    RValue_Free(&result);
}

TEST_F(AccessTest, WholeValueReadCopiesAndStampsTheOwner)
{
    // A new array has owner 0. Reading it as a whole stamps it with the current owner, here 7,
    // which later decides whether a write may change it in place or has to copy it.
    g_CurrentArrayOwner = 7;
    RefDynamicArrayOfRValue* array = NumberArray({1});
    RValue value = ArrayValue(array);
    RValue result = Undefined();
    EXPECT_TRUE(RValue_GetElement(&result, &value, nullptr, ARRAY_INDEX_NO_INDEX, false, false));
    EXPECT_EQ(result.pArray, array);
    EXPECT_EQ(array->GetRefCount(), 2u);
    EXPECT_EQ(array->GetOwner(), 7);

    RValue text = StringValue("whole");
    EXPECT_TRUE(RValue_GetElement(&result, &text, nullptr, ARRAY_INDEX_NO_INDEX, false, false));
    EXPECT_EQ(result.pRefString, text.pRefString);
    EXPECT_EQ(array->GetRefCount(), 1u) << "the result's array reference went";
    EXPECT_EQ(text.pRefString->m_refCount, 2u);
    RValue_Free(&result);
    RValue_Free(&text);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AccessTest, IndexingAValueThatIsNotAnArray)
{
    RValue number = Number(7);
    RValue result = Undefined();
    // Returns true although an error is logged, so the return value alone does not show the
    // failure.
    EXPECT_TRUE(RValue_GetElement(&result, &number, nullptr, 2, false, false));
    ExpectNumber(result, 7); // after the error the whole value is read
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "trying to index a variable which is not an array");
    ExpectNumber(number, 7);
}

TEST_F(AccessTest, WritingAnItemOfANonArrayMakesAnArray)
{
    struct Case {
        const char* name;
        RValue initial;
    };
    const Case cases[] = {
        {"number 7", Number(7)},
        {"undefined", Undefined()},
        {"unset", Unset()},
        {"null array", ArrayValue(nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue v = c.initial;
        RValue x = Number(42);
        // Index 3 makes an array of 4 items, and the gap from 0 to 2 is filled with the number 0,
        // not with undefined. The old value 7 does not become item 0.
        RValue_SetElement(&v, &x, nullptr, 3);
        ASSERT_EQ(RValue_Kind(v), uint32_t(KIND_ARRAY));
        ASSERT_EQ(v.pArray->m_length, 4);
        EXPECT_EQ(v.pArray->GetRefCount(), 1u);
        for (int32_t i = 0; i < 3; ++i)
            ExpectNumber(*v.pArray->GetItem(i), 0);
        ExpectNumber(*v.pArray->GetItem(3), 42);
    }
    // The old content is released.
    RValue v = StringValue("old");
    RefString* old = v.pRefString;
    old->Inc();
    RValue x = Number(1);
    RValue_SetElement(&v, &x, nullptr, 0);
    EXPECT_EQ(old->m_refCount, 1u);
    old->Release();
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AccessTest, StoringAnItemIntoItsOwnVariable)
{
    // x[2] = x: the stored value is what x held before it became an array.
    RValue x = StringValue("self");
    RefString* text = x.pRefString;
    // Source and destination are the same cell. If x became an array before its value was picked
    // up, the item would hold the array itself; if the old content were released first, the string
    // would lose its only reference.
    RValue_SetElement(&x, &x, nullptr, 2);
    ASSERT_EQ(RValue_Kind(x), uint32_t(KIND_ARRAY));
    ASSERT_EQ(x.pArray->m_length, 3);
    EXPECT_EQ(x.pArray->GetItem(2)->pRefString, text);
    EXPECT_EQ(text->m_refCount, 1u) << "held by the item only";
}

TEST_F(AccessTest, WritingPastTheEndGrowsAndStoresTheOldItemOfTheSameArray)
{
    // a[5] = a[0] with a of length 1: the source lives in the storage that grows.
    RefDynamicArrayOfRValue* array = CreateArray();
    KKSetString(array->ItemForWrite(0), "first");
    RefString* first = array->GetItem(0)->pRefString;
    RValue a = ArrayValue(array);
    // The pointer passed in leads into the array's own items, and growing from 1 to 6 can move
    // them. The value has to be taken before that, or the store would read old storage.
    RValue_SetElement(&a, array->GetItem(0), nullptr, 5);
    ASSERT_EQ(array->m_length, 6);
    EXPECT_EQ(array->GetItem(5)->pRefString, first);
    EXPECT_STREQ(array->GetItem(5)->pRefString->m_pText, "first");
    EXPECT_EQ(first->m_refCount, 2u);
    for (int32_t i = 1; i < 5; ++i)
        ExpectNumber(*array->GetItem(i), 0);
}

TEST_F(AccessTest, NegativeIndexStoresNothing)
{
    RefDynamicArrayOfRValue* array = NumberArray({1, 2});
    RValue a = ArrayValue(array);
    // Growth helps past the end only, so a negative index is noted as an error and leaves the
    // length at 2. The count of 1 on x shows that the refused store did not keep a reference.
    for (int32_t index : {-1, -7, INT32_MIN + 1}) {
        SCOPED_TRACE(index);
        g_VariableIndexError = {};
        RValue x = StringValue("lost?");
        RValue_SetElement(&a, &x, nullptr, index);
        ExpectIndexError(index, 2);
        EXPECT_EQ(array->m_length, 2);
        EXPECT_EQ(x.pRefString->m_refCount, 1u);
        RValue_Free(&x);
    }
    ExpectNumber(*array->GetItem(0), 1);
    ExpectNumber(*array->GetItem(1), 2);
}

TEST_F(AccessTest, StoringAValueIntoItself)
{
    RValue text = StringValue("same");
    // Releasing the old content before taking the new would bring the count from 1 to 0 and free
    // the very string that is to be stored. The array below and RValue_StoreValue have to pass the
    // same test.
    RValue_SetElement(&text, &text, nullptr, ARRAY_INDEX_NO_INDEX);
    ASSERT_EQ(RValue_Kind(text), uint32_t(KIND_STRING));
    EXPECT_STREQ(text.pRefString->m_pText, "same");
    EXPECT_EQ(text.pRefString->m_refCount, 1u);

    RefDynamicArrayOfRValue* array = NumberArray({3});
    RValue a = ArrayValue(array);
    RValue_SetElement(&a, &a, nullptr, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(a.pArray, array);
    EXPECT_EQ(array->GetRefCount(), 1u);

    RValue_StoreValue(&text, &text, nullptr, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(text.pRefString->m_refCount, 1u);
    RValue_Free(&text);
}

TEST_F(AccessTest, WholeValueStoreReplacesTheValue)
{
    g_CurrentArrayOwner = 3;
    RefDynamicArrayOfRValue* first = NumberArray({1});
    RefDynamicArrayOfRValue* second = NumberArray({2});
    RValue a = ArrayValue(first);
    RValue b = ArrayValue(second);
    RValue_SetElement(&a, &b, nullptr, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(a.pArray, second);
    // The array can still be asked for its count at 0: it is not freed with its last reference,
    // but stays in the object table until the fixture or a collection frees it.
    EXPECT_EQ(first->GetRefCount(), 0u);
    EXPECT_EQ(second->GetRefCount(), 2u);
    EXPECT_EQ(second->GetOwner(), 3) << "the stored array is stamped";

    RValue text = StringValue("text");
    RValue_SetElement(&a, &text, nullptr, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(a.pRefString, text.pRefString);
    EXPECT_EQ(second->GetRefCount(), 1u);
    EXPECT_EQ(text.pRefString->m_refCount, 2u);
    RValue_Free(&a);
    RValue_Free(&text);
}

TEST_F(AccessTest, WritingThroughNestedIndices)
{
    // a[1][2] = 9: a for-writing read of a[1], then a store into the returned item.
    RefDynamicArrayOfRValue* outer = NumberArray({0, 5});
    RValue a = ArrayValue(outer);
    RValue itemRef = StringValue("replaced");
    RefString* replaced = itemRef.pRefString;
    replaced->Inc();
    // The fifth argument asks for an item to write to, so the result is a KIND_PTR that leads to
    // the item and not a copy of it; the sixth allows growth. The number 5 in item 1 gives way to
    // an empty array, which the next index can then work on.
    ASSERT_TRUE(RValue_GetElement(&itemRef, &a, nullptr, 1, true, true));
    EXPECT_EQ(replaced->m_refCount, 1u) << "the result's old content is released";
    replaced->Release();
    ASSERT_EQ(RValue_Kind(itemRef), uint32_t(KIND_PTR));
    EXPECT_EQ(itemRef.ptr, outer->GetItem(1));
    EXPECT_EQ(g_pWrittenArray, outer);
    ASSERT_EQ(RValue_Kind(*outer->GetItem(1)), uint32_t(KIND_ARRAY)) << "the number item became an array";
    RefDynamicArrayOfRValue* inner = outer->GetItem(1)->pArray;
    EXPECT_EQ(inner->GetRefCount(), 1u);
    EXPECT_EQ(inner->m_length, 0);

    RValue nine = Number(9);
    // The pointer leads into the storage of outer, so it has to be used before outer grows again.
    // The store then grows the inner array from 0 to 3 items.
    RValue_SetElement(static_cast<RValue*>(itemRef.ptr), &nine, nullptr, 2);
    ASSERT_EQ(inner->m_length, 3);
    ExpectNumber(*inner->GetItem(2), 9);

    // An item that already is an array is kept.
    ASSERT_TRUE(RValue_GetElement(&itemRef, &a, nullptr, 1, true, false));
    EXPECT_EQ(outer->GetItem(1)->pArray, inner);

    // A later read clears the written-array marker.
    RValue read = Undefined();
    ASSERT_TRUE(RValue_GetElement(&read, &a, nullptr, 0, false, false));
    EXPECT_EQ(g_pWrittenArray, nullptr);
}

TEST_F(AccessTest, ForWritingReadOfANonArrayMakesTheVariableAnArray)
{
    RValue v = Number(4);
    RValue itemRef = Undefined();
    // The 4 held by v is lost: v becomes an array of 3 items, where item 2 is an empty array and
    // the items before it are the number 0.
    ASSERT_TRUE(RValue_GetElement(&itemRef, &v, nullptr, 2, true, true));
    ASSERT_EQ(RValue_Kind(v), uint32_t(KIND_ARRAY));
    EXPECT_EQ(v.pArray->m_length, 3);
    EXPECT_EQ(itemRef.ptr, v.pArray->GetItem(2));
    EXPECT_EQ(RValue_Kind(*v.pArray->GetItem(2)), uint32_t(KIND_ARRAY));
    ExpectNumber(*v.pArray->GetItem(0), 0);

    // Without growth an index past the end fails.
    g_VariableIndexError = {};
    // After a failure the result is the number 0, so no pointer from the call before is left in
    // it. Callers have to check the return value before they use ptr.
    EXPECT_FALSE(RValue_GetElement(&itemRef, &v, nullptr, 9, true, false));
    ExpectNumber(itemRef, 0);
    ExpectIndexError(9, 3);
    EXPECT_EQ(v.pArray->m_length, 3);

    g_VariableIndexError = {};
    // Allowing growth does not help a negative index.
    EXPECT_FALSE(RValue_GetElement(&itemRef, &v, nullptr, -2, true, true));
    ExpectIndexError(-2, 3);
    EXPECT_TRUE(Errors().empty());
}

// A young object stored into an older one has to be remembered, or a collection of the young
// generation alone would miss the reference to it. A variable is a bare RValue that does not know
// its container, so the barrier takes the container from g_pCurrentVariableOwner.
TEST_F(AccessTest, NewArraysInVariablesPassTheBarrierOfTheVariableOwner)
{
    KKObjectBase* owner = Struct();
    owner->m_generation = 4;
    g_pCurrentVariableOwner = owner;
    RValue v = Undefined();
    RValue itemRef = Undefined();
    ASSERT_TRUE(RValue_GetElement(&itemRef, &v, nullptr, 0, true, true));
    RefDynamicArrayOfRValue* array = v.pArray;
    EXPECT_TRUE(InGenerationSet(0, array)) << "a young array stored into an old owner is remembered";
    EXPECT_TRUE(InGenerationSet(3, owner));
    RefDynamicArrayOfRValue* item = array->GetItem(0)->pArray;
    // Outer array and item are both new, so there is no older holder to remember the item for.
    EXPECT_FALSE(InGenerationSet(0, item)) << "the item's container is the array, of the same generation";
}

TEST_F(AccessTest, CopyOnWriteThroughSetElement)
{
    for (const CopyOnWriteCase& c : kCopyOnWriteCases) {
        SCOPED_TRACE(c.name);
        g_ArrayCopyOnWrite = c.option;
        g_CurrentArrayOwner = c.currentOwner;
        RefDynamicArrayOfRValue* original = NumberArray({10, 20});
        original->m_owner = c.arrayOwner;
        RValue a = ArrayValue(original);
        RValue b = Undefined();
        if (c.shared)
            RValue_Copy(&b, &a);
        // Counted after b took its share. When a write makes a copy, a moves over to it and the
        // original loses exactly one reference; b still sees the old 10.
        const uint32_t countBefore = original->GetRefCount();

        RValue x = Number(99);
        RValue_SetElement(&a, &x, nullptr, 0);
        EXPECT_EQ(a.pArray != original, c.copied);
        ExpectNumber(*a.pArray->GetItem(0), 99);
        ExpectNumber(*a.pArray->GetItem(1), 20);
        if (c.copied) {
            ExpectNumber(*original->GetItem(0), 10);
            EXPECT_EQ(b.pArray, original);
            EXPECT_EQ(original->GetRefCount(), countBefore - 1);
            EXPECT_EQ(a.pArray->GetRefCount(), 1u);
            // The copy belongs to the writing context, so that its next write can be done in
            // place.
            EXPECT_EQ(a.pArray->GetOwner(), c.currentOwner);
        } else {
            EXPECT_EQ(original->GetRefCount(), countBefore);
        }
    }
}

TEST_F(AccessTest, CopyOnWriteThroughForWritingReadWithGrowth)
{
    struct Case {
        const char* name;
        bool option;
        int64_t arrayOwner;
        bool grow;
        bool copied;
    };
    const Case cases[] = {
        {"other owner, one reference", true, 1, true, true},
        {"owning context", true, 2, true, false},
        {"option off", false, 1, true, false},
        {"without growth", true, 1, false, false},
    };
    // The current owner is 2, so an array of owner 1 is copied, but only with the option on and
    // growth allowed. An array already owned by 2 is written in place although b shares it.
    g_CurrentArrayOwner = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ArrayCopyOnWrite = c.option;
        RefDynamicArrayOfRValue* original = NumberArray({1, 2});
        original->m_owner = c.arrayOwner;
        RValue a = ArrayValue(original);
        RValue b = Undefined();
        RValue_Copy(&b, &a);
        RValue itemRef = Undefined();
        // Index 4 grows the array from 2 items to 5. The case without growth uses index 1, which
        // exists.
        ASSERT_TRUE(RValue_GetElement(&itemRef, &a, nullptr, c.grow ? 4 : 1, true, c.grow));
        EXPECT_EQ(a.pArray != original, c.copied);
        // The marker names the array that is really written: the copy if one was made, else the
        // original.
        EXPECT_EQ(g_pWrittenArray, a.pArray);
        if (c.copied) {
            EXPECT_EQ(original->m_length, 2) << "the other holder keeps its length";
            EXPECT_EQ(a.pArray->m_length, 5);
            EXPECT_EQ(a.pArray->GetOwner(), 2);
            ExpectNumber(*a.pArray->GetItem(1), 2);
        }
        RValue_Free(&b);
    }
}

// Five attempts and one error for each: two item stores, one of them past the end, a store by
// array, a request for an item pointer and a for-writing read. None of them may change the length
// or an item.
TEST_F(AccessTest, ImmutableArraysRefuseEveryWrite)
{
    RefDynamicArrayOfRValue* array = NumberArray({1, 2});
    array->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    RValue a = ArrayValue(array);
    RValue x = Number(5);

    RValue_SetElement(&a, &x, nullptr, 0);
    RValue_SetElement(&a, &x, nullptr, 7);
    Array_SetValue(&array, &x, nullptr, 1);
    EXPECT_EQ(RValue_GetArrayItemForWrite(&a, 0), nullptr);
    RValue itemRef = Undefined();
    EXPECT_FALSE(RValue_GetElement(&itemRef, &a, nullptr, 1, true, true));
    ExpectNumber(itemRef, 0);

    ASSERT_EQ(Errors().size(), 5u);
    for (const std::string& text : Errors())
        EXPECT_EQ(text, "Unable to write to immutable array");
    EXPECT_EQ(array->m_length, 2);
    ExpectNumber(*array->GetItem(0), 1);
    ExpectNumber(*array->GetItem(1), 2);

    // Reads stay allowed.
    RValue read = Undefined();
    EXPECT_TRUE(RValue_GetElement(&read, &a, nullptr, 1, false, false));
    ExpectNumber(read, 2);
    EXPECT_EQ(Errors().size(), 5u);
}

TEST_F(AccessTest, PropertyGetterReadsTheValue)
{
    KKObjectBase* owner = Struct();
    KKObjectBase* caller = Struct();
    struct Case {
        const char* name;
        KKObjectBase* propertySelf;
        int32_t index;
        KKObjectBase* expectedSelf;
    };
    // A property with a self of its own uses that one and ignores the caller passed in; without
    // one the caller takes its place. The getter gets the same object as self and as other.
    const Case cases[] = {
        {"own self, whole value", owner, ARRAY_INDEX_NO_INDEX, owner},
        {"caller's self, whole value", nullptr, ARRAY_INDEX_NO_INDEX, caller},
        {"own self, an index", owner, 3, owner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_getterCall = {};
        g_getterResult = Number(12.5);
        RValue property = Property(c.propertySelf, TestGetter, TestSetter);
        RValue result = StringValue("old");
        EXPECT_TRUE(RValue_GetElement(&result, &property, caller, c.index, false, false));
        EXPECT_EQ(g_getterCall.calls, 1);
        EXPECT_EQ(g_getterCall.self, c.expectedSelf);
        EXPECT_EQ(g_getterCall.other, c.expectedSelf);
        EXPECT_EQ(g_getterCall.argc, 1);
        // The index is handed on untouched, even ARRAY_INDEX_NO_INDEX, so a getter can tell a
        // whole read from an indexed one.
        EXPECT_EQ(g_getterCall.index, c.index);
        ExpectNumber(result, 12.5);
    }
    EXPECT_TRUE(Errors().empty()) << "indexing a property object is its getter's business";
}

TEST_F(AccessTest, ArrayItemHoldingAPropertyIsReadThroughItsGetter)
{
    KKObjectBase* caller = Struct();
    RValue property = Property(nullptr, TestGetter, TestSetter);
    RefDynamicArrayOfRValue* array = CreateArray();
    RValue_Copy(array->ItemForWrite(2), &property);
    RValue a = ArrayValue(array);
    g_getterResult = Number(8);
    RValue result = Undefined();
    // The read finds the property object inside the item and does not hand it out but calls its
    // getter, with the caller as self and the item's index.
    EXPECT_TRUE(RValue_GetElement(&result, &a, caller, 2, false, false));
    EXPECT_EQ(g_getterCall.self, caller);
    EXPECT_EQ(g_getterCall.index, 2);
    ExpectNumber(result, 8);
}

TEST_F(AccessTest, GetterResultPassesTheBarrierOfTheContextTop)
{
    KKObjectBase* container = Struct();
    container->m_generation = 4;
    KKObjectBase* young = Struct();
    g_getterResult = ObjectValue(young);
    RValue property = Property(Struct(), TestGetter, nullptr);
    // The result goes into a local value whose container is not known, so the object on top of the
    // context stack stands for it. That one is of generation 4, so the young object handed back
    // has to be remembered in set 0. The pop below keeps the stack balanced.
    PushContextStack(container);
    RValue result = Undefined();
    RValue_ReadProperty(&result, &property, nullptr, ARRAY_INDEX_NO_INDEX);
    PopContextStack(1);
    EXPECT_EQ(result.pObj, young);
    EXPECT_TRUE(InGenerationSet(0, young));
}

TEST_F(AccessTest, StoreIntoAPropertyCallsTheSetter)
{
    KKObjectBase* owner = Struct();
    RValue x = Number(6);

    RValue property = Property(owner, TestGetter, TestSetter);
    // A store into a cell with a property object goes to its setter. The cell itself must not be
    // overwritten, or the next store would no longer reach the setter.
    RValue_SetElement(&property, &x, nullptr, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(g_setterCall.calls, 1);
    EXPECT_EQ(g_setterCall.self, owner);
    EXPECT_EQ(g_setterCall.other, owner);
    EXPECT_EQ(g_setterCall.argc, 1);
    EXPECT_EQ(g_setterCall.stored, &x);
    EXPECT_EQ(g_setterCall.index, ARRAY_INDEX_NO_INDEX);
    EXPECT_EQ(RValue_Kind(property), uint32_t(KIND_OBJECT)) << "the cell keeps its property object";

    // A property object in an array item: the item store calls the setter with the index.
    RValue caller = Property(nullptr, TestGetter, TestSetter);
    RefDynamicArrayOfRValue* array = CreateArray();
    RValue_Copy(array->ItemForWrite(1), &caller);
    RValue a = ArrayValue(array);
    // This property has no self, so the third argument, owner, takes that place.
    RValue_SetElement(&a, &x, owner, 1);
    EXPECT_EQ(g_setterCall.calls, 2);
    EXPECT_EQ(g_setterCall.self, owner);
    EXPECT_EQ(g_setterCall.index, 1);
    EXPECT_EQ(g_setterCall.storedNumber, 6);
    EXPECT_EQ(array->GetItem(1)->pObj, caller.pObj);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AccessTest, PropertyErrors)
{
    struct Case {
        const char* name;
        bool hasSelf;
        PropertyAccessor getter;
        PropertyAccessor setter;
        bool write;
        const char* error;
    };
    // Neither accessor may run in these cases. In the last two the property has no self and the
    // caller passes null as well, so there is no object to call it with.
    const Case cases[] = {
        {"no getter", true, nullptr, TestSetter, false, "Unable to get property"},
        {"no setter", true, TestGetter, nullptr, true, "Unable to set property"},
        {"read without self", false, TestGetter, TestSetter, false, "Dynamically bound property called with NULL self"},
        {"write without self", false, TestGetter, TestSetter, true, "Dynamically bound property called with NULL self"},
    };
    KKObjectBase* owner = Struct();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Errors().clear();
        g_getterCall = {};
        g_setterCall = {};
        RValue property = Property(c.hasSelf ? owner : nullptr, c.getter, c.setter);
        RValue x = Number(1);
        if (c.write) {
            RValue_SetElement(&property, &x, nullptr, ARRAY_INDEX_NO_INDEX);
        } else {
            RValue result = Undefined();
            RValue_GetElement(&result, &property, nullptr, ARRAY_INDEX_NO_INDEX, false, false);
            // After a property error the result stays undefined, unlike an item read out of range,
            // which gives the number 0.
            EXPECT_EQ(RValue_Kind(result), uint32_t(KIND_UNDEFINED));
        }
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], c.error);
        EXPECT_EQ(g_getterCall.calls + g_setterCall.calls, 0);
        EXPECT_EQ(property.pObj->m_objectKind, OBJECT_KIND_PROPERTY);
    }
}

TEST_F(AccessTest, IndexingAWeakReferenceAsAnArray)
{
    auto* weak = new CWeakRef();
    m_tracked.push_back(weak);
    KKObjectBase* target = Struct();
    target->AddWeakRef(weak);
    weak->SetTarget(target);
    // The slot holds an object of its own, apart from the weak reference and from its target, so
    // it is tracked separately in order to be freed. Reading the slot as a whole gives the target.
    RValue* ref = weak->FindSlot(Object_SlotIdForName("ref", false));
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(RValue_Kind(*ref), uint32_t(KIND_OBJECT));
    m_tracked.push_back(ref->pObj);

    RValue result = Undefined();
    EXPECT_TRUE(RValue_GetElement(&result, ref, nullptr, ARRAY_INDEX_NO_INDEX, false, false));
    EXPECT_EQ(result.pObj, target);
    EXPECT_TRUE(Errors().empty());

    // The test getters above accept an index, while this one logs an error for it.
    RValue_GetElement(&result, ref, nullptr, 2, false, false);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "trying to index a property which is not an array");
}

TEST_F(AccessTest, ArraySetValueWritesInPlace)
{
    g_CurrentArrayOwner = 2;
    RefDynamicArrayOfRValue* array = NumberArray({1});
    // Owner 1 against the current 2, with b sharing the array, is a case where RValue_SetElement
    // would copy. Array_SetValue gets the array itself and writes in place, so b sees the change
    // too.
    array->m_owner = 1;
    RValue a = ArrayValue(array);
    RValue b = Undefined();
    RValue_Copy(&b, &a);
    RValue x = Number(4);
    Array_SetValue(&array, &x, nullptr, 3);
    EXPECT_EQ(a.pArray, array) << "no copy-on-write";
    EXPECT_EQ(array->m_length, 4);
    ExpectNumber(*array->GetItem(3), 4);
    EXPECT_EQ(array->GetOwner(), 1);

    RefDynamicArrayOfRValue* fresh = CreateArray();
    Array_SetValue(&fresh, &x, nullptr, 0);
    EXPECT_EQ(fresh->GetOwner(), 0) << "no owner stamp";

    // Same growth rule for a source inside the storage.
    KKSetString(array->GetItem(0), "moved");
    // Item 0 is both the source and a part of the storage that grows to 41 items, so its value has
    // to be taken before the items move.
    Array_SetValue(&array, array->GetItem(0), nullptr, 40);
    EXPECT_STREQ(array->GetItem(40)->pRefString->m_pText, "moved");

    // Without an array the store reports index 0 for length 0. RValue_SetElement would make an
    // array here, but this function does not.
    RefDynamicArrayOfRValue* none = nullptr;
    g_VariableIndexError = {};
    Array_SetValue(&none, &x, nullptr, 0);
    ExpectIndexError(0, 0);
    EXPECT_EQ(none, nullptr) << "no array is made";
    g_VariableIndexError = {};
    Array_SetValue(&array, &x, nullptr, -3);
    ExpectIndexError(-3, 41);
    RValue_Free(&b);
}

TEST_F(AccessTest, ItemForWrite)
{
    g_CurrentArrayOwner = 9;
    RValue v = StringValue("not an array");
    // The string gives way to an array of 3 items that carries the current owner 9, so that the
    // returned pointer has something to lead to.
    RValue* item = RValue_GetArrayItemForWrite(&v, 2);
    ASSERT_EQ(RValue_Kind(v), uint32_t(KIND_ARRAY));
    EXPECT_EQ(v.pArray->GetRefCount(), 1u);
    EXPECT_EQ(v.pArray->GetOwner(), 9);
    EXPECT_EQ(v.pArray->m_length, 3);
    EXPECT_EQ(item, v.pArray->GetItem(2));
    // A negative index gives null and leaves the length alone, so the pointer has to be checked
    // before it is written through.
    EXPECT_EQ(RValue_GetArrayItemForWrite(&v, -1), nullptr);
    EXPECT_EQ(v.pArray->m_length, 3);

    // A shared array of another owner is copied first.
    RefDynamicArrayOfRValue* shared = NumberArray({5});
    shared->m_owner = 1;
    RValue a = ArrayValue(shared);
    RValue b = Undefined();
    RValue_Copy(&b, &a);
    // A pointer into the shared array would let the caller change what b sees. The copy is made
    // first and the pointer leads into the copy, which leaves b as the only holder of the old
    // array.
    item = RValue_GetArrayItemForWrite(&a, 0);
    EXPECT_NE(a.pArray, shared);
    EXPECT_EQ(item, a.pArray->GetItem(0));
    ExpectNumber(*item, 5);
    EXPECT_EQ(shared->GetRefCount(), 1u);
    RValue_Free(&b);
}

TEST_F(AccessTest, ItemForRead)
{
    RefDynamicArrayOfRValue* array = NumberArray({1, 2});
    RValue a = ArrayValue(array);
    EXPECT_EQ(RValue_GetArrayItemForRead(&a, 1), array->GetItem(1));
    // A miss gives null and logs no error; INT32_MAX and INT32_MIN make sure that the range check
    // does not wrap around.
    for (int32_t index : {2, -1, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(RValue_GetArrayItemForRead(&a, index), nullptr);
    }
    RValue number = Number(1);
    EXPECT_EQ(RValue_GetArrayItemForRead(&number, 0), nullptr);
    EXPECT_TRUE(Errors().empty());
    // A number just gives null, but an unset value logs an error as well.
    RValue unset = Unset();
    EXPECT_EQ(RValue_GetArrayItemForRead(&unset, 0), nullptr);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "ARRAY argument is unset");
}

TEST_F(AccessTest, CopyCloningArrays)
{
    g_CurrentArrayOwner = 4;
    RefDynamicArrayOfRValue* nested = NumberArray({1});
    RefDynamicArrayOfRValue* array = CreateArray();
    RValue nestedValue = ArrayValue(nested);
    RValue_Copy(array->ItemForWrite(0), &nestedValue);
    RValue source = ArrayValue(array);
    source.flags = RVALUE_FLAG_ENUMERABLE;
    // Gets no value first: the call writes to its destination without releasing what was there. So
    // what copy holds has to be freed, or be owned elsewhere, before it is used again below.
    RValue copy;
    RValue_CopyCloningArrays(&copy, &source);
    ASSERT_EQ(RValue_Kind(copy), uint32_t(KIND_ARRAY));
    EXPECT_NE(copy.pArray, array);
    EXPECT_EQ(copy.flags, RVALUE_FLAG_ENUMERABLE);
    EXPECT_EQ(copy.pArray->GetOwner(), 4);
    EXPECT_EQ(copy.pArray->GetRefCount(), 1u);
    EXPECT_EQ(array->GetRefCount(), 1u) << "the source keeps its reference";
    // Only the outer array is cloned, so a write into the nested one would show through both.
    EXPECT_EQ(copy.pArray->GetItem(0)->pArray, nested) << "nested arrays are shared";

    RValue text = StringValue("shared");
    RValue_CopyCloningArrays(&copy, &text);
    EXPECT_EQ(copy.pRefString, text.pRefString);
    EXPECT_EQ(text.pRefString->m_refCount, 2u);
    RValue_Free(&copy);
    RValue_Free(&text);

    KKObjectBase* object = Struct();
    // If the copy kept the flag as well, the same object would be deleted twice.
    RValue owned = ObjectValue(object, RVALUE_FLAG_OWNS_OBJECT);
    RValue_CopyCloningArrays(&copy, &owned);
    EXPECT_EQ(copy.pObj, object);
    EXPECT_EQ(copy.flags & RVALUE_FLAG_OWNS_OBJECT, 0u) << "only one value deletes the object";

    RValue int32;
    int32.v64 = 0;
    int32.v32 = -5;
    int32.flags = 0;
    int32.kind = KIND_INT32;
    RValue_CopyCloningArrays(&copy, &int32);
    EXPECT_EQ(copy.kind, uint32_t(KIND_INT32));
    EXPECT_EQ(copy.v32, -5);

    // There is nothing to clone, and the copy stays a null array; no empty one is made for it.
    RValue none = ArrayValue(nullptr);
    RValue_CopyCloningArrays(&copy, &none);
    EXPECT_EQ(copy.pArray, nullptr);
}

// The read of index 5 only notes the error. The first raise logs the text with index and length
// and clears pending, and the next one finds nothing and returns false. The raise before the read
// shows the same for a clean start.
TEST_F(AccessTest, PendingIndexErrorIsRaisedOnce)
{
    RValue a = ArrayValue(NumberArray({1, 2, 3}));
    RValue result = Undefined();
    EXPECT_FALSE(VariableIndexError_Raise());
    EXPECT_FALSE(RValue_GetElement(&result, &a, nullptr, 5, false, false));
    EXPECT_TRUE(VariableIndexError_Raise());
    EXPECT_FALSE(VariableIndexError_Raise());
    EXPECT_EQ(g_VariableIndexError.pending, 0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Variable Index [5] out of range [3]");
}

TEST_F(AccessTest, NothingLeaks)
{
    // Taken before the first allocation and compared only after FreeNewObjects, because releasing
    // v does not free the arrays themselves.
    const uint32_t blocks = MemoryManager::HeapBlockCount();
    {
        RValue v = Undefined();
        RValue text = StringValue("item text");
        // The indices 0, 3, 6 and 9 give an array of 10 items that share one string. Item 1 then
        // becomes an array with the string in it.
        for (int32_t i = 0; i < 4; ++i)
            RValue_SetElement(&v, &text, nullptr, i * 3);
        RValue itemRef = Undefined();
        RValue_GetElement(&itemRef, &v, nullptr, 1, true, true);
        RValue_SetElement(static_cast<RValue*>(itemRef.ptr), &text, nullptr, 2);
        RValue read = Undefined();
        RValue_GetElement(&read, &v, nullptr, 3, false, false);
        // The failing calls count as well: index 99 has to release the string that read held from
        // index 3, and index -1 must not keep a reference to text.
        RValue_GetElement(&read, &v, nullptr, 99, false, false);
        RValue_SetElement(&v, &text, nullptr, -1);
        RValue_Free(&read);
        RValue_Free(&text);
        RValue_Free(&v);
    }
    FreeNewObjects();
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
}
