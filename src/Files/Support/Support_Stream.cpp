#include "Files/Support/Support_Stream.h"

#include "Files/Support/Support_Hex.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
// The allocator records block sizes in 31 bits and the stream reports its size in 32.
constexpr int64_t kMaxStreamBytes = 0x7FFFFFFF;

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

// Reads a 4-byte length and checks that many bytes remain after it; a bad length puts the
// position back where it was.
bool CStream::ReadBlockLength(int64_t* length)
{
    int64_t start = m_Position;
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

void CStream::ConvertFromString(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    size_t run = 0;
    while (text[run] != '\0' && text[run + 1] != '\0' && Support_HexDigit(text[run]) >= 0 &&
           Support_HexDigit(text[run + 1]) >= 0)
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
            block[i] = static_cast<uint8_t>(Support_HexDigit(text[2 * i]) << 4 | Support_HexDigit(text[2 * i + 1]));
    }
    ReleaseData();
    m_pData = block;
    m_Size = bytes;
}
