// Feeds arbitrary bytes to the packed-page decoder, once as they come and once behind a "fioq"
// header of a small size, so the coded stream itself is exercised; a decoded page is read whole.

#include "Files/Graphics_API/PackedPage.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void ReadWhole(const DecodedImage& image)
{
    if (!image)
        return;
    uint32_t sum = 0;
    const size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
    for (size_t i = 0; i < bytes; i++)
        sum += image.pixels[i];
    volatile uint32_t keep = sum;
    (void)keep;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::vector<uint8_t> blob(data, data + size);
    ReadWhole(ReadPackedPage(blob.data(), blob.size()));
    if (size >= 2) {
        // The first two bytes pick a width and height of 1..16 texels.
        std::vector<uint8_t> framed = {'f', 'i', 'o', 'q', static_cast<uint8_t>(1 + (data[0] & 15)), 0,
                                       static_cast<uint8_t>(1 + (data[1] & 15)), 0, 0, 0, 0, 0};
        framed.insert(framed.end(), data + 2, data + size);
        ReadWhole(ReadPackedPage(framed.data(), framed.size()));
    }
    return 0;
}
