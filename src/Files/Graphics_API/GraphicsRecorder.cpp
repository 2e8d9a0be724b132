/*
 * Collects primitives into three vertex lists, for triangles, lines and points, breaking strips
 * and fans up into separate lines and triangles on the way. Each vertex is stamped with the
 * recorder's current texture as it is added, and SetTexture later rewrites the stamps that match.
 * The lists grow through Reserve, which replaces their storage, so a pointer into a list is good
 * until the next growth.
 */
#include "Files/Graphics_API/GraphicsRecorder.h"

#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <initializer_list>

namespace {
// Bit 0 of m_texture is a flag: while it is set, SetTexture changes nothing.
constexpr uint32_t TEXTURE_LOCKED = 1;

// Storage of exactly capacity vertices holding the list's first count ones; null when out of memory.
RecordedVertex* Resized(const RecordedVertexList& list, int64_t capacity)
{
    // The old storage is left for the caller to free, so a failed allocation leaves the list
    // intact.
    auto* block = static_cast<RecordedVertex*>(
        MemoryManager::Alloc(uint64_t(capacity) * sizeof(RecordedVertex), __FILE__, __LINE__, false));
    if (block != nullptr && list.count > 0)
        std::memcpy(block, list.storage, size_t(list.count) * sizeof(RecordedVertex));
    return block;
}

// The vertex with the recorder's texture in its texture field.
RecordedVertex Textured(const RecordedVertex& vertex, uint32_t texture)
{
    RecordedVertex out = vertex;
    out.fields[RECORDED_VERTEX_TEXTURE] = texture;
    return out;
}

// Room for n vertices at the end of the list; null when there is none.
RecordedVertex* Append(RecordedVertexList& list, int64_t n)
{
    // Input too short for one primitive ends here: a strip of 2 vertices asks for 0 and one of 1
    // vertex for -3.
    if (n <= 0 || n > INT32_MAX)
        return nullptr;
    // Reserve raises the count, so the old end is noted first; storage is read afterwards because
    // it may have moved.
    const int32_t start = list.count;
    if (!GraphicsRecorder::Reserve(list, static_cast<uint32_t>(n)))
        return nullptr;
    return list.storage + start;
}
} // namespace

// Besides making room this adds n to the count, so the caller must fill the new vertices.
bool GraphicsRecorder::Reserve(RecordedVertexList& list, uint32_t n)
{
    if (n == 0)
        return true;
    if (n == SHRINK) {
        if (list.capacity == list.count)
            return true;
        // An empty list is trimmed to null storage and a capacity of 0.
        RecordedVertex* block = list.count > 0 ? Resized(list, list.count) : nullptr;
        if (list.count > 0 && block == nullptr)
            return false;
        MemoryManager::Free(list.storage);
        list.storage = block;
        list.capacity = list.count;
        return true;
    }
    const int64_t needed = int64_t(list.count) + n;
    if (needed > INT32_MAX)
        return false;
    if (needed > list.capacity) {
        // An empty list starts at exactly n; otherwise capacity doubles until it fits, so 100 with
        // 290 needed goes to 400. In 64 bits the doubling cannot overflow, and the cap below still
        // covers needed, which was checked above.
        int64_t capacity = list.capacity == 0 ? n : list.capacity;
        while (capacity < needed)
            capacity *= 2;
        if (capacity > INT32_MAX)
            capacity = INT32_MAX;
        RecordedVertex* block = Resized(list, capacity);
        if (block == nullptr)
            return false;
        MemoryManager::Free(list.storage);
        list.storage = block;
        list.capacity = static_cast<int32_t>(capacity);
    }
    list.count = static_cast<int32_t>(needed);
    return true;
}

GraphicsRecorder::~GraphicsRecorder()
{
    GR_D3D_FreeRecordingBuffers(this);
    MemoryManager::Free(m_triangles.storage);
    MemoryManager::Free(m_lines.storage);
    MemoryManager::Free(m_points.storage);
}

void GraphicsRecorder::AddPrimitive(int32_t type, int32_t n, const RecordedVertex* v)
{
    if (n <= 0 || v == nullptr)
        return;
    const uint32_t t = m_texture;
    switch (type) {
    case PR_LINESTRIP: {
        // Each neighbouring pair becomes its own line: 4 vertices give 3 lines and 6 vertices.
        RecordedVertex* out = Append(m_lines, 2 * (int64_t(n) - 1));
        for (int32_t i = 0; out != nullptr && i + 1 < n; i++) {
            *out++ = Textured(v[i], t);
            *out++ = Textured(v[i + 1], t);
        }
        return;
    }
    case PR_TRIANGLESTRIP: {
        RecordedVertex* out = Append(m_triangles, 3 * (int64_t(n) - 2));
        // Every other triangle is turned round so that all keep the strip's winding.
        for (int32_t i = 0; out != nullptr && i + 2 < n; i++) {
            // Triangle 0 is v0, v1, v2 and triangle 1 is v3, v2, v1.
            const bool even = i % 2 == 0;
            *out++ = Textured(v[even ? i : i + 2], t);
            *out++ = Textured(v[i + 1], t);
            *out++ = Textured(v[even ? i + 2 : i], t);
        }
        return;
    }
    case PR_TRIANGLEFAN: {
        // Every triangle starts at v[0]: 5 vertices give 0-1-2, 0-2-3 and 0-3-4.
        RecordedVertex* out = Append(m_triangles, 3 * (int64_t(n) - 2));
        for (int32_t i = 1; out != nullptr && i + 1 < n; i++) {
            *out++ = Textured(v[0], t);
            *out++ = Textured(v[i], t);
            *out++ = Textured(v[i + 1], t);
        }
        return;
    }
    default: {
        // Lists go in as they are, and unknown types as points.
        RecordedVertexList& list = type == PR_LINELIST ? m_lines : type == PR_TRIANGLELIST ? m_triangles : m_points;
        RecordedVertex* out = Append(list, n);
        for (int32_t i = 0; out != nullptr && i < n; i++)
            out[i] = Textured(v[i], t);
        return;
    }
    }
}

void GraphicsRecorder::SetTexture(uint32_t texture)
{
    if ((m_texture & TEXTURE_LOCKED) != 0)
        return;
    const uint32_t replacement = texture & ~TEXTURE_LOCKED;
    // Vertices stamped with some other texture keep it. The comparison needs the old m_texture,
    // which is why the field is updated last.
    for (RecordedVertexList* list : {&m_triangles, &m_lines, &m_points})
        for (int32_t i = 0; i < list->count; i++)
            if (list->storage[i].fields[RECORDED_VERTEX_TEXTURE] == m_texture)
                list->storage[i].fields[RECORDED_VERTEX_TEXTURE] = replacement;
    GR_D3D_FreeRecordingBuffers(this);
    m_texture = replacement;
}
