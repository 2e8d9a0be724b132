/*
 * Encodes small PNG, GIF and JPEG images straight into byte vectors, with no file on disk. For PNG
 * and GIF the library calls back into an append function whose user pointer is the output vector;
 * for JPEG the library grows its own buffer, which is copied at the end. The recipes are passed on
 * largely unchecked, so buffer sizes must match the dimensions given.
 */
#include "support/ImageFixtures.h"

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <jpeglib.h>
#include <stdexcept>

namespace zvtest {

namespace {

// Called by libpng for each piece of output; the vector comes back as the io pointer that MakePng
// registered.
void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// giflib takes a return value other than length as a failed write, so the full length is reported.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Smallest number of bits, at least 1, that can index the entries: 2 gives 1, 5 gives 3, 256 gives
// 8.
int PaletteBits(size_t entries)
{
    int bits = 1;
    while ((1u << bits) < entries)
        bits++;
    return bits;
}

} // namespace

std::vector<uint8_t> MakePng(const PngRecipe& recipe)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where they become an exception for the test.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.bitDepth, recipe.colourType,
                 recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole triples only: 7 palette bytes give two colours and the last byte is ignored.
    for (size_t i = 0; i + 2 < recipe.palette.size(); i += 3)
        palette.push_back({recipe.palette[i], recipe.palette[i + 1], recipe.palette[i + 2]});
    // The palette and transparency must be set before png_write_info, which writes the chunks that
    // precede the image data.
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!recipe.transparency.empty())
        png_set_tRNS(png, info, recipe.transparency.data(), static_cast<int>(recipe.transparency.size()), nullptr);
    png_write_info(png, info);
    // Derived from the data rather than from depth and colour type, so packed formats work too:
    // two rows of 1-bit grey, 10 pixels wide, are 4 bytes, 2 a row. The height must not be 0.
    const size_t rowBytes = recipe.rows.size() / recipe.height;
    std::vector<png_bytep> rows(recipe.height);
    for (uint32_t y = 0; y < recipe.height; y++)
        rows[y] = const_cast<png_bytep>(recipe.rows.data() + y * rowBytes);
    // Given all rows at once, libpng makes the Adam7 passes itself, so interlaced and plain
    // recipes share this path.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Leans on the recipe's defaults, colour type 6 at 8 bits, so pixels must hold width x height x 4
// bytes.
std::vector<uint8_t> MakeRgbaPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels)
{
    PngRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.rows = pixels;
    return MakePng(recipe);
}

std::vector<uint8_t> MakeGif(const GifRecipe& recipe)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
    if (gif == nullptr)
        throw std::runtime_error("giflib could not open the fixture");
    std::vector<GifColorType> colours;
    for (size_t i = 0; i + 2 < recipe.palette.size(); i += 3)
        colours.push_back({recipe.palette[i], recipe.palette[i + 1], recipe.palette[i + 2]});
    // giflib makes a map only for a power-of-two number of colours. It copies the colours, and the
    // descriptor calls below copy the map, so it is freed here after the last frame.
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    // Graphics-control blocks belong to GIF89a; the version is chosen before the screen
    // descriptor, which is written after the signature.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, recipe.width, recipe.height, PaletteBits(colours.size()), 0, recipe.localPalette ? nullptr : map);
    // extraFrames = 2 writes three frames, all with the same indices.
    for (int frame = 0; frame <= recipe.extraFrames; frame++) {
        if (frame == 0 && recipe.transparentIndex >= 0) {
            // Flag byte with the transparency bit set, a two-byte delay of 0, then the index:
            // transparentIndex 3 gives {1, 0, 0, 3}. Only the first frame gets this block.
            const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(recipe.transparentIndex)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        }
        EGifPutImageDesc(gif, 0, 0, recipe.width, recipe.height, false, recipe.localPalette ? map : nullptr);
        for (int y = 0; y < recipe.height; y++)
            EGifPutLine(gif, const_cast<GifPixelType*>(recipe.indices.data() + y * recipe.width), recipe.width);
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    return out;
}

std::vector<uint8_t> MakeJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager goes in first, since jpeg_create_compress may already report through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // A null buffer of size 0 makes libjpeg allocate and grow the memory itself.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    // Must be set before jpeg_set_defaults, which picks the file's colour space from it.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress; the memory came from malloc, so
    // free releases it.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace zvtest
