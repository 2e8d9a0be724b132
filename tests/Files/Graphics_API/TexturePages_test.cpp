// Texture pages on the device and the texture table: padding, mip levels, residency, binding with
// the default texture, eviction and rebuilds, slot reuse.

#include "Files/Font/Font_Builtin.h"
#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "GraphicsFixture.h"
#include "support/GameFileBuilder_Texture.h"

#include <cstring>
#include <vector>

namespace {

// Reads one texel from rows packed without gaps. The width must be that of the stored page, not of
// the picture: a picture 100 wide sits in rows of 128 after padding, and passing 100 would read
// from the wrong row.
uint32_t PageTexel(const uint8_t* pixels, int32_t width, int32_t x, int32_t y)
{
    uint32_t value;
    std::memcpy(&value, pixels + (static_cast<size_t>(y) * width + x) * 4, 4);
    return value;
}

// Puts x in the lowest byte and y in the next, so a texel tells where it came from: (99, 5) holds
// 0xFF000563. This stays unique up to 256 columns and 256 rows; beyond that x would run into the
// bits of y.
std::vector<uint32_t> Gradient(int32_t width, int32_t height)
{
    std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            texels[static_cast<size_t>(y) * width + x] =
                0xFF000000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x);
    return texels;
}

// Adds pages built from blobs and a view of what the recording device received. Textures are freed
// before the base fixture is torn down, and g_TextureDebugMessages is put back to 0 because the
// eviction test raises it.
class TexturePages : public RecordingGraphics {
protected:
    void TearDown() override
    {
        GR_Texture_FreeAll();
        g_TextureDebugMessages = 0;
        RecordingGraphics::TearDown();
    }
    // Looks the page up by its device handle. The answer is null when the page has no device
    // texture, and a released handle is no longer found either, so tests check the pointer before
    // using it.
    const host::RecordingDevice::TextureLevels* Levels(const TexturePage* page)
    {
        return page->deviceTexture != nullptr ? Device().FindTextureLevels(page->deviceTexture->texture) : nullptr;
    }
    // A blob page kept alive for the test.
    TexturePage* BlobPage(std::vector<uint8_t> blob, int32_t mipLimit = 0, bool mipsWanted = false)
    {
        // The page is given the address of the blob's bytes and is decoded from them at first use
        // and again after an eviction, so they must stay put. Growing m_blobs moves the inner
        // vectors but not their heap storage, so earlier pages keep valid addresses.
        m_blobs.push_back(std::move(blob));
        const int32_t id =
            GR_Texture_CreateFromPageBlob(m_blobs.back().data(), static_cast<uint32_t>(m_blobs.back().size()), true);
        TexturePage* page = GR_Texture_GetTexture(id);
        // The limit and the wish for mips are set before the page is first used, since the device
        // texture is built from them at that point.
        page->mipLimit = mipLimit;
        if (mipsWanted)
            page->flags |= TEXTURE_PAGE_MIPS_WANTED;
        return page;
    }
    std::vector<std::vector<uint8_t>> m_blobs;
};

// A 100 x 30 picture goes into a 128 x 32 page, and the UV sizes say how much of it is picture:
// 100 / 128 and 30 / 32. One extra column and one extra row repeat the edge texels, and what lies
// beyond them is 0.
TEST_F(TexturePages, PixelsArePaddedToPowersOfTwoWithTheLastColumnAndRowRepeated)
{
    const std::vector<uint32_t> texels = Gradient(100, 30);
    const int32_t id =
        GR_Texture_CreateFromData(100, 30, reinterpret_cast<const uint8_t*>(texels.data()), 100 * 30 * 4);
    const TexturePage* page = GR_Texture_GetTexture(id);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 128);
    EXPECT_EQ(page->height, 32);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(id), 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVHeight(id), 30.0f / 32.0f);
    const uint8_t* p = page->pixelBuffer;
    EXPECT_EQ(PageTexel(p, 128, 99, 5), texels[5 * 100 + 99]);
    EXPECT_EQ(PageTexel(p, 128, 100, 5), texels[5 * 100 + 99]) << "column 100 repeats the last column";
    EXPECT_EQ(PageTexel(p, 128, 101, 5), 0u) << "only one column is repeated";
    EXPECT_EQ(PageTexel(p, 128, 40, 30), texels[29 * 100 + 40]) << "row 30 repeats the last row";
    EXPECT_EQ(PageTexel(p, 128, 100, 30), texels[29 * 100 + 99]) << "the corner takes the last texel";
    EXPECT_EQ(PageTexel(p, 128, 40, 31), 0u);

    GR_D3D_PrefetchTexture(GR_Texture_GetTexture(id));
    const auto* levels = Levels(page);
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->width, 128u);
    EXPECT_EQ(levels->height, 32u);
    EXPECT_EQ(GR_Texture_GetUVWidth(99), 1.0f) << "a missing id answers 1";
}

// Everything is measured from the first id handed out, so the test does not depend on what the
// table held before. Freeing the middle one of three leaves a hole; the next texture fills it and
// the count stays at first + 3.
TEST_F(TexturePages, FreedIdsAreReusedFirst)
{
    const uint32_t white = 0xFFFFFFFF;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&white);
    const int32_t first = GR_Texture_CreateFromData(1, 1, bytes, 4);
    EXPECT_EQ(first, GR_Texture_Count() - 1) << "a full table grows by one";
    EXPECT_EQ(GR_Texture_CreateFromData(1, 1, bytes, 4), first + 1);
    EXPECT_EQ(GR_Texture_CreateFromData(1, 1, bytes, 4), first + 2);
    GR_Texture_Free(first + 1);
    EXPECT_FALSE(GR_Texture_Exists(first + 1));
    EXPECT_EQ(GR_Texture_GetTexture(first + 1), nullptr);
    GR_Texture_Free(first + 1); // nothing for a missing id
    EXPECT_FALSE(GR_Texture_Preload(first + 1));
    EXPECT_TRUE(GR_Texture_SetPriority(first + 2, 5));
    EXPECT_EQ(GR_Texture_CreateFromData(1, 1, bytes, 4), first + 1);
    EXPECT_EQ(GR_Texture_Count(), first + 3);
    EXPECT_EQ(GR_Texture_GetTexture(first + 1)->textureId, first + 1);
}

// The page has no device texture until it is first set on a stage. Its 16-bit texels then go up
// without conversion, low byte first: 0xF800 arrives as 0x00, 0xF8.
TEST_F(TexturePages, RawBlobsGoOnTheDeviceInTheirFormatAtFirstUse)
{
    TexturePage* page565 = BlobPage(RawPageBlob565(3, 2, {0xF800, 0x07E0, 0x001F, 1, 2, 3}));
    EXPECT_EQ(page565->format, TEXTURE_FORMAT_B5G6R5);
    EXPECT_EQ(page565->deviceTexture, nullptr);
    GR_D3D_SetTexture(0, page565);
    const auto* levels = Levels(page565);
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->format, host::GpuTextureFormat::B5G6R5);
    ASSERT_EQ(levels->levels.size(), 1u) << "16-bit pages take no mip levels";
    EXPECT_EQ(levels->levels[0], (std::vector<uint8_t>{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 1, 0, 2, 0, 3, 0}));
    EXPECT_NE(page565->flags & TEXTURE_PAGE_RESIDENT, 0u);
    EXPECT_EQ(GR_D3D_GetBoundTexture(0), page565);
}

// A full chain halves the longer side down to 1: 256 gives 9 levels and 16 gives 5. Mode 1 builds
// levels whether or not the page wishes for them, mode 2 builds them just for pages that do, and
// modes 0 and -1 keep one level. A limit of 3 allows three levels below the base, which makes 4.
TEST_F(TexturePages, MipLevelsFollowTheModeTheWishAndTheLimit)
{
    struct Case {
        const char* name;
        int32_t width, height, mipLimit;
        bool wanted;
        int32_t mode;
        size_t levels;
    } cases[] = {
        {"256 x 64 with mips", 256, 64, 0, false, 1, 9},
        {"mode 2 without the wish", 16, 16, 0, false, 2, 1},
        {"mode 2 with the wish", 16, 16, 0, true, 2, 5},
        {"a limit of 3", 256, 64, 3, true, 1, 4},
        {"mode 0", 16, 16, 0, true, 0, 1},
        {"no mode", 16, 16, 0, true, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> texels = Gradient(c.width, c.height);
        TexturePage* page = BlobPage(
            RawPageBlob(static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height), texels), c.mipLimit, c.wanted);
        GR_D3D_EnsureTexture(page, true, c.mode);
        const auto* levels = Levels(page);
        ASSERT_NE(levels, nullptr);
        EXPECT_EQ(levels->levels.size(), c.levels);
        EXPECT_EQ(page->deviceTexture->mipLevels, c.levels);
        EXPECT_EQ((page->deviceTexture->flags & DEVICE_TEXTURE_HAS_MIPS) != 0, c.levels > 1);
    }
}

TEST_F(TexturePages, MipLevelsAverageBlocksThenPairsAlongASingleRow)
{
    // 4 x 2: level 1 is 2 x 1 (2 x 2 blocks), level 2 is 1 x 1 (a pair along the row).
    const std::vector<uint32_t> texels = {0x04000000, 0x08000010, 0x0C000020, 0x10000030,
                                          0x00000003, 0x00000001, 0x00FF0000, 0x00FF0001};
    TexturePage* page = BlobPage(RawPageBlob(4, 2, texels));
    GR_D3D_EnsureTexture(page, true, 1);
    const auto* levels = Levels(page);
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->levels.size(), 3u);
    const auto word = [](const std::vector<uint8_t>& level, size_t i) {
        uint32_t value;
        std::memcpy(&value, level.data() + i * 4, 4);
        return value;
    };
    // Per channel: (a + b + c + d) >> 2, rounded down.
    EXPECT_EQ(word(levels->levels[1], 0), 0x03000005u);
    // Block 1 covers columns 2 and 3. Its alpha is (0x0C + 0x10) >> 2 = 7, its next channel (0xFF
    // + 0xFF) >> 2 = 0x7F, and its lowest (0x20 + 0x30 + 0 + 1) >> 2 = 0x14. The channels are
    // summed apart, so none carries into its neighbour.
    EXPECT_EQ(word(levels->levels[1], 1), 0x077F0014u);
    // Alpha (3 + 7) >> 1, blue (0 + 0x7F) >> 1, red (5 + 0x14) >> 1.
    EXPECT_EQ(word(levels->levels[2], 0), 0x053F000Cu);
}

TEST_F(TexturePages, SwitchingTheMipModeRebuildsAtTheNextBind)
{
    const std::vector<uint32_t> texels = Gradient(8, 8);
    TexturePage* page = BlobPage(RawPageBlob(8, 8, texels));
    // State 9 of sampler 0 carries the mip mode that the next bind uses. With 1, the 8 x 8 page
    // gets levels of 8, 4, 2 and 1.
    g_RenderStateManager.SetSamplerState(0, 9, 1);
    Quad(0, 0, 1, 1, 0xFFFFFFFF);
    uint8_t* out = GR_D3D_AllocVerts(PR_TRIANGLELIST, page, 24, 3);
    // Three vertices of 24 bytes make the 72 bytes cleared here. What they draw does not matter;
    // they just make the flush bind the page.
    std::memset(out, 0, 72);
    GR_D3D_Flush();
    ASSERT_NE(page->deviceTexture, nullptr);
    EXPECT_EQ(page->deviceTexture->mipLevels, 4u);
    const uint32_t first = page->deviceTexture->texture;

    g_RenderStateManager.SetSamplerState(0, 9, 0);
    GR_D3D_Flush(); // the state reaches the device
    GR_D3D_BindTexture(0, page, true);
    EXPECT_EQ(page->deviceTexture->mipLevels, 1u) << "mode 0 rebuilds the texture without levels";
    // A new handle shows that the texture was made again rather than its level count merely
    // changed.
    EXPECT_NE(page->deviceTexture->texture, first);
}

TEST_F(TexturePages, EvictedPagesAreRebuiltFromTheirBlobAtTheNextBind)
{
    TexturePage* page = BlobPage(RawPageBlob(2, 2, {1, 2, 3, 4}));
    page->textureId = 7;
    g_TextureDebugMessages = 2;
    GR_D3D_SetTexture(0, page);
    ASSERT_NE(page->deviceTexture, nullptr);
    const uint32_t first = page->deviceTexture->texture;
    GR_D3D_EvictTexture(page);
    EXPECT_EQ(page->deviceTexture, nullptr);
    EXPECT_EQ(page->flags & TEXTURE_PAGE_RESIDENT, 0u);
    EXPECT_EQ(Device().FindTextureLevels(first), nullptr) << "the device texture is released";
    // The record of calls is emptied so that the count below covers the rebuild alone.
    Device().calls.clear();
    GR_D3D_SetTexture(0, page);
    ASSERT_NE(page->deviceTexture, nullptr) << "the same page binds again after an eviction";
    EXPECT_EQ(Calls("CreateTextureLevels"), 1u);
    // The blob starts with a 16-byte header; the bytes after it are the texels that went up.
    EXPECT_EQ(Levels(page)->levels[0], std::vector<uint8_t>(m_blobs.back().begin() + 16, m_blobs.back().end()));

    // Kept pages survive a flush of the pages that are not kept.
    TexturePage* kept = GR_D3D_CreateTexturePage(4, 4, 0, TEXTURE_CREATE_KEPT, TEXTURE_FORMAT_RGBA8);
    GR_D3D_PrefetchTexture(kept);
    // With false, pages made with TEXTURE_CREATE_KEPT stay on the device; with true they are
    // dropped as well. Both kinds keep their page object, which is why the kept page is still
    // freed by hand below.
    GR_Texture_FlushAll(false);
    EXPECT_EQ(page->deviceTexture, nullptr);
    EXPECT_NE(kept->deviceTexture, nullptr);
    GR_Texture_FlushAll(true);
    EXPECT_EQ(kept->deviceTexture, nullptr);
    GR_D3D_FreeTexture(kept);
}

TEST_F(TexturePages, MissingAndOverLargePagesBindTheWhiteDefault)
{
    TexturePage* fallback = GR_D3D_GetDefaultTexture();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->width, 16);
    // Setting no page on a stage binds the default, and this first use is what puts the default on
    // the device.
    GR_D3D_SetTexture(1, nullptr);
    ASSERT_NE(fallback->deviceTexture, nullptr);
    const auto* white = Levels(fallback);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->levels[0], std::vector<uint8_t>(16 * 16 * 4, 255));

    // A page wider than the largest dimension never reaches the device.
    TexturePage* page = BlobPage(RawPageBlob(16385, 1, std::vector<uint32_t>(16385, 0xFF0000FF)));
    // The page is created with its full width, so the size is turned down when it is bound, not
    // when it is made. The draw still takes place, with the white default in stage 0.
    EXPECT_EQ(page->width, 16385);
    Quad(0, 0, 1, 1, 0xFFFFFFFF);
    std::memset(GR_D3D_AllocVerts(PR_TRIANGLELIST, page, 24, 3), 0, 72);
    GR_D3D_Flush();
    EXPECT_EQ(page->deviceTexture, nullptr);
    EXPECT_EQ(GR_D3D_GetBoundTexture(0), nullptr) << "the stage forgets the page";
    EXPECT_EQ(Device().draws.back().textures[0], fallback->deviceTexture->texture);
}

TEST_F(TexturePages, ABlobThatDoesNotDecodeDrawsTransparent)
{
    // The header reads (16 x 16) but the texels are short: one clear texel stands for the page.
    std::vector<uint8_t> blob = RawPageBlob(16, 16, std::vector<uint32_t>(256, 0xFFFFFFFF));
    // Forty bytes leave the 16-byte header whole and just 24 bytes of texels, enough for 6 of the
    // 256. The page can therefore be created, and decoding fails later at first use.
    blob.resize(40);
    TexturePage* page = BlobPage(blob);
    page->textureId = 3;
    GR_D3D_PrefetchTexture(page);
    ASSERT_NE(page->deviceTexture, nullptr);
    EXPECT_EQ(page->deviceTexture->width, 1);
    EXPECT_EQ(Levels(page)->levels[0], std::vector<uint8_t>(4, 0));
}

// Stopping the device takes away the device textures but not the pages or their blobs. Starting it
// again makes the default at once, while the page waits for its next bind.
TEST_F(TexturePages, DeviceStopReleasesEveryPageAndStartRebuildsTheDefault)
{
    TexturePage* page = BlobPage(RawPageBlob(2, 2, {1, 2, 3, 4}));
    GR_D3D_SetTexture(0, page);
    ASSERT_NE(page->deviceTexture, nullptr);
    GR_D3D_StopDevice();
    EXPECT_EQ(page->deviceTexture, nullptr) << "a lost device leaves the page without its texture";
    EXPECT_EQ(GR_D3D_GetDefaultTexture(), nullptr);
    GR_D3D_StartOnDevice(&Device());
    EXPECT_NE(GR_D3D_GetDefaultTexture(), nullptr);
    GR_D3D_SetTexture(0, page);
    EXPECT_NE(page->deviceTexture, nullptr) << "and the next bind puts it back";
}

// A page made elsewhere becomes an id of the size given, its texel sizes of that size too, and
// the page learns its id; no page, no id.
TEST_F(TexturePages, AnAddedPageTakesTheSizeItIsGiven)
{
    const std::vector<uint32_t> texels(6 * 3, 0xFF336699u);
    TexturePageInfo info{};
    TexturePage* page = GR_D3D_CreateTexturePageFromPixels(reinterpret_cast<const uint8_t*>(texels.data()), 6, 3, &info);
    ASSERT_NE(page, nullptr);
    // The size given, 5 x 2, differs from the 6 x 3 pixels of the page, so the checks below can
    // tell which of the two the entry took.
    const int32_t id = GR_Texture_AddPage(page, 5, 2);
    ASSERT_GE(id, 0);
    EXPECT_EQ(page->textureId, id);
    const TextureEntry* entry = GR_Texture_Get(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->page, page);
    EXPECT_EQ(entry->width, 5);
    EXPECT_EQ(entry->height, 2);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(id), 1.0f);
    EXPECT_FLOAT_EQ(entry->texelWidth, 1.0f / 5.0f);
    EXPECT_FLOAT_EQ(entry->texelHeight, 1.0f / 2.0f);
    EXPECT_EQ(GR_Texture_AddPage(nullptr, 5, 2), -1);
}

TEST_F(TexturePages, BitmapsBecomeTexturesOfTheirSize)
{
    CBitmap32 bitmap(3, 5, 0xFF102030);
    const int32_t id = GR_Texture_CreateFromBitmap(&bitmap);
    const TextureEntry* entry = GR_Texture_Get(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 3);
    EXPECT_EQ(entry->height, 5);
    // The entry keeps the picture's 3 x 5 while the page is padded to 4 x 8. The same texel (2, 4)
    // therefore lies at index 4 * 3 + 2 in the bitmap and at 4 * 4 + 2 in the page.
    EXPECT_EQ(entry->page->width, 4);
    EXPECT_EQ(entry->page->height, 8);
    EXPECT_EQ(PageTexel(entry->page->pixelBuffer, 4, 2, 4), bitmap.GetData().second[4 * 3 + 2])
        << "the pixels as they are";
    EXPECT_EQ(GR_Texture_CreateFromBitmap(nullptr), -1);
}

TEST_F(TexturePages, AlphaCoverageAndRenderTargets)
{
    const uint8_t coverage[2] = {0x00, 0x80};
    const int32_t id = GR_Texture_CreateFromAlpha8(2, 1, coverage);
    const TexturePage* page = GR_Texture_GetTexture(id);
    // Coverage becomes the alpha of a white texel, so 0x80 gives 0x80FFFFFF and no coverage gives
    // clear white.
    EXPECT_EQ(PageTexel(page->pixelBuffer, page->width, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(PageTexel(page->pixelBuffer, page->width, 1, 0), 0x80FFFFFFu);

    const int32_t target = GR_Texture_CreateRenderTarget(100, 30, true);
    TexturePage* surface = GR_Texture_GetTexture(target);
    EXPECT_EQ(surface->width, 100) << "render targets keep their size";
    EXPECT_NE(surface->flags & TEXTURE_PAGE_DEPTH, 0u);
    // A render target has no pixels in memory; its surface is created on the device when it is
    // first needed.
    EXPECT_EQ(surface->pixelBuffer, nullptr);
    GR_D3D_PrefetchTexture(surface);
    ASSERT_NE(surface->deviceTexture, nullptr);
    EXPECT_TRUE(surface->deviceTexture->renderTarget);
    EXPECT_EQ(Calls("CreateRenderTarget"), 1u);
}

TEST_F(TexturePages, TheBuiltInImagesArePageBlobs)
{
    GR_RegisterEmbeddedImages(GR_BuiltInImageBlock());
    ASSERT_EQ(GR_GetEmbeddedImageCount(), 18);
    // The first 15 images are raw 64 x 64 pages: a 16-byte header and 64 * 64 * 4 = 16384 bytes of
    // texels make 16400.
    for (int32_t i = 0; i < 15; i++)
        EXPECT_EQ(GR_GetEmbeddedImageSize(i), 16400u) << i;
    ASSERT_EQ(GR_GetEmbeddedImageSize(15), g_DebugFont.pngSize) << "the debug overlay's font page";
    EXPECT_EQ(std::memcmp(GR_GetEmbeddedImage(15), g_DebugFont.png, g_DebugFont.pngSize), 0);
    EXPECT_EQ(GR_GetEmbeddedImage(18), nullptr);
    EXPECT_EQ(GR_GetEmbeddedImageSize(18), 0u);
    EXPECT_EQ(GR_CreateEmbeddedImageTexture(-1), nullptr);
    const struct {
        int32_t index, width, height;
    } sizes[] = {{1, 64, 64}, {15, 256, 128}, {16, 64, 64}, {17, 1920, 1080}};
    // These pages are made outside the texture table, so each one is freed here. They keep the
    // size of their image, as 1920 x 1080 shows, without padding to powers of two.
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.index);
        TexturePage* page = GR_CreateEmbeddedImageTexture(size.index);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->width, size.width);
        EXPECT_EQ(page->height, size.height);
        EXPECT_TRUE(GR_IsEmbeddedImageData(page->blob));
        GR_D3D_PrefetchTexture(page);
        ASSERT_NE(page->deviceTexture, nullptr) << "the blob decodes";
        EXPECT_EQ(page->deviceTexture->width, size.width);
        GR_D3D_FreeTexture(page);
    }
    // The disk shape: opaque white in the middle, clear in the corner.
    const uint8_t* disk = GR_GetEmbeddedImage(2) + 16;
    EXPECT_EQ(PageTexel(disk, 64, 32, 32), 0xFFFFFFFFu);
    EXPECT_EQ(PageTexel(disk, 64, 0, 0), 0x00FFFFFFu);
    EXPECT_FALSE(GR_IsEmbeddedImageData(m_blobs.data()));
}

} // namespace
