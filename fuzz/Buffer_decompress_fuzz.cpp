// Feeds arbitrary bytes to buffer inflation as the used bytes of a buffer; whatever comes out must
// be the count it claims (read whole by a hash) and nothing may be read past the input.

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Value.h"
#include "Fuzz_Input.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    IBuffer buffer(bytes.data(), static_cast<int32_t>(size), BUFFER_FIXED, 1, false);
    buffer.m_UsedSize = static_cast<int32_t>(size);
    int32_t count = 0;
    if (uint8_t* block = buffer.Decompress(&count)) {
        IBuffer out(block, count, BUFFER_FIXED, 1, true);
        out.m_UsedSize = count;
        RValue crc{};
        out.CRC32(&crc, 0, -1);
    }
    return 0;
}
