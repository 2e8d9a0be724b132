// What a value given to the user primitive builder names: a texture id of the texture table, or a
// texture-page entry of the loaded game file. An entry value is its address, taken only when it is
// the address of one of the file's entries: script values are never followed as pointers.

#include "Files/Graphics/Graphics_Support_UserPrimitive.h"

#include "Files/GameFile/GameFile_Tables.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"

namespace {
constexpr int64_t kLargestTextureId = 16384;

const uint8_t* FindEntry(int64_t value)
{
    const ByteReader& file = g_TexturePageEntries.file;
    for (uint32_t i = 0; i < g_TexturePageEntries.count; i++) {
        const uint32_t offset = g_TexturePageEntries.Get(i);
        if (offset != 0 && file.Fits(offset, sizeof(TexturePageEntry)) &&
            reinterpret_cast<intptr_t>(file.Data() + offset) == value)
            return file.Data() + offset;
    }
    return nullptr;
}
} // namespace

bool GR_ResolvePrimitiveTexture(int64_t value, PrimitiveTextureRef& out)
{
    out = PrimitiveTextureRef{};
    if (value >= 0 && value <= kLargestTextureId) {
        out.texture = GR_Texture_GetTexture(static_cast<int32_t>(value));
        return out.texture != nullptr;
    }
    const uint8_t* address = value > kLargestTextureId ? FindEntry(value) : nullptr;
    if (address == nullptr)
        return false;
    const TexturePageEntry entry = TexturePageEntry_Read(address);
    TexturePage* page = GR_Texture_GetTexture(entry.texture);
    if (page == nullptr || page->width <= 0 || page->height <= 0)
        return false;
    out = {page,
           true,
           static_cast<float>(entry.x),
           static_cast<float>(entry.y),
           static_cast<float>(entry.cropWidth),
           static_cast<float>(entry.cropHeight),
           static_cast<float>(page->width),
           static_cast<float>(page->height)};
    return true;
}
