#pragma once
// A vertex buffer that the processor refills every frame. Its storage stays mapped for good
// (persistent, coherent), so writing costs no map call and no new allocation. A write that discards
// the old content moves to another copy of the storage whose draws have finished (told by a fence),
// making a new copy only while every one is still being drawn from: the processor never waits for
// the drawing, and once the copies suffice nothing more is allocated.

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

namespace host {

class GlStreamBuffer {
public:
    explicit GlStreamBuffer(uint32_t size);
    ~GlStreamBuffer();
    GlStreamBuffer(const GlStreamBuffer&) = delete;
    GlStreamBuffer& operator=(const GlStreamBuffer&) = delete;

    // False when the storage could not be made or mapped.
    bool Valid() const { return !m_copies.empty() && m_copies[m_current].bytes != nullptr; }
    // The buffer object that draws read now.
    GLuint Name() const { return m_copies[m_current].name; }
    // Where to write [offset, offset + size); discard first moves to a copy no draw still reads.
    uint8_t* Write(uint32_t offset, bool discard);
    // A draw reads the current copy.
    void MarkDrawn() { m_copies[m_current].drawn = true; }
    // How many copies of the storage exist.
    size_t Copies() const { return m_copies.size(); }

private:
    struct Copy {
        GLuint name = 0;
        uint8_t* bytes = nullptr;
        GLsync fence = nullptr; // after the last draw that read it; null when none is pending
        bool drawn = false;     // read by a draw since its fence was set
    };
    bool MakeCopy();
    static bool Finished(Copy& copy, GLuint64 timeout);

    uint32_t m_size;
    std::vector<Copy> m_copies;
    size_t m_current = 0;
};

} // namespace host
