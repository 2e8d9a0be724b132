#pragma once
// Texture groups ("TGIN"): named sets of texture pages with the sprites, skeleton sprites, fonts and
// tile sets that draw from them, found by name or by texture id; and the texture debug messages
// that name a page's group.

#include <cstdint>
#include <vector>

struct FormChunk;
struct TexturePage;

struct TextureGroup {
    const char* name; // in the game file
    int32_t textureCount;
    int32_t spriteCount, skeletonSpriteCount, fontCount, tilesetCount;
    std::vector<int32_t> textureIds; // the page indices (texture ids once remapped), then atlas ids
    int32_t pageIndexCount;
    // u32 index lists in the game file.
    const uint8_t* sprites;
    const uint8_t* skeletonSprites;
    const uint8_t* fonts;
    const uint8_t* tilesets;
    bool remapped; // page indices already turned into texture ids
};

// The chunk loader: false for a version above 1. Lists that do not lie in the file fail the load.
bool TGIN_Load(const FormChunk& chunk);
// Turns each group's page indices into texture ids through the texture chunk's page map, once.
void TextureGroup_RemapTextures();
TextureGroup* TextureGroup_FindByName(const char* name);
TextureGroup* TextureGroup_FindByTexture(int32_t textureId);
int32_t TextureGroup_Count();
TextureGroup* TextureGroup_Get(int32_t index);
void TextureGroup_FreeAll();
// u32 entry i of one of a group's index lists (the caller checks i against the list's count).
int32_t TextureGroup_ListEntry(const uint8_t* list, int32_t i);

// Texture debug messages on the output console when a page goes on or off the device.
void Texture_DebugUnpacked(const TexturePage* page);
void Texture_DebugFlushed(const TexturePage* page);
