#include "Files/Graphics_API/Image_PNG.h"
#include "Files/Graphics_API/Image_PNGWrite.h"
#include "Files/Support/LoadSave.h"
#include "support/FileAreas.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImagePNGWrite, WrittenFilesReadBackTexelForTexel)
{
    FileAreas areas;
    std::vector<uint8_t> pixels(23 * 9 * 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i * 13 + i / 92);
    ASSERT_TRUE(write_png_file("shots/new/frame.png", pixels.data(), 23, 9));
    const std::vector<uint8_t> bytes = ReadFile(areas.save / "shots/new/frame.png");
    const DecodedImage image = ReadPNG(bytes.data(), bytes.size(), false);
    ASSERT_TRUE(image) << image.error;
    EXPECT_EQ(image.width, 23);
    EXPECT_EQ(image.height, 9);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), image.pixels.get()));
}

TEST(ImagePNGWrite, NamesOutsideTheSaveAreaAreRefused)
{
    FileAreas areas;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    LoadSave_SetFileSandboxDisabled(false);
    for (const std::string& name :
         std::vector<std::string>{"../escape.png", "shots/../../escape.png", (areas.root / "escape.png").string(),
                                  std::string("/tmp/zv_escape.png"), std::string()}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(write_png_file(name.c_str(), pixel, 1, 1));
    }
    EXPECT_FALSE(std::filesystem::exists(areas.root / "escape.png"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/zv_escape.png"));
    // A name that is a directory does not open.
    std::filesystem::create_directories(areas.save / "folder.png");
    EXPECT_FALSE(write_png_file("folder.png", pixel, 1, 1));
}

} // namespace
