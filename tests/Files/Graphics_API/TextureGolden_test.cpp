// Texture pages of every blob format, loaded from a game file and drawn headless: each entry lands
// at its place, size, crop and offset, tinted and blended as asked.

#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Runner/Runner_Chunks.h"
#include "Files/Runner/Runner_Code_Texture.h"
#include "Files/Runner/Runner_GameLoad.h"
#include "GraphicsFixture.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_PackedPage.h"
#include "support/GameFileBuilder_Texture.h"
#include "support/GameFileReader.h"
#include "support/GoldenImage.h"
#include "support/ImageFixtures.h"

#include <vector>

namespace {
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF;
constexpr uint32_t kClear = 0x00000000;

// An 8 x 8 page: a transparent ring around a 4 x 4 square of red, green, blue and white quarters
// (2 x 2 texels each) at (2, 2).
std::vector<uint32_t> PageTexels()
{
    std::vector<uint32_t> texels(64, kClear);
    const uint32_t quarters[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            texels[static_cast<size_t>(y + 2) * 8 + x + 2] = quarters[y / 2][x / 2];
    return texels;
}

uint16_t To565(uint32_t texel)
{
    const uint32_t r = texel & 0xFF, g = texel >> 8 & 0xFF, b = texel >> 16 & 0xFF;
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

std::vector<std::vector<uint8_t>> Blobs()
{
    const std::vector<uint32_t> texels = PageTexels();
    const auto* bytes = reinterpret_cast<const uint8_t*>(texels.data());
    std::vector<uint16_t> texels565;
    for (uint32_t texel : texels)
        texels565.push_back(To565(texel));
    return {RawPageBlob(8, 8, texels), RawPageBlob565(8, 8, texels565),
            zvtest::MakeRgbaPng(8, 8, std::vector<uint8_t>(bytes, bytes + 64 * 4)), EncodePackedPage(bytes, 8, 8),
            EncodePackedPageBzip2(bytes, 8, 8)};
}

class TextureGolden : public GlScreen<0xFF000000> {
protected:
    void SetUp() override
    {
        GlScreen::SetUp();
        GR_SetDepth(0);
        g_RenderStateManager.SetAllSamplersFilter(false);
    }
    void TearDown() override
    {
        FreeGameData();
        GR_Texture_FreeAll();
        GlScreen::TearDown();
    }
    // Loads the five pages with one entry each: the 4 x 4 square, trimmed from a 6 x 6 image at
    // offset (1, 1).
    void LoadPages()
    {
        GameFileBuilder b;
        TexturePageEntries entries;
        std::vector<TexturePageRecord> pages;
        for (std::vector<uint8_t>& blob : Blobs()) {
            const auto page = static_cast<int16_t>(pages.size());
            entries.Add(b, {.x = 2,
                            .y = 2,
                            .width = 4,
                            .height = 4,
                            .offsetX = 1,
                            .offsetY = 1,
                            .cropWidth = 4,
                            .cropHeight = 4,
                            .fullWidth = 6,
                            .fullHeight = 6,
                            .page = page});
            pages.push_back(
                {.flags = 0, .mipLimit = 0, .blob = std::move(blob), .withoutBlob = false, .declaredSize = {}});
        }
        WriteTexturePageEntries(b, entries);
        WriteTexturePages(b, pages);
        m_file = b.Finish().bytes;
        ASSERT_TRUE(ProcessGameChunks(m_file.data(), static_cast<uint32_t>(m_file.size())));
        const GameFileReader reader(m_file);
        for (uint32_t offset : reader.OffsetTable(reader.Get("TPAG").body))
            m_entries.push_back(m_file.data() + offset);
    }
    std::vector<uint8_t> m_file;
    std::vector<uint8_t*> m_entries;
};

TEST_F(TextureGolden, EntriesOfEveryBlobFormatDrawAtTheirPlaceSizeCropAndOffset)
{
    LoadPages();
    ASSERT_EQ(m_entries.size(), 5u);
    // Row 1: each format at scale 2 from (2 + 12 i, 2), origin (0, 0): the square lands at (+2, +2).
    for (size_t i = 0; i < m_entries.size(); i++)
        ASSERT_TRUE(GR_Texture_DrawTPE(m_entries[i], 0, 0, 2.0f + 12 * i, 2, 2, 2, 0, 0xFFFFFF, 1));
    // Row 2: tinted yellow at half alpha, origin at the full image's centre, turned a quarter.
    for (size_t i = 0; i < m_entries.size(); i++)
        ASSERT_TRUE(GR_Texture_DrawTPE(m_entries[i], 3, 3, 8.0f + 12 * i, 26, 2, 2, std::numbers::pi_v<float> / 2,
                                       0x00FFFF, 0.5f));
    // Row 3: the top-left quarter of the full image as a part, and the whole entry at free corners.
    ASSERT_TRUE(GR_Texture_DrawPartTPE(m_entries[0], 0, 0, 3, 3, 2, 40, 4, 4, 0, 0xFFFFFF, 1));
    ASSERT_TRUE(GR_Texture_DrawPosTPE(m_entries[3], 30, 40, 50, 40, 60, 60, 30, 60, 0xFFFFFF, 1));
    GR_D3D_Flush();

    for (size_t i = 0; i < m_entries.size(); i++) {
        SCOPED_TRACE(i);
        const auto x = static_cast<int32_t>(2 + 12 * i);
        EXPECT_EQ(Pixel(x + 1, 3), 0xFF000000u) << "the trimmed margin stays clear";
        EXPECT_EQ(Pixel(x + 2, 4), kRed);
        EXPECT_EQ(Pixel(x + 6, 4), kGreen);
        EXPECT_EQ(Pixel(x + 2, 8), kBlue);
        EXPECT_EQ(Pixel(x + 9, 9), kWhite);
        EXPECT_EQ(Pixel(x + 10, 10), 0xFF000000u) << "the square ends after 4 texels at scale 2";
    }
    // Turned a quarter counter-clockwise about the image centre: red (top-left) goes bottom-left.
    const uint32_t halfYellowOnRed = Pixel(8 - 3, 26 + 3);
    EXPECT_NEAR(static_cast<int>(halfYellowOnRed & 0xFF), 128, 2);
    EXPECT_EQ(halfYellowOnRed >> 8 & 0xFF, 0u) << "red tinted yellow stays red";
    EXPECT_NEAR(static_cast<int>(Pixel(8 + 3, 26 - 3) >> 8 & 0xFF), 128, 2) << "white tinted yellow top-right";
    EXPECT_EQ(Pixel(8 + 3, 26 - 3) >> 16 & 0xFF, 0u);
    // The part: the full image's 3 x 3 top-left keeps only the square's first texel (2 x 2 after the
    // margin), red, 4 times as large, at (2 + 4, 40 + 4).
    EXPECT_EQ(Pixel(6, 44), kRed);
    EXPECT_EQ(Pixel(13, 51), kRed);
    EXPECT_EQ(Pixel(14, 44), 0xFF000000u);
    EXPECT_EQ(Pixel(32, 42), kRed);
    EXPECT_EQ(Pixel(58, 58), kWhite);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("texture_entries"), zvtest::kGoldenTolerance));
}

TEST_F(TextureGolden, PaddedPagesAndMipmapsSampleTheirImage)
{
    // A 3 x 3 red image padded to 4 x 4: drawn at scale 10 with linear filtering, its right edge
    // samples the repeated column rather than the clear padding.
    const std::vector<uint32_t> red(9, kRed);
    const int32_t id = GR_Texture_CreateFromData(3, 3, reinterpret_cast<const uint8_t*>(red.data()), 36);
    g_RenderStateManager.SetAllSamplersFilter(true);
    ASSERT_TRUE(GR_Texture_Draw(id, 0, 0, 2, 2, 10, 10, 0, 0xFFFFFF, 1));
    // A 16 x 16 checker drawn 4 x 4 with mip levels averages to grey.
    std::vector<uint32_t> checker(256);
    for (int i = 0; i < 256; i++)
        checker[static_cast<size_t>(i)] = ((i / 16 + i % 16) % 2) != 0 ? kWhite : 0xFF000000;
    const std::vector<uint8_t> blob = RawPageBlob(16, 16, checker);
    const int32_t page = GR_Texture_CreateFromBlob(blob.data(), static_cast<uint32_t>(blob.size()));
    g_RenderStateManager.SetSamplerState(0, 4, 1); // linear between mip levels
    g_RenderStateManager.SetSamplerState(0, 9, 1); // mip levels on
    ASSERT_TRUE(GR_Texture_Draw(page, 0, 0, 40, 40, 0.25f, 0.25f, 0, 0xFFFFFF, 1));
    GR_D3D_Flush();
    EXPECT_EQ(Pixel(31, 16), kRed) << "the edge repeats the image's last column";
    const uint32_t grey = Pixel(41, 41);
    EXPECT_NEAR(static_cast<int>(grey & 0xFF), 127, 3);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("texture_padding_mips"), zvtest::kGoldenTolerance));
    GR_Texture_Free(page);
}

} // namespace
