/*
 * Implements a growable byte buffer with one position shared by reading and writing, and converts
 * it to and from numbers, length-prefixed blocks, hex text, zlib data and files. Writes go through
 * Grow, which raises the size along with the block, so the size can exceed the bytes written;
 * ConvertToString and ZCompressStream therefore take just what lies before the position. A stream
 * either owns its block or borrows another's, and ReleaseData frees only an owned one. Saving and
 * loading fail until the g_StreamFileAreas callbacks are set.
 */
#include "Files/Support/Support_Stream.h"

#include "Files/Base/Console.h"
#include "Platform/HexDigit.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/Support_Scramble.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>
#include <zlib.h>

StreamFileAreas g_StreamFileAreas;

namespace {
// The allocator records block sizes in 31 bits and the stream reports its size in 32.
constexpr int64_t kMaxStreamBytes = 0x7FFFFFFF;
constexpr uint32_t kZlibChunk = 16384;
constexpr size_t kPathBytes = 4096;

// Puts the lowest byte first whatever the host's byte order: 0x01020304 with width 4 is stored as
// 04 03 02 01.
void StoreLittle(uint8_t* out, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t LoadLittle(const uint8_t* in, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

voidpf ZlibAlloc(voidpf, uInt items, uInt size)
{
    uint64_t bytes = static_cast<uint64_t>(items) * size;
    return MemoryManager::Alloc(bytes, __FILE__, __LINE__, true);
}

void ZlibFree(voidpf, voidpf block)
{
    MemoryManager::Free(block);
}

// Inflates the source's bytes from its position into the output stream; true only when the zlib
// stream's end was reached.
bool Inflate(CStream* source, CStream* output)
{
    z_stream zs{};
    zs.zalloc = ZlibAlloc;
    zs.zfree = ZlibFree;
    if (inflateInit(&zs) != Z_OK)
        return false;
    uint8_t window[kZlibChunk];
    bool ended = false;
    bool failed = false;
    while (!ended && !failed) {
        int64_t left = source->GetSize() - source->GetPosition();
        // Input that runs out before the zlib end marker leaves ended false, so a truncated stream
        // counts as a failure.
        if (left <= 0)
            break;
        uint32_t take = static_cast<uint32_t>(std::min<int64_t>(left, kZlibChunk));
        zs.next_in = const_cast<Bytef*>(source->GetData() + source->GetPosition());
        zs.avail_in = take;
        source->SetPosition(source->GetPosition() + take);
        // A full window means more output may be waiting, so inflate runs again on the same input.
        // If nothing was pending it returns Z_BUF_ERROR, which is not treated as a failure:
        // produced is 0, the window stays empty and the outer loop fetches the next chunk.
        do {
            zs.next_out = window;
            zs.avail_out = kZlibChunk;
            int result = inflate(&zs, Z_NO_FLUSH);
            if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) {
                failed = true;
                break;
            }
            int32_t produced = static_cast<int32_t>(kZlibChunk - zs.avail_out);
            if (produced > 0 && output->Write(window, produced) != produced) {
                failed = true;
                break;
            }
            if (result == Z_STREAM_END) {
                ended = true;
                break;
            }
        } while (zs.avail_out == 0);
    }
    inflateEnd(&zs);
    return ended && !failed;
}
} // namespace

CStream::CStream(int32_t size) : m_Borrowed(0), m_Size(0), m_Position(0), m_pData(nullptr)
{
    if (size > 0) {
        m_pData = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(size), __FILE__, __LINE__, true));
        if (m_pData != nullptr)
            m_Size = size;
    }
}

CStream::~CStream()
{
    ReleaseData();
}

void CStream::ReleaseData()
{
    if (m_Borrowed == 0)
        MemoryManager::Free(m_pData);
    m_pData = nullptr;
    // Cleared so that a block assigned after this call counts as owned; Attach sets it again for
    // the memory it is given.
    m_Borrowed = 0;
    m_Size = 0;
    m_Position = 0;
}

// Makes room for needed bytes at the position. A borrowed block is copied into one of our own
// rather than resized, since it belongs to someone else.
bool CStream::Grow(int64_t needed)
{
    if (needed < 0 || m_Position > kMaxStreamBytes - needed)
        return false;
    if (m_Position + needed <= m_Size)
        return true;
    // Doubling keeps repeated small writes from reallocating each time. With size 100, position 90
    // and 50 bytes needed, the capacity is max(200, 140) = 200, and since the size becomes the
    // capacity, 60 bytes of slack now count as data.
    int64_t capacity = std::min(std::max(2 * m_Size, m_Position + needed), kMaxStreamBytes);
    uint8_t* block;
    if (m_Borrowed != 0) {
        block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
        if (block == nullptr)
            return false;
        if (m_Size > 0)
            std::memcpy(block, m_pData, static_cast<size_t>(m_Size));
        m_Borrowed = 0;
    } else {
        block =
            static_cast<uint8_t*>(MemoryManager::ReAlloc(m_pData, static_cast<uint64_t>(capacity), __FILE__, __LINE__));
        if (block == nullptr)
            return false;
        // The added bytes lie inside the new size and can be read before anything is written
        // there, so they are cleared.
        std::memset(block + m_Size, 0, static_cast<size_t>(capacity - m_Size));
    }
    m_pData = block;
    m_Size = capacity;
    return true;
}

int64_t CStream::Append(const uint8_t* bytes, int64_t count)
{
    if (bytes == nullptr || count < 1 || !Grow(count))
        return 0;
    std::memmove(m_pData + m_Position, bytes, static_cast<size_t>(count));
    m_Position += count;
    return count;
}

int32_t CStream::Write(const void* source, int32_t count)
{
    return static_cast<int32_t>(Append(static_cast<const uint8_t*>(source), count));
}

// A value that finds no room is dropped and the position stays where it was, which is how
// ZCompressStream notices it after writing its length.
void CStream::WriteFixed(const void* bytes, int width)
{
    if (!Grow(width))
        return;
    std::memcpy(m_pData + m_Position, bytes, static_cast<size_t>(width));
    m_Position += width;
}

void CStream::WriteInteger(int32_t value)
{
    uint8_t bytes[4];
    StoreLittle(bytes, static_cast<uint32_t>(value), 4);
    WriteFixed(bytes, 4);
}

void CStream::WriteInt64(int64_t value)
{
    uint8_t bytes[8];
    StoreLittle(bytes, static_cast<uint64_t>(value), 8);
    WriteFixed(bytes, 8);
}

void CStream::WriteDouble(double value)
{
    uint8_t bytes[8];
    StoreLittle(bytes, std::bit_cast<uint64_t>(value), 8);
    WriteFixed(bytes, 8);
}

// Stores a 4-byte length and then the characters without a terminator: "hi" becomes 02 00 00 00 68
// 69. Null is stored like an empty text, and ReadString gives null back for both.
void CStream::WriteString(const char* text)
{
    size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length > static_cast<size_t>(kMaxStreamBytes))
        return;
    WriteInteger(static_cast<int32_t>(length));
    if (length > 0)
        Append(reinterpret_cast<const uint8_t*>(text), static_cast<int64_t>(length));
}

// Bytes beyond the size read as zero; the position moves by the whole width.
void CStream::ReadFixed(void* bytes, int width)
{
    std::memset(bytes, 0, static_cast<size_t>(width));
    // At or past the end the value is zero and the position stays. A read that starts inside the
    // data moves by its full width even when cut short: with size 6 and position 4, a 4-byte read
    // takes two bytes and ends at 8. The position can thus pass the size, which is why other
    // methods clamp the remaining count at zero.
    if (m_Position >= m_Size)
        return;
    int64_t available = std::min<int64_t>(width, m_Size - m_Position);
    std::memcpy(bytes, m_pData + m_Position, static_cast<size_t>(available));
    m_Position += width;
}

int32_t CStream::ReadInteger()
{
    uint8_t bytes[4];
    ReadFixed(bytes, 4);
    return static_cast<int32_t>(LoadLittle(bytes, 4));
}

int64_t CStream::ReadInt64()
{
    uint8_t bytes[8];
    ReadFixed(bytes, 8);
    return static_cast<int64_t>(LoadLittle(bytes, 8));
}

double CStream::ReadDouble()
{
    uint8_t bytes[8];
    ReadFixed(bytes, 8);
    return std::bit_cast<double>(LoadLittle(bytes, 8));
}

bool CStream::ReadBool()
{
    return ReadInteger() != 0;
}

// Reads a 4-byte length and checks that many bytes remain after it; a bad length puts the
// position back where it was.
bool CStream::ReadBlockLength(int64_t* length)
{
    int64_t start = m_Position;
    // Taken as unsigned, so a stored -1 becomes 4294967295 and fails the check instead of passing
    // as a negative length. At the end of the data the length reads as 0 and passes, so callers
    // see an empty block there, not a failure.
    int64_t value = static_cast<uint32_t>(ReadInteger());
    if (value > std::max<int64_t>(0, m_Size - m_Position)) {
        m_Position = start;
        return false;
    }
    *length = value;
    return true;
}

bool CStream::ReadString(char** text)
{
    *text = nullptr;
    int64_t length;
    if (!ReadBlockLength(&length))
        return false;
    // An empty text succeeds with *text left null, so callers must tell it from a failure by the
    // return value.
    if (length == 0)
        return true;
    auto* copy = static_cast<char*>(MemoryManager::Alloc(static_cast<uint64_t>(length) + 1, __FILE__, __LINE__, true));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, m_pData + m_Position, static_cast<size_t>(length));
    m_Position += length;
    *text = copy;
    return true;
}

// Copies what remains when that is less than count, and unlike ReadFixed does not move the
// position past the size.
int32_t CStream::ReadBytes(void* destination, int32_t count)
{
    if (destination == nullptr || count < 1 || m_Position >= m_Size)
        return 0;
    int64_t copied = std::min<int64_t>(count, m_Size - m_Position);
    std::memcpy(destination, m_pData + m_Position, static_cast<size_t>(copied));
    m_Position += copied;
    return static_cast<int32_t>(copied);
}

CStream* CStream::ReadStream()
{
    int64_t length;
    if (!ReadBlockLength(&length))
        return nullptr;
    auto* stream = new CStream(0);
    if (length > 0 && stream->Append(m_pData + m_Position, length) != length) {
        delete stream;
        return nullptr;
    }
    m_Position += length;
    stream->m_Position = 0;
    return stream;
}

// The generator restarts from the seed on every call, so a scrambled block must be read in one
// piece. With seed 5 the first three bytes have 5, 30 and 162 subtracted, the last being the low
// byte of 30 × 31 = 930.
int32_t CStream::ReadScrambled(void* destination, int32_t count, uint32_t seed)
{
    int32_t copied = ReadBytes(destination, count);
    Support_Unscramble(static_cast<uint8_t*>(destination), static_cast<size_t>(copied), seed);
    return copied;
}

bool CStream::SkipBlock()
{
    int64_t length;
    if (!ReadBlockLength(&length))
        return false;
    m_Position += length;
    return true;
}

// Origin 0 counts from the start, 1 from the position and 2 from the size: offset -4 from the end
// of 10 bytes gives 6. Another origin returns the position unchanged, and a target outside 0 to
// the size returns -1 without moving.
int32_t CStream::Seek(int32_t offset, int32_t origin)
{
    int64_t base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = m_Position;
        break;
    case 2:
        base = m_Size;
        break;
    default:
        return static_cast<int32_t>(m_Position);
    }
    return SetPosition(base + offset) ? static_cast<int32_t>(m_Position) : -1;
}

bool CStream::SetPosition(int64_t position)
{
    if (position < 0 || position > m_Size)
        return false;
    m_Position = position;
    return true;
}

// Count 0 takes the whole source from its first byte, whatever its position. A positive count
// takes up to that many bytes from the source's position, and a negative one copies nothing. With
// size 10 and position 8, count 5 copies 2 bytes.
int64_t CStream::CopyFrom(CStream* source, int64_t count)
{
    if (source == nullptr)
        return 0;
    int64_t start = count != 0 ? source->m_Position : 0;
    int64_t available = std::max<int64_t>(0, source->m_Size - start);
    int64_t bytes = count != 0 ? std::min(std::max<int64_t>(count, 0), available) : available;
    if (bytes > 0) {
        // Growth may move our data, which is also the source's when a stream copies itself.
        std::vector<uint8_t> own;
        const uint8_t* from = source->m_pData + start;
        if (source == this) {
            own.assign(from, from + bytes);
            from = own.data();
        }
        if (Append(from, bytes) != bytes)
            return 0;
    }
    source->m_Position = count != 0 ? start + bytes : source->m_Size;
    return bytes;
}

// Encodes the bytes before the position and returns their number, not the length of the text:
// bytes 1F A0 give "1FA0" and 2.
int32_t CStream::ConvertToString(char** text)
{
    *text = nullptr;
    int64_t bytes = std::min(m_Position, m_Size);
    if (bytes < 1)
        return 0;
    static const char kDigits[] = "0123456789ABCDEF";
    auto* hex =
        static_cast<char*>(MemoryManager::Alloc(static_cast<uint64_t>(bytes) * 2 + 1, __FILE__, __LINE__, false));
    if (hex == nullptr)
        return 0;
    for (int64_t i = 0; i < bytes; ++i) {
        hex[2 * i] = kDigits[m_pData[i] >> 4];
        hex[2 * i + 1] = kDigits[m_pData[i] & 0x0F];
    }
    hex[2 * bytes] = '\0';
    *text = hex;
    return static_cast<int32_t>(bytes);
}

// Decodes digit pairs up to the first character that breaks a pair: "1F2" gives the single byte
// 1F, and "xyz" leaves an empty stream. A null or empty text leaves the stream as it was.
void CStream::ConvertFromString(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    size_t run = 0;
    while (text[run] != '\0' && text[run + 1] != '\0' && HexDigit(text[run]) >= 0 && HexDigit(text[run + 1]) >= 0)
        run += 2;
    int64_t bytes = static_cast<int64_t>(run / 2);
    if (bytes > kMaxStreamBytes)
        return;
    uint8_t* block = nullptr;
    if (bytes > 0) {
        block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(bytes), __FILE__, __LINE__, false));
        if (block == nullptr)
            return;
        for (int64_t i = 0; i < bytes; ++i)
            block[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
    }
    // The old data goes after the new block is filled, so a failed allocation above leaves the
    // stream unchanged.
    ReleaseData();
    m_pData = block;
    m_Size = bytes;
}

CStream* CStream::ZDecompressStream()
{
    int64_t start = m_Position;
    // At the end of the data ReadInteger gives 0 without moving, so a stream filled with zlib data
    // and left at its end is inflated from its first byte.
    int64_t length = static_cast<uint32_t>(ReadInteger());
    if (length > std::max<int64_t>(0, m_Size - m_Position)) {
        m_Position = start;
        return nullptr;
    }
    DebugConsole.Output("ZDecompressStream %d\n", static_cast<int32_t>(length));
    // Length 0 stands for the stream's whole data.
    CStream view;
    if (length == 0) {
        view.Attach(m_pData, m_Size);
        m_Position = m_Size;
    } else {
        view.Attach(m_pData + m_Position, length);
        m_Position += length;
    }

    auto* output = new CStream(0);
    if (!Inflate(&view, output)) {
        delete output;
        return nullptr;
    }
    DebugConsole.Output("Done ZDecompressStream\n");
    // Trim the growth slack so the size is the inflated byte count.
    int64_t inflated = output->m_Position;
    if (inflated < output->m_Size) {
        void* trimmed = MemoryManager::ReAlloc(output->m_pData, static_cast<uint64_t>(inflated), __FILE__, __LINE__);
        if (trimmed != nullptr || inflated == 0)
            output->m_pData = static_cast<uint8_t*>(trimmed);
        output->m_Size = inflated;
    }
    output->m_Position = 0;
    return output;
}

// Packs the bytes before the position into a new stream, rewound to 0, that holds the packed
// length in 4 bytes and then the zlib data, the layout ZDecompressStream reads.
CStream* CStream::ZCompressStream()
{
    int64_t bytes = std::min(m_Position, m_Size);
    z_stream zs{};
    zs.zalloc = ZlibAlloc;
    zs.zfree = ZlibFree;
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK)
        return nullptr;
    // deflateBound gives an upper limit for the packed size, so one deflate call with Z_FINISH is
    // enough to end the stream; another result is a failure.
    uLong bound = deflateBound(&zs, static_cast<uLong>(bytes));
    std::vector<uint8_t> packed(bound);
    zs.next_in = m_pData;
    zs.avail_in = static_cast<uInt>(bytes);
    zs.next_out = packed.data();
    zs.avail_out = static_cast<uInt>(bound);
    int result = deflate(&zs, Z_FINISH);
    int64_t packedBytes = static_cast<int64_t>(zs.total_out);
    deflateEnd(&zs);
    if (result != Z_STREAM_END)
        return nullptr;
    auto* stream = new CStream(0);
    stream->WriteInteger(static_cast<int32_t>(packedBytes));
    if (stream->m_Position != 4 || stream->Append(packed.data(), packedBytes) != packedBytes) {
        delete stream;
        return nullptr;
    }
    stream->m_Position = 0;
    return stream;
}

// Opens the file an area gives for the name; null when the area is unset, refuses the name or the
// file does not open.
static FILE* OpenInArea(void (*area)(char*, size_t, const char*), const char* name, const char* mode)
{
    if (area == nullptr || name == nullptr)
        return nullptr;
    char path[kPathBytes];
    area(path, sizeof path, name);
    return path[0] != '\0' ? std::fopen(path, mode) : nullptr;
}

bool CStream::SaveToFile(const char* name)
{
    if (g_StreamFileAreas.savePath == nullptr || name == nullptr)
        return false;
    char path[kPathBytes];
    g_StreamFileAreas.savePath(path, sizeof path, name);
    // The callback captures nothing and gets the stream through the context pointer. It writes the
    // full size, growth slack included.
    return LoadSave_WriteFileWith(
        path,
        [](FILE* file, void* context) {
            const auto* stream = static_cast<const CStream*>(context);
            const auto size = static_cast<size_t>(stream->GetSize());
            return size == 0 || std::fwrite(stream->GetData(), 1, size, file) == size;
        },
        this);
}

// Looks in the save area before the bundle, so a saved file hides a bundled one of the same name.
// A file of 100 bytes with skip 16 gives 84 bytes; skip 100 gives an empty stream, and a larger
// skip fails.
bool CStream::LoadFromFile(const char* name, int64_t skip)
{
    if (skip < 0)
        return false;
    FILE* file = OpenInArea(g_StreamFileAreas.savePath, name, "rb");
    if (file == nullptr)
        file = OpenInArea(g_StreamFileAreas.bundlePath, name, "rb");
    if (file == nullptr)
        return false;
    int64_t fileBytes = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        fileBytes = std::ftell(file);
    int64_t bytes = fileBytes - skip;
    bool ok = fileBytes >= 0 && bytes >= 0 && bytes <= kMaxStreamBytes && std::fseek(file, skip, SEEK_SET) == 0;
    uint8_t* block = nullptr;
    if (ok && bytes > 0) {
        block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(bytes), __FILE__, __LINE__, false));
        ok = block != nullptr && std::fread(block, 1, static_cast<size_t>(bytes), file) == static_cast<size_t>(bytes);
    }
    std::fclose(file);
    if (!ok) {
        MemoryManager::Free(block);
        return false;
    }
    // Reached after a complete read, so a failed load keeps the old data and position.
    ReleaseData();
    m_pData = block;
    m_Size = bytes;
    return true;
}

// Points the stream at memory it does not own, which must stay valid while the stream uses it. The
// current block is released first, so data must not lie inside a block this stream owns.
void CStream::Attach(void* data, int64_t size)
{
    ReleaseData();
    m_pData = static_cast<uint8_t*>(data);
    m_Size = data == nullptr ? 0 : std::clamp<int64_t>(size, 0, kMaxStreamBytes);
    m_Borrowed = 1;
}

// The view holds a bare pointer into the source's block, so it goes stale once the source
// reallocates or frees that block. Borrowing from itself is refused because Attach would release
// the block first. With size 10, offset 6 allows count 4 but not 5, as 6 > 10 - 5.
bool CStream::BorrowFrom(CStream* source, int64_t offset, int64_t count)
{
    if (source == nullptr || source == this || offset < 0 || count < 0 || offset > source->m_Size - count)
        return false;
    Attach(count > 0 ? source->m_pData + offset : nullptr, count);
    return true;
}

// Growth raises the size too, to at least the position plus count, while the position stays.
bool CStream::Reserve(int64_t count)
{
    return Grow(count);
}
