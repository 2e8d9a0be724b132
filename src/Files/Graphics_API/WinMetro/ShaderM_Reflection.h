#pragma once
// The reflection blob of one shader stage: the tables that the shader compiler wrote around the
// compiled bytecode (constant buffers, uniforms, samplers, input attributes), and the reader of the
// bytecode's container (a DXBC file) that finds the vertex inputs' registers. Both readers are
// bounds-checked: a blob or container that does not hold together is refused with the reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ShaderReflectionConstantBuffer {
    std::string name;
    uint32_t slot;
    uint32_t size;
};

struct ShaderReflectionUniform {
    std::string name;
    int32_t buffer; // index into the blob's constant-buffer table
    uint32_t offset, size, kind, columns, rows, elements;
};

struct ShaderReflectionSampler {
    std::string name;
    uint32_t slot;
};

struct ShaderReflectionInput {
    std::string semantic;
    uint32_t semanticIndex;
};

struct ShaderReflection {
    uint32_t header = 0;
    std::vector<ShaderReflectionConstantBuffer> constantBuffers;
    std::vector<ShaderReflectionUniform> uniforms;
    std::vector<ShaderReflectionSampler> samplers;
    std::vector<ShaderReflectionInput> inputs;
    std::vector<uint8_t> bytecode;
};

// Vertex programs take at most this many input attributes.
constexpr uint32_t SHADER_MAX_INPUTS = 32;

// The blob starting at data, which may run at most size bytes (to the end of the game file).
bool ShaderReflection_Parse(const uint8_t* data, size_t size, ShaderReflection& out, std::string& error);

// One element of a container's input signature.
struct DxbcInputElement {
    std::string semantic;
    uint32_t semanticIndex;
    uint32_t reg;
};

// Checks a container (header, size, chunk table, a shader chunk whose instructions lie inside it)
// and reads its input signature ("ISGN"; none when absent).
bool Dxbc_ReadInputs(const uint8_t* data, size_t size, std::vector<DxbcInputElement>& inputs, std::string& error);
