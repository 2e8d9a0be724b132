// Drawing a graphics recording: its three plain lists go to the device as vertex buffers of the
// full built-in format, made and filled once and drawn as they are.

#include "Files/Graphics_API/GraphicsRecorder.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <cstdint>

namespace {

constexpr uint32_t RECORDING_FORMAT = 36;

struct RecordingList {
    const RecordedVertexList& vertices;
    DeviceVertexBuffer& buffer;
    int32_t type;
};

// The list's device buffer, made (again, when the list has grown past it) and filled only when it
// does not hold the list yet: the fill offset counts the list's bytes it holds, and a list only ever
// grows, while a retexture or a free takes the buffer away. False when the device refused it or the
// list is larger than a device buffer can be.
bool FillBuffer(const RecordingList& list)
{
    const uint64_t size = static_cast<uint64_t>(list.vertices.count) * sizeof(RecordedVertex);
    if (size > UINT32_MAX)
        return false;
    const auto bytes = static_cast<uint32_t>(size);
    if (list.buffer.buffer != 0 && list.buffer.size < bytes)
        GR_D3D_ReleaseVertexBuffer(&list.buffer);
    if (list.buffer.buffer == 0) {
        GR_D3D_CreateVertexBuffer(&list.buffer, RECORDING_FORMAT, static_cast<uint32_t>(list.vertices.count), 0);
        if (list.buffer.buffer == 0) {
            list.buffer = DeviceVertexBuffer{};
            return false;
        }
        list.buffer.fillOffset = 0;
    }
    if (list.buffer.fillOffset != bytes) {
        GR_D3D_UpdateVertexBuffer(&list.buffer, list.vertices.storage, bytes);
        list.buffer.fillOffset = bytes;
    }
    return true;
}

} // namespace

void GR_D3D_DrawRecording(GraphicsRecorder* recording, float x, float y, float z)
{
    if (recording == nullptr || GR_D3D_GetDevice() == nullptr)
        return;
    Matrix world;
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    GR_D3D_SetMatrix(MATRIX_WORLD, world * Matrix::Translation(x, y, z));
    // The recording's texture names a page of the texture table; any other value draws untextured.
    TexturePage* texture = GR_Texture_GetTexture(static_cast<int32_t>(recording->m_texture));
    const RecordingList lists[] = {{recording->m_triangles, recording->m_triangleBuffer, PR_TRIANGLELIST},
                                   {recording->m_lines, recording->m_lineBuffer, PR_LINELIST},
                                   {recording->m_points, recording->m_pointBuffer, PR_POINTLIST}};
    for (const RecordingList& list : lists)
        if (list.vertices.count > 0 && FillBuffer(list))
            GR_D3D_DrawVertexBuffer(list.type, list.vertices.count, 0, RECORDING_FORMAT, texture, &list.buffer);
    GR_D3D_SetMatrix(MATRIX_WORLD, world);
}

void GR_D3D_FreeRecordingBuffers(GraphicsRecorder* recording)
{
    GR_D3D_ReleaseVertexBuffer(&recording->m_triangleBuffer);
    GR_D3D_ReleaseVertexBuffer(&recording->m_lineBuffer);
    GR_D3D_ReleaseVertexBuffer(&recording->m_pointBuffer);
}
