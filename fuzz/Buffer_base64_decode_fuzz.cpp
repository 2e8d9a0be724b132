// Feeds arbitrary text to Base64 decoding into buffers of every kind at an offset the input picks,
// then encodes the result again; a text that lies about its length must not write past a buffer.

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Value.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1u << 20))
        return 0;
    const int32_t kind = data[0] % 5;
    const int32_t capacity = data[1] % 64;
    const int32_t offset = static_cast<int8_t>(data[2]);
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    IBuffer* buffer = kind == BUFFER_FAST ? static_cast<IBuffer*>(new Buffer_Fast(capacity, kind, 1))
                                          : new Buffer_Standard(capacity, kind, 1 << (data[1] >> 6));
    buffer->Base64Decode(text.c_str(), offset, static_cast<int8_t>(data[1]) < 0 ? -1 : data[1] % 16);
    RValue encoded{};
    buffer->Base64Encode(&encoded, offset, -1);
    RValue_Free(&encoded);
    delete buffer;
    return 0;
}
