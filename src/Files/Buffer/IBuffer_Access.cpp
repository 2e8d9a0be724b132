// Typed reads and writes at the cursor and at offsets, with the end-of-buffer rule of each kind.
#include "Files/Buffer/Buffer_Encode.h"
#include "Files/Buffer/IBuffer.h"

#include "Files/Code/Code_Getters.h"

#include <algorithm>
#include <cstring>

int32_t IBuffer::Write(int32_t type, const RValue* value)
{
    AlignPosition();
    if (m_Position >= m_Size) {
        if (Wraps())
            WrapPosition();
        else if (m_Kind != BUFFER_GROW)
            return -2;
    }
    BufferElement element;
    if (type < BUFFER_U8 || type > BUFFER_TEXT || !Buffer_EncodeValue(type, value, false, &element))
        return -1;
    const int64_t n = element.length;
    const int64_t end = static_cast<int64_t>(m_Position) + n;
    if (Wraps()) {
        WrapCopyIn(element.data, n);
        RaiseUsed(end);
        return 0;
    }
    if (end > m_Size) {
        if (m_Kind != BUFFER_GROW || end > INT32_MAX - 1024)
            return -2;
        int64_t size = m_Size == 0 ? 4 : static_cast<int64_t>(m_Size) * 2;
        while (size < end)
            size *= 2;
        Resize(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX - 1024)));
        if (end > m_Size)
            return -2;
    }
    if (n > 0)
        std::memcpy(m_pData + m_Position, element.data, static_cast<size_t>(n));
    m_Position = static_cast<int32_t>(end);
    RaiseUsed(end);
    return 0;
}

int32_t IBuffer::WriteArray(int32_t type, const uint8_t* bytes, int32_t count)
{
    if (type != BUFFER_U8)
        return -4;
    if (count <= 0 || bytes == nullptr)
        return 0;
    const int32_t start = std::max(m_Position, 0);
    const int64_t end = static_cast<int64_t>(start) + count;
    if (end > m_Size) {
        if (m_Kind != BUFFER_GROW || end > INT32_MAX - 1024)
            return -2;
        Resize(static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(m_Size) * 2, end)));
        if (end > m_Size)
            return -2;
    }
    std::memcpy(m_pData + start, bytes, static_cast<size_t>(count));
    m_Position = static_cast<int32_t>(end);
    RaiseUsed(end);
    return 0;
}

int32_t IBuffer::Read(int32_t type, RValue* out)
{
    RValue_SetNumber(out, 0.0);
    AlignPosition();
    if (m_Position >= m_Size) {
        if (!Wraps()) {
            RValue_SetNumber(out, -3.0);
            return -1;
        }
        WrapPosition();
    }
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        const int64_t length = Buffer_DecodeText(m_pData + m_Position, m_Size - m_Position, out);
        m_Position = static_cast<int32_t>(std::min<int64_t>(m_Position + length + 1, INT32_MAX));
        return 0;
    }
    const int32_t n = BufferTypeSize(type);
    if (n == 0)
        return -1;
    uint8_t bytes[8];
    if (Wraps()) {
        WrapCopyOut(bytes, n);
    } else {
        if (static_cast<int64_t>(m_Position) + n > m_Size) {
            RValue_SetNumber(out, -3.0);
            return -1;
        }
        std::memcpy(bytes, m_pData + m_Position, static_cast<size_t>(n));
        m_Position += n;
    }
    Buffer_DecodeValue(type, bytes, out);
    return 0;
}

void IBuffer::Peek(int32_t offset, int32_t type, RValue* out)
{
    if (offset < 0 || m_Size < 1)
        return;
    const int32_t n = BufferTypeSize(type);
    if (Wraps())
        offset %= m_Size;
    else if (offset > m_Size - n)
        return;
    if (type == BUFFER_STRING || type == BUFFER_TEXT) {
        Buffer_DecodeText(m_pData + offset, m_Size - offset, out);
        return;
    }
    RValue_SetNumber(out, 0.0);
    uint8_t bytes[8];
    for (int32_t i = 0, p = offset; i < n; ++i) {
        bytes[i] = m_pData[p];
        if (++p >= m_Size)
            p = 0;
    }
    Buffer_DecodeValue(type, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value)
{
    if (offset < 0 || type < BUFFER_U8 || type > BUFFER_TEXT || m_Size < 1)
        return;
    BufferElement element;
    if (type == BUFFER_U8 || type == BUFFER_S8) {
        element.bytes[0] = static_cast<uint8_t>(KKGetInt32(value, 0));
        element.data = element.bytes;
        element.length = 1;
    } else if (!Buffer_EncodeValue(type, value, false, &element)) {
        return;
    }
    const int64_t n = element.length;
    if (Wraps())
        offset %= m_Size;
    else if (offset > m_Size - n)
        return;
    RaiseUsed(offset + n);
    for (int64_t i = 0, p = offset; i < n; ++i) {
        m_pData[p] = element.data[i];
        if (++p >= m_Size)
            p = 0;
    }
}

int32_t Buffer_Fast::Write(int32_t type, const RValue* value)
{
    if (type != BUFFER_U8)
        return -4;
    if (m_Position >= m_Size || m_Position < 0)
        return -2;
    if (m_Position >= m_UsedSize)
        m_UsedSize = m_Position + 1;
    m_pData[m_Position++] = static_cast<uint8_t>(KKGetInt32(value, 0));
    return 0;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out)
{
    RValue_SetNumber(out, 0.0);
    if (type != BUFFER_U8)
        return -4;
    if (m_Position >= m_Size || m_Position < 0)
        return -2;
    RValue_SetNumber(out, m_pData[m_Position++]);
    return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out)
{
    RValue_SetNumber(out, 0.0);
    if (type == BUFFER_U8 && offset >= 0 && offset < m_Size)
        RValue_SetNumber(out, m_pData[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value)
{
    if (type != BUFFER_U8 || offset < 0 || offset >= m_Size)
        return;
    m_pData[offset] = static_cast<uint8_t>(KKGetInt32(value, 0));
    if (offset >= m_UsedSize)
        m_UsedSize = offset + 1;
}
