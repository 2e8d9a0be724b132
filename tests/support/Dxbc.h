#pragma once
// A small toolkit that makes compiled Direct3D shaders for tests: an assembler for the few
// shader-model-4 instructions the fixtures use, a DXBC container writer (with the container's
// checksum, RDEF, ISGN, OSGN and SHEX chunks), and the writer of the engine's reflection blob that
// wraps such a container.
//
// Assembly text, one statement a line, ';' starts a comment:
//     vs_4_0 | ps_4_0
//     dcl_constantbuffer cb0[4]            dcl_sampler s0          dcl_resource_texture2d t0
//     dcl_input v0.xyz                     dcl_input_ps linear v1.xyzw
//     dcl_output o1.xyzw                   dcl_output_siv o0.xyzw position      dcl_temps 2
//     mov|add|mul|mad|dp3|dp4|min|max|itof|utof|sample dest, sources...   (an "_sat" suffix saturates)
//     ret
// Operands: r0 v0 o0 cb0[2] t0 s0 and immediates l(1.0) or l(1.0, 0, 0, 1); a destination takes a
// mask (.xyz), a source a swizzle (.xxyz, shorter ones repeat their last letter).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DxbcSignatureElement {
    std::string semantic;
    uint32_t semanticIndex = 0;
    uint32_t systemValue = 0; // 1 position
    uint32_t reg = 0;
    uint8_t mask = 0xF;
};

struct DxbcVariable {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint16_t typeClass = 1; // 0 scalar, 1 vector, 2 matrix rows, 3 matrix columns
    uint16_t type = 3;      // 2 int, 3 float
    uint16_t rows = 1, columns = 4, elements = 0;
};

struct DxbcConstantBuffer {
    std::string name;
    uint32_t slot = 0;
    uint32_t size = 0; // bytes, a multiple of 16
    std::vector<DxbcVariable> variables;
};

struct DxbcShaderDesc {
    std::string assembly;
    std::vector<DxbcSignatureElement> inputs, outputs;
    std::vector<DxbcConstantBuffer> constantBuffers;
    std::vector<std::pair<std::string, uint32_t>> samplers; // name, register
};

// The shader-model-4 tokens of the text; an error names the line and what is wrong.
bool DxbcAssemble(std::string_view text, std::vector<uint32_t>& tokens, std::string& error);
// The container's checksum over bytes 20 onwards, as the container's readers check it.
void DxbcChecksum(const uint8_t* bytes, size_t size, uint32_t out[4]);
// A whole container; empty with an error when the assembly does not assemble.
std::vector<uint8_t> DxbcBuild(const DxbcShaderDesc& desc, std::string& error);

// The engine's reflection blob around a container: constant buffers, uniforms and samplers from the
// description (uniform kind 5 for a 4x4 float matrix, 1 otherwise), input attributes from its input
// signature.
std::vector<uint8_t> DxbcReflectionBlob(const DxbcShaderDesc& desc, const std::vector<uint8_t>& container);
