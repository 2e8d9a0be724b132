/*
 * Converts bytes to Base64 text and back, three bytes to four characters. Encoding indexes the
 * alphabet with six-bit pieces, and decoding maps characters back through ValueOf and regroups
 * them. The length function uses ValueOf on the last group too, so its end is judged as the
 * decoder judges it.
 */
#include "Files/Support/Support_Base64.h"

#include <cstring>

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The character's value in the alphabet; -1 for "=" and every other character.
int32_t ValueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

void Base64_Encode(const void* bytes, int32_t length, char* out)
{
    const auto* in = static_cast<const uint8_t*>(bytes);
    int32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // The bytes of "Man" make 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
        const uint32_t group = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
        *out++ = kAlphabet[group >> 18];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = kAlphabet[(group >> 6) & 63];
        *out++ = kAlphabet[group & 63];
    }
    const int32_t rest = length - i;
    if (rest > 0) {
        // Missing bytes count as zero bits: "M" alone gives 19 and 16, so "TQ==", while "Ma" gives
        // "TWE=".
        const uint32_t group = uint32_t{in[i]} << 16 | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0u);
        *out++ = kAlphabet[group >> 18];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
}

void Base64_Decode(const char* text, int32_t outSize, void* out, bool terminate)
{
    if (out == nullptr || outSize <= 0)
        return;
    auto* position = static_cast<uint8_t*>(out);
    // Bytes go up to the last one of the output, or the one before it when a NUL must follow.
    uint8_t* const limit = position + outSize - (terminate ? 1 : 0);
    int32_t values[4];
    int32_t n = 0;
    const char* c = text != nullptr ? text : "";
    for (; *c != '\0'; ++c) {
        const int32_t value = ValueOf(*c);
        if (value < 0)
            break;
        values[n++] = value;
        if (n < 4)
            continue;
        // The casts keep the low eight bits, dropping those that the byte before already took.
        const uint8_t group[3] = {static_cast<uint8_t>(values[0] << 2 | values[1] >> 4),
                                  static_cast<uint8_t>(values[1] << 4 | values[2] >> 2),
                                  static_cast<uint8_t>(values[2] << 6 | values[3])};
        for (uint8_t byte : group)
            if (position < limit)
                *position++ = byte;
        n = 0;
    }
    // Zeros fill the unread values, and only n - 1 bytes are whole: "TQ" gives the single byte
    // 0x4D, and a lone character gives none.
    if (n > 0) {
        for (int32_t k = n; k < 4; ++k)
            values[k] = 0;
        const uint8_t group[3] = {static_cast<uint8_t>(values[0] << 2 | values[1] >> 4),
                                  static_cast<uint8_t>(values[1] << 4 | values[2] >> 2),
                                  static_cast<uint8_t>(values[2] << 6 | values[3])};
        for (int32_t k = 0; k < n - 1; ++k)
            if (position < limit)
                *position++ = group[k];
    }
    // position stops at limit at the latest, so the NUL fits even when the output was cut short.
    if (terminate)
        *position = '\0';
}

int32_t Base64_DecodedLength(const char* text)
{
    if (text == nullptr)
        return 0;
    const size_t length = std::strlen(text);
    // The start of the last group of four.
    const int64_t last = static_cast<int64_t>((length + 3) & ~size_t{3}) - 4;
    if (last < 0)
        return 0;
    // Groups before the last count three bytes each. The loop then skips the last group's first
    // character, as n characters give n - 1 bytes: for "TWFuTQ==", last is 4, and 'Q' raises 3 to
    // 4 before '=' stops it.
    int64_t count = 3 * (last / 4);
    for (const char* c = text + last + 1; *c != '\0' && ValueOf(*c) >= 0; ++c)
        ++count;
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}
