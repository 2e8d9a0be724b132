#pragma once
// Shader programs: a game shader's vertex and pixel stage made into device programs, with one
// shadow copy and one device buffer per constant buffer that either stage declares, and the tables
// of its uniforms, samplers and vertex inputs found by name. Programs live in one table for the
// whole run and are named by their index in it.

#include "Files/Graphics_API/WinMetro/ShaderM_Reflection.h"
#include "Host/Gpu/GpuTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CShader;

struct ShaderProgramConstantBuffer {
    uint32_t slot;
    uint32_t size;
    uint32_t stage; // 0 vertex, 1 pixel
    std::vector<uint8_t> shadow;
    uint32_t buffer = 0; // device buffer
    bool dirty = true;
};

struct ShaderProgramSampler {
    std::string name;
    uint32_t slot;
    uint32_t stage;
};

struct ShaderProgramUniform {
    std::string name;
    uint32_t buffer; // index into the program's combined constant-buffer list
    uint32_t offset, size, kind, columns, rows, elements;
};

struct ShaderProgramInput {
    uint32_t semanticId;
    uint32_t semanticIndex;
};

struct InputLayoutCache {
    std::vector<std::pair<uint32_t, uint32_t>> entries; // vertex format id, device layout (0: none)
    int32_t last = -1;
};

struct ShaderProgram {
    uint32_t vertexShader = 0, pixelShader = 0;
    ShaderReflection vertex, pixel;
    std::string vertexText, pixelText;        // the translated stages, kept for re-creation
    std::vector<const char*> vertexSemantics; // semantic of each vertex input register
    std::vector<uint32_t> vertexSemanticIndices;
    std::vector<ShaderProgramConstantBuffer> constantBuffers;
    std::vector<ShaderProgramSampler> samplers;
    std::vector<ShaderProgramUniform> uniforms;
    std::vector<ShaderProgramInput> inputs;
    InputLayoutCache layouts;
};

// Program index, or -1 when the vertex stage cannot be made, -2 when the pixel stage cannot; the
// reason (when asked for) says why. Each blob may run at most its size in bytes.
int32_t GR_D3D_CreateShaderProgram(const uint8_t* vertexBlob, size_t vertexSize, const uint8_t* pixelBlob,
                                   size_t pixelSize, std::string* reason = nullptr);
ShaderProgram* GR_D3D_GetShaderProgram(int32_t index);

int32_t GR_D3D_GetUniformIndex(const CShader* shader, const char* name);
int32_t GR_D3D_GetSamplerIndex(const CShader* shader, const char* name);
// The first sampler's register slot whose name is name or "sampler__" followed by it; -1 when none.
int32_t GR_D3D_FindProgramSampler(const ShaderProgram* program, const char* name);

void GR_D3D_BindConstantBuffers(ShaderProgram* program);
uint32_t GR_D3D_GetProgramInputLayout(ShaderProgram* program, uint32_t format);
uint32_t GR_D3D_GetInputLayout(uint32_t format, InputLayoutCache& cache, const ShaderProgramInput* inputs,
                               uint32_t inputCount, uint32_t vertexShader);

void GR_D3D_ReleaseShaderPrograms();
void GR_D3D_RecreateShaderPrograms();

// The device format of a vertex element type (1-4 floats, 6 four bytes, anything else a colour).
host::GpuElementFormat GR_D3D_ElementFormat(uint32_t type);

// The vertex inputs of a stage's DXBC container by register, each named by its semantic's usage so
// that the input elements of any vertex format, named the same way, find them; false with the reason
// when the container does not hold together or its inputs leave a register out.
bool GR_D3D_ReadVertexSemantics(const std::vector<uint8_t>& bytecode, std::vector<const char*>& semantics,
                                std::vector<uint32_t>& indices, std::string& error);

// The semantic id (1 to 12) of a semantic name, compared without case; other names give 4.
uint32_t GR_D3D_SemanticId(const char* name);
