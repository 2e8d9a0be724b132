/*
 * Connects the buffer code to graphics through a table of function pointers, so that buffers reach
 * surfaces and vertex buffers without calling graphics directly. Surface access resolves the id to
 * its texture on every call, and vertex buffers are described by a small record.
 */
#include "Files/Graphics/Graphics_BufferHooks.h"

#include "Files/Buffer/Buffer_GraphicsHooks.h"
#include "Files/Graphics_API/Buffer_Vertex.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"

namespace {
// The whole texture of the surface is read or written from its top-left corner.
uint8_t* ReadSurface(int32_t surface, int32_t width, int32_t height)
{
    return GR_D3D_ReadTexturePixels(GR_Texture_GetTexture(GR_Surface_GetTexture(surface)), 0, 0, width, height);
}

void WriteSurface(int32_t surface, const uint8_t* pixels, int32_t width, int32_t height)
{
    GR_D3D_WriteTexturePixels(pixels, GR_Texture_GetTexture(GR_Surface_GetTexture(surface)), 0, 0, width, height);
}

// Fills out with a view of the vertex buffer: bytes is the record's own pointer, not a copy, so it
// must not be used after that storage goes. For an unknown id it returns false and leaves out
// untouched.
bool VertexBufferSource(int32_t id, BufferVertexSource* out)
{
    const Buffer_Vertex* record = VertexBuffer_Get(id);
    if (record == nullptr)
        return false;
    out->bytes = record->m_pData;
    out->capacity = record->m_Capacity;
    out->vertexCount = record->m_VertexCount;
    out->format = record->m_Format;
    out->vertexSize = VertexFormat_ByteSize(record->m_Format);
    out->frozen = record->m_Frozen;
    return true;
}
} // namespace

void Graphics_InstallBufferHooks()
{
    // The initialiser goes by position, so its order must follow the fields of
    // BufferGraphicsHooks.
    g_BufferGraphicsHooks = {GR_Surface_Exists, GR_Surface_GetWidth, GR_Surface_GetHeight,
                             ReadSurface,       WriteSurface,        VertexBufferSource};
}

bool Graphics_BufferHooksInstalled()
{
    // Compares by field name, which also catches entries that were installed in the wrong place.
    const BufferGraphicsHooks& hooks = g_BufferGraphicsHooks;
    return hooks.surfaceExists == GR_Surface_Exists && hooks.surfaceWidth == GR_Surface_GetWidth &&
           hooks.surfaceHeight == GR_Surface_GetHeight && hooks.readSurface == ReadSurface &&
           hooks.writeSurface == WriteSurface && hooks.vertexBuffer == VertexBufferSource;
}
