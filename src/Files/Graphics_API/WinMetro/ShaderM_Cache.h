#pragma once
// The translated text of a shader stage, kept per stage and content hash in the save area's
// "cache/shaders" folder so that the next start skips the translation.

#include "Host/Gpu/GpuTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// The stage's GLSL from the cache, else translated (and then cached); false with the reason when
// the bytecode does not translate.
bool ShaderCache_Translate(const std::vector<uint8_t>& bytecode, host::GpuStage stage, std::string& glsl,
                           std::string& error);

// Translations done and cache hits since the start (for tests and diagnostics).
struct ShaderCacheStatistics {
    uint32_t translations;
    uint32_t hits;
};
extern ShaderCacheStatistics g_ShaderCacheStatistics;
