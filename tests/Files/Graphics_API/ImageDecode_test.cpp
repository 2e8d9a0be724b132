// Run-time images: the format is told by the first bytes alone, each format's reader decodes only
// its own bytes, and the run-time limits hold.
#include "Files/Graphics_API/Image_Decode.h"
#include "support/BuiltinHarness.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ImageDecode, TheFormatIsToldByTheFirstBytes)
{
    // The Unknown rows are near misses. The JPEG and PNG ones have one byte changed or the last
    // byte missing, so a reader that matches on fewer bytes than the full signature fails here.
    struct Case {
        std::vector<uint8_t> bytes;
        ImageFormat format;
    } cases[] = {
        {{0xFF, 0xD8, 0xFF}, ImageFormat::JPEG},
        {{0xFF, 0xD8, 0xFE}, ImageFormat::Unknown},
        {{0xFF, 0xD8}, ImageFormat::Unknown},
        {{'G', 'I', 'F', '8', '9', 'a'}, ImageFormat::GIF},
        {{'G', 'I', 'F', '7'}, ImageFormat::Unknown},
        {{0x89, 'P', 'N', 'G'}, ImageFormat::PNG},
        {{0x89, 'P', 'N'}, ImageFormat::Unknown},
        {{0x88, 'P', 'N', 'G'}, ImageFormat::Unknown},
        {{}, ImageFormat::Unknown},
    };
    for (const Case& c : cases) {
        // In the empty row data() may be null and the size is 0, so the check must look at the
        // size before it looks at the bytes.
        SCOPED_TRACE(std::string(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(Image_FormatOf(c.bytes.data(), c.bytes.size()), c.format);
    }
    // A null pointer with a size of 4 must give Unknown without being read, though four bytes
    // would be enough for a PNG signature.
    EXPECT_EQ(Image_FormatOf(nullptr, 4), ImageFormat::Unknown);
}

TEST(ImageDecode, EachFormatDecodesOnlyItsOwnBytes)
{
    const std::vector<uint8_t> png = zvtest::MakeRgbaPng(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    zvtest::GifRecipe recipe;
    recipe.width = 3;
    recipe.indices = {0, 1, 0};
    recipe.palette = {0, 0, 0, 0xFF, 0xFF, 0xFF};
    const std::vector<uint8_t> gif = zvtest::MakeGif(recipe);
    const std::vector<uint8_t> jpeg = zvtest::MakeJpeg(4, 2, 1, std::vector<uint8_t>(8, 90));
    // The three widths differ (2, 3 and 4), so the width that comes back shows which image was
    // decoded. The rows hold references, so the vectors above must outlive them.
    struct Case {
        ImageFormat format;
        const std::vector<uint8_t>& bytes;
        int32_t width;
    } cases[] = {{ImageFormat::PNG, png, 2}, {ImageFormat::GIF, gif, 3}, {ImageFormat::JPEG, jpeg, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const DecodedImage told = Image_Decode(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(told) << told.error;
        EXPECT_EQ(told.width, c.width);
        EXPECT_TRUE(Image_DecodeAs(c.format, c.bytes.data(), c.bytes.size()));
        // Each image goes to the two readers that are not its own, six wrong pairings in all.
        // DecodeAs must trust the format it is told and fail, not look at the signature and pick
        // another reader.
        for (const Case& other : cases)
            if (other.format != c.format)
                ConsoleOf([&] { EXPECT_FALSE(Image_DecodeAs(other.format, c.bytes.data(), c.bytes.size())); });
        // Unknown names no reader, so even bytes that just decoded well give no image.
        EXPECT_FALSE(Image_DecodeAs(ImageFormat::Unknown, c.bytes.data(), c.bytes.size()));
    }
    const std::vector<uint8_t> text = {'t', 'e', 'x', 't'};
    EXPECT_FALSE(Image_Decode(text.data(), text.size()));
    EXPECT_FALSE(Image_Decode(nullptr, 0));
}

TEST(ImageDecode, ARunTimeImageOfMoreThanItsBudgetOfTexelsIsRefused)
{
    // 4097 x 4097 passes the budget of 4096 x 4096 texels; the header alone is read.
    zvtest::PngRecipe recipe;
    recipe.width = 4097;
    recipe.height = 4097;
    // Colour type 0 is grey, with one byte for each texel here. The rows take about 16 MB, where
    // RGBA would take four times that.
    recipe.colourType = 0;
    recipe.rows.assign(size_t{4097} * 4097, 0);
    const std::vector<uint8_t> png = zvtest::MakePng(recipe);
    ConsoleOf([&] { EXPECT_FALSE(Image_Decode(png.data(), png.size())); });
}
} // namespace
