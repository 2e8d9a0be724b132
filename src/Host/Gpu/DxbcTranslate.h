#pragma once
// Translation of one stage of a compiled Direct3D shader (a DXBC container of shader model 4 or 5)
// into GLSL 4.50 for the OpenGL device: vkd3d-shader turns it into SPIR-V, spirv-cross into GLSL.
// Constant buffer register N reads the uniform block the device binds for that stage and slot,
// texture register N (with any sampler register) reads texture unit N, input register N reads
// attribute location N, and output register N of a vertex stage feeds input register N of a pixel
// stage. The translators are a module loaded on the first translation (Host/Os/OptionalModule.h).

#include "Host/Gpu/GpuTypes.h"

#include <cstddef>
#include <string>

namespace host {

// False with a readable reason when the bytes are no container, the translator refuses them, or
// they use what the device cannot bind.
bool TranslateDxbc(const void* code, size_t size, GpuStage stage, std::string& glsl, std::string& error);

// The module's table.
struct ShaderModule {
    bool (*translate)(const void* code, size_t size, GpuStage stage, std::string& glsl, std::string& error);
};

} // namespace host

// The shader module's one export.
extern "C" const host::ShaderModule* ZorvaneShaderModule();
