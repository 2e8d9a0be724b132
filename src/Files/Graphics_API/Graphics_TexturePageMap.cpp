/*
 * Holds one vector from page number to texture id; setting it replaces the whole map, and after
 * clearing it every lookup gives -1 until the next set.
 */
#include "Files/Graphics_API/Graphics_TexturePageMap.h"

#include <cstddef>
#include <utility>

namespace {
std::vector<int32_t> s_textureIds;
} // namespace

void TXTR_SetTextureIds(std::vector<int32_t> ids)
{
    s_textureIds = std::move(ids);
}

int32_t TXTR_TextureCount()
{
    return static_cast<int32_t>(s_textureIds.size());
}

int32_t TXTR_TextureId(int32_t page)
{
    return page >= 0 && page < TXTR_TextureCount() ? s_textureIds[static_cast<std::size_t>(page)] : -1;
}

void TXTR_ClearTextureIds()
{
    s_textureIds.clear();
}
