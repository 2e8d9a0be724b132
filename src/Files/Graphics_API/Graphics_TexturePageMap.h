#pragma once
// The game file's texture pages by number: the texture id that each page record became. The
// texture chunk's loader fills the map; texture groups and texture-page entries name pages by
// their number.

#include <cstdint>
#include <vector>

// The map of a newly loaded texture chunk, page i at index i.
void TXTR_SetTextureIds(std::vector<int32_t> ids);
// The map's count, and the id of page i (-1 outside the map).
int32_t TXTR_TextureCount();
int32_t TXTR_TextureId(int32_t page);
// Forgets the map, which belongs to a game file that is about to be freed.
void TXTR_ClearTextureIds();
