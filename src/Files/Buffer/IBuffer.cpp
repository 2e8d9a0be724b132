#include "Files/Buffer/IBuffer.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Getters.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
int32_t AlignmentFor(int32_t request)
{
    request = std::clamp(request, 1, 512);
    int32_t alignment = 1;
    while (alignment < request)
        alignment <<= 1;
    return alignment;
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFFu;
    if (((bits >> 23) & 0xFF) == 0xFF)
        return static_cast<uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 0x200u : 0u));
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00u);
    if (exponent <= 0) {
        if (exponent < -10)
            return static_cast<uint16_t>(sign);
        mantissa |= 0x800000u;
        const int32_t shift = 14 - exponent;
        uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1u)
            ++half;
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = sign | static_cast<uint32_t>(exponent) << 10 | mantissa >> 13;
    if (mantissa & 0x1000u)
        ++half;
    return static_cast<uint16_t>(half);
}

double HalfToDouble(uint16_t half)
{
    const int32_t exponent = (half >> 10) & 0x1F;
    const int32_t mantissa = half & 0x3FF;
    double value;
    if (exponent == 0)
        value = std::ldexp(mantissa, -24);
    else if (exponent == 31)
        value = mantissa == 0 ? INFINITY : NAN;
    else
        value = std::ldexp(mantissa + 1024, exponent - 25);
    return (half & 0x8000) != 0 ? -value : value;
}

void SetInt32(RValue* out, int32_t value)
{
    RValue_Free(out);
    out->v64 = value;
    out->flags = 0;
    out->kind = KIND_INT32;
}

void SetInt64(RValue* out, int64_t value)
{
    RValue_Free(out);
    out->v64 = value;
    out->flags = 0;
    out->kind = KIND_INT64;
}

const char* TextOf(const RValue* value)
{
    if (RValue_Kind(*value) == KIND_STRING)
        return value->pRefString != nullptr ? value->pRefString->m_pText : nullptr;
    return KKGetString(value, 0);
}
} // namespace

int32_t BufferTypeSize(int32_t type)
{
    switch (type) {
    case BUFFER_U8:
    case BUFFER_S8:
    case BUFFER_BOOL:
        return 1;
    case BUFFER_U16:
    case BUFFER_S16:
    case BUFFER_F16:
        return 2;
    case BUFFER_U32:
    case BUFFER_S32:
    case BUFFER_F32:
        return 4;
    case BUFFER_F64:
    case BUFFER_U64:
        return 8;
    default:
        return 0;
    }
}

IBuffer::IBuffer()
{
    m_Scratch.kind = KIND_NUMBER;
}

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment)
    : m_Size(std::max(size, 0)), m_Alignment(AlignmentFor(alignment)), m_Kind(kind)
{
    m_Scratch.kind = KIND_NUMBER;
    m_AllocatedSize = m_Size + m_Alignment;
    m_pRawBlock = MemoryManager::Alloc(static_cast<uint64_t>(m_AllocatedSize), "IBuffer", __LINE__, true);
    const auto raw = reinterpret_cast<uintptr_t>(m_pRawBlock);
    const auto mask = static_cast<uintptr_t>(m_Alignment - 1);
    m_pData = reinterpret_cast<uint8_t*>((raw + mask) & ~mask);
}

IBuffer::IBuffer(void* data, int32_t size, int32_t kind, int32_t alignment, bool owns)
    : m_pRawBlock(data), m_pData(static_cast<uint8_t*>(data)), m_Size(std::max(size, 0)),
      m_Alignment(AlignmentFor(alignment)), m_Kind(kind), m_OwnsData(owns)
{
    m_Scratch.kind = KIND_NUMBER;
    m_AllocatedSize = m_Size + m_Alignment;
}

IBuffer::~IBuffer()
{
    RValue_Free(&m_Scratch);
    if (m_OwnsData && m_pRawBlock != nullptr)
        MemoryManager::Free(m_pRawBlock);
    m_pRawBlock = nullptr;
    m_pData = nullptr;
    m_Size = m_AllocatedSize = m_UsedSize = 0;
}

void IBuffer::AlignPosition()
{
    const int64_t aligned =
        (static_cast<int64_t>(m_Position) + m_Alignment - 1) & ~static_cast<int64_t>(m_Alignment - 1);
    m_Position = static_cast<int32_t>(std::min<int64_t>(aligned, INT32_MAX));
}

void IBuffer::RaiseUsed(int64_t end)
{
    m_UsedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(m_UsedSize, end), m_Size));
}

bool IBuffer::EnsureRoom(int64_t end)
{
    if (end <= m_Size)
        return true;
    if (m_Kind != BUFFER_GROW || end > INT32_MAX)
        return false;
    int64_t size = m_Size == 0 ? 4 : m_Size;
    if (m_Size != 0)
        size *= 2;
    while (size < end)
        size *= 2;
    Resize(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)));
    return m_Size >= end;
}

int32_t IBuffer::Resize(int32_t newSize)
{
    if (newSize < 0)
        return m_UsedSize;
    const int32_t allocated = newSize + m_Alignment;
    void* raw = MemoryManager::Alloc(static_cast<uint64_t>(allocated), "IBuffer", __LINE__, false);
    if (raw == nullptr)
        return m_UsedSize;
    const auto mask = static_cast<uintptr_t>(m_Alignment - 1);
    auto* data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + mask) & ~mask);
    const int32_t keep = std::min(m_Size, newSize);
    if (keep > 0)
        std::memcpy(data, m_pData, static_cast<size_t>(keep));
    std::memset(data + keep, 0, static_cast<size_t>(newSize - keep));
    if (m_OwnsData && m_pRawBlock != nullptr)
        MemoryManager::Free(m_pRawBlock);
    m_pRawBlock = raw;
    m_pData = data;
    m_AllocatedSize = allocated;
    m_Size = newSize;
    m_OwnsData = true;
    if (m_Position >= newSize) {
        m_Position = 0;
        m_WrapPhase = 0;
    }
    m_UsedSize = std::min(std::max(m_UsedSize, m_Position), newSize);
    return m_UsedSize;
}

int32_t IBuffer::Write(int32_t type, const RValue* value)
{
    AlignPosition();
    if (m_Position >= m_Size && m_Kind != BUFFER_GROW)
        return -2;
    if (type < BUFFER_U8 || type > BUFFER_TEXT)
        return -1;
    uint8_t bytes[8];
    const uint8_t* source = bytes;
    int64_t n = BufferTypeSize(type);
    switch (type) {
    case BUFFER_U8:
    case BUFFER_S8: {
        const int32_t v = KKGetInt32(value, 0);
        bytes[0] = static_cast<uint8_t>(v);
        break;
    }
    case BUFFER_U16: {
        const auto v = static_cast<uint16_t>(KKGetUint32(value, 0));
        std::memcpy(bytes, &v, 2);
        break;
    }
    case BUFFER_S16: {
        const auto v = static_cast<int16_t>(KKGetInt32(value, 0));
        std::memcpy(bytes, &v, 2);
        break;
    }
    case BUFFER_U32: {
        const uint32_t v = KKGetUint32(value, 0);
        std::memcpy(bytes, &v, 4);
        break;
    }
    case BUFFER_S32: {
        const int32_t v = KKGetInt32(value, 0);
        std::memcpy(bytes, &v, 4);
        break;
    }
    case BUFFER_F16: {
        const uint16_t v = FloatToHalf(static_cast<float>(KKGetReal(value, 0)));
        std::memcpy(bytes, &v, 2);
        break;
    }
    case BUFFER_F32: {
        const float v = KKGetFloat(value, 0);
        std::memcpy(bytes, &v, 4);
        break;
    }
    case BUFFER_F64: {
        const double v = KKGetReal(value, 0);
        std::memcpy(bytes, &v, 8);
        break;
    }
    case BUFFER_BOOL:
        bytes[0] = KKGetBool(value, 0) ? 1 : 0;
        break;
    case BUFFER_U64: {
        const int64_t v = RValue_ToInt64(value);
        std::memcpy(bytes, &v, 8);
        break;
    }
    default: {
        const char* text = TextOf(value);
        if (text == nullptr)
            return -1;
        source = reinterpret_cast<const uint8_t*>(text);
        n = static_cast<int64_t>(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
        break;
    }
    }
    const int64_t end = static_cast<int64_t>(m_Position) + n;
    if (!EnsureRoom(end))
        return -2;
    if (n > 0)
        std::memcpy(m_pData + m_Position, source, static_cast<size_t>(n));
    m_Position = static_cast<int32_t>(end);
    RaiseUsed(m_Position);
    return 0;
}

int32_t IBuffer::Read(int32_t type, RValue* out)
{
    RValue_SetNumber(out, 0.0);
    AlignPosition();
    if (m_Position >= m_Size) {
        RValue_SetNumber(out, -3.0);
        return -1;
    }
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        const auto* start = m_pData + m_Position;
        const size_t room = static_cast<size_t>(m_Size - m_Position);
        const auto* end = static_cast<const uint8_t*>(std::memchr(start, 0, room));
        const size_t length = end != nullptr ? static_cast<size_t>(end - start) : room;
        char* text = static_cast<char*>(MemoryManager::Alloc(length + 1, "IBuffer", __LINE__, false));
        std::memcpy(text, start, length);
        text[length] = '\0';
        KKSetString(out, text);
        MemoryManager::Free(text);
        m_Position = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m_Position) + length + 1, INT32_MAX));
        return 0;
    }
    const int32_t n = BufferTypeSize(type);
    if (n == 0)
        return -1;
    if (static_cast<int64_t>(m_Position) + n > m_Size) {
        RValue_SetNumber(out, -3.0);
        return -1;
    }
    uint8_t bytes[8] = {};
    std::memcpy(bytes, m_pData + m_Position, static_cast<size_t>(n));
    m_Position += n;
    switch (type) {
    case BUFFER_U8:
    case BUFFER_BOOL:
        SetInt32(out, bytes[0]);
        break;
    case BUFFER_S8:
        SetInt32(out, static_cast<int8_t>(bytes[0]));
        break;
    case BUFFER_U16: {
        uint16_t v;
        std::memcpy(&v, bytes, 2);
        SetInt32(out, v);
        break;
    }
    case BUFFER_S16: {
        int16_t v;
        std::memcpy(&v, bytes, 2);
        SetInt32(out, v);
        break;
    }
    case BUFFER_U32: {
        uint32_t v;
        std::memcpy(&v, bytes, 4);
        SetInt64(out, v);
        break;
    }
    case BUFFER_S32: {
        int32_t v;
        std::memcpy(&v, bytes, 4);
        SetInt32(out, v);
        break;
    }
    case BUFFER_F16: {
        uint16_t v;
        std::memcpy(&v, bytes, 2);
        RValue_SetNumber(out, HalfToDouble(v));
        break;
    }
    case BUFFER_F32: {
        float v;
        std::memcpy(&v, bytes, 4);
        RValue_SetNumber(out, v);
        break;
    }
    case BUFFER_F64: {
        double v;
        std::memcpy(&v, bytes, 8);
        RValue_SetNumber(out, v);
        break;
    }
    default: {
        int64_t v;
        std::memcpy(&v, bytes, 8);
        SetInt64(out, v);
        break;
    }
    }
    return 0;
}

int32_t IBuffer::Seek(int32_t mode, int32_t offset)
{
    switch (mode) {
    case 0:
        m_WrapPhase = 0;
        m_Position = std::max(offset, 0);
        break;
    case 1:
        m_Position = static_cast<int32_t>(
            std::clamp<int64_t>(static_cast<int64_t>(m_Position) + offset, 0, static_cast<int64_t>(INT32_MAX)));
        break;
    case 2:
        m_WrapPhase = 0;
        m_Position = m_Size - std::min(std::max(offset, 0), m_Size);
        break;
    default:
        break;
    }
    return m_Position;
}

void IBuffer::Copy(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset)
{
    if (dest == nullptr)
        return;
    CopyMemoryToBuffer(dest, m_pData, m_Size, srcOffset, size, destOffset,
                       dest->m_Kind == BUFFER_GROW || dest->m_Size == 0, dest->m_Kind == BUFFER_WRAP,
                       m_Kind == BUFFER_WRAP);
}

int32_t IBuffer::WriteBlock(const void* src, int32_t size, int32_t count)
{
    if (src == nullptr)
        return 0;
    const int64_t n = static_cast<int64_t>(size) * count;
    if (n <= 0) {
        RaiseUsed(m_Position);
        return 0;
    }
    const int32_t start = std::max(m_Position, 0);
    int64_t length = n;
    if (m_Kind == BUFFER_GROW) {
        if (start + n > INT32_MAX)
            return 0;
        if (start + n > m_Size)
            Resize(static_cast<int32_t>(start + n));
        if (start + n > m_Size)
            return 0;
    } else {
        if (start >= m_Size)
            return 0;
        length = std::min<int64_t>(n, m_Size - start);
    }
    std::memcpy(m_pData + start, src, static_cast<size_t>(length));
    m_Position = static_cast<int32_t>(start + length);
    RaiseUsed(m_Position);
    return static_cast<int32_t>(length);
}

int32_t IBuffer::ReadBlock(void* dest, int32_t size, int32_t count)
{
    const int64_t n = static_cast<int64_t>(size) * count;
    if (dest == nullptr || n <= 0)
        return 0;
    const int32_t start = std::max(m_Position, 0);
    if (start >= m_Size)
        return 0;
    const int64_t length = std::min<int64_t>(n, m_Size - start);
    std::memcpy(dest, m_pData + start, static_cast<size_t>(length));
    m_Position = static_cast<int32_t>(start + length);
    return static_cast<int32_t>(length);
}

int32_t IBuffer::WriteString(const char* text)
{
    KKSetString(&m_Scratch, text != nullptr ? text : "\x04");
    const int32_t code = Write(BUFFER_STRING, &m_Scratch);
    RValue_SetUndefined(&m_Scratch);
    return code;
}

char* IBuffer::ReadString()
{
    char* copy = nullptr;
    if (Read(BUFFER_STRING, &m_Scratch) == 0 && RValue_Kind(m_Scratch) == KIND_STRING &&
        m_Scratch.pRefString != nullptr)
        copy = KKStrDup(m_Scratch.pRefString->m_pText);
    RValue_SetUndefined(&m_Scratch);
    return copy;
}

int32_t IBuffer::WriteNumber(int32_t type, double value)
{
    RValue_Free(&m_Scratch);
    m_Scratch.val = value;
    m_Scratch.flags = 0;
    m_Scratch.kind = KIND_NUMBER;
    return Write(type, &m_Scratch);
}

int32_t IBuffer::WriteU64(uint64_t value)
{
    RValue_Free(&m_Scratch);
    m_Scratch.v64 = static_cast<int64_t>(value);
    m_Scratch.flags = 0;
    m_Scratch.kind = KIND_INT64;
    return Write(BUFFER_U64, &m_Scratch);
}

int32_t CopyMemoryToBuffer(IBuffer* dest, const uint8_t* src, int32_t srcSize, int32_t srcOffset, int32_t length,
                           int32_t destOffset, bool grow, bool destWraps, bool)
{
    if (dest == nullptr || src == nullptr || srcSize < 1)
        return -1;
    int64_t n = length < 0 ? srcSize : length;
    int32_t offset = std::max(srcOffset, 0);
    if (offset >= srcSize)
        offset = srcSize - 1;
    n = std::min<int64_t>(n, srcSize - offset);
    if (grow && dest->m_Kind == BUFFER_GROW) {
        destOffset = std::max(destOffset, 0);
        if (destOffset + n > INT32_MAX)
            return -1;
        if (destOffset + n > dest->m_Size)
            dest->Resize(static_cast<int32_t>(destOffset + n));
        if (destOffset + n > dest->m_Size)
            return -1;
    } else {
        if (dest->m_Size < 1 || destWraps)
            return -1;
        destOffset = std::max(destOffset, 0);
        if (destOffset >= dest->m_Size)
            return -1;
        n = std::min<int64_t>(n, dest->m_Size - destOffset);
    }
    if (n > 0)
        std::memmove(dest->m_pData + destOffset, src + offset, static_cast<size_t>(n));
    const int64_t end = destOffset + n;
    dest->m_UsedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(dest->m_UsedSize, end), dest->m_Size));
    return static_cast<int32_t>(end);
}
