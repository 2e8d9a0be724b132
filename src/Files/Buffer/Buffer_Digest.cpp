// Checksums, Base64 and zlib compression over ranges of a buffer; none moves the cursor.
#include "Files/Buffer/IBuffer.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Support/Support_Base64.h"
#include "Files/Support/Support_Digest.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
struct Range {
    int64_t start = 0;
    int64_t length = 0;
};

// The range rule over the first limit bytes: the start clamped into them, the length cut at limit.
Range ClampedRange(int32_t offset, int32_t size, int32_t limit)
{
    // Without this an empty range would clamp its start to -1.
    if (limit <= 0)
        return {};
    Range range;
    range.start = std::max(offset, 0);
    // A start past the end falls back to the last byte: offset 12 and size 5 over a limit of 10
    // give start 9 and length 1.
    if (range.start >= limit)
        range.start = limit - 1;
    // A negative size asks for the whole limit, then is cut to what follows the start.
    range.length = std::min<int64_t>(size < 0 ? limit : size, limit - range.start);
    return range;
}

// Calls feed(bytes, count) over the range of the buffer: a wrap buffer goes round its end as often
// as the size asks, other kinds take the clamped range of the whole size.
template <typename Feed> void ForEachPiece(const IBuffer& buffer, int32_t offset, int32_t size, Feed feed)
{
    if (buffer.m_Size < 1)
        return;
    if (buffer.m_Kind != BUFFER_WRAP) {
        const Range range = ClampedRange(offset, size, buffer.m_Size);
        if (range.length > 0)
            feed(buffer.m_pData + range.start, static_cast<uint32_t>(range.length));
        return;
    }
    // The second modulo brings negative offsets into range: -3 in a buffer of 10 becomes 7.
    int64_t position = ((static_cast<int64_t>(offset) % buffer.m_Size) + buffer.m_Size) % buffer.m_Size;
    // From position 7 in a buffer of 10, a size of 25 is fed as pieces of 3, 10, 10 and 2 bytes.
    // Feeds must therefore carry their state from one piece to the next.
    for (int64_t left = size < 0 ? buffer.m_Size : size; left > 0;) {
        const int64_t k = std::min(left, buffer.m_Size - position);
        feed(buffer.m_pData + position, static_cast<uint32_t>(k));
        left -= k;
        position = 0;
    }
}
} // namespace

void IBuffer::MD5(RValue* out, int32_t offset, int32_t size)
{
    // An empty buffer leaves the result as it was, whereas SHA1 and CRC32 still store one for no
    // input.
    if (out == nullptr || m_Size == 0)
        return;
    MD5Context context;
    MD5Init(&context);
    ForEachPiece(*this, offset, size, [&](const uint8_t* bytes, uint32_t n) { MD5Update(&context, bytes, n); });
    MD5Final(&context);
    // Two hex digits for each of 16 bytes and a terminator; each snprintf ends its pair with a
    // zero that the next pair overwrites.
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", context.digest[i]);
    KKSetString(out, text);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t size)
{
    if (out == nullptr)
        return;
    SHA1Context context;
    SHA1Reset(&context);
    ForEachPiece(*this, offset, size, [&](const uint8_t* bytes, uint32_t n) { SHA1Input(&context, bytes, n); });
    SHA1Result(&context);
    char text[41];
    // The hash is five 32-bit words, printed as numbers with leading zeros kept, so each fills
    // exactly eight digits.
    for (int i = 0; i < 5; ++i)
        std::snprintf(text + 8 * i, 9, "%08x", context.intermediateHash[i]);
    KKSetString(out, text);
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t size)
{
    if (out == nullptr)
        return;
    // The running value passes through each piece, so a range that goes round the end gives the
    // same sum as those bytes in one run. It is stored as the last piece leaves it, with no
    // inversion here.
    uint32_t crc = 0xFFFFFFFFu;
    ForEachPiece(*this, offset, size, [&](const uint8_t* bytes, uint32_t n) {
        crc = CRC32_BufferContinue(bytes, static_cast<int32_t>(n), crc);
    });
    RValue_SetNumber(out, static_cast<double>(crc));
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size)
{
    if (out == nullptr)
        return;
    // Limited to the used bytes, while the checksums range over the whole size.
    const Range range = ClampedRange(offset, size, m_UsedSize);
    // Room for padded groups of four and the terminator. The division rounds down and the 4 makes
    // up for it: 1 byte gives 5, and 4 bytes give 9, both exact fits.
    const uint64_t room = static_cast<uint64_t>(range.length) * 4 / 3 + 4;
    char* text = static_cast<char*>(MemoryManager::Alloc(room, "IBuffer", __LINE__, false));
    Base64_Encode(m_pData + range.start, static_cast<int32_t>(range.length), text);
    KKSetString(out, text);
    MemoryManager::Free(text);
}

bool IBuffer::Base64Decode(const char* text, int32_t offset, int32_t size)
{
    if (text == nullptr)
        return false;
    const int32_t length = Base64_DecodedLength(text);
    // Text that decodes to nothing fails before the buffer is touched.
    if (length < 1)
        return false;
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(length), "IBuffer", __LINE__, true));
    Base64_Decode(text, length, block, false);
    // Here offset is where the bytes land in this buffer, and size limits how many decoded bytes
    // are taken, a negative one taking them all. A fixed buffer cuts what does not fit, and the
    // result is still true.
    CopyMemoryToBuffer(this, block, length, 0, size, offset, m_Kind == BUFFER_GROW || m_Size == 0,
                       m_Kind == BUFFER_WRAP, false);
    MemoryManager::Free(block);
    return true;
}

// Gives a zlib stream of the used bytes in the range, in a block the caller must release with
// MemoryManager::Free. An empty range or a failure gives null and a count of 0.
uint8_t* IBuffer::Compress(int32_t offset, int32_t size, int32_t* outCount)
{
    *outCount = 0;
    const Range range = ClampedRange(offset, size, m_UsedSize);
    if (range.length <= 0)
        return nullptr;
    // The worst-case size for this input, so compress has room even for data that does not shrink;
    // the call then replaces capacity with the size really written.
    uLongf capacity = compressBound(static_cast<uLong>(range.length));
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(capacity, "IBuffer", __LINE__, false));
    if (compress(block, &capacity, m_pData + range.start, static_cast<uLong>(range.length)) != Z_OK ||
        capacity > INT32_MAX) {
        MemoryManager::Free(block);
        return nullptr;
    }
    *outCount = static_cast<int32_t>(capacity);
    // Gives back the unused part of the worst-case room.
    return static_cast<uint8_t*>(MemoryManager::ReAlloc(block, capacity, "IBuffer", __LINE__));
}

// Inflates the used bytes from the buffer's start into a block that grows as needed and passes to
// the caller; null and a count of 0 on failure.
uint8_t* IBuffer::Decompress(int32_t* outCount)
{
    *outCount = 0;
    if (m_pData == nullptr || m_UsedSize < 1)
        return nullptr;
    z_stream stream{};
    stream.next_in = m_pData;
    stream.avail_in = static_cast<uInt>(m_UsedSize);
    const int init = inflateInit(&stream);
    if (init != Z_OK) {
        DebugConsole.Output("inflateInit failed with error:%d\n", init);
        return nullptr;
    }
    // Both the first size and the growth step: 1000 used bytes give 8192, 10000 give 20000.
    const uint64_t chunk = std::max<uint64_t>(2ull * static_cast<uint64_t>(m_UsedSize), 8192);
    uint64_t capacity = chunk;
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(capacity, "IBuffer", __LINE__, false));
    stream.next_out = block;
    stream.avail_out = static_cast<uInt>(capacity);
    for (;;) {
        // Input that ends early shows up here: once it is used up with output room left, the next
        // call can make no progress and returns an error instead of Z_OK, which ends the loop.
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            break;
        // Output room is always left, so any other answer (a truncated or corrupt stream) fails; more
        // output than an i32 count holds is refused rather than wrapped.
        if (result != Z_OK || stream.total_out >= INT32_MAX) {
            DebugConsole.Output("inflate failed with error:%d %s\n", result, stream.msg != nullptr ? stream.msg : "");
            inflateEnd(&stream);
            MemoryManager::Free(block);
            return nullptr;
        }
        if (stream.avail_out == 0) {
            // The block may move, so next_out is set again from the new address, past the bytes
            // already written: with a step of 8192, the second round writes from 8192 up to 16384.
            block = static_cast<uint8_t*>(MemoryManager::ReAlloc(block, capacity + chunk, "IBuffer", __LINE__));
            stream.next_out = block + capacity;
            stream.avail_out = static_cast<uInt>(chunk);
            capacity += chunk;
        }
    }
    // Releases zlib's inner state but leaves total_out readable for the count. The block keeps its
    // spare room, so the count alone tells where the data ends.
    inflateEnd(&stream);
    *outCount = static_cast<int32_t>(stream.total_out);
    return block;
}
