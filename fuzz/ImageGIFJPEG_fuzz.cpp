// Feeds arbitrary bytes to the GIF and JPEG readers; a decoded image is read whole. JPEG library
// errors become run-time errors, which are only counted here.

#include "Files/Code/Code_Error.h"
#include "Files/Graphics_API/Image_GIF.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Fuzz_Input.h"

#include <cstdint>
#include <vector>

namespace {

void ReadWhole(const DecodedImage& image)
{
    if (!image)
        return;
    uint32_t sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4; i++)
        sum += image.pixels[i];
    volatile uint32_t keep = sum;
    (void)keep;
}

void CountError(const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    static KKErrorHandler previous = KKError_SetHandler(CountError);
    (void)previous;
    if (size > (1u << 20))
        return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    ReadWhole(ReadGIF(bytes.data(), bytes.size()));
    ReadWhole(ReadJPEG(bytes.data(), bytes.size()));
    return 0;
}
