/*
 * Follows the reference-counted array through creation, growth on write, cloning, copy-on-write,
 * marking and freeing, both directly and through a release list. Array_CopyOnWrite is steered by
 * two globals, the switch and the current owner, together with the array's own owner and reference
 * count. The fixture resets both globals after each test. Arrays handed to Keep are left to the
 * fixture, while a test that skips Keep frees its array itself.
 */
#include "ArrayTestSupport.h"
#include "CodeTestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/GC_ReleaseList.h"
#include "Platform/MemoryManager.h"

#include <iterator>
#include <vector>

namespace {
// Reads val without looking at the kind, so it fits only items known to be numbers, at an index
// below the length.
double Item(RefDynamicArrayOfRValue* array, int32_t i)
{
    return array->GetItem(i)->val;
}

// Arrays made by a test are freed at its end, whatever values still point at them.
class ArrayTest : public CollectorTest {
protected:
    // Tests that don't set the globals rely on these values. An ASSERT that leaves
    // CopyOnWriteDecision during its option-off case would otherwise leave copying switched off
    // for the tests after it.
    void TearDown() override
    {
        g_CurrentArrayOwner = 0;
        g_ArrayCopyOnWrite = true;
        CollectorTest::TearDown();
    }
    RefDynamicArrayOfRValue* NumberArray(std::initializer_list<double> items)
    {
        return FillWithNumbers(Keep(CreateArray()), items);
    }

    // GoogleTest builds a new fixture object for each test, so the log is constructed anew before
    // each body. ImmutableArrayRefusesWrites expects to find just its own message.
    ErrorLog m_errors;
};
} // namespace

TEST_F(ArrayTest, CreatedArrayIsEmptyWithOneReference)
{
    RefDynamicArrayOfRValue* array = Keep(CreateArray());
    EXPECT_EQ(array->GetRefCount(), 1u);
    EXPECT_EQ(array->GetOwner(), 0);
    EXPECT_EQ(array->GetLength(), 0);
    // No item storage exists before the first write.
    EXPECT_EQ(array->m_pItems, nullptr);
    EXPECT_EQ(array->m_objectKind, OBJECT_KIND_ARRAY);
    EXPECT_GE(array->m_slot, 0);
}

TEST_F(ArrayTest, WritingPastTheEndGrowsWithZeroNumbers)
{
    RefDynamicArrayOfRValue* array = Keep(CreateArray());
    // Writing index 5 of an empty array makes the length 6. Items 0 to 4 are filled in, and the
    // returned pointer is the item in place, not a copy.
    RValue* item = array->ItemForWrite(5);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(array->GetLength(), 6);
    EXPECT_EQ(item, array->GetItem(5));
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(array->GetItem(i)->kind, uint32_t(KIND_NUMBER));
        EXPECT_EQ(array->GetItem(i)->val, 0.0);
        EXPECT_EQ(array->GetItem(i)->flags, 0u);
    }
    // A negative index gives null and leaves the length alone, so the result must be checked
    // before writing through it.
    EXPECT_EQ(array->ItemForWrite(-1), nullptr);
    EXPECT_EQ(array->GetLength(), 6);
}

TEST_F(ArrayTest, AppendsOverOldItemsAfterAShorterLengthReadZero)
{
    // Item by item and by a jump: both kinds of growth must clear what a longer length left in
    // the storage, whether the storage grows or already has room.
    RefDynamicArrayOfRValue* array = NumberArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Setting the length by hand leaves the numbers 3 to 12 in the storage behind the new end.
    // They hold no references, so nothing needs releasing.
    array->m_length = 2;
    // 2 and 3 append one item each, 7 jumps over 4 to 6, 8 appends again, 20 jumps over 9 to 19,
    // and 21 appends once more.
    for (int32_t index : {2, 3, 7, 8, 20, 21}) {
        SCOPED_TRACE(index);
        const int32_t before = array->GetLength();
        RValue* item = array->ItemForWrite(index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(array->GetLength(), index + 1);
        // Covers just the items this write added: for index 7 the old length is 4, so items 4 to 7
        // are checked.
        for (int32_t i = before; i <= index; ++i) {
            EXPECT_EQ(array->GetItem(i)->kind, uint32_t(KIND_NUMBER)) << i;
            EXPECT_EQ(array->GetItem(i)->val, 0.0) << i;
            EXPECT_EQ(array->GetItem(i)->flags, 0u) << i;
        }
    }
    // Item 1 lay below the shortened length throughout, so clearing must not have reached it.
    EXPECT_EQ(array->GetItem(1)->val, 2.0);
}

TEST_F(ArrayTest, CapacityGrowsByHalfAgainAndNeverFallsBelowTheLength)
{
    RefDynamicArrayOfRValue* array = Keep(CreateArray());
    EXPECT_EQ(array->GetCapacity(), 0);
    int32_t growths = 0;
    int32_t capacity = 0;
    for (int32_t i = 0; i < 10000; ++i) {
        *array->ItemForWrite(i) = Number(i);
        ASSERT_EQ(array->GetLength(), i + 1);
        ASSERT_GE(array->GetCapacity(), array->GetLength());
        if (array->GetCapacity() != capacity) {
            // Each growth takes at least half again the old room, so appends move items rarely.
            EXPECT_GE(array->GetCapacity(), capacity + capacity / 2) << "at item " << i;
            capacity = array->GetCapacity();
            ++growths;
        }
    }
    // Growing by half from 1 passes 10000 after 23 steps, as 1.5 to the power 23 is about 11200.
    // Growth by a fixed small amount would go far over the limit.
    EXPECT_LE(growths, 25);
    EXPECT_EQ(Item(array, 0), 0);
    EXPECT_EQ(Item(array, 9999), 9999);

    // A jump far past the room takes exactly what it needs; writes inside the room keep it.
    ASSERT_NE(array->ItemForWrite(200000), nullptr);
    EXPECT_EQ(array->GetLength(), 200001);
    EXPECT_EQ(array->GetCapacity(), 200001);
    ASSERT_NE(array->ItemForWrite(5), nullptr);
    EXPECT_EQ(array->GetCapacity(), 200001);
    EXPECT_EQ(array->GetItem(150000)->kind, uint32_t(KIND_NUMBER));
    // Comparing the bits is stricter than comparing val: -0.0 equals 0.0 as a number but has a
    // different bit pattern.
    EXPECT_EQ(array->GetItem(150000)->v64, 0);
}

TEST_F(ArrayTest, ValuesPastTheLengthAreNeverItems)
{
    // The room past the length holds values that look like references to freed memory: marking,
    // cloning, growing and freeing must not touch them.
    RefDynamicArrayOfRValue* array = CreateArray();
    KKSetString(array->ItemForWrite(0), "kept");
    *array->ItemForWrite(1) = Number(2);
    // At least slots 2 and 3 must be spare, so that the poison includes both a string and an array
    // and the later write to index 2 stays inside the room.
    ASSERT_GT(array->GetCapacity(), 3);
    // Each spare slot gets its own bad pointer: slot 2 becomes a string at 0xDEAD0020, slot 3 an
    // array at 0xDEAD0030. The loop starts at the current length, so real items are untouched.
    auto poison = [array] {
        for (int32_t i = array->GetLength(); i < array->GetCapacity(); ++i) {
            array->m_pItems[i].ptr = reinterpret_cast<void*>(uintptr_t(0xDEAD0000) + uintptr_t(i) * 16);
            array->m_pItems[i].flags = 0;
            array->m_pItems[i].kind = i % 2 == 0 ? KIND_STRING : KIND_ARRAY;
        }
    };
    poison();

    EXPECT_TRUE(array->Mark(nullptr, 0));
    // The real items are a string and a number, which push nothing. A poisoned array slot taken
    // for an item would show up here.
    EXPECT_EQ(GC_MarkStackCount(), 0);

    // CloneArray uses up one reference of its source. The extra one keeps the count at 1 for the
    // rest of the test.
    array->IncRef();
    RefDynamicArrayOfRValue* copy = Keep(CloneArray(array, 7));
    EXPECT_EQ(copy->GetLength(), 2);
    // The clone's room is sized from the length, not from the source's larger room.
    EXPECT_EQ(copy->GetCapacity(), 2);
    EXPECT_STREQ(copy->GetItem(0)->pRefString->m_pText, "kept");
    EXPECT_EQ(copy->GetItem(1)->val, 2.0);

    // Growth inside the room and past it: every new item is the number 0.
    ASSERT_NE(array->ItemForWrite(2), nullptr);
    EXPECT_EQ(array->GetItem(2)->kind, uint32_t(KIND_NUMBER));
    EXPECT_EQ(array->GetItem(2)->v64, 0);
    poison();
    // An index beyond the room forces the storage to grow. With room for 4 items this writes index
    // 7, and items 3 to 7 must all read 0, including the slot 3 just poisoned.
    const int32_t past = array->GetCapacity() + 3;
    ASSERT_NE(array->ItemForWrite(past), nullptr);
    for (int32_t i = 3; i <= past; ++i) {
        EXPECT_EQ(array->GetItem(i)->kind, uint32_t(KIND_NUMBER)) << i;
        EXPECT_EQ(array->GetItem(i)->v64, 0) << i;
    }

    // Freeing releases the items alone: the shared string drops to the copy's reference.
    poison();
    RefString* kept = copy->GetItem(0)->pRefString;
    // One reference belongs to the item in the array, the other to the item in its clone.
    EXPECT_EQ(kept->m_refCount, 2u);
    KKObjectBase::FreeObject(array, false);
    EXPECT_EQ(kept->m_refCount, 1u);
}

TEST_F(ArrayTest, CopyOnWriteCopyKeepsTheItemsAndGrowsOnItsOwn)
{
    RefDynamicArrayOfRValue* array = NumberArray({1, 2, 3, 4, 5, 6, 7});
    // Spare room in the source is what makes the copy's capacity of 7 below meaningful.
    ASSERT_GT(array->GetCapacity(), array->GetLength());
    array->m_owner = 1;
    // ArrayValue stores the pointer without counting it, so the second holder's reference is added
    // by hand.
    array->IncRef();
    RValue first = ArrayValue(array);
    RValue second = ArrayValue(array);
    // With two references and owner 1 on the array, a current owner of 2 makes the write go to a
    // copy.
    g_CurrentArrayOwner = 2;

    RefDynamicArrayOfRValue* written = Keep(Array_CopyOnWrite(&second));
    ASSERT_NE(written, array);
    EXPECT_EQ(written->GetLength(), 7);
    EXPECT_EQ(written->GetCapacity(), 7);
    *written->ItemForWrite(7) = Number(8);
    *written->ItemForWrite(0) = Number(-1);
    EXPECT_EQ(written->GetLength(), 8);
    for (int32_t i = 1; i < 7; ++i)
        EXPECT_EQ(Item(written, i), i + 1);
    EXPECT_EQ(Item(written, 7), 8);
    EXPECT_EQ(first.pArray->GetLength(), 7) << "the other holder keeps its length";
    EXPECT_EQ(Item(array, 0), 1);
    // The second value's reference to the original was given up when it received the copy, taking
    // the count from 2 to 1.
    EXPECT_EQ(array->GetRefCount(), 1u);
}

TEST_F(ArrayTest, ImmutableArrayRefusesWrites)
{
    RefDynamicArrayOfRValue* array = NumberArray({1, 2});
    // Set after filling, since ItemForWrite would refuse the fill as well.
    array->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    // Index 5 lies past the end, so this also shows that the refusal comes before any growth.
    EXPECT_EQ(array->ItemForWrite(5), nullptr);
    EXPECT_EQ(array->GetLength(), 2);
    ASSERT_EQ(ErrorLog::Texts().size(), 1u);
    EXPECT_EQ(ErrorLog::Texts()[0], "Unable to write to immutable array");
}

TEST_F(ArrayTest, CopyOnWriteDecision)
{
    std::vector<CopyOnWriteCase> cases(std::begin(kCopyOnWriteCases), std::end(kCopyOnWriteCases));
    cases.push_back({"shared, no owner yet", true, 0, 2, true, true});
    for (const CopyOnWriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_ArrayCopyOnWrite = c.option;
        g_CurrentArrayOwner = c.currentOwner;
        RefDynamicArrayOfRValue* original = NumberArray({10, 20});
        RValue a = ArrayValue(original);
        RValue b = Undefined();
        // RValue_Copy counts the new holder, giving 2 references; an unshared case stays at 1.
        if (c.shared)
            RValue_Copy(&b, &a);
        original->m_owner = c.arrayOwner;
        const uint32_t countBefore = original->GetRefCount();

        RefDynamicArrayOfRValue* written = Array_CopyOnWrite(&a);
        ASSERT_NE(written, nullptr);
        *written->ItemForWrite(0) = Number(99);

        EXPECT_EQ(written != original, c.copied);
        EXPECT_EQ(a.pArray, written);
        // A copy belongs to the current owner. An array written in place keeps the owner it has,
        // such as 1 in the option-off case.
        EXPECT_EQ(written->GetOwner(), c.copied || c.arrayOwner == 0 ? c.currentOwner : c.arrayOwner);
        if (c.copied) {
            // The copy is a new array that the fixture doesn't know yet; the original was
            // registered by NumberArray.
            Keep(written);
            EXPECT_EQ(original->GetItem(0)->val, 10.0) << "the other value still sees the old items";
            EXPECT_EQ(original->GetRefCount(), countBefore - 1);
            EXPECT_EQ(written->GetRefCount(), 1u);
            EXPECT_EQ(written->GetItem(1)->val, 20.0);
        } else
            EXPECT_EQ(original->GetItem(0)->val, 99.0);
    }
}

TEST_F(ArrayTest, CopyOnWriteOfAValueWithoutArrayGivesNull)
{
    RValue v = ArrayValue(nullptr);
    EXPECT_EQ(Array_CopyOnWrite(&v), nullptr);
}

TEST_F(ArrayTest, CloneSharesNestedArraysAndStrings)
{
    RefDynamicArrayOfRValue* nested = Keep(CreateArray());
    RefDynamicArrayOfRValue* source = Keep(CreateArray());
    RValue nestedValue = ArrayValue(nested);
    RValue_Copy(source->ItemForWrite(0), &nestedValue);
    KKSetString(source->ItemForWrite(1), "text");
    RefString* text = source->GetItem(1)->pRefString;
    *source->ItemForWrite(2) = Number(3);
    EXPECT_EQ(nested->GetRefCount(), 2u);

    RefDynamicArrayOfRValue* copy = Keep(CloneArray(source, 42));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRefCount(), 1u);
    EXPECT_EQ(copy->GetOwner(), 42);
    EXPECT_EQ(copy->GetLength(), 3);
    EXPECT_EQ(copy->GetItem(0)->pArray, nested) << "nested arrays are shared, not cloned";
    // The three references are the test's own, the source's item and the copy's item.
    EXPECT_EQ(nested->GetRefCount(), 3u);
    EXPECT_EQ(copy->GetItem(1)->pRefString, text);
    EXPECT_EQ(text->m_refCount, 2u);
    EXPECT_EQ(copy->GetItem(2)->val, 3.0);
    // Reaching 0 doesn't delete the array at once: the source can still be read here and remains
    // with the fixture.
    EXPECT_EQ(source->GetRefCount(), 0u) << "the caller's reference moved to the copy";
}

TEST_F(ArrayTest, CloneOfNullIsNull)
{
    const uint64_t blocks = LiveBlocks();
    EXPECT_EQ(CloneArray(nullptr, 5), nullptr);
    EXPECT_EQ(LiveBlocks(), blocks);
}

TEST_F(ArrayTest, FreeingReleasesItsStrings)
{
    const uint64_t blocks = LiveBlocks();
    RefDynamicArrayOfRValue* array = CreateArray();
    KKSetString(array->ItemForWrite(0), "one");
    // Skipping to index 3 leaves number items at 1 and 2, so freeing meets numbers between
    // strings. The block count must return to its start, which covers the strings as well as the
    // array.
    KKSetString(array->ItemForWrite(3), "four");
    KKObjectBase::FreeObject(array, false);
    EXPECT_EQ(LiveBlocks(), blocks);
}

TEST_F(ArrayTest, FreeWithReleaseListDefersStringsAndArrays)
{
    RefDynamicArrayOfRValue* nested = Keep(CreateArray());
    RefDynamicArrayOfRValue* array = CreateArray();
    KKSetString(array->ItemForWrite(0), "deferred");
    RValue nestedValue = ArrayValue(nested);
    RValue_Copy(array->ItemForWrite(1), &nestedValue);
    *array->ItemForWrite(2) = Number(5);
    // Taken before the free, because the length is 0 afterwards. The release list must hold these
    // same addresses, not copies of the values.
    RValue* stringItem = array->GetItem(0);
    RValue* arrayItem = array->GetItem(1);

    GCReleaseList list;
    array->FreeWithContext(false, &list);
    EXPECT_EQ(array->GetLength(), 0);
    // The number at index 2 holds no reference and is not deferred.
    ASSERT_EQ(list.deferredCount, 2);
    EXPECT_EQ(list.deferredValues[0], stringItem);
    EXPECT_EQ(list.deferredValues[1], arrayItem);
    EXPECT_EQ(list.deferredMarks[0], 0);
    EXPECT_EQ(list.deferredMarks[1], 0);
    ASSERT_EQ(list.arrayCount, 1);
    EXPECT_EQ(list.arrays[0], array);
    EXPECT_EQ(nested->GetRefCount(), 2u) << "no count is touched off the main thread";

    // The main thread's half: release the deferred values, then delete the arrays.
    for (int32_t i = list.deferredCount - 1; i >= 0; --i)
        RValue_Free(list.deferredValues[i]);
    // Releasing the deferred item drops the array's hold on nested, leaving the test's own
    // reference. This happens before the delete, since the deferred values are items of that
    // array.
    EXPECT_EQ(nested->GetRefCount(), 1u);
    for (int32_t i = 0; i < list.arrayCount; ++i)
        delete list.arrays[i];
    GCReleaseList_Clear(&list);
}

TEST_F(ArrayTest, MarkPushesItemObjects)
{
    RefDynamicArrayOfRValue* nested = Keep(CreateArray());
    KKObjectBase* object = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    RefDynamicArrayOfRValue* array = NumberArray({1});
    RValue nestedValue = ArrayValue(nested);
    RValue_Copy(array->ItemForWrite(1), &nestedValue);
    RValue objectValue = ObjectValue(object);
    RValue_Copy(array->ItemForWrite(2), &objectValue);

    EXPECT_TRUE(array->Mark(nullptr, 0));
    EXPECT_TRUE(OnMarkStack(nested));
    EXPECT_TRUE(OnMarkStack(object));
    // Exactly the nested array and the object are pushed: the number adds nothing, and Mark
    // doesn't push the array it is called on.
    EXPECT_EQ(GC_MarkStackCount(), 2);
    Keep(object);
}
