/*
 * Changes a loaded background table through its add and delete calls and checks that searching by
 * name keeps up. SetUp loads three slots before each test, with slot 1 empty. A test may load a
 * second file, which replaces that table and its names.
 */
#include "BackgroundFileFixture.h"
#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_Version.h"
#include "support/GameFileBuilder_Background.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// A loaded table of two backgrounds (one on a page entry) and an empty slot.
class BackgroundRuntime : public BackgroundFileTest {
protected:
    void SetUp() override
    {
        g_GameMajorVersion = 2;
        BackgroundEntry sky;
        sky.name = "bg_sky";
        sky.transparent = true;
        sky.entry = Entry(24, 12);
        BackgroundEntry bare;
        bare.name = "bg_bare";
        ASSERT_TRUE(Load(Build({sky, std::nullopt, bare}).bytes));
    }
};

TEST_F(BackgroundRuntime, EmptySlotsAreAddedWithGeneratedNames)
{
    // The new background goes to the end; the empty slot 1 is not reused.
    EXPECT_EQ(Background_AddEmpty(), 3);
    EXPECT_EQ(Background_Count(), 4);
    // The generated name ends in the index of the new slot.
    EXPECT_STREQ(Background_GetName(3), "__newbackground3");
    ASSERT_TRUE(Background_Exists(3));
    EXPECT_EQ(Background_Data(3)->GetWidth(), 0);
    EXPECT_EQ(Background_Find("__newbackground3"), 3);
}

TEST_F(BackgroundRuntime, ANameSharedByTwoBackgroundsFindsTheFirstUntilItIsDeleted)
{
    BackgroundEntry first;
    first.name = "bg_twin";
    BackgroundEntry second;
    second.name = "bg_twin";
    ASSERT_TRUE(Load(Build({first, second}).bytes));
    EXPECT_EQ(Background_Find("bg_sky"), -1); // the names of the earlier load are gone
    EXPECT_EQ(Background_Find("bg_twin"), 0);
    ASSERT_TRUE(Background_Delete(0));
    // Slot 1 keeps its index after the deletion, and the shared name now leads to it.
    EXPECT_EQ(Background_Find("bg_twin"), 1);
    ASSERT_TRUE(Background_Delete(1));
    EXPECT_EQ(Background_Find("bg_twin"), -1);
}
} // namespace
