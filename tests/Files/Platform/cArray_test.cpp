/*
 * Checks who frees what when pointer arrays shrink, are cleared or are destroyed. Two measures
 * serve as evidence: the count of live Counted objects for arrays that delete, and the memory
 * manager's heap block count for arrays that free. The class tests compare owning arrays with a
 * plain one, also through a base pointer. The last tests cover the plain length-and-data struct
 * resized by ArrayOfPointers_SetLength, where shrinking to a non-zero length and shrinking to zero
 * treat elements differently.
 */
#include "Files/Platform/cArray.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// An element object that counts the live instances.
struct Counted {
    // Shared by all tests in this file, so each test that reads it sets it to zero first.
    static inline int live = 0;
    int id;
    explicit Counted(int i) : id(i) { ++live; }
    ~Counted() { --live; }
};

char* NewText(const char* text)
{
    // The copy must be a heap block of its own: FillTexts passes in a temporary string that dies
    // at the end of its statement.
    return KKStrDup(text);
}

// Fills a cOwningArrayFree with n texts "0", "1", ...
void FillTexts(cArray<char*>& array, uint64_t n)
{
    array.SetLength(n);
    for (uint64_t i = 0; i < n; ++i)
        array[i] = NewText(std::to_string(i).c_str());
}
} // namespace

TEST(PointerArray, OwningFreeArrayFreesDroppedElements)
{
    const uint32_t before = MemoryManager::HeapBlockCount();
    {
        cOwningArrayFree<char*> array;
        FillTexts(array, 5);
        const uint32_t filled = MemoryManager::HeapBlockCount();
        // Only texts 2, 3 and 4 go; the array's own storage still counts as a block, hence exactly
        // filled - 3.
        array.SetLength(2); // frees elements 2 to 4
        EXPECT_EQ(MemoryManager::HeapBlockCount(), filled - 3);
        ASSERT_EQ(array.Length(), 2u);
        EXPECT_STREQ(array[0], "0");
        EXPECT_STREQ(array[1], "1");

        // Slots 2 and 3 held texts that are now freed, so growing again must not bring the old
        // pointers back.
        array.SetLength(4); // two null slots
        ASSERT_EQ(array.Length(), 4u);
        EXPECT_STREQ(array[1], "1");
        EXPECT_EQ(array[2], nullptr);
        EXPECT_EQ(array[3], nullptr);
        EXPECT_EQ(MemoryManager::HeapBlockCount(), filled - 3);

        // Releasing frees the text and nulls its slot but leaves the length at 4, so index 4 below
        // is the first one out of range.
        EXPECT_TRUE(array.ReleaseElement(0));
        EXPECT_EQ(array[0], nullptr);
        EXPECT_EQ(MemoryManager::HeapBlockCount(), filled - 4);
        EXPECT_FALSE(array.ReleaseElement(4));
    }
    // The destructor frees the rest and the storage.
    EXPECT_EQ(MemoryManager::HeapBlockCount(), before);
}

TEST(PointerArray, OwningDeleteArrayDeletesElements)
{
    Counted::live = 0;
    {
        cOwningArrayDelete<Counted*> array;
        array.SetLength(5);
        for (int i = 0; i < 5; ++i)
            if (i != 3)
                array[i] = new Counted(i); // slot 3 stays null
        EXPECT_EQ(Counted::live, 4);
        // Drops slots 3 and 4, but slot 3 is null, so the live count falls by one only, from 4 to
        // 3.
        array.SetLength(3);
        EXPECT_EQ(Counted::live, 3);
        EXPECT_EQ(array[2]->id, 2);
        EXPECT_TRUE(array.ReleaseElement(1));
        EXPECT_EQ(Counted::live, 2);
        // The result tells whether the index is in range, not whether an object was deleted.
        EXPECT_TRUE(array.ReleaseElement(1)); // already null: nothing to delete
        EXPECT_EQ(Counted::live, 2);
    }
    EXPECT_EQ(Counted::live, 0);

    cOwningArrayDelete<Counted*> cleared;
    cleared.SetLength(2);
    cleared[0] = new Counted(0);
    cleared[1] = new Counted(1);
    cleared.Clear();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(cleared.Length(), 0u);
    EXPECT_EQ(cleared.Data(), nullptr);
    EXPECT_FALSE(cleared.ReleaseElement(0));
}

TEST(PointerArray, PlainArrayOnlyForgetsElements)
{
    Counted::live = 0;
    // These elements are built in place, without copies, so live is 3. They are not from new, so
    // an array that deleted them would be an error.
    Counted kept[3] = {Counted(0), Counted(1), Counted(2)};
    {
        cArray<Counted*> array;
        array.SetLength(3);
        for (int i = 0; i < 3; ++i)
            array[i] = &kept[i];
        array.SetLength(1);
        EXPECT_EQ(array[0], &kept[0]);
        array.SetLength(0);
        EXPECT_EQ(array.Length(), 0u);
        EXPECT_EQ(array.Data(), nullptr);
        array.SetLength(2);
        // Leaves a pointer in the array as it goes out of scope, so the destructor is covered as
        // well as SetLength.
        array[1] = &kept[1];
    }
    EXPECT_EQ(Counted::live, 3);
    EXPECT_EQ(kept[2].id, 2);
}

TEST(PointerArray, ReleaseGoesThroughTheVirtualTable)
{
    // Owners often hold these through the base type: the owning rule must still apply.
    Counted::live = 0;
    cArray<Counted*>* array = new cOwningArrayDelete<Counted*>();
    array->SetLength(3);
    for (int i = 0; i < 3; ++i)
        (*array)[i] = new Counted(i);
    array->SetLength(1);
    EXPECT_EQ(Counted::live, 1);
    // The last object goes through the destructor, reached from a base pointer.
    delete array;
    EXPECT_EQ(Counted::live, 0);

    const uint32_t before = MemoryManager::HeapBlockCount();
    cArray<char*>* texts = new cOwningArrayFree<char*>();
    FillTexts(*texts, 4);
    // Clear releases the four texts first; the delete that follows must not free them again.
    texts->Clear();
    delete texts;
    EXPECT_EQ(MemoryManager::HeapBlockCount(), before);
}

TEST(PointerArray, PlainMemoryArrayKeepsGameFilePointers)
{
    // Stands in for the loaded game file: elements may point into it.
    std::vector<char> gameFile(256, 'g');
    std::memcpy(gameFile.data() + 64, "room0", 6);
    const uint32_t before = MemoryManager::HeapBlockCount();

    cARRAY_MEMORY<char*> names = {0, nullptr};
    ArrayOfPointers_SetLength(&names, 3);
    ASSERT_EQ(names.length, 3);
    ASSERT_NE(names.data, nullptr);
    EXPECT_EQ(names.data[0], nullptr);
    EXPECT_EQ(names.data[2], nullptr);
    names.data[0] = gameFile.data() + 64;
    names.data[1] = NewText("added");
    names.data[2] = NewText("also added");

    // A smaller length keeps the elements below it and does not free the one above.
    char* above = names.data[2];
    // The pointer was saved beforehand because its slot is now beyond the length; the caller has
    // to free it, or the block count at the end would be one too high.
    ArrayOfPointers_SetLength(&names, 2);
    EXPECT_EQ(names.length, 2);
    EXPECT_EQ(names.data[0], gameFile.data() + 64);
    EXPECT_STREQ(names.data[1], "added");
    EXPECT_TRUE(MemoryManager::IsAllocated(above));
    EXPECT_STREQ(above, "also added");
    MemoryManager::Free(above);

    // Slot 2 last held the text just freed, so it must come back null.
    ArrayOfPointers_SetLength(&names, 4);
    EXPECT_EQ(names.length, 4);
    EXPECT_EQ(names.data[2], nullptr);
    EXPECT_EQ(names.data[3], nullptr);

    // Unlike the shrink to 2, length zero also frees the elements: "added" and the storage go,
    // which brings the count back to before, while the pointer into gameFile is left alone.
    ArrayOfPointers_SetLength(&names, 0);
    EXPECT_EQ(names.length, 0);
    EXPECT_EQ(names.data, nullptr);
    EXPECT_STREQ(gameFile.data() + 64, "room0");
    EXPECT_EQ(MemoryManager::HeapBlockCount(), before);

    ArrayOfPointers_SetLength(&names, 0); // no data: stays empty
    EXPECT_EQ(names.length, 0);
    EXPECT_EQ(names.data, nullptr);
}

TEST(PointerArray, PlainMemoryArrayIgnoresNegativeLength)
{
    cARRAY_MEMORY<char*> names = {0, nullptr};
    ArrayOfPointers_SetLength(&names, 2);
    names.data[1] = NewText("kept");
    // Neither the length nor the elements change, so a negative length is not treated as zero,
    // which would have emptied the array.
    ArrayOfPointers_SetLength(&names, -1);
    ASSERT_EQ(names.length, 2);
    EXPECT_STREQ(names.data[1], "kept");
    ArrayOfPointers_SetLength(&names, 0);
    EXPECT_EQ(names.data, nullptr);
}
