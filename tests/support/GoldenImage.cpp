/*
 * Stores images as PNG files, loads them back as 8-bit RGBA and judges a drawn image against a
 * stored one. MatchesGolden either hands the image to WritePng, when the environment asks for an
 * update, or loads the golden with ReadPng and compares pixel by pixel. On a mismatch it also
 * writes the drawn image to the temporary folder, leaving the golden untouched.
 */
#include "support/GoldenImage.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace zvtest {
namespace {

// unique_ptr skips its deleter for null, so fclose is not called when fopen failed; otherwise the
// file is closed on each way out of WritePng.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

bool WritePng(const std::string& path, const RgbaImage& image, std::string& error)
{
    // fopen creates the file but not its folders, so a first golden in a new folder depends on
    // this.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    File file(std::fopen(path.c_str(), "wb"));
    if (file == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // setjmp is reached only with a valid png, because info is null whenever png is. A libpng
    // error in the calls below jumps back here with a nonzero value and takes the failure path.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "PNG write failed for " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed at width x 4 bytes. The cast makes the offset a size_t, so it does not wrap
    // at 32 bits on a 64-bit build.
    for (uint32_t row = 0; row < image.height; row++)
        png_write_row(png, image.pixels.data() + static_cast<size_t>(row) * image.width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ReadPng(const std::string& path, RgbaImage& image, std::string& error)
{
    png_image reader;
    // libpng's simplified reader requires a zeroed struct with its version set before the first
    // call.
    std::memset(&reader, 0, sizeof(reader));
    reader.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&reader, path.c_str()) == 0) {
        error = path + ": " + reader.message;
        return false;
    }
    // Has libpng convert whatever the file holds to four 8-bit channels. It must be set before
    // PNG_IMAGE_SIZE, which computes the buffer size from the format.
    reader.format = PNG_FORMAT_RGBA;
    image.width = reader.width;
    image.height = reader.height;
    image.pixels.assign(PNG_IMAGE_SIZE(reader), 0);
    if (png_image_finish_read(&reader, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        error = path + ": " + reader.message;
        png_image_free(&reader);
        return false;
    }
    return true;
}

::testing::AssertionResult MatchesGolden(const RgbaImage& image, const std::string& path, int tolerance)
{
    std::string error;
    const char* update = std::getenv("ZV_UPDATE_GOLDEN");
    // Only the exact text "1" updates; "0" or "true" still compares.
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        if (!WritePng(path, image, error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess() << "rewrote " << path;
    }
    RgbaImage golden;
    if (!ReadPng(path, golden, error))
        return ::testing::AssertionFailure() << error << " (ZV_UPDATE_GOLDEN=1 writes it)";
    // Checked before the loop, which indexes both pixel buffers with this image's dimensions.
    if (golden.width != image.width || golden.height != image.height)
        return ::testing::AssertionFailure()
               << "size " << image.width << "x" << image.height << ", golden " << golden.width << "x" << golden.height;
    size_t differing = 0, first = 0;
    int worst = 0;
    for (size_t p = 0; p < static_cast<size_t>(image.width) * image.height; p++) {
        // A pixel counts by its worst channel: differences 0, 1, 2, 0 pass at tolerance 2, while
        // 0, 0, 3, 0 make it one differing pixel.
        int most = 0;
        for (size_t c = 0; c < 4; c++)
            most = std::max(most, std::abs(int(image.pixels[p * 4 + c]) - int(golden.pixels[p * 4 + c])));
        if (most > tolerance) {
            // Keeps the first differing pixel in row order. The message turns it into coordinates:
            // p = 25 in an image 10 wide is (5, 2).
            if (differing++ == 0)
                first = p;
            worst = std::max(worst, most);
        }
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    // For golden/box.png this is box.actual.png in the temporary folder.
    std::string actualPath = (std::filesystem::temp_directory_path() / std::filesystem::path(path).filename())
                                 .replace_extension(".actual.png");
    WritePng(actualPath, image, error);
    return ::testing::AssertionFailure() << differing << " pixels differ by more than " << tolerance << " (worst "
                                         << worst << "), first at (" << first % image.width << ", "
                                         << first / image.width << "); this image is in " << actualPath;
}

} // namespace zvtest
