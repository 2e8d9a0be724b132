#include "Files/Graphics_API/Image_GIF.h"

#include "Files/Base/Console.h"

#include <gif_lib.h>

#include <cstring>
#include <new>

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
        DGifCloseFile(gif, &error);
    }
};

// The transparent index of the first frame's last graphics-control block that sets one, or -1.
int TransparentIndex(const SavedImage& frame)
{
    int index = -1;
    for (int i = 0; i < frame.ExtensionBlockCount; i++) {
        const ExtensionBlock& block = frame.ExtensionBlocks[i];
        if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == 4 && (block.Bytes[0] & 1) != 0)
            index = block.Bytes[3];
    }
    return index;
}

} // namespace

DecodedImage ReadGIF(const uint8_t* data, size_t size)
{
    MemorySource source{data, data != nullptr ? size : 0, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadFromMemory, &error);
    if (gif == nullptr)
        return DecodedImage::Failure("not a GIF");
    GifCloser closer{gif};
    const int32_t width = gif->SWidth, height = gif->SHeight;
    const uint64_t pixels =
        static_cast<uint64_t>(width > 0 ? width : 0) * static_cast<uint64_t>(height > 0 ? height : 0);
    if (width <= 0 || height <= 0 || width > IMAGE_MAX_DIMENSION || height > IMAGE_MAX_DIMENSION ||
        pixels > size * MAX_PIXELS_PER_BYTE || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        DebugConsole.Output("ReadGIF :: a GIF error occured\n");
        return DecodedImage::Failure("the GIF cannot be read");
    }

    DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixels.reset(new (std::nothrow) uint8_t[pixels * 4]());
    if (!image.pixels)
        return DecodedImage::Failure("no memory for the GIF's pixels");
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* table = gif->SColorMap != nullptr ? gif->SColorMap : frame.ImageDesc.ColorMap;
    if (table == nullptr || frame.RasterBits == nullptr)
        return image;
    const int transparent = TransparentIndex(frame);
    // The frame is placed at its position on the screen; the screen outside it stays clear.
    const GifImageDesc& desc = frame.ImageDesc;
    for (int32_t fy = 0; fy < desc.Height; fy++) {
        const int32_t y = desc.Top + fy;
        if (y < 0 || y >= height)
            continue;
        for (int32_t fx = 0; fx < desc.Width; fx++) {
            const int32_t x = desc.Left + fx;
            if (x < 0 || x >= width)
                continue;
            const int index = frame.RasterBits[static_cast<size_t>(fy) * desc.Width + fx];
            uint8_t* out = image.pixels.get() + (static_cast<size_t>(y) * width + x) * 4;
            if (index < table->ColorCount) {
                out[0] = table->Colors[index].Red;
                out[1] = table->Colors[index].Green;
                out[2] = table->Colors[index].Blue;
            }
            out[3] = index == transparent ? 0 : 255;
        }
    }
    return image;
}
