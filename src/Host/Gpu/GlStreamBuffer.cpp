/*
 * Rotates vertex data through permanently mapped copies of one storage size. A draw marks the
 * current copy; the next discarding Write fences it and moves to another, while a Write without
 * discard, or with no draw since, stays where it is. MarkDrawn must therefore follow each draw, or
 * a later discard would reuse bytes still being read.
 */
#include "Host/Gpu/GlStreamBuffer.h"

namespace host {
namespace {
// Beyond this many copies the oldest draws are waited for instead of making another copy.
constexpr size_t kMostCopies = 8;
constexpr GLuint64 kLongestWait = 1000000000; // nanoseconds
constexpr GLbitfield kStorage = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
} // namespace

GlStreamBuffer::GlStreamBuffer(uint32_t size) : m_size(size)
{
    MakeCopy();
}

GlStreamBuffer::~GlStreamBuffer()
{
    for (Copy& copy : m_copies) {
        if (copy.fence != nullptr)
            glDeleteSync(copy.fence);
        glDeleteBuffers(1, &copy.name);
    }
}

bool GlStreamBuffer::MakeCopy()
{
    Copy copy;
    glCreateBuffers(1, &copy.name);
    glNamedBufferStorage(copy.name, m_size, nullptr, kStorage);
    copy.bytes = static_cast<uint8_t*>(glMapNamedBufferRange(copy.name, 0, m_size, kStorage));
    if (copy.bytes == nullptr) {
        glDeleteBuffers(1, &copy.name);
        return false;
    }
    m_copies.push_back(copy);
    return true;
}

bool GlStreamBuffer::Finished(Copy& copy, GLuint64 timeout)
{
    if (copy.fence == nullptr)
        return true;
    // A plain poll (timeout 0) skips the flush; a real wait needs it, since a fence still queued
    // in this context might not signal.
    const GLenum state = glClientWaitSync(copy.fence, timeout > 0 ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, timeout);
    if (state == GL_TIMEOUT_EXPIRED)
        return false;
    glDeleteSync(copy.fence);
    copy.fence = nullptr;
    return true;
}

uint8_t* GlStreamBuffer::Write(uint32_t offset, bool discard)
{
    if (!Valid())
        return nullptr;
    Copy& current = m_copies[m_current];
    if (discard && current.drawn) {
        current.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        current.drawn = false;
        size_t next = m_copies.size();
        // The search starts just after the current copy, so the one left longest ago is tried
        // first: with three copies and m_current 1, it tries 2, then 0.
        for (size_t step = 1; step < m_copies.size() && next == m_copies.size(); step++) {
            const size_t i = (m_current + step) % m_copies.size();
            if (Finished(m_copies[i], 0))
                next = i;
        }
        // MakeCopy may move the vector's elements, so the reference current must not be used after
        // this line.
        if (next == m_copies.size() && (m_copies.size() >= kMostCopies || !MakeCopy())) {
            next = (m_current + 1) % m_copies.size();
            Finished(m_copies[next], kLongestWait);
        }
        m_current = next;
    }
    return m_copies[m_current].bytes + offset;
}

} // namespace host
