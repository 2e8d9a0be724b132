#include "Files/Motion/Motion_GridQueue.h"

namespace {
constexpr size_t kFirstCapacity = 4096;
}

void MotionGridQueue::Reset()
{
    if (m_buffer.empty())
        Grow();
    m_head = m_tail = m_count = 0;
}

void MotionGridQueue::Push(int32_t cell)
{
    if (m_count + 1 >= m_buffer.size())
        Grow();
    m_buffer[m_tail] = cell;
    m_tail = (m_tail + 1) & (m_buffer.size() - 1);
    ++m_count;
}

int32_t MotionGridQueue::Pop()
{
    const int32_t cell = m_buffer[m_head];
    m_head = (m_head + 1) & (m_buffer.size() - 1);
    --m_count;
    return cell;
}

void MotionGridQueue::Grow()
{
    std::vector<int32_t> grown(m_buffer.empty() ? kFirstCapacity : m_buffer.size() * 2);
    for (size_t i = 0; i < m_count; ++i)
        grown[i] = m_buffer[(m_head + i) & (m_buffer.size() - 1)];
    m_buffer.swap(grown);
    m_head = 0;
    m_tail = m_count;
}
