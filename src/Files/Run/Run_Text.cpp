/*
 * Makes and edits heap texts for the run. A StringBuffer keeps one block that Printf appends to: a
 * first guess at the space comes from the format's length, then vsnprintf reports the real length
 * and Regrow enlarges the block until the text fits. The caller owns what Run_UrlEncode returns.
 */
#include "Files/Run/Run_Text.h"

#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool KeptInUrls(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Half again as much, in 64 bits so that a large buffer cannot wrap.
int64_t HalfAgain(int64_t n)
{
    return n * 3 / 2;
}

// Moves the text to storage of the new capacity; false, the buffer as it was, when none is had.
bool Regrow(StringBuffer* buffer, int64_t capacity)
{
    if (capacity > INT32_MAX)
        return false;
    auto* grown = static_cast<char*>(KK_REALLOC(buffer->text, static_cast<uint64_t>(capacity)));
    if (grown == nullptr)
        return false;
    // A first block holds no text yet, so it is ended at once; a block that grows already has its
    // NUL.
    if (buffer->text == nullptr)
        grown[0] = '\0';
    buffer->text = grown;
    buffer->capacity = static_cast<int32_t>(capacity);
    return true;
}

} // namespace

char* Run_UrlEncode(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    // The worst case is three characters for each byte plus the NUL: "a b" reserves 10 bytes and
    // uses 6 as "a%20b".
    auto* encoded = static_cast<char*>(KK_ALLOC(length * 3 + 1, false));
    if (encoded == nullptr)
        return nullptr;
    char* out = encoded;
    for (const char* at = text; *at != '\0'; ++at) {
        // Unsigned, because a negative char would print as eight hexadecimal digits and not two.
        const auto c = static_cast<unsigned char>(*at);
        if (KeptInUrls(c))
            *out++ = static_cast<char>(c);
        else
            out += std::snprintf(out, 4, "%%%02X", c);
    }
    *out = '\0';
    return encoded;
}

void Run_ReplaceQuotes(char* text)
{
    for (char* at = text; at != nullptr && *at != '\0'; ++at) {
        if (*at == '"')
            *at = ' ';
    }
}

bool StringBuffer::Reserve(StringBuffer* buffer, int32_t extra)
{
    // With capacity 24, used 20 and extra 40, half again gives 36, short of the 60 needed, so 90
    // is asked for.
    int64_t capacity = HalfAgain(buffer->capacity != 0 ? buffer->capacity : extra);
    const int64_t needed = static_cast<int64_t>(buffer->used) + extra;
    if (capacity < needed)
        capacity = HalfAgain(needed);
    return Regrow(buffer, capacity);
}

bool StringBuffer::Printf(StringBuffer* buffer, const char* format, ...)
{
    const auto formatLength = static_cast<int32_t>(std::min<size_t>(std::strlen(format), INT32_MAX / 2));
    const int32_t wanted = std::max(16, formatLength);
    if (buffer->text == nullptr || wanted > buffer->capacity - buffer->used - 1) {
        if (!Reserve(buffer, wanted))
            return false;
    }
    for (;;) {
        const int32_t room = buffer->capacity - buffer->used - 1;
        va_list arguments;
        // Each try starts the arguments afresh, since vsnprintf uses them up.
        va_start(arguments, format);
        const int written = std::vsnprintf(buffer->text + buffer->used, static_cast<size_t>(room) + 1, format, arguments);
        va_end(arguments);
        if (written >= 0 && written <= room) {
            buffer->used += written;
            return true;
        }
        // What was cut short goes; a format that cannot be written at all is not tried again.
        buffer->text[buffer->used] = '\0';
        if (written < 0)
            return false;
        // With capacity 24, used 20 and a text of 200, room is 3 and the step 197: capacity 221
        // leaves exactly 200 beside the NUL.
        const int64_t step = std::max<int64_t>(written - room, HalfAgain(std::max(32, formatLength)));
        if (!Regrow(buffer, buffer->capacity + step))
            return false;
    }
}

void StringBuffer::Free(StringBuffer* buffer)
{
    MemoryManager::Free(buffer->text);
    *buffer = StringBuffer{};
}
