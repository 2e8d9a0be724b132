#include "Files/Graphics_API/Image_PNGWrite.h"

#include "Files/Base/Console.h"
#include "Files/Support/LoadSave.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace {

constexpr size_t SAVE_PATH_BYTES = 2048;

struct PngWriter {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::unique_ptr<png_bytep[]> rows;

    ~PngWriter()
    {
        if (png != nullptr)
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        if (file != nullptr)
            std::fclose(file);
    }
};

void OnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void WriteToFile(png_structp png, png_bytep data, png_size_t length)
{
    if (std::fwrite(data, 1, length, static_cast<FILE*>(png_get_io_ptr(png))) != length)
        png_error(png, "write failed");
}

void FlushFile(png_structp png)
{
    std::fflush(static_cast<FILE*>(png_get_io_ptr(png)));
}

// One step of the writing; a library error in it says the step's message and gives false.
template <typename Step> bool RunStep(PngWriter& writer, const char* failure, Step step)
{
    if (setjmp(png_jmpbuf(writer.png))) {
        DebugConsole.Output("%s", failure);
        return false;
    }
    step();
    return true;
}

} // namespace

bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height)
{
    char path[SAVE_PATH_BYTES];
    LoadSave_ResolveSavePath(path, sizeof path, name);
    if (path[0] == '\0' || pixels == nullptr || width <= 0 || height <= 0)
        return false;
    LoadSave_CreateParentDirectories(path);
    PngWriter writer;
    writer.file = LoadSave_fopen(path, "wb");
    if (writer.file == nullptr)
        return false;

    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (writer.png == nullptr) {
        DebugConsole.Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    writer.info = png_create_info_struct(writer.png);
    if (writer.info == nullptr) {
        DebugConsole.Output("[write_png_file] png_create_info_struct failed\n");
        return false;
    }
    if (!RunStep(writer, "[write_png_file] Error during init_io\n",
                 [&] { png_set_write_fn(writer.png, writer.file, WriteToFile, FlushFile); }))
        return false;
    if (!RunStep(writer, "[write_png_file] Error during writing header\n", [&] {
            png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                         PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            png_write_info(writer.png, writer.info);
        }))
        return false;
    writer.rows.reset(new png_bytep[static_cast<size_t>(height)]);
    for (int32_t y = 0; y < height; y++)
        writer.rows[static_cast<size_t>(y)] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width * 4);
    if (!RunStep(writer, "[write_png_file] Error during writing bytes",
                 [&] { png_write_image(writer.png, writer.rows.get()); }))
        return false;
    return RunStep(writer, "[write_png_file] Error during end of write", [&] { png_write_end(writer.png, nullptr); });
}
