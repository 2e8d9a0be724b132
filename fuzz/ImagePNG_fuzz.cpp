// Feeds arbitrary bytes to the PNG reader and its header-only size query (with the texture scale
// on, so halving runs too); a decoded image is read whole.

#include "Files/Graphics_API/Image_PNG.h"
#include "Fuzz_Input.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    if (size > (1u << 20))
        return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    int32_t width = 0, height = 0;
    ReadPNGSize(bytes.data(), bytes.size(), width, height);
    g_TextureGlobalScale = size % 3 == 0 ? 2 : 1;
    const DecodedImage image = ReadPNG(bytes.data(), bytes.size(), true);
    if (image) {
        uint32_t sum = 0;
        for (size_t i = 0; i < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4; i++)
            sum += image.pixels[i];
        volatile uint32_t keep = sum;
        (void)keep;
    }
    return 0;
}
