/*
 * Encodes RGBA texels as a PNG through libpng into a file that the save layer supplies.
 * write_png_file packs its arguments into a PngImage and hands WritePng to that layer as a
 * callback. WritePng then runs the library in ordered steps, each under its own jump target, and
 * stops at the first that fails. The PngWriter on its stack holds the library records and row
 * pointers, so every return frees them.
 */
#include "Files/Graphics_API/Image_PNGWrite.h"

#include "Files/Base/Console.h"
#include "Files/Support/LoadSave.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace {

struct PngImage {
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
};

struct PngWriter {
    FILE* file = nullptr;
    bool writeFailed = false; // the file refused bytes: the file layer tells it, not the library's step
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::unique_ptr<png_bytep[]> rows;

    ~PngWriter()
    {
        if (png != nullptr)
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
};

void OnPngError(png_structp png, png_const_charp)
{
    // libpng requires that an error handler does not return; this unwinds to the setjmp of the
    // running step.
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void WriteToFile(png_structp png, png_bytep data, png_size_t length)
{
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, writer->file) != length) {
        // Set before png_error, which jumps away, so that RunStep finds it and leaves out the
        // step's message.
        writer->writeFailed = true;
        png_error(png, "write failed");
    }
}

void FlushFile(png_structp) {}

// One step of the writing; a library error in it says the step's message and gives false.
template <typename Step> bool RunStep(PngWriter& writer, const char* failure, Step step)
{
    // The jump target is valid only while this frame is live, so the step is called from here and
    // not after returning.
    if (setjmp(png_jmpbuf(writer.png))) {
        if (!writer.writeFailed)
            DebugConsole.Output("%s", failure);
        return false;
    }
    step();
    return true;
}

bool WritePng(FILE* file, void* context)
{
    const auto* image = static_cast<const PngImage*>(context);
    PngWriter writer;
    writer.file = file;
    // The error pointer stays null because OnPngError needs only the png record; the writer
    // travels as the I/O pointer instead.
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
                 [&] { png_set_write_fn(writer.png, &writer, WriteToFile, FlushFile); }))
        return false;
    if (!RunStep(writer, "[write_png_file] Error during writing header\n", [&] {
            png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(image->width),
                         static_cast<png_uint_32>(image->height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(writer.png, writer.info);
        }))
        return false;
    const auto height = static_cast<size_t>(image->height);
    writer.rows.reset(new png_bytep[height]);
    // libpng's row type is not const. Rows are 4 * width bytes apart: at width 3, row 2 starts at
    // byte 24.
    for (size_t y = 0; y < height; y++)
        writer.rows[y] = const_cast<png_bytep>(image->pixels + y * static_cast<size_t>(image->width) * 4);
    if (!RunStep(writer, "[write_png_file] Error during writing bytes",
                 [&] { png_write_image(writer.png, writer.rows.get()); }))
        return false;
    return RunStep(writer, "[write_png_file] Error during end of write", [&] { png_write_end(writer.png, nullptr); });
}

} // namespace

bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    // The callback gets this as its untyped context and casts it back to PngImage.
    PngImage image{pixels, width, height};
    return LoadSave_WriteSaveFileWith(name, WritePng, &image);
}
