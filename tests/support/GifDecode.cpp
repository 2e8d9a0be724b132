/*
 * Decodes a GIF held in memory with giflib and copies out what tests compare. DecodeGif feeds the
 * bytes through ReadFromSource, lets giflib slurp the images in one go, then copies each into a
 * DecodedGifFrame, so the results outlive the giflib handle. ReadExtensions fills in the delay and
 * the loop flag, and Rgb later looks a pixel up in the copied palette.
 */
#include "support/GifDecode.h"

#include <gif_lib.h>

#include <cstring>

namespace zvtest {
namespace {
// Read cursor handed to giflib as its user data. It borrows the vector, so both must outlive the
// open handle.
struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

int ReadFromSource(GifFileType* file, GifByteType* into, int count)
{
    auto* source = static_cast<Source*>(file->UserData);
    const size_t left = source->bytes->size() - source->at;
    // Near the end fewer bytes are returned than asked for: with 10 bytes, at = 8 and count = 4, n
    // is 2. giflib takes the short count as a read error.
    const size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
    std::memcpy(into, source->bytes->data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

void ReadExtensions(const SavedImage& image, DecodedGifFrame& frame)
{
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        if (block.Function == GRAPHICS_EXT_FUNC_CODE) {
            GraphicsControlBlock control{};
            // A block that giflib rejects leaves the delay as it was; with several valid ones the
            // last wins.
            if (DGifExtensionToGCB(block.ByteCount, block.Bytes, &control) == GIF_OK)
                frame.delay = control.DelayTime;
        } else if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                   std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && i + 1 < image.ExtensionBlockCount) {
            // giflib stores an application block's data as the continuation entry that follows it:
            // the byte 1, then the loop count, low byte first. A count of 5 gives 1, 5, 0 and so
            // false.
            const ExtensionBlock& loop = image.ExtensionBlocks[i + 1];
            frame.loopsForever = loop.Function == CONTINUE_EXT_FUNC_CODE && loop.ByteCount == 3 && loop.Bytes[0] == 1 &&
                                 loop.Bytes[1] == 0 && loop.Bytes[2] == 0;
        }
    }
}
} // namespace

uint32_t DecodedGifFrame::Rgb(int x, int y) const
{
    const size_t index = indices[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    // Index 4 needs bytes 12 to 14, so a four-colour palette of 12 bytes yields 0xFFFFFFFF, which
    // no 0xRRGGBB colour can equal.
    if (index * 3 + 2 >= palette.size())
        return 0xFFFFFFFFu;
    return uint32_t{palette[index * 3]} << 16 | uint32_t{palette[index * 3 + 1]} << 8 | palette[index * 3 + 2];
}

bool DecodeGif(const std::vector<uint8_t>& bytes, DecodedGif& out, std::string& error)
{
    Source source{&bytes};
    int code = 0;
    GifFileType* file = DGifOpen(&source, ReadFromSource, &code);
    if (file == nullptr) {
        error = GifErrorString(code);
        return false;
    }
    if (DGifSlurp(file) != GIF_OK) {
        // The error code lives in the handle, so it is read before the close frees it.
        error = GifErrorString(file->Error);
        DGifCloseFile(file, &code);
        return false;
    }
    // Assigned only once the slurp has succeeded; on failure the caller's out stays as it was.
    out = {file->SWidth, file->SHeight, file->SBackGroundColor, {}};
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& image = file->SavedImages[i];
        DecodedGifFrame frame;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.indices.assign(image.RasterBits, image.RasterBits + static_cast<size_t>(frame.width) * frame.height);
        // With neither a local nor a global table the palette stays empty, and Rgb answers
        // 0xFFFFFFFF for each pixel.
        const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : file->SColorMap;
        for (int c = 0; map != nullptr && c < map->ColorCount; ++c)
            frame.palette.insert(frame.palette.end(), {map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
        ReadExtensions(image, frame);
        out.frames.push_back(std::move(frame));
    }
    DGifCloseFile(file, &code);
    return true;
}

} // namespace zvtest
