#include "Files/Graphics_API/Image_GIF.h"

#include "Files/Base/Console.h"
#include "Host/Image/ImageCodecs.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// An LZW code of at least 3 bits stands for at most 4096 pixels.
constexpr uint64_t MAX_PIXELS_PER_BYTE = 4096 * 8 / 3 + 1;

struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// A read that would pass the end of the data gives nothing.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<MemorySource*>(gif->UserData);
    if (count < 0 || static_cast<size_t>(count) > source->size - source->at)
        return 0;
    std::memcpy(out, source->data + source->at, static_cast<size_t>(count));
    source->at += static_cast<size_t>(count);
    return count;
}

struct GifCloser {
    GifFileType* gif;
    ~GifCloser()
    {
        int error = 0;
        host::ImageCodecs().DGifCloseFile(gif, &error);
    }
};

// The first frame as read: its place on the screen, its colour table, its raster and the transparent
// index of its last graphics-control block that sets one (-1 without).
struct FirstFrame {
    GifImageDesc desc{};
    std::unique_ptr<GifByteType[]> raster;
    int transparent = -1;
    bool read = false;
};

// The graphics-control block of an extension's first sub-block: 4 bytes, bit 0 of the first set
// when the fourth is the transparent index.
void ReadExtension(GifFileType* gif, FirstFrame& first, bool& ok)
{
    int function = 0;
    GifByteType* block = nullptr;
    if (host::ImageCodecs().DGifGetExtension(gif, &function, &block) != GIF_OK) {
        ok = false;
        return;
    }
    if (!first.read && function == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4 && (block[1] & 1) != 0)
        first.transparent = block[4];
    while (block != nullptr)
        if (host::ImageCodecs().DGifGetExtensionNext(gif, &block) != GIF_OK) {
            ok = false;
            return;
        }
}

// The rows of the first frame in their stored order (interlaced frames in four passes); every later
// frame is skipped without decoding. Each frame's declared size is checked before anything is read.
bool ReadFrame(GifFileType* gif, FirstFrame& first, const ImageLimits& limits, uint64_t budget)
{
    if (host::ImageCodecs().DGifGetImageDesc(gif) != GIF_OK)
        return false;
    const GifImageDesc& desc = gif->Image;
    if (!limits.Allows(desc.Width, desc.Height) || uint64_t(desc.Width) * uint64_t(desc.Height) > budget)
        return false;
    if (first.read) {
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (host::ImageCodecs().DGifGetCode(gif, &codeSize, &block) != GIF_OK)
            return false;
        while (block != nullptr)
            if (host::ImageCodecs().DGifGetCodeNext(gif, &block) != GIF_OK)
                return false;
        return true;
    }
    first.desc = desc;
    first.desc.ColorMap = nullptr;
    const size_t width = size_t(desc.Width);
    first.raster.reset(new (std::nothrow) GifByteType[width * size_t(desc.Height)]);
    if (!first.raster)
        return false;
    const auto readRow = [&](int row) {
        return host::ImageCodecs().DGifGetLine(gif, first.raster.get() + size_t(row) * width, desc.Width) == GIF_OK;
    };
    if (desc.Interlace) {
        constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; pass++)
            for (int row = kStart[pass]; row < desc.Height; row += kStep[pass])
                if (!readRow(row))
                    return false;
    } else {
        for (int row = 0; row < desc.Height; row++)
            if (!readRow(row))
                return false;
    }
    first.read = true;
    return true;
}

// Reads every record to the end; false when the file is damaged or declares a frame too large.
bool ReadRecords(GifFileType* gif, FirstFrame& first, const ImageLimits& limits, uint64_t budget)
{
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (host::ImageCodecs().DGifGetRecordType(gif, &type) != GIF_OK)
            return false;
        bool ok = true;
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE:
            ok = ReadFrame(gif, first, limits, budget);
            break;
        case EXTENSION_RECORD_TYPE:
            ReadExtension(gif, first, ok);
            break;
        case TERMINATE_RECORD_TYPE:
            return first.read;
        default:
            return false;
        }
        if (!ok)
            return false;
    }
}

} // namespace

DecodedImage ReadGIF(const uint8_t* data, size_t size, const ImageLimits& limits)
{
    MemorySource source{data, data != nullptr ? size : 0, 0};
    std::string moduleError;
    if (host::ImageCodecsLoad(&moduleError) == nullptr) {
        DebugConsole.Output("ReadGIF :: %s\n", moduleError.c_str());
        return DecodedImage::Failure("GIF images cannot be read: " + moduleError);
    }
    int error = 0;
    GifFileType* gif = host::ImageCodecs().DGifOpen(&source, ReadFromMemory, &error);
    if (gif == nullptr)
        return DecodedImage::Failure("not a GIF");
    GifCloser closer{gif};
    const int32_t width = gif->SWidth, height = gif->SHeight;
    // No frame can hold more pixels than its codes stand for.
    const uint64_t budget = size * MAX_PIXELS_PER_BYTE;
    FirstFrame first;
    if (!limits.Allows(width, height) || uint64_t(width) * uint64_t(height) > budget ||
        !ReadRecords(gif, first, limits, budget)) {
        DebugConsole.Output("ReadGIF :: a GIF error occured\n");
        return DecodedImage::Failure("the GIF cannot be read");
    }

    DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixels.reset(new (std::nothrow) uint8_t[size_t(width) * size_t(height) * 4]());
    if (!image.pixels)
        return DecodedImage::Failure("no memory for the GIF's pixels");
    const ColorMapObject* table = gif->SColorMap != nullptr ? gif->SColorMap : gif->SavedImages[0].ImageDesc.ColorMap;
    if (table == nullptr)
        return image;
    // The frame is placed at its position on the screen; the screen outside it stays clear.
    const GifImageDesc& desc = first.desc;
    for (int32_t fy = 0; fy < desc.Height; fy++) {
        const int32_t y = desc.Top + fy;
        if (y < 0 || y >= height)
            continue;
        for (int32_t fx = 0; fx < desc.Width; fx++) {
            const int32_t x = desc.Left + fx;
            if (x < 0 || x >= width)
                continue;
            const int index = first.raster[static_cast<size_t>(fy) * desc.Width + fx];
            uint8_t* out = image.pixels.get() + (static_cast<size_t>(y) * width + x) * 4;
            if (index < table->ColorCount) {
                out[0] = table->Colors[index].Red;
                out[1] = table->Colors[index].Green;
                out[2] = table->Colors[index].Blue;
            }
            out[3] = index == first.transparent ? 0 : 255;
        }
    }
    return image;
}
