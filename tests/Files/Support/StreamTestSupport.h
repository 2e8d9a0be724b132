#pragma once
// What the stream tests share: hexadecimal views of a stream and a python3-made zlib block.

#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Hexadecimal text of a stream's written bytes, freed here.
inline std::string Hex(CStream& stream)
{
    char* text = nullptr;
    int32_t bytes = stream.ConvertToString(&text);
    std::string result = text == nullptr ? std::string() : std::string(text);
    EXPECT_EQ(result.size(), static_cast<size_t>(bytes) * 2);
    MemoryManager::Free(text);
    return result;
}

inline std::vector<uint8_t> Bytes(const CStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

inline std::unique_ptr<CStream> FromHex(const char* hex)
{
    auto stream = std::make_unique<CStream>(0);
    stream->ConvertFromString(hex);
    return stream;
}

// zlib.compress(b"The quick brown fox jumps over the lazy dog. " * 3) from python3.
inline const char kFoxBlock[] =
    "789C0BC94855282CCD4CCE56482ACA2FCF5348CBAF50C82ACD2D2856C82F4B2D5228014AE72456552AA4E4A7EB2"
    "984D04C3100F93C3076";
inline const std::string kFoxText = [] {
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += "The quick brown fox jumps over the lazy dog. ";
    return text;
}();
