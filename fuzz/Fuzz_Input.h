#pragma once
// What several fuzz targets do with their input: silence the standard output the loaders write
// to, take an exact copy of the bytes, or spell them as the hexadecimal text a script would pass.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// Sends the standard output to /dev/null, once.
inline void QuietStdout()
{
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
}

// An exact copy, so that a read one byte past the end is caught.
inline std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
    std::memcpy(exact.get(), data, size);
    return exact;
}

// The bytes from the second on as upper-case hexadecimal digits, two a byte (the first byte picks
// the reader's mode).
inline std::string HexTextAfterFirst(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 1; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}
