/*
 * Manages a buffer's memory and cursor, moves raw blocks, and offers text and number helpers on
 * top of the typed access. Allocated blocks carry spare bytes so that m_pData can sit on an
 * aligned address, while m_pRawBlock keeps the pointer that must be freed. In a wrap buffer
 * m_WrapPhase remembers how far the completed turns have shifted the start of the buffer against
 * the alignment; aligning, wrapping and seeking all share it. The text and number helpers pass
 * their value through m_Scratch to the virtual Write and Read.
 */
#include "Files/Buffer/IBuffer.h"

#include "Files/Code/Code_Convert.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace {
// Requests above 1024 take 1024, below 1 take 1.
int32_t AlignmentFor(int32_t request)
{
    request = std::clamp(request, 1, 1024);
    int32_t alignment = 1;
    // Doubling stops at the first power of two not below the request, so 5 gives 8. The bit masks
    // built from the alignment need a power of two.
    while (alignment < request)
        alignment <<= 1;
    return alignment;
}

uint8_t* AlignedData(void* raw, int32_t alignment)
{
    // Rounds the address up: with alignment 16, an address ending in 0x09 moves to 0x10. The shift
    // is at most alignment - 1 bytes.
    const auto mask = static_cast<uintptr_t>(alignment - 1);
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + mask) & ~mask);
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
    // The extra m_Alignment bytes cover the shift made by AlignedData, so m_Size bytes still fit
    // behind the aligned start.
    m_AllocatedSize = m_Size + m_Alignment;
    m_pRawBlock = MemoryManager::Alloc(static_cast<uint64_t>(m_AllocatedSize), "IBuffer", __LINE__, true);
    m_pData = AlignedData(m_pRawBlock, m_Alignment);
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

// Aligns the logical stream position, not the offset. With size 10, alignment 4 and one turn done
// the phase is 2, so cursor 1 is stream place 11 and moves to offset 2, place 12. The result may
// lie at or past the end; the callers deal with that.
void IBuffer::AlignPositionSlow()
{
    const int64_t phase = m_Kind == BUFFER_WRAP ? m_WrapPhase : 0;
    const int64_t aligned =
        ((static_cast<int64_t>(m_Position) + phase + m_Alignment - 1) & ~static_cast<int64_t>(m_Alignment - 1)) - phase;
    m_Position = static_cast<int32_t>(std::min<int64_t>(aligned, INT32_MAX));
}

void IBuffer::WrapPosition()
{
    if (!Wraps())
        return;
    // Whole turns at once keep a far cursor from looping; the phase moves by size per turn.
    const int64_t turns = m_Position / m_Size;
    if (turns == 0)
        return;
    m_Position -= static_cast<int32_t>(turns * m_Size);
    // With size 10 and alignment 4, cursor 15 becomes 5 and the phase grows by 10 % 4 = 2.
    // Reducing the turns first keeps the product small without changing the remainder.
    m_WrapPhase = static_cast<int32_t>((m_WrapPhase + (turns % m_Alignment) * m_Size) % m_Alignment);
}

// Needs the cursor inside the buffer on entry. When count exceeds the size, later bytes overwrite
// earlier ones.
void IBuffer::WrapCopyIn(const uint8_t* bytes, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        m_pData[m_Position++] = bytes[i];
        if (m_Position >= m_Size) {
            m_Position = 0;
            m_WrapPhase = (m_WrapPhase + m_Size) % m_Alignment;
        }
    }
}

// Mirror of WrapCopyIn: cursor and phase must advance in the same way, or reads would align
// differently from the writes.
void IBuffer::WrapCopyOut(uint8_t* bytes, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        bytes[i] = m_pData[m_Position++];
        if (m_Position >= m_Size) {
            m_Position = 0;
            m_WrapPhase = (m_WrapPhase + m_Size) % m_Alignment;
        }
    }
}

// Builds the new block completely before letting go of the old one, so a refused size or a failed
// allocation leaves the buffer as it was. Pointers into the old data must not be kept across a
// successful call.
int32_t IBuffer::Resize(int32_t newSize)
{
    // The upper limit keeps newSize + m_Alignment within 32 bits.
    if (newSize < 0 || newSize > INT32_MAX - m_Alignment)
        return m_UsedSize;
    const int32_t allocated = newSize + m_Alignment;
    void* raw = MemoryManager::Alloc(static_cast<uint64_t>(allocated), "IBuffer", __LINE__, false);
    if (raw == nullptr)
        return m_UsedSize;
    uint8_t* data = AlignedData(raw, m_Alignment);
    const int32_t keep = std::min(m_Size, newSize);
    if (keep > 0)
        std::memcpy(data, m_pData, static_cast<size_t>(keep));
    std::memset(data + keep, 0, static_cast<size_t>(newSize - keep));
    // Memory the buffer does not own is left to its owner. The replacement is the buffer's own,
    // hence m_OwnsData turns true below.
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
    // The used size rises to the cursor and is then cut to the new size: used 4 with cursor 6
    // becomes 6, used 20 in 8 bytes becomes 8.
    m_UsedSize = std::min(std::max(m_UsedSize, m_Position), newSize);
    return m_UsedSize;
}

int32_t IBuffer::Seek(int32_t mode, int32_t offset)
{
    switch (mode) {
    case 0:
        m_WrapPhase = 0;
        // Only the lower bound is enforced, so the cursor may be set past the end; the reads and
        // writes check it later.
        m_Position = std::max(offset, 0);
        break;
    case 1:
        if (Wraps()) {
            int64_t p = static_cast<int64_t>(m_Position) + offset;
            // Steps back by whole turns until the position is not negative: size 10, cursor 2 and
            // offset -5 give -3, one turn, then 7. Each turn back takes the size off the phase;
            // with alignment 4 the step 4 - 10 % 4 = 2 does that without going negative.
            if (p < 0) {
                const int64_t turns = (-p + m_Size - 1) / m_Size;
                p += turns * m_Size;
                const int64_t step = m_Alignment - (m_Size % m_Alignment);
                m_WrapPhase = static_cast<int32_t>((m_WrapPhase + (turns % m_Alignment) * step) % m_Alignment);
            }
            m_Position = static_cast<int32_t>(p);
            WrapPosition();
        } else {
            m_Position = static_cast<int32_t>(
                std::clamp<int64_t>(static_cast<int64_t>(m_Position) + offset, 0, static_cast<int64_t>(INT32_MAX)));
        }
        break;
    case 2:
        m_WrapPhase = 0;
        // The offset counts back from the end: 3 in a 10-byte buffer gives 7, and anything above
        // the size gives 0.
        m_Position = m_Size - std::min(std::max(offset, 0), m_Size);
        break;
    default:
        break;
    }
    return m_Position;
}

int32_t IBuffer::WriteBlock(const void* src, int32_t size, int32_t count)
{
    if (src == nullptr)
        return 0;
    const int64_t n = static_cast<int64_t>(size) * count;
    if (n <= 0) {
        // An empty write still raises the used size to the cursor.
        RaiseUsed(m_Position);
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(src);
    if (Wraps()) {
        m_Position = static_cast<int32_t>(((static_cast<int64_t>(m_Position) % m_Size) + m_Size) % m_Size);
        const int64_t first = std::min<int64_t>(n, m_Size - m_Position);
        std::memcpy(m_pData + m_Position, bytes, static_cast<size_t>(first));
        RaiseUsed(static_cast<int64_t>(m_Position) + first);
        int64_t done = first;
        int64_t end = m_Position + first;
        // The remainder starts again at offset 0. With size 10, cursor 7 and 15 bytes, the pieces
        // are 3, 10 and 2, and the cursor ends at 2.
        while (done < n) {
            const int64_t k = std::min<int64_t>(n - done, m_Size);
            std::memcpy(m_pData, bytes + done, static_cast<size_t>(k));
            RaiseUsed(k);
            done += k;
            end = k;
        }
        m_Position = static_cast<int32_t>(end % m_Size);
        return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
    }
    const int32_t start = std::max(m_Position, 0);
    int64_t length = n;
    if (m_Kind == BUFFER_GROW) {
        if (start + n > INT32_MAX)
            return 0;
        if (start + n > m_Size)
            Resize(static_cast<int32_t>(start + n));
        // Resize reports the used size, not success, so the size itself shows whether the growth
        // happened.
        if (start + n > m_Size)
            return 0;
    } else {
        if (start >= m_Size)
            return 0;
        // Without growth the write is cut short: 5 bytes at offset 8 of 10 store 2, and the return
        // value tells the caller.
        length = std::min<int64_t>(n, m_Size - start);
    }
    std::memcpy(m_pData + start, bytes, static_cast<size_t>(length));
    m_Position = static_cast<int32_t>(start + length);
    RaiseUsed(m_Position);
    return static_cast<int32_t>(length);
}

int32_t IBuffer::ReadBlock(void* dest, int32_t size, int32_t count)
{
    const int64_t n = static_cast<int64_t>(size) * count;
    if (dest == nullptr || n <= 0)
        return 0;
    auto* bytes = static_cast<uint8_t*>(dest);
    if (Wraps()) {
        int64_t position = ((static_cast<int64_t>(m_Position) % m_Size) + m_Size) % m_Size;
        // A request longer than the buffer reads the same bytes again on each turn.
        for (int64_t done = 0; done < n;) {
            const int64_t k = std::min<int64_t>(n - done, m_Size - position);
            std::memcpy(bytes + done, m_pData + position, static_cast<size_t>(k));
            done += k;
            position = (position + k) % m_Size;
        }
        m_Position = static_cast<int32_t>(position);
        return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
    }
    const int32_t start = std::max(m_Position, 0);
    if (start >= m_Size)
        return 0;
    const int64_t length = std::min<int64_t>(n, m_Size - start);
    std::memcpy(bytes, m_pData + start, static_cast<size_t>(length));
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
    // The scratch value may still hold a reference, which is released before its fields are
    // overwritten.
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
    // The integer kind keeps all 64 bits, since a double is exact only up to 2^53. It also sends
    // Write down the general road.
    m_Scratch.kind = KIND_INT64;
    return Write(BUFFER_U64, &m_Scratch);
}
