#pragma once
// Saved records as bytes for the tests of the save readers: what a record's Serialise writes, a
// fixed buffer over bytes to read them back, and s32 patches for damaged copies.

#include "Files/Buffer/IBuffer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The bytes object.Serialise writes.
template <typename Saved> std::vector<uint8_t> SavedBytesOf(Saved& object)
{
    IBuffer buffer;
    object.Serialise(&buffer);
    return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize);
}

// A fixed buffer over a copy of the bytes, exactly as long as they are.
struct Bytes {
    explicit Bytes(const std::vector<uint8_t>& bytes) : buffer(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1)
    {
        if (!bytes.empty())
            std::memcpy(buffer.m_pData, bytes.data(), bytes.size());
    }
    IBuffer buffer;
};

inline void PutS32(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

inline int32_t GetS32(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// The bytes in upper-case hex, two digits each, for comparing a record with the bytes it always had.
inline std::string HexOf(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (uint8_t byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}
