#pragma once
// The texture table: texture ids name backend pages everywhere above the back end. Ids are given
// out by slot reuse (the first free entry before the table grows by one), so a freed id names the
// next texture made.

#include <cstdint>

class CBitmap32;
struct TexturePage;

struct TextureEntry {
    TexturePage* page;
    uint16_t width, height; // of the image the id stands for
    float texelWidth;       // 1 / the width of the page it was made from
    float texelHeight;
    uint8_t loaded; // 0 marks a free slot
};

// Creation: each returns the new id, or -1 when no page could be made.
int32_t GR_Texture_AddPage(TexturePage* page, int32_t width, int32_t height);
int32_t GR_Texture_CreateFromPageBlob(const uint8_t* blob, uint32_t size, bool scalable);
// Raw 32-bit pixels when size is width x height x 4, else a page blob, which the page then owns
// (tracked allocator) unless it lies in the game file or the built-in images.
int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, const uint8_t* data, uint32_t size);
// A page blob that the caller keeps alive and frees after the texture.
int32_t GR_Texture_CreateFromBlob(const uint8_t* blob, uint32_t size);
// The bitmap's pixels as raw 32-bit pixels; -1 for null.
int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
// White texels whose alpha is the coverage byte.
int32_t GR_Texture_CreateFromAlpha8(int32_t width, int32_t height, const uint8_t* coverage);
// flagged: a render target (with a depth buffer while surface depth buffers are on); else a plain
// 32-bit page with pixels.
int32_t GR_Texture_CreateRenderTarget(int32_t width, int32_t height, bool flagged);
// On at start; surface_depth_disable switches it.
extern bool g_SurfaceDepthBuffers;

bool GR_Texture_Exists(int32_t id);
TextureEntry* GR_Texture_Get(int32_t id);
TexturePage* GR_Texture_GetTexture(int32_t id);
// texture_get_width / texture_get_height: the image's share of its page; 1 for a missing id.
float GR_Texture_GetUVWidth(int32_t id);
float GR_Texture_GetUVHeight(int32_t id);
void GR_Texture_Free(int32_t id);
// texture_preload, texture_set_priority: true when the id exists; nothing more.
bool GR_Texture_Preload(int32_t id);
bool GR_Texture_SetPriority(int32_t id, int32_t priority);
// Evicts every page from the device (all), or every page that is neither kept nor a render target.
void GR_Texture_FlushAll(bool all);
// Shutdown: frees the page of every loaded entry and empties the table.
void GR_Texture_FreeAll();
// Graphics start: empties the table without touching pages.
void GR_Texture_ResetTable();
int32_t GR_Texture_Count();
// Bytes of the texels of the pages in the table on the device (4 a texel): render targets (surfaces)
// apart from the other pages.
void GR_Texture_DeviceBytes(uint64_t* pages, uint64_t* renderTargets);
