/*
 * Forwards a shader translation to the function table of a separately loaded module; without a
 * table it returns false and translates nothing.
 */
#include "Host/Gpu/DxbcTranslate.h"

#include "Host/Os/OptionalModule.h"

namespace host {
bool TranslateDxbc(const void* code, size_t size, GpuStage stage, std::string& glsl, std::string& error)
{
    const ShaderModule* module = OptionalModuleTable<ShaderModule>("zorvane_shaders.so", "ZorvaneShaderModule", &error);
    return module != nullptr && module->translate(code, size, stage, glsl, error);
}
} // namespace host
