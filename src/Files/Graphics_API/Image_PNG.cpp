#include "Files/Graphics_API/Image_PNG.h"

#include "Files/Base/Console.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <new>

int32_t g_TextureGlobalScale = 1;

namespace {

constexpr size_t PNG_SIGNATURE_BYTES = 8;
// Deflate expands a byte to at most about 1032 bytes: a header claiming more filtered row bytes
// than that allows cannot be backed by its data, and is refused before anything is allocated.
constexpr uint64_t MAX_INFLATE_RATIO = 1032;
constexpr uint64_t INFLATE_SLACK_BYTES = 4096;

// Everything a decode owns; libpng's errors jump back to the decode's set-up point, after which
// the owner frees what was made so far.
struct PngReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
    ImageLimits limits;
    char message[256] = {};

    ~PngReader()
    {
        delete[] rows;
        delete[] pixels;
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

void OnPngError(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Reads from the block after the signature; a read past its end is a library error.
void ReadFromBlock(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->at)
        png_error(png, "the PNG data ends early");
    std::memcpy(out, reader->data + reader->at, count);
    reader->at += count;
}

// Creates the library records and reads the header; false (with the reason) on any error.
bool OpenPng(PngReader& reader)
{
    if (reader.data == nullptr || reader.size < PNG_SIGNATURE_BYTES ||
        png_sig_cmp(reader.data, 0, PNG_SIGNATURE_BYTES) != 0) {
        std::snprintf(reader.message, sizeof reader.message, "Not a PNG");
        return false;
    }
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, OnPngError, OnPngWarning);
    if (reader.png == nullptr)
        return false;
    reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr)
        return false;
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_set_user_limits(reader.png, static_cast<png_uint_32>(reader.limits.maxSide),
                        static_cast<png_uint_32>(reader.limits.maxSide));
    reader.at = PNG_SIGNATURE_BYTES;
    png_set_read_fn(reader.png, &reader, ReadFromBlock);
    png_set_sig_bytes(reader.png, PNG_SIGNATURE_BYTES);
    png_read_info(reader.png, reader.info);
    return true;
}

// Sets the conversions to 8-bit RGBA and reads every row; false (with the reason) on any error.
bool DecodeRows(PngReader& reader)
{
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!reader.limits.Allows(width, height))
        png_error(png, "the PNG is larger than an image may be");
    const uint64_t sourceRowBytes =
        (uint64_t{width} * png_get_channels(png, info) * png_get_bit_depth(png, info) + 7) / 8;
    if (uint64_t{height} * (sourceRowBytes + 1) > (reader.size - reader.at) * MAX_INFLATE_RATIO + INFLATE_SLACK_BYTES)
        png_error(png, "the PNG data is too short for its size");

    const int colourType = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    // Only palette images take their alpha from a transparency chunk.
    if (colourType == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    else if ((colourType & PNG_COLOR_MASK_ALPHA) == 0)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != size_t{width} * 4)
        png_error(png, "the PNG cannot be converted to RGBA");

    reader.pixels = new (std::nothrow) uint8_t[rowBytes * height];
    reader.rows = new (std::nothrow) png_bytep[height];
    if (reader.pixels == nullptr || reader.rows == nullptr)
        png_error(png, "no memory for the PNG's pixels");
    for (png_uint_32 y = 0; y < height; y++)
        reader.rows[y] = reader.pixels + y * rowBytes;
    png_read_image(png, reader.rows);
    return true;
}

// Halves the image in place: each new texel the average (rounded down) of the 2 x 2 block at its
// source position, stepping through the source in 16.16 fixed point.
void HalveInPlace(uint8_t* pixels, int32_t& width, int32_t& height)
{
    const int32_t newWidth = width / 2, newHeight = height / 2;
    const uint32_t stepX = (static_cast<uint32_t>(width) << 16) / static_cast<uint32_t>(newWidth);
    const uint32_t stepY = (static_cast<uint32_t>(height) << 16) / static_cast<uint32_t>(newHeight);
    for (int32_t y = 0; y < newHeight; y++) {
        const uint32_t sy = static_cast<uint32_t>((uint64_t{stepY} * static_cast<uint32_t>(y)) >> 16);
        const uint32_t sy1 = sy + 1 < static_cast<uint32_t>(height) ? sy + 1 : sy;
        for (int32_t x = 0; x < newWidth; x++) {
            const uint32_t sx = static_cast<uint32_t>((uint64_t{stepX} * static_cast<uint32_t>(x)) >> 16);
            const uint32_t sx1 = sx + 1 < static_cast<uint32_t>(width) ? sx + 1 : sx;
            const uint8_t* a = pixels + (sy * static_cast<uint32_t>(width) + sx) * 4;
            const uint8_t* b = pixels + (sy * static_cast<uint32_t>(width) + sx1) * 4;
            const uint8_t* c = pixels + (sy1 * static_cast<uint32_t>(width) + sx) * 4;
            const uint8_t* d = pixels + (sy1 * static_cast<uint32_t>(width) + sx1) * 4;
            uint8_t* out = pixels + (static_cast<size_t>(y) * newWidth + x) * 4;
            for (int channel = 0; channel < 4; channel++)
                out[channel] = static_cast<uint8_t>((a[channel] + b[channel] + c[channel] + d[channel]) >> 2);
        }
    }
    width = newWidth;
    height = newHeight;
}

DecodedImage PngFailure(const PngReader& reader)
{
    if (std::strcmp(reader.message, "Not a PNG") == 0)
        DebugConsole.Output("Not a PNG\n");
    DebugConsole.Output("ReadPNG :: a PNG error occured\n");
    DecodedImage image = DecodedImage::Failure(reader.message[0] != '\0' ? reader.message : "libpng failed");
    image.width = -1;
    image.height = -1;
    return image;
}

} // namespace

DecodedImage ReadPNG(const uint8_t* data, size_t size, bool applyScale, const ImageLimits& limits)
{
    PngReader reader;
    reader.data = data;
    reader.size = size;
    reader.limits = limits;
    if (!OpenPng(reader) || !DecodeRows(reader))
        return PngFailure(reader);

    DecodedImage image;
    image.width = static_cast<int32_t>(png_get_image_width(reader.png, reader.info));
    image.height = static_cast<int32_t>(png_get_image_height(reader.png, reader.info));
    if (applyScale)
        for (int32_t scale = g_TextureGlobalScale; scale >= 2 && image.width >= 2 && image.height >= 2; scale >>= 1)
            HalveInPlace(reader.pixels, image.width, image.height);
    image.pixels.reset(reader.pixels);
    reader.pixels = nullptr;
    return image;
}

bool ReadPNGSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height)
{
    // The signature, then the header chunk: length 13, "IHDR", width and height (big-endian),
    // five more bytes and the chunk's checksum over its type and data.
    constexpr size_t HEADER_END = PNG_SIGNATURE_BYTES + 8 + 13 + 4;
    width = -1;
    height = -1;
    if (data == nullptr || size < HEADER_END || png_sig_cmp(data, 0, PNG_SIGNATURE_BYTES) != 0)
        return false;
    const uint8_t* chunk = data + PNG_SIGNATURE_BYTES;
    if (png_get_uint_32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0 ||
        png_get_uint_32(chunk + 8 + 13) != crc32(crc32(0, nullptr, 0), chunk + 4, 4 + 13))
        return false;
    const png_uint_32 w = png_get_uint_32(chunk + 8), h = png_get_uint_32(chunk + 12);
    if (w == 0 || h == 0 || w > PNG_UINT_31_MAX || h > PNG_UINT_31_MAX)
        return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}
