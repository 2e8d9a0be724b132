#pragma once
// What buffers need of graphics, which sits above them: the pixels of surfaces and the vertex
// bytes of vertex buffers. Start-up fills the entries (Graphics_InstallBufferHooks); without them
// no surface and no vertex buffer exists for the buffer built-ins.

#include <cstdint>

// A vertex buffer as the buffer built-ins copy from it.
struct BufferVertexSource {
    const uint8_t* bytes = nullptr; // the vertex block
    uint32_t capacity = 0;          // its size in bytes
    int32_t vertexCount = 0;        // complete vertices
    int32_t format = -1;            // of the finished contents; -1 while none
    int32_t vertexSize = -1;        // bytes per vertex of that format; -1 for an unknown format
    bool frozen = false;
};

struct BufferGraphicsHooks {
    bool (*surfaceExists)(int32_t surface) = nullptr;
    // The surface's size (the application surface's as last made).
    int32_t (*surfaceWidth)(int32_t surface) = nullptr;
    int32_t (*surfaceHeight)(int32_t surface) = nullptr;
    // The surface's first width x height x 4 bytes of pixels, rows top first, in a block the caller
    // frees with delete[]; null when they cannot be read.
    uint8_t* (*readSurface)(int32_t surface, int32_t width, int32_t height) = nullptr;
    // Replaces the surface's first width x height pixels with the bytes, rows top first.
    void (*writeSurface)(int32_t surface, const uint8_t* pixels, int32_t width, int32_t height) = nullptr;
    // The vertex buffer of the id; false when no vertex buffer has it.
    bool (*vertexBuffer)(int32_t id, BufferVertexSource* out) = nullptr;
};

extern BufferGraphicsHooks g_BufferGraphicsHooks;

// Whether a surface has the id; false while the hooks are not set.
bool Buffer_SurfaceExists(int32_t surface);
