// Arbitrary bytes as a shader stage's reflection blob and as a DXBC container: the readers never
// read outside the bytes, and a container they accept goes through the translator as a game's would.

#include "Files/Graphics_API/WinMetro/ShaderM_Reflection.h"
#include "Host/Gpu/DxbcTranslate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

void ReadContainer(const uint8_t* data, size_t size)
{
    std::vector<DxbcInputElement> inputs;
    std::string error, glsl;
    if (Dxbc_ReadInputs(data, size, inputs, error))
        host::TranslateDxbc(data, size, host::GpuStage::Pixel, glsl, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // Copies of exactly the input's size, so that any read past it is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    ShaderReflection reflection;
    std::string error;
    if (ShaderReflection_Parse(bytes.data(), bytes.size(), reflection, error))
        ReadContainer(reflection.bytecode.data(), reflection.bytecode.size());
    ReadContainer(bytes.data(), bytes.size());
    return 0;
}
