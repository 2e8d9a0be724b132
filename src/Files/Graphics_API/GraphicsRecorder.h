#pragma once
// A recording of primitives as three plain lists (points, lines, triangles): strips and fans are
// unrolled on the way in so that a recording can later go to the device as vertex buffers and be
// drawn in one go.

#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <cstdint>

// Nine 32-bit fields; field 6 holds the texture the vertex was recorded with.
struct RecordedVertex {
    uint32_t fields[9];
};
static_assert(sizeof(RecordedVertex) == 36);
constexpr int32_t RECORDED_VERTEX_TEXTURE = 6;

struct RecordedVertexList {
    RecordedVertex* storage = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

class GraphicsRecorder {
public:
    // Makes room for n more vertices (count grows by n; the caller writes from the old count).
    // n = 0xFFFFFFFF instead shrinks the storage to the count. False, changing nothing, when the
    // count would pass the largest i32 or memory runs out.
    static bool Reserve(RecordedVertexList& list, uint32_t n);
    static constexpr uint32_t SHRINK = 0xFFFFFFFFu;

    GraphicsRecorder() = default;
    GraphicsRecorder(const GraphicsRecorder&) = delete;
    GraphicsRecorder& operator=(const GraphicsRecorder&) = delete;
    ~GraphicsRecorder();

    // Appends n vertices of a primitive type (PR_*) to the list of its kind, unrolling strips and
    // fans; unknown types go to the points.
    void AddPrimitive(int32_t type, int32_t n, const RecordedVertex* vertices);
    // Retextures what was recorded with the current texture, unless the current one is locked (bit 0).
    void SetTexture(uint32_t texture);

    uint32_t m_texture = 0;
    RecordedVertexList m_triangles;
    DeviceVertexBuffer m_triangleBuffer;
    RecordedVertexList m_lines;
    DeviceVertexBuffer m_lineBuffer;
    RecordedVertexList m_points;
    DeviceVertexBuffer m_pointBuffer;
};
