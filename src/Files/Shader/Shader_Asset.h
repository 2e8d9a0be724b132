#pragma once
// Shader assets: the entries of the game file's "SHDR" chunk, each a named pair of compiled stages
// made into a shader program at load. An asset whose stages failed (in the shader tool, or here)
// keeps an error text that is raised when a script makes it current.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FormChunk;

enum ShaderHandle : int32_t {
    SH_BASE_TEXTURE,
    SH_MATRICES,
    SH_LIGHTS_DIRECTION,
    SH_LIGHTS_POSRANGE,
    SH_LIGHTS_COLOUR,
    SH_AMBIENT_COLOUR,
    SH_LIGHTING_ENABLED,
    SH_COUNT
};

struct CShader {
    uint32_t index = 0;
    const char* name = "";
    uint32_t type = 0; // 1: 4x4 matrices are uploaded transposed
    uint32_t offsets[6] = {};
    const uint8_t* vertexBlob = nullptr; // in the game file; may run to its end
    size_t vertexSize = 0;
    const uint8_t* pixelBlob = nullptr;
    size_t pixelSize = 0;
    uint32_t extensionVersion = 0;
    uint32_t extensionOffsets[6] = {};
    uint32_t extensionValues[4] = {};
    bool hasError = false;
    std::string errorText;
    uint8_t errorStage = 0; // 0 vertex, 1 pixel
    std::vector<const char*> attributeNames;
    int32_t programIndex = -1;
    int32_t handles[SH_COUNT] = {};
};

// The "SHDR" chunk loader: frees the assets of an earlier load, reads and compiles every entry.
bool Shader_Load(const FormChunk& chunk);
bool Shader_Compile(CShader* shader);
// Raises the asset's stored error as a run-time error of its compilation; nothing without one.
void Shader_ReportCompileError(const CShader* shader);
bool Shader_Exists(int32_t index);
CShader* Shader_Get(int32_t index);
int32_t Shader_Count();
int32_t Shader_Find(const char* name);
const char* Shader_GetName(int32_t index);
// Frees every asset (the programs stay).
void Shader_Free();
