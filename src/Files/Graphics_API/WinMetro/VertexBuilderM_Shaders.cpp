// Device programs made from one stage's compiled bytes, as they stand in memory or in a file.

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/ShaderM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Cache.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Reflection.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Support/LoadSave.h"
#include "Host/Gpu/GpuDevice.h"
#include "Platform/MemoryManager.h"

#include <string>

namespace {

constexpr const char* CREATE_VERTEX_SHADER = "GR_D3D_Device->CreateVertexShader";
constexpr const char* CREATE_PIXEL_SHADER = "GR_D3D_Device->CreatePixelShader";

// The program of a stage's container; 0 when the container does not hold together, the translator
// refuses it or there is no device. The container is checked before the translator walks it.
uint32_t MakeProgram(const std::vector<uint8_t>& bytecode, host::GpuStage stage)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    std::vector<const char*> semantics;
    std::vector<uint32_t> indices;
    std::vector<DxbcInputElement> inputs;
    std::string glsl, error;
    if (device == nullptr)
        return 0;
    if (stage == host::GpuStage::Vertex) {
        if (!GR_D3D_ReadVertexSemantics(bytecode, semantics, indices, error) ||
            !ShaderCache_Translate(bytecode, stage, glsl, error))
            return 0;
        return device->CreateVertexProgram(
            {glsl.c_str(), semantics.data(), indices.data(), static_cast<uint32_t>(semantics.size())});
    }
    if (!Dxbc_ReadInputs(bytecode.data(), bytecode.size(), inputs, error) ||
        !ShaderCache_Translate(bytecode, stage, glsl, error))
        return 0;
    return device->CreatePixelProgram(glsl.c_str());
}

// The whole file that a read of the name takes; false when the name is refused, names no file, or
// the file is larger than a game's reads may be.
bool ReadShaderFile(const char* name, std::vector<uint8_t>& out)
{
    const char* file = name != nullptr ? name : "";
    if (!LoadSave_WithinReadLimit(file, true))
        return false;
    int32_t size = 0;
    char* data = LoadSave_ReadGameFile(file, &size);
    if (data == nullptr)
        return false;
    out.assign(data, data + size);
    MemoryManager::Free(data);
    return true;
}

} // namespace

bool GR_D3D_CreateVertexShaderFromBytes(const uint8_t* bytes, size_t size, std::vector<uint8_t>& outBytes,
                                        uint32_t& outShader)
{
    outBytes.assign(bytes, bytes != nullptr ? bytes + size : bytes);
    outShader = MakeProgram(outBytes, host::GpuStage::Vertex);
    if (outShader != 0)
        return true;
    outBytes.clear();
    GR_D3D_ReportFailure(CREATE_VERTEX_SHADER, __LINE__, __FILE__);
    return false;
}

bool GR_D3D_CreatePixelShaderFromBytes(const uint8_t* bytes, size_t size, uint32_t& outShader)
{
    const std::vector<uint8_t> bytecode(bytes, bytes != nullptr ? bytes + size : bytes);
    outShader = MakeProgram(bytecode, host::GpuStage::Pixel);
    if (outShader != 0)
        return true;
    GR_D3D_ReportFailure(CREATE_PIXEL_SHADER, __LINE__, __FILE__);
    return false;
}

bool GR_D3D_CreateVertexShaderFromFile(const char* name, std::vector<uint8_t>& outBytes, uint32_t& outShader)
{
    std::vector<uint8_t> bytes;
    if (ReadShaderFile(name, bytes))
        return GR_D3D_CreateVertexShaderFromBytes(bytes.data(), bytes.size(), outBytes, outShader);
    outBytes.clear();
    outShader = 0;
    GR_D3D_ReportFailure(CREATE_VERTEX_SHADER, __LINE__, __FILE__);
    return false;
}

bool GR_D3D_CreatePixelShaderFromFile(const char* name, uint32_t& outShader)
{
    std::vector<uint8_t> bytes;
    if (ReadShaderFile(name, bytes))
        return GR_D3D_CreatePixelShaderFromBytes(bytes.data(), bytes.size(), outShader);
    outShader = 0;
    GR_D3D_ReportFailure(CREATE_PIXEL_SHADER, __LINE__, __FILE__);
    return false;
}
