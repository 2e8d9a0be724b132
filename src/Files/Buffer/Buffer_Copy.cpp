// Range copies into buffers and the typed fill of a range; neither moves the cursor.
#include "Files/Buffer/Buffer_Encode.h"
#include "Files/Buffer/IBuffer.h"

#include <algorithm>
#include <cstring>

namespace {
int64_t Normalise(int64_t offset, int64_t size)
{
    return ((offset % size) + size) % size;
}
} // namespace

int32_t CopyMemoryToBuffer(IBuffer* dest, const uint8_t* src, int32_t srcSize, int32_t srcOffset, int32_t length,
                           int32_t destOffset, bool grow, bool destWraps, bool srcWraps)
{
    if (dest == nullptr || src == nullptr || srcSize < 1)
        return -1;
    int64_t n = length < 0 ? srcSize : length;
    int64_t from = srcOffset;
    bool split = false;
    if (srcWraps) {
        from = Normalise(from, srcSize);
        split = from + n > srcSize;
    } else {
        from = std::max<int64_t>(from, 0);
        if (from >= srcSize)
            from = srcSize - 1;
        n = std::min<int64_t>(n, srcSize - from);
    }
    int64_t to = destOffset;
    if (grow && dest->m_Kind == BUFFER_GROW) {
        to = std::max<int64_t>(to, 0);
        if (to + n > INT32_MAX - 1024)
            return -1;
        if (to + n > dest->m_Size)
            dest->Resize(static_cast<int32_t>(to + n));
        if (to + n > dest->m_Size)
            return -1;
        split = split || destWraps;
    } else {
        if (dest->m_Size < 1)
            return -1;
        if (destWraps) {
            to = Normalise(to, dest->m_Size);
            split = split || to + n > dest->m_Size;
        } else {
            to = std::max<int64_t>(to, 0);
            if (to >= dest->m_Size)
                return -1;
            n = std::min<int64_t>(n, dest->m_Size - to);
        }
    }
    if (!split) {
        if (n > 0)
            std::memmove(dest->m_pData + to, src + from, static_cast<size_t>(n));
        dest->RaiseUsed(to + n);
        return static_cast<int32_t>(to + n);
    }
    while (n > 0) {
        const int64_t k = std::min({n, dest->m_Size - to, srcSize - from});
        if (k <= 0)
            break;
        std::memmove(dest->m_pData + to, src + from, static_cast<size_t>(k));
        dest->RaiseUsed(to + k);
        n -= k;
        to = (to + k) % dest->m_Size;
        from = (from + k) % srcSize;
    }
    return static_cast<int32_t>(to);
}

void IBuffer::Copy(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset)
{
    if (dest == nullptr)
        return;
    CopyMemoryToBuffer(dest, m_pData, m_Size, srcOffset, size, destOffset,
                       dest->m_Kind == BUFFER_GROW || dest->m_Size == 0, dest->m_Kind == BUFFER_WRAP,
                       m_Kind == BUFFER_WRAP);
}

void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride, bool zeroGaps)
{
    if (m_Size == 0 || type < BUFFER_U8 || type > BUFFER_TEXT)
        return;
    BufferElement element;
    if (!Buffer_EncodeValue(type, value, true, &element))
        return;
    int64_t e = element.length;
    int64_t span = size < 0 ? m_Size : size;
    int64_t start = offset;
    if (m_Kind == BUFFER_WRAP) {
        start = Normalise(start, m_Size);
    } else {
        if (start < 0 || start >= m_Size)
            return;
        span = std::min<int64_t>(span, m_Size - start);
    }
    const bool strideMode = stride >= 1;
    if (strideMode)
        e = std::min<int64_t>(e, stride);
    const int64_t end = start + span;
    // Stores count bytes at the running position v (zeros for a null source), going round the end.
    auto store = [this](int64_t v, const uint8_t* bytes, int64_t count) {
        int64_t p = v % m_Size;
        RaiseUsed(p + count);
        for (int64_t i = 0; i < count;) {
            const int64_t k = std::min(count - i, m_Size - p);
            if (bytes != nullptr)
                std::memcpy(m_pData + p, bytes + i, static_cast<size_t>(k));
            else
                std::memset(m_pData + p, 0, static_cast<size_t>(k));
            i += k;
            p = (p + k) % m_Size;
        }
    };
    int64_t filled = 0;
    int64_t v = start;
    int64_t s = start;
    // An empty element (the empty text) leaves nothing to repeat: the range is all gap.
    bool atElement = e > 0 && e <= span && (strideMode || (start & (m_Alignment - 1)) == 0);
    while (filled < span) {
        if (atElement) {
            store(v, element.data, e);
            filled += e;
            v += e;
            atElement = false;
            continue;
        }
        const int64_t target = strideMode ? s + stride : (v + m_Alignment - 1) & ~static_cast<int64_t>(m_Alignment - 1);
        int64_t gapEnd = std::min(target, end);
        if (e == 0 || filled + (gapEnd - v) + e > span)
            gapEnd = end;
        const int64_t g = gapEnd - v;
        if (zeroGaps)
            store(v, nullptr, g);
        else
            RaiseUsed(v % m_Size + g);
        filled += g;
        v = s = gapEnd;
        if (filled + e > span || e == 0)
            break;
        atElement = true;
    }
}
