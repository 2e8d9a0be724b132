/*
 * Moves bytes through a circular array with one read and one write position, each advanced modulo
 * the size. Public calls take the lock and then use the private counts, which take none
 * themselves. Equal positions mean empty, which is why one byte stays free.
 */
#include "Platform/RingBuffer.h"

#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

RingBuffer::RingBuffer(uint64_t size) : m_mutex("KKRingBufferMutex")
{
    // Positions are 32-bit, so a larger ring could never be filled past that anyway.
    if (size > UINT32_MAX)
        size = UINT32_MAX;
    m_data = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true));
    // After a failed allocation the size is 0, so both counts give 0 and Read and Write return
    // before their modulo.
    m_size = m_data != nullptr ? size : 0;
}

RingBuffer::~RingBuffer()
{
    MemoryManager::Free(m_data);
    // Mutex has no destructor of its own, so its storage is released here.
    m_mutex.Destroy();
}

// The differences are taken in 64 bits so that a ring whose size is not a power of two wraps
// correctly. A ring without storage holds nothing.
uint32_t RingBuffer::Readable() const
{
    if (m_size == 0)
        return 0;
    // With size 10, write at 2 and read at 7: (2 - 7 + 10) % 10 = 5 bytes.
    return static_cast<uint32_t>((static_cast<int64_t>(m_write) - m_read + static_cast<int64_t>(m_size)) %
                                 static_cast<int64_t>(m_size));
}

uint32_t RingBuffer::Writable() const
{
    if (m_size == 0)
        return 0;
    // The same positions leave (7 - 2 - 1 + 10) % 10 = 4, and 5 + 4 is the size less one.
    return static_cast<uint32_t>((static_cast<int64_t>(m_read) - m_write - 1 + static_cast<int64_t>(m_size)) %
                                 static_cast<int64_t>(m_size));
}

uint32_t RingBuffer::GetReadable()
{
    MutexGuard guard(m_mutex);
    return Readable();
}

uint32_t RingBuffer::GetWritable()
{
    MutexGuard guard(m_mutex);
    return Writable();
}

uint32_t RingBuffer::Write(const void* source, uint32_t count)
{
    MutexGuard guard(m_mutex);
    uint32_t m = std::min(Writable(), count);
    if (m == 0 || source == nullptr)
        return 0;
    const auto* from = static_cast<const uint8_t*>(source);
    // Bytes up to the array's end go first, the rest to its start: 5 bytes at position 8 of 10
    // split into 2 and 3, and the position becomes 3.
    uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(m_size - m_write, m));
    std::memcpy(m_data + m_write, from, first);
    std::memcpy(m_data, from + first, m - first);
    m_write = static_cast<uint32_t>((m_write + static_cast<uint64_t>(m)) % m_size);
    return m;
}

uint32_t RingBuffer::Read(void* destination, uint32_t count)
{
    MutexGuard guard(m_mutex);
    uint32_t m = std::min(Readable(), count);
    if (m == 0 || destination == nullptr)
        return 0;
    auto* to = static_cast<uint8_t*>(destination);
    uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(m_size - m_read, m));
    std::memcpy(to, m_data + m_read, first);
    std::memcpy(to + first, m_data, m - first);
    m_read = static_cast<uint32_t>((m_read + static_cast<uint64_t>(m)) % m_size);
    return m;
}
