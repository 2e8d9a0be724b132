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

namespace {
// Where and how much of a copy lands; split when either side goes round its end.
struct CopyPlan {
    int64_t from = 0;
    int64_t to = 0;
    int64_t n = 0;
    bool split = false;
};

// The source side: a wrapping source is read round its end, any other is clamped and cut.
CopyPlan PlanSource(int32_t srcSize, int32_t srcOffset, int32_t length, bool srcWraps)
{
    CopyPlan plan;
    plan.n = length < 0 ? srcSize : length;
    if (srcWraps) {
        plan.from = Normalise(srcOffset, srcSize);
        plan.split = plan.from + plan.n > srcSize;
    } else {
        plan.from = std::max<int64_t>(srcOffset, 0);
        if (plan.from >= srcSize)
            plan.from = srcSize - 1;
        plan.n = std::min<int64_t>(plan.n, srcSize - plan.from);
    }
    return plan;
}

// The destination side of a block that cannot grow; false when nothing can land.
bool PlanFixedDestination(CopyPlan* plan, int64_t destSize, int32_t destOffset, bool destWraps)
{
    if (destSize < 1)
        return false;
    if (destWraps) {
        plan->to = Normalise(destOffset, destSize);
        plan->split = plan->split || plan->to + plan->n > destSize;
        return true;
    }
    plan->to = std::max<int64_t>(destOffset, 0);
    if (plan->to >= destSize)
        return false;
    plan->n = std::min<int64_t>(plan->n, destSize - plan->to);
    return true;
}

// Copies as planned, reporting each landed range; returns the destination offset after the last byte
// (taken round the end only for a wrapping destination, which alone goes on at 0).
template <typename Landed>
int32_t Carry(CopyPlan plan, uint8_t* dest, int64_t destSize, bool destWraps, const uint8_t* src, int64_t srcSize,
              Landed landed)
{
    if (!plan.split) {
        if (plan.n > 0)
            std::memmove(dest + plan.to, src + plan.from, static_cast<size_t>(plan.n));
        landed(plan.to + plan.n);
        return static_cast<int32_t>(plan.to + plan.n);
    }
    while (plan.n > 0) {
        const int64_t k = std::min({plan.n, destSize - plan.to, srcSize - plan.from});
        if (k <= 0)
            break;
        std::memmove(dest + plan.to, src + plan.from, static_cast<size_t>(k));
        landed(plan.to + k);
        plan.n -= k;
        plan.to += k;
        if (destWraps)
            plan.to %= destSize;
        plan.from = (plan.from + k) % srcSize;
    }
    return static_cast<int32_t>(plan.to);
}
} // namespace

int32_t CopyMemoryToBuffer(IBuffer* dest, const uint8_t* src, int32_t srcSize, int32_t srcOffset, int32_t length,
                           int32_t destOffset, bool grow, bool destWraps, bool srcWraps)
{
    if (dest == nullptr || src == nullptr || srcSize < 1)
        return -1;
    CopyPlan plan = PlanSource(srcSize, srcOffset, length, srcWraps);
    if (grow && dest->m_Kind == BUFFER_GROW) {
        plan.to = std::max<int64_t>(destOffset, 0);
        if (plan.to + plan.n > INT32_MAX - 1024)
            return -1;
        if (plan.to + plan.n > dest->m_Size)
            dest->Resize(static_cast<int32_t>(plan.to + plan.n));
        if (plan.to + plan.n > dest->m_Size)
            return -1;
        plan.split = plan.split || destWraps;
    } else if (!PlanFixedDestination(&plan, dest->m_Size, destOffset, destWraps)) {
        return -1;
    }
    return Carry(plan, dest->m_pData, dest->m_Size, destWraps, src, srcSize,
                 [dest](int64_t end) { dest->RaiseUsed(end); });
}

int32_t CopyMemoryToMemory(uint8_t* dest, int32_t destSize, const uint8_t* src, int32_t srcSize, int32_t srcOffset,
                           int32_t length, int32_t destOffset, bool destWraps, bool srcWraps)
{
    if (dest == nullptr || src == nullptr || srcSize < 1)
        return -1;
    CopyPlan plan = PlanSource(srcSize, srcOffset, length, srcWraps);
    if (!PlanFixedDestination(&plan, destSize, destOffset, destWraps))
        return -1;
    return Carry(plan, dest, destSize, destWraps, src, srcSize, [](int64_t) {});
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
