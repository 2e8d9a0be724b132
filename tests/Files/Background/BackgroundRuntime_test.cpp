#include "BackgroundFileFixture.h"
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_TextureDraw.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Runner/Runner_Version.h"
#include "support/BuiltinHarness.h"
#include "support/FileAreas.h"
#include "support/GameFileBuilder_Background.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {
// A loaded table of two backgrounds (one on a page entry) and an empty slot, with file areas.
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

    void WritePicture(const std::filesystem::path& path, uint32_t width, uint32_t height)
    {
        zvtest::RgbaImage image{width, height, std::vector<uint8_t>(size_t{width} * height * 4, 0xFF)};
        std::string error;
        ASSERT_TRUE(zvtest::WritePng(path.string(), image, error)) << error;
    }

    FileAreas areas;
};

TEST_F(BackgroundRuntime, EmptySlotsAreAddedWithGeneratedNames)
{
    EXPECT_EQ(Background_AddEmpty(), 3);
    EXPECT_EQ(Background_Count(), 4);
    EXPECT_STREQ(Background_GetName(3), "__newbackground3");
    ASSERT_TRUE(Background_Exists(3));
    EXPECT_EQ(Background_Data(3)->GetWidth(), 0);
    EXPECT_EQ(Background_Find("__newbackground3"), 3);
}

TEST_F(BackgroundRuntime, FilesFromTheSaveAreaOrTheGameFolderBecomeBackgrounds)
{
    WritePicture(areas.save / "saved.png", 5, 3);
    WritePicture(areas.game / "bundled.png", 7, 2);
    std::ofstream(areas.game / "noise.png") << "not an image";

    const int32_t saved = Background_AddFromFile("saved.png", false);
    ASSERT_EQ(saved, 3);
    const CBackground* record = Background_Data(saved);
    EXPECT_EQ(record->GetWidth(), 5);
    EXPECT_EQ(record->GetHeight(), 3);
    ASSERT_NE(record->m_pBitmap, nullptr);
    // The record draws from an entry of its own that covers its bitmap.
    ASSERT_NE(record->m_pTPE, nullptr);
    EXPECT_TRUE(record->m_ownsEntry);
    EXPECT_EQ(TexturePageEntry_Read(record->m_pTPE).fullWidth, 5);

    EXPECT_EQ(Background_Data(Background_Add("bundled.png", false, false, false))->GetWidth(), 7);
    EXPECT_EQ(Background_Add("missing.png", true, false, false), -1);
    EXPECT_EQ(Background_Add("https://example.invalid/a.png", true, false, false), -1);
    EXPECT_EQ(Background_Count(), 5);

    // An undecodable file still takes a slot, empty, and says why.
    std::vector<std::string> console;
    int32_t noise = -1;
    {
        BuiltinCapture capture(nullptr, &console);
        noise = Background_AddFromFile("noise.png", false);
    }
    ASSERT_EQ(noise, 5);
    EXPECT_EQ(Background_Data(noise)->GetWidth(), 0);
    EXPECT_TRUE(Mentions(console, "Failed to decode background data in noise.png"));

    // Replacing: outside the table or a missing file changes nothing; an empty slot gets a record.
    EXPECT_FALSE(Background_Replace(9, "saved.png", true, false, false));
    EXPECT_FALSE(Background_ReplaceFromFile(0, "missing.png", false));
    EXPECT_EQ(Background_Data(0)->GetWidth(), 24);
    EXPECT_TRUE(Background_ReplaceFromFile(1, "bundled.png", false));
    EXPECT_EQ(Background_Data(1)->GetWidth(), 7);
}

TEST_F(BackgroundRuntime, AssignDuplicateAndDelete)
{
    EXPECT_FALSE(Background_Assign(7, 0));
    EXPECT_FALSE(Background_Assign(2, 1)); // the source slot is empty
    // A loaded record's entry is shared, not copied.
    ASSERT_TRUE(Background_Assign(1, 0));
    const CBackground* copy = Background_Data(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), 24);
    EXPECT_TRUE(copy->GetTransparent());
    EXPECT_EQ(copy->m_pTPE, Background_Data(0)->m_pTPE);
    EXPECT_FALSE(copy->m_ownsEntry);
    // Assigning a record to itself keeps it.
    ASSERT_TRUE(Background_Assign(0, 0));
    EXPECT_EQ(Background_Data(0)->GetWidth(), 24);
    EXPECT_NE(Background_Data(0)->m_pTPE, nullptr);

    EXPECT_EQ(Background_Duplicate(5), -1);
    EXPECT_EQ(Background_Duplicate(-1), -1);

    EXPECT_TRUE(Background_Delete(1));
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_EQ(Background_Count(), 3);
    EXPECT_FALSE(Background_Delete(1));
    EXPECT_EQ(Background_Find("bg_sky"), 0);
}
} // namespace
