#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Platform/BitmapLoader.h"
#include "Files/Platform/TBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A 32-bit bitmap of the pixels (0xAARRGGBB words) through the loader, as the image readers make them.
std::unique_ptr<TBitmap> Frame(int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    std::unique_ptr<BitmapLoader> loader =
        BitmapLoader::Create(reinterpret_cast<const uint8_t*>(pixels.data()), width, height);
    return loader->GetFrame(0);
}

std::vector<uint32_t> Pixels(const CBitmap32& bitmap)
{
    auto [bytes, pixels] = bitmap.GetData();
    return {pixels, pixels + bytes / 4};
}

TEST(Bitmap, ColourConstructorSwapsRedAndBlueAndIsAtLeastOnePixel)
{
    const CBitmap32 bitmap(0, -5, 0x0000FF);
    EXPECT_EQ(bitmap.GetWidth(), 1);
    EXPECT_EQ(bitmap.GetHeight(), 1);
    EXPECT_EQ(Pixels(bitmap), std::vector<uint32_t>{0xFFFF0000u});
    EXPECT_EQ(Pixels(CBitmap32(2, 1, 0x123456)), (std::vector<uint32_t>{0xFF563412u, 0xFF563412u}));
}

TEST(Bitmap, LoaderFramesCarryTheHeaderAndPixels)
{
    const std::vector<uint32_t> pixels = {0x80112233u, 0x00445566u, 0xFF778899u, 0x01AABBCCu, 0x7FDDEEFFu, 0u};
    std::unique_ptr<BitmapLoader> loader = BitmapLoader::Create(reinterpret_cast<const uint8_t*>(pixels.data()), 3, 2);
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->IsAnimated());
    EXPECT_EQ(loader->GetFrameCount(), 1);
    EXPECT_EQ(loader->GetFrame(1), nullptr);
    EXPECT_EQ(loader->GetFrame(-1), nullptr);
    std::unique_ptr<TBitmap> frame = loader->GetFrame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 3);
    EXPECT_EQ(frame->GetHeight(), 2);
    EXPECT_EQ(frame->GetFormat(), BITMAP_FORMAT_32BIT);
    EXPECT_EQ(frame->GetPitch(), 12);
    const uint8_t* block = frame->GetBlock();
    EXPECT_EQ(block[8], 52);
    EXPECT_EQ(block[12], 40);
    EXPECT_EQ(block[24], 1);
    EXPECT_EQ(block[26], 32);
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    uint8_t* start = frame->Lock(1, &row, &pitch);
    EXPECT_EQ(start, block + 52);
    EXPECT_EQ(row, start + 12);
    EXPECT_EQ(std::memcmp(start, pixels.data(), 24), 0);

    // A copy takes the block, its size and its format from the header.
    std::unique_ptr<TBitmap> copy = TBitmap::Create();
    const int32_t before = copy->GetChangeCounter();
    copy->CopyFrom(frame.get());
    EXPECT_GT(copy->GetChangeCounter(), before);
    EXPECT_EQ(copy->GetWidth(), 3);
    EXPECT_EQ(copy->GetFormat(), BITMAP_FORMAT_32BIT);
    EXPECT_EQ(std::memcmp(copy->Lock(0, nullptr, nullptr), pixels.data(), 24), 0);
    EXPECT_EQ(copy->GetDataSize(), 0);
}

TEST(Bitmap, PitchFollowsTheFormat)
{
    struct Case {
        int32_t format;
        int32_t pitch;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 5}, Case{3, 11}, Case{4, 22}, Case{5, 22}, Case{6, 33}, Case{7, 44}}) {
        SCOPED_TRACE(c.format);
        std::unique_ptr<TBitmap> bitmap = TBitmap::Create();
        bitmap->SetWidth(11);
        bitmap->SetFormat(c.format);
        EXPECT_EQ(bitmap->GetPitch(), c.pitch);
    }
}

TEST(Bitmap, LyingOrOversizedBlocksGiveNoPixels)
{
    // A header whose size needs more bytes than the block has.
    std::unique_ptr<BitmapLoader> loader = BitmapLoader::Create(nullptr, 0, 0);
    std::unique_ptr<TBitmap> frame = loader->GetFrame(0);
    auto* block = new uint8_t[60]();
    block[8] = 52;
    block[16] = 0xFF, block[17] = 0xFF, block[20] = 2; // 65535 x 2
    frame->AttachDIB(block, 60);
    EXPECT_EQ(frame->GetWidth(), 0);
    EXPECT_EQ(frame->Lock(0, nullptr, nullptr), nullptr);

    std::unique_ptr<TBitmap> huge = TBitmap::Create();
    huge->SetWidth(1 << 20);
    huge->SetHeight(1 << 20);
    EXPECT_EQ(huge->Lock(0, nullptr, nullptr), nullptr);
    EXPECT_EQ(BitmapLoader::Create(nullptr, 1 << 20, 1 << 20), nullptr);
    EXPECT_EQ(BitmapLoader::Create(nullptr, -1, 4), nullptr);
}

TEST(Bitmap, ConvertingDropsAlphaAndTheCopyKeepsIt)
{
    const std::vector<uint32_t> pixels = {0x10203040u, 0x00FFFFFFu};
    std::unique_ptr<TBitmap> frame = Frame(2, 1, pixels);
    EXPECT_EQ(Pixels(CBitmap32(frame.get(), false, false)), (std::vector<uint32_t>{0xFF203040u, 0xFFFFFFFFu}));
    EXPECT_EQ(Pixels(CBitmap32(frame.get(), false, false, false)), (std::vector<uint32_t>{0xFF203040u, 0xFFFFFFFFu}));
    EXPECT_EQ(Pixels(CBitmap32(frame.get(), false, false, true)), pixels);

    // A 24-bit source: three bytes a pixel.
    std::unique_ptr<TBitmap> rgb = TBitmap::Create();
    rgb->SetFormat(BITMAP_FORMAT_24BIT);
    rgb->SetWidth(2);
    rgb->SetHeight(1);
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    rgb->Lock(0, &row, &pitch);
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(row, bytes, 6);
    const CBitmap32 converted(rgb.get(), false, false);
    EXPECT_EQ(Pixels(converted), (std::vector<uint32_t>{0xFF030201u, 0xFF060504u}));
    EXPECT_FALSE(CBitmap32(rgb.get(), false, false, true).IsValid()) << "the 32-bit copy takes only 32-bit sources";
    EXPECT_FALSE(CBitmap32(nullptr, false, false).IsValid());
}

TEST(Bitmap, BackgroundRemovalCutsTheKeyColourAndSmoothsItsEdges)
{
    const uint32_t key = 0xFF00FF00u, a = 0xFF102030u, b = 0xFF405060u;
    // The key is the first pixel of the last row.
    const std::vector<uint32_t> pixels = {key, a, b, key, key, b};
    std::unique_ptr<TBitmap> frame = Frame(3, 2, pixels);

    const CBitmap32 cut(frame.get(), true, false);
    // Cut-out pixels keep alpha 0 and take the colour of their first opaque neighbour: left, right,
    // above, below; (0, 1) has none and keeps the key's colour.
    EXPECT_EQ(Pixels(cut), (std::vector<uint32_t>{0x00102030u, a, b, 0x0000FF00u, 0x00405060u, b}));

    // (1, 0) has three cut-out neighbours, (2, 0) and (2, 1) one each.
    const CBitmap32 smooth(frame.get(), true, true);
    const std::vector<uint32_t> out = Pixels(smooth);
    EXPECT_EQ(out[1] >> 24, 159u);
    EXPECT_EQ(out[2] >> 24, 223u);
    EXPECT_EQ(out[5] >> 24, 223u);
    EXPECT_EQ(out[0] >> 24, 0u);

    EXPECT_EQ(Pixels(CBitmap32(frame.get(), false, true)), (std::vector<uint32_t>{key, a, b, key, key, b}))
        << "smoothing needs background removal";
}

TEST(Bitmap, OpaqueBounds)
{
    std::vector<uint32_t> pixels(10 * 10, 0x00FFFFFFu);
    pixels[7 * 10 + 3] = 0x01000000u;
    const CBitmap32 one(Frame(10, 10, pixels).get(), false, false, true);
    EXPECT_EQ(one.GetOpaqueBounds(), (std::array<float, 4>{3, 7, 3, 7}));
    pixels[7 * 10 + 3] = 0;
    const CBitmap32 none(Frame(10, 10, pixels).get(), false, false, true);
    EXPECT_EQ(none.GetOpaqueBounds(), (std::array<float, 4>{9, 9, 0, 0}));
    EXPECT_EQ(CBitmap32(nullptr, false, false).GetOpaqueBounds(), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(Bitmap, StretchSubRectangleAlphaMaskAndBackToABitmap)
{
    const std::vector<uint32_t> pixels = {0xFF000000u, 0xFF000001u, 0xFF000002u, 0xFF000003u,
                                          0xFF000010u, 0xFF000011u, 0xFF000012u, 0xFF000013u};
    CBitmap32 bitmap(Frame(4, 2, pixels).get(), false, false, true);
    bitmap.Stretch(2, 2);
    EXPECT_EQ(bitmap.GetWidth(), 2);
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint32_t>{0xFF000000u, 0xFF000002u, 0xFF000010u, 0xFF000012u}));

    const CBitmap32 source(Frame(4, 2, pixels).get(), false, false, true);
    const CBitmap32 part(source, 1, 1, 3, 1);
    ASSERT_TRUE(part.IsValid());
    EXPECT_EQ(Pixels(part), (std::vector<uint32_t>{0xFF000011u, 0xFF000012u, 0xFF000013u}));
    for (auto [x, y, w, h] : {std::array<int32_t, 4>{2, 0, 3, 1}, {0, 1, 1, 2}, {-1, 0, 1, 1}, {0, -1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y << " " << w << "x" << h);
        const CBitmap32 outside(source, x, y, w, h);
        EXPECT_FALSE(outside.IsValid());
        EXPECT_EQ(outside.GetData().second, nullptr);
    }

    // Alpha becomes at most the mean of the mask's colour bytes.
    CBitmap32 masked(2, 1, 0x000000);
    const CBitmap32 mask(Frame(1, 1, {0xFF0A141Eu}).get(), false, false, true);
    masked.SetAlphaFromBitmap(&mask);
    EXPECT_EQ(Pixels(masked), (std::vector<uint32_t>{0x14000000u, 0xFF000000u}));

    std::unique_ptr<TBitmap> back = source.CreateBitmap();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Pixels(CBitmap32(back.get(), false, false, true)), pixels);
    EXPECT_EQ(CBitmap32(nullptr, false, false).CreateBitmap(), nullptr);
}

TEST(Bitmap, PlacedBlockIsClippedToTheClearBitmap)
{
    // A 2 x 2 block placed into a 3 x 2 bitmap; the rest stays clear.
    const std::vector<uint32_t> block = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    struct Case {
        int32_t left, top;
        std::vector<uint32_t> pixels;
    };
    const Case cases[] = {
        {0, 0, {0x11111111u, 0x22222222u, 0, 0x33333333u, 0x44444444u, 0}},
        {1, 0, {0, 0x11111111u, 0x22222222u, 0, 0x33333333u, 0x44444444u}},
        {2, 1, {0, 0, 0, 0, 0, 0x11111111u}},
        {-1, -1, {0x44444444u, 0, 0, 0, 0, 0}},
        {3, 0, {0, 0, 0, 0, 0, 0}},
        {0, -2, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.left << "," << c.top);
        const CBitmap32 placed(3, 2, bytes, 2, 2, c.left, c.top);
        ASSERT_TRUE(placed.IsValid());
        EXPECT_EQ(placed.GetWidth(), 3);
        EXPECT_EQ(Pixels(placed), c.pixels);
    }
    EXPECT_FALSE(CBitmap32(3, 2, nullptr, 2, 2, 0, 0).IsValid());
    EXPECT_FALSE(CBitmap32(-1, 2, bytes, 2, 2, 0, 0).IsValid());
}

} // namespace
