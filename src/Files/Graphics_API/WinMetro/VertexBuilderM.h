#pragma once
// The vertex batcher: drawing asks for room for N vertices of one primitive type, texture and
// format; requests with the same key join one batch, which is drawn with one draw call from a ring
// of dynamic device buffers when the key or a render state changes. It owns the built-in programs
// that draw the built-in formats.

#include "Host/Gpu/GpuTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TexturePage;

enum PrimitiveType : int32_t {
    PR_POINTLIST = 1,
    PR_LINELIST = 2,
    PR_LINESTRIP = 3,
    PR_TRIANGLELIST = 4,
    PR_TRIANGLESTRIP = 5,
    PR_TRIANGLEFAN = 6,
};

// A device vertex buffer: a record of the dynamic ring (flags 2) or a buffer filled once (flags 0).
struct DeviceVertexBuffer {
    DeviceVertexBuffer* next = nullptr;
    uint32_t flags = 0;
    uint32_t buffer = 0;
    uint32_t format = 0;
    uint32_t stride = 0;
    uint32_t fillOffset = 0;
    uint32_t size = 0;
    uint64_t lastFrame = 0;
    uint64_t reserved = 0;
};

struct BatchStatistics {
    uint64_t requests;
    uint64_t drawCalls;
    uint64_t frameVertices;
    uint64_t peakFrameVertices;
    uint32_t largestBatch;
    uint32_t ringRecords;
    uint32_t longestRingSearch;
};
extern BatchStatistics g_BatchStatistics;

// The elements of a built-in vertex format (16: position, colour; 24: uv, colour, position; 36:
// position, normal, colour, uv), empty for any other format.
std::span<const host::GpuInputElement> GR_D3D_BuiltInElements(uint32_t format);

uint8_t* GR_D3D_AllocVerts(int32_t type, TexturePage* texture, uint32_t format, int32_t count);
void GR_D3D_UnallocVerts(int32_t count);
void GR_D3D_Flush();
constexpr int32_t GR_D3D_GetMaxBatchVerts()
{
    return 16384;
}
constexpr int32_t GR_D3D_GetMaxBatchBytes()
{
    return 589824;
}

void GR_D3D_DrawPrimitives(int32_t type, int32_t count, uint32_t offset, uint32_t format, uint32_t buffer);
void GR_D3D_DrawVertexBuffer(int32_t type, int32_t count, uint32_t offset, uint32_t format, TexturePage* texture,
                             DeviceVertexBuffer* record);
bool GR_D3D_CreateVertexBuffer(DeviceVertexBuffer* record, uint32_t format, uint32_t vertexCount, uint32_t flags);
void GR_D3D_UpdateVertexBuffer(DeviceVertexBuffer* record, const void* bytes, uint32_t byteCount);
void GR_D3D_ReleaseVertexBuffer(DeviceVertexBuffer* record);
// False only for the triangle fan (6).
bool GR_D3D_IsNativePrimitive(int32_t type);
// Every record is valid on this device.
bool GR_D3D_IsVertexBufferValid(const DeviceVertexBuffer* record);
// Draws count vertices from the current record of the dynamic ring, at its fill offset; nothing
// before the first batch made a record.
void GR_D3D_DrawCurrentDynamicBuffer(int32_t type, int32_t count, uint32_t format);
// Clears flag bit 0, and the reserved word with it, when the bit is set; the record's flags after.
uint32_t DeviceVertexBuffer_ClearPendingFlag(DeviceVertexBuffer* record);

// Device programs made from a stage's compiled bytes (a DXBC container, which the shader translator
// turns into a GL program), or from the whole of a file that a read of the name takes (beside the
// game or in the save area). The vertex forms hand back the bytes, which input layouts are made
// against. False, with the failure reported as the device's and no program, for bytes that do not
// hold together or translate, a name that reaches no readable file, or no device.
bool GR_D3D_CreateVertexShaderFromBytes(const uint8_t* bytes, size_t size, std::vector<uint8_t>& outBytes,
                                        uint32_t& outShader);
bool GR_D3D_CreatePixelShaderFromBytes(const uint8_t* bytes, size_t size, uint32_t& outShader);
bool GR_D3D_CreateVertexShaderFromFile(const char* name, std::vector<uint8_t>& outBytes, uint32_t& outShader);
bool GR_D3D_CreatePixelShaderFromFile(const char* name, uint32_t& outShader);

// Starts the batcher on a new device, with nothing made on it yet.
void GR_D3D_InitVertexBuilder();
void GR_D3D_ShutdownVertexBuilder();
// Ends a scene: the next frame number, and ring records of this frame may be discarded from then on.
void GR_D3D_BatchNewFrame();
uint64_t GR_D3D_BatchFrameNumber();
// Drops the batch's reference to a texture about to be freed.
void GR_D3D_ForgetTexture(TexturePage* texture);

// The built-in programs' texts: vertex and pixel stage of the colour, textured, full unlit and
// full lit programs. The pixel stage comes in variants with and without the alpha test and the fog:
// a variant leaves out the work of a state that is off (the software rasteriser pays for every
// branch of every pixel).
enum BuiltInProgram : int32_t { BP_COLOUR, BP_TEXTURED, BP_FULL_UNLIT, BP_FULL_LIT, BP_COUNT };
constexpr uint32_t PIXEL_VARIANT_ALPHA_TEST = 1;
constexpr uint32_t PIXEL_VARIANT_FOG = 2;
constexpr uint32_t PIXEL_VARIANT_COUNT = 4;
const char* GR_D3D_BuiltInVertexText(BuiltInProgram program);
std::string GR_D3D_BuiltInPixelText(BuiltInProgram program, uint32_t variant);
