#pragma once
// A byte ring guarded by its own lock: one thread writes (audio capture), another reads. One
// byte always stays free, so a ring of size n holds at most n - 1 bytes.

#include "Platform/Mutex.h"

#include <cstdint>

class RingBuffer {
public:
    explicit RingBuffer(uint64_t size);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // Copies as much of the source as there is room for; returns the bytes written.
    uint32_t Write(const void* source, uint32_t count);
    // Copies up to count stored bytes in the order they were written; returns the bytes read.
    uint32_t Read(void* destination, uint32_t count);
    uint32_t GetReadable();
    uint32_t GetWritable();

private:
    uint32_t Readable() const;
    uint32_t Writable() const;

    Mutex m_mutex;
    uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
};
