#pragma once
// The first-in-first-out queue of cell indices that grid searches share: a ring buffer whose
// capacity is a power of two, 4096 at first and doubled whenever a push would fill it. It is
// reused across searches and never shrinks.

#include <cstddef>
#include <cstdint>
#include <vector>

class MotionGridQueue {
public:
    // Empties the queue, keeping its buffer.
    void Reset();
    void Push(int32_t cell);
    // The oldest entry; the queue must not be empty.
    int32_t Pop();
    bool Empty() const { return m_count == 0; }
    size_t Capacity() const { return m_buffer.size(); }

private:
    void Grow();

    std::vector<int32_t> m_buffer;
    size_t m_head = 0;
    size_t m_tail = 0;
    size_t m_count = 0;
};
