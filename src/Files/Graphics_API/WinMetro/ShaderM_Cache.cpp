/*
 * Turns the bytecode of a shader stage into GLSL, trying a text stored in the save area before
 * running the translator. ShaderCache_Translate derives a file name from the bytecode and the
 * stage and asks ReadCached for it; on a miss it translates and writes the result back under that
 * name with CACHE_END appended. Without a save directory the name stays empty and the call goes
 * straight to the translator.
 */
#include "Files/Graphics_API/WinMetro/ShaderM_Cache.h"

#include "Files/Support/LoadSave.h"
#include "Host/Gpu/DxbcTranslate.h"
#include "Platform/MemoryManager.h"
#include "Platform/MurmurHash3.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

ShaderCacheStatistics g_ShaderCacheStatistics;

namespace {

// Closes every cached text, so that a text cut short is never taken for a whole one. Changing it
// (with the translation) makes every older entry a miss.
constexpr const char* CACHE_END = "\n// zorvane shader cache 1\n";

// Two 32-bit hashes of the same bytes under different seeds, with the size added, make it unlikely
// that two shaders share a name. Changing a seed or the format orphans the files already stored.
std::string CacheName(const std::vector<uint8_t>& bytecode, host::GpuStage stage)
{
    const auto size = static_cast<uint32_t>(bytecode.size());
    const uint32_t low = MurmurHash3_32(bytecode.data(), size, 0x5A56);
    const uint32_t high = MurmurHash3_32(bytecode.data(), size, 0x53484452);
    char name[96];
    std::snprintf(name, sizeof name, "cache/shaders/%s_%08" PRIx32 "%08" PRIx32 "_%" PRIu32 ".glsl",
                  stage == host::GpuStage::Vertex ? "vs" : "ps", high, low, size);
    return name;
}

bool ReadCached(const std::string& name, std::string& glsl)
{
    int32_t size = 0;
    char* text = LoadSave_ReadSaveFile(name.c_str(), &size);
    if (text == nullptr)
        return false;
    std::string content(text, static_cast<size_t>(size));
    MemoryManager::Free(text);
    // A text without the closing marker, or with nothing before it, is a miss and leaves glsl
    // untouched.
    const size_t end = std::strlen(CACHE_END);
    if (content.size() <= end || content.compare(content.size() - end, end, CACHE_END) != 0)
        return false;
    glsl = content.substr(0, content.size() - end);
    return true;
}

} // namespace

bool ShaderCache_Translate(const std::vector<uint8_t>& bytecode, host::GpuStage stage, std::string& glsl,
                           std::string& error)
{
    const bool cached = LoadSave_HasSaveDirectory();
    const std::string name = cached ? CacheName(bytecode, stage) : std::string();
    if (cached && ReadCached(name, glsl)) {
        g_ShaderCacheStatistics.hits++;
        return true;
    }
    if (!host::TranslateDxbc(bytecode.data(), bytecode.size(), stage, glsl, error))
        return false;
    g_ShaderCacheStatistics.translations++;
    if (cached) {
        const std::string content = glsl + CACHE_END;
        LoadSave_WriteSaveFile(name.c_str(), content.data(), static_cast<uint32_t>(content.size()));
    }
    return true;
}
