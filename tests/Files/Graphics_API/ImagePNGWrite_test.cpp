/*
 * Checks write_png_file by what ends up on disk below the save area. One test writes a picture and
 * decodes it again with ReadPNG, another tries names that must not be written, and the last makes
 * a write fail halfway over an existing picture. Each test makes its own FileAreas first, since
 * the relative names given to the writer are looked for under areas.save.
 */
#include "Files/Graphics_API/Image_PNG.h"
#include "Files/Graphics_API/Image_PNGWrite.h"
#include "Files/Support/LoadSave.h"
#include "support/FileAreas.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Gives the whole file as raw bytes; binary mode keeps line endings from being translated. A file
// that does not open gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImagePNGWrite, WrittenFilesReadBackTexelForTexel)
{
    FileAreas areas;
    std::vector<uint8_t> pixels(23 * 9 * 4);
    // A row is 23 x 4 = 92 bytes, so i / 92 is the row number. Byte 92, the first of row 1, is
    // 1196 + 1 = 1197, stored as 173.
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i * 13 + i / 92);
    // The test makes no directory for this name, so the writer has to create shots/new itself.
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
    // The refusals depend on this setting, so the test sets it and does not rely on what ran
    // before.
    LoadSave_SetFileSandboxDisabled(false);
    // The names climb out directly, climb out after going down one level, give absolute paths, and
    // give no name at all.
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

// surface_save, screen_save and sprite_save all write through here: an image that does not fit the
// disk (a file-size limit in a child process) fails and leaves the picture that was there whole.
TEST(ImagePNGWrite, AnImageThatDoesNotFitLeavesTheOldPicture)
{
    FileAreas areas;
    const uint8_t pixel[4] = {9, 8, 7, 255};
    ASSERT_TRUE(write_png_file("shots/shot.png", pixel, 1, 1));
    const std::vector<uint8_t> old = ReadFile(areas.save / "shots/shot.png");
    // Noise, which does not compress: far more than the limit once written.
    std::vector<uint8_t> noise(size_t{128} * 128 * 4);
    uint32_t state = 12345;
    for (uint8_t& byte : noise) {
        // The unsigned product wraps modulo 2^32, which is well defined. The top byte is taken
        // because the low bits of such a generator repeat after short periods. The fixed seed
        // gives the same noise on each run.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    // The callback returns 1 for a successful write, so 0 means that the writer reported the
    // failure. The noise is 65536 bytes, eight times the limit.
    EXPECT_EQ(
        RunWithFileSizeLimit(8192, [&] { return write_png_file("shots/shot.png", noise.data(), 128, 128) ? 1 : 0; }),
        0);
    EXPECT_EQ(ReadFile(areas.save / "shots/shot.png"), old);
    // One entry means that the failed write left no partial or temporary file beside the old
    // picture.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(areas.save / "shots"), std::filesystem::directory_iterator()),
        1);
}

} // namespace
