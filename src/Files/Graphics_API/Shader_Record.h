#pragma once
// One shader asset as the device binds it: the compiled stages it was read with, the error of a
// failed compile, its program and the handles of the built-in uniforms that the device writes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Raises the asset's stored error as a run-time error of its compilation; nothing without one.
void Shader_ReportCompileError(const CShader* shader);
